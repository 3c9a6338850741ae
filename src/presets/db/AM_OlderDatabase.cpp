#include "presets/db/AM_OlderDatabase.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>
#include <sqlite3.h>

#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

namespace fs = std::filesystem;

namespace {

// A real file is far smaller; the read itself holds only pages of it, so the bound is on the file, not on
// memory.
constexpr std::uintmax_t kMaxOlderBytes = std::uintmax_t{1} << 30;
// Marks and tags of a library of 100,000 presets with ten each would fill half of this.
constexpr std::int64_t kMaxOlderRows = 2'000'000;
// What the results may hold in memory, counted as the strings and vectors allocate it.
constexpr std::size_t kMaxResultBytes = std::size_t{32} << 20;
// What SQLite may cache of the file: a few MiB, whatever its size.
constexpr const char* kCacheKiB = "PRAGMA main.cache_size=-4096;";
// No stored text of ours is near this; longer values make SQLite fail the read (too big) instead of
// loading them.
constexpr int kMaxValueBytes = 64 * 1024;
constexpr std::int64_t kPageRows = 1024;
// The texts of one search table: a typed search is a line.
constexpr std::size_t kMaxSearchBytes = std::size_t{4} << 20;
// SQLite's steps are counted in groups of this many (its progress handler). The read may take a fixed
// number of groups, and one more for each row of the tag map it reads: a page of rows and a look-up by
// key take some tens of steps a row, so a file of ours never meets the bound, while a file whose presets
// have no key costs a scan of the presets for every look-up and meets it early.
constexpr int kStepsPerCall = 1000;
constexpr std::int64_t kFixedCalls = 20'000;
constexpr std::int64_t kCallsPerRow = 1;

// What the progress handler weighs.
struct StepBudget {
    const std::atomic<bool>& stop;
    std::int64_t callsLeft = kFixedCalls;
    bool spent = false;
};

int onProgress(void* context) {
    auto& budget = *static_cast<StepBudget*>(context);
    if (budget.stop.load(std::memory_order_relaxed)) return 1;
    if (--budget.callsLeft >= 0) return 0;
    budget.spent = true;
    return 1;
}

// "file:" and the path with every byte a URI would read otherwise escaped.
std::string uriOf(const fs::path& file) {
    std::string uri = "file:";
    for (const unsigned char c : fs::absolute(file).string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '.' || c == '-' || c == '_' || c == '~')
            uri += static_cast<char>(c);
        else
            uri += fmt::format("%{:02X}", static_cast<unsigned>(c));
    }
    return uri + "?mode=ro&immutable=1";
}

