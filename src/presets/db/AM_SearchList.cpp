/*
 * Keeps searches in memory and in an SQLite table side by side, and builds the table of predefined
 * searches that the saved list later copies from. A change to stored rows goes to the table first
 * and to `entries` after it succeeds, so a failed insert, delete or rename leaves both as they
 * were. The base class runs the shared sequence of storing, dropping, trimming, sorting and
 * telling, while its two subclasses supply the rules through virtual hooks. Text typed by the user
 * is parsed once into query fields, and rows are read back from those stored fields without
 * parsing it again.
 */
#include "presets/db/AM_SearchList.h"
#include "presets/db/AM_Sqlite.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseGlobals.h"

namespace AM_Presets {
namespace {

// Has to split what `bindItem` joins with ",": the IDs 3 and 7 are stored as "3,7" and read back
// as two numbers. Changing one side alone makes the stored lists unreadable.
constexpr const char* kIdSeparatorPattern = "[,]";

// The parameter numbers serve two statements: the nine plain question marks of the INSERT in
// `insertItem`, and ?1 to ?9 of the UPDATE in `updateItem`, where ?1 is the ID in the WHERE
// clause. A new field needs a place in both, in the SELECT of `load` and in `readItem`.
void bindItem(AM_Sqlite::Statement& statement, const SearchItem& item) {
    statement.bindInt64(1, item.ID);
    statement.bindInt64(2, item.created);
    statement.bindText(3, item.name);
    statement.bindText(4, item.searchString);
    statement.bindText(5, item.searchPath);
    statement.bindText(6, joinIds(item.tagsIncluded, ","));
    statement.bindText(7, joinIds(item.tagsExcluded, ","));
    statement.bindText(8, joinIds(item.allInGroup, ","));
    statement.bindTextAsIs(9, item.userInput);
}

// Columns count from 0 in the order of the SELECT in `load`, one less than the parameter numbers
// in `bindItem`. A stored ID list that does not parse throws out of here, and `load` skips that
// row.
SearchItemPtr readItem(const AM_Sqlite::Statement& row) {
    auto item = std::make_shared<SearchItem>();
    item->ID = row.columnInt64(0);
    item->created = row.columnInt64(1);
    item->name = row.columnText(2);
    item->searchString = row.columnText(3);
    item->searchPath = row.columnText(4);
    item->tagsIncluded = parseIdList(row.columnText(5), kIdSeparatorPattern);
    item->tagsExcluded = parseIdList(row.columnText(6), kIdSeparatorPattern);
    item->allInGroup = parseIdList(row.columnText(7), kIdSeparatorPattern);
    item->userInput = row.columnText(8);
    return item;
}

// Folds the letters A to Z alone, as SQLite's NOCASE does, and does not depend on the locale.
// "Bass" and "bass" compare as equal, so a stable sort leaves them in the order they had.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

} // namespace

// The ID lists are compared element by element, so the tags 1,2 and 2,1 count as different
// searches.
bool SearchItem::isSameSearch(const SearchItem& other) const {
    return searchString == other.searchString && searchPath == other.searchPath &&
           tagsIncluded == other.tagsIncluded && tagsExcluded == other.tagsExcluded &&
           allInGroup == other.allInGroup;
}

bool SearchItem::isEmpty() const {
    return searchString.empty() && searchPath.empty() && tagsIncluded.empty() && tagsExcluded.empty() &&
           allInGroup.empty();
}

// ---- SearchList

bool SearchList::tableExists() const {
    // The namespace is spelled out because this member hides the free function of the same name.
    return AM_Presets::tableExists(uses.connection, getTableName(), "table");
}

// A plain CREATE TABLE: where the table already exists SQLite reports an error, which is printed,
// and the existing rows stay.
void SearchList::createTable() {
    try {
        AM_Sqlite::execute(
            uses.connection,
            "CREATE TABLE " + getTableName() +
                "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString "
                "TEXT,searchPath TEXT,tagsIncluded TEXT,tagsExcluded TEXT,allInGroup TEXT,userInput "
                "TEXT);");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
    }
}

// The order of the items comes from the ORDER BY of the subclass; `sortItems` is not called here.
// The listeners are told even when the table was empty or could not be read, since the old items
// are gone either way.
void SearchList::load() {
    entries.clear();
    try {
        AM_Sqlite::Statement rows(
            uses.connection,
            "SELECT ID, created, name, searchString, searchPath, tagsIncluded, tagsExcluded, "
            "allInGroup, userInput FROM " +
                getTableName() + " ORDER BY " + getSortOrder() + ";");
        while (rows.step() == SQLITE_ROW) {
            try {
                entries.push_back(readItem(rows));
            } catch (const std::logic_error& e) {
                // One damaged row must not hide the others.
                AM_STD::debugPrintf("search item %lld skipped, bad ID list: %s\n",
                                    static_cast<long long>(rows.columnInt64(0)), e.what());
            }
        }
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
    }
    // With no items this is the end iterator, so the check for emptiness below must come before it
    // is dereferenced. Just the newest search is checked for older copies; in the saved searches
    // the call drops nothing and the counter stays as it is.
    const auto newest = std::max_element(
        entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->created < b->created; });
    if (!entries.empty() && dropDuplicatesOf((*newest)->ID)) bumpChangeCounter();
    tellSearchesChanged();
}

