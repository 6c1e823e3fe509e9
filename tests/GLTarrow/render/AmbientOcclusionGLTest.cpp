// Ambient occlusion under the software rasteriser: off gives white and makes nothing, a flat wall
// facing the camera is nearly unoccluded, a valley darkens towards its crease, the guard band
// stays white, forward shading darkens each pixel by its own occlusion, the buffers have their names
// and formats and are resized rather than re-made, and settings that ask too much are clamped or
// left out instead of failing.
#include <GLTarrow/render/AmbientOcclusion.h>

#include "EffectGLTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/ScaledTexture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <GLTarrow/scene/Camera.h>
#include <ProfileOutline.h>
#include <ScopedCommonLog.h>
#include <ThrowingFailureHook.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/math/Vector3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

class AmbientOcclusionGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        camera = Camera::create("camera");
        effect = AmbientOcclusion::create();
    }

    void TearDown() override {
        effect.reset();
        camera.reset();
        EffectGLTest::TearDown();
    }

    /** A depth texture holding, at each texel, the depth of camera-space z = f(x, y) (0 for "nothing drawn"). */
    std::shared_ptr<Texture> depthFor(int width, int height, const std::function<float(int, int)>& z) {
        return depthTexture(camera->projection(), width, height, z);
    }

    std::shared_ptr<Image4> run(const AmbientOcclusionSettings& settings, const std::shared_ptr<Texture>& depth,
                                const Vector2int16& guardBand = Vector2int16(0, 0),
                                const std::shared_ptr<Texture>& normals = nullptr) {
        device->pushState(Framebuffer::create(Texture::createEmpty("viewport", depth->width(), depth->height(),
                                                                   ImageFormat::RGBA8())));
        effect->update(device.get(), settings, camera, depth, nullptr, normals, Vector2(2, -1), guardBand);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return effect->texture()->toImage4();
    }

    /** A 16 x 16 block standing 1 m out of a wall 5 m away, in the middle of a 128 x 64 picture. */
    static bool inBlock(int x, int y) { return x >= 56 && x < 72 && y >= 24 && y < 40; }

    /** The mean of 1 - occlusion over columns x0 to x1 of the block's rows. */
    static float blockRowsDarkening(const Image4& occlusion, int x0, int x1) {
        float sum = 0.0f;
        for (int y = 24; y < 40; ++y) {
            for (int x = x0; x < x1; ++x) {
                sum += 1.0f - occlusion.get(x, y).r;
            }
        }
        return sum / float((x1 - x0) * 16);
    }

    /** A valley whose crease runs down the middle column, 2 m farther than its rims. */
    std::shared_ptr<Texture> valley() {
        return depthFor(64, 64, [](int x, int) { return -(5.0f + 2.0f * (1.0f - std::abs(float(x) - 31.5f) / 31.5f)); });
    }

    std::shared_ptr<Camera> camera;
    std::shared_ptr<AmbientOcclusion> effect;
};

TEST_F(AmbientOcclusionGLTest, offGivesWhiteAndMakesNothing) {
    AmbientOcclusionSettings settings;
    settings.enabled = false;
    run(settings, valley());
    EXPECT_EQ(effect->texture(), Texture::white());
    EXPECT_EQ(effect->rawAOBuffer(), nullptr);
    EXPECT_EQ(effect->cameraSpaceZBuffer(), nullptr);
}

TEST_F(AmbientOcclusionGLTest, theProfileShowsTheBlurAsAStepOfItsOwnInsideTheOcclusion) {
    // 64 pixels across: the camera-space z is reconstructed, then halved five times down to 2.
    std::string distances = "computeCSZ{AmbientOcclusion_reconstructCSZ.*";
    for (int level = 1; level <= 5; ++level) {
        distances += " AmbientOcclusion_minify.*";
    }
    distances += "}";
    const struct {
        int blurRadius;
        std::string outline;
    } cases[] = {
        {0, "AmbientOcclusion{" + distances + " AmbientOcclusion_AO.*} after"},
        {2, "AmbientOcclusion{" + distances +
                " AmbientOcclusion_AO.* Blur{AmbientOcclusion_blur.* AmbientOcclusion_blur.*}} after"},
    };
    const auto depth = valley();
    for (const auto& c : cases) {
        AmbientOcclusionSettings settings;
        settings.blurRadius = c.blurRadius;
        EXPECT_EQ(TarrowTest::profileOutline([&] { run(settings, depth); }), c.outline)
            << "blur radius " << c.blurRadius;
    }
}

