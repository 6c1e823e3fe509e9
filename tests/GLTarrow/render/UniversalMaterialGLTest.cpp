// Universal materials: the shared cache, the macro text and shader arguments (checked by drawing
// with them), coverage on the CPU, storage, and the direct factory's checks.
#include <GLTarrow/render/UniversalMaterial.h>

#include "../gpu/DeviceOnWindowTest.h"

#include <TemporaryDirectory.h>
#include <TestFrames.h>
#include <ThrowingFailureHook.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/glCleanup.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>

#include <gtest/gtest.h>

#include <limits>

namespace Tarrow {
namespace {

using Specification = UniversalMaterial::Specification;
using Component3 = UniversalMaterial::Component3;
using Component4 = UniversalMaterial::Component4;

/** An RGBA8 PNG of the given texels, row 0 at the top. */
std::string writeImage(const TarrowTest::TemporaryDirectory& directory, const std::string& name, int width,
                       int height, const std::vector<Color4uint8>& texels) {
    // RGBA8 keeps the eight-bit texels exactly as given. The index y * width + x reads texels row
    // by row, so texels must hold width * height entries.
    auto image = Image::create(width, height, ImageFormat::RGBA8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image->set(Vector2int32(x, y), texels[size_t(y * width + x)]);
        }
    }
    // The directory type's / operator joins the directory and the file name into the file's path.
    const std::string path = directory / name;
    image->save(path);
    return path;
}

// Uploads the texels straight to a 2D RGBA8 texture with no file behind it. The name "texels"
// later becomes the name of a material built from such a map, as the lightmap test checks.
std::shared_ptr<Texture> textureOf(int width, int height, const std::vector<Color4uint8>& texels) {
    return Texture::fromMemory("texels", texels.data(), ImageFormat::RGBA8(), width, height, 1, nullptr,
                               Texture::DIM_2D, Texture::Settings::buffer(), Texture::Preprocess::defaults());
}

TEST(UniversalMaterialGLTest, equalSpecificationsShareOneMaterialWhileItLives) {
    Specification specification;
    specification.setLambertian(Color4(0.25f, 0.5f, 0.75f, 1.0f));
    // A prefix no other test uses keeps this specification from matching cache entries that other
    // tests leave behind.
    specification.setCustomShaderPrefix("// cache test\n");

    auto first = UniversalMaterial::create("first", specification);
    Specification other = specification;
    // A null light-map texture with a constant still finds the first material's cache entry, so
    // second is the same object and keeps the name "first".
    other.setLightMaps(std::shared_ptr<Texture>(), Color3(4, 4, 4));
    auto second = UniversalMaterial::create("second", other);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->name(), "first");

    // The weak pointer observes without owning, so its expiry after both strong references are
    // reset shows that nothing else, the cache included, keeps the material alive.
    std::weak_ptr<UniversalMaterial> gone = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(gone.expired()) << "the cache holds no material alive";
    // With the old entry gone, a new material is built and takes the new name.
    const auto again = UniversalMaterial::create("again", specification);
    EXPECT_EQ(again->name(), "again");
    // The overload without a name finds the same live entry.
    EXPECT_EQ(UniversalMaterial::create(specification), again);

    // A texture that fails to load propagates and leaves the cache as it was.
    TarrowTest::TemporaryDirectory directory;
    Specification broken;
    // The file exists but holds no image, so loading its texture throws inside create.
    broken.setLambertian(directory.write("broken.png", "not an image"), Color4::one());
    // The size is taken before the failing create so the test can show the throw added no entry.
    const size_t before = UniversalMaterial::materialCache().size();
    EXPECT_ANY_THROW(UniversalMaterial::create("broken", broken));
    EXPECT_EQ(UniversalMaterial::materialCache().size(), before);
    EXPECT_FALSE(UniversalMaterial::materialCache().containsKey(broken));

    // The GL half's exit hook empties the cache.
    cleanupGLTarrow();
    EXPECT_EQ(UniversalMaterial::materialCache().size(), 0u);
}

// Under plain float comparison NaN equals nothing, not even itself. The test requires a copy
// holding NaN eta and extinction to find the first material anyway, rather than add an entry on
// every lookup.
TEST(UniversalMaterialGLTest, specificationsHoldingNaNShareOneMaterialAndLeaveTheCacheWhenReleased) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Specification specification;
    specification.setLambertian(Color4(0.25f, 0.5f, 0.75f, 1.0f));
    specification.setEta(nan, 1.0f);
    specification.setExtinction(Color3(nan, nan, nan), Color3::one());
    specification.setCustomShaderPrefix("// NaN cache test\n");
    const Specification copy = specification;

    const auto first = UniversalMaterial::create("first", specification);
    EXPECT_EQ(UniversalMaterial::create("second", copy), first);
    const size_t size = UniversalMaterial::materialCache().size();
    std::weak_ptr<UniversalMaterial> released = first;
    // Each loop pass drops its material at the end of the pass. An unchanged cache size after 100
    // passes means every lookup found the existing entry and none added a new one.
    for (int cycle = 0; cycle < 100; ++cycle) {
        auto material = UniversalMaterial::create(format("cycle %d", cycle), copy);
        ASSERT_NE(material, nullptr);
    }
    EXPECT_EQ(UniversalMaterial::materialCache().size(), size) << "each cycle finds the one entry";
    // first still holds a strong reference, so the shared material must still be alive.
    EXPECT_FALSE(released.expired());
}

