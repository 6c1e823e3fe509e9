// SmallArray: elements move from the inline slots to the overflow array without losing order.
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/stringUtils.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace Tarrow;

namespace {

// Runs one inline capacity N through the whole life of the array: appending past the inline slots,
// indexed reads, contains, copy-assignment, popping back to empty, and clearing then refilling.
// With N = 2, total is 7, so elements "0" to "6" are stored and "2" to "6" sit beyond the inline
// slots.
template <int N>
void checkAcrossTheInlineBoundary() {
    SmallArray<std::string, N> array;
    const int total = N + 5;
    for (int i = 0; i < total; ++i) {
        array.append(format("%d", i));
        ASSERT_EQ(array.size(), i + 1);
    }
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(array[i], format("%d", i)) << "N = " << N;
    }
    // The element "N" is the first one past the inline slots, so a true result shows that contains
    // also looks in the overflow.
    EXPECT_TRUE(array.contains(format("%d", N)));
    EXPECT_FALSE(array.contains("absent"));

    SmallArray<std::string, N> copy;
    // The copy already holds "old", so a size of exactly total after assignment shows the
    // assignment replaced the old content instead of adding to it.
    copy.append("old");
    copy = array;
    ASSERT_EQ(copy.size(), total);
    EXPECT_EQ(copy.last(), format("%d", total - 1));

    // Pops run from the last element to the first, so they cross the inline boundary going down.
    for (int i = total - 1; i >= 0; --i) {
        EXPECT_EQ(array.pop(), format("%d", i)) << "N = " << N;
    }
    EXPECT_TRUE(array.empty());
    array.append("again");
    EXPECT_EQ(array[0], "again");

    // Cleared after spilling, the array spills again with none of its old overflow left over.
    copy.clear();
    EXPECT_TRUE(copy.empty());
    // N + 1 appends, so index N is the first element that must spill again after the clear.
    for (int i = 0; i <= N; ++i) {
        copy.append(format("new %d", i));
    }
    EXPECT_EQ(copy[N], format("new %d", N)) << "N = " << N;
    // std::as_const calls the const overload of last, which the earlier last() call on a non-const
    // copy does not reach.
    EXPECT_EQ(std::as_const(copy).last(), format("new %d", N));
}

} // namespace

TEST(SmallArray, keepsOrderAcrossTheInlineBoundary) {
    checkAcrossTheInlineBoundary<1>();
    checkAcrossTheInlineBoundary<2>();
    checkAcrossTheInlineBoundary<4>();
    checkAcrossTheInlineBoundary<8>();
}

TEST(SmallArray, appendingItsOwnOverflowElement) {
    SmallArray<std::string, 2> array;
    for (int i = 0; i < 3; ++i) {
        array.append(format("a heap-sized string, element %d", i));
    }
    // With two inline slots, array[2] is the only overflow element. Each argument here refers into
    // the array's own storage, and the expectations require the appended copies to equal their
    // sources.
    array.append(array[2]);
    array.append(array[0]);
    EXPECT_EQ(array[3], array[2]);
    EXPECT_EQ(array[4], array[0]);
}
