/*
 * Describes the core parameters, finds their value cells, lays out the manager's state memory and
 * looks up modules and parameters by name. A local parameter number runs through five blocks: XY
 * coordinates, XY target records, usage meters, matrix slots and fixed parameters.
 * getParameterInfo and getParameterPointer split it at the same block starts, so a change of
 * layout must reach both. State memory is counted first, sized by getVoiceStateSize and then
 * handed out by placeState, with visitStateArrays as the one list behind both steps.
 */
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/midi/AM_MidiControllerNames.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaManShared.h"

namespace {

using paraman::allocArray;
using paraman::copyText;
using paraman::fixedLocal;
using paraman::freeArray;

constexpr const char* kDefaultPresetName = "initialize.h2p";
constexpr uint32_t kAuthorMinimum = 128;
constexpr uint32_t kBankCapacity = 128;

// A declared type: a ParamKind, or one of the complete complex types such as kParamTypeComplexText.
struct DeclaredType {
    // Both constructors are implicit so that a table row can give either a ParamKind or a complete
    // type number in the same column; with explicit ones those rows would not compile.
    constexpr DeclaredType(ParamKind kind) : value(static_cast<int32_t>(kind)) {}
    constexpr DeclaredType(int32_t completeType) : value(completeType) {}
    int32_t value;
};

// Code `sourceClass` (1-15) in the default-source field of the flags, kParamFlagDefaultSourceMask.
constexpr uint32_t defaultSourceClass(uint32_t sourceClass) {
    // Class 1 gives 0x10000 and class 15 gives 0xF0000; a code above 15 would spill into the bits
    // above the field.
    return sourceClass << 16;
}

// The names of a stepped core parameter's values, from its minimum up. Most lists are the same for every
// instance; the plug-in interface's name belongs to the instance.
using ValueNames = std::span<const AM_Name32> (*)(const AM_ParaMan& manager);

// A list every instance shares.
template <const auto& names> std::span<const AM_Name32> listed(const AM_ParaMan&) {
    // The template parameter is a reference to the array itself, so each list gets its own plain
    // function that fits a ValueNames pointer, and the span takes its length from the array.
    return names;
}

// The one name of the host interface the instance runs under.
std::span<const AM_Name32> pluginApiNames(const AM_ParaMan& manager) {
    // The span points at the manager's own name, not at a copy, so it must not be used after that
    // instance is gone.
    return {&manager.getPluginApiName(), 1};
}

// "None", then the MIDI controllers; built once, on the engaging thread of the first instance.
std::span<const AM_Name32> controllerChoices(const AM_ParaMan&) {
    // The lambda runs on the first call only and later calls share the vector, so spans handed out
    // earlier stay valid. "None" takes index 0 and moves the controllers up by one: value 2, the
    // default of "CtrlA", selects controllers[1].
    static const std::vector<AM_Name32> choices = [] {
        const std::vector<AM_Name32> controllers = midiControllerNameList();
        std::vector<AM_Name32> names;
        names.reserve(controllers.size() + 1);
        names.emplace_back("None");
        names.insert(names.end(), controllers.begin(), controllers.end());
        return names;
    }();
    return choices;
}

// A name's position is the parameter's value, so the order matters: "MidiL" runs from 0 to 7 over
// these eight names, and its default 1 reads "normal".
constexpr AM_Name32 kMidiLearnModeNames[] = {"none",    "normal",   "integer",  "fine",
                                             "octaves", "semitone", "selected", "fineSelected"};
constexpr AM_Name32 kArchitectureNames[] = {"Linux x86-64"};

// The declaration of one fixed core parameter.
struct FixedDeclaration {
    const char* shortName;
    const char* longName;
    DeclaredType type;
    float minimum;
    // For the complex types this gives the size of the data instead of a largest value, as in
    // "updCplx" with sizeof(void*) and "MetaA" with the 128 characters the constructor allocates.
    float maximum;
    float defaultValue;
    uint32_t flags;
    ValueNames valueNames; // null: the values have no names
};

// The forty-seven fixed core parameters, in the order of AM_ParaMan::Fixed. "MetaCatebories" is the
// system's own spelling of that long name; keep it.
constexpr FixedDeclaration kFixedDeclarations[AM_ParaMan::kNumFixedParameters] = {
    {"SBase", "SwingBase", ParamKind::Integer, 0, 23, 4, 0, listed<kTempoDivisionNames>},
    {"Swing", "Swing", ParamKind::Continuous, 0, 100, 0, kParamFlagSmoothed | kParamFlagCarriedBit0, nullptr},
    {"SLite", "Swing Light", ParamKind::Display, 0, 1, 0, 0, nullptr},
    {"STrig", "SwingTrigger", ParamKind::Integer, 0, 1, 1, kParamFlagNotLearnable, nullptr},
    {"SelMod", "SelectModule", ParamKind::Integer, 0, 1000, 0, kParamFlagNotLearnable | kParamFlagNotInPreset,
     nullptr},
    {"PForm", "PatchFormat", ParamKind::Integer, 0, 3, 1,
     kParamFlagNoGestureUndo | kParamFlagNotLearnable | kParamFlagNotInPreset, listed<kPatchFormatNames>},
    {"PComp", "PatchCompression", ParamKind::Integer, 0, 1, 0,
     kParamFlagNoGestureUndo | kParamFlagNotLearnable | kParamFlagNotInPreset, listed<kPatchContentNames>},
    {"PName", "PatchNamed", ParamKind::Integer, 0, 1, 1, kParamFlagNotLearnable | kParamFlagNotInPreset,
     nullptr},
    {"PFold", "PatchFolder", kParamTypeComplexText, 0, 256, 0, kParamFlagTextChunk, nullptr},
    {"PFile", "PatchFileName", kParamTypeComplexText, 0, 64, 0, kParamFlagTextChunk | kParamFlagNotifyOwner,
     nullptr},
    {"GFile", "GUI FileName", kParamTypeComplexText, 0, 64, 0,
     kParamFlagNoGestureUndo | kParamFlagTextChunk | kParamFlagInstanceSetting, nullptr},
    {"GScale", "GUI Scale", ParamKind::Integer, -3, 10, 0,
     kParamFlagNoGestureUndo | kParamFlagNotLearnable | kParamFlagInstanceSetting, nullptr},
    {"MetaA", "MetaA", kParamTypeComplexText, 0, 128, 0, kParamFlagNotInPreset, nullptr},
    {"MetaD", "MetaD", kParamTypeComplexText, 0, 512, 0, kParamFlagNotInPreset, nullptr},
    {"MetaH", "MetaH", kParamTypeComplexText, 0, 512, 0, kParamFlagNotInPreset, nullptr},
    {"ChLay", "Channel Layout", ParamKind::Integer, 0, 8, 0,
     kParamFlagNotLearnable | kParamFlagInstanceSetting, listed<kChannelLayoutNames>},
    {"SurrO", "Surround Options", ParamKind::Integer, 0, 2, 1,
     kParamFlagNotLearnable | kParamFlagInstanceSetting, listed<kSurroundOptionNames>},
    {"Levels", "Levels", kParamTypeComplexBinary, 0, 16, 1, kParamFlagNotInState, nullptr},
    {"MidiLed", "Midi Activity", ParamKind::Display, 0, 1, 0, 0, nullptr},
    {"ChanMet", "ChanMet", ParamKind::Display, 0, 9, 0, 0, nullptr},
    {"Rev", "Revision", ParamKind::Integer, kParaManRevision, kParaManRevision, kParaManRevision, 0, nullptr},
    {"LED", "LED Colour", ParamKind::Continuous, 0, 1, 0, kParamFlagNotLearnable | kParamFlagCarriedBit0,
     nullptr},
    {"PAGE", "PAGE", ParamKind::Integer, 0, 128, 0,
     kParamFlagNotLearnable | kParamFlagInstanceSetting | kParamFlagNotifyOwner, nullptr},
    {"MidiL", "MIDI Learn", ParamKind::Integer, 0, 7, 1, kParamFlagNotLearnable | kParamFlagNotInPreset,
     listed<kMidiLearnModeNames>},
    {"MidiT", "MIDI Type", ParamKind::Integer, 0, 3, 2, kParamFlagNotLearnable | kParamFlagNotInPreset,
     nullptr},
    {"MidiC", "MIDI Learn Cmd", ParamKind::Complex, 0, 8, 1,
     kParamFlagNotLearnable | kParamFlagCarriedBit12 | kParamFlagNotInPreset | kParamFlagNotifyOwner,
     nullptr},
    {"PagesOn", "Display PAGES", ParamKind::Integer, 0, 1, 0,
     kParamFlagNotLearnable | kParamFlagInstanceSetting, nullptr},
    {"UI_op", "GUI opens", ParamKind::Integer, 0, 100, 0,
     kParamFlagNotLearnable | kParamFlagInstanceSetting | kParamFlagCarriedBit12, nullptr},
    {"inVU", "input VU", ParamKind::Display, -100, 6, 0, 0, nullptr},
    {"inPeak", "input Peak", ParamKind::Display, -100, 6, 0, 0, nullptr},
    {"outVU", "output VU", ParamKind::Display, -100, 6, 0, 0, nullptr},
    {"outPeak", "output Peak", ParamKind::Display, -100, 6, 0, 0, nullptr},
    {"MidiA", "Midi A param", kParamTypeComplexText, 0, 256, 0, 0, nullptr},
    {"MidiP", "Midi P param", kParamTypeComplexText, 0, 128, 0, 0, nullptr},
    // The queue hands out object pointers, so its data is one pointer wide.
    {"updCplx", "update complex", ParamKind::Complex, 0, sizeof(void*), 0, kParamFlagNotInPreset, nullptr},
    {"CPU", "CPU Load", ParamKind::Display, 0, 100, 0, 0, nullptr},
    {"MetaCat", "MetaCatebories", kParamTypeComplexText, 0, 512, 0, kParamFlagNotInPreset, nullptr},
    {"MetaF", "MetaFeatures", kParamTypeComplexText, 0, 512, 0, kParamFlagNotInPreset, nullptr},
    {"MetaCha", "MetaCharacter", kParamTypeComplexText, 0, 512, 0, kParamFlagNotInPreset, nullptr},
    {"0Instnc", "Do Not Save Instance", ParamKind::Integer, 0, 1, 0,
     kParamFlagNotLearnable | kParamFlagNotInPreset, nullptr},
    {"outDtd", "outDated", ParamKind::Display, 0, 1, 0, 0, nullptr},
    {"DFold", "Display Folder", kParamTypeComplexText, 0, 256, 0, kParamFlagTextChunk, nullptr},
    {"API", "Plugin API", ParamKind::Integer, 0, 0, 0, kParamFlagNotInPreset, pluginApiNames},
    {"Arch", "Architecture", ParamKind::Integer, 0, 0, 0, kParamFlagNotInPreset, listed<kArchitectureNames>},
    {"CtrlA", "Control A", ParamKind::Integer, 0, 128, 2,
     kParamFlagNotLearnable | kParamFlagInstanceSetting | kParamFlagNotifyOwner, controllerChoices},
    {"CtrlB", "Control B", ParamKind::Integer, 0, 128, 11,
     kParamFlagNotLearnable | kParamFlagInstanceSetting | kParamFlagNotifyOwner, controllerChoices},
    {"MetaB", "MetaBank", kParamTypeComplexText, 0, 128, 0, kParamFlagNotInPreset, nullptr},
};

// XY controllers and matrix depths: ramped and published.
constexpr uint32_t kModulationFlags = kParamFlagAutomatable | kParamFlagSmoothed | kParamFlagCarriedBit0;
// The XY and matrix target records: the manager applies every new target itself. Their default-source
// field holds class 1, which only source selectors read.
constexpr uint32_t kTargetFlags = defaultSourceClass(1) | kParamFlagNotifyOwner;
// The depths of the XY targets: the manager applies every new depth itself; not offered for MIDI learn.
constexpr uint32_t kXYDepthFlags = kParamFlagNotLearnable | kParamFlagNotifyOwner | kParamFlagCarriedBit0;
// The matrix source selectors.
constexpr uint32_t kSelectorFlags = kParamFlagModSource | kParamFlagAutomatable;

ParamInfo makeInfo(const char* shortName, const char* longName, DeclaredType type, float minimum,
                   float maximum, float defaultValue, uint32_t flags) {
    ParamInfo info(shortName, longName, type.value, minimum, maximum, defaultValue);
    info.flags = flags;
    return info;
}

// The declaration tables are handed out as the objects' ParamInfo pointers, so they are not const.
std::array<ParamInfo, AM_ParaMan::kNumFixedParameters>& fixedRecords() {
    // Built on the first call and then shared by every instance, so a change to a record shows in
    // all of them; fixedInfo therefore copies a record before it adapts it. Position k is also the
    // Fixed value that fixedPointer switches on, so the declarations must keep that order.
    static auto records = [] {
        std::array<ParamInfo, AM_ParaMan::kNumFixedParameters> built;
        for (std::size_t k = 0; k < built.size(); ++k) {
            const FixedDeclaration& d = kFixedDeclarations[k];
            built[k] =
                makeInfo(d.shortName, d.longName, d.type, d.minimum, d.maximum, d.defaultValue, d.flags);
        }
        return built;
    }();
    return records;
}

// The records of the XY controller parameters: "X_1", "Y_1", ... "Y_4".
std::array<ParamInfo, AM_ParaMan::kMaxXYControllers>& xyRecords() {
    static auto records = [] {
        std::array<ParamInfo, AM_ParaMan::kMaxXYControllers> built;
        for (int32_t p = 0; p < AM_ParaMan::kMaxXYControllers; ++p) {
            // Even numbers are X axes and odd ones Y axes, two to a pair: p = 5 gives 'Y' and 5 /
            // 2 + 1 = 3, hence "Y_3" and "Y3". The controller count is thus a count of axes, not
            // of XY pairs.
            const char axis = p % 2 == 0 ? 'X' : 'Y';
            char shortName[8];
            char longName[8];
            std::snprintf(shortName, sizeof shortName, "%c_%d", axis, p / 2 + 1);
            std::snprintf(longName, sizeof longName, "%c%d", axis, p / 2 + 1);
            built[p] = makeInfo(shortName, longName, ParamKind::XYCoordinate, -100, 100, 0, kModulationFlags);
        }
        return built;
    }();
    return records;
}

ParamInfo& usageMeterRecord(int32_t which) {
    // The range 1 to 2 fits the cells behind these meters, the two usage words of the context,
    // which carry their bits in the mantissa and stay in [1, 2). `which` is not checked here;
    // getParameterInfo passes only numbers from the meter block.
    static ParamInfo records[AM_ParaMan::kNumUsageMeters] = {
        makeInfo("ModU1", "Mod usage1", ParamKind::Display, 1, 2, 1, 0),
        makeInfo("ModU2", "Mod usage2", ParamKind::Display, 1, 2, 1, 0),
    };
    return records[which];
}

// Compares `text` with `name`, skipping one blank or underscore in either at each step; a text that
// begins with the whole name matches.
bool looseMatch(const char* text, const char* name) {
    // Without this test an empty name would match every text, because the loop below would not run
    // at all.
    if (name[0] == '\0') return false;
    while (*name != '\0') {
        // Text and name skip their separators independently, so "Mod_1", "Mod 1" and "Mod1" all
        // match the name "Mod 1". Only one separator is skipped per step: "Mod  1" with two blanks
        // still has a blank where the name has its digit, and fails.
        if (*text == ' ' || *text == '_') ++text;
        if (*name == ' ' || *name == '_') ++name;
        // The skip may just have reached the end of a name that closes with a blank. Without this
        // test the terminator would be compared as a character, and with a text that ends there
        // too both pointers would step past their ends.
        if (*name == '\0') break;
        if (*text != *name) return false;
        ++text;
        ++name;
    }
    return true;
}

// First index of `count` candidates, starting at `start` and wrapping round, whose name matches `text`
// exactly, else loosely; -1 when none does.
template <class NameOf> int32_t findNamed(int32_t count, int32_t start, const char* text, NameOf nameOf) {
    // The exact pass goes through all candidates before the loose one starts. A loose match
    // accepts a text that merely begins with the name, so "Osc12" would otherwise stop at "Osc1"
    // whenever that came first.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < count; ++k) {
            // With count 5 and start 3 the order is 3, 4, 0, 1, 2, so a caller's last hit is tried
            // first and each candidate comes up once per pass. `start` must not be negative; a
            // count of 0 skips the loop and with it the division.
            const int32_t i = (start + k) % count;
            const char* name = nameOf(i);
            if (name == nullptr) continue;
            if (pass == 0 ? std::strcmp(name, text) == 0 : looseMatch(text, name)) return i;
        }
    }
    return -1;
}

} // namespace

