#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <set>
#include <strings.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRecovery.h"
#include "presets/db/AM_PresetDatabase.h"

namespace AM_Presets {
namespace {

// The tables of the file, and the columns the code reads of those it keeps across versions.
constexpr const char* kOwnTables[] = {"globals",      "presets",       "tagMap",        "dirCache",
                                      "favDump",      "searchHistory", "savedSearches", "installedSearches",
                                      "presetText",   "search",        "presetFiles",   "dirCacheStamp",
                                      "presetChanges"};
// The triggers the text index keeps; any other trigger or view would run code of another program.
constexpr const char* kOwnTriggers[] = {"presetTextInsert", "presetTextDelete", "presetTextUpdate"};
// The indexes of the preset tables; another index (a unique one, say) would refuse the scan's rows.
// idi and idt: files of earlier versions hold them (an open drops them).
constexpr const char* kOwnIndexes[] = {"idi", "idb", "idx", "idp", "idt", "ipa", "inc", "itp", "ipi"};
constexpr std::array<const char*, 8> kGlobalsColumns = {"version", "product", "creation", "lastUp",
                                                        "count",   "dbcc",    "scan",     "tagCreate"};
constexpr std::array<const char*, 9> kPresetsColumns = {"presetID", "name", "format", "path", "last",
                                                        "author",   "desc", "use",    "bank"};
constexpr std::array<const char*, 2> kTagMapColumns = {"presetID", "tagID"};

// SQLite compares the names of tables, columns, indexes and triggers without regard to ASCII case: so do
// we, or a table "pResets" would pass for missing and the open would try to make "presets" beside it.
bool sameSqlName(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}
struct SqlNameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};
using SqlNames = std::set<std::string, SqlNameLess>;

SqlNames namesOf(const AM_Sqlite::Connection& on, const char* type) {
    SqlNames names;
    AM_Sqlite::Statement rows(on, "SELECT name FROM main.sqlite_master WHERE type=?;");
    rows.bindText(1, type);
    while (rows.step() == SQLITE_ROW)
        names.insert(rows.columnText(0));
    return names;
}

// A trigger, index or view the file's own code did not make, or empty.
std::string foreignCode(const AM_Sqlite::Connection& on) {
    for (const std::string& trigger : namesOf(on, "trigger"))
        if (std::none_of(std::begin(kOwnTriggers), std::end(kOwnTriggers),
                         [&](const char* own) { return sameSqlName(trigger, own); }))
            return "the trigger '" + trigger + "'";
    for (const std::string& index : namesOf(on, "index"))
        if (!index.starts_with("sqlite_autoindex_") &&
            std::none_of(std::begin(kOwnIndexes), std::end(kOwnIndexes),
                         [&](const char* own) { return sameSqlName(index, own); }))
            return "the index '" + index + "'";
    const SqlNames views = namesOf(on, "view");
    return views.empty() ? std::string() : "the view '" + *views.begin() + "'";
}

bool isOwnTable(const std::string& name) {
    if (name.starts_with("sqlite_") || name.starts_with("presetText_")) return true;
    for (const char* own : kOwnTables)
        if (sameSqlName(name, own)) return true;
    return false;
}

SqlNames columnsOf(const AM_Sqlite::Connection& on, const char* table) {
    SqlNames columns;
    AM_Sqlite::Statement rows(on, std::string("PRAGMA main.table_info(") + table + ");");
    while (rows.step() == SQLITE_ROW)
        columns.insert(rows.columnText(1));
    return columns;
}

template <std::size_t N>
bool hasColumns(const AM_Sqlite::Connection& on, const char* table,
                const std::array<const char*, N>& wanted) {
    const SqlNames columns = columnsOf(on, table);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const char* column) { return columns.count(column) != 0; });
}

// Exactly these columns: one more (NOT NULL, say) would refuse the scan's rows.
template <std::size_t N>
bool hasOnlyColumns(const AM_Sqlite::Connection& on, const char* table,
                    const std::array<const char*, N>& wanted) {
    return columnsOf(on, table).size() == N && hasColumns(on, table, wanted);
}

