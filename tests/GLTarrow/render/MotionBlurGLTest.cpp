// Motion blur drawn under the software rasteriser: off leaves everything alone, no motion is the
// identity, a moving edge smears by its motion, a still foreground keeps its edge, the tile buffers
// have their sizes, the source copy is made only when needed, and the noise comes from its seed.
#include <GLTarrow/render/MotionBlur.h>

#include "EffectGLTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/image/Image4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

const GBuffer::Encoding PIXELS(1.0f, 0.0f);

class MotionBlurGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        camera = Camera::create("camera");
        camera->motionBlurSettings().setEnabled(true);
        camera->motionBlurSettings().setExposureFraction(1.0f);
        effect = MotionBlur::create();
    }

    void TearDown() override {
        effect.reset();
        camera.reset();
        EffectGLTest::TearDown();
    }

    /** RG16F motion in pixels, f(x, y), stored so that the encoding reads it back. */
    static std::shared_ptr<Texture> motion(int width, int height, const std::function<Vector2(int, int)>& f,
                                           const GBuffer::Encoding& encoding = PIXELS) {
        std::vector<float> texels(size_t(width) * size_t(height) * 2);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Vector2 v = (f(x, y) - Vector2(encoding.bias, encoding.bias)) / encoding.scale;
                texels[(size_t(y) * size_t(width) + size_t(x)) * 2] = v.x;
                texels[(size_t(y) * size_t(width) + size_t(x)) * 2 + 1] = v.y;
            }
        }
        return Texture::fromMemory("motion", texels.data(), ImageFormat::RG32F(), width, height, 1,
                                   ImageFormat::RG16F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                   Texture::Preprocess::none());
    }

    static std::shared_ptr<Texture> depthOf(int width, int height, const std::function<float(int, int)>& f) {
        std::vector<float> depths(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                depths[size_t(y) * size_t(width) + size_t(x)] = f(x, y);
            }
        }
        return Texture::fromMemory("depth", depths.data(), ImageFormat::DEPTH32F(), width, height, 1,
                                   ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                   Texture::Preprocess::none());
    }

    /** The blur into a new float target of the colour's size, cleared to (0.25, 0, 0, 1) first. */
    std::shared_ptr<Image4> blurInto(const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& velocity,
                                     const std::shared_ptr<Texture>& depth,
                                     const Vector2int16& trim = Vector2int16(0, 0),
                                     const GBuffer::Encoding& encoding = PIXELS) {
        const auto target = floatTarget("target", color->width(), color->height());
        device->pushState(target);
        device->setColorClearValue(Color4(0.25f, 0, 0, 1));
        device->clear();
        effect->apply(device.get(), color, velocity, encoding, depth, camera, trim);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target->colorTexture(0)->toImage4();
    }

    static Color4 edge(int x, int) { return x < 32 ? Color4(0, 0, 0, 1) : Color4(1, 1, 1, 1); }

    std::shared_ptr<Camera> camera;
    std::shared_ptr<MotionBlur> effect;
};

TEST_F(MotionBlurGLTest, offDrawsAndMakesNothing) {
    camera->motionBlurSettings().setEnabled(false);
    const auto color = floatTexture("color", 16, 16, edge);
    const auto output = blurInto(color, motion(16, 16, [](int, int) { return Vector2(5, 0); }),
                                 depthOf(16, 16, [](int, int) { return 0.5f; }));
    EXPECT_EQ(output->get(3, 3), Color4(0.25f, 0, 0, 1)) << "the target keeps what it held";
    EXPECT_EQ(effect->tileMax(), nullptr);
    EXPECT_EQ(effect->randomBuffer(), nullptr);
    EXPECT_EQ(effect->sourceCopy(), nullptr);
}

TEST_F(MotionBlurGLTest, noMotionIsTheIdentity) {
    const auto color = floatTexture("color", 48, 40, [](int x, int y) {
        return Color4(float(x % 7) / 6.0f, float(y % 5) / 4.0f, float((x * y) % 3) / 2.0f, 1);
    });
    const auto output = blurInto(color, motion(48, 40, [](int, int) { return Vector2(0, 0); }),
                                 depthOf(48, 40, [](int, int) { return 0.5f; }));
    const auto input = color->toImage4();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 48; ++x) {
            ASSERT_EQ(output->get(x, y), input->get(x, y)) << x << ", " << y;
        }
    }
}