// Tells only equal (0) from different (1) within the first n characters; it drops the sign of
// strncmp, so it can't be used for sorting.
int32_t compareTextN(const char* a, const char* b, std::size_t n) {
    return std::strncmp(a, b, n) == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// Construction

AM_ParaMan::AM_ParaMan(AM_IParaManEngine& owner, int32_t xyControllers, int32_t targetsPerController,
                       int32_t matrixSlotCount)
    : AM_ParameterInterface(&owner, "PCore: Core"), paraEngine(owner),
      numXY(std::clamp(xyControllers, 0, kMaxXYControllers)), targetsPerXY(std::max(targetsPerController, 0)),
      matrixSlots(std::max(matrixSlotCount, 0)) {
    AM_STD::debugPrintf("Starting REVISION %d", kParaManRevision);
    // A count out of range is clamped and logged, not refused, and construction goes on with
    // numXY. Local numbers below numXY therefore stay inside the kMaxXYControllers entries of
    // xyRecords.
    if (numXY != xyControllers)
        AM_STD::debugPrintf("ALERT! AM_ParaMan supports %d XY controllers, not %d", kMaxXYControllers,
                            xyControllers);
    flags |= kTypeAudioMetaProcess;
    // The fixed parameters are the last block, so their start plus their number is the total
    // against which getParameterInfo and getParameterPointer check a local number.
    numParameters = fixedBase() + kNumFixedParameters;
    setDefaultPresetName();
    // These sizes equal the declared maxima of "MetaA", "MetaD", "MetaH", "MetaCat", "MetaF",
    // "MetaCha" and "MetaB"; raise a size here together with its declaration.
    allocateWorkBuffers(128, 512, 512, 512, 512, 512, 128);

    const char* api = paraEngine.getPluginAPI();
    // A host text that contains "AU" anywhere is shortened to "AU", so "AUv2" becomes "AU"; other
    // texts are kept. The result is the single value name that pluginApiNames hands out.
    pluginApiName = AM_Name32(api != nullptr && std::strstr(api, "AU") != nullptr ? "AU" : api);
}

// Frees only what the manager allocated for itself: the table, the source name tables and the
// descriptive texts. The arrays set by placeState lie inside the voice state and must not be freed
// one by one.
AM_ParaMan::~AM_ParaMan() {
    freeArray(table);
    freeSourceTables();
    for (char*& text : metaTexts)
        freeArray(text);
}

// getValueStrings hands out sourceNameList and voiceModulatorNames directly, so a list a caller
// still holds becomes invalid here.
void AM_ParaMan::freeSourceTables() {
    freeArray(sourceNames);
    freeArray(sourceNameList);
    freeArray(voiceModulatorNames);
}

void AM_ParaMan::setDefaultPresetName() {
    copyText(presetFileName, sizeof presetFileName, kDefaultPresetName);
}

// Zeroes the whole buffer in place, so the pointer that fixedPointer returns for the patch file
// name stays the same and now reads as an empty text.
void AM_ParaMan::clearPresetFileName() {
    std::memset(presetFileName, 0, sizeof presetFileName);
}

// Sizes the first six texts on demand: one that is already large enough is kept with its content,
// a smaller one is freed and replaced without copying its text. Pointers that fixedPointer gave
// out earlier for a replaced text are then stale and must be fetched again.
void AM_ParaMan::allocateWorkBuffers(uint32_t author, uint32_t description, uint32_t usage,
                                     uint32_t categories, uint32_t features, uint32_t character,
                                     uint32_t bank) {
    // The position in this list is the index into metaTexts, so the order must be that of
    // MetaText, which fixedPointer uses for the same array. The author text has a lower limit: a
    // request for 64 still gives 128.
    const uint32_t wanted[] = {
        std::max(author, kAuthorMinimum), description, usage, categories, features, character};
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        if (metaTexts[i] != nullptr && metaCapacities[i] >= wanted[i]) continue;
        freeArray(metaTexts[i]);
        metaTexts[i] = allocArray<char>(static_cast<int32_t>(wanted[i]));
        metaCapacities[i] = wanted[i];
    }
    const auto bankSlot = static_cast<std::size_t>(MetaText::Bank);
    if (metaTexts[bankSlot] != nullptr) return;
    metaTexts[bankSlot] = allocArray<char>(static_cast<int32_t>(std::max(bank, kBankCapacity)));
    metaCapacities[bankSlot] = kBankCapacity;
}

