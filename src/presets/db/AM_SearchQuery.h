#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_TagCatalogue.h"

// The preset browser's search language and the SQL it gives. A typed search is words, quoted words, field
// terms (author:smith, name=lead*), the operators AND, OR, NOT and parentheses, and tag terms after a
// number sign (#Pad, #Categories:any). Text terms become LIKE conditions with a backslash escape on the
// columns name, author, desc, use and bank, each in both Unicode normalisation forms (NFC and NFD), so a
// term typed in one form finds texts stored in the other. Where the database holds the trigram text index
// (`textIndex`), a contains-term of two characters or more looks its presets up there instead, with the
// same result (one of two characters by the trigrams that begin with it). Tags become IN conditions on
// main.tagMap.
//
// Everything typed is hostile: values are escaped into their literals (LIKE and GLOB patterns match what
// was typed and nothing else), and malformed text (unbalanced quotes or parentheses, an operator without
// an operand, nesting or length beyond what SQLite parses) adds no text condition at all, so the SQL built
// always prepares and never leaves the folder, junk and tag conditions around it. Literals drop NUL
// bytes, which no stored text holds and which would end the SQL text early. [any thread] for every
// function here; none keeps state.
namespace AM_Presets {

// Field numbers of the field keywords.
enum class SearchField : int { all = 1, name = 2, author = 3, bank = 4, desc = 5, use = 6 };

// What a search read of the database to choose its plan (see SearchQuery::measure).
struct SearchMeasure {
    // What was measured: the search, its scope and the library's generation; empty for nothing.
    std::string key;
    std::map<std::string, std::int64_t> indexedTermRows;
    // The rows each of indexedTermRows' queries finds in the whole library, estimated where its count
    // stopped at the bound from how far through the presets' IDs it got (the index gives its rows in the
    // order of their IDs), exact where it did not.
    std::map<std::string, std::int64_t> estimatedTermRows;
    // The trigrams each look-up of a term of two characters among indexedTermRows' queries reads, counted
    // up to one past kMaxPairTrigrams.
    std::map<std::string, std::int64_t> pairTrigrams;
    std::optional<std::int64_t> narrowedRows;
    // The rows the text index finds for the whole text part (textPartIndexQuery), counted only for a text
    // part of several terms.
    std::optional<std::int64_t> textPartRows;
    // ... and all it finds, estimated as estimatedTermRows are where its count stopped at the bound.
    std::optional<std::int64_t> estimatedTextPartRows;
    // The presets in the library, against which a word's or a tag's rows are many or few.
    std::optional<std::int64_t> libraryRows;
    // The library holds the index of the presets' IDs alone (ipi), which a count of many tagged presets
    // merges with; looked at only for a search with tags.
    bool presetIdsIndexed = false;
    // The tag rows of the junk mark and the excluded tags (up to kMeasureRowsBound), against which a count
    // of a common word alone subtracts the marked presets (lessMarkedCountSql); counted only for such a
    // search.
    std::optional<std::int64_t> markedRows;
};

// The query fields of a search, as typed and as parsed.
struct SearchQuery {
    std::string searchString; // the text part (UTF-8)
    std::string searchPath;   // restricts to presets whose database folder contains it
    std::vector<std::int64_t> tagsIncluded;
    std::vector<std::int64_t> tagsExcluded;
    std::vector<std::int64_t> allInGroup; // tag group IDs: any tag of the group
    std::string userInput;                // the text as typed
    // The database holds the trigram text index (DatabaseImpl::hasTextIndex): contains-terms of two
    // characters or more read it instead of their LIKE conditions, with the same result.
    bool textIndex = false;
    // What measure() read of the database: the rows the text index finds for each of its queries (a
    // contains-term's), counted up to a bound, and the fewest rows a tag or folder condition leaves. With
    // them a term reads the index only where that visits fewer rows than the other ways (without them it
    // does whenever nothing else narrows the search), and a list of common tags walks the names. They only
    // choose the way the rows are read: a measure of another search or an older library gives the same rows,
    // read more slowly.
    SearchMeasure measured;

    // Stores the text as typed and parses it into the text part and tag terms; `includedTags` and
    // `groupFilters` come first.
    void setUserInput(const std::string& text, const std::vector<std::int64_t>& includedTags,
                      const std::vector<std::int64_t>& groupFilters, const AM_Tags::Description& catalogue);
    // The search as the browser shows it: the text part without the wildcard stars of contains-terms,
    // "@path", and with `showTags` the group filters ("#Group:*") and included tags.
    std::string toDisplayString(const AM_Tags::Description& catalogue, bool showTags) const;
    // Adds a tag to `tagsIncluded`, dropping what it replaces (the partner of a pair, the group filter).
    void addIncludedTag(std::int64_t tagID, const AM_Tags::Description& catalogue);
    // Fills `measured` for the SQL built next with the same arguments; a few bounded counts, each well
    // under a millisecond. Counts the words only with `textIndex`, and nothing for a search without
    // such a word or a tag. Given the library's `generation` (a number
    // that moves with every change of its rows), a measure already taken of the same search, scope and
    // generation is kept: the count and the list of one key press measure once.
    // [one thread] The one that uses `connection`.
    void measure(const AM_Sqlite::Connection& connection, const AM_Tags::Description& catalogue,
                 std::optional<std::int64_t> extraTag, const std::optional<std::string>& folder,
                 std::optional<std::int64_t> generation = std::nullopt);

