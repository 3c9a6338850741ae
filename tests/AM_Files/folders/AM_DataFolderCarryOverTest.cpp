#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "platform/posix/ModulePath.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

// The carry-over of the user's folders an older data folder kept (own presets, Support, the preset
// database) to the user content folder: each entry on its own, once, by rename, a database with its
// journals as one unit, links that still lead where they did.

namespace {

namespace fs = std::filesystem;

constexpr char kCarriedProduct[] = "Wendelgram";
constexpr char kOldDatabase[] = "PresetDatabase/Wendelgram_Presets.presetsdb";

std::string textOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return {};
    std::string text(size, '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(size));
    return text;
}

void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ino_t inodeNumberOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A small file system of its own (tmpfs) at `folder` for the life of the object: another volume than the
// test's temporary folder, where writes past its size fail with ENOSPC. Mounting needs the superuser.
class SmallVolume {
public:
    SmallVolume(const fs::path& at, const char* size) : folder(at) {
        fs::create_directories(folder);
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallVolume() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    bool mounted = false;

private:
    fs::path folder;
};

class CarryOver : public ::testing::Test {
protected:
    void SetUp() override { AM_DataFolder::takeUserNotice(); }
    fs::path old() const { return home.pluginFolder() / "Wendelgram.data"; }
    fs::path user() const { return home.userContent(); }
    std::optional<fs::path> find(int32_t type, int32_t domain = 0) {
        return SFindDirectory(type, domain, "zivo", kCarriedProduct, "", AM_LookupMode::kCreate);
    }
    void makeOld() { TempHome::makeDataFolder(old()); }

