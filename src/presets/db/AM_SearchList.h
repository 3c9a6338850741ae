#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_SearchItem.h"
#include "presets/db/AM_SearchQuery.h"

// The preset browser's two lists of searches, each mirrored from a table of the preset database: the
// search history (the last searches run, newest first, at most 10) and the saved searches (named by the
// user, sorted by name). The product's predefined searches come with the tag list and are copied into
// the saved searches once; a user who deletes one does not get it back.
//
// Threads: every operation runs on the GUI thread, through the database's connection.
namespace AM_Presets {

class DatabaseGlobals;

// How a search list tells the lists of the database (every delegate) that it changed. [GUI thread]
class SearchNotices {
public:
    // The searches of a list came or went, or one was renamed.
    virtual void notifySearchesChanged() = 0;
    // A search's fields changed in place.
    virtual void notifySearchItemsChanged() = 0;

protected:
    ~SearchNotices() = default;
};

class SearchList {
public:
    // What a list shares with the database object that holds it.
    struct Collaborators {
        // The object's write connection (replaced in place when a damaged file is set aside).
        const AM_Sqlite::Connection& connection;
        const AM_Tags::Description& catalogue; // the tags a typed search names
        DatabaseGlobals& globals;              // "dbcc" raised after a change
        SearchNotices& notices;                // the lists of the database told of a change
    };

    // `maximumItems` 0 keeps any number. The table is not touched until load or createTable.
    SearchList(const Collaborators& uses, std::size_t maximumItems)
        : uses(uses), maximumItems(maximumItems) {}
    virtual ~SearchList() = default;
    SearchList(const SearchList&) = delete;
    SearchList& operator=(const SearchList&) = delete;

    virtual std::string getDisplayName() const = 0;
    // Commands shown with the list ("Clear" for the history).
    virtual std::vector<std::string> getSpecialEntries() const = 0;
    virtual std::string getTableName() const = 0;
    virtual std::string getSortOrder() const = 0;

    bool tableExists() const;
    // Errors are printed as "sqlite error:..." and not passed on.
    void createTable();
    // Replaces the items with the table's rows. A row whose stored ID list is not a list of numbers is
    // skipped with a log line; an SQLite error keeps the rows read so far.
    void load();
    // The smallest ID no item uses.
    std::int64_t getFreeID() const;
    SearchItemPtr findItem(std::int64_t ID) const;
    // A new item parsed from the typed text, under the smallest free ID and the current time; not stored.
    SearchItemPtr makeItem(const std::string& userInput, const std::vector<std::int64_t>& includedTags,
                           const std::vector<std::int64_t>& groupFilters) const;
    // A new item parsed from the typed text (and the name, for saved searches), stored and added; none
    // when it could not be stored. In the history it replaces an older entry of the same search and an
    // empty one, and the oldest entry leaves when there are more than the maximum.
    SearchItemPtr addItem(const std::string& userInput, const std::vector<std::int64_t>& includedTags,
                          const std::vector<std::int64_t>& groupFilters,
                          const std::optional<std::string>& name = std::nullopt);
    // Stores the item and tells the lists of the database once (searchesChanged).
    bool insertItem(const SearchItemPtr& item);
    // Stores the item's fields and tells the lists of the database once (searchItemsChanged).
    bool updateItem(const SearchItemPtr& item);
    // Deletes the item's row and tells the lists of the database (searchesChanged); nothing for an ID no
    // item has or a row that could not be deleted.
    void removeItem(std::int64_t ID);
    void clear();
    // "Clear" clears the list; true when the text named a command.
    bool performSpecialEntry(const std::string& text);
    // False, changing nothing, for a name that cannot be a file name (the caller tells the user: "The
    // name '<name>' can't be used.") or when the row could not be updated. A renamed item tells the lists
    // of the database (searchesChanged).
    bool renameItem(const SearchItemPtr& item, const std::string& newName);

    const std::vector<SearchItemPtr>& items() const { return entries; }

protected:
    // The history's rules; the saved searches keep every item. Dropping tells nobody: the caller does.
    virtual bool dropDuplicatesOf(std::int64_t) { return false; }
    virtual void sortItems() = 0;
    virtual void trimToMaximum() {}
    virtual void removeEmptyItems(std::int64_t) {}
    void tellSearchesChanged();
    void bumpChangeCounter();
    // removeItem without telling anyone: the history's rules, whose caller tells the whole change.
    bool eraseItem(std::int64_t ID);

    Collaborators uses;
    std::size_t maximumItems;
    std::vector<SearchItemPtr> entries;
};

class SearchHistory final : public SearchList {
public:
    static constexpr std::size_t kMaximumItems = 10;
    explicit SearchHistory(const Collaborators& uses) : SearchList(uses, kMaximumItems) {}

    std::string getDisplayName() const override { return "Search History"; }
    std::vector<std::string> getSpecialEntries() const override { return {"Clear"}; }
    std::string getTableName() const override { return "main.searchHistory"; }
    std::string getSortOrder() const override { return "created DESC"; }

    // Removes every other non-empty item that is the same search as item `ID` and tells the lists of the
    // database; true when any was removed.
    bool removeDuplicatesOf(std::int64_t ID);

protected:
    bool dropDuplicatesOf(std::int64_t ID) override;
    void sortItems() override;
    void trimToMaximum() override;
    void removeEmptyItems(std::int64_t keepID) override;
};

class SavedSearches final : public SearchList {
public:
    explicit SavedSearches(const Collaborators& uses) : SearchList(uses, 0) {}

    std::string getDisplayName() const override { return "Saved Searches"; }
    std::vector<std::string> getSpecialEntries() const override { return {}; }
    std::string getTableName() const override { return "main.savedSearches"; }
    std::string getSortOrder() const override { return "name COLLATE NOCASE"; }

    // Copies the predefined searches of "tagsDB.predefinedSearches" that "main.installedSearches" does not
    // list yet, and lists them there. False when there were none to install.
    bool installPredefinedSearches(const AM_Sqlite::Connection& connection);

protected:
    void sortItems() override;
};

// Fills "predefinedSearches" of the tags database being built from the JSON file (an object whose
// "predefinedSearches" array holds objects with the texts "id", "name" and "search"). Without the file
// the table is left out; a file that does not parse throws after the table was made.
void createPredefinedSearches(const AM_Sqlite::Connection& tagConnection, const std::filesystem::path& file);

} // namespace AM_Presets
