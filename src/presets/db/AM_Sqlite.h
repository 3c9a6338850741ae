#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite's C interface for the preset and tags databases. Every failing SQLite call
// throws the exception class named after its result code; callers decide what to catch and log.
//
// Threads: a connection is opened in SQLite's serialized mode, so several threads may use it; a
// Statement, StatementSlot or Transaction is used by one thread at a time. [any thread] Never on the
// audio thread: every call may touch the disk.
namespace AM_Sqlite {

// The base of every failure of this layer; what() is SQLite's own text for the result code.
class sqlite_exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One class per primary result code, 1 to 26.
namespace exceptions {
#define AM_SQLITE_EXCEPTION(name)                                                                            \
    class name : public sqlite_exception {                                                                   \
    public:                                                                                                  \
        using sqlite_exception::sqlite_exception;                                                            \
    };
AM_SQLITE_EXCEPTION(error)
AM_SQLITE_EXCEPTION(internal)
AM_SQLITE_EXCEPTION(perm)
AM_SQLITE_EXCEPTION(abort)
AM_SQLITE_EXCEPTION(busy)
AM_SQLITE_EXCEPTION(locked)
AM_SQLITE_EXCEPTION(nomem)
AM_SQLITE_EXCEPTION(readonly)
AM_SQLITE_EXCEPTION(interrupt)
AM_SQLITE_EXCEPTION(ioerr)
AM_SQLITE_EXCEPTION(corrupt)
AM_SQLITE_EXCEPTION(notfound)
AM_SQLITE_EXCEPTION(full)
AM_SQLITE_EXCEPTION(cantopen)
AM_SQLITE_EXCEPTION(protocol)
AM_SQLITE_EXCEPTION(empty)
AM_SQLITE_EXCEPTION(schema)
AM_SQLITE_EXCEPTION(toobig)
AM_SQLITE_EXCEPTION(constraint)
AM_SQLITE_EXCEPTION(mismatch)
AM_SQLITE_EXCEPTION(misuse)
AM_SQLITE_EXCEPTION(nolfs)
AM_SQLITE_EXCEPTION(auth)
AM_SQLITE_EXCEPTION(format)
AM_SQLITE_EXCEPTION(range)
AM_SQLITE_EXCEPTION(notadb)
#undef AM_SQLITE_EXCEPTION
} // namespace exceptions

// Throws the class of `code` (the whole code is compared, so an extended code, 100 and 101 throw the base
// class), with sqlite3_errstr's text for it. [any thread]
[[noreturn]] void throwForResultCode(int code);

// Shared ownership of one connection; the last owner closes it.
using Connection = std::shared_ptr<sqlite3>;

// Who uses a connection: any thread (serialized: every call takes the connection's mutex), or only one
// thread at a time, which the caller guarantees (no mutex: a bulk writer's millions of calls are cheaper).
enum class ConnectionThreads { any, oneAtATime };

// The names SQLite opens beside a database file for its journals, each "<file><suffix>".
inline constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

// Why the database file at `path` may not be opened, as words that follow "it" in a message ("cannot be
// opened: \"<name>\" is a symbolic link"), or empty when it may. The file and each of its journal names
// must be a plain file or nothing: a link would let SQLite write through it into another file, and a FIFO
// or a device would hold the opening thread for good when SQLite opens it to look for a journal to replay.
// Only the names are looked at (lstat), nothing is opened. [any thread] Touches the disk.
std::string refusalOfDatabaseFiles(const std::filesystem::path& path);

// Opens (creating when missing) read-write, with a private cache; ":memory:" opens a private in-memory
// database. A file refused by refusalOfDatabaseFiles is not opened: throws exceptions::cantopen with its
// words. Throws by the result code. [any thread]
Connection openDatabase(const std::filesystem::path& path,
                        ConnectionThreads threads = ConnectionThreads::any);

// Opens an existing database read-only, serialized, with a private cache: a reader beside the connection
// that writes, so that reads never wait for or join a writer's transaction (WAL journal). Refuses the files
// refusalOfDatabaseFiles refuses, as openDatabase does. Throws by the result code. [any thread]
Connection openDatabaseReadOnly(const std::filesystem::path& path);

// From now on every connection opened counts the statements it starts (sqlite3_trace_v2) into one count
// of the process: the tests' way to see that a piece of code asks no database anything. Off by default,
// since each statement then pays a call. [any thread]
void countStatements();
// The statements the counting connections started so far. [any thread]
std::uint64_t statementsRun();

// How long a statement on `connection` retries while another connection holds a conflicting lock, before
// it fails with busy. [any thread]
void setBusyTimeout(const Connection& connection, int milliseconds);

// Turns at the write lock among the connections of one process. SQLite lets one connection write at a time,
// and its busy timeout only sleeps and tries again: a writer that ends a transaction and begins the next at
// once keeps the lock for as long as it writes, and a connection waiting for it waits as long, or gives up.
// A long writer that writes in several short transactions lets the waiters in between two of them
// (letWaitersIn); the connections whose waits must stay short wait through waitOnBusy.
class WriteTurns {
public:
    WriteTurns() = default;
    WriteTurns(const WriteTurns&) = delete;
    WriteTurns& operator=(const WriteTurns&) = delete;

