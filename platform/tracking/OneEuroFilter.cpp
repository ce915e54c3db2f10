/*
 * Smooths a number that arrives over time. Step() smooths the speed first, derives a cut-off from
 * it and then moves value_ towards the input by the share Alpha() gives. Each result builds on the
 * last, so every signal needs a filter of its own; the first value after Reset() passes unchanged.
 */
#include "platform/tracking/OneEuroFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tracking {

namespace {

// The share of the gap closed in one step: 1 Hz at 1/30 s gives tau 0.159 and 1 / (1 + 4.77) =
// 0.17.
double Alpha(double cutoff, double dt) {
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

} // namespace

OneEuroFilter::OneEuroFilter(double minCutoff, double beta, double derivativeCutoff,
                             double speedFloor)
    : minCutoff_(minCutoff), beta_(beta), derivativeCutoff_(derivativeCutoff),
      speedFloor_(speedFloor) {}

double OneEuroFilter::Filter(double value, double timestamp) {
    return Step(value, timestamp, nullptr);
}

double OneEuroFilter::Filter(double value, double timestamp, double speed) {
    return Step(value, timestamp, &speed);
}

double OneEuroFilter::Step(double value, double timestamp, const double* speed) {
    if (!initialised_) {
        initialised_ = true;
        value_ = value;
        derivative_ = 0.0;
        time_ = timestamp;
        return value;
    }
    double dt = timestamp - time_;
    // A repeated or backwards timestamp is treated as one frame at 30 Hz.
    if (!(dt > 1e-6)) {
        dt = 1.0 / 30.0;
    }
    time_ = timestamp;
    const double d = speed != nullptr ? *speed : (value - value_) / dt;
    derivative_ += Alpha(derivativeCutoff_, dt) * (d - derivative_);
    // With minCutoff 1, beta 0.05 and floor 2, a speed of 10 gives 1 + 0.05 * 8 = 1.4 Hz.
    const double cutoff = minCutoff_ + beta_ * std::max(0.0, std::abs(derivative_) - speedFloor_);
    value_ += Alpha(cutoff, dt) * (value - value_);
    return value_;
}

} // namespace tracking
