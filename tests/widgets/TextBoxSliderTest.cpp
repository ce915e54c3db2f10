/*
 * Tests a helper that writes a slider's value into a text box and moves the box along the slider.
 * Tree produces the scene as JSON, Make builds it and runs the first frame, and Clear removes it
 * again so that the next case can use the same object paths. The tests cover the text forms, the
 * events that cause a rewrite, and the box's position on vertical sliders.
 */
#include "widgets/TextBoxSlider.h"

#include "tests/widgets/WidgetFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Direction = ui::Slider::Direction;

struct SliderSetUp {
    float min = 0;
    float max = 10;
    float value = 0;
    Direction direction = Direction::LeftToRight;
};

// A slider 200 units tall, a text box at (100, 50) whose label starts as "start", and the
// component with the given fields.
std::string Tree(const SliderSetUp& s, const nlohmann::json& fields) {
    // The two references are added to a copy of the caller's fields, so a case lists just the
    // settings it is about.
    nlohmann::json helper = fields;
    helper["slider"] = "Canvas/Slider";
    helper["textBoxObject"] = "Canvas/Box";
    // nlohmann::json reads a brace list as an object when every element is a pair starting with a
    // string, and as an array otherwise. The extra braces around a single component keep
    // "components" an array of one.
    const nlohmann::json children = {
        {{"name", "Slider"},
         {"components",
          {{{"type", "RectTransform"}, {"fields", {{"sizeDelta", {20, 200}}}}},
           {{"type", "Image"}},
           {{"type", "Slider"},
            {"fields",
             {{"minValue", s.min},
              {"maxValue", s.max},
              {"value", s.value},
              {"direction", static_cast<int>(s.direction)}}}}}}},
        {{"name", "Box"},
         {"components",
          {{{"type", "RectTransform"}, {"fields", {{"anchoredPosition", {100, 50}}}}}}},
         {"children",
          {{{"name", "Label"},
            {"components",
             {{{"type", "RectTransform"}},
              {{"type", "Text"}, {"fields", {{"text", "start"}}}}}}}}}},
        {{"name", "Helper"}, {"components", {{{"type", "TextBoxSlider"}, {"fields", helper}}}}}};
    return children.dump();
}

class TextBoxSliderTest : public widgettest::WidgetFixture {
protected:
    engine::SceneObject& Make(const SliderSetUp& s, const nlohmann::json& fields) {
        engine::SceneObject& canvas = BuildCanvas(Tree(s, fields));
        engine_->RunFrames(1, kFrame);
        return canvas;
    }
    void Clear(engine::SceneObject& canvas) {
        engine_->Destroy(canvas);
        // A frame runs after Destroy, before another canvas with the same names is built.
        engine_->RunFrames(1, kFrame);
    }
};

TEST_F(TextBoxSliderTest, ShowsTheValueInThreeForms) {
    struct Case {
        const char* name;
        SliderSetUp slider;
        nlohmann::json fields;
        std::string text;
    };
    const nlohmann::json unit = {{"additionalText", " cm"}};
    // The mapping runs backwards: the slider's minimum shows 100 and its maximum 0, so 0.25 shows
    // 100 - 0.25 * 100 = 75.
    const nlohmann::json mapped = {{"applyMinMaxValue", true}, {"minValue", 0}, {"maxValue", 100}};
    // The text is one divided by the value, 1 / 5 = 0.2. The maximum plays no part in it: 7 and
    // the default give the same text.
    const nlohmann::json reciprocal = {{"applyOnlyMaxValue", true}, {"maxValue", 7}};
    // Values are rounded to one decimal and a trailing ".0" is dropped, so 9.96 becomes "10". 2.25
    // is exact in binary and therefore a true tie, which goes to 2.3. -0.04 shows "0" without a
    // minus sign. An empty mapped range shows "0", the same as at the slider's maximum.
    const std::vector<Case> cases = {
        {"value 2.26", {0, 10, 2.26f}, unit, "2.3 cm"},
        {"value 3", {0, 10, 3}, unit, "3 cm"},
        {"value 2.25 rounds away from zero", {0, 10, 2.25f}, unit, "2.3 cm"},
        {"value 9.96 carries", {0, 10, 9.96f}, unit, "10 cm"},
        {"value 0.04", {0, 10, 0.04f}, unit, "0 cm"},
        {"value -0.04", {-1, 1, -0.04f}, unit, "0 cm"},
        {"value -2.26", {-10, 10, -2.26f}, unit, "-2.3 cm"},
        {"mapped at 0.25", {0, 1, 0.25f}, mapped, "75"},
        {"mapped at the slider's maximum", {0, 1, 1}, mapped, "0"},
        {"mapped at the slider's minimum", {0, 1, 0}, mapped, "100"},
        {"mapped, empty range", {1, 1, 1}, mapped, "0"},
        {"reciprocal of 5", {0, 10, 5}, reciprocal, "0.2"},
        {"reciprocal of 5, maxValue 0", {0, 10, 5}, {{"applyOnlyMaxValue", true}}, "0.2"},
        {"reciprocal of 0", {0, 10, 0}, reciprocal, "∞"},
        {"plain, empty range", {2, 2, 2}, unit, "2 cm"},
        {"manual text only", {0, 10, 3}, {{"applyManualText", true}}, "start"},
    };
    for (const Case& c : cases) {
        engine::SceneObject& canvas = Make(c.slider, c.fields);
        auto& helper = Get<TextBoxSlider>(canvas, "Helper");
        auto& label = Get<ui::Text>(canvas, "Box/Label");
        EXPECT_EQ(label.GetText(), "start") << c.name << ": untouched on the first frame";
        // The first frame leaves the label alone, so the text has to be requested.
        helper.ResetText();
        EXPECT_EQ(label.GetText(), c.text) << c.name;
        Clear(canvas);
    }
}

