// What the machine is: processor identification, core count, architecture and operating system.
#pragma once

#include <cstdint>
#include <string>

namespace Tarrow::platform {

/** The four registers a processor-identification query fills. */
struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

/**
 Runs the processor-identification instruction for one function (leaf). Returns false, leaving
 the registers zero, on processors without it or for a function above the highest one supported.
*/
bool cpuid(uint32_t function, CpuidRegisters& registers);

/** Processors the system runs threads on; at least 1. */
int processorCount();

/** The processor family the program was built for: "x64 Intel/AMD", "x86 Intel", "ARM" or "Unknown". */
std::string processorArchitectureName();

/** The operating system as one line, such as "Linux 6.1.0-18-amd64 x86_64". */
std::string operatingSystemDescription();

} // namespace Tarrow::platform
