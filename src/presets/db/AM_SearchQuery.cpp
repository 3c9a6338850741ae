// Over 800 lines: the parse of the search language, the SQL of its terms and the plan that chooses
// between their forms share one set of private term helpers, which a split would have to publish. The
// measure the plan reads is in AM_SearchMeasure.cpp.
#include "presets/db/AM_SearchQuery.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <sqlite3.h>
#include <utf8proc.h>

#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {
namespace {

const std::map<std::string, SearchField>& fieldKeywords() {
    static const std::map<std::string, SearchField> keywords = {
        {"*", SearchField::all},     {"any", SearchField::all},          {"all", SearchField::all},
        {"name", SearchField::name}, {"author", SearchField::author},    {"bank", SearchField::bank},
        {"desc", SearchField::desc}, {"description", SearchField::desc}, {"use", SearchField::use},
        {"usage", SearchField::use},
    };
    return keywords;
}

constexpr const char* kOperators[] = {"NOT", "AND", "OR", "(", ")"};

bool isOperator(const std::string& token) {
    return std::find(std::begin(kOperators), std::end(kOperators), token) != std::end(kOperators);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isBlank(char c) {
    return static_cast<unsigned char>(c) < '!';
}

std::string trim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

template <class T> void eraseFirst(std::vector<T>& values, const T& value) {
    const auto found = std::find(values.begin(), values.end(), value);
    if (found != values.end()) values.erase(found);
}

template <class T> bool holds(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Every tag ID of the group and of its sub-groups, ascending.
std::vector<std::int64_t> tagsOfGroup(const AM_Tags::Description& catalogue, const AM_Tags::TagGroup& group) {
    std::vector<std::int64_t> ids;
    for (const AM_Tags::Tag& tag : group.tags)
        ids.push_back(tag.tagID);
    for (const AM_Tags::TagGroup* sub : catalogue.getSubGroups(group))
        for (const AM_Tags::Tag& tag : sub->tags)
            ids.push_back(tag.tagID);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

const AM_Tags::TagGroup* findGroupByID(const AM_Tags::Description& catalogue, std::int64_t groupID) {
    for (const auto& group : catalogue.groups)
        if (group->tagGroupID == groupID) return group.get();
    return nullptr;
}

// NFC or NFD of UTF-8 text; empty for text that is not valid UTF-8.
std::string normalize(const std::string& text, bool compose) {
    if (text.empty()) return {};
    utf8proc_uint8_t* mapped = nullptr;
    const auto options =
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | (compose ? UTF8PROC_COMPOSE : UTF8PROC_DECOMPOSE));
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &mapped, options);
    if (length < 0) return {};
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

struct FieldTemplates {
    const char* single;
    const char* twoForms;
};

const FieldTemplates* templatesOf(int field) {
    static const FieldTemplates templates[] = {
        {"(name LIKE '{term}' ESCAPE '\\' OR author LIKE '{term}' ESCAPE '\\' OR desc LIKE '{term}' ESCAPE "
         "'\\' OR use LIKE '{term}' ESCAPE '\\' OR bank LIKE '{term}' ESCAPE '\\')",
         "(name LIKE '{nfc}' ESCAPE '\\' OR name LIKE '{nfd}' ESCAPE '\\' OR author LIKE '{nfc}' ESCAPE '\\' "
         "OR author LIKE '{nfd}'  ESCAPE '\\' OR desc LIKE '{nfc}' ESCAPE '\\' OR desc LIKE '{nfd}' ESCAPE "
         "'\\' OR use LIKE '{nfc}' ESCAPE '\\' OR use LIKE '{nfd}' ESCAPE '\\' OR bank LIKE '{nfc}' ESCAPE "
         "'\\' OR bank LIKE '{nfd}' ESCAPE '\\')"},
        {"name LIKE '{nfc}' ESCAPE '\\'", "(name LIKE '{nfc}' ESCAPE '\\' OR name LIKE '{nfd}' ESCAPE '\\')"},
        {"author LIKE '{nfc}' ESCAPE '\\'",
         "(author LIKE '{nfc}' ESCAPE '\\' OR author LIKE '{nfd}' ESCAPE '\\')"},
        {"bank LIKE '{nfc}' ESCAPE '\\'", "(bank LIKE '{nfc}' ESCAPE '\\' OR bank LIKE '{nfd}' ESCAPE '\\')"},
        {"desc LIKE '{nfc}' ESCAPE '\\'", "(desc LIKE '{nfc}' ESCAPE '\\' OR desc LIKE '{nfd}' ESCAPE '\\')"},
        {"use LIKE '{nfc}' ESCAPE '\\'", "(use LIKE '{nfc}' ESCAPE '\\' OR use LIKE '{nfd}' ESCAPE '\\')"},
    };
    if (field < 1 || field > 6) return nullptr;
    return &templates[field - 1];
}

// A typed term without its surrounding quotes.
std::string unquoted(const std::string& term) {
    if (term.empty() || term.front() != '"') return term;
    if (term.size() < 2) return {};
    return term.substr(1, term.size() - 2);
}

// A typed term without its surrounding quotes, escaped for LIKE.
std::string unquotedPattern(const std::string& term) {
    return escapeLikeText(unquoted(term));
}

std::size_t codePoints(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `count` code points of UTF-8 text.
std::string firstCodePoints(const std::string& utf8, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < utf8.size(); ++end) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return utf8.substr(0, end);
}

const char* columnOf(SearchField field) {
    switch (field) {
    case SearchField::name:
        return "name";
    case SearchField::author:
        return "author";
    case SearchField::bank:
        return "bank";
    case SearchField::desc:
        return "desc";
    case SearchField::use:
        return "use";
    case SearchField::all:
        break;
    }
    return nullptr;
}

// The mark that ends every text of the text index: a term holding it would find the ends of texts.
bool holdsTextEnd(const std::string& text) {
    return text.find('\x01') != std::string::npos;
}

// The query of the trigram text index for the presets whose field holds `text` in either normalisation
// form; the index holds the texts with ASCII letters in lower case, so it finds exactly what the LIKE
// conditions accept. Empty where the index cannot answer: text of fewer than three characters (a trigram
// needs three) or not valid UTF-8.
std::string textIndexQuery(SearchField field, const std::string& typed) {
    std::string text = typed;
    std::erase(text, '\0');
    const std::string nfc = lowerAscii(normalize(text, true));
    const std::string nfd = lowerAscii(normalize(text, false));
    if (nfc.empty() || codePoints(nfc) < 3 || codePoints(nfd) < 3 || holdsTextEnd(nfc)) return {};
    // A phrase costs the index a look at every position of each of its trigrams: a long one only picks
    // the rows by its beginning, and the caller's LIKE conditions test the whole term on those.
    const std::string nfcPhrase = firstCodePoints(nfc, kMaxIndexedTermCodePoints);
    const std::string nfdPhrase = firstCodePoints(nfd, kMaxIndexedTermCodePoints);
    std::string match = indexPhrase(nfcPhrase);
    if (nfdPhrase != nfcPhrase) match += " OR " + indexPhrase(nfdPhrase);
    if (const char* column = columnOf(field)) match = "{" + std::string(column) + "} : (" + match + ")";
    return match;
}

// A text as an SQL literal of its bytes, whatever they are.
std::string bytesLiteral(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "CAST(X'";
    for (const char c : text) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out + "' AS TEXT)";
}

// The look-up of a term of exactly two characters, alike in both normalisation forms, as a select of the
// presets' IDs (each at least once): every text of the index ends in a mark, so each two characters of a
// text begin one of its trigrams, and the rows of the trigrams that begin with the term are the rows that
// hold it. The index's list of its terms gives those trigrams by the range of their bytes (the term with
// its last byte raised by one ends it: no byte of valid UTF-8 is 0xFF). Empty where it does not apply.
std::string pairLookup(SearchField field, const std::string& typed) {
    std::string text = typed;
    std::erase(text, '\0');
    const std::string nfc = lowerAscii(normalize(text, true));
    if (nfc.empty() || codePoints(nfc) != 2 || nfc != lowerAscii(normalize(text, false)) || holdsTextEnd(nfc))
        return {};
    std::string after = nfc;
    after.back() = static_cast<char>(static_cast<unsigned char>(after.back()) + 1);
    const char* column = columnOf(field);
    const std::string filter = column != nullptr ? "'{" + std::string(column) + "} : ' || " : std::string();
    return std::string(kPairLookupStart) + " v, main.presetText t WHERE v.term >= " + bytesLiteral(nfc) +
           " AND v.term < " + bytesLiteral(after) + " AND t.presetText MATCH " + filter +
           "'\"' || replace(v.term, '\"', '\"\"') || '\"'";
}

std::string textIndexCondition(const std::string& match, TextIndexUse use) {
    // The unary plus keeps SQLite from driving the query by the look-up, so that a list walks the name
    // index and stops after its first page.
    const std::string in = use == TextIndexUse::filter ? "(+p.presetID IN (" : "(p.presetID IN (";
    if (isPairLookup(match)) return in + match + "))";
    return in + "SELECT rowid FROM main.presetText WHERE presetText MATCH '" +
           AM_Sqlite::quoteLiteral(match) + "'))";
}

std::string containsCondition(SearchField field, const std::string& term, const TextIndexChoice& choose) {
    std::string pattern(1, '%');
    pattern.append(unquotedPattern(term));
    pattern.push_back('%');
    std::string like = buildFieldCondition(static_cast<int>(field), pattern);
    const std::string text = unquoted(term);
    std::string match = textIndexQuery(field, text);
    if (match.empty()) match = pairLookup(field, text);
    if (match.empty()) return like;
    const TextIndexUse use = choose(match);
    if (use == TextIndexUse::none) return like;
    // A pair's look-up is no phrase to bound: its two letters (the term's NUL bytes dropped) are looked up
    // whole.
    if (isPairLookup(match) || codePoints(text) <= kMaxIndexedTermCodePoints)
        return textIndexCondition(match, use);
    // Its LIKE conditions test it whole anyway: the index only picks the rows, by trigrams that need no
    // positions read (a phrase of one letter read every position of a long run of it in a description).
    return "(" + textIndexCondition(boundingIndexQuery(match), use) + " AND " + like + ")";
}

std::string matchCondition(SearchField field, const std::string& term) {
    std::string pattern = unquotedPattern(term);
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    std::replace(pattern.begin(), pattern.end(), '?', '_');
    return buildFieldCondition(static_cast<int>(field), pattern);
}

// The text of a pattern that is one text between two stars and holds no other wildcard ("*tape*"), as a
// quoted term: the field contains it, which the text index can look up.
std::optional<std::string> containedTerm(const std::string& pattern) {
    const std::string text = unquoted(pattern);
    if (text.size() < 3 || text.front() != '*' || text.back() != '*') return std::nullopt;
    const std::string inner = text.substr(1, text.size() - 2);
    if (inner.find_first_of("*?") != std::string::npos) return std::nullopt;
    return "\"" + inner + "\"";
}

// The condition of a field prefix ("author:", "name=") and its value.
std::string prefixCondition(const std::string& prefix, const std::string& value, const TextIndexChoice& use) {
    const bool matches = prefix.back() == '=';
    const auto known = fieldKeywords().find(lowerAscii(prefix.substr(0, prefix.size() - 1)));
    if (known == fieldKeywords().end())
        return matches ? matchCondition(SearchField::all, prefix + value)
                       : containsCondition(SearchField::all, prefix + value, use);
    if (!matches) return containsCondition(known->second, value, use);
    if (const auto contained = containedTerm(value)) return containsCondition(known->second, *contained, use);
    return matchCondition(known->second, value);
}

bool isFieldPrefix(const std::string& token) {
    return !token.empty() && (token.back() == ':' || token.back() == '=') && token.front() != '"';
}

// The query of the text index that finds every row a text part finds, and perhaps a few more, read from
// tokens buildTermsCondition accepts in SQL's precedence (NOT, then AND, then OR). None where it would have
// to find every row: a negation, a name pattern, a word too short for trigrams, or an OR with one of them;
// an AND leaves such operands out.
class TextPartBound {
public:
    using Bound = std::optional<std::string>;
    explicit TextPartBound(const std::vector<std::string>& tokens) : tokens(tokens) {}
    Bound anyOf() {
        Bound bound = allOf();
        while (next("OR")) {
            const Bound other = allOf();
            bound = bound && other ? Bound("(" + *bound + ") OR (" + *other + ")") : std::nullopt;
        }
        return bound;
    }

private:
    bool next(const char* token) {
        if (at >= tokens.size() || tokens[at] != token) return false;
        ++at;
        return true;
    }
    Bound allOf() {
        Bound bound = operand();
        while (at < tokens.size() && tokens[at] != "OR" && tokens[at] != ")") {
            next("AND");
            const Bound other = operand();
            if (!bound)
                bound = other;
            else if (other)
                bound = "(" + *bound + ") AND (" + *other + ")";
        }
        return bound;
    }
    Bound operand() {
        if (next("NOT")) {
            operand();
            return std::nullopt;
        }
        if (next("(")) {
            Bound inner = anyOf();
            next(")");
            return inner;
        }
        if (at >= tokens.size()) return std::nullopt;
        const std::string& token = tokens[at++];
        if (isFieldPrefix(token) && at < tokens.size()) return prefixed(token, tokens[at++]);
        return contains(SearchField::all, token);
    }
    // As prefixCondition reads a field prefix and its value.
    static Bound prefixed(const std::string& prefix, const std::string& value) {
        const auto known = fieldKeywords().find(lowerAscii(prefix.substr(0, prefix.size() - 1)));
        if (prefix.back() == '=') {
            const auto contained = containedTerm(value);
            if (!contained || known == fieldKeywords().end()) return std::nullopt;
            return contains(known->second, *contained);
        }
        if (known == fieldKeywords().end()) return contains(SearchField::all, prefix + value);
        return contains(known->second, value);
    }
    // As containsCondition looks a term up.
    static Bound contains(SearchField field, const std::string& term) {
        const std::string text = unquoted(term);
        const std::string match = textIndexQuery(field, text);
        if (match.empty()) return std::nullopt;
        return codePoints(text) <= kMaxIndexedTermCodePoints ? match : boundingIndexQuery(match);
    }

    const std::vector<std::string>& tokens;
    std::size_t at = 0;
};

} // namespace

bool isPairLookup(const std::string& match) {
    return match.starts_with(kPairLookupStart);
}

// The text as one phrase of the text index's query language: inside double quotes every character is
// literal but the double quote, which is doubled.
std::string indexPhrase(const std::string& text) {
    std::string out(1, '"');
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

TagLists sortTags(const SearchQuery& query, const AM_Tags::Description& catalogue,
                  std::optional<std::int64_t> extraTag) {
    const AM_Tags::TagGroup* favourites = catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    const AM_Tags::TagGroup* features = catalogue.findGroupByName("Features", AM_Tags::compareExactly);
    const std::int64_t lastMark =
        favourites != nullptr && !favourites->tags.empty() ? favourites->highTagID : -1;
    TagLists lists;
    for (const std::int64_t id : query.tagsIncluded) {
        if (id <= lastMark)
            lists.marks.push_back(id);
        else if (features != nullptr ? id >= features->lowTagID : true)
            lists.all.push_back(id);
        else
            lists.any.push_back(id);
    }
    for (const std::int64_t groupID : query.allInGroup)
        if (const AM_Tags::TagGroup* group = findGroupByID(catalogue, groupID))
            for (const std::int64_t id : tagsOfGroup(catalogue, *group))
                lists.any.push_back(id);
    if (extraTag && !holds(lists.all, *extraTag)) lists.all.push_back(*extraTag);
    return lists;
}

bool hasTags(const TagLists& tags) {
    return !tags.marks.empty() || !tags.any.empty() || !tags.all.empty();
}

bool narrows(const TagLists& tags, const std::optional<std::string>& folder, const std::string& searchPath) {
    return folder || hasTags(tags) || !searchPath.empty();
}

namespace {

// Appends " AND" before every part but the first.
class ConditionWriter {
public:
    explicit ConditionWriter(std::string& sql) : sql(sql) {}
    void add(const std::string& condition) {
        if (written) sql += " AND";
        sql += condition;
        written = true;
    }
    bool any() const { return written; }

private:
    std::string& sql;
    bool written = false;
};

// A search path ending in "*" is a folder and everything below it, by whole path components ("\Local\Bass*"
// takes nothing of "\Local\Bass2"); any other path is contained in the preset's path, as stored searches
// always had it.
std::string searchPathCondition(const std::string& path) {
    if (path.back() != '*') return "instr(p.path, '" + AM_Sqlite::quoteLiteral(path) + "') > 0";
    const std::string folder = path.substr(0, path.size() - 1);
    return folder.empty() ? std::string("1") : buildPathCondition(folder, "p.path");
}

// How a search reads its rows: the condition of its text part, the queries of the text index it looks up,
// and whether the tag and folder conditions are tests on the looked-up rows or may be read themselves.
struct SearchPlan {
    TagLists tags;
    std::string terms;
    std::vector<std::string> lookups;
    // With onlyLookups: the query of the text index that finds exactly the rows of the text part.
    std::string lookupsQuery;
    // The query of the text index whose rows are visited when the text part as a whole is rarer than its
    // words: the terms are then LIKE tests on those rows alone.
    std::string textPartLookup;
    bool onlyLookups = false; // the text part is nothing but look-ups joined by AND and OR
    bool textDrives = false;
    // A list whose tags leave many rows walks the name index and tests each row's tags: its first page
    // comes after a few hundred rows, where reading and sorting every tagged row takes all of them.
    bool namesDrive = false;
    // Walking the names, the tags are tested before the text part: no measured word is rarer than them.
    bool tagsFirst = false;
    // A list read in name order that stops after its first page: the junk and excluded tags are then a
    // look-up on each row that passed every other test, where gathering every marked preset first cost
    // as much as the page.
    bool walksNames = false;
    // A count of tags alone that leave many presets merges the tag index's lists, each sorted by preset,
    // with the presets' IDs (see mergedTagCountSql).
    bool mergesTagLists = false;
    // A count of words with tags that merges the tags' lists with the words' looked-up IDs: the query of
    // the text index for the whole text part (see mergedTextQuery).
    std::string mergedTextQuery;
};

// A measured word of the search holds fewer presets than its fewest narrowing.
bool hasRarerTerm(const SearchMeasure& measured) {
    return measured.narrowedRows &&
           std::any_of(measured.indexedTermRows.begin(), measured.indexedTermRows.end(),
                       [&measured](const auto& term) { return term.second < *measured.narrowedRows; });
}

// The text part as a whole finds fewer rows than a common word and than its narrowing: visiting them
// costs less than walking the names for a page or reading the rows of any one word or tag.
bool textPartIsRare(const SearchQuery& query) {
    const std::optional<std::int64_t>& rows = query.measured.textPartRows;
    return query.textIndex && rows && *rows < kCommonTermRows &&
           (!query.measured.narrowedRows || *rows < *query.measured.narrowedRows);
}

// The use of the text index for each term. Measured, a term is looked up where its matches are the
// fewest rows to visit: fewer than the tag's or folder's rows, or for a list, rare enough that sorting
// them costs less than walking the name index until a page is found; a list of a term neither rare nor
// common walks the name index and tests each name's row by the term's looked-up set, and so does one whose
// tags leave many presets (`tagsLeaveMany`), where sorting its matches would cost more than the whole walk.
// Unmeasured: looked up when nothing else narrows the search (a folder or a tag leaves fewer rows to test
// than a common word's matches, which a look-up would visit one by one), and for a list a test on the rows
// of the name index (which a common word fills early).
TextIndexUse chooseTextIndexUse(const SearchQuery& query, const std::string& match, bool narrowed,
                                bool tagsLeaveMany, bool forList) {
    if (!query.textIndex) return TextIndexUse::none;
    const auto measured = query.measured.indexedTermRows.find(match);
    if (measured == query.measured.indexedTermRows.end())
        return narrowed ? TextIndexUse::none : forList ? TextIndexUse::filter : TextIndexUse::lookup;
    const bool common = measured->second >= commonTermRows(query.measured.libraryRows);
    // With tags, only a word counted below them: a count that reached their rows stopped there, and the
    // word may be common.
    const bool walkedWithTags =
        tagsLeaveMany && query.measured.narrowedRows && measured->second < *query.measured.narrowedRows;
    if ((!narrowed || walkedWithTags) && forList && !common &&
        measured->second >= walkedTermRows(query.measured.libraryRows))
        return TextIndexUse::filter;
    if (!narrowed) return forList && common ? TextIndexUse::none : TextIndexUse::lookup;
    if (!query.measured.narrowedRows || measured->second >= *query.measured.narrowedRows)
        return TextIndexUse::none;
    // Fewer than the narrowing's rows, but a list of a common term still walks the names: sorting
    // thousands of looked-up rows takes longer than finding a page among the names.
    return forList && common ? TextIndexUse::none : TextIndexUse::lookup;
}

// The rows the tag conditions leave together, estimated from the fewest rows one leaves as if each other
// tag took the same share of the library (they take no less, so the estimate errs towards few, where
// reading the tagged rows costs no more than them). Two tags on one preset in a hundred leave few, however
// many each holds. None unmeasured.
std::optional<double> estimatedTaggedRows(const SearchMeasure& measured, const TagLists& tags) {
    if (!measured.narrowedRows) return std::nullopt;
    const std::size_t conditions =
        (tags.marks.empty() ? 0 : 1) + (tags.any.empty() ? 0 : 1) + tags.all.size();
    const double fewest = static_cast<double>(*measured.narrowedRows);
    const double share = fewest / std::max(fewest, static_cast<double>(measured.libraryRows.value_or(0)));
    double rows = fewest;
    for (std::size_t i = 1; i < conditions; ++i)
        rows *= share;
    return rows;
}

// The tag conditions together leave many rows, so that a list walking the names finds its page early. A
// folder is not such a share: its presets are the ones the walk passes together.
bool narrowingLeavesMany(const SearchMeasure& measured, const TagLists& tags) {
    const std::optional<double> rows = estimatedTaggedRows(measured, tags);
    return rows && *measured.narrowedRows >= kCommonTermRows && *rows >= static_cast<double>(kCommonTermRows);
}

// The lists of tag rows a merged count reads: one per tag, each list of tags a union of its lists. SQLite
// parses a chain of this many at most (500), and the merge of a few hundred would cost more than a look-up.
constexpr std::size_t kMaxMergedTagLists = 64;

// The select of each tag's presets from the tag index, which gives them sorted, joined by `op`.
std::string tagListChain(const std::vector<std::int64_t>& tagIDs, const char* op) {
    std::string chain;
    for (const std::int64_t tagID : tagIDs)
        chain += (chain.empty() ? "" : op) +
                 std::string("SELECT tm.presetID FROM main.tagMap tm WHERE tm.tagID=") +
                 std::to_string(tagID);
    return chain;
}

// A count of tags alone, neither folder nor search path nor words, whose presets are many: a look-up of
// each tagged preset in the table (to count only presets that exist) costs a page read each, where a
// merge of the tag index's sorted lists with the sorted IDs of ipi (where the measure found it) reads
// each entry once. SQL chains unions, intersections and differences from the left, so at most one list of
// tags (the marks or a group's) may be a union, and it comes first.
bool mergesTagLists(const SearchQuery& query, const SearchPlan& plan,
                    const std::optional<std::string>& folder, bool forList) {
    const TagLists& tags = plan.tags;
    if (forList || folder || !query.searchPath.empty() || !plan.terms.empty() || !hasTags(tags)) return false;
    if (!tags.marks.empty() && !tags.any.empty()) return false;
    if (tags.marks.size() + tags.any.size() + tags.all.size() + query.tagsExcluded.size() >
        kMaxMergedTagLists)
        return false;
    const std::optional<double> rows = estimatedTaggedRows(query.measured, tags);
    return query.measured.presetIdsIndexed && rows &&
           *rows >= static_cast<double>(walkedTermRows(query.measured.libraryRows));
}

// The text part holds, outside any OR and NOT, a name pattern with a fixed start ("name=Warm*"), the
// same in both normalisation forms: SQLite then walks only that range of the name index, where a walk of
// every name testing each row's tags first took a hundred times as long.
bool nameRangeNarrows(const std::vector<std::string>& tokens) {
    if (std::find(tokens.begin(), tokens.end(), "OR") != tokens.end() ||
        std::find(tokens.begin(), tokens.end(), "NOT") != tokens.end())
        return false;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string& prefix = tokens[i];
        if (!isFieldPrefix(prefix) || prefix.back() != '=') continue;
        const auto known = fieldKeywords().find(lowerAscii(prefix.substr(0, prefix.size() - 1)));
        const std::string value = unquoted(tokens[i + 1]);
        if (known == fieldKeywords().end() || known->second != SearchField::name || value.empty() ||
            value.front() == '*' || value.front() == '?' || normalize(value, true) != normalize(value, false))
            continue;
        return true;
    }
    return false;
}

// A count of words, each a look-up of its whole text joined by AND or OR, with tags every preset must hold,
// where the words are in more presets than the tags: the count would visit every tagged row and test the
// words on it, where merging the tags' sorted lists with the words' looked-up IDs reads each entry once.
// Chosen only where the text index reads fewer trigram entries for the words (their estimated rows, each
// once for each of its trigrams) than kTaggedRowTrigrams for each row the tags leave together: a long,
// common word, or tags that meet in few presets, cost the merge more than the visits. The index holds a row
// for each preset that exists, so the merge counts no tag row without its preset. Empty where it does not
// apply.
std::string mergedTextQuery(const SearchQuery& query, const SearchPlan& plan,
                            const std::vector<std::string>& tokens, const std::optional<std::string>& folder,
                            bool forList) {
    const TagLists& tags = plan.tags;
    const SearchMeasure& measured = query.measured;
    if (forList || folder || !query.searchPath.empty() || !query.textIndex || !measured.narrowedRows ||
        !plan.lookups.empty() || plan.terms.empty())
        return {};
    if (!tags.marks.empty() || !tags.any.empty() || tags.all.empty() ||
        tags.all.size() + query.tagsExcluded.size() > kMaxMergedTagLists ||
        std::find(tokens.begin(), tokens.end(), "NOT") != tokens.end())
        return {};
    bool exact = true;
    double entries = 0;
    const std::string lookedUp = buildTermsCondition(tokens, [&](const std::string& match) {
        const auto estimated = measured.estimatedTermRows.find(match);
        if (isPairLookup(match) || estimated == measured.estimatedTermRows.end())
            exact = false;
        else
            entries +=
                static_cast<double>(estimated->second) * static_cast<double>(indexQueryTrigrams(match));
        return TextIndexUse::lookup;
    });
    // LIKE is written in capitals only by a condition (see planSearch): a term the index cannot answer whole.
    // The tagged rows the count would visit: those of all the tags together, fewer than any one's.
    const std::optional<double> tagged = estimatedTaggedRows(measured, tags);
    if (!exact || lookedUp.empty() || lookedUp.find(" LIKE '") != std::string::npos || !tagged ||
        entries >= *tagged * static_cast<double>(kTaggedRowTrigrams))
        return {};
    return textPartIndexQuery(tokens);
}

SearchPlan planSearch(const SearchQuery& query, const AM_Tags::Description& catalogue,
                      std::optional<std::int64_t> extraTag, const std::optional<std::string>& folder,
                      bool forList) {
    SearchPlan plan;
    plan.tags = sortTags(query, catalogue, extraTag);
    const bool narrowed = narrows(plan.tags, folder, query.searchPath);
    bool overLimit = false;
    const std::vector<std::string> tokens = tokenizeSearch(query.searchString, overLimit);
    if (!overLimit && textPartIsRare(query)) {
        plan.textPartLookup = textPartIndexQuery(tokens);
        plan.terms = buildTermsCondition(tokens);
        plan.textDrives = narrowed;
        return plan;
    }
    // A list whose tags alone leave many presets may walk the names (see narrowingLeavesMany).
    const bool tagsLeaveMany = forList && !folder && query.searchPath.empty() && hasTags(plan.tags) &&
                               narrowingLeavesMany(query.measured, plan.tags);
    bool pairs = false;
    plan.terms = buildTermsCondition(tokens, [&](const std::string& match) {
        const TextIndexUse use = chooseTextIndexUse(query, match, narrowed, tagsLeaveMany, forList);
        if (use == TextIndexUse::lookup) plan.lookups.push_back(match);
        pairs = pairs || (use != TextIndexUse::none && isPairLookup(match));
        return use;
    });
    // Words past the limits are not dropped, which would list everything: the search finds nothing.
    if (overLimit) plan.terms = "(0)";
    const bool noNot = std::find(tokens.begin(), tokens.end(), "NOT") == tokens.end();
    const bool onlyAnd = noNot && std::find(tokens.begin(), tokens.end(), "OR") == tokens.end();
    // LIKE is written in capitals only by a condition, never inside the text index's queries, which hold
    // the text in lower case. Every term a look-up of its whole text: the text part's own query of the
    // index is exact. A term of two letters has no query of the index of its own.
    plan.onlyLookups = noNot && !pairs && !plan.lookups.empty() && !plan.terms.empty() &&
                       plan.terms.find(" LIKE '") == std::string::npos;
    if (plan.onlyLookups) plan.lookupsQuery = textPartIndexQuery(tokens);
    // A term looked up in a search of words joined by AND is the fewest rows: the tag and folder
    // conditions are then tests on its rows, or SQLite would visit theirs.
    plan.textDrives = narrowed && onlyAnd && !plan.lookups.empty();
    plan.namesDrive =
        forList && hasTags(plan.tags) && !plan.textDrives && narrowingLeavesMany(query.measured, plan.tags);
    plan.tagsFirst =
        plan.namesDrive && !plan.terms.empty() && !hasRarerTerm(query.measured) && !nameRangeNarrows(tokens);
    // Nothing narrows and nothing is looked up: the name index is the only order to read the rows in.
    plan.walksNames = forList && (plan.namesDrive || (!narrowed && plan.lookups.empty()));
    plan.mergesTagLists = mergesTagLists(query, plan, folder, forList);
    plan.mergedTextQuery = mergedTextQuery(query, plan, tokens, folder, forList);
    return plan;
}

// The count of a plan that merges its tag lists: each list a select of the tag index's rows of one tag,
// which come sorted by preset, chained by UNION (a list of tags), INTERSECT (each tag every preset must
// hold, then the presets that exist) and EXCEPT (junk and excluded tags); ORDER BY makes SQLite merge the
// sorted selects instead of gathering each into a temporary index. Each operator keeps a preset once,
// however many rows of a tag it holds.
// The presets that exist, as a sorted list to merge with (`presets`): the IDs of ipi, or the rows the text
// index finds.
std::string mergedTagCountSql(const TagLists& tags, const std::vector<std::int64_t>& excluded,
                              bool includeJunk, const std::string& presets) {
    std::string chain = tagListChain(tags.marks.empty() ? tags.any : tags.marks, " UNION ");
    if (!tags.all.empty())
        chain += (chain.empty() ? "" : " INTERSECT ") + tagListChain(tags.all, " INTERSECT ");
    chain += " INTERSECT " + presets;
    if (!includeJunk) chain += " EXCEPT " + tagListChain({0}, "");
    if (!excluded.empty()) chain += " EXCEPT " + tagListChain(excluded, " EXCEPT ");
    return "SELECT COUNT(*) FROM (" + chain + " ORDER BY 1);";
}

// Each looked-up or walked row's tags, each a look-up in the tag index (tag, preset).
void addRowTagConditions(ConditionWriter& where, const TagLists& tags, const std::string& id) {
    const auto anyOf = [&id](const std::vector<std::int64_t>& ids) {
        return " EXISTS (SELECT 1 FROM main.tagMap tm WHERE tm.presetID=" + id + " AND tm.tagID IN (" +
               joinIds(ids, ",") + "))";
    };
    if (!tags.marks.empty()) where.add(anyOf(tags.marks));
    if (!tags.any.empty()) where.add(anyOf(tags.any));
    for (const std::int64_t tag : tags.all)
        where.add(anyOf({tag}));
}

// The tag conditions and the excluded tags' (junk unless `includeJunk`), on the presets' IDs `id`; with
// `plan.tagsFirst` the text part as well.
void addTagConditions(ConditionWriter& where, const SearchPlan& plan,
                      const std::vector<std::int64_t>& excluded, const std::string& id, bool includeJunk,
                      bool forList) {
    const TagLists& tags = plan.tags;
    if (plan.tagsFirst) {
        // SQLite tests a row's own columns before a correlated sub-select: CASE makes it read the text
        // part, on the row it must fetch first, only for the rows whose tags pass.
        std::string rowTags;
        ConditionWriter all(rowTags);
        addRowTagConditions(all, tags, id);
        where.add(" CASE WHEN" + rowTags + " THEN " + plan.terms + " END");
    } else if (plan.textDrives || plan.namesDrive) {
        addRowTagConditions(where, tags, id);
    } else {
        const std::string in = " " + id + " IN (SELECT tm.presetID FROM main.tagMap tm WHERE ";
        // Without DISTINCT: IN ignores repeats anyway, and DISTINCT made SQLite scan a whole index for its
        // order instead of looking the tags up.
        const auto anyOf = [&in](const std::vector<std::int64_t>& ids) {
            return in + "tm.tagID IN (" + joinIds(ids, ",") + "))";
        };
        if (!tags.marks.empty()) where.add(anyOf(tags.marks));
        if (!tags.any.empty()) where.add(anyOf(tags.any));
        // Every one of the tags, each counted once however many rows hold it: the intersection of their
        // tag index lists, which come sorted by preset and merge (ORDER BY) in a third of the time a
        // grouping of all their rows took. Past the operators SQLite chains, the grouping.
        if (tags.all.size() == 1)
            where.add(in + "tm.tagID=" + std::to_string(tags.all.front()) + ")");
        else if (tags.all.size() > kMaxMergedTagLists)
            where.add(in + "tm.tagID IN (" + joinIds(tags.all, ",") +
                      ") GROUP BY tm.presetID HAVING COUNT(DISTINCT tm.tagID)=" +
                      std::to_string(tags.all.size()) + ")");
        else if (!tags.all.empty())
            where.add(" " + id + " IN (" + tagListChain(tags.all, " INTERSECT ") + " ORDER BY 1)");
    }
    if (excluded.empty() && includeJunk) return;
    const std::string marked = excluded.empty() ? std::string("tm.tagID=0")
                                                : "tm.tagID IN (" + std::string(includeJunk ? "" : "0,") +
                                                      joinIds(excluded, ",") + ")";
    // SQLite tests a correlated sub-select after every other condition of the row, so a walk looks up only
    // the rows it would list.
    if (plan.walksNames)
        where.add(" NOT EXISTS (SELECT 1 FROM main.tagMap tm WHERE tm.presetID=" + id + " AND " + marked +
                  ")");
    else
        where.add(" " + id + " NOT IN (SELECT tm.presetID FROM main.tagMap tm WHERE " + marked +
                  (forList ? " GROUP BY tm.presetID)" : ")"));
}

// The WHERE conditions of `plan` for `query`.
std::string conditionsOf(const SearchQuery& query, const SearchPlan& plan,
                         const std::optional<std::string>& folder, bool includeJunk, bool forList) {
    std::string sql;
    ConditionWriter where(sql);
    // A looked-up term or the name index drives: the folder's path index is then not read (the unary plus).
    if (!plan.textPartLookup.empty())
        where.add(" " + textIndexCondition(plan.textPartLookup, TextIndexUse::lookup));
    if (folder)
        where.add((plan.textDrives || plan.namesDrive ? " +" : " ") + buildPathCondition(*folder, "path"));
    addTagConditions(where, plan, query.tagsExcluded, "p.presetID", includeJunk, forList);
    // On the row itself rather than through a sub-select of the same table: the same presets, but the
    // sorted list can walk the name index and stop after its first page.
    if (!plan.terms.empty() && !plan.tagsFirst) where.add(" " + plan.terms);
    if (!query.searchPath.empty()) where.add(" " + searchPathCondition(query.searchPath));
    // A search without any condition lists everything; WHERE needs a term all the same.
    if (!where.any()) sql = " 1";
    return sql;
}

} // namespace

bool tableExists(const AM_Sqlite::Connection& connection, const std::string& name, const std::string& type) {
    const std::vector<std::string> parts = splitAt(name, '.');
    const std::string catalogue = parts.size() == 2
                                      ? "\"" + AM_Sqlite::quoteLiteral(parts[0]) + "\".sqlite_master"
                                      : std::string("sqlite_master");
    try {
        AM_Sqlite::Statement query(connection,
                                   "SELECT count(*) FROM " + catalogue + " WHERE type=? AND name=?;");
        query.bindTextAsIs(1, type);
        query.bindTextAsIs(2, parts.back());
        return query.step() == SQLITE_ROW && !query.columnIsNull(0) && query.columnInt64(0) != 0;
    } catch (const AM_Sqlite::sqlite_exception&) {
        return false;
    }
}

std::string escapeLikeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '%':
        case '_':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '\'':
            out += "\\''";
            break;
        case '\0':
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::string> tokenizeSearch(const std::string& text) {
    bool overLimit = false;
    return tokenizeSearch(text, overLimit);
}

std::vector<std::string> tokenizeSearch(const std::string& text, bool& overLimit) {
    overLimit = text.size() > kMaxSearchTextBytes;
    if (overLimit) return {};
    std::vector<std::string> tokens;
    std::string word;
    bool inQuotes = false;
    bool inWord = false;
    bool afterPrefix = false; // the last token pushed is a field prefix
    int depth = 0;
    const auto pushWord = [&] {
        if (!inWord) return;
        tokens.push_back(word);
        word.clear();
        inWord = false;
        afterPrefix = false;
    };
    for (const char c : text) {
        if (inQuotes) {
            word += c;
            if (c == '"') {
                inQuotes = false;
                pushWord();
            }
            continue;
        }
        if (isBlank(c)) {
            if (inWord) {
                pushWord();
            } else if (afterPrefix) {
                // "name: pad" searches pad in every field.
                tokens.pop_back();
                afterPrefix = false;
            }
        } else if (c == '(' || c == ')') {
            if (afterPrefix && !inWord) return {};
            pushWord();
            tokens.emplace_back(1, c);
            depth += c == '(' ? 1 : -1;
            overLimit = depth > kMaxSearchDepth;
            if (depth < 0 || overLimit) return {};
        } else if (c == '"') {
            pushWord();
            word = "\"";
            inWord = inQuotes = true;
        } else if (c == ':' || c == '=') {
            if (afterPrefix && !inWord) return {};
            word += c;
            inWord = true;
            if (!afterPrefix) {
                pushWord();
                afterPrefix = true;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote ends with the text.
    if (inQuotes) word += '"';
    const bool danglingPrefix = afterPrefix && !inWord;
    pushWord();
    if (danglingPrefix) tokens.pop_back();
    overLimit = tokens.size() > kMaxSearchTokens;
    if (depth != 0 || overLimit) return {};
    return tokens;
}

std::string buildTermsCondition(const std::vector<std::string>& tokens, TextIndexUse use) {
    return buildTermsCondition(tokens, [use](const std::string&) { return use; });
}

std::string buildTermsCondition(const std::vector<std::string>& tokens, const TextIndexChoice& use) {
    if (tokens.size() > kMaxSearchTokens) return {};
    std::string sql;
    bool operandEnded = false;
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (isOperator(token)) {
            if (token == "AND" || token == "OR") {
                if (!operandEnded) return {};
            } else if (token == ")") {
                if (!operandEnded || --depth < 0) return {};
            } else if (operandEnded) {
                // "pad NOT bass" and "pad (bass)" join with AND.
                sql += " AND ";
            }
            if (token == "(" && ++depth > kMaxSearchDepth) return {};
            sql += " " + token + " ";
            operandEnded = token == ")";
            continue;
        }
        if (operandEnded) sql += " AND ";
        if (isFieldPrefix(token) && i + 1 < tokens.size()) {
            sql += prefixCondition(token, tokens[i + 1], use);
            ++i;
        } else {
            sql += containsCondition(SearchField::all, token, use);
        }
        operandEnded = true;
    }
    if (sql.empty() || depth != 0 || !operandEnded) return {};
    return "(" + sql + ")";
}

std::string textPartIndexQuery(const std::vector<std::string>& tokens) {
    if (buildTermsCondition(tokens).empty()) return {};
    return TextPartBound(tokens).anyOf().value_or(std::string());
}

std::vector<std::string> textIndexQueries(const std::vector<std::string>& tokens) {
    std::vector<std::string> queries;
    buildTermsCondition(tokens, [&queries](const std::string& match) {
        if (!holds(queries, match)) queries.push_back(match);
        return TextIndexUse::none;
    });
    return queries;
}

std::string buildFieldCondition(int field, const std::string& pattern) {
    const FieldTemplates* templates = templatesOf(field);
    if (templates == nullptr) return {};
    const std::string nfc = normalize(pattern, true);
    const std::string nfd = normalize(pattern, false);
    std::string sql;
    if (nfc == nfd) {
        sql = templates->single;
        replaceAll(sql, "{term}", pattern);
        replaceAll(sql, "{nfc}", pattern);
    } else {
        sql = templates->twoForms;
        replaceAll(sql, "{nfc}", nfc);
        replaceAll(sql, "{nfd}", nfd);
    }
    // The name is never NULL, and its bare LIKE lets a pattern's fixed start walk the name index. Any other
    // text may be NULL (another writer's row): its condition is made true or false, since NOT of a NULL
    // would drop the preset from a negated term's list, where the text index keeps it.
    if (field == static_cast<int>(SearchField::name)) return sql;
    return "((" + sql + ") IS TRUE)";
}

std::string joinIds(const std::vector<std::int64_t>& ids, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += separator;
        out += std::to_string(ids[i]);
    }
    return out;
}

std::vector<std::int64_t> parseIdList(const std::string& text, const std::string& separatorPattern) {
    std::vector<std::int64_t> ids;
    if (text.empty()) return ids;
    const std::string separators =
        separatorPattern.size() >= 2 && separatorPattern.front() == '[' && separatorPattern.back() == ']'
            ? separatorPattern.substr(1, separatorPattern.size() - 2)
            : separatorPattern;
    std::string piece;
    for (const char c : text + separators.substr(0, 1)) {
        if (separators.find(c) == std::string::npos) {
            piece += c;
            continue;
        }
        ids.push_back(std::stoll(piece));
        piece.clear();
    }
    return ids;
}

// ---- SearchQuery

void SearchQuery::setUserInput(const std::string& text, const std::vector<std::int64_t>& includedTags,
                               const std::vector<std::int64_t>& groupFilters,
                               const AM_Tags::Description& catalogue) {
    userInput = text;
    tagsExcluded.clear();
    tagsIncluded = includedTags;
    searchPath.clear();
    allInGroup = groupFilters;
    searchString.clear();
    if (text.empty()) return;

    std::string segment;
    bool first = true;
    const auto closeSegment = [&] {
        const std::string trimmed = trim(segment);
        segment.clear();
        if (first) {
            searchString = trimmed;
            first = false;
        } else if (!trimmed.empty()) {
            addTagTerm(splitAt(trimmed, '='), catalogue);
        }
    };
    bool inQuotes = false;
    bool inWord = false;
    for (const char c : text) {
        if (inQuotes) {
            segment += c;
            inQuotes = c != '"';
        } else if (c == '"') {
            segment += c;
            inQuotes = inWord = true;
        } else if (isBlank(c)) {
            segment += c;
            inWord = false;
        } else if (c == '#' && !inWord) {
            closeSegment();
        } else {
            segment += c;
            inWord = true;
        }
    }
    closeSegment();
}

void SearchQuery::addTagTerm(const std::vector<std::string>& parts, const AM_Tags::Description& catalogue) {
    // Every keyword, "tag" or another, takes the same handler, which ignores three-part terms.
    if (parts.empty() || parts.size() >= 3) return;
    const std::string& text = parts.back();
    const std::vector<std::int64_t> found = catalogue.findTagsByPath(text, AM_Tags::compareIgnoringCase);
    if (found.size() == 1) {
        addIncludedTag(found.front(), catalogue);
        return;
    }
    if (found.size() > 1 && found.back() >= 12000) {
        addIncludedTag(found.back(), catalogue);
        return;
    }
    const std::vector<std::string> pieces = splitAt(text, ':');
    if (pieces.size() != 2) return;
    const std::string which = lowerAscii(pieces[1]);
    if (which != "any" && which != "all" && (which.empty() || which.front() != '*')) return;
    const AM_Tags::TagGroup* group = catalogue.findGroupByName(pieces[0], AM_Tags::compareIgnoringCase);
    if (group == nullptr) return;
    allInGroup.push_back(group->tagGroupID);
    for (const std::int64_t id : tagsOfGroup(catalogue, *group)) {
        eraseFirst(tagsIncluded, id);
        eraseFirst(tagsExcluded, id);
    }
}

void SearchQuery::addIncludedTag(std::int64_t tagID, const AM_Tags::Description& catalogue) {
    if (holds(tagsIncluded, tagID) || holds(tagsExcluded, tagID)) return;
    if (const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tagID)) {
        if (group->mode == 1) {
            const std::int64_t partner = tagID % 2 != 0 ? tagID - 1 : tagID + 1;
            if (holds(tagsIncluded, partner))
                eraseFirst(tagsIncluded, partner);
            else
                eraseFirst(tagsExcluded, partner);
        }
        eraseFirst(allInGroup, group->tagGroupID);
    }
    tagsIncluded.push_back(tagID);
}

std::string SearchQuery::toDisplayString(const AM_Tags::Description& catalogue, bool showTags) const {
    std::string out;
    bool inQuotes = false;
    bool matchTerm = false; // an "=" came before in this word
    for (const char c : searchString) {
        if (c == '"') inQuotes = !inQuotes;
        if (!inQuotes) {
            if (c == ' ') matchTerm = false;
            if (c == '=') matchTerm = true;
            if (c == '*' && !matchTerm) continue;
        }
        out += c;
    }
    // " @path", " #Tag": the blank only after something.
    const auto append = [&out](char mark, const std::string& text) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(mark);
        out.append(text);
    };
    if (!searchPath.empty()) append('@', searchPath);
    if (!showTags) return out;
    for (const std::int64_t groupID : allInGroup)
        if (const AM_Tags::TagGroup* group = findGroupByID(catalogue, groupID))
            append('#', group->name + ":*");
    for (const std::int64_t tagID : tagsIncluded)
        append('#', catalogue.getTagName(tagID, 1));
    return out;
}

std::string SearchQuery::buildCountSql(const AM_Tags::Description& catalogue,
                                       std::optional<std::int64_t> extraTag,
                                       const std::optional<std::string>& folder, bool includeJunk) const {
    // Every word looked up in the text index and nothing else read from the rows: the index alone counts,
    // twice as fast as a visit to the row of every match (four times for a choice of words, whose rows
    // were gathered in a temporary table). Its rowids are the presets' IDs.
    const SearchPlan plan = planSearch(*this, catalogue, extraTag, folder, false);
    // Named: from sampled statistics SQLite may take the table for fewer rows than the index and read
    // every row of it instead.
    if (plan.mergesTagLists)
        return mergedTagCountSql(plan.tags, tagsExcluded, includeJunk,
                                 "SELECT presetID FROM main.presets INDEXED BY ipi");
    if (!plan.mergedTextQuery.empty())
        return mergedTagCountSql(plan.tags, tagsExcluded, includeJunk,
                                 "SELECT rowid FROM main.presetText WHERE presetText MATCH '" +
                                     AM_Sqlite::quoteLiteral(plan.mergedTextQuery) + "'");
    if (plan.onlyLookups && !plan.lookupsQuery.empty() && !folder && searchPath.empty()) {
        if (!hasTags(plan.tags) && (!includeJunk || !tagsExcluded.empty()) &&
            subtractsMarked(measured, plan.lookupsQuery))
            return lessMarkedCountSql(plan.lookupsQuery, searchString, tagsExcluded, includeJunk);
        std::string sql = "SELECT COUNT(*) FROM main.presetText p WHERE";
        ConditionWriter where(sql);
        where.add(" presetText MATCH '" + AM_Sqlite::quoteLiteral(plan.lookupsQuery) + "'");
        addTagConditions(where, plan, tagsExcluded, "p.rowid", includeJunk, false);
        return sql + ";";
    }
    // COUNT(*): every row has its ID, and the count needs to read none.
    return "SELECT COUNT(*) FROM main.presets p WHERE" +
           conditionsOf(*this, plan, folder, includeJunk, false) + ";";
}

std::string SearchQuery::buildListSql(const AM_Tags::Description& catalogue,
                                      std::optional<std::int64_t> extraTag,
                                      const std::optional<std::string>& folder, bool includeJunk) const {
    const SearchPlan plan = planSearch(*this, catalogue, extraTag, folder, true);
    // The text part's few looked-up rows drive the list: no index of the presets' own, which SQLite would
    // otherwise take for a name pattern's range in a small library and walk thousands of names in it, and
    // the plan stays the same as the library grows.
    const char* const presets = plan.textPartLookup.empty() ? "main.presets p" : "main.presets p NOT INDEXED";
    // The marks (tags below 10000) by the preset's own tag rows: a list that walks the names reads them
    // only for the rows it reaches, where gathering every mark first cost more than a short page.
    return std::string("SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM ") + presets +
           " LEFT JOIN main.tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE" +
           conditionsOf(*this, plan, folder, includeJunk, true) + " ORDER BY p.name COLLATE NOCASE;";
}

} // namespace AM_Presets
