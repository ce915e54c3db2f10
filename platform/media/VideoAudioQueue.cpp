/*
 * Buffers interleaved samples between a producer and a consumer, with one mutex guarding all
 * changing state. Until SetFormat gives a positive channel count, Push discards its input and Pull
 * returns 0.
 */
#include "platform/media/VideoAudioQueue.h"

#include <algorithm>

namespace media {

VideoAudioQueue::VideoAudioQueue(std::size_t capacityFrames) : capacityFrames_(capacityFrames) {}

// Waiting samples are cleared because their interleaving belongs to the old channel count; the
// dropped count carries on.
void VideoAudioQueue::SetFormat(int channels, int sampleRate) {
    std::scoped_lock lock(mutex_);
    channels_ = channels;
    sampleRate_ = sampleRate;
    samples_.clear();
}

int VideoAudioQueue::Channels() const {
    std::scoped_lock lock(mutex_);
    return channels_;
}

int VideoAudioQueue::SampleRate() const {
    std::scoped_lock lock(mutex_);
    return sampleRate_;
}

void VideoAudioQueue::Push(std::span<const float> interleaved) {
    std::scoped_lock lock(mutex_);
    if (channels_ <= 0) {
        return;
    }
    samples_.insert(samples_.end(), interleaved.begin(), interleaved.end());
    // The limit is in frames but the deque counts samples: 48000 stereo frames are 96000 samples,
    // so pushing 2000 onto 95000 drops the oldest 1000.
    const std::size_t capacity = capacityFrames_ * static_cast<std::size_t>(channels_);
    if (samples_.size() > capacity) {
        const std::size_t excess = samples_.size() - capacity;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(excess));
        dropped_ += excess;
    }
}

std::size_t VideoAudioQueue::Pull(std::span<float> out) {
    std::scoped_lock lock(mutex_);
    if (channels_ <= 0) {
        return 0;
    }
    const auto channels = static_cast<std::size_t>(channels_);
    // Rounds down to whole frames: with 2 channels, room for 7 and 10 waiting, 6 are moved. The
    // rest of `out` is left untouched.
    const std::size_t count = std::min(out.size(), samples_.size()) / channels * channels;
    std::copy_n(samples_.begin(), count, out.begin());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

std::size_t VideoAudioQueue::Available() const {
    std::scoped_lock lock(mutex_);
    return samples_.size();
}

std::size_t VideoAudioQueue::Dropped() const {
    std::scoped_lock lock(mutex_);
    return dropped_;
}

void VideoAudioQueue::Clear() {
    std::scoped_lock lock(mutex_);
    samples_.clear();
}

} // namespace media
