// The machine description the system report and System are built from.
#include <Tarrow/platform/processorInfo.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tarrow;

TEST(processorInfo, describesThisMachine) {
    EXPECT_GE(platform::processorCount(), 1);

    const std::string system = platform::operatingSystemDescription();
    EXPECT_EQ(system.rfind("Linux ", 0), 0u) << system;
    EXPECT_EQ(std::count(system.begin(), system.end(), ' '), 2) << system;

#if defined(__x86_64__)
    EXPECT_EQ(platform::processorArchitectureName(), "x64 Intel/AMD");
#elif defined(__i386__)
    EXPECT_EQ(platform::processorArchitectureName(), "x86 Intel");
#endif
}

#if defined(__i386__) || defined(__x86_64__)
TEST(processorInfo, cpuidReadsTheVendorAndRefusesUnknownFunctions) {
    platform::CpuidRegisters registers;
    ASSERT_TRUE(platform::cpuid(0, registers));
    EXPECT_GE(registers.eax, 1u);
    // The vendor text is printable ASCII in EBX, EDX, ECX.
    for (uint32_t word : {registers.ebx, registers.edx, registers.ecx}) {
        for (int shift = 0; shift < 32; shift += 8) {
            const char c = char((word >> shift) & 0xFF);
            EXPECT_GE(c, ' ');
            EXPECT_LE(c, '~');
        }
    }
    // Every x86-64 processor has SSE2 (function 1, EDX bit 26).
    ASSERT_TRUE(platform::cpuid(1, registers));
#    if defined(__x86_64__)
    EXPECT_NE(registers.edx & (1u << 26), 0u);
#    endif

    // A function above the highest basic one is refused and leaves the registers zero.
    platform::cpuid(0, registers);
    platform::CpuidRegisters unknown{1, 2, 3, 4};
    EXPECT_FALSE(platform::cpuid(registers.eax + 1, unknown));
    EXPECT_EQ(unknown.eax | unknown.ebx | unknown.ecx | unknown.edx, 0u);
}
#endif