TEST_F(AmbientOcclusionGLTest, aFlatWallIsOpenAndAValleyDarkensTowardsItsCrease) {
    AmbientOcclusionSettings settings;
    const auto flat = run(settings, depthFor(64, 64, [](int, int) { return -5.0f; }));
    EXPECT_EQ(effect->texture(), effect->resultBuffer());
    for (int y = 4; y < 60; y += 11) {
        for (int x = 4; x < 60; x += 11) {
            EXPECT_GT(flat->get(x, y).r, 0.9f) << x << ", " << y;
        }
    }

    for (const int blurRadius : {0, 4}) {
        settings.blurRadius = blurRadius;
        const auto occlusion = run(settings, valley());
        EXPECT_EQ(effect->texture(), blurRadius == 0 ? effect->rawAOBuffer() : effect->resultBuffer());
        float crease = 0.0f;
        float rim = 0.0f;
        for (int y = 8; y < 56; ++y) {
            crease += (occlusion->get(31, y).r + occlusion->get(32, y).r) / 96.0f;
            rim += (occlusion->get(4, y).r + occlusion->get(59, y).r) / 96.0f;
        }
        EXPECT_LT(crease, rim - 0.1f) << "blur radius " << blurRadius;
        EXPECT_GT(rim, 0.8f) << "blur radius " << blurRadius;
        if (blurRadius == 4) {
            const auto image = Image::create(64, 64, ImageFormat::RGBA8());
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const float v = occlusion->get(x, y).r;
                    image->set(Vector2int32(x, y), Color4uint8(Color4(v, v, v, 1)));
                }
            }
            saveFrame(*image, "ambient-occlusion-valley");
        }
    }

    // Where nothing was drawn the occlusion stays white.
    settings.blurRadius = 0;
    const auto sky = run(settings, depthFor(64, 64, [](int x, int) { return x < 32 ? -5.0f : 0.0f; }));
    EXPECT_EQ(sky->get(50, 20).r, 1.0f);
}

TEST_F(AmbientOcclusionGLTest, skyPixelsAreLeftOutEvenWhereTheyWouldBeOccluded) {
    // With the far plane a metre behind a wall, an empty pixel beside the wall would, if shaded,
    // lie just behind it and be occluded by it.
    camera->projection().setFarPlaneZ(-6.0f);
    AmbientOcclusionSettings settings;
    for (const int blurRadius : {0, 4}) {
        settings.blurRadius = blurRadius;
        const auto occlusion = run(settings, depthFor(64, 64, [](int x, int) { return x < 32 ? -5.0f : 0.0f; }));
        for (int y = 8; y < 56; y += 6) {
            for (int x = 32; x < 40; ++x) {
                ASSERT_EQ(occlusion->get(x, y).r, 1.0f) << blurRadius << ": " << x << ", " << y;
            }
        }
    }
}

TEST_F(AmbientOcclusionGLTest, theBlurSpreadsByItsStepSize) {
    // A block standing on a wall darkens a ring around its foot. On the wall every tap has the
    // centre's depth, so the blur is a plain Gaussian there: a step of 3 carries the darkening three
    // times as far out as a step of 1.
    const auto block = depthFor(96, 64, [](int x, int y) {
        return x >= 20 && x < 26 && y >= 28 && y < 36 ? -4.4f : -5.0f;
    });
    AmbientOcclusionSettings settings;
    settings.blurRadius = 0;
    const auto raw = run(settings, block);
    // How far from the block the raw occlusion reaches, along its middle row.
    int reach = 26;
    for (int x = 26; x < 96; ++x) {
        if (raw->get(x, 31).r < 0.999f || raw->get(x, 32).r < 0.999f) {
            reach = x;
        }
    }
    ASSERT_GT(reach, 27) << "the block occludes the wall around it";
    ASSERT_LT(reach, 60);

    settings.blurRadius = 4;
    const auto darkening = [&](int step) {
        settings.blurStepSize = step;
        const auto blurred = run(settings, block);
        float sum = 0.0f;
        for (int x = reach + 5; x < reach + 10; ++x) {
            for (int y = 29; y < 35; ++y) {
                sum += 1.0f - blurred->get(x, y).r;
            }
        }
        return sum;
    };
    EXPECT_LT(darkening(1), 0.01f) << "a step of 1 reaches 4 pixels past the raw occlusion";
    EXPECT_GT(darkening(3), 0.05f) << "a step of 3 reaches 12";
    EXPECT_LT(darkening(3), 2.0f) << "and only a little";
}

