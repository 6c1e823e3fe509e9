// Projection and Frustum: viewport sizes, matrices, depth constants, eye rays, frusta and the text form.
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Projection.h>

#include "anyReading.h"

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

// A 1280x720 viewport with a 16:9 aspect; the worked numbers below come from it.
const Rect2D hd = Rect2D::xywh(0, 0, 1280, 720);

// A point at infinity (w = 0) stands in as a far point along its direction.
Vector3 finitePoint(const Vector4& v) {
    return (v.w == 0.0f) ? v.xyz() * 1000.0f : v.xyz() / v.w;
}

// For each face, the cross product of its first three vertices must point along the plane normal
// to within a cosine of 0.99, and that normal must be unit length.
void expectFacesWindInward(const Frustum& frustum) {
    for (int f = 0; f < frustum.faceArray.size(); ++f) {
        const Frustum::Face& face = frustum.faceArray[f];
        const Vector3 a = finitePoint(frustum.vertexPos[face.vertexIndex[0]]);
        const Vector3 b = finitePoint(frustum.vertexPos[face.vertexIndex[1]]);
        const Vector3 c = finitePoint(frustum.vertexPos[face.vertexIndex[2]]);
        EXPECT_GT((b - a).cross(c - a).direction().dot(face.plane.normal()), 0.99f) << "face " << f;
        EXPECT_NEAR(face.plane.normal().length(), 1.0f, 1e-6f);
    }
}

} // namespace

TEST(Projection, defaultProjectionAtHighDefinition) {
    const Projection projection;
    EXPECT_EQ(projection.fieldOfViewAngle(), 1.5707964f);
    EXPECT_EQ(projection.fieldOfViewDirection(), FOVDirection::HORIZONTAL);
    EXPECT_EQ(projection.nearPlaneZ(), -0.15f);
    EXPECT_EQ(projection.farPlaneZ(), -150.0f);
    EXPECT_FLOAT_EQ(projection.nearPlaneViewportWidth(hd), 0.3f);
    EXPECT_FLOAT_EQ(projection.nearPlaneViewportHeight(hd), 0.16875f);
    EXPECT_FLOAT_EQ(projection.pixelsPerMeterAtUnitDepth(hd), -640.0f);
    // With near n = -0.15 and far f = -150, the clip constants are n * f = 22.5, n - f = 149.85,
    // and f.
    const Vector3 clip = projection.depthClipInfo();
    EXPECT_FLOAT_EQ(clip.x, 22.5f);
    EXPECT_FLOAT_EQ(clip.y, 149.85f);
    EXPECT_FLOAT_EQ(clip.z, -150.0f);

    Frustum frustum;
    projection.frustum(hd, frustum);
    // There are eight vertices, with the far corners from index 4 on, and six faces; the near face
    // normal (0,0,-1) with distance 0.15 points into the volume.
    ASSERT_EQ(frustum.vertexPos.size(), 8);
    ASSERT_EQ(frustum.faceArray.size(), 6);
    EXPECT_EQ(frustum.faceArray[0].plane.normal(), Vector3(0, 0, -1));
    EXPECT_FLOAT_EQ(frustum.faceArray[0].plane.distance(), 0.15f);
    // At depth 1 the half-width is 1 and the half-height is 0.5625, so (0.99, 0.5) is inside and x
    // = 1.01 is not; z = -151 lies past the far plane.
    EXPECT_TRUE(frustum.contains(Vector3(0, 0, -1)));
    EXPECT_TRUE(frustum.contains(Vector3(0.99f, 0.5f, -1)));
    EXPECT_FALSE(frustum.contains(Vector3(1.01f, 0, -1)));
    EXPECT_FALSE(frustum.contains(Vector3(0, 0, -151)));
    expectFacesWindInward(frustum);

    Vector3 c0, c1, c2, c3;
    // At depth 150 the corners are ±150 by ±84.375; c0 is the (+,+) corner, c2 is the opposite
    // one, and c0 matches far vertex 4.
    projection.farPlaneCorners(hd, c0, c1, c2, c3);
    EXPECT_TRUE(c0.fuzzyEq(Vector3(150, 84.375f, -150)));
    EXPECT_TRUE(c2.fuzzyEq(Vector3(-150, -84.375f, -150)));
    EXPECT_TRUE(c0.fuzzyEq(finitePoint(frustum.vertexPos[4])));
}

