#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/prefs/AM_Preferences.h"

// What the open editors of one product share in the process: their count and the product's preferences,
// read from its preferences file when the first editor opens and written back when the last one closes.
// The view managers keep the records; a record lives while an editor of its product is open.
// [GUI thread] for everything.
class AM_ViewInstanceRecord final : public AM_IPreferencesStorage {
public:
    static constexpr std::size_t kNameLimit = 31;

    // The record of `identity`'s product, made (and its preferences file read) when there is none.
    static AM_ViewInstanceRecord* acquire(const ProcessDescription& identity);
    // One editor of the record's product closes. The last one writes the preferences file and frees the
    // record; otherwise logs "Records Still existing: <count>".
    static void release(AM_ViewInstanceRecord* record);
    // The number of records in the process.
    static int32_t getNumRecords();

    const char* getName() const { return name.c_str(); }
    int32_t getReferenceCount() const { return referenceCount; }

    // ---- AM_IPreferencesStorage: the records of this product in the order first set, each name, sub-name
    // and id holding the last value set.
    void setPreference(const char* category, const char* subName, const char* value, int32_t id, int32_t type,
                       bool store) override;
    const char* getPreference(const char* category, const char* subName, int32_t id) override;
    void setAuthor(const char* text) override;
    const char* getAuthor() const { return author.c_str(); }

private:
    explicit AM_ViewInstanceRecord(const ProcessDescription& identity);
    void storePreferences() const;

    std::string name;
    ProcessDescription identity;
    int32_t referenceCount = 0;
    std::vector<AM_PreferenceRecord> preferences;
    std::string author;
};