// Gives the index in the whole tree, which getParamInfo takes; getParameterInfo and
// getParameterPointer take the local number without firstParameterIndex.
int32_t AM_ParaMan::fixedIndex(Fixed which) const {
    return firstParameterIndex + fixedBase() + fixedLocal(which);
}

// ---------------------------------------------------------------------------------------------------------
// Core parameter descriptions

ParamInfo* AM_ParaMan::getParameterInfo(int32_t local) {
    // Each test below relies on the earlier ones having failed, so a line subtracts only the start
    // of its own block; reordering them would send numbers to the wrong block. Target, matrix and
    // channel-layout records come back in scratch, which the next such request overwrites, so use
    // or copy a record before asking for another.
    if (local < 0 || local >= numParameters) return nullptr;
    if (local < numXY) return &xyRecords()[local];
    if (local < usageBase()) return xyTargetInfo(local - numXY);
    if (local < matrixBase()) return &usageMeterRecord(local - usageBase());
    if (local < fixedBase()) return matrixInfo(local - matrixBase());
    return fixedInfo(local - fixedBase());
}

// Record `k` of the XY target block: three records (target, positive depth, negative depth) for each
// controller p and target t, controller-major.
ParamInfo* AM_ParaMan::xyTargetInfo(int32_t k) {
    // With two targets per controller, k = 10 gives record 3, so p = 1 and t = 1, and 10 % 3 = 1
    // picks the positive depth: "ML22", "XY1 Up2". The short name counts axes (p + 1 = 2), while
    // the long name counts XY pairs (p / 2 + 1 = 1).
    const int32_t record = k / kRecordsPerXYTarget;
    const int32_t p = record / targetsPerXY;
    const int32_t t = record % targetsPerXY;
    const bool horizontal = p % 2 == 0;
    char shortName[32];
    char longName[64];
    switch (k % kRecordsPerXYTarget) {
    case 0:
        std::snprintf(shortName, sizeof shortName, "MT%d%d", p + 1, t + 1);
        std::snprintf(longName, sizeof longName, horizontal ? "XY%d TargetX%d" : "XY%d TargetY%d", p / 2 + 1,
                      t + 1);
        scratch = makeInfo(shortName, longName, ParamKind::ParameterReference, -1, 0, -1, kTargetFlags);
        break;
    case 1:
        std::snprintf(shortName, sizeof shortName, "ML%d%d", p + 1, t + 1);
        std::snprintf(longName, sizeof longName, horizontal ? "XY%d Right%d" : "XY%d Up%d", p / 2 + 1, t + 1);
        scratch = makeInfo(shortName, longName, ParamKind::Continuous, -100, 100, 50, kXYDepthFlags);
        break;
    default:
        std::snprintf(shortName, sizeof shortName, "MR%d%d", p + 1, t + 1);
        std::snprintf(longName, sizeof longName, horizontal ? "XY%d Left%d" : "XY%d Down%d", p / 2 + 1,
                      t + 1);
        scratch = makeInfo(shortName, longName, ParamKind::Continuous, -100, 100, -50, kXYDepthFlags);
        break;
    }
    return &scratch;
}

