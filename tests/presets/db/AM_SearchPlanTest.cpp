#include <gtest/gtest.h>

#include <algorithm>

#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/SearchFixture.h"

using AM_Presets::SearchQuery;

namespace {

// A search of `typed` with the text index, measured by the fixture's database and then given `rows` as the
// measure of a large library: the tags leave `tagged` of `library` presets, and each word of the text part
// is in `wordRows` of them (all of them counted). A measure of another library chooses another plan but
// never other rows.
SearchQuery measuredAsLarge(SearchFixture& fixture, const char* typed, std::int64_t tagged,
                            std::int64_t library, std::int64_t wordRows) {
    SearchQuery query;
    query.setUserInput(typed, {}, {}, fixture.catalogue());
    query.textIndex = true;
    query.measure(fixture.impl().writeConnection(), fixture.catalogue(), std::nullopt, std::nullopt);
    query.measured.narrowedRows = tagged;
    query.measured.libraryRows = library;
    for (const std::string& match :
         AM_Presets::textIndexQueries(AM_Presets::tokenizeSearch(query.searchString))) {
        // Not fewer than the tags' rows: the word is never the one looked up first.
        query.measured.indexedTermRows[match] = tagged;
        query.measured.estimatedTermRows[match] = wordRows;
    }
    // The text part as a whole no rarer: it would drive the search.
    query.measured.textPartRows = tagged;
    return query;
}

SearchQuery withoutTextIndex(SearchFixture& fixture, const SearchQuery& measured) {
    SearchQuery query;
    query.setUserInput(measured.userInput, {}, {}, fixture.catalogue());
    query.tagsExcluded = measured.tagsExcluded;
    return query;
}

// The ID of the tag at `path`, -1 when there is none.
std::int64_t tagIDOf(const AM_Tags::Description& catalogue, const char* path) {
    const std::vector<std::int64_t> found = catalogue.findTagsByPath(path, AM_Tags::compareExactly);
    return found.empty() ? std::int64_t{-1} : found.back();
}

// Removes the first junk-marked preset whose row meets `condition`, its marks kept: a count must not
// count it.
void removeAMarkedPreset(SearchFixture& fixture, const std::string& condition) {
    const std::vector<std::int64_t> junk = fixture.idsOf(
        "SELECT p.presetID FROM main.presets p JOIN main.tagMap m ON m.presetID = p.presetID AND m.tagID = 0 "
        "WHERE " +
        condition + " ORDER BY p.presetID LIMIT 1;");
    ASSERT_EQ(junk.size(), 1u);
    ASSERT_TRUE(fixture.impl().presetRows().deletePreset(junk.front(), true));
}

// A search of `typed` with the text index, `excluded` tags left out, measured by the fixture's database.
SearchQuery measuredWithTheIndex(SearchFixture& fixture, const char* typed,
                                 const std::vector<std::int64_t>& excluded) {
    SearchQuery query;
    query.setUserInput(typed, {}, {}, fixture.catalogue());
    query.tagsExcluded = excluded;
    query.textIndex = true;
    query.measure(fixture.impl().writeConnection(), fixture.catalogue(), std::nullopt, std::nullopt);
    return query;
}

// `count` counts what the plain meaning of `query`, its conditions on every row, counts; that count, for a
// case that has rows, not 0.
void expectThePlainCount(SearchFixture& fixture, const SearchQuery& query, const std::string& count,
                         bool includeJunk, bool hasRows = true) {
    const std::string expected =
        fixture.rig.sqlite(withoutTextIndex(fixture, query)
                               .buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, includeJunk));
    if (hasRows) {
        EXPECT_NE(expected, "0\n");
    }
    EXPECT_EQ(fixture.rig.sqlite(count), expected) << count;
}

} // namespace

