#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace app {

// The times of drawn frames while a visitor script has the app time them: each frame's whole
// work (the engine's frame and the compositor) and, in the camera scene, what the tracker took
// of it and how many plates it followed.
class FrameTimes {
public:
    void Clear();
    // `trackMs`: the tracker's time on a new camera picture in this frame, 0 when none came.
    void Add(double frameMs, double trackMs, std::size_t plates);
    std::size_t Count() const { return frames_.size(); }

    // "frame times over N drawn frames: median .. ms, p99 .. ms, mean .. ms, worst .. ms;
    // tracking .. ms a frame, .. plates followed a frame" (the tracking part only where the
    // tracker ran).
    std::string Summary() const;

private:
    std::vector<double> frames_;
    double trackMs_ = 0.0;
    std::size_t tracked_ = 0;
    std::size_t plates_ = 0;
};

} // namespace app
