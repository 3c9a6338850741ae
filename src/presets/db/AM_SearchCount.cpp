// The counts of searches that the text index answers, or that test every row, less the presets marked to
// be left out, and of a negated term that the index answers as the library less the term's matches.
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

namespace {

// " - " the count of the marked presets (junk unless `includeJunk`, and the `excluded` tags) that hold the
// text part, each visited once by the tag index and tested by the text part's LIKE conditions.
std::string lessMarkedHolding(const std::string& searchString, const std::vector<std::int64_t>& excluded,
                              bool includeJunk) {
    std::vector<std::int64_t> marked = excluded;
    if (!includeJunk) marked.insert(marked.begin(), 0);
    return " - (SELECT COUNT(*) FROM main.presets p WHERE p.presetID IN (SELECT tm.presetID FROM "
           "main.tagMap tm WHERE tm.tagID IN (" +
           joinIds(marked, ",") + ")) AND " + buildTermsCondition(tokenizeSearch(searchString)) + ")";
}

} // namespace

std::string lessMarkedCountSql(const std::string& lookupsMatch, const std::string& searchString,
                               const std::vector<std::int64_t>& excluded, bool includeJunk) {
    // The marked presets by the tag index, each visited once: few, where the index's matches are many.
    return "SELECT (SELECT COUNT(*) FROM main.presetText WHERE presetText MATCH " + lookupsMatch + ")" +
           lessMarkedHolding(searchString, excluded, includeJunk) + ";";
}

std::string lessMarkedScanCountSql(const std::string& terms, const std::string& searchString,
                                   const std::vector<std::int64_t>& excluded, bool includeJunk) {
    return "SELECT (SELECT COUNT(*) FROM main.presets p WHERE " + terms + ")" +
           lessMarkedHolding(searchString, excluded, includeJunk) + ";";
}

std::string negatedTermIndexQuery(const std::string& searchString) {
    const std::vector<std::string> tokens = tokenizeSearch(searchString);
    // One term after the NOT: a word, or a field prefix and its word.
    const bool oneTerm = tokens.size() == 2 || (tokens.size() == 3 && isFieldPrefix(tokens[1]));
    if (!oneTerm || tokens.front() != "NOT") return {};
    const std::vector<std::string> term(tokens.begin() + 1, tokens.end());
    const std::vector<std::string> queries = textIndexQueries(term);
    // LIKE is written in capitals only by a condition: a term whose look-up is not its whole test.
    if (queries.size() != 1 || isPairLookup(queries.front()) ||
        buildTermsCondition(term, TextIndexUse::lookup).find(" LIKE '") != std::string::npos)
        return {};
    return textPartIndexQuery(term);
}

std::string negatedCountSql(const std::string& termQuery, const std::string& searchString,
                            const std::vector<std::int64_t>& excluded, bool includeJunk) {
    std::string sql =
        "SELECT (SELECT COUNT(*) FROM main.presets) - (SELECT COUNT(*) FROM main.presetText WHERE "
        "presetText MATCH '" +
        AM_Sqlite::quoteLiteral(termQuery) + "')";
    if (!includeJunk || !excluded.empty()) sql += lessMarkedHolding(searchString, excluded, includeJunk);
    return sql + ";";
}

} // namespace AM_Presets
