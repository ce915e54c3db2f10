#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/LayoutController.h"

namespace ui {

// Keeps its rectangle at a width-to-height ratio: one side follows the other, or the
// rectangle fits inside (or covers) its parent.
class RatioFitter : public engine::ComponentOf<RatioFitter>, public ILayoutSelfController {
public:
    static constexpr std::string_view kTypeName = "RatioFitter";
    static void Describe(engine::TypeBuilder<RatioFitter>& t) {
        t.Field("aspectMode", &RatioFitter::aspectMode);
        t.Field("aspectRatio", &RatioFitter::aspectRatio);
    }

    enum class Mode {
        None = 0,
        WidthControlsHeight = 1,
        HeightControlsWidth = 2,
        FitInParent = 3,
        EnvelopeParent = 4
    };
    Mode aspectMode = Mode::None;
    float aspectRatio = 1.0f;

    void SetAspectRatio(float ratio) { aspectRatio = ratio; }
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

private:
    void FitParent();
};

} // namespace ui
