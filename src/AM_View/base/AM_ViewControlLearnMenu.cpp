// A control's MIDI-learn menu: the lock item, the learn and unlearn items and the wheel-raster switch,
// and the commands of the learn items and the switch.
#include "AM_View/base/AM_ViewControlLearnMenu.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

namespace {

// Flags that keep a parameter out of MIDI learn, and those that make it unlockable.
constexpr uint32_t kNotLearnableFlags = kParamFlagNotInState | kParamFlagNotLearnable | kParamFlagNotInPreset;
// This set differs from the one above by holding the instance-setting flag and leaving out
// kParamFlagNotLearnable, so a parameter can be lockable and still refuse learning, or the
// reverse.
constexpr uint32_t kUnlockableFlags =
    kParamFlagInstanceSetting | kParamFlagNotInState | kParamFlagNotInPreset;

// fill() searches for this name from the root control down, and a control so named ends the menu
// right after the lock item.
constexpr const char* kLearnPaneName = "MidiLearnPane";
constexpr const char* kWheelRasterSection = "All";
// fill() reads this entry for the check mark and perform() flips it, so both must use the same
// section and key.
constexpr const char* kWheelRasterKey = "MouseWheel Raster";

// The place goes into the high 16 bits and the action into the low 16, where perform() takes them
// apart again: index 3 gives 3 * 65536 + command. The command must therefore fit in 16 bits.
int32_t learnCommandFor(std::size_t index, int32_t command) {
    return (static_cast<int32_t>(index) << 16) + command;
}

AM_ControlMenuEntry learnMenuSeparator() {
    return {AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr};
}

} // namespace

bool AM_ViewControlLearnMenu::isLearnable(const ParamInfo& info) {
    const ParamKind kind = info.kind();
    if (kind == ParamKind::Display || kind == ParamKind::Complex || kind == ParamKind::ParameterReference)
        return false;
    // Equal limits leave no range for a controller to move through.
    return (info.flags & kNotLearnableFlags) == 0 && info.minValue != info.maxValue;
}

// Only the Display kind is refused here; the other two kinds that isLearnable() turns down still
// pass.
bool AM_ViewControlLearnMenu::isLockable(const ParamInfo& info) {
    return info.kind() != ParamKind::Display && (info.flags & kUnlockableFlags) == 0;
}

// Keeps the first 20 entries, nulls included, so that a place in `offered` equals the place in
// `params`. The pointers are stored as they are, so the parameters must outlive the menu's
// commands.
void AM_ViewControlLearnMenu::offer(const std::vector<ParamInfo*>& params) {
    offered.assign(params.begin(),
                   params.begin() + static_cast<std::ptrdiff_t>(std::min(params.size(), kMaxParams)));
}

void AM_ViewControlLearnMenu::fill(AM_ControlMenu& menu, const std::vector<ParamInfo*>& params) {
    offer(params);
    bool lockable = false;
    bool locked = false;
    for (const ParamInfo* info : offered) {
        if (info == nullptr) continue;
        lockable = lockable || isLockable(*info);
        locked = locked || (info->flags & kParamFlagLocked) != 0;
    }
    if (lockable)
        menu.push_back({AM_ControlMenuEntry::Kind::Item, locked ? "Locked" : "Lock",
                        AM_ViewControl::kCommandLock,
                        locked ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});

    // An editor with a MIDI-learn pane learns there, not from the context menu.
    if (AM_GuiObject::findByName(host.getRootControl(), kLearnPaneName) != nullptr) return;
    if (std::none_of(offered.begin(), offered.end(),
                     [](const ParamInfo* info) { return info != nullptr && isLearnable(*info); }))
        return;
    // The separators set the learn items off from the lock item, so a single pair goes without
    // them when there is no lock item.
    appendLearnItems(menu, lockable);

    AM_IPreferencesStorage* storage = host.getPreferenceStorage();
    const char* raster =
        storage != nullptr ? storage->getPreference(kWheelRasterSection, kWheelRasterKey, 0) : nullptr;
    const bool rastered = raster != nullptr && std::strcmp(raster, "YES") == 0;
    menu.push_back({AM_ControlMenuEntry::Kind::Item, "MouseWheel is rastered",
                    learnCommandFor(1, AM_ViewControl::kCommandWheelRaster),
                    rastered ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});
}