// Walks the sorted IDs and stops at the first gap: 0, 1 and 3 in use give 2, and an empty list
// gives 0. An ID below the candidate, such as a repeated one, is passed over. The ID of a removed
// item can therefore be given out again.
std::int64_t SearchList::getFreeID() const {
    std::vector<std::int64_t> used;
    for (const auto& item : entries)
        used.push_back(item->ID);
    std::sort(used.begin(), used.end());
    std::int64_t free = 0;
    for (const std::int64_t id : used) {
        if (id > free) break;
        if (id == free) ++free;
    }
    return free;
}

SearchItemPtr SearchList::findItem(std::int64_t ID) const {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [ID](const auto& item) { return item->ID == ID; });
    return found != entries.end() ? *found : nullptr;
}

// The ID is not reserved. Two items made before either is inserted get the same one, and the
// primary key then refuses the second insert.
SearchItemPtr SearchList::makeItem(const std::string& userInput,
                                   const std::vector<std::int64_t>& includedTags,
                                   const std::vector<std::int64_t>& groupFilters) const {
    auto item = std::make_shared<SearchItem>();
    item->ID = getFreeID();
    item->created = static_cast<std::int64_t>(std::time(nullptr));
    item->setUserInput(userInput, includedTags, groupFilters, uses.catalogue);
    return item;
}

SearchItemPtr SearchList::addItem(const std::string& userInput, const std::vector<std::int64_t>& includedTags,
                                  const std::vector<std::int64_t>& groupFilters,
                                  const std::optional<std::string>& name) {
    SearchItemPtr item = makeItem(userInput, includedTags, groupFilters);
    if (name) item->name = *name;
    return insertItem(item) ? item : nullptr;
}

// The row is written before the item enters `entries`, so a failure returns false with the list
// unchanged and nobody told. The item must be in `entries` before the duplicates are dropped,
// because `dropDuplicatesOf` looks it up there by its ID.
bool SearchList::insertItem(const SearchItemPtr& item) {
    try {
        AM_Sqlite::Statement insert(
            uses.connection, "INSERT INTO " + getTableName() +
                                 "(ID, created, name, searchString, searchPath, tagsIncluded, tagsExcluded, "
                                 "allInGroup, userInput) VALUES(?,?,?,?,?,?,?,?,?);");
        bindItem(insert, *item);
        // A step that ends without writing takes the same way out as an SQLite exception.
        if (insert.step() != SQLITE_DONE) throw AM_Sqlite::sqlite_exception("no row written");
    } catch (const AM_Sqlite::sqlite_exception&) {
        AM_STD::debugPrintf("Failed to add search item with ID:%d", static_cast<int>(item->ID));
        return false;
    }
    // In front: among items of the same second the newest comes first.
    entries.insert(entries.begin(), item);
    // A search run again replaces its older entry instead of standing twice in the history; neither it
    // nor an empty search pushes another search out. One notice tells the whole change.
    dropDuplicatesOf(item->ID);
    removeEmptyItems(item->ID);
    // Comes after the duplicates and empty items have left: with 10 entries, repeating one of them
    // makes 11, then 10 again, and nothing else has to go.
    trimToMaximum();
    sortItems();
    tellSearchesChanged();
    bumpChangeCounter();
    return true;
}

