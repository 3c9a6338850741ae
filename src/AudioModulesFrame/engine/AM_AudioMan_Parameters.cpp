// The engine's parameter interface: values by internal or published index, value texts, complex data,
// look-ups by name and the declaration helpers.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

namespace {

// The two bits that the hiding helpers below clear before they set their own.
constexpr uint32_t kFlagsPublishedOrLearnable = kParamFlagAutomatable | kParamFlagAssignable;
// Leaves kParamFlagNotInPreset alone, which is what separates a preset-only parameter from a
// hidden or an internal one.
constexpr uint32_t kPresetOnlyFlags = kParamFlagSkipOnRefresh | kParamFlagNotLearnable;
constexpr uint32_t kHiddenFlags = kParamFlagNotLearnable | kParamFlagNotInPreset;
constexpr uint32_t kInternalFlags = kParamFlagSkipOnRefresh | kParamFlagNotInPreset;

// Other names under which a modulation source is known, each pair usable in both directions.
constexpr const char* kSourceNamePairs[][2] = {
    {"ArpModulator", "ArpMod"}, {"Pressure", "ATouch"}, {"KeyFollow", "KeyFol"}, {"Voice", "StackVoice"},
    {"ADSR1", "Env1"},          {"ADSR2", "Env2"},      {"ADSR3", "Env3"},       {"ADSR4", "Env4"},
};

// Gives the partner of a name from either column, "Env1" for "ADSR1" and "ADSR1" for "Env1", or
// null if the name is in no pair. The match is exact, including case.
const char* otherSourceName(const char* name) {
    for (const auto& pair : kSourceNamePairs) {
        if (std::strcmp(name, pair[0]) == 0) return pair[1];
        if (std::strcmp(name, pair[1]) == 0) return pair[0];
    }
    return nullptr;
}

// Depth first: this object, its children, then its next siblings.
AM_AudioObject* findInTree(AM_AudioObject* object, bool (*matches)(AM_AudioObject*, const void*),
                           const void* key) {
    // Siblings are handled by the loop and only children by recursion, so the call depth follows
    // the depth of the tree and not its width. A null start simply finds nothing, so callers may
    // pass an empty root.
    for (; object != nullptr; object = object->nextAudioSibling()) {
        if (matches(object, key)) return object;
        if (AM_AudioObject* found = findInTree(object->firstAudioChild(), matches, key)) return found;
    }
    return nullptr;
}

// The key is untyped because findInTree shares one signature among its tests; here it must point
// to a terminated string. Either the short or the full name matches.
bool hasName(AM_AudioObject* object, const void* key) {
    const auto* name = static_cast<const char*>(key);
    return std::strcmp(object->shortName, name) == 0 || std::strcmp(object->name, name) == 0;
}

// The key must point to an int32_t that lives as long as the search.
bool hasModuleIndex(AM_AudioObject* object, const void* key) {
    return object->moduleIndex == *static_cast<const int32_t*>(key);
}

// The engine's own context for value texts: its parameters name the targets of references, and no control
// is dragged, so there is no fine display.
class EngineTextContext : public AM_IValueToStringContext {
public:
    explicit EngineTextContext(AM_IParameterProvider& engine) : engine(engine) {}
    AM_IParameterProvider* getParameterProvider() override { return &engine; }
    int32_t getTrackedControlModifiers() override { return 0; }

private:
    // Not owned. The context exists only on the stack of formattedValueText, for a single call.
    AM_IParameterProvider& engine;
};

// The generic formatter's text of `value`, in a buffer of the calling thread: hosts ask from their GUI and
// worker threads alike, and the text must stay valid after the call returns.
const char* formattedValueText(AM_IParameterProvider& engine, const ParamInfo& info, float value) {
    // Built once, on first use, and then shared by all threads; only the text buffer is separate
    // for each thread.
    static const AM_ValueToStringObject generic("generic");
    thread_local char text[kValueTextSize];
    // Cleared first, so that a formatter that writes nothing yields an empty text and not the one
    // left by the previous call. The next call on the same thread overwrites the buffer, so a
    // caller that needs two texts must copy the first.
    text[0] = '\0';
    EngineTextContext context(engine);
    generic.valueToString(&context, &info, value, text, sizeof text);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Indices

int32_t AM_AudioMan::getNumParameters(bool published) {
    // A count of 0 without a parameter manager makes indexInRange fail for every index. Methods
    // that check the range first rely on this and use paraMan without a null test of their own.
    if (paraMan == nullptr) return 0;
    return published ? paraMan->getNumPublished() : paraMan->getNumParams();
}

int32_t AM_AudioMan::getNumInternalParameters() {
    return paraMan != nullptr ? paraMan->getNumParams() : 0;
}

bool AM_AudioMan::indexInRange(int32_t index, bool published) {
    return index >= 0 && index < getNumParameters(published);
}

// Call with an index in range.
int32_t AM_AudioMan::toInternal(int32_t index, bool published) {
    // Published and internal numbering differ, so a published index is translated through the
    // manager's table; an internal one passes unchanged. There is no check here.
    return published ? paraMan->getPublishedToInternalTable()[index] : index;
}

ParamInfo* AM_AudioMan::getParameterInfo(int32_t index, bool published) {
    if (!indexInRange(index, published)) {
        AM_STD::debugPrintf("ALERT! Something is requesting unknown ParamInfo %d (773)", index);
        return nullptr;
    }
    return paraMan->getParamInfo(toInternal(index, published));
}

void AM_AudioMan::setParameterRange(int32_t index, bool published, float minimum, float maximum,
                                    float defaultValue) {
    if (!indexInRange(index, published)) {
        AM_STD::debugPrintf("ALERT! Something is setting the range of unknown parameter %d", index);
        return;
    }
    paraMan->setParameterRange(toInternal(index, published), minimum, maximum, defaultValue);
}

// The index is not range-checked here; a parameter for which the manager returns no info gives -1.
int32_t AM_AudioMan::getHostParameterIndex(int32_t internalIndex) {
    if (paraMan == nullptr) return -1;
    const ParamInfo* info = paraMan->getParamInfo(internalIndex);
    return info != nullptr ? info->publishedIndex : -1;
}

int32_t AM_AudioMan::getInternalParameterIndex(int32_t publishedIndex) {
    if (paraMan == nullptr || !indexInRange(publishedIndex, true)) return -1;
    return toInternal(publishedIndex, true);
}

// ---------------------------------------------------------------------------------------------------------
// Values

float AM_AudioMan::getParameterValue(int32_t index, bool published) {
    if (!indexInRange(index, published)) {
        AM_STD::debugPrintf(
            "ALERT! AM_AudioMan::getParameterValue - Something is requesting unknown ParamInfo %d", index);
        return 0.0f;
    }
    // getParam understands both numberings itself, so the index is handed over without toInternal.
    return paraMan->getParam(index, published);
}

// Takes a plain value, not a normalised one. The value passes through the state handler and is not
// written to the manager here; without a handler it is dropped.
void AM_AudioMan::setParameterValue(int32_t index, float value, bool published) {
    if (!indexInRange(index, published)) {
        AM_STD::debugPrintf(
            "ALERT! AM_AudioMan::setParameterValue - Something is requesting unknown ParamInfo %d", index);
        return;
    }
    const int32_t internal = toInternal(index, published);
    const ParamInfo* info = paraMan->getParamInfo(internal);
    if (info == nullptr) return;
    // Display parameters show values and are not set from outside, so the call ends before
    // anything is recorded.
    if (info->kind() == ParamKind::Display) {
        AM_STD::debugPrint("type = k_meter!");
        return;
    }
    // Snapped before the comparison below, so that a value that lands on the present step counts
    // as unchanged and is not sent to the handler again.
    if (info->isStepped()) value = info->snapToStep(value);
    // Recorded even if the value turns out to be unchanged, and always as an internal index
    // whichever numbering the caller used.
    lastParameterSet.store(internal, std::memory_order_relaxed);
    // The host may set the rate on another thread while this one sets a parameter.
    if (paraMan->getParam(internal, false) != value && stateHandler != nullptr)
        stateHandler->setParameter(
            internal, value, renderContext != nullptr ? sampleRateForIdle(*renderContext) : 0.0f, false);
    // Asked for after the value was handed over, so that the rebuild sees it.
    if (info->isStepped()) runListRebuildRequested.store(true, std::memory_order_release);
}

void AM_AudioMan::setParameterNormalized(int32_t index, float x, bool published) {
    const ParamInfo* info =
        indexInRange(index, published) ? paraMan->getParamInfo(toInternal(index, published)) : nullptr;
    // x is not converted in this case, but it is never stored either: setParameterValue runs the
    // same checks, logs an index out of range and returns.
    if (info == nullptr) {
        setParameterValue(index, x, published);
        return;
    }
    setParameterValue(index, info->toPlain(x), published);
}

// The list pointer is cleared before any check, so after a return of 0 for an unknown index or a
// lacking manager the caller finds null and not an old pointer.
int32_t AM_AudioMan::getParameterValueStrings(int32_t index, const AM_Name32** list, bool published) {
    *list = nullptr;
    if (paraMan == nullptr || !indexInRange(index, published)) return 0;
    return paraMan->getValueStrings(toInternal(index, published), list);
}

// A value below the list's minimum has no text either.
const char* AM_AudioMan::getParameterValueString(int32_t index, bool published) {
    // Unlike getParameterValue, an unknown index is answered without a log entry.
    if (paraMan == nullptr || !indexInRange(index, published)) return "n/a";
    const ParamInfo* info = paraMan->getParamInfo(toInternal(index, published));
    if (info == nullptr) return "n/a";
    const float value = getParameterValue(index, published);
    const AM_Name32* list = nullptr;
    const int32_t count = getParameterValueStrings(index, &list, published);
    if (list != nullptr && count > 0) {
        // The list starts at the parameter's minimum, not at 0: with minValue 1 a value of 3 gives
        // position 2, the third text.
        const int32_t position = AM_math::wholeTowardZero(value - info->minValue);
        return position >= 0 && position < count ? list[position].text : "n/a";
    }
    // Only parameters without a list get here. This pointer is good until the next such call on
    // the same thread, whereas a text from the list points into the list itself.
    return formattedValueText(*this, *info, value);
}

// The inverse of getParameterValueString for parameters with a list. A failure returns 0, which
// looks the same as a found entry whose value is 0; only the log tells them apart.
int32_t AM_AudioMan::getValueForValueString(int32_t index, const char* text, bool published) {
    const AM_Name32* list = nullptr;
    const int32_t count = getParameterValueStrings(index, &list, published);
    if (list == nullptr || count <= 0) {
        AM_STD::debugPrintf("ALERT: AM_AudioMan::getValueForValueString Param %d has no value strings",
                            index);
        return 0;
    }
    const ParamInfo* info = paraMan->getParamInfo(toInternal(index, published));
    // A null text skips the loop and ends in the message below. The position is shifted by the
    // minimum: with minValue 1, a match at position 2 returns 3.
    for (int32_t i = 0; i < count && text != nullptr; ++i)
        if (std::strcmp(list[i].text, text) == 0) return static_cast<int32_t>(info->minValue) + i;
    AM_STD::debugPrintf("ALERT: AM_AudioMan::getValueForValueString Param %d has no value %s", index,
                        text != nullptr ? text : "");
    return 0;
}

// Takes internal indices only. The pointer refers to the module's own data, and its type depends
// on the parameter, so the caller has to know it.
void* AM_AudioMan::getParameterValueComplex(int32_t index) {
    if (!indexInRange(index, false)) {
        AM_STD::debugPrintf(
            "ALERT! AM_AudioMan::getParameterValueComplex - Something is requesting unknown ParamInfo %d",
            index);
        return nullptr;
    }
    const ParamInfo* info = paraMan->getParamInfo(index);
    if (info == nullptr || info->kind() != ParamKind::Complex || renderContext == nullptr) return nullptr;
    // The module index is used directly as a position in the render context's table, hence the
    // check against its size.
    if (info->moduleIndex < 0 || info->moduleIndex >= renderContext->numModules) return nullptr;
    AM_AudioObject* module = renderContext->moduleTable[info->moduleIndex];
    // The module is first asked for a parameter cell; getParameterData is the fallback if it has
    // none at this local index.
    if (void* cell = module->getParameterPointer(info->localIndex)) return cell;
    return module->getParameterData(info->localIndex);
}

// Takes internal indices only. The data goes to the state handler together with its length in
// bytes, and without a handler it is dropped.
void AM_AudioMan::setParameterValueComplex(int32_t index, const void* data, uint32_t length) {
    if (!indexInRange(index, false)) {
        AM_STD::debugPrintf(
            "ALERT! AM_AudioMan::setParameterValueComplex - Something is requesting unknown ParamInfo %d",
            index);
        return;
    }
    if (stateHandler != nullptr)
        stateHandler->setParameterValueComplex(index, static_cast<const char*>(data), length);
    // Requested after the data was handed over, as in setParameterValue, but without comparing old
    // and new data: each call with a valid index asks for a rebuild.
    runListRebuildRequested.store(true, std::memory_order_release);
}

// Null is allowed: the setters here and the parameter events in handleEvent test for it and then
// discard the value.
void AM_AudioMan::setStateHandler(AM_ParameterInterface* handler) {
    stateHandler = handler;
}

AM_ParaMan* AM_AudioMan::getParameterManager() {
    return paraMan;
}

// ---------------------------------------------------------------------------------------------------------
// Look-ups

int32_t AM_AudioMan::findParameterIndex(int32_t moduleIndex, int32_t localIndex) {
    // Without a manager the count is 0, so the loop body, which uses paraMan unchecked, does not
    // run. The same holds for the other searches below.
    for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
        const ParamInfo* info = paraMan->getParamInfo(i);
        if (info->moduleIndex == moduleIndex && info->localIndex == localIndex) return i;
    }
    return -1;
}

// Searches across all modules and returns the first match in internal order. If several modules
// use the name, findParameter with a module is needed to pick one. A miss is not logged.
ParamInfo* AM_AudioMan::findParameterByName(const char* name) {
    for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
        ParamInfo* info = paraMan->getParamInfo(i);
        if (info->matchesName(name)) return info;
    }
    return nullptr;
}

