// Queue: ring growth to capacity × 3 + 20 and first-in first-out order across the wrap-around.
#include <Tarrow/core/Queue.h>
#include <Tarrow/core/stringUtils.h>

#include <gtest/gtest.h>

#include <string>

using namespace Tarrow;

namespace {

// format builds the text, so each index gives a distinct string that can be compared after it
// comes out of the queue.
std::string item(int i) {
    // Long enough to live on the heap, so a lost or doubled element shows under the sanitizers.
    return format("queued item number %d with a long tail of text", i);
}

} // namespace

// Capacity goes 0 → 20 on the first push (0×3+20), then 20 → 80 on the 21st push (20×3+20). After
// 10 pops and 65 pushes there are 76 elements, which still fit in 80. Five more make 81, so
// capacity grows to 80×3+20 = 260.
TEST(Queue, growsByTheRingRuleAndKeepsOrderAcrossTheWrap) {
    Queue<std::string> queue;
    EXPECT_EQ(queue.capacity(), 0);
    queue.pushBack(item(0));
    EXPECT_EQ(queue.capacity(), 20);
    for (int i = 1; i < 21; ++i) {
        queue.pushBack(item(i));
    }
    EXPECT_EQ(queue.capacity(), 80);
    EXPECT_EQ(queue.size(), 21);

    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(queue.popFront(), item(i));
    }
    for (int i = 21; i < 86; ++i) {
        queue.pushBack(item(i));
    }
    EXPECT_EQ(queue.capacity(), 80) << "76 elements fit after the wrap";
    EXPECT_EQ(queue.size(), 76);
    // Indexing counts from the front, so queue[i] is item(10 + i) even though storage has wrapped.
    for (int i = 0; i < queue.size(); ++i) {
        EXPECT_EQ(queue[i], item(10 + i));
    }
    EXPECT_EQ(queue.front(), item(10));
    EXPECT_EQ(queue.last(), item(85));

    // Growing while wrapped repacks oldest first.
    for (int i = 86; i < 91; ++i) {
        queue.pushBack(item(i));
    }
    EXPECT_EQ(queue.capacity(), 260);
    for (int i = 10; i < 91; ++i) {
        EXPECT_EQ(queue.popFront(), item(i));
    }
    EXPECT_TRUE(queue.empty());
}

// When the queue is full, queue[3] refers into storage that growth will replace, so the value must
// survive the move to the new ring.
TEST(Queue, pushingItsOwnElementWhenFullCopiesItFirst) {
    Queue<std::string> queue;
    for (int i = 0; i < 20; ++i) {
        queue.pushBack(item(i));
    }
    ASSERT_EQ(queue.size(), queue.capacity());
    queue.pushBack(queue[3]);
    EXPECT_EQ(queue.last(), item(3));
}

// Thirty pushes grow capacity to 80; 25 pops leave items 25 to 29. clear(false) keeps the ring,
// clear() with no argument frees it, and assigning from the drained copy empties the queue.
TEST(Queue, copiesAndClear) {
    Queue<std::string> queue;
    for (int i = 0; i < 30; ++i) {
        queue.pushBack(item(i));
    }
    for (int i = 0; i < 25; ++i) {
        queue.popFront();
    }
    Queue<std::string> copy(queue);
    queue.clear(false);
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.capacity(), 80) << "the ring is kept without freeStorage";
    ASSERT_EQ(copy.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(copy.popFront(), item(25 + i));
    }
    queue.pushBack(item(1));
    queue = copy;
    EXPECT_TRUE(queue.empty());
    queue.clear();
    EXPECT_EQ(queue.capacity(), 0);
}
