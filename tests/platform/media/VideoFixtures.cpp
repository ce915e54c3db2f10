/*
 * Paints a picture's index into its pixels and reads it back after decoding, so that tests can
 * tell which picture they were given. It also supplies the temporary folder for the files and
 * detects reordered pictures in them.
 */
#include "tests/platform/media/VideoFixtures.h"

#include "platform/media/detail/Ffmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <numbers>
#include <string>
#include <system_error>
#include <unistd.h>

namespace media::test {

using detail::PacketPtr;

void PaintIndexBars(int index, Image& picture) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // At width 320 each bar is 40 pixels wide: x 0 to 39 shows bit 7 and x 280 to 319
            // shows bit 0.
            const int bit = 7 - x * 8 / picture.width;
            const std::uint8_t value = ((index >> bit) & 1) != 0 ? 235 : 16;
            std::uint8_t* pixel = picture.Pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = value;
            pixel[3] = 255;
        }
    }
}

int ReadIndexBars(const Image& picture) {
    if (picture.Empty()) {
        return -1;
    }
    int index = 0;
    for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each bar, x 20, 60 and so on at width 320, away from edges that
        // compression blurs.
        const int x = (bar * 2 + 1) * picture.width / 16;
        const std::uint8_t* pixel = picture.Pixel(x, picture.height / 2);
        index = index * 2 + (pixel[1] >= 128 ? 1 : 0);
    }
    return index;
}

const std::filesystem::path& VideoTempFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            // The process id keeps test processes that run at the same time out of each other's
            // files.
            path = std::filesystem::temp_directory_path() /
                   ("museum-video-" + std::to_string(getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            // The overload with an error code does not throw on a failed removal, which a
            // destructor must not do.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

bool HasReorderedPictures(const std::filesystem::path& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    detail::FormatContextPtr input(raw);
    PacketPtr packet(av_packet_alloc());
    bool reordered = false;
    while (!reordered && av_read_frame(input.get(), packet.get()) >= 0) {
        reordered = packet->pts != packet->dts;
        av_packet_unref(packet.get());
    }
    return reordered;
}

} // namespace media::test