// With the far plane at -infinity, the far face is dropped and the far vertices become directions
// (w = 0) through the near corners.
TEST(Projection, infiniteFarPlane) {
    Projection projection;
    projection.setFarPlaneZ(-infinity);
    Frustum frustum;
    projection.frustum(hd, frustum);
    ASSERT_EQ(frustum.vertexPos.size(), 8);
    ASSERT_EQ(frustum.faceArray.size(), 5);
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(frustum.vertexPos[i].w, 0.0f);
        EXPECT_EQ(frustum.vertexPos[i].xyz(), frustum.vertexPos[i - 4].xyz());
    }
    expectFacesWindInward(frustum);
    EXPECT_TRUE(frustum.contains(Vector3(0, 0, -1e30f)));

    Array<Plane> planes;
    projection.frustumPlanes(hd, planes);
    EXPECT_EQ(planes.size(), 5);
    EXPECT_EQ(projection.depthClipInfo(), Vector3(-0.15f, -1, 1));

    Matrix4 matrix;
    // The depth row holds -1 and -0.3, twice the near z, and a Projection rebuilt from this matrix
    // finds the infinite far plane again.
    projection.unitProjectionMatrix(hd, matrix);
    EXPECT_EQ(matrix[2][2], -1.0f);
    EXPECT_FLOAT_EQ(matrix[2][3], -0.3f);
    const Projection recovered(matrix);
    EXPECT_EQ(recovered.farPlaneZ(), -infinity);
    EXPECT_FLOAT_EQ(recovered.nearPlaneZ(), -0.15f);
}

// A 60-degree vertical field of view has a 30-degree half-angle, a height of 2 * 0.15 * tan 30° ≈
// 0.1732, a width scaled by 1280 / 720, and pixels per meter taken from the 720-pixel height.
TEST(Projection, verticalFieldOfView) {
    Projection projection;
    projection.setFieldOfView(1.0471976f, FOVDirection::VERTICAL);
    const float height = -2.0f * -0.15f * std::tan(0.5235988f);
    EXPECT_FLOAT_EQ(projection.nearPlaneViewportHeight(hd), height);
    EXPECT_FLOAT_EQ(projection.nearPlaneViewportWidth(hd), height * 1280.0f / 720.0f);
    EXPECT_FLOAT_EQ(projection.pixelsPerMeterAtUnitDepth(hd), 720.0f / (-2.0f * std::tan(0.5235988f)));
    Frustum frustum;
    projection.frustum(hd, frustum);
    expectFacesWindInward(frustum);
    // The top face makes half the field of view with the view axis.
    const Vector3 topNormal = frustum.faceArray[3].plane.normal();
    EXPECT_NEAR(std::atan2(-topNormal.z, -topNormal.y), 0.5235988f, 1e-5f);
}

