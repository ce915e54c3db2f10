/*
 * Runs the poster tool as a child process against a small made-up plate folder and judges it by
 * its exit status, its log and the files it leaves. The picture and the PDF are checked with
 * outside programs, so the address has to survive a real decode. The fixture gives each test its
 * own plates, output folder and log inside one temporary folder, and each run overwrites the log.
 * A last test calls the QR encoder directly to pin its capacity limits.
 */
#include "platform/media/ImageDecoder.h"
#include "tests/tools/ToolProcess.h"
#include "tools/poster/QrCode.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

namespace fs = std::filesystem;
using toolstest::TempFolder;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plate folder whose one plate is the splash screen's: a flat orange field with a few marks
// near its edges, so the page's middle shows its colour.
void MakePlates(const fs::path& folder) {
    fs::create_directories(folder / "birds");
    std::ofstream(folder / "manifest.csv") << "name,group,source\nAves_plate001,bird,made up\n";
    // OpenCV orders channels blue, green, red, so this scalar is red 220, green 120, blue 30, the
    // values the page's middle pixel is compared with below.
    cv::Mat image(500, 400, CV_8UC3, cv::Scalar(30, 120, 220));
    cv::rectangle(image, {20, 20}, {120, 80}, cv::Scalar(40, 40, 40), cv::FILLED);
    cv::circle(image, {330, 430}, 40, cv::Scalar(200, 200, 40), cv::FILLED);
    cv::imwrite((folder / "birds" / "Aves_plate001.jpg").string(), image);
}

// The paths are built by default member initialisers, which run in declaration order before the
// constructor's body. folder_ must therefore stay declared first, and plates_ is ready when
// MakePlates uses it.
class Poster : public ::testing::Test {
protected:
    Poster() : folder_("poster") { MakePlates(plates_); }

    // Puts the tool's own path in front, so callers pass only its flags. The log is truncated on
    // every run, so Log() shows the latest run alone.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), MUSEUM_POSTER);
        return toolstest::RunTool(args, log_);
    }
    // A helper program's output (stdout and stderr together).
    std::string Helper(std::vector<std::string> args, int* status = nullptr) {
        // Kept apart from poster.log, so that calling a helper leaves the poster tool's own
        // messages readable. Each helper call replaces the previous helper's output.
        const fs::path log = folder_.Path() / "helper.log";
        const int code = toolstest::RunTool(args, log);
        if (status) {
            *status = code;
        }
        return Read(log);
    }
    // What a code reader finds in a picture, one symbol a line.
    std::string Decode(const fs::path& picture, int* status = nullptr) {
        // The picture's path arrives as $0, so the shell does not split or expand it. Dropping
        // stderr leaves only decoded text in the log, and exec makes the reader's exit status the
        // one reported.
        return Helper({"/bin/sh", "-c", "exec /usr/bin/zbarimg -q --raw \"$0\" 2>/dev/null",
                       picture.string()},
                      status);
    }
    std::string Log() const { return Read(log_); }

    TempFolder folder_;
    fs::path plates_ = folder_.Path() / "plates";
    fs::path out_ = folder_.Path() / "out";
    fs::path log_ = folder_.Path() / "poster.log";
};

