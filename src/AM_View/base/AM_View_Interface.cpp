/*
 * Links the editor's controls with the audio engine and the plug-in host. An edit in a control
 * runs through view_setParameter() to the engine, the host and the ports connected to the
 * parameter; changes from outside are collected and shown by applyExternalChanges(). Both ways
 * meet in one flat table of connected ports with a fixed number of slots for each parameter.
 * connectViewMan() sizes this table and its companions, so it has to run before values are set or
 * shown. The same object also passes InterCom texts to the controls and owns the module preset
 * lists.
 */
#include "AM_View/base/AM_View_Interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/params/AM_ModMatrix.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "presets/library/AM_PresetManager.h"

namespace {

// Setting a parameter with this flag through view_setParameter() also requests an update of the
// whole interface.
constexpr uint32_t kFlagRefreshesInterface = 0x2000;

// The engine's object classes an InterCom addressee may name; entry e is class bit 1 << e.
constexpr const char* kInterComClasses[] = {
    "AudioMan",    "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
    "AudioEffect", "AudioProxy",  "ViewMan",      "ViewObject",       "ViewControl",    "ViewGraphic",
    "ViewColour",  "ViewSurface", "ViewFilter",   "ViewSceneObject",
};

// Wider than the float kinds of the undo records: Display parameters count here too, and callers
// that must leave them out test for them separately.
bool hasFloatValue(const ParamInfo& info) {
    return info.kind() != ParamKind::Complex;
}

} // namespace

AM_View_Interface::AM_View_Interface() {
    AM_STD::debugPrintf("CONNECTIONS_PER_PARAMETER: %d", kConnectionsPerParameter);
}

AM_View_Interface::~AM_View_Interface() = default;

// The index is checked against the count of the same numbering, published or internal, that it is
// then used in. Outside it the result is null.
ParamInfo* AM_View_Interface::getParameterInfo(int32_t index, bool published) {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr || index < 0 || index >= engine->getNumParameters(published)) return nullptr;
    return engine->getParameterInfo(index, published);
}

int32_t AM_View_Interface::getNumParameters(bool published) {
    AM_AudioMan* engine = getAudioMan();
    if (engine != nullptr) return engine->getNumParameters(published);
    AM_STD::debugPrint("AM_View_Interface::getNumParameters() failed...\n");
    return 0;
}

int32_t AM_View_Interface::getNumInternalParameters() {
    // False selects the engine's internal numbering, the one that indexes the tables of this
    // class.
    return getNumParameters(false);
}

int32_t AM_View_Interface::getNumModules() {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getNumModules() : 0;
}

ModuleInfo* AM_View_Interface::findModuleInfo(const char* name) {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr && name != nullptr ? engine->findModuleInfo(name) : nullptr;
}

ModuleInfo* AM_View_Interface::getModuleInfo(int32_t index) {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr && index >= 0 && index < engine->getNumModules() ? engine->getModuleInfo(index)
                                                                              : nullptr;
}

float AM_View_Interface::getParameterValue(int32_t index, bool published) {
    AM_AudioMan* engine = getAudioMan();
    // A missing engine and a bad index both read as 0, which a caller can't tell from a parameter
    // that stands at 0.
    if (engine == nullptr || index < 0 || index >= engine->getNumParameters(published)) return 0.0f;
    return engine->getParameterValue(index, published);
}

ParamInfo* AM_View_Interface::findParameter(const char* moduleName, const char* parameterName) {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr || moduleName == nullptr || parameterName == nullptr) return nullptr;
    return engine->findParameter(moduleName, parameterName);
}

// Entry i holds the internal index of automation index i: with the table {4, 9}, automation index
// 1 means parameter 9.
void AM_View_Interface::setAutomationTable(std::vector<int32_t> table) {
    automationTable = std::move(table);
}

