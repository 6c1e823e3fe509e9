// AABox and Box: merging, corners and faces, containment, random points, text forms and frame transforms.
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Sphere.h>

#include "anyReading.h"

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace Tarrow;
using namespace TarrowTest;

// The first merged point sets both low and high to that point; after that each merge widens the
// box one coordinate at a time. For example, (1,2,3) followed by (-1,5,NaN) gives low (-1,2,3) and
// high (1,5,3).
TEST(AABox, mergeGrowsFromEmpty) {
    AABox box;
    EXPECT_TRUE(box.isEmpty());
    box.merge(Vector3(1, 2, 3));
    EXPECT_EQ(box.low(), Vector3(1, 2, 3));
    EXPECT_EQ(box.high(), Vector3(1, 2, 3));
    box.merge(Vector3(-1, 5, quietNaN));  // a NaN coordinate leaves that coordinate alone
    EXPECT_EQ(box.low(), Vector3(-1, 2, 3));
    EXPECT_EQ(box.high(), Vector3(1, 5, 3));
    const AABox before = box;
    // Merging AABox::empty() into a non-empty box leaves it unchanged, and so does merging a box
    // into a default-constructed one; either way the result is exactly the non-empty operand.
    box.merge(AABox::empty());
    EXPECT_EQ(box, before);
    AABox empty;
    empty.merge(before);
    EXPECT_EQ(empty, before);
    // (-1,2,3)-(1,5,3) merged with (0,0,0)-(2,2,2) takes the componentwise min and max, giving low
    // (-1,0,0) and high (2,5,3).
    box.merge(AABox(Vector3(0, 0, 0), Vector3(2, 2, 2)));
    EXPECT_EQ(box, AABox(Vector3(-1, 0, 0), Vector3(2, 5, 3)));
    // The merged Box spans (10,0,0)-(11,1,1), so it raises only the x of high, to 11; y = 5 and z
    // = 3 already cover it.
    box.merge(Box(Vector3(10, 0, 0), Vector3(11, 1, 1)));
    EXPECT_EQ(box.high(), Vector3(11, 5, 3));
}

// AABox corners 0-3 lie on the high-z face and 4-7 on the low-z face. Each ring runs (low x, low
// y), (high x, low y), (high x, high y), (low x, high y).
TEST(AABox, cornersAndBoundingSphere) {
    const AABox unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const Vector3 expected[8] = {Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 1, 1), Vector3(0, 1, 1),
                                 Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(unit.corner(i), expected[i]) << i;
    }
    // Indices outside 0..7 (here 8, and -1 further down) return the zero vector.
    EXPECT_EQ(unit.corner(8), Vector3::zero());
    // Every coordinate different, so no corner can borrow another axis's value.
    const AABox placed(Vector3(1, 2, 3), Vector3(4, 6, 8));
    const Vector3 placedCorners[8] = {Vector3(1, 2, 8), Vector3(4, 2, 8), Vector3(4, 6, 8), Vector3(1, 6, 8),
                                      Vector3(1, 2, 3), Vector3(4, 2, 3), Vector3(4, 6, 3), Vector3(1, 6, 3)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(placed.corner(i), placedCorners[i]) << i;
    }
    EXPECT_EQ(unit.corner(-1), Vector3::zero());

    // For (0,0,0)-(2,4,4) the centre is the midpoint (1,2,2) and the radius is half the diagonal:
    // sqrt(4 + 16 + 16) / 2 = 6 / 2 = 3.
    const Sphere sphere = AABox(Vector3(0, 0, 0), Vector3(2, 4, 4)).boundingSphere();
    EXPECT_EQ(sphere.center, Vector3(1, 2, 2));
    EXPECT_EQ(sphere.radius, 3.0f);
    // An empty box gives radius 0, while AABox::inf reaches from -inf to +inf on every axis.
    EXPECT_EQ(AABox::empty().boundingSphere().radius, 0.0f);
    EXPECT_EQ(AABox::inf().low(), -Vector3::inf());
    EXPECT_EQ(AABox::inf().high(), Vector3::inf());
}