// Record `k` of the matrix block: five records per slot, slots numbered from 1.
ParamInfo* AM_ParaMan::matrixInfo(int32_t k) {
    // k = 13 gives slot 13 / 5 + 1 = 3 and record 13 % 5 = 3, the via source: "MMVS3", "Matrix3
    // ViaSrc". getParameterPointer splits the number the same way but counts slots from 0, so the
    // order of the cases must agree in both.
    const int32_t slot = k / kRecordsPerMatrixSlot + 1;
    char shortName[32];
    char longName[64];
    // Stays empty except for the two source selectors, which name the record that follows them:
    // "MMS3" gets "MMD3" and "MMVS3" gets "MMVD3".
    char partner[16] = {};
    switch (k % kRecordsPerMatrixSlot) {
    case 0:
        std::snprintf(shortName, sizeof shortName, "MMT%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Target", slot);
        scratch = makeInfo(shortName, longName, ParamKind::ParameterReference, -1, 0, -1, kTargetFlags);
        break;
    case 1:
        std::snprintf(shortName, sizeof shortName, "MMS%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Source", slot);
        std::snprintf(partner, sizeof partner, "MMD%d", slot);
        // The maximum is declared as 0, and getValueStrings offers maxValue + 1 names, so a
        // selector lists just the first source for as long as its table entry keeps this value.
        scratch = makeInfo(shortName, longName, ParamKind::Integer, 0, 0, 0, kSelectorFlags);
        break;
    case 2:
        std::snprintf(shortName, sizeof shortName, "MMD%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Depth", slot);
        scratch = makeInfo(shortName, longName, ParamKind::Continuous, -100, 100, 0, kModulationFlags);
        break;
    case 3:
        std::snprintf(shortName, sizeof shortName, "MMVS%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d ViaSrc", slot);
        std::snprintf(partner, sizeof partner, "MMVD%d", slot);
        scratch = makeInfo(shortName, longName, ParamKind::Integer, 0, 0, 0, kSelectorFlags);
        break;
    default:
        std::snprintf(shortName, sizeof shortName, "MMVD%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Via", slot);
        scratch = makeInfo(shortName, longName, ParamKind::Continuous, -100, 100, 0, kModulationFlags);
        break;
    }
    copyText(scratch.partnerName, sizeof scratch.partnerName, partner);
    return &scratch;
}