void AM_View_Interface::connectViewMan(AM_ViewControlHost* manager) {
    // A bridge that outlives its editor (the VST3 view) connects again at each opening: the host's thread
    // stays out of the tables while they are made anew, and the counts start again.
    numPending.store(0, std::memory_order_release);
    metaParameterCount = 0;
    metaTargetCount = 0;
    viewMan = manager;
    // The tables below are sized from this count, and later index checks use it, so it is taken
    // before any of them is made.
    numParameters = getNumInternalParameters();
    // The row of parameter p starts at p * kConnectionsPerParameter; a null slot is free.
    connections.assign(static_cast<std::size_t>(numParameters) * kConnectionsPerParameter, nullptr);
    values.assign(static_cast<std::size_t>(numParameters), 0.0f);
    gestures.assign(static_cast<std::size_t>(numParameters), Gesture{});
    // NaN equals nothing, so an entry that was never written can't pass for a value the editor
    // showed.
    editorShows.assign(static_cast<std::size_t>(numParameters), std::numeric_limits<float>::quiet_NaN());
    anyEditorShows = false;
    // Controls show the engine's value as they connect: what the engine set before this editor is no news.
    if (AM_AudioMan* engine = getAudioMan(); engine != nullptr && engine->getParameterManager() != nullptr)
        engine->getParameterManager()->takeChangedParameters([](int32_t) {});
    // Values posted to the earlier cells are dropped with them.
    pending = std::make_unique<PendingValue[]>(static_cast<std::size_t>(numParameters));
    for (int32_t index = 0; index < numParameters; ++index)
        if (const ParamInfo* info = getParameterInfo(index, false); info != nullptr && info->type == 2)
            ++metaParameterCount;
    // Counts up to the first gap and at most to 16: with slots 0, 1, 2 and 4 present the result is
    // 3.
    for (int32_t slot = 0; metaParameterCount > 0 && slot < 16 && findMetaParameter("MT", 0, slot) >= 0;
         ++slot)
        ++metaTargetCount;
    modU1Index = findCoreParameter("ModU1");
    modU2Index = findCoreParameter("ModU2");
    ledIndex = findCoreParameter("LED");
    AM_STD::debugPrintf("LEDParam %d", ledIndex);
    pageIndex = findCoreParameter("PAGE");
    AM_STD::debugPrintf("PAGEParam %d", pageIndex);
    pagesOnIndex = findCoreParameter("PagesOn");
    AM_STD::debugPrintf("PagesOn %d", pagesOnIndex);
    // Without the sources' names the modulator lights have nothing to light: every editor makes them here.
    modulatorList.clear();
    // The search runs over numParameters, so it has to come after the count is set.
    if (const int32_t selector = findModulationSourceSelector(); selector >= 0)
        createModulatorList(getParameterInfo(selector, false));
    // Published last. The release pairs with the acquire in extern_setParameter(): a thread that
    // sees this count also sees the new cells.
    numPending.store(numParameters, std::memory_order_release);
}

// The selector with the widest range lists every source. Records may be handed out in one scratch copy
// that the next question overwrites: only indices and ranges are kept while looking.
int32_t AM_View_Interface::findModulationSourceSelector() {
    int32_t widest = -1;
    float widestRange = 0;
    for (int32_t index = 0; index < numParameters; ++index) {
        const ParamInfo* info = getParameterInfo(index, false);
        if (info == nullptr || info->kind() != ParamKind::Integer || (info->flags & kParamFlagModSource) == 0)
            continue;
        const float range = info->maxValue - info->minValue;
        // The first selector found is taken whatever its range, and later ones need a strictly
        // wider one. With ranges 10, 24 and 24 the second is kept.
        if (widest >= 0 && !(range > widestRange)) continue;
        widest = index;
        widestRange = range;
    }
    return widest;
}

// A parameter that doesn't exist gives -1, which matches no valid index in the later comparisons.
int32_t AM_View_Interface::findCoreParameter(const char* name) {
    const ParamInfo* info = findParameter("PCore", name);
    return info != nullptr ? info->ParamID : -1;
}

