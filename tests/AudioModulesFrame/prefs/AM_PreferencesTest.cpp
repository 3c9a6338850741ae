/*
 * Checks how preference text is parsed, stored and found on disk, and how audio preferences take
 * their values from it. readPreferencesText reports each accepted line to an
 * AM_IPreferencesStorage: RecordingStorage turns those calls into strings to compare, while
 * AudioPreferenceExtractor applies them to an AM_PreferencesAudio. Tests that touch files create a
 * Support first, which points the folder lookup at a temporary folder. That path is a single
 * shared variable, so only one Support may be alive at a time.
 */
#include "AudioModulesFrame/prefs/AM_Preferences.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// The Support folder of these tests: a temporary folder the installed lookup answers with.
std::filesystem::path supportPath;

// Installed as a plain function pointer, which can carry no state, so the folder comes from
// supportPath. The arguments are ignored: whatever folder is asked for, the answer is the same, or
// nullopt while the path is empty.
std::optional<std::filesystem::path> testFolders(int32_t, int32_t, const ProcessDescription*, int32_t) {
    if (supportPath.empty()) return std::nullopt;
    return supportPath;
}

struct Support {
    Support() : folder("prefs") {
        supportPath = folder.path;
        AM_FolderLookup::install(&testFolders, nullptr);
        // The maker and product texts return in the expected file name,
        // "com.zivo.Wendelgram.Preferences.txt", so changing them here means changing the file
        // names in the tests.
        std::snprintf(identity.makerName, sizeof identity.makerName, "zivo");
        std::snprintf(identity.productName, sizeof identity.productName, "Wendelgram");
        std::snprintf(identity.componentName, sizeof identity.componentName, "Wendelgram");
        // With this set, the audio preferences include "Control A Default"; the last test clears
        // it in a copy and expects that entry to be gone.
        identity.hasModSources = 1;
    }
    // The body of a destructor runs before the members are destroyed, so the lookup is withdrawn
    // while the folder object still exists.
    ~Support() {
        AM_FolderLookup::install(nullptr, nullptr);
        supportPath.clear();
    }
    std::string read(const std::string& name) const { return readFileBytes(folder / name); }

    TempFolder folder;
    ProcessDescription identity{};
};

// Every call as "<name>|<subName>|<value>|<id>|<type>", and the author.
struct RecordingStorage : AM_IPreferencesStorage {
    void setPreference(const char* name, const char* subName, const char* value, int32_t id, int32_t type,
                       bool store) override {
        // Reading must not ask for the preference to be stored again, so this is checked on each
        // call.
        EXPECT_FALSE(store);
        calls.push_back(std::string(name) + "|" + subName + "|" + value + "|" + std::to_string(id) + "|" +
                        std::to_string(type));
    }
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char* text) override { author = text; }

    std::vector<std::string> calls;
    std::string author;
};

using Calls = std::vector<std::string>;

// Gives the calls that a text causes; an empty result means that no preference line was accepted.
// The size is passed explicitly, so a text may contain zero bytes.
Calls callsOf(const std::string& text) {
    RecordingStorage storage;
    AM_Preferences::readPreferencesText(text.data(), text.size(), &storage);
    return storage.calls;
}

} // namespace

// The value must split at its colons into exactly three parts: "A:b" and "A:b:c:d" are dropped. A
// colon after a backslash does not split, and the backslash stays in the key. Attributes may come
// in either order, and a missing id counts as 0. The type is not in the line but follows from the
// category: "AudioPrefs" gives 3, the other categories here give 0.
TEST(Preferences, PreferenceLinesParseIntoCategoryKeyValueAndType) {
    struct Case {
        const char* line;
        Calls calls;
    } cases[] = {
        {"V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'",
         {"AudioPrefs|SmoothMidiCtrls|OFF|0|3"}},
        {"V_PROPERTY name='Preference' id='7' value='AllViews:Graphics Gamma:dark'",
         {"AllViews|Graphics Gamma|dark|7|0"}},
        {"V_PROPERTY value='AllViews:DefaultUISize:120%' name='Preference'",
         {"AllViews|DefaultUISize|120%|0|0"}},
        {"V_PROPERTY name='Preference' id='0' value='A:b\\:c:d'", {"A|b\\:c|d|0|0"}},
        {"V_PROPERTY name='Preference' id='0' value='A:b:c:d'", {}},
        {"V_PROPERTY name='Preference' id='0' value='A:b'", {}},
        {"V_PROPERTY name='Preference' id='0'", {}},
        {"V_PROPERTY name='Other' id='0' value='A:b:c'", {}},
        {"PROPERTY name='Preference' id='0' value='A:b:c'", {}},
        {"V_PROPERTY name='Preference' id='0' value='A:b:c", {"A|b|c|0|0"}}, // the line end closes the quote
    };
    for (const Case& c : cases)
        EXPECT_EQ(callsOf(c.line), c.calls) << c.line;
}