void AM_ViewControlLearnMenu::addItems(AM_ControlMenu& menu, const std::vector<ParamInfo*>& params) {
    offer(params);
    // Marks where the new entries start, so that separators the caller already had in the menu
    // survive the clean-up below.
    const std::size_t before = menu.size();
    appendLearnItems(menu, true);
    // Only the items: the separators belong to the full menu.
    menu.erase(std::remove_if(menu.begin() + static_cast<std::ptrdiff_t>(before), menu.end(),
                              [](const AM_ControlMenuEntry& entry) {
                                  return entry.kind == AM_ControlMenuEntry::Kind::Separator;
                              }),
               menu.end());
}

// `learnable` holds places in `offered`, not a count of its own: with {null, A, unlearnable, C} it
// becomes {1, 3}, and the commands carry 1 and 3, which perform() looks up directly.
void AM_ViewControlLearnMenu::appendLearnItems(AM_ControlMenu& menu, bool withSeparators) {
    std::vector<std::size_t> learnable;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (offered[i] != nullptr && isLearnable(*offered[i])) learnable.push_back(i);
    if (learnable.empty()) return;
    using Kind = AM_ControlMenuEntry::Kind;
    constexpr int32_t kLearn = AM_ViewControl::kCommandMidiLearn;
    constexpr int32_t kUnLearn = AM_ViewControl::kCommandMidiUnLearn;
    if (learnable.size() == 1) {
        const std::size_t i = learnable.front();
        if (withSeparators) menu.push_back(learnMenuSeparator());
        menu.push_back({Kind::Item, "MidiLearn", learnCommandFor(i, kLearn), 0, offered[i]});
        menu.push_back({Kind::Item, "MidiUnLearn", learnCommandFor(i, kUnLearn), 0, offered[i]});
        if (withSeparators) menu.push_back(learnMenuSeparator());
        return;
    }
    if (withSeparators) menu.push_back(learnMenuSeparator());
    for (const auto& [title, command] :
         {std::pair{"MidiLearn", kLearn}, std::pair{"MidiUnLearn", kUnLearn}}) {
        menu.push_back({Kind::BeginSubMenu, title, 0, 0, nullptr});
        for (std::size_t i : learnable)
            menu.push_back({Kind::Item, offered[i]->longName, learnCommandFor(i, command), 0, offered[i]});
        menu.push_back({Kind::EndSubMenu, title, 0, 0, nullptr});
    }
    // Added whatever `withSeparators` says; addItems() strips it again, and fill() puts the
    // wheel-raster item after it.
    menu.push_back(learnMenuSeparator());
}

bool AM_ViewControlLearnMenu::perform(int32_t command) {
    const int32_t action = command & 0xFFFF;
    // Masking after the shift drops the sign bits that a negative command would pull in, so the
    // index stays within 0 to 65535.
    const auto index = static_cast<std::size_t>((command >> 16) & 0xFFFF);
    ParamInfo* info = index < offered.size() ? offered[index] : nullptr;
    switch (action) {
    case AM_ViewControl::kCommandMidiLearn:
        // An unknown place or a null entry does nothing, yet the command still counts as handled.
        if (info != nullptr) host.startMidiLearn(info->ParamID);
        return true;
    case AM_ViewControl::kCommandMidiUnLearn:
        if (info != nullptr) host.sendMidiLearnTarget(info->ParamID);
        return true;
    case AM_ViewControl::kCommandWheelRaster: {
        AM_IPreferencesStorage* storage = host.getPreferenceStorage();
        if (storage == nullptr) return true;
        const char* raster = storage->getPreference(kWheelRasterSection, kWheelRasterKey, 0);
        const bool rastered = raster != nullptr && std::strcmp(raster, "YES") == 0;
        // Anything but an exact "YES", a missing entry included, counts as off and is switched to
        // "YES".
        storage->setPreference(kWheelRasterSection, kWheelRasterKey, rastered ? "NO" : "YES", 0,
                               kPreferenceEditor, true);
        return true;
    }
    default:
        return false;
    }
}
