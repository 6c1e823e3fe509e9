// The demo's depth of field under the software rasteriser: nothing made while it is off, buffers
// kept across frames and re-created on a format change, the nine views, and what a lens does at a
// depth step (the near field spreads over the sharp region, the far field blurs, the focus stays).
#include "MarloDoF.h"

#include "../GLTarrow/render/EffectGLTest.h"

#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>

#include <Tarrow/core/Log.h>
#include <Tarrow/math/Color4uint8.h>

#include <TemporaryDirectory.h>

#include <GLTarrow/gpu/Profiler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

namespace Tarrow {
namespace {

class MarloDoFGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        camera = Camera::create("camera");
        effect = MarloDoF::create();
        lens().setEnabled(true);
        lens().setModel(DepthOfFieldModel::PHYSICAL);
        lens().setFocusPlaneZ(-5.0f);
        lens().setLensRadius(0.08f);
    }

    DepthOfFieldSettings& lens() { return camera->depthOfFieldSettings(); }

    std::shared_ptr<Texture> depthFor(int width, int height, const std::function<float(int, int)>& z) {
        return depthTexture(camera->projection(), width, height, z);
    }

    std::shared_ptr<Image4> applyInto(const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& depth,
                                      int debugOption = MarloDoF::NONE,
                                      const Vector2int16& guardBand = Vector2int16(0, 0)) {
        const auto target = floatTarget("target", color->width(), color->height());
        device->pushState(target);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        effect->apply(device.get(), color, depth, camera, guardBand, debugOption);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target->colorTexture(0)->toImage4();
    }

    std::shared_ptr<Camera> camera;
    std::shared_ptr<MarloDoF> effect;
};

// A checker of two-pixel squares: fine detail any blur removes.
Color4 checker(int x, int y) {
    const float v = ((x / 2 + y / 2) % 2 == 0) ? 0.9f : 0.1f;
    return Color4(v, v, v, 1);
}

std::shared_ptr<Image> asImage(const Image4& texels) {
    const auto image = Image::create(texels.width(), texels.height(), ImageFormat::RGBA8());
    for (int y = 0; y < int(texels.height()); ++y) {
        for (int x = 0; x < int(texels.width()); ++x) {
            image->set(Vector2int32(x, y), Color4uint8(texels.get(x, y)));
        }
    }
    return image;
}

float difference(const Image4& a, const Image4& b) {
    double sum = 0;
    for (int y = 0; y < int(a.height()); ++y) {
        for (int x = 0; x < int(a.width()); ++x) {
            const Color4 d = a.get(x, y) - b.get(x, y);
            sum += std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b);
        }
    }
    return float(sum / (3.0 * a.width() * a.height()));
}

TEST(MarloDoFGLTestPure, PhysicalNearRadiusIsAtLeastTwelvePixels) {
    EXPECT_EQ(MarloDoF::physicalNearBlurRadius(Rect2D::xywh(0, 0, 800, 600)), 12.0f);
    EXPECT_FLOAT_EQ(MarloDoF::physicalNearBlurRadius(Rect2D::xywh(0, 0, 1280, 720)), 12.8f);
}

TEST_F(MarloDoFGLTest, OffAllocatesNothingAndCopiesTheInput) {
    const auto color = floatTexture("color", 32, 16, checker);
    const auto depth = depthFor(32, 16, [](int, int) { return -2.0f; });
    for (const bool enabled : {false, true}) {
        lens().setEnabled(enabled);
        lens().setModel(enabled ? DepthOfFieldModel::NONE : DepthOfFieldModel::PHYSICAL);
        const auto output = applyInto(color, depth);
        EXPECT_EQ(effect->packedBuffer(), nullptr);
        EXPECT_EQ(output->get(3, 5), checker(3, 5));
    }
}

