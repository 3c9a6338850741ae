#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/DatabaseStateRecorder.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/ScanPatience.h"

namespace {

using AM_Presets::DatabaseState;
using States = std::vector<int>;

// Ticks the database's timer until it has told `state` (at most kScanPatience).
bool tickUntilTold(AM_Presets::Database& database, DatabaseState state) {
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (database.getImpl().getLastBroadcastState() != state) {
        if (std::chrono::steady_clock::now() > until) return false;
        EXPECT_TRUE(database.getImpl().onTimer());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens a holder of the lock on the rig's presets, lets it scan them, then a follower without the lock,
// and ticks both until they have told that they are ready; false where one did not get there.
bool openHolderAndFollower(const PresetDatabaseRig& rig, std::shared_ptr<AM_Presets::Database>& holder,
                           std::shared_ptr<AM_Presets::Database>& follower) {
    holder = rig.make();
    if (!rig.open(*holder) || !PresetDatabaseRig::waitForScan(*holder) ||
        !tickUntilTold(*holder, DatabaseState::ready))
        return false;
    follower = rig.make();
    return !rig.open(*follower) && tickUntilTold(*follower, DatabaseState::ready);
}

TEST(AM_PresetDatabaseUpdates, ADelegateIsToldTheLastStateAtOnceAndEveryChangeOnTheTick) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/a.h2p", "Bank:\n'B'\n");
    auto database = rig.make();
    DatabaseStateRecorder early;
    database->getImpl().addUpdatesDelegate(early);
    database->getImpl().addUpdatesDelegate(early);
    EXPECT_EQ(early.states, States{5}) << "told once, the state at construction";

    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(tickUntilTold(*database, DatabaseState::ready));
    ASSERT_FALSE(early.states.empty());
    EXPECT_EQ(early.states.back(), 6);
    for (std::size_t i = 1; i < early.states.size(); ++i)
        EXPECT_NE(early.states[i], early.states[i - 1]) << "a state is told once";
    const auto tree = database->getImpl().publishedFolders();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->countNodes(), 3u) << "the folder tree is published before ready is told";

    DatabaseStateRecorder late;
    database->getImpl().addUpdatesDelegate(late);
    EXPECT_EQ(late.states, States{6});
    for (int tick = 0; tick < 3; ++tick)
        database->getImpl().onTimer();
    EXPECT_EQ(late.states, States{6}) << "no change, nothing told";

    database->getImpl().notifyPresetsChanged();
    database->getImpl().notifyFoldersChanged(&late);
    EXPECT_EQ(early.presets + late.presets, 2);
    EXPECT_EQ(early.folders + late.folders, 2) << "outside a broadcast every delegate is told";
    database->getImpl().removeUpdatesDelegate(early);
    database->getImpl().removeUpdatesDelegate(late);
}

// Removes another delegate (and forgets it) when it is told a state.
struct RemovingRecorder : DatabaseStateRecorder {
    void databaseStateChanged(AM_Presets::Database& database, int state, int reserved) override {
        DatabaseStateRecorder::databaseStateChanged(database, state, reserved);
        if (victim == nullptr || state != 6) return;
        database.getImpl().removeUpdatesDelegate(*victim);
        victim.reset();
    }
    std::unique_ptr<DatabaseStateRecorder> victim;
};

TEST(AM_PresetDatabaseUpdates, ADelegateRemovedWhileTheStateIsToldIsNotToldAnyMore) {
    PresetDatabaseRig rig;
    auto database = rig.make();
    RemovingRecorder remover;
    remover.victim = std::make_unique<DatabaseStateRecorder>();
    database->getImpl().addUpdatesDelegate(remover);
    database->getImpl().addUpdatesDelegate(*remover.victim);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(tickUntilTold(*database, DatabaseState::ready));
    EXPECT_EQ(remover.victim, nullptr);
    EXPECT_EQ(remover.states.back(), 6);
    database->getImpl().removeUpdatesDelegate(remover);
}

TEST(AM_PresetDatabaseUpdates, AnObjectWithoutTheLockFollowsTheHoldersRescanOnTheTick) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    auto holder = rig.make();
    ASSERT_TRUE(rig.open(*holder));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    holder->getImpl().onTimer();

