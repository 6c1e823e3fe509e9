// Lights: the scene-file keys and their interplay (shadow maps, names, limits, attenuation),
// writing back only what changed, the effect sphere, simulation, directional frames and the
// shader uniforms of one light.
#include <GLTarrow/scene/Light.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/render/ShadowMap.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "ScopedCommonLog.h"
#include "TestClock.h"

#include <ArgsInspection.h>
#include <LightReading.h>
#include <TestFrames.h>
#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::readLight;

using TarrowTest::uniform;

// The three terms are compared in the order constant, linear, quadratic, the order in which the
// fixed-function test reads them into GL.
void expectAttenuation(const Light& light, float a0, float a1, float a2) {
    EXPECT_FLOAT_EQ(light.attenuation()[0], a0);
    EXPECT_FLOAT_EQ(light.attenuation()[1], a1);
    EXPECT_FLOAT_EQ(light.attenuation()[2], a2);
}

// Defaults for an empty table: a directional caster whose shadow map is named after the light,
// with a 2048-wide depth texture and bias 0.015. It also gets infinite bulb power, constant-only
// attenuation and a half angle of π.
TEST(LightGLTest, anEmptyTableIsAShadowCastingDirectionalLight) {
    const auto light = readLight("Light {}", "sun");
    EXPECT_EQ(light->type(), Light::DIRECTIONAL);
    EXPECT_TRUE(light->enabled());
    EXPECT_TRUE(light->castsShadows());
    ASSERT_NE(light->shadowMap(), nullptr);
    EXPECT_EQ(light->shadowMap()->name(), "sun Shadow Map");
    ASSERT_NE(light->shadowMap()->depthTexture(), nullptr);
    EXPECT_EQ(light->shadowMap()->depthTexture()->width(), 2048);
    EXPECT_FLOAT_EQ(light->shadowMap()->bias(), 0.015f);
    EXPECT_EQ(light->bulbPower(), Color3(infinity, infinity, infinity));
    expectAttenuation(*light, 1, 0, 0);
    EXPECT_FLOAT_EQ(light->spotHalfAngle(), 3.1415927f);
    EXPECT_TRUE(light->shadowMapUsable());
}

TEST(LightGLTest, keysAndTheirInterplay) {
    // A spot light read without attenuation gets (0.0001, 0, 1). 45 degrees becomes π/4 radians.
    // castsShadows = false leaves no map at all.
    const auto spot = readLight("Light { type = \"SPOT\"; spotHalfAngleDegrees = 45; castsShadows = false }");
    EXPECT_EQ(spot->type(), Light::SPOT);
    expectAttenuation(*spot, 0.0001f, 0, 1);
    EXPECT_FLOAT_EQ(spot->spotHalfAngle(), 3.1415927f / 4.0f);
    EXPECT_EQ(spot->shadowMap(), nullptr);

    // Type names compare exactly, so lowercase "spot" is not recognised and the light falls back
    // to directional.
    EXPECT_EQ(readLight("Light { type = \"spot\" }")->type(), Light::DIRECTIONAL) << "names compare exactly";
    // Two terms keep 1 as the quadratic term; of four terms only the first three are used.
    expectAttenuation(*readLight("Light { type = \"OMNI\"; attenuation = (2, 3) }"), 2, 3, 1);
    expectAttenuation(*readLight("Light { type = \"OMNI\"; attenuation = (2, 3, 4, 5) }"), 2, 3, 4);

    const auto sized = readLight("Light { castsShadows = false; shadowMapSize = Vector2int16(64, 32) }");
    EXPECT_FALSE(sized->castsShadows()) << "castsShadows is read after the size and wins";
    EXPECT_EQ(sized->shadowMap(), nullptr);
    const auto small = readLight("Light { shadowMapSize = Vector2int16(64, 32); shadowMapBias = 0.05 }");
    ASSERT_NE(small->shadowMap(), nullptr);
    EXPECT_EQ(small->shadowMap()->depthTexture()->height(), 32);
    EXPECT_FLOAT_EQ(small->shadowMap()->bias(), 0.05f);

    // A zero side: the flag stays for saving, but there is nothing to render or read.
    const auto empty = readLight("Light { shadowMapSize = Vector2int16(0, 64) }");
    EXPECT_TRUE(empty->castsShadows());
    EXPECT_EQ(empty->shadowMap(), nullptr);
    EXPECT_FALSE(empty->hasShadowMap());
    EXPECT_FALSE(empty->shadowMapUsable());

    // When both are given, biradiance wins over bulbPower.
    const auto both = readLight("Light { type = \"SPOT\"; bulbPower = Power3(1, 2, 3); biradiance = Color3(4, 5, 6) }");
    EXPECT_EQ(both->bulbPower(), Color3(4, 5, 6));

    // Turning off direct illumination leaves indirect on, so each flag is read on its own.
    const auto flags = readLight("Light { enabled = false; producesDirectIllumination = false; spotSquare = true; "
                                 "extent = Vector2(2, 1) }");
    EXPECT_FALSE(flags->enabled());
    EXPECT_FALSE(flags->producesDirectIllumination());
    EXPECT_TRUE(flags->producesIndirectIllumination());
    EXPECT_TRUE(flags->spotSquare());
    EXPECT_EQ(flags->extent(), Vector2(2, 1));
}

