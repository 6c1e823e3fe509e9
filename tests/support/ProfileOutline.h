// Records one profiler frame around a piece of code and writes its event tree as text, the nesting a
// user reads in the profiler window: "A{B C{D}} E" is A holding B and C, C holding D, then E at the root.
#pragma once

#include <GLTarrow/gpu/Profiler.h>

#include <functional>
#include <string>

namespace TarrowTest {

/** Runs `code` with recording on, followed by a root event "after" that shows whether every event it
    opened was closed again, and returns the outline of the calling thread's frame. */
inline std::string profileOutline(const std::function<void()>& code) {
    using Tarrow::Profiler;
    const bool wasEnabled = Profiler::enabled();
    Profiler::setEnabled(true);
    Profiler::nextFrame();
    code();
    Profiler::beginEvent("after", __FILE__, __LINE__);
    Profiler::endEvent();
    const Tarrow::Array<Profiler::Event> events = Profiler::threadInfo()->currentFrame;
    // Leave nothing open behind for the next frame's tests.
    for (int i = 0; i < events.size(); ++i) {
        Profiler::endEvent();
    }
    Profiler::nextFrame();
    Profiler::setEnabled(wasEnabled);

    std::function<std::string(int)> children = [&](int parent) {
        std::string text;
        for (int i = 0; i < events.size(); ++i) {
            if (events[i].parentIndex != parent) {
                continue;
            }
            text += (text.empty() ? "" : " ") + std::string(events[i].name.c_str());
            const std::string inner = children(i);
            if (!inner.empty()) {
                text += "{" + inner + "}";
            }
        }
        return text;
    };
    return children(-1);
}

} // namespace TarrowTest
