// The buffer pool: size classes, reuse order, exhaustion of the tiny heap, realloc across classes.
#include <Tarrow/core/BufferPool.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace Tarrow;
using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

namespace {

// T is the tiny size class; on a 64-bit build it is 32 × 8 = 256 bytes, and every tiny buffer
// holds exactly T bytes whatever was asked for.
constexpr size_t T = BufferPool::tinyBufferSize;

// Fixture that gives each test its own pool, plus helpers to empty and refill the tiny-buffer
// stack so that tests can reach the recycling lists.
class BufferPoolTest : public ::testing::Test {
protected:
    // 64 MB of tiny heap on 64-bit builds: one pool per test, never on the stack.
    std::unique_ptr<BufferPool> m_pool = std::make_unique<BufferPool>();

    /** Takes every tiny buffer, so that small requests reach the recycling lists. */
    std::vector<void*> drainTinyBuffers() {
        std::vector<void*> taken;
        taken.reserve(BufferPool::tinyBufferCount);
        // The loop stops when the pool reports no tiny buffers left, so the vector ends with
        // tinyBufferCount pointers; each test hands it to freeAll before finishing to refill the
        // stack.
        while (m_pool->tinyBuffersAvailable() > 0) {
            taken.push_back(m_pool->malloc(1));
        }
        return taken;
    }

    // Frees in vector order, so for tiny buffers the last element becomes the next one malloc
    // hands out.
    void freeAll(const std::vector<void*>& blocks) {
        for (void* block : blocks) {
            m_pool->free(block);
        }
    }
};

} // namespace

// On a 64-bit build these are 256, 2048 and 8192 bytes with an 8-byte header; the limits are
// inclusive upper bounds of the tiny, small and medium classes.
TEST_F(BufferPoolTest, sizeClassesFollowThePointerSize) {
    EXPECT_EQ(T, 32 * sizeof(void*));
    EXPECT_EQ(BufferPool::smallLimit, 256 * sizeof(void*));
    EXPECT_EQ(BufferPool::mediumLimit, 1024 * sizeof(void*));
    EXPECT_EQ(BufferPool::headerSize, sizeof(void*));
}

TEST_F(BufferPoolTest, tinyRequestsPopTheStackFromTheHighestAddress) {
    void* first = m_pool->malloc(0);
    void* second = m_pool->malloc(T);
    ASSERT_TRUE(m_pool->isTinyBuffer(first));
    ASSERT_TRUE(m_pool->isTinyBuffer(second));
    // The second buffer lies exactly one tiny buffer below the first, so the stack hands out
    // addresses from the top down.
    EXPECT_EQ(static_cast<unsigned char*>(first) - static_cast<unsigned char*>(second), ptrdiff_t(T));
    EXPECT_EQ(m_pool->tinyBuffersAvailable(), BufferPool::tinyBufferCount - 2);

    // One byte past the tiny class falls into a header block: the size (257 on 64-bit) is recorded
    // in front of the data, and the returned pointer stays pointer-aligned.
    void* header = m_pool->malloc(T + 1);
    EXPECT_FALSE(m_pool->isTinyBuffer(header));
    EXPECT_EQ(BufferPool::recordedSize(header), T + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(header) % sizeof(void*), 0u);

    m_pool->free(second);
    // The tiny stack is last-in first-out.
    EXPECT_EQ(m_pool->malloc(10), second) << "the last freed tiny buffer is the next one handed out";
    m_pool->free(first);
    // second was handed out again at the malloc(10) above, so freeing it here is its only live
    // free.
    m_pool->free(second);
    m_pool->free(header);
    EXPECT_EQ(m_pool->tinyBuffersAvailable(), BufferPool::tinyBufferCount);
}

TEST_F(BufferPoolTest, freedBlocksAreReusedFirstFitFromTheNewestEnd) {
    const std::vector<void*> tiny = drainTinyBuffers();
    ASSERT_EQ(int(tiny.size()), BufferPool::tinyBufferCount);

    // With the stack drained even 100 bytes cannot be tiny, so all three are small header blocks.
    void* small300 = m_pool->malloc(300);
    void* small400 = m_pool->malloc(400);
    void* small100 = m_pool->malloc(100);
    m_pool->free(small300);
    m_pool->free(small400);
    m_pool->free(small100);
    EXPECT_EQ(m_pool->smallFreeBlocks(), 3);

    // The search runs from the newest freed block: small100 is too short for 200, small400 fits
    // and is taken, although the older small300 would fit more tightly.
    EXPECT_EQ(m_pool->malloc(200), small400) << "the newest block big enough, skipping the 100-byte one";
    EXPECT_EQ(BufferPool::recordedSize(small400), 400u) << "a reused block keeps its first size";
    EXPECT_EQ(m_pool->malloc(64), small100) << "a tiny request with the stack empty takes the small list";
    EXPECT_EQ(m_pool->malloc(250), small300);
    EXPECT_EQ(m_pool->smallFreeBlocks(), 0);

    // mediumLimit itself still belongs to the medium class, so its freed block joins the medium
    // list.
    void* medium = m_pool->malloc(BufferPool::mediumLimit);
    m_pool->free(medium);
    EXPECT_EQ(m_pool->mediumFreeBlocks(), 1);
    // smallLimit is the largest small size; the free medium block stays on its list until a medium
    // request takes it on the next line.
    void* small = m_pool->malloc(BufferPool::smallLimit);
    EXPECT_NE(small, medium) << "small requests never take medium blocks";
    EXPECT_EQ(m_pool->malloc(BufferPool::smallLimit + 1), medium);

    // One byte past mediumLimit is large: it is freed straight to the C heap and never listed.
    void* large = m_pool->malloc(BufferPool::mediumLimit + 1);
    m_pool->free(large);
    EXPECT_EQ(m_pool->mediumFreeBlocks(), 0) << "large blocks go back to the C heap";

    for (void* block : {small300, small400, small100, medium, small}) {
        m_pool->free(block);
    }
    freeAll(tiny);
}

