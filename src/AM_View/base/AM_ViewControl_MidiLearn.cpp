// The services every control offers around its parameters: the MIDI-learn menu (AM_ViewControlLearnMenu)
// with the lock and the assignment commands, the learn and lock markers, modulation sources dropped on
// it, and the registration of the preferences the control uses.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControlLearnMenu.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_SourceMask.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"

namespace {

constexpr const char* kAllSection = "All";

// Assignments in these step modes (6 and 7) do not count as the parameter's MIDI control.
constexpr uint8_t kLearnMarkerSkippedMode = 6;
constexpr uint32_t kLockTextColour = 0xFF8800FFu;
constexpr float kLockTextSize = 10;

// The parameters of `ports` in port order, null for an unconnected one.
std::vector<ParamInfo*> portParametersOf(const std::vector<AM_ViewControl_Port>& ports) {
    std::vector<ParamInfo*> params;
    // Unconnected ports keep their place as null, so an index into this list is also the port's
    // index.
    for (const AM_ViewControl_Port& port : ports)
        params.push_back(port.parameter);
    return params;
}

} // namespace

// Appends to `list` without clearing it, in port order. Two ports that share a parameter add it
// twice, which does no harm to callers that only ask whether any entry matches, as
// drawMidiLearnMarker does.
void AM_ViewControl::collectLearnableParams(std::vector<ParamInfo*>& list) {
    for (const AM_ViewControl_Port& port : ports)
        if (port.parameter != nullptr && AM_ViewControlLearnMenu::isLearnable(*port.parameter))
            list.push_back(port.parameter);
}

// Creates the menu helper on first use and keeps it for the control's lifetime, so filling a menu
// and later performing its command go to the same object.
AM_ViewControlLearnMenu& AM_ViewControl::learnMenu() {
    if (midiLearnMenu == nullptr) midiLearnMenu = std::make_unique<AM_ViewControlLearnMenu>(*controlHost);
    return *midiLearnMenu;
}

// Hands over the parameters of all ports, nulls and non-learnable ones included. The filter of
// collectLearnableParams is not applied here.
void AM_ViewControl::buildMidiLearnMenu(AM_ControlMenu& menu) {
    fillMidiLearnMenu(menu, portParametersOf(ports));
}

void AM_ViewControl::fillMidiLearnMenu(AM_ControlMenu& menu, const std::vector<ParamInfo*>& params) {
    learnMenu().fill(menu, params);
}

void AM_ViewControl::addMidiLearnItems(AM_ControlMenu& menu) {
    learnMenu().addItems(menu, portParametersOf(ports));
}

// Adds one "assign to" submenu for each port that holds a continuous, assignable parameter, with
// one checkable item per source. Without a bridge or without sources the menu is left as it was.
void AM_ViewControl::buildAssignMenu(AM_ControlMenu& menu) {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    const int32_t sources = link->getNumMetaParameters();
    const int32_t slots = link->getNumMetaTargets();
    if (sources <= 0) return;
    // The name call takes no index, so the names are fetched in a single pass of `sources` calls
    // before the port loop. Fetching them inside it would call it again for each submenu and tie
    // the names to the number of calls made so far.
    std::vector<std::string> names;
    for (int32_t j = 0; j < sources; ++j)
        names.emplace_back(link->getNextMetaParameterName());
    using Kind = AM_ControlMenuEntry::Kind;
    for (std::size_t port = 0; port < ports.size(); ++port) {
        ParamInfo* info = ports[port].parameter;
        if (info == nullptr || info->kind() != ParamKind::Continuous ||
            (info->flags & kParamFlagAssignable) == 0)
            continue;
        menu.push_back({Kind::BeginSubMenu, "assign to", 0, 0, nullptr});
        for (int32_t j = 0; j < sources; ++j) {
            // A source counts as assigned when any of its slots targets this parameter, and the
            // search stops at the first one found.
            bool assigned = false;
            for (int32_t k = 0; k < slots && !assigned; ++k)
                assigned = link->getMetaTarget(j, k) == info->ParamID;
            // Packs everything the command needs into one integer: port from bit 24, source in
            // bits 16 to 23, action in the low 16 bits. Port 2 with source 3 gives 0x02030000 plus
            // kCommandAssignSource. performParameterMenuCommand unpacks the same layout, so both
            // must change together, and a source above 255 would spill into the port bits.
            const int32_t command = (static_cast<int32_t>(port) << 24) + (j << 16) + kCommandAssignSource;
            menu.push_back({Kind::Item, names[static_cast<std::size_t>(j)], command,
                            assigned ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, info});
        }
        menu.push_back({Kind::EndSubMenu, "assign to", 0, 0, nullptr});
    }
}

