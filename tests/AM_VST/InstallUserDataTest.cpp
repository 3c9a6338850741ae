// The Makefile's install and uninstall recipes, run into a temporary home over this build (the build itself
// counts as done), as a user runs them again and again: what the user made (own presets, the preset
// database with the favourites, MIDI assignments, preferences) survives every install and uninstall, and
// what an older version kept inside the installed data folders reaches the user content folder, which both
// formats share; the tags and marks given to factory presets survive both formats and every reinstall.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AM_Files/folders/AM_DataFolder.h"
#include "platform/posix/ModulePath.h"
#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/ScanPatience.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuiltLibrary(WENDELGRAM_VST2_PLUGIN);
// The checkout, from its data folder; the build folder, from the library in its vst/ folder.
const fs::path kCheckout = fs::path(WENDELGRAM_SOURCE_DATA_FOLDER).parent_path().parent_path();
const fs::path kBuild = kBuiltLibrary.parent_path().parent_path();

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

intptr_t versionOnlyHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// What the user made, named as below a data folder, with its content.
struct UserFile {
    const char* path;
    std::string content;
};

const std::vector<UserFile> kUserFiles = {
    {"Support/com.zivo.Wendelgram.Preferences.txt", "[AllViews]\nDefaultUISize=2\n"},
    {"Support/com.zivo.Wendelgram.midiassign.txt", "1:74=Delay:Mix, normal, 0, Continuous7bit, No\n"},
    {"PresetDatabase/Wendelgram_Presets.presetsdb", "SQLite format 3" + std::string(4096, 'f')},
    {"UserPresets/Wendelgram/Mine/Own Echo.h2p", "#AM=Wendelgram\n#cm=main\nown\n"},
};

class InstallUserData : public ::testing::Test {
protected:
    // Runs the Makefile's `targets` into the home and answers what it printed; fails the test when make
    // does.
    std::string make(const std::vector<std::string>& targets) {
        std::vector<std::string> args{"--no-print-directory", "-s", "-C", kCheckout.string(), "-o", "build"};
        args.insert(args.end(), targets.begin(), targets.end());
        args.insert(args.end(), {"BUILD_RELEASE=" + kBuild.string(), "HOME=" + home.path().string()});
        const ProgramRun run = runProgram("/usr/bin/make", args);
        EXPECT_EQ(run.status, 0) << "make failed:\n" << run.out << run.err;
        return run.out;
    }
    fs::path vst2Library() const { return home.path() / ".vst/Wendelgram.so"; }
    fs::path vst2Data() const { return home.path() / ".vst/Wendelgram.data"; }
    fs::path vst3Library() const {
        return home.path() / ".vst3/Wendelgram.vst3/Contents/x86_64-linux/Wendelgram.so";
    }
    fs::path vst3Data() const { return vst3Library().parent_path() / "Wendelgram.data"; }

    // The user content folder where the installed library at `library` keeps `relative`.
    static fs::path keptBy(const fs::path& library, const fs::path& relative) {
        platform::setModulePathOverride(library);
        const fs::path top = *relative.begin();
        const int32_t type = top == "Support"          ? AM_FolderType::kSupport
                             : top == "PresetDatabase" ? AM_FolderType::kPresetDatabase
                                                       : AM_FolderType::kPresets;
        const auto folder = SFindDirectory(type, 0, "zivo", "Wendelgram", "", AM_LookupMode::kCreate);
        return folder ? *folder / fs::path(relative).lexically_relative(
                                      type == AM_FolderType::kPresets ? "UserPresets/Wendelgram" : top)
                      : fs::path();
    }

    void expectUserFilesKept(const char* when) {
        SCOPED_TRACE(when);
        for (const UserFile& file : kUserFiles) {
            SCOPED_TRACE(file.path);
            EXPECT_EQ(readFile(home.userContent() / file.path), file.content);
        }
    }

    // The shared preset library of the installed formats.
    fs::path databaseFile() const {
        return home.userContent() / "PresetDatabase/Wendelgram_Presets.presetsdb";
    }

