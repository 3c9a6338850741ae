// The measure a search takes of the database before its SQL is built: how many rows each word's text
// index query and each tag or folder condition leave, counted up to a bound, and kept for the count and
// the list of one key press.
#include <algorithm>

#include <sqlite3.h>

#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {
namespace {

// The first and the last trigram of the text, as a query of the text index that wants both in the row,
// anywhere. Each trigram more is one more list the index reads whole, and a word's middle trigrams rarely
// leave out a row its ends keep: measured, the three words of a search of common words counted by their
// ends in two thirds of the time. Text shorter than a trigram stays the phrase it was.
std::string endTrigrams(const std::string& text) {
    std::vector<std::size_t> starts; // byte offset of each code point, and the end
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
    starts.push_back(text.size());
    if (starts.size() < 4) return indexPhrase(text);
    const auto trigram = [&](std::size_t i) {
        return indexPhrase(text.substr(starts[i], starts[i + 3] - starts[i]));
    };
    const std::string first = trigram(0);
    const std::string last = trigram(starts.size() - 4);
    return "(" + first + (first == last ? "" : " AND " + last) + ")";
}

// How many rows `select` gives, counting no further than `bound`.
std::int64_t countUpTo(const AM_Sqlite::Connection& connection, const std::string& select,
                       std::int64_t bound) {
    return AM_Sqlite::queryInt64(connection, "SELECT count(*) FROM (" + select + " LIMIT " +
                                                 std::to_string(bound) + ");");
}

// How many rows a query of the text index finds, counting no further than `bound`, and (where it stopped
// there) an estimate of all it would find: the index gives its rows in the order of their IDs, so the
// share of the IDs up to the last one counted is the share of its rows counted.
struct IndexRows {
    std::int64_t counted = 0;
    std::int64_t estimated = 0;
};
IndexRows countIndexRows(const AM_Sqlite::Connection& connection, const std::string& match,
                         std::int64_t bound, std::int64_t lastID) {
    AM_Sqlite::Statement count(connection, "SELECT count(*), max(rowid) FROM (SELECT rowid FROM "
                                           "main.presetText WHERE presetText MATCH '" +
                                               AM_Sqlite::quoteLiteral(boundingIndexQuery(match)) +
                                               "' LIMIT " + std::to_string(bound) + ");");
    IndexRows rows;
    if (count.step() != SQLITE_ROW) return rows;
    rows.counted = rows.estimated = count.columnInt64(0);
    const std::int64_t reached = count.columnIsNull(1) ? 0 : count.columnInt64(1);
    if (rows.counted >= bound && reached > 0 && lastID > reached)
        rows.estimated = static_cast<std::int64_t>(
            static_cast<double>(rows.counted) * static_cast<double>(lastID) / static_cast<double>(reached));
    return rows;
}

// The rows of a pair's look-up, a preset once for each of its trigrams that begin with the pair (more rows
// than it finds, never fewer), counted no further than `bound`, and its trigrams (`trigrams`, up to one
// past kMaxPairTrigrams). The index's list of its terms gives each trigram's rows whole, at less cost than
// the look-up's rows counted to the bound; a pair of more trigrams than that counts its rows.
IndexRows countPairRows(const AM_Sqlite::Connection& connection, const std::string& match, std::int64_t bound,
                        std::int64_t& trigrams) {
    AM_Sqlite::Statement count(connection, pairTrigramsSql(match) + ";");
    if (count.step() != SQLITE_ROW) return {};
    trigrams = count.columnInt64(0);
    if (trigrams > kMaxPairTrigrams) {
        const std::int64_t counted = countUpTo(connection, match, bound);
        return IndexRows{counted, counted};
    }
    const std::int64_t rows = count.columnIsNull(1) ? 0 : count.columnInt64(1);
    return IndexRows{std::min(rows, bound), rows};
}

// The fewest rows one of the tag and folder conditions leaves (up to kMeasureRowsBound); none without one.
std::optional<std::int64_t> fewestNarrowedRows(const AM_Sqlite::Connection& connection, const TagLists& tags,
                                               const std::optional<std::string>& folder) {
    std::optional<std::int64_t> fewest;
    // Each count stops at the fewest rows found before it: past them it cannot be the fewest.
    const auto take = [&](const std::string& select) {
        const std::int64_t rows = countUpTo(connection, select, fewest.value_or(kMeasureRowsBound));
        fewest = std::min(rows, fewest.value_or(rows));
    };
    const auto tagRows = [](const std::vector<std::int64_t>& ids) {
        return "SELECT 1 FROM main.tagMap WHERE tagID IN (" + joinIds(ids, ",") + ")";
    };
    if (!tags.marks.empty()) take(tagRows(tags.marks));
    if (!tags.any.empty()) take(tagRows(tags.any));
    for (const std::int64_t id : tags.all)
        take(tagRows({id}));
    if (folder) take("SELECT 1 FROM main.presets p WHERE " + buildPathCondition(*folder, "p.path"));
    return fewest;
}

// The rows the text index finds for each of `queries` and, where the search narrows, the fewest a tag or
// folder condition leaves; for a single common word that nothing narrows, the rows of the junk mark and the
// `excluded` tags (a tenth of a millisecond at 200,000 presets). Throws the SQLite exception.
SearchMeasure measureRows(const AM_Sqlite::Connection& connection, const std::vector<std::string>& queries,
                          const std::string& textPart, const TagLists& tags,
                          const std::vector<std::int64_t>& excluded, const std::optional<std::string>& folder,
                          const std::string& searchPath) {
    SearchMeasure measured;
    // SQLite counts a table by the pages of its smallest index: a fraction of a millisecond at 200,000.
    measured.libraryRows = AM_Sqlite::queryInt64(connection, "SELECT count(*) FROM main.presets;");
    std::int64_t bound = commonTermRows(measured.libraryRows);
    if (narrows(tags, folder, searchPath)) {
        measured.presetIdsIndexed = hasTags(tags) && tableExists(connection, "main.ipi", "index");
        measured.narrowedRows = fewestNarrowedRows(connection, tags, folder);
        // A search path alone is a test of every row's path: nothing to count it by.
        if (!measured.narrowedRows) return measured;
        bound = *measured.narrowedRows;
    }
    // Bounded from above: a choice between ways of reading the same rows needs no exact count.
    // A term of two letters counts a preset once for each of its trigrams that begin with the term: more
    // rows than it finds, never fewer.
    const std::int64_t lastID =
        queries.empty() ? 0 : AM_Sqlite::queryInt64(connection, "SELECT max(presetID) FROM main.presets;");
    const auto indexRows = [&](const std::string& match, std::int64_t upTo) {
        if (isPairLookup(match)) return countPairRows(connection, match, upTo, measured.pairTrigrams[match]);
        return countIndexRows(connection, match, upTo, lastID);
    };
    for (const std::string& match : queries) {
        const IndexRows rows = indexRows(match, bound);
        measured.indexedTermRows[match] = rows.counted;
        measured.estimatedTermRows[match] = rows.estimated;
    }
    // A single word counted to the bound, nothing narrowing it, is common: its count may subtract the
    // marked presets (lessMarkedCountSql), which are counted for it alone.
    if (queries.size() == 1 && !narrows(tags, folder, searchPath) &&
        measured.indexedTermRows[queries[0]] >= bound) {
        std::vector<std::int64_t> marked = excluded;
        marked.push_back(0);
        measured.markedRows =
            countUpTo(connection, "SELECT 1 FROM main.tagMap WHERE tagID IN (" + joinIds(marked, ",") + ")",
                      kMeasureRowsBound);
    }
    // Common words may meet in few presets, which a walk of the names would test them all to find: the
    // text part as a whole is looked up only when it is rarer than a common word.
    if (!textPart.empty() && std::find(queries.begin(), queries.end(), textPart) == queries.end()) {
        const IndexRows rows = indexRows(textPart, std::min(bound, kCommonTermRows));
        measured.textPartRows = rows.counted;
        measured.estimatedTextPartRows = rows.estimated;
    }
    return measured;
}

// Everything a measure depends on, each part with its length so that no two differ only in where one
// part ends.
std::string measureKey(const SearchQuery& query, std::optional<std::int64_t> extraTag,
                       const std::optional<std::string>& folder, std::int64_t generation) {
    std::string key;
    const auto text = [&key](const std::string& part) {
        key += std::to_string(part.size()) + ":" + part + ";";
    };
    const auto ids = [&text](const std::vector<std::int64_t>& values) { text(joinIds(values, ",")); };
    text(std::to_string(generation) + (query.textIndex ? "i" : "-"));
    text(query.searchString);
    text(query.searchPath);
    ids(query.tagsIncluded);
    ids(query.tagsExcluded);
    ids(query.allInGroup);
    text(extraTag ? std::to_string(*extraTag) : std::string());
    text(folder ? "/" + *folder : std::string());
    return key;
}

} // namespace

