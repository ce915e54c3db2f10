// Frame cost of the CPU compositor on a menu-like portrait screen (MenuScreen.h).
// Set UI_BENCH_SNAPSHOT to a file name to also write the frame as PNG.

#include "bench/platform/ui/MenuScreen.h"
#include "platform/ui/Painter.h"
#include "platform/ui/PngWriter.h"
#include "platform/ui/TextLayout.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using uibench::kScreenHeight;
using uibench::kScreenWidth;
using uibench::MakeBackground;
using uibench::MenuScreen;

// Built on the first call and then shared by the benchmarks here, so the font is loaded once. The
// framebuffer and the layouts carry over from one benchmark to the next.
MenuScreen& Screen() {
    static MenuScreen screen;
    return screen;
}

void BM_MenuComposite(benchmark::State& state) {
    MenuScreen& screen = Screen();
    // Laid out before the timed loop, so the figure covers drawing alone.
    screen.LayOut();
    for (auto _ : state) {
        screen.Composite();
        // Together with ClobberMemory this makes the pixels count as used, so the compiler cannot
        // drop the drawing.
        benchmark::DoNotOptimize(screen.framebuffer.rgba.data());
        benchmark::ClobberMemory();
    }
    // A rate counter is divided by the measured time: 200 iterations in 2 s are reported as 100.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["text_lines"] = static_cast<double>(screen.infoLayout.Lines().size());
    state.counters["glyphs"] = static_cast<double>(screen.infoLayout.Characters().size());
    // Runs after the loop, outside the timing. The library may call this function several times
    // while it settles the iteration count; each call then writes the file again.
    if (const char* snapshot = std::getenv("UI_BENCH_SNAPSHOT")) {
        const auto written = ui::WritePng(screen.framebuffer, snapshot);
        if (!written) {
            // Reports the benchmark as failed, with the writer's message, instead of giving a
            // figure without its snapshot.
            state.SkipWithError(written.ErrorText().c_str());
        }
    }
}
BENCHMARK(BM_MenuComposite)->Unit(benchmark::kMillisecond);

// The same frame when every label and the text block are laid out again each frame, as when
// all texts change at once (the glyphs themselves stay cached in the font).
void BM_MenuCompositeWithLayout(benchmark::State& state) {
    MenuScreen& screen = Screen();
    for (auto _ : state) {
        // Inside the timed loop, so the difference from BM_MenuComposite is the cost of laying out
        // the texts.
        screen.LayOut();
        screen.Composite();
        benchmark::DoNotOptimize(screen.framebuffer.rgba.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MenuCompositeWithLayout)->Unit(benchmark::kMillisecond);

// Scales the 720x1280 background to the 540x960 screen; set beside BM_BackgroundOneToOne it shows
// what the resampling costs.
void BM_BackgroundStretched(benchmark::State& state) {
    MenuScreen& screen = Screen();
    ui::Painter painter(screen.framebuffer);
    for (auto _ : state) {
        painter.DrawImage(screen.background, ui::Rect{0.0f, 0.0f, kScreenWidth, kScreenHeight});
        benchmark::ClobberMemory();
    }
    // Counts destination pixels, 540 * 960 = 518400 per iteration. The 64-bit iteration count
    // comes first, so the whole product is computed in 64 bits; 5000 iterations already exceed a
    // 32-bit int.
    state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_BackgroundStretched)->Unit(benchmark::kMicrosecond);

void BM_BackgroundOneToOne(benchmark::State& state) {
    MenuScreen& screen = Screen();
    // Generated at exactly the screen's size and before the loop, so neither scaling nor image
    // generation enters the figure.
    const media::Image exact = MakeBackground(kScreenWidth, kScreenHeight);
    ui::Painter painter(screen.framebuffer);
    for (auto _ : state) {
        painter.DrawImage(exact, ui::Rect{0.0f, 0.0f, kScreenWidth, kScreenHeight});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_BackgroundOneToOne)->Unit(benchmark::kMicrosecond);

void BM_BackgroundRotated(benchmark::State& state) {
    MenuScreen& screen = Screen();
    ui::Painter painter(screen.framebuffer);
    // The rectangle's map stands on the right and so applies first; the rotation then turns the
    // placed image about the screen's centre, (270, 480). Swapping the factors would give a
    // different placement.
    const ui::Affine2D map =
        ui::Affine2D::RotationAbout(15.0, {kScreenWidth / 2.0f, kScreenHeight / 2.0f}) *
        ui::Affine2D::FromRect({0.0f, 0.0f, kScreenWidth, kScreenHeight});
    for (auto _ : state) {
        painter.DrawImage(screen.background, map);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BackgroundRotated)->Unit(benchmark::kMicrosecond);

// Times drawing the finished text layout alone. It relies on the layout made by the constructor or
// the latest LayOut, and draws each pass over the previous one without restoring the background.
void BM_TextBlock(benchmark::State& state) {
    MenuScreen& screen = Screen();
    ui::Painter painter(screen.framebuffer);
    for (auto _ : state) {
        screen.infoLayout.Draw(painter, screen.infoBox.Position());
        benchmark::ClobberMemory();
    }
    // Items are the layout's characters, so the rate reads as characters per second.
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(screen.infoLayout.Characters().size()));
}
BENCHMARK(BM_TextBlock)->Unit(benchmark::kMicrosecond);

} // namespace