// The two corners may be given in either order: corner 0 is the componentwise minimum and corner 7
// the maximum. Bit 0 of the index selects high x, bit 1 high y and bit 2 high z, as corners 1, 2
// and 4 show.
TEST(Box, cornersAreaVolumeAndFaces) {
    const Box box(Vector3(1, 2, 3), Vector3(0, 0, 0));
    EXPECT_EQ(box.corner(0), Vector3(0, 0, 0));
    EXPECT_EQ(box.corner(7), Vector3(1, 2, 3));
    EXPECT_EQ(box.corner(1), Vector3(1, 0, 0));
    EXPECT_EQ(box.corner(2), Vector3(0, 2, 0));
    EXPECT_EQ(box.corner(4), Vector3(0, 0, 3));
    // The out-of-range index 12 yields the same point as corner 7.
    EXPECT_EQ(box.corner(12), box.corner(7));
    // With edges 1, 2 and 3: area = 2(1·2 + 2·3 + 1·3) = 22, volume = 1·2·3 = 6, and the centre is
    // halfway along each edge.
    EXPECT_EQ(box.area(), 22.0f);
    EXPECT_EQ(box.volume(), 6.0f);
    EXPECT_EQ(box.center(), Vector3(0.5f, 1, 1.5f));

    // Every face winds counter-clockwise from outside, also after a rotation.
    const Box rotated(Vector3(0, 0, 0), Vector3(1, 2, 3), CoordinateFrame::fromXYZYPRRadians(1, 2, 3, 0.4f, 0.3f, 0.2f));
    for (const Box* b : {&box, &rotated}) {
        for (int face = 0; face < 6; ++face) {
            Vector3 c0, c1, c2, c3;
            b->faceCorners(face, c0, c1, c2, c3);
            // The vector from the box centre to the face centroid points outward from that face.
            const Vector3 outward = (c0 + c1 + c2 + c3) * 0.25f - b->center();
            // A positive dot of the corner normal (c1-c0)×(c2-c0) with the outward vector means
            // the four corners run counter-clockwise when seen from outside.
            EXPECT_GT((c1 - c0).cross(c2 - c0).dot(outward), 0.0f) << face;
            // The triple product with the fourth corner is zero only when all four corners share
            // one plane.
            EXPECT_NEAR((c1 - c0).cross(c2 - c0).dot(c3 - c0), 0.0f, 1e-4f) << face;  // planar
        }
    }
    // The face table, corner by corner.
    const int faceTable[6][4] = {{0, 2, 3, 1}, {1, 3, 7, 5}, {6, 4, 5, 7}, {3, 2, 6, 7}, {2, 0, 4, 6}, {1, 5, 4, 0}};
    for (int face = 0; face < 6; ++face) {
        Vector3 c[4];
        rotated.faceCorners(face, c[0], c[1], c[2], c[3]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c[k], rotated.corner(faceTable[face][k])) << face << ", " << k;
        }
    }
    // Face index 6 is outside 0..5; the first output must keep its prior value (9,9,9).
    Vector3 untouched(9, 9, 9);
    Vector3 a = untouched, b = untouched, c = untouched, d = untouched;
    box.faceCorners(6, a, b, c, d);
    EXPECT_EQ(a, untouched);

    // For a box with no rotation, bounds() is the axis-aligned box between its minimum and maximum
    // corners.
    AABox bounds;
    box.bounds(bounds);
    EXPECT_EQ(bounds, AABox(Vector3(0, 0, 0), Vector3(1, 2, 3)));
}

