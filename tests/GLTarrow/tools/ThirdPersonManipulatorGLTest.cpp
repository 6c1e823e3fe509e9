// The third-person manipulator drawn into a framebuffer under a fixed camera: handles appear where
// the device projects them, and picking and dragging work on that projection.
#include "../render/EffectGLTest.h"

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Vector2int32.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

constexpr int TARGET_WIDTH = 640;
constexpr int TARGET_HEIGHT = 480;

TEvent motionEvent(const Vector2& p) {
    TEvent event;
    event.motion.type = TEventType::MOUSE_MOTION;
    event.motion.x = uint16_t(std::lround(p.x));
    event.motion.y = uint16_t(std::lround(p.y));
    return event;
}

TEvent buttonEvent(TEventType type, const Vector2& p, int button = 0) {
    TEvent event;
    event.button.type = type;
    event.button.button = uint8_t(button);
    event.button.x = uint16_t(std::lround(p.x));
    event.button.y = uint16_t(std::lround(p.y));
    return event;
}

class ThirdPersonManipulatorGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        colorTarget = Texture::createEmpty("ThirdPersonManipulatorGLTest::colorTarget", TARGET_WIDTH, TARGET_HEIGHT,
                                           ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
        depthTarget = Texture::createEmpty("ThirdPersonManipulatorGLTest::depthTarget", TARGET_WIDTH, TARGET_HEIGHT,
                                           ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer());
        framebuffer = Framebuffer::create(colorTarget);
        framebuffer->set(GL_DEPTH_ATTACHMENT, depthTarget);
        projection.setFieldOfView(1.0f, FOVDirection::VERTICAL);
        cameraFrame = CoordinateFrame(Vector3(1.2f, 1.4f, 3.0f));
        cameraFrame.lookAt(Vector3(0.3f, 0.3f, 0.0f));
        manipulator->setFrame(CoordinateFrame());
    }

    /**
     Draws the manipulator's posed surface alone over grey (after `scenery`, drawn first into colour
     and depth), as the forward pass would, or on its own as a pass that draws surfaces one by one
     (`oneByOne`), and reads the frame back.
    */
    void draw(const std::function<void()>& scenery = [] {}, bool oneByOne = false) {
        Array<std::shared_ptr<Surface>> posed;
        Array<std::shared_ptr<Surface2D>> posed2D;
        manipulator->onPose(posed, posed2D);
        ASSERT_EQ(posed.size(), 1);
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, cameraFrame);
        device->setColorClearValue(Color4(0.3f, 0.3f, 0.3f, 1.0f));
        device->clear();
        scenery();
        if (oneByOne) {
            posed[0]->render(device.get(), environment);
        } else {
            posed[0]->renderHomogeneous(device.get(), posed, environment);
        }
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA8());
    }

    /** Where the device puts a point of the control frame on the target. */
    Vector2 project(const Vector3& point) {
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, cameraFrame);
        device->setObjectToWorldMatrix(manipulator->frame());
        const Vector4 p = device->project(point);
        device->popState();
        return Vector2(p.x, p.y);
    }

    Color4uint8 pixelAt(const Vector2& p) const {
        Color4uint8 color;
        frame->get(Vector2int32(int(std::floor(p.x)), int(std::floor(p.y))), color);
        return color;
    }

    /** The unit vector perpendicular to the projected X shaft. */
    Vector2 shaftNormal() {
        const Vector2 along = (project(Vector3(1.1f, 0, 0)) - project(Vector3(0.2f, 0, 0))).direction();
        return Vector2(-along.y, along.x);
    }

    std::shared_ptr<Texture> colorTarget;
    std::shared_ptr<Texture> depthTarget;
    std::shared_ptr<Framebuffer> framebuffer;
    Projection projection;
    CoordinateFrame cameraFrame;
    std::shared_ptr<ThirdPersonManipulator> manipulator = ThirdPersonManipulator::create();
    LocalLightingEnvironment environment;
    std::shared_ptr<Image> frame;
};