// The channel-layout records depend on the host and the bus width: "Live" starts on "stereo 1+2", and an
// instance of fewer than three channels per bus has no layout choice at all.
ParamInfo* AM_ParaMan::fixedInfo(int32_t k) {
    ParamInfo& record = fixedRecords()[k];
    const bool layout = k == fixedLocal(Fixed::ChannelLayout) || k == fixedLocal(Fixed::SurroundOptions);
    if (!layout) return &record;
    // The change goes into a copy because fixedRecords is shared: written there, one instance's
    // host and bus width would show in every other instance.
    scratch = record;
    const char* host = paraEngine.getHostName();
    if (k == fixedLocal(Fixed::ChannelLayout) && host != nullptr && std::strcmp(host, "Live") == 0)
        scratch.defaultValue = 2;
    const ProcessDescription* description = paraEngine.getProcessDescription();
    // Comes after the host test so that it wins: "Live" with two channels per bus first gets
    // default 2, then maximum and default 0. The default 1 of the surround options falls to 0 in
    // the same way. With no description the declared range stays.
    if (description != nullptr && description->channelsPerBus < 3) {
        scratch.maxValue = 0;
        scratch.defaultValue = 0;
    }
    return &scratch;
}

// Takes an index in the whole tree and asks three places in turn: the modulation source lists for
// a selector, the core names for the manager's own parameters, and otherwise the module that owns
// the parameter. When nothing is found the result is 0 and the list is null.
int32_t AM_ParaMan::getValueStrings(int32_t index, const AM_Name32** list) {
    *list = nullptr;
    const ParamInfo* info = getParamInfo(index);
    if (info == nullptr) return 0;
    const auto count = static_cast<int32_t>(info->maxValue) + 1;
    if ((info->flags & kParamFlagModSource) != 0) {
        const bool voiceList = (info->flags & kParamFlagSecondSourceList) != 0;
        // A source list is used only if it covers the parameter's whole range: a maximum of 12
        // needs 13 names, and with 10 sources the request goes on to the owning module instead of
        // handing out a list that is too short.
        if (count > 0 && count <= (voiceList ? numVoiceModulators : numSources)) {
            *list = voiceList ? voiceModulatorNames : sourceNameList;
            return count;
        }
    }
    AM_AudioObject* owner = moduleOwner(info->moduleIndex);
    // The manager must answer for itself through coreValueStrings. Its own getValueStrings would
    // take the local number for an index in the whole tree and end up here again.
    if (owner == this) return coreValueStrings(info->localIndex, list);
    return owner != nullptr ? owner->getValueStrings(info->localIndex, list) : 0;
}