    // Sets the busy handler of `connection` (in place of a busy timeout): it tries again every millisecond
    // for up to `milliseconds`, and the connection counts as waiting from its first busy answer until its
    // transaction commits or rolls back. One connection per object; the object outlives the connection's
    // statements. [not the audio thread] On the thread that uses the connection.
    void waitOnBusy(const Connection& connection, int milliseconds);
    // Whether the connection waits for the lock, or holds the transaction it waited for. [any thread]
    bool waiting() const { return waitingForLock.load(); }
    // Between two transactions of a long writer: while the connection waits (see waiting), waits for it to
    // take the lock and end its transaction, for at most `bound`, so that the writer does not take the lock
    // back first. A wait that outlasts the bound counts as ended: its connection is marked waiting again at
    // its next try. [not the audio thread] On the long writer's thread.
    void letWaitersIn(std::chrono::milliseconds bound);

private:
    static int onBusy(void* turns, int tries);
    static int onCommit(void* turns);
    static void onRollback(void* turns);

    std::atomic<bool> waitingForLock{false};
    int timeoutMilliseconds = 0;
    // When the connection's present wait began (its thread only: the handler runs under its mutex).
    std::chrono::steady_clock::time_point waitStart;
};

// Runs one or more statements separated by ";"; throws by the result code. [any thread]
void execute(const Connection& connection, const std::string& sql);

// Whether a transaction is open on the connection. A failure inside one that SQLite answers by rolling it
// all back (a full disk, an I/O error, a lack of memory) leaves none: code that goes on after such a failure
// would run outside it and end with "cannot commit - no transaction is active" instead of the cause.
// [any thread]
bool inTransaction(const Connection& connection);

// One prepared statement. Callers step it with sqlite3_step on handle() and test for SQLITE_ROW and
// SQLITE_DONE. Movable; destroying it finalizes the handle.
class Statement {
public:
    Statement() = default;
    // Prepares `sql`; throws by the result code. [any thread]
    Statement(Connection connection, const std::string& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return statement; }
    explicit operator bool() const { return statement != nullptr; }

    // sqlite3_step; returns SQLITE_ROW or SQLITE_DONE and throws by any other result.
    int step();

    // Parameter indexes count from 1. Each throws by the result code.
    void bindInt64(int index, std::int64_t value);
    // An empty text binds NULL; any other is copied by SQLite.
    void bindText(int index, const std::string& text);
    // The text as itself, the empty text as '' (for NOT NULL columns and lookups in them).
    void bindTextAsIs(int index, const std::string& text);
    // As bindTextAsIs, without a copy: `text` must outlive the statement's next reset with its bindings
    // cleared (for a writer that binds many texts per row and steps each row at once).
    void bindTextUncopied(int index, const std::string& text);
    void bindOptionalInt64(int index, std::optional<std::int64_t> value);
    // The path's narrow form as text, never NULL.
    void bindPath(int index, const std::filesystem::path& path);

    // Column indexes count from 0. NULL reads as 0 and as the empty text.
    std::int64_t columnInt64(int index) const;
    bool columnIsNull(int index) const;
    std::string columnText(int index) const;

private:
    Connection connection;
    sqlite3_stmt* statement = nullptr;
};

// Steps `sql` once and answers column 0 of its first row as an integer (NULL gives 0). A query without
// rows throws the base class with SQLite's text for 101. [any thread]
std::int64_t queryInt64(const Connection& connection, const std::string& sql);

enum class JournalMode {
    noAnswer = 0,
    off = 1,
    deleteFile = 2,
    truncate = 3,
    persist = 4,
    memory = 5,
    wal = 6
};

// Runs "PRAGMA journal_mode;": the answer compared without regard to case; an unknown answer counts as
// off, no row as noAnswer. [any thread]
JournalMode queryJournalMode(const Connection& connection);

// A transaction guard: "BEGIN TRANSACTION" on construction; commit() ends it, and the destructor rolls back
// a transaction that was not committed, so that an exception between the two leaves nothing written.
class Transaction {
public:
    // deferred takes the write lock at the first write; immediate takes it at BEGIN, so that a writer
    // waits (busy timeout) at the start instead of failing half-way when another connection writes.
    enum class Kind { deferred, immediate };

