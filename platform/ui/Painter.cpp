/*
 * Draws solid shapes, images and coverage masks into a pixel image in software. Solid and textured
 * draws become polygons in target pixels, which detail::ScanConvex cuts into row spans inside
 * clip_ to be blended over the target; masks go row by row. Images end in DrawTexturedPolygon,
 * which crops linear fills, inverts the unit-to-target map and picks DrawUpright for axis-aligned
 * maps or DrawGeneral for rotated, sheared or radially filled ones. Sampled rows live in
 * per-thread scratch buffers that the next draw overwrites. clip_ is worked out from the target's
 * size when it is set, not at each draw.
 */
#include "platform/ui/Painter.h"

#include "platform/ui/detail/PixelOps.h"
#include "platform/ui/detail/Spans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace ui {

using detail::Bilinear;
using detail::FirstPixelFrom;
using detail::Load;
using detail::Pack;
using detail::PixelBox;
using detail::PointD;
using detail::Store;

namespace {

// Texel coordinates keep 16 fraction bits: 2.25 is stored as 147456, where >> 16 gives texel 2 and
// (>> 8) & 0xff gives a weight of 64 out of 256.
constexpr double kFixedOne = 65536.0;
// Texture coordinates beyond this are the sign of a nearly singular map, not a real image.
constexpr double kMaxTexel = 1e8;

// Clamps before converting, so that huge or NaN coordinates cannot overflow the cast.
int ClampToInt(double v, int lo, int hi) {
    // The negated comparison sends NaN to lo, since comparing NaN is false either way.
    if (!(v > lo)) {
        return lo;
    }
    return v < hi ? static_cast<int>(v) : hi;
}

std::uint8_t* RowStart(media::Image& image, int y) {
    return image.Pixel(0, y);
}

// The readable window of a source image. Its bounds are inclusive texel indices, and reads outside
// are clamped to them, so filtering at a border repeats the edge texel and does not pull in
// neighbours from outside the source rectangle.
struct Sampler {
    const std::uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    int loX = 0;
    int hiX = 0;
    int loY = 0;
    int hiY = 0;

    const std::uint8_t* Row(std::int64_t y) const {
        return pixels + stride * std::clamp<std::int64_t>(y, loY, hiY);
    }
    // Answers a texel index; callers multiply it by 4 to get a byte offset.
    int ClampX(std::int64_t x) const {
        return static_cast<int>(std::clamp<std::int64_t>(x, loX, hiX));
    }
};

// Whether a pixel lies inside the swept part of a radial fill. Angles are taken in the image's
// unit square around its centre, so a stretched image keeps its fill proportions.
struct RadialCover {
    // The start and end directions of the sweep, seen from the centre. The sign flips the cross
    // products for a counter-clockwise sweep.
    double sx = 0.0;
    double sy = 0.0;
    double ex = 0.0;
    double ey = 0.0;
    double sign = 1.0;
    // Set when the sweep exceeds half a turn, where being past the start and before the end no
    // longer describes the sector.
    bool wide = false;

