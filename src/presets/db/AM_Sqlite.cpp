#include "presets/db/AM_Sqlite.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_Sqlite {

namespace {

template <class Exception> [[noreturn]] void raise(const char* message) {
    throw Exception(message);
}

using Thrower = void (*)(const char*);

// Row n - 1 throws the class of primary result code n.
constexpr std::array<Thrower, 26> kThrowers = {
    raise<exceptions::error>,      raise<exceptions::internal>, raise<exceptions::perm>,
    raise<exceptions::abort>,      raise<exceptions::busy>,     raise<exceptions::locked>,
    raise<exceptions::nomem>,      raise<exceptions::readonly>, raise<exceptions::interrupt>,
    raise<exceptions::ioerr>,      raise<exceptions::corrupt>,  raise<exceptions::notfound>,
    raise<exceptions::full>,       raise<exceptions::cantopen>, raise<exceptions::protocol>,
    raise<exceptions::empty>,      raise<exceptions::schema>,   raise<exceptions::toobig>,
    raise<exceptions::constraint>, raise<exceptions::mismatch>, raise<exceptions::misuse>,
    raise<exceptions::nolfs>,      raise<exceptions::auth>,     raise<exceptions::format>,
    raise<exceptions::range>,      raise<exceptions::notadb>,
};

void check(int result) {
    if (result != SQLITE_OK) throwForResultCode(result);
}

// Whether no transaction is open on the connection, as after SQLite rolled one back on its own (a full
// disk, an I/O error, a lack of memory): a ROLLBACK or COMMIT sent then only fails with "no transaction is
// active", which would take the place of the failure that ended it.
bool endedBySqlite(sqlite3* connection) {
    return sqlite3_get_autocommit(connection) != 0;
}

void run(sqlite3* connection, const std::string& sql) {
    check(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr));
}

// Undoes the work since the savepoint and ends it: ROLLBACK TO alone leaves the savepoint open.
std::string rollbackToSavepoint(const char* name) {
    const std::string identifier(name);
    return "ROLLBACK TO " + identifier + "; RELEASE " + identifier + ";";
}

std::atomic<bool> statementCounting{false};
std::atomic<std::uint64_t> statementsStarted{0};

int countStatement(unsigned, void*, void*, void*) {
    statementsStarted.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// What a kept write-ahead journal is cut back to when a checkpoint starts it over: about as much as the
// automatic checkpoint lets it grow to (1000 pages).
constexpr int kJournalSizeLimitBytes = 4 * 1024 * 1024;

// The last connection to a file in the WAL journal mode copies the journal into the file as it closes,
// then deletes "<file>-wal" and "<file>-shm" by their names. SQLite checks before that the file is still
// under its name, but a holder in another process may set the file aside right after the check and
// write a new file's rows into a new journal under those names: the deletion would lose them and leave
// two files sharing one index of the journal. So the journal files are kept: the close empties the journal
// through its own descriptor instead (any size limit makes it), and both stay beside the file.
void keepJournalFilesAtClose(sqlite3* handle) {
    int keep = 1;
    // An in-memory database has no files: SQLite answers that it knows no such control.
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK) return;
    const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimitBytes);
    check(sqlite3_exec(handle, limit.c_str(), nullptr, nullptr, nullptr));
}

// Every connection is opened through here.
Connection adopt(sqlite3* handle, int result) {
    // A failed open may still hand out a handle that has to be closed.
    Connection connection(handle, [](sqlite3* db) { sqlite3_close_v2(db); });
    check(result);
    keepJournalFilesAtClose(handle);
    if (statementCounting.load()) sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countStatement, nullptr);
    return connection;
}

// What the entry at `name` is, as words, when it is something SQLite may not open; empty for a plain file
// or nothing.
std::string refusalOfName(const std::string& name) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::symlink_status(name, error).type();
    switch (type) {
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::regular:
        return {};
    case std::filesystem::file_type::symlink:
        return "is a symbolic link";
    case std::filesystem::file_type::directory:
        return "is a folder";
    case std::filesystem::file_type::none:
        return "cannot be looked at - " + error.message();
    default:
        return "is not a plain file (a pipe, a device or a socket)";
    }
}

void refuseUnsafeFiles(const std::filesystem::path& path) {
    const std::string refusal = refusalOfDatabaseFiles(path);
    if (!refusal.empty()) throw exceptions::cantopen(path.string() + " " + refusal);
}

} // namespace

