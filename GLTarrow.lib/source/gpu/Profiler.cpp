// The profiler's per-thread records, the process-wide thread list and the GPU timestamp queries.
#include <GLTarrow/gpu/Profiler.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/superFastHash.h>

#include <GL/glew.h>

#include <atomic>
#include <mutex>

namespace Tarrow {

namespace {

// Read by every recording thread, set by the profiler window: atomic so that no read races.
std::atomic<bool> s_enabled{false};

// The thread list and its lock, built by the static initialisers and destroyed at exit.
std::mutex s_threadListMutex;
Array<std::shared_ptr<Profiler::ThreadInfo>> s_threadList;

// Owned by the thread list; each thread reaches its own record without the lock.
thread_local Profiler::ThreadInfo* t_threadInfo = nullptr;

constexpr int s_queryBatch = 10;

/**
 Whether this thread stamps GPU times: it renders (has a current device) and its context is current
 and offers timestamp queries. A device constructed but not yet initialised has no context to ask.
*/
bool threadHasGPUTimer() {
    return RenderDevice::current() != nullptr && platform::hasCurrentGLContext() && glQueryCounter != nullptr &&
           glGenQueries != nullptr;
}

Profiler::ThreadInfo& threadInfoForRecording() {
    if (t_threadInfo == nullptr) {
        auto info = std::make_shared<Profiler::ThreadInfo>();
        t_threadInfo = info.get();
        std::lock_guard<std::mutex> lock(s_threadListMutex);
        s_threadList.append(info);
    }
    return *t_threadInfo;
}

/** The query's time in seconds; 0 when the driver gave nothing. */
double querySeconds(GLuint query) {
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
    return double(nanoseconds) * 1e-9;
}

} // namespace

size_t Profiler::Event::LocationHash::hashCode(const Event& event) {
    return size_t(superFastHash(event.name.data(), event.name.size())) ^
           (size_t(superFastHash(event.file.data(), event.file.size())) * 31u) ^ size_t(uint32_t(event.line));
}

Profiler::ThreadInfo::~ThreadInfo() {
    // At exit the context is usually gone, and its names with it.
    if (freeQueries.size() > 0 && platform::hasCurrentGLContext() && glDeleteQueries != nullptr) {
        glDeleteQueries(GLsizei(freeQueries.size()), freeQueries.data());
    }
}

uint32_t Profiler::ThreadInfo::newQueryID() {
    if (freeQueries.size() == 0) {
        GLuint names[s_queryBatch] = {};
        glGenQueries(s_queryBatch, names);
        for (GLuint name : names) {
            freeQueries.append(name);
        }
    }
    return freeQueries.pop();
}

void Profiler::beginEvent(const String& name, const String& file, int line) {
    if (!s_enabled.load(std::memory_order_relaxed)) {
        return;
    }
    ThreadInfo& info = threadInfoForRecording();
    const int index = info.currentFrame.size();
    info.currentFrame.append(Event());
    Event& event = info.currentFrame[index];
    if (info.openEvents.size() > 0) {
        event.parentIndex = info.openEvents.last();
        ++info.currentFrame[event.parentIndex].numChildren;
    }
    // The depth is the number of open events, so a region left open while recording was off
    // cannot shift the levels of later frames.
    event.level = info.openEvents.size();
    info.openEvents.append(index);
    if (threadHasGPUTimer()) {
        event.gpuStartQuery = info.newQueryID();
        glQueryCounter(event.gpuStartQuery, GL_TIMESTAMP);
    }
    event.name = name;
    event.file = file;
    event.line = line;
    event.cpuStart = System::time();
}

void Profiler::endEvent() {
    if (!s_enabled.load(std::memory_order_relaxed)) {
        return;
    }
    ThreadInfo* info = t_threadInfo;
    if (info == nullptr || info->openEvents.size() == 0) {
        return;
    }
    Event& event = info->currentFrame[info->openEvents.pop()];
    if (threadHasGPUTimer()) {
        event.gpuEndQuery = info->newQueryID();
        glQueryCounter(event.gpuEndQuery, GL_TIMESTAMP);
    }
    event.cpuEnd = System::time();
}

void Profiler::nextFrame() {
    if (!s_enabled.load(std::memory_order_relaxed)) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_threadListMutex);
    for (const std::shared_ptr<ThreadInfo>& info : s_threadList) {
        for (Event& event : info->currentFrame) {
            if (event.gpuStartQuery != 0) {
                event.gpuStart = querySeconds(event.gpuStartQuery);
                info->freeQueries.append(event.gpuStartQuery);
                event.gpuStartQuery = 0;
            }
            // An event still open has no end stamp.
            if (event.gpuEndQuery != 0) {
                event.gpuEnd = querySeconds(event.gpuEndQuery);
                info->freeQueries.append(event.gpuEndQuery);
                event.gpuEndQuery = 0;
            }
        }
        Array<Event>::swap(info->previousFrame, info->currentFrame);
        info->currentFrame.clear(false);
        // Their indices pointed into the frame just closed; ending them later must not touch the new one.
        info->openEvents.clear(false);
    }
}

void Profiler::getEvents(Array<const Array<Event>*>& out) {
    out.clear(false);
    std::lock_guard<std::mutex> lock(s_threadListMutex);
    for (const std::shared_ptr<ThreadInfo>& info : s_threadList) {
        out.append(&info->previousFrame);
    }
}

void Profiler::setEnabled(bool enabled) {
    s_enabled.store(enabled, std::memory_order_relaxed);
}

bool Profiler::enabled() {
    return s_enabled.load(std::memory_order_relaxed);
}

Profiler::ThreadInfo* Profiler::threadInfo() {
    return t_threadInfo;
}

} // namespace Tarrow