TEST_F(MarloDoFGLTest, BuffersAreKeptAcrossFramesAndRemadeOnAFormatChange) {
    const auto color = floatTexture("color", 1280, 720, checker);
    const auto depth = depthFor(1280, 720, [](int, int) { return -20.0f; });
    applyInto(color, depth);
    ASSERT_NE(effect->packedBuffer(), nullptr);
    EXPECT_EQ(effect->packedBuffer()->width(), 1280);
    EXPECT_EQ(effect->packedBuffer()->height(), 720);
    EXPECT_EQ(effect->tempBlurBuffer()->width(), 320);
    EXPECT_EQ(effect->tempBlurBuffer()->height(), 720);
    EXPECT_EQ(effect->tempNearBuffer()->width(), 320);
    EXPECT_EQ(effect->nearBuffer()->width(), 320);
    EXPECT_EQ(effect->nearBuffer()->height(), 180);
    EXPECT_EQ(effect->blurBuffer()->height(), 180);
    EXPECT_EQ(effect->blurBuffer()->format(), color->format());
    // The texture browser lists each buffer under its class and member, spelt as in the source.
    const std::pair<const std::shared_ptr<Texture>*, const char*> named[] = {
        {&effect->packedBuffer(), "MarloDoF::m_packedBuffer"},
        {&effect->tempNearBuffer(), "MarloDoF::m_tempNearBuffer"},
        {&effect->tempBlurBuffer(), "MarloDoF::m_tempBlurBuffer"},
        {&effect->nearBuffer(), "MarloDoF::m_nearBuffer"},
        {&effect->blurBuffer(), "MarloDoF::m_blurBuffer"}};
    for (const auto& [buffer, name] : named) {
        EXPECT_EQ((*buffer)->name(), name);
    }

    const auto packed = effect->packedBuffer();
    const auto framebuffer = effect->blurPass2Framebuffer();
    applyInto(color, depth);
    EXPECT_EQ(effect->packedBuffer(), packed) << "the same texture objects across frames";

    const auto bytes = Texture::createEmpty("rgba8", 1280, 720, ImageFormat::RGBA8(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    Texture::copy(color, bytes, 0, 0, Vector2int16(0, 0), 0, device.get(), false);
    applyInto(bytes, depth);
    EXPECT_NE(effect->packedBuffer(), packed) << "a new format makes new textures";
    EXPECT_EQ(effect->blurPass2Framebuffer(), framebuffer) << "on the same framebuffers";
    EXPECT_EQ(framebuffer->texture(GL_COLOR_ATTACHMENT1), effect->blurBuffer());
}

TEST_F(MarloDoFGLTest, ALensBlursNearAndFarAndKeepsTheFocus) {
    const int width = 320, height = 180;
    // Left third near the lens, middle in focus, right third far away.
    const auto depth = depthFor(width, height, [&](int x, int) {
        return x < width / 3 ? -1.2f : (x < 2 * width / 3 ? -5.0f : -60.0f);
    });
    // The near third is plain red, so where it spreads is plain to see.
    const auto color = floatTexture("color", width, height, [&](int x, int y) {
        return x < width / 3 ? Color4(1, 0, 0, 1) : checker(x, y);
    });
    const auto output = applyInto(color, depth);
    saveFrame(*asImage(*output), "marlo-dof-depth-step");

    const auto contrast = [&](int x0, int x1) {
        float low = 1, high = 0;
        for (int x = x0; x < x1; ++x) {
            const float v = output->get(x, height / 2).g;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        return high - low;
    };
    // In focus, the checker keeps its contrast; far away it is smoothed out.
    EXPECT_GT(contrast(width / 2 - 4, width / 2 + 4), 0.6f);
    EXPECT_LT(contrast(width - 20, width - 10), 0.3f);
    // The red near field spreads over the sharp pixels next to it.
    const Color4 beside = output->get(width / 3 + 2, height / 2);
    EXPECT_GT(beside.r - beside.g, 0.15f);
    // Nothing is left undefined.
    for (int x = 0; x < width; ++x) {
        EXPECT_TRUE(std::isfinite(output->get(x, height / 3).r)) << x;
    }
}

TEST_F(MarloDoFGLTest, TheNineViewsShowDifferentImages) {
    const int width = 96, height = 48;
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 3 ? -1.2f : (x < 2 * width / 3 ? -5.0f : -60.0f); });
    const auto color = floatTexture("color", width, height, [&](int x, int y) {
        return x < width / 3 ? Color4(0.9f, 0.2f, 0.1f, 1) : checker(x, y);
    });
    std::vector<std::shared_ptr<Image4>> views;
    for (int option = 0; option <= 8; ++option) {
        views.push_back(applyInto(color, depth, option));
    }
    for (int a = 0; a < 9; ++a) {
        for (int b = a + 1; b < 9; ++b) {
            EXPECT_GT(difference(*views[a], *views[b]), 0.002f) << "views " << a << " and " << b;
        }
    }
    // The input view is the input.
    EXPECT_LT(difference(*views[MarloDoF::SHOW_INPUT], *color->toImage4()), 0.001f);

    // The engine's effect runs for view 8 whatever this effect's settings: the same picture as the engine's own.
    const auto engine = DepthOfField::create();
    const auto target = floatTarget("engine", width, height);
    device->pushState(target);
    engine->apply(device.get(), color, depth, camera, Vector2int16(0, 0));
    device->popState();
    EXPECT_LT(difference(*views[MarloDoF::SHOW_ENGINE_EFFECT], *target->colorTexture(0)->toImage4()), 0.001f);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

TEST_F(MarloDoFGLTest, ABlurryBackgroundDoesNotSpreadOverASharpObject) {
    const int width = 320, height = 32;
    // A black object in focus on the left, a white wall far behind it on the right.
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 2 ? -5.0f : -60.0f; });
    const auto color = floatTexture("color", width, height, [&](int x, int) {
        return x < width / 2 ? Color4(0, 0, 0, 1) : Color4(1, 1, 1, 1);
    });
    // The blurry buffer itself: beside the edge the sharp object keeps its own colour, where the
    // wall's circles would reach it if nothing held them back.
    const auto blurry = applyInto(color, depth, MarloDoF::SHOW_BLURRY);
    EXPECT_LT(blurry->get(width / 2 - 4, height / 2).r, 0.1f);
    EXPECT_GT(blurry->get(width - 20, height / 2).r, 0.9f);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

// The blur of a near object follows its own circle along both directions: an edge nearer the lens
// spreads farther over the sharp region beside it, by about its circle's radius.
TEST_F(MarloDoFGLTest, ANearEdgeSpreadsByItsOwnCircle) {
    const int width = 1280, height = 256;
    const float nearer = -1.4f, farther = -2.6f;
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));
    const float largest = std::ceil(camera->maxCircleOfConfusionRadiusPixels(bounds, 0.02f));
    const auto radiusAt = [&](float z) { return std::min(std::fabs(camera->circleOfConfusionRadiusPixels(z, bounds)), largest); };
    ASSERT_GT(radiusAt(nearer), radiusAt(farther) + 6.0f) << "the fixture needs two clearly different circles";

    struct Case {
        const char* name;
        bool downward;
    };
    for (const Case& c : {Case{"across", false}, Case{"down", true}}) {
        // A red object in front of the sharp grey plane, its edge at the middle of the image (along
        // the direction of the case); one half of the edge nearer the lens than the other.
        const int edge = c.downward ? height / 2 : width / 2;
        const auto along = [&](int x, int y) { return c.downward ? y : x; };
        const auto across = [&](int x, int y) { return c.downward ? x < width / 2 : y < height / 2; };
        const auto depth = depthFor(width, height, [&](int x, int y) {
            return along(x, y) < edge ? (across(x, y) ? nearer : farther) : -5.0f;
        });
        const auto color = floatTexture("color", width, height, [&](int x, int y) {
            return along(x, y) < edge ? Color4(1, 0, 0, 1) : Color4(0.4f, 0.4f, 0.4f, 1);
        });
        const auto output = applyInto(color, depth);
        saveFrame(*asImage(*output), std::string("marlo-dof-near-edge-") + c.name);

        // How far past the edge the red reaches, through the middle of each half.
        const auto spread = [&](bool nearerHalf) {
            int reached = 0;
            for (int step = 0; step < 60; ++step) {
                const int x = c.downward ? (nearerHalf ? width / 4 : 3 * width / 4) : edge + step;
                const int y = c.downward ? edge + step : (nearerHalf ? height / 4 : 3 * height / 4);
                const Color4 p = output->get(x, y);
                if (p.r - p.g > 0.04f) {
                    reached = step + 1;
                }
            }
            return float(reached);
        };
        for (const bool nearerHalf : {true, false}) {
            const float radius = radiusAt(nearerHalf ? nearer : farther);
            EXPECT_NEAR(spread(nearerHalf), radius, 0.3f * radius + 4.0f) << c.name << (nearerHalf ? " nearer" : " farther");
        }
        EXPECT_GT(spread(true), spread(false) + 4.0f) << c.name;
    }
}

