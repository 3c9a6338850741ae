#include "presets/db/AM_DatabaseMerge.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

namespace fs = std::filesystem;

namespace {

// An older file is read whole into memory before anything is written; a real one is far smaller.
constexpr std::uintmax_t kMaxOlderBytes = std::uintmax_t{1} << 30;
constexpr std::int64_t kMaxOlderRows = 4'000'000;
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};
constexpr int kMaxAsideNames = 1000;
// Marks are the tag numbers from 0 ("Junk").
constexpr std::int64_t kNoMark = -1;

// A file that is no preset database of ours, or that is damaged: it is set aside, not tried again.
class Unreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Failures that say the file is busy or out of reach now, not that it is bad.
bool isPassing(const AM_Sqlite::sqlite_exception& failure) {
    return dynamic_cast<const AM_Sqlite::exceptions::busy*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::locked*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::cantopen*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::ioerr*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::nomem*>(&failure) != nullptr;
}

// Opened for writing too (never created): SQLite then replays the file's journal into it when it is read
// and folds its write-ahead log into it when it is closed, so the file set aside afterwards is whole on its
// own. The file is not trusted: its schema runs no function that has an effect, and no statement may damage
// it on purpose.
AM_Sqlite::Connection openOlder(const fs::path& file) {
    sqlite3* handle = nullptr;
    const int result =
        sqlite3_open_v2(file.string().c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    AM_Sqlite::Connection connection(handle, [](sqlite3* db) { sqlite3_close_v2(db); });
    if (result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    AM_Sqlite::setBusyTimeout(connection, 1000);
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

std::string journalOf(const fs::path& file, const char* suffix) {
    return file.string() + suffix;
}

bool anythingAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// "<file><suffix>", then "<file><suffix>-2" and so on: the first name that it and its journals leave free.
std::optional<fs::path> olderAsideName(const fs::path& file, const std::string& suffix) {
    for (int n = 1; n < kMaxAsideNames; ++n) {
        const fs::path name = file.string() + suffix + (n < 2 ? std::string() : "-" + std::to_string(n));
        const bool free =
            !anythingAt(name) &&
            std::none_of(std::begin(kJournalSuffixes), std::end(kJournalSuffixes),
                         [&](const char* journal) { return anythingAt(journalOf(name, journal)); });
        if (free) return name;
    }
    return std::nullopt;
}

// Renames the file, then its journals, to `suffix` names: the file goes first, so that a rename stopped
// half-way never leaves it under its own name without the journal that holds its last changes. Nothing
// (logged) when it could not be renamed.
std::optional<fs::path> setOlderAside(const fs::path& file, const std::string& suffix) {
    const auto aside = olderAsideName(file, suffix);
    if (!aside) {
        AM_STD::debugPrintf("ERROR: no free name to set %s aside", file);
        return std::nullopt;
    }
    if (const std::error_code error = platform::renameNoReplace(file, *aside)) {
        AM_STD::debugPrintf("ERROR: %s could not be set aside - %s", file, error.message());
        return std::nullopt;
    }
    for (const char* journal : kJournalSuffixes) {
        if (!anythingAt(journalOf(file, journal))) continue;
        if (const std::error_code error =
                platform::renameNoReplace(journalOf(file, journal), journalOf(*aside, journal)))
            AM_STD::debugPrintf("ERROR: %s could not follow its database - %s", journalOf(file, journal),
                                error.message());
    }
    return aside;
}

// One preset of the older file with its marks and tags, as that file keeps them.
struct OlderPreset {
    std::string path;
    std::string name;
    std::int64_t format = 0;
    std::vector<std::int64_t> tags;
};

// The marked and tagged presets of the older file; throws what the read of it met.
std::vector<OlderPreset> readOlder(const fs::path& older) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(older, error);
    if (error) throw std::system_error(error, "cannot read " + older.string());
    if (size > kMaxOlderBytes) throw Unreadable("it is larger than any preset database");
    const AM_Sqlite::Connection on = openOlder(older);
    if (!hasTable(on, "presets", {"presetID", "name", "format", "path"}) ||
        !hasTable(on, "tagMap", {"presetID", "tagID"}))
        throw Unreadable("it holds no presets and marks of ours");
    AM_Sqlite::Statement rows(on,
                              "SELECT p.presetID, p.path, p.name, p.format, m.tagID FROM main.tagMap m "
                              "JOIN main.presets p ON p.presetID = m.presetID ORDER BY p.presetID, m.tagID "
                              "LIMIT ?;");
    rows.bindInt64(1, kMaxOlderRows + 1);
    std::vector<OlderPreset> presets;
    std::optional<std::int64_t> current;
    std::int64_t count = 0;
    while (rows.step() == SQLITE_ROW) {
        if (++count > kMaxOlderRows) throw Unreadable("it holds more marks and tags than any library");
        if (rows.columnInt64(0) != current) {
            current = rows.columnInt64(0);
            presets.push_back({rows.columnText(1), rows.columnText(2), rows.columnInt64(3), {}});
        }
        presets.back().tags.push_back(rows.columnInt64(4));
    }
    return presets;
}

// What one merge wrote and what it left out.
struct Outcome {
    int marksAdded = 0;
    int tagsAdded = 0;
    int differentMarks = 0; // presets both files mark, each otherwise
    int leftOut = 0;        // marks and tags of presets the library lacks, unknown here or over the limit
};

// The writes of one merge, inside the caller's transaction on `on`: each older preset's marks and tags
// given to the preset of the same folder, name and type. Throws the SQLite exception of a failure.
class MergeWriter {
public:
    MergeWriter(const AM_Sqlite::Connection& on, const AM_Tags::Description& catalogue, bool olderIsNewer)
        : catalogue(catalogue), marks(catalogue.findGroupByName("Favourites", AM_Tags::compareExactly)),
          olderIsNewer(olderIsNewer),
          find(on, "SELECT presetID FROM main.presets WHERE path=? AND name=? AND format=?;"),
          tagsOf(on, "SELECT tagID FROM main.tagMap WHERE presetID=?;"),
          insert(on, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?, ?);"),
          replace(on, "UPDATE main.tagMap SET tagID=? WHERE presetID=? AND tagID=?;") {}

    void merge(const OlderPreset& preset) {
        const std::optional<std::int64_t> id = presetOf(preset);
        if (!id) {
            outcome.leftOut += static_cast<int>(preset.tags.size());
            return;
        }
        std::set<std::int64_t> held = heldTags(*id);
        const auto markHeld =
            std::find_if(held.begin(), held.end(), [&](std::int64_t tag) { return isMark(tag); });
        const std::int64_t mark = markHeld != held.end() ? *markHeld : kNoMark;
        bool olderMarkSeen = false;
        for (const std::int64_t tag : preset.tags) {
            if (!isMark(tag))
                mergeTag(*id, tag, held);
            else if (std::exchange(olderMarkSeen, true))
                ++outcome.leftOut; // a file of ours holds one mark a preset; another's second one is left out
            else
                mergeMark(*id, tag, mark);
        }
    }

    Outcome outcome;

private:
    bool isMark(std::int64_t tag) const { return marks != nullptr && marks->findTag(tag) != nullptr; }
    bool isCategory(std::int64_t tag) const {
        const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tag);
        return group != nullptr && group->parentID;
    }

    std::optional<std::int64_t> presetOf(const OlderPreset& preset) {
        find.bindTextAsIs(1, preset.path);
        find.bindTextAsIs(2, preset.name);
        find.bindInt64(3, preset.format);
        const std::optional<std::int64_t> id =
            find.step() == SQLITE_ROW ? std::optional<std::int64_t>(find.columnInt64(0)) : std::nullopt;
        rewind(find);
        return id;
    }

    std::set<std::int64_t> heldTags(std::int64_t id) {
        std::set<std::int64_t> held;
        tagsOf.bindInt64(1, id);
        while (tagsOf.step() == SQLITE_ROW)
            held.insert(tagsOf.columnInt64(0));
        rewind(tagsOf);
        return held;
    }

    // `mark`: the preset's mark in the library, or kNoMark.
    void mergeMark(std::int64_t id, std::int64_t tag, std::int64_t mark) {
        if (mark == kNoMark) {
            run(insert, {id, tag});
            ++outcome.marksAdded;
        } else if (mark != tag) {
            ++outcome.differentMarks;
            if (olderIsNewer) run(replace, {tag, id, mark});
        }
    }

    // Tags are added to those the preset holds, as far as its categories allow.
    void mergeTag(std::int64_t id, std::int64_t tag, std::set<std::int64_t>& held) {
        if (held.count(tag) != 0) return;
        const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tag);
        const bool known = tag >= kFirstCatalogueTag && group != nullptr && group->findTag(tag) != nullptr;
        const auto categories =
            std::count_if(held.begin(), held.end(), [&](std::int64_t t) { return isCategory(t); });
        if (!known || (isCategory(tag) && categories >= kMaxCategoryTags)) {
            ++outcome.leftOut;
            return;
        }
        run(insert, {id, tag});
        held.insert(tag);
        ++outcome.tagsAdded;
    }

    static void rewind(AM_Sqlite::Statement& statement) {
        sqlite3_reset(statement.handle());
        sqlite3_clear_bindings(statement.handle());
    }
    static void run(AM_Sqlite::Statement& statement, std::initializer_list<std::int64_t> values) {
        int index = 0;
        for (const std::int64_t value : values)
            statement.bindInt64(++index, value);
        statement.step();
        rewind(statement);
    }

    const AM_Tags::Description& catalogue;
    const AM_Tags::TagGroup* marks;
    bool olderIsNewer;
    AM_Sqlite::Statement find;
    AM_Sqlite::Statement tagsOf;
    AM_Sqlite::Statement insert;
    AM_Sqlite::Statement replace;
};

