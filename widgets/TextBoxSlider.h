#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

#include <string>

// Keeps a text box beside a slider showing the slider's value, or a value derived from it,
// with at most one decimal place and a unit after it; it can also move the box along a
// vertical slider. The text is rewritten when the slider's value or range changes after the
// first frame, when the component is enabled again, and on ResetText.
class TextBoxSlider : public engine::ComponentOf<TextBoxSlider> {
public:
    static constexpr std::string_view kTypeName = "TextBoxSlider";
    static void Describe(engine::TypeBuilder<TextBoxSlider>& t) {
        t.Field("slider", &TextBoxSlider::slider);
        t.Field("textBoxObject", &TextBoxSlider::textBoxObject);
        t.Field("additionalText", &TextBoxSlider::additionalText);
        t.Field("applyOnlyMaxValue", &TextBoxSlider::applyOnlyMaxValue);
        t.Field("applyMinMaxValue", &TextBoxSlider::applyMinMaxValue);
        t.Field("minValue", &TextBoxSlider::minValue);
        t.Field("maxValue", &TextBoxSlider::maxValue);
        t.Field("applyManualText", &TextBoxSlider::applyManualText);
        t.Field("margin", &TextBoxSlider::margin);
        t.Method("Init", &TextBoxSlider::Init);
        t.Method("Apply", &TextBoxSlider::Apply);
        t.Method("ResetText", &TextBoxSlider::ResetText);
        t.Method("SetPosition", &TextBoxSlider::SetPosition);
        t.Method("SetManualText", &TextBoxSlider::SetManualText);
    }

    // The text of a reciprocal of zero.
    static constexpr const char* INFINITE_TEXT = "∞";

    base::Ref<ui::Slider> slider;
    base::Ref<engine::SceneObject> textBoxObject;
    std::string additionalText;
    bool applyOnlyMaxValue = false; // show 1 / value
    bool applyMinMaxValue = false;  // show the value mapped onto minValue ... maxValue, reversed
    float minValue = 0.0f;
    float maxValue = 0.0f;
    bool applyManualText = false; // the text is only set through SetManualText
    float margin = 14.0f;         // added to the box's vertical position

    void Init();
    void Apply();
    void ResetText();
    void SetPosition();
    void SetManualText(const std::string& value);

    bool WasInitialized() const { return wasInitialized_; }
    // The number Apply shows for the slider as it is now.
    float Number() const;
    // "0.#": at most one decimal place, none when it is zero, rounded half away from zero,
    // with "." as the decimal separator whatever the device's number format.
    static std::string FormatNumber(float value);

protected:
    void OnEnable() override;
    void OnFirstFrame() override { Init(); }
    void OnFrame() override;

private:
    float sliderValue_ = 0.0f;
    float sliderMinValue_ = 0.0f;
    float sliderMaxValue_ = 0.0f;
    bool wasInitialized_ = false;
    base::Ref<ui::RectTransform> sliderRect_;
    base::Ref<ui::RectTransform> textBoxRect_;
    base::Ref<ui::Text> text_;
    ui::Vec2 startPosition_;
};
