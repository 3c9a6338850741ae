/*
 * Gives one editor access to the AM_PreferencesView that its product's editors share. attach must
 * come first: it sets the identity and the view, and the other methods test the view before they
 * use it. The file reader and the controls write through the nested Storage, which leads back into
 * set. The getters with a default read the stored text through the three-argument getString and,
 * when there is none, put the default in place through storeDefault.
 */
#include "AM_View/man/AM_ViewPreferenceStore.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

// The one `store` flag serves as both `store` and `notify` of set, so a control's write is filed
// and announced together.
void AM_ViewPreferenceStore::Storage::setPreference(const char* name, const char* subName, const char* value,
                                                    int32_t id, int32_t type, bool store) {
    // Lines read from the file (store false) hold what the shared records hold already: nobody is told.
    owner.set(name, subName, value, id, type, store, store);
}

// Uses the lookup without a default: a missing preference answers null and nothing is stored for
// it.
const char* AM_ViewPreferenceStore::Storage::getPreference(const char* name, const char* subName,
                                                           int32_t id) {
    return owner.getString(name, subName, id);
}

// The text goes to a static member of AM_PreferencesView, so this works without a view.
void AM_ViewPreferenceStore::Storage::setAuthor(const char* text) {
    AM_PreferencesView::setAuthor(text);
}

void AM_ViewPreferenceStore::attach(const ProcessDescription& description) {
    // The identity is filled first because the product name picks the view and the file is then
    // found by it.
    identity = identityOf(description);
    view = AM_PreferencesView::forProduct(identity.productName);
    // The view must be in place before the file is read: the lines arrive through `storage` in
    // set, which drops them while `view` is null.
    if (view != nullptr) AM_Preferences::loadPreferencesFile(&identity, &storage);
}

bool AM_ViewPreferenceStore::storeFile() const {
    return view != nullptr && view->storeFile(identity);
}

AM_IPreferencesStorage* AM_ViewPreferenceStore::getStorage() {
    return view != nullptr ? &storage : nullptr;
}

void AM_ViewPreferenceStore::setDescription(const char* section, const char* name, int32_t id,
                                            const PreferenceGUIInfo& description) {
    if (view != nullptr) view->setPreferenceUIInfo(section, name, id, description);
}

void AM_ViewPreferenceStore::addListener(const char* section, const char* name, int32_t id,
                                         AM_View_IPreferenceListener* listener) {
    if (view == nullptr) return;
    // The listener is tied to the entry found for these three values, so removeListener needs the
    // same section, name and id.
    view->registerListenerToPreference(view->getSetupPreferences(section, name, id), listener);
}

void AM_ViewPreferenceStore::removeListener(const char* section, const char* name, int32_t id,
                                            AM_View_IPreferenceListener* listener) {
    if (view == nullptr) return;
    view->unregisterListenerToPreference(view->getSetupPreferences(section, name, id), listener);
}

void AM_ViewPreferenceStore::set(const char* section, const char* key, const char* value, int32_t id,
                                 int32_t type, bool store, bool notify) {
    if (view != nullptr) view->setSetupPreferences(section, key, value, id, type, &identity, store, notify);
}

const char* AM_ViewPreferenceStore::getString(const char* section, const char* key, int32_t id) const {
    const AM_PreferenceEntry* entry = view != nullptr ? view->getSetupPreferences(section, key, id) : nullptr;
    // This is the entry's own text and not a copy, so a caller should not hold on to it across
    // later writes.
    return entry != nullptr ? entry->value : nullptr;
}

int32_t AM_ViewPreferenceStore::getInt(const char* section, const char* key, int32_t defaultValue,
                                       int32_t id) {
    int32_t value = defaultValue;
    if (const char* text = getString(section, key, id)) {
        // A text that does not read as a number answers the default and stays as the user's file has it.
        SScanf(text, "%d", &value);
        return value;
    }
    storeDefault(section, key, std::to_string(defaultValue).c_str(), id);
    return defaultValue;
}

float AM_ViewPreferenceStore::getFloat(const char* section, const char* key, float defaultValue, int32_t id) {
    float value = defaultValue;
    if (const char* text = getString(section, key, id)) {
        SScanf(text, "%f", &value);
        return value;
    }
    char stored[32];
    // A default of 0.5 is stored as "0.500000". This first call still returns the number it was
    // given, and later calls read the text.
    std::snprintf(stored, sizeof stored, "%f", static_cast<double>(defaultValue));
    storeDefault(section, key, stored, id);
    return defaultValue;
}

const char* AM_ViewPreferenceStore::getString(const char* section, const char* key, const char* defaultValue,
                                              int32_t id) {
    // A null default is stored and answered as the empty text, so this overload does not return
    // null.
    const char* fallback = defaultValue != nullptr ? defaultValue : "";
    if (const char* text = getString(section, key, id)) return text;
    storeDefault(section, key, fallback, id);
    // Read back so that the caller gets the stored text. Without a view nothing was stored, and
    // the caller's own default is returned instead.
    const char* stored = getString(section, key, id);
    return stored != nullptr ? stored : fallback;
}

void AM_ViewPreferenceStore::storeDefault(const char* section, const char* key, const char* value,
                                          int32_t id) {
    // Nobody listens to a preference that had no value, and the file is written when the last editor goes.
    set(section, key, value, id, kPreferenceEditor, false, false);
}

bool AM_ViewPreferenceStore::loadMidiAssignFile(AM_View_Interface* bridge) {
    const std::optional<std::filesystem::path> path = MidiAssignMap::getMidiAssignPath(identity);
    std::error_code error;
    // The overload with an error code does not throw, so an unreadable path counts as a missing
    // file and ends in the same log line.
    if (view == nullptr || !path || !std::filesystem::is_regular_file(*path, error)) {
        AM_STD::debugPrint("ERROR: Can't load MIDI assign file.");
        return false;
    }
    return MidiAssignMap::readMidiAssignFile(*path, view->getMidiAssignMap(), bridge);
}

// The map is part of the shared view, so a change made through this pointer reaches the product's
// other editors.
MidiAssignMap* AM_ViewPreferenceStore::getMidiAssignMap() const {
    return view != nullptr ? &view->getMidiAssignMap() : nullptr;
}