void AM_View_Interface::updatePageAndLed(int32_t index, float value) {
    if (viewMan == nullptr) return;
    if (index == ledIndex) viewMan->setLedFrame(value);
    if (index != pageIndex) return;
    // The page follows its parameter only while PagesOn is exactly 1, or where there is no PagesOn
    // parameter at all.
    if (pagesOnIndex >= 0 && getParameterValue(pagesOnIndex, false) != 1.0f) return;
    char name[32];
    // The cast cuts off the fraction, so 2.0 and 2.9 both select "#page2".
    std::snprintf(name, sizeof name, "#page%d", static_cast<int32_t>(value));
    AM_STD::debugPrintf("touch selecting page '%s'", name);
    viewMan->selectPage(name);
}

// Moves a port into the row of `index`, or only out of its present row when `connectIt` is false;
// `index` is not used then. The port's own fields are not changed here. When the new row is full
// the result is false, and the port has already left its old one.
bool AM_View_Interface::connect(AM_ViewControl_Port* port, int32_t index, bool connectIt) {
    if (port == nullptr) return false;
    auto slotsOf = [this](int32_t parameter) {
        return connections.begin() + static_cast<std::ptrdiff_t>(parameter) * kConnectionsPerParameter;
    };
    auto leave = [&](int32_t parameter) {
        if (parameter < 0 || parameter >= numParameters) return;
        const auto first = slotsOf(parameter);
        const auto found = std::find(first, first + kConnectionsPerParameter, port);
        if (found != first + kConnectionsPerParameter) *found = nullptr;
    };
    // port->parameter still names the parameter the port was connected to, which tells which row
    // to clear.
    if (port->parameter != nullptr) leave(port->parameter->ParamID);
    if (!connectIt) return true;
    if (index < 0 || index >= numParameters) return false;
    // The target row may hold the port already even if port->parameter names another parameter.
    // Clearing it keeps the port from taking two slots and getting each value twice.
    leave(index);
    const auto first = slotsOf(index);
    // The first null slot is taken, so holes left by disconnected ports are filled again.
    const auto free = std::find(first, first + kConnectionsPerParameter, nullptr);
    if (free == first + kConnectionsPerParameter) {
        const ParamInfo* info = getParameterInfo(index, false);
        AM_STD::debugPrintf("Error: AM_View_Interface::connect, no empty slot found to connect parameter. "
                            "param: %s",
                            info != nullptr ? info->longName : "");
        return false;
    }
    *free = port;
    return true;
}

bool AM_View_Interface::isParameterConnected(int32_t index) const {
    if (index < 0 || index >= numParameters) return false;
    const auto first = connections.begin() + static_cast<std::ptrdiff_t>(index) * kConnectionsPerParameter;
    return std::any_of(first, first + kConnectionsPerParameter,
                       [](const auto* port) { return port != nullptr; });
}

// Looks for the port's address only in the row of the parameter it names; a port that names none
// counts as unconnected.
bool AM_View_Interface::isConnected(const AM_ViewControl_Port& port) const {
    if (port.parameter == nullptr) return false;
    const int32_t index = port.parameter->ParamID;
    if (index < 0 || index >= numParameters) return false;
    const auto first = connections.begin() + static_cast<std::ptrdiff_t>(index) * kConnectionsPerParameter;
    return std::find(first, first + kConnectionsPerParameter, &port) != first + kConnectionsPerParameter;
}

// Writes to the debug output only: one line for each automatable parameter that has no port in its
// row.
void AM_View_Interface::warnUnconnectedParameters() {
    for (int32_t index = 0; index < numParameters; ++index) {
        const ParamInfo* info = getParameterInfo(index, false);
        if (info == nullptr || (info->flags & kParamFlagAutomatable) == 0 || isParameterConnected(index))
            continue;
        const ModuleInfo* module = getModuleInfo(info->moduleIndex);
        AM_STD::debugPrintf("WARNING: Automatable Parameter w/o UI Control: %s:%s",
                            module != nullptr ? module->shortName : "", info->shortName);
    }
}

