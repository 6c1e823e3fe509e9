// The film pass drawn under the software rasteriser: exposure and gamma of a flat frame, the tone
// curve texture, guard bands and orientation, bloom around highlights only, antialiasing of hard
// edges, the debug magnifier, buffer reuse and the texture form.
#include <GLTarrow/render/Film.h>

#include "EffectGLTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <ProfileOutline.h>
#include <ThrowingFailureHook.h>
#include <Tarrow/image/Image4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

/**
 Settings under which the film only exposes and encodes gamma: the identity curve with linear
 interpolation is exactly the identity, where the cubic one bends slightly between its points.
*/
FilmSettings plainSettings(float gamma = 2.2f) {
    FilmSettings settings;
    settings.toneCurve().interpolationMode = SplineInterpolationMode::LINEAR;
    settings.setIdentityToneCurve();
    settings.setGamma(gamma);
    settings.setBloomStrength(0.0f);
    settings.setAntialiasingEnabled(false);
    settings.setVignetteTopStrength(0.0f);
    settings.setVignetteBottomStrength(0.0f);
    return settings;
}

class FilmGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        film = Film::create(ImageFormat::RGBA16F(), ImageFormat::RGBA8());
    }

    void TearDown() override {
        film.reset();
        EffectGLTest::TearDown();
    }

    /** The film into a new RGBA8 target of the given size; its texels as floats, row 0 first. */
    std::shared_ptr<Image4> develop(const FilmSettings& settings, const std::shared_ptr<Texture>& input, int width,
                                    int height) {
        const auto target = Framebuffer::create(Texture::createEmpty("developed", width, height, ImageFormat::RGBA8(),
                                                                     Texture::DIM_2D, Texture::Settings::buffer()));
        device->pushState(target);
        film->exposeAndRender(device.get(), settings, input);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target->colorTexture(0)->toImage4();
    }

    static void save(const Image4& image, const std::string& name) {
        auto bytes = Image::create(image.width(), image.height(), ImageFormat::RGBA8());
        for (int y = 0; y < int(image.height()); ++y) {
            for (int x = 0; x < int(image.width()); ++x) {
                bytes->set(Vector2int32(x, y), Color4uint8(image.get(x, y)));
            }
        }
        saveFrame(*bytes, name);
    }

    std::shared_ptr<Film> film;
};

TEST_F(FilmGLTest, aFlatFrameIsExposedAndGammaEncoded) {
    struct Case {
        float radiance;
        float sensitivity;
        float gamma;
    };
    const Case cases[] = {{0.5f, 1.0f, 2.2f}, {0.25f, 2.0f, 2.2f}, {0.2f, 1.0f, 1.0f}, {3.0f, 1.0f, 2.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radiance << " at sensitivity " << c.sensitivity << ", gamma " << c.gamma);
        const auto input = floatTexture("flat", 32, 32, [&](int, int) { return Color4(c.radiance, c.radiance, 0, 1); });
        FilmSettings settings = plainSettings(c.gamma);
        settings.setSensitivity(c.sensitivity);
        const auto developed = develop(settings, input, 32, 32);
        const float expected = std::pow(std::min(c.radiance * c.sensitivity, 1.0f), 1.0f / c.gamma);
        for (int y : {0, 13, 31}) {
            for (int x : {0, 20, 31}) {
                EXPECT_NEAR(developed->get(x, y).r, expected, 1.5f / 255.0f) << x << ", " << y;
                EXPECT_NEAR(developed->get(x, y).b, 0.0f, 1e-6f) << x << ", " << y;
            }
        }
    }
}