TEST_F(MotionBlurGLTest, aMovingEdgeSmearsByItsMotionAndAStillForegroundKeepsItsEdge) {
    const int width = 64;
    const auto color = floatTexture("color", width, 32, edge);
    const auto flat = depthOf(width, 32, [](int, int) { return 0.5f; });
    const auto moving = blurInto(color, motion(width, 32, [](int, int) { return Vector2(10, 0); }), flat);
    // Outside the motion's reach every row keeps its colour.
    for (int y = 0; y < 32; ++y) {
        EXPECT_NEAR(moving->get(20, y).r, 0.0f, 0.02f) << y;
        EXPECT_NEAR(moving->get(44, y).r, 1.0f, 0.02f) << y;
    }
    // Averaged over the rows (the jitter differs from pixel to pixel), the ramp spans about the 10
    // pixels of motion around the edge at x = 32 and rises through it.
    std::vector<float> profile(size_t(width), 0.0f);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < 32; ++y) {
            profile[size_t(x)] += moving->get(x, y).r / 32.0f;
        }
    }
    int blended = 0;
    for (int x = 0; x < width; ++x) {
        blended += profile[size_t(x)] > 0.02f && profile[size_t(x)] < 0.98f ? 1 : 0;
        if (x > 0) {
            EXPECT_GE(profile[size_t(x)], profile[size_t(x - 1)] - 0.01f) << "rising at " << x;
        }
    }
    EXPECT_GE(blended, 7);
    EXPECT_LE(blended, 11);
    // Centred on the edge, which lies between pixels 31 and 32.
    EXPECT_GT(profile[31], 0.3f);
    EXPECT_LT(profile[31], 0.5f);
    EXPECT_GT(profile[32], 0.5f);
    EXPECT_LT(profile[32], 0.7f);
    EXPECT_NEAR(profile[29] + profile[34], 1.0f, 0.05f) << "symmetric";

    // The white half still and nearer, the black half moving behind it: the white edge stays sharp
    // and the black half smears only on its own side.
    const auto layered = blurInto(color,
                                  motion(width, 32, [](int x, int) { return x < 32 ? Vector2(10, 0) : Vector2(0, 0); }),
                                  depthOf(width, 32, [](int x, int) { return x < 32 ? 0.9f : 0.2f; }));
    EXPECT_NEAR(layered->get(32, 16).r, 1.0f, 0.02f) << "the still foreground keeps its edge";
    EXPECT_NEAR(layered->get(36, 16).r, 1.0f, 0.02f);
    EXPECT_NEAR(layered->get(20, 16).r, 0.0f, 0.02f);

    const auto image = Image::create(width, 32, ImageFormat::RGBA8());
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < width; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(moving->get(x, y)));
        }
    }
    saveFrame(*image, "motion-blur-edge");
}

TEST_F(MotionBlurGLTest, theSampleCountIsMadeOddAndOneSampleIsThePixelAlone) {
    // The one sample of an odd count that lies on the pixel is the pixel itself: a count of one (or
    // less) leaves a moving edge sharp, a count of two is made three and smears it.
    const int width = 64;
    const auto color = floatTexture("color", width, 16, edge);
    const auto velocity = motion(width, 16, [](int, int) { return Vector2(10, 0); });
    const auto flat = depthOf(width, 16, [](int, int) { return 0.5f; });
    for (const int samples : {1, 0, 2}) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        camera->motionBlurSettings().setNumSamples(samples);
        const auto output = blurInto(color, velocity, flat);
        float mixed = 0.0f;
        for (int y = 0; y < 16; ++y) {
            for (int x = 28; x < 36; ++x) {
                mixed = std::max(mixed, std::min(output->get(x, y).r, 1.0f - output->get(x, y).r));
            }
        }
        if (samples < 2) {
            EXPECT_EQ(mixed, 0.0f) << "every pixel keeps its own colour";
        } else {
            EXPECT_GT(mixed, 0.2f) << "pixels by the edge mix both sides";
        }
    }

    // An even count takes the next odd one, not a larger one: the same picture, texel for texel.
    for (const int even : {2, 4}) {
        SCOPED_TRACE(testing::Message() << even << " samples");
        camera->motionBlurSettings().setNumSamples(even);
        const auto evenOutput = blurInto(color, velocity, flat);
        camera->motionBlurSettings().setNumSamples(even + 1);
        const auto oddOutput = blurInto(color, velocity, flat);
        int different = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < width; ++x) {
                different += evenOutput->get(x, y) == oddOutput->get(x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(different, 0);
    }
}

