// The size-class pool: blocks of every size kept apart, reuse, growing, foreign pointers, threads.
#include <Tarrow/core/SizeClassMemoryManager.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace Tarrow;
using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

namespace {

using Manager = SizeClassMemoryManager;

// Both sides of the step and class boundaries, the pool's limit and blocks from the C heap.
const size_t sizes[] = {0, 1, 7, 8, 9, 24, 25, 120, 136, 137, 500, Manager::largestPooledBytes,
                        Manager::largestPooledBytes + 1, 5000, 100000};

unsigned char patternByte(size_t block, size_t i) {
    return static_cast<unsigned char>(block * 31 + i * 7 + 1);
}

void fill(void* block, size_t bytes, size_t seed) {
    auto* bytesOf = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        bytesOf[i] = patternByte(seed, i);
    }
}

/** A live block, its size and the seed of its pattern. */
struct Stamped {
    void* block;
    size_t bytes;
    size_t seed;
};

bool holds(const void* block, size_t bytes, size_t seed) {
    const auto* bytesOf = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (bytesOf[i] != patternByte(seed, i)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(SizeClassMemoryManager, blocksOfEverySizeAreAlignedAndKeepTheirContents) {
    const std::shared_ptr<Manager> manager = Manager::create();
    EXPECT_EQ(manager, Manager::create());
    EXPECT_TRUE(manager->isThreadsafe());

    // Several blocks of each size at once, all filled before any is checked: no two overlap.
    std::vector<std::pair<void*, size_t>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (size_t bytes : sizes) {
            void* block = manager->alloc(bytes);
            ASSERT_NE(block, nullptr) << bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(void*), 0u) << bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(double), 0u) << bytes;
            fill(block, bytes, blocks.size());
            blocks.emplace_back(block, bytes);
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(holds(blocks[i].first, blocks[i].second, i)) << blocks[i].second;
        manager->free(blocks[i].first);
    }
    manager->free(nullptr);
}

TEST(SizeClassMemoryManager, aFreedBlockServesTheNextRequestOfItsSizeClass) {
    void* first = Manager::allocate(130);
    Manager::release(first);
    // 130 bytes and 136 bytes share a class (144-byte blocks with their header).
    void* second = Manager::allocate(136);
    EXPECT_EQ(second, first);
    Manager::release(second);
    void* other = Manager::allocate(137);
    EXPECT_NE(other, first) << "a bigger request takes a block of the next class";
    void* third = Manager::allocate(100);
    EXPECT_NE(third, first) << "a smaller one too";
    Manager::release(third);
    Manager::release(other);
}

TEST(SizeClassMemoryManager, reallocateKeepsTheContentsAndGrowsLargeBlocksWhereTheyLie) {
    const std::shared_ptr<Manager> manager = Manager::create();
    void* block = manager->reallocate(nullptr, 0, 41);
    ASSERT_NE(block, nullptr);
    fill(block, 40, 1);
    // 41 bytes take a 56-byte block with its header.
    EXPECT_EQ(manager->reallocate(block, 40, 48), block) << "room enough in its class";

    void* grown = manager->reallocate(block, 40, 900);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(holds(grown, 40, 1));

    fill(grown, 900, 2);
    void* large = manager->reallocate(grown, 900, 3000);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(holds(large, 900, 2));
    fill(large, 3000, 3);
    void* larger = manager->reallocate(large, 3000, 1 << 20);
    ASSERT_NE(larger, nullptr);
    EXPECT_TRUE(holds(larger, 3000, 3));
    // Shrinking a block from the C heap keeps it there, with what still fits.
    void* smaller = manager->reallocate(larger, 3000, 16);
    ASSERT_NE(smaller, nullptr);
    EXPECT_TRUE(holds(smaller, 16, 3));
    manager->free(smaller);
}