    TempHome home;
};

} // namespace

// An entry that cannot be carried (a folder whose name the new layout holds as a file) stays where it was
// and is named once, in the log and in the notice; every other entry is carried. The carry-over is done
// once: what appears in the older folder afterwards stays there.
TEST_F(CarryOver, EachEntryGoesOnItsOwnAndTheCarryOverIsDoneOnce) {
    makeOld();
    put(old() / "Support/Themes/Dark/Scripts/Wendelgram.txt", "skin");
    for (int i = 0; i < 20; ++i)
        put(old() / ("Support/Notes " + std::to_string(i) + ".txt"), "note " + std::to_string(i));
    put(old() / kOldDatabase, "old database");
    put(old() / "UserPresets/Wendelgram/Own.h2p", "own");
    put(user() / "Support/Themes", "a file in the way");
    LogCapture log;

    EXPECT_EQ(find(AM_FolderType::kSupport), user() / "Support");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(textOf(user() / ("Support/Notes " + std::to_string(i) + ".txt")),
                  "note " + std::to_string(i));
    EXPECT_EQ(textOf(user() / kOldDatabase), "old database");
    EXPECT_EQ(textOf(user() / "UserPresets/Wendelgram/Own.h2p"), "own");
    EXPECT_EQ(textOf(old() / "Support/Themes/Dark/Scripts/Wendelgram.txt"), "skin");
    EXPECT_EQ(textOf(user() / "Support/Themes"), "a file in the way");
    const std::string notice = AM_DataFolder::takeUserNotice();
    EXPECT_NE(notice.find((old() / "Support/Themes").string()), std::string::npos) << notice;
    EXPECT_NE(notice.find("in the way"), std::string::npos) << notice;
    EXPECT_TRUE(log.contains((old() / "Support/Themes").string()));

    put(old() / "Support/Later.txt", "later");
    log.clear();
    EXPECT_TRUE(find(AM_FolderType::kSupport));
    EXPECT_TRUE(find(AM_FolderType::kPresets));
    EXPECT_EQ(textOf(old() / "Support/Later.txt"), "later");
    EXPECT_FALSE(fs::exists(user() / "Support/Later.txt"));
    EXPECT_EQ(AM_DataFolder::takeUserNotice(), "") << "told once";
    EXPECT_EQ(log.text(), "") << "no walk at a later lookup";
}

// On one volume every file is renamed (it keeps its inode: no byte copied, no flush per file).
TEST_F(CarryOver, OnOneVolumeFilesAreRenamed) {
    makeOld();
    put(old() / "UserPresets/Wendelgram/Deep/Own.h2p", "own");
    put(old() / "Support/com.zivo.Wendelgram.Preferences.txt", "prefs");
    const ino_t preset = inodeNumberOf(old() / "UserPresets/Wendelgram/Deep/Own.h2p");
    const ino_t prefs = inodeNumberOf(old() / "Support/com.zivo.Wendelgram.Preferences.txt");
    EXPECT_TRUE(find(AM_FolderType::kPresets));
    EXPECT_EQ(inodeNumberOf(user() / "UserPresets/Wendelgram/Deep/Own.h2p"), preset);
    EXPECT_EQ(inodeNumberOf(user() / "Support/com.zivo.Wendelgram.Preferences.txt"), prefs);
    EXPECT_FALSE(fs::exists(old() / "UserPresets"));
}

// The user content folder on another volume that has no room for one file: that file stays in the older
// folder, named once, no temporary file stays beside its would-be name, everything else is copied over
// with its time, and a later lookup does not try the copy again.
TEST_F(CarryOver, AFullVolumeLeavesOneFileBehindAndTheRestIsCarriedOnce) {
    SmallVolume disk(home.path() / ".local/share", "size=1m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a small file system needs the superuser";
    makeOld();
    put(old() / "Support/Big.bin", std::string(2 * 1024 * 1024, 'b'));
    put(old() / "Support/com.zivo.Wendelgram.Preferences.txt", "prefs");
    put(old() / kOldDatabase, "old database");
    put(old() / "UserPresets/Wendelgram/Own.h2p", "own");
    const auto when = fs::last_write_time(old() / "UserPresets/Wendelgram/Own.h2p") - std::chrono::hours(30);
    fs::last_write_time(old() / "UserPresets/Wendelgram/Own.h2p", when);
    LogCapture log;

    EXPECT_EQ(find(AM_FolderType::kSupport), user() / "Support");
    EXPECT_EQ(textOf(user() / "Support/com.zivo.Wendelgram.Preferences.txt"), "prefs");
    EXPECT_EQ(textOf(user() / kOldDatabase), "old database");
    EXPECT_EQ(textOf(user() / "UserPresets/Wendelgram/Own.h2p"), "own");
    EXPECT_EQ(fs::last_write_time(user() / "UserPresets/Wendelgram/Own.h2p"), when);
    EXPECT_EQ(fs::file_size(old() / "Support/Big.bin"), 2u * 1024 * 1024);
    EXPECT_EQ(entryNames(user() / "Support"),
              (std::vector<std::string>{"com.zivo.Wendelgram.Preferences.txt"}));
    EXPECT_EQ(entryNames(old() / "Support"), (std::vector<std::string>{"Big.bin"}));
    EXPECT_NE(AM_DataFolder::takeUserNotice().find("Big.bin"), std::string::npos);

    log.clear();
    EXPECT_TRUE(find(AM_FolderType::kSupport));
    EXPECT_EQ(log.text(), "") << "the failed copy is not tried again";
    EXPECT_EQ(AM_DataFolder::takeUserNotice(), "");
}

// A database and its journal files travel as one unit under one name: a journal never lands beside another
// database (SQLite would replay it there), whatever the new layout holds already, and a carry-over stopped
// after placing a journal goes on under the same name.
TEST_F(CarryOver, ADatabaseTravelsWithItsJournalsUnderOneName) {
    const std::string db = "Wendelgram_Presets.presetsdb";
    const std::string second = "Wendelgram_Presets (2).presetsdb";
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> oldFiles, newFiles;
        bool linkWalFirst; // as a carry-over killed after its first step left it
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"nothing new",
         {{db, "old"}, {db + "-wal", "old wal"}},
         {},
         false,
         {{db, "old"}, {db + "-wal", "old wal"}}},
        {"a new database",
         {{db, "old"}, {db + "-wal", "old wal"}, {db + "-shm", "old shm"}},
         {{db, "new"}},
         false,
         {{db, "new"}, {second, "old"}, {second + "-wal", "old wal"}, {second + "-shm", "old shm"}}},
        {"a new database in use",
         {{db, "old"}},
         {{db, "new"}, {db + "-wal", "new wal"}},
         false,
         {{db, "new"}, {db + "-wal", "new wal"}, {second, "old"}}},
        {"only a journal of the new name",
         {{db, "old"}},
         {{db + "-journal", "stray"}},
         false,
         {{db + "-journal", "stray"}, {second, "old"}}},
        {"a journal left alone",
         {{db + "-wal", "old wal"}},
         {{db, "new"}},
         false,
         {{db, "new"}, {second + "-wal", "old wal"}}},
        {"stopped after its journal",
         {{db, "old"}, {db + "-wal", "old wal"}},
         {},
         true,
         {{db, "old"}, {db + "-wal", "old wal"}}},
        {"stopped after its journal left, before its main file",
         {{db, "old"}},
         {{db, "old"}, {db + "-wal", "old wal"}},
         false,
         {{db, "old"}, {db + "-wal", "old wal"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome each;
        const fs::path from =
            TempHome::makeDataFolder(each.pluginFolder() / "Wendelgram.data") / "PresetDatabase";
        const fs::path to = each.userContent() / "PresetDatabase";
        for (const auto& [name, text] : c.oldFiles)
            put(from / name, text);
        for (const auto& [name, text] : c.newFiles)
            put(to / name, text);
        fs::create_directories(to);
        if (c.linkWalFirst) {
            ASSERT_EQ(::link((from / (db + "-wal")).c_str(), (to / (db + "-wal")).c_str()), 0);
        }
        EXPECT_EQ(find(AM_FolderType::kPresetDatabase), to);
        std::vector<std::string> names;
        for (const auto& [name, text] : c.expected) {
            EXPECT_EQ(textOf(to / name), text) << name;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(entryNames(to), names);
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(AM_DataFolder::takeUserNotice(), "");
    }
}

// An older UserPresets that is a symbolic link (presets kept on another disk) is carried as a link to the
// same folder, so its presets stay in the library; where the new layout has the folder already, the link
// stays and the notice names it. A relative link inside a carried folder still leads where it did.
TEST_F(CarryOver, LinksLeadWhereTheyDidOrAreNamed) {
    makeOld();
    TempFolder elsewhere("presets-disk");
    put(elsewhere.path / "Wendelgram/Far.h2p", "far");
    put(elsewhere.path / "Shared/Kit.h2p", "kit");
    fs::create_directory_symlink(fs::relative(elsewhere.path, old()), old() / "UserPresets");
    put(old() / "Support/Skins/Own.txt", "own skin");
    fs::create_directory_symlink("../../../presets-link", old() / "Support/Skins/Up");
    fs::create_directory_symlink(elsewhere.path / "Shared", home.pluginFolder() / "presets-link");
    fs::create_symlink("Own.txt", old() / "Support/Skins/Alias.txt");

    const auto presets = find(AM_FolderType::kPresets);
    ASSERT_TRUE(presets);
    EXPECT_EQ(textOf(*presets / "Far.h2p"), "far");
    EXPECT_TRUE(fs::is_symlink(user() / "UserPresets"));
    EXPECT_EQ(textOf(user() / "Support/Skins/Up/Kit.h2p"), "kit");
    EXPECT_EQ(textOf(user() / "Support/Skins/Alias.txt"), "own skin");
    EXPECT_EQ(AM_DataFolder::takeUserNotice(), "");

    TempHome second;
    const fs::path data = TempHome::makeDataFolder(second.pluginFolder() / "Wendelgram.data");
    fs::create_directory_symlink(elsewhere.path, data / "UserPresets");
    put(second.userContent() / "UserPresets/Wendelgram/Mine.h2p", "mine");
    EXPECT_TRUE(find(AM_FolderType::kPresets));
    EXPECT_TRUE(fs::is_symlink(data / "UserPresets"));
    const std::string notice = AM_DataFolder::takeUserNotice();
    EXPECT_NE(notice.find((data / "UserPresets").string()), std::string::npos) << notice;
    EXPECT_NE(notice.find(elsewhere.path.string()), std::string::npos) << notice;
}

// A copy killed before its rename left its temporary file in the new folder; the carry-over that goes on
// removes it (its writer has ended) and leaves only whole files.
TEST_F(CarryOver, TemporariesOfAKilledCarryOverAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string ended = std::to_string(child);
    makeOld();
    put(old() / kOldDatabase, "old database");
    put(old() / "Support/com.zivo.Wendelgram.Preferences.txt", "prefs");
    const std::string dbTemporary = ".Wendelgram_Presets.presetsdb.wendelgram-" + ended + "-abcdef.tmp";
    const std::string prefsTemporary =
        ".com.zivo.Wendelgram.Preferences.txt.wendelgram-" + ended + "-abcdef.tmp";
    put(user() / "PresetDatabase" / dbTemporary, "old da");
    put(user() / "Support" / prefsTemporary, "pr");

    EXPECT_TRUE(find(AM_FolderType::kPresetDatabase));
    EXPECT_EQ(entryNames(user() / "PresetDatabase"),
              (std::vector<std::string>{"Wendelgram_Presets.presetsdb"}));
    EXPECT_EQ(entryNames(user() / "Support"),
              (std::vector<std::string>{"com.zivo.Wendelgram.Preferences.txt"}));
}

// Where $XDG_DATA_HOME cannot hold the user content folder, the user's folders are used where the older
// layout kept them, and the user is told why.
TEST_F(CarryOver, AnUnusableDataHomeFallsBackToTheOlderLayout) {
    makeOld();
    put(old() / "Support/com.zivo.Wendelgram.Preferences.txt", "prefs");
    put(old() / "UserPresets/Wendelgram/Own.h2p", "own");
    fs::remove_all(home.path() / ".local/share");
    put(home.path() / ".local/share", "not a folder");

    EXPECT_EQ(find(AM_FolderType::kSupport), old() / "Support");
    EXPECT_EQ(find(AM_FolderType::kPresets), old() / "UserPresets/Wendelgram");
    EXPECT_EQ(textOf(old() / "Support/com.zivo.Wendelgram.Preferences.txt"), "prefs");
    const std::string notice = AM_DataFolder::takeUserNotice();
    EXPECT_NE(notice.find(old().string()), std::string::npos) << notice;
    EXPECT_NE(notice.find("cannot be created or written"), std::string::npos) << notice;
}

// Preferences and MIDI assignments of the older places (inside the VST3 bundle, ~/.vst/Wendelgram.data)
// and of the new one, in every combination and both orders of carrying: merged into one file each, by
// preference and by controller, never set aside as "… (2)"; where places disagree, the place whose file
// was changed last wins, and the notice says so.
TEST_F(CarryOver, SettingsOfEveryPlaceAreMergedAndTheNewestWins) {
    const char* const places[] = {"new", "vst3", "vst2"};
    const std::string prefsName = "com.zivo.Wendelgram.Preferences.txt";
    const std::string midiName = "com.zivo.Wendelgram.midiassign.txt";
    const auto prefsOf = [](const std::string& place) {
        return "V_PROPERTY name='Author' id='0' value='" + place + "'\n" +
               "V_PROPERTY name='Preference' id='1' value='AllViews:DefaultSkin:" + place + "'\n" +
               "V_PROPERTY name='Preference' id='2' value='" + place + ":Own:yes'\n";
    };
    const auto ownController = [](int place) { return "1:" + std::to_string(20 + place) + "="; };
    const auto midiOf = [&](int place) {
        return "// Global MidiCC Map\n\n\n1:74=Delay:Mix, normal, 0, Continuous7bit, No //" +
               std::string(places[place]) + "\n" + ownController(place) +
               "Delay:Feedback, normal, 0, Continuous7bit, No\n";
    };
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (int present = 1; present < 8; ++present) {
        for (const bool newestIsNew : {false, true}) {
            for (const bool vst2First : {false, true}) {
                SCOPED_TRACE("places " + std::to_string(present) +
                             (newestIsNew ? ", new newest" : ", vst2 newest") +
                             (vst2First ? ", VST 2.4 first" : ", VST3 first"));
                TempHome each;
                const fs::path folders[] = {each.userContent(),
                                            TempHome::makeDataFolder(each.pluginFolder() / "Wendelgram.data"),
                                            TempHome::makeDataFolder(each.path() / ".vst/Wendelgram.data")};
                put(each.path() / ".vst/Wendelgram.so", "library");
                int newest = -1;
                for (int place = 0; place < 3; ++place) {
                    if ((present & (1 << place)) == 0) continue;
                    const auto age = std::chrono::hours(newestIsNew ? 1 + place : 3 - place);
                    for (const auto& [name, text] :
                         {std::pair{prefsName, prefsOf(places[place])}, std::pair{midiName, midiOf(place)}}) {
                        put(folders[place] / "Support" / name, text);
                        fs::last_write_time(folders[place] / "Support" / name,
                                            fs::file_time_type::clock::now() - age);
                    }
                    if (newest < 0 || (newestIsNew ? place < newest : place > newest)) newest = place;
                }
                const fs::path libraries[] = {each.pluginFolder() / "Wendelgram.so",
                                              each.path() / ".vst/Wendelgram.so"};
                for (const fs::path& library : vst2First ? std::vector{libraries[1], libraries[0]}
                                                         : std::vector{libraries[0], libraries[1]}) {
                    platform::setModulePathOverride(library);
                    EXPECT_EQ(find(AM_FolderType::kSupport), each.userContent() / "Support");
                }
                // Each older file that was merged is kept beside the merged one.
                const int merges = (present & 1) + ((present >> 1) & 1) + ((present >> 2) & 1) - 1;
                std::vector<std::string> kept{prefsName, midiName};
                for (int n = 1; n <= merges; ++n)
                    for (const std::string& name : {prefsName, midiName})
                        kept.push_back(name + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".merged");
                std::sort(kept.begin(), kept.end());
                EXPECT_EQ(entryNames(each.userContent() / "Support"), kept);
                const std::string prefs = textOf(each.userContent() / "Support" / prefsName);
                const std::string midi = textOf(each.userContent() / "Support" / midiName);
                EXPECT_EQ(count(prefs, "DefaultSkin:"), 1) << prefs;
                EXPECT_EQ(count(prefs, "DefaultSkin:" + std::string(places[newest]) + "'"), 1) << prefs;
                EXPECT_EQ(count(prefs, "name='Author' id='0' value='" + std::string(places[newest]) + "'"),
                          1);
                EXPECT_EQ(count(midi, "1:74="), 1) << midi;
                EXPECT_EQ(count(midi, "No //" + std::string(places[newest]) + "\n"), 1) << midi;
                for (int place = 0; place < 3; ++place) {
                    const int expected = (present & (1 << place)) != 0 ? 1 : 0;
                    EXPECT_EQ(count(prefs, std::string(places[place]) + ":Own:yes"), expected) << prefs;
                    EXPECT_EQ(count(midi, ownController(place)), expected) << midi;
                }
                EXPECT_FALSE(fs::exists(folders[1] / "Support"));
                EXPECT_FALSE(fs::exists(folders[2] / "Support"));
                EXPECT_EQ(AM_DataFolder::takeUserNotice().find("changed last") != std::string::npos,
                          merges > 0);
            }
        }
    }
}

// Carry-overs killed (SIGKILL, a real child process) at spread moments, each going on with what the last
// one left, across volumes (copies with temporaries) and on one (renames): after every kill each file is
// whole in the older or the new place, and once a carry-over ends, everything is in the new place once,
// the database beside its own journal, with no temporary file left.
TEST_F(CarryOver, KilledCarryOversLoseNothingAndLeaveNoTemporaries) {
    for (const bool acrossVolumes : {false, true}) {
        SCOPED_TRACE(acrossVolumes ? "across volumes" : "on one volume");
        TempHome each;
        SmallVolume volume(each.path() / ".local/share", "size=64m");
        if (acrossVolumes && !volume.mounted) GTEST_SKIP() << "mounting a file system needs the superuser";
        if (!acrossVolumes && volume.mounted) ::umount2((each.path() / ".local/share").c_str(), MNT_DETACH);
        const fs::path data = TempHome::makeDataFolder(each.pluginFolder() / "Wendelgram.data");
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < 150; ++i)
            files.emplace_back("UserPresets/Wendelgram/Bank " + std::to_string(i % 7) + "/P" +
                                   std::to_string(i) + ".h2p",
                               std::string(1000 + i * 50, static_cast<char>('a' + i % 26)));
        files.emplace_back("PresetDatabase/Wendelgram_Presets.presetsdb", std::string(300000, 'd'));
        files.emplace_back("PresetDatabase/Wendelgram_Presets.presetsdb-wal", std::string(200000, 'w'));
        files.emplace_back("Support/com.zivo.Wendelgram.Preferences.txt",
                           "V_PROPERTY name='Author' id='0' value='me'\n");
        for (const auto& [path, text] : files)
            put(data / path, text);
        const auto lost = [&] {
            std::vector<std::string> missing;
            for (const auto& [path, text] : files)
                if (textOf(data / path) != text && textOf(each.userContent() / path) != text)
                    missing.push_back(path);
            return missing;
        };
        for (int delay = 0; delay < 40; ++delay) {
            const pid_t child = ::fork();
            if (child == 0) {
                AM_DataFolder::carryOverUserContent(data, each.userContent());
                ::_exit(0);
            }
            ::usleep(static_cast<useconds_t>(delay * 150));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ASSERT_EQ(lost(), std::vector<std::string>{}) << "after a kill at " << delay * 150 << " us";
        }
        // The last child may have been killed as well, as late as while it noted the carry-over as done:
        // the next lookup ends it.
        AM_DataFolder::carryOverUserContent(data, each.userContent());
        EXPECT_EQ(find(AM_FolderType::kPresets), each.userContent() / "UserPresets/Wendelgram");
        for (const auto& [path, text] : files)
            EXPECT_EQ(textOf(each.userContent() / path), text) << path;
        EXPECT_FALSE(fs::exists(data / "UserPresets"));
        EXPECT_FALSE(fs::exists(data / "PresetDatabase"));
        std::vector<std::string> temporaries;
        for (const auto& entry : fs::recursive_directory_iterator(each.userContent()))
            if (entry.path().filename().string().ends_with(".tmp"))
                temporaries.push_back(entry.path().string());
        EXPECT_EQ(temporaries, std::vector<std::string>{});
        EXPECT_EQ(
            entryNames(each.userContent() / "PresetDatabase"),
            (std::vector<std::string>{"Wendelgram_Presets.presetsdb", "Wendelgram_Presets.presetsdb-wal"}));
    }
}

namespace {

double secondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// A lock file that cannot be used (a folder, a link, dangling or not, a FIFO in its place) is never waited
// on, followed or created through: the lookup answers the older place, where the user's folders still are,
// and the user is told once what is wrong with which file.
TEST_F(CarryOver, AnUnusableLockLeavesTheFoldersInTheOlderPlaceAndIsNamedOnce) {
    const struct Case {
        const char* name;
        void (*make)(const fs::path& lock, const fs::path& elsewhere);
        const char* cause;
    } cases[] = {
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directories(lock); },
         "not a regular file"},
        {"a dangling link",
         [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere, lock); },
         "a symbolic link"},
        {"a FIFO", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0644); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome each;
        const fs::path data = TempHome::makeDataFolder(each.pluginFolder() / "Wendelgram.data");
        put(data / "Support/Own.txt", "own");
        fs::create_directories(each.userContent());
        const fs::path elsewhere = each.path() / "elsewhere.lock";
        c.make(each.userContent() / ".carry-over.lock", elsewhere);

        std::optional<fs::path> support;
        EXPECT_LT(secondsOf([&] { support = find(AM_FolderType::kSupport); }), 1.0);
        EXPECT_EQ(support, data / "Support");
        EXPECT_EQ(textOf(data / "Support/Own.txt"), "own");
        EXPECT_FALSE(fs::exists(each.userContent() / "Support"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere))) << "nothing created through a link";
        const std::string notice = AM_DataFolder::takeUserNotice();
        EXPECT_NE(notice.find((each.userContent() / ".carry-over.lock").string() +
                              " that guards the move "
                              "cannot be used (" +
                              c.cause + ")"),
                  std::string::npos)
            << notice;
        EXPECT_EQ(notice.find("another process"), std::string::npos) << notice;

        EXPECT_EQ(find(AM_FolderType::kSupport), data / "Support");
        EXPECT_EQ(AM_DataFolder::takeUserNotice(), "") << "named once";
    }
}

