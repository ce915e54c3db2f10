#pragma once

#include "platform/ui/detail/PixelOps.h"

#include <cstdint>

// Operations on runs of pixels, with SSE2 fast paths that give exactly the results of the
// per-pixel functions in PixelOps.h.
namespace ui::detail {

// One column of an upright image: the byte offsets of its two texels and their weights. When
// both texels are the same (a clamped edge) the weight of the second is zero, so the second
// may be read from the next texel in memory.
struct alignas(16) ColumnTap {
    std::uint16_t weights[8] = {};
    int x0 = 0;
    int x1 = 0;
    std::uint32_t fx = 0;

    void Set(int first, int second, std::uint32_t fraction) {
        x0 = first;
        x1 = second;
        fx = first == second ? 0 : fraction;
        for (int k = 0; k < 4; ++k) {
            weights[k] = static_cast<std::uint16_t>(256 - fx);
            weights[k + 4] = static_cast<std::uint16_t>(fx);
        }
    }
};

// Blends one colour over a run of pixels.
inline void BlendSolidSpan(std::uint8_t* dst, int count, std::uint32_t src) {
    const std::uint32_t sa = src >> 24;
    if (sa == 0) {
        return;
    }
    int i = 0;
    if (sa == 255) {
        for (; i < count; ++i) {
            Store(dst + 4 * i, src);
        }
        return;
    }
#if defined(__SSE2__)
    const std::uint32_t w = sa + (sa >> 7);
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - w));
    const __m128i add =
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero),
                        _mm_set1_epi16(static_cast<short>(w)));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; i + 4 <= count; i += 4) {
        std::uint8_t* p = dst + 4 * i;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alpha), alpha)) != 0xffff) {
            for (int k = 0; k < 4; ++k) {
                BlendOver(p + 4 * k, src);
            }
            continue;
        }
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep), add), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep), add), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
    }
#endif
    for (; i < count; ++i) {
        BlendOver(dst + 4 * i, src);
    }
}

// Blends a run of source pixels over the destination. Runs of four fully opaque or fully
// transparent source pixels are stored or skipped whole; over opaque destinations the blend is
// done four pixels at a time.
inline void BlendSpan(std::uint8_t* dst, const std::uint8_t* src, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i full = _mm_set1_epi16(256);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i sa = _mm_and_si128(s, alpha);
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alpha));
        std::uint8_t* p = dst + 4 * i;
        if (opaque == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xffff) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alpha), alpha)) != 0xffff) {
            for (int k = 0; k < 4; ++k) {
                BlendOver(p + 4 * k, Load(src + 4 * (i + k)));
            }
            continue;
        }
        // Per-pixel weight w = a + a / 128 (0..256), spread over the pixel's four channels.
        const auto blendHalf = [&](__m128i s16, __m128i d16) {
            __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xff), 0xff);
            a = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
            const __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(s16, a),
                                                _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
            return _mm_srli_epi16(mixed, 8);
        };
        const __m128i lo = blendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
    }
#endif
    for (; i < count; ++i) {
        BlendOver(dst + 4 * i, Load(src + 4 * i));
    }
}

// Multiplies each channel of a run of pixels by the tint's channel.
inline void ModulateSpan(std::uint32_t* pixels, int count, const std::uint32_t* tint) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_set_epi16(static_cast<short>(tint[3]), static_cast<short>(tint[2]),
                                    static_cast<short>(tint[1]), static_cast<short>(tint[0]),
                                    static_cast<short>(tint[3]), static_cast<short>(tint[2]),
                                    static_cast<short>(tint[1]), static_cast<short>(tint[0]));
    const __m128i half = _mm_set1_epi16(128);
    // x / 255 rounded, as in Mul255: (x + 128 + ((x + 128) >> 8)) >> 8.
    const auto divide = [&](__m128i x) {
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i lo = divide(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), t));
        const __m128i hi = divide(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), t));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i) {
        pixels[i] = Modulate(pixels[i], tint);
    }
}

// Lerps a run of texels of two rows by the same weight (0..255): the vertical half of bilinear
// filtering, equal to Bilinear's intermediate values.
inline void LerpRows(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t fy,
                     std::uint32_t* out, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy));
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(fy));
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 4 * i));
        const __m128i lo =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1)),
                           8);
        const __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w1)),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i) {
        out[i] = Lerp(Load(row0 + 4 * i), Load(row1 + 4 * i), fy);
    }
}

// The horizontal half of bilinear filtering. The row must have one readable texel past the
// last one any tap names.
inline void FilterAcross(const std::uint8_t* row, const ColumnTap* taps, std::uint32_t* out,
                         int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2) {
        const ColumnTap& ta = taps[i];
        const ColumnTap& tb = taps[i + 1];
        __m128i a =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ta.x0)), zero);
        __m128i b =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + tb.x0)), zero);
        a = _mm_mullo_epi16(a, _mm_load_si128(reinterpret_cast<const __m128i*>(ta.weights)));
        b = _mm_mullo_epi16(b, _mm_load_si128(reinterpret_cast<const __m128i*>(tb.weights)));
        a = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        b = _mm_add_epi16(b, _mm_srli_si128(b, 8));
        const __m128i both = _mm_srli_epi16(_mm_unpacklo_epi64(a, b), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(both, both));
    }
#endif
    for (; i < count; ++i) {
        out[i] = Lerp(Load(row + taps[i].x0), Load(row + taps[i].x1), taps[i].fx);
    }
}

} // namespace ui::detail
