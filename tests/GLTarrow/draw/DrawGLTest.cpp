// Debug drawing rendered into the test window and read back: shapes land where the device
// projects them, colours with alpha 0 are left out, and every function restores the render state.
#include <GLTarrow/draw/Draw.h>

#include "../gpu/DeviceOnWindowTest.h"

#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Frustum.h>
#include <Tarrow/math/LineSegment.h>
#include <Tarrow/math/PhysicsFrameSpline.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector2int32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

// The clear colour for every test; isBackground accepts only its exact 8-bit value (0, 0, 255), so
// any drawn pixel, even a faint blend, counts as drawn.
const Color4 background(0.0f, 0.0f, 1.0f, 1.0f);

/** The parts of the mirrored state that drawing code touches, with OpenGL's view of them. */
struct StateSnapshot {
    // These fields copy the device's own record of its render state. The gl* fields below are read
    // back from OpenGL, so a function that changes OpenGL directly without updating that record is
    // also caught.
    Color4 color;
    Vector3 normal;
    GLenum shadeModel = 0;
    float lineWidth = 0;
    GLenum source = 0;
    GLenum destination = 0;
    GLenum cullFace = 0;
    GLenum depthTest = 0;
    bool depthWrite = false;
    float polygonOffset = 0;
    CoordinateFrame objectToWorld;
    Matrix4 projection;
    Rect2D viewport;
    GLint glShadeModel = 0;
    GLfloat glLineWidth = 0;
    bool glBlend = false;
    bool glCull = false;
    GLboolean glDepthMask = GL_FALSE;

    // Reads OpenGL through glGet calls, so the device's context must be current when this is
    // called.
    static StateSnapshot of(const RenderDevice& device) {
        const RenderDevice::RenderState& s = device.renderState();
        StateSnapshot snapshot;
        snapshot.color = s.color;
        snapshot.normal = s.normal;
        snapshot.shadeModel = s.shadeModel;
        snapshot.lineWidth = s.lineWidth;
        snapshot.source = s.srcBlendFunc;
        snapshot.destination = s.dstBlendFunc;
        snapshot.cullFace = s.cullFace;
        snapshot.depthTest = s.depthTest;
        snapshot.depthWrite = s.depthWrite;
        snapshot.polygonOffset = s.polygonOffset;
        snapshot.objectToWorld = s.objectToWorldMatrix;
        snapshot.projection = s.projectionMatrix;
        snapshot.viewport = s.viewport;
        glGetIntegerv(GL_SHADE_MODEL, &snapshot.glShadeModel);
        glGetFloatv(GL_LINE_WIDTH, &snapshot.glLineWidth);
        snapshot.glBlend = glIsEnabled(GL_BLEND) == GL_TRUE;
        snapshot.glCull = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &snapshot.glDepthMask);
        return snapshot;
    }

    /** The names of the fields that differ. */
    std::string differences(const StateSnapshot& o, bool ignoreColor) const {
        // Names are joined with a trailing space each. An empty string means every compared field
        // matched, which is what the tests expect.
        std::string d;
        const auto check = [&](bool same, const char* name) {
            if (!same) {
                d += std::string(name) + " ";
            }
        };
        // With ignoreColor the colour check always passes, whatever either snapshot holds.
        check(ignoreColor || color == o.color, "color");
        check(normal == o.normal, "normal");
        check(shadeModel == o.shadeModel, "shadeModel");
        check(lineWidth == o.lineWidth, "lineWidth");
        // Both blend factors are reported under the single name "blend".
        check(source == o.source && destination == o.destination, "blend");
        check(cullFace == o.cullFace, "cullFace");
        check(depthTest == o.depthTest, "depthTest");
        check(depthWrite == o.depthWrite, "depthWrite");
        check(polygonOffset == o.polygonOffset, "polygonOffset");
        check(objectToWorld == o.objectToWorld, "objectToWorld");
        check(projection == o.projection, "projection");
        check(viewport == o.viewport, "viewport");
        check(glShadeModel == o.glShadeModel, "GL shade model");
        check(glLineWidth == o.glLineWidth, "GL line width");
        check(glBlend == o.glBlend, "GL blend");
        check(glCull == o.glCull, "GL cull");
        check(glDepthMask == o.glDepthMask, "GL depth mask");
        return d;
    }
};

class DrawGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        clearColor = background;
        DeviceOnWindowTest::SetUp();
        // 4 x 4 world units across the 64-pixel window, looking down -z from z = 5.
        device->setProjectionMatrix(Matrix4::orthogonalProjection(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f));
        // Camera at z = 5 with near 0.1 and far 20, so visible z runs from 4.9 down to -15. With
        // the window 64 pixels across, one world unit is 16 pixels and the origin lands on pixel
        // (32, 32).
        device->setCameraToWorldMatrix(CoordinateFrame(Vector3(0.0f, 0.0f, 5.0f)));
    }

    /** The pixel where the device puts a world point (viewport rows are top-down on the window). */
    Color4uint8 pixelAt(const Vector3& point) const {
        // project gives window coordinates. Flooring picks the pixel that contains the point:
        // world x = 0.9 gives (0.9 + 2) × 16 = 46.4, so column 46.
        const Vector4 p = device->project(point);
        return pixel(int(std::floor(p.x)), int(std::floor(p.y)));
    }

    static bool isBackground(const Color4uint8& c) { return c.r == 0 && c.g == 0 && c.b == 255; }

    /** Pixels that are not the background inside the rows [y0, y1). */
    int drawnInRows(int y0, int y1) const {
        // countInRows comes from the fixture base; here it counts every pixel that is not exactly
        // the background.
        return countInRows(y0, y1, [](const Color4uint8& c) { return !isBackground(c); });
    }
};

