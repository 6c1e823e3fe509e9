// Ray and the moving-point tests: classification, triangle hits, boxes, planes and spheres.
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/MovingPointCollision.h>
#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Sphere.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;

// Tests Ray and MovingPointCollision, the two ways to find where a moving point hits something.
// Ray::intersectionTime is tested against triangles, axis-aligned boxes, oriented boxes and
// spheres. The MovingPointCollision functions are tested against boxes, planes, rectangles and
// spheres, including the contact location and normal they return. Ray's direction classes, inverse
// direction and slope tables come first. Then come hits from outside, inside, behind and parallel,
// including the tolerance for very small triangles. A miss is expected as an infinite time and,
// where checked, a Vector3::inf() location. The last test covers CoordinateFrame transforms of
// rays and Vector3::directionOrZero.
TEST(Ray, classificationFollowsTheSignsOfTheDirection) {
    // Every class, named by the signs of x, y and z: M minus, O zero, P plus.
    const Ray::Classification classes[] = {
        Ray::MMM, Ray::MMP, Ray::MPM, Ray::MPP, Ray::PMM, Ray::PMP, Ray::PPM, Ray::PPP, Ray::POO,
        Ray::MOO, Ray::OPO, Ray::OMO, Ray::OOP, Ray::OOM, Ray::OMM, Ray::OMP, Ray::OPM, Ray::OPP,
        Ray::MOM, Ray::MOP, Ray::POM, Ray::POP, Ray::MMO, Ray::MPO, Ray::PMO, Ray::PPO};
    // names[i] spells the signs of classes[i], letter by letter for x, y and z.
    const char* const names[] = {"MMM", "MMP", "MPM", "MPP", "PMM", "PMP", "PPM", "PPP", "POO",
                                 "MOO", "OPO", "OMO", "OOP", "OOM", "OMM", "OMP", "OPM", "OPP",
                                 "MOM", "MOP", "POM", "POP", "MMO", "MPO", "PMO", "PPO"};
    // There are 26 classes: every mix of minus, zero and plus on three axes (3 × 3 × 3 = 27)
    // except all zeros.
    for (int i = 0; i < 26; ++i) {
        Vector3 direction;
        for (int axis = 0; axis < 3; ++axis) {
            const char sign = names[i][axis];
            // Magnitudes differ per axis (-1, -2, -3 for minus and 2, 3, 4 for plus), so only the
            // signs can decide the class. For example, "MPO" gives (-1, 3, 0).
            direction[axis] = sign == 'M' ? -float(axis + 1) : sign == 'P' ? float(axis + 2) : 0.0f;
        }
        EXPECT_EQ(Ray(Vector3::zero(), direction).classification(), classes[i]) << names[i];
    }
    // No direction and a negative zero count as zero; with no sign at all the class is OOP.
    EXPECT_EQ(Ray(Vector3::zero(), Vector3(0, 0, 0)).classification(), Ray::OOP);
    EXPECT_EQ(Ray(Vector3::zero(), Vector3(-0.0f, 0, 1)).classification(), Ray::OOP);
    // Pins the integer values of three enumerators, so reordering the enumeration fails here.
    EXPECT_EQ(int(Ray::POO), 8);
    EXPECT_EQ(int(Ray::OOP), 12);
    EXPECT_EQ(int(Ray::PPO), 25);
    const Ray ray(Vector3::zero(), Vector3(1, 0, 0));
    // A zero direction component gives an infinite inverse component.
    EXPECT_EQ(ray.inverseDirection(), Vector3(1, infinity, infinity));
}

TEST(Ray, slopesAndTheirConstants) {
    const Ray ray(Vector3(1, 1, 1), Vector3(1, 2, 4));
    // Each expected slope is a ratio of two components of (1, 2, 4): 1/2, 2/1, 4/2, 2/4, 1/4 and
    // 4/1.
    const float slopes[6] = {0.5f, 2.0f, 2.0f, 0.5f, 0.25f, 4.0f};
    const float constants[6] = {-1.0f, -3.0f, 0.5f, -1.0f, 0.75f, 0.5f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(ray.slopes()[i], slopes[i]) << i;
        EXPECT_FLOAT_EQ(ray.slopeConstants()[i], constants[i]) << i;
    }
}