TEST(SizeClassMemoryManager, aPointerFromElsewhereFailsACheckAndIsLeftAlone) {
    ThrowingFailureHook hook;
    auto* foreign = static_cast<unsigned char*>(std::calloc(1, 64));
    EXPECT_THROW(Manager::release(foreign + 16), FailedCheck);
    EXPECT_THROW(Manager::create()->reallocate(foreign + 16, 8, 2000), FailedCheck);
    std::free(foreign);
}

TEST(SizeClassMemoryManager, blocksFreedOnOtherThreadsAreReusedWithoutGrowingThePool) {
    // A producer fills blocks, a consumer on another thread checks and frees them, round after
    // round. Both threads end each round, handing their lists back, so after the first rounds
    // the pool serves every block from what was freed before.
    constexpr size_t count = 20000;
    std::vector<void*> blocks(count);
    size_t slabsAfterWarmUp = 0;
    for (int round = 0; round < 12; ++round) {
        std::thread producer([&] {
            for (size_t i = 0; i < count; ++i) {
                const size_t bytes = 16 + (i % 9) * 20;
                blocks[i] = Manager::allocate(bytes);
                ASSERT_NE(blocks[i], nullptr);
                fill(blocks[i], bytes, i);
            }
        });
        producer.join();
        std::atomic<size_t> damaged{0};
        std::thread consumer([&] {
            for (size_t i = 0; i < count; ++i) {
                if (!holds(blocks[i], 16 + (i % 9) * 20, i)) {
                    ++damaged;
                }
                Manager::release(blocks[i]);
            }
        });
        consumer.join();
        EXPECT_EQ(damaged.load(), 0u) << round;
        if (round == 2) {
            slabsAfterWarmUp = Manager::slabBytes();
        }
    }
    EXPECT_GT(slabsAfterWarmUp, 0u);
    EXPECT_EQ(Manager::slabBytes(), slabsAfterWarmUp);
}

TEST(SizeClassMemoryManager, threadsAllocatingAndFreeingAtOnceNeverShareABlock) {
    // Each thread keeps a window of live blocks stamped with its own pattern and hands half of
    // them to its neighbour to free; a block handed out twice shows up as a damaged pattern.
    constexpr int threadCount = 4;
    constexpr size_t steps = 40000;
    std::atomic<size_t> damaged{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<Stamped>> handedOver(threadCount);
    std::vector<std::atomic<bool>> done(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Stamped> live;
            uint32_t random = 12345u + uint32_t(t);
            for (size_t step = 0; step < steps; ++step) {
                random = random * 1664525u + 1013904223u;
                const size_t bytes = (random >> 8) % 1100;
                if (live.size() < 64 || (random & 1u) != 0) {
                    void* block = Manager::allocate(bytes);
                    if (block == nullptr) {
                        ++damaged;
                        continue;
                    }
                    const size_t seed = size_t(t) * steps + step;
                    fill(block, bytes, seed);
                    live.push_back({block, bytes, seed});
                } else {
                    const Stamped last = live.back();
                    live.pop_back();
                    if (!holds(last.block, last.bytes, last.seed)) {
                        ++damaged;
                    }
                    Manager::release(last.block);
                }
            }
            for (const Stamped& stamped : live) {
                if (!holds(stamped.block, stamped.bytes, stamped.seed)) {
                    ++damaged;
                }
            }
            // Half of what is left goes to the neighbour to free.
            const size_t half = live.size() / 2;
            handedOver[size_t(t + 1) % threadCount].assign(live.begin(), live.begin() + ptrdiff_t(half));
            done[size_t(t)] = true;
            for (size_t i = half; i < live.size(); ++i) {
                Manager::release(live[i].block);
            }
            while (!done[size_t(t + threadCount - 1) % threadCount]) {
                std::this_thread::yield();
            }
            for (const Stamped& stamped : handedOver[size_t(t)]) {
                if (!holds(stamped.block, stamped.bytes, stamped.seed)) {
                    ++damaged;
                }
                Manager::release(stamped.block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(damaged.load(), 0u);
}
