#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ui::detail {

// Pixels are handled as one 32-bit word, red in the lowest byte, which is how RGBA8 bytes
// read on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixel packing assumes little endian");

inline std::uint32_t Load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

inline std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

inline std::uint32_t Pack(const std::array<std::uint8_t, 4>& c) {
    return Pack(c[0], c[1], c[2], c[3]);
}

// x * y / 255, rounded to nearest, for x and y in 0..255.
inline std::uint32_t Mul255(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// Lerps all four channels at once; f runs from 0 (all p) to 256 (all q).
inline std::uint32_t Lerp(std::uint32_t p, std::uint32_t q, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = (((p & 0x00ff00ffu) * g + (q & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
    const std::uint32_t ag =
        (((p >> 8) & 0x00ff00ffu) * g + ((q >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// Bilinear blend of a 2x2 texel footprint with 8-bit weights (0..255): first down each column,
// then across. The SSE2 and the portable versions give identical results.
inline std::uint32_t Bilinear(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01,
                              std::uint32_t p11, std::uint32_t fx, std::uint32_t fy) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                             _mm_cvtsi32_si128(static_cast<int>(p10))),
                          zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p01)),
                                             _mm_cvtsi32_si128(static_cast<int>(p11))),
                          zero);
    // Every product stays below 65536, so 16-bit lanes hold the sums exactly.
    const __m128i wy0 = _mm_set1_epi16(static_cast<short>(256 - fy));
    const __m128i wy1 = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i column =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wy0), _mm_mullo_epi16(bottom, wy1)), 8);
    const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fx)),
                                          _mm_set1_epi16(static_cast<short>(fx)));
    __m128i across = _mm_mullo_epi16(column, wx);
    across = _mm_srli_epi16(_mm_add_epi16(across, _mm_srli_si128(across, 8)), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(across, across)));
#else
    return Lerp(Lerp(p00, p01, fy), Lerp(p10, p11, fy), fx);
#endif
}

// Multiplies each channel by the tint's channel.
inline std::uint32_t Modulate(std::uint32_t p, const std::uint32_t* tint) {
    return Pack(Mul255(p & 0xffu, tint[0]), Mul255((p >> 8) & 0xffu, tint[1]),
                Mul255((p >> 16) & 0xffu, tint[2]), Mul255(p >> 24, tint[3]));
}

// Source-over for straight alpha. Over an opaque pixel it is a plain lerp; over a translucent
// one the result is divided back out of premultiplied form.
inline void BlendOver(std::uint8_t* dst, std::uint32_t src) {
    const std::uint32_t sa = src >> 24;
    if (sa == 0) {
        return;
    }
    if (sa == 255) {
        Store(dst, src);
        return;
    }
    const std::uint32_t d = Load(dst);
    const std::uint32_t da = d >> 24;
    if (da == 255) {
        const std::uint32_t w = sa + (sa >> 7);
        Store(dst, Lerp(d, src, w) | 0xff000000u);
        return;
    }
    if (da == 0) {
        Store(dst, src);
        return;
    }
    // Both weights are scaled by 255 * 255 so the division happens once per channel.
    const std::uint32_t ws = sa * 255;
    const std::uint32_t wd = da * (255 - sa);
    const std::uint32_t wa = ws + wd;
    const auto channel = [&](int shift) {
        const std::uint32_t s = (src >> shift) & 0xffu;
        const std::uint32_t t = (d >> shift) & 0xffu;
        return (s * ws + t * wd + wa / 2) / wa;
    };
    Store(dst, Pack(channel(0), channel(8), channel(16), (wa + 127) / 255));
}

} // namespace ui::detail
