// Draws the app's icons for the browser's home screen from a plate: the middle square of the
// plate, scaled to each size, written as icon-SIZE.png.
// Usage: museum-web-icons PLATE OUT_DIR
#include "platform/media/ImageDecoder.h"
#include "platform/ui/Painter.h"
#include "platform/ui/PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Decodes the plate once, then cuts its largest centred square and paints that square onto a fresh
// canvas for each icon size. It stops at the first failure with exit code 1, so an icon written
// before stays; a wrong number of arguments gives 2.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: museum-web-icons PLATE OUT_DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto plate = media::ImageDecoder::Decode(bytes);
    if (!plate) {
        std::fprintf(stderr, "museum-web-icons: %s: %s\n", argv[1], plate.Error().c_str());
        return 1;
    }
    const media::Image& source = plate.Value();
    // The shorter side sets the square and the surplus is split evenly: a 1200x800 plate gives
    // side 800 at left 200, top 0.
    const float side = static_cast<float>(std::min(source.width, source.height));
    const ui::Rect square{(static_cast<float>(source.width) - side) / 2.0f,
                          (static_cast<float>(source.height) - side) / 2.0f, side, side};
    for (const int size : {192, 512}) {
        media::Image icon(size, size);
        ui::Painter painter(icon);
        const float s = static_cast<float>(size);
        // Corners run from the origin along the width and around, covering the canvas, so the
        // square is scaled evenly without distortion.
        painter.DrawImageRegion(source, square, ui::Quad{{0, 0}, {s, 0}, {s, s}, {0, s}});
        const std::string path = std::string(argv[2]) + "/icon-" + std::to_string(size) + ".png";
        if (base::Status written = ui::WritePng(icon, path); !written.Ok()) {
            std::fprintf(stderr, "museum-web-icons: %s\n", written.ErrorText().c_str());
            return 1;
        }
    }
    return 0;
}
