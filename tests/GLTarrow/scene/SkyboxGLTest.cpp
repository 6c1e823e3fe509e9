// Skyboxes: both scene-file forms and their errors, empty and texture-less keyframes, the keyframe
// choice under CLAMP and CYCLIC before, inside and after the keys, and the surface posed at scene time.
#include <GLTarrow/scene/Skybox.h>

#include "../../support/ThrowingFailureHook.h"

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/SkyboxSurface.h>
#include <GLTarrow/scene/Scene.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// Parses the text into an Any table and builds a skybox named "sky" from it. The scene stays null
// unless a test needs the skybox to pose at that scene's time.
std::shared_ptr<Skybox> readSkybox(const String& text, Scene* scene = nullptr) {
    AnyTableReader reader(Any::fromString(text));
    return Skybox::create("sky", scene, reader);
}

/** A skybox from values whose keyframe i has constant i + 1, so the pose shows which was chosen. */
std::shared_ptr<Skybox> numberedSkybox(const Array<double>& times, double finalInterval,
                                       SplineExtrapolationMode mode, Scene* scene = nullptr) {
    Array<ScaledTexture> keyframes;
    for (int i = 0; i < times.size(); ++i) {
        // Every keyframe shares the same white cube, so only the constant tells them apart. For
        // example, three times give keyframes with constants 1, 2 and 3.
        keyframes.append(ScaledTexture(Texture::whiteCube(), float(i + 1)));
    }
    return Skybox::create("sky", scene, keyframes, times, finalInterval, mode, false, false);
}

