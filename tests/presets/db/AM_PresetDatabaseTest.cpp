/*
 * Runs the preset database against real preset files on disk and checks what it leaves in its
 * SQLite file, in the log and in the object's state. The rig supplies the folders, the tag list
 * and the database objects; a test writes presets, opens a database, waits for the background scan
 * and reads the result back with SQL. open() returns while the scan still runs, so the tables are
 * settled only once waitForScan() or abortScan() has returned. Where a file is opened more than
 * once, the file lock decides which object scans and which one follows. The scan column of globals
 * carries the outcome to the next open: 0 after a complete scan, 1 after one that was cut off or
 * had a failing root, 3 after an abort.
 */
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/FileLock.h"
#include "platform/posix/FileStatus.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_TagsDatabase.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::DatabaseState;

// Five tag entries that end as three tagMap rows: the two Echo tags and Warm are kept, the second
// Warm is a duplicate, and Nonsense is dropped. The description is 14 characters long. Tests below
// rely on both numbers, so a change here changes their expected rows.
const char* kTapeMeta =
    "Author:\n'Ada'\n\nBank:\n'Factory'\n\nDescription:\n'Warm tape slap'\n\n"
    "Categories:\n'Echo:Tape Echo, Echo:Slapback'\n\nCharacter:\n'Warm, Warm, Nonsense'\n";