TEST_F(Poster, ThePageAndItsPdfGiveTheAddressBackThroughACodeReader) {
    ASSERT_TRUE(fs::exists("/usr/bin/zbarimg") && fs::exists("/usr/bin/pdftoppm"))
        << "zbar-tools and poppler-utils are needed";
    const std::string urls[] = {
        "https://museum.example/pranchas/",
        "https://museum.example/pranchas/?lang=pt_br&from=entrance-poster&campaign=" +
            std::string(180, 'z') + "#menu"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // Clears the previous address's files, so the second round cannot pass on output left by
        // the first.
        fs::remove_all(out_);
        ASSERT_EQ(Run({"--url", url, "--out", out_.string(), "--plates", plates_.string()}), 0)
            << Log();
        const fs::path png = out_ / "poster.png";
        const fs::path pdf = out_ / "poster.pdf";

        int status = -1;
        // Comparing the whole output, not searching it, also proves that the reader found exactly
        // one symbol.
        EXPECT_EQ(Decode(png, &status), url + "\n");
        EXPECT_EQ(status, 0);

        // A4 at 150 pixels an inch, with the plate in the middle.
        const std::string bytes = Read(png);
        auto page = media::ImageDecoder::Decode(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_TRUE(page.Ok());
        // A4 is 210 by 297 mm: 210 / 25.4 * 150 is about 1240 and 297 / 25.4 * 150 about 1754.
        EXPECT_EQ(page->width, 1240);
        EXPECT_EQ(page->height, 1754);
        // Column 620 is half of the width; row 700 lies above the half height of 877. The
        // tolerance of 12 leaves room for the small shifts that JPEG brings.
        const std::uint8_t* middle = page->Pixel(620, 700);
        EXPECT_NEAR(middle[0], 220, 12);
        EXPECT_NEAR(middle[1], 120, 12);
        EXPECT_NEAR(middle[2], 30, 12);

        // The PDF reads without complaint as one A4 page and prints back to the same code.
        const std::string info = Helper({"/usr/bin/pdfinfo", pdf.string()}, &status);
        EXPECT_EQ(status, 0) << info;
        // Leaving out the first letter matches both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Page size:       595.28 x 841.89 pts (A4)"), std::string::npos)
            << info;
        EXPECT_NE(info.find("Title:           Pranchas Vivas\n"), std::string::npos) << info;
        const fs::path printed = folder_.Path() / "printed";
        // With -singlefile the page number is left out of the name, so the result is exactly
        // "printed.png". At 100 pixels an inch the code must still read when drawn coarser than in
        // the PNG.
        const std::string rendered = Helper({"/usr/bin/pdftoppm", "-r", "100", "-png",
                                             "-singlefile", pdf.string(), printed.string()},
                                            &status);
        ASSERT_EQ(status, 0) << rendered;
        EXPECT_EQ(Decode(printed.string() + ".png"), url + "\n");

        // No name holding ".part" may remain beside the finished files.
        for (const auto& entry : fs::directory_iterator(out_)) {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
                << entry.path();
        }
    }
}

// The title has an accented letter and a long dash, so it also checks that text outside ASCII
// comes through the PDF's metadata unchanged.
TEST_F(Poster, ATitleOfItsOwnGoesIntoThePdf) {
    ASSERT_EQ(Run({"--url", "http://museum.local:8080/", "--out", out_.string(), "--plates",
                   plates_.string(), "--title", "Láminas Vivas — 2027"}),
              0)
        << Log();
    const std::string info = Helper({"/usr/bin/pdfinfo", (out_ / "poster.pdf").string()});
    EXPECT_NE(info.find("Title:           Láminas Vivas — 2027\n"), std::string::npos) << info;
}

// Faulty arguments end with status 2, an unusable plate folder with status 1. No run in the table
// may write a poster, so the output folder needs no clearing between cases.
TEST_F(Poster, BadArgumentsAreRefusedWithOneLineAndNoFile) {
    const std::string out = out_.string();
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--out", out}, 2, "--url is needed"},
        {{"--url", "https://museum.example/"}, 2, "--out is needed"},
        {{"--url", "", "--out", out}, 2, "the address is empty"},
        {{"--url", "museum.example", "--out", out}, 2, "http:// or https://"},
        {{"--url", "https://museum.example/a b", "--out", out}, 2, "a space"},
        {{"--url", "https://museum.example/" + std::string(3000, 'a'), "--out", out},
         2,
         "too long for a QR code"},
        {{"--url", "https://museum.example/", "--out", out, "--colour", "red"},
         2,
         "--colour: unknown flag"},
        {{"--url", "https://museum.example/", "--out"}, 2, "--out: needs a value"},
        {{"--url", "https://museum.example/", "--out", out, "--plates",
          (fs::path(out) / "none").string()},
         1,
         "manifest.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(Run(c.args), c.status);
        const std::string log = Log();
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        // Exactly one newline means one complete line: neither silence nor a usage text after the
        // message.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_FALSE(fs::exists(out_ / "poster.png"));
        EXPECT_FALSE(fs::exists(out_ / "poster.pdf"));
    }

    // A plate folder without the splash screen's plate.
    fs::create_directories(plates_ / "flora");
    fs::rename(plates_ / "birds" / "Aves_plate001.jpg", plates_ / "flora" / "flor01.jpg");
    // The manifest is rewritten to match the moved picture, so the folder is consistent in itself
    // and lacks only the plate the tool looks for. The temporary stream closes at the end of the
    // statement, before the tool starts.
    std::ofstream(plates_ / "manifest.csv") << "name,group,source\nflor01,flora,made up\n";
    EXPECT_EQ(Run({"--url", "https://museum.example/", "--out", out, "--plates", plates_.string()}),
              1);
    EXPECT_NE(Log().find("Aves_plate001"), std::string::npos) << Log();

    EXPECT_EQ(Run({"--help"}), 0);
    // rfind with position 0 tests only the start of the log, so the usage must be the first thing
    // printed.
    EXPECT_EQ(Log().rfind("usage: museum-poster --url ADDRESS --out DIR", 0), 0u) << Log();
}

// A QR code's side is 17 + 4 * version modules: 21 for version 1 and 177 for version 40, the
// largest. One byte past 1663 must fail, leave the size at 0 and name the length in the error.
TEST(PosterCode, HoldsUpTo1663BytesAtErrorCorrectionQ) {
    const struct {
        std::size_t length;
        bool fits;
        int size;
    } cases[] = {{1, true, 21}, {1663, true, 177}, {1664, false, 0}};
    for (const auto& c : cases) {
        poster::QrCode code;
        std::string error;
        EXPECT_EQ(poster::EncodeQr(std::string(c.length, 'q'), code, error), c.fits) << c.length;
        EXPECT_EQ(code.size, c.size) << c.length;
        if (!c.fits) {
            EXPECT_NE(error.find("1664 bytes"), std::string::npos) << error;
        }
    }
}

} // namespace