// The caller has already changed the fields of the shared item, so the list is sorted again and
// the listeners told whatever became of the row. The result reports the write to the table alone.
bool SearchList::updateItem(const SearchItemPtr& item) {
    bool done = false;
    try {
        AM_Sqlite::Statement update(
            uses.connection, "UPDATE " + getTableName() +
                                 " SET  created = ?2, name = ?3, searchString = ?4, searchPath = ?5, "
                                 "tagsIncluded = ?6, tagsExcluded = ?7, allInGroup = ?8, userInput = ?9 "
                                 "WHERE ID = ?1;");
        bindItem(update, *item);
        done = update.step() == SQLITE_DONE;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "error:%s\n", e.what());
    }
    sortItems();
    bumpChangeCounter();
    uses.notices.notifySearchItemsChanged();
    return done;
}

// Raises the counter and tells the lists once, after row and item are both gone.
void SearchList::removeItem(std::int64_t ID) {
    if (!eraseItem(ID)) return;
    bumpChangeCounter();
    tellSearchesChanged();
}

// The row goes first, so the item stays listed when the DELETE fails. Erasing shifts the elements
// of `entries` and invalidates iterators into it, which is why the history's rules gather IDs
// before they call this.
bool SearchList::eraseItem(std::int64_t ID) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [ID](const auto& item) { return item->ID == ID; });
    if (found == entries.end()) return false;
    try {
        AM_Sqlite::execute(uses.connection,
                           "DELETE FROM " + getTableName() + " WHERE ID=" + std::to_string(ID) + ";");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "error:%s\n", e.what());
        return false;
    }
    entries.erase(found);
    return true;
}

// When the DELETE fails the items stay in memory, matching the rows still in the table.
void SearchList::clear() {
    try {
        AM_Sqlite::execute(uses.connection, "DELETE FROM " + getTableName() + ";");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
        return;
    }
    entries.clear();
    tellSearchesChanged();
}

// The comparison is exact: "clear" in small letters is no command and gives false.
bool SearchList::performSpecialEntry(const std::string& text) {
    if (text != "Clear") return false;
    clear();
    return true;
}

// The name in memory changes only after the row does, and before the sort, because the saved
// searches are ordered by it.
bool SearchList::renameItem(const SearchItemPtr& item, const std::string& newName) {
    if (!AM_STD::isLegalFileName(newName)) return false;
    try {
        AM_Sqlite::Statement update(uses.connection,
                                    "UPDATE " + getTableName() + " SET name = ? WHERE ID = ?;");
        update.bindText(1, newName);
        update.bindInt64(2, item->ID);
        if (update.step() != SQLITE_DONE) return false;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "error:%s\n", e.what());
        return false;
    }
    item->name = newName;
    sortItems();
    bumpChangeCounter();
    tellSearchesChanged();
    return true;
}

void SearchList::bumpChangeCounter() {
    uses.globals.bumpChangeCounter(uses.connection);
}

void SearchList::tellSearchesChanged() {
    uses.notices.notifySearchesChanged();
}

// ---- SearchHistory

bool SearchHistory::removeDuplicatesOf(std::int64_t ID) {
    if (!dropDuplicatesOf(ID)) return false;
    bumpChangeCounter();
    tellSearchesChanged();
    return true;
}

// Item `ID` itself stays whatever its age, and the others equal to it go. Empty items are passed
// over here and left to `removeEmptyItems`. False for an ID that no item has, or when there is no
// duplicate.
bool SearchHistory::dropDuplicatesOf(std::int64_t ID) {
    const SearchItemPtr item = findItem(ID);
    if (!item) return false;
    std::vector<std::int64_t> duplicates;
    for (const auto& other : entries)
        if (other->ID != ID && !other->isEmpty() && other->isSameSearch(*item))
            duplicates.push_back(other->ID);
    if (duplicates.empty()) return false;
    for (auto at = duplicates.rbegin(); at != duplicates.rend(); ++at)
        eraseItem(*at);
    return true;
}

// The sort must be stable: `created` counts whole seconds, and items of the same second keep the
// order in which `insertItem` put them, newest in front.
void SearchHistory::sortItems() {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a->created > b->created; });
}

// Removes at most one item a call, which fits `insertItem` adding one at a time: 10 entries and a
// new one make 11, and one leaves.
void SearchHistory::trimToMaximum() {
    if (entries.size() <= maximumItems) return;
    // The items are newest first: among those of the oldest second, the last is the oldest.
    SearchItemPtr oldest = entries.front();
    // The comparison takes equal times too, so the last of several equals wins. If all 11 were
    // made in the same second, the one at the back goes and the new one in front stays.
    for (const auto& item : entries)
        if (item->created <= oldest->created) oldest = item;
    eraseItem(oldest->ID);
}

