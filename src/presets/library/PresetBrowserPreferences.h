#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "presets/library/PreferencesSyncedValue.h"

class AM_PresetListOwner;
struct PreferenceGUIInfo;

// The twelve YES/NO preferences of the category "PresetBrowser" that steer a preset browser, in block
// order.
enum class PresetBrowserPreference : std::size_t {
    showJunk = 0,
    showEmptyFolders,
    showTagInspector,
    showPresetInspector,
    alwaysSaveIntoUserFolder,
    generationalSave,
    duplicateNamesFolder,
    scanOnStartup,
    profilePresetScan,
    slowPresetScan,
    showFolderIcons,
    consolidateLibrary,
};
constexpr std::size_t kPresetBrowserPreferenceCount = 12;

// A list's block of the twelve synced preferences; a change of "ShowJunk" calls `showJunkChanged`. Each
// value listens to its preference from construction to destruction (in reverse order). [GUI thread]
class PresetBrowserPreferences {
public:
    PresetBrowserPreferences(AM_PresetListOwner* owner, const std::function<void()>& showJunkChanged);

    PreferencesSyncedValue<bool>& operator[](PresetBrowserPreference which) {
        return *values[static_cast<std::size_t>(which)];
    }
    bool get(PresetBrowserPreference which) const { return values[static_cast<std::size_t>(which)]->get(); }

private:
    std::array<std::unique_ptr<PreferencesSyncedValue<bool>>, kPresetBrowserPreferenceCount> values;
};

// The twelve entries appended to `entries` in block order (for the preferences pages); the same vector
// answered. [any thread]
std::vector<const PreferenceGUIInfo*>&
appendPresetBrowserPreferenceEntries(std::vector<const PreferenceGUIInfo*>& entries);
// The nine entries the preferences menu offers: all but "Always Save Into User Folder", "Generational
// Save" and "Scan On Startup". [any thread]
std::vector<const PreferenceGUIInfo*> presetBrowserMenuPreferenceEntries();
