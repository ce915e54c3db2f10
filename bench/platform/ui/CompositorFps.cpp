// The compositor's frames per second on the menu-like screen, as one line: the same program runs
// natively and in the browser, so the two figures compare the same work.
// Usage: museum-compositor-fps [SECONDS]   (default 2)
#include "bench/platform/ui/MenuScreen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    uibench::MenuScreen screen;
    screen.Composite(); // the glyphs come into the font's cache once
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long frames = 0;
    double elapsed = 0.0;
    while (elapsed < seconds) {
        screen.Composite();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // A pixel of the last frame, so that the work cannot be left out.
    const unsigned corner = screen.framebuffer.Pixel(0, 0)[0];
    std::printf("compositor: menu-like %dx%d screen, %ld frames in %.2f s: %.1f fps (pixel %u)\n",
                uibench::kScreenWidth, uibench::kScreenHeight, frames, elapsed,
                static_cast<double>(frames) / elapsed, corner);
    return 0;
}