// The pointer leads into the `values` table, refreshed from the engine on each call. A later read
// of the same parameter overwrites what it points to, and connectViewMan() makes the table anew,
// so callers should copy the value rather than keep the pointer.
float* AM_View_Interface::getParameterValuePointer(int32_t index) {
    if (index < 0 || index >= numParameters) return nullptr;
    const ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr || !hasFloatValue(*info)) return nullptr;
    values[static_cast<std::size_t>(index)] = getParameterValue(index, false);
    return &values[static_cast<std::size_t>(index)];
}

void AM_View_Interface::setParameterFromControl(int32_t index, const float* value) {
    // Through the virtual door, which a bridge may watch; it takes the mark on entry.
    controlShowsInfo = true;
    view_setParameter(index, value);
    // Covers an override that returns without taking the mark; left set, it would suppress the
    // value info of the next set that comes from elsewhere.
    controlShowsInfo = false;
}

// Carries one edit through in a fixed order: engine, host, connected controls. For complex
// parameters `value` is really the address of a byte block of maxValue bytes.
void AM_View_Interface::view_setParameter(int32_t index, const float* value) {
    // Taken and cleared in one step before any return, so neither an early exit nor a nested set
    // finds an old mark.
    const bool showInfo = !std::exchange(controlShowsInfo, false);
    if (value == nullptr || index < 0 || index >= numParameters) return;
    ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr) return;
    // A value the parameter has already is no edit for the host: the press that grabs a knob, or a reset of
    // a knob at its default, opens no gesture of the host's.
    const bool changes = !hasFloatValue(*info) || getParameterValue(index, false) != *value;
    // The comparison above has to be made before this set; afterwards the engine would already
    // have the new value and no edit would seem to change anything.
    if (AM_AudioMan* engine = getAudioMan(); engine != nullptr) {
        // Lives to the end of this block, so it spans the engine's set and not the calls to the
        // host and the controls.
        const EditorSets sets(*this, index);
        if (hasFloatValue(*info))
            engine->setParameterValue(index, *value, false);
        else
            engine->setParameterValueComplex(index, value, static_cast<uint32_t>(info->maxValue));
    }
    if (changes) performForHost(index, value);
    // Runs even when the value is unchanged, so that all connected controls agree with the one
    // that sent it.
    showInControls(index, value);
    // Lets showEngineChanges() recognise this edit when the engine names the parameter as changed.
    if (hasFloatValue(*info)) rememberEditorShow(index, *value);
    if (AM_ViewControl_Port* first = connections[static_cast<std::size_t>(index) * kConnectionsPerParameter];
        showInfo && first != nullptr && first->owner != nullptr && first->description != nullptr)
        first->owner->showValueInfo(first->description->index, value);
    if ((info->flags & kFlagRefreshesInterface) != 0 && viewMan != nullptr) viewMan->requestInterfaceUpdate();
}

// Outside a touch each value is a complete host edit of its own. Within a touch the edit begins at
// the first changed value and setParameterTouched() ends it: touch, 0.2, 0.3, release gives one
// begin, two values and one end. A touch without a change tells the host nothing.
void AM_View_Interface::performForHost(int32_t index, const float* value) {
    Gesture& gesture = gestures[static_cast<std::size_t>(index)];
    if (gesture.depth == 0) {
        beginHostEdit(index);
        tellHost(index, value);
        endHostEdit(index);
        return;
    }
    if (!gesture.begun) beginHostEdit(index);
    gesture.begun = true;
    tellHost(index, value);
}

// A snapshot by internal index, with NaN for parameters that have no float value.
std::vector<float> AM_View_Interface::engineValues() {
    std::vector<float> current(static_cast<std::size_t>(numParameters),
                               std::numeric_limits<float>::quiet_NaN());
    for (int32_t index = 0; index < numParameters; ++index)
        if (const ParamInfo* info = getParameterInfo(index, false); info != nullptr && hasFloatValue(*info))
            current[static_cast<std::size_t>(index)] = getParameterValue(index, false);
    return current;
}

// Reports what changed since `before`, a snapshot that the caller takes with engineValues() ahead
// of an operation that may set many parameters at once.
void AM_View_Interface::performChangesForHost(const std::vector<float>& before) {
    const std::vector<float> after = engineValues();
    // NaN entries are skipped, since NaN differs even from itself and would be reported each time.
    for (std::size_t index = 0; index < after.size() && index < before.size(); ++index)
        if (!std::isnan(after[index]) && after[index] != before[index])
            performForHost(static_cast<int32_t>(index), &after[index]);
}