TEST(AM_PresetDatabase, ANewFileIsBuiltWithTheSchemaAndAFullScanIndexesEveryPreset) {
    PresetDatabaseRig rig;
    const auto tape = rig.writePreset("Echo/Tape Slap.h2p", kTapeMeta);
    // The bracketed placeholders for a missing author and bank are stored as empty strings, as the
    // Dub row below shows.
    rig.writePreset("Echo/Deep/Dub.h2p", "Author:\n'[no Author]'\n\nBank:\n'[no Bank]'\n");
    // Neither this file nor the "._" one gets a row, although both have the preset extension and a
    // readable author: the complete list of presets below holds three names.
    rig.writePreset("Echo/default.h2p", "Author:\n'x'\n");
    rig.writePreset("Echo/._Tape Slap.h2p", "Author:\n'x'\n");
    // The temporary stream creates the file and closes it at the end of the statement, leaving
    // zero bytes. The scan must log and skip such a file rather than store a row without content.
    std::ofstream(rig.presets / "Echo" / "empty.h2p");
    // The content is no real bank, yet the file is still indexed, with format 4 and its name
    // alone; author, description and bank stay empty.
    std::ofstream(rig.presets / "host.fxp", std::ios::binary) << "CcnK-not-really";
    std::ofstream(rig.presets / "notes.txt") << "not a preset";

    // Capture starts before open(), because the messages checked further down are written by the
    // scan that open() starts.
    LogCapture log;
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);

    EXPECT_EQ(rig.sqlite("PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(rig.sqlite("SELECT version, scan, count, dbcc FROM globals;"), "8|0|1|1\n");
    EXPECT_EQ(rig.sqlite("SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%' "
                         "ORDER BY 1;"),
              "idb\nidp\nidx\ninc\nipa\nipi\nitp\n")
        << "no index that repeats the start of another, and the primary key once, alone (the counts of many "
           "tagged presets merge with it)";
    // The tag index and the presets' indexes: without the presets' the planner takes the table for a million
    // rows, more than the tag rows, and joins the marks of a list through a Bloom filter of every mark.
    EXPECT_EQ(rig.sqlite("SELECT tbl, idx FROM sqlite_stat1 ORDER BY 1, 2;"),
              "presets|idb\npresets|idx\npresets|inc\npresets|ipa\npresets|ipi\ntagMap|itp\n");
    // The plan is taken from the SQL that the program itself builds, so a change to
    // buildFolderListSql() is checked against the statistics above and not against a copy of the
    // query.
    const std::string walked =
        "EXPLAIN QUERY PLAN " + AM_Presets::buildFolderListSql(false, "", std::nullopt, true);
    EXPECT_EQ(rig.sqlite(walked).find("BLOOM"), std::string::npos) << rig.sqlite(walked);
    EXPECT_EQ(rig.sqlite("PRAGMA integrity_check;"), "ok\n");
    {
        // The tag database lies beside the tag list, under the list's path with "db" appended.
        // ATTACH holds for one connection only, so this connection attaches it for itself, and the
        // scope closes it before the queries that follow.
        const AM_Sqlite::Connection on = AM_Sqlite::openDatabase(rig.databaseFile);
        AM_Sqlite::execute(on, "ATTACH DATABASE '" + rig.tagList.string() + "db' AS tagsDB;");
        EXPECT_EQ(AM_Sqlite::queryInt64(on, "SELECT tagCreate FROM globals;"), AM_Tags::catalogueStamp(on))
            << "the tag catalogue's stamp is noted at the end of the scan";
    }
    // The stored path begins with the root's name and uses backslashes whatever the platform's
    // separator is; the file name loses its extension. Echo/Deep/Dub.h2p thus becomes the name Dub
    // with the path User\Echo\Deep.
    EXPECT_EQ(rig.sqlite("SELECT name, format, path, author, desc, bank FROM presets ORDER BY name;"),
              "Dub|1|User\\Echo\\Deep|||\n"
              "Tape Slap|1|User\\Echo|Ada|Warm tape slap|Factory\n"
              "host|4|User|||\n");
    // The modification time is kept in whole seconds, so two writes within the same second look
    // alike to a comparison with this column.
    EXPECT_EQ(rig.sqlite("SELECT last FROM presets WHERE name='Tape Slap';"),
              std::to_string(platform::statPath(tape).modifiedSeconds) + "\n");
    // Tape Echo and Slapback of the Echo group, Warm of Character once.
    EXPECT_EQ(
        rig.sqlite(
            "ATTACH " + shellQuoted(rig.tagList.string() + "db") +
            " AS t; SELECT g.name, tg.name FROM tagMap m JOIN presets p USING (presetID) JOIN t.tags tg "
            "USING (tagID) JOIN t.tagGroups g USING (tagGroupID) WHERE p.name='Tape Slap' ORDER BY "
            "m.tagID;"),
        "Echo|Tape Echo\nEcho|Slapback\nCharacter|Warm\n");
    EXPECT_TRUE(log.contains("Tag 'Character:Warm' found twice in meta data of 'User\\Echo/Tape Slap.h2p'"));
    EXPECT_TRUE(log.contains("Dropping tag 'Character:Nonsense' 1 times."));
    EXPECT_TRUE(log.contains("scanPresetFile: skipping preset file " +
                             (rig.presets / "Echo" / "empty.h2p").string()));
    // One row for each folder, parents before children: level 0 is the unnamed top, level 1 the
    // root User, and each folder below adds one. These four rows are the four nodes counted in the
    // published tree below.
    EXPECT_EQ(rig.sqlite("SELECT level, fsPath, dbPath FROM dirCache;"),
              "0|\\|\\\n1|" + rig.presets.string() + "|User\n2|" + (rig.presets / "Echo").string() +
                  "|User\\Echo\n3|" + (rig.presets / "Echo" / "Deep").string() + "|User\\Echo\\Deep\n");
    const auto published = database->getImpl().publishedFolders();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->countNodes(), 4u);
    EXPECT_TRUE(database->getImpl().isCachedFolder(rig.presets / "Echo" / "Deep"));
}

TEST(AM_PresetDatabase, ACurrentCompleteFileWithoutScanOnStartupIsReadyAtOnce) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    {
        // The first object has to be gone before the second opens. While it lives it holds the
        // file lock, and the second open would return false and only follow.
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    auto second = rig.make();
    AM_Presets::OpenOptions options;
    // With a current schema and a complete stored index nothing is left to do, so the state is
    // ready as soon as open() returns. With the default options, the same kind of file is
    // rescanned.
    options.scanOnStartup = false;
    EXPECT_TRUE(rig.open(*second, options));
    EXPECT_EQ(second->getImpl().getState(), DatabaseState::ready);
    EXPECT_FALSE(second->getImpl().isScanRunning());
    EXPECT_EQ(rig.sqlite("SELECT count, dbcc FROM globals;"), "1|1\n") << "the open wrote nothing";
    ASSERT_TRUE(second->getImpl().publishedFolders());
    // Two nodes: the unnamed top and the root User, which holds the preset directly.
    EXPECT_EQ(second->getImpl().publishedFolders()->countNodes(), 2u) << "restored from the directory cache";
    EXPECT_FALSE(rig.open(*second, options)) << "a second open";
}