TEST(Ray, triangleTestIsOneSidedWithBarycentricWeights) {
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float w0 = -1, w1 = -1, w2 = -1;
    const Ray down(Vector3(0, 0, 5), Vector3(0, 0, -1));
    // The triangle winds counter-clockwise seen from +z. The ray starts 5 units above vertex a and
    // falls onto it, so all the weight is on a.
    EXPECT_EQ(down.intersectionTime(a, b, c, b - a, c - a, w0, w1, w2), 5.0f);
    EXPECT_EQ(Vector3(w0, w1, w2), Vector3(1, 0, 0));
    EXPECT_EQ(down.intersectionTime(a, c, b), infinity);  // seen from behind

    // The ray aims at (0.25, 0.5). That point is 0.25 of b (x) plus 0.5 of c (y), which leaves
    // 0.25 for a.
    const Ray inside(Vector3(0.25f, 0.5f, 2), Vector3(0, 0, -2));
    EXPECT_FLOAT_EQ(inside.intersectionTime(a, b, c, b - a, c - a, w0, w1, w2), 1.0f);  // a multiple of the direction
    EXPECT_FLOAT_EQ(w0, 0.25f);
    EXPECT_FLOAT_EQ(w1, 0.25f);
    EXPECT_FLOAT_EQ(w2, 0.5f);

    // Sentinel weights show whether a miss writes to the outputs.
    w0 = w1 = w2 = -7.0f;
    // At (0.8, 0.8), x + y = 1.6 is past the hypotenuse x + y = 1.
    EXPECT_EQ(Ray(Vector3(0.8f, 0.8f, 5), Vector3(0, 0, -1)).intersectionTime(a, b, c, b - a, c - a, w0, w1, w2),
              infinity);
    EXPECT_EQ(w0, -7.0f);  // weights are written only on a hit
    EXPECT_EQ(Ray(Vector3(0.2f, 0.2f, -1), Vector3(0, 0, -1)).intersectionTime(a, b, c), infinity);  // behind the origin
    EXPECT_EQ(Ray(Vector3(0.2f, 0.2f, 1), Vector3(1, 0, 0)).intersectionTime(a, b, c), infinity);  // parallel
    EXPECT_EQ(Ray(Vector3(0.2f, 0.2f, 1), Vector3(0, 0, 0)).intersectionTime(a, b, c), infinity);  // no direction
}

TEST(Ray, triangleBarScalesWithTrianglesBelowUnitSize) {
    // The same right triangle at several sizes: hit head-on through its inside, missed by a ray that
    // grazes its plane at 5e-7 radians, whatever the size up to 1. From 1 up the bar stays absolute, so a
    // ten-unit triangle is hit at that angle, as it always was.
    for (const float size : {1e-5f, 5e-4f, 0.01f, 1.0f, 10.0f}) {
        const Vector3 a(0, 0, 0), b(size, 0, 0), c(0, size, 0);
        // At a quarter of the legs, the point's weights are 0.25 for b and c and 0.5 for a, at
        // every size.
        const Vector3 inside(0.25f * size, 0.25f * size, 0);
        float w0 = -1, w1 = -1, w2 = -1;
        // Starting one triangle size above the plane and moving at unit speed, the ray should hit
        // at time equal to size.
        const Ray headOn(inside + Vector3(0, 0, size), Vector3(0, 0, -1));
        EXPECT_FLOAT_EQ(headOn.intersectionTime(a, b, c, b - a, c - a, w0, w1, w2), size) << size;
        EXPECT_FLOAT_EQ(w0, 0.5f) << size;
        EXPECT_FLOAT_EQ(w2, 0.25f) << size;

        // The direction dips 5e-7 in z per unit of x, nearly parallel to the triangle's plane.
        const Vector3 grazing = Vector3(1, 0, -5e-7f);
        // The origin is set back by size along the grazing direction, so a hit would come at time
        // size, right at the inside point.
        const float t = Ray(inside - grazing * size, grazing).intersectionTime(a, b, c, b - a, c - a, w0, w1, w2);
        // Only the largest size, 10, is expected to be hit at this angle.
        if (size < 10.0f) {
            EXPECT_EQ(t, infinity) << size;
        } else {
            EXPECT_NEAR(t, size, 1e-3f * size) << size;
        }
    }
    // A triangle collapsed to a point is never hit, and writes no NaN weights.
    float w0 = -7, w1 = -7, w2 = -7;
    const Vector3 p(1, 1, 0);
    // All three vertices are the same point and both edge vectors are zero.
    EXPECT_EQ(Ray(Vector3(1, 1, 1), Vector3(0, 0, -1)).intersectionTime(p, p, p, p - p, p - p, w0, w1, w2), infinity);
    EXPECT_EQ(w0, -7.0f);
}