TEST(SkyboxGLTest, theSingleKeyframeFormMakesOneClampedKeyframeAtTimeZero) {
    struct Case {
        const char* text;
        float constant;
    };
    // Each form has its own default. A constant alone falls back to the white cube. A texture
    // alone falls back to constant 1. A frame key is accepted alongside texture and constant.
    const Case cases[] = {
        {"Skybox { constant = 0.5 }", 0.5f},
        {"Skybox { texture = \"<whiteCube>\" }", 1.0f},
        {"Skybox { texture = \"<whiteCube>\"; constant = 2; frame = Point3(1, 2, 3) }", 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto sky = readSkybox(c.text);
        // Whatever the form, the result is exactly one keyframe at time 0 with CLAMP and a final
        // interval of 1.
        ASSERT_EQ(sky->keyframeArray().size(), 1);
        ASSERT_NE(sky->keyframeArray()[0].texture, nullptr);
        EXPECT_EQ(sky->keyframeArray()[0].texture->dimension(), Texture::DIM_CUBE_MAP);
        EXPECT_FLOAT_EQ(sky->keyframeArray()[0].constant, c.constant);
        ASSERT_EQ(sky->timeArray().size(), 1);
        EXPECT_EQ(sky->timeArray()[0], 0.0);
        EXPECT_EQ(sky->extrapolationMode(), SplineExtrapolationMode::CLAMP);
        EXPECT_EQ(sky->finalInterval(), 1.0);
    }
    // A defaulted texture is not just some cube map: the pointer compare shows it is the shared
    // Texture::whiteCube object itself.
    EXPECT_EQ(readSkybox("Skybox { constant = 0.5 }")->keyframeArray()[0].texture, Texture::whiteCube());
}

TEST(SkyboxGLTest, theKeyframeFormReadsItsArraysAndMode) {
    // The keyframe array mixes three forms: a bare number (a constant on the white cube), a table
    // with texture and constant, and a bare texture name.
    const auto sky = readSkybox(
        "Skybox { keyframeArray = (0.5, { texture = \"<whiteCube>\"; constant = 2 }, \"<whiteCube>\"); "
        "timeArray = (0, 4, 9); finalInterval = 3; extrapolationMode = \"CYCLIC\" }");
    ASSERT_EQ(sky->keyframeArray().size(), 3);
    EXPECT_FLOAT_EQ(sky->keyframeArray()[0].constant, 0.5f);
    EXPECT_FLOAT_EQ(sky->keyframeArray()[1].constant, 2.0f);
    // The bare texture name gets the default constant of 1.
    EXPECT_FLOAT_EQ(sky->keyframeArray()[2].constant, 1.0f);
    ASSERT_EQ(sky->timeArray().size(), 3);
    EXPECT_EQ(sky->timeArray()[2], 9.0);
    EXPECT_EQ(sky->finalInterval(), 3.0);
    EXPECT_EQ(sky->extrapolationMode(), SplineExtrapolationMode::CYCLIC);
}

// An empty sky would be read at index 0 by every pose: it becomes one white keyframe at time 0.
TEST(SkyboxGLTest, emptyKeyframeArraysBecomeOneWhiteKeyframe) {
    // These are three routes to an empty sky. They are an empty table, empty arrays under CYCLIC,
    // and empty arrays built from values with a final interval of 0 and another name.
    const std::shared_ptr<Skybox> skies[] = {
        readSkybox("Skybox {}"),
        readSkybox("Skybox { keyframeArray = (); timeArray = (); extrapolationMode = \"CYCLIC\" }"),
        Skybox::create("skybox", nullptr, Array<ScaledTexture>(), Array<double>(), 0.0,
                       SplineExtrapolationMode::CLAMP, false, false),
    };
    for (const auto& sky : skies) {
        ASSERT_EQ(sky->keyframeArray().size(), 1);
        EXPECT_EQ(sky->keyframeArray()[0].texture, Texture::whiteCube());
        EXPECT_FLOAT_EQ(sky->keyframeArray()[0].constant, 1.0f);
        ASSERT_EQ(sky->timeArray().size(), 1);
        Array<std::shared_ptr<Surface>> posed;
        sky->onPose(posed);
        ASSERT_EQ(posed.size(), 1);
        // The surface takes its name from the substituted white cube, so posing reads the
        // replacement keyframe rather than an empty array.
        EXPECT_EQ(posed[0]->name(), "White cube Skybox");
    }
}

// A keyframe written without a texture would hand the surface a null texture to name and bind.
TEST(SkyboxGLTest, aKeyframeWithoutATextureShowsTheWhiteCube) {
    const auto read = readSkybox("Skybox { keyframeArray = (3, { constant = 4 }); timeArray = (0, 1) }");
    const auto built = Skybox::create("sky", nullptr, Array<ScaledTexture>({ScaledTexture(nullptr, 3.0f)}),
                                      Array<double>({0.0}), 1.0, SplineExtrapolationMode::CLAMP, true, true);
    // Both skies start with constant 3. The read sky gets it from the bare number 3, the built sky
    // from a null texture. Either way the constant is kept while the texture becomes the white
    // cube.
    for (const auto& sky : {read, built}) {
        EXPECT_EQ(sky->keyframeArray()[0].texture, Texture::whiteCube());
        EXPECT_FLOAT_EQ(sky->keyframeArray()[0].constant, 3.0f);
    }
    // This is the table keyframe { constant = 4 }, which has no texture key.
    EXPECT_EQ(read->keyframeArray()[1].texture, Texture::whiteCube());

    // A surface made directly from a keyframe without a texture does the same.
    const auto surface = SkyboxSurface::create(ScaledTexture(nullptr, 2.0f), ScaledTexture(nullptr, 5.0f), 0.5f, 1.0f);
    // SkyboxSurface::create applies the same substitution, so a surface made without Skybox still
    // gets a texture.
    EXPECT_EQ(surface->keyframe0().texture, Texture::whiteCube());
    EXPECT_EQ(surface->keyframe1().texture, Texture::whiteCube());
    EXPECT_FLOAT_EQ(surface->keyframe1().constant, 5.0f);
    EXPECT_EQ(surface->name(), "White cube Skybox");
}

TEST(SkyboxGLTest, badTablesAreParseErrorsAtTheirValues) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A timeArray with no keyframeArray still counts as the keyframe form and fails the length
    // check. A constant mixed with keyframe-form keys leaves those keys unread. The 2D "<white>"
    // texture is rejected whether it is given directly or inside a keyframe's
    // Texture::Specification.
    const Case cases[] = {
        {"Skybox { keyframeArray = (1, 2); timeArray = (0) }", "Must have same number of time and keyframe elements"},
        {"Skybox { timeArray = (0) }", "Must have same number of time and keyframe elements"},
        {"Skybox { keyframeArray = (1); timeArray = (0); extrapolationMode = \"LINEAR\" }",
         "Only CYCLIC and CLAMP extrapolation modes supported"},
        {"Skybox { constant = 1; timeArray = (0) }", "Unread Any table key"},
        {"Skybox { constant = 1; extrapolationMode = \"CLAMP\" }", "Unread Any table key"},
        {"Skybox { texture = \"<white>\" }", "must be a cube map"},
        {"Skybox { keyframeArray = (\"<whiteCube>\", { texture = Texture::Specification { filename = \"<white>\" } }); "
         "timeArray = (0, 1) }",
         "must be a cube map"},
        {"Skybox { keyframeArray = 3 }", ""},
    };
    for (const Case& c : cases) {
        try {
            // Any exception other than ParseError escapes the try and fails the test.
            readSkybox(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const ParseError& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << ": " << e.message;
        }
    }
}

TEST(SkyboxGLTest, buildingFromValuesChecksTheModeAndTheLengths) {
    // While the hook lives, a failed check inside Skybox::create throws FailedCheck carrying the
    // checked expression and its message.
    TarrowTest::ThrowingFailureHook hook;
    try {
        numberedSkybox(Array<double>({0.0, 1.0}), 1.0, SplineExtrapolationMode::LINEAR);
        ADD_FAILURE() << "LINEAR was accepted";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.expression,
                  "(e == SplineExtrapolationMode::CLAMP) || (e == SplineExtrapolationMode::CYCLIC)");
        EXPECT_EQ(check.message, "Only CYCLIC and CLAMP extrapolation modes supported");
    }
    // One keyframe against two times fails the length check.
    EXPECT_THROW(Skybox::create("sky", nullptr, Array<ScaledTexture>({ScaledTexture()}), Array<double>({0.0, 1.0}),
                                1.0, SplineExtrapolationMode::CLAMP, true, true),
                 TarrowTest::FailedCheck);
}