    bool Covers(double ux, double uy) const {
        const double dx = ux - 0.5;
        const double dy = uy - 0.5;
        const auto cross = [this](double px, double py, double qx, double qy) {
            return sign * (px * qy - py * qx);
        };
        // Up to half a turn, a point is covered when it is at or past the start and strictly
        // before the end, so the start ray belongs to the sector and the end ray does not.
        if (!wide) {
            return cross(sx, sy, dx, dy) >= 0.0 && cross(dx, dy, ex, ey) > 0.0;
        }
        // Beyond half a turn the hidden rest is the smaller sector, so that is tested and the
        // answer negated: at an amount of 0.75 it is the quarter running from the end direction on
        // to the start.
        return !(cross(ex, ey, dx, dy) >= 0.0 && cross(dx, dy, sx, sy) > 0.0);
    }
};

// Scratch rows reused between draws, so that drawing does not allocate once warmed up.
struct Scratch {
    std::vector<std::uint32_t> span;
    std::vector<std::uint32_t> blended;
    std::vector<detail::ColumnTap> taps;
};

// One set per thread, so draws on different threads do not overwrite each other's rows. Pointers
// into it last only until a buffer is resized.
Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// Everything one textured draw needs per span.
struct TextureJob {
    Sampler sampler;
    Affine2D targetToTexel;
    Affine2D targetToUnit;
    // False for an opaque white tint, which lets Composite skip the multiplication.
    bool tinted = false;
    std::uint32_t tint[4] = {255, 255, 255, 255};
    // Null unless a radial fill is partial. It points at the caller's cover, which must outlive
    // the draw.
    const RadialCover* radial = nullptr;
};

// Tints the sampled span and blends it over the destination row.
void Composite(const TextureJob& job, std::uint8_t* dst, std::uint32_t* pixels, int count) {
    if (job.tinted) {
        detail::ModulateSpan(pixels, count, job.tint);
    }
    detail::BlendSpan(dst, reinterpret_cast<const std::uint8_t*>(pixels), count);
}

// Samples a span for any map: 16.16 fixed-point texel coordinates, already shifted by half a
// texel so that their integer part is the footprint's upper-left texel and their fraction its
// weight, step along the span.
void SampleGeneralSpan(const TextureJob& job, int y, int x0, int count, std::uint32_t* out) {
    const Affine2D& m = job.targetToTexel;
    const double cx = x0 + 0.5;
    const double cy = y + 0.5;
    const double su = m.a * cx + m.c * cy + m.tx - 0.5;
    const double sv = m.b * cx + m.d * cy + m.ty - 0.5;
    // NaN fails this test too. The bound keeps the scaled start below about 6.6e12, well within 64
    // bits; a span starting beyond it turns transparent.
    if (!(std::abs(su) < kMaxTexel && std::abs(sv) < kMaxTexel)) {
        std::fill(out, out + count, 0u);
        return;
    }
    std::int64_t u = std::llround(su * kFixedOne);
    std::int64_t v = std::llround(sv * kFixedOne);
    // Rounding the step costs at most half of 1/65536 texel per pixel, about 0.015 texel after
    // 2000 pixels.
    const std::int64_t du = std::llround(m.a * kFixedOne);
    const std::int64_t dv = std::llround(m.b * kFixedOne);
    const Sampler& s = job.sampler;
    // The right shift rounds down for negative values as well: -0.5 gives texel -1 with weight
    // 128, and in a window starting at 0 both -1 and 0 clamp to texel 0, so the border keeps its
    // flat edge colour.
    for (int i = 0; i < count; ++i, u += du, v += dv) {
        const int tx0 = 4 * s.ClampX(u >> 16);
        const int tx1 = 4 * s.ClampX((u >> 16) + 1);
        const std::uint8_t* row0 = s.Row(v >> 16);
        const std::uint8_t* row1 = s.Row((v >> 16) + 1);
        out[i] = Bilinear(Load(row0 + tx0), Load(row0 + tx1), Load(row1 + tx0), Load(row1 + tx1),
                          static_cast<std::uint32_t>((u >> 8) & 0xff),
                          static_cast<std::uint32_t>((v >> 8) & 0xff));
    }
    // The cover is tested at each pixel centre in unit-square coordinates, and hidden pixels are
    // made transparent before blending.
    if (job.radial != nullptr) {
        const Affine2D& n = job.targetToUnit;
        for (int i = 0; i < count; ++i) {
            const double px = cx + i;
            if (!job.radial->Covers(n.a * px + n.c * cy + n.tx, n.b * px + n.d * cy + n.ty)) {
                out[i] = 0;
            }
        }
    }
}

// Serves any invertible map at the price of working out both texel coordinates for each pixel.
// Composite uses up the span buffer before the next row refills it.
void DrawGeneral(media::Image& target, const PixelBox& clip, const PointD* polygon, int count,
                 const TextureJob& job) {
    Scratch& scratch = ThreadScratch();
    detail::ScanConvex(polygon, count, clip, [&](int y, int x0, int x1) {
        const int n = x1 - x0;
        scratch.span.resize(static_cast<std::size_t>(n));
        SampleGeneralSpan(job, y, x0, n, scratch.span.data());
        Composite(job, RowStart(target, y) + 4 * x0, scratch.span.data(), n);
    });
}

// The columns an upright draw covers, and how its rows are filtered.
struct UprightColumns {
    // Target columns from first up to but not including last; scratch.taps[i] belongs to column
    // first + i.
    int first = 0;
    int last = 0;
    int lowest = 0; // the first texel byte any column reads
    // How many texels lie between the lowest and the highest one read, both included.
    int texels = 0;
    // Rows may be blended straight from the source, provided their vertical weight is zero as
    // well.
    bool direct = false;
    // Rows are lerped vertically as a whole first; the taps are then offsets from lowest instead
    // of from the row's start.
    bool separable = false;
};

// Works out the horizontal taps of every column once, into scratch.taps; false when nothing
// is drawn.
bool PlanColumns(const PixelBox& clip, const PointD* polygon, int count, const TextureJob& job,
                 Scratch& scratch, UprightColumns& plan) {
    const Affine2D& m = job.targetToTexel;
    const Sampler& sampler = job.sampler;
    double minX = polygon[0].x;
    double maxX = polygon[0].x;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, polygon[i].x);
        maxX = std::max(maxX, polygon[i].x);
    }
    plan.first = std::max(clip.x0, FirstPixelFrom(minX));
    plan.last = std::min(clip.x1, FirstPixelFrom(maxX));
    if (plan.first >= plan.last) {
        return false;
    }
    const auto columns = static_cast<std::size_t>(plan.last - plan.first);
    scratch.taps.resize(columns);
    // Stays true while each tap falls exactly on a texel. A direct draw also needs the last tap to
    // lie 4 * (columns - 1) bytes after the first: 36 for ten columns, whereas a mirrored image
    // gives -36 and is filtered.
    bool aligned = true;
    // Both start at the opposite end of the window, so the first column's taps take them over.
    int lowest = sampler.hiX * 4;
    int highest = sampler.loX * 4;
    for (int x = plan.first; x < plan.last; ++x) {
        const double su = m.a * (x + 0.5) + m.tx - 0.5;
        // One unusable column drops the whole draw, since the map is the same for all of them.
        if (!(std::abs(su) < kMaxTexel)) {
            return false;
        }
        const std::int64_t u = std::llround(su * kFixedOne);
        const int x0 = 4 * sampler.ClampX(u >> 16);
        const int x1 = 4 * sampler.ClampX((u >> 16) + 1);
        detail::ColumnTap& tap = scratch.taps[static_cast<std::size_t>(x - plan.first)];
        tap.Set(x0, x1, static_cast<std::uint32_t>((u >> 8) & 0xff));
        aligned = aligned && tap.fx == 0;
        lowest = std::min(lowest, x0);
        highest = std::max(highest, x1);
    }
    // A one-to-one image whose columns follow each other can be blended straight from its rows.
    plan.direct = aligned && !job.tinted &&
                  scratch.taps.back().x0 - scratch.taps[0].x0 == 4 * static_cast<int>(columns - 1);
    plan.lowest = lowest;
    plan.texels = (highest - lowest) / 4 + 1;
    // Shrunk far, an image has many texels per pixel: filtering each footprint is cheaper.
    plan.separable = plan.texels <= 2 * static_cast<int>(columns) + 2;
    // With 100 columns this path is taken up to 202 texels. The taps are rebased because the
    // lerped row begins at lowest; on the other path they stay offsets into the full source row.
    if (plan.separable) {
        for (detail::ColumnTap& tap : scratch.taps) {
            tap.x0 -= lowest;
            tap.x1 -= lowest;
        }
        // One spare texel: the filter reads a tap's second texel even when its weight is zero.
        scratch.blended.assign(static_cast<std::size_t>(plan.texels) + 1, 0u);
    }
    scratch.span.resize(columns);
    return true;
}

