/*
 * Turns a product's preferences text file into calls on a storage object, and writes a list of
 * records back as such a file. A load tries the current file name and then the older one; the text
 * is read line by line, and a "Preference" value is split at its colons before it reaches the
 * storage. Loading and storing share one process-wide lock, while a separate flag lets record
 * owners see that a load is running. The table at the end lists the known entries with their
 * defaults and choices; reading does not check records against it.
 */
#include "AudioModulesFrame/prefs/AM_Preferences.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_LineReader.h"
#include "AudioModulesFrame/base/AM_SetupLine.h"
#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "AudioModulesFrame/midi/AM_MidiControllerNames.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileReplacement.h"

namespace {

constexpr std::uint64_t kMaxFileBytes = 1 << 20; // far beyond any preferences file
constexpr std::size_t kValueTextLength = 254;
constexpr int32_t kPartsOfAPreference = 3;

// Recursive because loadPreferencesFile holds the lock while setPreferencesFromText takes it again
// on the same thread, where a plain mutex would hang. A storage callback may also call
// storePreferencesFile during a load for the same reason.
std::recursive_mutex& preferencesLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::atomic<bool> loadingFlag{false};

// Cuts the text to the field: longer values are cut on purpose, so this is a bounded copy, not a format.
void copyField(char* target, std::size_t size, const char* text) {
    // With no room even for the terminator nothing may be written, and size - 1 below would wrap
    // round to a huge length.
    if (size == 0) return;
    const char* source = text != nullptr ? text : "";
    const std::size_t length = strnlen(source, size - 1);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

std::optional<std::filesystem::path> supportFolder(const ProcessDescription* identity) {
    return AM_FolderLookup::find(AM_FolderLookup::kSupport, 1, identity);
}

std::string nameWithSuffix(const ProcessDescription& identity, const char* suffix) {
    char name[160];
    std::snprintf(name, sizeof name, "com.%s.%s.%s", identity.makerName, identity.productName, suffix);
    return name;
}

// The bytes of the file, or nothing (logged as the reader's steps 2 to 4 describe).
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path) {
    std::error_code error;
    // A file that does not exist is a normal case and returns without a log line. The error_code
    // form keeps exists from throwing, as this line stands outside the try block.
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes = platform::readWholeFile(path, kMaxFileBytes);
        if (!bytes.empty()) return bytes;
        AM_STD::debugPrintf("Can't determine size of file '%s': %s", path.c_str(), "empty file");
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: Can't open preferences file '%s': %s", path.c_str(), failure.what());
    }
    return std::nullopt;
}

void applyLine(AM_SetupLine& line, AM_IPreferencesStorage* storage) {
    const char* keyword = line.token(0);
    if (std::strcmp(keyword, "V_PROPERTY") != 0) {
        AM_STD::debugPrintf("setPreferencesFromText error: expecting \"V_PROPERTY\" got \"%s\"", keyword);
        return;
    }
    int32_t count = 0;
    const char* name = line.getAttribute("name", AM_SetupValue::Text);
    line.getAttribute("id", AM_SetupValue::Decimal, &count);
    const int32_t id = count > 0 ? line.intValues[0] : 0;
    const char* value = line.getAttribute("value", AM_SetupValue::Text);
    // The id may be missing and is then 0, but a line without a name or value is dropped before
    // strcmp could meet a null pointer.
    if (name == nullptr || value == nullptr) return;
    if (std::strcmp(name, "Preference") == 0) AM_Preferences::parsePreferenceValue(id, value, storage);
    if (std::strcmp(name, "Author") == 0) {
        char author[AM_Preferences::kAuthorSize];
        copyField(author, sizeof author, value);
        storage->setAuthor(author);
    }
}

// A type whose records belong in the file.
bool isSaved(int32_t type) {
    // A type added later stays out of the file until it is named here.
    return type == kPreferencePlain || type == kPreferenceEditor || type == kPreferenceAudio;
}

