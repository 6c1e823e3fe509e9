// Ray: the precomputed values, the shape tests built on the moving-point tests, the triangle test
// and the frame transforms.
#include <Tarrow/math/Ray.h>

#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/MovingPointCollision.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/scalarMath.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// 0 for a negative component (or NaN), 1 for zero of either sign, 2 for positive.
int signIndex(float value) {
    if (!(value >= 0.0f)) {
        return 0;
    }
    return (value == 0.0f) ? 1 : 2;
}

// Classes by the sign indices of x, y and z.
constexpr Ray::Classification classes[3][3][3] = {
    // x negative
    {{Ray::MMM, Ray::MMO, Ray::MMP}, {Ray::MOM, Ray::MOO, Ray::MOP}, {Ray::MPM, Ray::MPO, Ray::MPP}},
    // x zero
    {{Ray::OMM, Ray::OMO, Ray::OMP}, {Ray::OOM, Ray::OOP, Ray::OOP}, {Ray::OPM, Ray::OPO, Ray::OPP}},
    // x positive
    {{Ray::PMM, Ray::PMO, Ray::PMP}, {Ray::POM, Ray::POO, Ray::POP}, {Ray::PPM, Ray::PPO, Ray::PPP}},
};

} // namespace

void Ray::set(const Vector3& origin, const Vector3& direction) {
    m_origin = origin;
    m_direction = direction;
    m_inverseDirection = Vector3(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);

    const Vector3& d = direction;
    const Vector3& inverse = m_inverseDirection;
    m_slopes[0] = d.x * inverse.y;  // dx/dy
    m_slopes[1] = d.y * inverse.x;  // dy/dx
    m_slopes[2] = d.z * inverse.y;  // dz/dy
    m_slopes[3] = d.y * inverse.z;  // dy/dz
    m_slopes[4] = d.x * inverse.z;  // dx/dz
    m_slopes[5] = d.z * inverse.x;  // dz/dx
    const Vector3& o = origin;
    m_slopeConstants[0] = o.y - o.x * m_slopes[1];
    m_slopeConstants[1] = o.z - o.x * m_slopes[5];
    m_slopeConstants[2] = o.x - o.y * m_slopes[0];
    m_slopeConstants[3] = o.z - o.y * m_slopes[2];
    m_slopeConstants[4] = o.x - o.z * m_slopes[4];
    m_slopeConstants[5] = o.y - o.z * m_slopes[3];

    m_classification = classes[signIndex(d.x)][signIndex(d.y)][signIndex(d.z)];
}

float Ray::intersectionTime(const AABox& box) const {
    Vector3 location;
    Vector3 normal;
    bool inside;
    const float time = MovingPointCollision::timeToAABox(m_origin, m_direction, box, location, inside, normal);
    if (time == infinityFloat && box.contains(m_origin)) {
        return 0.0f;
    }
    return time;
}

float Ray::intersectionTime(const Box& box) const {
    Vector3 location;
    Vector3 normal;
    const float time = MovingPointCollision::timeToBox(m_origin, m_direction, box, location, normal);
    if (time == infinityFloat && box.contains(m_origin)) {
        return 0.0f;
    }
    return time;
}

float Ray::intersectionTime(const Sphere& sphere, bool solid) const {
    Vector3 location;
    Vector3 normal;
    return MovingPointCollision::timeToSphere(m_origin, m_direction, sphere, location, normal, solid);
}

float Ray::intersectionTime(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& edge01,
                            const Vector3& edge02, float& w0, float& w1, float& w2) const {
    (void)b;
    (void)c;
    const Vector3 p = m_direction.cross(edge02);
    const float det = edge01.dot(p);
    // Rejects back faces and nearly edge-on triangles. det grows with the product of the two edge
    // lengths, so below unit size the bar shrinks with it: a millimetre triangle is as hittable as a
    // metre one.
    const double edgeProduct = double(edge01.squaredLength()) * double(edge02.squaredLength());
    const double bar = edgeProduct < 1.0 ? 1e-6 * std::sqrt(edgeProduct) : 1e-6;
    if (!(det > 0.0f) || double(det) < bar) {
        return infinityFloat;
    }
    const Vector3 s = m_origin - a;
    const float u = s.dot(p);
    if (u < 0.0f || u > det) {
        return infinityFloat;
    }
    const Vector3 q = s.cross(edge01);
    const float w = m_direction.dot(q);
    if (w < 0.0f || u + w > det) {
        return infinityFloat;
    }
    const float t = edge02.dot(q);
    if (t < 0.0f) {
        return infinityFloat;
    }
    const float inverse = 1.0f / det;
    w1 = u * inverse;
    w2 = w * inverse;
    w0 = 1.0f - w1 - w2;
    return t * inverse;
}

Ray CoordinateFrame::toObjectSpace(const Ray& ray) const {
    const Matrix3 transposed = rotation.transpose();
    return Ray(transposed * (ray.origin() - translation), transposed * ray.direction());
}

Ray CoordinateFrame::toWorldSpace(const Ray& ray) const {
    return Ray(pointToWorldSpace(ray.origin()), rotation * ray.direction());
}

} // namespace Tarrow
