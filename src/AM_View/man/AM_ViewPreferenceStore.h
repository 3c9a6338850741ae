#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

class AM_PreferencesView;
class AM_View_IPreferenceListener;
class AM_View_Interface;
class MidiAssignMap;

// One editor's door to the preferences of its product, which every editor of the product shares: the
// values by section, key and id, their descriptions and listeners, the preferences file and the MIDI-assign
// file. Before attach (an editor without an engine) there are none: reads answer nothing, writes do
// nothing. [GUI thread]
class AM_ViewPreferenceStore {
public:
    AM_ViewPreferenceStore() = default;
    AM_ViewPreferenceStore(const AM_ViewPreferenceStore&) = delete;
    AM_ViewPreferenceStore& operator=(const AM_ViewPreferenceStore&) = delete;

    // Takes the preferences of `description`'s product, created on first use, and reads its preferences
    // file into them.
    void attach(const ProcessDescription& description);
    AM_PreferencesView* getView() const { return view; }
    const ProcessDescription& getIdentity() const { return identity; }
    // Writes the product's preferences file; false without preferences or when it could not be written.
    bool storeFile() const;
    // What controls and the preferences file reader write through; null without preferences.
    AM_IPreferencesStorage* getStorage();
    void setDescription(const char* section, const char* name, int32_t id,
                        const PreferenceGUIInfo& description);
    void addListener(const char* section, const char* name, int32_t id,
                     AM_View_IPreferenceListener* listener);
    void removeListener(const char* section, const char* name, int32_t id,
                        AM_View_IPreferenceListener* listener);
    // Stores `value`; with `store` it goes to the file, with `notify` the preference's listeners hear it.
    void set(const char* section, const char* key, const char* value, int32_t id, int32_t type, bool store,
             bool notify);
    // The stored value, or null.
    const char* getString(const char* section, const char* key, int32_t id) const;
    // The stored value; when nothing is stored the default is stored and returned, and a stored text that
    // does not read as a number answers the default.
    int32_t getInt(const char* section, const char* key, int32_t defaultValue, int32_t id);
    float getFloat(const char* section, const char* key, float defaultValue, int32_t id);
    const char* getString(const char* section, const char* key, const char* defaultValue, int32_t id);
    // Reads the product's MIDI-assign file into the assignment map (created when missing); false, logged,
    // when there is no such file.
    bool loadMidiAssignFile(AM_View_Interface* bridge);
    // The assignment map of the product's preferences; null without preferences.
    MidiAssignMap* getMidiAssignMap() const;

private:
    class Storage final : public AM_IPreferencesStorage {
    public:
        explicit Storage(AM_ViewPreferenceStore& store) : owner(store) {}
        void setPreference(const char* name, const char* subName, const char* value, int32_t id, int32_t type,
                           bool store) override;
        const char* getPreference(const char* name, const char* subName, int32_t id) override;
        void setAuthor(const char* text) override;

    private:
        AM_ViewPreferenceStore& owner;
    };

    void storeDefault(const char* section, const char* key, const char* value, int32_t id);

    AM_PreferencesView* view = nullptr;
    ProcessDescription identity{};
    Storage storage{*this};
};
