/*
 * Encodes small PNG and JPEG pictures in memory, decodes them through ImageDecoder and compares
 * pixels with tables written by hand or computed alongside the input. PNG is lossless and must
 * match exactly; JPEG is sampled at four points within a tolerance. The two case tables also
 * supply the valid files that the later tests truncate, damage, hand to the wrong decoder or
 * decode into an existing image. Those tests pick the first or last entry, so the order of the
 * tables matters.
 */
#include "platform/media/ImageDecoder.h"

#include "tests/platform/media/MediaFixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

using media::Image;
using media::ImageDecoder;
using media::ImageFileFormat;
using media::test::Bytes;
using media::test::EncodeJpeg;
using media::test::EncodePng;
using media::test::JpegColor;
using media::test::PngFixture;

// Plain ints let the interlaced case compute channels without casts and make failure messages
// print numbers, where a std::uint8_t would be streamed as a character.
struct Rgba {
    int r, g, b, a;
};

std::string Describe(const Image& image, int x, int y) {
    const auto* p = image.Pixel(x, y);
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
           "," + std::to_string(p[3]) + ") at " + std::to_string(x) + "," + std::to_string(y);
}

// The expected pixels run left to right, then top to bottom, one per pixel; the test walks them
// with a single running index.
struct PngCase {
    const char* name;
    PngFixture fixture;
    std::vector<Rgba> expected;
};

// Sets just the fields that each PNG needs. Palette, colour key and interlacing keep their
// defaults, so a case that wants them changes the returned fixture afterwards.
PngFixture Fixture(int width, int height, int colorType, int bitDepth, Bytes rows) {
    PngFixture f;
    f.width = width;
    f.height = height;
    f.colorType = colorType;
    f.bitDepth = bitDepth;
    f.packedRows = std::move(rows);
    return f;
}

// The first entry must stay the 3x1 RGBA picture, whose size and first pixel
// DecodeIntoReplacesTheImageOnlyOnSuccess checks. The last one is used for truncation and for
// damage at fixed byte offsets.
std::vector<PngCase> PngCases() {
    std::vector<PngCase> cases;
    cases.push_back(
        {"RGBA 8-bit",
         Fixture(3, 1, PNG_COLOR_TYPE_RGBA, 8, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}),
         {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}}});
    cases.push_back(
        {"RGB 8-bit, two rows",
         Fixture(2, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}),
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {250, 251, 252, 255}}});
    cases.push_back({"gray 8-bit",
                     Fixture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200}),
                     {{0, 0, 0, 255}, {200, 200, 200, 255}}});
    cases.push_back({"gray and alpha 8-bit",
                     Fixture(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 240, 255}),
                     {{10, 10, 10, 20}, {240, 240, 240, 255}}});
    // Pixels are packed from the high bit down, so 1010 gives white, black, white, black; the low
    // four bits just pad the row to a whole byte.
    cases.push_back({"gray 1-bit",
                     Fixture(4, 1, PNG_COLOR_TYPE_GRAY, 1, {0b1010'0000}),
                     {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}});
    // Two-bit samples widen to eight bits by a factor of 85, which takes 0, 1, 2, 3 to 0, 85, 170,
    // 255.
    cases.push_back(
        {"gray 2-bit",
         Fixture(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0b00'01'10'11}),
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}});
    // The high nibble comes first, and the factor is 17: 3 becomes 51 and 12 becomes 204.
    cases.push_back({"gray 4-bit",
                     Fixture(2, 1, PNG_COLOR_TYPE_GRAY, 4, {0x3C}),
                     {{51, 51, 51, 255}, {204, 204, 204, 255}}});
    cases.push_back({"gray 16-bit",
                     Fixture(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x80, 0xFF, 0xFF}),
                     {{128, 128, 128, 255}, {255, 255, 255, 255}}});
    // Tells rounding from dropping the low byte: 0x12F0 is 4848, and 4848 / 257 is about 18.86, so
    // 19 is expected where the high byte alone would give 18.
    cases.push_back({"RGB 16-bit",
                     Fixture(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0xF0, 0x00, 0x00, 0xFF, 0xFF}),
                     {{19, 0, 255, 255}}});
    cases.push_back(
        {"RGBA 16-bit",
         Fixture(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0x40, 0x40}),
         {{255, 128, 0, 64}}});

    PngFixture palette = Fixture(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0b00'01'10'01});
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The alpha list may be shorter than the palette. Entry 2 has no alpha of its own and must
    // come out opaque, while entries 0 and 1 get 0 and 128.
    palette.paletteAlpha = {0, 128};
    cases.push_back({"palette 2-bit with partial transparency",
                     palette,
                     {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {0, 255, 0, 128}}});
    // The indices run 1, 0, so a decoder that ignored them and copied the palette in order would
    // fail.
    PngFixture opaquePalette = Fixture(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0});
    opaquePalette.palette = {{9, 8, 7}, {100, 110, 120}};
    cases.push_back(
        {"palette 8-bit, opaque", opaquePalette, {{100, 110, 120, 255}, {9, 8, 7, 255}}});

    // The pixel equal to the key keeps its gray value and loses just its alpha; its neighbour, one
    // step away, must stay opaque.
    PngFixture grayKey = Fixture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 8});
    grayKey.hasColorKey = true;
    grayKey.keyR = 7;
    cases.push_back(
        {"gray with a transparent colour key", grayKey, {{7, 7, 7, 0}, {8, 8, 8, 255}}});
    // The second pixel differs from the key in blue alone, which shows that the three channels
    // have to match together.
    PngFixture rgbKey = Fixture(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 1, 2, 4});
    rgbKey.hasColorKey = true;
    rgbKey.keyR = 1;
    rgbKey.keyG = 2;
    rgbKey.keyB = 3;
    cases.push_back({"RGB with a transparent colour key", rgbKey, {{1, 2, 3, 0}, {1, 2, 4, 255}}});

    // Nine by nine pixels reach every one of the seven interlace passes.
    PngFixture interlaced = Fixture(9, 9, PNG_COLOR_TYPE_RGBA, 8, {});
    interlaced.interlaced = true;
    std::vector<Rgba> interlacedPixels;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Blue equals the pixel's index, 0 to 80, so no two pixels are alike and one put in
            // the wrong place by an interlace pass is caught. The largest value is 255, so the
            // narrowing cast below loses nothing.
            const Rgba p{x * 28, y * 28, x + y * 9, 255 - x};
            interlacedPixels.push_back(p);
            for (int v : {p.r, p.g, p.b, p.a}) {
                interlaced.packedRows.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    cases.push_back({"interlaced RGBA", interlaced, interlacedPixels});
    return cases;
}

