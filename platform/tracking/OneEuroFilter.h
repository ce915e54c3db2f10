#pragma once

namespace tracking {

// A low-pass filter whose cut-off rises with speed: still values are smoothed hard, moving
// ones follow without lag.
class OneEuroFilter {
public:
    // Speeds below speedFloor (units per second) count as standing still, so that the noise of
    // a still measurement does not open the filter.
    OneEuroFilter(double minCutoff = 1.0, double beta = 0.05, double derivativeCutoff = 1.0,
                  double speedFloor = 0.0);

    double Filter(double value, double timestamp);
    // The same, with the speed (units per second) measured elsewhere instead of taken from the
    // value itself, for values whose own changes are noisier than the motion behind them.
    double Filter(double value, double timestamp, double speed);
    void Reset() { initialised_ = false; }

private:
    double Step(double value, double timestamp, const double* speed);

    double minCutoff_;
    double beta_;
    double derivativeCutoff_;
    double speedFloor_;
    bool initialised_ = false;
    double value_ = 0.0;
    double derivative_ = 0.0;
    double time_ = 0.0;
};

} // namespace tracking
