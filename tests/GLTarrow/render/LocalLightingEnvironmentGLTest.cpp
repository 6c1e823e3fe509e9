// The lighting environment: reading its table (both forms of environment maps), writing it back,
// and the arguments forward shading gets: lights by index, shadows, maps, occlusion and scales.
#include <GLTarrow/render/LocalLightingEnvironment.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/AmbientOcclusion.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Sphere.h>

#include "ScopedCommonLog.h"

#include <ArgsInspection.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tarrow {
namespace {

// Builds a light from table text through Light::create's reader form, so each test spells out only
// the fields it checks and leaves the rest at the reader's defaults.
std::shared_ptr<Light> namedLight(const String& name, const String& text) {
    AnyTableReader reader(Any::fromString(text));
    return Light::create(name, nullptr, reader);
}

using TarrowTest::macro;
using TarrowTest::uniform;

TEST(LocalLightingEnvironmentGLTest, readsScalesMapsAndOcclusionSettings) {
    // An empty table keeps every default: no lights, no maps, a radiance scale of 1 and default
    // occlusion settings.
    const LocalLightingEnvironment empty(Any::fromString("LocalLightingEnvironment {}"));
    EXPECT_EQ(empty.lightArray.size(), 0);
    EXPECT_EQ(empty.environmentMapArray.size(), 0);
    EXPECT_EQ(empty.radianceScale, 1.0f);
    EXPECT_EQ(empty.ambientOcclusionSettings, AmbientOcclusionSettings());

    // Either key takes a plain array (one map per element) or a single value; numbers keep the white cube.
    for (const char* key : {"environmentMap", "environmentMapArray"}) {
        // Both key names go through the same reading, so the loop expects the same two maps from
        // each: constants 0.5 and 2, both on the white cube.
        const LocalLightingEnvironment two(
            Any::fromString(String("LocalLightingEnvironment { ") + key + " = (0.5, 2); radianceScale = 3 }"));
        ASSERT_EQ(two.environmentMapArray.size(), 2) << key;
        EXPECT_EQ(two.environmentMapArray[0].constant, 0.5f);
        EXPECT_EQ(two.environmentMapArray[1].constant, 2.0f);
        EXPECT_EQ(two.environmentMapArray[1].texture, Texture::whiteCube());
        EXPECT_EQ(two.radianceScale, 3.0f);
    }
    // The single-value form yields exactly one map, and a nested settings table is read into
    // ambientOcclusionSettings.
    const LocalLightingEnvironment one(Any::fromString(
        "LocalLightingEnvironment { environmentMap = 0.25; ambientOcclusionSettings = AmbientOcclusionSettings { radius = 3 } }"));
    ASSERT_EQ(one.environmentMapArray.size(), 1);
    EXPECT_EQ(one.environmentMapArray[0].constant, 0.25f);
    EXPECT_EQ(one.ambientOcclusionSettings.radius, 3.0f);

    // A named array is one value, not a list of maps: as a single map it is neither a number nor a texture.
    for (const char* bad : {"LocalLightingEnvironment { environmentMap = 1; environmentMapArray = (1) }",
                            "LocalLightingEnvironment { environmentMap = Maps(0.5, 2) }",
                            "LightingEnvironment {}", "LocalLightingEnvironment { lights = () }"}) {
        // Each text breaks one rule: both map keys at once, a named array, the wrong table name,
        // or a key the reader does not accept; each must raise ParseError rather than being
        // skipped.
        EXPECT_THROW(LocalLightingEnvironment(Any::fromString(bad)), ParseError) << bad;
    }
}

TEST(LocalLightingEnvironmentGLTest, toAnyWritesTheScalesAndSettingsOverTheSource) {
    // A fresh environment writes exactly four keys, the three radiance scales and the occlusion
    // settings; maps and lights appear only when they came from a source.
    const Any fresh = LocalLightingEnvironment().toAny();
    EXPECT_EQ(fresh.name(), "LocalLightingEnvironment");
    EXPECT_EQ(fresh.size(), 4);
    for (const char* key : {"emissiveRadianceScale", "radianceScale", "lightMapRadianceScale", "ambientOcclusionSettings"}) {
        EXPECT_TRUE(fresh.containsKey(key)) << key;
    }
    // The written table starts from the source it was read from, so environmentMapArray survives
    // while the changed radianceScale is written over it; rereading then gives back 4 and one map.
    LocalLightingEnvironment read(Any::fromString("LocalLightingEnvironment { environmentMapArray = (0.5) }"));
    read.radianceScale = 4;
    const Any written = read.toAny();
    EXPECT_EQ(float(written["radianceScale"]), 4.0f);
    EXPECT_TRUE(written.containsKey("environmentMapArray"));
    const LocalLightingEnvironment reread(written);
    EXPECT_EQ(reread.radianceScale, 4.0f);
    EXPECT_EQ(reread.environmentMapArray.size(), 1);
}

TEST(LocalLightingEnvironmentGLTest, shaderArgumentsNumberTheLightsThatShine) {
    LocalLightingEnvironment environment;
    // Only plain, omni and spot shine. dark has zero power, off is disabled and indirect gives no
    // direct light, so none of these three takes an index. That gives plain 0, omni 1 and spot 2.
    auto dark = namedLight("dark", "Light { type = \"SPOT\"; bulbPower = Color3(0, 0, 0); castsShadows = false }");
    auto off = namedLight("off", "Light { type = \"SPOT\"; enabled = false; shadowMapSize = Vector2int16(16, 16) }");
    auto indirect = namedLight("indirect", "Light { type = \"SPOT\"; producesDirectIllumination = false; castsShadows = false }");
    auto plain = namedLight("plain", "Light { type = \"SPOT\"; castsShadows = false; bulbPower = Color3(5, 5, 5) }");
    auto omni = namedLight("omni", "Light { type = \"OMNI\"; shadowMapSize = Vector2int16(16, 16) }");
    auto spot = namedLight("spot", "Light { type = \"SPOT\"; spotHalfAngleDegrees = 30; "
                                  "shadowMapSize = Vector2int16(32, 16); shadowMapBias = 0.25 }");
    environment.lightArray = {dark, off, indirect, plain, omni, spot};
    // The count goes by castsShadows alone. off, omni and spot keep the default and count, even
    // though off is skipped for shading and omni gets no map below.
    EXPECT_EQ(environment.numShadowCastingLights(), 3) << "the disabled caster and the omni light count";

    Args args;
    environment.setShaderArgs(args);
    EXPECT_EQ(macro(args, "NUM_LIGHTS"), "3");
    EXPECT_FLOAT_EQ(uniform(args, "lightColor0").floatValue(0), 5.0f) << "skipped lights take no index";
    EXPECT_EQ(macro(args, "castsShadows0"), "0");
    EXPECT_EQ(macro(args, "lightShape0"), "0") << "a half angle of 180 degrees has no cone";
    EXPECT_EQ(macro(args, "lightShape2"), "1");
    EXPECT_EQ(macro(args, "castsShadows1"), "0") << "one map cannot cover an omni light: unshadowed";
    EXPECT_FALSE(args.uniformArgs().containsKey("shadowMap1"));
    EXPECT_EQ(macro(args, "castsShadows2"), "1");
    // The spot's 32 by 16 map gives an inverse size of (1/32, 1/16), and its bias of 0.25 is
    // passed through unchanged.
    EXPECT_EQ(uniform(args, "shadowMap2").texture, spot->shadowMap()->depthTexture());
    EXPECT_FLOAT_EQ(uniform(args, "shadowMapInvSize2").floatValue(0), 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(uniform(args, "shadowMapInvSize2").floatValue(1), 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(uniform(args, "shadowMapBias2").floatValue(0), 0.25f);
    EXPECT_EQ(uniform(args, "lightMVP2").type, GLenum(GL_FLOAT_MAT4));
    // Only three lights are bound, so no slot 3 exists.
    EXPECT_FALSE(args.uniformArgs().containsKey("lightPosition3"));

    // Without an occlusion effect the buffer is the white texture at offset (0, 0), so a shader
    // that reads it sees no occlusion.
    EXPECT_EQ(uniform(args, "aoBuffer").texture, Texture::white());
    const Args::Arg& aoOffset = uniform(args, "aoBufferOffset");
    EXPECT_EQ(aoOffset.intValue(0), 0);
    EXPECT_EQ(aoOffset.intValue(1), 0);
    EXPECT_TRUE(aoOffset.optional && uniform(args, "aoBuffer").optional) << "shaders without occlusion read neither";
    // An occlusion effect that has not run yet has no result: still white.
    environment.ambientOcclusion = AmbientOcclusion::create();
    Args withEffect;
    environment.setShaderArgs(withEffect);
    EXPECT_EQ(uniform(withEffect, "aoBuffer").texture, Texture::white());
    // These checks go back to the first args: no maps were set, so the count is 0 and the radiance
    // scale is the default 1.
    EXPECT_EQ(macro(args, "NUM_ENVIRONMENT_MAPS"), "0");
    EXPECT_FLOAT_EQ(uniform(args, "radianceScale").floatValue(0), 1.0f);
}

TEST(LocalLightingEnvironmentGLTest, environmentMapsCarryTheirScaleAndGlossyMipConstant) {
    LocalLightingEnvironment environment;
    const auto cube = Texture::createEmpty("cube", 128, 128, ImageFormat::RGB8(), Texture::DIM_CUBE_MAP,
                                           Texture::Settings::cubeMap());
    environment.environmentMapArray = {ScaledTexture(cube, 0.5f), ScaledTexture(nullptr, 2.0f)};
    environment.environmentMapWeightArray = {1.0f, 0.5f};
    Args args;
    environment.setShaderArgs(args);
    EXPECT_EQ(macro(args, "NUM_ENVIRONMENT_MAPS"), "2");
    EXPECT_EQ(uniform(args, "environmentMap0").texture, cube);
    // The scale is the map's constant times pi times its weight: map 0 gives 0.5 times pi times 1.
    EXPECT_FLOAT_EQ(uniform(args, "environmentMapScale0").floatValue(0), 0.5f * 3.1415927f);
    // The constant is log2 of sqrt(3) times the map's width: for 128 that is log2(221.7), about
    // 7.79.
    EXPECT_NEAR(uniform(args, "environmentMapGlossyMIPConstant0").floatValue(0), std::log2(std::sqrt(3.0) * 128), 1e-5);
    EXPECT_NEAR(uniform(args, "environmentMapGlossyMIPConstant0").floatValue(0), 7.79f, 0.01f);
    EXPECT_EQ(uniform(args, "environmentMap1").texture, Texture::whiteCube()) << "a map without texture";
    // Map 1 has constant 2 and weight 0.5, so its scale is 2 times pi times 0.5, which is pi.
    EXPECT_FLOAT_EQ(uniform(args, "environmentMapScale1").floatValue(0), 2.0f * 3.1415927f * 0.5f);
    // With no texture there is no width to derive a mip constant from, so the constant is 0.
    EXPECT_EQ(uniform(args, "environmentMapGlossyMIPConstant1").floatValue(0), 0.0f);
}

TEST(LocalLightingEnvironmentGLTest, lightsThatCannotReachTheRegionAreRemovedWhereverTheyStand) {
    const auto at = [](const char* name, int x) {
        return namedLight(name, format("Light { type = \"OMNI\"; castsShadows = false; bulbPower = Color3(1, 1, 1); "
                                       "frame = CFrame::fromXYZYPRDegrees(%d, 0, 0) }", x));
    };
    LocalLightingEnvironment environment;
    // The one light that can reach the unit sphere stands between the two that cannot, so the test
    // shows that removal does not depend on where a light sits in the array.
    environment.lightArray = {at("far", 1000), at("near", 0), at("farther", 2000)};
    // This guards the premise: with a cutoff of 0.01, the light at the origin must reach the unit
    // sphere, or the removal below would prove nothing.
    ASSERT_TRUE(environment.lightArray[1]->effectSphere(0.01f).intersects(Sphere(Vector3(), 1.0f)));
    environment.removeLightsMissing(Sphere(Vector3(), 1.0f), 0.01f);
    ASSERT_EQ(environment.lightArray.size(), 1);
    EXPECT_EQ(environment.lightArray[0]->name(), "near");
}

TEST(LocalLightingEnvironmentGLTest, lightsBeyondTheShaderSlotsAreLeftOut) {
    // This captures the common log, so the test can count the report about lights left out.
    TarrowTest::ScopedCommonLog log;
    LocalLightingEnvironment environment;
    for (int i = 0; i < Light::NUM_LIGHTS + 3; ++i) {
        environment.lightArray.append(namedLight("l", "Light { type = \"SPOT\"; castsShadows = false }"));
    }
    Args args;
    environment.setShaderArgs(args);
    // Of the NUM_LIGHTS + 3 lights only 20 are bound, using indices 0 to 19.
    EXPECT_EQ(macro(args, "NUM_LIGHTS"), "20");
    EXPECT_TRUE(args.uniformArgs().containsKey("lightPosition19"));
    EXPECT_FALSE(args.uniformArgs().containsKey("lightPosition20"));

    // Bound for every surface of every frame: the lights left out are reported once at most, not
    // once per binding (an earlier test in the process may already have reported them).
    Args again;
    environment.setShaderArgs(again);
    EXPECT_EQ(macro(again, "NUM_LIGHTS"), "20");
    const std::string text = log.contents();
    const std::string line = "more than 20 lights; the rest are not bound.";
    // Across two bindings the report line appears at most once, whether or not an earlier test
    // already printed it.
    const size_t first = text.find(line);
    EXPECT_TRUE(first == std::string::npos || text.find(line, first + 1) == std::string::npos) << text;

    // A copy shares the lights but has its own array.
    LocalLightingEnvironment copy = environment;
    // Resizing the copy leaves the original's array at full length, while the first element is
    // still the same light pointer.
    copy.lightArray.resize(1);
    EXPECT_EQ(environment.lightArray.size(), Light::NUM_LIGHTS + 3);
    EXPECT_EQ(copy.lightArray[0], environment.lightArray[0]);
}

TEST(LocalLightingEnvironmentGLTest, lightsLeftOutAreReportedOnceInAProcess) {
    // The report is kept once per process: counted in a fresh one, whatever ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TarrowTest::ScopedCommonLog log;
            const std::string line = "more than 20 lights; the rest are not bound.";
            LocalLightingEnvironment environment;
            for (int i = 0; i < Light::NUM_LIGHTS; ++i) {
                // Exactly NUM_LIGHTS lights fill every slot, so the first binding must leave
                // nothing out and report nothing.
                environment.lightArray.append(namedLight("l", "Light { type = \"SPOT\"; castsShadows = false }"));
            }
            Args full;
            environment.setShaderArgs(full);
            bool ok = log.count(line) == 0;
            environment.lightArray.append(namedLight("l", "Light { type = \"SPOT\"; castsShadows = false }"));
            for (int frame = 0; frame < 3; ++frame) {
                Args args;
                // After one more light, three bindings like three frames must produce the report
                // exactly once.
                environment.setShaderArgs(args);
            }
            ok = ok && log.count(line) == 1;
            std::fputs(log.contents().c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tarrow