// One row's span [x0, x1) of an upright draw: lerped vertically, then filtered across.
void DrawUprightRow(media::Image& target, const TextureJob& job, const UprightColumns& plan,
                    Scratch& scratch, int y, int x0, int x1) {
    const Affine2D& m = job.targetToTexel;
    const Sampler& sampler = job.sampler;
    // Taps exist only for the planned columns, so the span is held to them before scratch.taps is
    // indexed.
    x0 = std::max(x0, plan.first);
    x1 = std::min(x1, plan.last);
    // Without rotation or shear the texel row depends on y alone, so one value serves the whole
    // span.
    const double sv = m.d * (y + 0.5) + m.ty - 0.5;
    if (x0 >= x1 || !(std::abs(sv) < kMaxTexel)) {
        return;
    }
    const std::int64_t v = std::llround(sv * kFixedOne);
    const std::uint8_t* row0 = sampler.Row(v >> 16);
    const std::uint8_t* row1 = sampler.Row((v >> 16) + 1);
    const auto fy = static_cast<std::uint32_t>((v >> 8) & 0xff);
    std::uint8_t* dst = RowStart(target, y) + 4 * x0;
    const int n = x1 - x0;
    const detail::ColumnTap* taps = scratch.taps.data() + (x0 - plan.first);
    // Texels that land exactly on pixels need no filtering. Rebased taps get lowest added back
    // here; absolute taps already include it.
    if (plan.direct && fy == 0) {
        detail::BlendSpan(dst, row0 + taps[0].x0 + (plan.separable ? plan.lowest : 0), n);
        return;
    }
    std::uint32_t* out = scratch.span.data();
    if (plan.separable) {
        std::uint32_t* blended = scratch.blended.data();
        // At weight zero the second row contributes nothing, so a copy replaces the lerp.
        if (fy == 0) {
            std::memcpy(blended, row0 + plan.lowest, static_cast<std::size_t>(plan.texels) * 4);
        } else {
            detail::LerpRows(row0 + plan.lowest, row1 + plan.lowest, fy, blended, plan.texels);
        }
        detail::FilterAcross(reinterpret_cast<const std::uint8_t*>(blended), taps, out, n);
    } else {
        // Each pixel filters its own 2 by 2 footprint, reading only the texels it needs from the
        // wide source row.
        for (int i = 0; i < n; ++i) {
            const detail::ColumnTap& t = taps[i];
            out[i] = Bilinear(Load(row0 + t.x0), Load(row0 + t.x1), Load(row1 + t.x0),
                              Load(row1 + t.x1), t.fx, fy);
        }
    }
    Composite(job, dst, out, n);
}