// A count of words with tags every preset must hold, where the words are in more presets than the tags,
// merges the tags' lists with the words' rows in the text index when that reads fewer entries, and counts
// what the words' LIKE conditions on each tagged row count: junk and excluded tags left out, a tag row whose
// preset is gone not counted. Text parts the index cannot answer whole, and tags of a group, count by the
// tagged rows as before.
TEST(AM_SearchPlan, ACountOfCommonWordsWithTagsMergesTheirListsAndCountsTheSame) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const auto tagID = [&catalogue](const char* path) { return tagIDOf(catalogue, path); };
    // A preset the first search finds, removed with its marks kept and given its tag again by ID: its tag
    // row outlives it.
    const SearchQuery first =
        withoutTextIndex(fixture, measuredAsLarge(fixture, "tape #Warm", 1000, 2000, 1000));
    const std::vector<std::int64_t> found =
        fixture.idsOf(first.buildListSql(catalogue, std::nullopt, std::nullopt, false));
    ASSERT_FALSE(found.empty());
    ASSERT_TRUE(fixture.impl().presetRows().deletePreset(found.front(), true));
    ASSERT_TRUE(fixture.impl().presetRows().addTag(found.front(), tagID("Warm")));

    const struct {
        const char* typed;
        std::int64_t wordRows;
        bool merges;
        std::vector<std::int64_t> excluded = {};
        std::int64_t library = 2000;
    } cases[] = {
        {"tape #Warm", 1000, true},
        {"warm tape #Vocals", 1000, true},
        {"(dub OR wash) #Guitar", 1000, true},
        {"author:smith #Vocals #Warm", 1000, true},
        {"caf\xC3\xA9 #Warm", 1000, true},
        {"tape #Vocals", 1000, true, {tagID("Warm")}},
        // A word read from many trigram lists in many rows costs more than the tagged rows.
        {"tape #Warm", 100000, false},
        // Two tags on one preset in a hundred each meet in a few rows.
        {"tape #Vocals #Warm", 1000, false, {}, 100000},
        {"tape NOT dub #Warm", 1000, false},
        {"ry #Warm", 1000, false},
        {"name=Tape* #Dark", 1000, false},
        {"tape #Echo:any", 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + std::string(c.wordRows > 1000 ? " (many rows)" : ""));
        SearchQuery query = measuredAsLarge(fixture, c.typed, 1000, c.library, c.wordRows);
        query.tagsExcluded = c.excluded;
        const std::string count = query.buildCountSql(catalogue, std::nullopt, std::nullopt, false);
        EXPECT_EQ(count.find("INTERSECT SELECT rowid FROM main.presetText") != std::string::npos, c.merges)
            << count;
        const std::string expected = fixture.rig.sqlite(
            withoutTextIndex(fixture, query).buildCountSql(catalogue, std::nullopt, std::nullopt, false));
        EXPECT_NE(expected, "0\n");
        EXPECT_EQ(fixture.rig.sqlite(count), expected) << count;
        // The list is not the count's business: the same rows in the same order either way.
        EXPECT_EQ(
            fixture.idsOf(query.buildListSql(catalogue, std::nullopt, std::nullopt, false)),
            fixture.idsOf(
                withoutTextIndex(fixture, query).buildListSql(catalogue, std::nullopt, std::nullopt, false)));
    }
}

// A list whose tags leave many presets walks the name index; a name pattern with a fixed start then
// narrows the walk to its range of names, which testing every row's tags first (to read the row's text
// only for the tagged ones) hid from SQLite. The same rows in the same order as without the text index.
TEST(AM_SearchPlan, AListOfANamePatternWithTagsWalksOnlyItsRangeOfNames) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const struct {
        const char* typed;
        bool range;
    } cases[] = {
        {"name=Tape* #Dark", true},  {"name=\"Dub *\" #Bright", true},   {"tape name=W* #Guitar", true},
        {"name=*ape* #Dark", false}, {"name=Tape* OR dub #Warm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const SearchQuery query = measuredAsLarge(fixture, c.typed, 50000, 60000, 50000);
        const std::string list = query.buildListSql(catalogue, std::nullopt, std::nullopt, false);
        const std::vector<std::int64_t> expected = fixture.idsOf(
            withoutTextIndex(fixture, query).buildListSql(catalogue, std::nullopt, std::nullopt, false));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(fixture.idsOf(list), expected) << list;
        const std::string plan = fixture.rig.sqlite("EXPLAIN QUERY PLAN " + list);
        EXPECT_EQ(plan.find("INDEX inc (name>? AND name<?)") != std::string::npos, c.range) << list << "\n"
                                                                                            << plan;
    }
}