TEST(Box, infiniteBoxesAndContainment) {
    const Box infinite(AABox::inf());
    // The centre comes out as zero; the midpoint of -inf and +inf would otherwise be NaN.
    EXPECT_EQ(infinite.center(), Vector3::zero());
    EXPECT_EQ(infinite.volume(), infinity);
    EXPECT_TRUE(infinite.isInfinite());

    // Corners and faces are inside; exactly so for an axis-aligned box.
    const Box aligned(Vector3(-1, 0, 2), Vector3(3, 1, 4));
    // Every corner counts as inside, so containment includes the boundary.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(aligned.contains(aligned.corner(i))) << i;
    }
    // x = 3 lies exactly on the high-x face and counts as inside; x = 3.001 is outside.
    EXPECT_TRUE(aligned.contains(Vector3(3, 0.5f, 3)));
    EXPECT_FALSE(aligned.contains(Vector3(3.001f, 0.5f, 3)));
    // Touching each of the six faces is inside, a little beyond it is not: for the oriented box
    // and for the axis-aligned one alike.
    const AABox bounds(Vector3(-1, 0, 2), Vector3(3, 1, 4));
    // For each axis, start from the centre (1, 0.5, 3) and move onto the low face (side 0) or the
    // high face (side 1). The point beyond is then pushed 0.001 further outward along that axis.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            Vector3 onFace = bounds.center();
            onFace[axis] = side == 0 ? bounds.low()[axis] : bounds.high()[axis];
            Vector3 beyond = onFace;
            beyond[axis] += side == 0 ? -0.001f : 0.001f;
            EXPECT_TRUE(aligned.contains(onFace)) << axis << ", " << side;
            EXPECT_FALSE(aligned.contains(beyond)) << axis << ", " << side;
            EXPECT_TRUE(bounds.contains(onFace)) << axis << ", " << side;
            EXPECT_FALSE(bounds.contains(beyond)) << axis << ", " << side;
        }
    }

    // A rotated box, up to rounding: just inside each corner is in, just outside is out.
    const Box rotated(Vector3(-1, -1, -1), Vector3(1, 1, 1),
                      CoordinateFrame(Matrix3::fromAxisAngle(Vector3(1, 1, 0), 0.7f), Vector3(5, 0, 0)));
    // For each corner, the centre-to-corner vector is scaled by 0.999 (just inside) and by 1.01
    // (just outside). The rotation of 0.7 radians about (1,1,0) tilts every face off the world
    // axes.
    for (int i = 0; i < 8; ++i) {
        const Vector3 outward = rotated.corner(i) - rotated.center();
        EXPECT_TRUE(rotated.contains(rotated.center() + outward * 0.999f)) << i;
        EXPECT_FALSE(rotated.contains(rotated.center() + outward * 1.01f)) << i;
    }
    EXPECT_TRUE(rotated.contains(rotated.center()));
    // The frame moves the centre to (5,0,0). With half-edges of 1, no inside point is farther than
    // sqrt(3) from the centre, so the origin, 5 away, is out.
    EXPECT_FALSE(rotated.contains(Vector3(0, 0, 0)));
    // Three zero edges: the adjugate of the zero matrix is zero, so every point counts as inside.
    EXPECT_TRUE(Box().contains(Vector3(100, 0, 0)));
}