// Read-only and immutable: SQLite opens no journal, replays none, folds no log and takes no lock, so that
// neither the file nor anything beside it is written, and no FIFO beside it is ever opened. The file is
// not trusted: its schema runs no function that has an effect.
AM_Sqlite::Connection openOlder(const fs::path& file, StepBudget& budget) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(
        uriOf(file).c_str(), &handle,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    AM_Sqlite::Connection connection(handle, [](sqlite3* db) { sqlite3_close_v2(db); });
    if (result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_progress_handler(handle, kStepsPerCall, onProgress, &budget);
    AM_Sqlite::execute(connection, kCacheKiB);
    AM_Sqlite::execute(connection, "PRAGMA main.mmap_size=0;");
    return connection;
}

// SQLite's names compare without regard to ASCII case.
std::string lowerCase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// Whether the file holds the table `table` (a table, not a view) with every column named.
bool hasTable(const AM_Sqlite::Connection& on, const char* table,
              std::initializer_list<const char*> columns) {
    AM_Sqlite::Statement kind(on, "SELECT type FROM main.sqlite_master WHERE name=? COLLATE NOCASE;");
    kind.bindText(1, table);
    if (kind.step() != SQLITE_ROW || kind.columnText(0) != "table") return false;
    std::set<std::string> present;
    AM_Sqlite::Statement info(on, std::string("PRAGMA main.table_info(") + table + ");");
    while (info.step() == SQLITE_ROW)
        present.insert(lowerCase(info.columnText(1)));
    return std::all_of(columns.begin(), columns.end(),
                       [&](const char* column) { return present.count(lowerCase(column)) != 0; });
}

void rewindOlder(AM_Sqlite::Statement& statement) {
    sqlite3_reset(statement.handle());
    sqlite3_clear_bindings(statement.handle());
}

// The presets gathered from the tag map's rows, each once, with the memory they hold counted.
class Gathering {
public:
    explicit Gathering(const AM_Sqlite::Connection& on)
        : preset(on, "SELECT path, name, format FROM main.presets WHERE presetID=? LIMIT 1;") {}

    void add(std::int64_t presetID, std::int64_t tag) {
        auto found = indexOf.find(presetID);
        if (found == indexOf.end()) {
            if (!lookUp(presetID)) return; // a tag of no preset: nothing to merge
            found = indexOf.emplace(presetID, presets.size() - 1).first;
            bytes += kEntryBytes;
        }
        std::vector<std::int64_t>& tags = presets[found->second].tags;
        const std::size_t capacity = tags.capacity();
        tags.push_back(tag);
        bytes += (tags.capacity() - capacity) * sizeof(std::int64_t);
        if (bytes > kMaxResultBytes)
            throw OlderDatabaseUnreadable("it holds more marks and tags than any library");
    }

    std::vector<OlderPreset> take() {
        for (OlderPreset& older : presets) {
            std::sort(older.tags.begin(), older.tags.end());
            older.tags.erase(std::unique(older.tags.begin(), older.tags.end()), older.tags.end());
        }
        return std::move(presets);
    }

private:
    // A preset's own record, its map entry and the allocators' overheads, about.
    static constexpr std::size_t kEntryBytes = sizeof(OlderPreset) + 64;

    bool lookUp(std::int64_t presetID) {
        preset.bindInt64(1, presetID);
        const bool found = preset.step() == SQLITE_ROW;
        if (found) {
            presets.push_back({preset.columnText(0), preset.columnText(1), preset.columnInt64(2), {}});
            bytes += presets.back().path.capacity() + presets.back().name.capacity();
        }
        rewindOlder(preset);
        return found;
    }

    AM_Sqlite::Statement preset;
    std::vector<OlderPreset> presets;
    std::unordered_map<std::int64_t, std::size_t> indexOf;
    std::size_t bytes = 0;
};

// Every row of the tag map, in pages by its row numbers: each page starts where the last ended, through the
// table's own tree, so nothing is sorted.
std::vector<OlderPreset> readRows(const AM_Sqlite::Connection& on, StepBudget& budget) {
    AM_Sqlite::Statement page(
        on, "SELECT rowid, presetID, tagID FROM main.tagMap WHERE rowid > ? ORDER BY rowid LIMIT ?;");
    Gathering gathering(on);
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    std::int64_t rows = 0;
    for (bool more = true; more;) {
        page.bindInt64(1, after);
        page.bindInt64(2, kPageRows);
        std::int64_t inPage = 0;
        while (page.step() == SQLITE_ROW) {
            ++inPage;
            if (++rows > kMaxOlderRows)
                throw OlderDatabaseUnreadable("it holds more marks and tags than any library");
            budget.callsLeft += kCallsPerRow;
            after = page.columnInt64(0);
            gathering.add(page.columnInt64(1), page.columnInt64(2));
        }
        rewindOlder(page);
        more = inPage == kPageRows;
    }
    return gathering.take();
}

// The rows of the search table `table`, when the file has it with every column of ours.
std::vector<OlderSearch> readSearches(const AM_Sqlite::Connection& on, const char* table) {
    if (!hasTable(on, table,
                  {"created", "name", "searchString", "searchPath", "tagsIncluded", "tagsExcluded",
                   "allInGroup", "userInput"}))
        return {};
    AM_Sqlite::Statement rows(on, std::string("SELECT created, name, searchString, searchPath, tagsIncluded, "
                                              "tagsExcluded, allInGroup, userInput FROM main.") +
                                      table + " ORDER BY rowid LIMIT ?;");
    rows.bindInt64(1, kMaxOlderSearches);
    std::vector<OlderSearch> searches;
    std::size_t bytes = 0;
    while (rows.step() == SQLITE_ROW) {
        searches.push_back({rows.columnInt64(0), rows.columnText(1), rows.columnText(2), rows.columnText(3),
                            rows.columnText(4), rows.columnText(5), rows.columnText(6), rows.columnText(7)});
        const OlderSearch& search = searches.back();
        for (const std::string* text :
             {&search.name, &search.searchString, &search.searchPath, &search.tagsIncluded,
              &search.tagsExcluded, &search.allInGroup, &search.userInput})
            bytes += text->size();
        if (bytes > kMaxSearchBytes)
            throw OlderDatabaseUnreadable("its searches are longer than any of ours");
    }
    return searches;
}

} // namespace

OlderContent readOlderDatabase(const fs::path& file, const std::atomic<bool>& stop) {
    if (const std::string refusal = AM_Sqlite::refusalOfDatabaseFiles(file); !refusal.empty())
        throw OlderDatabaseUnreadable("it " + refusal);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) throw std::system_error(error, "cannot read " + file.string());
    if (size > kMaxOlderBytes) throw OlderDatabaseUnreadable("it is larger than any preset database");
    StepBudget budget{stop};
    try {
        const AM_Sqlite::Connection on = openOlder(file, budget);
        if (!hasTable(on, "presets", {"presetID", "name", "format", "path"}) ||
            !hasTable(on, "tagMap", {"presetID", "tagID"}))
            throw OlderDatabaseUnreadable("it holds no presets and marks of ours");
        OlderContent content{readRows(on, budget), readSearches(on, "searchHistory"),
                             readSearches(on, "savedSearches")};
        return content;
    } catch (const AM_Sqlite::exceptions::interrupt&) {
        if (budget.spent)
            throw OlderDatabaseUnreadable("reading it takes far longer than any preset database");
        throw OlderDatabaseReadStopped("stopped");
    }
}

} // namespace AM_Presets
