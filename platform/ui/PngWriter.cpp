/*
 * Encodes pixels into a temporary file, then publishes it by rename. The first failure is kept in
 * one error string, which decides whether the rename happens or the temporary file is removed.
 */
#include "platform/ui/PngWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <system_error>
#include <unistd.h>

namespace ui {

namespace {

// The process id separates processes and the atomic counter separates calls within one: for
// "a.png" in process 42, the names are "a.png.tmp-42-0", then "a.png.tmp-42-1".
std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

base::Status WritePng(const media::Image& image, const std::string& path) {
    if (image.Empty()) {
        return base::Status::Fail("cannot write an empty image to '" + path + "'");
    }
    // The encoder reads the buffer by width and height alone, so a 2 by 3 image must hold exactly
    // 24 bytes.
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return base::Status::Fail("image pixel data does not match its size");
    }
    const std::string temporary = TemporaryName(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return base::Status::Fail("cannot create '" + temporary + "': " + std::strerror(errno));
    }

    // The simplified libpng interface reports errors through its message instead of longjmp.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    const int written =
        png_image_write_to_stdio(&png, file, 0, image.rgba.data(), image.width * 4, nullptr);
    std::string error;
    if (written == 0) {
        error = std::string("PNG encoding failed: ") + png.message;
    } else if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        error = std::string("cannot flush '") + temporary + "': " + std::strerror(errno);
    }
    png_image_free(&png);
    // Closing happens even after a failure, so the handle is not leaked, but an earlier error is
    // kept because it is nearer the cause.
    if (std::fclose(file) != 0 && error.empty()) {
        error = std::string("cannot close '") + temporary + "': " + std::strerror(errno);
    }
    std::error_code ec;
    if (error.empty()) {
        std::filesystem::rename(temporary, path, ec);
        if (ec) {
            error = "cannot rename '" + temporary + "' to '" + path + "': " + ec.message();
        }
    }
    if (!error.empty()) {
        // The result of the removal is ignored, so the caller gets the original error.
        std::filesystem::remove(temporary, ec);
        return base::Status::Fail(error);
    }
    return {};
}

} // namespace ui
