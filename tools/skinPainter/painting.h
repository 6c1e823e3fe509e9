// A small anti-aliased painter for the skin: rounded rectangles, rings, soft shadows and strokes,
// composited in premultiplied floating point and written out as 8-bit RGBA.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace skin {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
};

inline Color rgb(int r, int g, int b, double a = 1.0) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
}

inline Color mix(const Color& x, const Color& y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

/** A rectangle in atlas pixels: corner and extent. */
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    Box inset(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    Box moved(double dx, double dy) const { return {x + dx, y + dy, w, h}; }
};

/** A colour that may change from top to bottom of a span of rows. */
struct Paint {
    Color top;
    Color bottom;
    double y0 = 0, y1 = 1;

    static Paint solid(const Color& c) { return {c, c, 0, 1}; }
    static Paint vertical(const Color& top, const Color& bottom, double y0, double y1) { return {top, bottom, y0, y1}; }

    Color at(double y) const {
        const double t = std::clamp((y - y0) / std::max(y1 - y0, 1e-9), 0.0, 1.0);
        return mix(top, bottom, t);
    }
};

class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height * 4, 0.0) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    /** Source-over with a coverage factor. */
    void blend(int x, int y, const Color& c, double coverage) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0) {
            return;
        }
        const double a = c.a * std::min(coverage, 1.0);
        double* p = &m_pixels[(size_t(y) * m_width + x) * 4];
        p[0] = c.r * a + p[0] * (1 - a);
        p[1] = c.g * a + p[1] * (1 - a);
        p[2] = c.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }

    /** Straight-alpha RGBA bytes, top row first. */
    std::vector<uint8_t> rgba8() const {
        std::vector<uint8_t> out(m_pixels.size());
        for (size_t i = 0; i < m_pixels.size(); i += 4) {
            const double a = m_pixels[i + 3];
            const double inverse = a > 0 ? 1.0 / a : 0.0;
            for (int c = 0; c < 3; ++c) {
                out[i + c] = uint8_t(std::lround(std::clamp(m_pixels[i + c] * inverse, 0.0, 1.0) * 255.0));
            }
            out[i + 3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
        }
        return out;
    }

private:
    int m_width;
    int m_height;
    std::vector<double> m_pixels;
};

/** Signed distance from a point to a rounded rectangle (negative inside). */
inline double roundRectDistance(double px, double py, const Box& b, double radius) {
    const double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    const double r = std::min({radius, b.w / 2, b.h / 2});
    const double qx = std::fabs(px - cx) - (b.w / 2 - r);
    const double qy = std::fabs(py - cy) - (b.h / 2 - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

inline double segmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

/** Coverage of a pixel whose centre lies at signed distance d from an edge (one pixel of smoothing). */
inline double coverage(double d) {
    return std::clamp(0.5 - d, 0.0, 1.0);
}

template <class Function>
void forPixels(const Box& area, double margin, Function function) {
    const int x0 = int(std::floor(area.x - margin)), x1 = int(std::ceil(area.x + area.w + margin));
    const int y0 = int(std::floor(area.y - margin)), y1 = int(std::ceil(area.y + area.h + margin));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            function(x, y, x + 0.5, y + 0.5);
        }
    }
}

inline void fillRoundRect(Canvas& canvas, const Box& b, double radius, const Paint& paint) {
    forPixels(b, 1, [&](int x, int y, double px, double py) {
        canvas.blend(x, y, paint.at(py), coverage(roundRectDistance(px, py, b, radius)));
    });
}

/** A ring of the given width just inside the rounded rectangle's edge. */
inline void strokeRoundRect(Canvas& canvas, const Box& b, double radius, double width, const Color& color) {
    forPixels(b, 1, [&](int x, int y, double px, double py) {
        const double d = roundRectDistance(px, py, b, radius);
        canvas.blend(x, y, color, coverage(d) - coverage(d + width));
    });
}

/** A soft shadow around a rounded rectangle, falling off over `spread` pixels, only outside it. */
inline void shadow(Canvas& canvas, const Box& b, double radius, double spread, double alpha) {
    forPixels(b, spread + 1, [&](int x, int y, double px, double py) {
        const double d = roundRectDistance(px, py, b, radius);
        if (d <= -0.5) {
            return;
        }
        const double t = std::max(d, 0.0) / spread;
        const double falloff = t >= 1 ? 0.0 : (1 - t) * (1 - t);
        canvas.blend(x, y, {0, 0, 0, alpha * falloff}, 1.0);
    });
}

/** A polyline with round joints and caps. */
inline void strokePath(Canvas& canvas, const std::vector<std::pair<double, double>>& points, double width,
                       const Color& color) {
    if (points.size() < 2) {
        return;
    }
    double minX = points[0].first, maxX = minX, minY = points[0].second, maxY = minY;
    for (const auto& [px, py] : points) {
        minX = std::min(minX, px), maxX = std::max(maxX, px), minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    forPixels({minX, minY, maxX - minX, maxY - minY}, width + 1, [&](int x, int y, double px, double py) {
        double d = 1e9;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            d = std::min(d, segmentDistance(px, py, points[i].first, points[i].second, points[i + 1].first,
                                             points[i + 1].second));
        }
        canvas.blend(x, y, color, coverage(d - width / 2));
    });
}

} // namespace skin