Outcome writeMerge(const AM_Sqlite::Connection& on, const AM_Tags::Description& catalogue,
                   const std::vector<OlderPreset>& presets, bool olderIsNewer) {
    AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
    MergeWriter writer(on, catalogue, olderIsNewer);
    for (const OlderPreset& preset : presets)
        writer.merge(preset);
    transaction.commit();
    return writer.outcome;
}

std::string mergedText(const fs::path& older, const fs::path& into, const std::optional<fs::path>& aside,
                       const Outcome& outcome, bool olderIsNewer) {
    std::string text =
        fmt::format("The favourites and tags of an older preset database, {}, were merged into "
                    "your preset database, {}: {} marks and {} tags added.",
                    older.string(), into.string(), outcome.marksAdded, outcome.tagsAdded);
    if (outcome.differentMarks > 0)
        text += fmt::format(" {} presets were marked otherwise in each; the marks of the database changed "
                            "last, {}, were kept.",
                            outcome.differentMarks, (olderIsNewer ? older : into).string());
    if (outcome.leftOut > 0)
        text += fmt::format(" {} marks and tags were not taken over: their presets are not in your library, "
                            "their tags are unknown here, or a preset would hold too many.",
                            outcome.leftOut);
    if (aside) text += " The older database was kept as \"" + aside->filename().string() + "\".";
    return text;
}

} // namespace