TEST_F(FilmGLTest, theToneCurveTextureHoldsTheSquaredCurveAtTheRootOfItsPosition) {
    const auto developOnce = [&](const FilmSettings& settings) {
        develop(settings, floatTexture("input", 8, 8, [](int, int) { return Color4(0, 0, 0, 1); }), 8, 8);
        return film->toneCurveTexture()->toImage4();
    };
    // A new film already has its curve texture, before it develops anything.
    ASSERT_NE(film->toneCurveTexture(), nullptr);
    EXPECT_EQ(film->toneCurveTexture()->width(), 256);
    EXPECT_EQ(film->toneCurveTexture()->height(), 1);
    FilmSettings settings = plainSettings();
    auto curve = developOnce(settings);
    ASSERT_EQ(curve->width(), 256);
    for (int j : {0, 1, 30, 128, 200, 255}) {
        // The linear identity: curve(sqrt(x))^2 = x, stored at half precision.
        EXPECT_NEAR(curve->get(j, 0).r, float(j) / 255.0f, 2e-3f) << j;
    }
    // The default (cubic) identity, sampled as the texture's layout says.
    settings.toneCurve() = FilmSettings().toneCurve();
    curve = developOnce(settings);
    for (int j : {1, 30, 128, 200}) {
        const float y = settings.toneCurve().evaluate(std::sqrt(float(j) / 255.0f));
        EXPECT_NEAR(curve->get(j, 0).r, y * y, 2e-3f) << j;
    }
    EXPECT_GT(std::abs(curve->get(200, 0).r - 200.0f / 255.0f), 4e-3f) << "the cubic curve bends away from the line";

    settings.setNegativeToneCurve();
    curve = developOnce(settings);
    EXPECT_NEAR(curve->get(0, 0).r, 1.0f, 1e-3f);
    EXPECT_NEAR(curve->get(255, 0).r, 0.0f, 1e-3f);
    const float quarter = 1.0f - std::sqrt(64.0f / 255.0f);
    EXPECT_NEAR(curve->get(64, 0).r, quarter * quarter, 2e-3f);

    // Moving only the first point's time reshapes the curve as well.
    settings = plainSettings();
    developOnce(settings);
    settings.toneCurve().time[0] = 0.09f;
    curve = developOnce(settings);
    const float moved = settings.toneCurve().evaluate(std::sqrt(2.0f / 255.0f));
    EXPECT_GT(std::abs(moved * moved - 2.0f / 255.0f), 0.005f) << "the fixture bends the curve there";
    EXPECT_NEAR(curve->get(2, 0).r, moved * moved, 2e-3f);

    // Only the points count: dropping the last point of a curve changes the texture even though
    // every other point stays.
    settings.setCelluloidToneCurve();
    const float before = developOnce(settings)->get(255, 0).r;
    settings.toneCurve().time.pop();
    settings.toneCurve().control.pop();
    const Spline<float> shortened = settings.toneCurve();
    EXPECT_NE(developOnce(settings)->get(255, 0).r, before);
    EXPECT_NEAR(film->toneCurveTexture()->toImage4()->get(255, 0).r,
                shortened.evaluate(1.0f) * shortened.evaluate(1.0f), 4e-3f);
}

TEST_F(FilmGLTest, aGuardBandIsSkippedAndThePictureStaysUpright) {
    // Markers at picture pixels (3, 7) and (63, 40), the last column, of an input with a (10, 5)
    // band on each side.
    const auto input = floatTexture("guarded", 84, 74, [](int x, int y) {
        return (x == 13 && y == 12) || (x == 73 && y == 45) ? Color4(1, 1, 1, 1) : Color4(0, 0, 0, 1);
    });
    const FilmSettings settings = plainSettings();
    const auto developed = develop(settings, input, 64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool marker = (x == 3 && y == 7) || (x == 63 && y == 40);
            EXPECT_NEAR(developed->get(x, y).g, marker ? 1.0f : 0.0f, 1.5f / 255.0f) << x << ", " << y;
        }
    }

    // On the window, the marker shows at the same place counted from the top-left.
    film->exposeAndRender(device.get(), settings, input);
    capture();
    EXPECT_EQ(pixel(3, 7).g, 255);
    EXPECT_EQ(pixel(3, 56).g, 0);
    EXPECT_EQ(countInRows(0, 64, [](const Color4uint8& c) { return c.g > 0; }), 2);
}

