// Large-page hints: they name only whole large pages inside the block and leave its bytes alone.
#include <Tarrow/platform/memoryPages.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Tarrow;

TEST(memoryPages, hintsNameOnlyWholeLargePagesInsideTheBlock) {
    constexpr size_t large = platform::largePageSize;
    const size_t total = 12 * large;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    ASSERT_NE(block, nullptr);
    // Multiplying by 13 and truncating to a byte makes neighbouring bytes differ, so any byte that
    // a hint zeroed or replaced would show in the final check.
    for (size_t i = 0; i < total; ++i) {
        block[i] = static_cast<unsigned char>(i * 13);
    }

    const struct {
        size_t offset;
        size_t bytes;
        bool named;
    } cases[] = {{0, total, true},          {1, 10 * large + 5, true}, {large / 2, 4 * large, true},
                 {3, 4 * large - 1, false}, {0, 2 * large, false},     {0, 0, false}};
    for (const auto& c : cases) {
        const platform::LargePages named = platform::adviseFilledSoon(block + c.offset, c.bytes);
        EXPECT_EQ(named.bytes > 0, c.named) << c.offset << " + " << c.bytes;
        EXPECT_EQ(named.first != nullptr, c.named);
        if (c.named) {
            const auto first = reinterpret_cast<uintptr_t>(named.first);
            const auto blockFirst = reinterpret_cast<uintptr_t>(block + c.offset);
            // A named range starts on a large-page boundary and covers whole pages.
            EXPECT_EQ(first % large, 0u);
            EXPECT_EQ(named.bytes % large, 0u);
            // The named range never reaches outside the block passed in.
            EXPECT_GE(first, blockFirst) << c.offset << " + " << c.bytes;
            EXPECT_LE(first + named.bytes, blockFirst + c.bytes) << c.offset << " + " << c.bytes;
            // At most the partial large pages at the two ends are left out.
            EXPECT_GE(named.bytes + 2 * large, c.bytes) << c.offset << " + " << c.bytes;
        }
    }
    // A null block is named nothing, whatever its length.
    EXPECT_EQ(platform::adviseFilledSoon(nullptr, total).bytes, 0u);

    // Hints must not change contents: every byte still holds its pattern value.
    for (size_t i = 0; i < total; ++i) {
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 13)) << i;
    }
    std::free(block);
}
