#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/FileLock.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using AM_Presets::DatabaseState;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files beside the database whose names begin with "<database>.damaged-", without the journal files
// set aside with them.
std::vector<fs::path> setAside(const PresetDatabaseRig& rig) {
    std::vector<fs::path> found;
    const std::string prefix = rig.databaseFile.filename().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(rig.databaseFile.parent_path())) {
        const std::string name = entry.path().filename().string();
        const bool journal = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        if (name.starts_with(prefix) && !journal) found.push_back(entry.path());
    }
    return found;
}

// Damages every page but the first in place, as a disk would, once the journal is folded into the file:
// the file keeps its name, size and descriptors, and an open connection meets the damage at its next read.
void damagePagesInPlace(const PresetDatabaseRig& rig) {
    ASSERT_EQ(rig.sqlite("PRAGMA wal_checkpoint(TRUNCATE);").substr(0, 2), "0|");
    std::string bytes = bytesOf(rig.databaseFile);
    for (std::size_t at = 4096; at < bytes.size(); at += 7)
        bytes[at] = '\x5a';
    std::fstream out(rig.databaseFile, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The database file becomes an input the file's fuzz target once failed on.
void useFuzzInput(const PresetDatabaseRig& rig, const char* name) {
    fs::copy_file(fs::path(WENDELGRAM_TEST_FIXTURES) / "fuzz/PresetDatabaseFileFuzz" / name, rig.databaseFile,
                  fs::copy_options::overwrite_existing);
}

// A byte over a pipe each way between the test and a forked child. Leaving scope closes the test's ends (a
// child still waiting reads the end of the pipe and ends) and waits for the child.
struct ChildPipes {
    int toChild[2] = {-1, -1};
    int toParent[2] = {-1, -1};
    pid_t child = -1;

    ChildPipes() {
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) return;
        child = ::fork();
        if (child != 0) {
            ::close(toChild[0]);
            ::close(toParent[1]);
            return;
        }
        ::close(toChild[1]);
        ::close(toParent[0]);
    }
    ~ChildPipes() {
        if (child <= 0) return;
        ::close(toChild[1]);
        ::close(toParent[0]);
        if (!ended) ::waitpid(child, nullptr, 0);
    }
    bool inChild() const { return child == 0; }
    // The child's end: whether `expected` came (not the end of the pipe).
    bool childAwaits(char expected) const { return awaitOn(toChild[0], expected); }
    void childSays(char what) const { (void)!::write(toParent[1], &what, 1); }
    bool parentAwaits(char expected) const { return awaitOn(toParent[0], expected); }
    void parentSays(char what) const { (void)!::write(toChild[1], &what, 1); }
    // The child's exit status once it ended, or -1.
    int childExitStatus() {
        int status = 0;
        ended = true;
        if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    bool ended = false;

    static bool awaitOn(int descriptor, char expected) {
        char got = 0;
        return ::read(descriptor, &got, 1) == 1 && got == expected;
    }
};

// Opens, waits for the scan and ticks until the state told is the state.
void openAndSettle(const PresetDatabaseRig& rig, AM_Presets::Database& database) {
    ASSERT_TRUE(rig.open(database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(database));
    for (int tick = 0;
         tick < 100 && database.getImpl().getLastBroadcastState() != database.getImpl().getState(); ++tick)
        database.getImpl().onTimer();
}

// A file that is no database, holds another program's tables, or holds ours broken, is renamed beside
// itself (its bytes kept), the index is rebuilt from the preset files in a new file, and the user is told
// once.
TEST(AM_PresetDatabaseRecovery, AnUnusableFileIsSetAsideAndTheIndexRebuiltFromThePresetFiles) {
    struct Case {
        const char* name;
        void (*make)(const PresetDatabaseRig& rig);
        // SQLite's own bookkeeping in the 100-byte file header (journal mode, change counter) may be
        // written before the damage shows; the content after it is kept either way.
        std::size_t keptFrom = 0;
    };
    const Case cases[] = {
        {"no database",
         [](const PresetDatabaseRig& rig) {
             std::ofstream out(rig.databaseFile, std::ios::binary);
             for (int i = 0; i < 400; ++i)
                 out << "these are the user's notes, not a database\n";
         }},
        {"another program's tables",
         [](const PresetDatabaseRig& rig) {
             EXPECT_EQ(rig.sqlite("CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me');"), "");
         }},
        {"our table name, other columns",
         [](const PresetDatabaseRig& rig) {
             EXPECT_EQ(rig.sqlite("CREATE TABLE globals(x); INSERT INTO globals VALUES(1);"), "");
         }},
        {"current version without its rows' tables",
         [](const PresetDatabaseRig& rig) {
             EXPECT_EQ(
                 rig.sqlite("CREATE TABLE globals(version, product, creation, lastUp, count, dbcc, scan, "
                            "tagCreate); INSERT INTO globals VALUES(8, '', 0, 0, 1, 0, 0, 0);"),
                 "");
         }},
        {"our tables with another program's trigger",
         [](const PresetDatabaseRig& rig) {
             {
                 auto first = rig.make();
                 openAndSettle(rig, *first);
             }
             EXPECT_EQ(
                 rig.sqlite("CREATE TRIGGER sabotage AFTER INSERT ON presets BEGIN DELETE FROM presets; "
                            "END;"),
                 "");
         }},
        {"our tables with another program's index",
         [](const PresetDatabaseRig& rig) {
             {
                 auto first = rig.make();
                 openAndSettle(rig, *first);
             }
             EXPECT_EQ(rig.sqlite("DELETE FROM presets; CREATE UNIQUE INDEX oneFormat ON presets(format);"),
                       "");
         }},
        {"our table with a column more",
         [](const PresetDatabaseRig& rig) {
             {
                 auto first = rig.make();
                 openAndSettle(rig, *first);
             }
             EXPECT_EQ(rig.sqlite("ALTER TABLE tagMap ADD COLUMN note TEXT NOT NULL DEFAULT 'x';"), "");
         }},
        {"a format SQLite only reads",
         [](const PresetDatabaseRig& rig) {
             EXPECT_EQ(rig.sqlite("PRAGMA user_version=1;"), ""); // no table: only its header tells
             std::string bytes = bytesOf(rig.databaseFile);
             bytes[18] = 3; // the format version that writes: a newer SQLite's, which this one only reads
             std::ofstream(rig.databaseFile, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"broken pages",
         [](const PresetDatabaseRig& rig) {
             {
                 auto first = rig.make();
                 openAndSettle(rig, *first);
             }
             std::string bytes = bytesOf(rig.databaseFile);
             for (std::size_t at = 4096; at < bytes.size(); at += 7)
                 bytes[at] = '\x5a';
             std::ofstream(rig.databaseFile, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"damage that shows when the journal mode is written",
         [](const PresetDatabaseRig& rig) { useFuzzInput(rig, "damage-shows-at-journal-mode"); }, 100},
        {"a header that makes SQLite answer that the disk is full",
         [](const PresetDatabaseRig& rig) { useFuzzInput(rig, "header-answers-full"); }, 100},
        // Our tables in a header whose text encoding is no encoding: SQLite takes it for UTF-8 when it first
        // reads the schema and refuses it at every read after another connection changed the schema.
        {"a text encoding SQLite reads only once",
         [](const PresetDatabaseRig& rig) { useFuzzInput(rig, "text-encoding-read-once"); }, 100},
        // The tags database attached beside it is UTF-8, which SQLite attaches to no UTF-16 file.
        {"our tables in UTF-16",
         [](const PresetDatabaseRig& rig) {
             EXPECT_EQ(
                 rig.sqlite(
                     "PRAGMA encoding='UTF-16le'; CREATE TABLE globals(version, product, creation, "
                     "lastUp, count, dbcc, scan, tagCreate); INSERT INTO globals VALUES(8, '', 0, 0, 1, "
                     "0, 0, 0); CREATE TABLE presets(presetID INTEGER PRIMARY KEY NOT NULL, name TEXT "
                     "NOT NULL, format INT NOT NULL, path TEXT NOT NULL, last INT NOT NULL, author TEXT, "
                     "desc TEXT, use TEXT, bank TEXT); CREATE TABLE tagMap(presetID INTEGER NOT NULL, "
                     "tagID INTEGER NOT NULL);"),
                 "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetDatabaseRig rig;
        rig.writePreset("a.h2p", "Bank:\n'B'\n");
        rig.writePreset("Sub/b.h2p", "Bank:\n'B'\n");
        c.make(rig);
        const std::string damaged = bytesOf(rig.databaseFile);

        LogCapture log;
        auto database = rig.make();
        openAndSettle(rig, *database);
        EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
        EXPECT_EQ(rig.sqlite("SELECT path, name FROM presets ORDER BY name; SELECT scan FROM globals;"),
                  "User|a\nUser\\Sub|b\n0\n");
        EXPECT_EQ(rig.sqlite("PRAGMA integrity_check;"), "ok\n");
        const auto aside = setAside(rig);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(bytesOf(aside.front()).substr(c.keptFrom), damaged.substr(c.keptFrom))
            << "set aside whole, never changed";
        const std::string notice = database->getImpl().takeUserNotice();
        EXPECT_NE(notice.find("set aside as \"" + aside.front().filename().string() + "\""),
                  std::string::npos)
            << notice;
        EXPECT_EQ(database->getImpl().takeUserNotice(), "") << "said once";

        database.reset();
        auto again = rig.make();
        openAndSettle(rig, *again);
        EXPECT_EQ(setAside(rig).size(), 1u) << "a sound file is never set aside";
        EXPECT_EQ(again->getImpl().takeUserNotice(), "");
    }
}

// Damage that shows only while the object is open (a rescan, or the check before it, reads a broken page)
// is acted on at the next tick: the file is set aside and the index rebuilt in a new one, without a
// restart.
TEST(AM_PresetDatabaseRecovery, DamageFoundByAScanIsRepairedAtTheNextTick) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    rig.writePreset("Sub/b.h2p", "Bank:\n'B'\n");
    auto database = rig.make();
    openAndSettle(rig, *database);
    ASSERT_NO_FATAL_FAILURE(damagePagesInPlace(rig));

    LogCapture log;
    database->getImpl().startRescan(true);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_TRUE(log.contains("ERROR: the preset database is damaged: ")) << log.text();
    for (int tick = 0; tick < 100 && setAside(rig).empty(); ++tick)
        database->getImpl().onTimer();
    ASSERT_EQ(setAside(rig).size(), 1u);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    for (int tick = 0; tick < 100 && database->getImpl().getLastBroadcastState() != DatabaseState::ready;
         ++tick)
        database->getImpl().onTimer();
    EXPECT_EQ(database->getImpl().getLastBroadcastState(), DatabaseState::ready);
    EXPECT_EQ(rig.sqlite("SELECT path, name FROM presets ORDER BY name; PRAGMA integrity_check;"),
              "User|a\nUser\\Sub|b\nok\n");
    EXPECT_EQ(database->getImpl()
                  .presetRows()
                  .getPresetInfo(*database->getImpl().presetRows().getPresetID(rig.presets / "a.h2p"))
                  ->name,
              "a")
        << "the object's own statements use the new file";
    EXPECT_NE(database->getImpl().takeUserNotice().find("set aside"), std::string::npos);
}

// Writes that fail for want of space (here: past a file-size limit) end the rescan with the earlier index
// whole, an error for the user, the journal given back and the stored state asking for the next scan.
TEST(AM_PresetDatabaseRecovery, AScanThatCannotWriteKeepsTheEarlierIndexAndSaysSo) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    rig.writePreset("b.h2p", "Bank:\n'B'\n");
    {
        auto first = rig.make();
        openAndSettle(rig, *first);
    }
    const std::string longText(2000, 'x');
    for (int i = 0; i < 400; ++i)
        rig.writePreset("More/p" + std::to_string(i) + ".h2p", "Description:\n'" + longText + "'\n");

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = fs::file_size(rig.databaseFile) + 256 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    std::string notice;
    DatabaseState state = DatabaseState::constructed;
    std::uintmax_t journal = 0;
    std::vector<bool> failures;
    {
        LogCapture log;
        auto database = rig.make();
        EXPECT_FALSE(database->getImpl().takeUpdateFailure());
        openAndSettle(rig, *database);
        state = database->getImpl().getState();
        notice = database->getImpl().takeUserNotice();
        failures = {database->getImpl().takeUpdateFailure(), database->getImpl().takeUpdateFailure()};
        const fs::path wal = rig.databaseFile.string() + "-wal";
        journal = fs::exists(wal) ? fs::file_size(wal) : 0;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(state, DatabaseState::ready) << "the earlier index is usable";
    EXPECT_NE(notice.find("could not be written"), std::string::npos) << notice;
    EXPECT_EQ(failures, (std::vector<bool>{true, false})) << "the failed update is handed out once";
    EXPECT_EQ(rig.sqlite("SELECT name FROM presets ORDER BY name;"), "a\nb\n");
    EXPECT_NE(rig.sqlite("SELECT scan FROM globals;"), "0\n");
    EXPECT_LT(journal, 64u * 1024) << "the journal is given back";
    EXPECT_TRUE(setAside(rig).empty()) << "a full disk damages nothing";

    auto next = rig.make();
    openAndSettle(rig, *next);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets; SELECT scan FROM globals;"), "402\n0\n");
}

// A small file system of its own (tmpfs) at `folder` for the life of the object, where writes past its
// size fail with ENOSPC as on a full disk. Mounting needs the superuser: `mounted` says whether it worked.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : folder(at) {
        fs::create_directories(folder);
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16m") == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Leaves `bytes` free beyond what the disk holds now.
    bool leaveFree(std::uintmax_t bytes) const {
        const fs::space_info space = fs::space(folder);
        const std::string size = "size=" + std::to_string(space.capacity - space.available + bytes);
        return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
    }

    fs::path folder;
    bool mounted = false;
};

// A scan whose writes find the disk full says so in its log and in the user's notice: the failure is not
// hidden behind what a rollback of the transaction SQLite had already ended would answer.
TEST(AM_PresetDatabaseRecovery, AScanOnAFullDiskNamesTheFullDiskAsItsCause) {
    PresetDatabaseRig rig;
    const SmallDisk disk(rig.folder / "disk");
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here; the file-size limit test stands in";
    rig.databaseFile = disk.folder / "Wendelgram_Presets.db";
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    {
        auto first = rig.make();
        openAndSettle(rig, *first);
    }
    const std::string longText(2000, 'x');
    for (int i = 0; i < 400; ++i)
        rig.writePreset("More/p" + std::to_string(i) + ".h2p", "Description:\n'" + longText + "'\n");
    ASSERT_TRUE(disk.leaveFree(128 * 1024));
    LogCapture log;
    std::string notice;
    {
        auto database = rig.make();
        openAndSettle(rig, *database);
        notice = database->getImpl().takeUserNotice();
    }
    EXPECT_NE(notice.find("database or disk is full"), std::string::npos) << notice;
    EXPECT_TRUE(log.contains("database or disk is full")) << log.text();
    for (const char* masking : {"SQL logic error", "cannot commit", "cannot rollback"})
        EXPECT_FALSE(log.contains(masking)) << masking << " in\n" << log.text();
    EXPECT_EQ(rig.sqlite("SELECT name FROM presets ORDER BY name;"), "a\n");
}

// A process that holds the lock and a write transaction (as a scan writing its rows does) never makes
// another object wait: the second open writes nothing, reads the stored state and follows the holder.
TEST(AM_PresetDatabaseRecovery, ASecondObjectOpensAtOnceWhileAnotherProcessWrites) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    {
        auto first = rig.make();
        openAndSettle(rig, *first);
    }
    const std::string globalsBefore = rig.sqlite("SELECT count, lastUp, dbcc, scan FROM globals;");
    const fs::path ready = rig.folder / "child-writes";
    const fs::path release = rig.folder / "child-may-end";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::FileLock lock(rig.databaseFile.string() + ".lock");
        sqlite3* db = nullptr;
        if (!lock.lock() || sqlite3_open(rig.databaseFile.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE globals SET scan=2;", nullptr, nullptr, nullptr) !=
                SQLITE_OK)
            ::_exit(1);
        std::ofstream(ready) << "writing";
        for (int i = 0; i < 6000 && !fs::exists(release); ++i)
            ::usleep(10000);
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ::_exit(0);
    }
    for (int i = 0; i < 3000 && !fs::exists(ready); ++i)
        ::usleep(10000);
    ASSERT_TRUE(fs::exists(ready));

    LogCapture log;
    auto follower = rig.make();
    EXPECT_FALSE(rig.open(*follower));
    EXPECT_EQ(follower->getImpl().getState(), DatabaseState::lockedElsewhere);
    EXPECT_FALSE(follower->getImpl().holdsLock());
    EXPECT_TRUE(follower->getImpl().tagCatalogue().findGroupByName("Categories", AM_Tags::compareExactly));
    EXPECT_FALSE(log.contains("locked")) << log.text();
    EXPECT_FALSE(fs::exists(release)) << "the child still writes";
    std::ofstream(release) << "done";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(rig.sqlite("SELECT count, lastUp, dbcc, scan FROM globals;"), globalsBefore)
        << "the follower wrote nothing";
}

// The default VFS of this process, with one pause: a connection that closes asks (through its database
// file) whether the file was moved away from its name, and only when not copies its journal into the file
// and deletes the journal files by their names; the answer is given, then `pause` runs, once.
namespace PausingVfs {
sqlite3_vfs* base = nullptr;
sqlite3_vfs vfs;
const sqlite3_io_methods* baseMethods = nullptr;
sqlite3_io_methods methods;
std::function<void()> pause;

int fileControl(sqlite3_file* file, int operation, void* argument) {
    const int result = baseMethods->xFileControl(file, operation, argument);
    if (operation == SQLITE_FCNTL_HAS_MOVED && pause) std::exchange(pause, nullptr)();
    return result;
}

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    const int result = base->xOpen(base, name, file, flags, outFlags);
    if (result != SQLITE_OK || file->pMethods == nullptr || (flags & SQLITE_OPEN_MAIN_DB) == 0) return result;
    baseMethods = file->pMethods;
    methods = *baseMethods;
    methods.xFileControl = fileControl;
    file->pMethods = &methods;
    return result;
}

void install() {
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = "pausing";
    vfs.xOpen = open;
    sqlite3_vfs_register(&vfs, 1);
}
} // namespace PausingVfs

// A reader in another process (a second instance in another host) closes its connection to the file while
// the holder sets the file aside and rebuilds the index in a new file under the same name: SQLite's check
// that the file is still under its name comes before the holder's rename, its copy and deletion of the
// journal after the new file's rows are written. The journal files under the name are the new file's then:
// its rows, committed but not yet copied into the file, must stay, and so must its shared index.
TEST(AM_PresetDatabaseRecovery, AReaderClosingTheSetAsideFileLeavesTheNewFilesJournalWhole) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'B'\n");
    rig.writePreset("Sub/b.h2p", "Bank:\n'B'\n");
    // Forked before this process opens anything: the child's connection is alone in its process.
    ChildPipes pipes;
    ASSERT_GE(pipes.child, 0);
    if (pipes.inChild()) {
        PausingVfs::install();
        if (!pipes.childAwaits('h')) ::_exit(1);
        try {
            const AM_Sqlite::Connection reader = AM_Sqlite::openDatabase(rig.databaseFile);
            if (AM_Sqlite::queryInt64(reader, "SELECT count(*) FROM presets;") != 2) ::_exit(2);
            pipes.childSays('r');
            if (!pipes.childAwaits('c')) ::_exit(3);
            PausingVfs::pause = [&pipes] {
                pipes.childSays('m');
                if (!pipes.childAwaits('g')) ::_exit(4);
            };
        } catch (const std::exception&) {
            ::_exit(5);
        }
        ::_exit(PausingVfs::pause ? 6 : 0);
    }

    auto holder = rig.make();
    openAndSettle(rig, *holder);
    ASSERT_TRUE(holder->getImpl().holdsLock());
    pipes.parentSays('h');
    ASSERT_TRUE(pipes.parentAwaits('r')) << "the child read nothing";
    ASSERT_NO_FATAL_FAILURE(damagePagesInPlace(rig));
    holder->getImpl().startRescan(true);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    pipes.parentSays('c');
    ASSERT_TRUE(pipes.parentAwaits('m')) << "the closing connection never asked whether its file moved";

    for (int tick = 0; tick < 100 && setAside(rig).empty(); ++tick)
        holder->getImpl().onTimer();
    ASSERT_FALSE(setAside(rig).empty());
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    for (int tick = 0; tick < 100 && holder->getImpl().getLastBroadcastState() != DatabaseState::ready;
         ++tick)
        holder->getImpl().onTimer();
    // The rebuild's scan copied its rows into the file as it ended; a rename after it is only in the journal.
    holder->getImpl().presetRows().renamePreset(
        *holder->getImpl().presetRows().getPresetID(rig.presets / "Sub/b.h2p"), "renamed");
    const fs::path wal = rig.databaseFile.string() + "-wal";
    const fs::path shm = rig.databaseFile.string() + "-shm";
    const std::string rows = "User|a\nUser\\Sub|renamed\nok\n";
    const std::string query = "SELECT path, name FROM presets ORDER BY name; PRAGMA integrity_check;";
    ASSERT_GT(fs::file_size(wal), 0u) << "the rebuilt rows are in the journal";
    ASSERT_EQ(rig.sqlite(query), rows);

    pipes.parentSays('g');
    EXPECT_EQ(pipes.childExitStatus(), 0);
    EXPECT_TRUE(fs::exists(wal)) << "the reader's close deleted the new file's journal";
    EXPECT_TRUE(fs::exists(shm)) << "the reader's close deleted the new file's shared index";
    EXPECT_EQ(rig.sqlite(query), rows) << "a new connection reads every committed row";
    EXPECT_EQ(holder->getImpl()
                  .presetRows()
                  .getPresetInfo(*holder->getImpl().presetRows().getPresetID(rig.presets / "a.h2p"))
                  ->name,
              "a");
    holder.reset();
    EXPECT_EQ(rig.sqlite(query), rows);
}

} // namespace