TEST(AM_PresetDatabase, AnOldSchemaIsRemadeMissingIndexesAreRepairedAndRedundantOnesDropped) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    {
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    // A file of an earlier version: its two redundant indexes go.
    rig.sqlite(
        "DROP INDEX idp; DROP INDEX idb; CREATE UNIQUE INDEX idi ON presets(presetID); CREATE INDEX idt "
        "ON tagMap(tagID);");
    {
        LogCapture log;
        auto second = rig.make();
        ASSERT_TRUE(rig.open(*second));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*second));
        EXPECT_TRUE(log.contains("WARNING: index idp didn't exist. Trying to create.")) << log.text();
        // The underscore in LIKE stands for exactly one character, so this lists the three-letter
        // names beginning with "id". The added idi and idt would appear here if the open had left
        // them in place.
        EXPECT_EQ(
            rig.sqlite("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'id_' ORDER BY 1;"),
            "idb\nidp\nidx\n");
        EXPECT_EQ(rig.sqlite("PRAGMA integrity_check;"), "ok\n");
    }
    // One version below the current 8 is enough to have the schema remade. Emptying presets as
    // well means that the single row counted at the end can only come from the rebuild.
    rig.sqlite("UPDATE globals SET version=7; DELETE FROM presets;");
    auto third = rig.make();
    ASSERT_TRUE(rig.open(*third));
    EXPECT_EQ(third->getImpl().getState(), DatabaseState::rebuilding) << "a remade schema rebuilds";
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*third));
    // The columns are in a different order from the first test: version, count, scan. The second
    // statement's result follows on its own line.
    EXPECT_EQ(rig.sqlite("SELECT version, count, scan FROM globals; SELECT count(*) FROM presets;"),
              "8|1|0\n1\n");
}

TEST(AM_PresetDatabase, ASecondObjectOnTheFileFollowsTheLockHolderAndNeverDeletesTheLockFile) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    auto holder = rig.make();
    ASSERT_TRUE(rig.open(*holder));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    const auto lockFile = rig.databaseFile.string() + ".lock";
    {
        auto follower = rig.make();
        // False says that this object did not get the lock, not that it is unusable: it can still
        // follow the holder and publish folders, as the lines below show.
        EXPECT_FALSE(rig.open(*follower));
        EXPECT_EQ(follower->getImpl().getState(), DatabaseState::lockedElsewhere);
        EXPECT_FALSE(follower->getImpl().holdsLock());
        EXPECT_FALSE(follower->getImpl().isScanRunning());

        // The holder rescans: the follower sees the stored state and then the raised change counter.
        rig.writePreset("sub/b.h2p", "Bank:\n'B'\n");
        ASSERT_TRUE(holder->getImpl().startRescan(false));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
        // True means that the holder's change was taken over, which also moves the state from
        // lockedElsewhere to ready. With no change since, the next call returns false.
        EXPECT_TRUE(follower->getImpl().followLockHolder());
        EXPECT_EQ(follower->getImpl().getState(), DatabaseState::ready);
        ASSERT_TRUE(follower->getImpl().publishedFolders());
        // The unnamed top, User and the new folder sub.
        EXPECT_EQ(follower->getImpl().publishedFolders()->countNodes(), 3u);
        EXPECT_FALSE(follower->getImpl().followLockHolder()) << "nothing changed since";
        EXPECT_FALSE(follower->getImpl().recreateFolderCache()) << "only the holder writes";
    }
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    // This is asked from the very process that holds the lock and must still say yes, so the check
    // has to see locks of its own process too.
    EXPECT_TRUE(platform::FileLock::isLockedByAnyone(lockFile));
    // Destroying the holder releases the lock but leaves the file. On POSIX a lock belongs to the
    // file and not to its name: if the file were removed and made anew, two processes could each
    // hold a lock under the same path.
    holder.reset();
    EXPECT_TRUE(std::filesystem::exists(lockFile)) << "the lock file stays, unlocked";
    EXPECT_FALSE(platform::FileLock::isLockedByAnyone(lockFile));
    auto next = rig.make();
    EXPECT_TRUE(rig.open(*next)) << "a left lock file locks again";
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*next));
}