// Reads past the border come back mirrored: a bright band along the border of a blurry near
// object blurs like one inside the image, instead of its outermost pixels being counted again for
// every tap past the edge, which showed as bright streaks along the border.
TEST_F(MarloDoFGLTest, TheBorderIsNoBrighterThanWhatIsBesideIt) {
    const int width = 640, height = 128;
    const float z = -1.9f;
    const float radius = std::fabs(camera->circleOfConfusionRadiusPixels(z, Rect2D::xywh(0, 0, float(width), float(height))));
    ASSERT_GT(radius, 8.0f);
    const auto depth = depthFor(width, height, [&](int, int) { return z; });
    // Dark grey with a bright band three pixels wide all round.
    const int band = 3;
    const auto color = floatTexture("color", width, height, [&](int x, int y) {
        const bool rim = std::min(x, width - 1 - x) < band || std::min(y, height - 1 - y) < band;
        return rim ? Color4(3, 3, 3, 1) : Color4(0.2f, 0.2f, 0.2f, 1);
    });
    const auto output = applyInto(color, depth);
    saveFrame(*asImage(*output), "marlo-dof-border");

    // Mean brightness of the line of pixels `inset` from a border, away from the corners.
    const auto line = [&](int side, int inset) {
        double sum = 0;
        int count = 0;
        const int length = side < 2 ? height : width;
        for (int i = length / 4; i < 3 * length / 4; ++i) {
            const int x = side == 0 ? inset : (side == 1 ? width - 1 - inset : i);
            const int y = side == 2 ? inset : (side == 3 ? height - 1 - inset : i);
            sum += output->get(x, y).g;
            ++count;
        }
        return float(sum / count);
    };
    for (int side = 0; side < 4; ++side) {
        // Within a circle of the border, the band and its mirror image both reach: at the border
        // no brighter than a circle's light falling off toward its rim makes it beside halfway in
        // (1 / sqrt(1 - 0.5^2), with the band's width).
        const float halfway = line(side, int(radius / 2));
        EXPECT_LE(line(side, 0), halfway * 1.3f + 0.02f) << "side " << side;
        // The band's light does spread into the image, and fades farther in.
        EXPECT_GT(halfway, 0.4f) << "side " << side;
        EXPECT_LT(line(side, int(radius) + 8), 0.5f * halfway) << "side " << side;
    }
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

// Where the light of a row (or column) of the output lies: its mean position and spread, over the
// pixels from `first` to `last` along it, above the given background level.
struct Profile {
    double light = 0;
    double mean = 0;
    double variance = 0;
};

Profile profileOf(const Image4& image, bool alongRow, int line, int first, int last, float background) {
    Profile p;
    double moment = 0;
    double second = 0;
    for (int i = first; i <= last; ++i) {
        const float v = (alongRow ? image.get(i, line) : image.get(line, i)).g - background;
        p.light += v;
        moment += v * i;
        second += v * double(i) * i;
    }
    p.mean = moment / p.light;
    p.variance = second / p.light - p.mean * p.mean;
    return p;
}

// The packed buffer leaves the guard band out, and the blur passes read only the packed buffer:
// with a band, the blur of a bright bar must still lie over the bar (it lay a band's width off).
// Bands with x and y apart catch the two being swapped.
TEST_F(MarloDoFGLTest, TheBlurStaysOverItsSourceWithAGuardBand) {
    const int width = 640, height = 320;
    const int barX = 300, barY = 150;
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));
    lens().setLensRadius(0.16f);
    for (const Vector2int16 band : {Vector2int16(0, 0), Vector2int16(16, 16), Vector2int16(16, 4), Vector2int16(8, 24)}) {
        for (const float z : {-1.8f, -60.0f}) {
            const float radius = std::fabs(camera->circleOfConfusionRadiusPixels(z, bounds));
            ASSERT_GT(radius, 6.0f);
            const auto depth = depthFor(width, height, [&](int, int) { return z; });
            // A vertical and a horizontal bar, 4 px wide, in the input's own coordinates.
            const auto color = floatTexture("color", width, height, [&](int x, int y) {
                const bool bar = (x >= barX && x < barX + 4) || (y >= barY && y < barY + 4);
                return bar ? Color4(4, 4, 4, 1) : Color4(0.1f, 0.1f, 0.1f, 1);
            });
            const auto output = applyInto(color, depth, MarloDoF::NONE, band);
            const std::string name = "band " + std::to_string(band.x) + "," + std::to_string(band.y) +
                                     " z " + std::to_string(z);
            if (band == Vector2int16(16, 4) && z < -10.0f) {
                saveFrame(*asImage(*output), "marlo-dof-guard-band");
            }
            const Profile across = profileOf(*output, true, barY - 60, barX - 40, barX + 43, 0.1f);
            const Profile down = profileOf(*output, false, barX + 80, barY - 40, barY + 43, 0.1f);
            EXPECT_NEAR(across.mean, barX + 1.5, 1.0) << name;
            EXPECT_NEAR(down.mean, barY + 1.5, 1.0) << name;
            // Blurred, not the sharp bar shifted into place.
            EXPECT_LT(output->get(barX + 1, barY - 60).g, 2.0f) << name;
            EXPECT_GT(output->get(barX + 1 + int(radius / 2), barY - 60).g, 0.3f) << name;
            // The sharp image, far from both bars, is the input's own pixel.
            EXPECT_NEAR(output->get(100, 60).g, 0.1f, 0.01f) << name;
        }
    }
}

