// Vertex welding: which positions merge, the two index maps, and the grid's border cases.
#include <Tarrow/math/Welder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Tarrow;
using Tarrow::_internal::Welder;

namespace {

struct WeldResult {
    Array<Vector3> newPositions;
    Array<int> oldToNew;
    Array<int> newToOld;
};

WeldResult weld(const Array<Vector3>& positions, float radius) {
    WeldResult result;
    Welder::weld(positions, result.newPositions, result.oldToNew, result.newToOld, radius);
    return result;
}

} // namespace

TEST(Welder, nearPositionsMergeIntoTheFirstOfTheirCluster) {
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(0.5f, 0, 0), Vector3(0.500001f, 0, 0)};
    const WeldResult result = weld(positions, 1e-5f);
    EXPECT_EQ(result.newPositions, (Array<Vector3>{Vector3(0, 0, 0), Vector3(0.5f, 0, 0)}));
    EXPECT_EQ(result.oldToNew, (Array<int>{0, 1, 1}));
    EXPECT_EQ(result.newToOld, (Array<int>{0, 2}));
}

TEST(Welder, radiusZeroMergesOnlyEqualPositions) {
    const Array<Vector3> positions = {Vector3(1, 2, 3), Vector3(1, 2, 3.0000005f), Vector3(-4, 0, 7),
                                      Vector3(1, 2, 3), Vector3(-4, 0, 7)};
    const WeldResult result = weld(positions, 0.0f);
    EXPECT_EQ(result.newPositions.size(), 3);
    EXPECT_EQ(result.oldToNew, (Array<int>{0, 1, 2, 0, 2}));
    EXPECT_EQ(result.newToOld, (Array<int>{3, 1, 4}));
}

TEST(Welder, emptyInputGivesEmptyOutputs) {
    WeldResult result;
    result.newPositions.append(Vector3(9, 9, 9));
    result.oldToNew.append(5);
    result.newToOld.append(5);
    Welder::weld(Array<Vector3>(), result.newPositions, result.oldToNew, result.newToOld, 0.1f);
    EXPECT_TRUE(result.newPositions.empty());
    EXPECT_TRUE(result.oldToNew.empty());
    EXPECT_TRUE(result.newToOld.empty());
}

TEST(Welder, clustersAreNotTransitiveAndTheSecondPassPicksTheNearest) {
    // A far point makes the cells much larger than the radius, so all probes stay in one cell.
    const float r = 0.01f;
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(0.8f * r, 0, 0), Vector3(1.5f * r, 0, 0),
                                      Vector3(10, 10, 10)};
    const WeldResult result = weld(positions, r);
    // 0.8r joins the first point; 1.5r is too far from it and starts a cluster of its own, which
    // is nearer to 0.8r, so the second pass moves 0.8r there.
    EXPECT_EQ(result.newPositions, (Array<Vector3>{positions[0], positions[2], positions[3]}));
    EXPECT_EQ(result.oldToNew, (Array<int>{0, 1, 1, 2}));
    EXPECT_EQ(result.newToOld, (Array<int>{0, 2, 3}));
}

TEST(Welder, flatAxesMapToTheFirstCellRowAndStillWeld) {
    const Array<Vector3> positions = {Vector3(0, 5, 5), Vector3(1, 5, 5), Vector3(0.25f, 5, 5),
                                      Vector3(0.250001f, 5, 5)};
    Array<Vector3> newPositions;
    Array<int> oldToNew;
    Array<int> newToOld;
    const auto welder = std::make_unique<Welder>(positions, newPositions, oldToNew, newToOld, 1e-5f);
    // Only the x cell varies: 1 / extent is 1 on the flat axes, so y and z land in cell 0.
    EXPECT_EQ(welder->bucketIndex(Vector3(0, 5, 5)), 0);
    EXPECT_EQ(welder->bucketIndex(Vector3(0.25f, 5, 5)), 8 * 32 * 32);
    EXPECT_EQ(welder->bucketIndex(Vector3(1, 5, 5)), 31 * 32 * 32);
    // Outside the box: border cells, including for values that overflow an int.
    EXPECT_EQ(welder->bucketIndex(Vector3(-1e30f, 1e30f, 5)), 31 * 32);
    EXPECT_EQ(welder->bucketIndex(Vector3(std::numeric_limits<float>::quiet_NaN(), 5, 5)), 0);
    welder->run();
    EXPECT_EQ(oldToNew, (Array<int>{0, 1, 2, 2}));
}

TEST(Welder, positionThatMatchesNothingStillGetsValidMaps) {
    // A NaN position is never within the radius of anything, itself included.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(nan, 0, 0), Vector3(0, 0, 0)};
    const WeldResult result = weld(positions, 1e-5f);
    ASSERT_EQ(result.oldToNew.size(), 3);
    EXPECT_EQ(result.oldToNew[0], 0);
    EXPECT_EQ(result.oldToNew[2], 0);
    ASSERT_LT(result.oldToNew[1], result.newPositions.size());
    EXPECT_EQ(result.newToOld.size(), result.newPositions.size());
    EXPECT_EQ(result.newToOld[result.oldToNew[1]], 1);
    for (const int old : result.newToOld) {
        EXPECT_GE(old, -1);
        EXPECT_LT(old, 3);
    }
}

TEST(Welder, nonFinitePositionsStandAloneAndABadRadiusCountsAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(inf, 0, 0), Vector3(inf, 0, 0), Vector3(0, -inf, nan),
                                      Vector3(0, 0, 0)};
    const WeldResult result = weld(positions, 0.5f);
    EXPECT_EQ(result.newPositions.size(), 4);
    EXPECT_EQ(result.oldToNew, (Array<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(result.newToOld, (Array<int>{4, 1, 2, 3}));

    // Equal positions still merge; near ones do not.
    const Array<Vector3> near = {Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3.001f)};
    for (const float radius : {nan, -1.0f, inf, -inf}) {
        const WeldResult merged = weld(near, radius);
        EXPECT_EQ(merged.oldToNew, (Array<int>{0, 0, 1})) << radius;
        EXPECT_EQ(merged.newToOld, (Array<int>{1, 2})) << radius;
    }
}

TEST(Welder, positionsWeldAcrossCellBoundariesInEveryDirection) {
    // Corners at 0 and 32 make cells one unit wide, so 16 is a boundary on every axis.
    for (int axis = 0; axis < 3; ++axis) {
        for (const bool lowerFirst : {true, false}) {
            Vector3 below(5.5f, 5.5f, 5.5f);
            Vector3 above = below;
            below[axis] = 15.998f;
            above[axis] = 16.002f;
            const Array<Vector3> positions = {Vector3(0, 0, 0), Vector3(32, 32, 32), lowerFirst ? below : above,
                                              lowerFirst ? above : below};
            const WeldResult result = weld(positions, 0.01f);
            EXPECT_EQ(result.newPositions.size(), 3) << "axis " << axis << (lowerFirst ? " lower first" : " upper first");
            EXPECT_EQ(result.oldToNew[2], result.oldToNew[3]);
        }
    }
}
