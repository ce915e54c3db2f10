/*
 * Resizes the object's rectangle to the preferred size that LayoutRebuilder reports, one axis per
 * call. An axis left unconstrained, or an object without a RectTransform, is not touched.
 */
#include "platform/ui/ContentSizeFitter.h"

#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectTransform.h"

namespace ui {

void ContentSizeFitter::SetLayoutHorizontal() {
    auto* rect = Object().GetComponent<RectTransform>();
    if (rect == nullptr || horizontalFit == Fit::Unconstrained) {
        return;
    }
    const float preferred = LayoutRebuilder::PreferredWidth(Object());
    // A negative answer leaves the current width alone, while zero is applied as a real size.
    if (preferred >= 0.0f) {
        rect->SetSizeWithCurrentAnchors(Axis::Horizontal, preferred);
    }
}

void ContentSizeFitter::SetLayoutVertical() {
    auto* rect = Object().GetComponent<RectTransform>();
    if (rect == nullptr || verticalFit == Fit::Unconstrained) {
        return;
    }
    const float preferred = LayoutRebuilder::PreferredHeight(Object());
    if (preferred >= 0.0f) {
        rect->SetSizeWithCurrentAnchors(Axis::Vertical, preferred);
    }
}

} // namespace ui
