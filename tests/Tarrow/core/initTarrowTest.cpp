// The core start-up: once only, and its exit hook between the hooks registered around it.
#include <Tarrow/core/initTarrow.h>

#include <Tarrow/core/System.h>
#include <Tarrow/core/network.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace Tarrow;

namespace {

void reportAfterStartUp() {
    std::fprintf(stderr, "registered after: network %s, kept %d\n", networkStarted() ? "running" : "stopped",
                 int(tarrowSpecification().reserved));
}

// The kept specification is gone by now: it was made before the exit hook was registered.
void reportBeforeStartUp() {
    std::fprintf(stderr, "registered before: network %s\n", networkStarted() ? "running" : "stopped");
}

} // namespace

TEST(initTarrowDeathTest, exitHookRunsBetweenTheHooksAroundItAndOnlyOnce) {
    // A fresh process, so that this is the first start-up there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&reportBeforeStartUp);
            TarrowSpecification first;
            first.reserved = false;
            initTarrow(first);
            if (!networkStarted()) {
                std::fprintf(stderr, "network not started\n");
            }
            // A second start-up, with another specification, changes nothing.
            initTarrow(TarrowSpecification());
            std::atexit(&reportAfterStartUp);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3),
        "^registered after: network running, kept 0\nregistered before: network stopped\n$");
}

TEST(license, creditsTheLibrariesAndEndsWithTheVersion) {
    const String text = license();
    for (const char* credit : {"PNG", "JPEG", "FFmpeg", "Redistribution", "DISCLAIMED"}) {
        EXPECT_NE(text.find(credit), String::npos) << credit;
    }
    EXPECT_EQ(text.find('%'), String::npos);
    EXPECT_TRUE(text.ends_with("\nTarrow version 100001\n")) << text;
}
