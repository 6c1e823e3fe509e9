// RayGridTraversal: the cells visited, entry distances and axes, entry from outside and misses.
#include <Tarrow/math/RayGridTraversal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;

// Tests a cell-by-cell walk of a ray through a box-shaped grid. The constructor is expected to
// find the first cell, or to set insideGrid to false on a miss. Each advance() call then moves to
// the next cell the ray crosses and updates index, enterDistance and enterAxis. The tests also
// read the walk's public state directly (tMax, tDelta, step, exitIndex, ray). Cases cover a start
// inside a cell, entry from outside the grid box, misses, ties between axes, a grid with its own
// origin, cell size and index offset, and the static boxEntry helper.
TEST(RayGridTraversal, walksTheCellsOfARowInOrder) {
    RayGridTraversal walk(Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0)), Vector3int32(3, 1, 1), Vector3(1, 1, 1));
    EXPECT_TRUE(walk.insideCell);
    // The ray starts at x = 0.5 inside cell 0, so that cell's entry distance is 0. It reaches x =
    // 1 after 0.5 and x = 2 after 1.5.
    const float expectedEntry[3] = {0.0f, 0.5f, 1.5f};
    for (int x = 0; x < 3; ++x) {
        ASSERT_TRUE(walk.insideGrid) << x;
        EXPECT_EQ(walk.index, Vector3int32(x, 0, 0));
        EXPECT_FLOAT_EQ(walk.enterDistance, expectedEntry[x]);
        EXPECT_EQ(walk.enterAxis, 0);
        // insideCell holds only for the cell that contains the ray origin. Later cells are entered
        // through a face.
        EXPECT_EQ(walk.insideCell, x == 0);
        walk.advance();
    }
    // After three advances the walk has crossed x = 3, the far face of a grid three cells wide.
    EXPECT_FALSE(walk.insideGrid);
    walk.advance();
    EXPECT_FALSE(walk.insideGrid);  // stays outside
    // No movement along axes without a direction component.
    EXPECT_EQ(walk.tMax.y, std::numeric_limits<float>::infinity());
    // Axes the direction does not move along never step, so their boundary distances are infinite.
    EXPECT_EQ(walk.tDelta.z, std::numeric_limits<float>::infinity());
    EXPECT_EQ(walk.step, Vector3int32(1, 0, 0));
}

TEST(RayGridTraversal, entersFromOutsideAtTheGridBox) {
    struct Case {
        Vector3 origin;
        Vector3 direction;
        Vector3int32 firstCell;
        int enterAxis;
        float enterDistance;
    };
    // Worked rows: from x = -2 moving +x, the ray reaches the grid face x = 0 after 2. From z = 9
    // moving -z, it reaches the top face z = 2 after 7, in cell (2, 1, 1) because x = 2.5 and y =
    // 1.5. From x = 5 moving -x, it reaches x = 3 after 2, in the last column.
    const Case cases[] = {
        {Vector3(-2, 0.5f, 0.5f), Vector3(1, 0, 0), Vector3int32(0, 0, 0), 0, 2.0f},
        {Vector3(0.5f, -3, 1.5f), Vector3(0, 1, 0), Vector3int32(0, 0, 1), 1, 3.0f},
        {Vector3(2.5f, 1.5f, 9), Vector3(0, 0, -1), Vector3int32(2, 1, 1), 2, 7.0f},
        {Vector3(5, 0.25f, 0.5f), Vector3(-1, 0, 0), Vector3int32(2, 0, 0), 0, 2.0f},
    };
    for (const Case& c : cases) {
        // Three by two by two unit cells from the origin span the box (0, 0, 0) to (3, 2, 2).
        const RayGridTraversal walk(Ray(c.origin, c.direction), Vector3int32(3, 2, 2), Vector3(1, 1, 1));
        EXPECT_TRUE(walk.insideGrid);
        EXPECT_FALSE(walk.insideCell);
        EXPECT_EQ(walk.index, c.firstCell) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        EXPECT_EQ(walk.enterAxis, c.enterAxis);
        EXPECT_NEAR(walk.enterDistance, c.enterDistance, 1e-3f);
    }
    // A diagonal line y = x + 0.2 enters through x = 0 and crosses y = 1 before x = 1.
    RayGridTraversal diagonal(Ray(Vector3(-1, -0.8f, 0.5f), Vector3(1, 1, 0).direction()), Vector3int32(2, 2, 1),
                              Vector3(1, 1, 1));
    // Trace with origin (-1, -0.8): the ray enters at x = 0 where y = 0.2, giving cell (0, 0). It
    // crosses y = 1 at x = 0.8, giving (0, 1) on axis 1, then x = 1 at y = 1.2, giving (1, 1) on
    // axis 0. Next it crosses y = 2 at x = 1.8 and leaves the grid.
    const Vector3int32 expected[3] = {Vector3int32(0, 0, 0), Vector3int32(0, 1, 0), Vector3int32(1, 1, 0)};
    const int expectedAxis[3] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(diagonal.insideGrid) << k;
        EXPECT_EQ(diagonal.index, expected[k]) << k;
        EXPECT_EQ(diagonal.enterAxis, expectedAxis[k]) << k;
        diagonal.advance();
    }
    EXPECT_FALSE(diagonal.insideGrid);
}