// Spares `keepID`, the item just added, so an empty search stays in the history until the next one
// is inserted.
void SearchHistory::removeEmptyItems(std::int64_t keepID) {
    std::vector<std::int64_t> empty;
    for (const auto& item : entries)
        if (item->ID != keepID && item->isEmpty()) empty.push_back(item->ID);
    for (const std::int64_t ID : empty)
        eraseItem(ID);
}

// ---- SavedSearches

void SavedSearches::sortItems() {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return lessIgnoringCase(a->name, b->name); });
}

// The connection must have the tag database attached as "tagsDB" beside "main". Without the table
// of predefined searches there is nothing to install, and the table of installed ones is not
// created.
bool SavedSearches::installPredefinedSearches(const AM_Sqlite::Connection& connection) {
    struct Predefined {
        std::string id, name, search;
    };
    std::vector<Predefined> pending;
    try {
        if (!AM_Presets::tableExists(connection, "tagsDB.predefinedSearches", "table")) return false;
        // The NOT NULL matters to the query below: a single NULL among the installed IDs would
        // make NOT IN reject the rows it should find.
        if (!AM_Presets::tableExists(connection, "main.installedSearches", "table"))
            AM_Sqlite::execute(connection, "CREATE TABLE main.installedSearches(id TEXT NOT NULL);");
        AM_Sqlite::Statement rows(connection,
                                  "SELECT id, name, search FROM tagsDB.predefinedSearches WHERE id NOT "
                                  "IN (SELECT id FROM main.installedSearches);");
        // Reads all rows before anything is written, since the loop below adds to
        // `installedSearches`, the very table this query tests against.
        while (rows.step() == SQLITE_ROW)
            pending.push_back({rows.columnText(0), rows.columnText(1), rows.columnText(2)});
        if (pending.empty()) return false;
        for (const Predefined& search : pending) {
            AM_STD::debugPrintf("Creating Saved Search: '%s'-'%s'-'%s'\n", search.search.c_str(),
                                search.name.c_str(), search.id.c_str());
            // Goes through the normal way of adding, so the search text is parsed against the tag
            // catalogue like typed text, and the lists are told after each search stored.
            addItem(search.search, {}, {}, search.name);
            // Recording the ID, not the name, lets the user rename or delete the copy without its
            // being installed again.
            AM_Sqlite::Statement installed(connection, "INSERT INTO main.installedSearches(id) VALUES(?);");
            installed.bindTextAsIs(1, search.id);
            installed.step();
        }
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
    return true;
}

// The old table is dropped before the file is looked for, so a missing file leaves no outdated
// searches, and `installPredefinedSearches` then finds no table and returns false. SQLite and JSON
// exceptions pass to the caller.
void createPredefinedSearches(const AM_Sqlite::Connection& tagConnection, const std::filesystem::path& file) {
    AM_Sqlite::execute(tagConnection, "DROP TABLE IF EXISTS predefinedSearches;");
    std::error_code error;
    // With the error code given, a path that is missing or cannot be examined counts as no file
    // instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) {
        AM_STD::debugPrintf("No file @ '%s' - Predefined Searches are not created.\n", file.string().c_str());
        return;
    }
    AM_STD::debugPrintf("Creating Predefined Searches from file '%s':\n", file.string().c_str());
    AM_Sqlite::execute(
        tagConnection,
        "CREATE TABLE predefinedSearches(id TEXT NOT NULL, name TEXT NOT NULL, search TEXT NOT NULL);");
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // An empty file is not valid JSON and throws here as well.
    const nlohmann::json root = nlohmann::json::parse(text.str());
    int index = 1;
    // A missing key or a value that is not a text throws from `at` or `get`, which ends the loop;
    // the entries before it have already been inserted.
    for (const nlohmann::json& entry : root.at("predefinedSearches")) {
        const auto id = entry.at("id").get<std::string>();
        const auto name = entry.at("name").get<std::string>();
        const auto search = entry.at("search").get<std::string>();
        AM_STD::debugPrintf("  %d-id:'%s' name:'%s' search:'%s'\n", index++, id.c_str(), name.c_str(),
                            search.c_str());
        AM_Sqlite::Statement insert(tagConnection,
                                    "INSERT INTO predefinedSearches(id, name, search) VALUES(?,?,?);");
        insert.bindTextAsIs(1, id);
        insert.bindTextAsIs(2, name);
        insert.bindTextAsIs(3, search);
        insert.step();
    }
}

} // namespace AM_Presets