ParamInfo* AM_AudioMan::findParameter(const char* moduleName, const char* parameterName) {
    const int32_t moduleIndex = findModuleIndex(moduleName);
    // An unknown module returns quietly; the message below is only for a known module that lacks
    // the parameter.
    if (moduleIndex < 0) return nullptr;
    for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
        ParamInfo* info = paraMan->getParamInfo(i);
        if (info->moduleIndex == moduleIndex && info->matchesName(parameterName)) return info;
    }
    AM_STD::debugPrintf("ALERT! AM_AudioMan::findParameter can't find %s:%s", moduleName, parameterName);
    return nullptr;
}

// For callers that already hold the module index; a negative one, such as a failed findModuleIndex
// gives, is accepted and finds nothing.
ParamInfo* AM_AudioMan::findParameter(int32_t moduleIndex, const char* parameterName) {
    if (moduleIndex < 0) return nullptr;
    for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
        ParamInfo* info = paraMan->getParamInfo(i);
        if (info->moduleIndex == moduleIndex && info->matchesName(parameterName)) return info;
    }
    AM_STD::debugPrintf("ALERT! AM_AudioMan::findParameter can't find Module ID %d:%s", moduleIndex,
                        parameterName);
    return nullptr;
}

int32_t AM_AudioMan::getParameterIndex(const char* moduleName, const char* parameterName) {
    // The result is the ParamID kept in the info, whereas findParameterIndex returns the position
    // in the manager's list.
    if (const ParamInfo* info = findParameter(moduleName, parameterName)) return info->ParamID;
    AM_STD::debugPrintf("ALERT: can't find param %s %s", moduleName, parameterName);
    return -1;
}

