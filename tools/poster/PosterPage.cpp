/*
 * Paints the poster from top to bottom in fixed pixel positions, with the code's size decided
 * first because the rest depends on it. The code stands at a fixed distance from the page's lower
 * edge, and the plate gets whatever height is left between the subtitle and the code. One text
 * settings object is changed step by step between the draws, so their order matters.
 */
#include "tools/poster/PosterPage.h"

#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>

namespace poster {

namespace {

// The light border on each side of the code, counted in modules, which scanners need to find it.
constexpr int kQuietModules = 4;
constexpr float kMargin = 80;
// Characters of the address that fit one line under the code.
constexpr std::size_t kPrintedAddress = 80;

} // namespace

bool PaintPoster(const PosterText& text, const media::Image& plate, const QrCode& code,
                 const std::shared_ptr<ui::Font>& font, media::Image& page, std::string& error) {
    const int modules = code.size + 2 * kQuietModules;
    // Whole pixels per module, rounded down. A code of 21 modules is 29 with its border; 380 / 29
    // gives 13 pixels each and a side of 377. Denser codes stop shrinking at the minimum and grow
    // past the target side instead.
    const int module = std::max(kMinModulePixels, kCodePixels / modules);
    const int side = module * modules;
    // The limit is 1240 - 160 = 1080 pixels. The test comes before the page is created, so on
    // failure the caller's image is untouched.
    if (side > kPageWidth - 2 * static_cast<int>(kMargin)) {
        error = "the address makes a code too dense to print legibly";
        return false;
    }
    page = media::Image(kPageWidth, kPageHeight);
    ui::Painter painter(page);
    const float w = kPageWidth;
    painter.Clear(ui::Color::FromRgba8(0x1e, 0x4d, 0x5c));

    ui::TextSettings settings;
    settings.font = font;
    settings.color = ui::Color::White();
    settings.horizontal = ui::HorizontalAlign::Center;
    settings.vertical = ui::VerticalAlign::Middle;
    settings.fontStyle = ui::FontStyle::Bold;
    settings.fontSize = 104;
    ui::TextLayout::DrawText(painter, text.title, settings, {kMargin, 70, w - 2 * kMargin, 240});
    settings.fontStyle = ui::FontStyle::Normal;
    settings.fontSize = 44;
    ui::TextLayout::DrawText(painter, text.subtitle, settings, {kMargin, 310, w - 2 * kMargin, 80});

    // The code at the bottom, whole modules on whole pixels so every edge is sharp.
    const int codeX = (kPageWidth - side) / 2;
    // The 150 pixels below the code hold the address: its box starts 20 under the code and is 110
    // high, leaving 20 to the edge.
    const int codeY = kPageHeight - 150 - side;
    // This white square includes the quiet zone, so only the dark modules need painting below.
    painter.FillRect({static_cast<float>(codeX), static_cast<float>(codeY),
                      static_cast<float>(side), static_cast<float>(side)},
                     ui::Color::White());
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (code.Dark(x, y)) {
                painter.FillRect({static_cast<float>(codeX + (x + kQuietModules) * module),
                                  static_cast<float>(codeY + (y + kQuietModules) * module),
                                  static_cast<float>(module), static_cast<float>(module)},
                                 ui::Color::Black());
            }
        }
    }
    // A very long address is printed shortened: the code carries it whole.
    std::string address = text.address;
    if (address.size() > kPrintedAddress) {
        std::size_t cut = kPrintedAddress - 1;
        // The limit counts bytes, so the cut could fall inside a UTF-8 character. Stepping back
        // over continuation bytes (10xxxxxx) cuts before the whole character.
        while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        address = address.substr(0, cut) + "\u2026";
    }
    // Longer addresses get smaller type: 50 bytes would give 44 and are held to 36, while 80 bytes
    // give 27. The max avoids dividing by zero for an empty address.
    settings.fontSize =
        std::clamp(static_cast<int>(2200 / std::max<std::size_t>(1, address.size())), 24, 36);
    settings.vertical = ui::VerticalAlign::Upper;
    ui::TextLayout::DrawText(
        painter, address, settings,
        {kMargin, static_cast<float>(codeY + side + 20), w - 2 * kMargin, 110});

    // The plate as large as fits between the texts and the code, in a thin paper frame.
    const float top = 420, bottom = static_cast<float>(codeY) - 50;
    // With no plate, or too little height left, the poster is still made, just without a picture.
    if (!plate.Empty() && bottom - top > 100) {
        // The smaller of the two ratios keeps the proportions: a 1000x2000 plate in a space of
        // 1080x757 is scaled by 0.3785, to about 378x757.
        const float scale = std::min((w - 2 * kMargin) / static_cast<float>(plate.width),
                                     (bottom - top) / static_cast<float>(plate.height));
        const float pw = static_cast<float>(plate.width) * scale;
        const float ph = static_cast<float>(plate.height) * scale;
        const ui::Rect frame{(w - pw) / 2, top + (bottom - top - ph) / 2, pw, ph};
        // Painted before the plate, which covers all but an 8-pixel border.
        painter.FillRect({frame.x - 8, frame.y - 8, frame.width + 16, frame.height + 16},
                         ui::Color::FromRgba8(244, 239, 228));
        painter.DrawImage(plate, frame);
    }
    return true;
}

} // namespace poster