std::string refusalOfDatabaseFiles(const std::filesystem::path& path) {
    const std::string file = path.string();
    if (file.empty() || file == ":memory:") return {};
    if (std::string refusal = refusalOfName(file); !refusal.empty()) return refusal;
    for (const char* suffix : kJournalSuffixes) {
        const std::string journal = file + suffix;
        const std::string refusal = refusalOfName(journal);
        if (!refusal.empty())
            return "cannot be opened: \"" + std::filesystem::path(journal).filename().string() + "\" " +
                   refusal;
    }
    return {};
}

void countStatements() {
    statementCounting = true;
}

std::uint64_t statementsRun() {
    return statementsStarted.load(std::memory_order_relaxed);
}

void throwForResultCode(int code) {
    const char* message = sqlite3_errstr(code);
    if (code >= 1 && code <= static_cast<int>(kThrowers.size()))
        kThrowers[static_cast<std::size_t>(code - 1)](message);
    throw sqlite_exception(message);
}

Connection openDatabase(const std::filesystem::path& path, ConnectionThreads threads) {
    refuseUnsafeFiles(path);
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE |
                      (threads == ConnectionThreads::any ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
    const int result = sqlite3_open_v2(path.string().c_str(), &handle, flags, nullptr);
    return adopt(handle, result);
}

Connection openDatabaseReadOnly(const std::filesystem::path& path) {
    refuseUnsafeFiles(path);
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int result = sqlite3_open_v2(path.string().c_str(), &handle, flags, nullptr);
    return adopt(handle, result);
}

void setBusyTimeout(const Connection& connection, int milliseconds) {
    check(sqlite3_busy_timeout(connection.get(), milliseconds));
}

void WriteTurns::waitOnBusy(const Connection& connection, int milliseconds) {
    timeoutMilliseconds = milliseconds;
    check(sqlite3_busy_handler(connection.get(), &WriteTurns::onBusy, this));
    sqlite3_commit_hook(connection.get(), &WriteTurns::onCommit, this);
    sqlite3_rollback_hook(connection.get(), &WriteTurns::onRollback, this);
}

int WriteTurns::onBusy(void* turns, int tries) {
    auto& self = *static_cast<WriteTurns*>(turns);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) self.waitStart = now;
    if (now - self.waitStart >= std::chrono::milliseconds(self.timeoutMilliseconds)) {
        self.waitingForLock = false;
        return 0;
    }
    self.waitingForLock = true;
    // Short steps: the lock may be free only for the moment a long writer lets the waiters in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

int WriteTurns::onCommit(void* turns) {
    static_cast<WriteTurns*>(turns)->waitingForLock = false;
    return 0; // 0 lets the commit go on
}

void WriteTurns::onRollback(void* turns) {
    static_cast<WriteTurns*>(turns)->waitingForLock = false;
}

void WriteTurns::letWaitersIn(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (waitingForLock.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitingForLock = false;
}

void execute(const Connection& connection, const std::string& sql) {
    check(sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, nullptr));
}

bool inTransaction(const Connection& connection) {
    return !endedBySqlite(connection.get());
}

Statement::Statement(Connection connection, const std::string& sql) : connection(std::move(connection)) {
    check(sqlite3_prepare_v2(this->connection.get(), sql.c_str(), -1, &statement, nullptr));
}

Statement::~Statement() {
    if (statement != nullptr) sqlite3_finalize(statement);
}

Statement::Statement(Statement&& other) noexcept
    : connection(std::move(other.connection)), statement(std::exchange(other.statement, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (statement != nullptr) sqlite3_finalize(statement);
        connection = std::move(other.connection);
        statement = std::exchange(other.statement, nullptr);
    }
    return *this;
}

int Statement::step() {
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) throwForResultCode(result);
    return result;
}

void Statement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement, index, value));
}

void Statement::bindText(int index, const std::string& text) {
    if (text.empty()) {
        check(sqlite3_bind_null(statement, index));
        return;
    }
    check(sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT));
}