TEST_F(ThirdPersonManipulatorGLTest, drawsArrowsAndRingsWhereTheyProject) {
    for (const bool oneByOne : {false, true}) {
        SCOPED_TRACE(oneByOne ? "drawn on its own" : "drawn with its kind");
        manipulator->setFrame(CoordinateFrame());
        draw([] {}, oneByOne);
        saveFrame(*frame, oneByOne ? "ThirdPersonManipulator-alone" : "ThirdPersonManipulator");
        EXPECT_EQ(manipulator->targetWidth(), float(TARGET_WIDTH));
        EXPECT_EQ(manipulator->targetHeight(), float(TARGET_HEIGHT));

        // The cached shaft is the device's projection of the shaft.
        const LineSegment2D& shaft = manipulator->handle(0).m_screenSegments[0][0];
        EXPECT_LT((shaft.endPoint(0) - project(Vector3(0.2f, 0, 0))).length(), 0.01f);
        EXPECT_LT((shaft.endPoint(1) - project(Vector3(1.1f, 0, 0))).length(), 0.01f);
        EXPECT_EQ(manipulator->handle(6).m_screenSegments[0].size(), 40);
        EXPECT_EQ(manipulator->handle(3).m_screenSegments.size(), 0);

        const auto reddish = [](const Color4uint8& c) { return c.r > 150 && c.g < 60 && c.b < 60; };
        const auto greenish = [](const Color4uint8& c) { return c.g > 150 && c.r < 60; };
        const auto bluish = [](const Color4uint8& c) { return c.b > 150 && c.r < 60 && c.g < 150; };
        EXPECT_TRUE(reddish(pixelAt(project(Vector3(0.8f, 0, 0)))));     // X arrow
        EXPECT_TRUE(greenish(pixelAt(project(Vector3(0, 0.8f, 0)))));    // Y arrow
        const float c = 0.65f * std::cos(0.8f), s = 0.65f * std::sin(0.8f);
        EXPECT_TRUE(reddish(pixelAt(project(Vector3(0, c, s)))));        // ring about X
        EXPECT_TRUE(greenish(pixelAt(project(Vector3(s, 0, c)))));       // ring about Y
        EXPECT_TRUE(bluish(pixelAt(project(Vector3(c, s, 0)))));         // ring about Z
        // Inside the rings, away from every handle, the background shows.
        const Color4uint8 inside = pixelAt(project(Vector3(0.3f, 0.3f, -0.4f)));
        EXPECT_EQ(inside.r, inside.b);

        // Moved frame: the handles follow it.
        manipulator->setFrame(CoordinateFrame(Vector3(0.5f, 0.0f, 0.0f)));
        draw([] {}, oneByOne);
        EXPECT_TRUE(reddish(pixelAt(project(Vector3(0.8f, 0, 0)))));
        EXPECT_LT((manipulator->handle(0).m_screenSegments[0][0].endPoint(0) - project(Vector3(0.2f, 0, 0))).length(), 0.01f);
    }
}

// Where something nearer hides a handle, the handle shows through it faintly, not at full strength.
TEST_F(ThirdPersonManipulatorGLTest, aHiddenPartOfAHandleShowsFaintly) {
    const Vector3 onArrow(0.8f, 0, 0);
    const Vector3 nearer = onArrow + (cameraFrame.translation - onArrow).direction() * 0.5f;
    const Vector3 aside = onArrow + Vector3(0, 0.08f, 0.08f);
    draw([&] {
        device->setObjectToWorldMatrix(CoordinateFrame());
        Draw::box(AABox(nearer - Vector3(0.15f, 0.15f, 0.15f), nearer + Vector3(0.15f, 0.15f, 0.15f)), device.get(),
                  Color4(0.15f, 0.15f, 0.15f, 1), Color4(0, 0, 0, 0));
    });
    saveFrame(*frame, "ThirdPersonManipulator-hidden");
    const Color4uint8 hidden = pixelAt(project(onArrow));
    // The slab beside the arrow, where no handle lies.
    const Color4uint8 slab = pixelAt(project(nearer + (aside - onArrow)));
    EXPECT_GT(int(hidden.r), int(slab.r)) << "the arrow shows through";
    EXPECT_LT(int(hidden.r) - int(slab.r), 40) << "but only faintly";
}

