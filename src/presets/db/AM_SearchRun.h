#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_PresetEntry.h"
#include "presets/db/AM_SearchItem.h"

// One search of the browser as one call of the database: the search history keeps it (a new entry, or
// the shown entry changed in place), the lists of the database are told once, and the presets it finds in
// the scope it is shown in are counted and listed, measured once for both.
namespace AM_Presets {

class Database;

struct SearchRequest {
    // The text as typed, parsed with the tags and groups below. None: the search keeps its text and path
    // and takes the tags and groups alone (a tag filter's change).
    std::optional<std::string> text;
    std::vector<std::int64_t> tags;
    std::vector<std::int64_t> groups;
    // The search path ("<tree path>*"; empty for the whole library), taken with a text.
    std::string path;
    // The history's entry the search changes; null for a new entry.
    SearchItemPtr changed;
    // Where the result is shown: below the display folder, among a virtual display folder's tag.
    std::optional<std::string> scopeFolder;
    std::optional<std::int64_t> scopeTag;
    bool showJunk = false;
};

struct SearchResult {
    // The history's entry; null when the history could not store a new one (nothing to show).
    SearchItemPtr item;
    // What the entry finds in the request's scope: 0 and none when a query fails (the failure is logged).
    int count = 0;
    std::vector<PresetEntry> rows;
    // The measure the count and the list were built with: the entry's folder keeps it, so that its own
    // count of the same generation measures nothing again.
    SearchMeasure measure;
};

// Runs `request` on `database`'s history and rows. Nothing stored, told or found (a result without an
// item) before the database's search lists are open. The lists hear searchesChanged once for a
// new entry, searchItemsChanged once for a changed one. [GUI thread]
SearchResult runSearch(Database& database, const SearchRequest& request);

} // namespace AM_Presets