TEST(ImageDecoderTest, DecodesEveryPngColourTypeExactly) {
    for (const auto& c : PngCases()) {
        const Bytes bytes = EncodePng(c.fixture);
        EXPECT_EQ(ImageDecoder::DetectFormat(bytes), ImageFileFormat::Png) << c.name;
        auto decoded = ImageDecoder::Decode(bytes);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.Error();
        ASSERT_EQ(decoded->width, c.fixture.width) << c.name;
        ASSERT_EQ(decoded->height, c.fixture.height) << c.name;
        // A wrong size has to stop the test here, since the loops below index the expected pixels
        // without a bounds check.
        ASSERT_EQ(decoded->rgba.size(), c.expected.size() * 4) << c.name;
        std::size_t index = 0;
        for (int y = 0; y < decoded->height; ++y) {
            for (int x = 0; x < decoded->width; ++x) {
                const Rgba& e = c.expected[index++];
                const auto* p = decoded->Pixel(x, y);
                EXPECT_TRUE(p[0] == e.r && p[1] == e.g && p[2] == e.b && p[3] == e.a)
                    << c.name << ": got " << Describe(*decoded, x, y) << ", expected (" << e.r
                    << "," << e.g << "," << e.b << "," << e.a << ")";
            }
        }
    }
}

// Gives three bytes per pixel, as JpegColor::Rgb wants. The alpha in the Rgba values is never
// written out, so its zeros have no effect.
Bytes FourColourPixels(int size) {
    // Quadrants: red, green / blue, white.
    Bytes pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool right = x >= size / 2;
            const bool bottom = y >= size / 2;
            const Rgba c = !bottom ? (right ? Rgba{0, 255, 0, 0} : Rgba{255, 0, 0, 0})
                                   : (right ? Rgba{255, 255, 255, 0} : Rgba{0, 0, 255, 0});
            pixels.insert(pixels.end(),
                          {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                           static_cast<std::uint8_t>(c.b)});
        }
    }
    return pixels;
}

struct JpegCase {
    const char* name;
    Bytes bytes;
    int size;
    // Expected colours at the centres of the four quadrants: top-left, top-right,
    // bottom-left, bottom-right.
    std::vector<Rgba> quadrants;
    // Largest difference allowed in red, green or blue; alpha is compared exactly.
    int tolerance;
};