// Hidden behind a grey slab, the X arrow shows through faintly red and the Z arrow faintly in its
// own blue (with four tenths as much green): no channel gains more than the arrow's colour gives it.
TEST_F(ThirdPersonManipulatorGLTest, aHiddenArrowShowsThroughInItsOwnColour) {
    struct Case {
        const char* axis;
        Vector3 onArrow;
        Color3 colour;
        int main;
    };
    const Case cases[] = {{"x", Vector3(0.8f, 0, 0), Color3(0.9f, 0.0f, 0.0f), 0},
                          {"z", Vector3(0, 0, 0.8f), Color3(0.0f, 0.4f, 1.0f), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        const Vector3 nearer = c.onArrow + (cameraFrame.translation - c.onArrow).direction() * 0.5f;
        draw([&] {
            device->setObjectToWorldMatrix(CoordinateFrame());
            Draw::box(AABox(nearer - Vector3(0.15f, 0.15f, 0.15f), nearer + Vector3(0.15f, 0.15f, 0.15f)), device.get(),
                      Color4(0.15f, 0.15f, 0.15f, 1), Color4(0, 0, 0, 0));
        });
        const Color4uint8 hidden = pixelAt(project(c.onArrow));
        // The slab beside the arrow, where no handle lies: the first grey pixel around it.
        Color4uint8 slab;
        bool found = false;
        for (const Vector3& aside : {Vector3(0.08f, 0.08f, 0), Vector3(-0.08f, 0.08f, 0), Vector3(0.08f, -0.08f, 0),
                                     Vector3(0, 0.08f, 0.08f), Vector3(0, -0.08f, 0.08f), Vector3(-0.08f, -0.08f, 0)}) {
            slab = pixelAt(project(nearer + aside));
            if (std::abs(int(slab.r) - int(slab.g)) + std::abs(int(slab.g) - int(slab.b)) < 3) {
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found) << "a grey slab beside the arrow";
        const int mainGain = int(hidden[c.main]) - int(slab[c.main]);
        EXPECT_GT(mainGain, 3) << "the arrow shows through";
        EXPECT_LT(mainGain, 80) << "but only faintly";
        for (int k = 0; k < 3; ++k) {
            const int gain = int(hidden[k]) - int(slab[k]);
            EXPECT_LE(float(gain), c.colour[k] / c.colour[c.main] * float(mainGain) + 3.0f) << "channel " << k;
        }
    }
}

// A handle's line is min(15 w, 10) pixels wide, w being one over the distance of its first vertex
// in front of the camera: about 5 pixels three units away, and thinner six units away.
TEST_F(ThirdPersonManipulatorGLTest, aHandlesLineGetsThinnerWithDistance) {
    TPMHandle handle;
    Array<Vector3> line;
    line.append(Vector3(0, 0, 0));
    line.append(Vector3(1, 0, 0));
    handle.setPolyline(line);
    const auto widthAt = [&](float distance) {
        cameraFrame = CoordinateFrame(Vector3(0.5f, 0.0f, distance));
        cameraFrame.lookAt(Vector3(0.5f, 0.0f, 0.0f));
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, cameraFrame);
        device->setObjectToWorldMatrix(CoordinateFrame());
        device->setColorClearValue(Color4(0.3f, 0.3f, 0.3f, 1.0f));
        device->clear();
        handle.render(device.get(), Color3(1.0f, 0.0f, 0.0f), 1.0f);
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA8());
        const Vector2 middle = project(Vector3(0.5f, 0, 0));
        int red = 0;
        for (int dy = -20; dy <= 20; ++dy) {
            red += pixelAt(middle + Vector2(0.0f, float(dy))).r > 150 ? 1 : 0;
        }
        return red;
    };
    const int near = widthAt(3.0f);
    EXPECT_GE(near, 4);
    EXPECT_LE(near, 7);
    EXPECT_LT(widthAt(6.0f), near);
}

