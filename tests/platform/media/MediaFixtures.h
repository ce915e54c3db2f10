#pragma once

#include <cstdint>
#include <vector>

// Small encoders that make the decoder tests' fixtures at run time.
namespace media::test {

using Bytes = std::vector<std::uint8_t>;

struct PaletteEntry {
    std::uint8_t r, g, b;
};

// One PNG exactly as described: rows are already packed for the colour type and bit depth,
// 16-bit samples big-endian.
struct PngFixture {
    int width = 0;
    int height = 0;
    int colorType = 0;
    int bitDepth = 8;
    bool interlaced = false;
    Bytes packedRows;
    std::vector<PaletteEntry> palette;
    Bytes paletteAlpha;
    // A transparent colour key for gray (r only) or RGB images, in the image's bit depth.
    bool hasColorKey = false;
    std::uint16_t keyR = 0, keyG = 0, keyB = 0;
};
Bytes EncodePng(const PngFixture& fixture);

enum class JpegColor { Gray, Rgb, AdobeCmyk };
// Pixels hold 1, 3 or 4 bytes each for Gray, Rgb and AdobeCmyk (inverted, as Adobe stores it).
Bytes EncodeJpeg(int width, int height, JpegColor color, const Bytes& pixels, int quality,
                 bool progressive);

// A sine tone per channel, frequency in Hz and peak amplitude per channel.
Bytes EncodeVorbisSine(int sampleRate, int frames, double frequency,
                       const std::vector<float>& amplitudes);

} // namespace media::test
