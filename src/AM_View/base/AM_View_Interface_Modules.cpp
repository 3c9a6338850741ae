// The bridge's module questions, value texts, text parameters and the tuning list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "presets/library/AM_PresetManager.h"

namespace {

// The same bit of ModuleInfo::group that updateModulatorLights sets and clears as
// kModuleEnabledBit.
constexpr int32_t kModuleOnBit = 0x100;

// Changes this one bit and keeps the rest of group. Null is accepted, so the callers pass their
// lookup results on untested and an unknown name does nothing.
void setEnabled(ModuleInfo* module, bool on) {
    if (module != nullptr) module->group = on ? module->group | kModuleOnBit : module->group & ~kModuleOnBit;
}

} // namespace

// Cuts the sub path off the wanted name and compares it with the full long names; the first match
// wins. The methods that take a short name use findModuleInfo instead.
ModuleInfo* AM_View_Interface::findModule(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string wanted = stripModuleSubPath(name);
    for (int32_t i = 0; i < getNumModules(); ++i)
        if (ModuleInfo* module = getModuleInfo(i); module != nullptr && wanted == module->longName)
            return module;
    return nullptr;
}

void AM_View_Interface::setModuleEnabled(const char* shortName, bool on) {
    setEnabled(findModuleInfo(shortName), on);
}

void AM_View_Interface::setModuleEnabledByName(const char* name, bool on) {
    setEnabled(findModule(name), on);
}

bool AM_View_Interface::isModuleEnabled(const char* shortName) {
    const ModuleInfo* module = findModuleInfo(shortName);
    return module != nullptr && (module->group & kModuleOnBit) != 0;
}

void AM_View_Interface::selectModule(const char* name, int32_t value) {
    if (name == nullptr) {
        selectedModuleName.clear();
        selectedModuleValue = 0;
        selectedModuleId = -1;
        return;
    }
    // Kept even when no module matches the name; only a null name sets it back to 0.
    selectedModuleValue = value;
    const ModuleInfo* module = findModule(name);
    if (module == nullptr) {
        selectedModuleName.clear();
        selectedModuleId = -1;
        return;
    }
    selectedModuleName = stripModuleSubPath(module->longName);
    AM_STD::debugPrintf("module selected: %s as %s", name, selectedModuleName.c_str());
    selectedModuleId = module->moduleIndex;
}

// Gives one text per whole step from the minimum up, so entry i belongs to minValue + i: a range
// of 1 to 3 gives three texts. A null record or a reversed range gives an empty list.
std::vector<AM_Name32> AM_View_Interface::buildValueTexts(const ParamInfo* info) {
    std::vector<AM_Name32> texts;
    if (info == nullptr || info->maxValue < info->minValue) return texts;
    const auto count = static_cast<int32_t>(info->maxValue - info->minValue) + 1;
    for (int32_t i = 0; i < count; ++i) {
        const float value = info->minValue + static_cast<float>(i);
        char text[32];
        getParameterText(info->ParamID, &value, text);
        texts.emplace_back(text);
    }
    return texts;
}

void AM_View_Interface::setStringParameter(const ParamInfo* info, const char* text) {
    if (info == nullptr || info->maxValue < 1.0f) return;
    // For a text parameter maxValue is the buffer size in bytes, terminator included. With 8, at
    // most 7 characters are copied and the last byte stays zero; a null text sends the buffer all
    // zero.
    std::vector<char> buffer(static_cast<std::size_t>(info->maxValue), '\0');
    if (text != nullptr) std::strncpy(buffer.data(), text, buffer.size() - 1);
    // The float pointer really carries characters, so what lies behind it must be read as bytes,
    // not as a value.
    view_setParameter(info->ParamID, reinterpret_cast<const float*>(buffer.data()));
}

