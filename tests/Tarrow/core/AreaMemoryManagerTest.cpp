// The arena: buffers of the size hint or of the request, nothing freed until the arena dies.
#include <Tarrow/core/AreaMemoryManager.h>
#include <Tarrow/core/Table.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace Tarrow;

// Checks the arena memory manager. Requests are bump-allocated inside the newest buffer. A request
// that does not fit opens a new buffer of the size hint, or of exactly the request when it is
// larger. Free gives nothing back. Every block is pointer-aligned, and a Table whose manager is
// the arena stays readable while the arena lives.
TEST(AreaMemoryManager, fillsBuffersOfTheHintAndOversizedOnesExactly) {
    auto arena = AreaMemoryManager::create(1000);
    EXPECT_FALSE(arena->isThreadsafe());
    EXPECT_EQ(arena->bufferCount(), 0);

    auto* first = static_cast<unsigned char*>(arena->alloc(600));
    auto* second = static_cast<unsigned char*>(arena->alloc(600));
    // The first 600 bytes leave 400 of buffer 0, too few for the second 600, so a second buffer of
    // the hint is opened.
    EXPECT_EQ(arena->bufferCount(), 2) << "600 + 600 does not fit in 1000";
    // 400 bytes fit exactly in what buffer 1 has left, so no third buffer is needed.
    auto* third = static_cast<unsigned char*>(arena->alloc(400));
    EXPECT_EQ(arena->bufferCount(), 2);
    EXPECT_EQ(third, second + 600) << "bump allocation in the newest buffer";

    // 5000 is larger than the hint of 1000, so it gets a buffer of exactly its own size.
    arena->alloc(5000);
    ASSERT_EQ(arena->bufferCount(), 3);
    EXPECT_EQ(arena->bufferSize(2), 5000u);
    EXPECT_EQ(arena->bufferSize(0), 1000u);

    arena->free(first);
    EXPECT_EQ(arena->bufferUsed(0), 600u) << "free gives nothing back";
    // Writing the whole extent of the freed block and of buffer 1 shows that the memory stays
    // usable after free.
    std::memset(first, 1, 600);
    std::memset(second, 2, 1000);
}

TEST(AreaMemoryManager, keepsEveryBlockPointerAligned) {
    auto arena = AreaMemoryManager::create(256);
    for (size_t bytes : {3u, 1u, 17u, 8u, 5u}) {
        void* block = arena->alloc(bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % sizeof(void*), 0u) << bytes;
    }
}

TEST(AreaMemoryManager, servesATableUntilTheArenaGoes) {
    auto arena = AreaMemoryManager::create(4096);
    {
        Table<int, int> table;
        table.clearAndSetMemoryManager(arena);
        for (int key = 0; key < 1000; ++key) {
            table.set(key, key * key);
        }
        for (int key = 0; key < 1000; ++key) {
            ASSERT_EQ(table.get(key), key * key);
        }
    }
    // The table is gone, but the arena still holds every buffer the 1000 entries needed.
    EXPECT_GT(arena->bufferCount(), 1);
}
