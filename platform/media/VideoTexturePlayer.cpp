/*
 * Drives a VideoPlayback through an explicit state machine, in which each command acts only from
 * certain states and is otherwise ignored. Load opens the file and sets Ready or Error, the
 * commands move between the playing states, and Update detects the end. playback_ is set in every
 * state except NotReady and Error, which is why the state checks are enough before it is used.
 */
#include "platform/media/VideoTexturePlayer.h"

#include "platform/media/VideoAudioQueue.h"
#include "platform/media/detail/VideoAddress.h"
#include "platform/media/detail/VideoPlayback.h"

#include <cmath>

namespace media {

namespace {
// Rounds to the nearest millisecond, so 0.0417 s becomes 42 and not 41.
std::int64_t ToMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}
} // namespace

VideoTexturePlayer::VideoTexturePlayer() = default;
VideoTexturePlayer::~VideoTexturePlayer() = default;

void VideoTexturePlayer::Load(const std::string& address) {
    // Clears the old video, queue and error first, so a failed load does not leave the earlier
    // video playing.
    Unload();
    address_ = address;
    auto path = detail::PathFromAddress(address);
    if (!path) {
        Fail(path.Error());
        return;
    }
    if (audioEnabled_) {
        // Each load gets a new queue. Whoever still holds the previous one keeps it alive but
        // receives nothing from the new video, so Audio() must be fetched again.
        audio_ = std::make_shared<VideoAudioQueue>();
    }
    auto playback = detail::VideoPlayback::Open(*path, audio_, frameWait_);
    if (!playback) {
        Fail(playback.Error());
        return;
    }
    playback_ = std::move(*playback);
    // Set before the auto-play call, because Play does nothing from NotReady.
    state_ = State::Ready;
    if (autoPlay_) {
        Play();
    }
}

void VideoTexturePlayer::Unload() {
    playback_.reset();
    audio_.reset();
    state_ = State::NotReady;
    error_.clear();
}

// Also drops the queue Load may have just made, so Audio() is null in the error state.
void VideoTexturePlayer::Fail(std::string error) {
    playback_.reset();
    audio_.reset();
    error_ = std::move(error);
    state_ = State::Error;
}

void VideoTexturePlayer::Play() {
    switch (state_) {
    // No seek here, so a position chosen with Seek while ready or paused is where playback starts.
    case State::Ready:
    case State::Paused:
        break;
    case State::Stopped:
    case State::Ended:
        playback_->Seek(0.0);
        break;
    default:
        return;
    }
    playback_->Play();
    state_ = State::Playing;
}

void VideoTexturePlayer::Pause() {
    if (state_ != State::Playing) {
        return;
    }
    playback_->Pause();
    state_ = State::Paused;
}

void VideoTexturePlayer::Stop() {
    switch (state_) {
    case State::Ready:
    case State::Playing:
    case State::Paused:
    case State::Ended:
        playback_->Pause();
        playback_->Seek(0.0);
        state_ = State::Stopped;
        break;
    default:
        break;
    }
}

// Converts to the seconds VideoPlayback uses, 1500 becoming 1.5. The value is passed on without
// being limited to the duration.
void VideoTexturePlayer::Seek(std::int64_t milliseconds) {
    if (state_ != State::Ready && state_ != State::Playing && state_ != State::Paused) {
        return;
    }
    playback_->Seek(static_cast<double>(milliseconds) / 1000.0);
}

std::int64_t VideoTexturePlayer::PositionMs() const {
    switch (state_) {
    case State::Playing:
    case State::Paused:
        return ToMilliseconds(playback_->Position());
    // Reports the full duration, so position and duration agree exactly once the video has ended.
    case State::Ended:
        return DurationMs();
    default:
        return 0;
    }
}

std::int64_t VideoTexturePlayer::DurationMs() const {
    switch (state_) {
    case State::Ready:
    case State::Ended:
    case State::Playing:
    case State::Paused:
    case State::Stopped:
        return ToMilliseconds(playback_->Duration());
    default:
        return 0;
    }
}

// A load error comes first; otherwise the text is the decoder's. Update does not turn a decode
// error into State::Error, so this can be non-empty in another state.
std::string VideoTexturePlayer::Error() const {
    if (!error_.empty() || !playback_) {
        return error_;
    }
    return playback_->DecodeError();
}

int VideoTexturePlayer::Width() const {
    return playback_ ? playback_->Width() : 0;
}
int VideoTexturePlayer::Height() const {
    return playback_ ? playback_->Height() : 0;
}

void VideoTexturePlayer::SetFrameWait(std::chrono::milliseconds wait) {
    frameWait_ = wait;
    if (playback_) {
        playback_->SetFrameWait(wait);
    }
}

void VideoTexturePlayer::Update(double nowSeconds) {
    if (!playback_) {
        return;
    }
    // The playback is updated in every state that has one, but its end counts only while playing,
    // so endReached is not called again on later Updates.
    if (playback_->Update(nowSeconds) && state_ == State::Playing) {
        state_ = State::Ended;
        // The state is already Ended, so the callback may call Play to loop. No member is touched
        // after it returns, so it may also call Load or Unload.
        if (endReached) {
            endReached();
        }
    }
}

std::shared_ptr<const Image> VideoTexturePlayer::FrameDueNow() const {
    return playback_ ? playback_->Frame() : nullptr;
}

const char* ToString(VideoTexturePlayer::State state) {
    switch (state) {
    case VideoTexturePlayer::State::NotReady:
        return "not ready";
    case VideoTexturePlayer::State::Ready:
        return "ready";
    case VideoTexturePlayer::State::Playing:
        return "playing";
    case VideoTexturePlayer::State::Paused:
        return "paused";
    case VideoTexturePlayer::State::Stopped:
        return "stopped";
    case VideoTexturePlayer::State::Ended:
        return "ended";
    case VideoTexturePlayer::State::Error:
        return "error";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

} // namespace media