// The engine's effect and this one share the circle-of-confusion shader: each must time its
// passes under names of its own, or one's figure overwrites the other's.
TEST_F(MarloDoFGLTest, EachEffectTimesItsPassesUnderItsOwnNames) {
    const auto color = floatTexture("color", 64, 32, checker);
    const auto depth = depthFor(64, 32, [](int x, int) { return x < 32 ? -1.5f : -30.0f; });
    const auto engine = DepthOfField::create();
    const auto target = floatTarget("target", 64, 32);
    const auto eventNames = [&](const std::function<void()>& run) {
        run();
        Profiler::setEnabled(true);
        Profiler::nextFrame();
        run();
        Profiler::nextFrame();
        Profiler::setEnabled(false);
        std::set<std::string> names;
        Array<const Array<Profiler::Event>*> threads;
        Profiler::getEvents(threads);
        for (const Array<Profiler::Event>* events : threads) {
            for (const Profiler::Event& event : *events) {
                names.insert(event.name.c_str());
            }
        }
        return names;
    };
    device->pushState(target);
    const std::set<std::string> ours = eventNames(
        [&] { effect->apply(device.get(), color, depth, camera, Vector2int16(0, 0), MarloDoF::NONE); });
    const std::set<std::string> theirs =
        eventNames([&] { engine->apply(device.get(), color, depth, camera, Vector2int16(0, 0)); });
    device->popState();

    EXPECT_GE(ours.size(), 5u) << "the effect and its four passes";
    EXPECT_GE(theirs.size(), 5u);
    for (const std::string& name : ours) {
        EXPECT_EQ(theirs.count(name), 0u) << name << " is logged by both effects";
    }
}

// The near field lies over what is behind it by its coverage, which thins out from the silhouette
// both ways: just inside a blurry near edge the sharp background shows through, just outside the
// near object's colour does, and only a circle inside the edge is the object opaque.
TEST_F(MarloDoFGLTest, ANearEdgeIsTranslucentOnBothSidesOfItsSilhouette) {
    const int width = 1280, height = 128;
    const int edge = 640;
    const float z = -1.5f;
    const float radius = camera->circleOfConfusionRadiusPixels(z, Rect2D::xywh(0, 0, float(width), float(height)));
    ASSERT_GT(radius, 12.0f);
    // A red near object on the left, a sharp green plane in focus on the right.
    const auto depth = depthFor(width, height, [&](int x, int) { return x < edge ? z : -5.0f; });
    const auto color = floatTexture("color", width, height, [&](int x, int) {
        return x < edge ? Color4(1, 0, 0, 1) : Color4(0, 1, 0, 1);
    });
    const auto output = applyInto(color, depth);
    saveFrame(*asImage(*output), "marlo-dof-near-silhouette");

    // How much of the near object a pixel of the middle row shows.
    const auto red = [&](int x) {
        const Color4 c = output->get(x, height / 2);
        return c.r / std::max(c.r + c.g, 1e-6f);
    };
    EXPECT_NEAR(red(edge - 1), 0.5f, 0.2f) << "the silhouette is half covered";
    EXPECT_NEAR(red(edge), 0.5f, 0.2f);
    // Coverage grows into the object and fades out of it over about a circle.
    EXPECT_LT(red(edge - int(radius / 3)), 0.92f) << "the background shows through inside the edge";
    EXPECT_GT(red(edge - int(radius / 3)), red(edge - 1) + 0.05f);
    EXPECT_GT(red(edge - int(radius) - 6), 0.97f) << "a circle inside, the object is opaque";
    EXPECT_GT(red(edge + int(radius / 3)), 0.05f) << "the object spreads over the background";
    EXPECT_LT(red(edge + int(radius) + 6), 0.03f);
    for (int x = edge - int(radius) - 6; x < edge + int(radius) + 6; ++x) {
        EXPECT_GE(red(x - 1) + 0.03f, red(x)) << "coverage falls away from the object: " << x;
        const Color4 c = output->get(x, height / 2);
        EXPECT_NEAR(c.r + c.g, 1.0f, 0.06f) << "light is neither lost nor doubled: " << x;
    }
}

// A small bright near object spreads over its circle: its light is spread, neither lost nor
// gained, whatever is in the way.
TEST_F(MarloDoFGLTest, ANearObjectsLightIsKeptWhenItSpreads) {
    const int width = 640, height = 320;
    const float z = -1.6f;
    const float radius = camera->circleOfConfusionRadiusPixels(z, Rect2D::xywh(0, 0, float(width), float(height)));
    ASSERT_GT(radius, 8.0f);
    struct Case {
        int size;
        float level;
    };
    for (const Case c : {Case{3, 8.0f}, Case{6, 3.0f}, Case{10, 1.0f}}) {
        const int x0 = 300, y0 = 140;
        const auto inside = [&](int x, int y) { return x >= x0 && x < x0 + c.size && y >= y0 && y < y0 + c.size; };
        const auto depth = depthFor(width, height, [&](int x, int y) { return inside(x, y) ? z : -5.0f; });
        const auto color = floatTexture("color", width, height, [&](int x, int y) {
            return inside(x, y) ? Color4(c.level, c.level, c.level, 1) : Color4(0, 0, 0, 1);
        });
        const auto output = applyInto(color, depth);
        double light = 0;
        float peak = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                light += output->get(x, y).g;
                peak = std::max(peak, output->get(x, y).g);
            }
        }
        const double expected = double(c.level) * c.size * c.size;
        EXPECT_NEAR(light, expected, 0.12 * expected) << c.size;
        EXPECT_LT(peak, 0.7f * c.level) << "spread, not kept sharp: " << c.size;
    }
}

