#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_Sqlite.h"
#include "support/TempFolder.h"

namespace {

using AM_Presets::DatabaseGlobals;
using AM_Presets::StoredScanState;

// An in-memory file with the row every object follows, "dbcc" at 5 and the scan state given.
AM_Sqlite::Connection globalsFile(std::int64_t scan) {
    AM_Sqlite::Connection on = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(on, "CREATE TABLE main.globals(dbcc INT NOT NULL, scan INT NOT NULL);"
                           "INSERT INTO main.globals VALUES(5, " +
                               std::to_string(scan) + ");");
    return on;
}

std::int64_t storedCounter(const AM_Sqlite::Connection& on) {
    return AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;");
}

// The stored value is read as the four states, an unknown one as complete; a file without the row (not
// written yet, or damaged) as one to rebuild.
TEST(AM_DatabaseGlobals, ReadsTheStoredScanStateOfEveryValue) {
    const DatabaseGlobals globals;
    const std::pair<std::int64_t, StoredScanState> cases[] = {
        {0, StoredScanState::complete}, {1, StoredScanState::rebuild},  {2, StoredScanState::rescan},
        {3, StoredScanState::aborted},  {7, StoredScanState::complete}, {-1, StoredScanState::complete}};
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(globals.readScanState(globalsFile(stored)), expected) << stored;
    EXPECT_EQ(globals.readScanState(AM_Sqlite::openDatabase(":memory:")), StoredScanState::rebuild);
}

// A follower writes one file only while the holder's stored state says complete; the holder always.
TEST(AM_DatabaseGlobals, HolderIdleOnlyWhileTheStoredScanIsComplete) {
    const DatabaseGlobals globals;
    for (const std::int64_t scan : {0, 1, 2, 3}) {
        const AM_Sqlite::Connection on = globalsFile(scan);
        EXPECT_TRUE(globals.holderIdle(true, on)) << scan;
        EXPECT_EQ(globals.holderIdle(false, on), scan == 0) << scan;
    }
}

// A change is told to the other objects of the file once it is committed: one made inside a transaction
// raises the counters but leaves the shared generation to the caller's announcement after the commit.
TEST(AM_DatabaseGlobals, ChangeCounterAnnouncesOnlyCommittedChanges) {
    TempFolder folder("globals");
    DatabaseGlobals globals;
    ASSERT_TRUE(globals.openGeneration(folder / "file.changes"));
    const AM_Sqlite::Connection on = globalsFile(0);
    globals.noteChangeCounter(storedCounter(on));
    const std::uint64_t start = globals.generation();
    EXPECT_EQ(globals.generationSeen(), start);

    globals.bumpChangeCounter(on);
    EXPECT_EQ(storedCounter(on), 6);
    EXPECT_EQ(globals.cachedChangeCounter(), 6);
    EXPECT_EQ(globals.generation(), start + 1);
    EXPECT_EQ(globals.generationSeen(), start + 1) << "its own change is no change to follow";

    {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        globals.bumpChangeCounter(on);
        EXPECT_EQ(globals.generation(), start + 1) << "announced before the commit";
        transaction.commit();
    }
    EXPECT_EQ(storedCounter(on), 7);
    EXPECT_EQ(globals.cachedChangeCounter(), 7);
    globals.announceChangeOf(on);
    EXPECT_EQ(globals.generation(), start + 2);

    globals.writeScanState(on, StoredScanState::rescan);
    EXPECT_EQ(globals.readScanState(on), StoredScanState::rescan);
    EXPECT_EQ(globals.generation(), start + 3);
}

// A counter that cannot be raised is left as it was, cached too; without the counter file nothing is
// announced and nothing fails.
TEST(AM_DatabaseGlobals, FailedBumpKeepsTheCachedCounter) {
    DatabaseGlobals globals;
    globals.noteChangeCounter(5);
    globals.bumpChangeCounter(AM_Sqlite::openDatabase(":memory:"));
    EXPECT_EQ(globals.cachedChangeCounter(), 5);
    EXPECT_FALSE(globals.sharesGeneration());
    globals.announceChange();
    EXPECT_THROW(globals.writeScanState(AM_Sqlite::openDatabase(":memory:"), StoredScanState::rescan),
                 AM_Sqlite::sqlite_exception);
}

// The tick takes a generation as seen only when no change of this object's own moved it meanwhile, and
// a follower's first tick always looks.
TEST(AM_DatabaseGlobals, GenerationSeenFollowsTheTick) {
    TempFolder folder("globals");
    DatabaseGlobals globals;
    ASSERT_TRUE(globals.openGeneration(folder / "file.changes"));
    globals.followOnceMore();
    EXPECT_NE(globals.generationSeen(), globals.generation());

    const std::uint64_t before = globals.generationSeen();
    const std::uint64_t now = globals.generation();
    globals.markGenerationSeen(before, now);
    EXPECT_EQ(globals.generationSeen(), now);

    globals.announceChange(); // this object's own change, after the tick read `now`
    globals.markGenerationSeen(before, now);
    EXPECT_EQ(globals.generationSeen(), now + 1);
}

} // namespace