TEST(Preferences, LongFieldsAreCutToTheirRecordSize) {
    // Parts of 40, 50 and 300 characters all come out with 31, and the call is still made: an
    // overlong part is cut and does not cost the line.
    const std::string longText(300, 'x');
    const Calls calls = callsOf("V_PROPERTY name='Preference' id='0' value='" + longText.substr(0, 40) + ":" +
                                longText.substr(0, 50) + ":" + longText + "'");
    const std::string field(31, 'x');
    EXPECT_EQ(calls, (Calls{field + "|" + field + "|" + field + "|0|0"}));

    RecordingStorage storage;
    const std::string author = "V_PROPERTY name='Author' id='0' value='" + longText + "'";
    AM_Preferences::readPreferencesText(author.data(), author.size(), &storage);
    // The author has a limit of its own, with one character of kAuthorSize left for the
    // terminator.
    EXPECT_EQ(storage.author.size(), AM_Preferences::kAuthorSize - 1);
}

TEST(Preferences, CrLfLinesAndJunkAreLoggedAndSkipped) {
    LogCapture log;
    // The carriage return must not end up in a value, which the exact "Me" and "c" below show. The
    // junk line costs only itself: it is logged, and parsing goes on with the line after it.
    const std::string text = "V_PROPERTY name='Author' id='0' value='Me'\r\n"
                             "V_PROPERTY name='Preference' id='0' value='A:b:c'\r\n"
                             "\x01\xff\x80 junk '''''' ====\n"
                             "V_PROPERTY name='Preference' id='0' value='D:e:f'\n";
    RecordingStorage storage;
    AM_Preferences::readPreferencesText(text.data(), text.size(), &storage);
    EXPECT_EQ(storage.calls, (Calls{"A|b|c|0|0", "D|e|f|0|0"}));
    EXPECT_EQ(storage.author, "Me");
    EXPECT_TRUE(log.contains("setPreferencesFromText error: expecting \"V_PROPERTY\" got \"\""));

    // A zero byte ends the text: what follows it is never read.
    const std::string zero = std::string("V_PROPERTY name='Preference' id='0' value='A:b:c'\n\0", 51) +
                             "V_PROPERTY name='Preference' id='0' value='D:e:f'\n";
    // The length 51 is 49 characters of the line, the newline and the zero byte; without it, the
    // string would be built only up to the zero. callsOf passes the full size, so the second line
    // is within reach and must still be ignored.
    EXPECT_EQ(callsOf(zero), (Calls{"A|b|c|0|0"}));
}

