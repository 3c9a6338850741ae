/*
 * Keeps the parameters of a whole module tree in one table and carries their values to the
 * variables the modules read. getVoiceStateSize counts the arrays needed; setupModSources places
 * them, registers the parameters and sets defaults, and must run before values can be set. From
 * then on setParam clamps a value and either stores it at once or starts a ramp, which
 * processParameters advances once per chunk before it adds the offsets of the XY controllers.
 * These paths share two arrays: values holds the base value, destinations the address of the
 * variable the module sees.
 */
#include "AudioModulesFrame/AM_ParaMan.h"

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

#include "AudioModulesFrame/AM_IParaManEngine.h"
#include "AudioModulesFrame/AM_MemoryRecord.h"
#include "AudioModulesFrame/AM_MidiControllerNames.h"
#include "AudioModulesFrame/AM_RenderContext.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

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
// Characters of a published name that getInternalIDFromPublished keeps, not counting the
// terminator.
constexpr std::size_t kPublishedNameLength = 22;
constexpr int32_t kLevelChannels = 16;
constexpr int32_t kLevelsKeepAlive = 2000;
constexpr uint32_t kAuthorMinimum = 128;
constexpr uint32_t kBankCapacity = 128;

// The declaration of one fixed core parameter.
struct FixedDeclaration {
    const char* shortName;
    const char* longName;
    int32_t type;
    float minimum;
    // For a complex kind this is the storage size in bytes, with the terminator of a text
    // included. setParameterValueComplex enforces it: a maximum of 64 admits texts of up to 63
    // characters.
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

// Indexed by the value of "MidiL", whose declared range is 0 to 7, so these eight entries and that
// range must change together.
constexpr AM_Name32 kMidiLearnModeNames[] = {"none",    "normal",   "integer",  "fine",
                                             "octaves", "semitone", "selected", "fineSelected"};

constexpr int32_t fixedLocal(AM_ParaMan::Fixed which) {
    return static_cast<int32_t>(which);
}

ParamInfo makeInfo(const char* shortName, const char* longName, int32_t type, float minimum, float maximum,
                   float defaultValue, uint32_t flags) {
    ParamInfo info(shortName, longName, type, minimum, maximum, defaultValue);
    info.flags = flags;
    return info;
}

// The declaration tables are handed out as the objects' ParamInfo pointers, so they are not const.
std::array<ParamInfo, AM_ParaMan::kNumFixedParameters>& fixedRecords() {
    // Built once per process on first use and shared by all instances. Anything that depends on
    // one instance must therefore go into a copy, as fixedInfo does.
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
            // Even positions are the X axis and odd ones the Y axis of the same pad, so p = 5
            // gives "Y_3". xyTargetInfo and the offsets rely on the same pairing of controller
            // numbers.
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

// The range 1 to 2 fits the usage words these meters show: setUsageBit changes just the mantissa
// bits of a float that starts at 1.0.
ParamInfo& usageMeterRecord(int32_t which) {
    static ParamInfo records[AM_ParaMan::kNumUsageMeters] = {
        makeInfo("ModU1", "Mod usage1", kTypeMeter, 1, 2, 1, 0),
        makeInfo("ModU2", "Mod usage2", kTypeMeter, 1, 2, 1, 0),
    };
    return records[which];
}

// Returns zero-filled memory, or null for a count of zero or less. No constructor runs here, so T
// must either be usable when all its bytes are zero or be constructed afterwards, as
// setupModSources does for the table.
template <class T> T* allocArray(int32_t count) {
    if (count <= 0) return nullptr;
    void* memory = AM_MEM_ALLOC(static_cast<unsigned>(sizeof(T) * static_cast<std::size_t>(count)));
    std::memset(memory, 0, sizeof(T) * static_cast<std::size_t>(count));
    return static_cast<T*>(memory);
}

// Releases the memory without running destructors, so the elements must not own anything. The
// pointer is reset to null, which makes a second call harmless and lets the set-up functions be
// run again.
template <class T> void freeArray(T*& pointer) {
    if (pointer != nullptr) AM_MEM_FREE(pointer);
    pointer = nullptr;
}

// Copies at most size - 1 characters and terminates the result, so an 8-byte target keeps 7
// characters. A null text gives an empty string; size must be at least 1.
void copyText(char* target, std::size_t size, const char* text) {
    const std::size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length > 0) std::memcpy(target, text, length);
    target[length] = '\0';
}

// Stepped kinds have an int32_t variable and are rounded when stored; the other kinds with a plain
// value use a float.
bool isStepped(const ParamInfo& info) {
    return info.kind() == ParamKind::Integer || info.kind() == ParamKind::ParameterReference;
}

// Rounds halves upwards, also below zero: 2.5 becomes 3 and -1.5 becomes -1. The "no target" value
// -1 stays -1, which a plain cast after adding 0.5 would turn into 0.
float roundStepped(float value) {
    return std::floor(value + 0.5f);
}

uint32_t wordBits(float word) {
    return std::bit_cast<uint32_t>(word);
}

// Compares `text` with `name`, skipping one blank or underscore in either at each step; a text that
// begins with the whole name matches.
bool looseMatch(const char* text, const char* name) {
    // An empty name would otherwise count as a prefix of every text.
    if (name[0] == '\0') return false;
    while (*name != '\0') {
        if (*text == ' ' || *text == '_') ++text;
        if (*name == ' ' || *name == '_') ++name;
        // A name that ends in a blank or underscore is used up by the skip above. It has matched
        // completely and must not be compared at its terminator.
        if (*name == '\0') break;
        // The end of the text differs from the remaining name character too, so a text shorter
        // than the name fails here and is not read past its terminator.
        if (*text != *name) return false;
        ++text;
        ++name;
    }
    return true;
}

// First index of `count` candidates, starting at `start` and wrapping round, whose name matches `text`
// exactly, else loosely; -1 when none does.
template <class NameOf> int32_t findNamed(int32_t count, int32_t start, const char* text, NameOf nameOf) {
    // The exact pass covers the whole list before the loose one begins, so an exact match late in
    // the list wins over a loose match early in it.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < count; ++k) {
            // With 5 candidates and start 3 the order is 3, 4, 0, 1, 2. The caller must pass a
            // start within 0 to count - 1.
            const int32_t i = (start + k) % count;
            const char* name = nameOf(i);
            if (name == nullptr) continue;
            if (pass == 0 ? std::strcmp(name, text) == 0 : looseMatch(text, name)) return i;
        }
    }
    return -1;
}

} // namespace

// Reports just equal (0) or different (1) over the first n characters. The result has no sign, so
// it cannot be used for sorting.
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
    // fixedBase() depends on the controller, target and matrix counts, so the total can be formed
    // only after the initialiser list has set them.
    numParameters = fixedBase() + kNumFixedParameters;
    setDefaultPresetName();
    // The sizes match the declared maxima of the meta texts in kFixedDeclarations. Since
    // setParameterValueComplex copies up to the declared maximum, a buffer must not be smaller
    // than its declaration.
    allocateWorkBuffers(128, 512, 512, 512, 512, 512, 128);

    const char* api = paraEngine.getPluginAPI();
    pluginApiName = AM_Name32(api != nullptr && std::strstr(api, "AU") != nullptr ? "AU" : api);
    const std::vector<AM_Name32> controllers = midiControllerNameList();
    controllerNames.reserve(controllers.size() + 1);
    // "None" takes entry 0 and moves the controller names up by one, so a value v of "Control A"
    // or "Control B" stands for entry v - 1 of the controller list.
    controllerNames.emplace_back("None");
    controllerNames.insert(controllerNames.end(), controllers.begin(), controllers.end());
}

// Frees just the arrays that come from allocArray. The arrays listed in visitStateArrays lie
// inside the voice state and have no allocation of their own.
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
    // The order of these sizes must follow the MetaText enumeration, because the loop index is
    // used directly as the slot in metaTexts and metaCapacities.
    const uint32_t wanted[] = {
        std::max(author, kAuthorMinimum), description, usage, categories, features, character};
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        // A buffer that is large enough stays in place with its text. Growing one replaces it by
        // an empty buffer at a new address, while destinations keeps the address taken in
        // registerParameters, so sizes should be settled before that.
        if (metaTexts[i] != nullptr && metaCapacities[i] >= wanted[i]) continue;
        freeArray(metaTexts[i]);
        metaTexts[i] = allocArray<char>(static_cast<int32_t>(wanted[i]));
        metaCapacities[i] = wanted[i];
    }
    const auto bankSlot = static_cast<std::size_t>(MetaText::Bank);
    // The bank text is allocated on the first call and kept unchanged by later ones, whatever size
    // they ask for.
    if (metaTexts[bankSlot] != nullptr) return;
    metaTexts[bankSlot] = allocArray<char>(static_cast<int32_t>(std::max(bank, kBankCapacity)));
    metaCapacities[bankSlot] = kBankCapacity;
}

