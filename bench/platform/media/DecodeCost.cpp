// The video decoder's time per picture over the plates' videos, as one line: the same program
// runs natively and in the browser, so the two figures are the same work on the same files.
// Usage: museum-decode-cost VIDEO... [--passes N]   (default 2 passes)
// Each video plays from start to end through the app's player, the clock stepped as fast as
// the pictures come, so the time is the decoder's (and its hand-over's), not the video's own.
#include "platform/media/VideoTexturePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "museum-decode-cost: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> videos;
    int passes = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--passes" && i + 1 < argc) {
            passes = std::max(1, std::atoi(argv[++i]));
        } else {
            videos.push_back(arg);
        }
    }
    if (videos.empty()) {
        return Fail("usage: museum-decode-cost VIDEO... [--passes N]");
    }

    long pictures = 0;
    double seconds = 0.0;
    double videoSeconds = 0.0;
    int width = 0;
    int height = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (const std::string& video : videos) {
            media::VideoTexturePlayer player;
            // Never show an older picture for want of the due one: every picture is decoded.
            player.SetFrameWait(std::chrono::seconds(10));
            const auto start = std::chrono::steady_clock::now();
            player.Load("file://" + video);
            if (player.GetState() != media::VideoTexturePlayer::State::Ready) {
                return Fail(video + ": " + player.Error());
            }
            width = player.Width();
            height = player.Height();
            player.Play();
            std::shared_ptr<const media::Image> last;
            // A step finer than any video's picture rate, so no picture is skipped as late; the
            // steps in between find the same picture and cost nothing.
            for (int step = 0; player.GetState() == media::VideoTexturePlayer::State::Playing;
                 ++step) {
                player.Update(static_cast<double>(step) / 120.0);
                if (auto frame = player.FrameDueNow(); frame && frame != last) {
                    last = std::move(frame);
                    ++pictures;
                }
            }
            if (player.GetState() != media::VideoTexturePlayer::State::Ended) {
                return Fail(video + ": " + player.Error());
            }
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            videoSeconds += static_cast<double>(player.DurationMs()) / 1000.0;
        }
    }
    if (pictures == 0) {
        return Fail("no pictures decoded");
    }
    std::printf("decode: %ld pictures of %dx%d from %zu videos (%d passes): per picture %.2f ms, "
                "%.1fx real time\n",
                pictures, width, height, videos.size(), passes,
                1000.0 * seconds / static_cast<double>(pictures), videoSeconds / seconds);
    return 0;
}