void Statement::bindTextAsIs(int index, const std::string& text) {
    check(sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void Statement::bindTextUncopied(int index, const std::string& text) {
    check(sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC));
}

void Statement::bindOptionalInt64(int index, std::optional<std::int64_t> value) {
    if (value) {
        bindInt64(index, *value);
        return;
    }
    check(sqlite3_bind_null(statement, index));
}

void Statement::bindPath(int index, const std::filesystem::path& path) {
    check(sqlite3_bind_text(statement, index, path.string().c_str(), -1, SQLITE_TRANSIENT));
}

std::int64_t Statement::columnInt64(int index) const {
    return sqlite3_column_int64(statement, index);
}

bool Statement::columnIsNull(int index) const {
    return sqlite3_column_type(statement, index) == SQLITE_NULL;
}

std::string Statement::columnText(int index) const {
    if (columnIsNull(index)) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    const int bytes = sqlite3_column_bytes(statement, index);
    if (text == nullptr || bytes <= 0) return {};
    return std::string(text, static_cast<std::size_t>(bytes));
}

std::int64_t queryInt64(const Connection& connection, const std::string& sql) {
    Statement statement(connection, sql);
    const int result = sqlite3_step(statement.handle());
    if (result != SQLITE_ROW) throwForResultCode(result);
    return statement.columnInt64(0);
}

JournalMode queryJournalMode(const Connection& connection) {
    static constexpr std::pair<const char*, JournalMode> kModes[] = {
        {"off", JournalMode::off},           {"delete", JournalMode::deleteFile},
        {"truncate", JournalMode::truncate}, {"persist", JournalMode::persist},
        {"memory", JournalMode::memory},     {"wal", JournalMode::wal},
    };
    Statement statement(connection, "PRAGMA journal_mode;");
    if (statement.step() != SQLITE_ROW) return JournalMode::noAnswer;
    std::string answer = statement.columnText(0);
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [name, mode] : kModes)
        if (answer == name) return mode;
    return JournalMode::off;
}

Transaction::Transaction(const Connection& connection, Kind kind) : connection(connection.get()) {
    char* message = nullptr;
    const char* begin = kind == Kind::immediate ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION";
    const int result = sqlite3_exec(this->connection, begin, nullptr, nullptr, &message);
    if (result == SQLITE_OK) return;
    AM_STD::debugPrintf("SQLlite error in BEGIN TRANSACTION: #%d-%s", result,
                        message != nullptr ? message : "");
    sqlite3_free(message);
    this->connection = nullptr;
    throwForResultCode(result);
}

Transaction::~Transaction() {
    if (connection == nullptr || endedBySqlite(connection)) return;
    char* message = nullptr;
    const int result = sqlite3_exec(connection, "ROLLBACK TRANSACTION", nullptr, nullptr, &message);
    if (result != SQLITE_OK)
        AM_STD::debugPrintf("ERROR: SQLite ROLLBACK TRANSACTION failed: #%d-%s", result,
                            message != nullptr ? message : "");
    sqlite3_free(message);
}

void Transaction::commit() {
    if (const int result = end(); result != SQLITE_OK) throwForResultCode(result);
}

int Transaction::end() {
    if (connection == nullptr) return SQLITE_OK;
    const int result = sqlite3_exec(connection, "END TRANSACTION", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) connection = nullptr;
    return result;
}

void Transaction::rollback() {
    if (connection == nullptr) return;
    sqlite3* const on = std::exchange(connection, nullptr);
    if (!endedBySqlite(on)) check(sqlite3_exec(on, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr));
}

Savepoint::Savepoint(const Connection& connection, const char* name)
    : connection(connection.get()), name(name), undo(rollbackToSavepoint(name)) {
    run(this->connection, "SAVEPOINT " + std::string(name) + ";");
}

Savepoint::~Savepoint() {
    if (connection == nullptr || endedBySqlite(connection)) return;
    char* message = nullptr;
    const int result = sqlite3_exec(connection, undo.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK)
        AM_STD::debugPrintf("ERROR: SQLite ROLLBACK TO %s failed: #%d-%s", name, result,
                            message != nullptr ? message : "");
    sqlite3_free(message);
}

void Savepoint::release() {
    if (connection == nullptr) return;
    run(connection, "RELEASE " + std::string(name) + ";");
    connection = nullptr;
}

void Savepoint::rollback() {
    if (connection == nullptr) return;
    sqlite3* const on = std::exchange(connection, nullptr);
    if (!endedBySqlite(on)) run(on, undo);
}

StatementSlot& StatementSlot::reset() {
    if (statement) {
        sqlite3_reset(statement.handle());
        sqlite3_clear_bindings(statement.handle());
    } else {
        statement = Statement(connection, sql);
    }
    index = 1;
    return *this;
}

void StatementSlot::finish() {
    if (statement) sqlite3_reset(statement.handle());
}

StatementSlot& StatementSlot::bindInt64(std::int64_t value) {
    statement.bindInt64(index++, value);
    return *this;
}

std::int64_t StatementSlot::readInt64() {
    return statement.columnInt64(index++);
}

std::string StatementSlot::readText() {
    return statement.columnText(index++);
}

std::string quoteLiteral(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\'')
            out += "''";
        else if (c != '\0')
            out += c;
    }
    return out;
}

std::string escapeGlobLiteral(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\'':
            result += "''";
            break;
        case '[':
        case ']':
        case '*':
        case '?':
            result += '[';
            result += c;
            result += ']';
            break;
        case '\0':
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace AM_Sqlite
