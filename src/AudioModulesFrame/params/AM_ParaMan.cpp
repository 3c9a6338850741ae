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
constexpr const char* kPlatformName = "Linux x86-64";
constexpr int32_t kTypeInteger = static_cast<int32_t>(ParamKind::Integer);
constexpr int32_t kTypeFloat = static_cast<int32_t>(ParamKind::Continuous);
constexpr int32_t kTypeXY = static_cast<int32_t>(ParamKind::XYCoordinate);
constexpr int32_t kTypeMeter = static_cast<int32_t>(ParamKind::Display);
constexpr int32_t kTypeComplex = static_cast<int32_t>(ParamKind::Complex);
constexpr int32_t kTypeReference = static_cast<int32_t>(ParamKind::ParameterReference);
constexpr int32_t kTypeText = kParamTypeComplexText;
constexpr int32_t kTypeBinary = kParamTypeComplexBinary;
constexpr uint32_t kAuthorMinimum = 128;
constexpr uint32_t kBankCapacity = 128;

// The declaration of one fixed core parameter.
struct FixedDeclaration {
    const char* shortName;
    const char* longName;
    int32_t type;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

// The forty-seven fixed core parameters, in the order of AM_ParaMan::Fixed. "MetaCatebories" is the
// system's own spelling of that long name; keep it.
constexpr FixedDeclaration kFixedDeclarations[AM_ParaMan::kNumFixedParameters] = {
    {"SBase", "SwingBase", kTypeInteger, 0, 23, 4, 0},
    {"Swing", "Swing", kTypeFloat, 0, 100, 0, 0x3},
    {"SLite", "Swing Light", kTypeMeter, 0, 1, 0, 0},
    {"STrig", "SwingTrigger", kTypeInteger, 0, 1, 1, 0x1000000},
    {"SelMod", "SelectModule", kTypeInteger, 0, 1000, 0, 0x1000100},
    {"PForm", "PatchFormat", kTypeInteger, 0, 3, 1, 0x21000100},
    {"PComp", "PatchCompression", kTypeInteger, 0, 1, 0, 0x21000100},
    {"PName", "PatchNamed", kTypeInteger, 0, 1, 1, 0x1000100},
    {"PFold", "PatchFolder", kTypeText, 0, 256, 0, 0x8000000},
    {"PFile", "PatchFileName", kTypeText, 0, 64, 0, 0x8000080},
    {"GFile", "GUI FileName", kTypeText, 0, 64, 0, 0x28008000},
    {"GScale", "GUI Scale", kTypeInteger, -3, 10, 0, 0x21008000},
    {"MetaA", "MetaA", kTypeText, 0, 128, 0, 0x100},
    {"MetaD", "MetaD", kTypeText, 0, 512, 0, 0x100},
    {"MetaH", "MetaH", kTypeText, 0, 512, 0, 0x100},
    {"ChLay", "Channel Layout", kTypeInteger, 0, 8, 0, 0x1008000},
    {"SurrO", "Surround Options", kTypeInteger, 0, 2, 1, 0x1008000},
    {"Levels", "Levels", kTypeBinary, 0, 16, 1, 0x400},
    {"MidiLed", "Midi Activity", kTypeMeter, 0, 1, 0, 0},
    {"ChanMet", "ChanMet", kTypeMeter, 0, 9, 0, 0},
    {"Rev", "Revision", kTypeInteger, kParaManRevision, kParaManRevision, kParaManRevision, 0},
    {"LED", "LED Colour", kTypeFloat, 0, 1, 0, 0x1000001},
    {"PAGE", "PAGE", kTypeInteger, 0, 128, 0, 0x1008080},
    {"MidiL", "MIDI Learn", kTypeInteger, 0, 7, 1, 0x1000100},
    {"MidiT", "MIDI Type", kTypeInteger, 0, 3, 2, 0x1000100},
    {"MidiC", "MIDI Learn Cmd", kTypeComplex, 0, 8, 1, 0x1001180},
    {"PagesOn", "Display PAGES", kTypeInteger, 0, 1, 0, 0x1008000},
    {"UI_op", "GUI opens", kTypeInteger, 0, 100, 0, 0x1009000},
    {"inVU", "input VU", kTypeMeter, -100, 6, 0, 0},
    {"inPeak", "input Peak", kTypeMeter, -100, 6, 0, 0},
    {"outVU", "output VU", kTypeMeter, -100, 6, 0, 0},
    {"outPeak", "output Peak", kTypeMeter, -100, 6, 0, 0},
    {"MidiA", "Midi A param", kTypeText, 0, 256, 0, 0},
    {"MidiP", "Midi P param", kTypeText, 0, 128, 0, 0},
    // The queue hands out object pointers, so its data is one pointer wide.
    {"updCplx", "update complex", kTypeComplex, 0, sizeof(void*), 0, 0x100},
    {"CPU", "CPU Load", kTypeMeter, 0, 100, 0, 0},
    {"MetaCat", "MetaCatebories", kTypeText, 0, 512, 0, 0x100},
    {"MetaF", "MetaFeatures", kTypeText, 0, 512, 0, 0x100},
    {"MetaCha", "MetaCharacter", kTypeText, 0, 512, 0, 0x100},
    {"0Instnc", "Do Not Save Instance", kTypeInteger, 0, 1, 0, 0x1000100},
    {"outDtd", "outDated", kTypeMeter, 0, 1, 0, 0},
    {"DFold", "Display Folder", kTypeText, 0, 256, 0, 0x8000000},
    {"API", "Plugin API", kTypeInteger, 0, 0, 0, 0x100},
    {"Arch", "Architecture", kTypeInteger, 0, 0, 0, 0x100},
    {"CtrlA", "Control A", kTypeInteger, 0, 128, 2, 0x1008080},
    {"CtrlB", "Control B", kTypeInteger, 0, 128, 11, 0x1008080},
    {"MetaB", "MetaBank", kTypeText, 0, 128, 0, 0x100},
};

constexpr AM_Name32 kMidiLearnModeNames[] = {"none",    "normal",   "integer",  "fine",
                                             "octaves", "semitone", "selected", "fineSelected"};

ParamInfo makeInfo(const char* shortName, const char* longName, int32_t type, float minimum, float maximum,
                   float defaultValue, uint32_t flags) {
    ParamInfo info(shortName, longName, type, minimum, maximum, defaultValue);
    info.flags = flags;
    return info;
}

// The declaration tables are handed out as the objects' ParamInfo pointers, so they are not const.
std::array<ParamInfo, AM_ParaMan::kNumFixedParameters>& fixedRecords() {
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
            const char axis = p % 2 == 0 ? 'X' : 'Y';
            char shortName[8];
            char longName[8];
            std::snprintf(shortName, sizeof shortName, "%c_%d", axis, p / 2 + 1);
            std::snprintf(longName, sizeof longName, "%c%d", axis, p / 2 + 1);
            built[p] = makeInfo(shortName, longName, kTypeXY, -100, 100, 0, 0x7);
        }
        return built;
    }();
    return records;
}

