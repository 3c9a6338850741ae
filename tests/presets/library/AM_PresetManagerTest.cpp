/*
 * Checks how the process-wide manager hands out databases: one shared object for each file, and
 * one in memory when the file cannot be opened. The manager keeps its databases from one test to
 * the next, so each test holds a guard that releases them at its end.
 */
#include "presets/library/AM_PresetManager.h"

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"
#include "support/ScriptedDialogProvider.h"

namespace {

// Releasing in a destructor also covers a test that leaves early through a failed ASSERT.
struct ManagerRelease {
    ~ManagerRelease() { AM_PresetManager::getInstance().releaseDatabases(); }
};

TEST(AM_PresetManager, EveryLibraryOnOneFileSharesOneDatabaseWithTheThreeDomainRoots) {
    ManagerRelease release;
    PresetDatabaseRig rig;
    rig.writePreset("Local/a.h2p", "Bank:\n'Bee'\n");
    rig.writePreset("User/b.h2p", "Bank:\n'Bee'\n");
    rig.writePreset("Factory/Slap/c.h2p", "Bank:\n'Bee'\n");
    // The order is database file, tag list, mapping, then the Local, User and Factory folders.
    const AM_PresetLibraryFolders folders{rig.databaseFile,     rig.tagList,
                                          rig.mapping,          rig.presets / "Local",
                                          rig.presets / "User", rig.presets / "Factory"};
    auto& manager = AM_PresetManager::getInstance();
    auto first = manager.setUpPresetLibrary(folders, {});
    auto second = manager.setUpPresetLibrary(folders, {});
    EXPECT_EQ(first, second);
    // The extra "." makes this a different spelling of the same file, so the lookup cannot rest on
    // comparing the raw path text.
    EXPECT_EQ(manager.openDatabase(rig.folder.path / "." / "Wendelgram_Presets.db"), first);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets ORDER BY name;"),
              "a|\\Local\nb|\\User\nc|\\Factory\\Slap\n");
}

TEST(AM_PresetManager, AFileThatCannotBeOpenedFallsBackToMemoryWithAMessage) {
    ManagerRelease release;
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'Bee'\n");
    ScriptedDialogProvider dialogs;
    LogCapture log;
    // SQLite creates a missing file but not a missing folder, so opening must fail.
    const auto unreachable = rig.folder / "missing-folder" / "Wendelgram_Presets.db";
    const AM_PresetLibraryFolders folders{unreachable,  rig.tagList, rig.mapping,
                                          std::nullopt, rig.presets, std::nullopt};
    auto database = AM_PresetManager::getInstance().setUpPresetLibrary(folders, {});
    ASSERT_TRUE(database);
    EXPECT_TRUE(log.contains("ERROR: Preset Database not accessable at " + unreachable.string() + ", "))
        << log.text();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Preset Database not accessable");
    // rfind from position 0 tests for a prefix; the error text after it is left open.
    EXPECT_EQ(dialogs.boxes[0].text.rfind(
                  "Please fix permission, then restart. path: " + unreachable.string() + ", error: ", 0),
              0u);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    // Asks through the database's own connection, because no file exists for the rig to query.
    EXPECT_EQ(AM_Sqlite::queryInt64(database->getImpl().readConnection(), "SELECT count(*) FROM presets;"),
              1);
}

} // namespace
