#pragma once

#include "platform/base/Result.h"
#include "platform/media/AudioClip.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace media {

// Decodes Ogg Vorbis into an AudioClip. A stream that is damaged, has a gap, or ends before its
// last page is an error rather than a shorter clip. Chained streams decode as one clip when all
// links share channels and sample rate. Decoding keeps no state, so any thread may call it.
class AudioDecoder {
public:
    // Longer streams are refused instead of exhausting memory (about 1 GiB of samples).
    static constexpr std::size_t kMaxSamples = std::size_t{1} << 28;

    AudioDecoder() = delete;

    // Whether the bytes start with an Ogg page.
    static bool LooksLikeOgg(std::span<const std::uint8_t> bytes);

    static base::Result<AudioClip> DecodeOggVorbis(std::span<const std::uint8_t> bytes);
    static base::Result<AudioClip> DecodeOggVorbisFile(const std::filesystem::path& path);
};

} // namespace media