/**
 One direction of the depth-aware blur worked out on the CPU from the texels it reads: occlusion in
 red, the distance key in green; R taps on each side `step` pixels apart, Gaussian in distance,
 weighed down where the key differs from the centre's, stopping at the border; `monotone` keeps a
 tap's key weight at or below those of the nearer taps on its side.
*/
Color4 blurModel(const Image4& source, int x, int y, int dx, int dy, int radius, int step, float sharpness,
                 const std::function<Vector3(int, int)>& normal = nullptr, bool monotone = false) {
    const Color4 centre = source.get(x, y);
    const float key = centre.g;
    const float sigma = 0.5f * float(radius + 1);
    float sum = centre.r;
    float total = 1.0f;
    for (const int side : {-1, 1}) {
        float bound = 1.0f;
        for (int r = 1; r <= radius; ++r) {
            const int tx = x + dx * side * r * step;
            const int ty = y + dy * side * r * step;
            if (tx < 0 || ty < 0 || tx >= int(source.width()) || ty >= int(source.height())) {
                break;
            }
            const Color4 tap = source.get(tx, ty);
            float similarity =
                std::max(0.0f, 1.0f - sharpness * 20.0f * std::fabs(tap.g - key) / std::max(key, 1e-4f));
            if (monotone) {
                bound = std::min(bound, similarity);
                similarity = bound;
            }
            float weight = std::exp(-float(r * r) / (2.0f * sigma * sigma)) * similarity;
            if (normal) {
                // With normals, a tap also weighs as little as its normal turns away from the centre's.
                weight *= std::pow(std::max(normal(tx, ty).dot(normal(x, y)), 0.0f), 8.0f);
            }
            sum += tap.r * weight;
            total += weight;
        }
    }
    return Color4(sum / total, key, 0, 1);
}

TEST_F(AmbientOcclusionGLTest, eachBlurPassIsTheDepthAwareGaussianOfWhatItReads) {
    // Two blocks at different depths on a wall, one cut by the top border, and a bar narrower than
    // the blur's reach: the raw occlusion and its keys vary, and some taps cross the borders, the
    // blocks' edges and the whole bar, to the wall behind it.
    const auto blocks = depthFor(80, 48, [](int x, int y) {
        if (x >= 20 && x < 27 && y >= 18 && y < 29) {
            return -4.4f;
        }
        if (x >= 38 && x < 40 && y >= 16 && y < 40) {
            return -4.6f;
        }
        return x >= 50 && x < 58 && y < 9 ? -4.75f : -5.0f;
    });
    AmbientOcclusionSettings settings;
    settings.blurRadius = 3;
    settings.blurStepSize = 2;
    struct Case {
        float sharpness;
        bool monotone;
    };
    for (const Case c : {Case{1.0f, false}, Case{0.0f, false}, Case{1.0f, true}}) {
        const float sharpness = c.sharpness;
        SCOPED_TRACE(testing::Message() << "edge sharpness " << sharpness << (c.monotone ? ", monotone" : ""));
        settings.edgeSharpness = sharpness;
        settings.monotonicallyDecreasingBilateralWeights = c.monotone;
        run(settings, blocks);
        const auto raw = effect->rawAOBuffer()->toImage4();
        const auto horizontal = effect->horizontallyBlurredBuffer()->toImage4();
        const auto result = effect->resultBuffer()->toImage4();
        int darkened = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 80; ++x) {
                darkened += raw->get(x, y).r < 0.98f ? 1 : 0;
                const Color4 across = blurModel(*raw, x, y, 1, 0, 3, 2, sharpness, nullptr, c.monotone);
                ASSERT_NEAR(horizontal->get(x, y).r, across.r, 2e-3f) << x << ", " << y;
                ASSERT_NEAR(horizontal->get(x, y).g, across.g, 1e-6f) << x << ", " << y;
                ASSERT_NEAR(result->get(x, y).r,
                            blurModel(*horizontal, x, y, 0, 1, 3, 2, sharpness, nullptr, c.monotone).r, 5e-3f)
                    << x << ", " << y;
            }
        }
        EXPECT_GT(darkened, 40) << "the fixture has occlusion to blur";
    }
}

TEST_F(AmbientOcclusionGLTest, tapsPastTheEdgeReadTheEdgePixel) {
    // A wall with a ridge along its first column, and the same wall without it: taps that fall past
    // the left edge read the first column, so the ridge darkens the wall beside it.
    AmbientOcclusionSettings settings;
    settings.blurRadius = 0;
    const auto darkeningBesideTheEdge = [&](float ridgeZ) {
        const auto occlusion = run(settings, depthFor(64, 48, [&](int x, int) { return x == 0 ? ridgeZ : -5.0f; }));
        float sum = 0.0f;
        for (int y = 8; y < 40; ++y) {
            for (int x = 2; x < 8; ++x) {
                sum += 1.0f - occlusion->get(x, y).r;
            }
        }
        return sum / float(32 * 6);
    };
    const float open = darkeningBesideTheEdge(-5.0f);
    const float ridged = darkeningBesideTheEdge(-4.6f);
    EXPECT_LT(open, 0.01f);
    EXPECT_GT(ridged, open + 0.02f);
}

