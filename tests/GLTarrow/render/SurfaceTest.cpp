// Surfaces without drawing: grouping by exact class, the light-scattering record, culling against
// the view frustum, depth sorting, splitting off translucent surfaces, world bounds, and the
// per-surface forward call letting go of its surface.
#include <GLTarrow/render/Surface.h>

#include "SpySurface.h"

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Rect2D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Tarrow {
namespace {

using TarrowTest::OtherSpySurface;
using TarrowTest::SpySurface;
using TarrowTest::SurfaceCall;

// Names are collected in array order, so comparing them checks order as well as membership.
std::vector<std::string> names(const Array<std::shared_ptr<Surface>>& surfaces) {
    std::vector<std::string> result;
    for (const auto& surface : surfaces) {
        result.push_back(surface->name());
    }
    return result;
}

using Names = std::vector<std::string>;

class SurfaceTest : public ::testing::Test {
protected:
    // The spy's bounds are centred on position with half-size radius. For example, a ball at
    // (1,2,3) with radius 0.5 bounds to (0.5,1.5,2.5)..(1.5,2.5,3.5).
    std::shared_ptr<SpySurface> at(const std::string& name, const Vector3& position, float radius = 1.0f) {
        return SpySurface::create(log, name, position, radius);
    }
    std::vector<SurfaceCall> log;
};

TEST_F(SurfaceTest, groupsFollowTheExactClassInOrderOfFirstAppearance) {
    const Array<std::shared_ptr<Surface>> surfaces = {at("a1", Vector3()),
                                                      OtherSpySurface::create(log, "b1", Vector3()),
                                                      at("a2", Vector3()),
                                                      OtherSpySurface::create(log, "b2", Vector3()),
                                                      at("a3", Vector3())};
    // The group from the earlier run must disappear, which shows that groupByClass replaces the
    // contents and does not append.
    Array<Array<std::shared_ptr<Surface>>> groups;
    groups.next().append(at("stale", Vector3()));
    Surface::groupByClass(surfaces, groups);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(names(groups[0]), (Names{"a1", "a2", "a3"}));
    EXPECT_EQ(names(groups[1]), (Names{"b1", "b2"})) << "a derived class is a class of its own";
    // The outer array ends up with room for at least one group per input surface (5), although
    // only 2 are filled.
    EXPECT_GE(groups.capacity(), 5u);

    // An empty input leaves no groups at all, not even empty ones.
    Surface::groupByClass(Array<std::shared_ptr<Surface>>(), groups);
    EXPECT_EQ(groups.size(), 0);
}

// The "threadsafe" style re-runs the test binary for the child, so the static array is fresh
// there. std::_Exit skips destructors, so the exit code reports only the two conditions. Code 0
// means the render was logged once and the surface died once the test dropped its own pointer.
TEST(SurfaceSingleRenderTest, theArrayReusedForOneSurfaceLetsGoOfIt) {
    // The reused array is a static: checked in a fresh process, where this is its first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<SurfaceCall> log;
            std::shared_ptr<SpySurface> surface = SpySurface::create(log, "alone", Vector3());
            surface->render(nullptr, LocalLightingEnvironment());
            const std::weak_ptr<Surface> drawn = surface;
            surface.reset();
            std::_Exit(log.size() == 1 && drawn.expired() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The defaults are checked first: a spy casts shadows and resolves to nullptr. After that,
// castsShadows follows the scattering record, and depthWriteHint is the opposite of transmission
// at every distance tried, from 0 to 1e9.
TEST_F(SurfaceTest, defaultQueriesFollowTheScatteringRecordAndTransmission) {
    auto surface = at("s", Vector3());
    EXPECT_TRUE(surface->castsShadows());
    EXPECT_EQ(surface->resolve(), nullptr);
    surface->expressiveLightScatteringProperties.castsShadows = false;
    EXPECT_FALSE(surface->castsShadows());
    for (float distance : {0.0f, 10.0f, 1e9f}) {
        surface->transmission = false;
        EXPECT_TRUE(surface->depthWriteHint(distance));
        surface->transmission = true;
        EXPECT_FALSE(surface->depthWriteHint(distance));
    }
}

TEST(ExpressiveLightScatteringPropertiesTest, readsItsThreeKeys) {
    using Properties = ExpressiveLightScatteringProperties;
    struct Case {
        const char* text;
        bool castsShadows;
        Properties::Behavior behavior;
        bool visible;
    };
    // An empty record reads as castsShadows true, PHYSICAL and visible true. Each later case
    // changes only the keys it names.
    const Case cases[] = {
        {"ExpressiveLightScatteringProperties {}", true, Properties::PHYSICAL, true},
        {"ExpressiveLightScatteringProperties { behaviorForPathsFromSource = \"INVISIBLE\" }", true,
         Properties::INVISIBLE, true},
        {"ExpressiveLightScatteringProperties { castsShadows = true; behaviorForPathsFromSource = \"PHYSICAL\" }",
         true, Properties::PHYSICAL, true},
        // Names compare exactly; an unknown one absorbs.
        {"ExpressiveLightScatteringProperties { behaviorForPathsFromSource = \"physical\" }", true,
         Properties::PERFECT_ABSORPTION, true},
        {"ExpressiveLightScatteringProperties { castsShadows = false; visibleForPathsFromEye = false }", false,
         Properties::PHYSICAL, false},
    };
    for (const Case& c : cases) {
        const Properties p(Any::fromString(c.text));
        EXPECT_EQ(p.castsShadows, c.castsShadows) << c.text;
        EXPECT_EQ(p.behaviorForPathsFromSource, c.behavior) << c.text;
        EXPECT_EQ(p.visibleForPathsFromEye, c.visible) << c.text;
    }
    // These inputs are, in order, an unknown key, a record of the wrong name and a non-boolean
    // value. Each must throw ParseError.
    for (const char* bad : {"ExpressiveLightScatteringProperties { visible = true }",
                            "Scattering { castsShadows = true }",
                            "ExpressiveLightScatteringProperties { castsShadows = 3 }"}) {
        EXPECT_THROW(Properties(Any::fromString(bad)), ParseError) << bad;
    }
    // The name list is ended by nullptr right after PHYSICAL, so it holds three names.
    EXPECT_STREQ(Properties::behaviorNames()[2], "PHYSICAL");
    EXPECT_EQ(Properties::behaviorNames()[3], nullptr);
}

TEST_F(SurfaceTest, cullingKeepsWhatTouchesTheFrustum) {
    // Default projection: 90 degrees horizontally, near plane at -0.15, far at -150; square viewport.
    const Projection projection;
    const Rect2D viewport = Rect2D::xywh(0, 0, 100, 100);
    // Sitting behind the camera, the sky would be culled if infinite surfaces were not always
    // kept.
    auto sky = at("sky", Vector3(0, 0, 500));
    sky->infinite = true;
    // Each spy has radius 1. "straddles the near plane" reaches from z = -0.5 to 1.5, across the
    // plane at -0.15. "behind the near plane" starts at z = 1, and "beyond the far plane" spans
    // -153..-151.
    const Array<std::shared_ptr<Surface>> all = {
        at("inside", Vector3(0, 0, -10)),
        at("straddles the near plane", Vector3(0, 0, 0.5f)),
        at("behind the near plane", Vector3(0, 0, 2)),
        at("straddles the right plane", Vector3(10.5f, 0, -10)),
        at("beyond the right plane", Vector3(12, 0, -10)),
        at("beyond the far plane", Vector3(0, 0, -152)),
        sky};
    // The stale entry must vanish, which shows that cull overwrites the output.
    Array<std::shared_ptr<Surface>> out = {at("stale", Vector3())};
    Surface::cull(CoordinateFrame(), projection, viewport, all, out);
    EXPECT_EQ(names(out), (Names{"inside", "straddles the near plane", "straddles the right plane", "sky"}));

    // The same scene seen by a camera turned half around and moved: the planes follow the camera.
    const CoordinateFrame turned = CoordinateFrame::fromXYZYPRDegrees(0, 0, -20, 180);
    Surface::cull(turned, projection, viewport, all, out);
    EXPECT_EQ(names(out), (Names{"inside", "straddles the near plane", "behind the near plane",
                                 "straddles the right plane", "sky"}));

    // The previous frame of the spies lies 100 units further along z.
    Surface::cull(CoordinateFrame(), projection, viewport, all, out, true);
    EXPECT_EQ(names(out), (Names{"beyond the far plane", "sky"}));
}

TEST_F(SurfaceTest, sortingOrdersByDepthAlongTheDirection) {
    Array<std::shared_ptr<Surface>> surfaces = {at("-2", Vector3(0, 0, -2)), at("-10", Vector3(0, 0, -10)),
                                                at("-5", Vector3(0, 0, -5))};
    // The order follows depth along the direction, nearest first. Along (0,0,-1) the depths are 2,
    // 10 and 5, giving -2, -5, -10.
    Surface::sortFrontToBack(surfaces, Vector3(0, 0, -1));
    EXPECT_EQ(names(surfaces), (Names{"-2", "-5", "-10"}));
    Surface::sortFrontToBack(surfaces, Vector3(0, 0, 1));
    EXPECT_EQ(names(surfaces), (Names{"-10", "-5", "-2"}));
    // Any direction: along x the order comes from the x coordinates.
    surfaces = {at("x3", Vector3(3, 0, -100)), at("x1", Vector3(1, 0, 0)), at("x2", Vector3(2, 0, 50))};
    // Only the coordinate along the direction counts, so the widely spread z values do not matter.
    Surface::sortFrontToBack(surfaces, Vector3(1, 0, 0));
    EXPECT_EQ(names(surfaces), (Names{"x1", "x2", "x3"}));
}

TEST_F(SurfaceTest, translucentSurfacesMoveOutAndTheRestKeepTheirOrder) {
    auto glass = at("glass", Vector3());
    glass->transmission = true;
    auto leaves = at("leaves", Vector3());
    leaves->partialCoverage = true;
    const Array<std::shared_ptr<Surface>> scene = {at("wall", Vector3()), glass, leaves, at("floor", Vector3())};

    Array<std::shared_ptr<Surface>> all = scene;
    Array<std::shared_ptr<Surface>> translucent = {at("stale", Vector3())};
    // Transmission always moves a surface out. Partial coverage (leaves) moves it out only when
    // the last argument is true. The stale entry in translucent is replaced.
    Surface::extractTranslucent(all, translucent, false);
    EXPECT_EQ(names(all), (Names{"wall", "leaves", "floor"}));
    EXPECT_EQ(names(translucent), (Names{"glass"}));

    all = scene;
    Surface::extractTranslucent(all, translucent, true);
    EXPECT_EQ(names(all), (Names{"wall", "floor"}));
    EXPECT_EQ(names(translucent), (Names{"glass", "leaves"}));

    // The arrays are reused every frame: the opaque ones keep their block even when few remain.
    Array<std::shared_ptr<Surface>> many;
    // Every fourth entry is opaque, giving 12 opaque and 36 glass. The same glass pointer repeats,
    // and each copy moves out.
    for (int i = 0; i < 48; ++i) {
        many.append(i % 4 == 0 ? at("opaque", Vector3()) : glass);
    }
    const size_t capacity = many.capacity();
    Surface::extractTranslucent(many, translucent, false);
    EXPECT_EQ(many.size(), 12);
    EXPECT_EQ(translucent.size(), 36);
    // The opaque surfaces are compacted in place, so the array keeps its storage.
    EXPECT_EQ(many.capacity(), capacity);
}

TEST_F(SurfaceTest, boxBoundsLeaveOutInfiniteSurfacesAndOptionallyNonCasters) {
    auto sky = at("sky", Vector3());
    sky->infinite = true;
    auto ghost = at("ghost", Vector3(50, 0, 0));
    ghost->expressiveLightScatteringProperties.castsShadows = false;
    // Each left-out surface comes before one that counts.
    const Array<std::shared_ptr<Surface>> surfaces = {sky, ghost, at("ball", Vector3(1, 2, 3), 0.5f)};

    AABox box;
    bool anyInfinite = false;
    // With current frames and casters only, the sky is left out but raises anyInfinite, and the
    // ghost is skipped as a non-caster. Only the ball's box remains.
    Surface::getBoxBounds(surfaces, box, false, anyInfinite, true);
    EXPECT_EQ(box, AABox(Vector3(0.5f, 1.5f, 2.5f), Vector3(1.5f, 2.5f, 3.5f)));
    EXPECT_TRUE(anyInfinite);

    // With previous frames (+100 in z), the ghost (50,0,100) gives 49..51, -1..1, 99..101, and the
    // ball gives 0.5..1.5, 1.5..2.5, 102.5..103.5. Their union matches the bounds checked next.
    Surface::getBoxBounds(surfaces, box, true, anyInfinite, false);
    EXPECT_EQ(box.low(), Vector3(0.5f, -1, 99));
    EXPECT_EQ(box.high(), Vector3(51, 2.5f, 103.5f));
    // The call only ever sets the flag, so a caller must reset it before each call.
    EXPECT_TRUE(anyInfinite) << "never cleared";

    // A finite box whose frame lies at infinity is infinite in the world: left out and reported.
    const float inf = std::numeric_limits<float>::infinity();
    bool overflowed = false;
    // The box at x = infinity is left out and raises the flag. The ball's bounds come through
    // unchanged.
    Surface::getBoxBounds({at("ball", Vector3(1, 2, 3), 0.5f), at("far away", Vector3(inf, 0, 0))}, box, false,
                          overflowed);
    EXPECT_EQ(box, AABox(Vector3(0.5f, 1.5f, 2.5f), Vector3(1.5f, 2.5f, 3.5f)));
    EXPECT_TRUE(overflowed);

    bool untouched = false;
    // An empty input gives an empty box and leaves the flag false.
    Surface::getBoxBounds(Array<std::shared_ptr<Surface>>(), box, false, untouched);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_FALSE(untouched);
}

} // namespace
} // namespace Tarrow
