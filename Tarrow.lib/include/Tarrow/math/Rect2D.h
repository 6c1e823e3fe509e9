// Axis-aligned rectangle in pixels: viewports, GUI layout and skin rectangles.
#pragma once

#include <Tarrow/math/Vector2.h>

namespace Tarrow {

class Any;

class Rect2D {
public:
    /** The empty rectangle. */
    Rect2D();
    /**
     Reads Rect2D::xywh(x, y, w, h) or Rect2D::xyxy(x0, y0, x1, y1); Rect2D::empty() and
     AABox2D::empty() (any arguments) give the empty rectangle.
    */
    explicit Rect2D(const Any& any);

    /** All four coordinates NaN. */
    static const Rect2D& empty();
    /** A negative width or height flips the corners. */
    static Rect2D xywh(float x, float y, float width, float height);
    static Rect2D xywh(const Vector2& position, const Vector2& size) { return xywh(position.x, position.y, size.x, size.y); }
    static Rect2D xyxy(float x0, float y0, float x1, float y1);
    static Rect2D xyxy(const Vector2& corner0, const Vector2& corner1) {
        return xyxy(corner0.x, corner0.y, corner1.x, corner1.y);
    }

    const Vector2& min() const { return m_min; }
    const Vector2& max() const { return m_max; }
    float x0() const { return m_min.x; }
    float y0() const { return m_min.y; }
    float x1() const { return m_max.x; }
    float y1() const { return m_max.y; }

    bool isEmpty() const;
    /** 0 for the empty rectangle. */
    float width() const;
    float height() const;
    Vector2 extent() const { return Vector2(width(), height()); }
    Vector2 center() const { return (m_min + m_max) * 0.5f; }

    /** Shrunk by d on every side (grown for a negative d); a shrink past the centre swaps the corners back. */
    Rect2D border(float d) const;
    /** The overlap, or the empty rectangle when they do not overlap (rectangles that only touch do not). */
    Rect2D intersect(const Rect2D& other) const;
    /** Whether the point lies inside or on the edge. */
    bool contains(const Vector2& point) const {
        return point.x >= m_min.x && point.y >= m_min.y && point.x <= m_max.x && point.y <= m_max.y;
    }

    /** Exact corners; two empty rectangles are equal. */
    bool operator==(const Rect2D& other) const;
    bool operator!=(const Rect2D& other) const { return !(*this == other); }

private:
    Vector2 m_min;
    Vector2 m_max;
};

} // namespace Tarrow