TEST(Preferences, AStoredFileReadsBackExactlyAndLeavesMemoryOnlyRecordsOut) {
    Support support;
    const std::vector<AM_PreferenceRecord> records{
        {"AllViews", "Graphics Gamma", "dark", 0, kPreferenceEditor},
        {"All", "Scroll Horizontal", "inverted", 0, kPreferenceMemoryOnly},
        {"AudioPrefs", "SmoothMidiCtrls", "SMOOTH", 0, kPreferenceAudio},
    };
    const std::string name = AM_Preferences::fileName(support.identity);
    EXPECT_EQ(name, "com.zivo.Wendelgram.Preferences.txt");
    // ASSERT ends the test here if storing fails, as the checks below need the file.
    ASSERT_TRUE(
        AM_Preferences::storePreferencesFile(name.c_str(), records, &support.identity, "Author Name"));
    EXPECT_EQ(support.read(name),
              "V_PROPERTY name='Author' id='0' value='Author Name'\n"
              "V_PROPERTY name='Preference' id='0' value='AllViews:Graphics Gamma:dark'\n"
              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n");
    EXPECT_EQ(support.folder.listing(), std::vector<std::string>{name}) << "no temporary file is left";

    RecordingStorage storage;
    AM_Preferences::loadPreferencesFile(&support.identity, &storage);
    // The file holds no type, so the 0 and the 3 are worked out again from the category. The
    // memory-only record was never written and cannot come back.
    EXPECT_EQ(storage.calls,
              (Calls{"AllViews|Graphics Gamma|dark|0|0", "AudioPrefs|SmoothMidiCtrls|SMOOTH|0|3"}));
    EXPECT_EQ(storage.author, "Author Name");
}

TEST(Preferences, TheOlderFileIsReadOnlyWhenTheFirstIsMissingOrEmpty) {
    Support support;
    support.folder.write("com.zivo.Wendelgram.UIprefs.txt",
                         "V_PROPERTY name='Preference' id='0' value='Old:key:value'\n");
    RecordingStorage storage;
    AM_Preferences::loadPreferencesFile(&support.identity, &storage);
    EXPECT_EQ(storage.calls, (Calls{"Old|key|value|0|0"}));

    // An existing but empty first file counts as missing, so the older one is still used. The
    // recorder only appends, which is why its calls are cleared before each new load.
    support.folder.write("com.zivo.Wendelgram.Preferences.txt", "");
    storage.calls.clear();
    AM_Preferences::loadPreferencesFile(&support.identity, &storage);
    EXPECT_EQ(storage.calls, (Calls{"Old|key|value|0|0"}));

    // Once the first file has content it is used alone: the older file is still in the folder, but
    // its line is not merged in.
    support.folder.write("com.zivo.Wendelgram.Preferences.txt",
                         "V_PROPERTY name='Preference' id='0' value='New:key:value'\n");
    storage.calls.clear();
    AM_Preferences::loadPreferencesFile(&support.identity, &storage);
    EXPECT_EQ(storage.calls, (Calls{"New|key|value|0|0"}));
}

TEST(Preferences, WithoutSupportFolderNothingIsReadOrWritten) {
    LogCapture log;
    RecordingStorage storage;
    // No Support is created here, so testFolders is not installed and the lookup has no temporary
    // folder to offer.
    const ProcessDescription identity{};
    AM_Preferences::loadPreferencesFile(&identity, &storage);
    EXPECT_TRUE(storage.calls.empty());
    EXPECT_FALSE(AM_Preferences::storePreferencesFile("x.txt", {}, &identity, ""));
    EXPECT_TRUE(log.contains("Can't store UI Preferences"));
}

TEST(Preferences, KnownEntriesHoldThe30EntriesWithTheirDefaultsAmongTheirValues) {
    // This must stay a reference: the last check in the loop compares addresses, and a copied list
    // would fail it for each entry.
    const auto& entries = AM_Preferences::knownEntries();
    EXPECT_EQ(entries.size(), 30u);
    for (const PreferenceGUIInfo& entry : entries) {
        bool found = false;
        for (int32_t i = 0; i < entry.valueCount; ++i)
            found = found || std::strcmp(entry.valueNames[i].text, entry.value) == 0;
        EXPECT_TRUE(found) << entry.name;
        // Comparing two truth values checks both directions: an audio type outside "AudioPrefs"
        // fails, and so does another type inside it.
        EXPECT_EQ(entry.type == kPreferenceAudio, std::strcmp(entry.group, "AudioPrefs") == 0) << entry.name;
        // This also rules out duplicates: if two entries shared group and name, the search could
        // return only one of them, and the other would fail.
        EXPECT_EQ(AM_Preferences::findKnownEntry(entry.group, entry.name), &entry);
    }
}

TEST(AudioPreferences, FileLinesSelectValuesExactlyAndLeaveUnknownOnesAlone) {
    Support support;
    AM_PreferencesAudio preferences(support.identity);
    // These are the values before any line is read; the checks after the parse only mean something
    // against them.
    EXPECT_EQ(preferences.findPreference("SmoothMidiCtrls")->getCode(), 1);
    EXPECT_EQ(preferences.findPreference("BaseLatencyBuffer16")->getCode(), 1);
    EXPECT_EQ(preferences.findPreference("Control A Default")->getName(), "CC 2 Breath");
    EXPECT_EQ(preferences.findPreference("Control B Default")->getCode(), 11);
    EXPECT_EQ(preferences.findPreference("RT Latency Compensation")->getCode(), 0);
    EXPECT_EQ(preferences.findPreference("Number Of Threads"), nullptr);

    LogCapture log;
    AudioPreferenceExtractor extractor(preferences);
    // The last line names a known key under another category. It comes after the line that selects
    // OFF, so if the category were ignored, SmoothMidiCtrls would end up as SMOOTH.
    const std::string text =
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:BaseLatencyBuffer16:no'\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:Control A Default:CC 7 Volume'\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:Control B Default:None'\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:Number Of Threads:8'\n"
        "V_PROPERTY name='Preference' id='0' value='AllViews:SmoothMidiCtrls:SMOOTH'\n";
    AM_Preferences::readPreferencesText(text.data(), text.size(), &extractor);
    EXPECT_EQ(preferences.findPreference("SmoothMidiCtrls")->getName(), "OFF");
    EXPECT_EQ(preferences.findPreference("BaseLatencyBuffer16")->getCode(), 1)
        << "values match case-sensitively";
    // A value is matched by its full text and yields that entry's code: "CC 7 Volume" gives 7 and
    // "None" gives 0.
    EXPECT_EQ(preferences.findPreference("Control A Default")->getCode(), 7);
    EXPECT_EQ(preferences.findPreference("Control B Default")->getCode(), 0);
    EXPECT_TRUE(log.contains("didn't find matching preference value for \"no\""));
    EXPECT_TRUE(log.contains("didn't find matching preference for \"Number Of Threads\""));

    // The changes go into a copy, because the list of preferences depends on the identity it is
    // built from: without modulation sources, and as an instrument, two entries remain.
    ProcessDescription plain = support.identity;
    plain.hasModSources = 0;
    plain.isInstrument = 1;
    AM_PreferencesAudio without(plain);
    EXPECT_EQ(without.findPreference("Control A Default"), nullptr);
    EXPECT_EQ(without.getNumPreferences(), 2);
}
