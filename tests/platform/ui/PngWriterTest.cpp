/*
 * Writes images with WritePng and reads them back with libpng itself, so the writer is not checked
 * against its own reader. Each test works in a temporary folder of its own, which also lets it
 * look for stray files afterwards. Success is judged by the decoded pixels, and failure by the
 * error text and by what is left on disk.
 */
#include "platform/ui/PngWriter.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ui {
namespace {

namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. Deleting the folder first clears
        // what a crashed run with the same id may have left, as the tests count files in it.
        dir_ = fs::temp_directory_path() /
               ("ui-png-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Reads the file back with libpng as 8-bit RGBA.
    static bool ReadPng(const std::string& path, media::Image& out, std::string& error) {
        png_image png;
        // libpng's simplified API requires a zeroed struct with the version set before the first
        // call.
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
            error = png.message;
            return false;
        }
        // The size is known once the header is read, so the format and buffer are set between the
        // two calls. The stride of 0 below means tightly packed rows, four bytes per pixel.
        png.format = PNG_FORMAT_RGBA;
        out = media::Image(static_cast<int>(png.width), static_cast<int>(png.height));
        if (png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr) == 0) {
            // The message lives inside the struct, so it is copied out before the struct is
            // released.
            error = png.message;
            png_image_free(&png);
            return false;
        }
        return true;
    }

    fs::path dir_;
};

TEST_F(PngWriterTest, RoundTripKeepsEveryPixel) {
    media::Image image(7, 5);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 37);
            p[1] = static_cast<std::uint8_t>(y * 51);
            p[2] = static_cast<std::uint8_t>(x * y * 13);
            // Alpha varies from 255 down to 131, so a writer that dropped alpha or multiplied it
            // into the colours would fail the comparison.
            p[3] = static_cast<std::uint8_t>(255 - x * 20 - y);
        }
    }
    const std::string path = (dir_ / "shot.png").string();
    const base::Status written = WritePng(image, path);
    ASSERT_TRUE(written.Ok()) << written.ErrorText();

    media::Image back;
    std::string error;
    ASSERT_TRUE(ReadPng(path, back, error)) << error;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.rgba, image.rgba);

    // Only the finished file is left: the temporary was renamed, not copied.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename(), "shot.png");
        ++files;
    }
    // The count catches an empty folder, which the loop would pass over without a check.
    EXPECT_EQ(files, 1);
}

TEST_F(PngWriterTest, OverwritesAnExistingFile) {
    const std::string path = (dir_ / "shot.png").string();
    media::Image first(2, 2);
    ASSERT_TRUE(WritePng(first, path).Ok());
    // The second image has another shape and other bytes, so finding the first file still in place
    // would fail.
    media::Image second(3, 1);
    second.rgba.assign(second.rgba.size(), 200);
    ASSERT_TRUE(WritePng(second, path).Ok());
    media::Image back;
    std::string error;
    ASSERT_TRUE(ReadPng(path, back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.rgba, second.rgba);
}

TEST_F(PngWriterTest, FailuresReportErrors) {
    struct Case {
        std::string name;
        media::Image image;
        std::string path;
        std::string mentions;
    };
    media::Image broken(4, 4);
    // A 4 by 4 image needs 64 bytes. With 10 the size no longer matches the buffer, and the writer
    // must notice before it reads past the end.
    broken.rgba.resize(10);
    const std::vector<Case> cases = {
        {"missing folder", media::Image(2, 2), (dir_ / "no" / "such" / "shot.png").string(),
         "shot.png"},
        {"empty image", media::Image(), (dir_ / "empty.png").string(), "empty"},
        {"short pixel data", broken, (dir_ / "broken.png").string(), "size"},
    };
    for (const Case& c : cases) {
        const base::Status status = WritePng(c.image, c.path);
        EXPECT_FALSE(status.Ok()) << c.name;
        EXPECT_NE(status.ErrorText().find(c.mentions), std::string::npos)
            << c.name << ": " << status.ErrorText();
        EXPECT_FALSE(fs::exists(c.path)) << c.name;
    }
    // Also shows that the missing folders were not created, since "no" would appear here.
    EXPECT_TRUE(fs::is_empty(dir_)) << "no temporary files are left behind";
}

} // namespace
} // namespace ui