// BadDataIsAnErrorWithAReason and others take the first entry as their sample of a valid JPEG.
std::vector<JpegCase> JpegCases() {
    // With 32 the colour edges fall at 16, on a border of JPEG's 8x8 blocks, so no block mixes two
    // colours. A size that moved the edges inside a block would blur them and could exceed the
    // tolerances.
    constexpr int kSize = 32;
    const std::vector<Rgba> fourColours = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::vector<JpegCase> cases;
    cases.push_back({"baseline RGB",
                     EncodeJpeg(kSize, kSize, JpegColor::Rgb, FourColourPixels(kSize), 95, false),
                     kSize, fourColours, 16});
    cases.push_back({"progressive RGB",
                     EncodeJpeg(kSize, kSize, JpegColor::Rgb, FourColourPixels(kSize), 95, true),
                     kSize, fourColours, 16});

    // Gray has no colour channels to convert, so this case can hold a tolerance of 4 where the RGB
    // ones allow 16.
    Bytes gray;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            gray.push_back(x < kSize / 2 ? 60 : 200);
        }
    }
    cases.push_back(
        {"grayscale",
         EncodeJpeg(kSize, kSize, JpegColor::Gray, gray, 95, false),
         kSize,
         {{60, 60, 60, 255}, {200, 200, 200, 255}, {60, 60, 60, 255}, {200, 200, 200, 255}},
         4});

    // Adobe CMYK is stored inverted: 255 means no ink. Left: magenta and yellow ink (red);
    // right: half black ink only (grey).
    Bytes cmyk;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (x < kSize / 2) {
                cmyk.insert(cmyk.end(), {255, 0, 0, 255});
            } else {
                cmyk.insert(cmyk.end(), {255, 255, 255, 127});
            }
        }
    }
    // With inverted samples each channel is ink times black over 255: the left half gives 255 *
    // 255 / 255 = 255 for red and 0 for green and blue, the right half 255 * 127 / 255 = 127
    // throughout.
    cases.push_back(
        {"Adobe CMYK",
         EncodeJpeg(kSize, kSize, JpegColor::AdobeCmyk, cmyk, 95, false),
         kSize,
         {{255, 0, 0, 255}, {127, 127, 127, 255}, {255, 0, 0, 255}, {127, 127, 127, 255}},
         6});
    return cases;
}

TEST(ImageDecoderTest, DecodesJpegColoursApproximately) {
    for (const auto& c : JpegCases()) {
        EXPECT_EQ(ImageDecoder::DetectFormat(c.bytes), ImageFileFormat::Jpeg) << c.name;
        auto decoded = ImageDecoder::Decode(c.bytes);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.Error();
        ASSERT_EQ(decoded->width, c.size) << c.name;
        ASSERT_EQ(decoded->height, c.size) << c.name;
        const int q = c.size / 4;
        // For size 32, q is 8 and the points are (8,8), (24,8), (8,24) and (24,24), in the same
        // order as the quadrants.
        const std::pair<int, int> centres[] = {{q, q}, {3 * q, q}, {q, 3 * q}, {3 * q, 3 * q}};
        for (std::size_t i = 0; i < std::size(centres); ++i) {
            const auto [x, y] = centres[i];
            const auto* p = decoded->Pixel(x, y);
            const Rgba& e = c.quadrants[i];
            EXPECT_NEAR(p[0], e.r, c.tolerance) << c.name << ": " << Describe(*decoded, x, y);
            EXPECT_NEAR(p[1], e.g, c.tolerance) << c.name << ": " << Describe(*decoded, x, y);
            EXPECT_NEAR(p[2], e.b, c.tolerance) << c.name << ": " << Describe(*decoded, x, y);
            EXPECT_EQ(p[3], 255) << c.name << ": " << Describe(*decoded, x, y);
        }
    }
}

TEST(ImageDecoderTest, EveryTruncationIsAnError) {
    const Bytes png = EncodePng(PngCases().back().fixture);
    const Bytes jpeg = JpegCases().front().bytes;
    for (const auto& [name, full] : {std::pair{"PNG", png}, std::pair{"JPEG", jpeg}}) {
        // Runs from no bytes up to one byte short of the whole file, so even a missing final byte
        // must be refused. The span merely views the buffer, which saves a copy for each length.
        for (std::size_t length = 0; length < full.size(); ++length) {
            const std::span<const std::uint8_t> cut(full.data(), length);
            auto decoded = ImageDecoder::Decode(cut);
            EXPECT_FALSE(decoded) << name << " cut to " << length << " of " << full.size()
                                  << " bytes decoded";
        }
    }
}