// The child opens the database with a slow scan (which waits a minute before it writes) and is killed while
// it scans; the parent, in another process, first sees the lock held elsewhere and then recovers.
TEST(AM_PresetDatabase, AScannerKilledMidScanIsRecoveredByTheNextOpenInAnotherProcess) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 20; ++i) {
        char name[64];
        // Spreads the 20 presets over Bank 0, Bank 1 and Bank 2, which get 7, 7 and 6 of them.
        std::snprintf(name, sizeof name, "Bank %d/p%d.h2p", i % 3, i);
        rig.writePreset(name, kTapeMeta);
    }
    const auto lockFile = rig.databaseFile.string() + ".lock";

    // The fork comes before this test makes a database. A child gets only the calling thread, and
    // an open SQLite connection must not be carried across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing may leave this block, neither an exception nor a return, or the child would run
        // on through the remaining tests. _exit() also skips destructors and the flushing of
        // inherited output buffers, so the rig stays the parent's to clean up. The sleep outlasts
        // the parent's 30-second wait, and ends the child by itself if the parent gives up early.
        try {
            auto database = rig.make();
            AM_Presets::OpenOptions options;
            options.slow = true;
            rig.open(*database, options);
            ::sleep(120);
        } catch (...) {
        }
        ::_exit(1);
    }
    // The lock is the sign that the child has come as far as opening the database. The wait is
    // bounded, so a child that fails early makes the assertion below fail instead of hanging the
    // run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!platform::FileLock::isLockedByAnyone(lockFile) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(platform::FileLock::isLockedByAnyone(lockFile));
    {
        auto follower = rig.make();
        EXPECT_FALSE(rig.open(*follower));
        // A follower of an incomplete index reports rebuilding; with a complete one it reports
        // lockedElsewhere, as the next test shows.
        EXPECT_EQ(follower->getImpl().getState(), DatabaseState::rebuilding)
            << "the stored content is incomplete";
    }
    ::kill(child, SIGKILL);
    // kill() only sends the signal. Waiting for the child makes sure that it has ended, and its
    // lock with it, before the database is opened again.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The mark of a running scan was stored before the presets were, so a scanner that dies at
    // this point leaves 1 and an empty table. A free lock together with that 1 is what the next
    // open takes for a crash.
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals; SELECT count(*) FROM presets;"), "1\n0\n");

    LogCapture log;
    auto recovering = rig.make();
    ASSERT_TRUE(rig.open(*recovering));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*recovering));
    EXPECT_TRUE(log.contains("ALERT! Recovering database from crash or misbehaving host...")) << log.text();
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals; SELECT count(*) FROM presets; PRAGMA integrity_check;"),
              "0\n20\nok\n");
}

TEST(AM_PresetDatabase, AnObjectInAnotherProcessFollowsTheHolderWhoseIndexIsComplete) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'Bee'\n");
    // A marker for the parent, which looks only at whether the file exists. The child creates it
    // after its scan has ended, so seeing it means that the stored index is complete, which the
    // lock alone would not tell.
    const auto scanned = rig.folder / "scanned";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto database = rig.make();
            rig.open(*database);
            PresetDatabaseRig::waitForScan(*database);
            std::ofstream(scanned) << "done";
            ::sleep(120);
        } catch (...) {
        }
        ::_exit(1);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(scanned) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(scanned));
    auto follower = rig.make();
    EXPECT_FALSE(rig.open(*follower));
    EXPECT_EQ(follower->getImpl().getState(), DatabaseState::lockedElsewhere);
    EXPECT_FALSE(follower->getImpl().isScanRunning());
    EXPECT_TRUE(follower->getImpl().followLockHolder());
    EXPECT_EQ(follower->getImpl().getState(), DatabaseState::ready);
    // Read through the follower's own connection, which shows that an object without the lock can
    // query the rows the other process wrote.
    EXPECT_EQ(AM_Sqlite::queryInt64(follower->getImpl().readConnection(), "SELECT count(*) FROM presets;"),
              1);
    ::kill(child, SIGKILL);
    // The child is reaped before the rig goes out of scope, so that no process still has the files
    // open then.
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(AM_PresetDatabase, AnAbortedScanIsRecoveredAtTheNextOpen) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    {
        auto first = rig.make();
        AM_Presets::OpenOptions options;
        // The slow scan waits before it writes, which leaves time for the abort to arrive while
        // the scan is still under way.
        options.slow = true;
        ASSERT_TRUE(rig.open(*first, options));
        first->getImpl().abortScan();
        EXPECT_FALSE(first->getImpl().isScanRunning());
        // The object counts as ready although its index is incomplete; only the stored mark tells
        // the next open to scan again.
        EXPECT_EQ(first->getImpl().getState(), DatabaseState::ready);
    }
    // An abort is marked 3 and not 1, so the next open logs that the program quit while scanning
    // instead of raising the crash alert.
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "3\n");
    LogCapture log;
    auto second = rig.make();
    ASSERT_TRUE(rig.open(*second));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*second));
    EXPECT_TRUE(log.contains("Recovering database from quitting while scanning...")) << log.text();
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals; SELECT count(*) FROM presets;"), "0\n1\n");
}