// A count of words alone, every one looked up in the text index, whose matches far outnumber the junk-marked
// presets and those with an excluded tag counts the index's matches less the marked presets that hold the
// words: the same count as the words' LIKE conditions on every row, for junk shown or not, excluded tags or
// none, and a marked preset removed with its tag rows left. Matches that do not outnumber the marked rows
// enough, an unmeasured text part, words with a tag, and words the index cannot answer whole count as
// before.
TEST(AM_SearchPlan, ACountOfManyLookedUpWordsLessTheMarkedPresetsCountsTheSame) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const auto tagID = [&catalogue](const char* path) { return tagIDOf(catalogue, path); };
    // A junk-marked preset holding "tape", removed with its marks kept.
    ASSERT_NO_FATAL_FAILURE(removeAMarkedPreset(fixture, "p.name LIKE '%tape%'"));

    const struct {
        const char* typed;
        bool subtracts;
        bool includeJunk = false;
        std::vector<std::int64_t> excluded = {};
        std::int64_t matches = 100000;
    } cases[] = {
        {"tape", true},
        {"author:smith", true},
        {"caf\xC3\xA9", true},
        {"tape", true, true, {tagID("Warm")}},
        {"tape", true, false, {tagID("Warm"), tagID("Vocals")}},
        // Matches not sixteen times the marked rows: each is probed against them.
        {"tape", false, false, {}, 100},
        // Junk shown and nothing excluded: nothing to subtract.
        {"tape", false, true},
        // Words whose text part as a whole has no estimate of its own.
        {"warm tape", false},
        {"tape OR dub", false},
        {"tape #Warm", false},
        {"tape NOT dub", false},
        {"ry", false},
        {"name=Tape*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + std::string(c.includeJunk ? " (junk shown)" : ""));
        SearchQuery query = measuredWithTheIndex(fixture, c.typed, c.excluded);
        // As in a large library: words that meet in many presets (the text part as a whole does not drive),
        // and few marked rows.
        if (query.measured.textPartRows) query.measured.textPartRows = AM_Presets::kCommonTermRows;
        const std::string whole =
            AM_Presets::textPartIndexQuery(AM_Presets::tokenizeSearch(query.searchString));
        if (query.measured.estimatedTermRows.count(whole) != 0)
            query.measured.estimatedTermRows[whole] = c.matches;
        query.measured.markedRows = 10;
        const std::string count = query.buildCountSql(catalogue, std::nullopt, std::nullopt, c.includeJunk);
        EXPECT_EQ(count.find(") - (SELECT COUNT(*)") != std::string::npos, c.subtracts) << count;
        expectThePlainCount(fixture, query, count, c.includeJunk);
    }
}

