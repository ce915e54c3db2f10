#pragma once

namespace tracking {

enum class TrackingMode {
    // One plate at a time, dropped when it starts to leave the frame.
    Normal,
    // One plate at a time, whose pose is kept while part of it is outside the frame.
    Extended,
    // Several plates at once (with extended tracking).
    MultiTarget,
};

struct TrackingOptions {
    TrackingMode mode = TrackingMode::Normal;
    int maxTargets = 8; // used in multi-target mode
    // Horizontal field of view of the pinhole camera model, in degrees.
    double fieldOfView = 60.0;
    // While plates are tracked, new ones are looked for on every n-th frame.
    int detectionInterval = 3;
    // Corner smoothing; a zero minimum cut-off switches it off.
    double smoothingMinCutoff = 0.5;
    double smoothingBeta = 1.0;
    // Plate speeds below this (frame pixels per second, measured over the plate's tracked
    // points) are taken for measurement noise.
    double smoothingSpeedFloor = 5.0;
};

} // namespace tracking
