// Thread names as the system keeps them.
#include <Tarrow/platform/threadName.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Tarrow;

TEST(threadName, setsTheCallingThreadsNameCutTo15Characters) {
    std::string shortName;
    std::string longName;
    // The name is set and read on a worker thread so that the test runner's own thread keeps its
    // name.
    std::thread worker([&] {
        platform::setCurrentThreadName("cube face 3");
        shortName = platform::currentThreadName();
        platform::setCurrentThreadName("a name much longer than fifteen");
        longName = platform::currentThreadName();
    });
    worker.join();
    EXPECT_EQ(shortName, "cube face 3");
    // The system keeps at most 15 characters of a thread name, so the long name comes back as its
    // first 15.
    EXPECT_EQ(longName, "a name much lon");
}