TEST(SkyboxGLTest, keyframesChosenBeforeInsideAndAfterTheKeys) {
    // Each case gives the keyframe times, final interval, mode and time t, plus the expected
    // blend. Alpha is the weight towards second, so 0 means entirely first.
    struct Case {
        Array<double> times;
        double finalInterval;
        SplineExtrapolationMode::Value mode;
        double t;
        int first;
        int second;
        float alpha;
    };
    // Worked examples: under CLAMP {0, 4, 10} at t = 7, the blend is (7 - 4) / (10 - 4) = 0.5.
    // Under CYCLIC {0, 10} with final interval 2, the cycle is 12. t = 1211.5 wraps to 11.5,
    // giving (11.5 - 10) / 2 = 0.75 from key 1 back to key 0. With {2, 10}, t = 1 lies before the
    // first key, so alpha is (1 - 2) / 8 = -0.125.
    const Case cases[] = {
        // CLAMP holds the ends.
        {{0.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, -1.0, 0, 0, 0.0f},
        {{0.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, 0.0, 0, 1, 0.0f},
        {{0.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, 5.0, 0, 1, 0.5f},
        {{0.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, 10.0, 1, 1, 0.0f},
        {{0.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, 1000.0, 1, 1, 0.0f},
        {{0.0, 4.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, 7.0, 1, 2, 0.5f},
        // On a keyframe: the segment it starts.
        {{0.0, 4.0, 10.0}, 1.0, SplineExtrapolationMode::CLAMP, 4.0, 1, 2, 0.0f},
        // CYCLIC: a cycle of 12 counted from time 0, wrapping from the last keyframe to the first.
        {{0.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 5.0, 0, 1, 0.5f},
        {{0.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 11.0, 1, 0, 0.5f},
        {{0.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 17.0, 0, 1, 0.5f},
        {{0.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 12.0 * 100 + 11.5, 1, 0, 0.75f},
        {{2.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 1.0, 0, 1, -0.125f},
        {{2.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 11.0, 1, 0, 0.5f},
        {{0.0, 4.0, 10.0}, 2.0, SplineExtrapolationMode::CYCLIC, 12.0 + 6.0, 1, 2, 1.0f / 3.0f},
        // One keyframe: always it.
        {{3.0}, 2.0, SplineExtrapolationMode::CYCLIC, 100.0, 0, 0, 0.0f},
        // Segments of no length weigh 0 instead of dividing by zero.
        {{0.0, 0.0}, 0.0, SplineExtrapolationMode::CYCLIC, 5.0, 1, 0, 0.0f},
        {{5.0, 5.0}, 1.0, SplineExtrapolationMode::CYCLIC, 1.0, 0, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t = " << c.t << ", " << c.times.size() << " keys, mode "
                                          << SplineExtrapolationMode(c.mode).toString());
        const auto sky = numberedSkybox(c.times, c.finalInterval, c.mode);
        // blendAt depends only on t and the keyframe times, so no scene is needed here.
        const Skybox::Blend blend = sky->blendAt(c.t);
        EXPECT_EQ(blend.first, c.first);
        EXPECT_EQ(blend.second, c.second);
        EXPECT_NEAR(blend.alpha, c.alpha, 1e-6f);
    }
}

TEST(SkyboxGLTest, posesOneSurfaceBlendingTheKeyframesAtTheScenesTime) {
    const std::shared_ptr<Scene> scene = Scene::create();
    const auto sky = numberedSkybox(Array<double>({0.0, 10.0}), 2.0, SplineExtrapolationMode::CYCLIC, scene.get());
    // Time 11 is 1 into the final interval of 2 after key 10. The surface therefore blends
    // keyframe 1 (constant 2) back to keyframe 0 (constant 1) with alpha 0.5.
    scene->setTime(11.0);
    Array<std::shared_ptr<Surface>> posed;
    sky->onPose(posed);
    ASSERT_EQ(posed.size(), 1);
    const auto surface = std::dynamic_pointer_cast<SkyboxSurface>(posed[0]);
    ASSERT_NE(surface, nullptr);
    EXPECT_FLOAT_EQ(surface->keyframe0().constant, 2.0f);
    EXPECT_FLOAT_EQ(surface->keyframe1().constant, 1.0f);
    EXPECT_FLOAT_EQ(surface->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(surface->gammaAdjust(), 1.0f);

    // A new surface every frame, following the clock.
    scene->setTime(17.0);
    // Time 17 wraps to 5 in the cycle of 12, so keyframe 0 (constant 1) comes first.
    sky->onPose(posed);
    // onPose appends to the array it is given without clearing it, so the second frame's surface
    // lands at index 1.
    ASSERT_EQ(posed.size(), 2);
    EXPECT_NE(posed[1], posed[0]);
    EXPECT_FLOAT_EQ(std::static_pointer_cast<SkyboxSurface>(posed[1])->keyframe0().constant, 1.0f);

    // Never hit: a skybox has no bounds.
    float distance = 1e9f;
    ModelHit info;
    EXPECT_FALSE(sky->intersect(Ray(Vector3(0, 0, 0), Vector3(0, 0, -1)), distance, info));
}

TEST(SkyboxGLTest, toAnyNamesTheTableAndKeepsTheKeyframeKeysAsRead) {
    const String text = "Skybox { keyframeArray = (0.5, 2); timeArray = (0, 4); extrapolationMode = \"CYCLIC\" }";
    // toAny writes back the keys as they were read, so keyframe 1 stays the bare number 2 instead
    // of an expanded table.
    const Any written = readSkybox(text)->toAny();
    EXPECT_EQ(written.name(), "Skybox");
    EXPECT_EQ(written["timeArray"].size(), 2);
    EXPECT_EQ(written["extrapolationMode"].string(), "CYCLIC");
    EXPECT_DOUBLE_EQ(written["keyframeArray"][1].number(), 2.0);
    // A sky built from values has no description to write.
    EXPECT_EQ(numberedSkybox(Array<double>({0.0}), 1.0, SplineExtrapolationMode::CLAMP)->toAny().name(), "Skybox");
}

} // namespace
} // namespace Tarrow