TEST_F(FilmGLTest, bloomSpreadsHighlightsAndLeavesADarkFrameAlone) {
    FilmSettings withBloom = plainSettings();
    withBloom.setBloomStrength(0.2f);
    withBloom.setBloomRadiusFraction(0.1f);
    const FilmSettings without = plainSettings();

    const auto dark = floatTexture("dark", 64, 64, [](int x, int) { return Color4(0.1f + 0.01f * float(x % 8), 0.2f, 0.3f, 1); });
    const auto darkBloom = develop(withBloom, dark, 64, 64);
    const auto darkPlain = develop(without, dark, 64, 64);
    for (int y = 0; y < 64; y += 9) {
        for (int x = 0; x < 64; x += 7) {
            EXPECT_NEAR(darkBloom->get(x, y).r, darkPlain->get(x, y).r, 1e-6f) << x << ", " << y;
            EXPECT_NEAR(darkBloom->get(x, y).b, darkPlain->get(x, y).b, 1e-6f) << x << ", " << y;
        }
    }

    const auto spot = floatTexture("spot", 64, 64, [](int x, int y) {
        return x >= 30 && x < 34 && y >= 30 && y < 34 ? Color4(40, 40, 40, 1) : Color4(0.05f, 0.05f, 0.05f, 1);
    });
    const auto spotBloom = develop(withBloom, spot, 64, 64);
    const auto spotPlain = develop(without, spot, 64, 64);
    save(*spotBloom, "film-bloom");
    // Near the highlight the glow brightens the frame, symmetrically, fading with distance.
    const float plain = spotPlain->get(26, 31).r;
    const float near = spotBloom->get(26, 31).r;
    const float farther = spotBloom->get(22, 31).r;
    EXPECT_GT(near, plain + 0.1f);
    EXPECT_GT(near, farther);
    EXPECT_GT(farther, plain);
    EXPECT_NEAR(spotBloom->get(37, 31).r, near, 0.08f) << "left and right alike";
    EXPECT_NEAR(spotBloom->get(31, 26).r, near, 0.08f) << "up and down alike";
    EXPECT_NEAR(spotBloom->get(2, 60).r, spotPlain->get(2, 60).r, 2.0f / 255.0f) << "the far corner stays dark";

    // Only light beyond white, once exposed, blooms: a grey square just below it spreads nothing,
    // one a little above it does, and the sensitivity moves either across.
    struct Level {
        float level, sensitivity;
        bool blooms;
    };
    for (const Level c : {Level{0.95f, 1.0f, false}, Level{1.5f, 1.0f, true}, Level{0.6f, 2.5f, true},
                          Level{1.5f, 0.6f, false}}) {
        SCOPED_TRACE(testing::Message() << c.level << " at sensitivity " << c.sensitivity);
        const auto square = floatTexture("square", 64, 64, [&](int x, int y) {
            return x >= 28 && x < 36 && y >= 28 && y < 36 ? Color4(c.level, c.level, c.level, 1)
                                                          : Color4(0.02f, 0.02f, 0.02f, 1);
        });
        FilmSettings exposedWithBloom = withBloom;
        FilmSettings exposedWithout = without;
        exposedWithBloom.setSensitivity(c.sensitivity);
        exposedWithout.setSensitivity(c.sensitivity);
        const float glow = develop(exposedWithBloom, square, 64, 64)->get(24, 31).r -
                           develop(exposedWithout, square, 64, 64)->get(24, 31).r;
        if (c.blooms) {
            EXPECT_GT(glow, 3.0f / 255.0f);
        } else {
            EXPECT_NEAR(glow, 0.0f, 1e-6f);
        }
    }

    // Bloom needs a blur wider than one pixel, whatever its strength.
    withBloom.setBloomRadiusFraction(0.001f);
    EXPECT_NEAR(develop(withBloom, spot, 64, 64)->get(26, 31).r, plain, 1e-6f);
}

// The bloom is a round glow: its blur reaches as far up and down as left and right, and without
// strength no bloom pass runs at all (the bloom buffer keeps its cleared texels).
TEST_F(FilmGLTest, bloomGlowsAlikeInEveryDirectionAndNotAtAllWithoutStrength) {
    FilmSettings withBloom = plainSettings();
    withBloom.setBloomStrength(0.0f);
    withBloom.setBloomRadiusFraction(0.1f);
    const auto spot = floatTexture("spot", 64, 64, [](int x, int y) {
        return x >= 30 && x < 34 && y >= 30 && y < 34 ? Color4(40, 40, 40, 1) : Color4(0.05f, 0.05f, 0.05f, 1);
    });
    develop(withBloom, spot, 64, 64);
    const auto untouched = film->bloomTexture()->toImage4();
    for (int y = 0; y < int(untouched->height()); ++y) {
        for (int x = 0; x < int(untouched->width()); ++x) {
            ASSERT_EQ(untouched->get(x, y).r, 0.0f) << x << ", " << y;
        }
    }

    withBloom.setBloomStrength(0.2f);
    const auto bloomed = develop(withBloom, spot, 64, 64);
    const auto plain = develop(plainSettings(), spot, 64, 64);
    const auto glow = [&](int x, int y) { return bloomed->get(x, y).r - plain->get(x, y).r; };
    // Six and nine pixels out the glow fades; twelve pixels out it has ended, both ways.
    for (const int distance : {6, 9, 12}) {
        SCOPED_TRACE(testing::Message() << distance << " pixels from the spot");
        const float across = 0.5f * (glow(31 - distance, 31) + glow(32 + distance, 31));
        const float along = 0.5f * (glow(31, 31 - distance) + glow(31, 32 + distance));
        if (distance < 12) {
            EXPECT_GT(across, 0.1f);
        }
        EXPECT_NEAR(along, across, 0.05f * across + 1.0f / 255.0f);
    }
}

