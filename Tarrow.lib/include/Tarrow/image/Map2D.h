// A rectangular grid of typed values in CPU memory with a wrap mode for reads outside it; the
// engine's float images Image1, Image3 and Image4 are its instances.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/TMutex.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/WrapMode.h>
#include <Tarrow/math/Rect2D.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace Tarrow {

/**
 Values are stored row after row without padding; the value at (x, y) is element y * width + x,
 and row 0 is the top row of an image loaded from a file. The changed flag is set by every
 operation that changes the size or the values; its consumers clear it. The mutex is for callers
 that share one map between threads; no operation here takes it.
*/
template <class Storage, class Compute = Storage>
class Map2D : public ReferenceCountedObject {
public:
    using StorageType = Storage;
    using ComputeType = Compute;

    ~Map2D() override = default;

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    WrapMode wrapMode() const { return m_wrapMode; }
    void setWrapMode(WrapMode mode) { m_wrapMode = mode; }
    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    TMutex& mutex() const { return m_mutex; }
    /** What ZERO reads return: all zeros. */
    const Storage& zero() const { return m_zero; }

    /** The values, row after row. */
    Storage* data() { return m_data.data(); }
    const Storage* data() const { return m_data.data(); }

    /**
     The value at (x, y), or, outside the map, what the wrap mode stands in with: the nearest edge
     value (CLAMP), the value modulo the size (TILE), zero() (ZERO), a failed assertion (ERROR; a
     default value when the failure hook lets the program go on), or a default value (IGNORE).
     Every read of a 0 x 0 map lies outside it.
    */
    const Storage& get(int x, int y, WrapMode mode) const {
        if (uint32_t(x) < m_width && uint32_t(y) < m_height) [[likely]] {
            return m_data[size_t(y) * m_width + size_t(x)];
        }
        return outsideValue(x, y, mode);
    }

    const Storage& get(int x, int y) const { return get(x, y, m_wrapMode); }

    /**
     Writes a value inside the map. A position outside fails an always-assertion; when the failure
     hook lets the program go on, nothing is written.
    */
    void set(int x, int y, const Storage& value) {
        const bool inside = uint32_t(x) < m_width && uint32_t(y) < m_height;
        alwaysAssert(inside, "Map2D::set(): position outside the map");
        if (!inside) {
            return;
        }
        m_data[size_t(y) * m_width + size_t(x)] = value;
        m_changed = true;
    }

    /**
     Keeps the part of the map from (x, y) that is width wide and height high. A part that reaches
     outside the map fails an always-assertion; when the failure hook lets the program go on, the
     map stays as it was.
    */
    virtual void crop(int newX, int newY, int newW, int newH) {
        // In 64 bits: the sums of two ints cannot overflow.
        const bool fitsAcross = int64_t(newX) + int64_t(newW) <= int64_t(m_width);
        const bool fitsDown = int64_t(newY) + int64_t(newH) <= int64_t(m_height);
        const bool originInside = newX >= 0 && newY >= 0;
        const bool sizeValid = newW >= 0 && newH >= 0;
        alwaysAssert(fitsAcross, "Cannot grow when cropping");
        alwaysAssert(fitsDown, "Cannot grow when cropping");
        alwaysAssert(originInside, "Origin out of bounds.");
        alwaysAssert(sizeValid, "Map2D::crop(): negative size");
        if (!(fitsAcross && fitsDown && originInside && sizeValid)) {
            return;
        }
        // In place from the front: a destination never lies behind its source.
        for (int row = 0; row < newH; ++row) {
            for (int column = 0; column < newW; ++column) {
                m_data[size_t(row) * size_t(newW) + size_t(column)] =
                    m_data[size_t(newY + row) * m_width + size_t(newX + column)];
            }
        }
        resize(uint32_t(newW), uint32_t(newH));
    }

    /**
     Keeps the whole pixels the rectangle covers: each corner is rounded to the nearest pixel edge.
     An empty rectangle (or one with any NaN corner) leaves an empty map.
    */
    virtual void crop(const Rect2D& rect) {
        if (std::isnan(rect.x0()) || std::isnan(rect.y0()) || std::isnan(rect.x1()) || std::isnan(rect.y1())) {
            crop(0, 0, 0, 0);
            return;
        }
        const int x0 = pixelEdge(rect.x0());
        const int y0 = pixelEdge(rect.y0());
        crop(x0, y0, pixelEdge(rect.x1()) - x0, pixelEdge(rect.y1()) - y0);
    }

    virtual void flipVertical() {
        for (uint32_t y = 0; y < m_height / 2; ++y) {
            Storage* top = data() + size_t(y) * m_width;
            Storage* bottom = data() + size_t(m_height - 1 - y) * m_width;
            std::swap_ranges(top, top + m_width, bottom);
        }
        m_changed = true;
    }

    virtual void flipHorizontal() {
        if (m_width > 1) {
            for (uint32_t y = 0; y < m_height; ++y) {
                Storage* row = data() + size_t(y) * m_width;
                std::reverse(row, row + m_width);
            }
        }
        m_changed = true;
    }

protected:
    Map2D(uint32_t width, uint32_t height, WrapMode wrapMode) : m_zero(), m_wrapMode(wrapMode) {
        resize(width, height);
    }

    /** Sets the size; existing values move with the flat array, new ones are default values. */
    void resize(uint32_t newWidth, uint32_t newHeight) {
        if (newWidth == m_width && newHeight == m_height) {
            return;
        }
        m_width = newWidth;
        m_height = newHeight;
        m_data.resize(size_t(newWidth) * size_t(newHeight), true);
        m_changed = true;
    }

    /** Sets every value. */
    void fill(const Storage& value) {
        std::fill(m_data.begin(), m_data.end(), value);
        m_changed = true;
    }

private:
    // Rounds half up; values far outside any map are clamped first so that the conversion is
    // defined, and then fail the crop's range checks.
    static int pixelEdge(float coordinate) {
        constexpr float limit = 536870912.0f;
        return int(std::clamp(coordinate + 0.5f, -limit, limit));
    }

    const Storage& outsideValue(int x, int y, WrapMode mode) const {
        static const Storage defaultValue{};
        if (mode == WrapMode::ERROR) {
            // Every read of an empty map lies outside it, and fails like any other.
            alwaysAssert(((uint32_t)x < m_width) && ((uint32_t)y < m_height),
                         "Index out of bounds: (" + std::to_string(x) + ", " + std::to_string(y) +
                             "), w = " + std::to_string(m_width) + ", h = " + std::to_string(m_height));
            return defaultValue;
        }
        if (m_width == 0 || m_height == 0) {
            // Nothing to clamp or tile to.
            return mode == WrapMode::ZERO ? m_zero : defaultValue;
        }
        switch (mode) {
        case WrapMode::CLAMP:
            return get(std::clamp(x, 0, int(m_width) - 1), std::clamp(y, 0, int(m_height) - 1), WrapMode::CLAMP);
        case WrapMode::TILE: {
            const int w = int(m_width);
            const int h = int(m_height);
            return get((w + x % w) % w, (h + y % h) % h, WrapMode::CLAMP);
        }
        case WrapMode::ZERO: return m_zero;
        case WrapMode::IGNORE:
        default: return defaultValue;
        }
    }

    Storage m_zero;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    WrapMode m_wrapMode;
    bool m_changed = true;
    Array<Storage> m_data;
    mutable TMutex m_mutex;
};

} // namespace Tarrow
