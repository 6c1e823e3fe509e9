// Small procedural-texture kit for the scene baker: 3-vectors, tileable value noise, RGBA images
// written as PNG through FreeImage.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace SponzaBaker {

constexpr double pi = 3.14159265358979323846;

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(double a, double b, double c) : x(a), y(b), z(c) {}
    Vec3 operator+(const Vec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vec3 operator-(const Vec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    double dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    Vec3 cross(const Vec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    Vec3 direction() const {
        const double l = length();
        return l > 0 ? *this * (1.0 / l) : Vec3(0, 1, 0);
    }
};

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
    Colour() = default;
    Colour(double red, double green, double blue, double alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
    Colour operator*(double s) const { return {r * s, g * s, b * s, a}; }
    Colour operator+(const Colour& c) const { return {r + c.r, g + c.g, b + c.b, a}; }
};

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline Colour mix(const Colour& a, const Colour& b, double t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
inline double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

/** A repeatable hash of integer lattice coordinates to [0, 1). */
inline double hash2(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(seed) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h & 0xFFFFFFu) / double(0x1000000);
}

/**
 Value noise on a lattice of period cells in each direction, so a texture sampled over [0, 1)
 with u, v scaled by period tiles without seams.
*/
inline double periodicNoise(double u, double v, int period, int seed) {
    const double x = u * period;
    const double y = v * period;
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    const auto wrap = [period](int i) { return ((i % period) + period) % period; };
    const double a = hash2(wrap(x0), wrap(y0), seed);
    const double b = hash2(wrap(x0 + 1), wrap(y0), seed);
    const double c = hash2(wrap(x0), wrap(y0 + 1), seed);
    const double d = hash2(wrap(x0 + 1), wrap(y0 + 1), seed);
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    return mix(mix(a, b, sx), mix(c, d, sx), sy);
}

/** Fractal sum of periodic noise, about [0, 1]. */
inline double fbm(double u, double v, int basePeriod, int octaves, int seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * periodicNoise(u, v, period, seed + o * 101);
        total += amplitude;
        amplitude *= 0.5;
        period *= 2;
    }
    return sum / total;
}

/** An RGBA image of linear 0..1 values, stored top row first. */
class Image {
public:
    Image(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height) {}
    int width() const { return m_width; }
    int height() const { return m_height; }
    Colour& at(int x, int y) { return m_pixels[size_t(y) * m_width + x]; }
    const Colour& at(int x, int y) const { return m_pixels[size_t(y) * m_width + x]; }

    /** Fills every pixel from f(u, v) at pixel centres, u and v in [0, 1). */
    template <class F>
    void fill(F f) {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                at(x, y) = f((x + 0.5) / m_width, (y + 0.5) / m_height);
            }
        }
    }

    /** Writes 8 bits per channel, with alpha only when asked; throws std::runtime_error on failure. */
    void savePNG(const std::string& path, bool withAlpha) const;

private:
    int m_width;
    int m_height;
    std::vector<Colour> m_pixels;
};

} // namespace SponzaBaker
