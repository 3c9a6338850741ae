// The counts of searches that the text index answers less the presets marked to be left out.
#include <cstdint>
#include <string>
#include <vector>

#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

bool subtractsMarked(const SearchMeasure& measured, const std::string& lookupsQuery) {
    const auto matches = measured.estimatedTermRows.find(lookupsQuery);
    return measured.markedRows && matches != measured.estimatedTermRows.end() &&
           matches->second >= *measured.markedRows * kMarkedPresetProbes;
}

std::string lessMarkedCountSql(const std::string& lookupsQuery, const std::string& searchString,
                               const std::vector<std::int64_t>& excluded, bool includeJunk) {
    std::vector<std::int64_t> marked = excluded;
    if (!includeJunk) marked.insert(marked.begin(), 0);
    // The marked presets by the tag index, each visited once: few, where the index's matches are many.
    return "SELECT (SELECT COUNT(*) FROM main.presetText WHERE presetText MATCH '" +
           AM_Sqlite::quoteLiteral(lookupsQuery) +
           "') - (SELECT COUNT(*) FROM main.presets p WHERE p.presetID IN (SELECT tm.presetID FROM "
           "main.tagMap tm WHERE tm.tagID IN (" +
           joinIds(marked, ",") + ")) AND " + buildTermsCondition(tokenizeSearch(searchString)) + ");";
}

} // namespace AM_Presets