// Works from the entry alone; the unnamed arguments are ignored. The tag separates the edit menu
// from the parameter menu, because the two interpret the entry's value differently.
bool AM_ViewControl::performMenuCommand(int32_t, int32_t tag, int32_t, const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    if (tag == kEditMenuTag) return performEditCommand(entry->value, entry->userData);
    return performParameterMenuCommand(entry->value, (entry->flags & kMenuChecked) != 0);
}

// The low 16 bits choose the action. The assign and lock commands are handled here and anything
// else goes to the learn menu. The result tells whether the command was consumed, not whether it
// changed something: an assign command for a missing or empty port is logged and still returns
// true.
bool AM_ViewControl::performParameterMenuCommand(int32_t command, bool checked) {
    const int32_t action = command & 0xFFFF;
    if (action == kCommandAssignSource) {
        // Reverses the packing of buildAssignMenu: from 0x02030000 plus the action, this yields
        // port 2 and source 3. The port is checked against the current `ports` before use, since
        // the command carries only an index.
        const auto port = static_cast<std::size_t>((static_cast<uint32_t>(command) >> 24) & 0xFF);
        const int32_t source = (command >> 16) & 0xFF;
        if (port >= ports.size()) {
            AM_STD::debugPrint("AssignMeta Parameter Port exceeded");
        } else if (ports[port].parameter == nullptr) {
            AM_STD::debugPrint("AssignMeta Parameter Port empty");
        } else if (bridge() != nullptr) {
            bridge()->assignMetaTarget(source, ports[port].parameter->ParamID, -1);
        }
        return true;
    }
    if (action == kCommandLock) {
        // `checked` is the state the menu entry carried, so choosing a checked entry unlocks and
        // choosing an unchecked one locks.
        toggleLocks(!checked);
        return true;
    }
    // The whole command is passed on, not just `action`, so the upper bits reach the learn menu
    // intact.
    return learnMenu().perform(command);
}

// Puts every lockable port into the same state rather than flipping each one, so ports that
// differed before agree afterwards. Empty and non-lockable ports are logged and passed over, and
// the control is redrawn once after the loop.
void AM_ViewControl::toggleLocks(bool lock) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ParamInfo* info = ports[i].parameter;
        if (info == nullptr) {
            AM_STD::debugPrintf("Port %d empty", static_cast<int32_t>(i));
            continue;
        }
        if (!AM_ViewControlLearnMenu::isLockable(*info)) {
            AM_STD::debugPrintf("CAN NOT LOCK %s", info->longName);
            continue;
        }
        AM_STD::debugPrintf("LOCKING %s", info->longName);
        if (bridge() != nullptr) bridge()->setParameterLocked(info, lock);
    }
    redraw();
}

// Picks the storage section by scope: the control's own name, its type name, the shared "All"
// section, or else the group given in the description. Null means the preference has no section,
// and callers skip it. Registering, unregistering and applying all go through here so that they
// address the same entry.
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