// Draws a polygon of an image whose map neither rotates nor shears: every row samples the same
// columns, so the horizontal taps are worked out once per draw, and each row is lerped
// vertically once over the texels it needs before being filtered across.
void DrawUpright(media::Image& target, const PixelBox& clip, const PointD* polygon, int count,
                 const TextureJob& job) {
    Scratch& scratch = ThreadScratch();
    UprightColumns plan;
    // Planning has to succeed first: it fills the taps and sizes the span buffer that each row
    // then uses.
    if (!PlanColumns(clip, polygon, count, job, scratch, plan)) {
        return;
    }
    detail::ScanConvex(polygon, count, clip, [&](int y, int x0, int x1) {
        DrawUprightRow(target, job, plan, scratch, y, x0, x1);
    });
}

// Keeps the part of a polygon on one side of an axis-aligned line (Sutherland-Hodgman).
int ClipPolygon(const PointD* in, int count, PointD* out, bool alongX, double limit,
                bool keepAbove) {
    // Cutting the unit square at x <= 0.25 writes (0, 0), then (0.25, 0) where the top edge
    // leaves, then (0.25, 1) where the bottom edge returns, then (0, 1). A convex input gains at
    // most one corner.
    int written = 0;
    const auto inside = [&](const PointD& p) {
        const double value = alongX ? p.x : p.y;
        return keepAbove ? value >= limit : value <= limit;
    };
    for (int i = 0; i < count; ++i) {
        const PointD& p = in[i];
        const PointD& q = in[(i + 1) % count];
        const bool pIn = inside(p);
        const bool qIn = inside(q);
        if (pIn) {
            out[written++] = p;
        }
        if (pIn != qIn) {
            // The two ends lie on different sides of the limit, so their values differ and the
            // division is not by zero.
            const double pv = alongX ? p.x : p.y;
            const double qv = alongX ? q.x : q.y;
            const double t = (limit - pv) / (qv - pv);
            out[written++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
        }
    }
    return written;
}

// In a parallelogram both pairs of opposite corners have the same sum. Within a thousandth of a
// pixel, one affine map then fits all four corners.
bool IsParallelogram(const Quad& q) {
    constexpr float kTolerance = 1e-3f;
    return std::abs(q.topLeft.x + q.bottomRight.x - q.topRight.x - q.bottomLeft.x) < kTolerance &&
           std::abs(q.topLeft.y + q.bottomRight.y - q.topRight.y - q.bottomLeft.y) < kTolerance;
}

// The direction, from the image centre, in which a radial fill starts.
PointD RadialStart(FillOrigin origin) {
    switch (origin) {
    case FillOrigin::Bottom:
        // Unit-square y points down, so the bottom is positive.
        return {0.0, 1.0};
    case FillOrigin::Right:
        return {1.0, 0.0};
    case FillOrigin::Top:
        return {0.0, -1.0};
    case FillOrigin::Left:
        return {-1.0, 0.0};
    }
    return {0.0, 1.0};
}

constexpr PointD kUnitSquare[] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
// The halves share the diagonal from (0, 0) to (1, 1), matching the split from topLeft to
// bottomRight in target space.
constexpr PointD kUpperTriangle[] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}};
constexpr PointD kLowerTriangle[] = {{0.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};

// Here u follows the top edge and v the right edge, so (1, 1) lands on topLeft + (topRight -
// topLeft) + (bottomRight - topRight), which is bottomRight.
Affine2D UpperTriangleMap(const Quad& q) {
    return {static_cast<double>(q.topRight.x) - q.topLeft.x,
            static_cast<double>(q.topRight.y) - q.topLeft.y,
            static_cast<double>(q.bottomRight.x) - q.topRight.x,
            static_cast<double>(q.bottomRight.y) - q.topRight.y,
            q.topLeft.x,
            q.topLeft.y};
}

// Here u follows the bottom edge and v the left edge. Like the upper map it sends (0, 0) to
// topLeft and (1, 1) to bottomRight, so the picture's halves meet without a jump along the
// diagonal.
Affine2D LowerTriangleMap(const Quad& q) {
    return {static_cast<double>(q.bottomRight.x) - q.bottomLeft.x,
            static_cast<double>(q.bottomRight.y) - q.bottomLeft.y,
            static_cast<double>(q.bottomLeft.x) - q.topLeft.x,
            static_cast<double>(q.bottomLeft.y) - q.topLeft.y,
            q.topLeft.x,
            q.topLeft.y};
}

// Crops the unit polygon `points` (`count` corners, room for 16) to the part a linear fill of
// `amount` shows; answers how many corners are left.
int CropToFill(PointD* points, int count, const ImageFill& fill, float amount) {
    // A second buffer is needed because one edge can yield two corners, which in place would
    // overwrite a corner not yet read.
    PointD cropped[16];
    const bool alongX = fill.method == FillMethod::Horizontal;
    // The far side is x = 1 or y = 1. An amount of 0.3 from the right keeps x >= 0.7, and from the
    // left x <= 0.3.
    const bool fromFar = alongX ? fill.origin == FillOrigin::Right : fill.origin != FillOrigin::Top;
    const double limit = fromFar ? 1.0 - amount : amount;
    const int visible = ClipPolygon(points, count, cropped, alongX, limit, fromFar);
    std::copy(cropped, cropped + visible, points);
    return visible;
}

// Reads the texels of `sourceRect` in `source`, clamped to its edges.
Sampler SamplerOf(const media::Image& source, const Rect& sourceRect) {
    Sampler sampler;
    sampler.pixels = source.rgba.data();
    sampler.stride = static_cast<std::ptrdiff_t>(source.width) * 4;
    // Texels touched only in part are included: edges at 2.5 and 4.5 give the range 2 to 4.
    // Clamping the upper bound against the lower one leaves at least one texel to read.
    sampler.loX = ClampToInt(std::floor(sourceRect.Left()), 0, source.width - 1);
    sampler.hiX = ClampToInt(std::ceil(sourceRect.Right()) - 1.0, sampler.loX, source.width - 1);
    sampler.loY = ClampToInt(std::floor(sourceRect.Top()), 0, source.height - 1);
    sampler.hiY = ClampToInt(std::ceil(sourceRect.Bottom()) - 1.0, sampler.loY, source.height - 1);
    return sampler;
}

// The part of a full turn a radial fill of `amount` (below 1) shows.
RadialCover RadialCoverOf(const ImageFill& fill, float amount) {
    RadialCover radial;
    const PointD start = RadialStart(fill.origin);
    radial.sx = start.x;
    radial.sy = start.y;
    // With y pointing down, a positive angle from x towards y turns clockwise on screen.
    radial.sign = fill.clockwise ? 1.0 : -1.0;
    // The end direction is the start turned by the sweep. A clockwise quarter from Bottom turns
    // (0, 1) into (-1, 0), so the lower-left quarter shows.
    const double sweep = amount * 2.0 * std::numbers::pi;
    const double s = std::sin(sweep) * radial.sign;
    const double co = std::cos(sweep);
    radial.ex = radial.sx * co - radial.sy * s;
    radial.ey = radial.sx * s + radial.sy * co;
    radial.wide = sweep > std::numbers::pi;
    return radial;
}

} // namespace