ParamInfo& usageMeterRecord(int32_t which) {
    static ParamInfo records[AM_ParaMan::kNumUsageMeters] = {
        makeInfo("ModU1", "Mod usage1", kTypeMeter, 1, 2, 1, 0),
        makeInfo("ModU2", "Mod usage2", kTypeMeter, 1, 2, 1, 0),
    };
    return records[which];
}

// Compares `text` with `name`, skipping one blank or underscore in either at each step; a text that
// begins with the whole name matches.
bool looseMatch(const char* text, const char* name) {
    if (name[0] == '\0') return false;
    while (*name != '\0') {
        if (*text == ' ' || *text == '_') ++text;
        if (*name == ' ' || *name == '_') ++name;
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
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = (start + k) % count;
            const char* name = nameOf(i);
            if (name == nullptr) continue;
            if (pass == 0 ? std::strcmp(name, text) == 0 : looseMatch(text, name)) return i;
        }
    }
    return -1;
}

} // namespace

int32_t compareTextN(const char* a, const char* b, std::size_t n) {
    return std::strncmp(a, b, n) == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// Construction

AM_ParaMan::AM_ParaMan(AM_IParaManEngine& owner, int32_t xyControllers, int32_t targetsPerController,
                       int32_t matrixSlotCount)
    : AM_ParameterInterface(&owner, "PCore: Core"), paraEngine(owner),
      numXY(std::clamp(xyControllers, 0, kMaxXYControllers)), targetsPerXY(std::max(targetsPerController, 0)),
      matrixSlots(std::max(matrixSlotCount, 0)), platformName(kPlatformName) {
    AM_STD::debugPrintf("Starting REVISION %d", kParaManRevision);
    if (numXY != xyControllers)
        AM_STD::debugPrintf("ALERT! AM_ParaMan supports %d XY controllers, not %d", kMaxXYControllers,
                            xyControllers);
    flags |= kTypeAudioMetaProcess;
    numParameters = fixedBase() + kNumFixedParameters;
    setDefaultPresetName();
    allocateWorkBuffers(128, 512, 512, 512, 512, 512, 128);

    const char* api = paraEngine.getPluginAPI();
    pluginApiName = AM_Name32(api != nullptr && std::strstr(api, "AU") != nullptr ? "AU" : api);
    const std::vector<AM_Name32> controllers = midiControllerNameList();
    controllerNames.reserve(controllers.size() + 1);
    controllerNames.emplace_back("None");
    controllerNames.insert(controllerNames.end(), controllers.begin(), controllers.end());
}

AM_ParaMan::~AM_ParaMan() {
    freeArray(table);
    freeSourceTables();
    for (char*& text : metaTexts)
        freeArray(text);
    freeArray(meterIndices);
    freeArray(meterLastSent);
}

void AM_ParaMan::freeSourceTables() {
    freeArray(sourceNames);
    freeArray(sourceNameList);
    freeArray(voiceModulatorNames);
}

void AM_ParaMan::setDefaultPresetName() {
    copyText(presetFileName, sizeof presetFileName, kDefaultPresetName);
}

void AM_ParaMan::allocateWorkBuffers(uint32_t author, uint32_t description, uint32_t usage,
                                     uint32_t categories, uint32_t features, uint32_t character,
                                     uint32_t bank) {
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

int32_t AM_ParaMan::fixedIndex(Fixed which) const {
    return firstParameterIndex + fixedBase() + fixedLocal(which);
}

// ---------------------------------------------------------------------------------------------------------
// Core parameter descriptions

ParamInfo* AM_ParaMan::getParameterInfo(int32_t local) {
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
        scratch = makeInfo(shortName, longName, kTypeReference, -1, 0, -1, 0x10080);
        break;
    case 1:
        std::snprintf(shortName, sizeof shortName, "ML%d%d", p + 1, t + 1);
        std::snprintf(longName, sizeof longName, horizontal ? "XY%d Right%d" : "XY%d Up%d", p / 2 + 1, t + 1);
        scratch = makeInfo(shortName, longName, kTypeFloat, -100, 100, 50, 0x1000081);
        break;
    default:
        std::snprintf(shortName, sizeof shortName, "MR%d%d", p + 1, t + 1);
        std::snprintf(longName, sizeof longName, horizontal ? "XY%d Left%d" : "XY%d Down%d", p / 2 + 1,
                      t + 1);
        scratch = makeInfo(shortName, longName, kTypeFloat, -100, 100, -50, 0x1000081);
        break;
    }
    return &scratch;
}

// Record `k` of the matrix block: five records per slot, slots numbered from 1.
ParamInfo* AM_ParaMan::matrixInfo(int32_t k) {
    const int32_t slot = k / kRecordsPerMatrixSlot + 1;
    char shortName[32];
    char longName[64];
    char partner[16] = {};
    switch (k % kRecordsPerMatrixSlot) {
    case 0:
        std::snprintf(shortName, sizeof shortName, "MMT%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Target", slot);
        scratch = makeInfo(shortName, longName, kTypeReference, -1, 0, -1, 0x10080);
        break;
    case 1:
        std::snprintf(shortName, sizeof shortName, "MMS%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Source", slot);
        std::snprintf(partner, sizeof partner, "MMD%d", slot);
        scratch = makeInfo(shortName, longName, kTypeInteger, 0, 0, 0, 0x14);
        break;
    case 2:
        std::snprintf(shortName, sizeof shortName, "MMD%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Depth", slot);
        scratch = makeInfo(shortName, longName, kTypeFloat, -100, 100, 0, 0x7);
        break;
    case 3:
        std::snprintf(shortName, sizeof shortName, "MMVS%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d ViaSrc", slot);
        std::snprintf(partner, sizeof partner, "MMVD%d", slot);
        scratch = makeInfo(shortName, longName, kTypeInteger, 0, 0, 0, 0x14);
        break;
    default:
        std::snprintf(shortName, sizeof shortName, "MMVD%d", slot);
        std::snprintf(longName, sizeof longName, "Matrix%d Via", slot);
        scratch = makeInfo(shortName, longName, kTypeFloat, -100, 100, 0, 0x7);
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
    scratch = record;
    const char* host = paraEngine.getHostName();
    if (k == fixedLocal(Fixed::ChannelLayout) && host != nullptr && std::strcmp(host, "Live") == 0)
        scratch.defaultValue = 2;
    const ProcessDescription* description = paraEngine.getProcessDescription();
    if (description != nullptr && description->channelsPerBus < 3) {
        scratch.maxValue = 0;
        scratch.defaultValue = 0;
    }
    return &scratch;
}

int32_t AM_ParaMan::getValueStrings(int32_t index, const AM_Name32** list) {
    *list = nullptr;
    const ParamInfo* info = getParamInfo(index);
    if (info == nullptr) return 0;
    const auto count = static_cast<int32_t>(info->maxValue) + 1;
    if ((info->flags & kParamFlagModSource) != 0) {
        const bool voiceList = (info->flags & kParamFlagSecondSourceList) != 0;
        if (count > 0 && count <= (voiceList ? numVoiceModulators : numSources)) {
            *list = voiceList ? voiceModulatorNames : sourceNameList;
            return count;
        }
    }
    AM_AudioObject* owner = moduleOwner(info->moduleIndex);
    if (owner == this) return coreValueStrings(info->localIndex, list);
    return owner != nullptr ? owner->getValueStrings(info->localIndex, list) : 0;
}

int32_t AM_ParaMan::coreValueStrings(int32_t local, const AM_Name32** list) {
    switch (static_cast<Fixed>(local - fixedBase())) {
    case Fixed::SwingBase:
        *list = kTempoDivisionNames;
        return kNumTempoDivisionNames;
    case Fixed::PatchFormat:
        *list = kPatchFormatNames;
        return kNumPatchFormatNames;
    case Fixed::PatchCompression:
        *list = kPatchContentNames;
        return kNumPatchContentNames;
    case Fixed::ChannelLayout:
        *list = kChannelLayoutNames;
        return kNumChannelLayoutNames;
    case Fixed::SurroundOptions:
        *list = kSurroundOptionNames;
        return kNumSurroundOptionNames;
    case Fixed::MidiLearn:
        *list = kMidiLearnModeNames;
        return static_cast<int32_t>(std::size(kMidiLearnModeNames));
    case Fixed::PluginApi:
        *list = &pluginApiName;
        return 1;
    case Fixed::Architecture:
        *list = &platformName;
        return 1;
    case Fixed::ControlA:
    case Fixed::ControlB:
        *list = controllerNames.data();
        return static_cast<int32_t>(controllerNames.size());
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Value cells of the core parameters

void* AM_ParaMan::getParameterPointer(int32_t local) {
    if (local < 0 || local >= numParameters) return nullptr;
    if (local < numXY) return &xyValues[local];
    if (local < usageBase()) {
        const int32_t k = local - numXY;
        if (metaRecords == nullptr) return nullptr;
        MetaRecord& record = metaRecords[k / kRecordsPerXYTarget];
        switch (k % kRecordsPerXYTarget) {
        case 1:
            return &record.positiveDepth;
        case 2:
            return &record.negativeDepth;
        default:
            return nullptr;
        }
    }
    if (local < matrixBase())
        return context != nullptr ? &context->modUsageBits[local - usageBase()] : nullptr;
    if (local < fixedBase()) {
        const int32_t k = local - matrixBase();
        const int32_t slot = k / kRecordsPerMatrixSlot;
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
        default:
            return nullptr;
        }
    }
    return fixedPointer(local - fixedBase());
}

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
        return patchFolder;
    case Fixed::PatchFileName:
        return presetFileName;
    case Fixed::GuiFileName:
        return guiFileName;
    case Fixed::GuiScale:
        return &guiScale;
    case Fixed::MetaAuthor:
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
    return dynamic_cast<AM_AudioObject*>(getRoot());
}

AM_AudioObject* AM_ParaMan::moduleOwner(int32_t moduleIndex) const {
    if (context == nullptr || context->moduleTable == nullptr) return nullptr;
    if (moduleIndex < 0 || moduleIndex >= context->numModules) return nullptr;
    return context->moduleTable[moduleIndex];
}

// Counts what the state arrays must hold: every parameter of the tree, the smoothed ones, the
// meta-targetable floats, the source selectors, and the engine's modulation sources.
void AM_ParaMan::countState() {
    stateCounted = true;
    AM_AudioObject* root = treeRoot();
    capacity = StateCapacity{};
    capacity.parameters = root->getNumParameters(true);
    for (int32_t i = 0; i < capacity.parameters; ++i) {
        const ParamInfo* info = root->getParameterInfoInTree(i);
        if (info == nullptr) continue;
        if ((info->flags & kParamFlagSmoothed) != 0) ++capacity.smoothed;
        if ((info->flags & kParamFlagAssignable) != 0 && info->kind() == ParamKind::Continuous)
            ++capacity.meta;
        if ((info->flags & kParamFlagModSource) != 0) ++capacity.selectors;
    }
    capacity.sources = std::max(paraEngine.getNumModSources(), 1);
}

// Calls `place(pointer, count)` for every array of the state area, in layout order.
template <class Place> void AM_ParaMan::visitStateArrays(Place&& place) {
    place(destinations, capacity.parameters);
    place(values, capacity.parameters);
    place(rampSlots, capacity.parameters);
    place(activeRamps, capacity.smoothed);
    place(ramps, capacity.smoothed);
    place(metaRecords, numXY * targetsPerXY);
    place(touchedMarks, capacity.parameters);
    place(touchedList, capacity.parameters);
    place(metaTargets, capacity.meta);
    place(selectors, capacity.selectors);
    place(publishedToInternal, capacity.parameters);
    place(sourcePositions, capacity.sources);
    place(sourceSizes, capacity.sources);
    place(voiceModulatorSources, capacity.sources);
}

std::size_t AM_ParaMan::stateBytes() {
    std::size_t offset = 0;
    visitStateArrays([&offset](auto*& pointer, int32_t count) {
        using Element = std::remove_reference_t<decltype(*pointer)>;
        offset = (offset + alignof(Element) - 1) / alignof(Element) * alignof(Element);
        offset += sizeof(Element) * static_cast<std::size_t>(count);
    });
    return offset;
}

// The state area is the manager's voice state in the instance block; the arrays follow each other,
// each at its own alignment.
void AM_ParaMan::placeState() {
    auto* base = reinterpret_cast<std::byte*>(voiceState);
    std::memset(base, 0, stateBytes());
    std::size_t offset = 0;
    visitStateArrays([&](auto*& pointer, int32_t count) {
        using Element = std::remove_reference_t<decltype(*pointer)>;
        offset = (offset + alignof(Element) - 1) / alignof(Element) * alignof(Element);
        pointer = count > 0 ? reinterpret_cast<Element*>(base + offset) : nullptr;
        offset += sizeof(Element) * static_cast<std::size_t>(count);
    });
}

int32_t AM_ParaMan::getVoiceStateSize() {
    if (!stateCounted) countState();
    return static_cast<int32_t>(stateBytes());
}

int32_t AM_ParaMan::getDataSize() {
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Messages, locks and the patch version

void AM_ParaMan::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMessagePatchVersion) {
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
    if (!fromMessage && context != nullptr && version != context->patchVersion)
        sendMessage(0, kMessagePatchVersion, version, nullptr);
    patchVersion = version;
    if (context != nullptr) context->patchVersion = version;
}

void AM_ParaMan::receiveCom(const char* message, const char* data) {
    if (message == nullptr || data == nullptr) return;
    const bool lock = std::strcmp(message, "lock Parameter") == 0;
    if (!lock && std::strcmp(message, "unlock Parameter") != 0) return;
    int32_t index = -1;
    const char* end = data + std::strlen(data);
    if (std::from_chars(data, end, index).ec != std::errc{}) return;
    ParamInfo* info = getParamInfo(index);
    if (info == nullptr) return;
    if (lock) {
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
    if (std::strcmp(text, "Current") == 0) return currentModule;
    if (std::strcmp(text, "Selected") == 0) return selectedModule > 0 ? selectedModule : currentModule;
    const int32_t count = paraEngine.getNumModules();
    if (count <= 0) return -1;
    const int32_t start = lastModuleFound >= 0 && lastModuleFound < count ? lastModuleFound : 0;
    const int32_t found = findNamed(count, start, text, [this](int32_t i) -> const char* {
        const ModuleInfo* info = paraEngine.getModuleInfo(i);
        return info != nullptr ? info->longName : nullptr;
    });
    if (found >= 0) lastModuleFound = found;
    return found;
}

int32_t AM_ParaMan::findParameterInModule(int32_t module, const char* text) {
    AM_AudioObject* owner = moduleOwner(module);
    if (text == nullptr || owner == nullptr || table == nullptr) return -1;
    const int32_t first = owner->getFirstParameterIndex();
    const int32_t count = std::min(owner->getNumParameters(false), numParams - first);
    if (count <= 0) return -1;
    const int32_t start =
        lastParameterFound >= first && lastParameterFound < first + count ? lastParameterFound - first : 0;
    const int32_t found =
        findNamed(count, start, text, [this, first](int32_t k) { return table[first + k].longName; });
    if (found < 0) return -1;
    lastParameterFound = first + found;
    return lastParameterFound;
}
