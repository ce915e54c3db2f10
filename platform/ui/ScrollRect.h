#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/RectTransform.h"

namespace ui {

// Scrolls its content rectangle inside the viewport by dragging; the content is kept covering
// the viewport (or at its top when shorter), and a flick glides to a stop.
class ScrollRect : public engine::ComponentOf<ScrollRect>,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    static constexpr std::string_view kTypeName = "ScrollRect";
    static void Describe(engine::TypeBuilder<ScrollRect>& t);

    base::Ref<RectTransform> content;
    base::Ref<RectTransform> viewport; // its own rectangle when empty
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f; // fraction of the speed kept after one second
    engine::Event<Vec2> onValueChanged;

    // 1 at the top of the content, 0 at its bottom.
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float position);
    Vec2 Velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }

    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override;

protected:
    void OnFrame() override;

private:
    RectTransform* ViewRect() const;
    // Content edges in the viewport's own space: bottom, top, left, right.
    struct Bounds {
        float bottom, top, left, right;
    };
    bool ContentBounds(Bounds& content, Bounds& view) const;
    void MoveContent(Vec2 localDelta);
    void Clamp();
    Vec2 ScreenDeltaToLocal(Vec2 screenPoint, Vec2 screenDelta) const;

    bool dragging_ = false;
    Vec2 velocity_{};
    Vec2 lastDragDelta_{};
    double lastDragTime_ = 0.0;
};

} // namespace ui
