// The recursive lock: re-entry by its holder, exclusion of everyone else.
#include <Tarrow/core/TMutex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Tarrow;

// Each try_lock runs on a separate thread, because on the holding thread it would succeed by
// re-entry; two locks need two unlocks before any other thread can take the mutex.
TEST(TMutex, holderMayLockAgainOthersWait) {
    TMutex mutex;
    mutex.lock();
    mutex.lock();
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.try_lock(); }).join();
    EXPECT_FALSE(otherGotIt);

    mutex.unlock();
    std::thread([&] { otherGotIt = mutex.try_lock(); }).join();
    EXPECT_FALSE(otherGotIt) << "one unlock of two must keep the lock";

    mutex.unlock();
    // The helper releases what it took, so the mutex is not destroyed while held.
    std::thread([&] {
        otherGotIt = mutex.try_lock();
        if (otherGotIt) {
            mutex.unlock();
        }
    }).join();
    EXPECT_TRUE(otherGotIt);
}

// Four threads each add 20000 through a separate read and write, so any overlap would lose updates
// and miss 80000; the nested guards check that re-entry inside the critical section keeps others
// out.
TEST(TMutex, serialisesReadModifyWrite) {
    TMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<TMutex> outer(mutex);
                std::lock_guard<TMutex> inner(mutex);
                const long seen = counter;
                counter = seen + 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 80000);
}
