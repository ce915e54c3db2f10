#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"

namespace ui {

// A value between a minimum and a maximum, set by pressing or dragging along the control.
// The fill rectangle stretches to the value and the handle sits at it.
class Slider : public engine::ComponentOf<Slider, Selectable>,
               public IDragHandler,
               public IBeginDragHandler {
public:
    static constexpr std::string_view kTypeName = "Slider";
    static void Describe(engine::TypeBuilder<Slider>& t);

    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    Direction direction = Direction::LeftToRight;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    float value = 0.0f;
    base::Ref<RectTransform> fillRect;
    base::Ref<RectTransform> handleRect;
    engine::Event<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // The value as a fraction of the range, 0 to 1.
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized);

    void OnPointerDown(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;

protected:
    void OnEnable() override;

private:
    float Clamp(float v) const;
    void UpdateVisuals();
    void SetFromPointer(Vec2 screenPoint);
};

} // namespace ui