TEST_F(MotionBlurGLTest, theTargetsDepthIsKept) {
    // The blur replaces the colour of the target only: a depth buffer attached to it keeps the
    // frame's depth for what is drawn after.
    const auto color = floatTexture("color", 32, 16, edge);
    const auto target = floatTarget("target", 32, 16);
    const auto targetDepth = depthOf(32, 16, [](int x, int) { return 0.25f + 0.01f * float(x); });
    target->set(GL_DEPTH_ATTACHMENT, targetDepth);
    device->pushState(target);
    effect->apply(device.get(), color, motion(32, 16, [](int, int) { return Vector2(6, 0); }), PIXELS,
                  depthOf(32, 16, [](int, int) { return 0.5f; }), camera, Vector2int16(0, 0));
    device->popState();
    for (const int x : {0, 13, 31}) {
        EXPECT_NEAR(targetDepth->readTexel(x, 7, device.get()).r, 0.25f + 0.01f * float(x), 1e-6f) << x;
    }
}

TEST_F(MotionBlurGLTest, aMovingEdgeInsideATrimBandSmearsAroundItsOwnPlace) {
    // The colour is read without its band (from the copy), motion and depth with it: the ramp
    // still straddles the edge, which lies between pixels 35 and 36 of the input and the target.
    const Vector2int16 trim(4, 2);
    const auto color = floatTexture("color", 72, 36, [](int x, int) { return edge(x - 4, 0); });
    const auto moving = blurInto(color, motion(72, 36, [](int, int) { return Vector2(10, 0); }),
                                 depthOf(72, 36, [](int, int) { return 0.5f; }), trim);
    std::vector<float> profile(72, 0.0f);
    for (int x = 0; x < 72; ++x) {
        for (int y = trim.y; y < 36 - trim.y; ++y) {
            profile[size_t(x)] += moving->get(x, y).r / float(36 - 2 * trim.y);
        }
    }
    EXPECT_NEAR(profile[24], 0.0f, 0.02f);
    EXPECT_NEAR(profile[48], 1.0f, 0.02f);
    EXPECT_GT(profile[35], 0.3f);
    EXPECT_LT(profile[35], 0.5f);
    EXPECT_GT(profile[36], 0.5f);
    EXPECT_LT(profile[36], 0.7f);
    EXPECT_NEAR(profile[33] + profile[38], 1.0f, 0.05f) << "symmetric";
}

TEST_F(MotionBlurGLTest, aMovingEdgeBlursByTheMotionOfItsOwnTile) {
    // Tiles of 8 pixels; only the right quarter moves, and its edge at x = 56 smears there while
    // the still left part stays sharp.
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.25f);
    const auto color = floatTexture("color", 64, 32, [](int x, int) { return edge(x - 24, 0); });
    const auto blurred = blurInto(color, motion(64, 32, [](int x, int) { return x >= 48 ? Vector2(6, 0) : Vector2(0, 0); }),
                                  depthOf(64, 32, [](int, int) { return 0.5f; }));
    float darkSide = 0.0f;
    float lightSide = 0.0f;
    float still = 0.0f;
    for (int y = 0; y < 32; ++y) {
        darkSide += blurred->get(55, y).r / 32.0f;
        lightSide += blurred->get(56, y).r / 32.0f;
        still += blurred->get(20, y).r / 32.0f;
    }
    EXPECT_GT(darkSide, 0.1f) << "the moving edge is smeared";
    EXPECT_LT(lightSide, 0.9f) << "the moving edge is smeared";
    EXPECT_EQ(still, 0.0f);
}