TEST(Ray, boxesFromOutsideAndInside) {
    const AABox unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // The origin is inside the box, so the time is 0.
    EXPECT_EQ(Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 1, 0)).intersectionTime(unit), 0.0f);
    EXPECT_EQ(Ray(Vector3(-2, 0.5f, 0.5f), Vector3(-1, 0, 0)).intersectionTime(unit), infinity);
    // A distance, although the time along the direction is 1.
    EXPECT_EQ(Ray(Vector3(-2, 0.5f, 0.5f), Vector3(2, 0, 0)).intersectionTime(unit), 2.0f);
    // The ray runs along y = 3, above the unit box.
    EXPECT_EQ(Ray(Vector3(-2, 3, 0.5f), Vector3(1, 0, 0)).intersectionTime(unit), infinity);

    Vector3 location, normal;
    bool inside;
    // Coming from x = -1 along +x, the point meets face x = 0. The normal faces back toward it.
    EXPECT_TRUE(MovingPointCollision::contactOnAABox(Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0), unit, location, inside,
                                                     normal));
    EXPECT_EQ(normal, Vector3(-1, 0, 0));
    EXPECT_EQ(location, Vector3(0, 0.5f, 0.5f));
    EXPECT_FALSE(inside);
    // It falls 2 units from y = 3 to the top face y = 1, and z moves by 0.1 per unit of time: 0.25
    // + 0.2 = 0.45.
    EXPECT_TRUE(MovingPointCollision::contactOnAABox(Vector3(0.5f, 3, 0.25f), Vector3(0, -1, 0.1f), unit, location,
                                                     inside, normal));
    EXPECT_EQ(normal, Vector3(0, 1, 0));
    EXPECT_TRUE(location.fuzzyEq(Vector3(0.5f, 1, 0.45f)));
    // Starting inside, no contact is reported. inside is set and location is left at the start
    // point.
    EXPECT_FALSE(MovingPointCollision::contactOnAABox(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0), unit, location,
                                                      inside, normal));
    EXPECT_TRUE(inside);
    EXPECT_EQ(location, Vector3(0.5f, 0.5f, 0.5f));

    // Oriented boxes: the nearest face hit from outside, 0 from inside.
    const Box turned(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f),
                     CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitZ(), 0.7853982f)));
    // The rotated faces satisfy |x| + |y| = sqrt(0.5). At y = 0.1 the left face is at x =
    // -(sqrt(0.5) - 0.1), so the distance from x = -5 is 5 minus that amount.
    EXPECT_NEAR(Ray(Vector3(-5, 0.1f, 0), Vector3(1, 0, 0)).intersectionTime(turned), 5.0f - (std::sqrt(0.5f) - 0.1f),
                1e-5f);
    EXPECT_EQ(Ray(Vector3(0.1f, 0, 0), Vector3(1, 0, 0)).intersectionTime(turned), 0.0f);
    EXPECT_EQ(Ray(Vector3(-5, 0, 0), Vector3(-1, 0, 0)).intersectionTime(turned), infinity);
    EXPECT_EQ(Ray(Vector3(-5, 3, 0), Vector3(1, 0, 0)).intersectionTime(turned), infinity);
    // At y = 0.1 the upper-left face is hit, and its outward normal is (-1, 1, 0) normalised.
    EXPECT_LT(MovingPointCollision::timeToBox(Vector3(-5, 0.1f, 0.2f), Vector3(1, 0, 0), turned, location, normal),
              infinity);
    EXPECT_TRUE(normal.fuzzyEq(Vector3(-1, 1, 0).direction()));
    EXPECT_NEAR(location.x, 0.1f - std::sqrt(0.5f), 1e-5f);

    // Each face is two triangles: a point near the corner that only the second one covers is a hit.
    const Box cube(Vector3(-1, -1, -1), Vector3(1, 1, 1), CoordinateFrame());
    for (int face = 0; face < 6; ++face) {
        Vector3 c0, c1, c2, c3;
        cube.faceCorners(face, c0, c1, c2, c3);
        // The cube is centred on the origin, so the middle of the diagonal c0 to c2 gives the
        // face's outward direction.
        const Vector3 outward = ((c0 + c2) * 0.5f).direction();
        // The target is weighted 0.8 toward c3, inside the face but near that corner.
        const Vector3 target = c3 * 0.8f + c2 * 0.1f + c0 * 0.1f;
        // The ray starts 2 units out along the normal, so the expected distance is 2.
        EXPECT_NEAR(Ray(target + outward * 2.0f, -outward).intersectionTime(cube), 2.0f, 1e-5f) << "face " << face;
    }
}

