#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/LayoutController.h"

namespace ui {

// Sizes its own rectangle to what its object would like to be (its layout group's stack,
// its text's height), on the axes asked for.
class ContentSizeFitter : public engine::ComponentOf<ContentSizeFitter>,
                          public ILayoutSelfController {
public:
    static constexpr std::string_view kTypeName = "ContentSizeFitter";
    static void Describe(engine::TypeBuilder<ContentSizeFitter>& t) {
        t.Field("horizontalFit", &ContentSizeFitter::horizontalFit);
        t.Field("verticalFit", &ContentSizeFitter::verticalFit);
    }

    enum class Fit { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    Fit horizontalFit = Fit::Unconstrained;
    Fit verticalFit = Fit::Unconstrained;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

} // namespace ui
