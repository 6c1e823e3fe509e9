// System's description of the machine and the program: processor, operating system, version,
// program path and name, application data directory.
#include <Tarrow/core/System.h>

#include <Tarrow/platform/Clock.h>
#include <Tarrow/platform/processInfo.h>
#include <Tarrow/platform/processorInfo.h>

#include <chrono>
#include <cmath>

namespace Tarrow {

namespace {

// Filled in once, by its constructor; each System accessor below reads the single instance that
// machine() returns, so the first such call pays for the processor queries.
struct MachineDescription {
    bool hasCPUID = false;
    bool hasRDTSC = false;
    bool hasMMX = false;
    bool hasSSE = false;
    bool hasSSE2 = false;
    bool hasSSE3 = false;
    bool has3DNow = false;
    String cpuVendor = "Uninitialized";
    int numCores = 1;
    String cpuArchitecture = "Uninitialized";
    String operatingSystem = "Uninitialized";
    String version = "Uninitialized";
    uint32_t highestExtendedFunction = 0;
    String appDataDir;

    MachineDescription() {
        // Fixed numbers plus the pointer width: a 64-bit build gives "Tarrow 10.00 beta 1,
        // 64-bit", and the last %s always receives an empty string.
        version = format("Tarrow %d.%02d beta %d, %s%s", 10, 0, 1, sizeof(void*) == 8 ? "64-bit" : "32-bit", "");

        platform::CpuidRegisters registers;
        // When leaf 0 is refused, the vendor stays empty and highestExtendedFunction stays 0, so
        // every later query is skipped and each feature flag keeps its false default.
        hasCPUID = platform::cpuid(0, registers);
        if (hasCPUID) {
            // The vendor text is spread over EBX, EDX, ECX, in that order.
            cpuVendor.clear();
            // Each register contributes four characters, lowest byte first, for twelve in all.
            for (uint32_t word : {registers.ebx, registers.edx, registers.ecx}) {
                for (int shift = 0; shift < 32; shift += 8) {
                    cpuVendor.push_back(char((word >> shift) & 0xFF));
                }
            }
            // This leaf's EAX bounds which extended leaves may be asked; the 3DNow query below is
            // made only when it reaches 0x80000001.
            if (platform::cpuid(0x80000000u, registers)) {
                highestExtendedFunction = registers.eax;
            }
        } else {
            cpuVendor.clear();
        }

        numCores = platform::processorCount();
        cpuArchitecture = format("%d - %s cores", numCores, platform::processorArchitectureName().c_str());
        operatingSystem = platform::operatingSystemDescription();

        // The same register block is reused; the values of leaf 0 were already consumed above.
        if (hasCPUID && platform::cpuid(1, registers)) {
            hasRDTSC = (registers.edx & (1u << 4)) != 0;
            hasMMX = (registers.edx & (1u << 23)) != 0;
            hasSSE = (registers.edx & (1u << 25)) != 0;
            hasSSE2 = (registers.edx & (1u << 26)) != 0;
            hasSSE3 = (registers.ecx & 1u) != 0;
        }
        if (highestExtendedFunction >= 0x80000001u && platform::cpuid(0x80000001u, registers)) {
            has3DNow = (registers.edx & (1u << 31)) != 0;
        }

        // Only '/' splits the path here, while appName also splits on '\'. With no slash the
        // directory is empty; "/opt/game/bin/game" gives "/opt/game/bin/", keeping the trailing
        // slash.
        const String program = platform::executablePath();
        const size_t slash = program.find_last_of('/');
        appDataDir = slash == String::npos ? String() : program.substr(0, slash + 1);
    }
};

MachineDescription& machine() {
    // Built on the first call; C++ runs this first construction once even when several threads
    // call at the same time.
    static MachineDescription description;
    return description;
}

/** The folder names of a path, without its last component (which is taken as a file name). */
Array<String> folderComponents(const String& path) {
    // Separators of either kind split the path, and runs of them give no empty names: "/a//b/c"
    // yields "a" and "b", with "c" left out as the base name, while "/a/b/" keeps both folders.
    Array<String> components;
    String current;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) {
                components.append(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // What follows the last separator is the base name, not a folder.
    return components;
}

} // namespace

// The accessors below hand out references into the single MachineDescription, valid for the rest
// of the process.
const String& System::version() {
    return machine().version;
}

const String& System::cpuVendor() {
    return machine().cpuVendor;
}

const String& System::cpuArchitecture() {
    return machine().cpuArchitecture;
}

const String& System::operatingSystem() {
    return machine().operatingSystem;
}

bool System::hasCPUID() {
    return machine().hasCPUID;
}

bool System::hasRDTSC() {
    return machine().hasRDTSC;
}

bool System::hasMMX() {
    return machine().hasMMX;
}

bool System::hasSSE() {
    return machine().hasSSE;
}

bool System::hasSSE2() {
    return machine().hasSSE2;
}

bool System::hasSSE3() {
    return machine().hasSSE3;
}

bool System::has3DNow() {
    return machine().has3DNow;
}

int System::numCores() {
    return machine().numCores;
}

String System::currentProgramFilename() {
    return platform::executablePath();
}

String System::computeAppName(const String& programBaseName) {
    // A name of one byte, or one not ending in 'd', is returned as given.
    if (programBaseName.size() <= 1 || programBaseName.back() != 'd') {
        return programBaseName;
    }
    const String withoutD = programBaseName.substr(0, programBaseName.size() - 1);
    const Array<String> folders = folderComponents(platform::workingDirectory());
    const int count = folders.size();
    // Case is ignored. For "gamed" with a last folder component "game", the result is "game"; the
    // second-to-last folder is tried next, and each test needs at least one folder before the
    // matched one.
    if (count >= 2 && toLower(folders[count - 1]) == toLower(withoutD)) {
        return withoutD;
    }
    if (count >= 3 && toLower(folders[count - 2]) == toLower(withoutD)) {
        return withoutD;
    }
    return programBaseName;
}

const String& System::appName() {
    // Computed once per process: the base name loses its folders (either separator) and everything
    // from its last dot, so "C:\apps\viewerd.exe" becomes "viewerd" before computeAppName.
    static const String name = [] {
        String base = platform::executablePath();
        const size_t slash = base.find_last_of("/\\");
        if (slash != String::npos) {
            base = base.substr(slash + 1);
        }
        const size_t dot = base.find_last_of('.');
        if (dot != String::npos) {
            base = base.substr(0, dot);
        }
        return computeAppName(base);
    }();
    return name;
}

const String& System::appDataDir() {
    return machine().appDataDir;
}

void System::setAppDataDir(const String& directory) {
    // With the list emptied, the next findDataFile call rebuilds it from this directory, and
    // cached hits found through the old list are dropped too.
    machine().appDataDir = directory;
    // The search list was built from the old directory.
    cleanup();
}

String System::currentDateString() {
    // The clock's wall-clock seconds are local already, so the civil date needs no time zone.
    const auto localSeconds = std::chrono::sys_seconds(std::chrono::seconds(
        int64_t(std::floor(clock().localWallClockSeconds()))));
    // Flooring to whole days gives the civil date of the local seconds; month and day are padded
    // to two digits, the year is printed as it is.
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(localSeconds)};
    return format("%d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
}

} // namespace Tarrow