int32_t AM_ParaMan::coreValueStrings(int32_t local, const AM_Name32** list) {
    // Just the fixed block has value names here; a number from an earlier block makes k negative
    // and gives 0. The list pointer is then left untouched, which is why getValueStrings sets it
    // to null beforehand.
    const int32_t k = local - fixedBase();
    if (k < 0 || k >= kNumFixedParameters || kFixedDeclarations[k].valueNames == nullptr) return 0;
    const std::span<const AM_Name32> names = kFixedDeclarations[k].valueNames(*this);
    *list = names.data();
    return static_cast<int32_t>(names.size());
}

// ---------------------------------------------------------------------------------------------------------
// Value cells of the core parameters

void* AM_ParaMan::getParameterPointer(int32_t local) {
    // Follows the block order of getParameterInfo. A null result means that the parameter has no
    // cell, or has none yet because the context or its matrix slots are absent, so callers must
    // test it.
    if (local < 0 || local >= numParameters) return nullptr;
    // Coordinates and target records share one range here: the XY part gets the number unshifted
    // and splits it itself.
    if (local < usageBase()) return xy.getCell(local);
    if (local < matrixBase())
        return context != nullptr ? &context->modUsageBits[local - usageBase()] : nullptr;
    if (local < fixedBase()) {
        const int32_t k = local - matrixBase();
        const int32_t slot = k / kRecordsPerMatrixSlot;
        // The context's array can hold fewer slots than the manager describes, so the slot is
        // tested against the context's own count and not against matrixSlots.
        if (context == nullptr || context->modAssignments == nullptr || slot >= context->numModAssignments)
            return nullptr;
        ModAssignment& assignment = context->modAssignments[slot];
        switch (k % kRecordsPerMatrixSlot) {
        case 1:
            return &assignment.source;
        case 2:
            return &assignment.depth;
        case 3:
            return &assignment.viaSource;
        case 4:
            return &assignment.viaAmount;
        // Record 0 of a slot, its target, has no cell; a new target can't simply be written to
        // memory but goes through the manager.
        default:
            return nullptr;
        }
    }
    return fixedPointer(local - fixedBase());
}

// The cells lie in three places: the render context, the engine's meters and the manager itself.
// Those in the context are null until there is one, and their addresses belong to that context, so
// they must be fetched again when it changes.
void* AM_ParaMan::fixedPointer(int32_t k) {
    AM_EngineMeters* meters = paraEngine.getEngineMeters();
    RenderContext* ctx = context;
    switch (static_cast<Fixed>(k)) {
    case Fixed::SwingBase:
        return ctx != nullptr ? &ctx->swingBase : nullptr;
    case Fixed::Swing:
        return ctx != nullptr ? &ctx->swing : nullptr;
    case Fixed::SwingLight:
        return ctx != nullptr ? &ctx->swingGate : nullptr;
    case Fixed::SwingTrigger:
        return ctx != nullptr ? &ctx->swingReferenceSet : nullptr;
    case Fixed::SelectModule:
        return &selectedModule;
    case Fixed::PatchFormat:
        return &patchFormat;
    case Fixed::PatchCompression:
        return &patchCompression;
    case Fixed::PatchNamed:
        return &patchNamed;
    case Fixed::PatchFolder:
        // The text cells return the array itself and the number cells the address of a member, so
        // a caller must know the declared type before it reads through the pointer.
        return patchFolder;
    case Fixed::PatchFileName:
        return presetFileName;
    case Fixed::GuiFileName:
        return guiFileName;
    case Fixed::GuiScale:
        return &guiScale;
    case Fixed::MetaAuthor:
        // This and the other entries of metaTexts are allocated buffers; the pointer holds only
        // until allocateWorkBuffers replaces the text with a larger one.
        return metaTexts[static_cast<int32_t>(MetaText::Author)];
    case Fixed::MetaDescription:
        return metaTexts[static_cast<int32_t>(MetaText::Description)];
    case Fixed::MetaUsage:
        return metaTexts[static_cast<int32_t>(MetaText::Usage)];
    case Fixed::ChannelLayout:
        return ctx != nullptr ? &ctx->channelLayout : nullptr;
    case Fixed::SurroundOptions:
        return ctx != nullptr ? &ctx->surroundOptions : nullptr;
    case Fixed::MidiActivity:
        return &meters->midiActivity;
    case Fixed::ChannelMeter:
        return &meters->channelMeter;
    case Fixed::LedColour:
        return &ledColour;
    case Fixed::Page:
        return &page;
    case Fixed::MidiLearn:
        return &midiLearn;
    case Fixed::MidiType:
        return &midiType;
    case Fixed::MidiLearnCommand:
        return midiLearnCommand;
    case Fixed::DisplayPages:
        return &pagesOn;
    case Fixed::GuiOpens:
        return &guiOpens;
    case Fixed::InputVU:
        return &meters->inputVU;
    case Fixed::InputPeak:
        return &meters->inputPeak;
    case Fixed::OutputVU:
        return &meters->outputVU;
    case Fixed::OutputPeak:
        return &meters->outputPeak;
    case Fixed::MidiAuthor:
        return midiAuthor;
    case Fixed::MidiPreset:
        return midiPreset;
    case Fixed::CpuLoad:
        return &cpuLoad;
    case Fixed::MetaCategories:
        return metaTexts[static_cast<int32_t>(MetaText::Categories)];
    case Fixed::MetaFeatures:
        return metaTexts[static_cast<int32_t>(MetaText::Features)];
    case Fixed::MetaCharacter:
        return metaTexts[static_cast<int32_t>(MetaText::Character)];
    case Fixed::DoNotSaveInstance:
        return &doNotSaveInstance;
    case Fixed::OutDated:
        return &outDated;
    case Fixed::DisplayFolder:
        return displayFolder;
    case Fixed::ControlA:
        return &controlA;
    case Fixed::ControlB:
        return &controlB;
    case Fixed::MetaBank:
        return metaTexts[static_cast<int32_t>(MetaText::Bank)];
    default:
        return nullptr; // "Levels", "Rev", "updCplx", "API", "Arch" have no cell
    }
}