    // The library as the format installed with the data folder `data` opens it, its start scan ended.
    std::shared_ptr<AM_Presets::Database> open(const fs::path& data) {
        fs::create_directories(databaseFile().parent_path());
        auto database = AM_Presets::Database::create(databaseFile());
        database->getImpl().addRootFolder("\\Factory", data / "FactoryPresets/Wendelgram");
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        EXPECT_TRUE(impl.open(data / "Data/Wendelgram_Presets.tags", data / "Data/Wendelgram.nksmap", {}));
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (impl.isScanRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        impl.abortScan(); // joins the ended scan
        return database;
    }

    // The tags and marks of the factory preset `name`, by name in the catalogue's order.
    std::string tagsOf(const fs::path& data, const std::string& name) const {
        return sqliteDump(
            databaseFile(),
            "ATTACH '" + (data / "Data/Wendelgram_Presets.tagsdb").string() +
                "' AS t; SELECT group_concat(name, ',') FROM (SELECT t.tags.name FROM tagMap "
                "JOIN presets USING (presetID) JOIN t.tags USING (tagID) WHERE presets.name = '" +
                name + "' ORDER BY tagID);");
    }

    TempHome home;
};

TEST_F(InstallUserData, InstallsAndUninstallsNeverTouchWhatTheUserMade) {
    make({"install"});
    ASSERT_TRUE(fs::is_regular_file(vst2Library()));
    ASSERT_TRUE(fs::is_regular_file(vst3Library()));
    // Both formats keep the user's files in the one user content folder.
    for (const UserFile& file : kUserFiles) {
        EXPECT_EQ(keptBy(vst3Library(), file.path), home.userContent() / file.path);
        EXPECT_EQ(keptBy(vst2Library(), file.path), home.userContent() / file.path);
        writeFile(home.userContent() / file.path, file.content);
    }
    make({"install"});
    expectUserFilesKept("a second install");
    make({"install-vst3"});
    expectUserFilesKept("the VST3 install again");
    make({"uninstall"});
    EXPECT_FALSE(fs::exists(vst2Library()));
    EXPECT_FALSE(fs::exists(home.path() / ".vst3/Wendelgram.vst3")) << "nothing of the bundle is left";
    EXPECT_FALSE(fs::exists(vst2Data())) << "nothing of the data folder is left";
    expectUserFilesKept("an uninstall");
    make({"install"});
    expectUserFilesKept("an install after the uninstall");
}

// The plug-in builds a tag database from each shipped tag list inside the data folder it uses (and a build
// cut short leaves its temporary file there): an uninstall removes those with the shipped files, so no
// bundle skeleton is left for a host to meet; what the user keeps in an older data folder and the plug-in
// has not carried out yet goes to the user content folder first, and the uninstall names it.
TEST_F(InstallUserData, AnUninstallRemovesWhatThePluginMadeInTheDataFoldersButNotTheUsersFiles) {
    make({"install"});
    for (const fs::path& data : {vst2Data(), vst3Data()}) {
        writeFile(data / "Data/Wendelgram_Presets.tagsdb", "SQLite format 3" + std::string(4096, 't'));
        writeFile(data / "Data/Wendelgram_Presets.tagsdb-journal", "journal");
        writeFile(data / "Data/.Wendelgram_Presets.tagsdb.wendelgram-4242-abcdef.tmp", "cut short");
    }
    writeFile(vst2Data() / "UserPresets/Wendelgram/Not Carried.h2p", "#AM=Wendelgram\nmine\n");
    const std::string said = make({"uninstall"});
    EXPECT_FALSE(fs::exists(home.path() / ".vst3/Wendelgram.vst3")) << "nothing of the bundle is left";
    EXPECT_FALSE(fs::exists(vst2Data())) << "nothing of the data folder is left";
    EXPECT_EQ(readFile(home.userContent() / "UserPresets/Wendelgram/Not Carried.h2p"),
              "#AM=Wendelgram\nmine\n");
    EXPECT_NE(said.find("UserPresets/Wendelgram/Not Carried.h2p"), std::string::npos) << said;
}

// An update installs over an older version's data folders, which may hold what that version shipped and
// this one does not (stickers), what the plug-in derived there (the MIDI bank cache) and a preset the older
// version let the user save or rename into its factory folder. The uninstall after it leaves nothing of
// ours in either format's folder, and the user's presets reach "User" under their names, each named in
// what the uninstall says.
TEST_F(InstallUserData, AnUninstallAfterAnUpdateLeavesNothingOfOursAndMovesTheUsersFilesIntoUser) {
    make({"install"});
    const fs::path older[] = {"Images/Stickers/Sticker Background Ani/01_Paper.png",
                              "Images/Stickers/Sticker Background Ani/03_Rose.png", "Images/Header.png",
                              "Presets/Wendelgram/MIDI Programs/Midi.Bank.Cache.txt"};
    for (const fs::path& data : {vst2Data(), vst3Data()}) {
        for (const fs::path& file : older)
            writeFile(data / file, "of an older version");
        writeFile(data / "FactoryPresets/Wendelgram/Stereo/Wow Renamed.h2p",
                  "#AM=Wendelgram\n" + data.parent_path().filename().string() + "\n");
    }
    make({"install"});
    const std::string said = make({"uninstall"});
    EXPECT_FALSE(fs::exists(home.path() / ".vst3/Wendelgram.vst3")) << said;
    EXPECT_FALSE(fs::exists(vst2Data())) << said;
    EXPECT_FALSE(fs::exists(vst2Library()));
    const fs::path user = home.userContent() / "UserPresets/Wendelgram/Stereo";
    EXPECT_EQ(readFile(user / "Wow Renamed.h2p"), "#AM=Wendelgram\n.vst\n") << "the VST 2.4 folder's, first";
    EXPECT_EQ(readFile(user / "Wow Renamed (2).h2p"), "#AM=Wendelgram\nx86_64-linux\n");
    for (const char* named : {"Wow Renamed.h2p", "Wow Renamed (2).h2p"})
        EXPECT_NE(said.find(named), std::string::npos) << said;
    std::vector<fs::path> moved;
    for (const auto& entry : fs::recursive_directory_iterator(home.userContent()))
        if (entry.is_regular_file()) moved.push_back(entry.path().lexically_relative(home.userContent()));
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<fs::path>{"UserPresets/Wendelgram/Stereo/Wow Renamed (2).h2p",
                                            "UserPresets/Wendelgram/Stereo/Wow Renamed.h2p"}))
        << "no file of ours among the user's";
}