void AM_View_Interface::setParameterTouched(int32_t index, bool touched) {
    if (index < 0 || index >= static_cast<int32_t>(gestures.size())) return;
    Gesture& gesture = gestures[static_cast<std::size_t>(index)];
    if (touched) {
        // Touches are counted, as several controls may hold the same parameter: after two touches
        // the first release leaves depth 1 and the host's edit open.
        ++gesture.depth;
        return;
    }
    // Testing for 0 first makes a release without a touch do nothing instead of taking the depth
    // below 0.
    if (gesture.depth == 0 || --gesture.depth > 0) return;
    if (gesture.begun) endHostEdit(index);
    gesture.begun = false;
}

// Ends the host edits whatever their depth and sets the depths to 0, so a release that arrives
// later is ignored.
void AM_View_Interface::endOpenGestures() {
    for (std::size_t index = 0; index < gestures.size(); ++index) {
        if (gestures[index].begun) endHostEdit(static_cast<int32_t>(index));
        gestures[index] = Gesture{};
    }
}

// Expects an index that is not negative, which extern_setParameter() checks beforehand. The result
// is -1 where the table is empty or too short.
int32_t AM_View_Interface::internalIndexOf(int32_t index, bool byAutomationIndex) const {
    if (!byAutomationIndex) return index;
    if (automationTable.empty()) return -1;
    if (index >= static_cast<int32_t>(automationTable.size())) {
        AM_STD::debugPrintf("extern_setParameter with numAutomatable paramID %d (>=%d)", index,
                            static_cast<int32_t>(automationTable.size()));
        return -1;
    }
    return automationTable[static_cast<std::size_t>(index)];
}

// Only posts the value; no control is called here. applyExternalChanges() shows it later, and of
// several posts in between the last one wins: 0.1, 0.2, 0.3 shows 0.3.
void AM_View_Interface::extern_setParameter(int32_t index, const float* value, bool byAutomationIndex) {
    if (value == nullptr) {
        AM_STD::debugPrint("extern_setParameter with NULL value");
        return;
    }
    if (index < 0) {
        AM_STD::debugPrintf("extern_setParameter with paramID %d", index);
        return;
    }
    // Before an editor is connected there is nothing to show.
    const int32_t count = numPending.load(std::memory_order_acquire);
    if (count == 0) return;
    const int32_t internal = internalIndexOf(index, byAutomationIndex);
    if (internal < 0) return;
    if (internal >= count) {
        AM_STD::debugPrintf("extern_setParameter with excessive paramID %d", internal);
        return;
    }
    PendingValue& cell = pending[static_cast<std::size_t>(internal)];
    // The order matters: the value first, then the cell's mark, then the common mark. The release
    // on the cell's mark makes the value visible to the reader that takes it, and a reader that
    // sees the common mark finds the cell marked.
    cell.value.store(*value, std::memory_order_relaxed);
    cell.waiting.store(true, std::memory_order_release);
    anyPending.store(true, std::memory_order_release);
}

void AM_View_Interface::rememberEditorShow(int32_t index, float value) {
    editorShows[static_cast<std::size_t>(index)] = value;
    anyEditorShows = true;
}

bool AM_View_Interface::editorShowed(int32_t index, float value) const {
    // An exact match is wanted: a value the engine has altered, however slightly, counts as news
    // and is shown.
    return anyEditorShows && editorShows[static_cast<std::size_t>(index)] == value;
}

void AM_View_Interface::forgetEditorShows() {
    if (!anyEditorShows) return;
    std::fill(editorShows.begin(), editorShows.end(), std::numeric_limits<float>::quiet_NaN());
    anyEditorShows = false;
}