TEST(Box, randomPointsCoverEveryFaceInProportion) {
    std::srand(12345);
    const Box cube(Vector3(0, 0, 0), Vector3(1, 1, 1));
    int facesHit[6] = {0, 0, 0, 0, 0, 0};  // -x, +x, -y, +y, -z, +z
    const int count = 6000;
    for (int i = 0; i < count; ++i) {
        Vector3 point, normal;
        cube.randomSurfacePoint(point, normal);
        // The normal must be a unit vector along one axis. The point must lie on the matching cube
        // face: x, y or z equal to 1 for a positive normal, 0 for a negative one.
        const int axis = normal.primaryAxis();
        ASSERT_NEAR(std::fabs(normal[axis]), 1.0f, 1e-6f);
        const bool positive = normal[axis] > 0.0f;
        EXPECT_NEAR(point[axis], positive ? 1.0f : 0.0f, 1e-6f);
        EXPECT_TRUE(cube.contains(point));
        // The slot is axis * 2, plus 1 for the positive side.
        ++facesHit[axis * 2 + (positive ? 1 : 0)];
        EXPECT_TRUE(cube.contains(cube.randomInteriorPoint()));
    }
    // Interior points fill the box along each of its (different) edges.
    const Box brick(Vector3(1, 2, 3), Vector3(2, 4, 6));
    Vector3 lowest = Vector3::inf();
    Vector3 highest = -Vector3::inf();
    for (int i = 0; i < 2000; ++i) {
        const Vector3 point = brick.randomInteriorPoint();
        EXPECT_TRUE(brick.contains(point));
        // Running componentwise min and max. After 2000 samples each should come within 0.05 of
        // the brick's low and high faces.
        lowest = lowest.min(point);
        highest = highest.max(point);
    }
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(lowest[axis], Vector3(1, 2, 3)[axis], 0.05f) << axis;
        EXPECT_NEAR(highest[axis], Vector3(2, 4, 6)[axis], 0.05f) << axis;
    }
    // Surface points of a box with three different edges: a unit normal, the point on that face, and
    // each pair of faces chosen in proportion to its own area (x faces 2 x 3, y faces 1 x 3, z faces
    // 1 x 2), which a cube cannot tell apart.
    int brickAxisHits[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        Vector3 point, normal;
        brick.randomSurfacePoint(point, normal);
        EXPECT_NEAR(normal.length(), 1.0f, 1e-6f);
        const int axis = normal.primaryAxis();
        // The coordinate along the normal's axis must equal that axis's high bound when the normal
        // is positive, and its low bound otherwise.
        EXPECT_NEAR(point[axis], normal[axis] > 0.0f ? Vector3(2, 4, 6)[axis] : Vector3(1, 2, 3)[axis], 1e-5f);
        // On the surface up to rounding (the i386 build's x87 carries more bits than the corners).
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(point[a], Vector3(1, 2, 3)[a] - 1e-5f) << a;
            EXPECT_LE(point[a], Vector3(2, 4, 6)[a] + 1e-5f) << a;
        }
        ++brickAxisHits[axis];
    }
    // Each pair's area divided by the half-surface 6 + 3 + 2 = 11 gives its share, checked to
    // within 0.03.
    const double brickAreaShare[3] = {6.0 / 11.0, 3.0 / 11.0, 2.0 / 11.0};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(double(brickAxisHits[axis]) / count, brickAreaShare[axis], 0.03) << axis;
    }
    // On the cube each face pair should take about a third of the 6000 hits. Each single face must
    // get more than 600, so both sides of every axis are drawn.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(double(facesHit[axis * 2] + facesHit[axis * 2 + 1]) / count, 1.0 / 3.0, 0.03) << axis;
        EXPECT_GT(facesHit[axis * 2], count / 10);
        EXPECT_GT(facesHit[axis * 2 + 1], count / 10);
    }
}

TEST(Box, textFormsRoundTrip) {
    // An unrotated box is written in the AABox form with two corner vectors.
    const Box aligned(Vector3(0, 0, 0), Vector3(1, 2, 4));
    const Any written = aligned.toAny();
    EXPECT_EQ(written.name(), "AABox");
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(Vector3(written[0]), Vector3(0, 0, 0));
    EXPECT_EQ(Vector3(written[1]), Vector3(1, 2, 4));

    // A box whose two corners coincide is written as AABox with a single point and reads back to
    // that point.
    const Box point(Vector3(1, 2, 3), Vector3(1, 2, 3));
    EXPECT_EQ(point.toAny().name(), "AABox");
    EXPECT_EQ(point.toAny().size(), 1);
    EXPECT_EQ(Box(point.toAny()).corner(0), Vector3(1, 2, 3));

    // A rotated box is written as Box with three elements. Its corners are compared fuzzily after
    // the text round trip, because the frame goes through degrees.
    const Box rotated(Vector3(-1, 0, 2), Vector3(3, 1, 5), CoordinateFrame::fromXYZYPRDegrees(7, 8, 9, 30, 10, -20));
    const Any rotatedAny = rotated.toAny();
    EXPECT_EQ(rotatedAny.name(), "Box");
    EXPECT_EQ(rotatedAny.size(), 3);
    const Box back = readFromText<Box>(rotatedAny.unparse());
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(back.corner(i).fuzzyEq(rotated.corner(i))) << i;
    }

    // The tokenizer reads inf as a number, so this name is built in code.
    Any infiniteAny(Any::ARRAY, "Box::inf");
    // The two appended elements still read as the infinite box, which writes back under the same
    // name with no elements.
    infiniteAny.append(1, 2);
    const Box infinite(infiniteAny);
    EXPECT_TRUE(infinite.isInfinite());
    EXPECT_EQ(infinite.center(), Vector3::zero());
    EXPECT_EQ(infinite.toAny().name(), "Box::inf");
    EXPECT_EQ(infinite.toAny().size(), 0);

    // Point3 reads as a zero-volume box. Box(Point3, Vector3) reorders its corners so that corner
    // 0 is (1,2,3). A one-vector AABox is a point, and the unit cube moved by (10,0,0) has centre
    // (10.5, 0.5, 0.5).
    EXPECT_EQ(readFromText<Box>("Point3(1, 2, 3)").volume(), 0.0f);
    EXPECT_EQ(readFromText<Box>("Box(Point3(4, 5, 6), Vector3(1, 2, 3))").corner(0), Vector3(1, 2, 3));
    EXPECT_EQ(readFromText<Box>("AABox(Vector3(1, 2, 3))").corner(7), Vector3(1, 2, 3));
    EXPECT_EQ(readFromText<Box>("Box(Vector3(0, 0, 0), Vector3(1, 1, 1), CFrame::fromXYZYPRDegrees(10, 0, 0))").center(),
              Vector3(10.5f, 0.5f, 0.5f));

    // Each error message is the item's contents followed by the rule that failed. The
    // three-element form is accepted only under the name Box.
    EXPECT_EQ(readErrorFromText<Box>("Sphere(1, 2)"), contentsOf("Sphere") + "Name must be Box, AABox, or Point3");
    EXPECT_EQ(readErrorFromText<Box>("Box()"), contentsOf("Box") + "Size must be 3");
    EXPECT_EQ(readErrorFromText<Box>("AABox(Vector3(0, 0, 0), Vector3(1, 1, 1), CFrame::fromXYZYPRDegrees(0, 0, 0))"),
              contentsOf("AABox") + "Name must be Box");

    // Empty and infinite AABoxes have named text forms of their own.
    const AABox empty;
    EXPECT_EQ(empty.toAny().name(), "AABox::empty");
    EXPECT_EQ(AABox::inf().toAny().name(), "AABox::inf");
}

