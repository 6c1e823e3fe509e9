// Box: construction from corners, containment, random points, the text forms and frame transforms.
#include <Tarrow/math/Box.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Tarrow {

namespace {

// A uniform fraction from the C library's generator. Only the low 15 bits are used, so the
// distribution is the same whatever the platform's RAND_MAX.
float randomFraction() {
    // Dividing by 32767 maps 0x7FFF exactly to 1, so the result lies in 0 to 1 inclusive.
    return float(std::rand() & 0x7FFF) * (1.0f / 32767.0f);
}

} // namespace

// The corners may come in any order: each coordinate's min and max are taken first.
Box::Box(const Vector3& a, const Vector3& b) {
    setFromMinMax(a.min(b), a.max(b));
}

// The edges lie along the axes, with lengths equal to the box's extent.
Box::Box(const AABox& box) {
    setFromMinMax(box.low(), box.high());
}

// Builds the aligned box in the frame's object space, then moves it to world space.
Box::Box(const Vector3& a, const Vector3& b, const CoordinateFrame& frame) {
    *this = frame.toWorldSpace(Box(a, b));
}

// m_edges holds full-length edge vectors along x, y and z, and m_center holds the midpoint. An
// infinite edge sets that centre coordinate to 0, because inf plus -inf would be NaN, and makes
// the volume infinite. For extents 1, 2 and 3 the volume is 6 and the area is 2*((3+1)*2+3*1) =
// 22.
void Box::setFromMinMax(const Vector3& low, const Vector3& high) {
    m_center = (low + high) * 0.5f;
    m_edges[0] = Vector3(high.x - low.x, 0.0f, 0.0f);
    m_edges[1] = Vector3(0.0f, high.y - low.y, 0.0f);
    m_edges[2] = Vector3(0.0f, 0.0f, high.z - low.z);
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(m_edges[i].length())) {
            m_center[i] = 0.0f;
            finite = false;
        }
    }
    const float ex = m_edges[0].length();
    const float ey = m_edges[1].length();
    const float ez = m_edges[2].length();
    m_volume = finite ? ex * ey * ez : std::numeric_limits<float>::infinity();
    m_area = 2.0f * ((ez + ex) * ey + ez * ex);
}

// An index outside 0 to 7 is treated as 7. Bits 0, 1 and 2 choose the plus or minus half of edges
// 0, 1 and 2. For the box (0,0,0)-(2,2,2), corner 5 (bits 1 and 4) is (2,0,2).
Vector3 Box::corner(int i) const {
    if (i < 0 || i > 7) {
        i = 7;
    }
    const Vector3 half0 = m_edges[0] * ((i & 1) ? 0.5f : -0.5f);
    const Vector3 half1 = m_edges[1] * ((i & 2) ? 0.5f : -0.5f);
    const Vector3 half2 = m_edges[2] * ((i & 4) ? 0.5f : -0.5f);
    return m_center + (half0 + half1 + half2);
}

// Each row lists one face's four corner indices. An invalid face leaves all four outputs
// untouched.
void Box::faceCorners(int face, Vector3& v0, Vector3& v1, Vector3& v2, Vector3& v3) const {
    static constexpr int corners[6][4] = {{0, 2, 3, 1}, {1, 3, 7, 5}, {6, 4, 5, 7},
                                          {3, 2, 6, 7}, {2, 0, 4, 6}, {1, 5, 4, 0}};
    if (face < 0 || face > 5) {
        return;
    }
    v0 = corner(corners[face][0]);
    v1 = corner(corners[face][1]);
    v2 = corner(corners[face][2]);
    v3 = corner(corners[face][3]);
}

// Starting from empty lets the first corner set both extents.
void Box::bounds(AABox& result) const {
    result = AABox::empty();
    for (int i = 0; i < 8; ++i) {
        result.merge(corner(i));
    }
}

// Offsets are measured from corner 0, the corner with every half edge subtracted. Row k of the
// inverse gives the point's fraction along edge 2-k. The point is inside when all three fractions
// lie in 0 to 1; the negated test also rejects NaN.
bool Box::contains(const Vector3& point) const {
    const Vector3 offset = point - corner(0);
    // Coordinates of the point along the edges; a singular edge matrix uses the adjugate.
    const Matrix3 inverse = Matrix3::fromColumns(m_edges[2], m_edges[1], m_edges[0]).inverse(1e-6f);
    for (int k = 0; k < 3; ++k) {
        const float coordinate = inverse[k].dot(offset);
        if (!(coordinate >= 0.0f && coordinate <= 1.0f)) {
            return false;
        }
    }
    return true;
}

// The axes are the unit edge directions. A zero-length edge gives a NaN column, which toAny
// replaces before using it.
void Box::localFrame(CoordinateFrame& frame) const {
    frame.rotation = Matrix3::fromColumns(m_edges[0] / m_edges[0].length(), m_edges[1] / m_edges[1].length(),
                                          m_edges[2] / m_edges[2].length());
    frame.translation = m_center;
}

