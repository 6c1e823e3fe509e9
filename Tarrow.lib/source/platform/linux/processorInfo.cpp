// Machine description on Linux: cpuid through the compiler's support (x86 only), the online
// processor count, and uname for the operating-system line.
#include <Tarrow/platform/processorInfo.h>

#include <sys/utsname.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#    include <cpuid.h>
#endif

namespace Tarrow::platform {

bool cpuid(uint32_t function, CpuidRegisters& registers) {
    registers = {};
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    // __get_cpuid checks the function against the highest one of its range first.
    if (__get_cpuid(function, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    registers = {eax, ebx, ecx, edx};
    return true;
#else
    (void)function;
    return false;
#endif
}

int processorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

std::string processorArchitectureName() {
#if defined(__x86_64__)
    return "x64 Intel/AMD";
#elif defined(__i386__)
    return "x86 Intel";
#elif defined(__arm__) || defined(__aarch64__)
    return "ARM";
#else
    return "Unknown";
#endif
}

std::string operatingSystemDescription() {
    utsname names{};
    if (uname(&names) != 0) {
        return "Linux";
    }
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

} // namespace Tarrow::platform
