#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"
#include "platform/media/detail/VideoDecoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace media {
class VideoAudioQueue;
}

namespace media::detail {

// The playback core both players share: a worker thread decodes ahead into a small bounded
// queue, and the owner's thread advances a playback clock with the times it is given and takes
// the picture due at the current position. The public members are called on the owner's thread
// only; the worker touches nothing but the decoder and the state guarded by the mutex.
class VideoPlayback {
public:
    // Decoded pictures waiting beside the one shown; with the worker's picture in hand at most
    // kQueueCapacity + 2 pictures of the video exist at once.
    static constexpr std::size_t kQueueCapacity = 3;

    static base::Result<std::unique_ptr<VideoPlayback>> Open(const std::filesystem::path& path,
                                                             std::shared_ptr<VideoAudioQueue> audio,
                                                             std::chrono::milliseconds frameWait);

    // Stops the worker, even while it waits for queue space, and joins it.
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    double Duration() const { return duration_; }

    // The clock runs from the first Update after Play, so the picture shown by that Update is
    // the one at the position where playback starts.
    void Play();
    void Pause();
    bool Playing() const { return playing_; }
    // Moves to `seconds` (clamped to the video); the pictures before it are decoded but not shown.
    void Seek(double seconds);
    double Position() const { return position_; }
    void SetFrameWait(std::chrono::milliseconds wait) { frameWait_ = wait; }

    // Advances the clock to `now` (seconds of the caller's clock) and takes the picture due.
    // Returns true once, in the Update that reaches the end of the video while playing.
    bool Update(double now);
    // The picture taken by the last Update; the same pointer while the picture does not change.
    std::shared_ptr<const Image> Frame() const { return shown_; }
    // Why decoding stopped early, when it did.
    std::string DecodeError() const;

private:
    VideoPlayback() = default;
    void Run();
    // Takes the queued pictures due at `position`, waiting up to the frame wait for the due one.
    // Returns whether the last picture of the video has been taken.
    bool TakeDueFrame(double position);

    std::unique_ptr<VideoDecoder> decoder_;
    std::shared_ptr<VideoAudioQueue> audio_;
    int width_ = 0;
    int height_ = 0;
    double duration_ = 0.0;
    double frameDuration_ = 0.04;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DecodedFrame> queue_;
    std::uint64_t generation_ = 0;
    bool seekRequested_ = false;
    double seekTarget_ = 0.0;
    bool endOfStream_ = false;
    bool quit_ = false;
    std::string decodeError_;
    // Set with a seek or quit request so that the worker cuts a long decode short.
    std::atomic<bool> abort_{false};

    // The owner's thread only.
    std::chrono::milliseconds frameWait_{100};
    bool playing_ = false;
    bool anchorPending_ = true;
    double anchorNow_ = 0.0;
    double anchorPosition_ = 0.0;
    double position_ = 0.0;
    bool haveFrameSinceSeek_ = false;
    std::shared_ptr<const Image> shown_;
    double shownTime_ = 0.0;

    std::thread worker_;
};

} // namespace media::detail