TEST(UniversalMaterialGLTest, macroTextSaysWhichTermsAreMapsAndConstants) {
    TarrowTest::TemporaryDirectory directory;
    const std::string map = writeImage(directory, "map.png", 2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}});

    Specification blackOpaque;
    blackOpaque.setLambertian(Color4(0, 0, 0, 1));
    Specification blackAlpha;
    blackAlpha.setLambertian(Texture::Specification(), Color4(0, 0, 0, 0.5f));
    Specification mapTimesOne;
    mapTimesOne.setLambertian(map, Color4::one());
    Specification mapTimesHalf;
    mapTimesHalf.setLambertian(map, Color4(0.5f, 1, 1, 1));
    Specification emissiveOne;
    emissiveOne.setLambertian(Color4(0, 0, 0, 1));
    emissiveOne.setEmissive(Color3::one());
    Specification bumpWithoutSteps;
    bumpWithoutSteps.setLambertian(Color4(0, 0, 0, 1));
    BumpMap::Settings noSteps;
    noSteps.iterations = 0;
    // Zero parallax iterations still bind the bump map, and the macro text says PARALLAXSTEPS (0).
    bumpWithoutSteps.setBump(map, noSteps);
    Specification glossyMirror;
    glossyMirror.setLambertian(Color4(0, 0, 0, 1));
    glossyMirror.setGlossy(Color3(0.5f, 0.5f, 0.5f));
    glossyMirror.setShininess(1.0f);
    glossyMirror.setTransmissive(Color3::one());
    // The custom prefix is appended verbatim after every generated macro, leading newline
    // included.
    glossyMirror.setCustomShaderPrefix("\n#define MINE 1\n");

    // Without a map, black opaque emits no lambertian macro and any other constant emits
    // LAMBERTIANCONSTANT. With a map, the constant macro appears only when the constant is not
    // one. A glossy 0.5 with smoothness 1 also adds MIRROR.
    const struct {
        const char* what;
        const Specification& specification;
        const char* macros;
    } cases[] = {
        {"black opaque", blackOpaque, "#define NUM_LIGHTMAP_DIRECTIONS (0)"},
        {"black with alpha", blackAlpha, "#define LAMBERTIANCONSTANT\n#define NUM_LIGHTMAP_DIRECTIONS (0)"},
        {"map times one", mapTimesOne, "#define LAMBERTIANMAP\n#define NUM_LIGHTMAP_DIRECTIONS (0)"},
        {"map times half", mapTimesHalf,
         "#define LAMBERTIANMAP\n#define LAMBERTIANCONSTANT\n#define NUM_LIGHTMAP_DIRECTIONS (0)"},
        {"emissive one", emissiveOne, "#define EMISSIVECONSTANT\n#define NUM_LIGHTMAP_DIRECTIONS (0)"},
        {"bump without steps", bumpWithoutSteps,
         "#define NORMALBUMPMAP\n#define PARALLAXSTEPS (0)\n#define NUM_LIGHTMAP_DIRECTIONS (0)"},
        {"glossy mirror", glossyMirror,
         "#define GLOSSYCONSTANT\n#define TRANSMISSIVECONSTANT\n#define MIRROR\n#define NUM_LIGHTMAP_DIRECTIONS "
         "(0)\n#define MINE 1\n"},
    };
    // Each case prints its own name on failure, so the text that differs can be found.
    for (const auto& c : cases) {
        const auto material = UniversalMaterial::create(c.what, c.specification);
        EXPECT_EQ(material->macros(), c.macros) << c.what;
    }

    // Zero steps: the bump map is bound, its scale and bias are not.
    Args args;
    // Only the uniforms this material needs are bound: the zero-step bump map binds its texture,
    // not its scale or bias.
    UniversalMaterial::create(bumpWithoutSteps)->setShaderArgs(args);
    EXPECT_TRUE(args.uniformArgs().containsKey("normalBumpMap"));
    EXPECT_FALSE(args.uniformArgs().containsKey("bumpMapScale"));
    EXPECT_FALSE(args.uniformArgs().containsKey("bumpMapBias"));
    EXPECT_FALSE(args.uniformArgs().containsKey("lambertianConstant")) << "black and opaque binds nothing";
    // setShaderArgs writes the material's macro text into the argument preamble.
    EXPECT_EQ(args.preamble, UniversalMaterial::create(bumpWithoutSteps)->macros());
}

