// AABox: merging, corners, bounding spheres, the text form and the frame transform.
#include <Tarrow/math/AABox.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Sphere.h>

#include <cmath>
#include <limits>

namespace Tarrow {

// Both corners start as NaN; empty() returns a box in this default state.
AABox::AABox() : m_low(Vector3::nan()), m_high(Vector3::nan()) {}

// A function-local static built on the first call and shared by reference, so callers may compare
// against it or copy it.
const AABox& AABox::empty() {
    static const AABox value;
    return value;
}

// Spans minus infinity to plus infinity on every axis; toAny writes any non-finite box as
// "AABox::inf".
const AABox& AABox::inf() {
    static const AABox value(-Vector3::inf(), Vector3::inf());
    return value;
}

// The first point into an empty box sets both corners to it, giving a zero-size box. Later points
// widen each coordinate separately: merging (1,2,3) and then (0,5,3) gives low (0,2,3) and high
// (1,5,3).
void AABox::merge(const Vector3& point) {
    if (isEmpty()) {
        m_low = point;
        m_high = point;
        return;
    }
    // fmin and fmax ignore a NaN argument, which leaves that coordinate unchanged.
    m_low = m_low.min(point);
    m_high = m_high.max(point);
}

// An empty other leaves this box as it is, and merging into an empty box copies the other box
// whole.
void AABox::merge(const AABox& other) {
    if (isEmpty()) {
        *this = other;
    } else if (!other.isEmpty()) {
        m_low = m_low.min(other.m_low);
        m_high = m_high.max(other.m_high);
    }
}

// An oriented box adds the aligned bounds of its eight corners, not the box itself.
void AABox::merge(const Box& box) {
    AABox boxBounds;
    box.bounds(boxBounds);
    merge(boxBounds);
}

// Corners 0 to 3 lie on the high-z face and 4 to 7 on the low-z face, going low x low y, high x
// low y, high x high y, low x high y. This differs from Box::corner's bit numbering. An index
// outside 0 to 7 returns the zero vector.
Vector3 AABox::corner(int i) const {
    switch (i) {
    case 0: return Vector3(m_low.x, m_low.y, m_high.z);
    case 1: return Vector3(m_high.x, m_low.y, m_high.z);
    case 2: return Vector3(m_high.x, m_high.y, m_high.z);
    case 3: return Vector3(m_low.x, m_high.y, m_high.z);
    case 4: return Vector3(m_low.x, m_low.y, m_low.z);
    case 5: return Vector3(m_high.x, m_low.y, m_low.z);
    case 6: return Vector3(m_high.x, m_high.y, m_low.z);
    case 7: return Vector3(m_low.x, m_high.y, m_low.z);
    default: return Vector3::zero();
    }
}

// The centre is the midpoint of the corners and the radius is half the diagonal. For example, low
// (0,0,0) and high (2,2,1) give a diagonal of 3 and a radius of 1.5.
Sphere AABox::boundingSphere() const {
    const float radius = isEmpty() ? 0.0f : (m_high - m_low).length() / 2.0f;
    return Sphere((m_low + m_high) / 2.0f, radius);
}

// Empty is tested before infinite. A point-sized box writes one vector, which Box(Any) reads back
// as that point.
Any AABox::toAny() const {
    if (isEmpty()) {
        return Any(Any::ARRAY, "AABox::empty");
    }
    if (!isFinite()) {
        return Any(Any::ARRAY, "AABox::inf");
    }
    Any result(Any::ARRAY, "AABox");
    if (m_low == m_high) {
        result.append(m_low.toAny());
    } else {
        result.append(m_low.toAny(), m_high.toAny());
    }
    return result;
}

// Empty boxes hold NaN corners, so comparing the corners would never match; any two empty boxes
// are equal, and an empty box never equals a non-empty one.
bool AABox::operator==(const AABox& other) const {
    if (isEmpty() || other.isEmpty()) {
        return isEmpty() && other.isEmpty();
    }
    return m_low == other.m_low && m_high == other.m_high;
}

// The result is oriented, because a rotation can tilt the box off the axes.
Box CoordinateFrame::toWorldSpace(const AABox& box) const {
    return toWorldSpace(Box(box));
}

// Empty and infinite inputs map straight to the shared constants without transforming their NaN or
// infinite corners. A finite box becomes the aligned bounds of its rotated corners.
void CoordinateFrame::toWorldSpace(const AABox& box, AABox& result) const {
    if (box.isEmpty()) {
        result = AABox::empty();
    } else if (box.isFinite()) {
        toWorldSpace(Box(box)).bounds(result);
    } else {
        result = AABox::inf();
    }
}

} // namespace Tarrow
