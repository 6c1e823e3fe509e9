// A test program whose tests fail engine checks the ways code under test does: in the test body,
// inside code that swallows every exception, in a debug-only check, and while an exception
// unwinds. The assertion tests run it and read its report.
#include <Tarrow/core/debugAssert.h>

#include <gtest/gtest.h>

#include <cstdio>

TEST(Checks, aFailedCheckInTheTestBody) {
    const int sum = 1 + 1;
    alwaysAssert(sum == 3, "arithmetic is broken");
    std::printf("went on after the check\n");
}

TEST(Checks, aFailedCheckThatTheCodeSwallows) {
    try {
        alwaysAssert(false, "a swallowed check");
    } catch (...) {
    }
    std::printf("went on after the swallowed check\n");
}

#ifndef NDEBUG
TEST(Checks, aFailedDebugCheck) {
    debugAssert(false, "a debug-only check");
}
#endif

TEST(Checks, aTestAfterThem) {
    std::printf("the last test ran\n");
}

TEST(Unwinding, aFailedCheckWhileAnExceptionUnwinds) {
    struct ChecksWhenDestroyed {
        ~ChecksWhenDestroyed() { alwaysAssert(false, "a check during unwinding"); }
    };
    try {
        ChecksWhenDestroyed checks;
        throw 1;
    } catch (int) {
    }
    std::printf("went on after the unwinding\n");
}
