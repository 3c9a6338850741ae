#pragma once

#include <cstdint>

// What the processor is and which vector instruction sets it offers. The engine reads it once per engage
// and picks its vector code from the confirmed SSE2 bit.
struct CPUInfo {
    char vendor[13];    // the 12-character vendor text, e.g. "GenuineIntel"
    char modelName[31]; // from a table of older processors; "Unknown" for every current one
    std::int32_t family;
    std::int32_t model;
    std::int32_t stepping;
    std::int32_t reportedFeatures;  // kFeature bits the processor declares
    std::int32_t confirmedFeatures; // the declared bits that are usable
    std::int32_t complete;          // 15 once the record is filled
};

namespace AM_STD {

constexpr std::int32_t kFeatureMMX = 1;
constexpr std::int32_t kFeatureSSE = 2;
constexpr std::int32_t kFeatureSSE2 = 4;
constexpr std::int32_t kFeature3DNow = 8;

// Fills info (when not null) and returns the reported feature bits; 0 and an untouched record when the
// processor cannot identify itself. [any thread]
int identifyCPU(CPUInfo* info);

// The table name of a processor, "Unknown" when the table has no row for it.
const char* cpuModelName(const char* vendor, int family, int model);

} // namespace AM_STD
