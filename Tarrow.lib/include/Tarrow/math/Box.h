// Oriented 3-D box: three edge vectors from corner 0 and a centre, with area and volume fixed at construction.
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class AABox;
class Any;
class CoordinateFrame;

class Box {
public:
    /** All zeros. */
    Box() = default;
    /** The axis-aligned box between two points, in either order. */
    Box(const Vector3& a, const Vector3& b);
    /** From the box's corners, unsorted; AABox::inf gives an infinite box centred at the origin. */
    explicit Box(const AABox& box);
    /** The box of two points in the frame's coordinates, placed in world space. */
    Box(const Vector3& a, const Vector3& b, const CoordinateFrame& frame);
    /**
     Reads Box::inf(), Point3(x, y, z), AABox(p) or Box(p), AABox(lo, hi) or Box(lo, hi), and
     Box(lo, hi, frame) with the corners in the frame's coordinates.
    */
    explicit Box(const Any& any);

    void setFromMinMax(const Vector3& low, const Vector3& high);

    float area() const { return m_area; }
    float volume() const { return m_volume; }
    const Vector3& center() const { return m_center; }
    const Vector3& edge(int i) const { return m_edges[i]; }
    /** Infinite when the volume is NaN or infinite. */
    bool isInfinite() const { return !std::isfinite(m_volume); }

    /** centre + (+-e0 +- e1 +- e2) / 2, bit k of i choosing +ek; 7 and above give the all-plus corner. */
    Vector3 corner(int i) const;
    /** The four corners of face f (0-5), counter-clockwise seen from outside; other f writes nothing. */
    void faceCorners(int face, Vector3& v0, Vector3& v1, Vector3& v2, Vector3& v3) const;
    void bounds(AABox& result) const;
    /** Faces and corners count as inside. */
    bool contains(const Vector3& point) const;
    /** Rotation from the normalised edges, translation at the centre. */
    void localFrame(CoordinateFrame& frame) const;

    /** A point on the surface, faces chosen in proportion to their area, and the outward normal there. */
    void randomSurfacePoint(Vector3& point, Vector3& normal) const;
    Vector3 randomInteriorPoint() const;

    /** Box::inf(), the AABox form for an unrotated box, or Box(lo, hi, frame). */
    Any toAny() const;

private:
    friend class CoordinateFrame;

    Vector3 m_edges[3];
    Vector3 m_center;
    float m_area = 0.0f;
    float m_volume = 0.0f;
};

} // namespace Tarrow
