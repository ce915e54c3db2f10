#pragma once

#include "platform/media/Image.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

class VideoAudioQueue;
namespace detail {
class VideoPlayback;
}

// Plays a local video file onto a surface: the owner calls Update once per frame with its clock
// and draws FrameDueNow(). Decoding runs on a worker thread at most three pictures ahead, which
// bounds memory to about five pictures of the video; the playback clock moves only with the
// times given to Update, so a manual clock steps it exactly.
//
// When decoding falls behind, Update waits up to the frame wait (100 ms unless set) for the due
// picture and otherwise shows the latest decoded one; later Updates skip the pictures that are
// already late. Main thread only.
class VideoTexturePlayer {
public:
    enum class State { NotReady, Ready, Playing, Paused, Stopped, Ended, Error };

    VideoTexturePlayer();
    // Stops decoding and joins the worker, even while it is waiting.
    ~VideoTexturePlayer();
    VideoTexturePlayer(const VideoTexturePlayer&) = delete;
    VideoTexturePlayer& operator=(const VideoTexturePlayer&) = delete;

    // Opens "file://" + path, replacing any loaded video. The file's header is read at once, so
    // the state is ready (playing with auto-play) or error when Load returns; the pictures are
    // decoded on the worker from then on.
    void Load(const std::string& address);
    // Releases the video; the state returns to not ready.
    void Unload();

    // Starts or resumes: from ready, paused or stopped (from 0), and from ended (again from 0).
    void Play();
    // Only while playing; the state becomes paused.
    void Pause();
    // Halts playback and returns to 0, from ready, playing, paused or ended.
    void Stop();
    // Only while ready, playing or paused; shows the picture due at that time.
    void Seek(std::int64_t milliseconds);

    State GetState() const { return state_; }
    // Why the last load failed, or why decoding stopped before the end of the file.
    std::string Error() const;
    const std::string& Address() const { return address_; }
    // 0 unless ended, playing or paused.
    std::int64_t PositionMs() const;
    // 0 unless ready, ended, playing, paused or stopped.
    std::int64_t DurationMs() const;
    // Picture size in pixels; 0 while nothing is loaded.
    int Width() const;
    int Height() const;

    // Advances playback to `nowSeconds` and takes the picture due; calls the end callback in
    // the Update that reaches the end of the video.
    void Update(double nowSeconds);
    // The picture due at the last Update; the same pointer while the picture does not change,
    // so a caller may skip the upload. Null until the first picture is decoded.
    std::shared_ptr<const Image> FrameDueNow() const;

    // Plays as soon as a load has made the video ready.
    void SetAutoPlay(bool autoPlay) { autoPlay_ = autoPlay; }
    bool AutoPlay() const { return autoPlay_; }
    // Longest time Update waits for a picture that is not decoded yet.
    void SetFrameWait(std::chrono::milliseconds wait);
    // The video's sound is decoded into Audio() for the videos loaded from now on.
    void SetAudioEnabled(bool enabled) { audioEnabled_ = enabled; }
    std::shared_ptr<VideoAudioQueue> Audio() const { return audio_; }

    // Called once when playback reaches the end of the video; the state is already ended.
    std::function<void()> endReached;

private:
    void Fail(std::string error);

    std::unique_ptr<detail::VideoPlayback> playback_;
    std::shared_ptr<VideoAudioQueue> audio_;
    State state_ = State::NotReady;
    std::string address_;
    std::string error_;
    std::chrono::milliseconds frameWait_{100};
    bool autoPlay_ = false;
    bool audioEnabled_ = false;
};

// The name of a state, for logs and test messages.
const char* ToString(VideoTexturePlayer::State state);

} // namespace media