TEST_F(AmbientOcclusionGLTest, withNormalsTheBlurAlsoWeighsByHowAlikeTheNormalsAre) {
    // A wall at one depth whose normals turn, column band by column band, away from the camera: the
    // turned bands are occluded by the wall around them, and the blur must not carry that across a
    // turn, which the depth alone cannot see.
    const int width = 64, height = 40;
    const auto normal = [](int x, int) {
        const float turn = x < 20 ? 0.0f : (x < 40 ? 0.6f : 0.3f);
        return Vector3(turn, 0.0f, 1.0f).direction();
    };
    const auto normals = floatTexture("normals", width, height, [&](int x, int y) {
        const Vector3 n = normal(x, y);
        return Color4((n.x + 1.0f) * 0.5f, (n.y + 1.0f) * 0.5f, (n.z + 1.0f) * 0.5f, 1);
    });
    AmbientOcclusionSettings settings;
    settings.useNormalBuffer = true;
    settings.useNormalsInBlur = true;
    settings.blurRadius = 3;
    settings.blurStepSize = 1;
    run(settings, depthFor(width, height, [](int, int) { return -5.0f; }), Vector2int16(0, 0), normals);
    const auto raw = effect->rawAOBuffer()->toImage4();
    const auto horizontal = effect->horizontallyBlurredBuffer()->toImage4();
    const auto result = effect->resultBuffer()->toImage4();
    ASSERT_LT(raw->get(30, 20).r, raw->get(10, 20).r - 0.05f) << "the turned band is occluded";
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; ++x) {
            ASSERT_NEAR(horizontal->get(x, y).r, blurModel(*raw, x, y, 1, 0, 3, 1, 1.0f, normal).r, 2e-3f)
                << x << ", " << y;
            ASSERT_NEAR(result->get(x, y).r, blurModel(*horizontal, x, y, 0, 1, 3, 1, 1.0f, normal).r, 5e-3f)
                << x << ", " << y;
        }
    }
}

TEST_F(AmbientOcclusionGLTest, eachCoarserDistanceLevelTakesOneTexelOfEveryTwoByTwoInARotatingPattern) {
    // Odd sizes, so that levels round down; every texel's distance is its own.
    const auto ramp = depthFor(45, 37, [](int x, int y) { return -(2.0f + 0.05f * float(x) + 0.003f * float(y)); });
    AmbientOcclusionSettings settings;
    settings.blurRadius = 0;
    run(settings, ramp);
    const std::shared_ptr<Texture> distances = effect->cameraSpaceZBuffer();
    ASSERT_NE(distances, nullptr);
    std::shared_ptr<Image> finer = distances->toImage(ImageFormat::RGBA32F(), 0);
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const std::shared_ptr<Image> coarser = distances->toImage(ImageFormat::RGBA32F(), level);
        ASSERT_EQ(coarser->width(), finer->width() / 2);
        ASSERT_EQ(coarser->height(), finer->height() / 2);
        for (int y = 0; y < coarser->height(); ++y) {
            for (int x = 0; x < coarser->width(); ++x) {
                Color4 got;
                Color4 expected;
                coarser->get(Vector2int32(x, y), got);
                finer->get(Vector2int32(2 * x + (y & 1), 2 * y + (x & 1)), expected);
                ASSERT_EQ(got.r, expected.r) << x << ", " << y;
            }
        }
        finer = coarser;
    }
}

TEST_F(AmbientOcclusionGLTest, farTapsReadTheCoarseLevelsAtTheirOwnPlace) {
    // A wide radius: taps 16 pixels or more away read halved or quartered levels of the z chain.
    // 12 to 20 pixels from a block standing on a wall only such taps reach the block, and they
    // darken the wall there alike on its left and right; a tap reading another place than its own
    // would leave that ring lopsided or gone.
    const auto block = depthFor(128, 64, [](int x, int y) { return inBlock(x, y) ? -4.0f : -5.0f; });
    AmbientOcclusionSettings settings;
    settings.radius = 3.0f;
    settings.blurRadius = 0;
    const auto occlusion = run(settings, block);
    const auto darkening = [&](int x0, int x1) { return blockRowsDarkening(*occlusion, x0, x1); };
    const float left = darkening(36, 44);
    const float right = darkening(84, 92);
    EXPECT_GT(left, 0.006f);
    EXPECT_GT(right, 0.006f);
    EXPECT_NEAR(left, right, 0.3f * std::max(left, right));
    EXPECT_GT(darkening(44, 56), 2.0f * left) << "nearer the block it darkens more";
    EXPECT_LT(darkening(0, 16), 0.001f) << "far from the block the wall is open";
}

