#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace media {

// Pixel formats a texture can be asked for. The enumerator names are the identifiers the file
// store prints when it reports which formats the platform holds.
enum class TextureFormat {
    Alpha8,
    ARGB32,
    RGB24,
    RGBA32,
    DXT1,
    ETC2_RGB,
    ETC2_RGBA1,
    ETC2_RGBA8,
    ASTC_8x8,
    PVRTC_RGBA2,
    PVRTC_RGBA4,
};

// Every decoded image is held in this format, whatever format its texture was first made in.
inline constexpr TextureFormat kDecodedImageFormat = TextureFormat::RGBA32;

// The identifier of a format, e.g. "ETC2_RGBA8".
std::string_view TextureFormatName(TextureFormat format);
std::optional<TextureFormat> TextureFormatFromName(std::string_view name);
// All formats in declaration order.
std::span<const TextureFormat> AllTextureFormats();

bool IsCompressedTextureFormat(TextureFormat format);
// Whether the platform can hold a texture in this format. The renderer is a CPU compositor on
// 8-bit RGBA, so the uncompressed formats convert on upload and no GPU block format exists.
bool SupportsTextureFormat(TextureFormat format);

} // namespace media
