/*
 * Checks the style sheet from its colour text up to the components that use it. The first tests
 * parse colours and look them up in a sheet built by hand. The next loads the sheet shipped with
 * the app and measures how readable its colour pairs are. The last group replaces the resource
 * loader with a tiny sheet and applies ConfigStyle to images, raw images and labels.
 */
#include "localization/Stylesheet.h"

#include "localization/ConfigStyle.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "tests/localization/LocalizationFixture.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ColorCase {
    const char* text;
    // Empty when the text must be refused.
    std::optional<std::array<std::uint8_t, 4>> rgba;
};

TEST(StylesheetTest, ParsesTheHtmlColourForms) {
    // Short forms double each digit, so the 8 in "#f008" is 0x88, or 136, and "#FF00" reads as
    // four digits: red and green full, blue and alpha zero. A form without alpha is opaque.
    // Lengths other than 3, 4, 6 or 8 digits are refused, as are a missing '#' and letters that
    // are not hex.
    const std::vector<ColorCase> cases = {
        {"#FF000080", std::array<std::uint8_t, 4>{255, 0, 0, 128}},
        {"#F00", std::array<std::uint8_t, 4>{255, 0, 0, 255}},
        {"#f008", std::array<std::uint8_t, 4>{255, 0, 0, 136}},
        {"#1e4D5c", std::array<std::uint8_t, 4>{30, 77, 92, 255}},
        {"#", std::nullopt},
        {"F00", std::nullopt},
        {"#FF00", std::array<std::uint8_t, 4>{255, 255, 0, 0}},
        {"#FF000", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#FF0000800", std::nullopt},
    };
    for (const ColorCase& c : cases) {
        const auto parsed = Stylesheet::ParseHtmlColor(c.text);
        // Asserted, so that a wrong refusal ends the test before the values are compared.
        ASSERT_EQ(parsed.has_value(), c.rgba.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->ToRgba8(), *c.rgba) << c.text;
        }
    }
}

TEST(StylesheetTest, LooksUpTheFirstEntryOfAnId) {
    Stylesheet sheet;
    // Colours are kept without '#', which the lookup adds. The repeated "title" shows that the
    // first entry wins, and "bad" that an unreadable colour gives white, just like an unknown id.
    sheet.colors = {{"title", "FF000080"}, {"title", "00FF00"}, {"short", "F00"}, {"bad", "XYZ"}};
    EXPECT_EQ(sheet.GetColor("title").ToRgba8(), (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
    EXPECT_EQ(sheet.GetColor("short").ToRgba8(), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(sheet.GetColor("Title"), ui::Color::White()) << "ids are case-sensitive";
    EXPECT_EQ(sheet.GetColor("bad"), ui::Color::White());
    EXPECT_EQ(sheet.GetColorHex("title"), "#FF000080");
    // An unknown id still gets the '#', with nothing after it.
    EXPECT_EQ(sheet.GetColorHex("missing"), "#");
    EXPECT_EQ(sheet.GetFont("missing"), nullptr);
}

// Relative luminance: each channel, from 0 to 1, is turned from sRGB into linear light and
// weighted by how bright the eye finds it. Black gives 0 and white 1.
double Luminance(const ui::Color& c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

class ShippedStylesheetTest : public l10ntest::LocalizationFixture {};

TEST_F(ShippedStylesheetTest, TextColoursContrastWithTheirBackgrounds) {
    std::ifstream in(std::string(MUSEUM_SOURCE_ROOT_FOR_TESTS) +
                     "/assets/resources/Stylesheet.json");
    ASSERT_TRUE(in);
    auto sheet = Stylesheet::FromJson(nlohmann::json::parse(in), engine_->GetResources());
    ASSERT_TRUE(sheet.Ok()) << sheet.ErrorText();
    for (const auto& color : sheet.Value()->colors) {
        // Checked on its own because GetColor answers white for a colour it can't parse, and white
        // could still pass the contrast check below.
        EXPECT_TRUE(Stylesheet::ParseHtmlColor("#" + color.color)) << color.id;
    }
    for (const auto& font : sheet.Value()->fonts) {
        EXPECT_NE(font.font, nullptr) << font.id;
    }
    // Text colour first, then the background it is drawn on; both are ids in the sheet.
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"text", "background"},        {"text", "surface"},      {"text_muted", "background"},
        {"text_muted", "surface"},     {"accent", "background"}, {"text_on_primary", "primary"},
        {"text_on_primary", "accent"}, {"error", "background"},  {"text_on_primary", "overlay"},
    };
    for (const auto& [fore, back] : pairs) {
        const double a = Luminance(sheet.Value()->GetColor(fore));
        const double b = Luminance(sheet.Value()->GetColor(back));
        // The lighter colour goes on top, so the order in a pair doesn't matter. White on black
        // gives 1.05 / 0.05 = 21, and two equal colours give 1.
        const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        EXPECT_GE(ratio, 4.5) << fore << " on " << back;
    }
}

// Gives the tests a sheet with two colours and one font, whatever the shipped one holds. The
// loader is put in before Start(), so a sheet asked for during startup comes from it too.
class ConfigStyleTest : public l10ntest::LocalizationFixture {
protected:
    void SetUp() override {
        engine_->GetResources().SetLoader<Stylesheet>(
            [this](const std::filesystem::path&,
                   const std::string& name) -> base::Result<std::shared_ptr<Stylesheet>> {
                if (name != "Stylesheet") {
                    return base::Result<std::shared_ptr<Stylesheet>>::Fail("no " + name);
                }
                return Stylesheet::FromJson(
                    nlohmann::json::parse(R"({"colors": [{"id": "accent", "color": "8C3B1F"},
                                                         {"id": "half", "color": "FF000080"}],
                                              "fonts": [{"id": "body", "font": "Default"}]})"),
                    engine_->GetResources());
            });
        Start();
    }
};