// The bloom reads the same picture as the composite: with a guard band it is the picture inside
// the band that glows, in place, and a highlight in the band itself spreads nothing.
TEST_F(FilmGLTest, bloomGlowsAroundThePictureInsideAGuardBand) {
    FilmSettings withBloom = plainSettings();
    withBloom.setBloomStrength(0.2f);
    withBloom.setBloomRadiusFraction(0.1f);
    const int width = 64, height = 48, bandX = 10, bandY = 5;
    // A highlight off the centre, nearer the left and the bottom, a line of light along the
    // upper part of the last column and another along the right part of the last row.
    const auto picture = [&](int x, int y) {
        const bool spot = x >= 14 && x < 18 && y >= 30 && y < 34;
        const bool line = (x == width - 1 && y >= 6 && y < 15) || (y == height - 1 && x >= 40 && x < 49);
        return spot ? Color4(40, 40, 40, 1) : (line ? Color4(80, 80, 80, 1) : Color4(0.05f, 0.05f, 0.05f, 1));
    };
    const auto unguarded = develop(withBloom, floatTexture("picture", width, height, picture), width, height);
    const auto plain = develop(plainSettings(), floatTexture("picture", width, height, picture), width, height);
    EXPECT_GT(unguarded->get(width - 5, 10).r, plain->get(width - 5, 10).r + 3.0f / 255.0f)
        << "the last column glows too";
    EXPECT_GT(unguarded->get(44, height - 5).r, plain->get(44, height - 5).r + 3.0f / 255.0f)
        << "and the last row";
    const auto guarded = floatTexture("guarded", width + 2 * bandX, height + 2 * bandY, [&](int x, int y) {
        const int px = x - bandX, py = y - bandY;
        if (px < 0 || py < 0 || px >= width || py >= height) {
            // Highlights in the band, beside the picture's top-right corner.
            return x >= width + bandX + 2 && y < bandY + 4 ? Color4(40, 40, 40, 1) : Color4(0.05f, 0.05f, 0.05f, 1);
        }
        return picture(px, py);
    });
    const auto developed = develop(withBloom, guarded, width, height);
    save(*developed, "film-bloom-guard-band");
    ASSERT_GT(unguarded->get(12, 31).r, unguarded->get(40, 31).r + 0.1f) << "the highlight glows";
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 3) {
            EXPECT_NEAR(developed->get(x, y).r, unguarded->get(x, y).r, 2.0f / 255.0f) << x << ", " << y;
        }
    }
}

TEST_F(FilmGLTest, theVignetteDarkensTheEdgesByTheirStrengths) {
    FilmSettings settings = plainSettings(1.0f);
    settings.setVignetteTopStrength(0.5f);
    settings.setVignetteBottomStrength(0.1f);
    settings.setVignetteSizeFraction(0.25f);
    const auto grey = floatTexture("grey", 64, 64, [](int, int) { return Color4(0.8f, 0.8f, 0.8f, 1); });
    const auto developed = develop(settings, grey, 64, 64);
    save(*developed, "film-vignette");
    const float centre = developed->get(32, 32).r;
    EXPECT_NEAR(centre, 0.8f, 1.5f / 255.0f) << "the middle is untouched";
    EXPECT_NEAR(developed->get(32, 0).r, 0.8f * 0.5f, 0.03f) << "top edge";
    EXPECT_NEAR(developed->get(32, 63).r, 0.8f * 0.9f, 0.03f) << "bottom edge";
    EXPECT_LT(developed->get(0, 0).r, developed->get(32, 0).r) << "corners get the sides as well";
    EXPECT_LT(developed->get(32, 4).r, developed->get(32, 10).r);

    // The sides blend from the top's strength to the bottom's, by the height.
    const auto sideAt = [&](int y) {
        const float fromTop = (float(y) + 0.5f) / 64.0f;
        return 0.8f * (1.0f - (0.5f * (1.0f - fromTop) + 0.1f * fromTop) * 0.997f);
    };
    for (const int y : {17, 32, 46}) {
        EXPECT_NEAR(developed->get(0, y).r, sideAt(y), 0.02f) << "left edge, row " << y;
        EXPECT_NEAR(developed->get(63, y).r, sideAt(y), 0.02f) << "right edge, row " << y;
    }

    settings.setVignetteSizeFraction(0.0f);
    const auto none = develop(settings, grey, 64, 64);
    EXPECT_NEAR(none->get(32, 0).r, 0.8f, 1.5f / 255.0f) << "a vignette of size 0 darkens nothing";
}