TEST_F(DrawGLTest, everyFunctionLeavesTheRenderStateAsItFoundIt) {
    // Four finite corners (w = 1) and four points at infinity (w = 0) pointing down -z. Only the
    // near quad, built from the first four, is listed as a face.
    Frustum frustum;
    for (const Vector4& v : {Vector4(-1, -1, 0, 1), Vector4(1, -1, 0, 1), Vector4(1, 1, 0, 1), Vector4(-1, 1, 0, 1),
                             Vector4(-1, -1, -1, 0), Vector4(1, -1, -1, 0), Vector4(1, 1, -1, 0), Vector4(-1, 1, -1, 0)}) {
        frustum.vertexPos.append(v);
    }
    Frustum::Face near;
    near.vertexIndex[0] = 0;
    near.vertexIndex[1] = 1;
    near.vertexIndex[2] = 2;
    near.vertexIndex[3] = 3;
    frustum.faceArray.append(near);

    const Color4 solid(1, 0, 0, 1);
    const Color4 glass(1, 0, 0, 0.5f);
    const Color4 wire(0, 0, 0, 1);
    // Alpha 0, which the draw functions leave out. This exercises the paths that skip a solid or a
    // wire.
    const Color4 none(0, 0, 0, 0);
    const Box box(AABox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
    const Rect2D rect = Rect2D::xywh(4, 4, 10, 10);
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    // Two cases place their geometry at z = 50 and z = 9, both beyond the camera at z = 5. They
    // check that drawing nothing still restores state.
    const std::vector<Case> cases = {
        {"arrow", [&] { Draw::arrow(Vector3(0, 0, 0), Vector3(1, 0, 0), device.get(), solid); }},
        {"axes", [&] { Draw::axes(CoordinateFrame(), device.get()); }},
        {"axes behind the camera", [&] { Draw::axes(CoordinateFrame(Vector3(0, 0, 50)), device.get()); }},
        {"opaque box", [&] { Draw::box(box, device.get(), solid, wire); }},
        {"translucent box", [&] { Draw::box(box, device.get(), glass, none); }},
        {"invisible box", [&] { Draw::box(AABox(Vector3(0, 0, 0), Vector3(1, 1, 1)), device.get(), none, none); }},
        {"frustum", [&] { Draw::frustum(frustum, device.get(), glass, wire); }},
        {"opaque frustum", [&] { Draw::frustum(frustum, device.get(), solid, none); }},
        {"line segment", [&] { Draw::lineSegment(LineSegment::fromTwoPoints(Vector3(0, 0, 0), Vector3(1, 1, 0)), device.get()); }},
        {"line segment behind the camera",
         [&] { Draw::lineSegment(LineSegment::fromTwoPoints(Vector3(0, 0, 9), Vector3(1, 1, 9)), device.get(), wire, 3); }},
        {"wire sphere", [&] { Draw::wireSphereSection(Sphere(Vector3(0, 0, 0), 1), device.get(), wire, true, false); }},
        {"sphere", [&] { Draw::sphere(Sphere(Vector3(0, 0, 0), 1), device.get(), glass, wire); }},
        {"sphere section", [&] { Draw::sphereSection(Sphere(Vector3(0, 0, 0), 1), device.get(), solid, false, true); }},
        {"spline", [&] {
             PhysicsFrameSpline spline;
             spline.append(0.0f, PhysicsFrame());
             spline.append(1.0f, PhysicsFrame(Quat(), Vector3(1, 0, 0)));
             Draw::physicsFrameSpline(spline, device.get(), 0);
         }},
        {"rect2D", [&] { Draw::rect2D(rect, device.get(), solid); }},
        {"rect2D border", [&] { Draw::rect2DBorder(rect, device.get(), solid, 1, 2); }},
        {"fast rect2D", [&] { Draw::fastRect2D(rect, device.get(), solid); }},
    };

    // A state that differs from every value the functions set.
    device->setShadeModel(GL_FLAT);
    // Line width 3, an additive blend, cull face 0 and depth test GL_GEQUAL. An offset
    // object-to-world frame is also set, so a function that resets any of these instead of
    // restoring it shows up as a difference.
    device->setLineWidth(3.0f);
    device->setBlendFunc(GL_ONE, GL_ONE);
    device->setCullFace(0);
    device->setDepthTest(GL_GEQUAL);
    device->setColor(Color4(0.25f, 0.5f, 0.75f, 1.0f));
    device->setNormal(Vector3(0, 0, 1));
    device->setObjectToWorldMatrix(CoordinateFrame(Vector3(0.1f, 0.2f, 0.3f)));
    // A new snapshot is taken before each case. A case that leaks state therefore fails only its
    // own comparison, and the next case is measured against the leaked state.
    for (const Case& c : cases) {
        const StateSnapshot before = StateSnapshot::of(*device);
        c.draw();
        // fastRect2D may leave its colour behind, so colour is ignored for that case only.
        const bool leavesColor = std::string(c.name) == "fast rect2D";
        EXPECT_EQ(StateSnapshot::of(*device).differences(before, leavesColor), "") << c.name;
        // glGetError also clears the error flag, so an error from one case is not reported again
        // under the next case's name.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
    // Holds only because "fast rect2D" is the last case; its colour, solid, is red.
    EXPECT_EQ(device->renderState().color, Color4(1, 0, 0, 1)) << "fastRect2D leaves its colour set";
}

TEST_F(DrawGLTest, rectanglesAndBordersCoverTheirPixels) {
    // push2D makes the rectangles below be given in window pixels. popState undoes it before the
    // capture.
    device->push2D();
    Draw::rect2D(Rect2D::xyxy(8, 4, 24, 20), device.get(), Color4(1, 0, 0, 1));
    Draw::fastRect2D(Rect2D::xyxy(40, 4, 56, 20), device.get(), Color4(0, 1, 0, 1));
    Draw::rect2DBorder(Rect2D::xyxy(10, 30, 30, 50), device.get(), Color4(1, 1, 1, 1), 0, 2);
    device->popState();
    capture();

    // Rect2D::xyxy(8, 4, 24, 20) covers pixels 8..23 and 4..19. The max edge is exclusive, so (23,
    // 19) is red and (24, 20) is background.
    EXPECT_EQ(pixel(8, 4), Color4uint8(255, 0, 0, 255));
    EXPECT_EQ(pixel(23, 19), Color4uint8(255, 0, 0, 255));
    EXPECT_TRUE(isBackground(pixel(24, 20)));
    EXPECT_TRUE(isBackground(pixel(7, 10)));
    EXPECT_EQ(pixel(48, 12), Color4uint8(0, 255, 0, 255));
    EXPECT_TRUE(isBackground(pixel(57, 12)));

    // The frame runs from the rectangle's edge to 2 pixels outside it; the inside stays clear.
    for (const Vector2int32& p : {Vector2int32(8, 40), Vector2int32(9, 40), Vector2int32(20, 28), Vector2int32(31, 40),
                                  Vector2int32(20, 51)}) {
        // With the arguments 0 and 2, the frame of xyxy(10, 30, 30, 50) covers columns 8–9 and
        // 30–31 and rows 28–29 and 50–51. That is why (9, 40) and (31, 40) are white while (7, 40)
        // and (32, 40) are not.
        EXPECT_EQ(pixel(p.x, p.y), Color4uint8(255, 255, 255, 255)) << p.x << ", " << p.y;
    }
    for (const Vector2int32& p : {Vector2int32(7, 40), Vector2int32(20, 40), Vector2int32(11, 31), Vector2int32(32, 40)}) {
        EXPECT_TRUE(isBackground(pixel(p.x, p.y))) << p.x << ", " << p.y;
    }
}

TEST_F(DrawGLTest, boxesDrawTheirFacesWithTheSolidColourOrNothing) {
    // A 2-unit cube, so its front face spans pixels 16 to 48 on both axes around the centre.
    const Box box(AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    Draw::box(box, device.get(), Color4(1, 0, 0, 1), Color4(0, 0, 0, 0));
    capture();
    EXPECT_EQ(pixelAt(Vector3(0, 0, 0)), Color4uint8(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(Vector3(0.9f, -0.9f, 0)), Color4uint8(255, 0, 0, 255));
    // x = 1.5 projects to column 56, outside the cube's face.
    EXPECT_TRUE(isBackground(pixelAt(Vector3(1.5f, 0, 0))));

    // Translucent: the red is blended over the background (back faces first, then front faces).
    device->clear();
    Draw::box(box, device.get(), Color4(1, 0, 0, 0.5f), Color4(0, 0, 0, 0));
    capture();
    const Color4uint8 blended = pixelAt(Vector3(0, 0, 0));
    // Each layer moves red halfway toward 1 and blue halfway toward 0. Red goes 0 → 0.5 → 0.75
    // (191) and blue goes 1 → 0.5 → 0.25 (64).
    EXPECT_NEAR(blended.r, 191, 2) << "two layers of half red: 1 - 0.5^2";
    EXPECT_NEAR(blended.b, 64, 2);

    // A wire of alpha 0 and a solid of alpha 0 draw nothing.
    device->clear();
    Draw::box(box, device.get(), Color4(1, 0, 0, 0), Color4(1, 1, 1, 0));
    capture();
    // The whole window, rows 0 to 64, is checked for any non-background pixel.
    EXPECT_EQ(drawnInRows(0, 64), 0);

    // Wire only: edges on the outline, nothing in the middle.
    Draw::box(box, device.get(), Color4(0, 0, 0, 0), Color4(1, 1, 1, 1));
    // No clear is needed first, because the previous draw left the window background, as checked
    // just above.
    capture();
    EXPECT_TRUE(isBackground(pixelAt(Vector3(0, 0, 0))));
    // x = 0.99 projects to 47.84, the column just inside the x = 1 edge at 48, where the outline
    // is drawn.
    EXPECT_EQ(pixelAt(Vector3(1.0f - 0.01f, 0, 0)), Color4uint8(255, 255, 255, 255));
}

TEST_F(DrawGLTest, arrowsAndAxesPointAlongTheirDirections) {
    // The arrow runs from x = -1.5 to x = 1.5. The probes below hit the shaft, the head, a point
    // past the tip and a point off the axis.
    Draw::arrow(Vector3(-1.5f, 0, 0), Vector3(3, 0, 0), device.get(), Color4(1, 1, 0, 1));
    capture();
    EXPECT_EQ(pixelAt(Vector3(0.8f, 0, 0)), Color4uint8(255, 255, 0, 255)) << "the head, past the end of the shaft";
    EXPECT_EQ(pixelAt(Vector3(-1.0f, 0, 0)), Color4uint8(255, 255, 0, 255)) << "the shaft";
    EXPECT_TRUE(isBackground(pixelAt(Vector3(0, 0.8f, 0))));
    EXPECT_TRUE(isBackground(pixelAt(Vector3(1.6f, 0, 0))));

    device->clear();
    Draw::axes(CoordinateFrame(), device.get(), Color4(1, 0, 0, 1), Color4(0, 1, 0, 1), Color4(0, 0, 1, 1), 0.5f);
    capture();
    EXPECT_EQ(pixelAt(Vector3(0.6f, 0, 0)), Color4uint8(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(Vector3(0, 0.6f, 0)), Color4uint8(0, 255, 0, 255));
}

TEST_F(DrawGLTest, wireSphereSectionsDrawOnlyTheirHalves) {
    const Sphere sphere(Vector3(0, 0, 0), 1.5f);
    const Vector4 centre = device->project(Vector3(0, 0, 0));
    const Vector4 up = device->project(Vector3(0, 1, 0));
    // Whether +y lands on larger or smaller row indices is measured from the device itself, so the
    // halves are found without assuming the vertical flip.
    const bool upIsLowerRows = up.y > centre.y;
    const int middle = int(centre.y);
    const auto rowsOf = [&](bool upper) {
        // The half of the image where +y (upper) or -y lies, leaving 3 rows around the equator for its width.
        return upper == upIsLowerRows ? drawnInRows(middle + 3, 64) : drawnInRows(0, middle - 3);
    };

    Draw::wireSphereSection(sphere, device.get(), Color4(1, 1, 1, 1), true, false);
    capture();
    EXPECT_GT(rowsOf(true), 50);
    EXPECT_EQ(rowsOf(false), 0);

    device->clear();
    Draw::wireSphereSection(sphere, device.get(), Color4(1, 1, 1, 1), false, true);
    capture();
    EXPECT_EQ(rowsOf(true), 0);
    EXPECT_GT(rowsOf(false), 50);
}

TEST_F(DrawGLTest, aLineSegmentIsDrawnInItsColour) {
    // A horizontal line at y = 0.5. The probes check it at x = 0, one unit below it, and past its
    // end at x = 1.8.
    Draw::lineSegment(LineSegment::fromTwoPoints(Vector3(-1.5f, 0.5f, 0), Vector3(1.5f, 0.5f, 0)), device.get(),
                      Color4(0, 1, 0, 1));
    capture();
    EXPECT_EQ(pixelAt(Vector3(0, 0.5f, 0)), Color4uint8(0, 255, 0, 255));
    EXPECT_TRUE(isBackground(pixelAt(Vector3(0, -0.5f, 0))));
    EXPECT_TRUE(isBackground(pixelAt(Vector3(1.8f, 0.5f, 0))));
}

TEST_F(DrawGLTest, solidSpheresCoverTheirDiscAndSectionsTheirHalf) {
    const Sphere sphere(Vector3(0, 0, 0), 1.0f);
    Draw::sphere(sphere, device.get(), Color4(1, 0, 0, 1), Color4(0, 0, 0, 0));
    capture();
    EXPECT_EQ(pixelAt(Vector3(0, 0, 0)), Color4uint8(255, 0, 0, 255));
    // (0.6, -0.6) lies 0.85 from the centre, inside the unit disc; (0.8, 0.8) lies 1.13 away,
    // outside it.
    EXPECT_EQ(pixelAt(Vector3(0.6f, -0.6f, 0)), Color4uint8(255, 0, 0, 255));
    EXPECT_TRUE(isBackground(pixelAt(Vector3(0.8f, 0.8f, 0)))) << "outside the disc";

    // A translucent sphere blends two layers over the background.
    device->clear();
    Draw::sphere(sphere, device.get(), Color4(1, 0, 0, 0.5f), Color4(0, 0, 0, 0));
    capture();
    // Two half-red layers again: 0.75 × 255 ≈ 191.
    EXPECT_NEAR(pixelAt(Vector3(0, 0, 0)).r, 191, 2);

    // Upper half only: the +y side is drawn, the -y side is not.
    device->clear();
    // sphereSection must restore GL_NORMALIZE to this value and leave GL_RESCALE_NORMAL off, which
    // the snapshot does not cover.
    const GLboolean normalizeBefore = glIsEnabled(GL_NORMALIZE);
    Draw::sphereSection(sphere, device.get(), Color4(0, 1, 0, 1), true, false);
    capture();
    EXPECT_EQ(pixelAt(Vector3(0, 0.5f, 0)), Color4uint8(0, 255, 0, 255));
    EXPECT_TRUE(isBackground(pixelAt(Vector3(0, -0.5f, 0))));
    EXPECT_EQ(glIsEnabled(GL_NORMALIZE), normalizeBefore);
    EXPECT_EQ(glIsEnabled(GL_RESCALE_NORMAL), GLboolean(GL_FALSE));

    device->clear();
    // With neither half selected, nothing is drawn at all.
    Draw::sphereSection(sphere, device.get(), Color4(0, 1, 0, 1), false, false);
    capture();
    EXPECT_EQ(drawnInRows(0, 64), 0);
    EXPECT_EQ(glIsEnabled(GL_NORMALIZE), normalizeBefore);
}

TEST_F(DrawGLTest, splinePathsShowTheirControlPointsAndAnEmptyOneNothing) {
    // pushStates counts state pushes. An empty spline must return before pushing anything.
    const int pushesBefore = device->stats().pushStates;
    Draw::physicsFrameSpline(PhysicsFrameSpline(), device.get());
    EXPECT_EQ(device->stats().pushStates, pushesBefore) << "an empty spline pushes nothing";

    PhysicsFrameSpline spline;
    spline.append(0.0f, PhysicsFrame(Quat(), Vector3(-1, 0, 0)));
    spline.append(1.0f, PhysicsFrame(Quat(), Vector3(1, 0, 0)));
    const auto yellowPixels = [&] {
        capture();
        int count = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color4uint8 c = pixel(x, y);
                // Strong red and green with little blue counts as yellow, so neither the blue
                // background nor plain red or green pixels pass.
                count += (c.r > 200 && c.g > 200 && c.b < 80) ? 1 : 0;
            }
        }
        return count;
    };
    Draw::physicsFrameSpline(spline, device.get());
    // Without a highlight index no yellow appears, yet the control points' axes, balls and path
    // still draw over 100 pixels.
    EXPECT_EQ(yellowPixels(), 0);
    EXPECT_GT(drawnInRows(0, 64), 100) << "axes, balls and the path";

    // Only the highlighted control point is a yellow ball: zoomed in on it, it shows between its axes.
    device->setProjectionMatrix(Matrix4::orthogonalProjection(0.5f, 1.5f, -0.5f, 0.5f, 0.1f, 20.0f));
    device->clear();
    Draw::physicsFrameSpline(spline, device.get(), 1);
    // The zoomed view makes the highlighted ball big enough to show more than 30 yellow pixels
    // between its axes.
    EXPECT_GT(yellowPixels(), 30);
}

} // namespace
} // namespace Tarrow