TEST_F(BufferPoolTest, reallocStaysWhileTheBlockIsBigEnough) {
    // Writes all T bytes although only 10 were asked for, since a tiny buffer always holds T
    // bytes.
    auto* tiny = static_cast<unsigned char*>(m_pool->malloc(10));
    for (size_t i = 0; i < T; ++i) {
        tiny[i] = static_cast<unsigned char>(i);
    }
    // Both 100 and T fit in the tiny buffer, so no move happens.
    EXPECT_EQ(m_pool->realloc(tiny, 100), tiny);
    EXPECT_EQ(m_pool->realloc(tiny, T), tiny);

    const int availableBefore = m_pool->tinyBuffersAvailable();
    // 1000 bytes is a small size on both 32- and 64-bit builds: the T bytes are copied into a
    // header block and the tiny buffer goes back onto the stack.
    auto* grown = static_cast<unsigned char*>(m_pool->realloc(tiny, 1000));
    ASSERT_NE(grown, tiny);
    EXPECT_EQ(BufferPool::recordedSize(grown), 1000u);
    for (size_t i = 0; i < T; ++i) {
        ASSERT_EQ(grown[i], static_cast<unsigned char>(i));
    }
    EXPECT_EQ(m_pool->tinyBuffersAvailable(), availableBefore + 1);
    EXPECT_EQ(m_pool->malloc(1), tiny) << "the tiny buffer is reusable at once";

    EXPECT_EQ(m_pool->realloc(grown, 999), grown);
    // Fills bytes T through 999 with 0x77, while bytes 0 through T−1 still hold the counting
    // pattern, so byte 0 is 0.
    std::memset(grown + T, 0x77, 1000 - T);
    // 5000 is medium on 64-bit and large on 32-bit, which is why the check below counts both
    // lists; the old block holds exactly one of them.
    auto* regrown = static_cast<unsigned char*>(m_pool->realloc(grown, 5000));
    EXPECT_EQ(regrown[0], 0);
    EXPECT_EQ(regrown[999], 0x77);
    EXPECT_EQ(m_pool->mediumFreeBlocks() + m_pool->smallFreeBlocks(), 1) << "the 1000-byte block is kept for reuse";

    // A null pointer makes realloc act as malloc, and 50 bytes is a tiny request.
    void* fresh = m_pool->realloc(nullptr, 50);
    EXPECT_TRUE(m_pool->isTinyBuffer(fresh));
    for (void* block : {static_cast<void*>(tiny), static_cast<void*>(regrown), fresh}) {
        m_pool->free(block);
    }
}