TEST(LightGLTest, badKeysAreParseErrorsAtTheValue) {
    // Each case must throw ParseError whose message contains the fragment. A find is used, so the
    // surrounding text of the message may vary.
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Light { nearPlaneZLimit = 0.5 }", "nearPlaneZLimit must be negative"},
        // Equal to the default near limit is not below it.
        {"Light { farPlaneZLimit = -0.01 }", "farPlaneZLimit must be less than nearPlaneZLimit"},
        {"Light { nearPlaneZLimit = -5; farPlaneZLimit = -4 }", "farPlaneZLimit must be less than nearPlaneZLimit"},
        {"Light { colour = 3 }", "Unread Any table key"},
        {"Light { type = 3 }", "Must have type"},
    };
    for (const Case& c : cases) {
        try {
            readLight(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const ParseError& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << ": " << e.message;
        }
    }
    // A near limit below zero with a far limit beyond it is accepted and kept as given.
    const auto limits = readLight("Light { nearPlaneZLimit = -0.5; farPlaneZLimit = -50 }");
    EXPECT_FLOAT_EQ(limits->nearPlaneZLimit(), -0.5f);
    EXPECT_FLOAT_EQ(limits->farPlaneZLimit(), -50.0f);
}

TEST(LightGLTest, toAnyWritesOnlyTheKeysThatChanged) {
    // An omni light read with only its type writes none of these keys, since none differs from
    // what was read.
    const auto omni = readLight("Light { type = \"OMNI\" }");
    for (const char* key : {"attenuation", "spotHalfAngleDegrees", "castsShadows", "enabled",
                            "producesIndirectIllumination", "producesDirectIllumination"}) {
        EXPECT_FALSE(omni->toAny().containsKey(key)) << key;
    }
    // Without a power in the file the stored one counts as black, so the default power is written.
    EXPECT_EQ(Color3(omni->toAny()["bulbPower"]), Color3(1, 1, 1));

    // Every key here is given in the file, so an unchanged toAny writes back what the source held.
    const auto light = readLight("Light { type = \"OMNI\"; attenuation = (1, 0, 0); shadowMapSize = Vector2int16(8, 8); "
                                 "biradiance = Color3(2, 2, 2); spotSquare = true }");
    const Any unchanged = light->toAny();
    EXPECT_EQ(unchanged.name(), "Light");
    EXPECT_EQ(unchanged["attenuation"].size(), 3);
    EXPECT_EQ(float(unchanged["attenuation"][0]), 1.0f) << "the source's value, not rewritten";
    EXPECT_FALSE(unchanged.containsKey("bulbPower")) << "biradiance stands for the stored power";
    EXPECT_TRUE(unchanged.containsKey("shadowMapSize"));

    // Changing the power and the enabled flag makes both appear in the output. biradiance is
    // written as well, while castsShadows, never touched, stays out.
    light->setBulbPower(Color3(3, 2, 1));
    light->setEnabled(false);
    const Any changed = light->toAny();
    EXPECT_EQ(Color3(changed["bulbPower"]), Color3(3, 2, 1));
    EXPECT_TRUE(changed.containsKey("biradiance"));
    EXPECT_FALSE(bool(changed["enabled"]));
    EXPECT_FALSE(changed.containsKey("castsShadows"));

    // What was written reads back as the same light, although the reader lets biradiance win.
    AnyTableReader reader(changed);
    const auto reread = Light::create("again", nullptr, reader);
    EXPECT_EQ(reread->bulbPower(), Color3(3, 2, 1));
    EXPECT_FALSE(reread->enabled());
    EXPECT_TRUE(reread->spotSquare());

    // Most half angles do not survive the trip to radians and back to the last bit: that is no
    // change, and the angle stays as the file gave it.
    for (const double degrees : {5.0, 45.0, 60.0, 170.0, 180.0}) {
        const auto spot = readLight(String("Light { type = \"SPOT\"; spotHalfAngleDegrees = ") +
                                    std::to_string(int(degrees)) + " }");
        EXPECT_EQ(spot->toAny()["spotHalfAngleDegrees"].number(), degrees);
    }
}

