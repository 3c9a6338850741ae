// The editors of one product share an instance record and its preferences, which the last one to close
// writes; the registry goes with the last view manager.
#include "AM_View/man/AM_ViewInstanceRecord.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

// A file-level variable, because the folder lookup takes a plain function pointer and a function
// without captures has nowhere else to find the test's folder. Empty except while a SupportFolder
// is alive.
std::filesystem::path supportPath;

// Ignores which folder is asked for and gives the same one to every request, so a lookup made
// while it is installed cannot reach the real user's folders.
std::optional<std::filesystem::path> testFolders(int32_t, int32_t, const ProcessDescription*, int32_t) {
    return supportPath;
}

// A Support folder of the test's own for the preferences file.
struct SupportFolder {
    SupportFolder() : folder("viewman-prefs") {
        // The path is set before the lookup is installed, so no request through it can see an
        // empty path.
        supportPath = folder.path;
        AM_FolderLookup::install(&testFolders, nullptr);
    }
    // The body runs before the member folder is destroyed, so the lookup is taken out while the
    // directory it points to still exists.
    ~SupportFolder() {
        AM_FolderLookup::install(nullptr, nullptr);
        supportPath.clear();
    }
    std::filesystem::path file() const { return folder / "com.zivo.AM_Plugin.Preferences.txt"; }
    // Yields an empty string when the file is missing, since nothing can be inserted from a stream
    // that failed to open; the searches for written lines then fail instead of the read.
    std::string read() const {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder folder;
};

} // namespace

TEST(ViewManInstanceRecord, EditorsShareItAndTheLastToCloseWritesThePreferences) {
    SupportFolder support;
    // The file has to stand before the first editor is made, because the shared record takes its
    // preferences from it.
    support.folder.write("com.zivo.AM_Plugin.Preferences.txt",
                         "V_PROPERTY name='Preference' id='0' value='AllViews:Graphics Gamma:bright'\n");
    auto rig = std::make_unique<ViewManRig>();
    // Uses the rig's bridge, so it must close before the rig does. Being declared after the rig,
    // it is also destroyed first when an assertion ends the test early.
    auto second = std::make_unique<AM_AGG_ViewMan>(&rig->bridge);
    AM_ViewInstanceRecord* record = rig->viewMan->getInstanceRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(second->getInstanceRecord(), record);
    EXPECT_EQ(record->getReferenceCount(), 2);
    EXPECT_EQ(AM_ViewInstanceRecord::getNumRecords(), 1);
    EXPECT_STREQ(second->getPreferenceString("AllViews", "Graphics Gamma", 0), "bright")
        << "read from the file";
    rig->viewMan->addPreferenceGUIInfo("AllViews", "DefaultUISize", "150%", 0, kPreferencePlain, false);
    EXPECT_STREQ(second->getPreferenceString("AllViews", "DefaultUISize", 0), "150%") << "shared";
    // With the file gone, its presence later can only come from a new write, and its absence after
    // the first close shows that nothing was written.
    std::filesystem::remove(support.file());

    {
        LogCapture log;
        second.reset();
        EXPECT_TRUE(log.contains("Records Still existing: 1"));
    }
    EXPECT_FALSE(std::filesystem::exists(support.file())) << "an editor of the product is still open";
    EXPECT_TRUE(AM_View_ControlsRegistrar::exists());

    // Closes the last editor, which drops the record count to 0; the pointer kept in record is not
    // used from here on.
    rig.reset();
    const std::string written = support.read();
    // One value comes from the original file and one was added in memory by the first editor, so
    // the write has to keep both. The value joins view, name and setting with colons.
    EXPECT_NE(written.find("value='AllViews:Graphics Gamma:bright'"), std::string::npos) << written;
    EXPECT_NE(written.find("value='AllViews:DefaultUISize:150%'"), std::string::npos) << written;
    EXPECT_EQ(AM_ViewInstanceRecord::getNumRecords(), 0);
    EXPECT_FALSE(AM_View_ControlsRegistrar::exists());

    // The next editor builds everything again, with what the file holds now.
    ViewManRig again;
    EXPECT_EQ(again.viewMan->getInstanceRecord()->getReferenceCount(), 1);
    EXPECT_STREQ(again.viewMan->getPreferenceString("AllViews", "DefaultUISize", 0), "150%");
    EXPECT_TRUE(AM_View_ControlsRegistrar::exists());
}

