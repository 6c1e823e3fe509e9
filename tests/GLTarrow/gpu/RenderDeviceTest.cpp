// The parts of the device that need no OpenGL: frame statistics, triangle counting and the
// thread's current device.
#include <GLTarrow/gpu/RenderDevice.h>

#include <TestClock.h>
#include <specialFloats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace Tarrow {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct SmoothingCase {
    const char* name;
    float smoothFrameRate;
    double smoothTriangles;
    uint32_t triangles;
    double frameSeconds;
    float expectedFrameRate;
    float expectedSmoothFrameRate;
    double expectedSmoothTriangles;
};

TEST(RenderDeviceTest, frameStatisticsSmoothing) {
    const SmoothingCase cases[] = {
        // A duration that is not positive is taken as 0.1 ms; the jump from 0 resets the average.
        {"zero duration", 0.0f, 0.0, 50, 0.0, 10000.0f, 10000.0f, 50.0},
        {"negative duration", 0.0f, 0.0, 50, -1.0, 10000.0f, 10000.0f, 50.0},
        {"NaN duration", 0.0f, 0.0, 50, nan, 10000.0f, 10000.0f, 50.0},
        // 5 % change: blended by 0.6 * dt.
        {"small change blends", 100.0f, 1000.0, 2000, 1.0 / 105.0, 105.0f, 100.0f + 5.0f * (0.6f / 105.0f),
         1000.0 + 1000.0 * (0.6 / 105.0)},
        // More than 18 % of the larger value replaces the average outright.
        {"jump resets", 100.0f, 1000.0, 2000, 1.0 / 50.0, 50.0f, 50.0f, 2000.0},
        {"a change of 17.4 % blends", 100.0f, 0.0, 0, 1.0 / 121.0, 121.0f, 100.0f + 21.0f * (0.6f / 121.0f), 0.0},
        {"a change of 18.03 % resets", 100.0f, 0.0, 0, 1.0 / 122.0, 122.0f, 122.0f, 0.0},
        // 0.6 * dt below 0.001 is raised to 0.001.
        {"weight floor", 900.0f, 0.0, 1000, 0.001, 1000.0f, 900.1f, 1.0},
        // 0.6 * dt of 1 or more takes the new values outright.
        {"weight ceiling", 0.45f, 10.0, 20, 2.0, 0.5f, 0.5f, 20.0},
        {"infinite average", infinity, 0.0, 0, 0.01, 100.0f, 1000000.0f, 0.0},
        {"infinite frame rate", 100.0f, 0.0, 0, 1e-300, infinity, 1000000.0f, 0.0},
        {"NaN triangle average", 60.0f, nan, 10, 1.0 / 60.0, 60.0f, 60.0f, 1e20},
        {"infinite triangle average", 60.0f, double(infinity), 10, 1.0 / 60.0, 60.0f, 60.0f, 1e20},
        {"negative triangle average", 1000.0f, -1000.0, 0, 0.001, 1000.0f, 1000.0f, 0.0},
    };
    for (const SmoothingCase& c : cases) {
        RenderDevice::Stats stats;
        stats.smoothFrameRate = c.smoothFrameRate;
        stats.smoothTriangles = c.smoothTriangles;
        stats.triangles = c.triangles;
        RenderDevice::updateFrameStatistics(stats, c.frameSeconds);
        EXPECT_FLOAT_EQ(stats.frameRate, c.expectedFrameRate) << c.name;
        EXPECT_NEAR(stats.smoothFrameRate, c.expectedSmoothFrameRate, 1e-4f * std::fabs(c.expectedSmoothFrameRate))
            << c.name;
        EXPECT_NEAR(stats.smoothTriangles, c.expectedSmoothTriangles, 1e-9 * std::fabs(c.expectedSmoothTriangles) + 1e-9)
            << c.name;
    }
}

TEST(RenderDeviceTest, firstFrameIsMeasuredFromConstructionAndAStoppedClockGivesTenThousand) {
    // Reads cost nothing, so time moves only when the test says.
    TarrowTest::TestClock clock(1.0e9, 0, 0);
    TarrowTest::ScopedTestClock scope(clock);
    RenderDevice device;
    clock.advance(0.25);
    device.endFrame();
    EXPECT_FLOAT_EQ(device.stats().frameRate, 4.0f);
    device.endFrame();
    EXPECT_FLOAT_EQ(device.stats().frameRate, 10000.0f);
}

struct TriangleCase {
    PrimitiveType primitive;
    int vertices;
    uint32_t triangles;
};

TEST(RenderDeviceTest, countTrianglesPerPrimitive) {
    const TriangleCase cases[] = {
        {PrimitiveType::POINTS, 7, 7},
        {PrimitiveType::LINES, 7, 3},
        {PrimitiveType::LINE_STRIP, 7, 6},
        {PrimitiveType::TRIANGLES, 10, 3},
        {PrimitiveType::TRIANGLE_STRIP, 10, 8},
        {PrimitiveType::TRIANGLE_FAN, 10, 8},
        {PrimitiveType::QUADS, 7, 2},
        {PrimitiveType::QUAD_STRIP, 10, 8},
        {PrimitiveType::QUAD_STRIP, 7, 4},
        {PrimitiveType(GL_LINE_LOOP), 10, 0},
        {PrimitiveType(GL_POLYGON), 10, 0},
        // Too few vertices for a strip draw nothing and take nothing away.
        {PrimitiveType::TRIANGLE_STRIP, 1, 0},
        {PrimitiveType::QUAD_STRIP, 0, 0},
    };
    for (const TriangleCase& c : cases) {
        RenderDevice device;
        device.countTriangles(c.primitive, c.vertices);
        EXPECT_EQ(device.stats().triangles, c.triangles) << int(c.primitive) << " with " << c.vertices;
    }
}

TEST(RenderDeviceTest, currentDeviceBelongsToTheConstructingThread) {
    bool otherThreadStartedEmpty = false;
    bool otherThreadSawItsOwn = false;
    {
        RenderDevice device;
        EXPECT_EQ(RenderDevice::current(), &device);
        std::thread other([&] {
            otherThreadStartedEmpty = RenderDevice::current() == nullptr;
            RenderDevice own;
            otherThreadSawItsOwn = RenderDevice::current() == &own;
        });
        other.join();
        EXPECT_EQ(RenderDevice::current(), &device);
    }
    EXPECT_TRUE(otherThreadStartedEmpty);
    EXPECT_TRUE(otherThreadSawItsOwn);
    // A destroyed device is never handed out.
    EXPECT_EQ(RenderDevice::current(), nullptr);
}

} // namespace
} // namespace Tarrow
