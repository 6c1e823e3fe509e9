// Process-wide services of the engine, gathered in one class of static functions.
//
// Sections: memory, machine and program, time, data files, system report. Each service keeps its own section here and its
// own source file (System_<service>.cpp), so adding one touches nothing else.
#pragma once

#include <Tarrow/core/endian.h>
#include <Tarrow/core/stringUtils.h>

#include <cstddef>

namespace Tarrow::platform {
class Clock;
}

namespace Tarrow {

class TextOutput;

class System {
public:
    System() = delete;

    // ---- Memory -------------------------------------------------------------------------------
    // Every engine container allocates through these. Blocks of up to 32 pointers come from a
    // pre-carved heap of tiny buffers; freed blocks of up to 1024 pointers are recycled. A build
    // with TARROW_SYSTEM_ALLOCATOR (the sanitizer build) sends everything straight to the C heap,
    // so that AddressSanitizer sees every block.

    /** A block of at least bytes, aligned to a pointer; null when memory is exhausted. */
    static void* malloc(size_t bytes);

    /** Gives back a block from malloc, calloc or realloc; null is ignored. */
    static void free(void* ptr);

    /** Grows a block (keeping its contents) or returns it unchanged when it is big enough; null acts as malloc. */
    static void* realloc(void* ptr, size_t bytes);

    /** count × size zeroed bytes; null when the product overflows or memory is exhausted. */
    static void* calloc(size_t count, size_t size);

    /** A block aligned to alignment (a power of two, at least a pointer); give it back with alignedFree. */
    static void* alignedMalloc(size_t bytes, size_t alignment);

    /** Gives back a block from alignedMalloc; null is ignored. */
    static void alignedFree(void* ptr);

    /** The C library's copy; kept as the engine's one entry point for large copies. */
    static void memcpy(void* destination, const void* source, size_t bytes);

    /** The C library's fill; destination must not be null. */
    static void memset(void* destination, int byte, size_t bytes);

    /** True when malloc and free go through the engine's buffer pool rather than the C heap. */
    static bool usesBufferPool();

    // ---- Machine and program ------------------------------------------------------------------
    // Described once, on first use of any of these; the engine start-up asks first, on the main
    // thread, before other threads exist.

    /** The engine's version as one number, 100001. */
    static constexpr int linkVersion() {
        return 100001;
    }

    /** "Tarrow 10.00 beta 1, 64-bit" ("32-bit" in a 32-bit build). */
    static const String& version();

    /** The processor's 12-character identification text, e.g. "GenuineIntel"; empty without cpuid. */
    static const String& cpuVendor();

    /** "<cores> - <family> cores", e.g. "8 - x64 Intel/AMD cores". */
    static const String& cpuArchitecture();

    /** One line naming the system, its release and the machine, e.g. "Linux 6.1.0-18-amd64 x86_64". */
    static const String& operatingSystem();

    static bool hasCPUID();
    static bool hasRDTSC();
    static bool hasMMX();
    static bool hasSSE();
    static bool hasSSE2();
    static bool hasSSE3();
    static bool has3DNow();

    static int numCores();

    /** The processor's byte order (little-endian on every processor the engine is built for). */
    static Endian machineEndian() {
        return nativeEndian();
    }

    /** The executable's full path. */
    static String currentProgramFilename();

    /** The program's name (see computeAppName), computed on first call and kept. */
    static const String& appName();

    /**
     The program's name from the executable's base name (no folder, no extension). A debug build's
     trailing 'd' is dropped when the working directory's parent or grandparent folder carries the
     name without it (ignoring case), as when a program runs from its own project folder.
    */
    static String computeAppName(const String& programBaseName);

    /** The executable's folder with its trailing "/", until setAppDataDir replaces it. */
    static const String& appDataDir();

    /** Replaces the application data directory and forgets the data-file search's list and cache. */
    static void setAppDataDir(const String& directory);

    /** The local date as year-month-day, "2026-03-07". */
    static String currentDateString();

    // ---- Time ---------------------------------------------------------------------------------
    // Seconds since 1970 in local time: the clock's counter advance added to the wall-clock time
    // read when the time base was taken, so the engine's time never jumps backwards.

    /** Local wall-clock time in seconds; any thread. */
    static double time();

    /**
     Waits about that long with sub-millisecond accuracy: sleeps in halves while more than 7.5 ms
     remain, yields down to 3 ms, spins for the rest, and ends 60 microseconds early to absorb the
     call overhead. Zero and negative times return at once. Any thread.
    */
    static void sleep(double seconds);

    /** The clock behind time, sleep and Stopwatch. */
    static platform::Clock& clock();

    /**
     Replaces the clock (null goes back to the system's) and takes a new time base from it. For
     tests: call it only while no other thread uses the time functions.
    */
    static void setClock(platform::Clock* clock);

    // ---- Data files ---------------------------------------------------------------------------
    // Short names ("arial.fnt", "shader/x.pix") are looked up in the working directory, the
    // application data directory with its "data" folder and "data.zip" archive, and the shared
    // data directory (TARROW10DATA, else the first of "../data-files/", "../../data-files/",
    // "../../../data-files/" holding "TARROW-DATA-README.TXT"), each followed by its sub-folders
    // for fonts, GUI files, shaders, models and so on. Hits are cached. Main thread only.

    /**
     The path of the data file: the name itself when it exists as given, else the first hit along
     the search path. A miss returns "" or, with exceptionIfNotFound, throws FileNotFound carrying
     a report of every path tried, for the catcher to show or log. A folder named twice along the
     path (by the variable and as the working directory) is searched once. Environment references
     in the name are expanded (their errors reach the caller as String exceptions). With
     caseSensitive false a name that differs only in letter case is found, and the file's real
     name is returned.
    */
    static String findDataFile(const String& name, bool exceptionIfNotFound = true, bool caseSensitive = false);

    /** Forgets the data-file search's directory list and cache; the engine's exit hook calls it. */
    static void cleanup();

    // ---- System report ------------------------------------------------------------------------

    /** Writes the "App", "OS", "CPU" and "Tarrow" blocks describing the machine and the build. */
    static void describeSystem(TextOutput& output);
};

} // namespace Tarrow