TEST(Ray, planesAndRectangles) {
    // The plane y = 2 with normal +y.
    const Plane floor(Vector3(0, 1, 0), Vector3(0, 2, 0));
    Vector3 location, normal;
    // A point already on the plane hits at time 0 at its own position.
    EXPECT_EQ(MovingPointCollision::timeToPlane(Vector3(3, 2, 1), Vector3(0, -1, 0), floor, location, normal), 0.0f);
    EXPECT_EQ(location, Vector3(3, 2, 1));
    // Moving parallel above the plane never meets it. The location is set to Vector3::inf().
    EXPECT_EQ(MovingPointCollision::timeToPlane(Vector3(3, 5, 1), Vector3(1, 0, 0), floor, location, normal), infinity);
    EXPECT_EQ(location, Vector3::inf());
    EXPECT_EQ(MovingPointCollision::timeToPlane(Vector3(3, 0, 1), Vector3(0, -1, 0), floor, location, normal), infinity);
    // From behind the plane (y = 0) moving up toward it, the test expects no hit, like moving
    // away.
    EXPECT_EQ(MovingPointCollision::timeToPlane(Vector3(3, 0, 1), Vector3(0, 1, 0), floor, location, normal), infinity);
    // Four units above the plane at speed 2, the point hits at time 2 (a time, not a distance).
    // The normal returned is the plane's.
    EXPECT_EQ(MovingPointCollision::timeToPlane(Vector3(3, 6, 1), Vector3(0, -2, 0), floor, location, normal), 2.0f);
    EXPECT_EQ(location, Vector3(3, 2, 1));
    EXPECT_EQ(normal, Vector3(0, 1, 0));

    // A square on z = 0 facing +z, corners counter-clockwise seen from above.
    const Vector3 a(0, 0, 0), b(2, 0, 0), c(2, 2, 0), d(0, 2, 0);
    // The point (1.5, 0.5) is inside the 2 × 2 square, 3 units above it, falling at unit speed.
    EXPECT_EQ(MovingPointCollision::timeToRectangle(Vector3(1.5f, 0.5f, 3), Vector3(0, 0, -1), a, b, c, d, location,
                                                    normal),
              3.0f);
    // x = 2.5 is past the square's edge x = 2.
    EXPECT_EQ(MovingPointCollision::timeToRectangle(Vector3(2.5f, 0.5f, 3), Vector3(0, 0, -1), a, b, c, d, location,
                                                    normal),
              infinity);
    // The second vector is the normal (0, 0, 1). (0.2, 1.9) lies inside and (-0.1, 1) lies left of
    // edge x = 0.
    EXPECT_TRUE(MovingPointCollision::pointInRectangle(a, b, c, d, Vector3(0, 0, 1), Vector3(0.2f, 1.9f, 0)));
    EXPECT_FALSE(MovingPointCollision::pointInRectangle(a, b, c, d, Vector3(0, 0, 1), Vector3(-0.1f, 1, 0)));
}