TEST(RayGridTraversal, missesAndTies) {
    // The ray runs along y = 5, above a grid only one cell tall, so the walk starts outside.
    EXPECT_FALSE(RayGridTraversal(Ray(Vector3(-2, 5, 0.5f), Vector3(1, 0, 0)), Vector3int32(3, 1, 1), Vector3(1, 1, 1))
                     .insideGrid);
    // The origin is left of the grid and the ray points further left, so the ray never reaches it.
    EXPECT_FALSE(RayGridTraversal(Ray(Vector3(-2, 0.5f, 0.5f), Vector3(-1, 0, 0)), Vector3int32(3, 1, 1),
                                  Vector3(1, 1, 1))
                     .insideGrid);

    // Equal distances to the x and y boundaries: the later axis steps first.
    RayGridTraversal tie(Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 0).direction()), Vector3int32(3, 3, 1),
                         Vector3(1, 1, 1));
    // From the centre of cell (0, 0), the x and y boundaries are both 0.5 away along the diagonal,
    // so the two distances are exactly equal.
    ASSERT_EQ(tie.tMax.x, tie.tMax.y);
    tie.advance();
    EXPECT_EQ(tie.enterAxis, 1);
    EXPECT_EQ(tie.index, Vector3int32(0, 1, 0));
    // After the y step, x is the only boundary still pending at that distance, so it steps next.
    tie.advance();
    EXPECT_EQ(tie.enterAxis, 0);
    EXPECT_EQ(tie.index, Vector3int32(1, 1, 0));
}

TEST(RayGridTraversal, gridOriginCellSizeAndIndexOffset) {
    // With grid origin (10, 20), cells 2 units wide and offset (100, 200, 0), the point (11, 21)
    // is local cell (0, 0). That cell is reported as (100, 200, 0).
    RayGridTraversal walk(Ray(Vector3(11, 21, 0.5f), Vector3(1, 0, 0)), Vector3int32(4, 2, 1), Vector3(2, 2, 1),
                          Vector3(10, 20, 0), Vector3int32(100, 200, 0));
    EXPECT_TRUE(walk.insideCell);
    EXPECT_EQ(walk.index, Vector3int32(100, 200, 0));
    // exitIndex.x is the offset plus the four cells along x: the index one past the last cell.
    EXPECT_EQ(walk.exitIndex.x, 104);
    EXPECT_EQ(walk.ray.origin(), Vector3(11, 21, 0.5f));  // stored as passed
    int cells = 0;
    while (walk.insideGrid) {
        ++cells;
        walk.advance();
    }
    // The ray walks x from 10 to 18, four cells of width 2.
    EXPECT_EQ(cells, 4);
}

TEST(RayGridTraversal, boxEntryTreatsNegativeZeroAsZero) {
    // A 2-unit cube with its centre passed separately to boxEntry.
    const AABox box(Vector3(0, 0, 0), Vector3(2, 2, 2));
    const Vector3 center(1, 1, 1);
    Vector3 location;
    bool inside;
    // The x component is -0.0, whose reciprocal is negative infinity. The test expects it to
    // behave like +0.
    const Ray fromInside(Vector3(1, 1, 1), Vector3(-0.0f, 0, 1));
    EXPECT_TRUE(RayGridTraversal::boxEntry(fromInside, fromInside.inverseDirection(), box, center, 3, location, inside));
    EXPECT_TRUE(inside);
    // When the origin is inside the box, the reported location is the origin itself.
    EXPECT_EQ(location, Vector3(1, 1, 1));

    const Ray fromBelow(Vector3(1, 1, -3), Vector3(-0.0f, 0, 1));
    EXPECT_TRUE(RayGridTraversal::boxEntry(fromBelow, fromBelow.inverseDirection(), box, center, 3, location, inside));
    EXPECT_FALSE(inside);
    // From below, the ray enters through the face z = 0 straight above its x and y.
    EXPECT_EQ(location, Vector3(1, 1, 0));

    // Outside the bounding sphere and moving away.
    const Ray away(Vector3(1, 1, -3), Vector3(0, 0, -1));
    // boxEntry returns false here and clears inside, because the origin is outside and moving
    // away.
    EXPECT_FALSE(RayGridTraversal::boxEntry(away, away.inverseDirection(), box, center, 3, location, inside));
    EXPECT_FALSE(inside);
}
