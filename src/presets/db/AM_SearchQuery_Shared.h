#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_SearchQuery.h"

// What the files of the search language share and keep from everyone else: the parse of the typed search
// (AM_SearchQuery.cpp), the language of its text part (AM_SearchTerms.cpp), its plan and SQL
// (AM_SearchPlan.cpp) and the measure that chooses the plan (AM_SearchMeasure.cpp) read the search's tags
// sorted by how they narrow it, the helpers of its typed terms, and the text index's query language.
// [any thread]
namespace AM_Presets {

// The field keywords of field prefixes ("author:", "desc="), in lower case.
const std::map<std::string, SearchField>& fieldKeywords();
std::string lowerAscii(std::string text);
bool isBlank(char c);
template <class T> bool holds(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}
// NFC or NFD of UTF-8 text; empty for text that is not valid UTF-8.
std::string normalize(const std::string& text, bool compose);
// A typed term without its surrounding quotes.
std::string unquoted(const std::string& term);
// A token that is a field prefix and takes the next token as its value.
bool isFieldPrefix(const std::string& token);
// The condition on the presets' IDs (the rows named "p") of a query of the text index or a pair's look-up.
std::string textIndexCondition(const std::string& match, TextIndexUse use);

// The included tags of a search: favourite marks (any of them), tags of groups that take any of their
// tags, and tags every preset must hold.
struct TagLists {
    std::vector<std::int64_t> marks;
    std::vector<std::int64_t> any;
    std::vector<std::int64_t> all;
};

TagLists sortTags(const SearchQuery& query, const AM_Tags::Description& catalogue,
                  std::optional<std::int64_t> extraTag);
bool hasTags(const TagLists& tags);
// A tag, a folder or a search path leaves only some of the presets.
bool narrows(const TagLists& tags, const std::optional<std::string>& folder, const std::string& searchPath);
// The text as one phrase of the text index's query language.
std::string indexPhrase(const std::string& text);
// A term of two characters is looked up by a select of its presets' IDs instead of a query of the text
// index (see pairLookup); each such select begins so.
constexpr const char* kPairLookupStart = "SELECT t.rowid FROM main.presetText_terms";
// What follows the start: the range of the index's terms, then the query each term is matched by.
constexpr const char* kPairLookupTerms = " v, main.presetText t WHERE ";
constexpr const char* kPairLookupMatch = " AND t.presetText MATCH ";
bool isPairLookup(const std::string& match);
// The text part is a single word of one character, which no query of the text index answers.
bool isOneLetterWord(const std::vector<std::string>& tokens);
// A pair's trigrams, read as one query of the index that wants any of them, cost its count far less than
// a select of each trigram's rows, which SQLite gathers into a temporary index of IDs; but the query's
// merge tests every trigram's list for each row it finds, so a pair followed in the library by more than
// this many different characters keeps its select.
constexpr std::int64_t kMaxPairTrigrams = 256;
// The select of the count of a pair's trigrams (up to kMaxPairTrigrams + 1) and the sum of the rows of
// each (a preset once for each of its trigrams that begin with the pair); empty for another query.
std::string pairTrigramsSql(const std::string& match);
// An SQL expression whose value is the query of the text index that finds exactly the rows of a pair's
// look-up: its trigrams, each with the pair's column filter, joined by OR, read from the index's list of
// its terms when the statement runs (so that it is never older than the index); empty for another query.
std::string pairIndexQuerySql(const std::string& match);
// A query of the text index that finds every row `match` (a query the search built) finds, and perhaps a
// few more, reading no positions.
std::string boundingIndexQuery(const std::string& match);
// The trigram lists the text index reads for `match`: one per trigram of each of its phrases.
std::int64_t indexQueryTrigrams(const std::string& match);
// A count of words alone, every one looked up in the text index, probes each of the index's matches
// against the marked presets (junk unless shown, and excluded tags); where the matches are many, counting
// them all and subtracting the marked presets that hold the words costs less (lessMarkedCountSql). Measured,
// a marked preset's visit and its words' LIKE tests cost as much as this many probes.
constexpr std::int64_t kMarkedPresetProbes = 16;
// Whether the count of `lookupsQuery` (the exact query of the text index for the whole text part) subtracts
// the marked presets: only where both were measured (the query's estimated rows and markedRows) and the
// matches outnumber the marked rows by kMarkedPresetProbes. Unmeasured, never.
bool subtractsMarked(const SearchMeasure& measured, const std::string& lookupsQuery);
// The count of a text part whose words are all looked up in the text index (`lookupsMatch`, the SQL
// expression of its exact query), without tags, of the presets that are not junk (unless `includeJunk`)
// and hold none of the `excluded` tags: every match the index finds, less the marked presets that hold the
// words, each tested by the words' LIKE conditions (which find what the index finds).
std::string lessMarkedCountSql(const std::string& lookupsMatch, const std::string& searchString,
                               const std::vector<std::int64_t>& excluded, bool includeJunk);
// The count of a text part of one word of one character (`terms` its condition on the rows named "p"),
// without tags or folder, of the presets that are not junk (unless `includeJunk`) and hold none of the
// `excluded` tags: every preset the word's LIKE conditions find, less the marked presets they find. Such a
// word is in most presets, and a test of each of them against the marked presets cost more than their
// LIKE conditions.
std::string lessMarkedScanCountSql(const std::string& terms, const std::string& searchString,
                                   const std::vector<std::int64_t>& excluded, bool includeJunk);
// The query of the text index that finds exactly the presets of the one term a text part of "NOT term"
// negates; empty for any other text part, and for a term the index cannot answer whole (a field term, a
// term of two letters, a long one).
std::string negatedTermIndexQuery(const std::string& searchString);
// The count of "NOT term" (`termQuery` its exact query of the text index) without tags or folder: every
// preset, less the term's matches the index counts, less the marked presets (junk unless `includeJunk`, the
// `excluded` tags) without the term, each tested by its LIKE conditions. A negated word holds most of the
// library, whose every row a count by the term's condition would visit.
std::string negatedCountSql(const std::string& termQuery, const std::string& searchString,
                            const std::vector<std::int64_t>& excluded, bool includeJunk);

} // namespace AM_Presets