int32_t AM_AudioMan::getNumModules() {
    return numModuleInfos;
}

// The pointer leads into the engine's own array, so the caller must not free it.
ModuleInfo* AM_AudioMan::getModuleInfo(int32_t index) {
    return index >= 0 && index < numModuleInfos ? &moduleInfos[index] : nullptr;
}

ModuleInfo* AM_AudioMan::findModuleInfo(const char* name) {
    const int32_t index = findModuleIndex(name);
    return index >= 0 ? &moduleInfos[index] : nullptr;
}

// Returns a position in moduleInfos. findParameter compares it with ParamInfo::moduleIndex, so the
// array has to be in module index order. While moduleInfos is null, numModuleInfos must be 0.
int32_t AM_AudioMan::findModuleIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < numModuleInfos; ++i)
        if (moduleInfos[i].matchesName(name)) return i;
    return -1;
}

const char* AM_AudioMan::getModuleName(int32_t moduleIndex) {
    // Searches the object tree and not the module table, so a name can be found even without a
    // render context.
    const AM_AudioObject* module = findInTree(root, hasModuleIndex, &moduleIndex);
    return module != nullptr ? module->name : nullptr;
}

AM_AudioObject* AM_AudioMan::findModule(const char* name) {
    if (name == nullptr) return nullptr;
    // Until the module infos exist, names are looked up in the object tree. Afterwards the infos
    // give the index and getModule the object, which needs a render context.
    if (moduleInfos == nullptr) return findInTree(root, hasName, name);
    const ModuleInfo* info = findModuleInfo(name);
    return info != nullptr ? getModule(info->moduleIndex) : nullptr;
}