// Converts an enumerator into an index of the whole table. The blocks in front of the fixed one
// vary with the instance, so this index may differ between instances and should not be cached
// across them.
int32_t AM_ParaMan::fixedIndex(Fixed which) const {
    return firstParameterIndex + fixedBase() + fixedLocal(which);
}

// ---------------------------------------------------------------------------------------------------------
// Core parameter descriptions

ParamInfo* AM_ParaMan::getParameterInfo(int32_t local) {
    // The tests walk through the blocks in index order: XY positions, XY target records, usage
    // meters, matrix slots, fixed parameters. Each test relies on the ones before it having
    // excluded lower indices, and getParameterPointer must use the same order.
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
    // For k = 10 with two targets per controller: record 3, controller p = 1, target t = 1,
    // remainder 1. That gives "ML22" with the long name "XY1 Up2", as controller 1 is the Y axis
    // of the first pad.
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
    // The record lives in scratch, which matrixInfo and fixedInfo also fill. A caller must read or
    // copy it before asking for another description.
    return &scratch;
}

// Record `k` of the matrix block: five records per slot, slots numbered from 1.
ParamInfo* AM_ParaMan::matrixInfo(int32_t k) {
    // For k = 7 the slot is 7 / 5 + 1 = 2 and the remainder 2 selects "MMD2", "Matrix2 Depth".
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
        // Names the depth parameter that belongs to this source by its short name. The two formats
        // have to agree with the short names built in the depth and via cases below.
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
    // Written in every case, so the records without a partner get an empty name and not one left
    // from an earlier slot.
    copyText(scratch.partnerName, sizeof scratch.partnerName, partner);
    return &scratch;
}