// A query of the text index that finds every row `match` finds, and perhaps a few more, but reads no
// positions: its phrases become their first and last trigrams wanted anywhere in the row. Counting its rows
// costs a third of counting the phrases', and a run of one letter as long as a huge description costs
// nothing.
std::string boundingIndexQuery(const std::string& match) {
    std::string out;
    for (std::size_t at = 0; at < match.size();) {
        if (match[at] != '"') {
            out += match[at++];
            continue;
        }
        // A phrase: its text runs to the first lone double quote; a doubled one is one of its characters.
        std::string text;
        for (++at; at < match.size(); ++at) {
            if (match[at] == '"' && (at + 1 >= match.size() || match[at + 1] != '"')) break;
            if (match[at] == '"') ++at;
            text += match[at];
        }
        ++at;
        out += endTrigrams(text);
    }
    return out;
}

std::int64_t indexQueryTrigrams(const std::string& match) {
    std::int64_t trigrams = 0;
    for (std::size_t at = 0; at < match.size();) {
        if (match[at++] != '"') continue;
        // A phrase, read as boundingIndexQuery reads it: a doubled double quote is one of its characters.
        std::int64_t codePoints = 0;
        for (; at < match.size(); ++at) {
            if (match[at] == '"' && (at + 1 >= match.size() || match[at + 1] != '"')) break;
            if (match[at] == '"') ++at;
            if ((static_cast<unsigned char>(match[at]) & 0xC0) != 0x80) ++codePoints;
        }
        ++at;
        trigrams += std::max<std::int64_t>(codePoints - 2, 1);
    }
    return trigrams;
}