TEST(UniversalMaterialGLTest, glossyComponentCarriesSmoothnessInAlpha) {
    TarrowTest::TemporaryDirectory directory;
    const std::string smooth = writeImage(directory, "smooth.png", 2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
    Specification specification;
    specification.setGlossy(Color3(0.5f, 0.5f, 0.5f));
    // The smoothness file supplies the alpha of the glossy map. The glossy colour has no file, so
    // the map's colour is white.
    specification.setShininess(smooth, 1.0f);
    const Component4 glossy = specification.glossyComponent();
    ASSERT_NE(glossy.texture(), nullptr);
    EXPECT_EQ(glossy.texture()->format(), ImageFormat::RGBA8());
    EXPECT_EQ(glossy.constant(), Color4(0.5f, 0.5f, 0.5f, 1.0f));
    // With a white colour map, the highest value is the 0.5 constant in colour and the smoothness
    // file's highest texel, 255, as 1 in alpha.
    EXPECT_EQ(glossy.max(), Color4(0.5f, 0.5f, 0.5f, 1.0f)) << "white colour, smoothness up to one";
    EXPECT_EQ(glossy.min().a, 0.0f);

    // A texture object set by a loader is the glossy map even without a file name.
    Specification loaded;
    const auto texture = textureOf(1, 1, {{255, 255, 255, 128}});
    loaded.setGlossy(texture, Color3::one());
    // A null smoothness texture with factor 1 leaves the loader's texture as the glossy map.
    loaded.setShininess(std::shared_ptr<Texture>(), 1.0f);
    EXPECT_EQ(loaded.glossyComponent().texture(), texture);
    // A default specification has no glossy term at all.
    EXPECT_EQ(Specification().glossyComponent().factors(), Component4::FACTOR_ZERO);
}

TEST(UniversalMaterialGLTest, coverageOnTheCPU) {
    Specification halfCovered;
    halfCovered.setLambertian(Texture::Specification(), Color4(1, 1, 1, 0.5f));
    const auto constant = UniversalMaterial::create(halfCovered);
    EXPECT_TRUE(constant->coverageLessThan(0.5f, Vector2(0, 0)));
    EXPECT_FALSE(constant->coverageLessThan(0.4f, Vector2(0, 0)));
    // hasAlpha is false for an alpha of exactly one half.
    EXPECT_FALSE(constant->hasAlpha()) << "exactly one half is not alpha-tested";

    // Alpha 0 and 255 in the top row, 255 and 64 below; the map tiles.
    Specification mapped;
    // Row by row, the alphas are 0 and 255 in the top row and 255 and 64 in the bottom row.
    mapped.setLambertian(textureOf(2, 2, {{255, 255, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                          {255, 255, 255, 64}}),
                         Color4::one());
    const auto material = UniversalMaterial::create(mapped);
    EXPECT_TRUE(material->hasAlpha());
    // (0.1, 0.1) times size 2 gives 0.2, and 0.2 + 0.5 floors to column 0 and row 0, whose alpha
    // is 0. (0.6, 0.1) gives 1.2 + 0.5 = 1.7, which floors to column 1 and row 0, whose alpha is
    // 255.
    EXPECT_TRUE(material->coverageLessThan(0.5f, Vector2(0.1f, 0.1f)));
    EXPECT_FALSE(material->coverageLessThan(0.5f, Vector2(0.6f, 0.1f)));
    // (1, 1) lands on texel (2, 2), which tiles back to (0, 0).
    EXPECT_TRUE(material->coverageLessThan(0.5f, Vector2(1.0f, 1.0f)));
    // A zero threshold answers false even on the texel whose alpha is zero.
    EXPECT_FALSE(material->coverageLessThan(0.0f, Vector2(0.1f, 0.1f))) << "below the least alpha: never";
}

TEST(UniversalMaterialGLTest, coverageReadsTheNearestTexelOfANonSquareMapWhateverTheCoordinate) {
    // Four texels across and two down; the alpha tells which texel was read: 16 (x + 4y) + 8.
    std::vector<Color4uint8> texels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The alphas run 8, 24, and so on to 120, 16 apart. Thresholds 0.01 (about 2.6 steps)
            // either side of one alpha therefore isolate exactly one texel.
            texels.push_back(Color4uint8(255, 255, 255, uint8_t(16 * (x + 4 * y) + 8)));
        }
    }
    // CLAMP and ERROR are expected to read alike in every case below; only TILE wraps.
    for (const WrapMode mode : {WrapMode::TILE, WrapMode::CLAMP, WrapMode::ERROR}) {
        SCOPED_TRACE(int(mode));
        auto image = Image4::create(4, 2, mode);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                image->set(x, y, Color4(Color4uint8(texels[size_t(x + 4 * y)])));
            }
        }
        // Built through the direct factory on a CPU image. An infinite custom constant and an
        // empty prefix add nothing else.
        const auto material = UniversalMaterial::create(
            UniversalBSDF::create(Component4(Color4::one(), MapComponent<Image4>::create(image, nullptr)), Component4(),
                                  Component3(), 1, Color3(), 1, Color3()),
            Component3(), nullptr, Array<Component3>(), nullptr, Color4::inf(), "");
        // The alpha of the texel read, found by the threshold where the answer turns.
        const auto alphaAt = [&](const Vector2& texCoord) {
            // Returns the texel index x + 4y whose alpha makes the answer turn from false just
            // below it to true just above it, or -1 if no texel matches.
            for (int x = 0; x < 4; ++x) {
                for (int y = 0; y < 2; ++y) {
                    const float alpha = float(16 * (x + 4 * y) + 8) / 255.0f;
                    if (!material->coverageLessThan(alpha - 0.01f, texCoord) &&
                        material->coverageLessThan(alpha + 0.01f, texCoord)) {
                        return x + 4 * y;
                    }
                }
            }
            return -1;
        };
        const bool tiles = mode == WrapMode::TILE;
        // Worked case: u = 2.6/4 times width 4 gives 2.6, plus 0.5 is 3.1, so column 3. v = 0.6/2
        // times height 2 gives 0.6, plus 0.5 is 1.1, so row 1. The index is 3 + 4 * 1 = 7. At u =
        // 1 the column is 4 + 0.5 floored to 4, which tiles to 0 or clamps to 3.
        const struct {
            Vector2 texCoord;
            int texel;
        } cases[] = {
            // Texel x is read for width u + 0.5 in [x, x + 1): 0.2 texel in reads texel 0, 0.6 texel 1.
            {Vector2(0.2f / 4, 0.2f / 2), 0},
            {Vector2(0.6f / 4, 0.2f / 2), 1},
            {Vector2(2.6f / 4, 0.6f / 2), 7},
            {Vector2(3.4f / 4, 0.4f / 2), 3},
            // Past the right edge: tiled back to column 0 or clamped to column 3.
            {Vector2(1.0f, 0.2f / 2), tiles ? 0 : 3},
            {Vector2(1.0f, 1.0f), tiles ? 0 : 7},
            // Far away or not a number: a defined read, never undefined behaviour.
            {Vector2(1e10f, 0.2f / 2), tiles ? 0 : 3},
            {Vector2(-1e10f, 0.6f / 2), 4},
            {Vector2(std::numeric_limits<float>::quiet_NaN(), 0.6f / 2), 4},
            {Vector2(0.6f / 4, std::numeric_limits<float>::quiet_NaN()), 1},
        };
        // The coordinate is printed on failure, since the index alone does not say which case
        // failed.
        for (const auto& c : cases) {
            EXPECT_EQ(alphaAt(c.texCoord), c.texel) << c.texCoord.x << ", " << c.texCoord.y;
        }
    }
}

