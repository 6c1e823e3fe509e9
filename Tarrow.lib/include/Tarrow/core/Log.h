// The engine's text log: one common file, "log.txt" in the working directory, that start-up,
// failure reports, the console print and the rest of the engine append to.
#pragma once

#include <Tarrow/core/stringUtils.h>

#include <cstdio>

namespace Tarrow {

/**
 An append-only text file with a header. There are no levels and no rotation; the caller picks
 whether a write is flushed at once. When the file cannot be created where asked, the log goes to
 the same name in the temporary folder (TEMP, then TMPDIR, then /tmp); when that fails too, every
 write is dropped and one note says so on standard error.
*/
class Log {
public:
    /** Opens (truncates) the file and writes the header; becomes the common log when there is none. */
    Log(const String& filename = "log.txt", int reserved = 0);

    /** Writes the closing banner and closes the file; clears the common log when it is this one. */
    virtual ~Log();

    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /** The common log, created on first use as "log.txt" in the working directory; never destroyed. */
    static Log* common();

    /** The file name of the common log (creating it when needed). */
    static String commonFilename();

    /**
     Makes log the common log (null lets the next use create "log.txt") and returns the one it
     replaces, which the caller then owns. For programs and tests that log somewhere else.
    */
    static Log* replaceCommon(Log* log);

    /** The name the log was asked to use. */
    const String& filename() const { return m_filename; }

    /** The name of the file really written: the fallback's, or "" when nothing could be opened. */
    const String& openedFilename() const { return m_openedFilename; }

    /** The open stream for callers that write to it directly; null when nothing could be opened. */
    std::FILE* getFile() const { return m_file; }

    /** Writes the text as is and flushes. */
    void print(const String& text);

    /** Writes the text and a line feed and flushes. */
    void println(const String& text);

    void printf(const char* formatText, ...) __attribute__((format(printf, 2, 3)));
    void vprintf(const char* formatText, va_list arguments) __attribute__((format(printf, 2, 0)));

    /** A banner of 53 underscores and the title between "###" marks; not flushed. */
    void section(const String& title);

private:
    std::FILE* openWithFallback();

    String m_filename;
    String m_openedFilename;
    std::FILE* m_file = nullptr;
    /** The stream's buffer; fully buffered, so unflushed writes go out in 2 KiB blocks. */
    char m_buffer[2048];
};

/** Formats straight into the common log and flushes. */
void logPrintf(const char* formatText, ...) __attribute__((format(printf, 1, 2)));

/** Formats straight into the common log without flushing; the next flushing write carries it out. */
void logPrintfNoFlush(const char* formatText, ...) __attribute__((format(printf, 1, 2)));

} // namespace Tarrow