AM_AudioObject* AM_AudioMan::getModule(int32_t index) {
    // The bound comes from the render context but the entry from the engine's own table, which
    // therefore needs at least that many entries.
    if (renderContext == nullptr || index < 0 || index >= renderContext->numModules) return nullptr;
    return moduleTable[index];
}

// Returns 0 both for the first source and for a name that was not found, so callers cannot tell
// the two apart.
int32_t AM_AudioMan::findModSource(const char* name) {
    const ModSourceName* names = paraMan != nullptr ? paraMan->getModSourceNames() : nullptr;
    if (names == nullptr || name == nullptr) {
        AM_STD::debugPrintf("can't not find modSource %s yet", name != nullptr ? name : "");
        return 0;
    }
    // The smaller of the two counts, so that the loop neither reads past the names nor returns a
    // source the engine does not have.
    const int32_t count = std::min(getNumModSources(), paraMan->getNumModSourceNames());
    // The given name is tried against the whole list before its other name, so an exact match
    // wins. If the list holds only "ADSR1", a request for "Env1" succeeds in the second round.
    for (const char* wanted : {name, otherSourceName(name)}) {
        if (wanted == nullptr) continue;
        for (int32_t source = 0; source < count; ++source)
            if (std::strcmp(names[source].name, wanted) == 0) return source;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Declaration helpers

ParamInfo* AM_AudioMan::findDeclared(const char* moduleName, const char* parameterName,
                                     const char* missingFormat) {
    // missingFormat must contain exactly two %s, filled with the module and then the parameter. It
    // is also logged for an unknown module, where findParameter itself stays silent.
    ParamInfo* info = findParameter(moduleName, parameterName);
    if (info == nullptr) AM_STD::debugPrintf(missingFormat, moduleName, parameterName);
    return info;
}

void AM_AudioMan::makeParameterPresetOnly(const char* moduleName, const char* parameterName) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "ALERT! AM_AudioMan::makeParameterPresetOnly couldn't find %s %s");
    if (info == nullptr) return;
    // Neither automatable nor assignable any more; whether the parameter is in presets stays as it
    // was.
    info->flags = (info->flags & ~kFlagsPublishedOrLearnable) | kPresetOnlyFlags;
}