TEST(UniversalMaterialGLTest, directCreationChecksItsLightmaps) {
    // While the hook lives, a failed check throws FailedCheck carrying its expression and message,
    // so the test can catch it.
    TarrowTest::ThrowingFailureHook hook;
    const auto bsdf = UniversalBSDF::create(Component4(Color4::one(), textureOf(1, 1, {{9, 9, 9, 255}})), Component4(),
                                            Component3(), 1, Color3(), 1, Color3());
    const Component3 white(Color3::one(), std::shared_ptr<Texture>());
    Array<Component3> two;
    two.append(white);
    two.append(white);
    try {
        // Two light maps are neither 0, 1 nor 3, so the check fires before any material is made.
        UniversalMaterial::create(bsdf, Component3(), nullptr, two, nullptr, Color4::inf(), "");
        ADD_FAILURE() << "two lightmaps were accepted";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.expression, "lightmaps.size() <= 1 || lightmaps.size() == 3");
        EXPECT_EQ(check.message, "Tried to create material with 2 directional lightmaps, must have 0, 1, or 3");
    }

    Array<Component3> three;
    three.append(white);
    three.append(white);
    three.append(Component3(Color3(0.5f, 1, 1), std::shared_ptr<Texture>()));
    // A finite custom constant (1, 2, 3, 4) makes the CUSTOMCONSTANT macro appear.
    const auto material = UniversalMaterial::create(bsdf, Component3(), nullptr, three, nullptr, Color4(1, 2, 3, 4), "");
    EXPECT_EQ(material->name(), "texels") << "named after its lambertian texture";
    EXPECT_EQ(material->macros(),
              "#define LAMBERTIANMAP\n#define CUSTOMCONSTANT\n#define NUM_LIGHTMAP_DIRECTIONS (3)");
    Args args;
    // For this material, binding the shader arguments is expected to fail a check, which the hook
    // turns into a throw.
    EXPECT_THROW(material->setShaderArgs(args), TarrowTest::FailedCheck);

    // Told to go on past the check (an "Ignore"), it keeps no lightmaps rather than more than it has room for.
    const AssertionHook throwing = failureHook();
    // Returning false lets execution continue past a failed check.
    setFailureHook([](const char*, const std::string&, const char*, int, bool) { return false; });
    Array<Component3> four = three;
    four.append(white);
    const auto ignored = UniversalMaterial::create(bsdf, Component3(), nullptr, four, nullptr, Color4::inf(), "");
    // Restored before the expectations, so any later failed check throws again.
    setFailureHook(throwing);
    // Four maps past an ignored check leave zero directions, and no macro names a lambertian
    // constant or light maps.
    EXPECT_EQ(ignored->numLightMapDirections(), 0);
    EXPECT_EQ(ignored->macros(), "#define LAMBERTIANMAP\n#define NUM_LIGHTMAP_DIRECTIONS (0)");
}

TEST(UniversalMaterialGLTest, everyArgumentButTheLightMapConstantIsOptional) {
    // Depth-only and G-buffer shaders read a few of the terms: the others must not be required.
    const auto texture = textureOf(2, 1, {{200, 100, 50, 255}, {20, 40, 60, 128}});
    const auto bsdf = UniversalBSDF::create(Component4(Color4(0.5f, 0.5f, 0.5f, 1), texture),
                                            Component4(Color4(0.5f, 0.5f, 0.5f, 0.5f), texture), Component3(), 1,
                                            Color3(), 1, Color3());
    Array<Component3> lightmaps;
    lightmaps.append(Component3(Color3::one(), texture));
    // Every term is given, bump and custom included, so every argument name in the loop below
    // should be bound.
    const auto material = UniversalMaterial::create(
        bsdf, Component3(Color3(2, 2, 2), texture), BumpMap::create(MapComponent<Image4>::create(nullptr, texture), BumpMap::Settings()),
        lightmaps, MapComponent<Image4>::create(nullptr, texture), Color4(1, 2, 3, 4), "");
    Args args;
    material->setShaderArgs(args);
    for (const char* name : {"lambertianMap", "lambertianConstant", "glossyMap", "glossyConstant", "customConstant",
                             "customMap", "emissiveConstant", "emissiveMap", "normalBumpMap", "bumpMapScale",
                             "bumpMapBias", "lightMap0"}) {
        // ASSERT stops at the first missing name, because getArg on it would fail anyway.
        ASSERT_TRUE(args.uniformArgs().containsKey(name)) << name;
        EXPECT_TRUE(args.getArg(name)->optional) << name;
    }
    ASSERT_TRUE(args.uniformArgs().containsKey("lightMapConstant"));
    // Only the light-map constant must be read by every shader.
    EXPECT_FALSE(args.getArg("lightMapConstant")->optional);
}

TEST(UniversalMaterialGLTest, setStorageMovesEveryMapTheMaterialHolds) {
    std::weak_ptr<Texture> emissiveTexture;
    std::weak_ptr<Texture> bumpTexture;
    std::shared_ptr<UniversalMaterial> material;
    {
        const auto emissive = textureOf(1, 1, {{255, 128, 0, 255}});
        const auto bump = textureOf(1, 1, {{128, 128, 255, 255}});
        emissiveTexture = emissive;
        bumpTexture = bump;
        material = UniversalMaterial::create(
            UniversalBSDF::create(Component4(), Component4(), Component3(), 1, Color3(), 1, Color3()),
            Component3(Color3::one(), emissive), BumpMap::create(MapComponent<Image4>::create(nullptr, bump), BumpMap::Settings()),
            Array<Component3>(), nullptr, Color4::inf(), "");
    }
    material->setStorage(TO_CPU_ONLY);
    EXPECT_TRUE(emissiveTexture.expired()) << "the emissive map left the GPU";
    EXPECT_TRUE(bumpTexture.expired()) << "the bump map left the GPU";
    // The red texel of 255 reads back as 1 from the CPU image the material now holds.
    EXPECT_EQ(material->emissive().map()->image()->get(0, 0).r, 1.0f);

    // Without a bump map there is one map less to move.
    const auto plain = UniversalMaterial::create(
        UniversalBSDF::create(Component4(), Component4(), Component3(), 1, Color3(), 1, Color3()),
        Component3(Color3::one(), textureOf(1, 1, {{255, 255, 255, 255}})), nullptr, Array<Component3>(), nullptr,
        Color4::inf(), "");
    plain->setStorage(TO_CPU_ONLY);
    // With no bump map, setStorage still moves the emissive map and leaves bump null.
    EXPECT_EQ(plain->bump(), nullptr);
    EXPECT_NE(plain->emissive().map()->image(), nullptr);
}