// The cases agree with solving a0 + a1·d + a2·d² = 1/cutoff for the nearest d ≥ 0. For example,
// (1, 2, 1) with cutoff 1/9 gives (1 + d)² = 9, so d = 2. With no quadratic term, or no real root,
// the radius is infinite.
TEST(LightGLTest, theEffectSphereIsWherePowerOverAttenuationFallsToTheCutoff) {
    struct Case {
        const char* attenuation;
        float cutoff;
        float radius;
    };
    const Case cases[] = {
        {"(0, 0, 1)", 0.25f, 2.0f},                // d^2 = 1 / 0.25
        {"(0, 0, 1)", 1e-7f, std::sqrt(100000.0f)}, // the cutoff never goes below 0.00001
        {"(1, 2, 1)", 1.0f / 9.0f, 2.0f},            // (1 + d)^2 = 9
        {"(1, 0, 0)", 0.5f, infinity},               // constant only
        {"(0, 5, 0)", 0.5f, infinity},               // no quadratic term, whatever the linear one
        {"(20, 0, 1)", 0.5f, infinity},              // never as bright as the cutoff: no real root
        {"(1, 1, 1)", 1.0f, 0.0f},                   // at the cutoff already at the light: it reaches nothing
        {"(4, -4, 1)", 1.0f, 1.0f},                  // (d - 2)^2 = 1 at d = 1 and d = 3: the nearer root
    };
    for (const Case& c : cases) {
        const auto light = readLight(String("Light { type = \"SPOT\"; attenuation = ") + c.attenuation +
                                     "; frame = CFrame::fromXYZYPRDegrees(1, 2, 3) }");
        // The sphere is centred on the frame's translation, (1, 2, 3), for every attenuation.
        const Sphere sphere = light->effectSphere(c.cutoff);
        if (std::isinf(c.radius)) {
            EXPECT_TRUE(std::isinf(sphere.radius)) << c.attenuation;
        } else {
            EXPECT_NEAR(sphere.radius, c.radius, c.radius * 1e-4f) << c.attenuation;
        }
        EXPECT_EQ(sphere.center, Vector3(1, 2, 3));
    }
    // For a directional light a positive component becomes infinite, and zero and negative ones
    // read as 0, so (1, 0, -1) gives (∞, 0, 0) and an infinite sphere.
    const auto sun = readLight("Light { bulbPower = Color3(1, 0, -1) }");
    EXPECT_EQ(sun->bulbPower(), Color3(infinity, 0, 0));
    EXPECT_TRUE(std::isinf(sun->effectSphere(0.5f).radius));
}

