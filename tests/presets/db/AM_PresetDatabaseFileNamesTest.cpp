/*
 * Checks that the preset database keeps apart files whose names are easily confused: names
 * differing only in case, and a backslash inside a name against a real folder level. Each test
 * builds its own library on disk, lets the database scan it, then compares SQL output and path
 * lookups with the files. Since every preset's bank text is unique, the bank found in a row tells
 * which file that row was read from. The tests cover the first scan, removal events, and marks
 * carried through a rescan and a favourites file.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"

namespace {

constexpr int kFileNamesFileEvent = 0;
constexpr int kFileNamesFolderEvent = 1;

// Three presets whose names differ only in case, and the folders "a\b" (one name) and "a/b" (two), each
// with a preset of the same name: on this file system, five files.
struct LookAlikeLibrary {
    LookAlikeLibrary() {
        for (const char* name : {"Pad", "pad", "PAD"})
            rig.writePreset(std::string("Case/") + name + ".h2p", std::string("Bank:\n'") + name + "'\n");
        // The C++ literal is the single folder name a\b, while the next line creates folder b
        // inside folder a.
        rig.writePreset("a\\b/X.h2p", "Bank:\n'one folder'\n");
        rig.writePreset("a/b/X.h2p", "Bank:\n'two folders'\n");
        database = rig.make();
        EXPECT_TRUE(rig.open(*database));
        EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
        // Drives the timer by hand until the ready state has been broadcast, giving up after 100
        // ticks so that a failure cannot hang the test.
        for (int tick = 0; tick < 100 && impl().getLastBroadcastState() != AM_Presets::DatabaseState::ready;
             ++tick)
            impl().onTimer();
    }
    AM_Presets::DatabaseImpl& impl() { return database->getImpl(); }
    std::string bankOf(const std::filesystem::path& relative) {
        // A path without a row gives "-", which none of the banks written here equals.
        const auto id = impl().presetRows().getPresetID(rig.presets / relative);
        return id ? database->getImpl().presetRows().getBank(7, *id) : std::string("-");
    }
    std::string banks() { return rig.sqlite("SELECT bank FROM presets ORDER BY bank;"); }

    PresetDatabaseRig rig;
    // Declared after the rig, so this pointer is released before the rig is destroyed.
    std::shared_ptr<AM_Presets::Database> database;
};

TEST(AM_PresetDatabaseFileNames, FilesWhoseNamesDifferOnlyInCaseOrBySlashesKeepARowEach) {
    LookAlikeLibrary library;
    // Stored paths separate folders with a backslash, so a backslash within a name is stored as a
    // slash: a\b/X.h2p gets User\a/b, and a/b/X.h2p gets User\a\b.
    EXPECT_EQ(library.rig.sqlite("SELECT name, path FROM presets ORDER BY path, name;"),
              "PAD|User\\Case\nPad|User\\Case\npad|User\\Case\nX|User\\a/b\nX|User\\a\\b\n");
    const char* files[] = {"Case/Pad.h2p", "Case/pad.h2p", "Case/PAD.h2p", "a\\b/X.h2p", "a/b/X.h2p"};
    const char* banks[] = {"Pad", "pad", "PAD", "one folder", "two folders"};
    for (std::size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(library.bankOf(files[i]), banks[i]) << files[i];
    // The way back must undo the same swap, or the two folders would trade places.
    EXPECT_EQ(library.impl().presetRows().toFileSystemPath("User\\a/b"), library.rig.presets / "a\\b");
    EXPECT_EQ(library.impl().presetRows().toFileSystemPath("User\\a\\b"), library.rig.presets / "a" / "b");
}

TEST(AM_PresetDatabaseFileNames, ARemovalDeletesTheRowOfTheFileRemovedAndNoOther) {
    LookAlikeLibrary library;
    library.impl().fileSystemEvents().beginChanges();
    std::filesystem::remove(library.rig.presets / "Case" / "pad.h2p");
    library.impl().fileSystemEvents().fileRemoved(library.rig.presets / "Case" / "pad.h2p",
                                                  kFileNamesFileEvent);
    std::filesystem::remove_all(library.rig.presets / "a\\b");
    // One event for the folder stands for the preset inside it, which gets no event of its own.
    library.impl().fileSystemEvents().fileRemoved(library.rig.presets / "a\\b", kFileNamesFolderEvent);
    library.impl().fileSystemEvents().endChanges(false);
    EXPECT_EQ(library.banks(), "PAD\nPad\ntwo folders\n");

    library.impl().fileSystemEvents().beginChanges();
    // The remaining preset lies two levels down, so the event for "a" has to reach rows of nested
    // folders too.
    std::filesystem::remove_all(library.rig.presets / "a");
    library.impl().fileSystemEvents().fileRemoved(library.rig.presets / "a", kFileNamesFolderEvent);
    library.impl().fileSystemEvents().endChanges(false);
    EXPECT_EQ(library.banks(), "PAD\nPad\n");
}

TEST(AM_PresetDatabaseFileNames, MarksFollowTheRightFileThroughARescanAndAFavouritesFile) {
    LookAlikeLibrary library;
    // The lookup's result is dereferenced unchecked, so the path must already have a row.
    const auto mark = [&](const char* relative, int index) {
        library.database->getImpl().favouriteMarks().setMark(
            library.database->getImpl().writeConnection(),
            *library.impl().presetRows().getPresetID(library.rig.presets / relative), index);
    };
    mark("Case/pad.h2p", 1);
    mark("a\\b/X.h2p", 2);
    const std::string marked = "SELECT p.bank, m.tagID FROM presets p JOIN tagMap m USING (presetID) WHERE "
                               "m.tagID < 10000 ORDER BY p.bank;";
    EXPECT_EQ(library.rig.sqlite(marked), "one folder|2\npad|1\n");

    ASSERT_TRUE(library.impl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*library.database));
    EXPECT_EQ(library.rig.sqlite(marked), "one folder|2\npad|1\n") << "the dump names each file exactly";

    const auto file = library.rig.folder / "marks.ziv-fav";
    ASSERT_TRUE(library.database->getImpl().favouriteMarks().writeFile(file, "ZIVO", "Wendelgram",
                                                                       "Wendelgram", std::nullopt));
    // With the marks cleared first, those found after reading can only come from the file.
    library.database->getImpl().favouriteMarks().removeMarks(std::nullopt);
    EXPECT_EQ(library.rig.sqlite(marked), "");
    const auto read = library.database->getImpl().favouriteMarks().readFile(
        file, "ZIVO", "Wendelgram", "Wendelgram", std::nullopt, std::nullopt);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.notFound, 0);
    EXPECT_EQ(library.rig.sqlite(marked), "one folder|2\npad|1\n");
}

} // namespace
