/*
 * Checks the texture format table from both sides: name to format and back, and which formats are
 * supported or compressed. Decoded images are then tied to that table by requiring their format to
 * be a supported one.
 */
#include "platform/media/TextureFormat.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using media::TextureFormat;

TEST(TextureFormatTest, NamesAndSupportOfEveryFormat) {
    const struct {
        const char* name;
        TextureFormat format;
        bool supported;
    } cases[] = {
        {"Alpha8", TextureFormat::Alpha8, true},
        {"ARGB32", TextureFormat::ARGB32, true},
        {"RGB24", TextureFormat::RGB24, true},
        {"RGBA32", TextureFormat::RGBA32, true},
        {"DXT1", TextureFormat::DXT1, false},
        {"ETC2_RGB", TextureFormat::ETC2_RGB, false},
        {"ETC2_RGBA1", TextureFormat::ETC2_RGBA1, false},
        {"ETC2_RGBA8", TextureFormat::ETC2_RGBA8, false},
        {"ASTC_8x8", TextureFormat::ASTC_8x8, false},
        {"PVRTC_RGBA2", TextureFormat::PVRTC_RGBA2, false},
        {"PVRTC_RGBA4", TextureFormat::PVRTC_RGBA4, false},
    };
    // Comparing the counts first makes a newly added format fail here until it gets a row of its
    // own.
    ASSERT_EQ(media::AllTextureFormats().size(), std::size(cases));
    for (const auto& c : cases) {
        EXPECT_EQ(media::TextureFormatName(c.format), c.name);
        EXPECT_EQ(media::TextureFormatFromName(c.name), c.format) << c.name;
        EXPECT_EQ(media::SupportsTextureFormat(c.format), c.supported) << c.name;
        // In this table a format is supported exactly when it is uncompressed, so one column
        // checks both functions.
        EXPECT_EQ(media::IsCompressedTextureFormat(c.format), !c.supported) << c.name;
    }
}

TEST(TextureFormatTest, UnknownNamesAreNotFormats) {
    // Lookup is by exact name: wrong case, a mere prefix such as ETC2 and a trailing space all
    // give no format.
    for (const char* name : {"", "rgba32", "ETC2", "RGBA32 "}) {
        EXPECT_FALSE(media::TextureFormatFromName(name).has_value()) << '"' << name << '"';
    }
}

TEST(TextureFormatTest, DecodedImagesAreInASupportedFormat) {
    EXPECT_TRUE(media::SupportsTextureFormat(media::kDecodedImageFormat));
    EXPECT_EQ(media::TextureFormatName(media::kDecodedImageFormat), "RGBA32");
}

} // namespace
