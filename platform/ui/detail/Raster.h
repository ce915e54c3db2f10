#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui::detail {

// A half-open range of whole pixels: x0 <= x < x1, y0 <= y < y1.
struct PixelBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    static PixelBox Intersect(const PixelBox& p, const PixelBox& q) {
        return {std::max(p.x0, q.x0), std::max(p.y0, q.y0), std::min(p.x1, q.x1),
                std::min(p.y1, q.y1)};
    }
};

struct PointD {
    double x = 0.0;
    double y = 0.0;
};

// The first pixel whose centre is at or beyond the coordinate, saturated to the int range.
inline int FirstPixelFrom(double coordinate) {
    const double v = std::ceil(coordinate - 0.5);
    if (!(v > -1e9)) {
        return -1000000000;
    }
    if (v > 1e9) {
        return 1000000000;
    }
    return static_cast<int>(v);
}

// Calls span(y, x0, x1) for every row of a convex polygon inside the box, x0 < x1. A pixel is
// inside when its centre is, with the left and top edges inclusive; every edge is evaluated
// from its upper end so that two polygons sharing an edge agree on it to the last bit.
template <class SpanFn>
void ScanConvex(const PointD* points, int count, const PixelBox& box, SpanFn&& span) {
    if (count < 3 || box.Empty()) {
        return;
    }
    double minY = points[0].y;
    double maxY = points[0].y;
    double minX = points[0].x;
    double maxX = points[0].x;
    for (int i = 1; i < count; ++i) {
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY)) {
        return;
    }
    const int rowBegin = std::max(box.y0, FirstPixelFrom(minY));
    const int rowEnd = std::min(box.y1, FirstPixelFrom(maxY));
    if (rowBegin >= rowEnd || FirstPixelFrom(maxX) <= box.x0 || FirstPixelFrom(minX) >= box.x1) {
        return;
    }

    struct Edge {
        double x0, y0, slope, y1;
    };
    Edge edges[16];
    int edgeCount = 0;
    for (int i = 0; i < count && edgeCount < 16; ++i) {
        PointD p = points[i];
        PointD q = points[(i + 1) % count];
        if (p.y == q.y) {
            continue;
        }
        if (p.y > q.y) {
            std::swap(p, q);
        }
        edges[edgeCount++] = {p.x, p.y, (q.x - p.x) / (q.y - p.y), q.y};
    }

    for (int y = rowBegin; y < rowEnd; ++y) {
        const double cy = y + 0.5;
        double left = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        for (int e = 0; e < edgeCount; ++e) {
            const Edge& edge = edges[e];
            if (cy >= edge.y0 && cy < edge.y1) {
                const double x = edge.x0 + (cy - edge.y0) * edge.slope;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (!(left < right)) {
            continue;
        }
        const int x0 = std::max(box.x0, FirstPixelFrom(left));
        const int x1 = std::min(box.x1, FirstPixelFrom(right));
        if (x0 < x1) {
            span(y, x0, x1);
        }
    }
}

} // namespace ui::detail