// Registers this control's preferences, then those of the controls below it. Only the first
// control of a sibling chain walks the chain: for siblings A, B and C, A is called with true and
// calls B and C with false, and each of them still descends into its own children. Passing true to
// B as well would register C twice.
void AM_ViewControl::registerPreferences(bool withSiblings, std::vector<const PreferenceGUIInfo*>& seen) {
    AM_IPreferencesStorage* storage = controlHost->getPreferenceStorage();
    std::vector<const PreferenceGUIInfo*> descriptions;
    collectPreferences(descriptions);
    for (const PreferenceGUIInfo* description : descriptions) {
        const char* section = description != nullptr ? preferenceSection(*description) : nullptr;
        if (section == nullptr) continue;
        // The description's value is written only when storage has no entry yet, so a stored
        // setting is not overwritten by the default on a later registration.
        if (storage != nullptr &&
            storage->getPreference(section, description->name, description->id) == nullptr) {
            const int32_t type =
                description->type == kPreferenceScopeAudio ? kPreferenceAudio : kPreferenceEditor;
            storage->setPreference(section, description->name, description->value, description->id, type,
                                   true);
        }
        // `seen` compares pointers, so a description shared by several controls is listed once.
        // The calls below still run for each control, because the section can differ from one to
        // the next.
        if (std::find(seen.begin(), seen.end(), description) == seen.end()) seen.push_back(description);
        controlHost->setPreferenceGUIInfo(section, description->name, description->id, *description);
        if (isListeningTo(description->name))
            controlHost->addPreferenceListener(section, description->name, description->id, this);
    }
    if (AM_ViewControl* child = getFirstChildControl()) child->registerPreferences(true, seen);
    if (!withSiblings) return;
    for (AM_ViewControl* next = getNextSiblingControl(); next != nullptr;
         next = next->getNextSiblingControl())
        next->registerPreferences(false, seen);
}

// Mirrors the walk of registerPreferences, but does not ask isListeningTo, so a listener is
// removed even if that answer has changed since. The sections are worked out afresh, which means
// the control's name and type name must be the same as when it registered.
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
    for (AM_ViewControl* next = getNextSiblingControl(); next != nullptr;
         next = next->getNextSiblingControl())
        next->unregisterPreferences(false);
}

// Pushes the stored values into this control only; children are not visited. Preferences without a
// section or a stored value are passed over, while preferencesApplied runs once at the end in
// every case, even without storage.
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

// ---- Markers

void AM_ViewControl::drawMidiLearnMarker(AM_Context* context) {
    // A control without learnable parameters gets no marker, whatever its other ports hold.
    std::vector<ParamInfo*> learnable;
    collectLearnableParams(learnable);
    if (context == nullptr || learnable.empty()) return;
    bool assigned = false;
    // Without a bridge or audio preferences there is no map to search, and the control is drawn as
    // unassigned.
    AM_PreferencesAudio* preferences = bridge() != nullptr ? bridge()->getAudioPreferences() : nullptr;
    if (preferences != nullptr) {
        MidiAssignMap& map = preferences->getMidiAssignMap();
        // The lock is held for the whole scan because `assign` refers to an entry inside the map.
        // It is released at the end of this block, before any drawing starts.
        const std::lock_guard<std::mutex> guard(map.lock());
        for (int32_t i = 0; i < map.getCount() && !assigned; ++i) {
            const AM_MidiAssign& assign = map.at(i);
            if (assign.stepMode == kLearnMarkerSkippedMode || assign.stepMode == kLearnMarkerSkippedMode + 1)
                continue;
            assigned = std::any_of(learnable.begin(), learnable.end(), [&assign](const ParamInfo* info) {
                return info->ParamID == assign.parameter;
            });
        }
    }
    // One parameter waiting to be learned is enough to make the whole control a target.
    const bool target = std::any_of(learnable.begin(), learnable.end(), [this](const ParamInfo* info) {
        return controlHost->isMidiLearnTarget(info->ParamID);
    });
    // A colour name the host does not know yields 0, so drawing goes on with a fully zero colour
    // instead of a null pointer.
    const auto colour = [this](const char* name) {
        const AM_Colour* found = controlHost->getColour(name);
        return found != nullptr ? found->getRGBA32() : 0u;
    };
    // Being a learn target replaces only the unset colour. The "CC set" colour and the `assigned`
    // flag are passed along unchanged.
    drawHighlight(context, assigned, colour(target ? "CC select" : "CC unset"), colour("CC set"));
}

// A single locked port is enough to show the marker. Containers show none, even when their own
// ports are locked.
void AM_ViewControl::drawLockMarker(AM_Context* context, const AM_Rect& area) {
    if (context == nullptr || isContainer()) return;
    if (std::none_of(ports.begin(), ports.end(), [](const AM_ViewControl_Port& port) {
            return port.parameter != nullptr && (port.parameter->flags & kParamFlagLocked) != 0;
        }))
        return;
    AM_Graphic* lock = controlHost->getGraphic("Lock");
    // The size test also protects the scaling below, which divides by the graphic's width and
    // height. The text shown instead is placed by the control's `bounds`, not by `area`.
    if (lock == nullptr || lock->getWidth() <= 0 || lock->getHeight() <= 0) {
        context->setPaintColourRGBA(kLockTextColour);
        context->setFontSize(kLockTextSize);
        context->drawText("locked", &bounds, 1, true);
        return;
    }
    // Scaled down to fit, never up; centred across, resting on the bottom.
    const float scale = std::min({1.0f, area.width / lock->getWidth(), area.height / lock->getHeight()});
    const float width = lock->getWidth() * scale;
    const float height = lock->getHeight() * scale;
    const AM_Rect placed{area.x + (area.width - width) / 2, area.y + area.height - height, width, height};
    lock->drawPlain(*context, placed, 0);
}