    // SELECT COUNT of the matching presets, and the listing (presetID, name, path, format, tagID) sorted
    // by name without regard to case. `extraTag` (the tag of the folder the search is shown in) must be
    // present as well; `folder` restricts to that database folder and below.
    std::string buildCountSql(const AM_Tags::Description& catalogue, std::optional<std::int64_t> extraTag,
                              const std::optional<std::string>& folder, bool includeJunk) const;
    std::string buildListSql(const AM_Tags::Description& catalogue, std::optional<std::int64_t> extraTag,
                             const std::optional<std::string>& folder, bool includeJunk) const;

private:
    void addTagTerm(const std::vector<std::string>& parts, const AM_Tags::Description& catalogue);
};

// True when the catalogue ("main.x" looks in main.sqlite_master) holds an object of `type` named so.
// False as well when the lookup fails.
bool tableExists(const AM_Sqlite::Connection& connection, const std::string& name, const std::string& type);

// "%", "_" and "\" with a backslash before them, a single quote as "\''", NUL bytes dropped: the text
// matches itself inside a single-quoted LIKE pattern with ESCAPE '\'.
std::string escapeLikeText(const std::string& text);
// The text part as tokens: words, "quoted words" (with their quotes), field prefixes ("author:",
// "name="), operator words and parentheses. Empty for malformed text, and for text past the limits below
// (`overLimit` tells which: a search past them finds nothing).
std::vector<std::string> tokenizeSearch(const std::string& text);
std::vector<std::string> tokenizeSearch(const std::string& text, bool& overLimit);
// How contains-terms of two characters or more use the trigram text index main.presetText instead of
// LIKE conditions (the rows named "p"): not at all, as the rows to visit (a count visits every match
// anyway), or as a test on rows visited in another order (a list walks the name index and stops after its
// first page, which a common word fills early).
enum class TextIndexUse { none, lookup, filter };
// The use of the text index for one term, given the term's query of the index.
using TextIndexChoice = std::function<TextIndexUse(const std::string& indexQuery)>;

// The SQL condition of the tokens, parenthesised as a whole; empty when there is none or the tokens do
// not form an expression (an operator without operand, empty parentheses, too deep or too long).
std::string buildTermsCondition(const std::vector<std::string>& tokens,
                                TextIndexUse use = TextIndexUse::none);
std::string buildTermsCondition(const std::vector<std::string>& tokens, const TextIndexChoice& choose);
// The queries of the text index the contains-terms of the tokens would read (none for terms it cannot
// answer; for a term of two characters the select of its presets' IDs), each once.
std::vector<std::string> textIndexQueries(const std::vector<std::string>& tokens);
// A query of the text index that finds every row the whole text part of the tokens finds, and perhaps a
// few more (terms it cannot answer are left out of an AND); empty where it would have to find every row
// (a negation, an OR with a term it cannot answer) or the tokens form no expression.
std::string textPartIndexQuery(const std::vector<std::string>& tokens);
// LIKE conditions of `pattern` (already escaped) on the field's columns, in NFC and NFD when they differ.
std::string buildFieldCondition(int field, const std::string& pattern);
std::string joinIds(const std::vector<std::int64_t>& ids, const std::string& separator);
// Splits at every character of the bracket class `separatorPattern` ("[,]") and reads each piece as a
// decimal 64-bit number; throws std::invalid_argument or std::out_of_range for a piece that is not one.
std::vector<std::int64_t> parseIdList(const std::string& text, const std::string& separatorPattern);

// Limits past which a text part finds nothing: longer SQL expressions exceed SQLite's parser depth and its
// LIKE pattern length.
constexpr std::size_t kMaxSearchTextBytes = 2000;
constexpr std::size_t kMaxSearchTokens = 64;
constexpr int kMaxSearchDepth = 16;
// A contains-term looks its rows up in the text index by at most this many code points; a longer term
// looks them up by a few trigrams of its beginning and is then tested whole on those rows by its LIKE
// conditions.
constexpr std::size_t kMaxIndexedTermCodePoints = 32;
// A term the text index finds in this many rows or more is common: a sorted list finds its first page
// sooner by walking the name index and testing each row than by reading and sorting all of its matches.
constexpr std::int64_t kCommonTermRows = 2000;
// ... but a term in fewer than one preset in this many is not common however many rows that is: a word of
// the names (an adjective that begins them) gathers where the names sort, so a walk of the name index may
// pass most of the library before its first page, while its matches sort in a fraction of that time.
constexpr std::int64_t kCommonTermShare = 8;
// The rows from which a term is common in a library of `libraryRows` presets (unknown: kCommonTermRows).
std::int64_t commonTermRows(std::optional<std::int64_t> libraryRows);
// A term in more than one preset in this many, but not common, is tested on the walked names by the set of
// its looked-up rows instead of having its rows read and sorted: the walk reads the name index alone,
// never a row, and the whole index costs about as much as reading and sorting this share of the rows.
constexpr std::int64_t kWalkedTermShare = 24;
// The rows from which a term that is not common is tested on the walked names (see kWalkedTermShare).
std::int64_t walkedTermRows(std::optional<std::int64_t> libraryRows);
// The counts of measure() stop here: past it, a narrowing leaves too many rows for the count to matter. A
// word in a tenth of 200,000 presets with a group's tags on half of them must still tell which is fewer.
constexpr std::int64_t kMeasureRowsBound = 50000;
// A count of words with tags visits each tagged preset's row and tests the words on it (a page read and
// five LIKE tests), or merges the tags' sorted lists with the words' looked-up IDs, where the text index
// reads a list for each of a word's trigrams: measured, a tagged row costs as much as this many trigram
// entries (about thirty for one word, more for two), a little under that to merge only where it costs less.
constexpr std::int64_t kTaggedRowTrigrams = 24;

} // namespace AM_Presets