TEST_F(BufferPoolTest, largeBlocksGrowInTheCHeapWithTheirContents) {
    // A medium block still leaves through the recycling list when it grows.
    void* medium = m_pool->malloc(BufferPool::mediumLimit - 100);
    // The request grows from medium to large: the old block is recycled onto the medium list, and
    // the new one comes from the C heap.
    auto* block = static_cast<unsigned char*>(m_pool->realloc(medium, BufferPool::mediumLimit + 1));
    EXPECT_EQ(m_pool->mediumFreeBlocks(), 1);

    // Each byte holds (i × 31) mod 256; then the last byte is overwritten with 0xA5, which is why
    // the check loop stops one byte short.
    const size_t patterned = BufferPool::mediumLimit + 1;
    for (size_t i = 0; i < patterned; ++i) {
        block[i] = static_cast<unsigned char>(i * 31);
    }
    size_t previous = patterned;
    block[previous - 1] = 0xA5;
    // Past the medium limit neither block passes through the lists: the C heap grows (or
    // remaps) the block, which keeps its contents and records the new size.
    for (size_t size : {size_t(3) * BufferPool::mediumLimit, size_t(1) << 20, size_t(48) << 20}) {
        // Sizes are 3 × mediumLimit, 1 MiB and 48 MiB; every step must keep the pattern, the 0xA5
        // at the previous end and the recorded size.
        block = static_cast<unsigned char*>(m_pool->realloc(block, size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(BufferPool::recordedSize(block), size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % sizeof(void*), 0u);
        for (size_t i = 0; i + 1 < patterned; ++i) {
            ASSERT_EQ(block[i], static_cast<unsigned char>(i * 31)) << "byte " << i << " after growing to " << size;
        }
        EXPECT_EQ(block[previous - 1], 0xA5) << "the old block's last byte, after growing to " << size;
        // Marks the new last byte so the next, larger step can check that the whole old block was
        // carried over.
        block[size - 1] = 0xA5;
        previous = size;
    }
    EXPECT_EQ(m_pool->realloc(block, 100), block) << "a big enough block stays";
    // The only listed block is still the medium one from the first realloc; the large
    // reallocations added nothing to either list.
    EXPECT_EQ(m_pool->mediumFreeBlocks(), 1);
    EXPECT_EQ(m_pool->smallFreeBlocks(), 0);
    m_pool->free(block);
    EXPECT_EQ(m_pool->mediumFreeBlocks(), 1) << "a large block goes back to the C heap";
}

TEST_F(BufferPoolTest, exhaustedTinyHeapFallsThroughAndRecovers) {
    std::vector<void*> tiny = drainTinyBuffers();
    // The set proves every drained tiny buffer is a distinct address.
    std::set<void*> distinct(tiny.begin(), tiny.end());
    EXPECT_EQ(int(distinct.size()), BufferPool::tinyBufferCount);

    // 16 bytes would be tiny, but with the stack empty it becomes a small header block that
    // records 16 and joins the small list on free.
    void* fallback = m_pool->malloc(16);
    ASSERT_NE(fallback, nullptr);
    EXPECT_FALSE(m_pool->isTinyBuffer(fallback));
    EXPECT_EQ(BufferPool::recordedSize(fallback), 16u);
    m_pool->free(fallback);
    EXPECT_EQ(m_pool->smallFreeBlocks(), 1);

    freeAll(tiny);
    EXPECT_EQ(m_pool->tinyBuffersAvailable(), BufferPool::tinyBufferCount);
    // Once the stack is refilled, tiny requests are served from it again.
    EXPECT_TRUE(m_pool->isTinyBuffer(m_pool->malloc(8)));

    m_pool->releaseFreeLists();
    EXPECT_EQ(m_pool->smallFreeBlocks(), 0);
}

TEST_F(BufferPoolTest, recyclingListsAreBounded) {
    const std::vector<void*> tiny = drainTinyBuffers();
    std::vector<void*> medium;
    for (int i = 0; i < BufferPool::maxMediumFreeBlocks + 10; ++i) {
        // smallLimit + 8 is just past the small class, so each block is medium; ten more are freed
        // than the list may hold.
        medium.push_back(m_pool->malloc(BufferPool::smallLimit + 8));
    }
    freeAll(medium);
    EXPECT_EQ(m_pool->mediumFreeBlocks(), BufferPool::maxMediumFreeBlocks) << "the overflow went to the C heap";
    freeAll(tiny);
}

TEST_F(BufferPoolTest, debuggingFillPatternsAreNoPointers) {
    // While the hook exists, a failed check inside free surfaces as a FailedCheck exception that
    // EXPECT_THROW can catch.
    ThrowingFailureHook hook;
    for (uintptr_t pattern : {uintptr_t(0xABABABABu), uintptr_t(0xDEADBEEFu), uintptr_t(0xFEEEFEEEu)}) {
        EXPECT_THROW(m_pool->free(reinterpret_cast<void*>(pattern)), FailedCheck);
    }
    // Freeing null must pass the check; a FailedCheck here would escape and fail the test.
    m_pool->free(nullptr);
}

TEST_F(BufferPoolTest, threadsNeverShareALiveBlock) {
    constexpr int threadCount = 4;
    constexpr int rounds = 2000;
    std::vector<std::vector<void*>> kept(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([this, t, &kept] {
            for (int i = 0; i < rounds; ++i) {
                // Sizes step through 0 to 2999, covering the tiny, small and medium classes, with
                // each thread offset by 11 so the threads ask for different sizes at once.
                const size_t size = size_t((i * 37 + t * 11) % 3000);
                auto* block = static_cast<unsigned char*>(m_pool->malloc(size));
                // Each thread fills with its own byte t + 1, so a byte written by any other thread
                // shows up as a different value.
                std::memset(block, t + 1, size);
                // Even rounds keep their block alive until the end; odd rounds check the fill and
                // free at once, which keeps blocks passing through the stack and lists while other
                // threads allocate.
                if (i % 2 == 0) {
                    kept[size_t(t)].push_back(block);
                } else {
                    for (size_t b = 0; b < size; ++b) {
                        if (block[b] != t + 1) {
                            ADD_FAILURE() << "another thread wrote into this block";
                            break;
                        }
                    }
                    m_pool->free(block);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<void*> distinct;
    size_t total = 0;
    for (const auto& blocks : kept) {
        distinct.insert(blocks.begin(), blocks.end());
        total += blocks.size();
        for (void* block : blocks) {
            m_pool->free(block);
        }
    }
    // Every kept block was live at the same time, so the set being as large as the count shows
    // that no address was handed to two owners.
    EXPECT_EQ(distinct.size(), total);
}
