#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

// The preferences file: user settings that outlive the process, one text file per product in the
// plug-in's Support folder, "com.<maker>.<product>.Preferences.txt" (an older "...UIprefs.txt" is read
// when that one cannot be). Lines, in the setup-line format (AM_SetupLine):
//   V_PROPERTY name='Author' id='0' value='<author>'
//   V_PROPERTY name='Preference' id='<id>' value='<category>:<key>:<value>'
// A ':' right after a backslash does not separate (the backslash stays in the text); nothing is escaped
// when written, so no field may hold a single quote. Every other line (empty, comment, the empty line
// after the CR of a CR LF pair) is logged and skipped.
//
// Every read and write of a preferences file holds one process-wide lock, so that an engine reading the
// file while an editor rewrites it never sees half a file; writes go through a temporary file and a
// rename, so a crash mid-write leaves the old file whole. [not the audio thread]

// Record types. Types 0, 1 and 3 are saved in the file; 4 is kept in memory only.
constexpr int32_t kPreferencePlain = 0;
constexpr int32_t kPreferenceEditor = 1;
constexpr int32_t kPreferenceAudio = 3; // category "AudioPrefs"
constexpr int32_t kPreferenceMemoryOnly = 4;

// Where the records read from a preferences file go.
class AM_IPreferencesStorage {
public:
    // One "Preference" line: category, key and value (each at most 31 characters), the line's id and
    // its type (3 for "AudioPrefs", else 0); `store` is false when the call comes from reading a file.
    virtual void setPreference(const char* name, const char* subName, const char* value, int32_t id,
                               int32_t type, bool store) = 0;
    // The value text of a record, or null.
    virtual const char* getPreference(const char* name, const char* subName, int32_t id) = 0;
    // The "Author" line's value (at most 127 characters).
    virtual void setAuthor(const char* text) = 0;

protected:
    ~AM_IPreferencesStorage() = default;
};

// One saved record, as the writer takes it. Texts longer than their fields are cut.
struct AM_PreferenceRecord {
    static constexpr std::size_t kFieldSize = 32;
    char name[kFieldSize] = {};
    char subName[kFieldSize] = {};
    char value[kFieldSize] = {};
    int32_t id = 0;
    int32_t type = kPreferencePlain;

    AM_PreferenceRecord() = default;
    AM_PreferenceRecord(const char* name, const char* subName, const char* value, int32_t id, int32_t type);
};

namespace AM_Preferences {

constexpr std::size_t kAuthorSize = 128;
constexpr int32_t kMaxLineLength = 255;

// "com.<maker>.<product>.Preferences.txt" and the older name that is read when it cannot be.
std::string fileName(const ProcessDescription& identity);
std::string fallbackFileName(const ProcessDescription& identity);

// Reads the first file, else the fallback, into `storage`, with the loading flag set.
void loadPreferencesFile(const ProcessDescription* identity, AM_IPreferencesStorage* storage);
// Reads `fileName` from the Support folder. False when there is no folder or the file cannot be opened,
// read or is empty.
bool setPreferencesFromText(const char* fileName, const ProcessDescription* identity,
                            AM_IPreferencesStorage* storage);
// Applies the lines of a file's text (at most `length` bytes; a zero byte ends it).
void readPreferencesText(const char* text, std::size_t length, AM_IPreferencesStorage* storage);
// Splits "<category>:<key>:<value>" (its first 254 characters) and hands the three parts to `storage`;
// false (logged) for any other number of parts.
bool parsePreferenceValue(int32_t id, const char* text, AM_IPreferencesStorage* storage);
// Writes the Author line and one line per record of a saved type (memory-only records are left out), in
// the given order. False (logged "Can't store UI Preferences") without Support folder or when the file
// cannot be written; the old file then stays as it was.
bool storePreferencesFile(const char* fileName, const std::vector<AM_PreferenceRecord>& records,
                          const ProcessDescription* identity, const char* author);
// Whether a preferences file is being read at the moment: record changes made meanwhile must not write
// the file back.
bool isLoading();

// The known entries, in the order of the preferences page; their value lists live as long as the process.
const std::vector<PreferenceGUIInfo>& knownEntries();
// The known entry of `category` and `key`, or null.
const PreferenceGUIInfo* findKnownEntry(const char* category, const char* key);

} // namespace AM_Preferences