// The channel-layout records depend on the host and the bus width: "Live" starts on "stereo 1+2", and an
// instance of fewer than three channels per bus has no layout choice at all.
ParamInfo* AM_ParaMan::fixedInfo(int32_t k) {
    ParamInfo& record = fixedRecords()[k];
    const bool layout = k == fixedLocal(Fixed::ChannelLayout) || k == fixedLocal(Fixed::SurroundOptions);
    if (!layout) return &record;
    // The copy keeps the host and bus adjustments out of the shared record, which other instances
    // with a different host or width read as well.
    scratch = record;
    const char* host = paraEngine.getHostName();
    if (k == fixedLocal(Fixed::ChannelLayout) && host != nullptr && std::strcmp(host, "Live") == 0)
        scratch.defaultValue = 2;
    const ProcessDescription* description = paraEngine.getProcessDescription();
    // Comes after the host test so that it wins: a stereo instance in "Live" first gets default 2
    // and then ends with maximum 0 and default 0, which keeps the default inside the range.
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
    // The highest value plus one, as lists start at value 0. A parameter with maximum 7 therefore
    // needs eight names.
    const auto count = static_cast<int32_t>(info->maxValue) + 1;
    if ((info->flags & kParamFlagModSource) != 0) {
        const bool voiceList = (info->flags & kParamFlagSecondSourceList) != 0;
        // The manager's own source names serve the selector only if they cover its whole range.
        // Otherwise the request goes on to the owning module, which may have names of its own.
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
    // An index below the fixed block gives a negative number here, matches no case and ends in the
    // default with no strings. The list pointer is then still the null that getValueStrings
    // stored.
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
    // The arrays and the context reached from here exist only once setupModSources has placed
    // them, so an address asked for earlier may be null. registerParameters therefore runs after
    // that step and keeps the results in destinations.
    if (local < numXY) return &xyValues[local];
    if (local < usageBase()) {
        const int32_t k = local - numXY;
        // Without controllers or targets placeState leaves this pointer null.
        if (metaRecords == nullptr) return nullptr;
        MetaRecord& record = metaRecords[k / kRecordsPerXYTarget];
        switch (k % kRecordsPerXYTarget) {
        case 1:
            return &record.positiveDepth;
        case 2:
            return &record.negativeDepth;
        default:
            // The target record has no variable on purpose: with a null destination notifyOwner
            // passes the new value to setParameter, where setOwnXYTarget checks it.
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
        // Source, depth, via source and via amount are written straight into the assignment the
        // engine reads. The target falls into the default below and gets null, so it goes through
        // setOwnMatrixTarget and its checks.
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
    // The cells lie in three places: the engine's meters, the render context and this object.
    // Those in the context are null until setupModSources has stored it, so they have to be
    // fetched again afterwards.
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
    // The cast gives null if the root is not an AM_AudioObject. countState and registerParameters
    // use the result directly, so the manager must sit in a tree whose root is one.
    return dynamic_cast<AM_AudioObject*>(getRoot());
}

AM_AudioObject* AM_ParaMan::moduleOwner(int32_t moduleIndex) const {
    // Before set-up there is no context and no owner can be found. Callers treat null as "nobody
    // to notify" and go on.
    if (context == nullptr || context->moduleTable == nullptr) return nullptr;
    if (moduleIndex < 0 || moduleIndex >= context->numModules) return nullptr;
    return context->moduleTable[moduleIndex];
}

// Counts what the state arrays must hold: every parameter of the tree, the smoothed ones, the
// meta-targetable floats, the source selectors, and the engine's modulation sources.
void AM_ParaMan::countState() {
    // The count is made once and then reused, so the size reported by getVoiceStateSize and the
    // layout made by placeState rest on the same numbers. The tree must not gain parameters in
    // between.
    stateCounted = true;
    AM_AudioObject* root = treeRoot();
    capacity = StateCapacity{};
    capacity.parameters = root->getNumParameters(true);
    for (int32_t i = 0; i < capacity.parameters; ++i) {
        const ParamInfo* info = root->getParameterInfoInTree(i);
        if (info == nullptr) continue;
        // The tests here and in registerParameters must stay the same, since these counts are the
        // room that the lists filled there will have.
        if ((info->flags & kParamFlagSmoothed) != 0) ++capacity.smoothed;
        if ((info->flags & kParamFlagAssignable) != 0 && info->kind() == ParamKind::Continuous)
            ++capacity.meta;
        if ((info->flags & kParamFlagModSource) != 0) ++capacity.selectors;
    }
    // At least one, because buildModSourceTable writes record 0, "none", even when the engine has
    // no modulation sources.
    capacity.sources = std::max(paraEngine.getNumModSources(), 1);
}

// Calls `place(pointer, count)` for every array of the state area, in layout order.
template <class Place> void AM_ParaMan::visitStateArrays(Place&& place) {
    // stateBytes and placeState both walk this list, which keeps size and layout in step. A new
    // array in the state area needs a line here and a matching count in countState.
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
        // Rounds the offset up to the element's alignment: 12 with alignment 8 gives (12 + 7) / 8
        // * 8 = 16. placeState has to repeat exactly this arithmetic, or its last arrays would
        // pass the reported size.
        offset = (offset + alignof(Element) - 1) / alignof(Element) * alignof(Element);
        offset += sizeof(Element) * static_cast<std::size_t>(count);
    });
    return offset;
}

// The state area is the manager's voice state in the instance block; the arrays follow each other,
// each at its own alignment.
void AM_ParaMan::placeState() {
    auto* base = reinterpret_cast<std::byte*>(voiceState);
    // Clears values, marks and counts in one go. It also wipes what an earlier set-up left there,
    // so everything that must not be zero has to be written afterwards.
    std::memset(base, 0, stateBytes());
    std::size_t offset = 0;
    visitStateArrays([&](auto*& pointer, int32_t count) {
        using Element = std::remove_reference_t<decltype(*pointer)>;
        offset = (offset + alignof(Element) - 1) / alignof(Element) * alignof(Element);
        // An empty array gets null and not the address of its neighbour, which lets other methods
        // test metaRecords for null. Offsets are relative to base, so base itself must have the
        // strictest alignment of the elements.
        pointer = count > 0 ? reinterpret_cast<Element*>(base + offset) : nullptr;
        offset += sizeof(Element) * static_cast<std::size_t>(count);
    });
}

int32_t AM_ParaMan::getVoiceStateSize() {
    // May be called before setupModSources; the tree must be complete by then, because the count
    // is not repeated.
    if (!stateCounted) countState();
    return static_cast<int32_t>(stateBytes());
}

int32_t AM_ParaMan::getDataSize() {
    // The manager asks for no data block; its arrays are part of the voice state.
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Set-up

void AM_ParaMan::setupModSources(RenderContext* ctx) {
    // Returns before anything is changed, so an earlier set-up stays as it was.
    if (ctx == nullptr || voiceState == nullptr) {
        AM_STD::debugPrint("ALERT! AM_ParaMan::setupModSources without render context or state memory");
        return;
    }
    // Stored first because moduleOwner, getParameterPointer and setUsageBit, which the steps below
    // use, do nothing useful without a context.
    context = ctx;
    // The engine's patch version reached the context at engage; state texts name it from now on.
    patchVersion = ctx->patchVersion;
    if (!stateCounted) countState();
    // The voice state must have the size that getVoiceStateSize reported for the same counts.
    placeState();
    numParams = capacity.parameters;
    freeArray(table);
    table = allocArray<ParamInfo>(numParams);
    // Constructs the records in place over the memory from allocArray. registerParameters then
    // copies the descriptions into them.
    std::uninitialized_default_construct_n(table, numParams);

    // 1.0 has an empty mantissa, which means that no source is in use.
    ctx->modUsageBits[0] = 1.0f;
    ctx->modUsageBits[1] = 1.0f;
    // The sources come before the parameters, since configureSelector takes its ranges and
    // defaults from the source count, the class table and the voice modulator list that these two
    // steps build.
    buildModSourceTable();
    scanModSources();
    registerParameters(treeRoot());
    paraEngine.setupParameterExtras();
    // Needs the registered table with its flags and revisions, and fills the published numbers in
    // both directions.
    buildPublishedNumbering();
    // placeState left zeros, and 0 would be a valid parameter index. The targets must read "none"
    // before the defaults are set, because setting a depth passes the record's target on to
    // setMetaTarget.
    for (int32_t r = 0; r < numXY * targetsPerXY; ++r)
        metaRecords[r].target = -1;
    setAllDefaults();
    // Outside an editor engine a layout still at 0 is moved to 2. setParam clamps to the table's
    // range, so where fixedInfo lowered the maximum to 0 the value stays 0.
    if (!paraEngine.isEditorEngine() && getParam(fixedIndex(Fixed::ChannelLayout), false) == 0.0f)
        setParam(fixedIndex(Fixed::ChannelLayout), 2, kSetupSampleRate, true);
    markForcedModSources();
    setupControllerChoices();
    // Runs last, when the kinds in the table are final and the meters can be counted.
    buildMeterList();
}

// Record 0 is "none"; every other record is "undefined" (neither selectable nor of a class) until the
// module that owns the source number fills it.
void AM_ParaMan::buildModSourceTable() {
    // Drops the tables of an earlier set-up, so the whole sequence can be repeated with another
    // number of sources.
    freeSourceTables();
    numSources = capacity.sources;
    sourceNames = allocArray<ModSourceName>(numSources);
    copyText(sourceNames[0].name, sizeof sourceNames[0].name, "none");
    sourceNames[0].descriptor = kSourceSelectable;
    for (int32_t n = 1; n < numSources; ++n)
        copyText(sourceNames[n].name, sizeof sourceNames[n].name, "undefined");
    // Hands the raw records to the modules, which write name, size and descriptor of their own
    // sources. The name list below is copied afterwards so that it contains what they wrote.
    sendMessage(0, kMessageModSourceNames, 0, sourceNames);

    sourceNameList = allocArray<AM_Name32>(numSources);
    for (int32_t n = 0; n < numSources; ++n)
        sourceNameList[n] = AM_Name32(sourceNames[n].name);
    // Lends the context the arrays of the state area. scanModSources fills them next, so they hold
    // just the cleared values until then.
    context->modSourcePositions = sourcePositions;
    context->modSourceSizes = sourceSizes;
    context->voiceModulatorSources = voiceModulatorSources;
}

// Reads the source records: running masks, the first source of each class, the "default" source, the
// voice modulators, and each source's position and size.
void AM_ParaMan::scanModSources() {
    context->runningMasks[0] = 0;
    context->runningMasks[1] = 0;
    // 0 can stand for "no source of this class" because number 0 is the "none" source and is
    // skipped in the scan below.
    std::fill(std::begin(classFirstSource), std::end(classFirstSource), 0);
    firstDefaultSource = 0;
    firstVoiceModDefault = -1;
    numVoiceModulators = 0;
    voiceModulatorNames = allocArray<AM_Name32>(numSources);
    int32_t position = 0;
    for (int32_t n = 0; n < numSources; ++n) {
        const ModSourceName& source = sourceNames[n];
        // Positions are a running sum of the sizes: sizes 0, 1, 4, 2 give positions 0, 0, 1, 5. A
        // wrong size in one record therefore moves all sources behind it.
        sourcePositions[n] = position;
        sourceSizes[n] = source.size;
        position += source.size;
        // Source 0 needs a position and a size, but it has no running bit, class or default role.
        if (n == 0) continue;
        const int32_t descriptor = source.descriptor;
        // Sources 1 to 22 use the bit of their own number in the first mask, and 23 to 54 use bit
        // n - 23 of the second, so source 30 sets bit 7 there. Higher numbers get no bit.
        // setUsageBit divides its words differently.
        if ((descriptor & kSourceAlwaysRunning) != 0 && n < 23 + 32) {
            if (n <= 22)
                context->runningMasks[0] |= static_cast<int32_t>(1u << n);
            else
                context->runningMasks[1] |= static_cast<int32_t>(1u << (n - 23));
        }
        const int32_t sourceClass = (descriptor & kSourceClassMask) >> 16;
        // The first source of a class in ascending order is kept; later ones of that class do not
        // replace it.
        if (sourceClass != 0 && classFirstSource[sourceClass] == 0) classFirstSource[sourceClass] = n;
        if ((descriptor & kSourceDefault) != 0 && firstDefaultSource == 0) firstDefaultSource = n;
        if ((descriptor & kSourceVoiceModulator) == 0) continue;
        // This is a position in the voice modulator list and not a source number, since the
        // selectors that use it count within that list. It must be taken before the counter is
        // raised below.
        if ((descriptor & kSourceVoiceModDefault) != 0 && firstVoiceModDefault < 0)
            firstVoiceModDefault = numVoiceModulators;
        voiceModulatorNames[numVoiceModulators] = AM_Name32(source.name);
        // Maps the list position back to the source number; updateModSourceUsage needs it to count
        // the right source.
        voiceModulatorSources[numVoiceModulators++] = n;
    }
    context->numVoiceModulators = numVoiceModulators;
}

// Copies every description of the tree into the table and lists the smoothed, meta-targetable and
// selector parameters.
void AM_ParaMan::registerParameters(AM_AudioObject* root) {
    numRamps = 0;
    numMetaTargets = 0;
    numSelectors = 0;
    for (int32_t i = 0; i < numParams; ++i) {
        ParamInfo& info = table[i];
        // -1 means "no ramp", which setParam and getParam test. It is set before the copy can
        // fail, because the cleared memory would otherwise point to ramp 0.
        rampSlots[i] = -1;
        if (!root->copyParameterInfo(i, &info)) continue;
        info.ParamID = i;
        AM_AudioObject* owner = moduleOwner(info.moduleIndex);
        // Tells the owner where its block starts: local parameter 5 at table index 120 gives 115.
        // The parameters of one module must be contiguous for this to come out the same each time.
        if (owner != nullptr) owner->setFirstParameterIndex(i - info.localIndex);
        destinations[i] = root->getParameterPointerInTree(i);
        // Parameters without a variable are left out of the comparison. A shared address is just
        // reported; both parameters keep it, and the one set last determines the content.
        for (int32_t j = 0; j < i && destinations[i] != nullptr; ++j)
            if (destinations[j] == destinations[i])
                AM_STD::debugPrintf("Parm %d %s same ptr as param %d %s", i, info.longName, j,
                                    table[j].longName);
        // A ramp delivers its steps through the variable. Without one the flag is removed, so sets
        // take the common way and reach the owner through notifyOwner.
        if ((info.flags & kParamFlagSmoothed) != 0 && destinations[i] == nullptr) {
            AM_STD::debugPrintf("ALERT! Can't smooth %d/%s with NULL pointer", i, info.longName);
            info.flags &= ~kParamFlagSmoothed;
        }
        if ((info.flags & kParamFlagModSource) != 0) {
            // Runs before the default is applied by setAllDefaults, because it may change both the
            // range and the default of the selector.
            configureSelector(info, owner);
            selectors[numSelectors++] = i;
        }
        if ((info.flags & kParamFlagSmoothed) != 0 && numRamps < capacity.smoothed) {
            // Links the parameter to its ramp. The new ramp rests: no steps left and no place in
            // the list of active ramps.
            rampSlots[i] = numRamps;
            ramps[numRamps++] = Ramp{i, 0.0f, -1, 0.0f, -1};
        }
        if ((info.flags & kParamFlagAssignable) != 0 && info.kind() == ParamKind::Continuous &&
            numMetaTargets < capacity.meta)
            metaTargets[numMetaTargets++] = i;
        // A reference can name any parameter of the table, and the size of the table is known only
        // here, so the declared maximum of 0 is replaced.
        if (info.kind() == ParamKind::ParameterReference) info.maxValue = static_cast<float>(numParams - 1);
    }
}

// Range and default of a source selector: the sources of the instance (or the owner's own, or the voice
// modulators), defaulting to the first source of the asked class, the flagged voice modulator or the
// flagged source.
void AM_ParaMan::configureSelector(ParamInfo& info, AM_AudioObject* owner) {
    const ProcessDescription* description = paraEngine.getProcessDescription();
    if (description != nullptr && description->hasModSources == 0)
        AM_STD::debugPrintf("%s has Modsoucres, please add\nProcessDescription.hasModSources = true;\nto "
                            "constructor to enable CTRL A/B preferences",
                            description->productName);
    // A declared maximum of 0 asks for a range worked out here; a module that declares another
    // maximum keeps it at this point.
    if (info.maxValue == 0.0f) {
        info.maxValue = static_cast<float>(numSources - 1);
        if (owner != nullptr && owner->numModSources > 0 && owner->voiceCount > 1) {
            const int32_t own = (info.options & 0x8) != 0 ? owner->numModSources : 0;
            // A module with several voices and sources of its own may choose sources numbered
            // below its own. With firstModSource 10 and three sources the maximum is 9, and option
            // 0x8 raises it to 12, which takes in its own.
            info.maxValue = static_cast<float>(owner->firstModSource - 1 + own);
        }
    }
    info.minValue = 0.0f;
    const uint32_t sourceClass = (info.flags & kParamFlagDefaultSourceMask) >> 16;
    // Without a source of the wanted class the declared default stays. The two default rules
    // further down are applied later and so take precedence over this one.
    if (sourceClass != 0 && classFirstSource[sourceClass] != 0)
        info.defaultValue = static_cast<float>(classFirstSource[sourceClass]);
    // Here the value counts positions in the voice modulator list: three modulators give the range
    // 0 to 2. It replaces whatever maximum was set above, and an empty list gives 0 and not -1.
    if ((info.flags & kParamFlagSecondSourceList) != 0)
        info.maxValue = static_cast<float>(std::max(numVoiceModulators - 1, 0));
    if ((info.flags & kParamFlagVoiceModDefault) != 0 && firstVoiceModDefault >= 0)
        info.defaultValue = static_cast<float>(firstVoiceModDefault);
    if ((info.flags & kParamFlagDefaultSource) != 0 && firstDefaultSource != 0)
        info.defaultValue = static_cast<float>(firstDefaultSource);
    // The remaining lines apply to the one class value that asks for a mask of permitted sources.
    if ((info.flags & kParamFlagDefaultSourceMask) != kParamFlagAllowedSourcesClass) return;
    std::fill(std::begin(info.sourceMask), std::end(info.sourceMask), 0u);
    // One bit per source in words of 32, so source 40 is bit 8 of word 1. Sources from 128 on have
    // no place in the mask and are not entered.
    for (int32_t n = 0; n < numSources && n < 128; ++n)
        if ((sourceNames[n].descriptor & kSourceSelectable) != 0) info.sourceMask[n / 32] |= 1u << (n % 32);
    info.hasSourceMask = 1;
}

// Automatable parameters get published numbers in ascending order of revision, ties in table order.
void AM_ParaMan::buildPublishedNumbering() {
    std::vector<int32_t> order(static_cast<std::size_t>(numParams));
    std::iota(order.begin(), order.end(), 0);
    for (int32_t i = 0; i < numParams; ++i)
        if (table[i].ParamID != i)
            AM_STD::debugPrintf("ALERT! params_Info[ i ].ParamID %d != Param %d", table[i].ParamID, i);
    // Revisions 2, 1, 1 for parameters 0, 1, 2 give the published order 1, 2, 0. A parameter added
    // with a higher revision than the others goes to the end and leaves the existing numbers
    // alone. The sort must be stable to keep ties in table order.
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return table[a].revision < table[b].revision; });
    numPublished = 0;
    for (const int32_t i : order) {
        if ((table[i].flags & kParamFlagAutomatable) == 0) {
            // -1 marks a parameter the host cannot address; it takes no published number, so the
            // numbering has no gaps.
            table[i].publishedIndex = -1;
            continue;
        }
        table[i].publishedIndex = numPublished;
        publishedToInternal[numPublished++] = i;
    }
}

