#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "presets/db/AM_SearchQuery.h"

// One search of the database's search lists as the browser holds it: the editor keeps the search it shows
// and reads its fields, and the database's lists (private to the database and the library) store it.
namespace AM_Presets {

// One search of a list: its identity and the query fields. [GUI thread] as the list that holds it.
struct SearchItem : SearchQuery {
    std::int64_t ID = 0;
    std::int64_t created = 0; // seconds since 1970
    std::string name;         // empty for history items

    // The same query: text part, path and the three ID lists (ID, name, dates and typed text not counted).
    bool isSameSearch(const SearchItem& other) const;
    // No text part, no path and no tags or group filters.
    bool isEmpty() const;
};

using SearchItemPtr = std::shared_ptr<SearchItem>;

} // namespace AM_Presets