TEST(Ray, pointInTriangleIncludesEdgesAndHandlesDegenerateTriangles) {
    const Vector3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0), normal(0, 0, 1);
    Vector3 weights;
    // (1, 0, 0) is the midpoint of edge ab, so the weights are split between a and b and c gets 0.
    EXPECT_TRUE(MovingPointCollision::pointInTriangle(a, b, c, normal, Vector3(1, 0, 0), weights));
    EXPECT_EQ(weights, Vector3(0.5f, 0.5f, 0));
    EXPECT_TRUE(MovingPointCollision::pointInTriangle(a, b, c, normal, Vector3(1, 1, 0), weights));  // hypotenuse
    EXPECT_TRUE(MovingPointCollision::pointInTriangle(a, b, c, normal, Vector3(0.5f, 0.5f, 0), weights));
    // (0.5, 0.5) is a quarter of b plus a quarter of c, which leaves 0.5 for a.
    EXPECT_EQ(weights, Vector3(0.5f, 0.25f, 0.25f));
    // x + y = 2.1 is past the hypotenuse x + y = 2.
    EXPECT_FALSE(MovingPointCollision::pointInTriangle(a, b, c, normal, Vector3(1.1f, 1, 0), weights));
    // The projection drops the given axis: tested in (y, z) the same point is outside.
    EXPECT_FALSE(MovingPointCollision::pointInTriangle(a, b, c, normal, Vector3(0.5f, 0.5f, 0), weights, 0));

    const Vector3 p(1, 1, 1);
    // A triangle collapsed to one point contains that point.
    EXPECT_TRUE(MovingPointCollision::pointInTriangle(p, p, p, normal, p, weights));
    // A triangle with two coincident vertices is a segment. Its midpoint is expected to be
    // outside.
    EXPECT_FALSE(MovingPointCollision::pointInTriangle(p, p, Vector3(2, 2, 1), normal, Vector3(1.5f, 1.5f, 1), weights));
}