// A stop ends with its scan: the folder tree rebuilt afterwards (a drop, a file operation) walks every
// folder instead of stopping at once and saving a tree without them.
TEST(AM_PresetDatabase, AFolderTreeRebuiltAfterAStoppedScanHoldsEveryFolder) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/a.h2p", "Bank:\n'B'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database, {.slow = true}));
    database->getImpl().abortScan();
    // Written after the scan was stopped, so only the walk done by recreateFolderCache() can find
    // this folder.
    rig.writePreset("Keys/k.h2p", "Bank:\n'B'\n");
    ASSERT_TRUE(database->getImpl().recreateFolderCache());
    EXPECT_TRUE(database->getImpl().isCachedFolder(rig.presets / "Pads"));
    EXPECT_TRUE(database->getImpl().isCachedFolder(rig.presets / "Keys"));
}

TEST(AM_PresetDatabase, AScanWhoseRootFailsEndsWithoutRunningForEverAndIsRepeatedAtTheNextOpen) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'Bee'\n");
    {
        LogCapture log;
        auto database = rig.make();
        // Adds a root whose walk fails next to the one that holds a.h2p. The error must end up in
        // the log and must not leave waitForScan() waiting.
        database->getImpl().addRootFolder("Broken", "");
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        EXPECT_TRUE(log.contains("ERROR: during directory scan '' - ")) << log.text();
        EXPECT_TRUE(log.contains("       preset browser content might not be correct.")) << log.text();
        EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
    }
    // The failure leaves the same mark as a killed scanner, which is why the next open logs the
    // crash message. That object is made without the failing root, so its scan completes and
    // stores 0.
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "1\n") << "the next open rebuilds";
    LogCapture log;
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_TRUE(log.contains("ALERT! Recovering database from crash or misbehaving host..."));
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals; SELECT count(*) FROM presets;"), "0\n1\n");
}

TEST(AM_PresetDatabase, PathsWithSingleQuotesAreAttachedAndStored) {
    PresetDatabaseRig rig;
    const auto quoted = rig.folder / "it's";
    std::filesystem::create_directories(quoted);
    // The tag list is copied so that its path, and that of the tag database made beside it,
    // contain the quote as well. In an SQL literal a quote has to be doubled, or the text would
    // end after "it".
    std::filesystem::copy_file(rig.tagList, quoted / "Wendelgram_Presets.tags");
    rig.writePreset("Bob's/a.h2p", "Bank:\n'Bee'\n");
    // Changed before make() and the sqlite() calls, so that the object and the queries both use
    // the quoted path.
    rig.databaseFile = quoted / "Wendelgram_Presets.db";
    auto database = rig.make();
    // Opened on the implementation directly, in order to pass the copied tag list.
    ASSERT_TRUE(database->getImpl().open(quoted / "Wendelgram_Presets.tags", rig.mapping, {}));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT product FROM globals; SELECT path FROM presets;"),
              rig.databaseFile.string() + "\nUser\\Bob's\n");
}

TEST(AM_PresetDatabase, ASymbolicLinkToAnAncestorIsWalkedOnce) {
    PresetDatabaseRig rig;
    rig.writePreset("A/a.h2p", "Bank:\n'B'\n");
    rig.writePreset("A/sub/b.h2p", "Bank:\n'B'\n");
    // The link leads from A/sub/loop back to A. A walk that followed it blindly would go on to
    // A/sub/loop/sub/loop and so forth, storing both presets again at each turn.
    std::filesystem::create_directory_symlink(rig.presets / "A", rig.presets / "A" / "sub" / "loop");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets ORDER BY name;"), "a|User\\A\nb|User\\A\\sub\n");
    // The unnamed top, User, A and sub; the link gets no row of its own.
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM dirCache;"), "4\n");
}