TEST_F(ThirdPersonManipulatorGLTest, picksOnlyAfterADrawAndWithinThePickRadius) {
    const Vector2 onShaft = project(Vector3(1.0f, 0, 0));
    EXPECT_FALSE(manipulator->onEvent(motionEvent(onShaft)));
    EXPECT_EQ(manipulator->overHandle(), -1);
    EXPECT_FALSE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, onShaft)));

    draw();
    const Vector2 normal = shaftNormal();
    EXPECT_FALSE(manipulator->onEvent(motionEvent(onShaft + normal * 13.0f)));
    EXPECT_EQ(manipulator->overHandle(), 0);
    manipulator->onEvent(motionEvent(onShaft + normal * 17.0f));
    EXPECT_EQ(manipulator->overHandle(), -1);

    // Rings have the smaller radius.
    const Vector2 onRing = project(Vector3(0.65f * std::cos(0.8f), 0.65f * std::sin(0.8f), 0));
    const Vector2 outward = (onRing - project(Vector3(0, 0, 0))).direction();
    manipulator->onEvent(motionEvent(onRing + outward * 8.0f));
    EXPECT_EQ(manipulator->overHandle(), 8);
    manipulator->onEvent(motionEvent(onRing + outward * 12.0f));
    EXPECT_EQ(manipulator->overHandle(), -1);

    // The hovered handle is drawn in its lighter colour.
    manipulator->onEvent(motionEvent(onShaft));
    ASSERT_EQ(manipulator->overHandle(), 0);
    draw();
    const Color4uint8 hovered = pixelAt(project(Vector3(0.8f, 0, 0)));
    EXPECT_GT(hovered.r, 200);
    EXPECT_GT(hovered.g, 90);
}

TEST_F(ThirdPersonManipulatorGLTest, theHandleNearerTheEyeWinsWhereHandlesOverlap) {
    // Seen from slightly above, the ring about Y is a flat ellipse around the X shaft: its back half
    // just above the shaft on screen and farther from the eye, its front half just below and nearer.
    cameraFrame = CoordinateFrame(Vector3(0.0f, 0.8f, 4.0f));
    cameraFrame.lookAt(Vector3(0.0f, 0.0f, 0.0f));
    draw();
    const float z = std::sqrt(0.65f * 0.65f - 0.45f * 0.45f);
    const Vector2 shaft = project(Vector3(0.45f, 0, 0));
    const Vector2 back = project(Vector3(0.45f, 0, -z));
    const Vector2 front = project(Vector3(0.45f, 0, z));
    ASSERT_GT((back - shaft).length(), 8.0f);
    ASSERT_GT((front - shaft).length(), 8.0f);

    // Both the shaft and the back of the ring are in reach: the shaft is nearer, though tested first.
    const Vector2 nearBack = shaft + (back - shaft) * 0.7f;
    manipulator->onEvent(motionEvent(nearBack));
    EXPECT_EQ(manipulator->overHandle(), 0);
    // Both the shaft and the front of the ring: the ring is nearer.
    const Vector2 nearFront = shaft + (front - shaft) * 0.7f;
    manipulator->onEvent(motionEvent(nearFront));
    EXPECT_EQ(manipulator->overHandle(), 7);
}

