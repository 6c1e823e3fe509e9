// The camera path posed by the recorder and drawn into a framebuffer seen from above: end balls,
// point boxes and the glowing line where the path runs, read back.
#include "../render/EffectGLTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/tools/UprightSplineSurface.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/UprightSpline.h>
#include <Tarrow/math/Vector2int32.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

constexpr int TARGET_SIZE = 256;

class UprightSplineSurfaceGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        colorTarget = Texture::createEmpty("UprightSplineSurfaceGLTest::colorTarget", TARGET_SIZE, TARGET_SIZE,
                                           ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
        depthTarget = Texture::createEmpty("UprightSplineSurfaceGLTest::depthTarget", TARGET_SIZE, TARGET_SIZE,
                                           ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer());
        framebuffer = Framebuffer::create(colorTarget);
        framebuffer->set(GL_DEPTH_ATTACHMENT, depthTarget);
        // Straight down onto the xz plane from 8 units up, x to the right, -z up the image.
        cameraFrame = CoordinateFrame(Vector3(0.0f, 8.0f, 0.0f));
        cameraFrame.lookAt(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
        projection.setFieldOfView(1.0f, FOVDirection::VERTICAL);
    }

    /** Records points on the key at the given positions (looking down -z). */
    void record(std::initializer_list<Vector3> points) {
        recorder->setMode(UprightSplineManipulator::RECORD_ON_KEY);
        TEvent space;
        space.key.type = TEventType::KEY_DOWN;
        space.key.sym = ' ';
        for (const Vector3& p : points) {
            camera->setFrame(CoordinateFrame(p));
            ASSERT_TRUE(recorder->onEvent(space));
        }
        recorder->setMode(UprightSplineManipulator::INACTIVE);
    }

    /** The surfaces the recorder poses this frame. */
    Array<std::shared_ptr<Surface>> pose() {
        Array<std::shared_ptr<Surface>> posed;
        Array<std::shared_ptr<Surface2D>> posed2D;
        recorder->onPose(posed, posed2D);
        EXPECT_EQ(posed2D.size(), 0);
        return posed;
    }

    /** Draws what the recorder poses over a grey background and reads the frame back. */
    void draw() { draw(pose()); }

    /** Draws the surfaces over a grey background and reads the frame and its depth back. */
    void draw(const Array<std::shared_ptr<Surface>>& posed) {
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, cameraFrame);
        device->setColorClearValue(Color4(0.3f, 0.3f, 0.3f, 1.0f));
        device->setDepthClearValue(1.0f);
        device->clear();
        if (callerDepthTest != 0) {
            device->setDepthTest(callerDepthTest);
        }
        if (posed.size() > 0) {
            posed[0]->renderHomogeneous(device.get(), posed, environment);
        }
        depth.resize(size_t(TARGET_SIZE) * TARGET_SIZE);
        glReadPixels(0, 0, TARGET_SIZE, TARGET_SIZE, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA8());
    }

    /** Where the point lands on the target. */
    Vector2int32 texelOf(const Vector3& point) {
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, cameraFrame);
        const Vector4 p = device->project(point);
        device->popState();
        return Vector2int32(int(std::floor(p.x)), int(std::floor(p.y)));
    }

    Color4uint8 pixelAt(const Vector3& point) { return pixelAt(texelOf(point)); }

    Color4uint8 pixelAt(const Vector2int32& texel) const {
        Color4uint8 color;
        frame->get(texel, color);
        return color;
    }

    float depthAt(const Vector2int32& texel) const { return depth[size_t(texel.y) * TARGET_SIZE + size_t(texel.x)]; }

    static bool isBackground(const Color4uint8& c) {
        return std::abs(c.r - 77) <= 1 && c.g == c.r && c.b == c.r;
    }

    std::shared_ptr<Texture> colorTarget;
    std::shared_ptr<Texture> depthTarget;
    std::shared_ptr<Framebuffer> framebuffer;
    Projection projection;
    CoordinateFrame cameraFrame;
    LocalLightingEnvironment environment;
    std::shared_ptr<Camera> camera = Camera::create("recorded");
    std::shared_ptr<UprightSplineManipulator> recorder = UprightSplineManipulator::create(camera);
    std::shared_ptr<Image> frame;
    std::vector<float> depth;
    /** The depth test the caller leaves set when it draws; 0 leaves the device's own. */
    GLenum callerDepthTest = 0;
};