// The lens-less ARTIST model: the far field's circles are normalised by the larger near circle,
// and the composite scales them back, so a far field blurred by a few pixels blends fully into its
// blur instead of keeping part of its sharp detail.
TEST_F(MarloDoFGLTest, AnArtistFarFieldBlursByItsOwnFraction) {
    const int width = 640, height = 64;
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setNearBlurRadiusFraction(0.08f);
    lens().setFarBlurRadiusFraction(0.006f);
    // Left in focus, right beyond the far blurry plane: blurred by 0.006 of the width, 3.8 px.
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 2 ? -10.0f : -500.0f; });
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));
    ASSERT_EQ(camera->circleOfConfusionRadiusPixels(-10.0f, bounds), 0.0f);
    ASSERT_NEAR(std::fabs(camera->circleOfConfusionRadiusPixels(-500.0f, bounds)), 3.84f, 0.01f);
    const auto color = floatTexture("color", width, height, checker);
    const auto output = applyInto(color, depth);
    saveFrame(*asImage(*output), "marlo-dof-artist");
    const auto contrast = [&](int x0) {
        float low = 1, high = 0;
        for (int x = x0; x < x0 + 12; ++x) {
            const float v = output->get(x, height / 2).g;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        return high - low;
    };
    EXPECT_LT(contrast(width - 100), 0.15f) << "the far field keeps its detail";
    EXPECT_GT(contrast(width / 4), 0.7f) << "the focus keeps its detail";
}

// An ARTIST fraction is of the image's side along which the field of view is measured: on a wide
// image, 0.04 of its height (3.8 pixels) when measured vertically, 0.04 of its width (15.4 pixels)
// when measured horizontally; halfway from the far sharp to the far blurry plane, half of that. A
// black-to-white edge there ramps over about its circle's diameter.
TEST_F(MarloDoFGLTest, AnArtistFractionIsOfTheSideTheFieldOfViewIsMeasuredAlong) {
    const int width = 384, height = 96, edge = 200;
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setNearBlurRadiusFraction(0.0f);
    lens().setFarBlurRadiusFraction(0.04f);
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));
    const float fieldOfView = camera->projection().fieldOfViewAngle();
    const struct {
        const char* name;
        FOVDirection direction;
        float radius;
    } cases[] = {
        {"vertical", FOVDirection::VERTICAL, 0.5f * 0.04f * height},
        {"horizontal", FOVDirection::HORIZONTAL, 0.5f * 0.04f * width},
    };
    const float halfway = 0.5f * (lens().farSharpPlaneZ() + lens().farBlurryPlaneZ());
    const auto depth = depthFor(width, height, [&](int, int) { return halfway; });
    const auto color = floatTexture("color", width, height, [&](int x, int) {
        const float v = x < edge ? 0.0f : 1.0f;
        return Color4(v, v, v, 1);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->projection().setFieldOfView(fieldOfView, c.direction);
        ASSERT_NEAR(std::fabs(camera->circleOfConfusionRadiusPixels(halfway, bounds)), c.radius, 0.01f);
        const auto output = applyInto(color, depth);
        saveFrame(*asImage(*output), std::string("marlo-dof-artist-fov-") + c.name);
        int ramp = 0;
        for (int x = 0; x < width; ++x) {
            const float v = output->get(x, height / 2).g;
            ramp += (v > 0.05f && v < 0.95f) ? 1 : 0;
        }
        EXPECT_GE(float(ramp), 1.2f * c.radius);
        EXPECT_LE(float(ramp), 3.2f * c.radius);
    }
}

// An ARTIST near side whose blur fraction is zero stays sharp and is no fault to report; one given
// a negative fraction stays sharp as well instead of blurring by a negative circle. The far side
// blurs by its own fraction either way. (Placed before any other test with a zero fraction: the
// fault is reported once per run.)
TEST_F(MarloDoFGLTest, AnArtistSideWithoutBlurStaysSharpAndAZeroFractionIsNoFault) {
    const int width = 480, height = 48;
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setFarBlurRadiusFraction(0.01f);
    // Left third inside the near blurry plane, middle third sharp, right third beyond the far
    // blurry plane (blurred by 4.8 pixels).
    const auto depth = depthFor(width, height, [&](int x, int) {
        return x < width / 3 ? -0.3f : (x < 2 * width / 3 ? -10.0f : -500.0f);
    });
    const auto color = floatTexture("color", width, height, checker);
    TarrowTest::TemporaryDirectory folder;
    Log* const previous = Log::replaceCommon(nullptr);
    for (const float nearFraction : {0.0f, -0.05f}) {
        lens().setNearBlurRadiusFraction(nearFraction);
        std::shared_ptr<Image4> output;
        {
            Log log(folder / "log.txt");
            output = applyInto(color, depth);
        }
        saveFrame(*asImage(*output), nearFraction == 0.0f ? "marlo-dof-artist-zero-near" : "marlo-dof-artist-negative-near");
        if (nearFraction == 0.0f) {
            EXPECT_EQ(TarrowTest::TemporaryDirectory::read(folder / "log.txt").find("out of order"), std::string::npos)
                << "a zero fraction is reported as a fault";
        }
        for (const int x : {8, width / 6, width / 3 - 8}) {
            EXPECT_NEAR(output->get(x, height / 2).g, checker(x, height / 2).g, 0.01f) << nearFraction << " at " << x;
        }
        float low = 1, high = 0;
        for (int x = width - 60; x < width - 48; ++x) {
            low = std::min(low, output->get(x, height / 2).g);
            high = std::max(high, output->get(x, height / 2).g);
        }
        EXPECT_LT(high - low, 0.15f) << nearFraction << ": the far side keeps its detail";
    }
    Log::replaceCommon(previous);
}

