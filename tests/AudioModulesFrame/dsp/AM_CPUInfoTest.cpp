/*
 * Checks the lookup from vendor, family and model to a processor name, then, on x86-64 builds,
 * queries the processor that runs the test and compares the answers with each other.
 */
#include "AudioModulesFrame/dsp/AM_CPUInfo.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(CPUInfo, NamesProcessorsFromTheTable) {
    struct Case {
        const char* vendor;
        int family;
        int model;
        const char* name;
    } cases[] = {
        {"GenuineIntel", 6, 11, "Unknown"},         {"GenuineIntel", 6, 10, "INTEL Pentium-III"},
        {"GenuineIntel", 6, 5, "INTEL Pentium-II"}, {"GenuineIntel", 6, 4, "Unknown"},
        {"GenuineIntel", 15, 0, "INTEL Pentium-4"}, {"AuthenticAMD", 5, 9, "AMD K6-3"},
        {"AuthenticAMD", 6, 15, "AMD ATHLON"},      {"AuthenticAMD", 25, 1, "Unknown"},
        {"CentaurHauls", 6, 9, "Centaur"},          {"CyrixInstead", 5, 2, "Cyrix"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(AM_STD::cpuModelName(c.vendor, c.family, c.model), c.name)
            << c.vendor << " " << c.family << " " << c.model;
}

#if defined(__x86_64__)
TEST(CPUInfo, ConfirmsSSE2OnEveryX86_64Processor) {
    CPUInfo info;
    // A non-zero fill makes a field that identifyCPU leaves unwritten fail the checks below
    // instead of passing as a lucky zero.
    std::memset(&info, 0x55, sizeof info);
    const int reported = AM_STD::identifyCPU(&info);
    EXPECT_EQ(reported, AM_STD::identifyCPU(nullptr));
    // MMX, SSE and SSE2 belong to the x86-64 baseline, so these bits hold on any host; other bits
    // may differ.
    const int always = AM_STD::kFeatureMMX | AM_STD::kFeatureSSE | AM_STD::kFeatureSSE2;
    EXPECT_EQ(reported & always, always);
    EXPECT_EQ(info.reportedFeatures, reported);
    EXPECT_NE(info.confirmedFeatures & AM_STD::kFeatureSSE2, 0);
    EXPECT_EQ(info.complete, 15);
    // A length of 12 also proves the terminator was written, as 0x55 is not zero.
    EXPECT_EQ(std::strlen(info.vendor), 12u);
    EXPECT_GE(info.family, 6);
    EXPECT_STREQ(info.modelName, AM_STD::cpuModelName(info.vendor, info.family, info.model));
}
#endif