TEST(LightGLTest, simulationBoundsTheLightAndFollowsTheBulbPowerTrack) {
    TarrowTest::TestClock clock;
    TarrowTest::ScopedTestClock scopedClock(clock);
    // The power track holds (-1, 2, 0.5) at both keys. After a step the power is (0, 2, 0.5): the
    // negative channel ends up at 0. The extent 3 × 4 has a diagonal of 5, hence radius 2.5.
    const auto spot = readLight("Light { type = \"AREA\"; extent = Vector2(3, 4); "
                                "frame = CFrame::fromXYZYPRDegrees(1, 2, 3); "
                                "bulbPowerTrack = { control = (Color3(-1, 2, 0.5), Color3(-1, 2, 0.5)); time = (0, 1) } }");
    // Advancing the clock before the step makes any stamp the step sets strictly later than
    // beforeTheStep.
    clock.advance(1.0);
    const double beforeTheStep = System::time();
    spot->onSimulation(0.5, 0.1);
    Sphere bounds;
    spot->getLastBounds(bounds);
    EXPECT_EQ(bounds.center, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(bounds.radius, 2.5f) << "half the diagonal of the extent";
    EXPECT_EQ(spot->lastBoxBoundArray().size(), 1);
    EXPECT_EQ(spot->bulbPower(), Color3(0, 2, 0.5f));
    const double changed = spot->lastChangeTime();
    EXPECT_GT(changed, beforeTheStep) << "the track changed the power";
    // The second step evaluates the same constant power, so the stamp must not move even though
    // the clock did.
    clock.advance(1.0);
    spot->onSimulation(0.6, 0.1);
    EXPECT_EQ(spot->lastChangeTime(), changed) << "an unchanged power is no change";

    const auto sun = readLight("Light { extent = Vector2(0, 2) }");
    // Yaw 90 points -z along -x, so the light shines toward -x and its position is put at +∞ on x,
    // with y left at 0.
    sun->setFrame(CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 90));
    EXPECT_EQ(sun->frame().translation.x, infinity) << "a directional light sits at infinity where it shines from";
    EXPECT_EQ(sun->frame().translation.y, 0.0f);
    sun->onSimulation(0, 0);
    sun->getLastBounds(bounds);
    EXPECT_NEAR(bounds.center.x, 1000.0f, 1e-3f);
    EXPECT_FLOAT_EQ(bounds.radius, 1000.0f);
}

// Every uniform name ends in the index passed, here 7. Position w is 1 for a spot light.
// Attenuation w is the cosine of the half angle: cos 60° = 0.5.
TEST(LightGLTest, shaderUniformsCarryTheIndex) {
    const auto spot = readLight("Light { type = \"SPOT\"; spotHalfAngleDegrees = 60; bulbPower = Color3(1, 2, 3); "
                                "attenuation = (0.5, 2, 3); "
                                "frame = CFrame::fromXYZYPRDegrees(4, 5, 6, 90, 0, 30) }");
    Args args;
    spot->setShaderArgs(7, args);
    const Args::Arg* position = &uniform(args, "lightPosition7");
    EXPECT_EQ(position->type, GLenum(GL_FLOAT_VEC4));
    EXPECT_FLOAT_EQ(position->floatValue(0), 4.0f);
    EXPECT_FLOAT_EQ(position->floatValue(3), 1.0f);
    EXPECT_FLOAT_EQ(uniform(args, "lightColor7").floatValue(2), 3.0f);
    EXPECT_NEAR(uniform(args, "lightDirection7").floatValue(0), -1.0f, 1e-6f) << "yaw 90 turns -z to -x";
    // The roll tilts the light's up and right axes away from the world's.
    const Matrix3& rotation = spot->frame().rotation;
    // This guards the comparison below: with the roll the up axis is visibly tilted, so matching
    // world up would not pass by accident.
    ASSERT_LT(rotation.column(1).y, 0.9f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(uniform(args, "lightUpVector7").floatValue(i), rotation.column(1)[i]) << i;
        EXPECT_FLOAT_EQ(uniform(args, "lightRightVector7").floatValue(i), rotation.column(0)[i]) << i;
    }
    EXPECT_NEAR(uniform(args, "lightAttenuation7").floatValue(3), 0.5f, 1e-6f) << "cosine of the half angle";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(uniform(args, "lightAttenuation7").floatValue(i), spot->attenuation()[i]) << i;
    }
    EXPECT_FALSE(uniform(args, "lightRectangular7").optional);
    // A spot light sets exactly seven uniforms.
    EXPECT_EQ(args.uniformArgs().size(), 7);

    // The same Args is reused for index 0. An omni light has no cone, which is marked by -1 in
    // attenuation w, and still has w = 1 in its position.
    const auto omni = readLight("Light { type = \"OMNI\" }");
    omni->setShaderArgs(0, args);
    EXPECT_EQ(uniform(args, "lightAttenuation0").floatValue(3), -1.0f) << "no cone";
    EXPECT_EQ(uniform(args, "lightPosition0").floatValue(3), 1.0f);
}

// This fixture draws into a real window's device, so GL state can be queried and pixels read.
class LightFixedFunctionGLTest : public TarrowTest::DeviceOnWindowTest {};