TEST(AM_PresetDatabase, APresetAddedChangedOrRemovedBetweenTwoOpensIsPickedUpByTheRescan) {
    PresetDatabaseRig rig;
    rig.writePreset("keep.h2p", "Bank:\n'Old'\n");
    const auto gone = rig.writePreset("gone.h2p", "Bank:\n'B'\n");
    {
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    const auto changed = rig.writePreset("keep.h2p", "Bank:\n'New'\n");
    // The rewrite may fall within the same second as the first write, and a rescan reads only new
    // and changed files. Moving the time an hour on makes the change certain to show in the stored
    // seconds.
    std::filesystem::last_write_time(changed,
                                     std::filesystem::last_write_time(changed) + std::chrono::hours(1));
    std::filesystem::remove(gone);
    rig.writePreset("new/added.h2p", "Bank:\n'Bee'\n");
    auto second = rig.make();
    ASSERT_TRUE(rig.open(*second));
    // A complete index is brought up to date as rescanning, with its rows kept; rebuilding is the
    // state for content that is missing or was remade.
    EXPECT_EQ(second->getImpl().getState(), DatabaseState::rescanning);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*second));
    EXPECT_EQ(rig.sqlite("SELECT name, path, bank FROM presets ORDER BY name;"),
              "added|User\\new|Bee\nkeep|User|New\n");
    EXPECT_EQ(rig.sqlite("SELECT last FROM presets WHERE name='keep';"),
              std::to_string(platform::statPath(changed).modifiedSeconds) + "\n");
}

TEST(AM_PresetDatabase, AnAddOnlyRescanKeepsEveryRowAndNumbersNewPresetsAfterTheLargest) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    rig.writePreset("b.h2p", "Bank:\n'B'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const std::string before = rig.sqlite("SELECT presetID, name FROM presets ORDER BY presetID;");
    rig.writePreset("c.h2p", "Bank:\n'B'\n");
    // True asks for the add-only scan. The earlier rows must come back with the same numbers, and
    // c gets 2, one more than the largest number the first scan gave.
    ASSERT_TRUE(database->getImpl().startRescan(true));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT presetID, name FROM presets ORDER BY presetID;"), before + "2|c\n");
}

TEST(AM_PresetDatabase, TheSingleFilePathIndexesOneFileBelowARoot) {
    PresetDatabaseRig rig;
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const auto file = rig.writePreset("Later/one.h2p", kTapeMeta);
    const AM_Presets::RootFolder root{"User", rig.presets};
    // Returns the new row's presetID and whether the file was indexed. The row is there when the
    // call returns, so no waitForScan() is needed before the query.
    const auto [id, done] = database->getImpl().scanPresetFile(file, root);
    EXPECT_TRUE(done);
    EXPECT_EQ(rig.sqlite("SELECT presetID, name, path, author FROM presets;"),
              std::to_string(id) + "|one|User\\Later|Ada\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap;"), "3\n");
    // The file written below lies under rig.presets and not under this folder. The call must
    // refuse it, since a stored path is built from the root's name and the folders below that
    // root.
    const AM_Presets::RootFolder sibling{"User", rig.folder / "pres"};
    EXPECT_FALSE(
        database->getImpl().scanPresetFile(rig.writePreset("x.h2p", "Bank:\n'B'\n"), sibling).second);
}

TEST(AM_PresetDatabase, TheInMemoryFallbackScansWithoutALockFile) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    auto database = AM_Presets::Database::createInMemory();
    database->getImpl().addRootFolder("User", rig.presets);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
    // A database in memory exists only within the object, so the count has to come from its own
    // connection and not from the rig's queries on the file.
    EXPECT_EQ(AM_Sqlite::queryInt64(database->getImpl().readConnection(), "SELECT count(*) FROM presets;"),
              1);
    // Elsewhere the lock file is the database name with ".lock" appended. Done with SQLite's name
    // for a memory database, that would leave a file of this name in the working directory.
    EXPECT_FALSE(std::filesystem::exists(":memory:.lock"));
}

// Initialised before main() runs, so productData() must work without anything a test sets up.
const std::filesystem::path kFactoryBank =
    PresetDatabaseRig::productData() / ".." / "FactoryPresets" / "Wendelgram";