TEST(UniversalMaterialGLTest, theBSDFsSetStorageMovesItsLambertianGlossyAndTransmissiveMaps) {
    std::weak_ptr<Texture> textures[3];
    std::shared_ptr<UniversalBSDF> bsdf;
    {
        const auto lambertian = textureOf(1, 1, {{255, 0, 0, 255}});
        const auto glossy = textureOf(1, 1, {{0, 255, 0, 255}});
        const auto transmissive = textureOf(1, 1, {{0, 0, 255, 255}});
        textures[0] = lambertian;
        textures[1] = glossy;
        textures[2] = transmissive;
        // Each map is owned only by the BSDF once the scope closes, so each weak pointer tests one
        // term's move.
        bsdf = UniversalBSDF::create(Component4(Color4::one(), lambertian), Component4(Color4::one(), glossy),
                                     Component3(Color3::one(), transmissive), 1, Color3(), 1, Color3());
    }
    bsdf->setStorage(TO_CPU_ONLY);
    const char* names[] = {"lambertian", "glossy", "transmissive"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(textures[i].expired()) << "the " << names[i] << " map left the GPU";
    }
    // The green texel comes back as (0, 1, 0, 1) from the CPU image.
    EXPECT_EQ(bsdf->glossy().map()->image()->get(0, 0), Color4(0, 1, 0, 1));
}

TEST(UniversalMaterialGLTest, shaderArgumentsCarryTheConstantsAMapDoesNotAlreadyHold) {
    const auto map = textureOf(1, 1, {{255, 255, 255, 255}});
    // Both terms share one white map, so only the constants decide which constant uniforms are
    // bound.
    const auto bsdf = [&](const Color4& lambertian, const Color4& glossy) {
        return UniversalBSDF::create(Component4(lambertian, map), Component4(glossy, map), Component3(), 1, Color3(),
                                     1, Color3());
    };
    const struct {
        const char* name;
        Color4 lambertian, glossy;
        bool lambertianConstant, glossyConstant;
    } cases[] = {
        {"both maps alone", Color4::one(), Color4::one(), false, false},
        {"tinted lambertian", Color4(0.5f, 1, 1, 1), Color4::one(), true, false},
        {"tinted glossy", Color4::one(), Color4(1, 1, 1, 0.5f), false, true},
    };
    // A constant of one times a map adds nothing, so its uniform is left out; any channel below
    // one, alpha included, binds it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto material = UniversalMaterial::create(bsdf(c.lambertian, c.glossy), Component3(), nullptr,
                                                        Array<Component3>(), nullptr, Color4::inf(), "");
        Args args;
        material->setShaderArgs(args);
        EXPECT_TRUE(args.uniformArgs().containsKey("lambertianMap"));
        EXPECT_TRUE(args.uniformArgs().containsKey("glossyMap"));
        EXPECT_EQ(args.uniformArgs().containsKey("lambertianConstant"), c.lambertianConstant);
        EXPECT_EQ(args.uniformArgs().containsKey("glossyConstant"), c.glossyConstant);
    }

    // Light maps: the mean of the constant, and every direction's map.
    for (const int directions : {1, 3}) {
        SCOPED_TRACE(directions);
        Array<Component3> maps;
        for (int i = 0; i < directions; ++i) {
            maps.append(Component3(Color3(2, 4, 6), map));
        }
        const auto lit = UniversalMaterial::create(bsdf(Color4::one(), Color4::one()), Component3(), nullptr, maps,
                                                   nullptr, Color4::inf(), "");
        Args args;
        lit->setShaderArgs(args);
        ASSERT_NE(args.getArg("lightMapConstant"), nullptr);
        EXPECT_FLOAT_EQ(args.getArg("lightMapConstant")->floatValue(0), 4.0f);
        EXPECT_TRUE(args.uniformArgs().containsKey("lightMap0"));
        // lightMap1 and lightMap2 are bound only when there are three directions.
        EXPECT_EQ(args.uniformArgs().containsKey("lightMap1"), directions == 3);
        EXPECT_EQ(args.uniformArgs().containsKey("lightMap2"), directions == 3);
    }
}

