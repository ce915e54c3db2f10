#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextSettings.h"

#include <memory>
#include <string>

namespace ui {

// A text label: UTF-8 text in a font, size and style, wrapped to its rectangle and aligned in
// it; rich text understands colour, bold, italic and size tags.
class Text : public engine::ComponentOf<Text, Graphic> {
public:
    static constexpr std::string_view kTypeName = "Text";
    static void Describe(engine::TypeBuilder<Text>& t);

    // Where the text sits in its rectangle, rows first: upper, middle, lower.
    enum class Anchor {
        UpperLeft = 0,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight
    };

    std::string text;
    std::string font = "Default"; // resource name of the font
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    Anchor alignment = Anchor::UpperLeft;
    bool richText = true;
    bool wrap = true;
    float lineSpacing = 1.0f;
    // Shrinks the size, down to minSize, until every line of the text fits the rectangle
    // unwrapped (a button's label stays on one line); below that it wraps at minSize.
    bool bestFit = false;
    int minSize = 10;

    Text() { color = Color::Black(); }

    const std::string& GetText() const { return text; }
    void SetText(std::string value) { text = std::move(value); }
    // The font in use; null when it could not be loaded.
    const std::shared_ptr<Font>& FontFace() const { return fontFace_; }
    // Draws with another face from now on (a style sheet's font); null draws nothing.
    void SetFont(std::shared_ptr<Font> face) {
        fontFace_ = std::move(face);
        measured_.size = -1; // the kept layouts were made with the old face
        drawn_.size = -1;
    }

    void Draw(DrawContext& context) override;
    float PreferredWidth() override;
    float PreferredHeight() override;
    // The text as laid out in the current rectangle.
    const TextLayout& Layout();
    // The size it is set in: fontSize, or with bestFit the size that fits the rectangle.
    int FittedSize();

protected:
    void OnCreate() override;

private:
    // A laid-out text and what it was made from, so it is only redone when something changed.
    struct CachedLayout {
        TextLayout layout;
        std::string text;
        Vec2 box{-1.0f, -1.0f};
        int size = -1;
        FontStyle style = FontStyle::Normal;
        Anchor alignment = Anchor::UpperLeft;
        bool rich = true;
        bool wrap = true;
        float spacing = 1.0f;
        Color color;
    };
    TextSettings Settings(float scale);
    TextLayout& LayoutIn(CachedLayout& cache, Vec2 box, float scale);

    struct CachedFit {
        std::string text;
        Vec2 box{-1.0f, -1.0f};
        int from = -1;
        int to = -1;
        FontStyle style = FontStyle::Normal;
        bool rich = true;
        int size = -1;
    };

    std::shared_ptr<Font> fontFace_;
    CachedFit fit_;
    CachedLayout measured_; // in layout units, for sizes
    CachedLayout drawn_;    // in framebuffer pixels
};

} // namespace ui
