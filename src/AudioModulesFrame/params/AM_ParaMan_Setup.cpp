// The parameter manager's set-up: the state area's tables, the modulation-source tables, the published
// numbering and the defaults.
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaManShared.h"

namespace {

using paraman::allocArray;
using paraman::copyText;
using paraman::freeArray;

// Counts characters without the terminating zero, so getInternalIDFromPublished passes this plus
// one as the size of the target.
constexpr std::size_t kPublishedNameLength = 22;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Set-up

void AM_ParaMan::setupModSources(RenderContext* ctx) {
    // Checked before anything is touched, so a failed call leaves the tables, counts and defaults
    // as they were.
    if (ctx == nullptr || voiceState == nullptr) {
        AM_STD::debugPrint("ALERT! AM_ParaMan::setupModSources without render context or state memory");
        return;
    }
    context = ctx;
    // The engine's patch version reached the context at engage; state texts name it from now on.
    patchVersion = ctx->patchVersion;
    if (!stateCounted) countState();
    placeState();
    numParams = capacity.parameters;
    // The old table goes before the new one is allocated, so set-up can run again with a different
    // number of parameters.
    freeArray(table);
    table = allocArray<ParamInfo>(numParams);
    std::uninitialized_default_construct_n(table, numParams);

    ctx->modUsageBits[0] = 1.0f;
    ctx->modUsageBits[1] = 1.0f;
    // The order matters from here on. The source records must be filled before scanModSources
    // reads them, registerParameters needs the class and default sources found by that scan to
    // configure selectors, and the numbering and the defaults both work on the finished parameter
    // table.
    buildModSourceTable();
    scanModSources();
    registerParameters(treeRoot());
    paraEngine.setupParameterExtras();
    buildPublishedNumbering();
    xy.resetRecords();
    anyPendingWrite.store(false, std::memory_order_relaxed);
    setAllDefaults();
    // Comes after setAllDefaults, so a 0 here means the layout's own default left it at 0. An
    // engine that is not an editor then gets layout 2, while an editor engine keeps the 0.
    if (!paraEngine.isEditorEngine() && getParam(fixedIndex(Fixed::ChannelLayout), false) == 0.0f)
        setParam(fixedIndex(Fixed::ChannelLayout), 2, kSetupSampleRate, true);
    markForcedModSources();
    // Also has to follow setAllDefaults, because it replaces two defaults and sets those
    // parameters a second time.
    setupControllerChoices();
    buildMeterList();
}

// Record 0 is "none"; every other record is "undefined" (neither selectable nor of a class) until the
// module that owns the source number fills it.
void AM_ParaMan::buildModSourceTable() {
    // Releases the tables of an earlier set-up first. The capacity must be at least one source,
    // since record 0 is written without looking at the count.
    freeSourceTables();
    numSources = capacity.sources;
    sourceNames = allocArray<ModSourceName>(numSources);
    copyText(sourceNames[0].name, sizeof sourceNames[0].name, "none");
    sourceNames[0].descriptor = kSourceSelectable;
    for (int32_t n = 1; n < numSources; ++n)
        copyText(sourceNames[n].name, sizeof sourceNames[n].name, "undefined");
    // Passes the records out so that the owners of the source numbers can fill them in. The name
    // list below is built only afterwards; built earlier, it would show "undefined" for every
    // source but the first.
    sendMessage(0, kMessageModSourceNames, 0, sourceNames);

    sourceNameList = allocArray<AM_Name32>(numSources);
    for (int32_t n = 0; n < numSources; ++n)
        sourceNameList[n] = AM_Name32(sourceNames[n].name);
    // These tables are handed over before their entries are computed; scanModSources fills them
    // next.
    context->modSourcePositions = sourcePositions;
    context->modSourceSizes = sourceSizes;
    context->voiceModulatorSources = voiceModulatorSources;
}

// Reads the source records: running masks, the first source of each class, the "default" source, the
// voice modulators, and each source's position and size.
void AM_ParaMan::scanModSources() {
    // The masks are built up with OR and the "first" entries are taken only while still 0, so
    // leftovers from an earlier scan would distort the result.
    context->runningMasks[0] = 0;
    context->runningMasks[1] = 0;
    std::fill(std::begin(classFirstSource), std::end(classFirstSource), 0);
    firstDefaultSource = 0;
    // Starts at -1 because it is a position in the voice modulator list, where 0 is valid.
    // firstDefaultSource is a source number and can use 0 for "not found", as source 0 is skipped
    // below.
    firstVoiceModDefault = -1;
    numVoiceModulators = 0;
    // Sized for the extreme case in which every source is a voice modulator.
    voiceModulatorNames = allocArray<AM_Name32>(numSources);
    int32_t position = 0;
    for (int32_t n = 0; n < numSources; ++n) {
        const ModSourceName& source = sourceNames[n];
        // A running sum that includes record 0: sizes 1, 4 and 2 give positions 0, 1 and 5.
        sourcePositions[n] = position;
        sourceSizes[n] = source.size;
        position += source.size;
        if (n == 0) continue;
        const int32_t descriptor = source.descriptor;
        // The first mask holds sources 1 to 22 at the bit of their own number, the second holds 23
        // to 54 from bit 0 up. Source 22 is bit 22 of the first, 23 is bit 0 of the second and 54
        // is bit 31. Sources from 55 on have no bit here.
        if ((descriptor & kSourceAlwaysRunning) != 0 && n < 23 + 32) {
            if (n <= 22)
                context->runningMasks[0] |= static_cast<int32_t>(1u << n);
            else
                context->runningMasks[1] |= static_cast<int32_t>(1u << (n - 23));
        }
        const int32_t sourceClass = (descriptor & kSourceClassMask) >> 16;
        // The lowest source number of a class wins, and class 0 means the source belongs to none.
        // The class is used as an index, so classFirstSource must have an entry for each class
        // number in use.
        if (sourceClass != 0 && classFirstSource[sourceClass] == 0) classFirstSource[sourceClass] = n;
        if ((descriptor & kSourceDefault) != 0 && firstDefaultSource == 0) firstDefaultSource = n;
        if ((descriptor & kSourceVoiceModulator) == 0) continue;
        // Taken before the counter moves, so it is the position this source is about to get. If
        // sources 5 and 9 are the voice modulators and only 9 is flagged, voiceModulatorSources
        // becomes 5, 9 and this becomes 1.
        if ((descriptor & kSourceVoiceModDefault) != 0 && firstVoiceModDefault < 0)
            firstVoiceModDefault = numVoiceModulators;
        voiceModulatorNames[numVoiceModulators] = AM_Name32(source.name);
        voiceModulatorSources[numVoiceModulators++] = n;
    }
    context->numVoiceModulators = numVoiceModulators;
}

// Copies every description of the tree into the table and lists the smoothed, meta-targetable and
// selector parameters.
void AM_ParaMan::registerParameters(AM_AudioObject* root) {
    rampList.place(ramps, activeRamps, capacity.smoothed);
    xy.clearTargetList();
    numSelectors = 0;
    for (int32_t i = 0; i < numParams; ++i) {
        ParamInfo& info = table[i];
        // Set before the lookup can skip the record, so a parameter without a description also has
        // no ramp.
        rampSlots[i] = -1;
        if (!root->copyParameterInfo(i, &info)) continue;
        info.ParamID = i;
        AM_AudioObject* owner = moduleOwner(info.moduleIndex);
        // The module's first index follows from any of its parameters: table index 12 with local
        // index 3 gives 9. This relies on a module's parameters being consecutive in the table.
        if (owner != nullptr) owner->setFirstParameterIndex(i - info.localIndex);
        destinations[i] = root->getParameterPointerInTree(i);
        // Two parameters sharing a destination are only reported; both stay registered. Null
        // destinations are not compared.
        for (int32_t j = 0; j < i && destinations[i] != nullptr; ++j)
            if (destinations[j] == destinations[i])
                AM_STD::debugPrintf("Parm %d %s same ptr as param %d %s", i, info.longName, j,
                                    table[j].longName);
        if ((info.flags & kParamFlagSmoothed) != 0 && destinations[i] == nullptr) {
            AM_STD::debugPrintf("ALERT! Can't smooth %d/%s with NULL pointer", i, info.longName);
            // Cleared in the table's copy ahead of the test that adds ramps, so no ramp is created
            // without a destination to write to.
            info.flags &= ~kParamFlagSmoothed;
        }
        if ((info.flags & kParamFlagModSource) != 0) {
            configureSelector(info, owner);
            selectors[numSelectors++] = i;
        }
        if ((info.flags & kParamFlagSmoothed) != 0) rampSlots[i] = rampList.add(i);
        if ((info.flags & kParamFlagAssignable) != 0 && info.kind() == ParamKind::Continuous)
            xy.listTarget(i, capacity.meta);
        // The value of a reference is itself a table index, which writeReference looks up with
        // getParamInfo. With 300 parameters the highest is 299.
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
    // A maximum of 0 asks for the range to be worked out here. By default it covers all sources.
    // An owner with several voices and sources of its own stops just before them, or after them if
    // option 0x8 is set: with first source 10 and 4 sources, the maximum is 9 or 13.
    if (info.maxValue == 0.0f) {
        info.maxValue = static_cast<float>(numSources - 1);
        if (owner != nullptr && owner->numModSources > 0 && owner->voiceCount > 1) {
            const int32_t own = (info.options & 0x8) != 0 ? owner->numModSources : 0;
            info.maxValue = static_cast<float>(owner->firstModSource - 1 + own);
        }
    }
    info.minValue = 0.0f;
    // The default rules run from here in rising priority: class, then voice modulator, then
    // flagged source. A rule that finds no source leaves the earlier default in place.
    const uint32_t sourceClass = (info.flags & kParamFlagDefaultSourceMask) >> 16;
    if (sourceClass != 0 && classFirstSource[sourceClass] != 0)
        info.defaultValue = static_cast<float>(classFirstSource[sourceClass]);
    // Such a selector counts positions in the voice modulator list, not source numbers, so this
    // replaces any maximum set above. The lower bound of 0 avoids a maximum of -1 when there are
    // no voice modulators.
    if ((info.flags & kParamFlagSecondSourceList) != 0)
        info.maxValue = static_cast<float>(std::max(numVoiceModulators - 1, 0));
    if ((info.flags & kParamFlagVoiceModDefault) != 0 && firstVoiceModDefault >= 0)
        info.defaultValue = static_cast<float>(firstVoiceModDefault);
    if ((info.flags & kParamFlagDefaultSource) != 0 && firstDefaultSource != 0)
        info.defaultValue = static_cast<float>(firstDefaultSource);
    if ((info.flags & kParamFlagDefaultSourceMask) != kParamFlagAllowedSourcesClass) return;
    std::fill(std::begin(info.sourceMask), std::end(info.sourceMask), 0u);
    // One bit per source in 32-bit words: source 37 is bit 5 of word 1. Sources from 128 on are
    // not entered.
    for (int32_t n = 0; n < numSources && n < 128; ++n)
        if ((sourceNames[n].descriptor & kSourceSelectable) != 0) info.sourceMask[n / 32] |= 1u << (n % 32);
    info.hasSourceMask = 1;
}

// Automatable parameters get published numbers in ascending order of revision, ties in table order.
void AM_ParaMan::buildPublishedNumbering() {
    std::vector<int32_t> order(static_cast<std::size_t>(numParams));
    std::iota(order.begin(), order.end(), 0);
    // registerParameters writes ParamID only for records whose description was found, so this
    // reports gaps in the table.
    for (int32_t i = 0; i < numParams; ++i)
        if (table[i].ParamID != i)
            AM_STD::debugPrintf("ALERT! params_Info[ i ].ParamID %d != Param %d", table[i].ParamID, i);
    // Stability keeps table order within a revision, so parameters added with a higher revision
    // are numbered after the existing ones. Automatable parameters 0, 1 and 2 with revisions 1, 2
    // and 1 get the numbers 0, 2 and 1.
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return table[a].revision < table[b].revision; });
    numPublished = 0;
    for (const int32_t i : order) {
        if ((table[i].flags & kParamFlagAutomatable) == 0) {
            table[i].publishedIndex = -1;
            continue;
        }
        table[i].publishedIndex = numPublished;
        publishedToInternal[numPublished++] = i;
    }
}