    // Logs "SQLlite error in BEGIN TRANSACTION: #{code}-{message}" and throws when BEGIN fails.
    explicit Transaction(const Connection& connection, Kind kind = Kind::deferred);
    // Rolls back a transaction that was not committed, never throwing: the destructor may run while
    // another exception unwinds, and a failing ROLLBACK must not hide the failure that got here. A
    // transaction SQLite rolled back on its own (after a full disk, an I/O error, a lack of memory) is
    // left alone: the failure that ended it was thrown already.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Commits; throws by SQLite's result code when the commit fails (a deferred constraint, a full disk),
    // and the guard stays active, so that the destructor rolls back. Nothing when inactive.
    void commit();
    // Ends the transaction when still active and returns SQLite's result; 0 makes the guard inactive,
    // any other leaves it active, so that the destructor rolls back. For callers that report a failed
    // commit otherwise than by exception.
    int end();
    // Rolls back; throws on failure. Afterwards the guard is inactive. Nothing to do when SQLite rolled
    // back on its own, so that a caller that rolls back on a failure rethrows that failure, not a "cannot
    // rollback" of its own.
    void rollback();
    bool isActive() const { return connection != nullptr; }

private:
    sqlite3* connection;
};

// A savepoint guard: "SAVEPOINT <name>" on construction; release() keeps what was written since, and the
// destructor undoes a savepoint that was not released (ROLLBACK TO, then RELEASE), so that a failure part
// of the way leaves the surrounding transaction as it was before the savepoint, and open for more work.
// Outside a transaction the savepoint is the transaction. [any thread]
class Savepoint {
public:
    // `name` must live as long as the guard (a string literal) and be an SQL identifier. Throws when
    // SAVEPOINT fails.
    Savepoint(const Connection& connection, const char* name);
    // Undoes a savepoint that was not released, never throwing (a failure is logged): the destructor may
    // run while another exception unwinds. When SQLite rolled back the whole transaction on its own (a
    // full disk), the savepoint went with it and is left alone.
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Keeps the work since the savepoint; throws on failure, and the guard stays active, so that the
    // destructor undoes it. Nothing when inactive.
    void release();
    // Undoes the work since the savepoint and ends it; throws on failure. Afterwards the guard is
    // inactive. Nothing to do when SQLite rolled back the whole transaction on its own.
    void rollback();
    bool isActive() const { return connection != nullptr; }

private:
    sqlite3* connection;
    const char* name;
    // Written at the start, so that the destructor allocates nothing.
    std::string undo;
};

// A statement place that is prepared lazily from a constant SQL text and reused: reset() prepares or
// resets it and sets the shared index to 1 for binding; the user sets the index to 0 before reading a
// row. Each bind or read advances the index.
class StatementSlot {
public:
    // `sql` must live as long as the slot (a string literal).
    StatementSlot(Connection connection, const char* sql) : connection(std::move(connection)), sql(sql) {}

    StatementSlot& reset();
    StatementSlot& bindInt64(std::int64_t value);
    std::int64_t readInt64();
    std::string readText();
    int step() { return statement.step(); }
    void setIndex(int value) { index = value; }
    // Finalizes the statement, so the next reset prepares it afresh.
    void drop() { statement = Statement(); }
    // Ends the statement's read (it stays prepared): a statement left on a row keeps the connection's
    // snapshot, and every later query on the connection would miss what others committed since.
    void finish();

private:
    Statement statement;
    Connection connection;
    int index = 1;
    const char* sql;
};

// The text with single quotes doubled and NUL bytes left out, so that it stands as itself inside a quoted
// SQL literal (a NUL would end the statement's text early). [any thread]
std::string quoteLiteral(const std::string& text);

// The text with single quotes doubled, the GLOB metacharacters '[', ']', '*' and '?' bracketed ("[[]",
// "[]]", "[*]", "[?]") and NUL bytes left out, so that it matches itself literally inside a quoted GLOB
// pattern: a folder "A*" never matches "AB". [any thread]
std::string escapeGlobLiteral(const std::string& text);

} // namespace AM_Sqlite