Painter::Painter(media::Image& target) : target_(target) {
    ResetClip();
}

namespace {

// The whole target, or nothing when its pixel data does not match its size.
PixelBox TargetBox(const media::Image& target) {
    // The empty box stops clipped draws from forming row pointers over pixel data that is too
    // short. The width is widened before multiplying, so a large image does not overflow int.
    if (target.Empty() ||
        target.rgba.size() < static_cast<std::size_t>(target.width) * target.height * 4) {
        return {};
    }
    return {0, 0, target.width, target.height};
}

} // namespace

void Painter::SetClip(const Rect& clip) {
    // This replaces the previous clip instead of narrowing it. All four edges are rounded by the
    // same rule, so clips sharing an edge neither overlap nor leave a gap.
    const PixelBox requested{FirstPixelFrom(clip.Left()), FirstPixelFrom(clip.Top()),
                             FirstPixelFrom(clip.Right()), FirstPixelFrom(clip.Bottom())};
    clip_ = PixelBox::Intersect(requested, TargetBox(target_));
}

void Painter::ResetClip() {
    clip_ = TargetBox(target_);
}

Rect Painter::Clip() const {
    if (clip_.Empty()) {
        return {};
    }
    return {static_cast<float>(clip_.x0), static_cast<float>(clip_.y0),
            static_cast<float>(clip_.x1 - clip_.x0), static_cast<float>(clip_.y1 - clip_.y0)};
}