TEST_F(FilmGLTest, antialiasingSoftensHardEdgesOnly) {
    // A staircase edge: every pixel fully black or white.
    const auto stairs = floatTexture("stairs", 64, 64, [](int x, int y) {
        const float v = x * 3 > y * 5 ? 1.0f : 0.0f;
        return Color4(v, v, v, 1);
    });
    FilmSettings settings = plainSettings();
    const auto aliased = develop(settings, stairs, 64, 64);
    settings.setAntialiasingEnabled(true);
    const auto smoothed = develop(settings, stairs, 64, 64);
    save(*smoothed, "film-fxaa");
    settings.setAntialiasingFilterRadius(3.0f);
    const auto wide = develop(settings, stairs, 64, 64);
    save(*wide, "film-wide-aa");

    const auto between = [](const Image4& image) {
        int count = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const float v = image.get(x, y).g;
                count += v > 0.05f && v < 0.95f ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(between(*aliased), 0);
    EXPECT_GT(between(*smoothed), 30) << "the edge gets intermediate values";
    EXPECT_GT(between(*wide), between(*smoothed)) << "the wide filter softens further";
    // Away from the edge nothing changes.
    EXPECT_NEAR(smoothed->get(60, 2).g, 1.0f, 1e-6f);
    EXPECT_NEAR(smoothed->get(2, 60).g, 0.0f, 1e-6f);
}

using Grid = std::function<float(int, int)>;

/** A bilinear read of a grid of texels at texture coordinates (u, v), clamped at the borders. */
float filteredRead(const Grid& grid, int width, int height, float u, float v) {
    const auto texel = [&](int i, int j) { return grid(std::clamp(i, 0, width - 1), std::clamp(j, 0, height - 1)); };
    const float fx = u * float(width) - 0.5f;
    const float fy = v * float(height) - 0.5f;
    const int x0 = int(std::floor(fx));
    const int y0 = int(std::floor(fy));
    const float ax = fx - float(x0);
    const float ay = fy - float(y0);
    const float top = texel(x0, y0) * (1.0f - ax) + texel(x0 + 1, y0) * ax;
    const float bottom = texel(x0, y0 + 1) * (1.0f - ax) + texel(x0 + 1, y0 + 1) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

/**
 The edge filter worked out on the CPU for a grey picture (luma equals value): contrast over the
 diagonal neighbours, a direction along the edge, and two spans of bilinear reads, the longer kept
 unless it leaves the neighbourhood's range.
*/
float edgeFilterModel(const Grid& value, int width, int height, int x, int y) {
    const auto texel = [&](int i, int j) {
        return value(std::clamp(i, 0, width - 1), std::clamp(j, 0, height - 1));
    };
    const float m = texel(x, y);
    const float nw = texel(x - 1, y - 1);
    const float ne = texel(x + 1, y - 1);
    const float sw = texel(x - 1, y + 1);
    const float se = texel(x + 1, y + 1);
    const float low = std::min({m, nw, ne, sw, se});
    const float high = std::max({m, nw, ne, sw, se});
    if (high - low < std::max(1.0f / 16.0f, high / 8.0f)) {
        return m;
    }
    float dx = (sw + se) - (nw + ne);
    float dy = (nw + sw) - (ne + se);
    const float scale = std::min(std::fabs(dx), std::fabs(dy)) + std::max((nw + ne + sw + se) / 32.0f, 1.0f / 128.0f);
    dx = std::clamp(dx / scale, -8.0f, 8.0f) / float(width);
    dy = std::clamp(dy / scale, -8.0f, 8.0f) / float(height);
    const float u = (float(x) + 0.5f) / float(width);
    const float v = (float(y) + 0.5f) / float(height);
    const auto read = [&](float t) { return filteredRead(value, width, height, u + dx * t, v + dy * t); };
    const float inner = 0.5f * (read(-1.0f / 6.0f) + read(1.0f / 6.0f));
    const float outer = 0.5f * inner + 0.25f * (read(-0.5f) + read(0.5f));
    return (outer < low || outer > high) ? inner : outer;
}

/** The wide filter on the CPU: a 3 x 3 tent of bilinear taps radius / 2 pixels apart. */
float wideFilterModel(const Grid& value, int width, int height, float radius, int x, int y) {
    const float u = (float(x) + 0.5f) / float(width);
    const float v = (float(y) + 0.5f) / float(height);
    const float su = 0.5f * radius / float(width);
    const float sv = 0.5f * radius / float(height);
    float sum = 0.0f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const float weight = (i == 0 ? 0.5f : 0.25f) * (j == 0 ? 0.5f : 0.25f);
            sum += weight * filteredRead(value, width, height, u + float(i) * su, v + float(j) * sv);
        }
    }
    return sum;
}

