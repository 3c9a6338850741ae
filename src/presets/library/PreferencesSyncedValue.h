#pragma once

#include <functional>

#include "AudioModulesFrame/prefs/AM_View_IPreferenceListener.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

class AM_PresetListOwner;

template <typename T> class PreferencesSyncedValue;

// A bool kept equal to one YES/NO preference of the editor's preferences, both ways: read when built,
// following every change the preferences report (made here or in another editor of the product), and
// written when set. True exactly when the stored text is the entry's second value ("YES", case matters).
// [GUI thread] for everything.
template <> class PreferencesSyncedValue<bool> final : public AM_View_IPreferenceListener {
public:
    using Callback = std::function<void(bool)>;

    // `entry` is copied: a host may close an editor from an exit handler, after the table of known
    // preferences is gone. When the preference has no record yet, one is made in memory with the
    // entry's default, so that a change made through another editor reaches this one too.
    PreferencesSyncedValue(AM_PresetListOwner* owner, const PreferenceGUIInfo& entry, Callback onChange = {});
    ~PreferencesSyncedValue();
    PreferencesSyncedValue(const PreferencesSyncedValue&) = delete;
    PreferencesSyncedValue& operator=(const PreferencesSyncedValue&) = delete;

    bool get() const { return value; }
    const PreferenceGUIInfo& getEntry() const { return entry; }
    // The stored text (else the entry's default) read by the truth rule.
    bool readCurrent() const;
    // Writes "YES" or "NO" into the preferences (saved to the file), keeps the value and calls back, also
    // when the value did not change.
    void set(bool newValue);

    bool isListeningTo(const char* key) override;
    // Ignored for another key; a change of the value is kept and called back.
    void notifyPreferenceChanged(const char* key, const char* text) override;

private:
    bool isTrue(const char* text) const;

    AM_PresetListOwner* owner;
    const PreferenceGUIInfo entry;
    bool value = false;
    Callback onChange;
};