void AM_AudioMan::hideParameter(const char* moduleName, const char* parameterName) {
    ParamInfo* info =
        findDeclared(moduleName, parameterName, "ALERT! AM_AudioMan::hideParameter couldn't hide %s %s");
    if (info == nullptr) return;
    // As for preset-only, but the parameter also leaves the presets, and kParamFlagSkipOnRefresh
    // is not touched.
    info->flags = (info->flags & ~kFlagsPublishedOrLearnable) | kHiddenFlags;
}

void AM_AudioMan::hideParameterFromMIDILearn(const char* moduleName, const char* parameterName) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "ALERT! AM_AudioMan::hideParameterFromMIDILearn couldn't hide %s %s");
    if (info == nullptr) return;
    // Automation is unaffected: only the assignable bit is cleared, so the host can still reach
    // the parameter.
    info->flags = (info->flags & ~kParamFlagAssignable) | kParamFlagNotLearnable;
}

void AM_AudioMan::makeParameterInternal(const char* moduleName, const char* parameterName,
                                        bool keepLearnable) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "ALERT! AM_AudioMan::makeParameterInternal couldn't find %s %s");
    if (info == nullptr) return;
    // Automation always goes, while the assignable bit is cleared only in the next step.
    // keepLearnable therefore preserves that bit where it was set but does not grant it.
    info->flags = (info->flags | kInternalFlags) & ~kParamFlagAutomatable;
    if (!keepLearnable) info->flags &= ~kParamFlagAssignable;
}

