/*
 * Applies a stylesheet's colour and font to the graphics on one object, and offers colour lookups
 * by id to other code. Every request goes through LoadSheet, and a missing sheet leads to a
 * fallback value or leaves the object unchanged.
 */
#include "localization/ConfigStyle.h"

#include "localization/Stylesheet.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace {

// Null means there is no engine or the load failed; only the failed load is logged.
std::shared_ptr<Stylesheet> LoadSheet(engine::Engine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    auto sheet = engine->GetResources().Load<Stylesheet>(Stylesheet::kResourceName);
    if (!sheet.Ok()) {
        engine::Console::Error("ConfigStyle: " + sheet.ErrorText());
        return nullptr;
    }
    return sheet.Value();
}

} // namespace

ui::Color ConfigStyle::GetColor(const std::string& id) {
    const auto sheet = LoadSheet(engine::Engine::Current());
    return sheet ? sheet->GetColor(id) : ui::Color::White();
}

// Without a sheet the result is a bare "#", which is not a usable colour code.
std::string ConfigStyle::GetColorHex(const std::string& id) {
    const auto sheet = LoadSheet(engine::Engine::Current());
    return sheet ? sheet->GetColorHex(id) : "#";
}

// Reapplies the font too, since Apply handles both ids.
void ConfigStyle::ChangeColor(const std::string& id) {
    colorId = id;
    Apply();
}

void ConfigStyle::Apply() {
    const auto sheet = LoadSheet(&GetEngine());
    if (!sheet) {
        return;
    }
    engine::SceneObject& object = Object();
    if (!colorId.empty()) {
        // Only the first kind found is coloured: with an image and a text on the same object, the
        // text keeps its colour.
        ui::Graphic* target = object.GetComponent<ui::Image>();
        if (target == nullptr) {
            target = object.GetComponent<ui::RawImage>();
        }
        if (target == nullptr) {
            target = object.GetComponent<ui::Text>();
        }
        if (target != nullptr) {
            target->color = sheet->GetColor(colorId);
        }
    }
    if (ui::Text* label = object.GetComponent<ui::Text>(); label != nullptr && !fontId.empty()) {
        // The label names its font by resource; an id the sheet lacks clears it to none.
        const StylesheetFont* font = sheet->FindFont(fontId);
        label->font = font != nullptr ? font->fontName : std::string();
        // Stays null when the font has no name or fails to load, and SetFont then receives null
        // while label->font keeps the requested name.
        std::shared_ptr<ui::Font> face;
        if (!label->font.empty()) {
            auto loaded = GetEngine().GetResources().Load<ui::Font>(label->font);
            if (loaded.Ok()) {
                face = loaded.Value();
            } else {
                engine::Console::Error("ConfigStyle on '" + Object().Path() + "': font '" +
                                       label->font + "': " + loaded.ErrorText());
            }
        }
        label->SetFont(std::move(face));
    }
}