// Overwrites the whole target, alpha included: it neither blends nor heeds the clip.
void Painter::Clear(Color color) {
    if (TargetBox(target_).Empty()) {
        return;
    }
    const std::uint32_t packed = Pack(color.ToRgba8());
    std::uint8_t* p = target_.rgba.data();
    const std::size_t pixels = static_cast<std::size_t>(target_.width) * target_.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        Store(p + 4 * i, packed);
    }
}

void Painter::FillRect(const Rect& rect, Color color) {
    const PointD corners[] = {{rect.Left(), rect.Top()},
                              {rect.Right(), rect.Top()},
                              {rect.Right(), rect.Bottom()},
                              {rect.Left(), rect.Bottom()}};
    FillPolygon(corners, 4, color);
}

// Carrying the corners through the map lets a rotated or sheared rectangle be filled as an
// ordinary polygon.
void Painter::FillQuad(const Affine2D& unitToTarget, Color color) {
    PointD corners[4];
    for (int i = 0; i < 4; ++i) {
        const PointD& u = kUnitSquare[i];
        corners[i] = {unitToTarget.a * u.x + unitToTarget.c * u.y + unitToTarget.tx,
                      unitToTarget.b * u.x + unitToTarget.d * u.y + unitToTarget.ty};
    }
    FillPolygon(corners, 4, color);
}

void Painter::FillQuad(const Quad& q, Color color) {
    // Two triangles meeting on the diagonal tile exactly, convex or not.
    const PointD upper[] = {{q.topLeft.x, q.topLeft.y},
                            {q.topRight.x, q.topRight.y},
                            {q.bottomRight.x, q.bottomRight.y}};
    const PointD lower[] = {{q.topLeft.x, q.topLeft.y},
                            {q.bottomRight.x, q.bottomRight.y},
                            {q.bottomLeft.x, q.bottomLeft.y}};
    FillPolygon(upper, 3, color);
    FillPolygon(lower, 3, color);
}

// The points must form a convex polygon, as the scan expects. Alpha sits in the top byte of the
// packed colour, and zero alpha ends the draw before any scanning.
void Painter::FillPolygon(const PointD* points, int count, Color color) {
    const std::uint32_t packed = Pack(color.ToRgba8());
    if ((packed >> 24) == 0) {
        return;
    }
    detail::ScanConvex(points, count, clip_, [&](int y, int x0, int x1) {
        detail::BlendSolidSpan(RowStart(target_, y) + 4 * x0, x1 - x0, packed);
    });
}