// The Author line is written even when no record qualifies, so a stored file is never empty and
// the next load does not fall back to the older name because of that.
std::string fileText(const std::vector<AM_PreferenceRecord>& records, const char* author) {
    std::string text =
        "V_PROPERTY name='Author' id='0' value='" + std::string(author != nullptr ? author : "") + "'\n";
    bool any = false;
    for (const AM_PreferenceRecord& record : records) {
        if (!isSaved(record.type)) continue;
        // The longest line fits: 33 characters up to the id, 11 for the id, 9 up to the value, 95
        // for three fields of 31 with two colons, and 2 at the end make 150. Much larger record
        // fields would need a larger buffer, or snprintf would cut off the closing quote.
        char line[200];
        std::snprintf(line, sizeof line, "V_PROPERTY name='Preference' id='%d' value='%s:%s:%s'\n", record.id,
                      record.name, record.subName, record.value);
        text += line;
        any = true;
    }
    if (!any) AM_STD::debugPrint("myPrefRec == NULL");
    return text;
}

// "None" followed by the MIDI controller names, built once.
const std::vector<AM_Name32>& controllerChoices() {
    static const std::vector<AM_Name32> names = [] {
        std::vector<AM_Name32> built{AM_Name32("None")};
        for (const MidiControllerName& controller : midiControllerNames())
            built.emplace_back(controller.name.c_str());
        return built;
    }();
    return names;
}

// "70%" to "200%" in steps of ten.
const std::vector<AM_Name32>& uiSizeChoices() {
    static const std::vector<AM_Name32> names = [] {
        std::vector<AM_Name32> built;
        // Both ends are included, which gives 14 names. The default "100%" in knownEntries relies
        // on the steps passing through 100.
        for (int percent = 70; percent <= 200; percent += 10)
            built.emplace_back((std::to_string(percent) + "%").c_str());
        return built;
    }();
    return names;
}

constexpr AM_Name32 kNoYes[] = {"NO", "YES"};
constexpr AM_Name32 kWhenToRun[] = {"never", "on load", "if empty"};
constexpr AM_Name32 kScrollDirections[] = {"standard", "inverted"};
constexpr AM_Name32 kGammaNames[] = {"brighter", "bright", "neutral", "dark", "darker"};
constexpr AM_Name32 kSmoothing[] = {"OFF", "LIGHT", "SMOOTH"};
constexpr AM_Name32 kThreadCounts[] = {"2", "3", "4", "5", "6", "7", "8"};

// The list's length comes from the array type, so a name added to one of the tables needs no count
// changed elsewhere: kNoYes gives 2, kThreadCounts 7.
template <std::size_t N>
PreferenceGUIInfo entry(const char* category, const char* key, const char* value, int32_t type,
                        const AM_Name32 (&names)[N], bool flag = true) {
    return PreferenceGUIInfo(category, key, value, 0, type, names, static_cast<int32_t>(N), flag);
}

PreferenceGUIInfo entry(const char* category, const char* key, const char* value, int32_t type,
                        const std::vector<AM_Name32>& names, bool flag) {
    return PreferenceGUIInfo(category, key, value, 0, type, names.data(), static_cast<int32_t>(names.size()),
                             flag);
}

} // namespace

AM_PreferenceRecord::AM_PreferenceRecord(const char* nameText, const char* subNameText, const char* valueText,
                                         int32_t recordId, int32_t recordType)
    : id(recordId), type(recordType) {
    copyField(name, sizeof name, nameText);
    copyField(subName, sizeof subName, subNameText);
    copyField(value, sizeof value, valueText);
}