// Shows what changed outside the editor since the last call, and returns true when the engine
// named a parameter or a post was waiting, even if no control had to change.
bool AM_View_Interface::applyExternalChanges() {
    const bool engineChanges = showEngineChanges();
    // Only after showEngineChanges(), which needs the remembered values to skip the editor's own
    // edits.
    forgetEditorShows();
    // Cleared before the cells are read: a post that arrives during the loop sets it again, and
    // the next call looks once more.
    if (!anyPending.exchange(false, std::memory_order_acq_rel)) return engineChanges;
    for (int32_t index = 0; index < numParameters; ++index) {
        PendingValue& cell = pending[static_cast<std::size_t>(index)];
        if (!cell.waiting.exchange(false, std::memory_order_acquire)) continue;
        const ParamInfo* info = getParameterInfo(index, false);
        // The cell's mark is already taken, so a post for a complex parameter is dropped here, not
        // kept for later.
        if (info == nullptr || !hasFloatValue(*info)) continue;
        float& value = values[static_cast<std::size_t>(index)];
        // The posted value is shown and not passed on to the engine.
        value = cell.value.load(std::memory_order_relaxed);
        showInControls(index, &value);
    }
    return true;
}

// The value shown is the one the engine has now, read through this bridge (which may ask its host), not the
// one set: of several sets since the last tick the last wins, and a smoothed parameter shows its target.
// The editor's own edits name their parameters too; where the engine still has the value the edit showed,
// the controls show it already. Any other value is shown, whoever set it: the bit of a set that races with
// this take stays for the next tick, by when the edit's value is forgotten.
bool AM_View_Interface::showEngineChanges() {
    AM_AudioMan* engine = getAudioMan();
    AM_ParaMan* manager = engine != nullptr ? engine->getParameterManager() : nullptr;
    if (manager == nullptr) return false;
    bool named = false;
    manager->takeChangedParameters([this, &named](int32_t index) {
        // Set before any check, so the result tells that the engine named something, not that a
        // control was updated.
        named = true;
        if (index >= numParameters) return;
        const ParamInfo* info = getParameterInfo(index, false);
        if (info != nullptr && isRecordParameter(*info)) {
            showRecordInControls(index);
            return;
        }
        // Text and binary blocks end here too: isRecordParameter() turns them down and they have
        // no float value.
        if (info == nullptr || !hasFloatValue(*info) || info->kind() == ParamKind::Display) return;
        float& value = values[static_cast<std::size_t>(index)];
        value = getParameterValue(index, false);
        if (editorShowed(index, value)) return;
        showInControls(index, &value);
    });
    return named;
}

// Tells each connected port, the one that made the edit included. The index has to be in range and
// the value not null, as neither is checked here.
void AM_View_Interface::showInControls(int32_t index, const float* value) {
    if (viewMan != nullptr && isModulationParameter(getParameterInfo(index, false)))
        viewMan->requestModulatorLights(0);
    updatePageAndLed(index, *value);
    const auto first = connections.begin() + static_cast<std::ptrdiff_t>(index) * kConnectionsPerParameter;
    for (auto slot = first; slot != first + kConnectionsPerParameter; ++slot) {
        AM_ViewControl_Port* port = *slot;
        // Disconnecting leaves holes in the row, so an empty slot doesn't end the walk, while a
        // port without owner or description does.
        if (port == nullptr) continue;
        if (port->owner == nullptr || port->description == nullptr) break;
        port->owner->setParameterValue(port->description->index, value);
    }
}

// Passes the engine's own block, not a copy. The float pointer only fits the signature of
// setParameterValue(); the control has to read the data as the parameter's record.
void AM_View_Interface::showRecordInControls(int32_t index) {
    AM_AudioMan* engine = getAudioMan();
    const void* block = engine != nullptr ? engine->getParameterValueComplex(index) : nullptr;
    if (block == nullptr) return;
    const auto first = connections.begin() + static_cast<std::ptrdiff_t>(index) * kConnectionsPerParameter;
    for (auto slot = first; slot != first + kConnectionsPerParameter; ++slot) {
        AM_ViewControl_Port* port = *slot;
        if (port == nullptr) continue;
        if (port->owner == nullptr || port->description == nullptr) break;
        port->owner->setParameterValue(port->description->index, static_cast<const float*>(block));
    }
}

