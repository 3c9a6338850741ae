#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

class AM_View_IPreferenceListener;
class MidiAssignMap;

// One stored preference of the editor: category, key, value, id and type, the values the preferences
// page offers once an editor attached them, and the listeners told of its changes.
struct AM_PreferenceEntry {
    static constexpr std::size_t kFieldSize = 32;
    static constexpr int32_t kNoDescription = -1;
    static constexpr int32_t kDescribed = 2;

    char name[kFieldSize] = {};
    char subName[kFieldSize] = {};
    char value[kFieldSize] = {};
    int32_t id = 0;
    int32_t type = kPreferencePlain;
    int32_t guiState = kNoDescription;
    std::vector<AM_Name32> valueNames;
    std::vector<AM_View_IPreferenceListener*> listeners; // no duplicates, in registration order
};

// The editor's preferences of one product, shared by every editor of that product in the process: the
// records saved in the preferences file (types 0, 1 and 3) and those kept in memory only, each newest
// first, and the listeners of each record. A change made through one editor reaches the listeners of
// all of them. Texts longer than 31 characters are cut.
//
// At most 32 products have a view at a time. [GUI thread] for everything; the file itself is written
// under the preferences lock, so an engine reading it on another thread never sees half a file.
class AM_PreferencesView {
public:
    static constexpr int32_t kMaxViews = 32;
    static constexpr int32_t kAuthorSize = 128;

    // The view of the product named `productName`, created on first use (the author text is cleared
    // then); null (logged) when 32 other products hold a view.
    static AM_PreferencesView* forProduct(const char* productName);
    // Destroys the view of `productName` and empties its slot; nothing when there is none.
    static void destroy(const char* productName);
    static int32_t getNumViews();
    // The author text of the preferences file, shared by every view.
    static const char* getAuthor();
    static void setAuthor(const char* text);

    ~AM_PreferencesView();
    AM_PreferencesView(const AM_PreferencesView&) = delete;
    AM_PreferencesView& operator=(const AM_PreferencesView&) = delete;

    const char* getProductName() const { return productName.text; }
    const char* getName() const { return "Preferences"; }

    // The record of exact `name`, `subName` and `id`, saved ones first; null when none.
    AM_PreferenceEntry* getSetupPreferences(const char* name, const char* subName, int32_t id) const;
    // Sets the value of the record, creating it with `type` when missing (a new record notifies nobody).
    // With `store`, and while no preferences file is being read, writes the file for `identity` (none:
    // nothing is written). With `notify`, tells every listener of an existing record, in order.
    void setSetupPreferences(const char* name, const char* subName, const char* value, int32_t id,
                             int32_t type, const ProcessDescription* identity, bool store, bool notify);
    // Attaches the values of `description` to the record (replacing earlier ones); logged when there is
    // no such record.
    void setPreferenceUIInfo(const char* name, const char* subName, int32_t id,
                             const PreferenceGUIInfo& description);
    // Appends `listener` to the record's listeners unless it is there already.
    void registerListenerToPreference(AM_PreferenceEntry* entry, AM_View_IPreferenceListener* listener);
    // Removes the first occurrence of `listener` from the record's listeners.
    void unregisterListenerToPreference(AM_PreferenceEntry* entry, AM_View_IPreferenceListener* listener);
    // Removes `listener` from every record: an object that goes leaves no listener behind.
    void unregisterListenerEverywhere(AM_View_IPreferenceListener* listener);
    // Writes the saved records, newest first, to the preferences file of `identity`; false when it could
    // not be written.
    bool storeFile(const ProcessDescription& identity) const;
    // The product's MIDI assignments as the editor loaded them, created empty on first use.
    MidiAssignMap& getMidiAssignMap();
    bool hasMidiAssignMap() const { return midiAssignMap != nullptr; }
    // The saved records then the memory-only ones, each newest first.
    const std::vector<std::unique_ptr<AM_PreferenceEntry>>& getSetupList() const { return setupList; }
    const std::vector<std::unique_ptr<AM_PreferenceEntry>>& getUserList() const { return userList; }

private:
    explicit AM_PreferencesView(const char* name);

    AM_Name32 productName;
    std::unique_ptr<MidiAssignMap> midiAssignMap;
    std::vector<std::unique_ptr<AM_PreferenceEntry>> setupList;
    std::vector<std::unique_ptr<AM_PreferenceEntry>> userList;
};