void Painter::DrawImage(const media::Image& source, const Rect& destination, Color tint,
                        const ImageFill& fill) {
    DrawImage(source, Affine2D::FromRect(destination), tint, fill);
}

void Painter::DrawImage(const media::Image& source, const Affine2D& unitToTarget, Color tint,
                        const ImageFill& fill) {
    const Rect whole{0.0f, 0.0f, static_cast<float>(source.width),
                     static_cast<float>(source.height)};
    DrawImageRegion(source, whole, unitToTarget, tint, fill);
}

void Painter::DrawImage(const media::Image& source, const Quad& corners, Color tint,
                        const ImageFill& fill) {
    const Rect whole{0.0f, 0.0f, static_cast<float>(source.width),
                     static_cast<float>(source.height)};
    DrawImageRegion(source, whole, corners, tint, fill);
}

void Painter::DrawImageRegion(const media::Image& source, const Rect& sourceRect,
                              const Affine2D& unitToTarget, Color tint, const ImageFill& fill) {
    // No target corners are passed, so they are derived from the map.
    DrawTexturedPolygon(source, sourceRect, kUnitSquare, nullptr, 4, unitToTarget, tint, fill);
}

void Painter::DrawImageRegion(const media::Image& source, const Rect& sourceRect,
                              const Quad& corners, Color tint, const ImageFill& fill) {
    // Drawn whole, an axis-aligned quad can still reach the faster upright path.
    if (IsParallelogram(corners)) {
        const Affine2D map =
            Affine2D::FromCorners(corners.topLeft, corners.topRight, corners.bottomLeft);
        DrawTexturedPolygon(source, sourceRect, kUnitSquare, nullptr, 4, map, tint, fill);
        return;
    }
    // Each triangle gets its own affine map, as a GPU interpolates a two-triangle quad.
    const PointD tl{corners.topLeft.x, corners.topLeft.y};
    const PointD tr{corners.topRight.x, corners.topRight.y};
    const PointD br{corners.bottomRight.x, corners.bottomRight.y};
    const PointD bl{corners.bottomLeft.x, corners.bottomLeft.y};
    // The exact corners go along with the maps, so both triangles use identical coordinates on
    // their shared diagonal and rounding in the maps cannot open a seam.
    const PointD upper[] = {tl, tr, br};
    const PointD lower[] = {tl, br, bl};
    DrawTexturedPolygon(source, sourceRect, kUpperTriangle, upper, 3, UpperTriangleMap(corners),
                        tint, fill);
    DrawTexturedPolygon(source, sourceRect, kLowerTriangle, lower, 3, LowerTriangleMap(corners),
                        tint, fill);
}