// A count of one negated word that the text index answers whole is the library less the word's matches,
// less the marked presets without the word: it counts what the word's LIKE conditions on every row count,
// junk shown or not and with excluded tags, a junk-marked preset that is gone not counted. Any other text
// part, or one with tags, counts by its conditions as before.
TEST(AM_SearchPlan, ACountOfANegatedWordIsTheLibraryLessItsMatchesAndCountsTheSame) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const auto tagID = [&catalogue](const char* path) { return tagIDOf(catalogue, path); };
    ASSERT_NO_FATAL_FAILURE(removeAMarkedPreset(fixture, "p.name NOT LIKE '%tape%'"));

    const struct {
        const char* typed;
        bool negated;
        bool includeJunk = false;
        std::vector<std::int64_t> excluded = {};
    } cases[] = {
        {"NOT tape", true},
        {"NOT tape", true, true},
        {"NOT tape", true, false, {tagID("Warm")}},
        {"NOT tape", true, true, {tagID("Warm"), tagID("Vocals")}},
        {"NOT author:smith", true},
        {"NOT caf\xC3\xA9", true},
        {"NOT ry", false},
        {"NOT name=Tape*", false},
        {"NOT tape #Warm", false},
        {"dub NOT tape", false},
        {"NOT (tape OR dub)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + std::string(c.includeJunk ? " (junk shown)" : ""));
        SearchQuery query = measuredWithTheIndex(fixture, c.typed, c.excluded);
        const std::string count = query.buildCountSql(catalogue, std::nullopt, std::nullopt, c.includeJunk);
        EXPECT_EQ(count.starts_with("SELECT (SELECT COUNT(*) FROM main.presets) -"), c.negated) << count;
        expectThePlainCount(fixture, query, count, c.includeJunk);
    }
}

// A count of one word of two characters reads the text index's lists of the trigrams that begin with it
// as one query of the index, and a count of one word of one character tests every row and subtracts the
// marked presets that hold it: each counts what the word's LIKE conditions on every row count, junk shown
// or not, with excluded tags, with the marked presets probed or subtracted, a junk-marked preset that is
// gone not counted, and a pair that begins no trigram. A pair followed by more characters than the query
// takes, and searches of other shapes, count as before.
TEST(AM_SearchPlan, ACountOfAShortWordCountsTheSameAsItsConditionsOnEveryRow) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const auto tagID = [&catalogue](const char* path) { return tagIDOf(catalogue, path); };
    ASSERT_NO_FATAL_FAILURE(removeAMarkedPreset(fixture, "p.name LIKE '%ta%'"));
    // "qx" followed by more different characters than one query of the index takes, on presets of their
    // own; every fifth of them junk.
    std::string many = "BEGIN;";
    for (int i = 0; i <= AM_Presets::kMaxPairTrigrams; ++i) {
        const std::int64_t id = 100000 + i;
        const std::string letter = {static_cast<char>(0xE4), static_cast<char>(0xB8 + i / 64),
                                    static_cast<char>(0x80 + i % 64)};
        many += "INSERT INTO main.presets(presetID, name, format, path, last) VALUES(" + std::to_string(id) +
                ", 'Qx" + letter + "', 1, 'Many', 0);";
        if (i % 5 == 0)
            many += "INSERT INTO main.tagMap(presetID, tagID) VALUES(" + std::to_string(id) + ", 0);";
    }
    fixture.rig.sqlite(many + "COMMIT;");

    enum class Plan { trigrams, lessMarked, asBefore };
    const struct {
        const char* typed;
        Plan plan;
        bool includeJunk = false;
        std::vector<std::int64_t> excluded = {};
    } cases[] = {
        {"ta", Plan::trigrams},
        {"TA", Plan::trigrams, true},
        {"ta", Plan::trigrams, false, {tagID("Warm")}},
        {"ta", Plan::trigrams, true, {tagID("Warm"), tagID("Vocals")}},
        {"author:sm", Plan::trigrams},
        {"name=*ta*", Plan::trigrams},
        {"\"o'\"", Plan::trigrams},
        {"zq", Plan::trigrams},
        {"qx", Plan::asBefore},
        {"t", Plan::lessMarked},
        {"T", Plan::lessMarked, false, {tagID("Warm")}},
        {"\xC3\xA9", Plan::lessMarked},
        {"%", Plan::lessMarked},
        {"t", Plan::asBefore, true},
        {"t #Warm", Plan::asBefore},
        {"t a", Plan::asBefore},
        {"ta dub", Plan::asBefore},
        {"NOT ta", Plan::asBefore},
    };
    for (const auto& c : cases)
        // As measured, and with the marked presets few against the pair's rows: then subtracted.
        for (const bool fewMarked : {false, true}) {
            SCOPED_TRACE(c.typed + std::string(c.includeJunk ? " (junk shown)" : "") +
                         (fewMarked ? " (few marked)" : ""));
            SearchQuery query = measuredWithTheIndex(fixture, c.typed, c.excluded);
            if (fewMarked) query.measured.markedRows = 1;
            const std::string count =
                query.buildCountSql(catalogue, std::nullopt, std::nullopt, c.includeJunk);
            EXPECT_EQ(count.find("group_concat(") != std::string::npos, c.plan == Plan::trigrams) << count;
            EXPECT_EQ(count.starts_with("SELECT (SELECT COUNT(*) FROM main.presets p WHERE"),
                      c.plan == Plan::lessMarked)
                << count;
            expectThePlainCount(fixture, query, count, c.includeJunk, false);
        }
}