TEST_F(AmbientOcclusionGLTest, farTapsMissWhatTheCoarseLevelsLeaveOut) {
    // The same block, but raised only at the texels that no coarser level keeps (each keeps one of
    // every 2 x 2). Taps 16 pixels or more away read only coarser levels and see a flat wall.
    const auto keptByLevelOne = [](int x, int y) { return (x & 1) == ((y >> 1) & 1) && (y & 1) == ((x >> 1) & 1); };
    const auto sparse = depthFor(128, 64, [&](int x, int y) {
        return inBlock(x, y) && !keptByLevelOne(x, y) ? -4.0f : -5.0f;
    });
    const auto solid = depthFor(128, 64, [](int x, int y) { return inBlock(x, y) ? -4.0f : -5.0f; });
    AmbientOcclusionSettings settings;
    settings.radius = 3.0f;
    settings.blurRadius = 0;
    // 16 to 24 pixels left and right of the block.
    const auto fromSolid = run(settings, solid);
    EXPECT_GT(blockRowsDarkening(*fromSolid, 32, 40), 0.002f) << "far taps reach a solid block";
    EXPECT_GT(blockRowsDarkening(*fromSolid, 88, 96), 0.002f);
    const auto fromSparse = run(settings, sparse);
    EXPECT_LT(blockRowsDarkening(*fromSparse, 32, 40), 0.0005f) << "far taps read the coarser levels, not level 0";
    EXPECT_LT(blockRowsDarkening(*fromSparse, 88, 96), 0.0005f);
}

TEST_F(AmbientOcclusionGLTest, theSpiralsTapsReachFromTheCentreToItsLastHalfStep) {
    // Tap i of n lies (i + 0.5) / n of the way out to the edge of the disk. A pixel at the bottom of
    // a round pit sees a flat floor up to the pit's edge and a rim standing above it beyond: with
    // three taps the last lies 5/6 of the way out and only it can reach the rim. A pit ending
    // between 1/2 and 5/6 of the way darkens the pixel; one ending past the disk leaves it open.
    const int width = 96;
    const int height = 64;
    const float cx = 60.5f;
    const float cy = 25.5f;
    const float floorZ = -5.0f;
    // A disk of 14 pixels radius at the floor keeps every tap on the finest level.
    const float diskPixels = 14.0f;
    AmbientOcclusionSettings settings;
    settings.numSamples = 3;
    settings.blurRadius = 0;
    settings.radius =
        diskPixels * -floorZ / std::fabs(camera->imagePlanePixelsPerMeter(Rect2D::xywh(0, 0, width, height)));
    settings.intensity = 20.0f;
    const float rimHeight = 0.25f * settings.radius;
    const struct {
        float pitRadius;
        bool darkened;
    } cases[] = {
        {0.5f * (0.5f + 5.0f / 6.0f) * diskPixels, true},
        {diskPixels, false},
    };
    for (const auto& c : cases) {
        const auto pit = depthFor(width, height, [&](int x, int y) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            return d < c.pitRadius ? floorZ : floorZ + rimHeight;
        });
        const float visibility = run(settings, pit)->get(int(cx), int(cy)).r;
        if (c.darkened) {
            EXPECT_LT(visibility, 0.95f) << "pit of radius " << c.pitRadius << " pixels";
        } else {
            EXPECT_EQ(visibility, 1.0f) << "pit of radius " << c.pitRadius << " pixels";
        }
    }
}

TEST_F(AmbientOcclusionGLTest, thePeeledLayerOccludesWhereTheFirstLayerIsTooFarAbove) {
    // A box hovering 3 m off the wall, farther than the radius reaches: alone it occludes nothing
    // around its foot. A second surface under it, hidden from the camera but kept in the peeled
    // layer half a metre off the wall, occludes the wall beside it, but only where the peeled layer
    // is used, and not when that layer lies behind the wall.
    const auto first = depthFor(128, 64, [](int x, int y) { return inBlock(x, y) ? -2.0f : -5.0f; });
    const auto peeledAt = [&](float z) {
        return depthFor(128, 64, [z](int x, int y) { return inBlock(x, y) ? z : -6.0f; });
    };
    AmbientOcclusionSettings settings;
    settings.blurRadius = 0;
    const auto runPeeled = [&](bool usePeel, float peeledZ) {
        settings.useDepthPeelBuffer = usePeel;
        device->pushState(Framebuffer::create(Texture::createEmpty("viewport", 128, 64, ImageFormat::RGBA8())));
        effect->update(device.get(), settings, camera, first, peeledAt(peeledZ), nullptr, Vector2(2, -1),
                       Vector2int16(0, 0));
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const auto occlusion = effect->texture()->toImage4();
        // Two to ten pixels left and right of the box.
        return std::max(blockRowsDarkening(*occlusion, 46, 54), blockRowsDarkening(*occlusion, 74, 82));
    };
    const struct {
        const char* what;
        bool usePeel;
        float peeledZ;
        bool darkened;
    } cases[] = {
        {"the peeled surface off the wall", true, -4.5f, true},
        {"the peeled layer left unused", false, -4.5f, false},
        {"the peeled layer behind the wall", true, -6.0f, false},
    };
    for (const auto& c : cases) {
        const float darkening = runPeeled(c.usePeel, c.peeledZ);
        if (c.darkened) {
            EXPECT_GT(darkening, 0.02f) << c.what;
        } else {
            EXPECT_LT(darkening, 0.001f) << c.what;
        }
    }
}