std::optional<fs::file_time_type> databaseLastChange(const fs::path& file) {
    std::error_code error;
    fs::file_time_type newest = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    // A reader makes an empty log where there is none: only a log that holds pages was written.
    const fs::path log = journalOf(file, "-wal");
    if (fs::file_size(log, error) > 0 && !error) newest = std::max(newest, fs::last_write_time(log, error));
    return newest;
}

DatabaseMerge::DatabaseMerge(DatabaseImpl& database, const fs::path& databasePath)
    : database(database), lastChangedAtOpen(databaseLastChange(databasePath)) {}

void DatabaseMerge::findPending() {
    if (database.databaseFilePath() == ":memory:") return;
    pending = AM_DataFolder::carriedBeside(database.databaseFilePath());
}

void DatabaseMerge::mergePending() {
    bool changed = false;
    for (const fs::path& older : std::exchange(pending, {}))
        changed = mergeOne(older) == Result::merged || changed;
    if (!changed) return;
    database.notifyPresetsChanged();
}

DatabaseMerge::Result DatabaseMerge::mergeOne(const fs::path& older) {
    // Before the file is opened, which folds its log into it.
    const std::optional<fs::file_time_type> olderChanged = databaseLastChange(older);
    if (!olderChanged) return Result::later;
    std::vector<OlderPreset> presets;
    try {
        presets = readOlder(older);
    } catch (const Unreadable& failure) {
        return setAsideUnreadable(older, failure.what());
    } catch (const AM_Sqlite::sqlite_exception& failure) {
        if (!isPassing(failure)) return setAsideUnreadable(older, failure.what());
        AM_STD::debugPrintf("ERROR: the older preset database %s cannot be read now, tried again at the next "
                            "start - %s",
                            older, failure.what());
        return Result::later;
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: the older preset database %s cannot be read now, tried again at the next "
                            "start - %s",
                            older, failure.what());
        return Result::later;
    }
    // As the carry-over weighs two settings files: the newer wins, and a tie keeps what the library has.
    const bool olderIsNewer = lastChangedAtOpen && *lastChangedAtOpen < *olderChanged;
    Outcome outcome;
    try {
        outcome = writeMerge(database.writeConnection(), database.tagCatalogue(), presets, olderIsNewer);
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: the older preset database %s could not be merged into %s, tried again at "
                            "the next start - %s",
                            older, database.databaseFilePath(), failure.what());
        return Result::later;
    }
    if (outcome.marksAdded + outcome.tagsAdded + outcome.differentMarks > 0) database.bumpChangeCounter();
    const std::string text = mergedText(older, database.databaseFilePath(), setOlderAside(older, ".merged"),
                                        outcome, olderIsNewer);
    AM_STD::debugPrintf("%s", text);
    addNotice(text);
    return Result::merged;
}

DatabaseMerge::Result DatabaseMerge::setAsideUnreadable(const fs::path& older, const std::string& reason) {
    const std::optional<fs::path> aside = setOlderAside(older, ".unreadable");
    std::string text = "An older preset database, " + older.string() + ", could not be read (" + reason +
                       "): none of its favourites and tags were merged into your preset database.";
    if (aside) text += " It was set aside as \"" + aside->filename().string() + "\".";
    AM_STD::debugPrintf("ERROR: %s", text);
    addNotice(text);
    return Result::unreadable;
}

void DatabaseMerge::addNotice(const std::string& text) {
    const std::lock_guard<std::mutex> guard(noticeMutex);
    if (!userNotice.empty()) userNotice += "\n\n";
    userNotice += text;
}

std::string DatabaseMerge::takeUserNotice() {
    const std::lock_guard<std::mutex> guard(noticeMutex);
    return std::exchange(userNotice, std::string());
}

} // namespace AM_Presets