    auto follower = rig.make();
    DatabaseStateRecorder recorder;
    follower->getImpl().addUpdatesDelegate(recorder);
    EXPECT_FALSE(rig.open(*follower));
    EXPECT_EQ(follower->getImpl().getState(), DatabaseState::lockedElsewhere);
    ASSERT_TRUE(tickUntilTold(*follower, DatabaseState::ready));

    rig.writePreset("Added/b.h2p", "Bank:\n'B'\n");
    ASSERT_TRUE(holder->getImpl().startRescan(false));
    // The holder has written the stored scan state before its thread starts: the follower sees it.
    follower->getImpl().onTimer();
    EXPECT_EQ(follower->getImpl().getLastBroadcastState(), DatabaseState::lockedElsewhere);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    ASSERT_TRUE(tickUntilTold(*follower, DatabaseState::ready));
    EXPECT_EQ(recorder.states, (States{5, 6, 4, 6}));
    EXPECT_TRUE(follower->getImpl().isCachedFolder(rig.presets / "Added"))
        << "the holder's change counter made the follower reload its trees";
    follower->getImpl().removeUpdatesDelegate(recorder);
}

// Idle ticks ask the file nothing, the holder's nor a follower's: they read the file only when the shared
// change generation moved. A file's rows written by either object reach the other on its next tick, the
// follower's own write included (a save of a process without the lock), and then the ticks rest again.
TEST(AM_PresetDatabaseUpdates, IdleTicksAskNothingAndEachObjectFollowsTheOthersWrites) {
    AM_Sqlite::countStatements();
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    std::shared_ptr<AM_Presets::Database> holder, follower;
    ASSERT_TRUE(openHolderAndFollower(rig, holder, follower));
    AM_Presets::DatabaseImpl& held = holder->getImpl();
    AM_Presets::DatabaseImpl& following = follower->getImpl();
    const auto idleStatements = [&] {
        const std::uint64_t before = AM_Sqlite::statementsRun();
        for (int i = 0; i < 40; ++i) {
            held.onTimer();
            following.onTimer();
        }
        return AM_Sqlite::statementsRun() - before;
    };
    following.takeForeignChange();
    EXPECT_EQ(idleStatements(), 0u);
    EXPECT_FALSE(held.takeForeignChange());
    EXPECT_FALSE(following.takeForeignChange());

    const auto b = rig.writePreset("b.h2p", "Bank:\n'B'\n");
    const auto [id, added] = following.presetRows().addPresetFile(b);
    ASSERT_TRUE(added) << "written by the follower while the holder scans nothing";
    held.onTimer();
    EXPECT_TRUE(held.takeForeignChange());
    EXPECT_EQ(held.presetRows().getPresetID(b), id);
    following.onTimer();
    EXPECT_FALSE(following.takeForeignChange()) << "its own write";
    EXPECT_EQ(idleStatements(), 0u);

    ASSERT_TRUE(held.presetRows().deletePreset(id, false));
    following.onTimer();
    EXPECT_TRUE(following.takeForeignChange());
    held.onTimer();
    EXPECT_FALSE(held.takeForeignChange()) << "its own write";
    EXPECT_EQ(idleStatements(), 0u);

    // A follower's save while the holder scans, after the walk found the new file and before the scan
    // compares: the scan keeps the follower's row, and writes none of its own for the file.
    const auto c = rig.writePreset("c.h2p", "Bank:\n'B'\n");
    std::pair<std::int64_t, bool> savedC{0, false};
    held.setScanAfterWalk([&] {
        if (savedC.first == 0) savedC = following.presetRows().addPresetFile(c);
    });
    ASSERT_TRUE(held.startRescan(true));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    EXPECT_TRUE(savedC.second) << "a follower's write is not refused while the holder scans";
    EXPECT_EQ(held.presetRows().getPresetID(c), savedC.first) << "the scan kept the follower's row";
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE name = 'c';"), "1\n");
}

