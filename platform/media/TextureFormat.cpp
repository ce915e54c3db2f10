/*
 * Maps texture formats to their names and back through one constant table, and tells which of them
 * the platform can hold. The lookups scan the table in order, and support follows directly from
 * whether a format is compressed.
 */
#include "platform/media/TextureFormat.h"

#include <array>
#include <utility>

namespace media {

namespace {

// Kept in the order of the enum, because AllTextureFormats promises that order. A new format needs
// an entry here, a larger array size and a case in IsCompressedTextureFormat.
constexpr std::array<std::pair<TextureFormat, std::string_view>, 11> kFormats = {{
    {TextureFormat::Alpha8, "Alpha8"},
    {TextureFormat::ARGB32, "ARGB32"},
    {TextureFormat::RGB24, "RGB24"},
    {TextureFormat::RGBA32, "RGBA32"},
    {TextureFormat::DXT1, "DXT1"},
    {TextureFormat::ETC2_RGB, "ETC2_RGB"},
    {TextureFormat::ETC2_RGBA1, "ETC2_RGBA1"},
    {TextureFormat::ETC2_RGBA8, "ETC2_RGBA8"},
    {TextureFormat::ASTC_8x8, "ASTC_8x8"},
    {TextureFormat::PVRTC_RGBA2, "PVRTC_RGBA2"},
    {TextureFormat::PVRTC_RGBA4, "PVRTC_RGBA4"},
}};

// Built at compile time from the table; its static storage keeps the span from AllTextureFormats
// valid.
constexpr std::array<TextureFormat, kFormats.size()> kAll = [] {
    std::array<TextureFormat, kFormats.size()> all{};
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        all[i] = kFormats[i].first;
    }
    return all;
}();

} // namespace

std::string_view TextureFormatName(TextureFormat format) {
    for (const auto& [value, name] : kFormats) {
        if (value == format) {
            return name;
        }
    }
    return "Unknown";
}

// The match is exact and case-sensitive. "Unknown" is not in the table, so it gives nullopt.
std::optional<TextureFormat> TextureFormatFromName(std::string_view name) {
    for (const auto& [value, known] : kFormats) {
        if (known == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::span<const TextureFormat> AllTextureFormats() {
    return kAll;
}

bool IsCompressedTextureFormat(TextureFormat format) {
    switch (format) {
    case TextureFormat::Alpha8:
    case TextureFormat::ARGB32:
    case TextureFormat::RGB24:
    case TextureFormat::RGBA32:
        return false;
    case TextureFormat::DXT1:
    case TextureFormat::ETC2_RGB:
    case TextureFormat::ETC2_RGBA1:
    case TextureFormat::ETC2_RGBA8:
    case TextureFormat::ASTC_8x8:
    case TextureFormat::PVRTC_RGBA2:
    case TextureFormat::PVRTC_RGBA4:
        return true;
    }
    // Reached only by a value outside the enumerators, which therefore counts as unsupported.
    return true;
}

bool SupportsTextureFormat(TextureFormat format) {
    return !IsCompressedTextureFormat(format);
}

} // namespace media