TEST_F(ThirdPersonManipulatorGLTest, draggingTheWholeProjectedShaftMovesOneUnit) {
    manipulator->setFrame(CoordinateFrame(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.3f), Vector3(0.1f, 0, 0)));
    draw();
    const Vector2 start = project(Vector3(0.5f, 0, 0));
    const Vector2 shaft = project(Vector3(1.1f, 0, 0)) - project(Vector3(0.2f, 0, 0));
    EXPECT_FALSE(manipulator->onEvent(motionEvent(start)));
    ASSERT_EQ(manipulator->overHandle(), 0);
    // Only the left button grips a handle.
    for (const int button : {1, 2}) {
        EXPECT_FALSE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, start, button))) << button;
        EXPECT_FALSE(manipulator->dragging());
    }
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, start)));
    EXPECT_TRUE(manipulator->dragging());

    // The dragged handle is drawn yellow.
    draw();
    const Color4uint8 inUse = pixelAt(project(Vector3(0.8f, 0, 0)));
    EXPECT_GT(inUse.r, 200);
    EXPECT_GT(inUse.g, 200);
    EXPECT_LT(inUse.b, 60);

    // Motion is not consumed during the drag; the shaft measured when the drag began is the ruler.
    const Vector3 xAxis = manipulator->frame().rotation.column(0);
    const Vector2 mouseStart(float(std::lround(start.x)), float(std::lround(start.y)));
    const Vector2 end = mouseStart + shaft;
    EXPECT_FALSE(manipulator->onEvent(motionEvent(end)));
    const Vector2 travelled = Vector2(float(std::lround(end.x)), float(std::lround(end.y))) - mouseStart;
    const float expected = travelled.dot(shaft) / shaft.squaredLength();
    const Vector3 moved = manipulator->frame().translation - Vector3(0.1f, 0, 0);
    EXPECT_NEAR(moved.dot(xAxis), expected, 1e-4f);
    EXPECT_NEAR(expected, 1.0f, 0.02f);
    EXPECT_NEAR((moved - xAxis * moved.dot(xAxis)).length(), 0.0f, 1e-5f);

    // Releasing another button leaves the drag going; only the left release ends it.
    for (const int button : {1, 2}) {
        EXPECT_FALSE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_UP, end, button))) << button;
        EXPECT_TRUE(manipulator->dragging());
    }
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_UP, end)));
    EXPECT_FALSE(manipulator->dragging());
    EXPECT_FALSE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_UP, end)));  // no drag to end
    draw();
    // No longer in use: back to the hover colour of the handle last picked.
    const Color4uint8 released = pixelAt(project(Vector3(0.8f, 0, 0)));
    EXPECT_GT(released.r, 200);
    EXPECT_GT(released.b, 90);
}

TEST_F(ThirdPersonManipulatorGLTest, ringDragsTurnAboutTheFramesOwnAxisAndStayOrthonormal) {
    draw();
    const Vector2 onRing = project(Vector3(0.65f * std::cos(0.8f), 0.65f * std::sin(0.8f), 0));
    manipulator->onEvent(motionEvent(onRing));
    ASSERT_EQ(manipulator->overHandle(), 8);
    ASSERT_TRUE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, onRing)));
    Vector2 mouse(float(std::lround(onRing.x)), float(std::lround(onRing.y)));
    for (int i = 0; i < 500; ++i) {
        mouse += Vector2(i % 2 == 0 ? 3.0f : -1.0f, 2.0f);
        if (mouse.y > 470) {
            mouse.y -= 400;
        }
        manipulator->onEvent(motionEvent(mouse));
    }
    const Matrix3 r = manipulator->frame().rotation;
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(r.column(a).length(), 1.0f, 1e-5f);
        EXPECT_NEAR(r.column(a).dot(r.column((a + 1) % 3)), 0.0f, 1e-5f);
    }
    // About Z only: the Z axis stays, and the frame did turn.
    EXPECT_NEAR(r.column(2).dot(Vector3(0, 0, 1)), 1.0f, 1e-5f);
    EXPECT_LT(r.column(0).dot(Vector3(1, 0, 0)), 0.9999f);
    EXPECT_EQ(manipulator->frame().translation, Vector3(0, 0, 0));
}

TEST_F(ThirdPersonManipulatorGLTest, deactivatingEndsTheDragAndTheNextMotionPicksAgain) {
    draw();
    const Vector2 onShaft = project(Vector3(0.8f, 0, 0));
    manipulator->onEvent(motionEvent(onShaft));
    ASSERT_TRUE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, onShaft)));
    manipulator->setActive(false);
    EXPECT_FALSE(manipulator->dragging());
    EXPECT_FALSE(manipulator->onEvent(motionEvent(onShaft + Vector2(50, 0))));
    EXPECT_EQ(manipulator->frame().translation, Vector3(0, 0, 0));
    EXPECT_FALSE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, onShaft)));

    manipulator->setActive(true);
    manipulator->onEvent(motionEvent(onShaft + Vector2(60, 60)));
    EXPECT_FALSE(manipulator->dragging());
    EXPECT_EQ(manipulator->frame().translation, Vector3(0, 0, 0));
}

