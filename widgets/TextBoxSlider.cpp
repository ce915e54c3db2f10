/*
 * Formats a slider's value, or a number derived from it, into a label and remembers the value and
 * range it last handled. Init resolves the references and takes the first such snapshot; from then
 * on OnFrame compares the slider with it, and Apply renews both snapshot and label. SetPosition
 * stands apart from that loop and works from the box position Init stored.
 */
#include "widgets/TextBoxSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

void TextBoxSlider::Init() {
    if (wasInitialized_) {
        return;
    }
    if (ui::Slider* watched = slider.Get()) {
        sliderRect_ =
            base::Ref<ui::RectTransform>(watched->Object().GetComponent<ui::RectTransform>());
        // Only the snapshot is taken here, so the label keeps its scene text until the slider
        // changes or Apply is called.
        sliderValue_ = watched->value;
        sliderMinValue_ = watched->minValue;
        sliderMaxValue_ = watched->maxValue;
    }
    if (engine::SceneObject* box = textBoxObject.Get()) {
        textBoxRect_ = base::Ref<ui::RectTransform>(box->GetComponent<ui::RectTransform>());
        if (const ui::RectTransform* rect = textBoxRect_.Get()) {
            // Stored once, so that SetPosition measures from the original place and repeated calls
            // do not drift.
            startPosition_ = rect->anchoredPosition;
        }
        text_ = base::Ref<ui::Text>(box->GetComponentInChildren<ui::Text>());
    }
    wasInitialized_ = true;
}

void TextBoxSlider::OnEnable() {
    if (wasInitialized_) {
        Apply();
    }
}

void TextBoxSlider::ResetText() {
    if (wasInitialized_) {
        Apply();
    }
}

void TextBoxSlider::OnFrame() {
    const ui::Slider* watched = slider.Get();
    if (watched == nullptr) {
        return;
    }
    // In manual mode Apply returns before renewing the snapshot, so the difference remains and the
    // label catches up once that mode is turned off.
    if (watched->value != sliderValue_ || watched->minValue != sliderMinValue_ ||
        watched->maxValue != sliderMaxValue_) {
        Apply();
    }
}

float TextBoxSlider::Number() const {
    const ui::Slider* watched = slider.Get();
    if (watched == nullptr) {
        return 0.0f;
    }
    const float value = watched->value;
    // This mode wins when both flags are set.
    if (applyOnlyMaxValue) {
        // maxValue cancels out of the reciprocal form; leaving it out keeps a maxValue of 0
        // from turning every value into "not a number". Zero of either sign shows as "∞".
        return value == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / value;
    }
    if (applyMinMaxValue) {
        const float range = watched->maxValue - watched->minValue;
        // An empty range holds only its maximum, which shows minValue.
        const float t =
            range == 0.0f ? 0.0f : std::clamp((watched->maxValue - value) / range, 0.0f, 1.0f);
        // At the slider's maximum t is 0, at its minimum 1. For a slider from 0 to 10 standing at
        // 8, with minValue 20 and maxValue 70, t is 0.2 and the result 30.
        return minValue + t * (maxValue - minValue);
    }
    return value;
}

void TextBoxSlider::Apply() {
    if (applyManualText) {
        return;
    }
    ui::Slider* watched = slider.Get();
    if (watched == nullptr) {
        return;
    }
    sliderValue_ = watched->value;
    sliderMinValue_ = watched->minValue;
    sliderMaxValue_ = watched->maxValue;
    if (ui::Text* label = text_.Get()) {
        label->SetText(FormatNumber(Number()) + additionalText);
    }
}

void TextBoxSlider::SetPosition() {
    const ui::Slider* watched = slider.Get();
    const ui::RectTransform* sliderRect = sliderRect_.Get();
    ui::RectTransform* box = textBoxRect_.Get();
    if (watched == nullptr || sliderRect == nullptr || box == nullptr) {
        return;
    }
    const float normalized = watched->NormalizedValue();
    // v is the share of the slider's height to go down. At a normalized value of 0.25 on a slider
    // 200 high, the box sits 50 below its start for TopToBottom and 150 below otherwise, before
    // the margin is added.
    const float v =
        watched->direction == ui::Slider::Direction::TopToBottom ? normalized : 1.0f - normalized;
    box->anchoredPosition.y = margin + (startPosition_.y - sliderRect->Size().y * v);
}

// Works only in the mode in which Apply leaves the label alone, so the two do not overwrite each
// other. The unit is not appended.
void TextBoxSlider::SetManualText(const std::string& value) {
    if (!applyManualText) {
        return;
    }
    if (ui::Text* label = text_.Get()) {
        label->SetText(value);
    }
}

std::string TextBoxSlider::FormatNumber(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0.0f ? INFINITE_TEXT : std::string("-") + INFINITE_TEXT;
    }
    // The shortest decimal form that reads back as the same float is the number a person
    // set; rounding that form, not the binary value, makes 2.25 show as 2.3.
    // (The shortest fixed form std::to_chars gives, found by hand: not every standard library
    // has it for floating point.)
    char buffer[64];
    // The sign is set aside until the end, so halves round away from zero for negative values too.
    const float magnitude = std::fabs(value);
    int length = 0;
    // A value too small to read back exactly leaves the loop with nine decimals, which is plenty
    // for the one shown. The largest floats have 39 digits and read back with no decimals, so the
    // buffer holds them.
    for (int decimals = 0; decimals <= 9; ++decimals) {
        length =
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(magnitude));
        if (std::strtof(buffer, nullptr) == magnitude) {
            break;
        }
    }
    std::string_view digits(buffer, static_cast<std::size_t>(length));
    const std::size_t point = digits.find('.');
    std::string whole(digits.substr(0, point));
    int tenth = 0;
    bool roundUp = false;
    if (point != std::string_view::npos) {
        const std::string_view fraction = digits.substr(point + 1);
        tenth = fraction.empty() ? 0 : fraction[0] - '0';
        // The second decimal alone decides, as later digits cannot change the outcome: 0.449 stays
        // 0.4.
        roundUp = fraction.size() > 1 && fraction[1] >= '5';
    }
    // A tenth that reaches 10 carries into the whole part from the right: 9.96 turns its 9 into 0,
    // runs out of digits and gets a 1 in front, giving 10.
    if (roundUp && ++tenth == 10) {
        tenth = 0;
        int i = static_cast<int>(whole.size()) - 1;
        for (; i >= 0 && whole[static_cast<std::size_t>(i)] == '9'; --i) {
            whole[static_cast<std::size_t>(i)] = '0';
        }
        if (i < 0) {
            whole.insert(whole.begin(), '1');
        } else {
            ++whole[static_cast<std::size_t>(i)];
        }
    }
    std::string out = whole;
    if (tenth != 0) {
        out += '.';
        out += static_cast<char>('0' + tenth);
    }
    // A value that rounds to nothing shows as 0, never as "-0".
    if (std::signbit(value) && out != "0") {
        out.insert(out.begin(), '-');
    }
    return out;
}
