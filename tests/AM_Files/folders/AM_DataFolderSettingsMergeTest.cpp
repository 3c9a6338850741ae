#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "platform/posix/ModulePath.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

// The settings files (preferences, MIDI assignments) an older install kept, merged with those in use when
// the carry-over meets both: every record kept that only one holds, the one the user changed last where
// both hold it, and the user told in words what was merged and what was lost.

namespace {

namespace fs = std::filesystem;

constexpr char kMidiName[] = "com.zivo.Wendelgram.midiassign.txt";
constexpr char kPrefsName[] = "com.zivo.Wendelgram.Preferences.txt";
constexpr char kMidiHeader[] = "// Global MidiCC Map\n\n\n";

void put(const fs::path& file, const std::string& text, std::chrono::hours age) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::optional<fs::path> findSupport() {
    return SFindDirectory(AM_FolderType::kSupport, 0, "zivo", "Wendelgram", "", AM_LookupMode::kCreate);
}

// What the user reads names places and settings, never a file of ours.
void expectNoInternalNames(const std::string& notice) {
    EXPECT_EQ(notice.find("com.zivo"), std::string::npos) << notice;
    EXPECT_EQ(notice.find(".txt"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("(2)"), std::string::npos) << notice;
}

} // namespace

// One controller steers several parameters, and one parameter on each page: the older file's CC 7 to
// Feedback and Mix (page 0) and Tone (page 1) all join the newer CC 7 to Time. Only the same controller,
// parameter and page held by both is a conflict, which the file changed last wins; the notice counts what
// was added and names what was lost, and the older file is kept whole beside the merged one.
TEST(SettingsMerge, EveryMidiAssignmentIsKeptAndOnlyTheSameOneConflicts) {
    const std::string feedback = "1:7=Delay:Feedback, normal, 0, Continuous7bit, No //Delay:Feedback";
    const std::string mix = "1:7=Delay:Mix, normal, 0, Continuous7bit, No //Delay:Mix";
    const std::string tone = "1:7=Delay:Tone, normal, 1, Continuous7bit, No //Delay:Tone";
    const std::string olderTime = "1:7=Delay:Time, normal, 0, Continuous7bit, Yes";
    const std::string newerTime = "1:7=Delay:Time, normal, 0, Continuous7bit, No";
    const std::string olderText =
        kMidiHeader + feedback + "\n" + mix + "\n" + tone + "\n" + olderTime + " //Delay:Time\n";
    const std::string newerText = std::string(kMidiHeader) + newerTime + " //Delay:Time\n";
    for (const bool olderChangedLast : {false, true}) {
        SCOPED_TRACE(olderChangedLast ? "the older file changed last" : "the file in use changed last");
        TempHome home;
        const fs::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        put(data / "Support" / kMidiName, olderText, std::chrono::hours(olderChangedLast ? 1 : 2));
        put(home.userContent() / "Support" / kMidiName, newerText,
            std::chrono::hours(olderChangedLast ? 2 : 1));
        AM_DataFolder::takeUserNotice();

        EXPECT_EQ(findSupport(), home.userContent() / "Support");
        const std::string merged = readFileBytes(home.userContent() / "Support" / kMidiName);
        for (const std::string& kept : {feedback, mix, tone})
            EXPECT_EQ(count(merged, kept), 1) << merged;
        const std::string& winner = olderChangedLast ? olderTime : newerTime;
        const std::string& loser = olderChangedLast ? newerTime : olderTime;
        EXPECT_EQ(count(merged, winner), 1) << merged;
        EXPECT_EQ(count(merged, loser), 0) << merged;
        EXPECT_EQ(readFileBytes(home.userContent() / "Support" / (std::string(kMidiName) + ".merged")),
                  olderText)
            << "the older file is kept whole";
        EXPECT_FALSE(fs::exists(data / "Support" / kMidiName));

        const std::string notice = AM_DataFolder::takeUserNotice();
        EXPECT_NE(notice.find("MIDI assignments from " + data.string()), std::string::npos) << notice;
        EXPECT_NE(notice.find(olderChangedLast ? ": 0 added." : ": 3 added."), std::string::npos) << notice;
        EXPECT_NE(notice.find("changed last"), std::string::npos) << notice;
        EXPECT_NE(notice.find("\n  " + loser), std::string::npos) << notice;
        expectNoInternalNames(notice);
    }
}

// The plug-in rewrites its preferences with the values it read, in its own order: that moves the file's
// time but is no change of the user's, and an older install's real change made later still wins against
// it. A real change of the user's after the carry-over wins as before.
TEST(SettingsMerge, ThePluginsOwnRewriteIsNoChangeOfTheUsers) {
    const auto prefs = [](const std::string& skin, bool reversed) {
        const std::string lines[] = {
            "V_PROPERTY name='Author' id='0' value='me'",
            "V_PROPERTY name='Preference' id='1' value='AllViews:DefaultSkin:" + skin + "'",
            "V_PROPERTY name='Preference' id='2' value='AllViews:KeyControl:NO'"};
        return reversed ? lines[2] + "\n" + lines[1] + "\n" + lines[0] + "\n"
                        : lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n";
    };
    const struct Case {
        const char* name;
        std::string inUse; // what the file in use holds after the carry-over, written now
        const char* kept;
        const char* lost;
    } cases[] = {
        {"rewritten by the plug-in", prefs("Light", true), "DefaultSkin:Dark", "AllViews:DefaultSkin:Light"},
        {"changed by the user", prefs("Blue", false), "DefaultSkin:Blue", "AllViews:DefaultSkin:Dark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const fs::path firstFormat = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        const fs::path secondFormat = TempHome::makeDataFolder(home.path() / ".vst/Wendelgram.data");
        put(home.path() / ".vst/Wendelgram.so", "library", std::chrono::hours(0));
        put(firstFormat / "Support" / kPrefsName, prefs("Light", false), std::chrono::hours(3));
        put(secondFormat / "Support" / kPrefsName, prefs("Dark", false), std::chrono::hours(2));
        const fs::path inUse = home.userContent() / "Support" / kPrefsName;

        EXPECT_EQ(findSupport(), home.userContent() / "Support");
        ASSERT_EQ(readFileBytes(inUse), prefs("Light", false));
        put(inUse, c.inUse, std::chrono::hours(0));
        AM_DataFolder::takeUserNotice();
        platform::setModulePathOverride(home.path() / ".vst/Wendelgram.so");
        EXPECT_EQ(findSupport(), home.userContent() / "Support");

        const std::string merged = readFileBytes(inUse);
        EXPECT_EQ(count(merged, "DefaultSkin:"), 1) << merged;
        EXPECT_EQ(count(merged, c.kept), 1) << merged;
        const std::string notice = AM_DataFolder::takeUserNotice();
        EXPECT_NE(notice.find("preferences from " + secondFormat.string()), std::string::npos) << notice;
        EXPECT_NE(notice.find("\n  " + std::string(c.lost)), std::string::npos) << notice;
        expectNoInternalNames(notice);
    }
}
