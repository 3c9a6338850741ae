/*
 * Ties the preset browser's switches to their records in the preferences store. One index serves
 * as enum value, position in the key table and slot in the value array, so the constructor and
 * both list builders walk the same order.
 */
#include "presets/library/PresetBrowserPreferences.h"

#include "AudioModulesFrame/prefs/AM_Preferences.h"

namespace {

constexpr const char* kCategory = "PresetBrowser";
// Must keep the order of PresetBrowserPreference: scanOnStartup is 7, so "Scan On Startup" stands
// at index 7.
constexpr const char* kKeys[kPresetBrowserPreferenceCount] = {
    "ShowJunk",
    "ShowEmptyFolders",
    "ShowTagInspector",
    "ShowPresetInspector",
    "Always Save Into User Folder",
    "Generational Save",
    "Duplicate Names Folder",
    "Scan On Startup",
    "Profile Preset Scan",
    "Slow Preset Scan",
    "Show Folder Icons",
    "Consolidate Library",
};

// The preferences store's record of entry `index`; every key above is one of the store's known entries.
const PreferenceGUIInfo& entryAt(std::size_t index) {
    // Dereferenced without a null check, so a new key must be known to the store first.
    return *AM_Preferences::findKnownEntry(kCategory, kKeys[index]);
}

} // namespace

PresetBrowserPreferences::PresetBrowserPreferences(AM_PresetListOwner* owner,
                                                   const std::function<void()>& showJunkChanged) {
    for (std::size_t i = 0; i < kPresetBrowserPreferenceCount; ++i) {
        PreferencesSyncedValue<bool>::Callback callback;
        // The other values get an empty callback. The lambda holds its own copy of
        // `showJunkChanged`, which need not outlive the constructor call.
        if (i == static_cast<std::size_t>(PresetBrowserPreference::showJunk))
            callback = [showJunkChanged](bool) { showJunkChanged(); };
        values[i] = std::make_unique<PreferencesSyncedValue<bool>>(owner, entryAt(i), std::move(callback));
    }
}

std::vector<const PreferenceGUIInfo*>&
appendPresetBrowserPreferenceEntries(std::vector<const PreferenceGUIInfo*>& entries) {
    // Adds pointers to the store's own records, after whatever `entries` already holds.
    for (std::size_t i = 0; i < kPresetBrowserPreferenceCount; ++i)
        entries.push_back(&entryAt(i));
    return entries;
}

std::vector<const PreferenceGUIInfo*> presetBrowserMenuPreferenceEntries() {
    std::vector<const PreferenceGUIInfo*> entries;
    for (std::size_t i = 0; i < kPresetBrowserPreferenceCount; ++i) {
        // Compares by enum name, which skips indices 4, 5 and 7.
        const auto which = static_cast<PresetBrowserPreference>(i);
        if (which == PresetBrowserPreference::alwaysSaveIntoUserFolder ||
            which == PresetBrowserPreference::generationalSave ||
            which == PresetBrowserPreference::scanOnStartup)
            continue;
        entries.push_back(&entryAt(i));
    }
    return entries;
}