TEST(Projection, matrixRaysAndDepthReconstruction) {
    const Projection projection;
    Matrix4 matrix;
    projection.unitProjectionMatrix(hd, matrix);
    // Near plane to depth -1, far plane to +1; pixel y grows downward, so camera +y maps to NDC -y.
    EXPECT_NEAR(matrix.transformPointHomogeneous(Vector3(0, 0, -0.15f)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(matrix.transformPointHomogeneous(Vector3(0, 0, -150)).z, 1.0f, 1e-4f);
    // The near-plane point (0.15, 0.084375) sits at the half-width and half-height, so it lands on
    // NDC x = 1 and, with y flipped, y = -1.
    EXPECT_NEAR(matrix.transformPointHomogeneous(Vector3(0.15f, 0.084375f, -0.15f)).x, 1.0f, 1e-5f);
    EXPECT_NEAR(matrix.transformPointHomogeneous(Vector3(0.15f, 0.084375f, -0.15f)).y, -1.0f, 1e-5f);

    const Projection recovered(matrix);
    EXPECT_NEAR(recovered.nearPlaneZ(), -0.15f, 1e-6f);
    EXPECT_NEAR(recovered.farPlaneZ(), -150.0f, 0.05f);
    EXPECT_NEAR(recovered.fieldOfViewAngle(), 1.5707964f, 1e-5f);

    // The centre pixel (640, 360) looks straight down -z from the eye at the origin.
    const Ray center = projection.ray(640, 360, hd);
    EXPECT_EQ(center.origin(), Vector3::zero());
    EXPECT_EQ(center.direction(), Vector3(0, 0, -1));
    // Pixel (0, 0) is the top-left corner: left is -x, and since pixel y grows downward, top is
    // +y.
    const Ray corner = projection.ray(0, 0, hd);
    EXPECT_LT(corner.direction().x, 0.0f);
    EXPECT_GT(corner.direction().y, 0.0f);
    EXPECT_LT(corner.direction().z, 0.0f);
    EXPECT_NEAR(corner.direction().length(), 1.0f, 1e-6f);
    // The ray through a pixel lands on that pixel when projected.
    const Vector3 onRay = projection.ray(200.5f, 100.5f, hd).direction() * 10.0f;
    const Vector3 ndc = matrix.transformPointHomogeneous(onRay);
    EXPECT_NEAR((ndc.x + 1.0f) * 640.0f, 200.5f, 1e-2f);
    EXPECT_NEAR((ndc.y + 1.0f) * 360.0f, 100.5f, 1e-2f);

    // projInfo turns a pixel and its z back into the camera-space point.
    const Vector4 info = projection.depthProjInfo(1280, 720);
    const Vector3 point(1.5f, -0.75f, -4.0f);
    const Vector3 projected = matrix.transformPointHomogeneous(point);
    const float pixelX = (projected.x + 1.0f) * 640.0f;
    const float pixelY = (projected.y + 1.0f) * 360.0f;
    EXPECT_NEAR((pixelX * info.x + info.z) * point.z, point.x, 1e-3f);
    EXPECT_NEAR((pixelY * info.y + info.w) * point.z, point.y, 1e-3f);

    // With the image shifted by a pixel each way, the point still comes back where it was.
    for (const Vector2 offset : {Vector2(1, 0), Vector2(0, 1), Vector2(-0.5f, 2)}) {
        Projection shifted = projection;
        shifted.setPixelOffset(offset);
        Matrix4 shiftedMatrix;
        shifted.unitProjectionMatrix(hd, shiftedMatrix);
        const Vector4 shiftedInfo = shifted.depthProjInfo(1280, 720);
        const Vector3 moved = shiftedMatrix.transformPointHomogeneous(point);
        const float x = (moved.x + 1.0f) * 640.0f;
        const float y = (moved.y + 1.0f) * 360.0f;
        EXPECT_NEAR((x * shiftedInfo.x + shiftedInfo.z) * point.z, point.x, 1e-3f) << offset.x << "," << offset.y;
        EXPECT_NEAR((y * shiftedInfo.y + shiftedInfo.w) * point.z, point.y, 1e-3f) << offset.x << "," << offset.y;
    }
}

// NDC spans 2 across 1280 pixels, so one pixel is 2 / 1280 in x and 2 / 720 in y, and each offset
// moves only its own axis.
TEST(Projection, pixelOffsetMovesTheImageByWholePixels) {
    Projection projection;
    Matrix4 plain;
    projection.unitProjectionMatrix(hd, plain);
    const Vector3 point(0.3f, -0.2f, -2.0f);
    const Vector3 before = plain.transformPointHomogeneous(point);

    projection.setPixelOffset(Vector2(1, 0));
    Matrix4 shiftedX;
    projection.unitProjectionMatrix(hd, shiftedX);
    const Vector3 afterX = shiftedX.transformPointHomogeneous(point);
    EXPECT_NEAR(afterX.x - before.x, 2.0f / 1280.0f, 1e-6f);
    EXPECT_NEAR(afterX.y, before.y, 1e-6f);

    // This call replaces the earlier offset instead of adding to it, so x returns to its unshifted
    // value.
    projection.setPixelOffset(Vector2(0, 1));
    Matrix4 shiftedY;
    projection.unitProjectionMatrix(hd, shiftedY);
    const Vector3 afterY = shiftedY.transformPointHomogeneous(point);
    EXPECT_NEAR(afterY.y - before.y, 2.0f / 720.0f, 1e-6f);
    EXPECT_NEAR(afterY.x, before.x, 1e-6f);
}

// fovDegrees is read in degrees and stored in radians (60 gives 1.0471976); unparsing the written
// form and reading it again gives the same values.
TEST(Projection, textFormRoundTripsAndRejectsExtraKeys) {
    const Projection read = readFromText<Projection>(
        "Projection { fovDirection = \"VERTICAL\"; fovDegrees = 60; nearPlaneZ = -0.5; farPlaneZ = -80; "
        "pixelOffset = Vector2(0.25, -0.5) }");
    EXPECT_EQ(read.fieldOfViewDirection(), FOVDirection::VERTICAL);
    EXPECT_FLOAT_EQ(read.fieldOfViewAngle(), 1.0471976f);
    EXPECT_EQ(read.nearPlaneZ(), -0.5f);
    EXPECT_EQ(read.farPlaneZ(), -80.0f);
    EXPECT_EQ(read.pixelOffset(), Vector2(0.25f, -0.5f));

    const Projection back = readFromText<Projection>(read.toAny().unparse());
    EXPECT_EQ(back.fieldOfViewDirection(), read.fieldOfViewDirection());
    EXPECT_NEAR(back.fieldOfViewAngle(), read.fieldOfViewAngle(), 1e-6f);
    EXPECT_EQ(back.nearPlaneZ(), read.nearPlaneZ());
    EXPECT_EQ(back.farPlaneZ(), read.farPlaneZ());
    EXPECT_EQ(back.pixelOffset(), read.pixelOffset());

    // The default writes five keys, with the direction as a string and the angle back in degrees.
    const Any written = Projection().toAny();
    EXPECT_EQ(written.name(), "Projection");
    EXPECT_EQ(written.size(), 5);
    EXPECT_EQ(written["fovDirection"].string(), "HORIZONTAL");
    EXPECT_NEAR(double(written["fovDegrees"]), 90.0, 1e-4);
    EXPECT_EQ(written["pixelOffset"].name(), "Vector2");

    // The direction name must match its case: "vertical" does not match, so the result is
    // horizontal.
    const Projection lower = readFromText<Projection>("Projection { fovDirection = \"vertical\"; fovDegrees = 90 }");
    EXPECT_EQ(lower.fieldOfViewDirection(), FOVDirection::HORIZONTAL);
    EXPECT_FLOAT_EQ(lower.fieldOfViewAngle(), 1.5707964f);

    // An unknown key, a wrong table name and a non-string direction each give their own error.
    EXPECT_EQ(readErrorFromText<Projection>("Projection { fovDegrees = 60; zoom = 2 }"),
              "Parse error: Unread Any table key \"zoom\"");
    EXPECT_EQ(readErrorFromText<Projection>("projection { }"), contentsOf("projection") + "Name must be Projection");
    EXPECT_EQ(readErrorFromText<Projection>("Projection { fovDirection = 1 }"), "Parse error: Must have type STRING");
}

// Finite vertices move as points, while w = 0 vertices are only turned, as vectors, and keep w =
// 0; face vertex indices carry over unchanged.
TEST(Frustum, movesIntoWorldSpaceWithPointsAtInfinityOnlyTurning) {
    Projection projection;
    projection.setFarPlaneZ(-infinity);
    Frustum frustum;
    projection.frustum(hd, frustum);
    const CoordinateFrame camera = CoordinateFrame::fromXYZYPRRadians(5, 1, -2, 0.6f, -0.2f, 0.1f);
    const Frustum world = camera.toWorldSpace(frustum);
    ASSERT_EQ(world.vertexPos.size(), 8);
    ASSERT_EQ(world.faceArray.size(), 5);
    EXPECT_TRUE(world.vertexPos[0].xyz().fuzzyEq(camera.pointToWorldSpace(frustum.vertexPos[0].xyz())));
    EXPECT_TRUE(world.vertexPos[5].xyz().fuzzyEq(camera.vectorToWorldSpace(frustum.vertexPos[5].xyz())));
    EXPECT_EQ(world.vertexPos[5].w, 0.0f);
    // A point in front of the camera stays inside after the move; one behind it (z = +1) is
    // outside.
    const Vector3 inside(0.1f, 0.05f, -3.0f);
    EXPECT_TRUE(world.contains(camera.pointToWorldSpace(inside)));
    EXPECT_FALSE(world.contains(camera.pointToWorldSpace(Vector3(0, 0, 1))));
    EXPECT_EQ(world.faceArray[2].vertexIndex[0], frustum.faceArray[2].vertexIndex[0]);
}
