/*
 * Reads the vendor text, signature and feature flags through the CPUID instruction and turns them
 * into kFeature bits and, if the caller passes a record, a filled CPUInfo. identifyCPU drives the
 * work: it fetches three leaves through cpuid, tests flags with bit, and passes the decoded
 * vendor, family and model to cpuModelName, which searches a fixed table. Builds for other
 * architectures report 0 and leave the record alone.
 */
#include "AudioModulesFrame/dsp/AM_CPUInfo.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace AM_STD {
namespace {

// Wildcard for a row's family or firstModel; decoded families and models are never negative, so it
// cannot match one by accident.
constexpr int kAnyModel = -1;

struct ModelRow {
    const char* vendor;
    int family; // kAnyModel: every family
    // With kAnyModel here lastModel is not looked at; otherwise the range includes both ends.
    int firstModel;
    int lastModel;
    const char* name;
};

// The first matching row names the processor.
constexpr ModelRow kModels[] = {
    {"AuthenticAMD", 4, kAnyModel, kAnyModel, "AMD Am486"},
    {"AuthenticAMD", 5, 0, 3, "AMD K5"},
    {"AuthenticAMD", 5, 6, 7, "AMD K6"},
    {"AuthenticAMD", 5, 8, 8, "AMD K6-2"},
    {"AuthenticAMD", 5, 9, 15, "AMD K6-3"},
    {"AuthenticAMD", 6, kAnyModel, kAnyModel, "AMD ATHLON"},
    {"GenuineIntel", 4, 0, 1, "INTEL 486DX"},
    {"GenuineIntel", 4, 2, 2, "INTEL 486SX"},
    {"GenuineIntel", 4, 3, 3, "INTEL 486DX2"},
    {"GenuineIntel", 4, 4, 4, "INTEL 486SL"},
    {"GenuineIntel", 4, 5, 5, "INTEL 486SX2"},
    {"GenuineIntel", 4, 7, 7, "INTEL 486DX2E"},
    {"GenuineIntel", 4, 8, 8, "INTEL 486DX4"},
    {"GenuineIntel", 5, 1, 3, "INTEL Pentium"},
    {"GenuineIntel", 5, 4, 4, "INTEL Pentium-MMX"},
    {"GenuineIntel", 6, 1, 1, "INTEL Pentium-Pro"},
    {"GenuineIntel", 6, 3, 3, "INTEL Pentium-II"},
    {"GenuineIntel", 6, 5, 5, "INTEL Pentium-II"},
    {"GenuineIntel", 6, 6, 6, "INTEL Celeron"},
    {"GenuineIntel", 6, 7, 8, "INTEL Pentium-III"},
    {"GenuineIntel", 6, 10, 10, "INTEL Pentium-III"},
    {"GenuineIntel", 15, 0, 0, "INTEL Pentium-4"},
    {"CyrixInstead", kAnyModel, kAnyModel, kAnyModel, "Cyrix"},
    {"CentaurHauls", kAnyModel, kAnyModel, kAnyModel, "Centaur"},
};

struct Registers {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// False when the processor does not offer the leaf; r then keeps its values, so a fresh Registers
// still reads as zeros.
bool cpuid(unsigned leaf, Registers& r) {
#if defined(__x86_64__)
    return __get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx) != 0;
#else
    (void)leaf;
    (void)r;
    return false;
#endif
}

bool bit(unsigned word, int index) {
    return ((word >> index) & 1u) != 0;
}

} // namespace

const char* cpuModelName(const char* vendor, int family, int model) {
    for (const ModelRow& row : kModels) {
        if (std::strcmp(vendor, row.vendor) != 0 || (row.family != kAnyModel && row.family != family))
            continue;
        if (row.firstModel == kAnyModel || (model >= row.firstModel && model <= row.lastModel))
            return row.name;
    }
    return "Unknown";
}

int identifyCPU(CPUInfo* info) {
    Registers vendorLeaf;
    if (!cpuid(0, vendorLeaf)) return 0;
    Registers signatureLeaf;
    cpuid(1, signatureLeaf);
    Registers extendedLeaf;
    // The result is not checked here or for leaf 1: an unavailable leaf leaves zeros, and its
    // features count as absent.
    cpuid(0x80000001u, extendedLeaf);

    const unsigned features = signatureLeaf.edx;
    int reported = 0;
    reported |= bit(features, 23) ? kFeatureMMX : 0;
    reported |= bit(extendedLeaf.edx, 31) ? kFeature3DNow : 0;
    reported |= bit(features, 25) ? kFeatureSSE : 0;
    reported |= bit(features, 26) ? kFeatureSSE2 : 0;
    if (info == nullptr) return reported;

    // Clearing first supplies the terminators: the copies below write at most 12 of 13 and 30 of
    // 31 bytes.
    std::memset(info->vendor, 0, sizeof info->vendor);
    std::memset(info->modelName, 0, sizeof info->modelName);
    info->complete = 0;
    info->reportedFeatures = reported;
    // In 64-bit mode every declared set is usable: MMX, SSE and SSE2 belong to the architecture and the
    // operating system always saves their registers; 3DNow! needs no state of its own beyond MMX.
    info->confirmedFeatures = reported;
    const unsigned signature = signatureLeaf.eax;
    const int baseFamily = static_cast<int>((signature >> 8) & 0xF);
    // The extended family counts only when the base field is 15: signature 0x00800F11 has base 15
    // and extended 8, giving family 23, model 1, stepping 1.
    info->family = baseFamily == 15 ? 15 + static_cast<int>((signature >> 20) & 0xFF) : baseFamily;
    info->model = static_cast<int>((signature >> 4) & 0xF);
    info->stepping = static_cast<int>(signature & 0xF);
    // The text lies in EBX, EDX, ECX order: "Genu", "ineI", "ntel".
    std::memcpy(info->vendor, &vendorLeaf.ebx, 4);
    std::memcpy(info->vendor + 4, &vendorLeaf.edx, 4);
    std::memcpy(info->vendor + 8, &vendorLeaf.ecx, 4);
    std::strncpy(info->modelName, cpuModelName(info->vendor, info->family, info->model),
                 sizeof info->modelName - 1);
    info->complete = 15;
    return reported;
}

} // namespace AM_STD
