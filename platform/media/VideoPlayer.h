#pragma once

#include "platform/media/Image.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace media {

namespace detail {
class VideoPlayback;
}

// The engine's own video player: an address, play and stop, and a prepared event once the first
// picture is decoded. It shares the decoding core of VideoTexturePlayer: the owner calls Update
// once per frame with its clock and draws FrameDueNow(), and a late picture is handled the same
// way: Update waits up to the frame wait for it, then shows the latest decoded one. Main thread
// only.
class VideoPlayer {
public:
    VideoPlayer();
    // Stops decoding and joins the worker, even while it is waiting.
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // A "file://" address; changing it releases the video opened from the old one.
    void SetAddress(const std::string& address);
    const std::string& Address() const { return address_; }

    // Opens the address when needed and plays from the current position (from 0 after the end).
    void Play();
    // Halts playback and returns to 0.
    void Stop();
    bool IsPlaying() const { return playing_; }
    // True once the first picture is decoded; Width and Height are known from then on.
    bool IsPrepared() const { return prepared_; }
    // Why the last Play could not open the address; empty when it could.
    const std::string& Error() const { return error_; }

    int Width() const;
    int Height() const;

    // Advances playback to `nowSeconds`, takes the picture due and raises the prepared event
    // in the Update that receives the first picture.
    void Update(double nowSeconds);
    // The picture due at the last Update; the same pointer while the picture does not change.
    std::shared_ptr<const Image> FrameDueNow() const;
    // Longest time Update waits for a picture that is not decoded yet.
    void SetFrameWait(std::chrono::milliseconds wait);

    // Raised once per opened video, when its first picture has been decoded.
    std::function<void(VideoPlayer&)> prepared;

private:
    bool Open();

    std::unique_ptr<detail::VideoPlayback> playback_;
    std::string address_;
    std::string error_;
    std::chrono::milliseconds frameWait_{100};
    bool playing_ = false;
    bool prepared_ = false;
    bool atEnd_ = false;
};

} // namespace media