// The text encoding the header of the connection's file names (its bytes 56 to 59): 1 for UTF-8, 2 and 3
// for UTF-16; 0 where the file names none yet (no table was ever made in it). Read through SQLite's own
// handle of the file: a descriptor of ours closed on it would drop every lock SQLite holds on it in this
// process (POSIX locks belong to the process and the file, not to the descriptor).
std::uint32_t headerTextEncoding(const AM_Sqlite::Connection& on) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(on.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return 0;
    std::array<unsigned char, 100> header{};
    if (file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK) return 0;
    std::uint32_t encoding = 0;
    for (std::size_t at = 56; at < 60; ++at)
        encoding = (encoding << 8) | header[at];
    return encoding;
}

// "<file>.damaged-<local time>", with a number when that name is taken.
std::filesystem::path asideName(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".damaged-" + stamp;
    std::error_code error;
    std::filesystem::path name = base;
    for (int number = 2;
         std::filesystem::exists(name, error) || std::filesystem::exists(name.string() + "-wal"); ++number)
        name = base + "-" + std::to_string(number);
    return name;
}

} // namespace

bool isDamage(const std::exception& failure) {
    return dynamic_cast<const AM_Sqlite::exceptions::corrupt*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::notadb*>(&failure) != nullptr;
}

bool isFullWithRoomLeft(const std::exception& failure, const std::filesystem::path& file) {
    // Room for a rebuilt index of a large library and its journal.
    constexpr std::uintmax_t kRoomForARebuild = 256u << 20;
    if (dynamic_cast<const AM_Sqlite::exceptions::full*>(&failure) == nullptr) return false;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(file.parent_path(), error);
    return !error && space.available >= kRoomForARebuild;
}

void DatabaseRecovery::configureConnection() {
    const AM_Sqlite::Connection& connection = uses.connection;
    uses.writeTurns.waitOnBusy(connection, kBusyTimeoutMilliseconds);
    try {
        AM_Sqlite::execute(connection, "PRAGMA foreign_keys=OFF");
        AM_Sqlite::execute(connection, "PRAGMA synchronous=" + std::to_string(3));
        // Reads the file's first page, so a file that is no database shows here.
        AM_Sqlite::queryJournalMode(connection);
    } catch (const AM_Sqlite::exceptions::error& e) {
        // These statements only read the schema: one SQLite cannot read is damaged as well.
        AM_STD::debugPrintf("ERROR: the preset database's schema cannot be read: %s\n", e.what());
        damaged = true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Only the lock holder may set the file aside; it does at open.
        if (!noteDamage(e)) throw;
    }
}

bool DatabaseRecovery::noteDamage(const std::exception& failure) {
    if (!isDamage(failure)) return false;
    AM_STD::debugPrintf("ERROR: the preset database is damaged: %s\n", failure.what());
    damaged = true;
    return true;
}

std::string DatabaseRecovery::unusableReason() const {
    if (damaged.load()) return "it is no database or it is damaged";
    const AM_Sqlite::Connection& connection = uses.connection;
    // SQLite takes an encoding it does not know for UTF-8 when it first reads the schema, but refuses it at
    // every later read (once another connection changed the schema, as each scan does): every query would
    // fail from then on. The tags database attached beside the file is UTF-8, which no UTF-16 file takes.
    if (headerTextEncoding(connection) > 1) return "its texts are not in UTF-8";
    try {
        const SqlNames tables = namesOf(connection, "table");
        if (const std::string code = foreignCode(connection); !code.empty())
            return "it holds " + code + " of another program";
        if (tables.count("globals") == 0) {
            for (const std::string& table : tables)
                if (!isOwnTable(table)) return "it holds the table '" + table + "' of another program";
            return {};
        }
        if (!hasColumns(connection, "globals", kGlobalsColumns)) return "its table 'globals' is not ours";
        // An older version's file is upgraded at open; a current one must hold the tables its rows are in.
        if (AM_Sqlite::queryInt64(connection, "SELECT version FROM main.globals;") < kSchemaVersion)
            return {};
        if (tables.count("presets") == 0 || !hasOnlyColumns(connection, "presets", kPresetsColumns))
            return "its table 'presets' is missing or not ours";
        if (tables.count("tagMap") == 0 || !hasOnlyColumns(connection, "tagMap", kTagMapColumns))
            return "its table 'tagMap' is missing or not ours";
        return {};
    } catch (const AM_Sqlite::sqlite_exception& e) {
        return std::string("it cannot be read: ") + e.what();
    }
}