TEST_F(MotionBlurGLTest, eachTileTakesTheLongestMotionOfItsEightNeighbours) {
    // Tiles of 8 pixels, 8 x 6 of them; tile (3, 2) moves, and tile (5, 3) more slowly: tiles that
    // see both come upon the slower one last and must keep the longer.
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.25f);
    const auto tileMotion = [](int tx, int ty) {
        return tx == 3 && ty == 2 ? Vector2(6, -3) : (tx == 5 && ty == 3 ? Vector2(2, 1) : Vector2(0, 0));
    };
    const auto grey = floatTexture("grey", 64, 48, [](int, int) { return Color4(0.5f, 0.5f, 0.5f, 1); });
    blurInto(grey, motion(64, 48, [&](int x, int y) { return tileMotion(x / 8, y / 8); }),
             depthOf(64, 48, [](int, int) { return 0.5f; }));
    const auto neighbours = effect->neighborMax()->toImage4();
    ASSERT_EQ(neighbours->width(), 8u);
    ASSERT_EQ(neighbours->height(), 6u);
    for (int ty = 0; ty < 6; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            Vector2 longest(0, 0);
            for (int ny = std::max(ty - 1, 0); ny <= std::min(ty + 1, 5); ++ny) {
                for (int nx = std::max(tx - 1, 0); nx <= std::min(tx + 1, 7); ++nx) {
                    if (tileMotion(nx, ny).squaredLength() > longest.squaredLength()) {
                        longest = tileMotion(nx, ny);
                    }
                }
            }
            EXPECT_NEAR(neighbours->get(tx, ty).r, longest.x, 1e-3f) << tx << ", " << ty;
            EXPECT_NEAR(neighbours->get(tx, ty).g, longest.y, 1e-3f) << tx << ", " << ty;
        }
    }
}

TEST_F(MotionBlurGLTest, anEncodedMotionBufferBlursAsOneInPixels) {
    // Stored as (motion + 8) / 2: the tile passes must write with the encoding they read with.
    const GBuffer::Encoding shifted(2.0f, -8.0f);
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.25f);
    const auto color = floatTexture("color", 64, 32, edge);
    const auto flat = depthOf(64, 32, [](int, int) { return 0.5f; });
    const auto along = [](int x, int) { return x >= 16 && x < 48 ? Vector2(6, 0) : Vector2(0, 0); };
    const auto plain = blurInto(color, motion(64, 32, along), flat);
    const auto encoded = blurInto(color, motion(64, 32, along, shifted), flat, Vector2int16(0, 0), shifted);
    for (int tx = 0; tx < 8; ++tx) {
        const float stored = effect->neighborMax()->toImage4()->get(tx, 1).r;
        EXPECT_NEAR(stored * shifted.scale + shifted.bias, tx >= 1 && tx <= 6 ? 6.0f : 0.0f, 1e-2f) << "tile " << tx;
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_NEAR(encoded->get(x, y).r, plain->get(x, y).r, 2e-3f) << x << ", " << y;
        }
    }
    EXPECT_GT(plain->get(32, 16).r, 0.1f) << "the edge is blurred at all";
    EXPECT_LT(plain->get(32, 16).r, 0.9f);
}

