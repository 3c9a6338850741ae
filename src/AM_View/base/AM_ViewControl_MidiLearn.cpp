// The services every control offers around its parameters: the MIDI-learn menu with its lock item, the
// commands of that menu, and the registration of the preferences the control uses.
#include <algorithm>
#include <cstring>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

namespace {

// Flags that keep a parameter out of MIDI learn, and those that make it unlockable.
constexpr uint32_t kNotLearnableFlags = kParamFlagNotInState | kParamFlagNotLearnable | kParamFlagNotInPreset;
constexpr uint32_t kUnlockableFlags =
    kParamFlagInstanceSetting | kParamFlagNotInState | kParamFlagNotInPreset;

constexpr const char* kLearnPaneName = "MidiLearnPane";
constexpr const char* kAllSection = "All";
constexpr const char* kWheelRasterKey = "MouseWheel Raster";

bool isLockable(const ParamInfo& info) {
    return info.kind() != ParamKind::Display && (info.flags & kUnlockableFlags) == 0;
}

int32_t commandFor(std::size_t index, int32_t command) {
    return (static_cast<int32_t>(index) << 16) + command;
}

AM_ControlMenuEntry separator() {
    return {AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr};
}

} // namespace

bool AM_ViewControl::isLearnable(const ParamInfo& info) {
    const ParamKind kind = info.kind();
    if (kind == ParamKind::Display || kind == ParamKind::Complex || kind == ParamKind::ParameterReference)
        return false;
    return (info.flags & kNotLearnableFlags) == 0 && info.minValue != info.maxValue;
}

void AM_ViewControl::collectLearnableParams(std::vector<ParamInfo*>& list) {
    for (const AM_ViewControl_Port& port : ports)
        if (port.parameter != nullptr && isLearnable(*port.parameter)) list.push_back(port.parameter);
}

void AM_ViewControl::buildMidiLearnMenu(AM_ControlMenu& menu) {
    learnParams.clear();
    for (std::size_t i = 0; i < ports.size() && i < static_cast<std::size_t>(kMaxLearnParams); ++i)
        learnParams.push_back(ports[i].parameter);
    bool lockable = false;
    bool locked = false;
    for (const ParamInfo* info : learnParams) {
        if (info == nullptr) continue;
        lockable = lockable || isLockable(*info);
        locked = locked || (info->flags & kParamFlagLocked) != 0;
    }
    if (lockable)
        menu.push_back({AM_ControlMenuEntry::Kind::Item, locked ? "Locked" : "Lock", kCommandLock,
                        locked ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});

    // An editor with a MIDI-learn pane learns there, not from the context menu.
    if (AM_GuiObject::findByName(controlHost->getRootControl(), kLearnPaneName) != nullptr) return;
    if (std::none_of(learnParams.begin(), learnParams.end(),
                     [](const ParamInfo* info) { return info != nullptr && isLearnable(*info); }))
        return;
    appendLearnItems(menu, lockable);

    AM_IPreferencesStorage* storage = controlHost->getPreferenceStorage();
    const char* raster =
        storage != nullptr ? storage->getPreference(kAllSection, kWheelRasterKey, 0) : nullptr;
    const bool rastered = raster != nullptr && std::strcmp(raster, "YES") == 0;
    menu.push_back({AM_ControlMenuEntry::Kind::Item, "MouseWheel is rastered",
                    commandFor(1, kCommandWheelRaster),
                    rastered ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});
}

void AM_ViewControl::addMidiLearnItems(AM_ControlMenu& menu) {
    learnParams.clear();
    for (std::size_t i = 0; i < ports.size() && i < static_cast<std::size_t>(kMaxLearnParams); ++i)
        learnParams.push_back(ports[i].parameter);
    const std::size_t before = menu.size();
    appendLearnItems(menu, true);
    // Only the items: the separators belong to the full menu.
    menu.erase(std::remove_if(menu.begin() + static_cast<std::ptrdiff_t>(before), menu.end(),
                              [](const AM_ControlMenuEntry& entry) {
                                  return entry.kind == AM_ControlMenuEntry::Kind::Separator;
                              }),
               menu.end());
}

void AM_ViewControl::appendLearnItems(AM_ControlMenu& menu, bool withSeparators) {
    std::vector<std::size_t> learnable;
    for (std::size_t i = 0; i < learnParams.size(); ++i)
        if (learnParams[i] != nullptr && isLearnable(*learnParams[i])) learnable.push_back(i);
    if (learnable.empty()) return;
    using Kind = AM_ControlMenuEntry::Kind;
    if (learnable.size() == 1) {
        const std::size_t i = learnable.front();
        if (withSeparators) menu.push_back(separator());
        menu.push_back({Kind::Item, "MidiLearn", commandFor(i, kCommandMidiLearn), 0, learnParams[i]});
        menu.push_back({Kind::Item, "MidiUnLearn", commandFor(i, kCommandMidiUnLearn), 0, learnParams[i]});
        if (withSeparators) menu.push_back(separator());
        return;
    }
    if (withSeparators) menu.push_back(separator());
    for (const auto& [title, command] :
         {std::pair{"MidiLearn", kCommandMidiLearn}, std::pair{"MidiUnLearn", kCommandMidiUnLearn}}) {
        menu.push_back({Kind::BeginSubMenu, title, 0, 0, nullptr});
        for (std::size_t i : learnable)
            menu.push_back({Kind::Item, learnParams[i]->longName, commandFor(i, command), 0, learnParams[i]});
        menu.push_back({Kind::EndSubMenu, title, 0, 0, nullptr});
    }
    menu.push_back(separator());
}