TEST(UniversalMaterialGLTest, everyBoundArgumentHoldsItsTermsValue) {
    const auto lambertianMap = textureOf(2, 1, {{200, 100, 50, 255}, {20, 40, 60, 128}});
    const auto glossyMap = textureOf(1, 2, {{10, 20, 30, 255}, {40, 50, 60, 255}});
    const auto emissiveMap = textureOf(3, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
    const auto customMap = textureOf(1, 1, {{1, 2, 3, 4}});
    const auto bumpMap = textureOf(1, 1, {{128, 128, 255, 255}});
    const std::shared_ptr<Texture> lightMaps[3] = {textureOf(1, 1, {{9, 9, 9, 255}}), textureOf(1, 1, {{8, 8, 8, 255}}),
                                                   textureOf(1, 1, {{7, 7, 7, 255}})};
    // Scale, bias and iteration count are set to distinct values so each can be traced to its own
    // uniform or macro.
    BumpMap::Settings bumpSettings;
    bumpSettings.scale = 0.25f;
    bumpSettings.bias = -0.125f;
    bumpSettings.iterations = 2;
    Array<Component3> lights;
    for (const auto& map : lightMaps) {
        lights.append(Component3(Color3(3, 6, 9), map));
    }
    const auto material = UniversalMaterial::create(
        UniversalBSDF::create(Component4(Color4(0.5f, 0.25f, 1, 0.75f), lambertianMap),
                              Component4(Color4(0.1f, 0.2f, 0.3f, 0.4f), glossyMap), Component3(), 1, Color3(), 1,
                              Color3()),
        Component3(Color3(2, 4, 8), emissiveMap),
        BumpMap::create(MapComponent<Image4>::create(nullptr, bumpMap), bumpSettings), lights,
        MapComponent<Image4>::create(nullptr, customMap), Color4(5, 6, 7, 8), "\n#define MINE 2\n");
    Args args;
    material->setShaderArgs(args);
    // Copies the first channels of an argument into a Color4 and leaves the rest at zero. A
    // missing argument records a failure but returns zeros, so the checks that follow still run.
    const auto color = [&](const char* name, int channels) {
        const Args::Arg* arg = args.getArg(name);
        Color4 c(0, 0, 0, 0);
        if (arg == nullptr) {
            ADD_FAILURE() << "no " << name;
            return c;
        }
        for (int i = 0; i < channels; ++i) {
            c[i] = arg->floatValue(i);
        }
        return c;
    };
    EXPECT_EQ(color("lambertianConstant", 4), Color4(0.5f, 0.25f, 1, 0.75f));
    EXPECT_EQ(color("glossyConstant", 4), Color4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(color("customConstant", 4), Color4(5, 6, 7, 8));
    // Only three channels are read, so the fourth stays 0.
    EXPECT_EQ(color("emissiveConstant", 3), Color4(2, 4, 8, 0)) << "the constant comes with the emissive map";
    EXPECT_EQ(color("bumpMapScale", 1).r, 0.25f);
    EXPECT_EQ(color("bumpMapBias", 1).r, -0.125f);
    // The mean of (3, 6, 9) is 6.
    EXPECT_FLOAT_EQ(color("lightMapConstant", 1).r, 6.0f);
    const struct {
        const char* name;
        std::shared_ptr<Texture> texture;
    } textures[] = {{"lambertianMap", lambertianMap}, {"glossyMap", glossyMap},   {"emissiveMap", emissiveMap},
                    {"customMap", customMap},         {"normalBumpMap", bumpMap}, {"lightMap0", lightMaps[0]},
                    {"lightMap1", lightMaps[1]},      {"lightMap2", lightMaps[2]}};
    for (const auto& t : textures) {
        ASSERT_NE(args.getArg(t.name), nullptr) << t.name;
        EXPECT_EQ(args.getArg(t.name)->texture, t.texture) << t.name;
    }
    // A custom constant counts only when every channel is finite.
    const float inf = std::numeric_limits<float>::infinity();
    // Any channel that is not finite (+inf, -inf or NaN) in any position drops the custom constant
    // from both the uniforms and the macros.
    for (const Color4& custom : {Color4(inf, 2, 3, 4), Color4(1, inf, 3, 4), Color4(1, 2, -inf, 4), Color4(1, 2, 3, inf),
                                 Color4(1, 2, 3, std::numeric_limits<float>::quiet_NaN())}) {
        const auto partlyInfinite = UniversalMaterial::create(material->bsdf(), Component3(), nullptr,
                                                              Array<Component3>(), nullptr, custom, "");
        Args partial;
        partlyInfinite->setShaderArgs(partial);
        EXPECT_FALSE(partial.uniformArgs().containsKey("customConstant")) << custom.r << custom.g << custom.b << custom.a;
        EXPECT_EQ(partlyInfinite->macros().find("CUSTOMCONSTANT"), std::string::npos);
    }
    // The macros come in a fixed order: lambertian, glossy, emissive, bump, custom, light maps,
    // then the prefix.
    EXPECT_EQ(material->macros(), "#define LAMBERTIANMAP\n#define LAMBERTIANCONSTANT\n#define GLOSSYMAP\n"
                                  "#define GLOSSYCONSTANT\n#define EMISSIVECONSTANT\n#define EMISSIVEMAP\n"
                                  "#define NORMALBUMPMAP\n#define PARALLAXSTEPS (2)\n#define CUSTOMCONSTANT\n"
                                  "#define CUSTOMMAP\n#define NUM_LIGHTMAP_DIRECTIONS (3)\n#define MINE 2\n");
    EXPECT_EQ(material->customShaderPrefix(), "\n#define MINE 2\n");
}

TEST(UniversalMaterialGLTest, aMaterialMadeFromASpecificationTakesEveryTermFromIt) {
    TarrowTest::TemporaryDirectory directory;
    const std::string wall = writeImage(directory, "wall.png", 3, 2, std::vector<Color4uint8>(6, {255, 255, 255, 255}));
    const std::string glow = writeImage(directory, "glow.png", 2, 3, std::vector<Color4uint8>(6, {255, 128, 0, 255}));
    const auto third = textureOf(1, 1, {{1, 2, 3, 255}});
    const auto other = textureOf(1, 1, {{4, 5, 6, 255}});
    Array<Component3> maps;
    maps.append(Component3(Color3(2, 2, 2), other));
    maps.append(Component3(Color3(2, 2, 2), other));
    maps.append(Component3(Color3(2, 2, 2), third));
    // The third map differs from the first two, so copying the wrong index would show up at
    // lightMap(2).
    const auto lit = UniversalMaterial::create(
        UniversalBSDF::create(Component4(), Component4(), Component3(), 1, Color3(), 1, Color3()), Component3(),
        nullptr, maps, nullptr, Color4::inf(), "");

    Specification specification;
    specification.setLambertian(wall, Color4(1, 1, 1, 1));
    specification.setTransmissive(Color3(0.25f, 0.5f, 0.75f));
    specification.setEmissive(glow, Color3(0.5f, 0.5f, 0.5f));
    specification.setEta(1.5f, 1.25f);
    specification.setExtinction(Color3(1, 2, 3), Color3(4, 5, 6));
    specification.setRefractionHint(UniversalMaterial::RefractionHintQuality::BEST);
    specification.setMirrorHint(UniversalMaterial::MirrorHintQuality::DYNAMIC_PLANAR);
    specification.setDepthWriteHintDistance(7.5f);
    specification.setCustomShaderPrefix("#define MINE\n");
    // Copies the material's light maps and their constant into the specification.
    specification.setLightMaps(lit);
    ASSERT_EQ(specification.lightMap(2), third) << "the third direction's map is copied";
    EXPECT_EQ(specification.lightMapConstant(), Color3(2, 2, 2));

    const auto material = UniversalMaterial::create(specification);
    // The material name is the lambertian file's name without directory or extension.
    EXPECT_EQ(material->name(), "wall") << "the base of the lambertian file";
    const auto bsdf = material->bsdf();
    EXPECT_EQ(bsdf->etaTransmit(), 1.5f);
    EXPECT_EQ(bsdf->etaReflect(), 1.25f);
    EXPECT_EQ(bsdf->extinctionTransmit(), Color3(1, 2, 3));
    EXPECT_EQ(bsdf->extinctionReflect(), Color3(4, 5, 6));
    EXPECT_EQ(bsdf->transmissive().constant(), Color3(0.25f, 0.5f, 0.75f));
    ASSERT_NE(bsdf->lambertian().texture(), nullptr);
    EXPECT_EQ(bsdf->lambertian().texture()->width(), 3);
    EXPECT_EQ(material->emissive().constant(), Color3(0.5f, 0.5f, 0.5f));
    ASSERT_NE(material->emissive().texture(), nullptr);
    EXPECT_EQ(material->emissive().texture()->height(), 3);
    // The test expects BEST to read back as 100 and DYNAMIC_PLANAR as 50.
    EXPECT_EQ(material->refractionHint(), 100);
    EXPECT_EQ(material->mirrorHint(), 50);
    EXPECT_EQ(material->depthWriteHintDistance(), 7.5f);
    EXPECT_EQ(material->customShaderPrefix(), "#define MINE\n");
    EXPECT_EQ(material->bump(), nullptr) << "no bump file, no bump map";
    ASSERT_EQ(material->numLightMapDirections(), 3);
    EXPECT_EQ(material->lightMap(0).texture(), other);
    EXPECT_EQ(material->lightMap(2).texture(), third);
    EXPECT_EQ(material->lightMap(2).constant(), Color3(2, 2, 2));
    Args args;
    material->setShaderArgs(args);
    ASSERT_NE(args.getArg("lightMap2"), nullptr);
    EXPECT_EQ(args.getArg("lightMap2")->texture, third);
    ASSERT_NE(args.getArg("emissiveConstant"), nullptr);
    // Channel 1 of the emissive constant is its green, 0.5.
    EXPECT_EQ(args.getArg("emissiveConstant")->floatValue(1), 0.5f);

    // The file-name and colour shortcuts.
    EXPECT_EQ(UniversalMaterial::createDiffuse(wall)->bsdf()->lambertian().constant(), Color4::one());
    EXPECT_EQ(UniversalMaterial::createDiffuse(wall)->name(), "wall");
    const auto grey = UniversalMaterial::createDiffuse(Color3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(grey->bsdf()->lambertian().constant(), Color4(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(grey->bsdf()->lambertian().map(), nullptr);
    // A diffuse material made from a colour has an empty name.
    EXPECT_EQ(grey->name(), "");
}

TEST(UniversalMaterialGLTest, glossyColourAndSmoothnessFilesGivenTogetherMakeOneMap) {
    // Colour from one file and smoothness from the other's red, texel by texel, on a 3 x 2 map.
    TarrowTest::TemporaryDirectory directory;
    std::vector<Color4uint8> colours;
    std::vector<Color4uint8> smoothness;
    for (int i = 0; i < 6; ++i) {
        // Red rises 0, 40 ... 200 while green falls 255, 215 ... 55. Smoothness red runs 0, 50 ...
        // 250.
        colours.push_back(Color4uint8(uint8_t(40 * i), uint8_t(255 - 40 * i), 128, 255));
        smoothness.push_back(Color4uint8(uint8_t(50 * i), 0, 0, 255));
    }
    Specification specification;
    specification.setGlossy(writeImage(directory, "colour.png", 3, 2, colours), Color3::one());
    specification.setShininess(writeImage(directory, "smooth.png", 3, 2, smoothness), 1.0f);
    const Component4 glossy = specification.glossyComponent();
    ASSERT_NE(glossy.texture(), nullptr);
    const auto image = glossy.texture()->toImage4();
    ASSERT_EQ(image->width(), 3u);
    ASSERT_EQ(image->height(), 2u);
    float previousRed = -1.0f;
    float previousGreen = 2.0f;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Color4 texel = image->get(i % 3, i / 3);
        // The alpha should equal the smoothness file's red over 255, to within half an eight-bit
        // step.
        EXPECT_NEAR(texel.a, 50.0f * i / 255.0f, 0.5f / 255.0f) << "smoothness";
        // The colour file, decoded as sRGB: red rises and green falls texel by texel.
        EXPECT_GT(texel.r, previousRed);
        EXPECT_LT(texel.g, previousGreen);
        previousRed = texel.r;
        previousGreen = texel.g;
    }
    EXPECT_EQ(glossy.min().a, 0.0f);
    // The highest smoothness is 250/255, below 1, so the following BSDF has no mirror.
    EXPECT_NEAR(glossy.max().a, 250.0f / 255.0f, 0.5f / 255.0f);
    const auto bsdf = UniversalBSDF::create(Component4(), glossy, Component3(), 1, Color3(), 1, Color3());
    EXPECT_FALSE(bsdf->hasMirror()) << "no texel is fully smooth";
}

// Draws a rectangle with a shader that follows the material's macro contract and reads it back.
class UniversalMaterialDrawGLTest : public TarrowTest::DeviceOnWindowTest {};

TEST_F(UniversalMaterialDrawGLTest, shadersSeeTheTermsTheMacrosName) {
    const char* const pixelShader = R"(
#ifdef LAMBERTIANMAP
uniform sampler2D lambertianMap;
#endif
#ifdef LAMBERTIANCONSTANT
uniform vec4 lambertianConstant;
#endif
#ifdef EMISSIVECONSTANT
uniform vec3 emissiveConstant;
#endif
void main() {
    vec4 color = vec4(1.0);
#ifdef LAMBERTIANMAP
    color *= texture2D(lambertianMap, gl_TexCoord[0].st);
#endif
#ifdef LAMBERTIANCONSTANT
    color *= lambertianConstant;
#endif
#ifdef EMISSIVECONSTANT
    color.rgb += emissiveConstant;
#endif
    gl_FragColor = color;
}
)";
    // The vertex stage passes texture coordinate 0 through and applies the fixed-function
    // transform.
    const auto shader = Shader::create(Shader::Specification()
                                           .setCode(Shader::VERTEX, "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; "
                                                                    "gl_Position = ftransform(); }\n")
                                           .setCode(Shader::PIXEL, pixelShader));
    // The left texel is red and the right texel is green, so each half of the rectangle shows
    // which texel it sampled.
    auto map = textureOf(2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}});
    Specification specification;
    // The constant halves red only, so the left half should read about 128 in red.
    specification.setLambertian(map, Color4(0.5f, 1, 1, 1));
    // An emissive blue of 0.25 adds about 64 to blue on both halves.
    specification.setEmissive(Color3(0, 0, 0.25f));
    const auto material = UniversalMaterial::create(specification);

    device->push2D();
    Args args;
    // The shader draws only the 16 by 8 pixel rectangle.
    args.setRect(Rect2D::xywh(0, 0, 16, 8));
    material->setShaderArgs(args);
    // Draws with the macros in the preamble, so the shader's #ifdef blocks see exactly the terms
    // this material binds.
    device->apply(shader, args);
    device->popState();
    capture();
    TarrowTest::saveTestFrame(*image, "UniversalMaterialDrawGLTest");

    const Color4uint8 left = pixel(2, 4);
    const Color4uint8 right = pixel(13, 4);
    // Left: red 255 times 0.5 is about 128, green is 0, and blue 0 + 0.25 * 255 is about 64.
    EXPECT_NEAR(left.r, 128, 2);
    EXPECT_EQ(left.g, 0);
    EXPECT_NEAR(left.b, 64, 2);
    // Right: the green texel times a constant of 1 gives green 255, red 0 is untouched by the
    // half, and blue is again about 64.
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.g, 255);
    EXPECT_NEAR(right.b, 64, 2);
    // Column 20 lies past the rectangle's 16-pixel width, so it keeps the clear colour.
    EXPECT_EQ(pixel(20, 4), Color4uint8(clearColor)) << "nothing outside the rectangle";
}