// ---------------------------------------------------------------------------------------------------------
// State area

AM_AudioObject* AM_ParaMan::treeRoot() {
    // Gives null when the root is not an AM_AudioObject. countState uses the result directly, so
    // it may run only once the manager hangs in a tree with such a root.
    return dynamic_cast<AM_AudioObject*>(getRoot());
}

// An index out of range and a missing module table both give null, so callers can pass on a failed
// look-up such as -1 and need test only the result.
AM_AudioObject* AM_ParaMan::moduleOwner(int32_t moduleIndex) const {
    if (context == nullptr || context->moduleTable == nullptr) return nullptr;
    if (moduleIndex < 0 || moduleIndex >= context->numModules) return nullptr;
    return context->moduleTable[moduleIndex];
}

// Counts what the state arrays must hold: every parameter of the tree, the smoothed ones, the
// meta-targetable floats, the source selectors, and the engine's modulation sources.
void AM_ParaMan::countState() {
    // getVoiceStateSize skips the count while this is set, so the parameter tree must be complete
    // before the first size request.
    stateCounted = true;
    AM_AudioObject* root = treeRoot();
    capacity = StateCapacity{};
    // `true` asks for the parameters of the whole tree; findParameterInModule passes false to get
    // those of one module alone.
    capacity.parameters = root->getNumParameters(true);
    for (int32_t i = 0; i < capacity.parameters; ++i) {
        const ParamInfo* info = root->getParameterInfoInTree(i);
        if (info == nullptr) continue;
        if ((info->flags & kParamFlagSmoothed) != 0) ++capacity.smoothed;
        // Both conditions must hold: an assignable parameter of another kind takes no room in the
        // XY target list.
        if ((info->flags & kParamFlagAssignable) != 0 && info->kind() == ParamKind::Continuous)
            ++capacity.meta;
        if ((info->flags & kParamFlagModSource) != 0) ++capacity.selectors;
    }
    // At least one source is assumed, so the three source arrays are never empty and placeState
    // gives them real addresses even for an engine without modulation sources.
    capacity.sources = std::max(paraEngine.getNumModSources(), 1);
}

// Calls `place(pointer, count)` for every array of the state area, in layout order.
template <class Place> void AM_ParaMan::visitStateArrays(Place&& place) {
    // stateBytes and placeState both walk this list, so the size asked for and the addresses
    // handed out can't drift apart. A new state array needs a line here and, if its length is not
    // yet counted, an entry in countState.
    place(destinations, capacity.parameters);
    place(values, capacity.parameters);
    place(rampSlots, capacity.parameters);
    place(activeRamps, capacity.smoothed);
    place(ramps, capacity.smoothed);
    xy.placeRecords(place, numXY * targetsPerXY);
    place(touchedMarks, capacity.parameters);
    place(touchedList, capacity.parameters);
    xy.placeTargetList(place, capacity.meta);
    place(selectors, capacity.selectors);
    place(publishedToInternal, capacity.parameters);
    place(sourcePositions, capacity.sources);
    place(sourceSizes, capacity.sources);
    place(voiceModulatorSources, capacity.sources);
    // One bit per parameter, rounded up to whole 32-bit words: 100 parameters need (100 + 31) / 32
    // = 4 words, and 33 need 2.
    place(pendingWrites, (capacity.parameters + 31) / 32);
    place(changedForView, (capacity.parameters + 31) / 32);
    xy.placeRequests(place, numXY * targetsPerXY);
}

// Runs through the layout without touching memory; the pointers serve only for their element
// types. It reads the counts in capacity, so before countState has run the result means nothing.
std::size_t AM_ParaMan::stateBytes() {
    std::size_t offset = 0;
    visitStateArrays([&offset](auto*& pointer, int32_t count) {
        using Element = std::remove_reference_t<decltype(*pointer)>;
        // Rounds up to the next multiple of the element's alignment: offset 10 with alignment 4
        // becomes (10 + 3) / 4 * 4 = 12. placeState must round in exactly the same way, or its
        // last arrays would run past the size reported here.
        offset = (offset + alignof(Element) - 1) / alignof(Element) * alignof(Element);
        offset += sizeof(Element) * static_cast<std::size_t>(count);
    });
    return offset;
}