// Complex blocks other than text and binary; only these are handed to controls by
// showRecordInControls().
bool AM_View_Interface::isRecordParameter(const ParamInfo& info) {
    return info.kind() == ParamKind::Complex && info.type != kParamTypeComplexText &&
           info.type != kParamTypeComplexBinary;
}

// Shows the present engine values again, for one module or, with a negative number, for all of
// them. Parameters without a port are passed over.
void AM_View_Interface::refreshControls(int32_t module) {
    for (int32_t index = 0; index < numParameters; ++index) {
        const ParamInfo* info = getParameterInfo(index, false);
        if (info == nullptr || (module >= 0 && info->moduleIndex != module)) continue;
        if (info->type == kParamTypeComplexBinary || info->kind() == ParamKind::Display) continue;
        if ((info->flags & 0x10000000u) != 0 || !isParameterConnected(index)) continue;
        if (isRecordParameter(*info))
            showRecordInControls(index);
        else if (const float* value = getParameterValuePointer(index))
            showInControls(index, value);
    }
}

bool AM_View_Interface::sendInterComMessage(const char* addressees, const char* message, const char* data) {
    // Message and addressees are limited in length, and a longer one is refused whole. The body is
    // not limited here, but cut when the text is put together.
    if (message == nullptr || std::strlen(message) > kInterComNameLimit) {
        AM_STD::debugPrint("this subject string will explode in your face (32 chars max). will return "
                           "instead.. it's for your own good. trust me.");
        return false;
    }
    if (addressees == nullptr || std::strlen(addressees) > kInterComNameLimit) {
        AM_STD::debugPrint("this addressee string will explode in your face (32 chars max). will return "
                           "instead.. it's for your own good. trust me.");
        return false;
    }
    AM_AudioMan* engine = getAudioMan();
    const ParamInfo* target = findParameter("iCom", "iMSG");
    if (engine == nullptr || target == nullptr) {
        AM_STD::debugPrint("CAN'T FIND iCom:iMSG");
        return false;
    }
    const char* body = data != nullptr ? data : "";
    char text[kInterComTextSize];
    const int32_t length = formatInterComText(text, sizeof text, addressees, message, body);
    // The escapes take six characters besides the three texts.
    if (std::strlen(addressees) + std::strlen(message) + std::strlen(body) + 6 >= sizeof text)
        AM_STD::debugPrintf("InterCom message %s cut to %d characters", message, length);
    // The extra byte sends the terminating zero along.
    engine->setParameterValueComplex(target->ParamID, text, static_cast<uint32_t>(length + 1));
    return true;
}

// Returns 0 at once when nothing was posted since the last poll. The leading :: below is needed,
// because the plain name would find this method instead of the engine's function.
int32_t AM_View_Interface::pollInterComMessages() {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr || !interComPosted(*engine)) return 0;
    // The engine's function copies each message out under the bus lock and hands the copy over unlocked,
    // so a receiver that posts a message, and the engine posting meanwhile, never wait for the editor.
    return ::pollInterComMessages(*engine, interComPollOf(*engine),
                                  [this](const AM_InterComParts& parts) { deliverInterCom(parts); });
}

// Read before the poll takes anything: a message posted while the poll runs raises the count past the one
// kept, so the next poll looks again.
bool AM_View_Interface::interComPosted(AM_AudioMan& engine) {
    const AM_InterComObject* interCom = engine.getInterCom();
    // With no InterCom object there is no count to compare, and a count kept from another engine
    // says nothing about this one; in both cases the poll goes ahead.
    if (interCom == nullptr || interComEngine != &engine) return true;
    const uint32_t posted = interCom->getPostedCount();
    // Right after a change of engine no count is kept, so the comparison fails and the queue is
    // polled.
    if (interComPostedSeen == posted) return false;
    interComPostedSeen = posted;
    return true;
}