// Replaces entries of the numbering made by buildPublishedNumbering, which must have run because
// it sets the count walked here. The count itself does not change, a position with an unknown
// index keeps its entry, and a null name leaves the long name alone.
void AM_ParaMan::getInternalIDFromPublished(AM_IPublishedParamTable& custom) {
    for (int32_t position = 0; position < numPublished; ++position) {
        const int32_t index = custom.getInternalIDFromPublished(position);
        if (index < 0 || index >= numParams) {
            AM_STD::debugPrintf("ALERT! published parameter %d maps to unknown parameter %d", position,
                                index);
            continue;
        }
        publishedToInternal[position] = index;
        table[index].publishedIndex = position;
        if (const char* name = custom.getPublishedName(position))
            copyText(table[index].longName, kPublishedNameLength + 1, name);
    }
}

// Must follow registerParameters, which may change the defaults of selectors. Complex parameters
// are left out because their default is not a value to set: writeComplexChunks stores it in the
// chunk header.
void AM_ParaMan::setAllDefaults() {
    for (int32_t i = 0; i < numParams; ++i) {
        const ParamKind kind = table[i].kind();
        if (kind == ParamKind::Integer || kind == ParamKind::Continuous || kind == ParamKind::XYCoordinate ||
            kind == ParamKind::ParameterReference)
            setParam(i, table[i].defaultValue, kSetupSampleRate, true);
    }
}

// Marks the sources of forced-active modules as used whether or not a selector points at them.
void AM_ParaMan::markForcedModSources() {
    for (int32_t m = 0; m < context->numModules; ++m) {
        AM_AudioObject* module = moduleOwner(m);
        if (module == nullptr || (module->flags & kFlagForcedActive) == 0) continue;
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
        const AM_Name32* names = nullptr;
        // The maximum is the last position in the list of names, so 129 names give 0 to 128.
        info.maxValue = static_cast<float>(getValueStrings(info.ParamID, &names) - 1);
        int32_t preferred = 0;
        // Without a stored preference the parameter keeps the default and value that
        // setAllDefaults gave it.
        if (!paraEngine.getIntPreference(key, &preferred)) continue;
        info.defaultValue = static_cast<float>(preferred);
        setParam(info.ParamID, info.defaultValue, kSetupSampleRate, true);
    }
}