// The state area is the manager's voice state in the instance block; the arrays follow each other,
// each at its own alignment.
void AM_ParaMan::placeState() {
    // voiceState must already point at a block of at least getVoiceStateSize() bytes. Just the
    // offsets are rounded, so the block itself must start at the strictest alignment among the
    // elements.
    auto* base = reinterpret_cast<std::byte*>(voiceState);
    // No constructor runs for the elements, so zero bytes are their starting state. Calling
    // placeState again wipes all state in the area.
    std::memset(base, 0, stateBytes());
    std::size_t offset = 0;
    visitStateArrays([&](auto*& pointer, int32_t count) {
        using Element = std::remove_reference_t<decltype(*pointer)>;
        offset = (offset + alignof(Element) - 1) / alignof(Element) * alignof(Element);
        // An empty array gets null instead of the address of whatever follows it, so code that
        // uses it must go by the count or test the pointer.
        pointer = count > 0 ? reinterpret_cast<Element*>(base + offset) : nullptr;
        offset += sizeof(Element) * static_cast<std::size_t>(count);
    });
}

// Counts on the first request only; later calls recompute the size from the same counts, so it
// stays equal to what placeState uses.
int32_t AM_ParaMan::getVoiceStateSize() {
    if (!stateCounted) countState();
    return static_cast<int32_t>(stateBytes());
}

// Asks for no data block of its own; the arrays sized by countState are all part of the voice
// state.
int32_t AM_ParaMan::getDataSize() {
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Messages, locks and the patch version

void AM_ParaMan::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMessagePatchVersion) {
        // `true` marks the version as received. Without it setPatchVersion could send the same
        // message out again in answer to the one that just arrived.
        setPatchVersion(argument, true);
        return;
    }
    if (message == kMessageModulePreset) {
        readModulePreset(argument, static_cast<const char*>(payload));
        return;
    }
    AM_ParameterInterface::receiveMessage(sender, message, argument, payload);
}

void AM_ParaMan::setPatchVersion(int32_t version, bool fromMessage) {
    // The comparison must come before the store below, otherwise the versions would always be
    // equal and no message would go out. Setting version 3 while the context already holds 3 sends
    // nothing, and without a context the version is just remembered.
    if (!fromMessage && context != nullptr && version != context->patchVersion)
        sendMessage(0, kMessagePatchVersion, version, nullptr);
    patchVersion = version;
    if (context != nullptr) context->patchVersion = version;
}

// Handles the two text commands that lock or unlock a parameter; `data` carries its index in the
// whole tree as decimal text. Any other message, a null argument or an unknown index leaves
// everything as it was.
void AM_ParaMan::receiveCom(const char* message, const char* data) {
    if (message == nullptr || data == nullptr) return;
    const bool lock = std::strcmp(message, "lock Parameter") == 0;
    if (!lock && std::strcmp(message, "unlock Parameter") != 0) return;
    int32_t index = -1;
    const char* end = data + std::strlen(data);
    // from_chars takes no leading blank or plus sign and reports a number too large for int32_t as
    // an error, so " 12" is ignored while "12" gives 12.
    if (std::from_chars(data, end, index).ec != std::errc{}) return;
    ParamInfo* info = getParamInfo(index);
    if (info == nullptr) return;
    if (lock) {
        // Changes only the lock bit, so the parameter's other flags survive a lock followed by an
        // unlock.
        info->flags |= kParamFlagLocked;
        AM_STD::debugPrintf("locked %s", info->longName);
        return;
    }
    info->flags &= ~kParamFlagLocked;
    AM_STD::debugPrintf("unlocked %s", info->longName);
}

// ---------------------------------------------------------------------------------------------------------
// Look-up by name

int32_t AM_ParaMan::resolveModuleName(const char* text) {
    if (text == nullptr) return -1;
    // The two reserved words are tested before the names, so a module whose long name is "Current"
    // or "Selected" can't be reached by it.
    if (std::strcmp(text, "Current") == 0) return currentModule;
    // 0 is the declared default of the selection and counts as no selection, so "Selected" then
    // means the current module; with selectedModule 4 the result is 4.
    if (std::strcmp(text, "Selected") == 0) return selectedModule > 0 ? selectedModule : currentModule;
    const int32_t count = paraEngine.getNumModules();
    if (count <= 0) return -1;
    // The search starts at the last hit, which makes repeated look-ups short and keeps returning
    // the same module when several share a name. The range test is needed because the module count
    // may have shrunk since then.
    const int32_t start = lastModuleFound >= 0 && lastModuleFound < count ? lastModuleFound : 0;
    const int32_t found = findNamed(count, start, text, [this](int32_t i) -> const char* {
        const ModuleInfo* info = paraEngine.getModuleInfo(i);
        return info != nullptr ? info->longName : nullptr;
    });
    // A miss keeps the remembered module, so one unknown name doesn't lose the starting point for
    // the next search.
    if (found >= 0) lastModuleFound = found;
    return found;
}

// Searches the parameters of one module and returns the index in the whole table, not the number
// within the module, or -1. It needs the table, so it finds nothing before that is built.
int32_t AM_ParaMan::findParameterInModule(int32_t module, const char* text) {
    AM_AudioObject* owner = moduleOwner(module);
    if (text == nullptr || owner == nullptr || table == nullptr) return -1;
    const int32_t first = owner->getFirstParameterIndex();
    // Limits the search to entries the table really holds: with first 40, 10 parameters and
    // numParams 45, only 5 are searched. A module that starts past the end gives a count of 0 or
    // less and so -1.
    const int32_t count = std::min(owner->getNumParameters(false), numParams - first);
    if (count <= 0) return -1;
    // lastParameterFound is an index in the whole table and must be made relative: with first 40,
    // 10 parameters and a last hit of 43 the search starts at 3. A hit from another module is no
    // use here, so the search then starts at 0.
    const int32_t start =
        lastParameterFound >= first && lastParameterFound < first + count ? lastParameterFound - first : 0;
    const int32_t found =
        findNamed(count, start, text, [this, first](int32_t k) { return table[first + k].longName; });
    if (found < 0) return -1;
    lastParameterFound = first + found;
    // findNamed counts from the module's first parameter, so `first` is added back: k = 5 in a
    // module that starts at 40 returns 45.
    return lastParameterFound;
}