TEST_F(AmbientOcclusionGLTest, theGuardBandStaysWhiteAndMustBeSquare) {
    AmbientOcclusionSettings settings;
    const auto occlusion = run(settings, valley(), Vector2int16(16, 16));
    for (int i = 0; i < 64; i += 3) {
        EXPECT_EQ(occlusion->get(i, 3).r, 1.0f) << i;
        EXPECT_EQ(occlusion->get(3, i).r, 1.0f) << i;
        EXPECT_EQ(occlusion->get(i, 60).r, 1.0f) << i;
        EXPECT_EQ(occlusion->get(60, i).r, 1.0f) << i;
    }
    EXPECT_LT(occlusion->get(31, 31).r, 0.99f) << "inside the band the crease is occluded";

    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(run(settings, valley(), Vector2int16(16, 8)), TarrowTest::FailedCheck);
}

TEST_F(AmbientOcclusionGLTest, forwardShadingDarkensEachPixelByItsOwnOcclusion) {
    // Unblurred, the valley's occlusion changes from pixel to pixel: a read one texel off shows.
    AmbientOcclusionSettings settings;
    settings.blurRadius = 0;
    const auto occlusion = run(settings, valley());
    int differingNeighbours = 0;
    for (int y = 0; y + 1 < 64; ++y) {
        for (int x = 0; x + 1 < 64; ++x) {
            differingNeighbours += std::abs(occlusion->get(x, y).r - occlusion->get(x + 1, y + 1).r) > 0.05f ? 1 : 0;
        }
    }
    ASSERT_GT(differingNeighbours, 100);

    // A square filling the view, lit only by a white sky: its radiance is its lambertian times the
    // occlusion at the same pixel.
    CPUVertexArray vertices;
    for (const Vector2& c : {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}) {
        CPUVertexArray::Vertex v;
        v.position = Vector3(c.x * 10.0f, c.y * 10.0f, 0.0f);
        v.normal = Vector3(0, 0, 1);
        v.tangent = Vector4(1, 0, 0, 1);
        v.texCoord0 = (c + Vector2(1, 1)) * 0.5f;
        vertices.vertex.append(v);
    }
    Array<int> indices = {0, 1, 2, 0, 2, 3};
    const auto geometry = UniversalSurface::GPUGeom::create();
    vertices.copyToGPU(geometry->vertex, geometry->normal, geometry->packedTangent, geometry->texCoord0,
                       geometry->texCoord1);
    geometry->index = IndexStream(indices, VertexBuffer::create(sizeof(int) * 6));
    geometry->boxBounds = AABox(Vector3(-10, -10, 0), Vector3(10, 10, 0));
    geometry->sphereBounds = Sphere(Vector3(), 15.0f);
    UniversalSurface::CPUGeom cpu;
    cpu.index = &indices;
    cpu.vertexArray = &vertices;
    const CoordinateFrame frame(Vector3(0, 0, -5));
    const auto square = UniversalSurface::create("square", frame, frame,
                                                 UniversalMaterial::createDiffuse(Color3(0.8f, 0.8f, 0.8f)), geometry, cpu);
    LocalLightingEnvironment environment;
    environment.environmentMapArray.append(ScaledTexture(Texture::whiteCube(), 1.0f));
    environment.ambientOcclusion = effect;

    const auto color = Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    const auto depth = Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    device->pushState(Framebuffer::create(color, depth));
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    device->setProjectionAndCameraMatrix(camera->projection(), CoordinateFrame());
    square->render(device.get(), environment);
    device->popState();
    const auto shaded = color->toImage4();
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float expected = 0.8f * occlusion->get(x, y).r;
            if (std::abs(shaded->get(x, y).r - expected) > 0.01f) {
                ADD_FAILURE_AT(__FILE__, __LINE__) << x << ", " << y << ": " << shaded->get(x, y).r << " != " << expected;
                if (++wrong == 5) {
                    return;
                }
            }
        }
    }
}