TEST(Box, frameTransforms) {
    const CoordinateFrame frame = CoordinateFrame::fromXYZYPRRadians(1, 2, 3, 0.5f, -0.4f, 0.3f);
    const Box box(Vector3(-1, 0, 0), Vector3(1, 2, 0.5f));
    // Moving a Box by a frame must move each corner exactly as pointToWorldSpace does, and the
    // volume must not change.
    const Box moved = frame.toWorldSpace(box);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(moved.corner(i).fuzzyEq(frame.pointToWorldSpace(box.corner(i)))) << i;
    }
    EXPECT_EQ(moved.volume(), box.volume());
    const Box back = frame.toObjectSpace(moved);
    EXPECT_TRUE(back.corner(5).fuzzyEq(box.corner(5)));

    // The infinite box stays centred at zero rather than taking on the frame's translation.
    const Box infinite(AABox::inf());
    EXPECT_EQ(frame.toWorldSpace(infinite).center(), infinite.center());

    AABox result;
    // In the AABox overload, AABox::inf stays infinite, a single infinite extent (here y) makes
    // the whole result infinite, and an empty box stays empty.
    frame.toWorldSpace(AABox::inf(), result);
    EXPECT_EQ(result, AABox::inf());
    frame.toWorldSpace(AABox(Vector3(0, 0, 0), Vector3(1, infinity, 1)), result);
    EXPECT_EQ(result, AABox::inf());
    frame.toWorldSpace(AABox::empty(), result);
    EXPECT_TRUE(result.isEmpty());
    const AABox aligned(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // For a finite box, the result must contain every transformed corner after it is pulled 1e-5
    // of its offset toward the centre, which absorbs rounding at the boundary.
    frame.toWorldSpace(aligned, result);
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner = frame.pointToWorldSpace(aligned.corner(i));
        EXPECT_TRUE(result.contains(corner + (corner - result.center()) * -1e-5f)) << i;
    }
    // The one-argument form returns a Box. Under the Box numbering, its corner 2 is the image of
    // the object-space point (0,1,0).
    EXPECT_TRUE(frame.toWorldSpace(aligned).corner(2).fuzzyEq(frame.pointToWorldSpace(Vector3(0, 1, 0))));
}
