#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <span>

namespace media {

// The sound of a playing video as interleaved float samples, handed from the decoding thread to
// whoever plays it (the audio callback of a window backend). It holds at most `capacity` frames:
// when the listener falls behind, the oldest samples are dropped so that the picture never waits
// for the sound. Every member may be called from any thread.
class VideoAudioQueue {
public:
    explicit VideoAudioQueue(std::size_t capacityFrames = 48000);

    // Set by the decoder before the first samples arrive; 0 while the video has no sound.
    void SetFormat(int channels, int sampleRate);
    int Channels() const;
    int SampleRate() const;

    // Appends whole frames of interleaved samples.
    void Push(std::span<const float> interleaved);
    // Moves up to out.size() samples (whole frames only) into `out`; returns how many were written.
    std::size_t Pull(std::span<float> out);
    // Samples waiting to be pulled.
    std::size_t Available() const;
    // Samples dropped because the queue was full.
    std::size_t Dropped() const;
    // Forgets the waiting samples, as after a seek.
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<float> samples_;
    std::size_t capacityFrames_;
    std::size_t dropped_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
};

} // namespace media
