#pragma once

#include "platform/base/Result.h"
#include "platform/engine/Resources.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A named colour: an HTML-style hexadecimal colour without its "#" (RGB, RGBA, RRGGBB or
// RRGGBBAA).
struct StylesheetColor {
    std::string id;
    std::string color;
};

// A named font: the font resource's name and the face loaded from it (null when it could not
// be loaded).
struct StylesheetFont {
    std::string id;
    std::string fontName;
    std::shared_ptr<ui::Font> font;
};

// The app's style sheet, the shipped resource "Stylesheet": colours and fonts by id. Ids are
// compared exactly and the first entry with an id wins.
class Stylesheet {
public:
    static constexpr const char* kResourceName = "Stylesheet";

    std::vector<StylesheetColor> colors;
    std::vector<StylesheetFont> fonts;

    // The colour of the id; opaque white, a fresh graphic's colour, when the id is missing or
    // its text does not parse.
    ui::Color GetColor(std::string_view id) const;
    // "#" and the id's colour text; "#" alone when the id is missing.
    std::string GetColorHex(std::string_view id) const;
    // The id's font; null when the id is missing.
    std::shared_ptr<ui::Font> GetFont(std::string_view id) const;
    const StylesheetFont* FindFont(std::string_view id) const;

    // "#" followed by 3, 4, 6 or 8 hexadecimal digits; each digit of the short forms doubled,
    // a missing alpha opaque.
    static std::optional<ui::Color> ParseHtmlColor(std::string_view text);

    // {"colors": [{"id", "color"}...], "fonts": [{"id", "font"}...]}; fonts load through the
    // resources.
    static base::Result<std::shared_ptr<Stylesheet>> FromJson(const nlohmann::json& json,
                                                              engine::Resources& resources);
    // Lets the resources load style sheets by name from NAME.json.
    static void Install(engine::Resources& resources);
};