bool AM_ViewControl::performMidiLearnCommand(int32_t command, bool checked) {
    const int32_t action = command & 0xFFFF;
    const auto index = static_cast<std::size_t>((command >> 16) & 0xFFFF);
    ParamInfo* info = index < learnParams.size() ? learnParams[index] : nullptr;
    switch (action) {
    case kCommandMidiLearn:
        if (info != nullptr) controlHost->startMidiLearn(info->ParamID);
        return true;
    case kCommandMidiUnLearn:
        if (info != nullptr) controlHost->sendMidiLearnTarget(info->ParamID);
        return true;
    case kCommandLock:
        toggleLocks(!checked);
        return true;
    case kCommandWheelRaster: {
        AM_IPreferencesStorage* storage = controlHost->getPreferenceStorage();
        if (storage == nullptr) return true;
        const char* raster = storage->getPreference(kAllSection, kWheelRasterKey, 0);
        const bool rastered = raster != nullptr && std::strcmp(raster, "YES") == 0;
        storage->setPreference(kAllSection, kWheelRasterKey, rastered ? "NO" : "YES", 0, kPreferenceEditor,
                               true);
        return true;
    }
    default:
        return false;
    }
}

void AM_ViewControl::toggleLocks(bool lock) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ParamInfo* info = ports[i].parameter;
        if (info == nullptr) {
            AM_STD::debugPrintf("Port %d empty", static_cast<int32_t>(i));
            continue;
        }
        if (!isLockable(*info)) {
            AM_STD::debugPrintf("CAN NOT LOCK %s", info->longName);
            continue;
        }
        AM_STD::debugPrintf("LOCKING %s", info->longName);
        if (bridge() != nullptr) bridge()->setParameterLocked(info, lock);
    }
    redraw();
}

const char* AM_ViewControl::preferenceSection(const PreferenceGUIInfo& description) const {
    switch (description.type) {
    case kPreferenceScopeOwn:
        return getName();
    case kPreferenceScopeType: {
        const char* typeName = getTypeName();
        return typeName != nullptr && typeName[0] != '\0' ? typeName : nullptr;
    }
    case kPreferenceScopeAll:
        return kAllSection;
    default:
        return description.group;
    }
}

void AM_ViewControl::registerPreferences(bool withSiblings, std::vector<const PreferenceGUIInfo*>& seen) {
    AM_IPreferencesStorage* storage = controlHost->getPreferenceStorage();
    std::vector<const PreferenceGUIInfo*> descriptions;
    collectPreferences(descriptions);
    for (const PreferenceGUIInfo* description : descriptions) {
        const char* section = description != nullptr ? preferenceSection(*description) : nullptr;
        if (section == nullptr) continue;
        if (storage != nullptr &&
            storage->getPreference(section, description->name, description->id) == nullptr) {
            const int32_t type =
                description->type == kPreferenceScopeAudio ? kPreferenceAudio : kPreferenceEditor;
            storage->setPreference(section, description->name, description->value, description->id, type,
                                   true);
        }
        if (std::find(seen.begin(), seen.end(), description) == seen.end()) seen.push_back(description);
        controlHost->setPreferenceGUIInfo(section, description->name, description->id, *description);
        if (isListeningTo(description->name))
            controlHost->addPreferenceListener(section, description->name, description->id, this);
    }
    if (AM_ViewControl* child = getFirstChildControl()) child->registerPreferences(true, seen);
    if (!withSiblings) return;
    if (AM_ViewControl* next = getNextSiblingControl()) next->registerPreferences(true, seen);
}

void AM_ViewControl::unregisterPreferences(bool withSiblings) {
    std::vector<const PreferenceGUIInfo*> descriptions;
    collectPreferences(descriptions);
    // Every scope, "All" included: no listener may outlive its control.
    for (const PreferenceGUIInfo* description : descriptions) {
        const char* section = description != nullptr ? preferenceSection(*description) : nullptr;
        if (section == nullptr) continue;
        AM_STD::debugPrintf("unregister %s from prefs", getName());
        controlHost->removePreferenceListener(section, description->name, description->id, this);
    }
    if (AM_ViewControl* child = getFirstChildControl()) child->unregisterPreferences(true);
    if (!withSiblings) return;
    if (AM_ViewControl* next = getNextSiblingControl()) next->unregisterPreferences(true);
}

void AM_ViewControl::applyPreferences() {
    AM_IPreferencesStorage* storage = controlHost->getPreferenceStorage();
    std::vector<const PreferenceGUIInfo*> descriptions;
    collectPreferences(descriptions);
    for (const PreferenceGUIInfo* description : descriptions) {
        const char* section = description != nullptr ? preferenceSection(*description) : nullptr;
        const char* value = section != nullptr && storage != nullptr
                                ? storage->getPreference(section, description->name, description->id)
                                : nullptr;
        if (value != nullptr) notifyPreferenceChanged(description->name, value);
    }
    preferencesApplied();
}