TEST(Ray, solidAndHollowSpheres) {
    const Sphere unit(Vector3(0, 0, 0), 1.0f);
    Vector3 location, normal;
    // The last argument chooses solid (true) or hollow (false). From inside, a solid sphere is hit
    // at once, while a hollow one is hit where the point leaves through the shell at x = 1.
    EXPECT_EQ(MovingPointCollision::timeToSphere(Vector3::zero(), Vector3(1, 0, 0), unit, location, normal, true), 0.0f);
    EXPECT_EQ(location, Vector3::zero());
    EXPECT_EQ(MovingPointCollision::timeToSphere(Vector3::zero(), Vector3(1, 0, 0), unit, location, normal, false), 1.0f);
    EXPECT_EQ(normal, Vector3(1, 0, 0));
    EXPECT_EQ(location, Vector3(1, 0, 0));

    // The sphere surface is 4 units away, but the direction has length 2, so the time is 2.
    const Ray fromLeft(Vector3(-5, 0, 0), Vector3(2, 0, 0));
    EXPECT_FLOAT_EQ(fromLeft.intersectionTime(unit), 2.0f);  // a multiple of the direction
    EXPECT_FLOAT_EQ(fromLeft.intersectionTime(unit, true), 2.0f);
    EXPECT_EQ(Ray(Vector3(-5, 0, 0), Vector3(-1, 0, 0)).intersectionTime(unit), infinity);
    EXPECT_EQ(Ray(Vector3(-5, 1.01f, 0), Vector3(1, 0, 0)).intersectionTime(unit), infinity);
    EXPECT_EQ(MovingPointCollision::timeToSphere(Vector3(-5, 1.01f, 0), Vector3(1, 0, 0), unit, location, normal),
              infinity);
    EXPECT_EQ(location, Vector3::inf());
    // Along y = 0.6 the ray meets the sphere at x = -sqrt(1 - 0.36) = -0.8, which is 4.2 from x =
    // -5.
    EXPECT_NEAR(Ray(Vector3(-5, 0.6f, 0), Vector3(1, 0, 0)).intersectionTime(unit), 4.2f, 1e-5f);

    // Off the centre of a hollow sphere the point leaves through the shell ahead of it.
    EXPECT_FLOAT_EQ(MovingPointCollision::timeToSphere(Vector3(0.5f, 0, 0), Vector3(1, 0, 0), unit, location, normal, false),
                    0.5f);
    EXPECT_TRUE(location.fuzzyEq(Vector3(1, 0, 0)));
    // From x = 0.5 at speed 2 toward -x, the point reaches the shell at x = -1 after 1.5 units,
    // which is time 0.75.
    EXPECT_FLOAT_EQ(MovingPointCollision::timeToSphere(Vector3(0.5f, 0, 0), Vector3(-2, 0, 0), unit, location, normal, false),
                    0.75f);
    EXPECT_TRUE(normal.fuzzyEq(Vector3(-1, 0, 0)));
    // Along y = 0.6 from the axis, the shell is at x = 0.8, reached at time 0.8.
    EXPECT_FLOAT_EQ(MovingPointCollision::timeToSphere(Vector3(0, 0.6f, 0), Vector3(1, 0, 0), unit, location, normal, false),
                    0.8f);
}

TEST(Ray, frameTransformsAndDirections) {
    const CoordinateFrame frame = CoordinateFrame::fromXYZYPRRadians(1, 2, 3, 0.3f, 0.2f, 0.1f);
    const Ray ray(Vector3(0.5f, -1, 2), Vector3(0, 1, -1));
    const Ray world = frame.toWorldSpace(ray);
    EXPECT_TRUE(world.origin().fuzzyEq(frame.pointToWorldSpace(ray.origin())));
    // The transformed ray's cached inverse direction must match the reciprocals of its new
    // direction.
    EXPECT_TRUE(world.inverseDirection().fuzzyEq(Vector3(1.0f / world.direction().x, 1.0f / world.direction().y,
                                                        1.0f / world.direction().z)));
    const Ray back = frame.toObjectSpace(world);
    EXPECT_TRUE(back.origin().fuzzyEq(ray.origin()));
    EXPECT_TRUE(back.direction().fuzzyEq(ray.direction()));

    // A vector of length 5e-8 is treated as having no direction, and so is a NaN component.
    EXPECT_EQ(Vector3(0, 0, 5e-8f).directionOrZero(), Vector3::zero());
    EXPECT_EQ(Vector3(std::nanf(""), 0, 0).directionOrZero(), Vector3::zero());
    const Vector3 nearlyUnit(0, 0.999995f, 0);
    // A vector already within 0.000005 of unit length comes back unchanged, not renormalised.
    EXPECT_EQ(nearlyUnit.directionOrZero(), nearlyUnit);
    // (0, 3, 4) has length 5, so it is scaled by exactly 1/5.
    EXPECT_EQ(Vector3(0, 3, 4).directionOrZero(), Vector3(0, 3, 4) * (1.0f / 5.0f));
}