TEST_F(FilmGLTest, antialiasingFollowsTheEdgeFilterAndTheWideFilterPixelByPixel) {
    // Pictures of 8-bit greys on a frame that is not square, developed without gamma so that the
    // filters see exactly these values.
    const int width = 48;
    const int height = 40;
    const struct {
        const char* name;
        Grid value;
    } cases[] = {
        // A shallow staircase and a steep one meeting the borders, and a lone white pixel.
        {"stairs",
         [](int x, int y) {
             return (x * 3 > y * 5 + 4 || (x < 12 && y * 2 > x * 7) || (x == 36 && y == 30)) ? 1.0f : 0.0f;
         }},
        // Dark dots on both sides of a faint step between two light greys: gentle corner
        // differences leave the edge direction short of its clamp.
        {"dots",
         [](int x, int y) {
             if ((x % 9 == 4 && y % 7 == 3) || (x % 9 == 7 && y == 19)) {
                 return 51.0f / 255.0f;
             }
             return y < 20 ? 1.0f : 204.0f / 255.0f;
         }},
        // Grey noise in steps of 51: the corners often miss the texels the longer span reaches, so
        // that span leaves the neighbourhood's range and the short one is kept.
        {"noise", [](int x, int y) { return float((x * 13 + y * y * 5 + x * y * 7) % 6) / 5.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid& value = c.value;
        const auto input = floatTexture("edges", width, height, [&](int x, int y) {
            const float v = value(x, y);
            return Color4(v, v, v, 1);
        });
        FilmSettings settings = plainSettings(1.0f);
        settings.setAntialiasingEnabled(true);
        const auto smoothed = develop(settings, input, width, height);
        save(*smoothed, std::string("film-fxaa-") + c.name);
        std::vector<float> edgePass(size_t(width * height));
        int changed = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float expected = edgeFilterModel(value, width, height, x, y);
                // The pass between the two filters holds 8 bits.
                edgePass[size_t(y * width + x)] = std::round(expected * 255.0f) / 255.0f;
                changed += std::fabs(expected - value(x, y)) > 0.05f ? 1 : 0;
                ASSERT_NEAR(smoothed->get(x, y).g, expected, 0.02f) << x << ", " << y;
            }
        }
        EXPECT_GT(changed, 30) << "the fixture has edges to soften";

        const float radius = 3.0f;
        settings.setAntialiasingFilterRadius(radius);
        const auto wide = develop(settings, input, width, height);
        save(*wide, std::string("film-wide-aa-") + c.name);
        const Grid edges = [&](int x, int y) { return edgePass[size_t(y * width + x)]; };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_NEAR(wide->get(x, y).g, wideFilterModel(edges, width, height, radius, x, y), 0.02f)
                    << x << ", " << y;
            }
        }
    }
}