TEST_F(LightFixedFunctionGLTest, theEnabledLightsTakeTheFirstUnitsInEyeSpaceAndTheRestAreOff) {
    // Unit 3 is switched on and unit 0 given a 20° cone beforehand, so the test can show that
    // binding resets state left from earlier.
    glEnable(GL_LIGHT3);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 20.0f);
    const auto off = readLight("Light { type = \"OMNI\"; enabled = false; frame = Point3(9, 9, 9) }");
    const auto lamp = readLight("Light { type = \"OMNI\"; attenuation = (0.5, 2, 3); bulbPower = Color3(1, 2, 3); "
                                "frame = Point3(4, 5, 6) }");
    device->setCameraToWorldMatrix(CoordinateFrame(Vector3(1, 0, 0)));
    // The disabled light is skipped, so lamp takes unit 0. With the camera at x = 1 its eye-space
    // position is (4 - 1, 5, 6) = (3, 5, 6).
    Light::bindFixedFunction(device.get(), Array<std::shared_ptr<Light>>({off, lamp}), Color3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3)) << "units left on from before are switched off";
    float position[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_NEAR(position[0], 3.0f, 1e-5f) << "the camera one unit along x";
    EXPECT_NEAR(position[1], 5.0f, 1e-5f);
    EXPECT_NEAR(position[3], 1.0f, 1e-6f);
    float cutoff = 0.0f;
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 180.0f) << "an omni light read from a file has no cone";
    float diffuse[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[2], 3.0f);
    const GLenum terms[] = {GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION};
    for (int i = 0; i < 3; ++i) {
        float value = 0.0f;
        glGetLightfv(GL_LIGHT0, terms[i], &value);
        EXPECT_FLOAT_EQ(value, lamp->attenuation()[i]) << i;
    }
    float ambient[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(ambient[1], 0.5f);

    const auto spot = readLight("Light { type = \"SPOT\"; spotHalfAngleDegrees = 30; "
                                "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 90, 30) }");
    // Binding again with one spot light reuses unit 0 and replaces the omni cutoff of 180 with the
    // 30° half angle.
    Light::bindFixedFunction(device.get(), Array<std::shared_ptr<Light>>({spot}), Color3(0, 0, 0));
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_NEAR(cutoff, 30.0f, 1e-4f);
    // The camera only moved, so the eye-space direction is the world one: where the frame's -z points.
    float direction[3];
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(direction[i], -spot->frame().rotation.column(2)[i], 1e-5f) << i;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    Light::unbindFixedFunction();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(LightFixedFunctionGLTest, theVertexColourIsTheMaterialThatIsLit) {
    // A red quad facing a white distant light head-on, drawn by the fixed-function pipeline: lit as
    // red when its vertex colour is its material, as the default grey material (0.8) otherwise.
    // Earlier drawing may have left the vertex colour feeding another term, or none.
    glDisable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    const auto sun = readLight("Light { castsShadows = false }");
    Light::bindFixedFunction(device.get(), Array<std::shared_ptr<Light>>({sun}), Color3(0, 0, 0));
    // No shader may be bound, so the fixed-function path lights the quad.
    glUseProgram(0);
    for (const GLenum capability : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_TEXTURE_2D, GL_ALPHA_TEST}) {
        glDisable(capability);
    }
    // With identity projection and modelview the quad from -1 to 1 fills the whole viewport, so
    // the centre pixel lies on it.
    for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glColor3f(1, 0, 0);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    // Lighting is unbound before capture, so the read-back sees only what was drawn.
    Light::unbindFixedFunction();
    capture();
    TarrowTest::saveTestFrame(*image, "fixed-function-vertex-colour");
    const Color4uint8 lit = pixel(windowSize / 2, windowSize / 2);
    EXPECT_GE(lit.r, 250);
    EXPECT_LE(lit.g, 5);
    EXPECT_LE(lit.b, 5);
}

TEST(LightGLTest, aCasterWithoutAShadowMapIsReportedOnceAndLitUnshadowed) {
    // The common log is captured so the warning text can be searched.
    TarrowTest::ScopedCommonLog log;
    const auto light = readLight("Light { shadowMapSize = Vector2int16(0, 64) }", "dim");
    EXPECT_FALSE(light->shadowMapUsable());
    // The usability check is asked twice, as each frame would ask it, yet the warning line must
    // appear only once for this light.
    EXPECT_FALSE(light->shadowMapUsable()) << "asked every frame";
    const std::string text = log.contents();
    const std::string line = "Light \"dim\" casts shadows but has no shadow map; it is lit without shadows.";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "once per light: " << text;
}

} // namespace
} // namespace Tarrow