// One handle drawn alone: its vertices carry the normal perpendicular to the line that faces the
// eye (lit lines look the same from any side), and the whole line is in the depth buffer so that
// handles drawn after it are hidden behind it.
TEST_F(ThirdPersonManipulatorGLTest, aHandleSendsEyeFacingNormalsAndWritesItsWholeDepth) {
    TPMHandle handle;
    Array<Vector3> bent;
    bent.append(Vector3(0, 0, 0));
    bent.append(Vector3(1, 0, 0));
    bent.append(Vector3(1, 1, 0));
    handle.setPolyline(bent);
    cameraFrame = CoordinateFrame(Vector3(0.5f, 0.4f, 3.0f));
    cameraFrame.lookAt(Vector3(0.5f, 0.4f, 0.0f));

    device->pushState(framebuffer);
    device->setProjectionAndCameraMatrix(projection, cameraFrame);
    device->setObjectToWorldMatrix(CoordinateFrame());
    device->setColorClearValue(Color4(0.3f, 0.3f, 0.3f, 1.0f));
    device->setDepthClearValue(1.0f);
    device->clear();
    glNormal3f(0.0f, 1.0f, 0.0f);
    handle.render(device.get(), Color3(1.0f, 0.0f, 0.0f), 1.0f);
    float normal[3] = {0, 0, 0};
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    // Depth at the middle of each segment.
    float depth[2] = {0, 0};
    const Vector3 middles[2] = {Vector3(0.5f, 0, 0), Vector3(1, 0.5f, 0)};
    for (int i = 0; i < 2; ++i) {
        const Vector4 p = device->project(middles[i]);
        glReadPixels(int(p.x), int(p.y), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[i]);
    }
    device->popState();

    // The last vertex ends the segment along y: its normal is the way to the eye without the y part.
    const Vector3 toEye = cameraFrame.translation - Vector3(1, 1, 0);
    const Vector3 expected = Vector3(toEye.x, 0.0f, toEye.z).direction();
    EXPECT_NEAR(normal[0], expected.x, 1e-4f);
    EXPECT_NEAR(normal[1], expected.y, 1e-4f);
    EXPECT_NEAR(normal[2], expected.z, 1e-4f);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(depth[i], 1.0f);
        EXPECT_GT(depth[i], 0.0f);
    }

    // A closed square: the vertex that closes it shares the normals of the last and the first side.
    TPMHandle loop;
    Array<Vector3> square;
    for (const Vector3& corner : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(0, 0, 0)}) {
        square.append(corner);
    }
    loop.setPolyline(square);
    device->pushState(framebuffer);
    device->setProjectionAndCameraMatrix(projection, cameraFrame);
    device->setObjectToWorldMatrix(CoordinateFrame());
    loop.render(device.get(), Color3(1.0f, 0.0f, 0.0f), 1.0f);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    device->popState();
    const auto facingEye = [&](const Vector3& start, const Vector3& along) {
        const Vector3 t = cameraFrame.translation - start;
        return (t - along * t.dot(along)).direction();
    };
    const Vector3 closing = (facingEye(Vector3(0, 1, 0), Vector3(0, -1, 0)) + facingEye(Vector3(0, 0, 0), Vector3(1, 0, 0))).direction();
    EXPECT_NEAR(normal[0], closing.x, 1e-4f);
    EXPECT_NEAR(normal[1], closing.y, 1e-4f);
    EXPECT_NEAR(normal[2], closing.z, 1e-4f);
}