// Works on every parameter of the module, and does nothing, without a message, if the name is
// unknown. Unlike hideParameter it does not set kParamFlagNotLearnable.
void AM_AudioMan::hideModuleParameters(const char* moduleName) {
    const int32_t moduleIndex = findModuleIndex(moduleName);
    if (moduleIndex < 0) return;
    for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
        ParamInfo* info = paraMan->getParamInfo(i);
        if (info->moduleIndex == moduleIndex)
            info->flags = (info->flags & ~kFlagsPublishedOrLearnable) | kParamFlagNotInPreset;
    }
}

void AM_AudioMan::setParameterRevision(const char* moduleName, const char* parameterName, int32_t revision) {
    // Does not use findDeclared, because this message names the parameter before the module and
    // findDeclared fills in the opposite order.
    ParamInfo* info = findParameter(moduleName, parameterName);
    if (info == nullptr) {
        AM_STD::debugPrintf("Couldn't find parameter %s on module %s.", parameterName, moduleName);
        return;
    }
    info->revision = revision;
}

// Writes the three fields directly, whereas the overload with an index goes through the manager.
// The values are taken as given, with no check that the default lies inside the range.
void AM_AudioMan::setParameterRange(const char* moduleName, const char* parameterName, float minimum,
                                    float maximum, float defaultValue) {
    ParamInfo* info =
        findDeclared(moduleName, parameterName, "AM_AudioMan::setParameterRange couldn't find %s %s");
    if (info == nullptr) return;
    info->minValue = minimum;
    info->maxValue = maximum;
    info->defaultValue = defaultValue;
}

void AM_AudioMan::makeAutomatable(const char* moduleName, const char* parameterName, int32_t revision) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "AM_AudioMan::makeAutomatable Couldn't find param object %s %s");
    if (info == nullptr) return;
    info->flags |= kParamFlagAutomatable;
    // Kept before it is overwritten, because the message below reports the old revision. A
    // revision other than 0 counts as deliberate and logs nothing.
    const int32_t previous = info->revision;
    info->revision = revision;
    if (revision != 0) return;
    if (previous != 0)
        AM_STD::debugPrintf(
            "DANGER: makeAutomatable implicitly sets the revision of parameter %s of module %s to 0 "
            "but it was %d before!!!. See FRAME-2049 for details.",
            parameterName, moduleName, previous);
    else
        AM_STD::debugPrintf(
            "WARNING: makeAutomatable implicitly sets the revision of parameter %s of module %s to 0 "
            "but it was 0 anyways. See FRAME-2049 for details.",
            parameterName, moduleName);
}

void AM_AudioMan::setDefaultModulation(const char* moduleName, const char* parameterName,
                                       const char* sourceName) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "AM_AudioMan::setDefaultModulation Couldn't find param object %s %s");
    if (info == nullptr) return;
    // For a modulation source parameter the value is the index of the source. The source names
    // must be available by now, since findModSource answers 0 for a name it cannot find and that
    // would become the default.
    info->defaultValue = static_cast<float>(findModSource(sourceName));
}

// Adds to the present maximum, so repeated calls accumulate: from 10, two calls with 2 give 14.
// Minimum and default stay as they are.
void AM_AudioMan::increaseMaxValue(const char* moduleName, const char* parameterName, float amount) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "AM_AudioMan::increaseMaxValue Couldn't find param object %s %s");
    if (info == nullptr) return;
    info->maxValue += amount;
}

void AM_AudioMan::setParameterDefault(const char* moduleName, const char* parameterName, float value) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "AM_AudioMan::setParameterDefault Couldn't find param object %s %s");
    if (info == nullptr) return;
    // Changes the default in the description only; the parameter's current value is not set here.
    info->defaultValue = value;
}

void AM_AudioMan::setParameterDefault(AM_AudioObject* module, const char* parameterName, float value) {
    // The module is looked up again by its short name, so the object itself is not what selects
    // the parameter.
    setParameterDefault(module != nullptr ? module->shortName : "", parameterName, value);
}

// Sets the maximum outright, where increaseMaxValue is relative. A default above the new maximum
// is not pulled down.
void AM_AudioMan::setParameterMaximum(const char* moduleName, const char* parameterName, float value) {
    ParamInfo* info = findDeclared(moduleName, parameterName,
                                   "AM_AudioMan::setParameterDefault Couldn't find param object %s %s");
    if (info == nullptr) return;
    info->maxValue = value;
}

bool AM_AudioMan::hasBypassParameter() {
    return bypassParameter != nullptr;
}