// A count of words joined by AND, every one looked up in the text index and common in a large library,
// visits the rows that hold every word's trigrams anywhere and tests each by the words' LIKE conditions: it
// counts what those conditions on every row count, junk shown or not, with excluded tags, a junk-marked
// preset that is gone not counted, and presets that hold a word's trigrams apart but not the word. Words
// that are not all looked-up terms joined by AND, one word, and words with a tag count as before.
TEST(AM_SearchPlan, ACountOfCommonWordsTestsTheRowsHoldingTheirTrigramsAndCountsTheSame) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const auto tagID = [&catalogue](const char* path) { return tagIDOf(catalogue, path); };
    ASSERT_NO_FATAL_FAILURE(removeAMarkedPreset(fixture, "p.desc LIKE '%warm tape%'"));
    // The trigrams of "tape" and "slap" apart, beside "warm": found by the trigrams, not by the words.
    fixture.rig.sqlite("INSERT INTO main.presets(presetID, name, format, path, last, desc) VALUES(90001, "
                       "'Apart', 1, 'Bank A', 0, 'warm tap ape sla lap');");

    const struct {
        const char* typed;
        bool checked;
        bool includeJunk = false;
        std::vector<std::int64_t> excluded = {};
    } cases[] = {
        {"warm tape", true},
        {"warm tape", true, true},
        {"warm tape", true, false, {tagID("Vocals")}},
        {"warm AND tape slap", true, true, {tagID("Vocals"), tagID("Guitar")}},
        {"author:smith tape", true},
        {"tape", false},
        {"tape OR slap", false},
        {"tape NOT slap", false},
        {"warm tape #Vocals", false},
        {"ta slap", false},
        {"tape name=Warm*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + std::string(c.includeJunk ? " (junk shown)" : ""));
        SearchQuery query = measuredWithTheIndex(fixture, c.typed, c.excluded);
        // As in a large library: each word in one preset of ten, the words together in a few thousand.
        query.measured.libraryRows = 200000;
        for (auto& [match, rows] : query.measured.estimatedTermRows)
            rows = 20000;
        if (query.measured.textPartRows)
            query.measured.textPartRows = query.measured.estimatedTextPartRows = AM_Presets::kCommonTermRows;
        const std::string trigrams = AM_Presets::boundingIndexQuery(
            AM_Presets::textPartIndexQuery(AM_Presets::tokenizeSearch(query.searchString)));
        const std::string count = query.buildCountSql(catalogue, std::nullopt, std::nullopt, c.includeJunk);
        EXPECT_EQ(count.find("MATCH '" + AM_Sqlite::quoteLiteral(trigrams) + "'") != std::string::npos,
                  c.checked)
            << count;
        expectThePlainCount(fixture, query, count, c.includeJunk);
    }
}