// ---- Modulation sources dragged onto the control

int32_t AM_ViewControl::findSourceIndex(const char* name) const {
    // Returns the position in the modulator list, or -1 for a null name, a missing bridge or no
    // match. At most kCapacity characters are compared, so a longer name matches when its first
    // kCapacity characters agree.
    if (name == nullptr || bridge() == nullptr) return -1;
    const std::vector<AM_Name32>& sources = bridge()->getModulatorList();
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (std::strncmp(sources[i].text, name, AM_Name32::kCapacity) == 0) return static_cast<int32_t>(i);
    return -1;
}

// A source index of 0 or more is used directly, and the name is looked up only when the index is
// negative. Accepting needs one port whose parameter itself selects a modulation source and whose
// mask admits this one.
bool AM_ViewControl::canAcceptDrop(const char* name, int32_t sourceIndex) const {
    const int32_t source = sourceIndex >= 0 ? sourceIndex : findSourceIndex(name);
    if (source < 0) return false;
    return std::any_of(ports.begin(), ports.end(), [source](const AM_ViewControl_Port& port) {
        return port.parameter != nullptr && (port.parameter->flags & kParamFlagModSource) != 0 &&
               AM_SourceMask::admits(*port.parameter, source);
    });
}

// Looks for assignable parameters, whereas canAcceptDrop looks for those that select a source, so
// the two can answer differently for the same control.
bool AM_ViewControl::canAcceptAssign(int32_t kind, const char* name) const {
    if (kind != kDragKindSource) return false;
    const int32_t source = findSourceIndex(name);
    return std::any_of(ports.begin(), ports.end(), [source](const AM_ViewControl_Port& port) {
        return port.parameter != nullptr && (port.parameter->flags & kParamFlagAssignable) != 0 &&
               AM_SourceMask::admits(*port.parameter, source);
    });
}

// Returns the first fitting parameter in port order, so the order of the ports decides between
// several candidates.
ParamInfo* AM_ViewControl::getDropTarget(int32_t kind, const char* name) const {
    if (kind != kDragKindSource) return nullptr;
    const int32_t source = findSourceIndex(name);
    for (const AM_ViewControl_Port& port : ports) {
        const ParamInfo* info = port.parameter;
        if (info == nullptr || (info->flags & kParamFlagAssignable) == 0) continue;
        // When the name is not in the modulator list there is no index to test against the mask,
        // and the first assignable parameter is taken.
        if (source < 0 || AM_SourceMask::admits(*info, source)) return port.parameter;
    }
    return nullptr;
}

void AM_ViewControl::assignDrop(DropRecord& drop, const char* name) {
    if (drop.handled) return;
    // Written back before the check, so the drop record holds -1 when the name is unknown.
    // `handled` stays false in that case.
    drop.sourceIndex = findSourceIndex(name);
    if (drop.sourceIndex < 0 || bridge() == nullptr) return;
    for (const AM_ViewControl_Port& port : ports) {
        const ParamInfo* info = port.parameter;
        if (info == nullptr || !AM_SourceMask::admits(*info, drop.sourceIndex)) continue;
        if ((info->flags & kParamFlagModSource) != 0) {
            // The parameter's value is the source index itself: dropping the source at position 3
            // sets it to 3.0.
            const auto value = static_cast<float>(drop.sourceIndex);
            bridge()->view_setParameter(info->ParamID, &value);
            drop.handled = true;
            return;
        }
        if ((info->flags & kParamFlagAssignable) != 0) {
            AM_STD::debugPrintf("%s doesn't know how to actually handle %s", getName(), name);
            return;
        }
    }
}
