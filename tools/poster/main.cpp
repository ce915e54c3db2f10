// Makes the entrance poster: a printable page with the exhibition's title, the plate its splash
// screen shows and a QR code of the site's address, as a PNG and as a one-page A4 PDF.
#include "platform/media/ImageDecoder.h"
#include "platform/ui/Font.h"
#include "platform/ui/PngWriter.h"
#include "tools/democontent/PlateSet.h"
#include "tools/poster/Exhibition.h"
#include "tools/poster/PdfPage.h"
#include "tools/poster/PosterPage.h"
#include "tools/poster/QrCode.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns the command line into one painted poster page and writes that page twice, as a PNG and as
// a PDF. main parses the options, encodes the address, fills in texts that were not given, finds
// the splash screen's plate by name and paints, each step handing its result to the next. The
// first failure ends the run: exit code 2 for trouble with the arguments, 1 for trouble with
// files, plates or the font. The output folder is touched last, once the page is complete.
constexpr const char* kUsage =
    "usage: museum-poster --url ADDRESS --out DIR [--title TEXT] [--subtitle TEXT]\n"
    "         [--plates DIR]\n"
    "  --url: the site's address (http:// or https://), as the QR code gives it\n"
    "  --out: the folder for poster.png and poster.pdf (made when missing)\n"
    "  --title, --subtitle: default to the app's name and subtitle in its shipped table\n"
    "  --plates: a folder with manifest.csv and birds/, flora/, founders/, where the\n"
    "            splash screen's plate is found (default: the repository's ../shared/plates)\n";

// The has flags tell an option that was given from one left out: an empty --title keeps the title
// empty, while a missing one takes the text from the app's table.
struct Options {
    std::string url;
    fs::path out;
    std::string title;
    std::string subtitle;
    bool hasTitle = false;
    bool hasSubtitle = false;
    // Starts from the source root fixed at build time, so the default does not depend on the
    // working directory.
    fs::path plates = fs::path(MUSEUM_SOURCE_ROOT_DIR) / ".." / "shared" / "plates";
};

// Prints only the reason, not the whole help, and gives the exit code for bad arguments, which
// scripts can tell from the 1 of Fail.
int Usage(const std::string& error) {
    std::fprintf(stderr, "museum-poster: %s\n", error.c_str());
    return 2;
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "museum-poster: %s\n", error.c_str());
    return 1;
}

// The address must be one a phone opens as a page: http or https, no spaces or controls.
bool CheckUrl(const std::string& url, std::string& error) {
    if (url.empty()) {
        error = "--url: the address is empty";
        return false;
    }
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        error = "--url: the address must start with http:// or https://";
        return false;
    }
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass for a control
    // character; the cast makes it 195. 0x7f is the delete character, which lies above the space.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; })) {
        error = "--url: the address holds a space or a control character";
        return false;
    }
    return true;
}

// Reads flags in pairs with their values; of a repeated flag the last value wins. --help returns
// true at once, before the required options are checked, so the caller must test help before it
// uses the options.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
    bool hasUrl = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            help = true;
            return true;
        }
        if (i + 1 >= argc) {
            error = flag + ": needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (flag == "--url") {
            options.url = value;
            hasUrl = true;
        } else if (flag == "--out") {
            options.out = value;
        } else if (flag == "--title") {
            options.title = value;
            options.hasTitle = true;
        } else if (flag == "--subtitle") {
            options.subtitle = value;
            options.hasSubtitle = true;
        } else if (flag == "--plates") {
            options.plates = value;
        } else {
            error = flag + ": unknown flag";
            return false;
        }
    }
    if (!hasUrl || options.out.empty()) {
        error = hasUrl ? "--out is needed" : "--url is needed";
        return false;
    }
    return CheckUrl(options.url, error);
}

bool ReadImage(const fs::path& file, media::Image& image, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto decoded = media::ImageDecoder::Decode(bytes);
    if (!decoded.Ok()) {
        error = file.string() + ": " + decoded.Error();
        return false;
    }
    image = std::move(decoded).Value();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, options, help, error)) {
        return Usage(error);
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The address is encoded before any file is read, so one that does not fit a symbol is refused
    // early and nothing is written.
    poster::QrCode code;
    if (!poster::EncodeQr(options.url, code, error)) {
        return Usage("--url: " + error);
    }

    const fs::path assets(MUSEUM_ASSETS_DIR_PATH);
    const fs::path table = assets / "resources" / "AppTranslate.csv";
    poster::PosterText text{options.title, options.subtitle, options.url};
    // A text that was given skips its lookup, so with both --title and --subtitle the table is not
    // read here at all.
    if ((!options.hasTitle && !poster::TableText(table, "app.name", text.title, error)) ||
        (!options.hasSubtitle && !poster::TableText(table, "app.subtitle", text.subtitle, error))) {
        return Fail(error);
    }
    std::string plateName;
    if (!poster::SplashPlateName(assets / "scenes" / "Foundation.json", plateName, error)) {
        return Fail(error);
    }
    std::vector<democontent::Plate> plates;
    // Normalising folds the default's parent step without touching the disk:
    // /a/repo/../shared/plates becomes /a/shared/plates.
    if (!democontent::ReadPlates(options.plates.lexically_normal(), plates, error)) {
        return Fail(error);
    }
    const auto plate = std::find_if(plates.begin(), plates.end(), [&](const democontent::Plate& p) {
        return p.name == plateName;
    });
    if (plate == plates.end()) {
        return Fail(options.plates.string() + " has no plate " + plateName +
                    ", which the splash screen shows");
    }
    media::Image picture;
    if (!ReadImage(plate->image, picture, error)) {
        return Fail(error);
    }
    auto font = ui::Font::LoadDefault();
    if (!font.Ok()) {
        return Fail("no font for the title: " + font.ErrorText());
    }

    media::Image page;
    if (!poster::PaintPoster(text, picture, code, font.Value(), page, error)) {
        return Usage("--url: " + error);
    }
    // Only now, with the page painted, is the folder made, so the failures above leave no empty
    // folder behind.
    std::error_code ec;
    fs::create_directories(options.out, ec);
    if (ec) {
        return Fail("cannot make " + options.out.string() + ": " + ec.message());
    }
    const fs::path png = options.out / "poster.png";
    const fs::path pdf = options.out / "poster.pdf";
    if (const auto written = ui::WritePng(page, png.string()); !written.Ok()) {
        return Fail(png.string() + ": " + written.ErrorText());
    }
    // Both files come from the same page pixels; the page size in points sets how large they
    // print. A failure here leaves the PNG already written in place.
    if (!poster::WritePdfPage(page, poster::kPageWidthPt, poster::kPageHeightPt, text.title, pdf,
                              error)) {
        return Fail(error);
    }
    std::printf("museum-poster: %s and %s: \"%s\", plate %s, a %dx%d code of %s\n", png.c_str(),
                pdf.c_str(), text.title.c_str(), plateName.c_str(), code.size, code.size,
                options.url.c_str());
    return 0;
}