TEST(ViewManInstanceRecord, AnEditorWithoutAnEngineHasNone) {
    AM_ViewMan viewMan(nullptr);
    EXPECT_EQ(viewMan.getInstanceRecord(), nullptr);
}

TEST(ViewManPaths, TenPathsByIdEmptyOnesAbsent) {
    AM_ViewMan viewMan(nullptr);
    EXPECT_FALSE(viewMan.getPath(5).has_value());
    // Index 5 is valid, while kNumPaths is the first index past the end and -1 lies before the
    // start; setting either of those is ignored.
    viewMan.setPath(5, "/fonts");
    viewMan.setPath(AM_ViewMan::kNumPaths, "/nowhere");
    viewMan.setPath(-1, "/nowhere");
    EXPECT_EQ(viewMan.getPath(5), std::filesystem::path("/fonts"));
    EXPECT_FALSE(viewMan.getPath(AM_ViewMan::kNumPaths).has_value());
    viewMan.clearPath(5);
    EXPECT_FALSE(viewMan.getPath(5).has_value());
}

TEST(ViewManPaths, FilesOpenAtAPathAndFoldersAreMadeWhenMissing) {
    TempFolder folder("viewman-paths");
    AM_ViewMan viewMan(nullptr);
    {
        LogCapture log;
        EXPECT_EQ(viewMan.openFile(8, false), nullptr);
        EXPECT_TRUE(log.contains("ERROR(AM_ViewMan::openFile): path(8) not defined."));
    }
    viewMan.setPath(8, folder / "menu.txt");
    // The flag chooses between reading (false) and writing (true): only the writing call creates
    // the file.
    EXPECT_EQ(viewMan.openFile(8, false), nullptr) << "a missing file is no file";
    std::FILE* file = viewMan.openFile(8, true);
    ASSERT_NE(file, nullptr);
    std::fputs("INCLUDE filename='x'", file);
    // Closing flushes the text to disk; the reading call below would otherwise find an empty file.
    std::fclose(file);
    file = viewMan.openFile(8, false);
    ASSERT_NE(file, nullptr);
    char text[32] = {};
    EXPECT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(text, "INCLUDE filename='x'");

    {
        LogCapture log;
        // Neither Scripts nor User exists yet, so both levels have to be made, and path 3 is set
        // to the result.
        viewMan.createFolder(folder / "Scripts" / "User", "user scripts", 3);
        EXPECT_TRUE(log.contains("created user scripts folder at"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Scripts" / "User"));
    EXPECT_EQ(viewMan.getPath(3), folder / "Scripts" / "User");
    // menu.txt is a regular file, so no folder can be made below it. Path 3 still holds the folder
    // from the call before, which is how the clearing shows.
    viewMan.createFolder(folder / "menu.txt" / "below a file", "impossible", 3);
    EXPECT_FALSE(viewMan.getPath(3).has_value()) << "a folder that cannot be made clears the path";
}

TEST(ViewManPaths, GraphicGroupsByNameAndIndex) {
    // An unknown name gives 0, the same answer as for "no path", so 0 cannot be told apart from a
    // failed search.
    EXPECT_EQ(AM_ViewMan::getPathIndex("Stickers"), 6);
    EXPECT_EQ(AM_ViewMan::getPathIndex("Stacks"), 8);
    EXPECT_EQ(AM_ViewMan::getPathIndex("stickers"), 0) << "exact names only";
    EXPECT_EQ(AM_ViewMan::getPathIndex("no path"), 0);
    EXPECT_STREQ(AM_ViewMan::getPathName(2), "Controls");
    EXPECT_STREQ(AM_ViewMan::getPathName(9), "no path");
    EXPECT_STREQ(AM_ViewMan::getPathName(-1), "no path");
}