/**
 Draws the handle in feedback mode under a vertex shader that turns each vertex's normal into its
 colour, and returns the normal of every vertex of the first polyline's first strip.
*/
Array<Vector3> normalsSentBy(const TPMHandle& handle, RenderDevice* device, const CoordinateFrame& camera,
                             const Projection& projection, const std::shared_ptr<Framebuffer>& framebuffer) {
    const char* vertexSource = "#version 330 compatibility\n"
                               "void main() {\n"
                               "    gl_Position = ftransform();\n"
                               "    gl_FrontColor = vec4(gl_Normal * 0.5 + 0.5, 1.0);\n"
                               "    gl_BackColor = gl_FrontColor;\n"
                               "}\n";
    const char* fragmentSource = "#version 330 compatibility\nvoid main() { gl_FragColor = gl_Color; }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [type, source] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexSource},
                                       std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentSource}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    std::vector<GLfloat> buffer(4096);
    device->pushState(framebuffer);
    device->setProjectionAndCameraMatrix(projection, camera);
    device->setObjectToWorldMatrix(CoordinateFrame());
    glUseProgram(program);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    handle.render(device, Color3(1.0f, 0.0f, 0.0f), 1.0f);
    const GLint used = glRenderMode(GL_RENDER);
    glUseProgram(0);
    device->popState();
    glDeleteProgram(program);

    // Each line token is followed by its two vertices: x, y, z, then the colour's four channels.
    constexpr int VERTEX = 7;
    const int n = handle.m_polylines[0].size();
    Array<Vector3> normals;
    const auto normalAt = [&](int at) {
        return Vector3(buffer[at + 3], buffer[at + 4], buffer[at + 5]) * 2.0f - Vector3(1.0f, 1.0f, 1.0f);
    };
    int at = 0;
    for (int line = 0; line < n && at + 1 + 2 * VERTEX <= used; ++line, at += 1 + 2 * VERTEX) {
        EXPECT_TRUE(buffer[at] == GL_LINE_RESET_TOKEN || buffer[at] == GL_LINE_TOKEN) << "token " << at;
        normals.append(normalAt(at + 1));
        if (line == n - 1) {
            normals.append(normalAt(at + 1 + VERTEX));
        }
    }
    return normals;
}

// Every vertex of a lit line takes the normal facing the eye: the first and last of an open line
// their own segment's, a joint the mean of its two, and a joint where the two cancel (a fold seen
// almost end-on) the segment that starts there, or for the closing vertex the segment that ends there.
TEST_F(ThirdPersonManipulatorGLTest, eachVertexOfAHandleSendsTheNormalOfItsJoint) {
    const Vector3 eye(0.5f, 0.4f, 10.0f);
    cameraFrame = CoordinateFrame(eye);
    cameraFrame.lookAt(Vector3(0.5f, 0.4f, 0.0f));
    const auto facing = [&](const Vector3& start, const Vector3& end) {
        const Vector3 d = end - start;
        return d.cross((eye - start).cross(d)).direction();
    };

    // Open and bent three ways; a fold (V seen from its tip) closing a loop.
    const Vector3 tip(0.5f, 0.4f, 0.0f);
    const Array<Vector3> shapes[] = {
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0.3f, 1.2f, 0.4f)},
        {tip, Vector3(0.6f, 0.4f, -1.0f), Vector3(0.4f, 0.4f, -1.0f), tip},
    };
    for (const Array<Vector3>& points : shapes) {
        const int n = points.size() - 1;
        const bool closed = points[0] == points[n];
        SCOPED_TRACE(closed ? "fold closing a loop" : "open");
        TPMHandle handle;
        handle.setPolyline(points);
        Array<Vector3> expected;
        for (int k = 0; k <= n; ++k) {
            const Vector3 before = k > 0 ? facing(points[k - 1], points[k]) : facing(points[n - 1], points[n]);
            const Vector3 after = k < n ? facing(points[k], points[k + 1]) : facing(points[0], points[1]);
            if (!closed && (k == 0 || k == n)) {
                expected.append(k == 0 ? after : before);
            } else if ((before + after).squaredLength() < 0.05f) {
                expected.append(k < n ? after : before);
            } else {
                expected.append((before + after).direction());
            }
        }
        if (closed) {
            // The fixture must really fold at the closing vertex, else it shows nothing.
            ASSERT_LT((facing(points[n - 1], points[n]) + facing(points[0], points[1])).squaredLength(), 0.05f);
        }
        const Array<Vector3> sent = normalsSentBy(handle, device.get(), cameraFrame, projection, framebuffer);
        ASSERT_EQ(sent.size(), n + 1);
        for (int k = 0; k <= n; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(sent[k].x, expected[k].x, 2e-3f);
            EXPECT_NEAR(sent[k].y, expected[k].y, 2e-3f);
            EXPECT_NEAR(sent[k].z, expected[k].z, 2e-3f);
        }
    }
}

} // namespace
} // namespace Tarrow
