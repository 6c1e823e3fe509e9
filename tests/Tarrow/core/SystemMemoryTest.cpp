// System's memory functions as every build sees them, pool or not: sizes kept, alignment, contracts.
#include <Tarrow/core/AlignedMemoryManager.h>
#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/System.h>

#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>
#include <TestProcess.h>
#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Tarrow;
using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

TEST(SystemMemory, reallocKeepsContentsAcrossSizes) {
    auto* block = static_cast<unsigned char*>(System::malloc(10));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 10; ++i) {
        block[i] = static_cast<unsigned char>(i + 1);
    }
    // Sizes run from 100 to 20000 bytes and then shrink to 50, and each reallocation must keep the
    // first ten bytes.
    for (size_t size : {100u, 300u, 3000u, 20000u, 50u}) {
        block = static_cast<unsigned char*>(System::realloc(block, size));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(block[i], i + 1) << "after realloc to " << size;
        }
    }
    System::free(block);
    // Freeing null is accepted and must not fail.
    System::free(nullptr);

    // realloc of null acts as a fresh allocation.
    void* fresh = System::realloc(nullptr, 64);
    ASSERT_NE(fresh, nullptr);
    System::free(fresh);
}

TEST(SystemMemory, callocZeroesAndRefusesOverflow) {
    auto* block = static_cast<unsigned char*>(System::calloc(100, 3));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(block[i], 0);
    }
    System::free(block);
    // (max / 2) * 3 does not fit in size_t, so calloc must return null instead of a block sized
    // from the wrapped product.
    EXPECT_EQ(System::calloc(std::numeric_limits<size_t>::max() / 2, 3), nullptr);
}

TEST(SystemMemory, alignedMallocHonoursTheAlignment) {
    struct Case {
        size_t bytes;
        size_t alignment;
        size_t expectedAlignment;
    };
    // Requests below the pointer size are raised to sizeof(void*), so an alignment of 4 gives
    // pointer alignment. Even zero bytes must give a non-null block.
    const std::vector<Case> cases = {
        {10, 16, 16}, {10, 4, sizeof(void*)}, {0, 1, sizeof(void*)}, {1000, 64, 64}, {300, 4096, 4096}, {5, 32, 32},
    };
    for (const Case& c : cases) {
        void* block = System::alignedMalloc(c.bytes, c.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.expectedAlignment, 0u)
            << c.bytes << " bytes aligned to " << c.alignment;
        // Fills the requested bytes so the whole block is written before it is freed.
        std::memset(block, 0x5A, c.bytes);
        System::alignedFree(block);
    }
    System::alignedFree(nullptr);
}

TEST(SystemMemory, contractChecks) {
    ThrowingFailureHook hook;
    try {
        // 12 is not a power of 2, so the check fails with the expression and message asserted
        // below.
        System::alignedMalloc(10, 12);
        FAIL() << "an alignment of 12 must be refused";
    } catch (const FailedCheck& failure) {
        EXPECT_EQ(failure.expression, "isPow2((uint32)alignment)");
        EXPECT_EQ(failure.message, "alignment must be a power of 2");
    }
    try {
        // memset checks for a null destination before writing anything.
        System::memset(nullptr, 0, 4);
        FAIL() << "memset of null must be refused";
    } catch (const FailedCheck& failure) {
        EXPECT_EQ(failure.expression, "dst != NULL");
        EXPECT_EQ(failure.message, "Cannot memset NULL address.");
    }
}

TEST(SystemMemoryDeathTest, badAlignmentEndsTheProcessUnderTheDefaultHook) {
    // Forked, so the child's failure report goes to this test's temporary log, not the working directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    TarrowTest::ScopedCommonLog log;
    // Restores the process-wide state changed below, including the failure hook.
    const TarrowTest::ScopedProcessState restored;
    setFailureHook(TarrowTest::engineFailureHook());
    // Under the engine's hook the failed check ends the process with exit code 255, and its
    // message must appear on standard error.
    EXPECT_EXIT(System::alignedMalloc(10, 12), ::testing::ExitedWithCode(255), "alignment must be a power of 2");
}

TEST(MemoryManager, sharedInstancesAndAlignedBlocks) {
    // Every create call returns the same instance, and both managers report that they are
    // thread-safe.
    EXPECT_EQ(MemoryManager::create(), MemoryManager::create());
    EXPECT_EQ(AlignedMemoryManager::create(), AlignedMemoryManager::create());
    EXPECT_TRUE(MemoryManager::create()->isThreadsafe());
    EXPECT_TRUE(AlignedMemoryManager::create()->isThreadsafe());
    // The pointers handed out share no count, but the instances have an owner to the end.
    EXPECT_EQ(MemoryManager::create()->sharedThis<MemoryManager>(), MemoryManager::create());
    EXPECT_EQ(AlignedMemoryManager::create()->sharedThis<AlignedMemoryManager>(), AlignedMemoryManager::create());

    // The aligned manager is used through a MemoryManager pointer. Each block, from 1 byte to 5000
    // bytes, must be 16-byte aligned and is freed through the same manager.
    std::shared_ptr<MemoryManager> aligned = AlignedMemoryManager::create();
    std::vector<void*> blocks;
    for (size_t bytes : {1u, 17u, 256u, 257u, 5000u}) {
        void* block = aligned->alloc(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << bytes;
        blocks.push_back(block);
    }
    for (void* block : blocks) {
        aligned->free(block);
    }
}