void DatabaseRecovery::setAsideWhenUnusable() {
    if (isInMemory()) return;
    const std::string reason = unusableReason();
    if (!reason.empty()) return setAside(reason);
    // Only now, on a file that is ours: the journal mode is written into the file's first page.
    try {
        if (AM_Sqlite::queryJournalMode(uses.connection) != AM_Sqlite::JournalMode::wal)
            AM_Sqlite::execute(uses.connection, "PRAGMA journal_mode = WAL");
    } catch (const AM_Sqlite::exceptions::readonly&) {
        // A file the user may not write is theirs to fix; one SQLite only reads (its header names a
        // newer format, or is damaged so) is not ours.
        if (!std::fstream(uses.databasePath, std::ios::in | std::ios::out | std::ios::binary).is_open())
            throw;
        setAside("SQLite can only read it");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Damage the checks above did not read shows when the first page is written.
        if (!isDamage(e) && !isFullWithRoomLeft(e, uses.databasePath)) throw;
        setAside(std::string("it cannot be written: ") + e.what());
    }
}

void DatabaseRecovery::setAside(const std::string& reason) {
    const std::filesystem::path& file = uses.databasePath;
    const std::filesystem::path aside = asideName(file);
    // Every connection to the file is closed first, so that none writes into it after the rename and
    // SQLite keeps no journal of it open.
    uses.readOnly.reset();
    uses.statements.useConnection(nullptr);
    uses.connection.reset();
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        uses.connection = AM_Sqlite::openDatabase(file);
        uses.statements.useConnection(uses.connection);
        throw std::runtime_error("the damaged preset database could not be set aside: " + error.message());
    }
    // A journal left beside the new file would be read into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::filesystem::path journal = file.string() + suffix;
        if (std::filesystem::exists(journal, error))
            std::filesystem::rename(journal, aside.string() + suffix, error);
    }
    uses.connection = AM_Sqlite::openDatabase(file);
    damaged = false;
    configureConnection();
    AM_Sqlite::execute(uses.connection, "PRAGMA journal_mode = WAL");
    uses.statements.useConnection(uses.connection);
    const std::string text =
        fmt::format("The preset database could not be used ({}). It was set aside as \"{}\" and is being "
                    "rebuilt from the preset files.",
                    reason, aside.filename().string());
    AM_STD::debugPrint(("ERROR: " + text + "\n").c_str());
    setUserNotice(text);
}

bool DatabaseRecovery::setAsideDamagedFile(const std::function<void()>& remakeTables) {
    try {
        setAside("a scan found it damaged");
        remakeTables();
        return true;
    } catch (const std::exception& e) {
        // Not tried again at every tick: the next open tries again.
        damaged = false;
        AM_STD::debugPrintf("ERROR: the damaged preset database could not be rebuilt: %s\n", e.what());
        return false;
    }
}

void DatabaseRecovery::setUserNotice(std::string text) {
    std::lock_guard<std::mutex> guard(noticeMutex);
    userNotice = std::move(text);
}

std::string DatabaseRecovery::takeUserNotice() {
    std::lock_guard<std::mutex> guard(noticeMutex);
    return std::exchange(userNotice, std::string());
}

} // namespace AM_Presets
