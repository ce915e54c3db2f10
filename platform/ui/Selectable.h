#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerHandlers.h"

namespace ui {

// The base of controls the pointer presses: it tints its target graphic while pressed or
// not interactable, and tells derived controls about presses and releases.
class Selectable : public engine::ComponentOf<Selectable>,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
public:
    static constexpr std::string_view kTypeName = "Selectable";
    static void Describe(engine::TypeBuilder<Selectable>& t);

    bool interactable = true;
    base::Ref<Graphic> targetGraphic;
    Color normalColor = Color::White();
    Color pressedColor = Color::FromRgba8(200, 200, 200);
    Color disabledColor = Color::FromRgba8(200, 200, 200, 128);

    bool IsPressed() const { return pressed_; }
    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
    void SetInteractable(bool value);

    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;

protected:
    void OnEnable() override { UpdateTint(); }
    void OnDisable() override;
    void UpdateTint();

private:
    bool pressed_ = false;
};

} // namespace ui