TEST_F(ConfigStyleTest, ColoursOnlyTheFirstGraphicButStillSetsTheLabelsFont) {
    engine::SceneObject& both = engine_->CreateObject("Both");
    auto& image = both.AddComponent<ui::Image>();
    auto& label = both.AddComponent<ui::Text>();
    // Differs from the sheet's "Default", so the check below can tell that Apply changed it.
    label.font = "Other";
    const ui::Color labelColor = label.color;
    auto& style = both.AddComponent<ConfigStyle>();
    style.colorId = "accent";
    style.fontId = "body";
    style.Apply();
    EXPECT_EQ(image.color.ToRgba8(), (std::array<std::uint8_t, 4>{0x8C, 0x3B, 0x1F, 255}));
    EXPECT_EQ(label.color, labelColor) << "only the image is coloured";
    EXPECT_EQ(label.font, "Default");
    EXPECT_NE(label.FontFace(), nullptr) << "the label draws with the sheet's face";

    style.fontId = "missing";
    // ChangeColor applies the font id as well as the new colour, so the missing font takes effect
    // here without a call to Apply.
    style.ChangeColor("half");
    EXPECT_EQ(image.color.ToRgba8(), (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
    EXPECT_EQ(label.font, "") << "a font id the sheet lacks clears the font";
    EXPECT_EQ(label.FontFace(), nullptr);
}

TEST_F(ConfigStyleTest, ColoursARawImageOrALabelWhenThereIsNoImage) {
    engine::SceneObject& raw = engine_->CreateObject("Raw");
    auto& rawImage = raw.AddComponent<ui::RawImage>();
    engine::SceneObject& text = engine_->CreateObject("Text");
    auto& label = text.AddComponent<ui::Text>();
    // Neither object has an Image, so the colour goes to the graphic that is there.
    for (engine::SceneObject* object : {&raw, &text}) {
        auto& style = object->AddComponent<ConfigStyle>();
        style.ChangeColor("accent");
    }
    EXPECT_EQ(rawImage.color.ToRgba8(), (std::array<std::uint8_t, 4>{0x8C, 0x3B, 0x1F, 255}));
    EXPECT_EQ(label.color.ToRgba8(), (std::array<std::uint8_t, 4>{0x8C, 0x3B, 0x1F, 255}));
    EXPECT_EQ(ConfigStyle::GetColorHex("half"), "#FF000080");
    EXPECT_EQ(ConfigStyle::GetColorHex("none"), "#");
    EXPECT_EQ(ConfigStyle::GetColor("half").ToRgba8(),
              (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
}

TEST_F(ConfigStyleTest, EmptyIdsLeaveTheObjectAlone) {
    engine::SceneObject& object = engine_->CreateObject("Plain");
    auto& image = object.AddComponent<ui::Image>();
    auto& label = object.AddComponent<ui::Text>();
    const ui::Color before = image.color;
    // Both ids are empty on a new ConfigStyle. Apply then keeps the image's colour and the label's
    // initial font, unlike an unknown font id, which clears it.
    object.AddComponent<ConfigStyle>().Apply();
    EXPECT_EQ(image.color, before);
    EXPECT_EQ(label.font, "Default");
}

} // namespace