const char* AM_View_Interface::getTuningName(const ParamInfo* tuning) {
    // An existing list is used before the parameter is looked at, so tuning matters only for the
    // first call that creates the list.
    if (const ModulePresetList* list = getModulePresetList("Tuning")) return list->getName().c_str();
    if (tuning == nullptr) return "not applicable";
    ModulePresetList* list = addModulePresetList("Tuning", "Tuning", PresetListKind::tuning);
    list->setTuneParameter(tuning->ParamID + 1);
    return list->getName().c_str();
}

// Points the engine's "SelMod" parameter at one module and returns that parameter's index for
// deselectStateModule. The result is -1, with nothing selected, when the name has no preset list
// of the module kind, or when the module or the selector is not found.
int32_t AM_View_Interface::selectStateModule(const char* moduleName) {
    const ModulePresetList* list = getModulePresetList(moduleName);
    if (list == nullptr || list->getKind() != PresetListKind::module) return -1;
    const ModuleInfo* module = findModule(moduleName);
    const int32_t selector = findCoreParameter("SelMod");
    if (module == nullptr) {
        AM_STD::debugPrintf("getStateInfo Module not found: %s/n", moduleName);
        return -1;
    }
    if (selector < 0) {
        AM_STD::debugPrint("findParameter ( PCore, SelMod ) FAILED\n");
        return -1;
    }
    const auto index = static_cast<float>(module->moduleIndex);
    AM_STD::debugPrintf("setting ModuleSelect %f - %s\n", static_cast<double>(index), moduleName);
    view_setParameter(selector, &index);
    return selector;
}

// Takes the result of selectStateModule as it is; -1 means nothing was selected and nothing needs
// undoing.
void AM_View_Interface::deselectStateModule(int32_t selector) {
    if (selector < 0) return;
    const float none = 0.0f;
    view_setParameter(selector, &none);
}

std::vector<uint8_t> AM_View_Interface::getModuleState(const char* moduleName) {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr) return {};
    const int32_t selector = selectStateModule(moduleName);
    // The copy must lie between select and deselect, as the selection is a parameter the engine
    // holds. If selecting failed, the copy is still made, without a selection from here.
    const std::string state = engine->copyStateInfo(0, nullptr);
    deselectStateModule(selector);
    return {state.begin(), state.end()};
}

void AM_View_Interface::setStateInfo(const std::vector<uint8_t>& state, const char* moduleName,
                                     int32_t mode) {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr || state.empty()) return;
    // The engine takes the length as an int32_t, so a larger size would not survive the cast
    // below.
    if (state.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        AM_STD::debugPrint("setStateInfo: a state too large for the engine is refused");
        return;
    }
    const int32_t selector = selectStateModule(moduleName);
    loadIntoEngine([&](AM_AudioMan& target) {
        target.setStateInfo(reinterpret_cast<const char*>(state.data()), static_cast<int32_t>(state.size()),
                            mode);
        return true;
    });
    // Done after the load has returned, so the selection lasts throughout it; the controls are
    // refreshed once the selector is back at 0.
    deselectStateModule(selector);
    refreshAllControls();
}

// Common path of the preset loads and setStateInfo. It takes the parameter values first, runs the
// load, then gives the old values to performChangesForHost. load runs before this returns, so
// lambdas may capture the caller's locals by reference.
bool AM_View_Interface::loadIntoEngine(const std::function<bool(AM_AudioMan&)>& load) {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr) return false;
    const std::vector<float> before = engineValues();
    bool loaded = false;
    {
        // The inner block ends the life of sets before performChangesForHost runs; keep that call
        // outside it.
        const EditorSets sets(*this, -1);
        loaded = load(*engine);
    }
    // Runs after a failed load too, as that may have changed some values before it gave up.
    performChangesForHost(before);
    return loaded;
}

// A null module counts as not flagged, so a lookup result can be passed in untested.
bool AM_View_Interface::isModuleFlagged(const ModuleInfo* module) {
    return module != nullptr && (module->group & kModuleGroupFlagged) != 0;
}
