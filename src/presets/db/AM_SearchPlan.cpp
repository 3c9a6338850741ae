// The plan of a search (how its rows are read: by the text index, the tag index or the name index, chosen
// from what the measure in AM_SearchMeasure.cpp counted) and the SQL of its count and list. The conditions
// of its text part come from AM_SearchTerms.cpp.
#include <algorithm>
#include <optional>

#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {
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
    // With onlyLookups: the query of the text index that finds exactly the rows of the text part (for a
    // term of two characters, its look-up), and the SQL expression a count matches the index with.
    std::string lookupsQuery;
    std::string lookupsMatch;
    // The query of the text index whose rows are visited when the text part as a whole is rarer than its
    // words, or by a count of common words every row holding all their trigrams (checksCandidates): the
    // terms are then LIKE tests on those rows alone.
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

// The text part is one term, or one field prefix and its value.
bool isOneTerm(const std::vector<std::string>& tokens) {
    return tokens.size() == 1 || (tokens.size() == 2 && isFieldPrefix(tokens.front()));
}

// A count of one term of two characters, whose trigrams the measure found few enough, matches the index
// with the query of all of them: the index merges their lists, where the look-up's select gathered each
// trigram's rows into a temporary index of IDs first (six times as long for a pair in half the library).
void matchPairTrigrams(SearchPlan& plan, const SearchMeasure& measured) {
    const std::string& pair = plan.lookups.front();
    const auto trigrams = measured.pairTrigrams.find(pair);
    if (trigrams == measured.pairTrigrams.end() || trigrams->second > kMaxPairTrigrams) return;
    plan.onlyLookups = true;
    plan.lookupsQuery = pair;
    plan.lookupsMatch = pairIndexQuerySql(pair);
}

// A count of words joined by AND, every one looked up in the text index, nothing narrowing them: the
// index reads the positions of every row that holds all of a word's trigrams, to find where they follow
// each other (a word of one trigram has none to compare), where the rows that hold the first and last
// trigram of every word anywhere (found without positions) are a few more than those that hold every
// word, each then visited and tested by the words' LIKE conditions. Chosen where those rows (the text
// part's own estimate, or as if the words fell on the presets independently where that is more) cost
// less than the positions: measured, a visit and its LIKE tests cost as much as comparing this many
// trigrams' positions of a row.
constexpr double kCheckedRowPositions = 16;

bool checksCandidates(const SearchMeasure& measured, const std::vector<std::string>& lookups) {
    if (lookups.size() < 2 || measured.libraryRows.value_or(0) <= 0) return false;
    const double library = static_cast<double>(*measured.libraryRows);
    double candidates = library;
    double positions = 0;
    for (const std::string& match : lookups) {
        const auto rows = measured.estimatedTermRows.find(match);
        if (rows == measured.estimatedTermRows.end()) return false;
        const double wordRows = static_cast<double>(rows->second);
        candidates *= std::min(1.0, wordRows / library);
        positions += wordRows * static_cast<double>(indexQueryTrigrams(match) - 1);
    }
    candidates = std::max(candidates, static_cast<double>(measured.estimatedTextPartRows.value_or(0)));
    return candidates * kCheckedRowPositions < positions;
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
    if (plan.onlyLookups) {
        plan.lookupsQuery = textPartIndexQuery(tokens);
        plan.lookupsMatch = "'" + AM_Sqlite::quoteLiteral(plan.lookupsQuery) + "'";
    } else if (!forList && plan.lookups.size() == 1 && isOneTerm(tokens)) {
        matchPairTrigrams(plan, query.measured);
    }
    if (!forList && !narrowed && onlyAnd && plan.onlyLookups &&
        checksCandidates(query.measured, plan.lookups)) {
        SearchPlan checked;
        checked.tags = plan.tags;
        checked.textPartLookup = boundingIndexQuery(plan.lookupsQuery);
        checked.terms = buildTermsCondition(tokens);
        return checked;
    }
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

// The count of a plan whose rows are those the text part's look-up finds: the index gives their IDs in
// order and each row is fetched by its ID as it comes, where `IN` first gathered them into a temporary
// index. Empty for a pair's look-up, a select of its own.
std::string lookedUpCountSql(const SearchQuery& query, const SearchPlan& plan,
                             const std::optional<std::string>& folder, bool includeJunk) {
    if (plan.textPartLookup.empty() || isPairLookup(plan.textPartLookup)) return {};
    SearchPlan onRows = plan;
    onRows.textPartLookup.clear();
    // CROSS JOIN: SQLite keeps the look-up outside, as the plan chose.
    return "SELECT COUNT(*) FROM (SELECT rowid AS id FROM main.presetText WHERE presetText MATCH '" +
           AM_Sqlite::quoteLiteral(plan.textPartLookup) +
           "') c CROSS JOIN main.presets p ON p.presetID = c.id WHERE" +
           conditionsOf(query, onRows, folder, includeJunk, false) + ";";
}

} // namespace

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
            return lessMarkedCountSql(plan.lookupsMatch, searchString, tagsExcluded, includeJunk);
        std::string sql = "SELECT COUNT(*) FROM main.presetText p WHERE";
        ConditionWriter where(sql);
        where.add(" presetText MATCH " + plan.lookupsMatch);
        addTagConditions(where, plan, tagsExcluded, "p.rowid", includeJunk, false);
        return sql + ";";
    }
    if (!hasTags(plan.tags) && !folder && searchPath.empty() && (!includeJunk || !tagsExcluded.empty()) &&
        isOneLetterWord(tokenizeSearch(searchString)))
        return lessMarkedScanCountSql(plan.terms, searchString, tagsExcluded, includeJunk);
    if (textIndex && !hasTags(plan.tags) && !folder && searchPath.empty())
        if (const std::string negated = negatedTermIndexQuery(searchString); !negated.empty())
            return negatedCountSql(negated, searchString, tagsExcluded, includeJunk);
    if (const std::string lookedUp = lookedUpCountSql(*this, plan, folder, includeJunk); !lookedUp.empty())
        return lookedUp;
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
