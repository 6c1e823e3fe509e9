// The log file: opening with its fallbacks, the header and banners, and the common log.
#include <Tarrow/core/Log.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace Tarrow {

namespace {

// Set by the first log made and never deleted, so that failure reports can still be written
// while the process is ending.
Log* s_commonLog = nullptr;

const char* const BANNER_RULE = "_____________________________________________________\n";

std::FILE* openUnderFileSystemLock(const String& path) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    try {
        return FileSystem::fopen(path, "w");
    } catch (const String&) {
        // A folder whose name holds an undefined environment reference cannot be opened.
        return nullptr;
    }
}

String environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? String(value) : String();
}

void writeFormatted(std::FILE* file, bool flush, const char* formatText, va_list arguments) {
    if (file == nullptr) {
        return;
    }
    std::vfprintf(file, formatText, arguments);
    if (flush) {
        std::fflush(file);
    }
}

} // namespace

Log::Log(const String& filename, int /*reserved*/) : m_filename(filename) {
    m_file = openWithFallback();
    if (m_file != nullptr) {
        std::setvbuf(m_file, m_buffer, _IOFBF, sizeof(m_buffer));
        const std::time_t now = std::time(nullptr);
        // ctime's text ends in its own line feed, so an empty line follows the start time.
        std::fprintf(m_file, "Application Log\nStart: %s\n", std::ctime(&now));
        std::fflush(m_file);
    }
    if (s_commonLog == nullptr) {
        s_commonLog = this;
    }
}

std::FILE* Log::openWithFallback() {
    if (std::FILE* file = openUnderFileSystemLock(m_filename)) {
        m_openedFilename = m_filename;
        return file;
    }

    // The folders of the given name are dropped: only the file's own name moves.
    String root, base, extension;
    Array<String> folders;
    parseFilename(m_filename, root, folders, base, extension);
    const String name = extension.empty() ? base : base + "." + extension;

    Array<String> tried;
    for (const String& folder : {environmentValue("TEMP"), environmentValue("TMPDIR"), String("/tmp")}) {
        if (folder.empty() || tried.contains(folder)) {
            continue;
        }
        tried.append(folder);
        const String fallback = pathConcat(folder, name);
        if (std::FILE* file = openUnderFileSystemLock(fallback)) {
            m_openedFilename = fallback;
            return file;
        }
    }

    std::fprintf(stderr, "Log: cannot create '%s' here or in a temporary folder; its entries are dropped.\n",
                 m_filename.c_str());
    return nullptr;
}

Log::~Log() {
    if (m_file != nullptr) {
        section("Shutdown");
        std::fprintf(m_file, "Closing log file\n");
        std::fflush(m_file);
    }
    if (s_commonLog == this) {
        s_commonLog = nullptr;
    }
    if (m_file != nullptr) {
        std::lock_guard<TMutex> lock(FileSystem::mutex);
        std::fclose(m_file);
        m_file = nullptr;
    }
}

Log* Log::common() {
    if (s_commonLog == nullptr) {
        // Becomes the common log in its constructor.
        new Log("log.txt");
    }
    return s_commonLog;
}

String Log::commonFilename() {
    // Where the entries really are, so that a failure report sends the reader to the right file.
    const Log* log = common();
    return log->openedFilename().empty() ? log->filename() : log->openedFilename();
}

Log* Log::replaceCommon(Log* log) {
    Log* previous = s_commonLog;
    s_commonLog = log;
    return previous;
}

void Log::print(const String& text) {
    if (m_file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
    }
}

void Log::println(const String& text) {
    if (m_file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }
}

void Log::printf(const char* formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    vprintf(formatText, arguments);
    va_end(arguments);
}

void Log::vprintf(const char* formatText, va_list arguments) {
    print(vformat(formatText, arguments));
}

void Log::section(const String& title) {
    if (m_file != nullptr) {
        std::fputs(BANNER_RULE, m_file);
        std::fprintf(m_file, "\n    ###    %s    ###\n\n", title.c_str());
    }
}

void logPrintf(const char* formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    writeFormatted(Log::common()->getFile(), true, formatText, arguments);
    va_end(arguments);
}

void logPrintfNoFlush(const char* formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    writeFormatted(Log::common()->getFile(), false, formatText, arguments);
    va_end(arguments);
}

} // namespace Tarrow