TEST(AM_PresetDatabase, TheFactoryBankIndexesWithItsAuthorBankDescriptionAndKnownTags) {
    PresetDatabaseRig rig;
    // Made without the rig's make(), so that the factory bank is the only root and the counts
    // below cover nothing else.
    auto database = AM_Presets::Database::create(rig.databaseFile);
    database->getImpl().addRootFolder("Factory", kFactoryBank);
    LogCapture log;
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_FALSE(log.contains("Dropping tag")) << log.text();
    EXPECT_FALSE(log.contains("not in definition file")) << log.text();
    EXPECT_EQ(rig.sqlite("SELECT count(*) >= 30, count(DISTINCT bank) > 1 FROM presets;"), "1|1\n");
    // Counts the presets that lack something, so 0 is the pass. SQLite's LIKE has no escape
    // character unless one is given, so the backslash before the percent sign stands for itself.
    EXPECT_EQ(
        rig.sqlite("SELECT count(*) FROM presets WHERE author='' OR bank='' OR desc='' OR path NOT LIKE "
                   "'Factory\\%' OR presetID NOT IN (SELECT presetID FROM tagMap);"),
        "0\n");
}

// The scan reads a preset's first page, and the whole file only when the header is not settled within it.
// Each preset's row is what a read of the whole file gives: a header that runs on, ends across the page's
// end, has a quote as the page's last byte, or is refused past it, and a short header before a long body.
TEST(AM_PresetDatabase, AHeaderNotSettledWithinTheFirstPageIsReadFromTheWholeFile) {
    constexpr std::size_t kPage = 4096;
    const std::string opening = "/*@Meta\n";
    // The opening is 8 bytes and this text 29, so the description starts at offset 37. In
    // acrossEnd, 4056 letters end at offset 4092, followed by the quote at 4093, the newline at
    // 4094 and the '*' at 4095. In beforeQuote, 4058 letters end at 4094 and the quote stands at
    // 4095. Changing either string moves both lengths along.
    const std::string author = "Author:\n'Ada'\n\nDescription:\n'";
    const std::string longText(5000, 'x');
    // The writer ends the header with "\n*/": its '*' is the page's last byte.
    const std::string acrossEnd(kPage - 1 - 1 - opening.size() - author.size() - 1, 'x');
    // A quote at the page's end that, with the byte after it, stands inside the text.
    const std::string beforeQuote(kPage - 1 - opening.size() - author.size(), 'x');
    struct Case {
        const char* name;
        std::string meta;
        std::string row; // author, description's length, its last seven bytes, tag count
    };
    // The names begin with a to e so that ORDER BY name returns the rows in the order of this
    // array, which is the order in which the expected text is built.
    const Case cases[] = {
        {"a long", author + longText + "'\n\nCategories:\n'Echo:Tape Echo'\n", "Ada|5000|xxxxxxx|1"},
        {"b across", author + acrossEnd + "'", "Ada|" + std::to_string(acrossEnd.size()) + "|xxxxxxx|0"},
        {"c quote", author + beforeQuote + "'s tail'\n\nCategories:\n'Echo:Tape Echo'\n",
         "Ada|" + std::to_string(beforeQuote.size() + 7) + "|'s tail|1"},
        {"d refused", "Categories:\n'Echo:Tape Echo'\n\n" + author + longText + "'\n\nFavourites:\n3\n",
         "Ada|5000|xxxxxxx|1"},
        {"e short", kTapeMeta, "Ada|14|pe slap|3"},
    };
    PresetDatabaseRig rig;
    std::string expected;
    for (const Case& c : cases) {
        const auto file = rig.writePreset(std::string(c.name) + ".h2p", c.meta);
        // Appended behind the header, so that every file is longer than one page and even the
        // short header leaves most of its file outside the first read.
        std::ofstream(file, std::ios::binary | std::ios::app) << std::string(20000, '#');
        expected += std::string(c.name) + "|" + c.row + "\n";
    }
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    // The subquery counts tags for each preset, so the untagged "b across" appears with 0; a join
    // would leave its row out.
    EXPECT_EQ(
        rig.sqlite("SELECT name, author, length(desc), substr(desc, -7), (SELECT count(*) FROM tagMap m "
                   "WHERE m.presetID = p.presetID) FROM presets p ORDER BY name;"),
        expected);
}

