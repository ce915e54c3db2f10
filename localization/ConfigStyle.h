#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Color.h"

#include <string>

// Gives the graphic on its object a colour, and its label a font, from the style sheet by id.
// It acts only when asked (Apply, ChangeColor); an empty id leaves that aspect alone.
class ConfigStyle : public engine::ComponentOf<ConfigStyle> {
public:
    static constexpr std::string_view kTypeName = "ConfigStyle";
    static void Describe(engine::TypeBuilder<ConfigStyle>& t) {
        t.Field("colorId", &ConfigStyle::colorId);
        t.Field("fontId", &ConfigStyle::fontId);
        t.Method("Apply", &ConfigStyle::Apply);
        t.Method("ChangeColor", &ConfigStyle::ChangeColor);
    }

    std::string colorId;
    std::string fontId;

    // Colours the first of image, raw image and label on the object; sets the label's font.
    void Apply();
    void ChangeColor(const std::string& id);

    // The running engine's style sheet, asked for a colour.
    static ui::Color GetColor(const std::string& id);
    static std::string GetColorHex(const std::string& id);
};
