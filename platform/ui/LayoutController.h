#pragma once

namespace ui {

// A component that sets rectangles' sizes or positions in the layout pass: first every
// controller's horizontal step from the top of the tree down, then every vertical step.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// A controller of its own rectangle (a size fitter); on one object these run before the
// controllers of children (layout groups).
class ILayoutSelfController : public ILayoutController {};

// A component that tells layout groups and size fitters how big its object would like to be
// (-1: no opinion).
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual float PreferredWidth() = 0;
    virtual float PreferredHeight() = 0;
};

} // namespace ui