// A marker that cannot be written (a folder holds its name) is told once, and the carry-over does not run
// again in this process: what appears in the older folder afterwards stays there.
TEST_F(CarryOver, AnUnwritableMarkerIsToldOnceAndTheCarryOverIsNotRepeated) {
    makeOld();
    put(old() / "Support/First.txt", "first");
    fs::create_directories(user() / ".carried-over");
    LogCapture log;

    EXPECT_EQ(find(AM_FolderType::kSupport), user() / "Support");
    EXPECT_EQ(textOf(user() / "Support/First.txt"), "first");
    const std::string notice = AM_DataFolder::takeUserNotice();
    EXPECT_NE(notice.find("could not be noted"), std::string::npos) << notice;

    put(old() / "Support/Later.txt", "later");
    log.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(find(AM_FolderType::kSupport), user() / "Support");
        EXPECT_TRUE(find(AM_FolderType::kPresets));
    }
    EXPECT_EQ(textOf(old() / "Support/Later.txt"), "later");
    EXPECT_FALSE(fs::exists(user() / "Support/Later.txt"));
    EXPECT_EQ(AM_DataFolder::takeUserNotice(), "") << "told once";
    EXPECT_EQ(log.text(), "") << "no second walk";
}

// An entry left behind for a passing cause (no room on the new volume) is named with the older place and
// that it is tried again; the next start (a process of its own here) carries it once there is room, and
// notes the folder as carried then.
TEST_F(CarryOver, AnEntryLeftBehindForAPassingCauseIsCarriedAtTheNextStart) {
    SmallVolume disk(home.path() / ".local/share", "size=1m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a small file system needs the superuser";
    makeOld();
    put(old() / "Support/Big.bin", std::string(2 * 1024 * 1024, 'b'));
    put(old() / "Support/Small.txt", "small");
    put(old() / "Support/Themes/Own.txt", "own skin");
    put(user() / "Support/Themes", "a file in the way");
    const fs::path firstNotice = home.path() / "first-notice.txt";

    const pid_t firstStart = ::fork();
    if (firstStart == 0) {
        find(AM_FolderType::kSupport);
        find(AM_FolderType::kSupport);
        std::ofstream(firstNotice) << AM_DataFolder::takeUserNotice();
        ::_exit(0);
    }
    ASSERT_GT(firstStart, 0);
    ::waitpid(firstStart, nullptr, 0);
    EXPECT_EQ(textOf(user() / "Support/Small.txt"), "small");
    EXPECT_TRUE(fs::exists(old() / "Support/Big.bin"));
    const std::string notice = textOf(firstNotice);
    EXPECT_NE(notice.find("stay in " + old().string()), std::string::npos) << notice;
    EXPECT_NE(notice.find((old() / "Support/Big.bin").string()), std::string::npos) << notice;
    EXPECT_NE(notice.find("tried again at the next start"), std::string::npos) << notice;

    ASSERT_EQ(::mount("tmpfs", (home.path() / ".local/share").c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0);
    EXPECT_EQ(find(AM_FolderType::kSupport), user() / "Support");
    EXPECT_EQ(fs::file_size(user() / "Support/Big.bin"), 2u * 1024 * 1024);
    EXPECT_FALSE(fs::exists(old() / "Support/Big.bin"));
    EXPECT_EQ(textOf(old() / "Support/Themes/Own.txt"), "own skin") << "a lasting cause: left as it is";
    const std::string second = AM_DataFolder::takeUserNotice();
    EXPECT_NE(second.find((old() / "Support/Themes").string()), std::string::npos) << second;
    EXPECT_EQ(second.find("tried again"), std::string::npos) << second;

    const pid_t thirdStart = ::fork();
    if (thirdStart == 0) {
        LogCapture log;
        find(AM_FolderType::kSupport);
        ::_exit(log.text().empty() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(thirdStart, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "carried: no walk at a later start";
}