// Reads past the border are mirrored: the image is taken to go on as its own mirror image. So an
// image blurs exactly like the middle of a larger one that holds its mirror image beyond each
// side (the sizes are multiples of 4, so both sit on the same quarter-size grid).
TEST_F(MarloDoFGLTest, TheImageBlursAsIfItWentOnAsItsMirrorImage) {
    // The largest circle the effect allows grows with the width (ceil(0.02 x width), 7 px for
    // both): 12 px more keeps it, and is past the farthest tap. Rows move by whole groups of 16,
    // on which the first pass's phase repeats.
    const int width = 320, height = 160;
    // A 2-pixel bright rim along each side, gradients and spots: no two columns or rows mirror
    // each other inside the image.
    const auto content = [&](int x, int y) {
        const bool rim = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
        const bool spot = (x == 5 && y % 7 == 0) || (y == 6 && x % 5 == 0) || (x == width - 4 && y % 3 == 0);
        const float v = rim ? 2.0f : (spot ? 3.0f : 0.1f + 0.5f * float(x) / width + 0.3f * float(y) / height);
        return Color4(v, 0.5f * v, float(x % 3) * 0.2f, 1);
    };
    const auto zOf = [&](int x, int y) { return (x + y) % 50 < 25 ? -1.7f : -40.0f; };
    const auto mirror = [](int i, int size) { return i < 0 ? -i - 1 : (i >= size ? 2 * size - 1 - i : i); };
    struct Case {
        const char* name;
        int mx, my;
    };
    const float fieldOfView = camera->projection().fieldOfViewAngle();
    for (const Case c : {Case{"sides", 12, 0}, Case{"top and bottom", 0, 16}}) {
        const int bigWidth = width + 2 * c.mx, bigHeight = height + 2 * c.my;
        camera->projection().setFieldOfView(fieldOfView, FOVDirection::HORIZONTAL);
        const auto small = applyInto(floatTexture("small", width, height, content), depthFor(width, height, zOf));
        // The same pixels per metre on the wider image: the same circles in pixels.
        camera->projection().setFieldOfView(
            2.0f * std::atan(std::tan(fieldOfView / 2.0f) * float(bigWidth) / float(width)), FOVDirection::HORIZONTAL);
        const auto bigColor = floatTexture("big", bigWidth, bigHeight, [&](int x, int y) {
            return content(mirror(x - c.mx, width), mirror(y - c.my, height));
        });
        const auto bigDepth = depthFor(bigWidth, bigHeight, [&](int x, int y) {
            return zOf(mirror(x - c.mx, width), mirror(y - c.my, height));
        });
        ASSERT_EQ(std::ceil(camera->maxCircleOfConfusionRadiusPixels(Rect2D::xywh(0, 0, float(bigWidth), 1.0f))), 7.0f);
        const auto big = applyInto(bigColor, bigDepth);
        float worst = 0;
        // The outermost pixels sample the quarter-size buffers between their last texel and the
        // edge, which the larger image has texels for.
        for (int y = 2; y < height - 2; ++y) {
            for (int x = 2; x < width - 2; ++x) {
                const Color4 d = small->get(x, y) - big->get(x + c.mx, y + c.my);
                worst = std::max({worst, std::fabs(d.r), std::fabs(d.g), std::fabs(d.b)});
            }
        }
        EXPECT_LT(worst, 0.02f) << c.name;
    }
}