void AM_ParaMan::getInternalIDFromPublished(AM_IPublishedParamTable& custom) {
    // Replaces the numbering by the one the custom table gives. It runs over the positions that
    // buildPublishedNumbering counted, so that step has to come first.
    for (int32_t position = 0; position < numPublished; ++position) {
        const int32_t index = custom.getInternalIDFromPublished(position);
        if (index < 0 || index >= numParams) {
            AM_STD::debugPrintf("ALERT! published parameter %d maps to unknown parameter %d", position,
                                index);
            // The position keeps the parameter it already had.
            continue;
        }
        publishedToInternal[position] = index;
        table[index].publishedIndex = position;
        // Overwrites the long name in this instance's table, cut to 22 characters. A null name
        // leaves the old one.
        if (const char* name = custom.getPublishedName(position))
            copyText(table[index].longName, kPublishedNameLength + 1, name);
    }
}

void AM_ParaMan::setAllDefaults() {
    for (int32_t i = 0; i < numParams; ++i) {
        // Meters are written by the engine and complex parameters have no number to set, so both
        // are left out. The sets are immediate and go through setParam, which also clamps the
        // defaults and informs the owners.
        const ParamKind kind = table[i].kind();
        if (kind == ParamKind::Integer || kind == ParamKind::Continuous || kind == ParamKind::XYCoordinate ||
            kind == ParamKind::ParameterReference)
            setParam(i, table[i].defaultValue, kSetupSampleRate, true);
    }
}

// Marks the sources of modules flagged as forced active as permanently used, so that later
// recounts in updateModSourceUsage do not switch them off.
void AM_ParaMan::markForcedModSources() {
    for (int32_t m = 0; m < context->numModules; ++m) {
        AM_AudioObject* module = moduleOwner(m);
        if (module == nullptr || (module->flags & kFlagForcedActive) == 0) continue;
        // Source numbers of a module are consecutive, starting at its firstModSource.
        for (int32_t s = 0; s < module->numModSources; ++s)
            markModSourceUsed(module->firstModSource + s);
    }
}