// All image draws end here. unitPolygon is the part of the picture to show, in unit space;
// targetPolygon is the same polygon in pixels, or null to derive it, and unitToTarget must carry
// one onto the other. Callers pass 3 or 4 corners, which leaves the 16-point buffers room for the
// one a crop can add.
void Painter::DrawTexturedPolygon(const media::Image& source, const Rect& sourceRect,
                                  const PointD* unitPolygon, const PointD* targetPolygon, int count,
                                  const Affine2D& unitToTarget, Color tint, const ImageFill& fill) {
    if (source.Empty() || sourceRect.Empty() || clip_.Empty() ||
        source.rgba.size() < static_cast<std::size_t>(source.width) * source.height * 4) {
        return;
    }
    const auto tint8 = tint.ToRgba8();
    if (tint8[3] == 0) {
        return;
    }
    float amount = 1.0f;
    if (fill.method != FillMethod::None) {
        // NaN fails this comparison and draws nothing, as zero does.
        if (!(fill.amount > 0.0f)) {
            return;
        }
        amount = std::min(fill.amount, 1.0f);
    }

    // The visible part of the unit square: a linear fill is a crop in unit space.
    PointD bufferA[16];
    std::copy(unitPolygon, unitPolygon + count, bufferA);
    const bool cropped =
        (fill.method == FillMethod::Horizontal || fill.method == FillMethod::Vertical) &&
        amount < 1.0f;
    const int visible = cropped ? CropToFill(bufferA, count, fill, amount) : count;
    // Fewer than three corners enclose no area.
    if (cropped && visible < 3) {
        return;
    }

    // Sampling runs from target pixels back to the picture, so a map collapsed to a line or a
    // point, having no inverse, draws nothing.
    const std::optional<Affine2D> targetToUnit = unitToTarget.Inverse();
    if (!targetToUnit) {
        return;
    }
    PointD polygon[16];
    // Supplied corners describe the uncropped polygon only; after a crop the new corners have to
    // go through the map.
    if (targetPolygon != nullptr && !cropped) {
        std::copy(targetPolygon, targetPolygon + count, polygon);
    } else {
        for (int i = 0; i < visible; ++i) {
            const PointD& u = bufferA[i];
            polygon[i] = {unitToTarget.a * u.x + unitToTarget.c * u.y + unitToTarget.tx,
                          unitToTarget.b * u.x + unitToTarget.d * u.y + unitToTarget.ty};
        }
    }

    // Chains pixel to unit square to texel: a region 64 texels wide drawn across 128 pixels
    // advances 0.5 texel per pixel.
    const Affine2D unitToTexel{sourceRect.width,  0.0,          0.0,
                               sourceRect.height, sourceRect.x, sourceRect.y};
    const Affine2D m = unitToTexel * *targetToUnit;

    TextureJob job;
    job.targetToTexel = m;
    job.targetToUnit = *targetToUnit;
    job.sampler = SamplerOf(source, sourceRect);
    for (int i = 0; i < 4; ++i) {
        job.tint[i] = tint8[static_cast<std::size_t>(i)];
    }
    job.tinted = tint8[0] != 255 || tint8[1] != 255 || tint8[2] != 255 || tint8[3] != 255;

    // Declared outside the branch because job.radial points at it until the draw below has
    // finished.
    RadialCover radial;
    if (fill.method == FillMethod::Radial360 && amount < 1.0f) {
        radial = RadialCoverOf(fill, amount);
        job.radial = &radial;
    }

    // With both cross terms zero, a column's texels do not depend on the row; mirrored images
    // qualify too. Partial radial fills take the general path because only SampleGeneralSpan tests
    // the cover.
    if (job.radial == nullptr && m.b == 0.0 && m.c == 0.0) {
        DrawUpright(target_, clip_, polygon, visible, job);
    } else {
        DrawGeneral(target_, clip_, polygon, visible, job);
    }
}

// Paints one colour through a coverage bitmap whose top-left pixel goes to (x, y), which may lie
// outside the clip.
void Painter::DrawMask(const AlphaMask& mask, int x, int y, Color color) {
    if (mask.Empty() || mask.coverage.size() < static_cast<std::size_t>(mask.width) * mask.height) {
        return;
    }
    const auto c = color.ToRgba8();
    if (c[3] == 0) {
        return;
    }
    const PixelBox box = PixelBox::Intersect(clip_, {x, y, x + mask.width, y + mask.height});
    if (box.Empty()) {
        return;
    }
    const std::uint32_t rgb = Pack(c[0], c[1], c[2], 0);
    const std::uint32_t alpha = c[3];
    const int n = box.x1 - box.x0;
    std::vector<std::uint32_t>& span = ThreadScratch().span;
    span.resize(static_cast<std::size_t>(n));
    for (int py = box.y0; py < box.y1; ++py) {
        // Skips the rows and columns that were clipped off: a mask at x = 10 under a clip starting
        // at 13 begins reading at its column 3.
        const std::uint8_t* cov =
            mask.coverage.data() + static_cast<std::size_t>(py - y) * mask.width + (box.x0 - x);
        // Coverage goes into the alpha byte alone and the colour stays unscaled. An opaque colour
        // can use it as it is; otherwise the two multiply, so coverage 128 with alpha 128 gives
        // about 64.
        if (alpha == 255) {
            for (int i = 0; i < n; ++i) {
                span[static_cast<std::size_t>(i)] = rgb | (std::uint32_t{cov[i]} << 24);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                span[static_cast<std::size_t>(i)] = rgb | (detail::Mul255(cov[i], alpha) << 24);
            }
        }
        detail::BlendSpan(RowStart(target_, py) + 4 * box.x0,
                          reinterpret_cast<const std::uint8_t*>(span.data()), n);
    }
}

} // namespace ui
