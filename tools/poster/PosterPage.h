#pragma once

#include "platform/media/Image.h"
#include "tools/poster/QrCode.h"

#include <memory>
#include <string>

namespace ui {
class Font;
}

namespace poster {

struct PosterText {
    std::string title;
    std::string subtitle;
    std::string address; // printed under its code
};

// The page in pixels: A4 portrait at 150 pixels an inch.
constexpr int kPageWidth = 1240;
constexpr int kPageHeight = 1754;
constexpr double kPageWidthPt = 595.28;
constexpr double kPageHeightPt = 841.89;

// The smallest module printed, in pixels (0.68 mm), and the code's side it aims for (6.4 cm).
constexpr int kMinModulePixels = 4;
constexpr int kCodePixels = 380;

// Lays the poster out in the splash screen's colours: the title and subtitle at the top, the
// plate below them, and the code on white with its quiet zone of four modules, the address
// under it. False when the code would not fit the page at the smallest module.
bool PaintPoster(const PosterText& text, const media::Image& plate, const QrCode& code,
                 const std::shared_ptr<ui::Font>& font, media::Image& page, std::string& error);

} // namespace poster
