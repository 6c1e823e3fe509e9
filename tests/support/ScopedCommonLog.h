// Points the engine's common log at a file in a temporary directory for one scope, so that code
// under test can log without writing "log.txt" into the working directory.
#pragma once

#include <Tarrow/core/Log.h>

#include <TemporaryDirectory.h>

#include <string>

namespace TarrowTest {

class ScopedCommonLog {
public:
    ScopedCommonLog() : m_path(m_directory / "log.txt") {
        m_previous = Tarrow::Log::replaceCommon(nullptr);
        // The first log made while there is no common log becomes it.
        m_log = new Tarrow::Log(m_path);
    }
    ~ScopedCommonLog() {
        delete m_log;
        Tarrow::Log::replaceCommon(m_previous);
    }
    ScopedCommonLog(const ScopedCommonLog&) = delete;
    ScopedCommonLog& operator=(const ScopedCommonLog&) = delete;

    const std::string& path() const { return m_path; }

    /** What the log file holds so far (written entries are flushed by the engine). */
    std::string contents() const {
        std::fflush(m_log->getFile());
        return TemporaryDirectory::read(m_path);
    }

    /** How many times the log holds `text` so far. */
    int count(const std::string& text) const {
        const std::string all = contents();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++n;
        }
        return n;
    }

private:
    TemporaryDirectory m_directory;
    std::string m_path;
    Tarrow::Log* m_log = nullptr;
    Tarrow::Log* m_previous = nullptr;
};

} // namespace TarrowTest