namespace AM_Preferences {

std::string fileName(const ProcessDescription& identity) {
    return nameWithSuffix(identity, "Preferences.txt");
}

std::string fallbackFileName(const ProcessDescription& identity) {
    return nameWithSuffix(identity, "UIprefs.txt");
}

// True during a load for any product in the process. Only loadPreferencesFile sets it; a direct
// call of setPreferencesFromText leaves it as it was.
bool isLoading() {
    return loadingFlag.load();
}

void loadPreferencesFile(const ProcessDescription* identity, AM_IPreferencesStorage* storage) {
    if (identity == nullptr || storage == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(preferencesLock());
    // Set only once the lock is held: a second thread that wants to load waits, so the reset below
    // cannot clear the flag in the middle of that thread's read.
    loadingFlag = true;
    // The older name is tried only when the first file cannot be read. A file that was read counts
    // as success even if its lines were all rejected, and the two files are never merged.
    if (!setPreferencesFromText(fileName(*identity).c_str(), identity, storage))
        setPreferencesFromText(fallbackFileName(*identity).c_str(), identity, storage);
    loadingFlag = false;
}

bool setPreferencesFromText(const char* name, const ProcessDescription* identity,
                            AM_IPreferencesStorage* storage) {
    const std::optional<std::filesystem::path> folder = supportFolder(identity);
    if (!folder || name == nullptr || storage == nullptr) return false;
    std::lock_guard<std::recursive_mutex> guard(preferencesLock());
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(*folder / name);
    if (!bytes) return false;
    readPreferencesText(reinterpret_cast<const char*>(bytes->data()), bytes->size(), storage);
    return true;
}

void readPreferencesText(const char* text, std::size_t length, AM_IPreferencesStorage* storage) {
    if (text == nullptr || storage == nullptr) return;
    // The line reader needs a terminated text; a zero byte inside ends the file early.
    const std::string terminated(text, ::strnlen(text, length));
    AM_STD::LineReader reader(terminated.c_str(), false);
    char buffer[kMaxLineLength + 1];
    AM_SetupLine line;
    for (int used; (used = reader.readLine(buffer, kMaxLineLength)) != 0;) {
        line.clear();
        int32_t position = 0;
        line.readLine(position, buffer, used - 1);
        applyLine(line, storage);
    }
}

// Splits a local copy in place by writing zeros over the separating colons, so the parts point
// into the buffer and end with this call. "AllViews:KeyControl:NO" gives three parts and is passed
// on; "a:b" gives two and "a:b:c:d" four, and both are refused. "a::c" has an empty middle part
// and is accepted.
bool parsePreferenceValue(int32_t id, const char* text, AM_IPreferencesStorage* storage) {
    if (text == nullptr || storage == nullptr) return false;
    char buffer[kValueTextLength + 1];
    copyField(buffer, sizeof buffer, text);
    const char* parts[kPartsOfAPreference + 1] = {buffer};
    int32_t count = 1;
    // Starts at the second character so that c[-1] never reaches before the buffer; a colon in
    // first place is therefore plain text. An empty text starts on its terminator and counts as
    // one part.
    for (char* c = buffer + (buffer[0] != '\0' ? 1 : 0); *c != '\0'; ++c) {
        if (*c != ':' || c[-1] == '\\') continue;
        *c = '\0';
        // The array has one slot more than a valid text needs, so the third separator still stores
        // within bounds. Later ones are only counted, which is enough to refuse the text.
        if (count <= kPartsOfAPreference) parts[count] = c + 1;
        ++count;
    }
    if (count != kPartsOfAPreference) {
        AM_STD::debugPrintf("Detected strange number of strings for prefs property '%s'", text);
        return false;
    }
    // The records hold 31 characters per field; longer parts are cut here rather than by each storage.
    AM_PreferenceRecord record(parts[0], parts[1], parts[2], id, kPreferencePlain);
    // The file does not hold the type, so the category decides it: a record saved as
    // kPreferenceEditor comes back as kPreferencePlain.
    const int32_t type = std::strcmp(record.name, "AudioPrefs") == 0 ? kPreferenceAudio : kPreferencePlain;
    storage->setPreference(record.name, record.subName, record.value, id, type, false);
    return true;
}

// The file is replaced as a whole, so the records must include everything that is to be kept;
// whatever they omit is gone after the commit.
bool storePreferencesFile(const char* name, const std::vector<AM_PreferenceRecord>& records,
                          const ProcessDescription* identity, const char* author) {
    std::lock_guard<std::recursive_mutex> guard(preferencesLock());
    const std::optional<std::filesystem::path> folder = supportFolder(identity);
    if (!folder || name == nullptr) {
        AM_STD::debugPrint("Can't store UI Preferences");
        return false;
    }
    try {
        platform::FileReplacement file(*folder / name);
        file.write(fileText(records, author));
        file.commit();
        return true;
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("Can't store UI Preferences: %s", failure.what());
        return false;
    }
}

// Built once, on first use. A default taken from one of the fixed lists has to be spelled as in
// that list, as "neutral" is in kGammaNames, and "AudioPrefs" has to stay the category that
// parsePreferenceValue compares with.
const std::vector<PreferenceGUIInfo>& knownEntries() {
    static const std::vector<PreferenceGUIInfo> entries{
        entry("All", "MouseWheel Raster", "YES", kPreferenceEditor, kNoYes),
        entry("All", "Scroll Horizontal", "standard", kPreferenceMemoryOnly, kScrollDirections),
        entry("AllViews", "Graphics Gamma", "neutral", kPreferenceEditor, kGammaNames),
        entry("AllViews", "DefaultUISize", "100%", kPreferenceEditor, uiSizeChoices(), false),
        entry("AllViews", "KeyControl", "NO", kPreferenceEditor, kNoYes),
        entry("AllViews", "Text Antialiasing", "YES", kPreferenceEditor, kNoYes),
        entry("AudioPrefs", "BaseLatencyBuffer16", "YES", kPreferenceAudio, kNoYes),
        entry("AudioPrefs", "SmoothMidiCtrls", "LIGHT", kPreferenceAudio, kSmoothing),
        entry("AudioPrefs", "Control A Default", "CC 2 Breath", kPreferenceAudio, controllerChoices(), true),
        entry("AudioPrefs", "Control B Default", "CC 11 Expression", kPreferenceAudio, controllerChoices(),
              true),
        entry("AudioPrefs", "NKS Colour Fit", "NO", kPreferenceAudio, kNoYes),
        entry("AudioPrefs", "XY Auto Setup", "if empty", kPreferenceAudio, kWhenToRun),
        entry("AudioPrefs", "NKS Auto Map", "NO", kPreferenceAudio, kNoYes),
        entry("AudioPrefs", "Auto Tag Features", "never", kPreferenceAudio, kWhenToRun),
        entry("AudioPrefs", "Number Of Threads", "4", kPreferenceAudio, kThreadCounts, false),
        entry("AudioPrefs", "SequencerAutoRoot", "YES", kPreferenceAudio, kNoYes),
        entry("AudioPrefs", "HQ Default", "NO", kPreferenceAudio, kNoYes),
        entry("AudioPrefs", "Sleepy Default", "NO", kPreferenceAudio, kNoYes),
        entry("PresetBrowser", "ShowJunk", "NO", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "ShowEmptyFolders", "NO", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "ShowTagInspector", "YES", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "ShowPresetInspector", "YES", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Always Save Into User Folder", "YES", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Generational Save", "YES", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Duplicate Names Folder", "NO", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Scan On Startup", "YES", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Profile Preset Scan", "NO", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Slow Preset Scan", "NO", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Show Folder Icons", "YES", kPreferenceEditor, kNoYes),
        entry("PresetBrowser", "Consolidate Library", "NO", kPreferenceEditor, kNoYes),
    };
    return entries;
}

// Upper and lower case and spaces must match exactly: "Scan on Startup" does not find "Scan On
// Startup". Both arguments must be non-null, since strcmp reads them unchecked. The result points
// into the static table, so the caller must not delete it.
const PreferenceGUIInfo* findKnownEntry(const char* category, const char* key) {
    for (const PreferenceGUIInfo& known : knownEntries())
        if (std::strcmp(known.group, category) == 0 && std::strcmp(known.name, key) == 0) return &known;
    return nullptr;
}

} // namespace AM_Preferences
