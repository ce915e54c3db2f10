#pragma once

#include <cstddef>
#include <vector>

namespace media {

// Decoded sound: interleaved float samples, nominally in [-1, 1], one frame holding one sample
// per channel in the order the source stream gives them.
struct AudioClip {
    std::vector<float> samples;
    int channels = 0;
    int sampleRate = 0;

    std::size_t FrameCount() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    // Length in seconds.
    double Duration() const {
        return sampleRate > 0 ? static_cast<double>(FrameCount()) / sampleRate : 0.0;
    }
    bool Empty() const { return FrameCount() == 0; }
    float Sample(std::size_t frame, int channel) const {
        return samples[frame * static_cast<std::size_t>(channels) +
                       static_cast<std::size_t>(channel)];
    }
};

} // namespace media