TEST_F(FilmGLTest, theProfileHoldsEachPassItRunsInsideTheFilmsOwnStep) {
    const auto input = floatTexture("input", 48, 32, [](int x, int) { return Color4(x == 20 ? 40.0f : 0.3f, 0.3f, 0.3f, 1); });
    FilmSettings bloomAndWide = plainSettings();
    bloomAndWide.setBloomStrength(0.2f);
    bloomAndWide.setBloomRadiusFraction(0.1f);
    bloomAndWide.setAntialiasingEnabled(true);
    bloomAndWide.setAntialiasingFilterRadius(1.0f);
    FilmSettings edgeOnlyZoomed = plainSettings();
    edgeOnlyZoomed.setAntialiasingEnabled(true);
    edgeOnlyZoomed.setAntialiasingFilterRadius(0.0f);
    edgeOnlyZoomed.setDebugZoom(2);
    const struct {
        const char* what;
        FilmSettings settings;
        std::string outline;
    } cases[] = {
        {"plain", plainSettings(), "Film::exposeAndRender{Film_compositeAndTone.*} after"},
        {"bloom and wide antialiasing", bloomAndWide,
         "Film::exposeAndRender{Film_expose.* GaussianBlur_apply.* GaussianBlur_apply.* Film_compositeAndTone.* "
         "Film_FXAA.* Film_wideAA.*} after"},
        {"edge antialiasing, zoomed", edgeOnlyZoomed,
         "Film::exposeAndRender{Film_compositeAndTone.* Film_FXAA.* Film_zoom.*} after"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TarrowTest::profileOutline([&] { develop(c.settings, input, 48, 32); }), c.outline) << c.what;
    }
}

TEST_F(FilmGLTest, debugZoomMagnifiesTheCentre) {
    // Each input pixel carries its own coordinates.
    const auto coordinates = floatTexture("coordinates", 64, 64, [](int x, int y) {
        return Color4(float(x * 4) / 255.0f, float(y * 4) / 255.0f, 0, 1);
    });
    FilmSettings settings = plainSettings(1.0f);
    settings.setDebugZoom(2);
    const auto expectZoomed = [&](const std::function<Color4(int, int)>& at) {
        for (int y = 0; y < 64; y += 5) {
            for (int x = 0; x < 64; x += 3) {
                const Color4 c = at(x, y);
                EXPECT_NEAR(c.r * 255.0f, float((16 + x / 2) * 4), 1.5f) << x << ", " << y;
                EXPECT_NEAR(c.g * 255.0f, float((16 + y / 2) * 4), 1.5f) << x << ", " << y;
            }
        }
    };
    const auto zoomed = develop(settings, coordinates, 64, 64);
    expectZoomed([&](int x, int y) { return zoomed->get(x, y); });

    // On the window rows are flipped by the pass itself.
    film->exposeAndRender(device.get(), settings, coordinates);
    capture();
    expectZoomed([&](int x, int y) { return Color4(pixel(x, y)); });

    settings.setDebugZoom(0);
    const auto plain = develop(settings, coordinates, 64, 64);
    EXPECT_NEAR(plain->get(5, 9).r * 255.0f, 20.0f, 1.5f) << "zoom 0 shows the picture as it is";

    // A zoom of 1 is no zoom either: a float target gets the picture itself, not a copy through the
    // zoom's 8-bit buffer (the ramp's values lie between its steps).
    const auto ramp = floatTexture("ramp", 64, 64, [](int x, int y) {
        return Color4(0.0123f + 0.0137f * float(x), 0.0051f * float(y) + 0.0007f, 0.3f, 1);
    });
    const auto developFloat = [&](int zoom) {
        settings.setDebugZoom(zoom);
        const auto target = floatTarget("developed", 64, 64);
        device->pushState(target);
        film->exposeAndRender(device.get(), settings, ramp);
        device->popState();
        return target->colorTexture(0)->toImage4();
    };
    const auto unzoomed = developFloat(0);
    const auto zoomOne = developFloat(1);
    int different = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            different += zoomOne->get(x, y) == unzoomed->get(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(different, 0);
}

TEST_F(FilmGLTest, buffersAreRemadeOnlyWhenAQuarterOfTheSizeChanges) {
    const auto input = floatTexture("input", 72, 40, [](int, int) { return Color4(0.5f, 0.5f, 0.5f, 1); });
    const FilmSettings settings = plainSettings();
    develop(settings, input, 64, 32);
    const std::shared_ptr<Texture> first = film->bloomTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 16);
    EXPECT_EQ(first->height(), 8);
    EXPECT_EQ(first->name(), "Film::m_blurry");

    develop(settings, input, 64, 35);
    EXPECT_EQ(film->bloomTexture(), first) << "35 / 4 is still 8";
    develop(settings, input, 68, 32);
    EXPECT_NE(film->bloomTexture(), first);
    EXPECT_EQ(film->bloomTexture()->width(), 17);
    const std::shared_ptr<Texture> second = film->bloomTexture();
    develop(settings, input, 68, 40);
    EXPECT_NE(film->bloomTexture(), second) << "the height alone changed";
    EXPECT_EQ(film->bloomTexture()->height(), 10);
}