TEST(UniversalMaterialGLTest, aLightMapTextureGivesOneDirectionBothWays) {
    const auto texture = textureOf(1, 1, {{64, 128, 255, 255}});
    Specification specification;
    specification.setLambertian(Color4(0.3f, 0.3f, 0.3f, 1));
    // A single texture with a constant makes one light-map direction.
    specification.setLightMaps(texture, Color3(2, 2, 2));
    EXPECT_EQ(specification.numLightMaps(), 1);
    const auto material = UniversalMaterial::create("lit", specification);
    EXPECT_EQ(material->numLightMapDirections(), 1);
    EXPECT_EQ(material->lightMap(0).texture(), texture);
    EXPECT_EQ(material->lightMap(0).constant(), Color3(2, 2, 2));

    // Taken back from the material, as a loader that rebuilds a material keeping its lightmaps does.
    Specification copy;
    copy.setLightMaps(material);
    EXPECT_EQ(copy.numLightMaps(), 1);
    EXPECT_EQ(copy.lightMap(0), texture);
    EXPECT_EQ(copy.lightMapConstant(), Color3(2, 2, 2));

    // Three directions: the second or the third map alone tells two specifications apart, and
    // their hashes too.
    const auto third = textureOf(1, 1, {{1, 2, 3, 255}});
    // Builds a specification from a material with three light maps, in which the first is fixed
    // and the second and third are given.
    const auto withMaps = [&](const std::shared_ptr<Texture>& second, const std::shared_ptr<Texture>& map) {
        Array<Component3> maps;
        maps.append(Component3(Color3::one(), texture));
        maps.append(Component3(Color3::one(), second));
        maps.append(Component3(Color3::one(), map));
        Specification result;
        result.setLightMaps(UniversalMaterial::create(
            UniversalBSDF::create(Component4(), Component4(), Component3(), 1, Color3(), 1, Color3()), Component3(),
            nullptr, maps, nullptr, Color4::inf(), ""));
        return result;
    };
    const auto withThird = [&](const std::shared_ptr<Texture>& map) { return withMaps(texture, map); };
    EXPECT_EQ(withThird(third).numLightMaps(), 3);
    EXPECT_TRUE(withThird(third) == withThird(third));
    // The pair differs only in the third map, so the check fails if equality or the hash ignores
    // index 2.
    EXPECT_FALSE(withThird(texture) == withThird(third));
    EXPECT_NE(withThird(texture).hashCode(), withThird(third).hashCode());
    // This pair differs only in the second map, which covers index 1 the same way.
    EXPECT_FALSE(withMaps(texture, texture) == withMaps(third, texture));
    EXPECT_NE(withMaps(texture, texture).hashCode(), withMaps(third, texture).hashCode());
}

} // namespace
} // namespace Tarrow