// "Control A" and "Control B" choose among "None" and the MIDI controllers; the preferences may give
// their defaults.
void AM_ParaMan::setupControllerChoices() {
    const std::pair<Fixed, const char*> choices[] = {{Fixed::ControlA, "Control A Default"},
                                                     {Fixed::ControlB, "Control B Default"}};
    for (const auto& [which, key] : choices) {
        ParamInfo& info = table[fixedIndex(which)];
        // The real list length replaces the declared maximum of 128, so a value chosen later
        // cannot index past controllerNames.
        info.maxValue = static_cast<float>(controllerNames.size() - 1);
        int32_t preferred = 0;
        // Without a preference the declared default stays, 2 for "Control A" and 11 for "Control
        // B", as setAllDefaults has set it.
        if (!paraEngine.getIntPreference(key, &preferred)) continue;
        info.defaultValue = static_cast<float>(preferred);
        setParam(info.ParamID, info.defaultValue, kSetupSampleRate, true);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Setting values

ParamInfo* AM_ParaMan::getParamInfo(int32_t index) {
    // Covers the time before set-up as well as bad indices, so callers need to test just for null.
    if (table == nullptr || index < 0 || index >= numParams) return nullptr;
    return &table[index];
}

void AM_ParaMan::setParameter(int32_t index, float value, float extra, bool immediate) {
    setParam(index, value, extra, immediate);
}

// A set takes effect at once when asked, while a preset is read, and until the process function first
// ran (nothing would advance a ramp before).
bool AM_ParaMan::isImmediate(bool requested) const {
    return requested || readingLevel >= 1 || rampImmediate || activeRampCount == -1;
}

// Clamps `value` into the parameter's range; false for a value that is not a number.
bool AM_ParaMan::clampValue(const ParamInfo& info, float& value) const {
    // Comparisons with NaN are false, so without this test it would fall through to the lower
    // limit and overwrite the value with the minimum. Returning false lets setParam keep the old
    // one.
    if (std::isnan(value)) return false;
    if (value > info.maxValue) value = info.maxValue;
    if (value >= info.minValue) return true;
    // "Revision" is declared with minimum and maximum equal to the current revision, so the number
    // from an older preset always arrives here. It gets its own message, since this is no range
    // mistake.
    if (std::strcmp(info.longName, "Revision") == 0)
        AM_STD::debugPrintf("Preset for rev %d loaded into rev %d, %s", static_cast<int32_t>(value),
                            static_cast<int32_t>(info.minValue), info.longName);
    else
        AM_STD::debugPrintf("value < params_Info[ id ].minValue %s %f < %f", info.longName,
                            static_cast<double>(value), static_cast<double>(info.minValue));
    value = info.minValue;
    return true;
}

void AM_ParaMan::setParam(int32_t index, float value, float extra, bool immediate) {
    immediate = isImmediate(immediate);
    if (table == nullptr || index < 0 || index >= numParams) {
        AM_STD::debugPrintf("Can't set Parmeter with ID %d\n", index);
        return;
    }
    const ParamInfo& info = table[index];
    // Complex parameters go through setParameterValueComplex; a number has no meaning for them.
    if (info.kind() == ParamKind::Complex) return;
    if (info.kind() == ParamKind::Display) {
        AM_STD::debugPrintf("AM_ParaMan::setParam k_meter %d %s\n", index, info.longName);
        return;
    }
    if (!clampValue(info, value)) {
        AM_STD::debugPrintf("ERROR: AM_ParaMan::setParam %d %s: not a number, value kept", index,
                            info.longName);
        return;
    }
    SetPath path = SetPath::Common;
    // Both conditions are needed: the flag asks for smoothing, and the slot shows that a ramp was
    // assigned in registerParameters.
    if ((info.flags & kParamFlagSmoothed) != 0 && rampSlots[index] >= 0)
        path = rampValue(index, info, value, immediate);
    // On the Notify path values and the variable are left to runRamps and writeTouched. Writing
    // them here would jump to the target and spoil the ramp.
    if (path == SetPath::Common) storeValue(index, info, value);
    notifyOwner(index, info, value, extra);
}

// The ramp side of a set of a smoothed parameter. Returns whether the value goes the common way (stored
// and written at once) or only the owner is told while the ramp runs.
AM_ParaMan::SetPath AM_ParaMan::rampValue(int32_t index, const ParamInfo& info, float value, bool immediate) {
    Ramp& ramp = ramps[rampSlots[index]];
    // A ramp with steps left but no place in the active list would not be advanced by runRamps. It
    // is put to rest at the new value first.
    if (ramp.listPosition < 0 && ramp.remaining > 0) {
        ramp = Ramp{index, 0.0f, -1, value, -1};
        values[index] = value;
    }
    const bool running = ramp.listPosition >= 0;
    float factor = kRampStepFactor;
    int32_t steps = kRampSteps;
    // An immediate set moves the current value to the target at once. If the ramp is running, one
    // step with zero distance remains, and the next run uses it to take the ramp out of the list.
    if (immediate) {
        values[index] = value;
        factor = 1.0f;
        steps = 1;
    }
    // Setting the same target again must not restart a running ramp, or repeated sets would keep
    // putting off its last step.
    const bool targetChanged = ramp.target != value;
    ramp.target = value;
    // Measured from the present value and not from the old target, so a new target in mid-ramp
    // carries on from where the value is.
    float distance = value - values[index];
    if ((info.flags & kParamFlagCyclic) != 0) {
        const float span = info.maxValue - info.minValue;
        // A cyclic parameter may pass its limit if that is shorter. In a range of 0 to 360, going
        // from 350 to 10 is -340 directly and 360 - 340 = 20 the other way, so the ramp climbs by
        // 20 and runRamps wraps it.
        const float otherWay = distance >= 0.0f ? distance - span : span + distance;
        if (std::fabs(otherWay) < std::fabs(distance)) distance = otherWay;
    }
    // Nothing to travel, so the ramp need not enter the list, but the value is still written to
    // the variable. setMetaTarget relies on this to restore a base value.
    if (distance == 0.0f && !running) immediate = true;
    if (targetChanged || immediate) {
        // The factor must fit the number of steps, because the last step sets the target exactly
        // and would make up any remaining difference in one jump.
        ramp.step = distance * factor;
        ramp.remaining = steps;
    }
    // The ramp is in the list already. Adding it again would advance it twice per chunk and break
    // its listPosition.
    if (running) return immediate ? SetPath::Common : SetPath::Notify;
    if (immediate) {
        ramp = Ramp{index, 0.0f, -1, value, -1};
        values[index] = value;
        writeDestination(index, info, value);
        return SetPath::Common;
    }
    // The count cannot be -1 here, as isImmediate makes sets immediate until the process function
    // has run. A ramp enters once, so capacity.smoothed entries are enough.
    ramp.listPosition = activeRampCount;
    activeRamps[activeRampCount++] = rampSlots[index];
    return SetPath::Notify;
}

// Writes `value` to the parameter's variable as its kind stores it. XY coordinates reach their variable
// only through the ramp, never here.
void AM_ParaMan::writeDestination(int32_t index, const ParamInfo& info, float value) {
    void* destination = destinations[index];
    // Such a parameter is served by notifyOwner, which hands the value to its module.
    if (destination == nullptr) return;
    if (info.kind() == ParamKind::Continuous || info.kind() == ParamKind::XYCoordinate)
        *static_cast<float*>(destination) = value;
    else if (isStepped(info))
        *static_cast<int32_t*>(destination) = static_cast<int32_t>(roundStepped(value));
}

void AM_ParaMan::storeValue(int32_t index, const ParamInfo& info, float value) {
    // The rounded number is kept, so that values and the integer variable agree: 2.6 is stored as
    // 3 in both.
    values[index] = isStepped(info) ? roundStepped(value) : value;
    // The variable of an XY coordinate is left to the ramp code; just its value is stored here.
    if (destinations[index] == nullptr || info.kind() == ParamKind::XYCoordinate) return;
    writeDestination(index, info, value);
    // A newly chosen source changes which sources are in use. The variable has to be written
    // before this, because the recount reads the selectors' variables and not values.
    if (!isStepped(info) || (info.flags & kParamFlagModSource) == 0) return;
    AM_AudioObject* owner = moduleOwner(info.moduleIndex);
    if (owner != nullptr && (owner->isActiveFor(index) || (owner->flags & kFlagModulationDependent) != 0))
        updateModSourceUsage(false);
}

// The owner hears of a set when the parameter has no variable or asks for it (0x80); a parameter
// reference takes back the value the owner leaves. With 0x20 the owner then tells every object.
void AM_ParaMan::notifyOwner(int32_t index, const ParamInfo& info, float value, float extra) {
    AM_AudioObject* owner = moduleOwner(info.moduleIndex);
    if (owner == nullptr) return;
    if (destinations[index] == nullptr || (info.flags & kParamFlagNotifyOwner) != 0) {
        // A separate variable, as the owner may change it through the reference. setOwnXYTarget
        // and setOwnMatrixTarget do so to refuse a target.
        float told = isStepped(info) ? roundStepped(value) : value;
        owner->setParameter(info.localIndex, told, extra);
        // Without this a refused target would still be reported by getParam, although the owner
        // uses -1.
        if (info.kind() == ParamKind::ParameterReference) values[index] = told;
    }
    if ((info.flags & kParamFlagNotifyHost) != 0)
        owner->sendMessage(0, kMessageParameterSet, owner->moduleIndex, owner->data);
}

float AM_ParaMan::getParam(int32_t index, bool published) {
    if (table == nullptr) return 0.0f;
    if (published) {
        if (index < 0 || index >= numPublished) return 0.0f;
        // From here on the index is internal; the limits are checked again below because a custom
        // table may have rewritten the mapping.
        index = publishedToInternal[index];
    }
    if (index < 0 || index >= numParams) return 0.0f;
    const ParamInfo& info = table[index];
    const void* destination = destinations[index];
    // A smoothed parameter reports where it is going and not the value on the way, so reading
    // right after a set gives the value that was set.
    if ((info.flags & kParamFlagSmoothed) != 0 && rampSlots[index] >= 0)
        return ramps[rampSlots[index]].target;
    // Meters are read from their variable, where the engine writes them; setParam does not accept
    // them.
    if (info.kind() == ParamKind::Display)
        return destination != nullptr ? *static_cast<const float*>(destination) : values[index];
    // Reads the variable itself, so a number a module wrote there directly is seen too.
    if (info.kind() == ParamKind::Integer && destination != nullptr)
        return static_cast<float>(*static_cast<const int32_t*>(destination));
    return values[index];
}

void* AM_ParaMan::getParameterDestination(int32_t index) {
    return table != nullptr && index >= 0 && index < numParams ? destinations[index] : nullptr;
}

void AM_ParaMan::setParameterDestination(int32_t index, void* address) {
    // Redirects the writes of a parameter. The address must suit its kind, a float for continuous
    // and XY parameters and an int32_t for stepped ones, because writeDestination casts without
    // further checks.
    if (table != nullptr && index >= 0 && index < numParams) destinations[index] = address;
}

// ---------------------------------------------------------------------------------------------------------
// The process function: one run per chunk, first module of the root circuit

ProcessFunction AM_ParaMan::getProcessFunction(RenderContext*) {
    return &AM_ParaMan::processParameters;
}

void AM_ParaMan::processParameters(int32_t*, int32_t*, ModuleEntry* entry, RenderContext*) {
    auto* manager = static_cast<AM_ParaMan*>(entry->object);
    manager->traceLabel("in");
    // Set by setMetaTarget when a controller lets go of a target. It is handled first, so that the
    // ramps and offsets of the same run are written over the restored base values.
    if (manager->metaChanged) {
        manager->metaChanged = false;
        manager->updateMetaParameters();
    }
    // Leaves the start value -1, which made sets immediate; from now on a set of a smoothed
    // parameter may start a ramp.
    if (manager->activeRampCount < 0) manager->activeRampCount = 0;
    manager->runRamps();
    // Must come between the ramps and the offsets: it puts the base values in place and clears the
    // marks, and applyMetaOffsets reads a set mark as "an offset was already added in this pass".
    manager->writeTouched();
    manager->applyMetaOffsets();
    manager->traceLabel("out");
}

// Advances every active ramp by one step; the last step lands exactly on the target and takes the ramp
// out of the list (the list's last entry moves into its place and is handled next).
void AM_ParaMan::runRamps() {
    for (int32_t k = 0; k < activeRampCount;) {
        Ramp& ramp = ramps[activeRamps[k]];
        const int32_t index = ramp.parameter;
        const ParamInfo& info = table[index];
        // The mark keeps a parameter from entering the list twice, so touchedList, with one entry
        // per parameter, cannot overflow.
        if (!touchedMarks[index]) {
            touchedMarks[index] = 1;
            touchedList[numTouched++] = index;
        }
        // Counts down first: with 4 steps left, three runs add the step and the fourth takes the
        // branch below, which sets the target itself. Rounding errors of the additions therefore
        // do not remain.
        if (--ramp.remaining > 0) {
            float value = values[index] + ramp.step;
            if ((info.flags & kParamFlagCyclic) != 0) {
                const float span = info.maxValue - info.minValue;
                // Brings a cyclic value back into its range: 355 plus a step of 10 becomes 365 and
                // then 5 in a range of 0 to 360.
                if (value < info.minValue) value += span;
                if (value > info.maxValue) value -= span;
            }
            values[index] = value;
            ++k;
            continue;
        }
        ramp.remaining = -1;
        ramp.listPosition = -1;
        values[index] = ramp.target;
        const int32_t last = --activeRampCount;
        // The finished ramp was the last entry, so there is nothing to move into its place.
        if (k == last) break;
        activeRamps[k] = activeRamps[last];
        // The moved ramp must know its new place. k is not raised, so that ramp gets its step in
        // this same run.
        ramps[activeRamps[k]].listPosition = k;
    }
}

// Writes the touched parameters to their variables, last touched first, and clears the marks.
void AM_ParaMan::writeTouched() {
    while (numTouched > 0) {
        const int32_t index = touchedList[--numTouched];
        touchedMarks[index] = 0;
        writeDestination(index, table[index], values[index]);
    }
}

// Each XY controller moves its targets by its depth for full deflection to either side. Targets moved by
// several records add up; every moved target is clamped into its range afterwards.
void AM_ParaMan::applyMetaOffsets() {
    if (numXY == 0 || targetsPerXY == 0) return;
    for (int32_t c = 0; c < numXY; ++c) {
        // Taken from values, which a ramp moves step by step, so the offsets glide along with a
        // smoothed controller.
        const float position = values[firstParameterIndex + c];
        for (int32_t r = 0; r < targetsPerXY; ++r) {
            MetaRecord& record = metaRecords[c * targetsPerXY + r];
            const int32_t target = record.target;
            // Targets without a float variable are skipped, since the code below treats the cell
            // as a float. This also covers records with no target, which hold -1.
            if (target < 0 || target >= numParams || destinations[target] == nullptr ||
                table[target].kind() != ParamKind::Continuous)
                continue;
            // At position 50 a positive depth of 40 gives 40 * 50 * 0.01 = 20. At position -50 a
            // negative depth of -40 gives -40 * -50 * -0.01 = -20, so the sign of the depth is the
            // direction of the movement.
            record.offset = position > 0.0f ? record.positiveDepth * position * 0.01f
                                            : record.negativeDepth * position * -0.01f;
            auto* cell = static_cast<float*>(destinations[target]);
            // The first record starts from the base value and later ones add to the cell: base 50
            // with offsets 20 and -5 gives 70, then 65. As values stays unchanged, offsets do not
            // pile up from chunk to chunk.
            if (touchedMarks[target]) {
                *cell += record.offset;
                continue;
            }
            *cell = values[target] + record.offset;
            touchedMarks[target] = 1;
            touchedList[numTouched++] = target;
        }
    }
    // Clamping waits until all offsets are in, so that opposite ones can cancel. With base 90,
    // offsets 30 and -25 and a limit of 100 the result is 95; clamping in between would give 75.
    while (numTouched > 0) {
        const int32_t target = touchedList[--numTouched];
        touchedMarks[target] = 0;
        auto* cell = static_cast<float*>(destinations[target]);
        *cell = std::clamp(*cell, table[target].minValue, table[target].maxValue);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Complex parameters

void AM_ParaMan::setParameterValueComplex(int32_t index, const char* data, uint32_t length) {
    if (data == nullptr) {
        AM_STD::debugPrint("AM_ParaMan::setParameterValueComplex with NULL data");
        return;
    }
    const ParamInfo* info = getParamInfo(index);
    if (info == nullptr) {
        AM_STD::debugPrintf("WTF? AM_ParaMan::setParameterValueComplex Param %d is NULL", index);
        return;
    }
    if (info->kind() != ParamKind::Complex) return;
    AM_AudioObject* owner = moduleOwner(info->moduleIndex);
    const auto size = static_cast<uint32_t>(info->maxValue);
    // A length of 0, or one that reaches the declared size, stands for the whole size. For binary
    // data the source must then hold that many bytes.
    const uint32_t n = length > 0 && length < size ? length : size;
    uint32_t copied = n;
    if (info->type == kParamTypeComplexText) {
        const std::size_t textLength = strnlen(data, n);
        // The terminator must lie within the first n bytes. A text of five characters with length
        // 6 is accepted and copied as 6 bytes; with length 5 it is refused, and the stored text
        // stays as it was.
        if (n == 0 || textLength > n - 1) {
            AM_STD::debugPrintf("ALERT! AM_AudioMan::setParameterValueComplex text too long for %s (%d)",
                                info->longName, static_cast<int32_t>(n));
            return;
        }
        copied = static_cast<uint32_t>(textLength) + 1;
    } else if (length > size) {
        // Binary data that is too long is refused as a whole and not cut, since a partial block
        // could be meaningless to its owner.
        AM_STD::debugPrintf("ALERT! PARAMAN COMPLEX PARAM TOO BIG (%d - %d) - %s %s",
                            static_cast<int32_t>(length), static_cast<int32_t>(size),
                            owner != nullptr ? owner->name : "", info->longName);
        return;
    }
    if (owner == nullptr) return;
    // Asks the owner for the present address and does not use destinations, so a buffer that was
    // replaced since registration is still found.
    void* storage = owner->getParameterPointer(info->localIndex);
    if (storage != nullptr) std::memcpy(storage, data, copied);
    const bool notify = (info->flags & kParamFlagNotifyOwner) != 0;
    if (storage == nullptr || notify)
        owner->setParameterComplex(info->localIndex, data, static_cast<int32_t>(n));
    if (!notify) return;
    float zero = 0.0f;
    // Follows the copy, so the owner finds the new data in place. In this way "PFile" and "MidiC",
    // which carry the notify flag, reach the cases in setParameter below.
    owner->setParameter(info->localIndex, zero, 0.0f);
}

int32_t AM_ParaMan::registerComplexUpdate(void* object) {
    if (object == nullptr) return -1;
    // An object that is already waiting is not queued twice, and its slot is returned. The other
    // outcomes give -1, a successful insertion included, so -1 is no sign of failure.
    for (int32_t slot = 0; slot < kComplexUpdateSlots; ++slot)
        if (complexQueue[slot] == object) return slot;
    for (int32_t slot = 0; slot < kComplexUpdateSlots; ++slot) {
        if (complexQueue[slot] != nullptr) continue;
        complexQueue[slot] = object;
        return -1;
    }
    // With all slots taken the new object replaces the one in slot 0, which will then not be
    // handed out.
    complexQueue[0] = object;
    return -1;
}

void* AM_ParaMan::getParameterData(int32_t local) {
    const int32_t k = local - fixedBase();
    if (k == fixedLocal(Fixed::Levels)) {
        // The levels are worked out on each request, so the array holds the state of the latest
        // read.
        fillLevels();
        return levels;
    }
    if (k == fixedLocal(Fixed::UpdateComplex)) {
        dequeuedComplex = nullptr;
        // Each read takes out one object, by slot and not by age. With A and B queued, a read
        // gives A; if C is then registered it takes the free slot 0 and comes before B. An empty
        // queue gives a pointer to null.
        for (void*& slot : complexQueue) {
            if (slot == nullptr) continue;
            dequeuedComplex = slot;
            slot = nullptr;
            break;
        }
        return &dequeuedComplex;
    }
    AM_STD::debugPrint("AM_ParaMan::getParameterData ( int id ) wrong id!!!|n");
    return nullptr;
}

// One byte per host channel: the input level code in the high nibble, the output code in the low one.
// Code 0: channel absent; 1: below 0.001; else 2 to 15 over the level up to 1.
void AM_ParaMan::fillLevels() {
    AM_EngineMeters* meters = paraEngine.getEngineMeters();
    const auto code = [](float level) -> uint8_t {
        // Written as a negated comparison so that NaN is treated like a negative level, as an
        // absent channel.
        if (!(level >= 0.0f)) return 0;
        if (level < 0.001f) return 1;
        // A level of 0.5 gives floor(6.5) + 2 = 8 and a level of 1 gives 15, the largest nibble.
        // An input of 0.5 with an output of 1 makes the byte 0x8F.
        return static_cast<uint8_t>(std::floor(13.0f * std::min(level, 1.0f)) + 2.0f);
    };
    for (int32_t channel = 0; channel < kLevelChannels; ++channel)
        levels[channel] = static_cast<uint8_t>(code(meters->inputLevels[channel]) << 4 |
                                               code(meters->outputLevels[channel]));
    // Set again by each read of the levels, so the counter stays up while somebody keeps asking.
    meters->channelMeterKeepAlive = kLevelsKeepAlive;
}

// ---------------------------------------------------------------------------------------------------------
// The manager's own parameters

void AM_ParaMan::setParameter(int32_t local, float& value, float) {
    // Called by the manager's own notifyOwner and setParameterValueComplex, since the manager owns
    // the core parameters. Those with a variable have their new value in place by now.
    if (table == nullptr) return;
    if (local >= numXY && local < usageBase()) {
        const int32_t k = local - numXY;
        const int32_t record = k / kRecordsPerXYTarget;
        if (k % kRecordsPerXYTarget == 0) {
            setOwnXYTarget(local, value);
            return;
        }
        // A depth has changed. The record's own target is passed back in, which limits the new
        // depth to the span of that target and works out the offset again.
        setMetaTarget(record / targetsPerXY, record % targetsPerXY, metaRecords[record].target);
        return;
    }
    if (local >= matrixBase() && local < fixedBase()) {
        if ((local - matrixBase()) % kRecordsPerMatrixSlot == 0) setOwnMatrixTarget(local, value);
        // The other four matrix records have variables in the assignment and need no further
        // action here.
        return;
    }
    switch (static_cast<Fixed>(local - fixedBase())) {
    case Fixed::PatchFileName:
        // No callback while `loading` is set, since the file name is then just one of many values
        // being replaced.
        if (!loading) paraEngine.callHostCallback(kHostCallbackAllValuesChanged, 0);
        return;
    case Fixed::MidiLearnCommand:
        runMidiLearnCommand();
        return;
    case Fixed::ControlA:
    case Fixed::ControlB:
        paraEngine.callHostCallback(kHostCallbackControllerAssignChanged, 0);
        return;
    default:
        return;
    }
}

// An XY target must be none or a float parameter outside the XY records.
void AM_ParaMan::setOwnXYTarget(int32_t local, float& value) {
    const int32_t record = (local - numXY) / kRecordsPerXYTarget;
    auto target = static_cast<int32_t>(value);
    const bool valid = target >= numXY * targetsPerXY * kRecordsPerXYTarget && target < numParams &&
                       table[target].kind() == ParamKind::Continuous;
    if (!valid) target = -1;
    // The corrected number goes back through the reference, and notifyOwner stores it as the value
    // of the parameter.
    value = static_cast<float>(target);
    setMetaTarget(record / targetsPerXY, record % targetsPerXY, target);
}

// A matrix target must be none or a float parameter after the slot's own records, of a known module.
void AM_ParaMan::setOwnMatrixTarget(int32_t local, float& value) {
    const int32_t slot = (local - matrixBase()) / kRecordsPerMatrixSlot;
    auto target = static_cast<int32_t>(value);
    // Comparing with the index of this record keeps earlier parameters out, which includes the
    // targets of the matrix slots themselves.
    const bool valid = target >= firstParameterIndex + local && target < numParams &&
                       table[target].kind() == ParamKind::Continuous &&
                       isKnownModule(table[target].moduleIndex);
    if (!valid) target = -1;
    value = static_cast<float>(target);
    // The caller has the corrected value by now, even if the context offers no assignment for this
    // slot.
    if (context == nullptr || context->modAssignments == nullptr || slot >= context->numModAssignments)
        return;
    // The assignment is written first, so the engine finds the new target when it acts on the
    // invalidation.
    context->modAssignments[slot].parameter = target;
    paraEngine.invalidateModAssignments();
}

bool AM_ParaMan::isKnownModule(int32_t moduleIndex) {
    // Looks through the engine's list of described modules and not the context's module table, so
    // a module that exists but is not listed there counts as unknown.
    const int32_t count = paraEngine.getNumModules();
    for (int32_t i = 0; i < count; ++i) {
        const ModuleInfo* info = paraEngine.getModuleInfo(i);
        if (info != nullptr && info->moduleIndex == moduleIndex) return true;
    }
    return false;
}

// "MIDI Learn Cmd" carries a target parameter and a command: 0 remove its assignments, 1 learn only it
// (-1 ends learning), 3 add it to the learn targets, 4 clear every assignment.
void AM_ParaMan::runMidiLearnCommand() {
    // Both words were written by setParameterValueComplex just before it called setParameter; the
    // declared size of 8 bytes covers exactly these two integers.
    const int32_t target = midiLearnCommand[0];
    switch (midiLearnCommand[1]) {
    case 0:
        paraEngine.removeMidiAssigns(target);
        return;
    case 1:
        paraEngine.startMidiLearn(target);
        return;
    case 3:
        // Adding needs a real parameter. A negative target is ignored here, while command 1 passes
        // it on to end learning.
        if (target >= 0) paraEngine.addMidiLearnTarget(target);
        return;
    case 4:
        paraEngine.clearMidiAssigns();
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Modulation-source usage

// Source n (1-23) is mantissa bit n-1 of the first usage word, n (24-46) bit n-24 of the second; the
// words stay floats in [1, 2).
void AM_ParaMan::setUsageBit(int32_t source, bool used) {
    if (context == nullptr || source < 1 || source > kMaxModSourceNumbers) return;
    const int32_t word = source <= 23 ? 0 : 1;
    // A float has 23 mantissa bits, hence 23 sources per word: source 23 is bit 22 of the first
    // word and source 24 bit 0 of the second. Sign and exponent are left alone, so the word
    // remains an ordinary number.
    const uint32_t bit = 1u << (source <= 23 ? source - 1 : source - 24);
    uint32_t bits = wordBits(context->modUsageBits[word]);
    bits = used ? bits | bit : bits & ~bit;
    context->modUsageBits[word] = std::bit_cast<float>(bits);
}

void AM_ParaMan::markModSourceUsed(int32_t source) {
    if (source < 1 || source > kMaxCountedSources) return;
    // A marker and not a count: releases and recounts leave it in place, so the source stays in
    // use.
    sourceUseCounts[source - 1] = kPermanentUse;
    setUsageBit(source, true);
}

void AM_ParaMan::changeModSourceUsage(int32_t source, bool acquire) {
    if (source < 1 || source > kMaxCountedSources) return;
    int32_t& count = sourceUseCounts[source - 1];
    // The bit is set again in case the words were cleared meanwhile; neither acquire nor release
    // changes the marker.
    if (count == kPermanentUse) {
        setUsageBit(source, true);
        return;
    }
    if (acquire) {
        // Just the first user switches the bit on; further ones raise the count.
        if (count++ == 0) setUsageBit(source, true);
        return;
    }
    // The bit goes off with the last user. A release without a matching acquire would make the
    // count negative, so it is put back to 0.
    if (--count > 0) return;
    count = 0;
    setUsageBit(source, false);
}

void AM_ParaMan::updateModSourceUsage(bool resetInactive) {
    if (context == nullptr) return;
    // Starts from nothing, restores the permanent sources and then counts the selectors again, so
    // earlier counting cannot leave a wrong bit behind.
    context->modUsageBits[0] = 1.0f;
    context->modUsageBits[1] = 1.0f;
    for (int32_t source = 1; source <= kMaxCountedSources; ++source) {
        if (sourceUseCounts[source - 1] == kPermanentUse)
            setUsageBit(source, true);
        else
            sourceUseCounts[source - 1] = 0;
    }
    for (int32_t k = 0; k < numSelectors; ++k) {
        const int32_t index = selectors[k];
        const ParamInfo& info = table[index];
        auto* cell = static_cast<int32_t*>(destinations[index]);
        // 0 is the source "none" and uses nothing. Selectors without a variable have nothing to
        // read.
        if (cell == nullptr || *cell == 0) continue;
        AM_AudioObject* owner = moduleOwner(info.moduleIndex);
        const bool active =
            owner != nullptr && (owner->isActiveFor(index) || (owner->flags & kFlagModulationDependent) != 0);
        if (active) {
            int32_t source = *cell;
            // These selectors hold a position in the voice modulator list, which is turned into a
            // source number first. A position outside the list becomes 0, which
            // changeModSourceUsage ignores.
            if ((info.flags & kParamFlagSecondSourceList) != 0)
                source = source >= 0 && source < numVoiceModulators ? voiceModulatorSources[source] : 0;
            changeModSourceUsage(source, true);
        } else if (resetInactive) {
            // On request the selector of an inactive module returns to its default. Value and
            // variable are written together, because getParam reads the variable for integers.
            values[index] = roundStepped(info.defaultValue);
            *cell = static_cast<int32_t>(values[index]);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// XY controllers

void AM_ParaMan::setMetaTarget(int32_t controller, int32_t record, int32_t target) {
    if (controller < 0 || controller >= numXY || record < 0 || record >= targetsPerXY ||
        metaRecords == nullptr)
        return;
    const int32_t controllerIndex = firstParameterIndex + controller;
    // For a smoothed controller this is the position it is moving to, so the offset stored below
    // belongs to the end of the ramp; applyMetaOffsets replaces it in each run.
    const float position = getParam(controllerIndex, false);
    const int32_t slot = controller * targetsPerXY + record;
    MetaRecord& meta = metaRecords[slot];
    // A target of -2 leaves the assignment alone and just renews the offset. Other numbers outside
    // the table mean "none".
    if (target != -2) {
        if (target < 0 || target >= numParams) target = -1;
        if (target >= 0) {
            // getParam gives the base value without an offset, and setting it again writes that
            // base to the variable before the controller begins to move it.
            setParam(target, getParam(target, false), kReapplySampleRate, false);
            // The span limits the depths: a target with range 0 to 127 allows -127 to 127, enough
            // to cross its whole range at full deflection. This replaces the declared limits of
            // -100 and 100.
            const float span = table[target].maxValue - table[target].minValue;
            const int32_t depthBase = firstParameterIndex + numXY + slot * kRecordsPerXYTarget;
            for (const int32_t depth : {depthBase + 1, depthBase + 2}) {
                table[depth].minValue = -span;
                table[depth].maxValue = span;
            }
            meta.positiveDepth = std::clamp(meta.positiveDepth, -span, span);
            meta.negativeDepth = std::clamp(meta.negativeDepth, -span, span);
            // The clamped depths are copied to values as well, otherwise getParam would report
            // numbers that are no longer in use.
            values[depthBase + 1] = meta.positiveDepth;
            values[depthBase + 2] = meta.negativeDepth;
        }
        // The former target still contains the last offset, and applyMetaOffsets will not touch it
        // through this record again. Its base value is restored here, and metaChanged has the next
        // run check the remaining candidates.
        if (target != meta.target && meta.target >= 0) {
            setParam(meta.target, getParam(meta.target, false), kReapplySampleRate, false);
            metaChanged = true;
        }
        meta.target = target;
    }
    meta.offset =
        position > 0.0f ? meta.positiveDepth * position * 0.01f : meta.negativeDepth * position * -0.01f;
    setParam(controllerIndex, position, kReapplySampleRate, false);
}

AM_ParaMan::MetaRecord* AM_ParaMan::getMetaTarget(int32_t controller, int32_t record) {
    // Gives access to the record itself and null for an unknown controller or record. It points
    // into the state area, so a new set-up may make it invalid.
    if (metaRecords == nullptr || controller < 0 || controller >= numXY || record < 0 ||
        record >= targetsPerXY)
        return nullptr;
    return &metaRecords[controller * targetsPerXY + record];
}

void AM_ParaMan::clearMetaTargets() {
    // Going through setMetaTarget puts each former target back to its base value, so no offset is
    // left behind.
    for (int32_t c = 0; c < numXY; ++c)
        for (int32_t r = 0; r < targetsPerXY; ++r)
            setMetaTarget(c, r, -1);
}

void AM_ParaMan::updateMetaParameters() {
    // Brings the variable of each possible target back to its base value. Targets that are still
    // assigned get their offsets again later in the same run.
    for (int32_t k = 0; k < numMetaTargets; ++k) {
        const int32_t index = metaTargets[k];
        auto* cell = static_cast<float*>(destinations[index]);
        if (cell == nullptr) {
            AM_STD::debugPrintf("ALERT! Metaparam has nullptr %d: %s", index, table[index].longName);
            continue;
        }
        // Variables that already agree are skipped, which also keeps the log to real changes.
        if (*cell == values[index]) continue;
        AM_STD::debugPrintf("Updating %s %f -> %f", table[index].longName, static_cast<double>(*cell),
                            static_cast<double>(values[index]));
        *cell = values[index];
    }
}

const int32_t* AM_ParaMan::getPublishedToInternalTable() {
    // Indexed by published number, with numPublished valid entries.
    return publishedToInternal;
}

// ---------------------------------------------------------------------------------------------------------
// Meters

void AM_ParaMan::buildMeterList() {
    // Frees the lists of an earlier set-up; the loops below count first and then fill, so the
    // lists have exactly the needed length.
    freeArray(meterIndices);
    freeArray(meterLastSent);
    numMeters = 0;
    for (int32_t i = 0; i < numParams; ++i)
        if (table[i].kind() == ParamKind::Display) ++numMeters;
    meterIndices = allocArray<int32_t>(numMeters);
    // The last reported values start at 0, so a meter that stands at 0 is not reported until it
    // moves.
    meterLastSent = allocArray<float>(numMeters);
    for (int32_t i = 0, k = 0; i < numParams; ++i)
        if (table[i].kind() == ParamKind::Display) meterIndices[k++] = i;
    meterCounter = 0;
    // An interval chosen before the set-up is kept.
    if (meterInterval == 0) meterInterval = kDefaultMeterInterval;
}

uint32_t AM_ParaMan::updateMeters(uint32_t samples) {
    meterCounter += samples;
    // Nothing is sent before a whole interval has passed, which limits how often the listener is
    // called whatever the chunk size.
    if (meterInterval == 0 || meterCounter < meterInterval) return meterCounter;
    for (int32_t k = 0; k < numMeters; ++k) {
        const int32_t index = meterIndices[k];
        const float value = getParam(index, false);
        // Just changes are sent. The last value is updated below even without a listener, so one
        // attached later hears of the next change and not of earlier ones.
        if (value == meterLastSent[k]) continue;
        if (changeListener != nullptr) changeListener->parameterChanged(index, value);
        meterLastSent[k] = value;
    }
    // The remainder carries over: with an interval of 1000, a counter of 900 and 300 new samples,
    // the meters are sent and 200 are kept, so the average rate stays right.
    meterCounter %= meterInterval;
    return meterCounter;
}

void AM_ParaMan::setMeterInterval(uint32_t samples) {
    // An interval of 0 is refused, because updateMeters divides by it and its test for 0 would
    // stop the meters altogether.
    if (samples == 0) {
        AM_STD::debugPrint("ERROR: AM_ParaMan::setMeterInterval 0 refused");
        return;
    }
    meterInterval = samples;
}

void AM_ParaMan::setCpuLoad(float percent) {
    // This is the variable of the "CPU" meter; updateMeters reports it at its next interval.
    cpuLoad = percent;
}

// ---------------------------------------------------------------------------------------------------------
// Messages, locks and the patch version

void AM_ParaMan::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMessagePatchVersion) {
        // `true` says that the version came by message, so setPatchVersion does not send it out
        // again and no echo arises.
        setPatchVersion(argument, true);
        return;
    }
    AM_ParameterInterface::receiveMessage(sender, message, argument, payload);
}

void AM_ParaMan::setPatchVersion(int32_t version, bool fromMessage) {
    // Sent just for a real change. The comparison uses the context's version, so it must happen
    // before the context is overwritten below.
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
    // The number must stand at the very start of the data, since from_chars skips no blanks; text
    // after it is ignored, so "12 abc" gives 12. A failed conversion leaves all locks unchanged.
    if (std::from_chars(data, end, index).ec != std::errc{}) return;
    ParamInfo* info = getParamInfo(index);
    if (info == nullptr) return;
    // Locking sets just a flag in the table; this function leaves the parameter's value as it is.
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
    // A selection of 0 counts as no selection, and the current module is used.
    if (std::strcmp(text, "Selected") == 0) return selectedModule > 0 ? selectedModule : currentModule;
    const int32_t count = paraEngine.getNumModules();
    if (count <= 0) return -1;
    // Starting at the last hit finds a repeated name at once, and among modules of the same name
    // it prefers the one found before. A remembered index outside the list falls back to 0.
    const int32_t start = lastModuleFound >= 0 && lastModuleFound < count ? lastModuleFound : 0;
    const int32_t found = findNamed(count, start, text, [this](int32_t i) -> const char* {
        const ModuleInfo* info = paraEngine.getModuleInfo(i);
        return info != nullptr ? info->longName : nullptr;
    });
    // A failed search keeps the old starting point.
    if (found >= 0) lastModuleFound = found;
    return found;
}

int32_t AM_ParaMan::findParameterInModule(int32_t module, const char* text) {
    AM_AudioObject* owner = moduleOwner(module);
    if (text == nullptr || owner == nullptr || table == nullptr) return -1;
    const int32_t first = owner->getFirstParameterIndex();
    // Limited to what the table holds from this module's first parameter on, so the names read
    // below are inside the table.
    const int32_t count = std::min(owner->getNumParameters(false), numParams - first);
    if (count <= 0) return -1;
    // The remembered hit is a table index, while findNamed counts from the start of the module. It
    // serves as a start only if it belongs to this module.
    const int32_t start =
        lastParameterFound >= first && lastParameterFound < first + count ? lastParameterFound - first : 0;
    const int32_t found =
        findNamed(count, start, text, [this, first](int32_t k) { return table[first + k].longName; });
    if (found < 0) return -1;
    // Turns the position within the module back into a table index, which is what setParam and
    // getParam expect.
    lastParameterFound = first + found;
    return lastParameterFound;
}