TEST(AM_PresetDatabase, TenThousandPresetsAndTheFactoryBankIndexCompletely) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 10000; ++i) {
        char name[64];
        // A hundred files to a folder gives F0 to F99. With three tags kept from each header,
        // 10000 presets make 100 paths and 30000 tagMap rows.
        std::snprintf(name, sizeof name, "F%d/p%d.h2p", i / 100, i);
        rig.writePreset(name, kTapeMeta);
    }
    auto database = rig.make();
    database->getImpl().addRootFolder("Factory", kFactoryBank);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    // Counts files and subfolders together, which is compared with presets plus distinct paths.
    // The two agree as long as each file in the bank is an indexed preset and the folders that
    // directly hold presets are exactly its subfolders; a stray text file there would upset the
    // sum.
    const std::string factory =
        std::to_string(std::distance(std::filesystem::recursive_directory_iterator(kFactoryBank),
                                     std::filesystem::recursive_directory_iterator()));
    EXPECT_EQ(rig.sqlite(
                  "SELECT count(*), count(DISTINCT path) FROM presets WHERE path LIKE 'User%'; SELECT "
                  "count(*) FROM tagMap m JOIN presets p USING (presetID) WHERE p.path LIKE 'User%'; SELECT "
                  "count(*) + count(DISTINCT path) FROM presets WHERE path LIKE 'Factory%'; SELECT scan FROM "
                  "globals;"),
              "10000|100\n30000\n" + factory + "\n0\n");
}

} // namespace

namespace {

TEST(AM_PresetDatabase, AProfiledScanLogsTheLibraryCountsAndThePerFileTimings) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", kTapeMeta);
    rig.writePreset("b.h2p", "Bank:\n'B'\n");
    {
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    }
    // Changed, so that the start, which reads only new and changed files, has a file to time.
    const auto changed = rig.writePreset("b.h2p", "Bank:\n'C'\n");
    // Two seconds are enough to change the stored time, which has a resolution of one second.
    std::filesystem::last_write_time(changed,
                                     std::filesystem::last_write_time(changed) + std::chrono::seconds(2));
    LogCapture log;
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database, {.profile = true}));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    // The tag count of 3 comes from a.h2p alone, as b.h2p has only a bank. The timing lines are
    // matched by their fixed beginnings, because the numbers after them differ from run to run.
    for (const char* line : {"preset library stats", "  presets:2\n", "    h2p:2\n", "  tags in presets:3\n",
                             "    fav:0\n", "    other:3\n", "  search entries:0\n", "  saved searches:0\n",
                             "  fav dump cache:0\n", "  soundbanks cnt:2\n", "scanning presets:", " sec. l:",
                             "  scan   time min ", "  load   time min ", "  parse  time min "})
        EXPECT_TRUE(log.contains(line)) << line << "\nin:\n" << log.text();
}

} // namespace

namespace {

// The nice value (field 19 of its stat line) of this process's thread named `name`; 0 when no thread has
// the name.
int niceOfThread(const std::string& name) {
    // Linux lists each thread of the process here as a folder of its own, with its name in comm
    // and its figures in stat.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name) continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        // The second field is the thread's name in parentheses and may itself contain spaces or
        // brackets, so counting starts after the last ')'. Skipping that bracket and the space
        // behind it lands on field 3.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        // The body is empty because the reading is done in the condition: each pass overwrites
        // field, and after index 19 it holds the nice value.
        for (int index = 3; index <= 19 && fields >> field; ++index) {
        }
        return std::stoi(field);
    }
    // Zero is also the usual nice value, so the caller can't tell a missing thread from one not
    // yet lowered; it keeps looking in both cases.
    return 0;
}

TEST(AM_PresetDatabase, TheScanThreadRunsAtIdlePriority) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database, {.slow = true}));
    // The thread names itself first and lowers its priority right after: looked at until both show.
    int nice = 0;
    // Up to 500 looks, 2 milliseconds apart, give the thread about a second. The slow scan keeps
    // it alive for that long.
    for (int look = 0; look < 500 && nice != 19; ++look) {
        // Linux keeps 15 characters of a thread's name, so the name is compared in its cut form.
        nice = niceOfThread("zivo preset sca");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    database->getImpl().abortScan();
    // 19 is the lowest priority that a nice value can express on Linux.
    EXPECT_EQ(nice, 19);
}

} // namespace
