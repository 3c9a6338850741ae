#pragma once

#include <vector>

struct PreferenceGUIInfo;

// What an object of the editor that follows user preferences offers: the preference descriptions it
// uses, the ones it wants to hear about, and the change notice. Every default is a listener that uses
// no preference. [GUI thread]
class AM_View_IPreferenceListener {
public:
    // Appends the descriptions of the preferences this object uses (records that outlive it).
    virtual void collectPreferences(std::vector<const PreferenceGUIInfo*>&) {}
    // The preference named `key` now holds `value`.
    virtual void notifyPreferenceChanged(const char*, const char*) {}
    // Whether the object wants to be told about changes of the preference named `key`.
    virtual bool isListeningTo(const char*) { return false; }

protected:
    ~AM_View_IPreferenceListener() = default;
};
