// Rect2D: corners, borders, intersections and the text form.
#include <Tarrow/math/Rect2D.h>

#include "anyReading.h"

#include <gtest/gtest.h>

using namespace Tarrow;
using namespace TarrowTest;

// Tests Rect2D: the xywh and xyxy constructors, border, intersect, contains, equality and the size
// accessors, then reading from text. Each case table pairs a computed rectangle with its expected
// one. Both equality and isEmpty are compared, so an empty result must equal Rect2D::empty() and
// also report empty. Intersections against the wide rectangle run in both argument orders, and
// edge points are set exactly on or just past a side.
TEST(Rect2D, constructionBorderAndIntersection) {
    struct Case {
        const char* what;
        Rect2D actual;
        Rect2D expected;
    };
    const Rect2D square = Rect2D::xywh(0, 0, 4, 4);
    const Case cases[] = {
        {"negative width flips", Rect2D::xywh(10, 10, -4, 5), Rect2D::xyxy(6, 10, 10, 15)},
        {"xyxy sorts", Rect2D::xyxy(5, 1, 2, 7), Rect2D::xywh(2, 1, 3, 6)},
        {"border shrinks", Rect2D::xywh(0, 0, 10, 6).border(1), Rect2D::xyxy(1, 1, 9, 5)},
        {"border grows", square.border(-1), Rect2D::xyxy(-1, -1, 5, 5)},
        {"border past the centre", square.border(3), Rect2D::xyxy(1, 1, 3, 3)},
        {"border of empty", Rect2D::empty().border(2), Rect2D::empty()},
        {"overlap", square.intersect(Rect2D::xywh(2, 2, 4, 4)), Rect2D::xyxy(2, 2, 4, 4)},
        {"inside", square.intersect(Rect2D::xywh(1, 1, 1, 1)), Rect2D::xywh(1, 1, 1, 1)},
        {"touching", square.intersect(Rect2D::xywh(4, 0, 4, 4)), Rect2D::empty()},
        {"apart", square.intersect(Rect2D::xywh(0, 9, 4, 4)), Rect2D::empty()},
        {"with empty", square.intersect(Rect2D::empty()), Rect2D::empty()},
        {"empty with", Rect2D::empty().intersect(square), Rect2D::empty()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
        EXPECT_EQ(c.actual.isEmpty(), c.expected.isEmpty()) << c.what;
    }
    EXPECT_EQ(Rect2D::xywh(10, 10, -4, 5).min(), Vector2(6, 10));

    // Touching on any side is no overlap; a sliver past that side is, clipped on that side. Both
    // orders of the two rectangles agree.
    const Rect2D wide = Rect2D::xywh(10, 20, 6, 4);
    const Case sides[] = {
        {"touching right", Rect2D::xywh(16, 20, 3, 4), Rect2D::empty()},
        {"over right", Rect2D::xywh(15, 21, 3, 1), Rect2D::xyxy(15, 21, 16, 22)},
        {"touching left", Rect2D::xywh(7, 20, 3, 4), Rect2D::empty()},
        {"over left", Rect2D::xywh(7, 22, 4, 5), Rect2D::xyxy(10, 22, 11, 24)},
        {"touching top", Rect2D::xywh(10, 17, 6, 3), Rect2D::empty()},
        {"over top", Rect2D::xywh(12, 17, 1, 4), Rect2D::xyxy(12, 20, 13, 21)},
        {"touching bottom", Rect2D::xywh(10, 24, 6, 2), Rect2D::empty()},
        {"over bottom", Rect2D::xywh(9, 23, 20, 5), Rect2D::xyxy(10, 23, 16, 24)},
        {"touching a corner", Rect2D::xywh(16, 24, 1, 1), Rect2D::empty()},
        {"around", Rect2D::xywh(0, 0, 30, 30), wide},
    };
    for (const Case& c : sides) {
        EXPECT_EQ(wide.intersect(c.actual), c.expected) << c.what;
        EXPECT_EQ(c.actual.intersect(wide), c.expected) << c.what << ", other order";
        EXPECT_EQ(wide.intersect(c.actual).isEmpty(), c.expected.isEmpty()) << c.what;
    }
    // A point on any edge is inside; a little past it is not.
    const Vector2 onEdges[] = {Vector2(10, 22), Vector2(16, 22), Vector2(13, 20), Vector2(13, 24), Vector2(16, 24)};
    // Each point is 0.01 past one side.
    const Vector2 pastEdges[] = {Vector2(9.99f, 22), Vector2(16.01f, 22), Vector2(13, 19.99f), Vector2(13, 24.01f)};
    for (const Vector2& p : onEdges) {
        EXPECT_TRUE(wide.contains(p)) << p.x << ", " << p.y;
    }
    for (const Vector2& p : pastEdges) {
        EXPECT_FALSE(wide.contains(p)) << p.x << ", " << p.y;
    }
    // The empty rectangle contains no point, not even the origin.
    EXPECT_FALSE(Rect2D::empty().contains(Vector2(0, 0)));
    // Only an empty rectangle equals the empty rectangle.
    EXPECT_NE(wide, Rect2D::empty());
    EXPECT_NE(Rect2D::empty(), wide);
    // A default-constructed rectangle equals the empty one.
    EXPECT_EQ(Rect2D::empty(), Rect2D());
    // xywh(1, 2, 3, 4) spans x 1..4 and y 2..6. A border of 1 gives 2..3 and 3..5.
    EXPECT_EQ(Rect2D::xywh(1, 2, 3, 4).border(1), Rect2D::xyxy(2, 3, 3, 5)) << "each side moves by the border";
    EXPECT_EQ(Rect2D::xywh(1, 2, 3, 4).width(), 3.0f);
    EXPECT_EQ(Rect2D::xywh(1, 2, 3, 4).height(), 4.0f);
    EXPECT_EQ(Rect2D::empty().width(), 0.0f);
    EXPECT_EQ(Rect2D::empty().height(), 0.0f);
    EXPECT_EQ(Rect2D::empty().extent(), Vector2(0, 0));
    EXPECT_TRUE(Rect2D().isEmpty());
    EXPECT_EQ(Rect2D::xywh(1, 2, 3, 4).extent(), Vector2(3, 4));
    // A zero-size rectangle at a point is not empty, so it differs from Rect2D::empty().
    EXPECT_FALSE(Rect2D::xywh(1, 2, 0, 0).isEmpty());
}

TEST(Rect2D, textForms) {
    // The text form xywh(1, 2, 3, 4) reads as corners 1, 2 and 4, 6.
    EXPECT_EQ(readFromText<Rect2D>("Rect2D::xywh(1, 2, 3, 4)"), Rect2D::xyxy(1, 2, 4, 6));
    EXPECT_EQ(readFromText<Rect2D>("Rect2D::xyxy(5, 6, 1, 2)"), Rect2D::xyxy(1, 2, 5, 6));
    // The AABox2D::empty() name is accepted as well.
    EXPECT_TRUE(readFromText<Rect2D>("AABox2D::empty()").isEmpty());
    // Arguments after empty are accepted and the result is still empty.
    EXPECT_TRUE(readFromText<Rect2D>("Rect2D::empty(1, 2)").isEmpty());

    // Each read error is expected as contentsOf for the offending name followed by the message.
    // Rect2D alone, with no xyxy or xywh, is rejected.
    EXPECT_EQ(readErrorFromText<Rect2D>("Rect2D(1, 2, 3, 4)"), contentsOf("Rect2D") + "Name must be Rect2D::xyxy or Rect2D::xywh");
    // Name matching is case-sensitive.
    EXPECT_EQ(readErrorFromText<Rect2D>("Rect2D::XYWH(1, 2, 3, 4)"),
              contentsOf("Rect2D::XYWH") + "Name must be Rect2D::xyxy or Rect2D::xywh");
    EXPECT_EQ(readErrorFromText<Rect2D>("Rect2D::xywh(1, 2, 3)"), contentsOf("Rect2D::xywh") + "Size must be 4");
    // A braced field list is rejected because the value must be an array.
    EXPECT_EQ(readErrorFromText<Rect2D>("Rect2D::xywh { x = 1 }"), contentsOf("Rect2D::xywh") + "Must have type ARRAY");
    // A string element is reported as a parse error, without the contentsOf prefix.
    EXPECT_EQ(readErrorFromText<Rect2D>("Rect2D::xyxy(1, 2, 3, \"4\")"), "Parse error: Must have type NUMBER");
}