std::int64_t commonTermRows(std::optional<std::int64_t> libraryRows) {
    return std::max(kCommonTermRows, libraryRows.value_or(0) / kCommonTermShare);
}

std::int64_t walkedTermRows(std::optional<std::int64_t> libraryRows) {
    return std::max(kCommonTermRows, libraryRows.value_or(0) / kWalkedTermShare);
}

void SearchQuery::measure(const AM_Sqlite::Connection& connection, const AM_Tags::Description& catalogue,
                          std::optional<std::int64_t> extraTag, const std::optional<std::string>& folder,
                          std::optional<std::int64_t> generation) {
    std::string key;
    if (generation) {
        key = measureKey(*this, extraTag, folder, *generation);
        if (key == measured.key) return;
    }
    measured = SearchMeasure{};
    std::vector<std::string> queries;
    std::string textPart;
    if (textIndex) {
        const std::vector<std::string> tokens = tokenizeSearch(searchString);
        queries = textIndexQueries(tokens);
        // A text part with no word the index answers has nothing to count either.
        if (!queries.empty()) textPart = textPartIndexQuery(tokens);
    }
    const TagLists tags = sortTags(*this, catalogue, extraTag);
    // Without a word the index could answer or a tag to count there is no choice to make.
    if (queries.empty() && !hasTags(tags)) {
        measured.key = key;
        return;
    }
    try {
        measured = measureRows(connection, queries, textPart, tags, tagsExcluded, folder, searchPath);
        measured.key = key;
    } catch (const AM_Sqlite::sqlite_exception&) {
        // Unmeasured, the SQL is built as it always was: the same rows, only not the quickest way. The
        // next call tries again.
        measured = SearchMeasure{};
    }
}

} // namespace AM_Presets
