#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_DatabaseRecovery.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"
#include "support/LogCapture.h"
#include "support/SqliteShell.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using AM_Presets::DatabaseRecovery;

// The statements of the parts that hold the write connection: which connections they were handed.
struct RecordedSlots final : AM_Presets::DatabaseStatementSlots {
    void useConnection(const AM_Sqlite::Connection& on) override { handed.push_back(on.get()); }
    std::vector<const void*> handed;
};

// The recovery of a database file in a temporary folder, with the connections it shares with its owner.
struct RecoveryRig {
    explicit RecoveryRig(const std::string& sql) {
        if (!sql.empty()) {
            EXPECT_EQ(sqliteDump(file, sql), "");
        }
        connection = AM_Sqlite::openDatabase(file);
        readOnly = AM_Sqlite::openDatabaseReadOnly(file);
        recovery.configureConnection();
    }

    // The files beside the database set aside, without their journals.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder.path)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("presets.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
                found.push_back(entry.path());
        }
        return found;
    }

    TempFolder folder{"recovery"};
    fs::path file = folder / "presets.db";
    AM_Sqlite::WriteTurns writeTurns;
    AM_Sqlite::Connection connection;
    AM_Sqlite::Connection readOnly;
    RecordedSlots slots;
    DatabaseRecovery recovery{{.connection = connection,
                               .readOnly = readOnly,
                               .writeTurns = writeTurns,
                               .databasePath = file,
                               .statements = slots}};
};

// A file of another program is renamed beside it, never deleted: every connection to it is closed first
// (the statements dropped with them), a new file takes its place in the WAL journal mode, the statements
// are prepared on it, and the user is told once.
TEST(AM_DatabaseRecovery, AForeignFileIsSetAsideAndReplacedByANewOne) {
    LogCapture log;
    RecoveryRig rig("CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me');");
    rig.recovery.setAsideWhenUnusable();

    const std::vector<fs::path> aside = rig.setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(sqliteDump(aside.front(), "SELECT text FROM notes;"), "keep me\n");
    EXPECT_EQ(rig.readOnly, nullptr);
    ASSERT_NE(rig.connection, nullptr);
    EXPECT_EQ(AM_Sqlite::queryJournalMode(rig.connection), AM_Sqlite::JournalMode::wal);
    EXPECT_EQ(AM_Sqlite::queryInt64(rig.connection, "SELECT count(*) FROM sqlite_master;"), 0);
    EXPECT_EQ(rig.slots.handed, (std::vector<const void*>{nullptr, rig.connection.get()}));

    const std::string notice = rig.recovery.takeUserNotice();
    EXPECT_NE(notice.find("the table 'notes' of another program"), std::string::npos) << notice;
    EXPECT_NE(notice.find(aside.front().filename().string()), std::string::npos) << notice;
    EXPECT_EQ(rig.recovery.takeUserNotice(), "");
}

// A file that is ours (here a new one) stays where it is, put in the WAL journal mode.
TEST(AM_DatabaseRecovery, AUsableFileIsKept) {
    RecoveryRig rig("");
    rig.recovery.setAsideWhenUnusable();
    EXPECT_TRUE(rig.setAside().empty());
    EXPECT_TRUE(rig.slots.handed.empty());
    EXPECT_EQ(AM_Sqlite::queryJournalMode(rig.connection), AM_Sqlite::JournalMode::wal);
    EXPECT_EQ(rig.recovery.takeUserNotice(), "");
}

// Only damage is noted; once noted, a tick sets the file aside and has the owner make its tables. A
// rebuild that fails forgets the damage, so that the ticks after it do not try again and again.
TEST(AM_DatabaseRecovery, NotedDamageIsRebuiltOnceWhateverTheOwnersTablesDo) {
    LogCapture log;
    RecoveryRig rig("CREATE TABLE globals(x);");
    EXPECT_FALSE(rig.recovery.noteDamage(std::runtime_error("no database error")));
    EXPECT_FALSE(rig.recovery.noteDamage(AM_Sqlite::exceptions::busy("busy")));
    EXPECT_FALSE(rig.recovery.isDamaged());
    EXPECT_TRUE(rig.recovery.noteDamage(AM_Sqlite::exceptions::corrupt("malformed")));
    EXPECT_TRUE(rig.recovery.isDamaged());
    EXPECT_FALSE(rig.recovery.setAsideDamagedFile([] { throw std::runtime_error("no tables"); }));
    EXPECT_FALSE(rig.recovery.isDamaged());
    EXPECT_EQ(rig.setAside().size(), 1u);

    EXPECT_TRUE(rig.recovery.noteDamage(AM_Sqlite::exceptions::notadb("not a database")));
    bool remade = false;
    EXPECT_TRUE(rig.recovery.setAsideDamagedFile([&] {
        AM_Sqlite::execute(rig.connection, "CREATE TABLE main.globals(dbcc INT);");
        remade = true;
    }));
    EXPECT_TRUE(remade);
    EXPECT_FALSE(rig.recovery.isDamaged());
    EXPECT_EQ(rig.setAside().size(), 2u);
    EXPECT_EQ(sqliteDump(rig.file, "SELECT name FROM sqlite_master;"), "globals\n");
}

} // namespace
