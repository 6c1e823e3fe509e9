// The profiler on the test context: nesting, frames, GPU timestamps and the recycled query names.
#include <GLTarrow/gpu/Profiler.h>

#include <GLTestEnvironment.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/platform/GLFWWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace Tarrow {
namespace {

/** Recording on, with a render device on the test window: the thread that renders. */
class ProfilerGLTest : public ::testing::Test {
protected:
    // The attributes are pushed before the device's init changes OpenGL state, so TearDown's pop
    // puts back what init set.
    void SetUp() override {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        device.init(TarrowTest::GLTestEnvironment::osWindow());
        Profiler::setEnabled(true);
        // Start from an empty frame whatever earlier tests left.
        Profiler::nextFrame();
    }
    // Undoes SetUp in reverse order. The frame is closed while recording is still on and the
    // device still exists, and the attributes pushed first are popped last.
    void TearDown() override {
        Profiler::nextFrame();
        Profiler::setEnabled(false);
        device.cleanup();
        glPopAttrib();
    }

    // The device is initialised on this test thread, and that is what gives events begun here GPU
    // query names.
    RenderDevice device;

    // The frame moved aside by the latest Profiler::nextFrame, taken from this thread's record.
    static const Array<Profiler::Event>& previousFrameOfThisThread() {
        return Profiler::threadInfo()->previousFrame;
    }
};

// Builds A containing B and C, then D at the top level. The table gives, in the order the events
// began, each one's parent index (-1 at the top), its depth and how many events it contains.
TEST_F(ProfilerGLTest, nestedEventsKeepTheirParentsLevelsAndGPUTimes) {
    Profiler::beginEvent("A", "a.cpp", 1);
    Profiler::beginEvent("B", "a.cpp", 2);
    Profiler::endEvent();
    Profiler::beginEvent("C", "c.cpp", 3);
    Profiler::endEvent();
    Profiler::endEvent();
    Profiler::beginEvent("D", "d.cpp", 4);
    Profiler::endEvent();

    const Profiler::ThreadInfo* info = Profiler::threadInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->currentFrame.size(), 4);
    const struct {
        const char* name;
        int parent;
        int level;
        int children;
    } expected[] = {{"A", -1, 0, 2}, {"B", 0, 1, 0}, {"C", 0, 1, 0}, {"D", -1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const Profiler::Event& event = info->currentFrame[i];
        EXPECT_EQ(event.name, expected[i].name);
        EXPECT_EQ(event.parentIndex, expected[i].parent) << event.name;
        EXPECT_EQ(event.level, expected[i].level) << event.name;
        EXPECT_EQ(event.numChildren, expected[i].children) << event.name;
        // While the frame is current, each event holds its two query names; the next frame mark
        // reads them and clears them.
        EXPECT_NE(event.gpuStartQuery, 0u) << "a thread with a render device stamps the GPU";
        EXPECT_NE(event.gpuEndQuery, 0u);
        EXPECT_LE(event.cpuStart, event.cpuEnd);
    }
    EXPECT_EQ(info->currentFrame[3].line, 4);
    EXPECT_EQ(info->currentFrame[2].file, "c.cpp");

    // Moves the frame to previousFrame, turning each event's queries into times in seconds and
    // handing the names back.
    Profiler::nextFrame();
    EXPECT_EQ(info->currentFrame.size(), 0);
    const Array<Profiler::Event>& frame = previousFrameOfThisThread();
    ASSERT_EQ(frame.size(), 4);
    for (const Profiler::Event& event : frame) {
        EXPECT_EQ(event.gpuStartQuery, 0u);
        EXPECT_EQ(event.gpuEndQuery, 0u);
        // NaN marks an event without GPU times, as the worker-thread test shows, so finiteness is
        // checked first.
        ASSERT_TRUE(std::isfinite(event.gpuStart) && std::isfinite(event.gpuEnd)) << event.name;
        EXPECT_GT(event.gpuStart, 0.0) << "seconds of the GPU clock";
        EXPECT_LE(event.gpuStart, event.gpuEnd) << event.name;
    }
    // Nesting carries over to GPU time: a child starts no earlier and ends no later than its
    // parent.
    EXPECT_LE(frame[0].gpuStart, frame[1].gpuStart) << "B was stamped after A began";
    EXPECT_GE(frame[0].gpuEnd, frame[2].gpuEnd) << "A ended after C";

    // getEvents lists one array per thread. Comparing addresses shows it points at this thread's
    // own previousFrame rather than a copy.
    Array<const Array<Profiler::Event>*> events;
    Profiler::getEvents(events);
    bool listed = false;
    for (const Array<Profiler::Event>* threadEvents : events) {
        listed = listed || threadEvents == &frame;
    }
    EXPECT_TRUE(listed) << "this thread's previous frame is among the events";
}

// The warm-up frame makes the pool exist and gives its names back, so the pool size can be read
// before the counted events.
TEST_F(ProfilerGLTest, queryNamesAreRecycledTenAtATime) {
    Profiler::beginEvent("warm-up", __FILE__, __LINE__);
    Profiler::endEvent();
    Profiler::nextFrame();
    Profiler::ThreadInfo* info = Profiler::threadInfo();
    const int pooled = info->freeQueries.size();
    ASSERT_GE(pooled, 2);
    ASSERT_EQ(pooled % 10, 0);

    // Two names per event: one more event than the pool holds makes it grow by exactly ten.
    const int events = pooled / 2 + 1;
    for (int i = 0; i < events; ++i) {
        Profiler::beginEvent("event", __FILE__, __LINE__);
        Profiler::endEvent();
    }
    EXPECT_EQ(info->freeQueries.size(), pooled + 10 - 2 * events);
    // Resolving the frame gives back all the names taken, leaving the grown pool full.
    Profiler::nextFrame();
    EXPECT_EQ(info->freeQueries.size(), pooled + 10) << "every name came back";

    // Reused names give fresh times.
    Profiler::beginEvent("again", __FILE__, __LINE__);
    Profiler::endEvent();
    Profiler::nextFrame();
    EXPECT_TRUE(std::isfinite(previousFrameOfThisThread()[0].gpuEnd));
    EXPECT_EQ(info->freeQueries.size(), pooled + 10);
}

// The worker thread has no render device, so its event gets CPU times only. The record is read
// after join, so the test relies on it staying valid after its thread ends.
TEST_F(ProfilerGLTest, threadsWithoutARenderDeviceRecordCPUTimesOnly) {
    const Profiler::ThreadInfo* workerInfo = nullptr;
    std::thread worker([&] {
        Profiler::beginEvent("load", "loader.cpp", 7);
        Profiler::endEvent();
        workerInfo = Profiler::threadInfo();
    });
    worker.join();
    ASSERT_NE(workerInfo, nullptr);
    ASSERT_EQ(workerInfo->currentFrame.size(), 1);
    EXPECT_EQ(workerInfo->currentFrame[0].gpuStartQuery, 0u);
    EXPECT_EQ(workerInfo->freeQueries.size(), 0) << "no query name was made";

    // The test expects the frame mark made on this thread to advance the worker's record as well.
    Profiler::nextFrame();
    const Profiler::Event& event = workerInfo->previousFrame[0];
    // NaN stands for a GPU time that was never taken.
    EXPECT_TRUE(std::isnan(event.gpuStart));
    EXPECT_TRUE(std::isnan(event.gpuEnd));
    EXPECT_TRUE(std::isfinite(event.cpuStart) && std::isfinite(event.cpuEnd));
}

// Turns recording off after SetUp turned it on.
TEST_F(ProfilerGLTest, recordingOffRecordsNothing) {
    Profiler::setEnabled(false);
    // A non-null marker, so a null result can only come from threadInfo.
    const Profiler::ThreadInfo* fresh = reinterpret_cast<const Profiler::ThreadInfo*>(1);
    std::thread worker([&] {
        Profiler::beginEvent("ignored", __FILE__, __LINE__);
        Profiler::endEvent();
        fresh = Profiler::threadInfo();
    });
    worker.join();
    EXPECT_EQ(fresh, nullptr) << "no thread record while off";

    // The region is begun while recording is off and ended after it is turned on, so endEvent must
    // find no open event and record nothing.
    Profiler::beginEvent("ignored", __FILE__, __LINE__);
    Profiler::setEnabled(true);
    const int before = Profiler::threadInfo()->currentFrame.size();
    Profiler::endEvent();
    EXPECT_EQ(Profiler::threadInfo()->currentFrame.size(), before) << "a region begun while off is not ended";
    EXPECT_FALSE(Profiler::threadInfo()->openEvents.size() > 0);
}

// An event still open at the frame mark goes to the previous frame with a NaN CPU end, while its
// GPU start is still resolved.
TEST_F(ProfilerGLTest, anEventLeftOpenAcrossTheFrameMarkIsClosedUnfinished) {
    Profiler::beginEvent("outer", __FILE__, __LINE__);
    Profiler::nextFrame();
    const Array<Profiler::Event>& frame = previousFrameOfThisThread();
    ASSERT_EQ(frame.size(), 1);
    EXPECT_TRUE(std::isnan(frame[0].cpuEnd));
    EXPECT_TRUE(std::isfinite(frame[0].gpuStart));

    // Ending it now must not touch the new frame, and new events start at level 0.
    Profiler::endEvent();
    // The late endEvent left no open event behind, so this event is top level.
    Profiler::beginEvent("next", __FILE__, __LINE__);
    Profiler::endEvent();
    const Profiler::ThreadInfo* info = Profiler::threadInfo();
    ASSERT_EQ(info->currentFrame.size(), 1);
    EXPECT_EQ(info->currentFrame[0].level, 0);
    EXPECT_EQ(info->currentFrame[0].parentIndex, -1);
}

// Location identity takes only name, file and line. b differs in start time and level, yet it
// still matches and hashes the same.
TEST(ProfilerEventTest, locationsMatchByNameFileAndLine) {
    Profiler::Event a;
    a.name = "Film::exposeAndRender";
    a.file = "Film.cpp";
    a.line = 12;
    Profiler::Event b = a;
    b.cpuStart = 5.0;
    b.level = 3;
    EXPECT_TRUE(Profiler::Event::LocationEquals::equals(a, b));
    EXPECT_EQ(Profiler::Event::LocationHash::hashCode(a), Profiler::Event::LocationHash::hashCode(b));
    // Each pass changes exactly one of the three fields, and that change alone must break
    // equality.
    for (int change = 0; change < 3; ++change) {
        Profiler::Event other = a;
        if (change == 0) {
            other.name = "Surface::render";
        } else if (change == 1) {
            other.file = "Other.cpp";
        } else {
            other.line = 13;
        }
        EXPECT_FALSE(Profiler::Event::LocationEquals::equals(a, other)) << change;
    }
}

} // namespace
} // namespace Tarrow
