/*
 * Measures how fast the player gets through a whole video, in wall time, processor time and peak
 * memory. The video is encoded once, in a child process, and its path is then reused. Each timed
 * iteration creates a new player, loads that file and steps the clock until the player leaves its
 * playing state, counting the distinct pictures handed over. Totals run across the iterations and
 * are turned into per-picture figures at the end.
 */
#include "platform/media/VideoTexturePlayer.h"
#include "tests/platform/media/VideoFixtures.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using media::VideoTexturePlayer;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
// 300 pictures at 30 a second make 10 seconds of video.
constexpr int kFrames = 300;

// Moving gradients with fine detail, so that the encoder spends real bits on every picture.
void PaintScene(int index, media::Image& picture) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t* pixel = picture.Pixel(x, y);
            // The pattern shifts by 4 pixels in x and 2 in y with each picture, so neighbouring
            // pictures differ and the encoder has motion to follow.
            const int u = x + index * 4;
            const int v = y + index * 2;
            pixel[0] = static_cast<std::uint8_t>(u ^ v);
            pixel[1] = static_cast<std::uint8_t>((u * 3 + v) >> 2);
            pixel[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y + index * 8) / 40.0));
            pixel[3] = 255;
        }
    }
}

// The static local runs the encoding on the first call only; later calls return the same path.
const std::filesystem::path& BenchVideo() {
    static const std::filesystem::path path = [] {
        const auto file = media::test::VideoTempFolder() / "bench-720p30-h264.mp4";
        media::test::VideoFixture fixture;
        fixture.encoder = "libx264";
        fixture.width = kWidth;
        fixture.height = kHeight;
        fixture.fps = kFps;
        fixture.frames = kFrames;
        fixture.gopSize = 60;
        fixture.maxBFrames = 2;
        // The encoder runs in a child process so that its memory stays out of the peak measured.
        const pid_t child = fork();
        if (child == 0) {
            const base::Status status = media::test::WriteVideoFile(file, fixture, PaintScene);
            if (!status) {
                std::fprintf(stderr, "cannot make the benchmark video: %s\n",
                             status.Error().c_str());
            }
            // _exit leaves the child at once, without running the exit handlers and static
            // destructors it inherited from the benchmark process.
            _exit(status ? 0 : 1);
        }
        int exitStatus = 1;
        // The tests run in order, so waitpid is not called when fork failed. A child killed by a
        // signal fails WIFEXITED and counts as a failure, just as a non-zero exit does.
        if (child < 0 || waitpid(child, &exitStatus, 0) != child || !WIFEXITED(exitStatus) ||
            WEXITSTATUS(exitStatus) != 0) {
            std::fprintf(stderr, "making the benchmark video failed\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// User and system time of the whole process, so the decoder's worker thread is included while the
// frame loop waits for it.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux reports ru_maxrss in KiB, hence the division by 1,024. It is a high-water mark that does
// not fall again, which is why the benchmark also reads it before the first player exists.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Plays the 10 s 1280x720 H.264 video from start to end, stepping the clock by 1/30 s as fast
// as the pictures come. The decoder runs on one worker thread; the frame loop only waits.
void BM_VideoTexturePlayer720p(benchmark::State& state) {
    if (!media::test::HasEncoder("libx264")) {
        state.SkipWithError("this FFmpeg has no H.264 encoder to make the video");
        return;
    }
    const std::string address = "file://" + BenchVideo().string();
    const double peakBefore = PeakMegabytes();
    long presented = 0;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double videoSeconds = 0.0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        VideoTexturePlayer player;
        player.SetFrameWait(std::chrono::seconds(10));
        player.Load(address);
        if (player.GetState() != VideoTexturePlayer::State::Ready) {
            state.SkipWithError(player.Error().c_str());
            return;
        }
        player.Play();
        std::shared_ptr<const media::Image> last;
        for (int step = 0; player.GetState() == VideoTexturePlayer::State::Playing; ++step) {
            // The clock follows from the step number, not from the time passed: step 45 is 1.5 s
            // however long the decoding took.
            player.Update(static_cast<double>(step) / kFps);
            if (auto frame = player.FrameDueNow(); frame != last) {
                last = std::move(frame);
                ++presented;
            }
        }
        benchmark::DoNotOptimize(last);
        videoSeconds += static_cast<double>(player.DurationMs()) / 1000.0;
        cpuSeconds += CpuSeconds() - cpuStart;
        wallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["frames"] = static_cast<double>(presented);
    state.counters["wall_ms_per_frame"] = 1000.0 * wallSeconds / static_cast<double>(presented);
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds / static_cast<double>(presented);
    // Above 1 means faster than playback: three iterations are 30 s of video, so 3 s of wall time
    // would give 10.
    state.counters["realtime_factor"] = videoSeconds / wallSeconds;
    state.counters["peak_rss_MB"] = PeakMegabytes();
    state.counters["peak_rss_before_MB"] = peakBefore;
}
BENCHMARK(BM_VideoTexturePlayer720p)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