TEST_F(TextBoxSliderTest, RewritesTheTextWhenTheSliderChangesOrItIsEnabledAgain) {
    engine::SceneObject& canvas = Make({0, 10, 4}, {{"additionalText", "x"}});
    auto& helper = Get<TextBoxSlider>(canvas, "Helper");
    auto& slider = Get<ui::Slider>(canvas, "Slider");
    auto& label = Get<ui::Text>(canvas, "Box/Label");
    EXPECT_TRUE(helper.WasInitialized());

    struct Step {
        const char* name;
        std::function<void()> act;
        std::string text;
    };
    // The steps share one canvas and each starts from the state the previous one left, so their
    // order matters. A label changed from outside stays until the slider changes or the helper is
    // enabled again.
    const std::vector<Step> steps = {
        {"a frame without change", [] {}, "start"},
        {"a new value", [&] { slider.SetValue(6.5f); }, "6.5x"},
        {"a new maximum",
         [&] {
             // The maximum is raised first so that 12 lies within the slider's range.
             slider.maxValue = 20;
             slider.SetValue(12.0f);
         },
         "12x"},
        {"a label changed elsewhere, no slider change", [&] { label.SetText("other"); }, "other"},
        {"enabled again",
         [&] {
             helper.SetEnabled(false);
             helper.SetEnabled(true);
         },
         "12x"},
        {"a manual text while not manual", [&] { helper.SetManualText("manual"); }, "12x"},
        {"a manual text while manual",
         [&] {
             // With the flag off, the same call in the step before left "12x" in place. With it
             // on, the manual text is written and later slider changes no longer replace it.
             helper.applyManualText = true;
             helper.SetManualText("manual");
         },
         "manual"},
        {"a new value while manual", [&] { slider.SetValue(3.0f); }, "manual"},
    };
    for (const Step& step : steps) {
        step.act();
        engine_->RunFrames(1, kFrame);
        EXPECT_EQ(label.GetText(), step.text) << step.name;
    }
}

TEST_F(TextBoxSliderTest, MovesTheBoxAlongAVerticalSlider) {
    struct Case {
        const char* name;
        SliderSetUp slider;
        float y;
    };
    // The box starts at y = 50 and the slider is 200 tall. At 0.25 from the top, y is 64 - 50 =
    // 14; with the direction reversed the share is 0.75, giving 64 - 150 = -86. An empty range
    // counts as the full height here, giving -136.
    const std::vector<Case> cases = {
        {"top to bottom at 0.25", {0, 1, 0.25f, Direction::TopToBottom}, 14 + 50 - 200 * 0.25f},
        {"bottom to top at 0.25", {0, 1, 0.25f, Direction::BottomToTop}, 14 + 50 - 200 * 0.75f},
        {"bottom to top, empty range", {1, 1, 1, Direction::BottomToTop}, 14 + 50 - 200},
    };
    for (const Case& c : cases) {
        engine::SceneObject& canvas = Make(c.slider, nlohmann::json::object());
        Get<TextBoxSlider>(canvas, "Helper").SetPosition();
        const auto& box = Get<ui::RectTransform>(canvas, "Box");
        EXPECT_FLOAT_EQ(box.anchoredPosition.y, c.y) << c.name;
        EXPECT_FLOAT_EQ(box.anchoredPosition.x, 100) << c.name << ": the box keeps its x";
        Clear(canvas);
    }
}

} // namespace
