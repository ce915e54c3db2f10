/*
 * Generates its images and texts in code, so apart from the font nothing is loaded and the drawn
 * input is the same in each run. Constructing a MenuScreen loads the font, places the buttons and
 * calls LayOut. After that Composite can be called repeatedly: it draws the finished layouts and
 * images into the one framebuffer. A changed text, text setting or box size shows only after
 * another LayOut.
 */
#pragma once

// A menu-like portrait screen for the CPU compositor's figures: a stretched full-screen
// background, eight tinted buttons with bold labels and a block of about 40 wrapped lines on a
// translucent panel. Shared by the benchmarks and the frame-rate program the browser runs.
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace uibench {

constexpr int kScreenWidth = 540;
constexpr int kScreenHeight = 960;

// Integer gradients keep red within 40 to 99 across the width and green within 30 to 109 down the
// height; the sine moves blue between 50 and 130. No channel can therefore leave the byte range.
// With width 720, x = 360 gives red 40 + 21600 / 720 = 70.
inline media::Image MakeBackground(int width, int height) {
    media::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(40 + 60 * x / width);
            p[1] = static_cast<std::uint8_t>(30 + 80 * y / height);
            p[2] = static_cast<std::uint8_t>(90 +
                                             static_cast<int>(40 * std::sin(x * 0.05 + y * 0.03)));
            // Fully opaque, so that drawing it over the whole screen replaces the previous frame.
            p[3] = 255;
        }
    }
    return image;
}

// A white rounded rectangle with soft edges, tinted per button.
inline media::Image MakeButtonSprite(int width, int height, float radius) {
    // The radius may be at most half of the shorter side: beyond that the clamps below get a lower
    // bound above their upper one, which std::clamp does not allow.
    media::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The nearest point of the rectangle inset by the radius. Along the straight edges
            // only one coordinate is clamped, so the same distance formula serves both edges and
            // corners.
            const float cx = std::clamp(x + 0.5f, radius, width - radius);
            const float cy = std::clamp(y + 0.5f, radius, height - radius);
            const float distance = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Coverage falls from 1 to 0 over one pixel around the radius. For 96x32 and radius
            // 12, pixel (0, 0) lies about 16.3 from (12, 12) and gets 0, while pixel (0, 16) lies
            // 11.5 away and gets 1.
            const float alpha = std::clamp(radius - distance + 0.5f, 0.0f, 1.0f);
            std::uint8_t* p = image.Pixel(x, y);
            // A slight vertical shade: 255 in the top row and, at height 32, 255 - 1240 / 32 = 217
            // in the bottom row.
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 - (y * 40) / height);
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return image;
}

inline std::string InfoText() {
    const std::string paragraph =
        "The cabinet of curiosities gathers shells, minerals, instruments and carvings that "
        "travellers brought home over three centuries. Point the camera at a plate marked with "
        "the <b>camera sign</b> to see the object turn in your hands, or tap "
        "<color=#ffd070>Listen</color> for the curator's story. ";
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += paragraph;
    }
    return text + "\nOpen daily from ten to six; closed on public holidays.";
}

struct MenuScreen {
    std::shared_ptr<ui::Font> font;
    media::Image framebuffer{kScreenWidth, kScreenHeight};
    // Larger than the screen by 4/3 on both axes, so drawing it full-screen has to resample it.
    media::Image background = MakeBackground(720, 1280);
    media::Image button = MakeButtonSprite(96, 32, 12.0f);
    std::vector<ui::Rect> buttonRects;
    std::vector<std::string> buttonLabels;
    std::vector<ui::TextLayout> labelLayouts;
    ui::TextSettings labelSettings;
    ui::TextSettings infoSettings;
    ui::Rect infoBox{20.0f, 316.0f, 500.0f, 624.0f};
    ui::TextLayout infoLayout;
    // Member initialisers run before the constructor's body, so this text is ready when the
    // constructor calls LayOut.
    std::string info = InfoText();

    MenuScreen() {
        auto loaded = ui::Font::LoadDefault();
        if (!loaded) {
            std::fprintf(stderr, "font: %s\n", loaded.ErrorText().c_str());
            std::abort();
        }
        // Both text settings share this one font, and with it the cached glyphs.
        font = loaded.Value();
        labelSettings.font = font;
        labelSettings.fontSize = 22;
        labelSettings.fontStyle = ui::FontStyle::Bold;
        labelSettings.color = ui::Color::White();
        labelSettings.horizontal = ui::HorizontalAlign::Center;
        labelSettings.vertical = ui::VerticalAlign::Middle;
        labelSettings.wrap = false;
        infoSettings.font = font;
        infoSettings.fontSize = 12;
        infoSettings.color = ui::Color{0.95f, 0.95f, 0.92f, 1.0f};

        const char* labels[] = {"Start tour", "Map",       "Exhibits", "Audio guide",
                                "Favourites", "Languages", "Settings", "About"};
        for (int i = 0; i < 8; ++i) {
            // Two columns, four rows: i = 5 is column 1, row 2, at x = 275, y = 164. The last row
            // ends at 236 + 62 = 298, just above the panel's top at 306.
            const float x = 20.0f + static_cast<float>(i % 2) * 255.0f;
            const float y = 20.0f + static_cast<float>(i / 2) * 72.0f;
            buttonRects.push_back({x, y, 245.0f, 62.0f});
            buttonLabels.emplace_back(labels[i]);
        }
        LayOut();
    }

    // Rectangles and labels are paired by index, so both vectors must keep the same length. Only
    // sizes enter the layouts; positions are given when drawing.
    void LayOut() {
        labelLayouts.resize(buttonRects.size());
        for (std::size_t i = 0; i < buttonRects.size(); ++i) {
            labelLayouts[i].Build(buttonLabels[i], labelSettings, buttonRects[i].Size());
        }
        infoLayout.Build(info, infoSettings, infoBox.Size());
    }

    // Draws back to front, as each layer blends over the ones before it: background, each button
    // with its label, the panel, then the text.
    void Composite() {
        ui::Painter painter(framebuffer);
        painter.DrawImage(background, ui::Rect{0.0f, 0.0f, kScreenWidth, kScreenHeight});
        for (std::size_t i = 0; i < buttonRects.size(); ++i) {
            // Each button gets its own tint: shade rises from 0.55 for the first to 0.90 for the
            // eighth.
            const float shade = 0.55f + 0.05f * static_cast<float>(i);
            painter.DrawImage(button, buttonRects[i], ui::Color{0.2f, shade * 0.6f, shade, 0.92f});
            labelLayouts[i].Draw(painter, buttonRects[i].Position());
        }
        // Reaches 10 units beyond infoBox on each side; the two must be moved together.
        painter.FillRect({10.0f, 306.0f, 520.0f, 644.0f}, ui::Color{0.0f, 0.0f, 0.0f, 0.45f});
        // Text that runs past the box is cut off here instead of spilling over the panel's edge.
        painter.SetClip(infoBox);
        infoLayout.Draw(painter, infoBox.Position());
        painter.ResetClip();
    }
};

} // namespace uibench