TEST_F(FilmGLTest, theTextureFormCreatesItsOutputAndNeedsMultiplesOfFour) {
    const auto input = floatTexture("input", 32, 16, [](int, int) { return Color4(0.5f, 0.5f, 0.5f, 1); });
    FilmSettings settings = plainSettings(2.0f);
    std::shared_ptr<Texture> output;
    film->exposeAndRender(device.get(), settings, input, output);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->name(), "Exposed image");
    EXPECT_EQ(output->width(), 32);
    EXPECT_EQ(output->height(), 16);
    EXPECT_EQ(output->format(), input->format());
    EXPECT_NEAR(output->readTexel(5, 5).r, std::sqrt(0.5f), 2e-3f);
    EXPECT_EQ(output->visualization().documentGamma, 2.0f);
    EXPECT_EQ(device->drawFramebuffer(), nullptr);

    TarrowTest::ThrowingFailureHook hook;
    std::shared_ptr<Texture> odd = Texture::createEmpty("odd", 32, 18, ImageFormat::RGBA8());
    EXPECT_THROW(film->exposeAndRender(device.get(), settings, input, odd), TarrowTest::FailedCheck);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

TEST_F(FilmGLTest, theDefaultsDevelopAPlausiblePicture) {
    // A small outdoor picture in linear radiance: sky, a sun far brighter than white, a hard roof
    // edge against the sky, and a grey ground.
    const int width = 384;
    const int height = 216;
    const auto scene = floatTexture("scene", width, height, [&](int x, int y) {
        const float dx = float(x - 290);
        const float dy = float(y - 50);
        if (dx * dx + dy * dy < 64.0f) {
            return Color4(30.0f, 27.0f, 20.0f, 1);
        }
        if (y > 150) {
            return Color4(0.18f, 0.17f, 0.15f, 1);
        }
        if (y > 60 + x / 3 && x < 200) {
            return Color4(0.45f, 0.12f, 0.08f, 1);
        }
        const float t = float(y) / 150.0f;
        return Color4(0.25f + 0.3f * t, 0.45f + 0.3f * t, 0.9f, 1);
    });
    const FilmSettings defaults;
    const auto developed = develop(defaults, scene, width, height);
    save(*developed, "film-defaults");

    FilmSettings noBloom;
    noBloom.setBloomStrength(0.0f);
    const auto plain = develop(noBloom, scene, width, height);
    EXPECT_GT(developed->get(290, 60).r, plain->get(290, 60).r + 0.05f) << "the sun glows";
    EXPECT_NEAR(developed->get(100, 180).g, plain->get(100, 180).g, 1.0f / 255.0f) << "the ground does not";
    // The sky changes with height, so the vignette is measured against the same frame without it.
    FilmSettings noVignette = noBloom;
    noVignette.setVignetteTopStrength(0.0f);
    noVignette.setVignetteBottomStrength(0.0f);
    const auto unvignetted = develop(noVignette, scene, width, height);
    EXPECT_LT(plain->get(250, 2).b, unvignetted->get(250, 2).b - 0.05f);
    EXPECT_NEAR(plain->get(250, 100).b, unvignetted->get(250, 100).b, 1.0f / 255.0f);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

TEST_F(FilmGLTest, theWindowShowsWhatAFramebufferGets) {
    // Bloom switches between its own framebuffers and the target; on the window that also flips rows.
    FilmSettings settings;
    settings.setBloomRadiusFraction(0.1f);
    const auto spot = floatTexture("spot", 64, 64, [](int x, int y) {
        return x >= 10 && x < 14 && y >= 12 && y < 16 ? Color4(40, 40, 40, 1)
                                                      : Color4(0.05f + 0.005f * float(y), 0.05f, 0.05f, 1);
    });
    const auto developed = develop(settings, spot, 64, 64);
    film->exposeAndRender(device.get(), settings, spot);
    capture();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_NEAR(int(pixel(x, y).r), int(Color4uint8(developed->get(x, y)).r), 1) << x << ", " << y;
        }
    }
    EXPECT_GT(pixel(12, 19).r, pixel(12, 40).r + 50) << "the glow lies below the spot, not mirrored";
}

} // namespace
} // namespace Tarrow