// Taps past the first eight pixels read one pixel of each group of four. Along the row the pixel
// read changes from row to row, and from one group of rows to the next, so a line one pixel wide
// blurs to about the same light wherever it falls in the group; along the column a pixel at the
// middle of the group is read, so a band spreads about evenly over its circle down as across.
TEST_F(MarloDoFGLTest, TheSparseTapsSeeEveryPixelOfTheirGroup) {
    const int width = 1280, height = 256;
    const float z = -60.0f;
    lens().setLensRadius(0.19f);
    const float radius = std::fabs(camera->circleOfConfusionRadiusPixels(z, Rect2D::xywh(0, 0, float(width), float(height))));
    ASSERT_GT(radius, 18.0f) << "well past the dense taps";
    ASSERT_LT(radius, 25.0f) << "within the largest circle";
    const auto depth = depthFor(width, height, [&](int, int) { return z; });
    const auto lineImage = [&](bool vertical, int at, int thickness) {
        return floatTexture("line", width, height, [=](int x, int y) {
            const int i = vertical ? x : y;
            return i >= at && i < at + thickness ? Color4(5, 5, 5, 1) : Color4(0, 0, 0, 1);
        });
    };
    for (int offset = 0; offset < 4; ++offset) {
        const auto output = applyInto(lineImage(true, 640 + offset, 1), depth);
        double light = 0;
        for (int y = 64; y < 192; ++y) {
            light += profileOf(*output, true, y, 560, 720, 0.0f).light;
        }
        EXPECT_NEAR(light / 128, 5.0, 0.5) << "a line at 640 + " << offset;
    }

    // Bands 4 px thick at each place in a group, across and down: on average the spread of light
    // spread evenly over the circle's width (radius^2 / 3), with the band's own and the
    // upsampling's (linear between texels 4 px apart).
    const double even = radius * radius / 3.0 + 15.0 / 12.0 + 16.0 / 6.0;
    double acrossSpread = 0, downSpread = 0, acrossShift = 0, downShift = 0;
    for (int offset = 0; offset < 4; ++offset) {
        const auto across = applyInto(lineImage(true, 640 + offset, 4), depth);
        const auto down = applyInto(lineImage(false, 128 + offset, 4), depth);
        if (offset == 0) {
            saveFrame(*asImage(*down), "marlo-dof-sparse-band");
        }
        const Profile a = profileOf(*across, true, 128, 590 + offset, 694 + offset, 0.0f);
        const Profile d = profileOf(*down, false, 640, 78 + offset, 182 + offset, 0.0f);
        // Far out, the band is read in one row of the group, which moves its light by up to a pixel.
        EXPECT_NEAR(a.mean, 641.5 + offset, 1.5) << offset;
        EXPECT_NEAR(d.mean, 129.5 + offset, 1.5) << offset;
        acrossShift += (a.mean - 641.5 - offset) / 4;
        downShift += (d.mean - 129.5 - offset) / 4;
        acrossSpread += a.variance / 4;
        downSpread += d.variance / 4;
    }
    EXPECT_NEAR(acrossShift, 0.0, 0.3);
    EXPECT_NEAR(downShift, 0.0, 0.3);
    EXPECT_NEAR(acrossSpread, even, 0.08 * even);
    EXPECT_NEAR(downSpread, even, 0.12 * even);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

// The packed buffer leaves the guard band out on each side, the quarter-size buffers are quarters
// of the whole input, and none is smaller than one texel: tiny inputs run without a GL error.
TEST_F(MarloDoFGLTest, BufferSizesFollowTheInputAndItsGuardBand) {
    struct Case {
        int width, height;
        Vector2int16 band;
        int packedWidth, packedHeight, quarterWidth, quarterHeight;
    };
    for (const Case c : {Case{640, 320, Vector2int16(16, 4), 608, 312, 160, 80},
                         Case{643, 322, Vector2int16(0, 8), 643, 306, 160, 80},
                         Case{3, 3, Vector2int16(0, 0), 3, 3, 1, 1}, Case{2, 2, Vector2int16(1, 1), 1, 1, 1, 1},
                         Case{1, 1, Vector2int16(0, 0), 1, 1, 1, 1}}) {
        effect = MarloDoF::create();
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        const auto output = applyInto(floatTexture("color", c.width, c.height, checker),
                                      depthFor(c.width, c.height, [](int, int) { return -1.5f; }), MarloDoF::NONE,
                                      c.band);
        EXPECT_EQ(effect->packedBuffer()->width(), c.packedWidth) << name;
        EXPECT_EQ(effect->packedBuffer()->height(), c.packedHeight) << name;
        for (const auto& temp : {effect->tempNearBuffer(), effect->tempBlurBuffer()}) {
            EXPECT_EQ(temp->width(), c.quarterWidth) << name;
            EXPECT_EQ(temp->height(), c.height) << name;
        }
        for (const auto& quarter : {effect->nearBuffer(), effect->blurBuffer()}) {
            EXPECT_EQ(quarter->width(), c.quarterWidth) << name;
            EXPECT_EQ(quarter->height(), c.quarterHeight) << name;
        }
        EXPECT_TRUE(std::isfinite(output->get(0, 0).g)) << name;
    }
    // Each a single 2-D layer; the buffers the composite filters are bilinear, the others nearest.
    struct Kind {
        std::shared_ptr<Texture> texture;
        Texture::InterpolateMode mode;
    };
    for (const Kind& k : {Kind{effect->packedBuffer(), Texture::NEAREST_NO_MIPMAP},
                          Kind{effect->tempNearBuffer(), Texture::NEAREST_NO_MIPMAP},
                          Kind{effect->tempBlurBuffer(), Texture::NEAREST_NO_MIPMAP},
                          Kind{effect->nearBuffer(), Texture::BILINEAR_NO_MIPMAP},
                          Kind{effect->blurBuffer(), Texture::BILINEAR_NO_MIPMAP}}) {
        EXPECT_EQ(k.texture->settings().interpolateMode, k.mode) << k.texture->name();
        EXPECT_EQ(k.texture->depth(), 1) << k.texture->name();
    }
}

// With the depth of field off, the input is copied into the level the target draws to, level 0,
// even when the target's texture has smaller levels below it.
TEST_F(MarloDoFGLTest, OffCopiesIntoTheTargetsFirstLevel) {
    lens().setEnabled(false);
    const auto color = floatTexture("color", 32, 16, checker, Texture::Settings::defaults());
    const auto texture = Texture::createEmpty("target", 32, 16, ImageFormat::RGBA32F(), Texture::DIM_2D,
                                              Texture::Settings::defaults());
    ASSERT_TRUE(Texture::hasMipMaps(texture->settings().interpolateMode));
    const auto target = Framebuffer::create(texture);
    device->pushState(target);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    effect->apply(device.get(), color, depthFor(32, 16, [](int, int) { return -2.0f; }), camera,
                  Vector2int16(0, 0), MarloDoF::NONE);
    device->popState();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto output = texture->toImage4();
    for (const Vector2int32 p : {Vector2int32(0, 0), Vector2int32(3, 5), Vector2int32(31, 15)}) {
        EXPECT_EQ(output->get(p.x, p.y), checker(p.x, p.y)) << p.x << "," << p.y;
    }
}

// The region view: near field warm, focus green, far field blue, each shaded by the image's own
// brightness so the scene stays recognisable.
TEST_F(MarloDoFGLTest, TheRegionViewColoursNearFocusAndFarShadedByTheImage) {
    const int width = 96, height = 48;
    const auto depth = depthFor(width, height, [&](int x, int) {
        return x < width / 3 ? -1.2f : (x < 2 * width / 3 ? -5.0f : -60.0f);
    });
    // A dark top half and a light bottom half.
    const auto level = [&](int y) { return y < height / 2 ? 0.2f : 0.8f; };
    const auto color = floatTexture("color", width, height, [&](int, int y) {
        return Color4(level(y), level(y), level(y), 1);
    });
    const auto regions = applyInto(color, depth, MarloDoF::SHOW_REGION);
    struct Case {
        int x;
        Color3 hue;
    };
    for (const Case c : {Case{width / 6, Color3(1.0f, 0.35f, 0.2f)}, Case{width / 2, Color3(0.3f, 0.9f, 0.3f)},
                         Case{5 * width / 6, Color3(0.2f, 0.4f, 1.0f)}}) {
        for (const int y : {height / 4, 3 * height / 4}) {
            const Color3 expected = c.hue * (0.35f + 0.65f * level(y));
            const Color4 shown = regions->get(c.x, y);
            EXPECT_NEAR(shown.r, expected.r, 0.01f) << c.x << "," << y;
            EXPECT_NEAR(shown.g, expected.g, 0.01f) << c.x << "," << y;
            EXPECT_NEAR(shown.b, expected.b, 0.01f) << c.x << "," << y;
        }
    }
    // The signed view: a near blur in red, a far one in blue, the focus black.
    const auto signedCoc = applyInto(color, depth, MarloDoF::SHOW_SIGNED_COC);
    const Color4 near = signedCoc->get(width / 6, height / 4);
    const Color4 focus = signedCoc->get(width / 2, height / 4);
    const Color4 far = signedCoc->get(5 * width / 6, height / 4);
    EXPECT_GT(near.r, 0.1f);
    EXPECT_EQ(near.b, 0.0f);
    EXPECT_LT(focus.r + focus.b, 0.03f);
    EXPECT_GT(far.b, 0.1f);
    EXPECT_EQ(far.r, 0.0f);
    EXPECT_EQ(near.g + far.g, 0.0f);
}

// With a guard band the target is the input's size and the packed buffer is not: the band along
// each side shows the nearest pixel inside it, at the far edges as at the near ones.
TEST_F(MarloDoFGLTest, TheGuardBandShowsTheNearestPixelInside) {
    const int width = 64, height = 48;
    const Vector2int16 band(8, 6);
    // Everything in focus: the output is the input wherever it is defined.
    const auto depth = depthFor(width, height, [](int, int) { return -5.0f; });
    const auto shade = [&](int x, int y) { return Color4(float(x) / width, float(y) / height, 0.5f, 1); };
    const auto output = applyInto(floatTexture("color", width, height, shade), depth, MarloDoF::NONE, band);
    struct Case {
        int x, y, insideX, insideY;
    };
    for (const Case c : {Case{20, 20, 20, 20}, Case{0, 0, band.x, band.y},
                         Case{width - 1, height - 1, width - 1 - band.x, height - 1 - band.y},
                         Case{width - 1, 20, width - 1 - band.x, 20}, Case{20, height - 1, 20, height - 1 - band.y}}) {
        const Color4 shown = output->get(c.x, c.y);
        const Color4 expected = shade(c.insideX, c.insideY);
        EXPECT_NEAR(shown.r, expected.r, 0.002f) << c.x << "," << c.y;
        EXPECT_NEAR(shown.g, expected.g, 0.002f) << c.x << "," << c.y;
    }
}

// The circles are normalised by the largest circle in whole pixels; a largest circle a rounding
// error above a whole number (as x87 arithmetic gives) is that number, not one more, so the
// picture is the same as for the whole number itself.
TEST_F(MarloDoFGLTest, ALargestCircleARoundingErrorAboveWholeBlursAsTheWholeOne) {
    const int width = 200, height = 48;
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setFarBlurRadiusFraction(0.0f);
    // From the near sharp plane at the left to the near blurry plane at the right: every circle from
    // none to the largest, the small ones where the near field fades in.
    const auto depth = depthFor(width, height, [&](int x, int) { return -1.0f + 0.75f * float(x) / float(width - 1); });
    const auto color = floatTexture("color", width, height, checker);
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));

    lens().setNearBlurRadiusFraction(0.06f);
    ASSERT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, bounds), 12);
    const auto whole = applyInto(color, depth);
    lens().setNearBlurRadiusFraction(0.0600005f);
    ASSERT_GT(camera->maxCircleOfConfusionRadiusPixels(bounds, 0.02f), 12.00005f);
    const auto roundingErrorAbove = applyInto(color, depth);
    saveFrame(*asImage(*roundingErrorAbove), "marlo-dof-whole-largest-circle");

    EXPECT_LT(difference(*whole, *roundingErrorAbove), 0.0005f);
}

