#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/LayoutController.h"

namespace ui {

class RectTransform;

// Stacks the active children top to bottom inside the padding, with spacing between them;
// it can set their widths (to its own or their preferred width) and heights (to their
// preferred height). Its own preferred size is that of the stack.
class VerticalLayoutGroup : public engine::ComponentOf<VerticalLayoutGroup>,
                            public ILayoutController,
                            public ILayoutElement {
public:
    static constexpr std::string_view kTypeName = "VerticalLayoutGroup";
    static void Describe(engine::TypeBuilder<VerticalLayoutGroup>& t);

    float paddingLeft = 0.0f;
    float paddingRight = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    float spacing = 0.0f;
    int childAlignment = 0; // as a text's anchor: 0 upper left ... 8 lower right
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = false;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    float PreferredWidth() override;
    float PreferredHeight() override;

private:
    std::vector<RectTransform*> LaidOutChildren() const;
    float ChildHeight(RectTransform& child) const;
};

} // namespace ui
