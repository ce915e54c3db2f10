/*
 * Forwards the public calls to Impl, which holds the target library, the detector and follower
 * built on it, and the list of tracks both work on. Both public Track() calls make the frame grey
 * and hand it to Impl::Track(), which refills one TrackingState and returns a reference to it, so
 * the next call overwrites an earlier result. Data may be added before or after Start().
 */
#include "platform/tracking/ImageTracker.h"

#include "platform/tracking/TargetDataFile.h"
#include "platform/tracking/detail/ActiveTrack.h"
#include "platform/tracking/detail/Aligner.h"
#include "platform/tracking/detail/Detector.h"
#include "platform/tracking/detail/Follower.h"
#include "platform/tracking/detail/FrameConvert.h"
#include "platform/tracking/detail/TargetLibrary.h"

namespace tracking {

// Each frame: the followed plates are followed, then this frame's share of detection looks
// for new ones, then every followed plate is reported.
struct ImageTracker::Impl {
    TrackingOptions options;
    bool started = false;
    // library and aligner must stay declared before detector and follower, which take them as
    // constructor arguments: members are initialised in the order of declaration.
    detail::TargetLibrary library;
    detail::Aligner aligner;
    detail::Detector detector{library, aligner};
    detail::Follower follower{library, aligner};
    std::vector<detail::ActiveTrack> tracks;
    // The size of the last frame tracked; a camera that changes mode starts afresh.
    cv::Size frameSize;
    cv::Mat grayBuffer;
    TrackingState state;
    long frameCounter = 0;
    bool lastDetected = false;

    // The library, the options and frameCounter are left alone, so tracking can resume on the same
    // data and frame numbers go on rising.
    void Forget() {
        tracks.clear();
        detector.Forget();
        follower.Forget();
    }

    const TrackingState& Track(const cv::Mat& gray, double timestamp) {
        // Comes before the checks below, so background targets join even while the tracker is
        // stopped, and the first ones to arrive can be used on this very frame.
        library.MergeBackgroundLoad();
        state.timestamp = timestamp;
        state.frame = frameCounter++;
        // Cleared before the early return, so a frame that cannot be tracked does not repeat the
        // plates of the one before.
        state.targets.clear();
        lastDetected = false;
        if (!started || gray.empty() || library.Empty()) {
            return state;
        }
        if (gray.size() != frameSize) {
            // Points and flow of a picture of another size mean nothing in this one: the
            // followed plates are dropped and found again.
            Forget();
            frameSize = gray.size();
        }
        follower.Follow(gray, options, tracks);
        lastDetected = detector.Run(gray, state.frame, options, tracks);
        for (detail::ActiveTrack& track : tracks) {
            state.targets.push_back(follower.Report(track, gray.size(), timestamp, options));
        }
        return state;
    }
};

ImageTracker::ImageTracker() : impl_(std::make_unique<Impl>()) {}
ImageTracker::~ImageTracker() = default;

void ImageTracker::Start() {
    impl_->started = true;
}

void ImageTracker::Stop() {
    impl_->started = false;
    impl_->Forget();
    // Without this, State() would go on showing the plates of the last frame.
    impl_->state.targets.clear();
}

bool ImageTracker::IsStarted() const {
    return impl_->started;
}

void ImageTracker::Destroy() {
    // The tracks go first, so none is left over for a target that the library drops.
    Stop();
    impl_->library.Clear();
}

Status ImageTracker::AddData(const std::string& path) {
    Result<std::vector<TargetData>> loaded = LoadTargetFile(path);
    if (!loaded) {
        return Status::Fail(loaded.Error());
    }
    return impl_->library.Add(std::move(loaded.Value()));
}

Status ImageTracker::AddTargets(std::vector<TargetData> targets) {
    return impl_->library.Add(std::move(targets));
}

bool ImageTracker::AddDataInBackground(const std::string& path) {
    return impl_->library.LoadInBackground(path);
}

bool ImageTracker::IsLoadComplete() const {
    return impl_->library.IsLoadComplete();
}

Status ImageTracker::LoadStatus() const {
    return impl_->library.LoadStatus();
}

void ImageTracker::SetOptions(const TrackingOptions& options) {
    impl_->options = options;
    // A lower limit takes effect at once: with five tracks and a limit of three, the last two in
    // the list are dropped.
    while (static_cast<int>(impl_->tracks.size()) > detail::MaxTargets(impl_->options)) {
        impl_->tracks.pop_back();
    }
}

const TrackingOptions& ImageTracker::Options() const {
    return impl_->options;
}

int ImageTracker::TargetCount() const {
    return static_cast<int>(impl_->library.Size());
}

int ImageTracker::TargetId(const std::string& name) const {
    return impl_->library.Find(name);
}

const TargetData& ImageTracker::Target(int id) const {
    // Do not pass the -1 that TargetId() gives for an unknown name: the cast would make it the
    // largest std::size_t.
    return impl_->library.At(static_cast<std::size_t>(id)).data;
}

const TrackingState& ImageTracker::Track(const cv::Mat& frame, double timestamp) {
    return impl_->Track(detail::ToGray(frame, impl_->grayBuffer), timestamp);
}

const TrackingState& ImageTracker::Track(const media::Image& frame, double timestamp) {
    return impl_->Track(detail::ToGray(frame, impl_->grayBuffer), timestamp);
}

const TrackingState& ImageTracker::State() const {
    return impl_->state;
}

bool ImageTracker::LastFrameDetected() const {
    return impl_->lastDetected;
}

} // namespace tracking