// Works on its own copy, so the caller's bytes stay intact for the next case. An index past the
// end throws instead of changing nothing.
Bytes WithByteChanged(Bytes bytes, std::size_t index) {
    bytes.at(index) ^= 0x5A;
    return bytes;
}

TEST(ImageDecoderTest, BadDataIsAnErrorWithAReason) {
    const Bytes png = EncodePng(PngCases().back().fixture);
    const Bytes jpeg = JpegCases().front().bytes;
    // One row of kMaxDimension + 1 one-bit pixels needs kMaxDimension / 8 + 1 bytes: a limit of 8
    // would mean 9 pixels in 2 bytes. Exceeding the limit in one direction keeps the fixture
    // small.
    PngFixture wide = Fixture(ImageDecoder::kMaxDimension + 1, 1, PNG_COLOR_TYPE_GRAY, 1,
                              Bytes(ImageDecoder::kMaxDimension / 8 + 1, 0));
    Bytes jpegTooWide = EncodeJpeg(ImageDecoder::kMaxDimension + 1, 1, JpegColor::Gray,
                                   Bytes(ImageDecoder::kMaxDimension + 1, 0), 50, false);
    // Each reason is a fragment of the error text, so the rest of a message can be reworded
    // without touching the table.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reasonPart;
    } cases[] = {
        {"empty", {}, "no image data"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "neither a PNG nor a JPEG"},
        {"PNG signature then garbage",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3},
         "PNG data is damaged"},
        // Byte 20 is inside the header chunk and byte 40 inside the image data; both break a CRC.
        {"PNG header byte changed", WithByteChanged(png, 20), "PNG data is damaged"},
        {"PNG image data byte changed", WithByteChanged(png, 40), "PNG data is damaged"},
        {"JPEG signature then garbage",
         {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02},
         "JPEG data is damaged"},
        {"PNG wider than allowed", EncodePng(wide), "larger than"},
        {"JPEG wider than allowed", jpegTooWide, "larger than"},
    };
    for (const auto& c : cases) {
        auto decoded = ImageDecoder::Decode(c.bytes);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_NE(decoded.Error().find(c.reasonPart), std::string::npos)
            << c.name << ": " << decoded.Error();
    }
}

TEST(ImageDecoderTest, PerFormatEntryPointsRefuseTheOtherFormat) {
    const Bytes png = EncodePng(PngCases().front().fixture);
    const Bytes jpeg = JpegCases().front().bytes;
    // The last two checks decode the same bytes with the matching function, which shows that the
    // refusals come from the format and not from a bad sample.
    EXPECT_FALSE(ImageDecoder::DecodeJpeg(png));
    EXPECT_FALSE(ImageDecoder::DecodePng(jpeg));
    EXPECT_TRUE(ImageDecoder::DecodePng(png));
    EXPECT_TRUE(ImageDecoder::DecodeJpeg(jpeg));
}

TEST(ImageDecoderTest, DecodeIntoReplacesTheImageOnlyOnSuccess) {
    Image texture(128, 128);
    // A marker value: if a failed decode wrote into the image, or swapped its buffer, the 77 would
    // probably be gone.
    texture.Pixel(0, 0)[0] = 77;
    const Bytes png = EncodePng(PngCases().front().fixture);

    // Half the file still begins with the PNG signature, so the failure comes from the decoding
    // itself, not from an unknown format.
    const Bytes broken(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    auto failed = ImageDecoder::DecodeInto(broken, texture);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.Error().empty());
    EXPECT_EQ(texture.width, 128);
    EXPECT_EQ(texture.height, 128);
    EXPECT_EQ(texture.Pixel(0, 0)[0], 77);

    // The same image is used again, so success must replace both size and buffer: 3 * 1 pixels of
    // 4 bytes make 12, and the marker gives way to the red of the first pixel.
    auto decoded = ImageDecoder::DecodeInto(png, texture);
    ASSERT_TRUE(decoded) << decoded.Error();
    EXPECT_EQ(texture.width, 3);
    EXPECT_EQ(texture.height, 1);
    EXPECT_EQ(texture.rgba.size(), 12u);
    EXPECT_EQ(texture.Pixel(0, 0)[0], 255);
}

} // namespace
