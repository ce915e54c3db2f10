#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"

#include <cstdint>
#include <span>

namespace media {

enum class ImageFileFormat { Unknown, Png, Jpeg };

// Decodes PNG and JPEG bytes into 8-bit RGBA images. Every colour type and bit depth of PNG is
// accepted (16-bit samples are rounded to 8 bits, gamma is left as stored); JPEG may be
// grayscale, YCbCr, RGB, CMYK or YCCK. Damaged or truncated data is an error, never a partly
// decoded image. Decoding keeps no state, so any thread may call it.
class ImageDecoder {
public:
    // Larger images are refused before any pixel memory is taken.
    static constexpr int kMaxDimension = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

    ImageDecoder() = delete;

    // Tells the format from the leading signature bytes.
    static ImageFileFormat DetectFormat(std::span<const std::uint8_t> bytes);

    static base::Result<Image> Decode(std::span<const std::uint8_t> bytes);
    static base::Result<Image> DecodePng(std::span<const std::uint8_t> bytes);
    static base::Result<Image> DecodeJpeg(std::span<const std::uint8_t> bytes);

    // Replaces `image` (size and pixels) with the decoded picture; on failure it stays as it was.
    static base::Status DecodeInto(std::span<const std::uint8_t> bytes, Image& image);
};

} // namespace media