TEST_F(UprightSplineSurfaceGLTest, posesOnlyAShownNonEmptyPath) {
    EXPECT_EQ(pose().size(), 0);
    record({Vector3(0, 0, 0)});
    const Array<std::shared_ptr<Surface>> one = pose();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0]->name(), "UprightSplineSurface");
    EXPECT_FALSE(one[0]->hasTransmission());
    EXPECT_FALSE(one[0]->canRenderIntoGBuffer());
    EXPECT_EQ(std::static_pointer_cast<UprightSplineSurface>(one[0])->numVertices(), 0);
    AABox box;
    one[0]->getObjectSpaceBoundingBox(box);
    EXPECT_TRUE(box.isEmpty());

    recorder->setShowPath(false);
    EXPECT_EQ(pose().size(), 0);
    recorder->setShowPath(true);
    // A new surface every frame.
    EXPECT_NE(pose()[0], one[0]);
}

TEST_F(UprightSplineSurfaceGLTest, samplesElevenPositionsPerPointOverThePathsTime) {
    record({Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(4, 0, 0), Vector3(6, 0, 0)});
    struct Case {
        SplineExtrapolationMode::Value mode;
        float highX;  // of the sampled positions
        float tolerance;
    };
    // Not cyclic: sampled to time n = 4, one step past the last point; LINEAR goes on to x = 8, CLAMP
    // stops near the last point (the cubic end segment overshoots it a little).
    const Case cases[] = {{SplineExtrapolationMode::LINEAR, 8.0f, 1e-3f}, {SplineExtrapolationMode::CLAMP, 6.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        recorder->setExtrapolationMode(c.mode);
        const Array<std::shared_ptr<Surface>> posed = pose();
        ASSERT_EQ(posed.size(), 1);
        EXPECT_EQ(std::static_pointer_cast<UprightSplineSurface>(posed[0])->numVertices(), 45);
        AABox box;
        posed[0]->getObjectSpaceBoundingBox(box);
        EXPECT_NEAR(box.high().x, c.highX, c.tolerance);
        EXPECT_NEAR(box.low().x, 0.0f, 1e-3f);
        Sphere sphere;
        posed[0]->getObjectSpaceBoundingSphere(sphere);
        EXPECT_NEAR(sphere.center.x, (box.low().x + box.high().x) / 2.0f, 1e-3f);
    }
}

TEST_F(UprightSplineSurfaceGLTest, drawsEndBallsPointBoxesAndTheLineFromFourPoints) {
    record({Vector3(-2, 0, 1), Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(2, 0, 1)});
    recorder->setExtrapolationMode(SplineExtrapolationMode::CLAMP);
    draw();
    saveFrame(*frame, "UprightSplineSurface");

    const Color4uint8 start = pixelAt(Vector3(-2, 0, 1));
    EXPECT_GT(start.g, 100);
    EXPECT_LT(start.r, 60);
    const Color4uint8 end = pixelAt(Vector3(2, 0, 1));
    EXPECT_LT(end.r + end.g + end.b, 60);
    const Color4uint8 box = pixelAt(Vector3(-1, 0, -1));
    EXPECT_GT(box.r, 150);
    EXPECT_LT(box.g, 80);
    // The line passes between the points, red with a white glow added on top.
    const Color4uint8 line = pixelAt(recorder->spline.evaluate(1.5f).translation);
    EXPECT_GT(line.r, 200);
    EXPECT_GT(line.g, 60) << "the glows add over the core line";
    EXPECT_FALSE(isBackground(line));
    EXPECT_TRUE(isBackground(pixelAt(Vector3(0, 0, 1.5f))));
    // Fog is switched off again, and line smoothing is left as it was found, on or off.
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    for (const bool smooth : {true, false}) {
        smooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
        draw();
        EXPECT_EQ(bool(glIsEnabled(GL_LINE_SMOOTH)), smooth);
    }
    // The glows set their own depth test: even one left by the caller that passes nothing (and so
    // hides the core line) does not hide them.
    callerDepthTest = GL_NEVER;
    draw();
    EXPECT_FALSE(isBackground(pixelAt(recorder->spline.evaluate(1.5f).translation)));
}

TEST_F(UprightSplineSurfaceGLTest, aCyclicPathDrawsItsClosingStretchBackToTheFirstPoint) {
    record({Vector3(-2, 0, 1), Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(2, 0, 1)});
    recorder->setExtrapolationMode(SplineExtrapolationMode::CYCLIC);
    draw();
    saveFrame(*frame, "UprightSplineSurface-cyclic");
    EXPECT_GT(pixelAt(recorder->spline.evaluate(3.5f).translation).r, 200);
}

TEST_F(UprightSplineSurfaceGLTest, twoPointsAreSampledAndBoundedThoughNoLineIsDrawn) {
    record({Vector3(-2, 0, 1), Vector3(3, 0, -1)});
    recorder->setExtrapolationMode(SplineExtrapolationMode::CLAMP);
    const Array<std::shared_ptr<Surface>> posed = pose();
    ASSERT_EQ(posed.size(), 1);
    EXPECT_EQ(std::static_pointer_cast<UprightSplineSurface>(posed[0])->numVertices(), 23);
    AABox box;
    posed[0]->getObjectSpaceBoundingBox(box);
    EXPECT_TRUE(box.contains(Vector3(-2, 0, 1)));
    EXPECT_TRUE(box.contains(Vector3(3, 0, -1)));
}

TEST_F(UprightSplineSurfaceGLTest, farAwayTheFogTakesTheGlowsAndPalesTheLine) {
    // 78 units under the eye, past where the fog is whole (60): the core line is drawn in the pale
    // fog colour and the additive glows fade to nothing.
    record({Vector3(-20, -70, 10), Vector3(-10, -70, -10), Vector3(10, -70, -10), Vector3(20, -70, 10)});
    recorder->setExtrapolationMode(SplineExtrapolationMode::CLAMP);
    draw();
    saveFrame(*frame, "UprightSplineSurface-far");
    const Vector2int32 onLine = texelOf(recorder->spline.evaluate(1.5f).translation);
    const Color4uint8 core = pixelAt(onLine);
    EXPECT_GT(core.r, 200);
    EXPECT_GT(core.g, 140);
    EXPECT_LT(std::abs(int(core.g) - int(core.b)), 10);
    for (const int offset : {-4, 4}) {
        SCOPED_TRACE(offset);
        EXPECT_TRUE(isBackground(pixelAt(Vector2int32(onLine.x, onLine.y + offset))));
    }
}

TEST_F(UprightSplineSurfaceGLTest, theGlowsAroundTheLineLeaveTheDepthBufferAlone) {
    // A straight stretch along x, seen from above: the glow spreads across it in image rows.
    record({Vector3(-3, 0, 0), Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(3, 0, 0)});
    recorder->setExtrapolationMode(SplineExtrapolationMode::CLAMP);
    draw();
    saveFrame(*frame, "UprightSplineSurface-straight");
    const Vector2int32 onLine = texelOf(Vector3(0, 0, 0));
    EXPECT_LT(depthAt(onLine), 1.0f) << "the core line writes depth";
    // Four pixels off the line: outside the 2-pixel core, inside the 7- and 12-pixel glows.
    for (const int offset : {-4, 4}) {
        SCOPED_TRACE(offset);
        const Vector2int32 inGlow(onLine.x, onLine.y + offset);
        EXPECT_FALSE(isBackground(pixelAt(inGlow)));
        EXPECT_EQ(depthAt(inGlow), 1.0f);
    }
}

TEST_F(UprightSplineSurfaceGLTest, aSurfaceOfAnEmptyPathDrawsNothing) {
    const UprightSpline empty;
    Array<std::shared_ptr<Surface>> posed;
    posed.append(UprightSplineSurface::create(&empty, Color3(1, 0, 0)));
    draw(posed);
    int drawn = 0;
    for (int y = 0; y < TARGET_SIZE; ++y) {
        for (int x = 0; x < TARGET_SIZE; ++x) {
            drawn += isBackground(pixelAt(Vector2int32(x, y))) ? 0 : 1;
        }
    }
    EXPECT_EQ(drawn, 0);
}

TEST_F(UprightSplineSurfaceGLTest, aPathThatGrowsAfterItsSurfaceWasMadeHasNoLineYet) {
    record({Vector3(-2, 0, 1)});
    const Array<std::shared_ptr<Surface>> posed = pose();
    record({Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(2, 0, 1)});
    draw(posed);
    EXPECT_GT(pixelAt(Vector3(-1, 0, -1)).r, 150);
    EXPECT_TRUE(isBackground(pixelAt(recorder->spline.evaluate(1.5f).translation)));
}

TEST_F(UprightSplineSurfaceGLTest, threePointsDrawTheirMarksButNoLine) {
    record({Vector3(-2, 0, 1), Vector3(0, 0, -1), Vector3(2, 0, 1)});
    draw();
    EXPECT_GT(pixelAt(Vector3(-2, 0, 1)).g, 100);
    EXPECT_GT(pixelAt(Vector3(0, 0, -1)).r, 150);
    EXPECT_TRUE(isBackground(pixelAt(recorder->spline.evaluate(0.5f).translation)));
}

} // namespace
} // namespace Tarrow