// An older version kept the user's files inside each format's data folder. Installing over it keeps them
// there, and the installed plug-in moves them to the shared user content folder when it first looks for
// them: the VST 2.4 library when the host opens it (its MIDI assignments and preferences), the lookups of
// the editor's library for the rest.
TEST_F(InstallUserData, AnOlderInstallsFilesInsideTheDataFoldersAreCarriedOver) {
    make({"install"});
    for (const UserFile& file : kUserFiles)
        writeFile(vst3Data() / file.path, file.content);
    // The VST 2.4 user's assignments, changed before the VST3 user's: its controller 74 on Mix gives way to
    // the VST3 user's, its controller 74 on Feedback (another parameter of the same controller) and its
    // controller 75 join.
    const std::string vst2Assigns = "1:74=Delay:Mix, normal, 0, Continuous7bit, Yes\n"
                                    "1:74=Delay:Feedback, normal, 0, Continuous7bit, No\n"
                                    "1:75=Delay:Mix, normal, 0, Continuous7bit, No\n";
    writeFile(vst2Data() / "Support/com.zivo.Wendelgram.midiassign.txt", vst2Assigns);
    fs::last_write_time(vst2Data() / "Support/com.zivo.Wendelgram.midiassign.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    writeFile(vst2Data() / "UserPresets/Wendelgram/Mine/Own Echo.h2p", "#AM=Wendelgram\n#cm=main\nown\n");
    writeFile(vst2Data() / "UserPresets/Wendelgram/From VST2.h2p", "#AM=Wendelgram\n#cm=main\nvst2\n");
    make({"install"});
    make({"install-vst3"});
    for (const UserFile& file : kUserFiles)
        EXPECT_EQ(readFile(vst3Data() / file.path), file.content) << "an install keeps " << file.path;

    {
        platform::SharedLibrary library(vst2Library().c_str());
        ASSERT_TRUE(library.isLoaded());
        using PluginMain = AEffect* (*)(VstHostCallback);
        AEffect* effect =
            reinterpret_cast<PluginMain>(library.symbol("VSTPluginMain"))(&versionOnlyHostCallback);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_FALSE(fs::exists(vst2Data() / "Support")) << "moved out by the VST 2.4 library";
    EXPECT_EQ(readFile(home.userContent() / "Support/com.zivo.Wendelgram.midiassign.txt"), vst2Assigns);

    for (const UserFile& file : kUserFiles) {
        EXPECT_EQ(keptBy(vst2Library(), file.path), home.userContent() / file.path);
        EXPECT_EQ(keptBy(vst3Library(), file.path), home.userContent() / file.path);
    }
    EXPECT_EQ(
        readFile(home.userContent() / "Support/com.zivo.Wendelgram.midiassign.txt"),
        "1:74=Delay:Mix, normal, 0, Continuous7bit, No\n1:74=Delay:Feedback, normal, 0, Continuous7bit, "
        "No\n1:75=Delay:Mix, normal, 0, Continuous7bit, No\n")
        << "merged by controller, parameter and page, the file changed last winning";
    EXPECT_FALSE(fs::exists(home.userContent() / "Support/com.zivo.Wendelgram.midiassign (2).txt"));
    writeFile(home.userContent() / "Support/com.zivo.Wendelgram.midiassign.txt",
              "1:74=Delay:Mix, normal, 0, Continuous7bit, No\n");
    expectUserFilesKept("carried over");
    EXPECT_EQ(readFile(home.userContent() / "UserPresets/Wendelgram/From VST2.h2p"),
              "#AM=Wendelgram\n#cm=main\nvst2\n");
    for (const char* moved : {"Support", "PresetDatabase", "UserPresets"}) {
        EXPECT_FALSE(fs::exists(vst3Data() / moved)) << moved;
        EXPECT_FALSE(fs::exists(vst2Data() / moved)) << moved;
    }
    make({"install"});
    expectUserFilesKept("an install after the move");
}

// The shared preset library opened as each installed format opens it (its own copy of the tag list and of
// the factory presets): the tags and marks a producer gives factory presets stay on their rows whichever
// format opens the library next, and after the install runs again and writes every factory file anew.
TEST_F(InstallUserData, TagsAndMarksGivenToFactoryPresetsSurviveTheOtherFormatAndAReinstall) {
    make({"install"});
    const std::string tagged = "Ping Pong Dotted";
    std::string expected;
    {
        auto database = open(vst3Data());
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        const auto id = impl.presetRows().getPresetID(vst3Data() / "FactoryPresets/Wendelgram/Stereo" /
                                                      (tagged + ".h2p"));
        ASSERT_TRUE(id);
        const std::string before = tagsOf(vst3Data(), tagged);
        ASSERT_EQ(before.find("Keys"), std::string::npos) << before;
        const auto keys = std::stoll(sqliteDump(vst3Data() / "Data/Wendelgram_Presets.tagsdb",
                                                "SELECT tagID FROM tags WHERE name = 'Keys';"));
        ASSERT_TRUE(impl.presetRows().addTag(*id, keys));
        database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), *id, 1);
        expected = tagsOf(vst3Data(), tagged);
        ASSERT_NE(expected.find("Keys"), std::string::npos) << expected;
        ASSERT_NE(expected.find("Favourite 1"), std::string::npos) << expected;
    }
    const auto expectKept = [&](const fs::path& data, const char* when) {
        SCOPED_TRACE(when);
        LogCapture log;
        auto database = open(data);
        EXPECT_EQ(tagsOf(data, tagged), expected);
        EXPECT_EQ(log.text().find("out of sync"), std::string::npos) << log.text();
        EXPECT_EQ(database->getImpl().takeDroppedTagsNotice(), "");
    };
    expectKept(vst2Data(), "the VST 2.4 plug-in opens the library");
    expectKept(vst3Data(), "the VST3 plug-in opens it again");
    // Every factory file and tag list written anew, a second later than before.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    make({"install"});
    expectKept(vst3Data(), "the VST3 plug-in after a reinstall");
    expectKept(vst2Data(), "the VST 2.4 plug-in after a reinstall");
}

} // namespace
