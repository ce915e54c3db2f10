#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"
#include "platform/tracking/TargetData.h"
#include "platform/tracking/TrackingOptions.h"
#include "platform/tracking/TrackingState.h"

#include <memory>
#include <string>
#include <vector>

namespace tracking {

// Finds and follows printed plates in camera frames. All plates are searched at once through
// one feature index; a found plate is followed by optical flow and re-anchored to its own
// image on every frame, so it does not drift.
class ImageTracker {
public:
    ImageTracker();
    ~ImageTracker();
    ImageTracker(const ImageTracker&) = delete;
    ImageTracker& operator=(const ImageTracker&) = delete;

    // Track() reports nothing until started.
    void Start();
    // Forgets the tracked plates but keeps the data.
    void Stop();
    bool IsStarted() const;
    // Stops, waits for a background load and drops all data.
    void Destroy();

    // Loads a data file; a damaged file adds nothing. A target that cannot join the others
    // (no features, another descriptor size, a name already taken) is refused alone and named
    // in the answer; the rest load. The same holds for AddTargets.
    base::Status AddData(const std::string& path);
    base::Status AddTargets(std::vector<TargetData> targets);
    // Reads a data file on a worker thread; its targets join on the first Track() after
    // IsLoadComplete() turned true. One background load at a time.
    bool AddDataInBackground(const std::string& path);
    bool IsLoadComplete() const;
    base::Status LoadStatus() const;

    void SetOptions(const TrackingOptions& options);
    const TrackingOptions& Options() const;

    int TargetCount() const;
    // -1 when unknown.
    int TargetId(const std::string& name) const;
    const TargetData& Target(int id) const;

    // Frames are BGR, BGRA or grey cv::Mat, or RGBA media::Image. Timestamps are seconds.
    const TrackingState& Track(const cv::Mat& frame, double timestamp);
    const TrackingState& Track(const media::Image& frame, double timestamp);
    const TrackingState& State() const;
    // Whether the last frame ran a detection pass.
    bool LastFrameDetected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tracking