TEST_F(AmbientOcclusionGLTest, buffersAreNamedAndResizedNotRemade) {
    AmbientOcclusionSettings settings;
    run(settings, valley());
    EXPECT_EQ(effect->rawAOBuffer()->name(), "AmbientOcclusion::m_rawAOBuffer");
    EXPECT_EQ(effect->rawAOBuffer()->format(), ImageFormat::RG16F());
    EXPECT_EQ(effect->horizontallyBlurredBuffer()->format(), ImageFormat::RG16F());
    EXPECT_EQ(effect->resultBuffer()->format(), ImageFormat::R8());
    const std::shared_ptr<Texture> csz = effect->cameraSpaceZBuffer();
    EXPECT_EQ(csz->format(), ImageFormat::R32F());
    // One 2-D layer, whose samplers stop at the coarsest level the chain fills (five halvings
    // down), never reading a coarser level that holds nothing.
    EXPECT_EQ(csz->depth(), 1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, csz->openGLID());
    GLfloat maxLod = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &maxLod);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    EXPECT_EQ(maxLod, 5.0f);
    EXPECT_EQ(effect->resultFramebuffer()->texture(GL_DEPTH_ATTACHMENT)->name(), "depth");

    const std::shared_ptr<Texture> raw = effect->rawAOBuffer();
    const std::shared_ptr<Framebuffer> result = effect->resultFramebuffer();
    const auto smaller = run(settings, depthFor(40, 24, [](int, int) { return -5.0f; }));
    EXPECT_EQ(effect->rawAOBuffer(), raw);
    EXPECT_EQ(effect->resultFramebuffer(), result);
    EXPECT_EQ(effect->cameraSpaceZBuffer(), csz);
    EXPECT_EQ(raw->width(), 40);
    EXPECT_EQ(effect->resultBuffer()->height(), 24);
    EXPECT_EQ(csz->width(), 40);
    EXPECT_GT(smaller->get(20, 12).r, 0.9f);

    // A change of height alone resizes them too.
    const auto taller = run(settings, depthFor(40, 32, [](int, int) { return -5.0f; }));
    EXPECT_EQ(raw->height(), 32);
    EXPECT_EQ(effect->horizontallyBlurredBuffer()->height(), 32);
    EXPECT_EQ(csz->height(), 32);
    EXPECT_GT(taller->get(20, 30).r, 0.9f);

    // A peeled layer packs both layers' z: the chain is re-made in two channels under the next name.
    settings.useDepthPeelBuffer = true;
    const auto peeled = depthFor(40, 24, [](int, int) { return -6.0f; });
    device->pushState(Framebuffer::create(Texture::createEmpty("viewport", 40, 24, ImageFormat::RGBA8())));
    effect->update(device.get(), settings, camera, depthFor(40, 24, [](int, int) { return -5.0f; }), peeled, nullptr,
                   Vector2(2, -1), Vector2int16(0, 0));
    device->popState();
    ASSERT_NE(effect->cameraSpaceZBuffer(), csz);
    EXPECT_EQ(effect->cameraSpaceZBuffer()->format(), ImageFormat::RG32F());
    const int before = std::stoi(csz->name().substr(String("AmbientOcclusion::cszBuffer").size()));
    EXPECT_EQ(effect->cameraSpaceZBuffer()->name(), "AmbientOcclusion::cszBuffer" + std::to_string(before + 1));
    EXPECT_NEAR(effect->cameraSpaceZBuffer()->readTexel(3, 3).g, -6.0f, 1e-4f);
}

TEST_F(AmbientOcclusionGLTest, aRadiusOfZeroOrLessOccludesNothing) {
    // A scene file may hold such a radius; intensity / radius^6 must not turn the frame black.
    AmbientOcclusionSettings settings;
    for (const float radius : {0.0f, -1.0f, 1e-9f}) {
        settings.radius = radius;
        for (const int blurRadius : {0, 4}) {
            settings.blurRadius = blurRadius;
            const auto occlusion = run(settings, valley());
            for (int y = 0; y < 64; y += 7) {
                for (int x = 0; x < 64; x += 3) {
                    ASSERT_EQ(occlusion->get(x, y).r, 1.0f) << radius << ": " << x << ", " << y;
                }
            }
        }
    }
    settings.radius = 1.5f;
    EXPECT_LT(run(settings, valley())->get(31, 31).r, 0.99f) << "a positive radius occludes again";
}