TEST_F(MotionBlurGLTest, theTileMaximaSkipTheTrimBand) {
    // 68 x 36 with a band of (4, 2): tiles of 8 over the 60 x 32 inside, the last column of tiles
    // only half full. Motion in the band must not reach any tile.
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.235f);
    const Vector2int16 trim(4, 2);
    const auto grey = floatTexture("grey", 68, 36, [](int, int) { return Color4(0.5f, 0.5f, 0.5f, 1); });
    const auto flat = depthOf(68, 36, [](int, int) { return 0.5f; });
    const auto inBand = [](int x, int y) { return x < 4 || x >= 64 || y < 2 || y >= 34; };
    blurInto(grey, motion(68, 36, [&](int x, int y) { return inBand(x, y) ? Vector2(5, 5) : Vector2(0, 0); }), flat,
             trim);
    auto tiles = effect->tileMax()->toImage4();
    ASSERT_EQ(tiles->width(), 8u);
    ASSERT_EQ(tiles->height(), 4u);
    for (int ty = 0; ty < 4; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            EXPECT_EQ(tiles->get(tx, ty).r, 0.0f) << tx << ", " << ty;
        }
    }

    // The first and the last pixel inside the band land in the first and the last tile.
    blurInto(grey, motion(68, 36, [](int x, int y) {
                 return (x == 4 && y == 2) ? Vector2(3, 0) : (x == 63 && y == 33) ? Vector2(0, -2) : Vector2(0, 0);
             }),
             flat, trim);
    tiles = effect->tileMax()->toImage4();
    for (int ty = 0; ty < 4; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            const Color4 t = tiles->get(tx, ty);
            const Vector2 expected = (tx == 0 && ty == 0) ? Vector2(3, 0) : (tx == 7 && ty == 3) ? Vector2(0, -2)
                                                                                                : Vector2(0, 0);
            EXPECT_NEAR(t.r, expected.x, 1e-3f) << tx << ", " << ty;
            EXPECT_NEAR(t.g, expected.y, 1e-3f) << tx << ", " << ty;
        }
    }
}

TEST_F(MotionBlurGLTest, samplesAlongTheMotionStayInsideThePictureUpToItsBorders) {
    // The colour changes only across the motion, so every sample reads the pixel's own colour as
    // long as it is clamped to the right row or column: the picture must come out unchanged up
    // to its borders, with or without a band.
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.25f);
    const auto stripe = [](int i) { return float((i * 5) % 11) / 10.0f; };
    const struct {
        Vector2 motion;
        Vector2int16 trim;
    } cases[] = {
        {Vector2(0, 12), Vector2int16(0, 0)},
        {Vector2(12, 0), Vector2int16(0, 0)},
        {Vector2(0, -12), Vector2int16(4, 2)},
        {Vector2(-12, 0), Vector2int16(4, 2)},
    };
    for (const auto& c : cases) {
        const bool vertical = c.motion.x == 0.0f;
        SCOPED_TRACE(testing::Message() << (vertical ? "vertical" : "horizontal") << ", band " << c.trim.x);
        const auto color = floatTexture("color", 48, 40, [&](int x, int y) {
            const float v = stripe(vertical ? x : y);
            return Color4(v, 1.0f - v, 0.5f, 1);
        });
        const auto output = blurInto(color, motion(48, 40, [&](int, int) { return c.motion; }),
                                     depthOf(48, 40, [](int, int) { return 0.5f; }), c.trim);
        const auto input = color->toImage4();
        for (int y = c.trim.y; y < 40 - c.trim.y; ++y) {
            for (int x = c.trim.x; x < 48 - c.trim.x; ++x) {
                ASSERT_NEAR(output->get(x, y).r, input->get(x, y).r, 1e-3f) << x << ", " << y;
                ASSERT_NEAR(output->get(x, y).g, input->get(x, y).g, 1e-3f) << x << ", " << y;
            }
        }
    }
}

TEST_F(MotionBlurGLTest, theFirstColumnOfTilesBlursAlongItsOwnNeighbourhoodsMotion) {
    // Tiles of 8: the first column moves down, the third fast to the right. The first column's
    // neighbourhood holds only the downward motion, so its vertical stripes stay as they are.
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.25f);
    const auto color = floatTexture("stripes", 64, 32, [](int x, int) {
        const float v = float((x * 3) % 7) / 6.0f;
        return Color4(v, v, v, 1);
    });
    const auto output = blurInto(color, motion(64, 32, [](int x, int) {
                                     return x < 8 ? Vector2(0, 6) : (x >= 16 && x < 24) ? Vector2(12, 0) : Vector2(0, 0);
                                 }),
                                 depthOf(64, 32, [](int, int) { return 0.5f; }));
    const auto input = color->toImage4();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_NEAR(output->get(x, y).r, input->get(x, y).r, 1e-3f) << x << ", " << y;
        }
    }
}

