/*
 * Wraps a VideoPlayback in a simple play and stop interface. The file is opened by the first Play,
 * not by SetAddress, and Update then moves the playback on, notes its end and raises the prepared
 * event. Until something is open, sizes are 0 and there is no frame.
 */
#include "platform/media/VideoPlayer.h"

#include "platform/media/detail/VideoAddress.h"
#include "platform/media/detail/VideoPlayback.h"

namespace media {

// Defined here, where VideoPlayback is a complete type, as the unique_ptr member needs for
// deletion.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::SetAddress(const std::string& address) {
    if (address == address_) {
        return;
    }
    address_ = address;
    playback_.reset();
    playing_ = false;
    prepared_ = false;
    atEnd_ = false;
    error_.clear();
}

bool VideoPlayer::Open() {
    if (playback_) {
        return true;
    }
    auto path = detail::PathFromAddress(address_);
    if (!path) {
        error_ = path.Error();
        return false;
    }
    // No audio queue is passed, so this player offers no sound.
    auto playback = detail::VideoPlayback::Open(*path, nullptr, frameWait_);
    if (!playback) {
        error_ = playback.Error();
        return false;
    }
    error_.clear();
    playback_ = std::move(*playback);
    prepared_ = false;
    return true;
}

void VideoPlayer::Play() {
    if (playing_ || !Open()) {
        return;
    }
    // Only a video that ran to its end needs rewinding here; Stop has already gone back to 0 and
    // cleared the flag.
    if (atEnd_) {
        atEnd_ = false;
        playback_->Seek(0.0);
    }
    playback_->Play();
    playing_ = true;
}

void VideoPlayer::Stop() {
    playing_ = false;
    atEnd_ = false;
    if (playback_) {
        playback_->Pause();
        playback_->Seek(0.0);
    }
}

int VideoPlayer::Width() const {
    return playback_ ? playback_->Width() : 0;
}
int VideoPlayer::Height() const {
    return playback_ ? playback_->Height() : 0;
}

void VideoPlayer::SetFrameWait(std::chrono::milliseconds wait) {
    frameWait_ = wait;
    if (playback_) {
        playback_->SetFrameWait(wait);
    }
}

void VideoPlayer::Update(double nowSeconds) {
    if (!playback_) {
        return;
    }
    if (playback_->Update(nowSeconds)) {
        // The last picture stays; the next Play starts again from the beginning.
        playing_ = false;
        atEnd_ = true;
    }
    // The flag is set before the callback, so the handler sees IsPrepared() as true and an Update
    // made from it does not raise the event again.
    if (!prepared_ && playback_->Frame()) {
        prepared_ = true;
        if (prepared) {
            prepared(*this);
        }
    }
}

std::shared_ptr<const Image> VideoPlayer::FrameDueNow() const {
    return playback_ ? playback_->Frame() : nullptr;
}

} // namespace media