// Picks a pair of opposite faces with probability proportional to their area, then picks one face
// of the pair with a coin flip. For edge lengths 1, 2 and 3 the areas are 2, 6 and 3 out of 11, so
// r below 2 picks the faces perpendicular to edge 2. The point lies on that face at uniform
// offsets of -0.5 to 0.5 along the face's two edges, and the normal points out of the chosen side.
void Box::randomSurfacePoint(Vector3& point, Vector3& normal) const {
    const float length0 = m_edges[0].length();
    const float length1 = m_edges[1].length();
    const float length2 = m_edges[2].length();
    const float area01 = length1 * length0;
    const float area12 = length2 * length1;
    const float area02 = length2 * length0;
    const float r = float(std::rand() & 0x7FFF) * (area12 + area01 + area02) / 32767.0f;
    const float side = (randomFraction() >= 0.5f) ? 1.0f : -1.0f;
    int across;  // the edge the chosen face pair is perpendicular to
    int first;
    int second;
    if (r < area01) {
        across = 2, first = 1, second = 0;
    } else if (r < area01 + area12) {
        across = 0, first = 2, second = 1;
    } else {
        across = 1, first = 0, second = 2;
    }
    const float u = randomFraction() - 0.5f;
    const float v = randomFraction() - 0.5f;
    point = m_edges[first] * u + m_edges[second] * v + m_center + m_edges[across] * side / 2.0f;
    normal = m_edges[across] * side / m_edges[across].length();
}

// Each edge adds a uniform offset between minus and plus half its length.
Vector3 Box::randomInteriorPoint() const {
    Vector3 point = m_center;
    for (int i = 0; i < 3; ++i) {
        point += m_edges[i] * (randomFraction() - 0.5f);
    }
    return point;
}

// Accepts "Box::inf"; a "Point3", which becomes a zero-size box; or an array of one point, two
// corners, or (only under the name "Box") low, high and a frame. A three-element "AABox" fails
// verifyName("Box").
Box::Box(const Any& any) {
    if (any.name() == "Box::inf") {
        setFromMinMax(-Vector3::inf(), Vector3::inf());
        return;
    }
    any.verifyName("Box", "AABox", "Point3");
    if (any.name() == "Point3") {
        const Vector3 point(any);
        *this = Box(point, point);
        return;
    }
    any.verifyType(Any::ARRAY);
    if (any.size() == 1) {
        const Vector3 point(any[0]);
        *this = Box(point, point);
    } else if (any.size() == 2) {
        *this = Box(Vector3(any[0]), Vector3(any[1]));
    } else {
        any.verifySize(3);
        any.verifyName("Box");
        const CoordinateFrame frame(any[2]);
        const Vector3 high(any[1]);
        const Vector3 low(any[0]);
        *this = Box(low, high, frame);
    }
}

// Writes the aligned form when every edge runs along its own axis. Otherwise it writes bounds in
// the box's own frame plus that frame, which Box(Any) reads back through its three-element form.
Any Box::toAny() const {
    if (isInfinite()) {
        return Any(Any::ARRAY, "Box::inf");
    }
    CoordinateFrame frame;
    localFrame(frame);
    // A zero edge has no direction of its own; counting it as its axis lets points and flat boxes
    // use the axis-aligned form instead of writing a frame full of NaN.
    bool axisAligned = true;
    for (int i = 0; i < 3; ++i) {
        const Vector3 column = (m_edges[i].length() == 0.0f) ? Matrix3::identity().column(i) : frame.rotation.column(i);
        axisAligned = axisAligned && column == Matrix3::identity().column(i);
    }
    if (axisAligned) {
        AABox aligned;
        bounds(aligned);
        return aligned.toAny();
    }
    AABox local;
    // In its own frame the box is axis-aligned, so these bounds are its true corners there.
    frame.toObjectSpace(*this).bounds(local);
    Any result(Any::ARRAY, "Box");
    result.append(local.low().toAny(), local.high().toAny(), frame.toAny());
    return result;
}

// Infinite boxes are returned as they are. For finite boxes the edges are directions and only
// rotate, while the centre is a point and also translates.
Box CoordinateFrame::toWorldSpace(const Box& box) const {
    if (box.isInfinite()) {
        return box;
    }
    Box result = box;
    for (int i = 0; i < 3; ++i) {
        result.m_edges[i] = rotation * box.m_edges[i];
    }
    result.m_center = pointToWorldSpace(box.m_center);
    return result;
}

// Maps through the inverse frame, reusing toWorldSpace.
Box CoordinateFrame::toObjectSpace(const Box& box) const {
    return inverse().toWorldSpace(box);
}

} // namespace Tarrow