// Looks the queue up once for each engine and keeps the result, a failed search included, until
// another engine appears.
const AM_InterComPoll& AM_View_Interface::interComPollOf(AM_AudioMan& engine) {
    if (interComEngine == &engine) return interComPoll;
    interComEngine = &engine;
    // Forgets the former engine's count, which could happen to equal the new one's and hide
    // waiting messages.
    interComPostedSeen.reset();
    interComPoll = findInterComPoll(engine);
    if (!interComPoll.found()) AM_STD::debugPrint("can't find InterCom message queue parameter");
    return interComPoll;
}

// Delivers one message in two passes: first to the classes among the addressees, then to controls
// by name for the addressees that are no class.
void AM_View_Interface::deliverInterCom(const AM_InterComParts& parts) {
    // The class broadcast carries no data, so its receivers read the texts from these two members.
    // They are set only while the delivery runs.
    currentComMessage = parts.message;
    currentComData = parts.data;
    int32_t mask = 0;
    bool toViewMan = false;
    bool handled[AM_InterComParts::kMaxAddressees] = {};
    for (int32_t a = 0; a < parts.numAddressees; ++a) {
        for (int32_t e = 0; e < static_cast<int32_t>(std::size(kInterComClasses)); ++e) {
            if (std::strcmp(parts.addressees[a], kInterComClasses[e]) != 0) continue;
            handled[a] = true;
            // "ViewControl" is entry 10 and adds 1 << 10 = 1024; several classes combine into one
            // mask and so into one broadcast.
            mask |= 1 << e;
            // Entry 8 is "ViewMan".
            toViewMan = toViewMan || e == 8;
        }
    }
    AM_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    if (mask != 0 && viewMan != nullptr) {
        // When ViewMan is among the classes, the manager receives the message and there is no
        // broadcast, even if other classes are named beside it.
        if (toViewMan)
            viewMan->receiveCom(parts.message, parts.data);
        else if (root != nullptr && root->getHost() != nullptr)
            root->getHost()->broadcast(nullptr, mask, kMessageInterCom, 0, nullptr);
    }
    for (int32_t a = 0; a < parts.numAddressees; ++a) {
        // Class names are done with; the rest are looked up from the root, and a name that matches
        // no control is passed over.
        if (handled[a] || root == nullptr) continue;
        if (auto* control =
                dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, parts.addressees[a])))
            control->receiveCom(parts.message, parts.data);
    }
    currentComMessage = nullptr;
    currentComData = nullptr;
}

// The bridge owns the new list; the returned pointer lasts until the list is replaced by
// adoptModulePresetList() or dropped by clearPresetLists().
ModulePresetList* AM_View_Interface::addModulePresetList(const char* name, const char* shortName,
                                                         PresetListKind kind, int32_t maxNameLength) {
    presetLists.push_back(AM_PresetManager::getInstance().createModulePresetList(viewMan, name, shortName,
                                                                                 kind, maxNameLength));
    return presetLists.back().get();
}

ModulePresetList* AM_View_Interface::adoptModulePresetList(std::unique_ptr<ModulePresetList> list) {
    if (list == nullptr) return nullptr;
    // One list per name: the editor's own list takes the place of the one made as the editor opened.
    std::erase_if(presetLists, [&list](const auto& kept) { return kept->getName() == list->getName(); });
    // The replaced list is destroyed by now, so pointers to it must not be used any more.
    presetLists.push_back(std::move(list));
    return presetLists.back().get();
}

ModulePresetList* AM_View_Interface::getModulePresetList(const char* name) const {
    if (name == nullptr || name[0] == '\0') return nullptr;
    // The first match wins, so of two lists added under one name only the earlier is found.
    for (const auto& list : presetLists)
        if (list->getName() == name) return list.get();
    return nullptr;
}

void AM_View_Interface::clearPresetLists() {
    // Destroys the lists, and with them the pointers handed out by the methods above end.
    presetLists.clear();
}

void AM_View_Interface::applyQueuedPresetChanges() {
    // The loop walks the vector itself, so a list must not cause lists to be added or removed
    // while it applies its change.
    for (const auto& list : presetLists)
        list->applyQueuedPresetChange();
}
