/*
 * Runs the AM_Sqlite wrappers against real SQLite databases, in a temporary folder or in memory,
 * and compares what they throw, return and leave stored. No database is shared between tests, so
 * they can run in any order. The transaction and savepoint tests put a guard in an inner block so
 * that its destructor runs there, then query the same connection for what survived. Where it
 * matters that data was committed, a second connection to the same file does the reading, since it
 * cannot see another connection's open transaction.
 */
#include "presets/db/AM_Sqlite.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using namespace AM_Sqlite;

// True only if the thrown object is of class Expected itself. The handler also takes classes
// derived from Expected, so typeid compares the dynamic type; without it a test for the base class
// would pass on exceptions::busy too. Throwing nothing, or something unrelated, gives false.
template <class Expected> bool throwsExactly(int code) {
    try {
        throwForResultCode(code);
    } catch (const Expected& e) {
        return typeid(e) == typeid(Expected) && std::string(e.what()) == sqlite3_errstr(code);
    } catch (...) {
        return false;
    }
    return false;
}

// A database whose commit fails while a child row names no parent: the foreign key is checked at the end.
Connection openWithDeferredForeignKey(const std::filesystem::path& file) {
    auto db = openDatabase(file);
    execute(db, "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                "CREATE TABLE child(p INT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
                "PRAGMA foreign_keys=ON;");
    return db;
}

TEST(AM_Sqlite, ResultCodesThrowTheClassNamedAfterThemWithSQLitesText) {
    EXPECT_TRUE(throwsExactly<exceptions::error>(1));
    EXPECT_TRUE(throwsExactly<exceptions::busy>(5));
    EXPECT_TRUE(throwsExactly<exceptions::constraint>(19));
    EXPECT_TRUE(throwsExactly<exceptions::notadb>(26));
    // Extended codes, ROW and DONE are compared whole and raise the base class.
    EXPECT_TRUE(throwsExactly<sqlite_exception>(266));
    EXPECT_TRUE(throwsExactly<sqlite_exception>(SQLITE_ROW));
    EXPECT_TRUE(throwsExactly<sqlite_exception>(SQLITE_DONE));
}

TEST(AM_Sqlite, BindingAnEmptyTextStoresNullAndTextsReadBackExactly) {
    TempFolder folder("sqlite");
    auto db = openDatabase(folder / "t.db");
    execute(db, "CREATE TABLE t(a TEXT, b INT);");
    Statement insert(db, "INSERT INTO t(a, b) VALUES(?, ?);");
    // The empty text is stored as NULL. Reading it back cannot show that, because NULL also reads
    // as "", so the count with IS NULL below does.
    insert.bindText(1, "");
    insert.bindOptionalInt64(2, std::nullopt);
    EXPECT_EQ(insert.step(), SQLITE_DONE);
    Statement second(db, "INSERT INTO t(a, b) VALUES(?, ?);");
    // The explicit length 3 keeps the zero byte inside the string; built from the literal alone,
    // it would already end after "x".
    second.bindText(1, std::string("x\0y", 3));
    // A value beyond 32 bits: cut to an int anywhere on the way in or out, it would read back as
    // 0.
    second.bindInt64(2, 1LL << 40);
    second.step();
    EXPECT_EQ(queryInt64(db, "SELECT COUNT(*) FROM t WHERE a IS NULL AND b IS NULL;"), 1);
    Statement read(db, "SELECT a, b FROM t ORDER BY rowid;");
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_EQ(read.columnText(0), "");
    EXPECT_EQ(read.columnInt64(1), 0);
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_EQ(read.columnText(0), "x"); // bound up to the terminating zero
    EXPECT_EQ(read.columnInt64(1), 1LL << 40);
    EXPECT_EQ(read.step(), SQLITE_DONE);

    Statement path(db, "SELECT ?;");
    // A bound value is never parsed as SQL, so the quote in the path needs no doubling here,
    // unlike in the literals that quoteLiteral prepares.
    path.bindPath(1, std::filesystem::path("/presets/Bob's/Tape.h2p"));
    ASSERT_EQ(path.step(), SQLITE_ROW);
    EXPECT_EQ(path.columnText(0), "/presets/Bob's/Tape.h2p");
}

TEST(AM_Sqlite, QueryInt64ReadsNullAsZeroAndRefusesAQueryWithoutRows) {
    auto db = openDatabase(":memory:");
    execute(db, "CREATE TABLE presets(presetID INTEGER PRIMARY KEY);");
    // MAX over an empty table still returns one row, holding NULL, which reads as 0. The plain
    // SELECT below returns no row at all: its first step answers SQLITE_DONE, and that code is
    // what gets thrown, as the base class.
    EXPECT_EQ(queryInt64(db, "SELECT MAX(presetID) FROM presets;"), 0);
    try {
        queryInt64(db, "SELECT presetID FROM presets;");
        FAIL() << "no row must throw";
    } catch (const sqlite_exception& e) {
        EXPECT_EQ(typeid(e), typeid(sqlite_exception));
        EXPECT_STREQ(e.what(), sqlite3_errstr(SQLITE_DONE));
    }
    // The statement is compiled in the constructor, so an unknown table fails there, before any
    // step.
    EXPECT_THROW(Statement(db, "SELECT nothing FROM nowhere;"), exceptions::error);
}

TEST(AM_Sqlite, JournalModeAnswersAreReadWithoutRegardToCase) {
    // A file is needed here, because an in-memory database cannot switch to WAL and keeps
    // answering "memory".
    TempFolder folder("sqlite");
    auto db = openDatabase(folder / "j.db");
    EXPECT_EQ(queryJournalMode(db), JournalMode::deleteFile);
    execute(db, "PRAGMA journal_mode=WAL;");
    EXPECT_EQ(queryJournalMode(db), JournalMode::wal); // SQLite answers "wal"
    EXPECT_EQ(queryJournalMode(openDatabase(":memory:")), JournalMode::memory);
}

TEST(AM_Sqlite, OpeningAFolderOrAFileThatIsNoDatabaseThrows) {
    TempFolder folder("sqlite");
    EXPECT_THROW(openDatabase(folder.path), exceptions::cantopen);
    // Opening succeeds even on garbage, since SQLite reads the file's header only when a statement
    // first needs it. The error therefore belongs to the query below.
    auto db = openDatabase(folder.write("garbage.db", std::string(4096, 'x')));
    EXPECT_THROW(execute(db, "SELECT * FROM sqlite_master;"), exceptions::notadb);
}

// What a test of a FIFO needs: a reader that SQLite left waiting in its open for a writer is let go, so that
// a failure ends the test instead of hanging it.
void releaseReadersOf(const std::filesystem::path& fifo) {
    // With O_NONBLOCK, opening a FIFO for writing fails at once if no reader is there, so this
    // cannot hang itself. If a reader is waiting, its open returns, and the close then gives it
    // end of file.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// A database file, or a journal name beside it, that is a link, a FIFO or a folder is refused with its name
// before SQLite opens anything: a FIFO under "-journal" held the thread that asked the file anything for
// good (SQLite opens a journal it finds to replay it), and a link would let a write reach another file.
TEST(AM_Sqlite, ADatabaseWithALinkOrAFifoAmongItsFilesIsRefusedWithoutWaiting) {
    const struct Case {
        const char* name;
        const char* suffix;
        // Receives the path to plant at, which is the database's path plus the suffix, and the
        // path of the other database that links point to.
        std::function<void(const std::filesystem::path&, const std::filesystem::path&)> plant;
    } cases[] = {
        {"a FIFO as its journal", "-journal", [](auto& at, auto&) { ::mkfifo(at.c_str(), 0600); }},
        {"a FIFO as its log", "-wal", [](auto& at, auto&) { ::mkfifo(at.c_str(), 0600); }},
        {"a FIFO as its shared memory", "-shm", [](auto& at, auto&) { ::mkfifo(at.c_str(), 0600); }},
        {"a link as its journal", "-journal",
         [](auto& at, auto& other) { std::filesystem::create_symlink(other, at); }},
        {"a folder as its log", "-wal", [](auto& at, auto&) { std::filesystem::create_directory(at); }},
        {"a link as the file", "",
         [](auto& at, auto& other) {
             // With an empty suffix the planted path is the database file itself, and a link
             // cannot be created over an existing name.
             std::filesystem::remove(at);
             std::filesystem::create_symlink(other, at);
         }},
    };
    for (const bool readOnly : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (readOnly ? ", read-only" : ""));
            TempFolder folder("sqlite-unsafe");
            const std::filesystem::path file = folder / "library.db";
            const std::filesystem::path other = folder / "other.db";
            // Both connections are temporaries that close at the end of their statement, so the
            // files are complete and nobody holds them when the obstacle is planted.
            execute(openDatabase(file), "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
            execute(openDatabase(other), "CREATE TABLE u(y);");
            const std::filesystem::path planted = file.string() + c.suffix;
            c.plant(planted, other);

            // The open runs on its own thread so that the test can time it. The query is part of
            // it because SQLite may touch a journal only when the database is first read.
            auto asked = std::async(std::launch::async, [&] {
                const Connection db = readOnly ? openDatabaseReadOnly(file) : openDatabase(file);
                return queryInt64(db, "SELECT count(*) FROM sqlite_master;");
            });
            // A stuck thread must be released before going on: get() below would wait for it, and
            // so would the destructor of a future made by std::async.
            if (asked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << "the open waits on " << planted;
                releaseReadersOf(planted);
            }
            try {
                asked.get();
                ADD_FAILURE() << "opened";
            } catch (const exceptions::cantopen& refusal) {
                // The message has to name the offending file, for example "library.db-wal" for the
                // folder planted as the log, not just the database.
                EXPECT_NE(std::string(refusal.what()).find(planted.filename().string()), std::string::npos)
                    << refusal.what();
            } catch (const std::exception& other) {
                ADD_FAILURE() << "refused otherwise: " << other.what();
            }
            // The link's target must still hold its single table. It is opened read-only so that
            // the check cannot alter what it checks.
            EXPECT_EQ(queryInt64(openDatabaseReadOnly(other), "SELECT count(*) FROM sqlite_master;"), 1);
        }
    }
}

// The inserted values are powers of two, so the sum tells which inserts survived: 1 means only the
// committed one, while 3 would mean that the abandoned 2 was kept as well.
TEST(AM_Sqlite, ATransactionKeepsOnlyWhatWasCommitted) {
    TempFolder folder("sqlite");
    auto db = openDatabase(folder / "t.db");
    execute(db, "CREATE TABLE t(v INT);");
    {
        Transaction transaction(db);
        execute(db, "INSERT INTO t VALUES(1);");
        transaction.commit();
        EXPECT_FALSE(transaction.isActive());
    }
    {
        Transaction transaction(db);
        execute(db, "INSERT INTO t VALUES(2);");
    } // never committed
    // The exception leaves the guard's scope before any commit, so the rollback has to happen
    // during unwinding.
    const auto throwsHalfWay = [&] {
        Transaction transaction(db);
        execute(db, "INSERT INTO t VALUES(4);");
        throw std::runtime_error("half-way");
    };
    EXPECT_THROW(throwsHalfWay(), std::runtime_error);
    {
        Transaction transaction(db);
        execute(db, "INSERT INTO t VALUES(8);");
        transaction.rollback();
        EXPECT_FALSE(transaction.isActive());
    }
    EXPECT_FALSE(inTransaction(db));
    EXPECT_EQ(queryInt64(db, "SELECT SUM(v) FROM t;"), 1);
    EXPECT_EQ(queryInt64(openDatabase(folder / "t.db"), "SELECT COUNT(*) FROM t;"), 1);
}

TEST(AM_Sqlite, AFailingBeginIsLoggedAndThrown) {
    LogCapture log;
    auto db = openDatabase(":memory:");
    Transaction outer(db);
    // SQLite refuses BEGIN inside an open transaction with result code 1, the number the logged
    // text carries after the "#".
    EXPECT_THROW(Transaction inner(db), exceptions::error); // no nested transactions
    EXPECT_TRUE(log.contains("SQLlite error in BEGIN TRANSACTION: #1-"));
}

TEST(AM_Sqlite, AFailedCommitThrowsSQLitesOwnErrorAndLeavesNothingWritten) {
    TempFolder folder("sqlite");
    auto db = openWithDeferredForeignKey(folder / "t.db");
    LogCapture log;
    std::string failure;
    {
        Transaction transaction(db);
        execute(db, "INSERT INTO child VALUES(7);"); // the commit fails on the deferred foreign key
        try {
            transaction.commit();
        } catch (const sqlite_exception& e) {
            failure = e.what();
        }
        // SQLite keeps the transaction open when a commit fails on a deferred key, so the guard
        // must stay active for its destructor to roll back. Counted as ended, it would leave the
        // row pending and the next BEGIN failing.
        EXPECT_TRUE(transaction.isActive());
    }
    // The text is that of the failed commit, not of the rollback that followed it.
    EXPECT_EQ(failure, sqlite3_errstr(SQLITE_CONSTRAINT));
    EXPECT_FALSE(log.contains("ROLLBACK TRANSACTION failed")) << log.text();
    EXPECT_EQ(queryInt64(db, "SELECT COUNT(*) FROM child;"), 0);
    // The connection is usable afterwards: no transaction is left open.
    EXPECT_FALSE(inTransaction(db));
    Transaction again(db);
    EXPECT_NO_THROW(again.commit());
}

// Again powers of two: 1, 2 and 32 must survive, and 4, 8 and 16 belong to savepoints that were
// undone, so the final sum is 35.
TEST(AM_Sqlite, ASavepointKeepsWhatWasReleasedAndLeavesTheOuterTransactionOpenForMore) {
    TempFolder folder("sqlite");
    auto db = openDatabase(folder / "t.db");
    execute(db, "CREATE TABLE t(v INT);");
    LogCapture log;
    Transaction transaction(db);
    execute(db, "INSERT INTO t VALUES(1);");
    {
        Savepoint savepoint(db, "kept");
        execute(db, "INSERT INTO t VALUES(2);");
        savepoint.release();
        EXPECT_FALSE(savepoint.isActive());
    }
    {
        // ROLLBACK TO undoes the work but leaves the savepoint on SQLite's stack; a RELEASE must
        // follow to remove it. That is why the names are released again further down and must be
        // unknown by then.
        Savepoint savepoint(db, "dropped");
        execute(db, "INSERT INTO t VALUES(4);");
    } // never released
    const auto throwsHalfWay = [&] {
        Savepoint savepoint(db, "thrown");
        execute(db, "INSERT INTO t VALUES(8);");
        throw std::runtime_error("half-way");
    };
    EXPECT_THROW(throwsHalfWay(), std::runtime_error);
    {
        Savepoint savepoint(db, "undone");
        execute(db, "INSERT INTO t VALUES(16);");
        savepoint.rollback();
        EXPECT_FALSE(savepoint.isActive());
    }
    // Each savepoint is ended, not only rolled back to: none is left open inside the transaction.
    for (const char* name : {"kept", "dropped", "thrown", "undone"})
        EXPECT_THROW(execute(db, std::string("RELEASE ") + name + ";"), exceptions::error) << name;
    // Neither the undone savepoints nor the failing RELEASE statements may have ended the outer
    // transaction, or the next insert would commit by itself and commit() would fail.
    ASSERT_TRUE(inTransaction(db));
    execute(db, "INSERT INTO t VALUES(32);");
    transaction.commit();
    EXPECT_EQ(queryInt64(openDatabase(folder / "t.db"), "SELECT SUM(v) FROM t;"), 1 + 2 + 32);
    EXPECT_FALSE(log.contains("ROLLBACK TO")) << log.text();
}

TEST(AM_Sqlite, ASavepointOutsideATransactionIsOneAndAFailedReleaseLeavesItForTheGuard) {
    TempFolder folder("sqlite");
    auto db = openWithDeferredForeignKey(folder / "t.db");
    LogCapture log;
    {
        Savepoint savepoint(db, "outermost");
        // With no transaction open, SQLite starts one for a SAVEPOINT, and releasing that
        // outermost savepoint acts as its commit.
        EXPECT_TRUE(inTransaction(db));
        execute(db, "INSERT INTO child VALUES(7);");
        // Releasing the outermost savepoint commits, which fails on the deferred foreign key.
        EXPECT_THROW(savepoint.release(), exceptions::constraint);
        EXPECT_TRUE(savepoint.isActive());
    }
    EXPECT_FALSE(inTransaction(db));
    EXPECT_EQ(queryInt64(db, "SELECT COUNT(*) FROM child;"), 0);
    EXPECT_FALSE(log.contains("ROLLBACK TO")) << log.text();
    {
        Savepoint savepoint(db, "outermost");
        // The parent row is there by the time of the release, so the deferred check passes and the
        // same steps now commit.
        execute(db, "INSERT INTO parent VALUES(7); INSERT INTO child VALUES(7);");
        savepoint.release();
    }
    EXPECT_FALSE(inTransaction(db));
    EXPECT_EQ(queryInt64(openDatabase(folder / "t.db"), "SELECT COUNT(*) FROM child;"), 1);
}

TEST(AM_Sqlite, AStatementSlotPreparesLazilyAndIsReusedWithFreshBindings) {
    auto db = openDatabase(":memory:");
    execute(db, "CREATE TABLE t(k INT, v TEXT);INSERT INTO t VALUES(1,'one'),(2,NULL);");
    StatementSlot slot(db, "SELECT k, v FROM t WHERE k = ?;");
    for (const auto& [key, text] : {std::pair{1, "one"}, std::pair{2, ""}}) {
        // The reset must come before the bind, because SQLite refuses to bind to a statement that
        // has been stepped and not reset.
        slot.reset().bindInt64(key);
        ASSERT_EQ(slot.step(), SQLITE_ROW);
        // Puts the reading position back on the first column; the two reads below then take k and
        // v in turn. For key 2, v is NULL and reads as "".
        slot.setIndex(0);
        EXPECT_EQ(slot.readInt64(), key);
        EXPECT_EQ(slot.readText(), text);
    }
    // After the drop the slot is used again just as before, so it has to prepare its statement
    // anew. No row has key 3, hence SQLITE_DONE.
    slot.drop();
    slot.reset().bindInt64(3);
    EXPECT_EQ(slot.step(), SQLITE_DONE);
}

TEST(AM_Sqlite, GlobLiteralsMatchThemselvesOnly) {
    // Two escapes in one pass: the quote is doubled for the SQL literal, and each bracket is
    // wrapped in a set of its own, "[" becoming "[[]" and "]" becoming "[]]". The next check shows
    // that a zero byte is dropped.
    EXPECT_EQ(escapeGlobLiteral("a'[b]"), "a''[[]b[]]");
    EXPECT_EQ(escapeGlobLiteral(std::string("A*?\0z", 5)), "A[*][?]z");
    auto db = openDatabase(":memory:");
    execute(db, "CREATE TABLE p(path TEXT);INSERT INTO p VALUES('\\Local\\[x]''s\\a'),('\\Local\\x''s\\b');");
    // The star is added after escaping so that it stays a wildcard. Unescaped, "[x]" would be a
    // set standing for the single x in the second row's path.
    const std::string pattern = escapeGlobLiteral("\\Local\\[x]'s\\") + "*";
    EXPECT_EQ(queryInt64(db, "SELECT COUNT(*) FROM p WHERE path GLOB '" + pattern + "';"), 1);
}

TEST(AM_Sqlite, QuotedLiteralsStandForThemselves) {
    auto db = openDatabase(":memory:");
    // The row 'ab' is there for the last check: "a\0b" loses its zero byte in quoteLiteral and
    // must then equal it.
    execute(db, "CREATE TABLE p(name TEXT);INSERT INTO p VALUES('O''Neil'),('ab');");
    EXPECT_EQ(quoteLiteral("O'Neil"), "O''Neil");
    // quoteLiteral doubles the inner quotes only, so the caller supplies the enclosing ones.
    EXPECT_EQ(queryInt64(db, "SELECT COUNT(*) FROM p WHERE name='" + quoteLiteral("O'Neil") + "';"), 1);
    // A NUL would end the statement's text inside the literal.
    EXPECT_EQ(
        queryInt64(db, "SELECT COUNT(*) FROM p WHERE name='" + quoteLiteral(std::string("a\0b", 3)) + "';"),
        1);
}

} // namespace