// No circle is wider than the image: a near blur fraction typed far too large blurs as one that
// makes the near circle as wide as the image, instead of asking the blur passes for a loop of
// billions of taps (or a radius no int holds).
TEST_F(MarloDoFGLTest, ANearBlurFractionTypedLargeBlursNoWiderThanTheImage) {
    const int width = 96, height = 24;
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setFarBlurRadiusFraction(0.005f);
    // Left half in front of the near blurry plane (its full circle), right half in focus.
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 2 ? -0.2f : -10.0f; });
    const auto color = floatTexture("color", width, height, checker);
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));

    // The field of view is measured across: a fraction of 1 is a circle as wide as the image.
    lens().setNearBlurRadiusFraction(1.0f);
    ASSERT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, bounds), width);
    const auto wholeImage = applyInto(color, depth);
    for (const float fraction : {1000.0f, 1.0e9f}) {
        lens().setNearBlurRadiusFraction(fraction);
        const auto typedLarge = applyInto(color, depth);
        saveFrame(*asImage(*typedLarge), fraction < 1.0e6f ? "marlo-dof-large-fraction" : "marlo-dof-huge-fraction");
        EXPECT_LT(difference(*wholeImage, *typedLarge), 0.0005f) << fraction;
        for (int x = 0; x < width; ++x) {
            const Color4 c = typedLarge->get(x, height / 2);
            ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << fraction << " at " << x;
        }
    }
    // The near half is blurred: its checker is gone.
    float low = 1, high = 0;
    for (int x = 4; x < width / 2 - 4; ++x) {
        low = std::min(low, wholeImage->get(x, height / 2).g);
        high = std::max(high, wholeImage->get(x, height / 2).g);
    }
    EXPECT_LT(high - low, 0.1f);
}

} // namespace
} // namespace Tarrow