TEST_F(MotionBlurGLTest, tileBuffersFollowTheRadiusAndTheSize) {
    // 0.0999 gives a radius of 64 for 1280 and for 1281 pixels alike.
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.0999f);
    const auto still = [](int, int) { return Vector2(0, 0); };
    const auto color = Texture::createEmpty("color", 1280, 720, ImageFormat::RGBA8(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    blurInto(color, motion(1280, 720, still), depthOf(1280, 720, [](int, int) { return 0.5f; }));
    EXPECT_EQ(effect->tileMaxTemp()->width(), 720);
    EXPECT_EQ(effect->tileMaxTemp()->height(), 20);
    EXPECT_EQ(effect->tileMax()->width(), 20);
    EXPECT_EQ(effect->tileMax()->height(), 12);
    EXPECT_EQ(effect->neighborMax()->width(), 20);
    EXPECT_EQ(effect->neighborMax()->height(), 12);
    EXPECT_EQ(effect->tileMax()->name(), "MotionBlur::m_tileMax");
    EXPECT_EQ(effect->tileMax()->format(), ImageFormat::RG16F());

    const std::shared_ptr<Texture> tileMax = effect->tileMax();
    const auto wider = Texture::createEmpty("wider", 1281, 720, ImageFormat::RGBA8(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    blurInto(wider, motion(1281, 720, still), depthOf(1281, 720, [](int, int) { return 0.5f; }));
    EXPECT_EQ(effect->tileMax()->width(), 21);
    EXPECT_EQ(effect->tileMax(), tileMax) << "resized, not re-made";
    EXPECT_EQ(effect->tileMaxTemp()->height(), 21);
    EXPECT_EQ(effect->neighborMax()->width(), 21);
}

TEST_F(MotionBlurGLTest, theColourIsCopiedOnlyWhenItCannotBeReadDirectly) {
    const auto color = floatTexture("color", 32, 32, [](int x, int) { return edge(x + 16, 0); });
    const auto velocity = motion(32, 32, [](int, int) { return Vector2(0, 0); });
    const auto depth = depthOf(32, 32, [](int, int) { return 0.5f; });
    blurInto(color, velocity, depth);
    EXPECT_EQ(effect->sourceCopy(), nullptr) << "another target and no band";

    // Drawing into the colour texture itself.
    const auto own = Framebuffer::create(color);
    device->pushState(own);
    effect->apply(device.get(), color, velocity, PIXELS, depth, camera, Vector2int16(0, 0));
    device->popState();
    ASSERT_NE(effect->sourceCopy(), nullptr);
    EXPECT_EQ(effect->sourceCopy()->name(), "MotionBlur::m_src");
    EXPECT_EQ(effect->sourceCopy()->width(), 32);
    EXPECT_NEAR(color->toImage4()->get(31, 5).r, 1.0f, 1e-6f) << "still the picture";

    // A trim band: the copy lacks it and the band of the target is not drawn.
    const auto output = blurInto(color, velocity, depth, Vector2int16(4, 2));
    EXPECT_EQ(effect->sourceCopy()->width(), 24);
    EXPECT_EQ(effect->sourceCopy()->height(), 28);
    EXPECT_EQ(output->get(1, 10), Color4(0.25f, 0, 0, 1)) << "inside the band";
    EXPECT_EQ(output->get(10, 1), Color4(0.25f, 0, 0, 1)) << "inside the band";
    EXPECT_EQ(output->get(10, 10), Color4(0, 0, 0, 1));
    EXPECT_EQ(output->get(27, 29), Color4(1, 1, 1, 1));
}

TEST_F(MotionBlurGLTest, theNoiseComesFromItsSeed) {
    const auto color = floatTexture("color", 8, 8, edge);
    blurInto(color, motion(8, 8, [](int, int) { return Vector2(0, 0); }), depthOf(8, 8, [](int, int) { return 0.5f; }));
    ASSERT_NE(effect->randomBuffer(), nullptr);
    EXPECT_EQ(effect->randomBuffer()->format(), ImageFormat::R8());
    Random random(0xF018A4D2, true);
    const int first = random.integer(0, 255);
    for (int k = 1; k < 1023; ++k) {
        random.integer(0, 255);
    }
    const int last = random.integer(0, 255);
    const auto noise = effect->randomBuffer()->toImage4();
    EXPECT_NEAR(noise->get(31, 31).r * 255.0f, float(first), 0.01f);
    EXPECT_NEAR(noise->get(0, 0).r * 255.0f, float(last), 0.01f);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

TEST_F(MotionBlurGLTest, theDebugOverlayDrawsTheTilesAndTheirMotion) {
    // Tiles of 8 pixels on a grey frame moving 3 pixels to the right, stored as (motion + 8) / 2:
    // the lines show the motion decoded.
    const GBuffer::Encoding shifted(2.0f, -8.0f);
    camera->motionBlurSettings().setMaxBlurDiameterFraction(0.25f);
    effect->setDebugShowTiles(true);
    const auto grey = floatTexture("grey", 64, 64, [](int, int) { return Color4(0.5f, 0.5f, 0.5f, 1); });
    const std::shared_ptr<Framebuffer> before = device->drawFramebuffer();
    const auto output = blurInto(grey, motion(64, 64, [](int, int) { return Vector2(3, 0); }, shifted),
                                 depthOf(64, 64, [](int, int) { return 0.5f; }), Vector2int16(0, 0), shifted);
    EXPECT_EQ(device->drawFramebuffer(), before) << "the overlay pops the state it pushed";
    const auto count = [&](int y, float value) {
        int n = 0;
        for (int x = 0; x < 64; ++x) {
            n += std::abs(output->get(x, y).r - value) < 0.01f ? 1 : 0;
        }
        return n;
    };
    // Between the grid's rows and away from the motion lines: the grid's columns are black (a line on
    // a pixel boundary may cover the pixels on both sides), the rest is the frame.
    EXPECT_GE(count(22, 0.0f), 8);
    EXPECT_LE(count(22, 0.0f), 16);
    EXPECT_EQ(count(22, 1.0f), 0);
    EXPECT_TRUE(output->get(7, 22).r < 0.01f || output->get(8, 22).r < 0.01f);
    EXPECT_TRUE(output->get(31, 22).r < 0.01f || output->get(32, 22).r < 0.01f);
    EXPECT_NEAR(output->get(3, 22).r, 0.5f, 0.01f);
    // Through the tile centres the white motion lines run from each centre 3 pixels to the right. A
    // line 3 pixels wide may end square, half its width beyond its end points, so the frame is looked
    // for two pixels or more away from them.
    EXPECT_GE(count(20, 1.0f), 8 * 2);
    EXPECT_NEAR(output->get(6, 20).r, 1.0f, 0.01f);
    EXPECT_NEAR(output->get(1, 20).r, 0.5f, 0.01f) << "left of the first centre the frame shows";
    EXPECT_NEAR(output->get(9, 20).r, 0.5f, 0.01f) << "and right of the first line's end";
    // The first and the last row of tiles have their lines through their own centres too.
    EXPECT_GE(count(4, 1.0f), 8 * 2);
    EXPECT_GE(count(60, 1.0f), 8 * 2);
    // Down a column between the grid's columns, the grid's rows are black at every tile boundary
    // and nowhere else.
    const auto black = [&](int y) { return output->get(3, y).r < 0.01f; };
    for (int y = 0; y < 64; ++y) {
        EXPECT_TRUE(!black(y) || y % 8 == 0 || y % 8 == 7) << "row " << y << " is no tile boundary";
    }
    for (int boundary = 8; boundary < 64; boundary += 8) {
        EXPECT_TRUE(black(boundary - 1) || black(boundary)) << "boundary " << boundary;
    }
}

} // namespace
} // namespace Tarrow
