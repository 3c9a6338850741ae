/*
 * Keeps a bool in step with one stored preference, whose value names 0 and 1 are the texts for
 * false and true. The constructor reads the current value and registers the object as a listener;
 * the destructor takes it off again. Changes made elsewhere arrive through
 * notifyPreferenceChanged, own changes leave through set, and both report to the callback.
 */
#include "presets/library/PreferencesSyncedValue.h"

#include <cstring>

#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"
#include "presets/library/AM_PresetListOwner.h"

PreferencesSyncedValue<bool>::PreferencesSyncedValue(AM_PresetListOwner* listOwner,
                                                     const PreferenceGUIInfo& preference, Callback callback)
    : owner(listOwner), entry(preference), onChange(std::move(callback)) {
    value = readCurrent();
    if (owner == nullptr) return;
    AM_IPreferencesStorage* storage = owner->getPreferenceStorage();
    // Stores the default of a preference not stored yet, before this object starts to listen.
    if (storage != nullptr && storage->getPreference(entry.group, entry.name, entry.id) == nullptr)
        storage->setPreference(entry.group, entry.name, entry.value, entry.id, entry.type, false);
    // Registers this very address, so the object must not move while it is registered.
    owner->addPreferenceListener(entry.group, entry.name, entry.id, this);
}

PreferencesSyncedValue<bool>::~PreferencesSyncedValue() {
    if (owner != nullptr) owner->removePreferenceListener(entry.group, entry.name, entry.id, this);
}

bool PreferencesSyncedValue<bool>::isTrue(const char* text) const {
    // Any text other than value name 1, null included, reads as false.
    return text != nullptr && entry.valueCount >= 2 && entry.valueNames != nullptr &&
           std::strcmp(text, entry.valueNames[1].text) == 0;
}

bool PreferencesSyncedValue<bool>::readCurrent() const {
    AM_IPreferencesStorage* storage = owner != nullptr ? owner->getPreferenceStorage() : nullptr;
    const char* stored =
        storage != nullptr ? storage->getPreference(entry.group, entry.name, entry.id) : nullptr;
    return isTrue(stored != nullptr ? stored : entry.value);
}

void PreferencesSyncedValue<bool>::set(bool newValue) {
    AM_IPreferencesStorage* storage = owner != nullptr ? owner->getPreferenceStorage() : nullptr;
    if (storage != nullptr && entry.valueCount >= 2 && entry.valueNames != nullptr)
        storage->setPreference(entry.group, entry.name, entry.valueNames[newValue ? 1 : 0].text, entry.id,
                               entry.type, true);
    // Done even without storage; the value then holds for this object only.
    value = newValue;
    if (onChange) onChange(value);
}

bool PreferencesSyncedValue<bool>::isListeningTo(const char* key) {
    return key != nullptr && std::strcmp(key, entry.name) == 0;
}

void PreferencesSyncedValue<bool>::notifyPreferenceChanged(const char* key, const char* text) {
    if (!isListeningTo(key)) return;
    const bool changed = isTrue(text);
    // A notice that repeats the current value ends here, without a callback.
    if (changed == value) return;
    value = changed;
    if (onChange) onChange(value);
}
