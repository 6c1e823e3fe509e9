// Plane: construction, equations, the clamped half-space test and the frame transform.
#include <Tarrow/math/Plane.h>

#include <Tarrow/math/CoordinateFrame.h>

#include <cfloat>
#include <cmath>

namespace Tarrow {

Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c) {
    // The normal follows the right-hand rule on a, b, c, so the points run counterclockwise seen
    // from the side it points to; m_distance makes n·p equal m_distance for every point on the
    // plane.
    const Vector3 cross = (b - a).cross(c - a);
    // No guard for collinear points: the normal and distance become NaN.
    m_normal = cross / cross.length();
    m_distance = m_normal.dot(a);
}

// The given normal need not be unit length; it is normalised before the distance is taken.
Plane::Plane(const Vector3& normal, const Vector3& point) : m_normal(normal / normal.length()) {
    m_distance = m_normal.dot(point);
}

// Reads a x + b y + c z + d = 0. For (0, 2, 0, -4) the length is 2, the normal (0,1,0) and the
// distance 2, which is the plane y = 2.
Plane Plane::fromEquation(float a, float b, float c, float d) {
    const Vector3 n(a, b, c);
    const float length = n.length();
    Plane result;
    result.m_normal = n / length;
    result.m_distance = -d / length;
    return result;
}

namespace {

float clampToFinite(float value) {
    // NaN and -infinity both map to -FLT_MAX; +infinity maps to FLT_MAX.
    if (!(value > -FLT_MAX)) {
        return -FLT_MAX;
    }
    return (value >= FLT_MAX) ? FLT_MAX : value;
}

} // namespace

bool Plane::halfSpaceContainsClamped(const Vector3& point) const {
    const Vector3 clamped(clampToFinite(point.x), clampToFinite(point.y), clampToFinite(point.z));
    // Clamping keeps an infinite coordinate times a zero normal component from making the dot
    // product NaN. Points on the plane count as inside.
    return m_distance <= m_normal.dot(clamped);
}

Plane CoordinateFrame::toWorldSpace(const Plane& plane) const {
    Vector3 normal;
    float d;
    plane.equation(normal, d);
    const Vector3 worldNormal = rotation * normal;
    if (!std::isfinite(d)) {
        return Plane::fromEquation(worldNormal.x, worldNormal.y, worldNormal.z, d);
    }
    // worldNormal * plane.distance() is the plane's point nearest the origin, rotated. Adding
    // translation moves it, and the dot with the unit normal gives the new distance. Example:
    // plane y = 2 with identity rotation and translation (0,3,0) gives the point (0,5,0).
    const Vector3 point = worldNormal * worldNormal.dot(worldNormal * plane.distance() + translation);
    return Plane(worldNormal, point);
}

} // namespace Tarrow
