#pragma once

namespace ui {

// How much of an image is shown, the way a UI toolkit's "filled" image type reveals it.
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

// Where the fill starts. Horizontal fills use Left or Right (anything else means Left),
// vertical fills Bottom or Top (anything else means Bottom), radial fills any of the four.
enum class FillOrigin { Bottom, Right, Top, Left };

struct ImageFill {
    FillMethod method = FillMethod::None;
    // 0 shows nothing, 1 the whole image.
    float amount = 1.0f;
    FillOrigin origin = FillOrigin::Bottom;
    // Radial fills only: the sweep turns clockwise on screen when true.
    bool clockwise = true;
};

} // namespace ui
