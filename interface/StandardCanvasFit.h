#pragma once

// A screen's canvas that goes back to its standard size when a sub-history ends. The screen
// registry only asks for it; a widget above it does the fitting.
class StandardCanvasFit {
public:
    virtual void SetStandardCanvas() = 0;

protected:
    StandardCanvasFit() = default;
    StandardCanvasFit(const StandardCanvasFit&) = default;
    StandardCanvasFit& operator=(const StandardCanvasFit&) = default;
    ~StandardCanvasFit() = default;
};
