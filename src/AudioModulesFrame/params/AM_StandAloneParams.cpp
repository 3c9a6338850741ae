/*
 * Declares the interface number and the interface list, and maps each local index onto its cell in
 * the object's data area. The number is index 0 and the list is index 1, and the table, the
 * pointer lookup and the format lookup have to agree on that. Descriptions are shared by all
 * instances, while the values sit in each instance's own area.
 */
#include "AudioModulesFrame/params/AM_StandAloneParams.h"

#include <array>

#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// Not in presets (0x100); the owner is told of every change (0x80).
constexpr uint32_t kStandAloneFlags = kParamFlagNotifyOwner | kParamFlagNotInPreset;

// Built on the first call, and a function-local static is initialised only once even if threads
// race for it. getParameterInfo hands out writable pointers into this table, so a change made
// through one shows in every instance.
std::array<ParamInfo, AM_StandAloneParams::kNumParameters>& parameters() {
    static std::array<ParamInfo, AM_StandAloneParams::kNumParameters> table = [] {
        std::array<ParamInfo, AM_StandAloneParams::kNumParameters> built;
        declareParameter(built[0], ParamInfo("IF", "Audio Interface", ParamKind::Integer, 0, 100, 0),
                         kStandAloneFlags);
        declareParameter(built[1],
                         ParamInfo("IFList", "Interface List", kParamTypeComplexText, 0,
                                   AM_StandAloneParams::kInterfaceListSize, 1),
                         kStandAloneFlags);
        return built;
    }();
    return table;
}

} // namespace

AM_StandAloneParams::AM_StandAloneParams(AM_IAudioEngine* owner, const char* objectName)
    : AM_AudioObject(owner, objectName) {
    flags |=
        kFlagSplitPerChannel; // declared like the engine's other per-channel objects; inert under the manager
    numParameters = kNumParameters;
}

ParamInfo* AM_StandAloneParams::getParameterInfo(int32_t local) {
    return local >= 0 && local < kNumParameters ? &parameters()[local] : nullptr;
}

void* AM_StandAloneParams::getParameterPointer(int32_t local) {
    Data* area = standAloneData();
    if (area == nullptr) return nullptr;
    if (local == 0) return &area->selectedInterface;
    if (local == 1) return area->interfaceList;
    return nullptr;
}

void* AM_StandAloneParams::getParameterData(int32_t local) {
    if (local != 1) return nullptr;
    // Formatted once; callers on any thread then only read it.
    static char* const description = [] {
        static char text[32];
        AM_STD::sprintf(text, "%s,%s", "comma separated", "list");
        return text;
    }();
    return description;
}

void AM_StandAloneParams::initData(RenderContext*) {
    // Without an area nothing happens; with one, the list text stays as it was.
    if (Data* area = standAloneData()) area->selectedInterface = 0;
}
