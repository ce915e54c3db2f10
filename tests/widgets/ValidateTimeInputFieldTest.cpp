#include "widgets/ValidateTimeInputField.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kTimeField = R"([{"name": "Time",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [300, 60]}}, {"type": "Image"},
                 {"type": "InputField", "fields": {"characterLimit": 5}}, {"type": "ValidateTimeInputField"}]}])";

class ValidateTimeInputFieldTest : public widgettest::WidgetFixture {};

TEST_F(ValidateTimeInputFieldTest, GuidesTypingPositionByPosition) {
    engine::SceneObject& canvas = BuildCanvas(kTimeField);
    engine_->RunFrames(1, kFrame);
    auto& field = Get<ui::InputField>(canvas, "Time");
    Tap(CentreOf(canvas, "Time"));
    struct Case {
        const char* keys;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"9:", "09:"},       // a one-digit hour is padded by its separator
        {"0:", "00:"},       // even a zero
        {"24", "2"},         // no hour 24
        {"31", "3"},         // no hour above 23
        {"23:59", "23:59"},  // the last minute of the day
        {"126", "12:"},      // a digit where the separator goes becomes it
        {"12665", "12:5"},   // no minute 60 and up; 5 is fine
        {"12:345", "12:34"}, // the field's limit of five holds
        {"a1b:2", "01:2"},   // letters are refused
        {"1/", "1"},         // only ":" separates
        {"³:", "0³:"},       // a superscript is a digit too
    };
    for (const Case& c : cases) {
        field.SetText("");
        TypeKeys(c.keys);
        EXPECT_EQ(field.GetText(), c.text) << "typing " << c.keys;
    }
}

} // namespace
