/*
 * Follows users' marks, the tagMap rows with a tagID below 10000, through the scans that could
 * lose or create them. MarkedLibrary writes four presets and later marks three of them directly in
 * the database file, so a test first opens and scans, then marks, then rescans and compares. A
 * full rescan carries the marks across in the table favDump, while incremental and add-only scans
 * do without it. The remaining tests cover the old text lists Favourites.db.txt and Junk.db.txt,
 * which the first scan of a new database file turns into marks.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::DatabaseState;

// Presets A (marked junk), B (mark 3), C (mark 1, renamed later) and D (unmarked) in the folder "Pads".
struct MarkedLibrary {
    // Only writes the files. It has to run before the database is opened for the first scan to
    // index them.
    explicit MarkedLibrary(PresetDatabaseRig& rig) : rig(rig) {
        for (const char* name : {"A", "B", "C", "D"})
            rig.writePreset(std::filesystem::path("Pads") / (std::string(name) + ".h2p"), "Bank:\n'B'\n");
    }

    // Needs a finished scan: each INSERT picks its preset by name, so a preset not yet indexed
    // would get no mark and the output would still be empty.
    void mark() const {
        EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE name='A';"
                             "INSERT INTO tagMap SELECT presetID, 3 FROM presets WHERE name='B';"
                             "INSERT INTO tagMap SELECT presetID, 1 FROM presets WHERE name='C';"),
                  "");
    }

    // Gives one "name|mark" line per marked preset, such as "B|3". The join drops presets without
    // a tag, so D does not appear, and the bound on tagID leaves out the other tags.
    std::string marks() const {
        return rig.sqlite("SELECT p.name, m.tagID FROM presets p JOIN tagMap m USING (presetID) WHERE "
                          "m.tagID < 10000 ORDER BY p.name;");
    }

    PresetDatabaseRig& rig;
};

// Runs the same library through three kinds of rescan: one asked for on the open database, one
// from simply opening it again, and one forced by an older schema version in the file.
TEST(AM_PresetDatabaseFavourites, AFullRescanKeepsTheMarksOfPresetsWhoseFolderNameAndTypeAreUnchanged) {
    enum class Rescan { startRescan, reopen, schemaUpgrade };
    for (const Rescan rescan : {Rescan::startRescan, Rescan::reopen, Rescan::schemaUpgrade}) {
        SCOPED_TRACE(static_cast<int>(rescan));
        PresetDatabaseRig rig;
        MarkedLibrary library(rig);
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        library.mark();
        // Renamed outside the library: its mark cannot follow it.
        std::filesystem::rename(rig.presets / "Pads" / "C.h2p", rig.presets / "Pads" / "C2.h2p");

        if (rescan == Rescan::startRescan) {
            ASSERT_TRUE(database->getImpl().startRescan(false));
        } else {
            // The first object has to be gone before the file is edited and opened again, since
            // only the holder of the lock gets true from open.
            database.reset();
            if (rescan == Rescan::schemaUpgrade) {
                // Makes the file look like one with an outdated schema, so that the next open
                // rebuilds its index instead of scanning incrementally.
                EXPECT_EQ(rig.sqlite("UPDATE globals SET version=7;"), "");
            }
            database = rig.make();
            ASSERT_TRUE(rig.open(*database));
        }
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
        // The four are A, B, C2 and D. C2 counts as a new preset, so the mark saved under the name
        // C finds no row to return to and is missing below.
        EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets;"), "4\n");
        EXPECT_EQ(library.marks(), "A|0\nB|3\n");
        if (rescan == Rescan::reopen)
            EXPECT_EQ(rig.sqlite("SELECT name FROM sqlite_master WHERE name='favDump';"), "")
                << "a start over a current file scans incrementally: its rows keep their marks, no dump";
        else
            EXPECT_EQ(rig.sqlite("SELECT count(*) FROM favDump;"), "0\n")
                << "the dump lives only until the insert";
    }
}

TEST(AM_PresetDatabaseFavourites, OnlyTheLockHolderDumpsAtOpen) {
    PresetDatabaseRig rig;
    MarkedLibrary library(rig);
    auto holder = rig.make();
    ASSERT_TRUE(rig.open(*holder));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    // Marks are set before the second object opens, so there would be something to dump if it did
    // so.
    library.mark();
    auto follower = rig.make();
    EXPECT_FALSE(rig.open(*follower));
    EXPECT_EQ(rig.sqlite("SELECT name FROM sqlite_master WHERE name='favDump';"), "");
}

TEST(AM_PresetDatabaseFavourites, TheDumpHoldsTheIdentityOfEveryMarkedPreset) {
    PresetDatabaseRig rig;
    MarkedLibrary library(rig);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    library.mark();
    LogCapture log;
    ASSERT_TRUE(database->getImpl().favouriteMarks().dump(true));
    EXPECT_TRUE(log.contains(":create & dump favourites in "));
    // A second dump empties the first.
    ASSERT_TRUE(database->getImpl().favouriteMarks().dump(true));
    EXPECT_TRUE(log.contains(":clean favourites in "));
    EXPECT_TRUE(log.contains(":dump favourites in "));
    // The columns are folder, name, format and mark. There are three rows, so D, which has no
    // mark, is left out, and the second dump did not double the first.
    EXPECT_EQ(rig.sqlite("SELECT path, name, format, tagID FROM favDump;"),
              "User\\Pads|A|1|0\nUser\\Pads|B|1|3\nUser\\Pads|C|1|1\n");
}

TEST(AM_PresetDatabaseFavourites, AnAddOnlyRescanNeitherDumpsNorTouchesTheMarks) {
    PresetDatabaseRig rig;
    MarkedLibrary library(rig);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    library.mark();
    rig.writePreset("Pads/E.h2p", "Bank:\n'B'\n");
    // The argument true asks for a scan that only adds. E gets a row, while the existing rows and
    // their marks stay as they are, C included, as it was not renamed here.
    ASSERT_TRUE(database->getImpl().startRescan(true));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(library.marks(), "A|0\nB|3\nC|1\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets;"), "5\n");
    EXPECT_EQ(rig.sqlite("SELECT name FROM sqlite_master WHERE name='favDump';"), "");
}

TEST(AM_PresetDatabaseFavourites, TheFirstScanOfANewFileTakesOverTheOldMarkListsOnce) {
    PresetDatabaseRig rig;
    MarkedLibrary library(rig);
    rig.writePreset("Top.h2p", "Bank:\n'B'\n");
    // The last name has no line end; "Gone" is in no folder of the library.
    std::ofstream(rig.presets / "Favourites.db.txt", std::ios::binary)
        << "Top.h2p\r\n\\Pads\\\r\nB.h2p\r\nGone.h2p\r\nC.h2p";
    // This list stands for mark 0 and the favourites list for mark 1. A folder line holds for the
    // names below it, so A and B are looked up in \Pads, while Top.h2p in the other list comes
    // before any folder line and is looked up in the root.
    std::ofstream(rig.presets / "Junk.db.txt", std::ios::binary) << "\\Pads\\\nA.h2p\nB.h2p\n";

    LogCapture log;
    {
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database, {.profile = true}));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
    }
    // B is on both lists: the favourites list, taken over last, replaces its junk mark.
    EXPECT_EQ(library.marks(), "A|0\nB|1\nC|1\nTop|1\n");
    EXPECT_TRUE(log.contains("old favourite path: '\\Pads'"));
    EXPECT_TRUE(log.contains("old favourite file: 'Gone.h2p' not found"));
    EXPECT_TRUE(log.contains("old favourite file: 'C.h2p' found"));
    EXPECT_TRUE(log.contains(":restore old favourites in "));

    // Later scans leave the lists alone.
    EXPECT_EQ(rig.sqlite("DELETE FROM tagMap WHERE tagID < 10000;"), "");
    // Both lists are still on disk and the marks have just been deleted. If this open took the
    // lists over again, the marks would be back.
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(library.marks(), "");
}

TEST(AM_PresetDatabaseFavourites, AnUnreadableOldListDoesNotKeepTheFirstScanFromCompleting) {
    PresetDatabaseRig rig;
    rig.writePreset("Top.h2p", "Bank:\n'B'\n");
    std::filesystem::create_directories(rig.presets / "Junk.db.txt"); // a folder, not a list
    std::ofstream(rig.presets / "Favourites.db.txt") << "Top.h2p\n";
    // A process with root rights can read the file all the same, so the test checks that the scan
    // completes and not whether Top got its mark.
    std::filesystem::permissions(rig.presets / "Favourites.db.txt", std::filesystem::perms::none);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
    // A scan value of 0 means the index is complete, so the two bad lists did not leave it half
    // done.
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "0\n");
    std::filesystem::permissions(rig.presets / "Favourites.db.txt", std::filesystem::perms::owner_all);
}

} // namespace

namespace {

TEST(AM_PresetDatabaseFavourites, AnOldListThatCannotBeReadIsSkippedWithALogLineAndTheOtherIsTakenOver) {
    PresetDatabaseRig rig;
    rig.writePreset("Top.h2p", "Bank:\n'B'\n");
    // Far larger than any mark list: refused unread.
    std::ofstream(rig.presets / "Junk.db.txt").close();
    // resize_file needs an existing file, hence the empty one created first. It grows to 20 * 1024
    // * 1024 = 20971520 bytes without any content being written by the test.
    std::filesystem::resize_file(rig.presets / "Junk.db.txt", 20u * 1024 * 1024);
    std::ofstream(rig.presets / "Favourites.db.txt") << "Top.h2p\n";
    LogCapture log;
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_TRUE(log.contains("ERROR: old mark list Junk.db.txt not taken over"));
    // The junk list is handled before the favourites list, so this also shows that giving up on
    // the one does not end the takeover of the other. The query has no bound on tagID, so Top has
    // no other tag either.
    EXPECT_EQ(rig.sqlite("SELECT p.name, m.tagID FROM presets p JOIN tagMap m USING (presetID);"), "Top|1\n");
}

} // namespace
