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
#include "presets/db/AM_SearchList.h"

namespace AM_Presets {

namespace fs = std::filesystem;

namespace {

using AM_Sqlite::kJournalSuffixes;
constexpr int kMaxAsideNames = 1000;
// Marks are the tag numbers from 0 ("Junk").
constexpr std::int64_t kNoMark = -1;

// Failures that say the file is busy or out of reach now, not that it is bad.
bool isPassing(const AM_Sqlite::sqlite_exception& failure) {
    return dynamic_cast<const AM_Sqlite::exceptions::busy*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::locked*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::cantopen*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::ioerr*>(&failure) != nullptr ||
           dynamic_cast<const AM_Sqlite::exceptions::nomem*>(&failure) != nullptr;
}

void rewindStatement(AM_Sqlite::Statement& statement) {
    sqlite3_reset(statement.handle());
    sqlite3_clear_bindings(statement.handle());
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

// The writes of one slice of a merge, inside the caller's transaction on `on`: each older preset's marks
// and tags given to the preset of the same folder, name and type, counted into `outcome`. Throws the SQLite
// exception of a failure.
class MergeWriter {
public:
    MergeWriter(const AM_Sqlite::Connection& on, const AM_Tags::Description& catalogue, bool olderIsNewer,
                MergeOutcome& outcome)
        : outcome(outcome), catalogue(catalogue),
          marks(catalogue.findGroupByName("Favourites", AM_Tags::compareExactly)), olderIsNewer(olderIsNewer),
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

    MergeOutcome& outcome;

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
        rewindStatement(find);
        return id;
    }

    std::set<std::int64_t> heldTags(std::int64_t id) {
        std::set<std::int64_t> held;
        tagsOf.bindInt64(1, id);
        while (tagsOf.step() == SQLITE_ROW)
            held.insert(tagsOf.columnInt64(0));
        rewindStatement(tagsOf);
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

    static void run(AM_Sqlite::Statement& statement, std::initializer_list<std::int64_t> values) {
        int index = 0;
        for (const std::int64_t value : values)
            statement.bindInt64(++index, value);
        statement.step();
        rewindStatement(statement);
    }

    const AM_Tags::Description& catalogue;
    const AM_Tags::TagGroup* marks;
    bool olderIsNewer;
    AM_Sqlite::Statement find;
    AM_Sqlite::Statement tagsOf;
    AM_Sqlite::Statement insert;
    AM_Sqlite::Statement replace;
};

// Whether the library holds the table `table` (created at its open, when it could write).
bool tableHolds(const AM_Sqlite::Connection& on, const char* table) {
    AM_Sqlite::Statement kind(on, "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name=?;");
    kind.bindText(1, table);
    return kind.step() == SQLITE_ROW;
}

// Adds to the library's search table `table` each of `searches` it holds no search of the same name and
// typed text of; answers how many. Inside the caller's transaction.
int addSearches(const AM_Sqlite::Connection& on, const char* table,
                const std::vector<OlderSearch>& searches) {
    if (searches.empty() || !tableHolds(on, table)) return 0;
    const std::string name = std::string("main.") + table;
    AM_Sqlite::Statement held(on,
                              "SELECT 1 FROM " + name +
                                  " WHERE coalesce(name,'') = ? AND coalesce(userInput,'') = ? AND "
                                  "coalesce(searchString,'') = ? AND coalesce(tagsIncluded,'') = ? LIMIT 1;");
    AM_Sqlite::Statement insert(on,
                                "INSERT INTO " + name +
                                    "(ID, created, name, searchString, searchPath, tagsIncluded, "
                                    "tagsExcluded, allInGroup, userInput) SELECT coalesce(max(ID), -1) + 1, "
                                    "?, ?, ?, ?, ?, ?, ?, ? FROM " +
                                    name + ";");
    int added = 0;
    for (const OlderSearch& search : searches) {
        held.bindTextAsIs(1, search.name);
        held.bindTextAsIs(2, search.userInput);
        held.bindTextAsIs(3, search.searchString);
        held.bindTextAsIs(4, search.tagsIncluded);
        const bool known = held.step() == SQLITE_ROW;
        rewindStatement(held);
        if (known) continue;
        insert.bindInt64(1, search.created);
        int index = 1;
        for (const std::string* text :
             {&search.name, &search.searchString, &search.searchPath, &search.tagsIncluded,
              &search.tagsExcluded, &search.allInGroup, &search.userInput})
            insert.bindText(++index, *text);
        insert.step();
        rewindStatement(insert);
        ++added;
    }
    return added;
}

// The user's words: the older database is named by what it was, not by the name the carry-over gave it
// beside the library; where its copy stays is said by folder.
std::string mergedText(const fs::path& into, const std::optional<fs::path>& aside,
                       const MergeOutcome& outcome, bool olderIsNewer) {
    std::string text =
        fmt::format("The favourites and tags of an older install's preset database were merged "
                    "into your preset database, {}: {} marks and {} tags added.",
                    into.string(), outcome.marksAdded, outcome.tagsAdded);
    if (outcome.differentMarks > 0)
        text += fmt::format(" {} presets were marked otherwise in each; the marks of the database changed "
                            "last, {}, were kept.",
                            outcome.differentMarks, olderIsNewer ? "the older install's" : "yours");
    if (outcome.leftOut > 0)
        text += fmt::format(" {} marks and tags were not taken over: their presets are not in your library, "
                            "their tags are unknown here, or a preset would hold too many.",
                            outcome.leftOut);
    if (outcome.searchesAdded > 0)
        text +=
            fmt::format(" {} saved searches and searches of the history were added.", outcome.searchesAdded);
    if (aside) text += " A copy of the older database stays in " + aside->parent_path().string() + ".";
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

DatabaseMerge::DatabaseMerge(const Collaborators& uses)
    : uses(uses), lastChangedAtOpen(databaseLastChange(uses.databasePath)) {}

void DatabaseMerge::findPending() {
    if (uses.databasePath == ":memory:" || hasPending()) return;
    pending = AM_DataFolder::carriedBeside(uses.databasePath);
}

DatabaseMerge::~DatabaseMerge() {
    stopReading = true;
    if (reading.valid()) reading.wait();
}

void DatabaseMerge::mergePending() {
    if (writing) {
        writeSlice();
    } else if (reading.valid()) {
        takeRead();
    } else if (!pending.empty()) {
        startRead();
    }
    if (hasPending()) return;
    publishNotice();
    if (std::exchange(changed, false)) uses.notices.notifyPresetsChanged(nullptr);
}

void DatabaseMerge::startRead() {
    readFile = pending.front();
    pending.erase(pending.begin());
    // Before the file is read: the time its own writer gave it.
    readFileChanged = databaseLastChange(readFile);
    // Gone since the open noted it; a link that leads nowhere is the reader's to refuse.
    if (!readFileChanged && !anythingAt(readFile)) return;
    reading = std::async(std::launch::async,
                         [file = readFile, &stop = stopReading] { return readOlderDatabase(file, stop); });
}

void DatabaseMerge::takeRead() {
    if (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    OlderContent content;
    try {
        content = reading.get();
    } catch (const OlderDatabaseUnreadable& failure) {
        setAsideUnreadable(readFile, failure.what());
        return;
    } catch (const AM_Sqlite::sqlite_exception& failure) {
        if (isPassing(failure))
            putOff(readFile, failure.what());
        else
            setAsideUnreadable(readFile, failure.what());
        return;
    } catch (const std::exception& failure) {
        putOff(readFile, failure.what());
        return;
    }
    // As the carry-over weighs two settings files: the newer wins, and a tie keeps what the library has.
    const bool olderIsNewer = lastChangedAtOpen && readFileChanged && *lastChangedAtOpen < *readFileChanged;
    writing = Writing{readFile, std::move(content), 0, olderIsNewer, {}};
}

void DatabaseMerge::writeSlice() {
    Writing& merge = *writing;
    try {
        AM_Sqlite::Transaction transaction(uses.connection, AM_Sqlite::Transaction::Kind::immediate);
        MergeWriter writer(uses.connection, uses.catalogue, merge.olderIsNewer, merge.outcome);
        // From the moment the write lock is held, and one preset at least: a slow BEGIN still moves on.
        const auto end = std::chrono::steady_clock::now() + kSliceTime;
        do {
            if (merge.next < merge.content.presets.size()) writer.merge(merge.content.presets[merge.next++]);
        } while (merge.next < merge.content.presets.size() && std::chrono::steady_clock::now() < end);
        transaction.commit();
    } catch (const std::exception& failure) {
        const std::filesystem::path older = merge.older;
        writing.reset();
        putOff(older, "it could not be merged into " + uses.databasePath.string() + " - " + failure.what());
        return;
    }
    if (merge.next == merge.content.presets.size() && writeSearches(merge)) finishMerge();
}

bool DatabaseMerge::writeSearches(Writing& merge) {
    const AM_Sqlite::Connection& on = uses.connection;
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        merge.outcome.searchesAdded = addSearches(on, "savedSearches", merge.content.saved);
        // The history keeps its newest searches: what it holds afterwards counts, not what was added (each
        // added search gets a number above those held).
        if (tableHolds(on, "searchHistory")) {
            const std::int64_t lastHeld =
                AM_Sqlite::queryInt64(on, "SELECT coalesce(max(ID), -1) FROM main.searchHistory;");
            if (addSearches(on, "searchHistory", merge.content.history) > 0) {
                AM_Sqlite::execute(
                    on, fmt::format("DELETE FROM main.searchHistory WHERE ID NOT IN (SELECT ID "
                                    "FROM main.searchHistory ORDER BY created DESC, ID DESC LIMIT {});",
                                    SearchHistory::kMaximumItems));
                merge.outcome.searchesAdded += static_cast<int>(
                    AM_Sqlite::queryInt64(on, "SELECT count(*) FROM main.searchHistory WHERE ID > " +
                                                  std::to_string(lastHeld) + ";"));
            }
        }
        transaction.commit();
    } catch (const std::exception& failure) {
        const std::filesystem::path older = merge.older;
        writing.reset();
        putOff(older, "its searches could not be merged into " + uses.databasePath.string() + " - " +
                          failure.what());
        return false;
    }
    return true;
}

void DatabaseMerge::finishMerge() {
    const Writing merge = std::move(*writing);
    writing.reset();
    const MergeOutcome& outcome = merge.outcome;
    if (outcome.searchesAdded > 0) uses.searchesAdded();
    if (outcome.marksAdded + outcome.tagsAdded + outcome.differentMarks + outcome.searchesAdded > 0) {
        uses.globals.bumpChangeCounter(uses.connection);
        changed = true;
    }
    const std::string text =
        mergedText(uses.databasePath, setOlderAside(merge.older, ".merged"), outcome, merge.olderIsNewer);
    AM_STD::debugPrintf("%s", text);
    addNotice(text);
}

void DatabaseMerge::setAsideUnreadable(const fs::path& older, const std::string& reason) {
    const std::optional<fs::path> aside = setOlderAside(older, ".unreadable");
    std::string text = "An older preset database, " + older.string() + ", could not be read (" + reason +
                       "): none of its favourites and tags were merged into your preset database.";
    if (aside) text += " It was set aside as \"" + aside->filename().string() + "\".";
    AM_STD::debugPrintf("ERROR: %s", text);
    addNotice(text);
}

void DatabaseMerge::putOff(const fs::path& older, const std::string& reason) {
    const std::string text = "The favourites and tags of an older preset database, " + older.string() +
                             ", could not be merged into your preset database now (" + reason +
                             "); they will be merged at the next start.";
    AM_STD::debugPrintf("ERROR: %s", text);
    addNotice(text);
}

void DatabaseMerge::addNotice(const std::string& text) {
    if (!collected.empty()) collected += "\n\n";
    collected += text;
}

void DatabaseMerge::publishNotice() {
    if (collected.empty()) return;
    const std::lock_guard<std::mutex> guard(noticeMutex);
    if (!userNotice.empty()) userNotice += "\n\n";
    userNotice += std::exchange(collected, std::string());
}

std::string DatabaseMerge::takeUserNotice() {
    const std::lock_guard<std::mutex> guard(noticeMutex);
    return std::exchange(userNotice, std::string());
}

} // namespace AM_Presets