TEST_F(AmbientOcclusionGLTest, depthTexturesOfFewOrOddPixelsWork) {
    // Fewer levels than the camera-space z chain has: only the levels the texture has are drawn.
    // At an odd size the face normal of the last column or row is derived over a pixel past the
    // texture. A flat wall stays open everywhere, raw and blurred.
    const Vector2int16 sizes[] = {Vector2int16(1, 1),  Vector2int16(3, 3),   Vector2int16(31, 20),
                                  Vector2int16(8, 41), Vector2int16(64, 64), Vector2int16(20, 12)};
    AmbientOcclusionSettings settings;
    for (const int blurRadius : {0, 4}) {
        settings.blurRadius = blurRadius;
        for (const Vector2int16 size : sizes) {
            SCOPED_TRACE(testing::Message() << size.x << " x " << size.y << ", blur " << blurRadius);
            const auto occlusion = run(settings, depthFor(size.x, size.y, [](int, int) { return -5.0f; }));
            ASSERT_EQ(int(occlusion->width()), int(size.x));
            for (int y = 0; y < size.y; ++y) {
                for (int x = 0; x < size.x; ++x) {
                    ASSERT_GT(occlusion->get(x, y).r, 0.9f) << "a flat wall is open: " << x << ", " << y;
                }
            }
        }
    }

    // A radius wide enough to ask for the chain's coarsest level, which a 20 x 12 texture lacks:
    // the taps read the coarsest level it has.
    settings.radius = 300.0f;
    const auto wide = run(settings, depthFor(20, 12, [](int, int) { return -5.0f; }));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_GT(wide->get(x, y).r, 0.9f) << "a flat wall is open: " << x << ", " << y;
        }
    }
}

TEST_F(AmbientOcclusionGLTest, settingsThatAskTooMuchAreClampedOrLeftOut) {
    AmbientOcclusionSettings settings;
    settings.blurRadius = 6;
    const float widest = run(settings, valley())->get(31, 31).r;
    for (const int radius : {7, 100}) {
        settings.blurRadius = radius;
        EXPECT_NEAR(run(settings, valley())->get(31, 31).r, widest, 1.0f / 255.0f) << radius;
        EXPECT_EQ(effect->texture(), effect->resultBuffer());
    }
    // A negative radius is no blur: the raw occlusion, not last frame's blurred one.
    settings.blurRadius = -1;
    run(settings, valley());
    EXPECT_EQ(effect->texture(), effect->rawAOBuffer());

    settings.blurRadius = 4;
    settings.blurStepSize = 0;
    const float stepOne = run(settings, valley())->get(31, 31).r;
    settings.blurStepSize = 1;
    EXPECT_NEAR(run(settings, valley())->get(31, 31).r, stepOne, 1.0f / 255.0f) << "a step of 0 blurs as 1";
    settings.numSamples = -3;
    EXPECT_LE(run(settings, valley())->get(31, 31).r, 1.0f);

    // Normals asked for but not given: the occlusion is the one derived from depth.
    AmbientOcclusionSettings plain;
    plain.blurRadius = 0;
    const float derived = run(plain, valley())->get(20, 30).r;
    plain.useNormalBuffer = true;
    plain.useNormalsInBlur = true;
    EXPECT_NEAR(run(plain, valley())->get(20, 30).r, derived, 1e-3f);
    plain.useDepthPeelBuffer = true;
    EXPECT_NEAR(run(plain, valley())->get(20, 30).r, derived, 1e-3f);
}

using AmbientOcclusionLogGLTest = AmbientOcclusionGLTest;

TEST_F(AmbientOcclusionLogGLTest, eachSettingsProblemIsLoggedOnceAndSoundSettingsNever) {
    // The notes are kept once per process: counted in a fresh one, whatever ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TarrowTest::ScopedCommonLog log;
            const auto count = [&](const char* text) { return log.count(text); };
            // The edges of what is allowed: the widest blur, one-pixel steps, one sample.
            AmbientOcclusionSettings sound;
            sound.blurRadius = AmbientOcclusionSettings::maxBlurRadius;
            sound.blurStepSize = 1;
            sound.numSamples = 1;
            run(sound, valley());
            bool ok = count("AmbientOcclusion::update():") == 0;

            AmbientOcclusionSettings unsound;
            unsound.blurRadius = AmbientOcclusionSettings::maxBlurRadius + 1;
            unsound.numSamples = 0;
            unsound.useDepthPeelBuffer = true;
            unsound.useNormalBuffer = true;
            AmbientOcclusionSettings flat;
            flat.radius = 0.0f;
            for (int frame = 0; frame < 3; ++frame) {
                run(unsound, valley());
                run(flat, valley());
            }
            for (const char* note : {"peeled depth buffer", "normal buffer, but", "blur radius must be", "at least one sample",
                                     "radius must be positive"}) {
                ok = ok && count(note) == 1;
            }
            ok = ok && count("AmbientOcclusion::update():") == 5;
            std::fputs(log.contents().c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tarrow
