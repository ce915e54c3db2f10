/*
 * Places children in a column by writing their anchors, sizes and positions, one axis at a time,
 * and reports the size the column would like. Layout and preferred size use the same list of
 * children, and both take heights from ChildHeight, so what is measured matches what is placed.
 */
#include "platform/ui/VerticalLayoutGroup.h"

#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>

namespace ui {

void VerticalLayoutGroup::Describe(engine::TypeBuilder<VerticalLayoutGroup>& t) {
    t.Field("paddingLeft", &VerticalLayoutGroup::paddingLeft);
    t.Field("paddingRight", &VerticalLayoutGroup::paddingRight);
    t.Field("paddingTop", &VerticalLayoutGroup::paddingTop);
    t.Field("paddingBottom", &VerticalLayoutGroup::paddingBottom);
    t.Field("spacing", &VerticalLayoutGroup::spacing);
    t.Field("childAlignment", &VerticalLayoutGroup::childAlignment);
    t.Field("childControlWidth", &VerticalLayoutGroup::childControlWidth);
    t.Field("childControlHeight", &VerticalLayoutGroup::childControlHeight);
    t.Field("childForceExpandWidth", &VerticalLayoutGroup::childForceExpandWidth);
    t.Field("childForceExpandHeight", &VerticalLayoutGroup::childForceExpandHeight);
}

// Keeps the order of the object's children, which is the order from top to bottom. Inactive
// children and those without a rectangle take no room and no spacing.
std::vector<RectTransform*> VerticalLayoutGroup::LaidOutChildren() const {
    std::vector<RectTransform*> children;
    for (const auto& child : Object().Children()) {
        if (child->ActiveSelf()) {
            if (auto* rect = child->GetComponent<RectTransform>()) {
                children.push_back(rect);
            }
        }
    }
    return children;
}

float VerticalLayoutGroup::ChildHeight(RectTransform& child) const {
    if (childControlHeight) {
        const float preferred = LayoutRebuilder::PreferredHeight(child.Object());
        // A negative preferred height means the child has no preference, so its current height
        // stands.
        if (preferred >= 0.0f) {
            return preferred;
        }
    }
    return child.Size().y;
}

void VerticalLayoutGroup::SetLayoutHorizontal() {
    auto* own = Object().GetComponent<RectTransform>();
    if (own == nullptr) {
        return;
    }
    const float inner = own->Size().x - paddingLeft - paddingRight;
    // The remainder picks the column and the quotient the row: 5 gives 5 % 3 = 2, factor 1.0,
    // right; and 5 / 3 = 1, factor 0.5, middle.
    const float alignX = static_cast<float>(childAlignment % 3) * 0.5f;
    for (RectTransform* child : LaidOutChildren()) {
        float width = child->Size().x;
        if (childControlWidth) {
            const float preferred = LayoutRebuilder::PreferredWidth(child->Object());
            width =
                (childForceExpandWidth || preferred < 0.0f) ? inner : std::min(preferred, inner);
        }
        const float x = paddingLeft + (inner - width) * alignX;
        // Both anchors sit on the parent's top-left corner, so sizeDelta is the child's full size
        // and its position is an offset from that corner.
        child->anchorMin = {0.0f, 1.0f};
        child->anchorMax = {0.0f, 1.0f};
        child->sizeDelta.x = width;
        // The position is that of the pivot, not the left edge: x 50, width 100 and pivot 0.5 give
        // 100.
        child->anchoredPosition.x = x + width * child->pivot.x;
    }
}

void VerticalLayoutGroup::SetLayoutVertical() {
    auto* own = Object().GetComponent<RectTransform>();
    if (own == nullptr) {
        return;
    }
    const std::vector<RectTransform*> children = LaidOutChildren();
    std::vector<float> heights;
    float total = 0.0f;
    for (RectTransform* child : children) {
        heights.push_back(ChildHeight(*child));
        total += heights.back();
    }
    // The guard matters because size() is unsigned, and 0 - 1 would wrap to a huge number of gaps.
    if (!children.empty()) {
        total += spacing * static_cast<float>(children.size() - 1);
    }
    const float inner = own->Size().y - paddingTop - paddingBottom;
    float extra = 0.0f;
    // Spare height is shared equally: 300 inside and a stack of 240 give three children 20 more
    // each. The stack then fills the space, so alignment has nothing to shift. Children are never
    // shrunk.
    if (childForceExpandHeight && childControlHeight && !children.empty() && inner > total) {
        extra = (inner - total) / static_cast<float>(children.size());
        total = inner;
    }
    const float alignY = static_cast<float>(childAlignment / 3) * 0.5f;
    // A stack taller than the space starts at the top padding and runs out at the bottom, whatever
    // the alignment.
    float cursor = paddingTop + std::max(0.0f, inner - total) * alignY;
    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform& child = *children[i];
        const float height = heights[i] + extra;
        child.anchorMin.y = 1.0f;
        child.anchorMax.y = 1.0f;
        child.sizeDelta.y = height;
        // Offsets from the top anchor are negative because y runs up here: cursor 10, height 40
        // and pivot 0.5 give -30.
        child.anchoredPosition.y = -(cursor + height * (1.0f - child.pivot.y));
        cursor += height + spacing;
    }
}

float VerticalLayoutGroup::PreferredWidth() {
    float widest = 0.0f;
    for (RectTransform* child : LaidOutChildren()) {
        const float preferred = LayoutRebuilder::PreferredWidth(child->Object());
        widest = std::max(widest, preferred >= 0.0f ? preferred : child->Size().x);
    }
    return paddingLeft + paddingRight + widest;
}

// Adds up the same heights and gaps as SetLayoutVertical, so a group of this height has no spare
// room to share. Without children only the padding remains.
float VerticalLayoutGroup::PreferredHeight() {
    const std::vector<RectTransform*> children = LaidOutChildren();
    float total = paddingTop + paddingBottom;
    for (RectTransform* child : children) {
        total += ChildHeight(*child);
    }
    if (!children.empty()) {
        total += spacing * static_cast<float>(children.size() - 1);
    }
    return total;
}

} // namespace ui