// The other order: the holder's scan indexes a follower's new file before the follower writes its row.
// The file keeps the one row, under the scan's ID, with the mark given to it meanwhile.
TEST(AM_PresetDatabaseUpdates, ASaveOfAFileAScanIndexedFirstKeepsItsOneRowAndItsMark) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    std::shared_ptr<AM_Presets::Database> holder, follower;
    ASSERT_TRUE(openHolderAndFollower(rig, holder, follower));
    AM_Presets::DatabaseImpl& held = holder->getImpl();

    const auto d = rig.writePreset("d.h2p", "Bank:\n'B'\n");
    ASSERT_TRUE(held.startRescan(true));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    const auto scanned = held.presetRows().getPresetID(d);
    ASSERT_TRUE(scanned);
    ASSERT_TRUE(held.favouriteMarks().setMark(held.writeConnection(), *scanned, 1));

    const auto [id, added] = follower->getImpl().presetRows().addPresetFile(d);
    EXPECT_TRUE(added);
    EXPECT_EQ(id, *scanned);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE name = 'd';"), "1\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE tagID < 10000 AND presetID = " +
                         std::to_string(id) + ";"),
              "1\n");
}

// Another object follows a change only once it is committed: its tick while the writer's transaction is
// still open (here from SQLite's commit hook, just before the commit) finds nothing to follow, and takes
// nothing as seen, so its next tick follows the change. A rename never leaves the old name listed.
TEST(AM_PresetDatabaseUpdates, AnotherObjectFollowsEachChangeOnceItIsCommitted) {
    PresetDatabaseRig rig;
    for (const char* name : {"a.h2p", "b.h2p", "c.h2p", "d.h2p"})
        rig.writePreset(name, "Bank:\n'B'\n");
    std::shared_ptr<AM_Presets::Database> holder, follower;
    ASSERT_TRUE(openHolderAndFollower(rig, holder, follower));
    AM_Presets::DatabaseImpl& held = holder->getImpl();
    AM_Presets::DatabaseImpl& following = follower->getImpl();
    const std::string folder =
        held.presetRows().getPresetPath(*held.presetRows().getPresetID(rig.presets / "a.h2p"));
    const auto named = [&](AM_Presets::DatabaseImpl& on, const char* name) {
        return on.presetRows().findPresetID(name, AM_Presets::kH2p, folder).has_value();
    };
    const auto idOf = [&](const char* name) {
        return *held.presetRows().findPresetID(name, AM_Presets::kH2p, folder);
    };
    held.onTimer();
    following.onTimer();
    held.takeForeignChange();
    following.takeForeignChange();

    const struct {
        const char* change;
        AM_Presets::DatabaseImpl& writer;
        AM_Presets::DatabaseImpl& reader;
        std::function<void()> write;
        std::function<bool()> followed;
    } changes[] = {
        {"the holder renames", held, following, [&] { held.presetRows().renamePreset(idOf("a"), "a2"); },
         [&] { return named(following, "a2") && !named(following, "a"); }},
        {"a follower renames", following, held, [&] { following.presetRows().renamePreset(idOf("b"), "b2"); },
         [&] { return named(held, "b2") && !named(held, "b"); }},
        {"the holder deletes", held, following, [&] { held.presetRows().deletePreset(idOf("c"), false); },
         [&] { return !named(following, "c"); }},
        {"a follower deletes", following, held,
         [&] { following.presetRows().deletePresets({idOf("d")}, false); },
         [&] { return !named(held, "d"); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        sqlite3* writing = change.writer.writeConnection().get();
        sqlite3_commit_hook(
            writing,
            [](void* reader) {
                static_cast<AM_Presets::DatabaseImpl*>(reader)->onTimer();
                return 0;
            },
            &change.reader);
        change.write();
        sqlite3_commit_hook(writing, nullptr, nullptr);
        change.reader.onTimer();
        EXPECT_TRUE(change.reader.takeForeignChange());
        EXPECT_TRUE(change.followed());
    }
}

// Another object's save into an existing folder changes no folder: the follower of it keeps both its
// folder trees (no reading of the whole tree on the GUI thread), and still follows the rows. A change of
// the folders (the holder's tree made again after a new folder) is read into both trees.
TEST(AM_PresetDatabaseUpdates, ASaveIntoAnExistingFolderLeavesTheOtherObjectsFolderTreesAsTheyAre) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/a.h2p", "Bank:\n'B'\n");
    std::shared_ptr<AM_Presets::Database> holder, follower;
    ASSERT_TRUE(openHolderAndFollower(rig, holder, follower));
    AM_Presets::DatabaseImpl& held = holder->getImpl();
    AM_Presets::DatabaseImpl& following = follower->getImpl();
    // Each has read the trees once since the holder's scan saved them.
    for (AM_Presets::DatabaseImpl* impl : {&held, &following}) {
        impl->onTimer();
        impl->takeForeignChange();
    }
    ASSERT_TRUE(following.presetRows().addPresetFile(rig.writePreset("Pads/b.h2p", "Bank:\n'B'\n")).second);
    held.onTimer();
    EXPECT_TRUE(held.takeForeignChange());
    ASSERT_TRUE(held.reloadFolderCaches()) << "the trees as read now";
    const auto heldPublished = held.publishedFolders();
    const auto heldLive = held.liveFolders();
    const auto followedPublished = following.publishedFolders();
    ASSERT_TRUE(held.presetRows().addPresetFile(rig.writePreset("Pads/c.h2p", "Bank:\n'B'\n")).second);
    ASSERT_TRUE(following.presetRows().addPresetFile(rig.writePreset("Pads/d.h2p", "Bank:\n'B'\n")).second);
    held.onTimer();
    following.onTimer();
    EXPECT_TRUE(held.takeForeignChange());
    EXPECT_TRUE(following.takeForeignChange());
    EXPECT_TRUE(held.presetRows().getPresetID(rig.presets / "Pads/d.h2p").has_value());
    EXPECT_TRUE(following.presetRows().getPresetID(rig.presets / "Pads/c.h2p").has_value());
    EXPECT_EQ(held.publishedFolders(), heldPublished) << "the same tree, not read again";
    EXPECT_EQ(held.liveFolders(), heldLive);
    EXPECT_EQ(following.publishedFolders(), followedPublished);

    std::filesystem::create_directories(rig.presets / "Leads");
    ASSERT_TRUE(held.recreateFolderCache());
    following.onTimer();
    EXPECT_TRUE(following.takeForeignChange());
    ASSERT_NE(following.publishedFolders(), followedPublished);
    EXPECT_TRUE(following.isCachedFolder(rig.presets / "Leads"));
}

// Waits until `file` exists (at most kScanPatience); false on time-out.
bool awaitFile(const std::filesystem::path& file) {
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The other process: once told ("save"), opens the library without the lock and saves "Pads/new.h2p" as a
// save does (the file, then its row), writes the row's ID into "saved" and ends. Answers its exit code: 0,
// or the step that failed.
int saveWhenTold(const PresetDatabaseRig& rig) {
    if (!awaitFile(rig.folder / "save")) return 2;
    auto follower = rig.make();
    if (rig.open(*follower)) return 3;
    const auto file = rig.writePreset("Pads/new.h2p", "Bank:\n'Other Process'\n");
    const auto [id, added] = follower->getImpl().presetRows().addPresetFile(file);
    if (!added) return 4;
    std::ofstream(rig.folder / "saved") << id;
    return 0;
}

// Another process saves a preset into a folder whose other files changed, after the holder's scan walked
// it and before the scan compares its rows: the scan finds the row among the stored ones with no file
// walked for it, and would delete it. It keeps it, under the other process's ID, and still writes its own
// change (a deletion) — in a rescan the user asks for and in a start.
// The holder's tick tells its delegates the rows each of another object's changes named (several changes
// between two ticks together), and the whole library (foldersChanged and presetsChanged) for a change that
// named none or for more changes than the file keeps a log of.
TEST(AM_PresetDatabaseUpdates, TheHolderIsToldTheRowsAnotherObjectsChangesNamed) {
    PresetDatabaseRig rig;
    const auto a = rig.writePreset("Pads/a.h2p", "Bank:\n'B'\n");
    std::shared_ptr<AM_Presets::Database> holder, follower;
    ASSERT_TRUE(openHolderAndFollower(rig, holder, follower));
    AM_Presets::DatabaseImpl& held = holder->getImpl();
    AM_Presets::DatabaseRows& theirs = follower->getImpl().presetRows();
    DatabaseStateRecorder told;
    holder->getImpl().addUpdatesDelegate(told);
    held.onTimer();
    const std::int64_t idA = *held.presetRows().getPresetID(a);
    std::int64_t idB = 0;
    std::int64_t idC = 0;
    using Rows = std::vector<std::vector<std::int64_t>>;
    const struct {
        const char* change;
        std::function<void()> write;
        std::function<Rows()> rows; // empty: the whole library
    } changes[] = {
        {"a save", [&] { idB = theirs.addPresetFile(rig.writePreset("Pads/b.h2p", "Bank:\n'B'\n")).first; },
         [&] { return Rows{{idB}}; }},
        {"a tag given", [&] { theirs.addTag(idA, 1); }, [&] { return Rows{{idA}}; }},
        {"two saves before a tick",
         [&] {
             idC = theirs.addPresetFile(rig.writePreset("Pads/c.h2p", "Bank:\n'B'\n")).first;
             theirs.addPresetFile(a);
         },
         [&] {
             return Rows{{idA, idC}};
         }},
        {"a removal", [&] { theirs.deletePreset(idB, false); }, [&] { return Rows{{idB}}; }},
        {"a rename", [&] { theirs.renamePreset(idC, "c2"); }, [&] { return Rows{{idC}}; }},
        {"a bank renamed in every preset, which names no rows", [&] { theirs.updateBankName(7, "C", "B"); },
         [] { return Rows{}; }},
        {"more changes than the log keeps",
         [&] {
             for (std::int64_t i = 0; i <= AM_Presets::DatabaseGlobals::kLoggedChanges; ++i)
                 i % 2 == 0 ? theirs.addTag(idA, 1) : theirs.removeTag(idA, 1);
         },
         [] { return Rows{}; }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        told.rows.clear();
        told.folders = told.presets = 0;
        change.write();
        held.onTimer();
        EXPECT_EQ(told.rows, change.rows());
        const int whole = change.rows().empty() ? 1 : 0;
        EXPECT_EQ(told.folders, whole);
        EXPECT_EQ(told.presets, whole);
    }
}

TEST(AM_PresetDatabaseUpdates, ASaveOfAnotherProcessWhileTheHolderScansIsKeptByTheScan) {
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "a start" : "an explicit rescan");
        PresetDatabaseRig rig;
        for (const char* name : {"Pads/a.h2p", "Pads/old.h2p", "Leads/b.h2p"})
            rig.writePreset(name, "Bank:\n'B'\n");
        {
            auto first = rig.make();
            ASSERT_TRUE(rig.open(*first));
            ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
        }
        // Forked while this process holds no connection, lock or thread.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(saveWhenTold(rig));
        struct Reaper {
            pid_t child;
            ~Reaper() {
                if (child <= 0) return;
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        } reaper{child};

        auto holder = rig.make();
        if (!start) {
            ASSERT_TRUE(rig.open(*holder));
            ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
        }
        std::filesystem::remove(rig.presets / "Pads/old.h2p");
        // The scan goes on once the other process has ended, whatever its end.
        int status = -1;
        holder->getImpl().setScanAfterWalk([&] {
            if (reaper.child <= 0) return;
            std::ofstream(rig.folder / "save") << "save";
            const auto until = std::chrono::steady_clock::now() + kScanPatience;
            while (::waitpid(reaper.child, &status, WNOHANG) != reaper.child &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            reaper.child = -1;
        });
        if (start)
            ASSERT_TRUE(rig.open(*holder));
        else
            ASSERT_TRUE(holder->getImpl().startRescan(true));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the step of the other process that failed";

        std::ifstream savedID(rig.folder / "saved");
        std::string id;
        savedID >> id;
        EXPECT_EQ(rig.sqlite("SELECT presetID FROM presets WHERE name = 'new';"), id + "\n")
            << "the other process's row, once";
        EXPECT_EQ(rig.sqlite("SELECT name FROM presets ORDER BY name; SELECT scan FROM globals;"),
                  "a\nb\nnew\n0\n");
        EXPECT_EQ(holder->getImpl().getState(), DatabaseState::ready);
    }
}

TEST(AM_PresetDatabaseUpdates, RemovingTheLastDelegateAbortsARunningScan) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    auto database = rig.make();
    DatabaseStateRecorder recorder;
    database->getImpl().addUpdatesDelegate(recorder);
    // A slow scan waits a minute before it completes: the stored state tells that the abort ended it,
    // however long a busy machine took to run it that far.
    ASSERT_TRUE(rig.open(*database, {.slow = true}));
    const auto start = std::chrono::steady_clock::now();
    // The GUI thread only asks: the scan ends on its own thread at its next look.
    database->getImpl().removeUpdatesDelegate(recorder);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(rig.waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "3\n");
    database->getImpl().onTimer(); // joins the finished thread
}

} // namespace
