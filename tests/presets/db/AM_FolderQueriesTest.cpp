#include "presets/db/AM_FolderQueries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/SearchFixture.h"

using namespace AM_Presets;

namespace {

// The statistics a scan leaves (the tag index, a sample of the presets' indexes), for a library a test
// filled far past the one its fixture's scan analysed: a scan that writes that many rows analyses them.
void analyseAsAScan(const AM_Sqlite::Connection& connection) {
    AM_Sqlite::execute(connection,
                       "ANALYZE itp; PRAGMA analysis_limit=400; ANALYZE presets; PRAGMA analysis_limit=0;");
}

} // namespace

TEST(AM_FolderQueries, PathConditionsAreLiterals) {
    EXPECT_EQ(buildPathCondition("\\", "p.path"), "p.path GLOB '\\*'");
    EXPECT_EQ(buildPathCondition("User\\Pads", "p.path"),
              "(p.path GLOB 'User\\Pads\\*' OR p.path = 'User\\Pads')");
    EXPECT_EQ(buildPathCondition("Bob's [Live]*?", "path"),
              "(path GLOB 'Bob''s [[]Live[]][*][?]\\*' OR path = 'Bob''s [Live]*?')");
    EXPECT_EQ(
        buildFolderListSql(true, "", std::nullopt, false),
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN main.tagMap m ON "
        "m.presetID = p.presetID  AND m.tagID < 10000;");
}

// A folder's listing, sorted by the preset comparator, is the order of the folder's listing on disk; the
// count agrees with it.
TEST(AM_FolderQueries, AFolderListsItsPresetsInTheOrderOfTheDisk) {
    SearchFixture fixture;
    for (const char* folder : {"Bank B/Sub", "Odd [x]*", "Bob's"}) {
        SCOPED_TRACE(folder);
        std::string dbFolder = std::string("User\\") + folder;
        std::replace(dbFolder.begin(), dbFolder.end(), '/', '\\');
        std::vector<std::string> onDisk;
        for (const auto& path : AM_FilesystemSupport::listDirectory(fixture.rig.presets / folder))
            onDisk.push_back(path.filename().string());
        std::vector<std::string> listed;
        for (const PresetEntry& entry : fixture.impl().presetRows().queryPresets(
                 buildFolderListSql(true, "", dbFolder, false), presetFileOrder))
            listed.push_back(entry.name + entry.extension);
        EXPECT_EQ(listed, onDisk);
        EXPECT_EQ(fixture.impl().presetRows().queryInt64(buildFolderCountSql(true, "", dbFolder)),
                  static_cast<std::int64_t>(onDisk.size()));
        // Without junk: the same less the junk-marked presets.
        const auto junk = fixture.rig.sqlite(
            "SELECT COUNT(*) FROM presets p JOIN tagMap m ON m.presetID = p.presetID "
            "AND m.tagID = 0 WHERE p.path = '" +
            std::string(folder == std::string("Bob's") ? "User\\Bob''s" : dbFolder) + "';");
        EXPECT_EQ(
            std::to_string(fixture.impl().presetRows().queryInt64(buildFolderCountSql(false, "", dbFolder))) +
                "\n",
            std::to_string(onDisk.size() - std::stoul(junk)) + "\n");
    }
    // An author folder: the caller's condition with its parameter.
    const auto smith = fixture.impl().presetRows().queryPresetsWithParams(
        buildFolderListSql(false, "p.author = ?1 OR 0", std::nullopt, true), {"smith"});
    EXPECT_EQ(
        std::to_string(smith.size()) + "\n",
        fixture.rig.sqlite("SELECT COUNT(*) FROM presets WHERE author='smith' AND presetID NOT IN (SELECT "
                           "presetID FROM tagMap WHERE tagID=0);"));
}

TEST(AM_FolderQueries, TagFoldersAndDuplicateNames) {
    SearchFixture fixture;
    const auto marked = fixture.idsOf(buildTagFolderListSql(1, std::nullopt, false, true));
    EXPECT_EQ(std::to_string(marked.size()) + "\n",
              fixture.rig.sqlite("SELECT COUNT(*) FROM tagMap WHERE tagID=1;"));
    EXPECT_GT(marked.size(), 10u);
    EXPECT_EQ(fixture.impl().presetRows().queryInt64(buildTagFolderCountSql(1, std::nullopt, false)),
              static_cast<std::int64_t>(marked.size()));
    EXPECT_LT(fixture.impl().presetRows().queryInt64(buildTagFolderCountSql(1, "User\\Bank A", false)),
              static_cast<std::int64_t>(marked.size()));

    fixture.rig.writePreset("Bank A/Lead.h2p", "Bank:\n'B'\n");
    fixture.rig.writePreset("Bank B/Lead.h2p", "Bank:\n'B'\n");
    fixture.rig.writePreset("Bank B/lead.h2p", "Bank:\n'B'\n");
    for (const char* file : {"Bank A/Lead.h2p", "Bank B/Lead.h2p", "Bank B/lead.h2p"})
        fixture.impl().presetRows().addPresetFile(fixture.rig.presets / file);
    const auto all = fixture.impl().presetRows().queryPresets(buildDuplicateNamesListSql(std::nullopt));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Lead");
    const auto inA = fixture.impl().presetRows().queryPresets(buildDuplicateNamesListSql("User\\Bank A"));
    ASSERT_EQ(inA.size(), 1u);
    EXPECT_EQ(inA[0].dbFolder, "User\\Bank A");
}

// The browser's sorted lists walk the name index (the first page needs no sort of every match) and the
// folder queries the path index, the tag filters the tag index; an older file gets these indexes and the
// presets' IDs' (which counts of many tagged presets read) at the next open.
TEST(AM_FolderQueries, ListsAndFoldersUseTheirIndexes) {
    SearchFixture fixture;
    const auto plan = [&](const std::string& sql) { return fixture.rig.sqlite("EXPLAIN QUERY PLAN " + sql); };
    AM_Presets::SearchQuery query;
    query.setUserInput("dub", {}, {}, fixture.catalogue());
    const std::string list = plan(query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false));
    EXPECT_NE(list.find("SCAN p USING INDEX inc"), std::string::npos) << list;
    EXPECT_EQ(list.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << list;
    // With the text index, the index alone counts (no visit to the rows) and the list still walks the names.
    query.textIndex = true;
    const std::string indexedCount =
        plan(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false));
    EXPECT_NE(indexedCount.find("SCAN p VIRTUAL TABLE"), std::string::npos) << indexedCount;
    EXPECT_EQ(indexedCount.find("SEARCH p USING"), std::string::npos) << indexedCount;
    const std::string indexedList =
        plan(query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false));
    EXPECT_NE(indexedList.find("SCAN p USING COVERING INDEX inc"), std::string::npos) << indexedList;
    EXPECT_NE(indexedList.find("presetText VIRTUAL TABLE"), std::string::npos) << indexedList;
    EXPECT_EQ(indexedList.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << indexedList;
    query.textIndex = false;
    query.setUserInput("#Warm", {}, {}, fixture.catalogue());
    const std::string tag = plan(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false));
    EXPECT_NE(tag.find("COVERING INDEX itp"), std::string::npos) << tag;
    const std::string folder = plan(buildFolderCountSql(false, "", "User\\Bank A"));
    EXPECT_NE(folder.find("INDEX ipa"), std::string::npos) << folder;

    fixture.database.reset();
    fixture.rig.sqlite("DROP INDEX ipa; DROP INDEX inc; DROP INDEX itp; DROP INDEX ipi;");
    auto reopened = fixture.rig.make();
    fixture.rig.open(*reopened, {.profile = false, .scanOnStartup = false, .slow = false});
    EXPECT_EQ(fixture.rig.sqlite(
                  "SELECT name FROM sqlite_master WHERE name IN ('ipa', 'inc', 'itp', 'ipi') ORDER BY 1;"),
              "inc\nipa\nipi\nitp\n");
}

// Measured, a search visits the fewest rows: a word rarer than its tag's presets is looked up in the text
// index and each match's tags tested; a short word commoner than the tag is counted by merging the tag's
// list with the word's looked-up IDs, visiting no row (a long one is tested on the tag's rows: see
// AM_SearchPlanTest).
TEST(AM_FolderQueries, MeasuredSearchesVisitTheFewestRows) {
    SearchFixture fixture;
    const auto plan = [&](const std::string& sql) { return fixture.rig.sqlite("EXPLAIN QUERY PLAN " + sql); };
    const auto countPlan = [&](const char* typed) {
        AM_Presets::SearchQuery query;
        query.setUserInput(typed, {}, {}, fixture.catalogue());
        query.textIndex = true;
        query.measure(fixture.impl().writeConnection(), fixture.catalogue(), std::nullopt, std::nullopt);
        return std::pair(query,
                         plan(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false)));
    };
    // "Drift" names a tenth of the presets, the group's tags half of them.
    const auto [rare, rarePlan] = countPlan("drift #Echo:any");
    ASSERT_EQ(rare.measured.indexedTermRows.size(), 1u);
    ASSERT_TRUE(rare.measured.narrowedRows);
    EXPECT_LT(rare.measured.indexedTermRows.begin()->second, *rare.measured.narrowedRows);
    EXPECT_NE(rarePlan.find("SCAN p VIRTUAL TABLE"), std::string::npos) << rarePlan;
    EXPECT_NE(rarePlan.find("COVERING INDEX itp (tagID=? AND presetID=?)"), std::string::npos) << rarePlan;
    // "smith" is the author of two presets in five, the tag on one in six.
    const auto [common, commonPlan] = countPlan("smith #Lo-Fi");
    ASSERT_EQ(common.measured.indexedTermRows.size(), 1u);
    ASSERT_TRUE(common.measured.narrowedRows);
    EXPECT_GE(common.measured.indexedTermRows.begin()->second, *common.measured.narrowedRows);
    EXPECT_NE(commonPlan.find("MERGE (INTERSECT)"), std::string::npos) << commonPlan;
    EXPECT_NE(commonPlan.find("SCAN main.presetText VIRTUAL TABLE"), std::string::npos) << commonPlan;
    EXPECT_NE(commonPlan.find("COVERING INDEX itp"), std::string::npos) << commonPlan;
    EXPECT_EQ(commonPlan.find(" p USING"), std::string::npos) << commonPlan;
}

// Words that meet in few presets drive the list by the text part's look-up, with a name pattern the name
// index could take a range of as well: the plan is the one a larger library gets, and lists what the
// unmeasured search lists.
TEST(AM_FolderQueries, ARareTextPartDrivesTheListAndTheCountWhateverItsNamePattern) {
    SearchFixture fixture;
    const auto plan = [&](const std::string& sql) { return fixture.rig.sqlite("EXPLAIN QUERY PLAN " + sql); };
    for (const char* typed : {"dark wobble", "name=Dark* dark wobble", "name=D* dark wobble #Echo:any"}) {
        SCOPED_TRACE(typed);
        AM_Presets::SearchQuery query;
        query.setUserInput(typed, {}, {}, fixture.catalogue());
        query.textIndex = true;
        const std::string unmeasured =
            query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
        query.measure(fixture.impl().writeConnection(), fixture.catalogue(), std::nullopt, std::nullopt);
        ASSERT_TRUE(query.measured.textPartRows);
        const std::string list = query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
        const std::string listPlan = plan(list);
        EXPECT_NE(listPlan.find("SEARCH p USING INTEGER PRIMARY KEY"), std::string::npos) << listPlan;
        EXPECT_EQ(listPlan.find("INDEX inc"), std::string::npos) << listPlan;
        const std::vector<std::int64_t> ids = fixture.idsOf(list);
        EXPECT_FALSE(ids.empty());
        EXPECT_EQ(ids, fixture.idsOf(unmeasured));
        // The count visits the same looked-up rows, each with its tags tested.
        const std::string count = query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
        EXPECT_NE(count.find("CROSS JOIN"), std::string::npos) << count;
        EXPECT_EQ(fixture.rig.sqlite(count), std::to_string(ids.size()) + "\n") << count;
    }
}

// A measure counts each word's rows by a few of its trigrams, wanted anywhere in the row: never fewer rows
// than the word's own query of the text index finds, for every form a term takes there (both
// normalisation forms, one field, a double quote inside, a run longer than the index is asked by, three
// letters), and never a query the index refuses, which would leave the search unmeasured.
TEST(AM_FolderQueries, AMeasureCountsNoFewerRowsThanEachWordFinds) {
    SearchFixture fixture;
    const AM_Sqlite::Connection& connection = fixture.impl().writeConnection();
    const char* const typed[] = {"smithson",
                                 "Cafe\xCC\x81 noir",
                                 "author:SMI",
                                 "colour:\"a \"\"b\"",
                                 "pad",
                                 "\"lead line\" OR wash",
                                 "desc:\"warm tape slap and a description longer than thirty-two letters\"",
                                 "ry",
                                 "author:da"};
    for (const char* text : typed) {
        SCOPED_TRACE(text);
        SearchQuery query;
        query.setUserInput(text, {}, {}, fixture.catalogue());
        query.textIndex = true;
        query.measure(connection, fixture.catalogue(), std::nullopt, std::nullopt);
        const std::vector<std::string> matches = textIndexQueries(tokenizeSearch(query.searchString));
        ASSERT_FALSE(matches.empty());
        ASSERT_EQ(query.measured.indexedTermRows.size(), matches.size());
        for (const std::string& match : matches) {
            // Two letters: the presets their select gives, each once.
            const std::int64_t found = AM_Sqlite::queryInt64(
                connection, isPairLookup(match)
                                ? "SELECT count(DISTINCT rowid) FROM (" + match + ");"
                                : "SELECT count(*) FROM main.presetText WHERE presetText MATCH '" +
                                      AM_Sqlite::quoteLiteral(match) + "';");
            EXPECT_GE(query.measured.indexedTermRows.at(match), found) << match;
        }
    }
}

// The count and the list of one key press measure once: a measure of the same search, scope and library
// generation is kept; any other search, scope or generation, or a caller without a generation, measures
// again.
TEST(AM_FolderQueries, AMeasureIsKeptOnlyForTheSameSearchScopeAndGeneration) {
    SearchFixture fixture;
    const AM_Sqlite::Connection& connection = fixture.impl().writeConnection();
    SearchQuery measured;
    measured.setUserInput("drift #Echo:any", {}, {}, fixture.catalogue());
    measured.textIndex = true;
    measured.measure(connection, fixture.catalogue(), std::nullopt, std::nullopt, 7);
    ASSERT_EQ(measured.measured.indexedTermRows.size(), 1u);
    const std::int64_t before = measured.measured.indexedTermRows.begin()->second;
    // Every preset holds the word now: only a new measure sees it.
    AM_Sqlite::execute(connection, "UPDATE main.presets SET desc = coalesce(desc, '') || ' drift';");

    struct Case {
        const char* what;
        const char* typed;
        std::optional<std::int64_t> extraTag;
        std::optional<std::string> folder;
        std::optional<std::int64_t> generation;
        bool measuresAgain;
    };
    const Case cases[] = {
        {"the same", "drift #Echo:any", std::nullopt, std::nullopt, 7, false},
        {"a later generation", "drift #Echo:any", std::nullopt, std::nullopt, 8, true},
        {"no generation", "drift #Echo:any", std::nullopt, std::nullopt, std::nullopt, true},
        {"another search", "drift #Warm", std::nullopt, std::nullopt, 7, true},
        {"a folder", "drift #Echo:any", std::nullopt, "User\\Bank A", 7, true},
        {"a folder's tag", "drift #Echo:any", 10005, std::nullopt, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchQuery query = measured;
        query.setUserInput(c.typed, {}, {}, fixture.catalogue());
        query.measure(connection, fixture.catalogue(), c.extraTag, c.folder, c.generation);
        ASSERT_EQ(query.measured.indexedTermRows.size(), 1u);
        EXPECT_EQ(query.measured.indexedTermRows.begin()->second != before, c.measuresAgain);
    }
}

// Measured, a list whose tags hold many presets walks the name index and tests each row's tags, where its
// first page comes early, instead of reading and sorting every tagged preset; it lists the same presets
// as the list built unmeasured, and the count agrees.
TEST(AM_FolderQueries, AListOfCommonTagsWalksTheNamesAndListsTheSamePresets) {
    SearchFixture fixture;
    const AM_Sqlite::Connection& connection = fixture.impl().writeConnection();
    SearchQuery warm;
    warm.setUserInput("#Warm", {}, {}, fixture.catalogue());
    ASSERT_EQ(warm.tagsIncluded.size(), 1u);
    const std::string warmTag = std::to_string(warm.tagsIncluded.front());
    // Enough Warm presets, some of them junk or marked, in a folder of their own.
    AM_Sqlite::execute(connection,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(kCommonTermRows) +
                           ") INSERT INTO main.presets(presetID, name, format, path, last, author, "
                           "desc, use, bank) SELECT 100000 + i, 'Bulk ' || i, 1, 'User\\Bulk', 0, "
                           "'smith', 'warm tape', '', 'Factory' FROM n;"
                           "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, " +
                           warmTag +
                           " FROM main.presets WHERE presetID > 100000;"
                           "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, presetID % 2 "
                           "FROM main.presets WHERE presetID > 100000 AND presetID % 7 = 0;");
    analyseAsAScan(connection);
    const auto plan = [&](const std::string& sql) { return fixture.rig.sqlite("EXPLAIN QUERY PLAN " + sql); };
    struct Case {
        const char* typed;
        bool textIndex;
        std::optional<std::string> folder;
        bool walks;
    };
    const Case cases[] = {
        {"#Warm", false, std::nullopt, true},
        {"#Warm", true, "User", true},
        {"tape #Warm", true, std::nullopt, true},
        // The group's presets are the fewest, and too few to walk for.
        {"smith #Warm #Echo:any", false, "User", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.textIndex ? " (text index)" : "") +
                     (c.folder ? " in User" : ""));
        SearchQuery query;
        query.setUserInput(c.typed, {}, {}, fixture.catalogue());
        query.textIndex = c.textIndex;
        const std::string unmeasured = query.buildListSql(fixture.catalogue(), std::nullopt, c.folder, false);
        query.measure(connection, fixture.catalogue(), std::nullopt, c.folder, 1);
        const std::string list = query.buildListSql(fixture.catalogue(), std::nullopt, c.folder, false);
        const std::vector<std::int64_t> ids = fixture.idsOf(list);
        EXPECT_GE(ids.size(), c.walks ? static_cast<std::size_t>(kCommonTermRows) * 6 / 7 : 1u);
        EXPECT_EQ(ids, fixture.idsOf(unmeasured));
        EXPECT_EQ(
            std::to_string(ids.size()) + "\n",
            fixture.rig.sqlite(query.buildCountSql(fixture.catalogue(), std::nullopt, c.folder, false)));
        const std::string walked = plan(list);
        EXPECT_EQ(walked.find("TEMP B-TREE FOR ORDER BY") == std::string::npos, c.walks) << walked;
    }
}

// Measured over a library of many presets, a list walks the name index only where its matches are many
// among the names: a word in a twentieth of the presets that begins the names sorting last is looked up
// and its matches sorted, where a walk would pass every other name first; a word in a tenth of them walks
// the name index alone, testing each name by the word's looked-up set (sorting its rows would cost more
// than the whole index); a word in every preset walks. Two tags each on a quarter of the presets, which
// meet on one in sixteen, are read from their tag rows; one of them alone walks, and with the word in a
// tenth. Each lists what the unmeasured search lists, and the count agrees.
TEST(AM_FolderQueries, AListWalksTheNamesOnlyWhereItsMatchesAreMany) {
    SearchFixture fixture;
    const AM_Sqlite::Connection& connection = fixture.impl().writeConnection();
    const auto tagID = [&](const char* path) {
        return std::to_string(fixture.catalogue().findTagsByPath(path, AM_Tags::compareIgnoringCase).front());
    };
    const std::string bulk = std::to_string(12 * kCommonTermRows);
    AM_Sqlite::execute(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + bulk +
            ") INSERT INTO main.presets(presetID, name, format, path, last, author, desc, use, "
            "bank) SELECT 100000 + i, CASE WHEN i % 20 = 0 THEN 'Zulu ' WHEN i % 10 = 1 THEN 'Yank ' ELSE "
            "'Bulk ' END || i, 1, "
            "'User\\Bulk', 0, 'jones', 'common words', '', 'Factory' FROM n;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, " +
            tagID("Warm") +
            " FROM main.presets WHERE presetID > 100000 AND presetID % 4 = 0;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, " +
            tagID("Wide") + " FROM main.presets WHERE presetID > 100000 AND presetID / 4 % 4 = 0;");
    analyseAsAScan(connection);
    const auto plan = [&](const std::string& sql) { return fixture.rig.sqlite("EXPLAIN QUERY PLAN " + sql); };
    const struct {
        const char* typed;
        bool walks;
    } cases[] = {{"zulu", false}, {"yank", true}, {"common", true}, {"#Warm #Wide", false}, {"#Warm", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SearchQuery query;
        query.setUserInput(c.typed, {}, {}, fixture.catalogue());
        query.textIndex = true;
        const std::string unmeasured =
            query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
        query.measure(connection, fixture.catalogue(), std::nullopt, std::nullopt, 1);
        const std::string list = query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
        const std::vector<std::int64_t> ids = fixture.idsOf(list);
        EXPECT_GE(ids.size(), static_cast<std::size_t>(kCommonTermRows) / 2);
        EXPECT_EQ(ids, fixture.idsOf(unmeasured));
        EXPECT_EQ(
            std::to_string(ids.size()) + "\n",
            fixture.rig.sqlite(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false)));
        const std::string read = plan(list);
        EXPECT_EQ(read.find("TEMP B-TREE FOR ORDER BY") == std::string::npos, c.walks) << read;
    }
    // The word in a tenth of the presets with a tag on a quarter of them walks as well, testing each name's
    // tag and the word's looked-up set.
    SearchQuery query;
    query.setUserInput("yank #Wide", {}, {}, fixture.catalogue());
    query.textIndex = true;
    const std::string unmeasured = query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
    query.measure(connection, fixture.catalogue(), std::nullopt, std::nullopt, 1);
    const std::string list = query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
    const std::vector<std::int64_t> ids = fixture.idsOf(list);
    EXPECT_GT(ids.size(), 100u);
    EXPECT_EQ(ids, fixture.idsOf(unmeasured));
    EXPECT_EQ(
        std::to_string(ids.size()) + "\n",
        fixture.rig.sqlite(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false)));
    EXPECT_EQ(plan(list).find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan(list);
}

// Measured, a count of tags alone whose presets are many merges the tag index's sorted lists with the
// presets' IDs instead of looking each tagged preset up: it counts the same presets as the count built
// unmeasured and as its list, through tag rows held twice, tag rows whose preset is gone, junk, excluded
// tags, marks, a folder's tag and junk included; a few tags, or a folder, keep the look-up.
TEST(AM_FolderQueries, ACountOfManyTaggedPresetsMergesTheTagListsAndCountsTheSamePresets) {
    SearchFixture fixture;
    const AM_Sqlite::Connection& connection = fixture.impl().writeConnection();
    const auto tagID = [&](const char* path) {
        return fixture.catalogue().findTagsByPath(path, AM_Tags::compareIgnoringCase).front();
    };
    const std::string warm = std::to_string(tagID("Warm"));
    const std::string wide = std::to_string(tagID("Wide"));
    const std::string vocals = std::to_string(tagID("Vocals"));
    const std::string slapback = std::to_string(tagID("Slapback"));
    const std::int64_t rows = kCommonTermRows * 4;
    // Bulk presets: Warm on all, Wide on every second, Vocals on every third, Slapback on every fifth
    // (twice on some), the marks on every seventh; and the same tags on presets that are gone.
    AM_Sqlite::execute(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
            ") INSERT INTO main.presets(presetID, name, format, path, last, author, desc, use, bank) SELECT "
            "100000 + i, 'Bulk ' || i, 1, 'User\\Bulk', 0, 'smith', 'warm tape', '', 'Factory' FROM n;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, " +
            warm +
            " FROM main.presets WHERE presetID > 100000;INSERT INTO main.tagMap(presetID, tagID) "
            "SELECT presetID, " +
            wide +
            " FROM main.presets WHERE presetID > 100000 AND presetID % 2 = 0;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, " +
            vocals +
            " FROM main.presets WHERE presetID > 100000 AND presetID % 3 = 0;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, " +
            slapback +
            " FROM main.presets WHERE presetID > 100000 AND presetID % 5 IN (0, 1) UNION ALL "
            "SELECT presetID, " +
            slapback +
            " FROM main.presets WHERE presetID > 100000 AND presetID % 10 = 0;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, presetID % 7 % 3 FROM "
            "main.presets WHERE presetID > 100000 AND presetID % 7 < 3;"
            "INSERT INTO main.tagMap(presetID, tagID) SELECT 900000 + presetID % 500, tagID FROM "
            "main.tagMap WHERE presetID > 100000 AND presetID % 4 = 0;");
    analyseAsAScan(connection);
    const auto plan = [&](const std::string& sql) { return fixture.rig.sqlite("EXPLAIN QUERY PLAN " + sql); };
    struct Case {
        const char* typed;
        std::vector<std::int64_t> included;
        std::vector<std::int64_t> excluded;
        std::optional<std::int64_t> extraTag;
        std::optional<std::string> folder;
        bool includeJunk;
        bool merges;
    };
    const Case cases[] = {
        {"#Warm", {}, {}, std::nullopt, std::nullopt, false, true},
        {"#Warm", {}, {}, std::nullopt, std::nullopt, true, true},
        {"#Echo:any", {}, {}, std::nullopt, std::nullopt, false, true},
        {"#Warm #Echo:any", {}, {tagID("Vocals")}, std::nullopt, std::nullopt, false, true},
        {"", {1, 2}, {}, std::nullopt, std::nullopt, false, true},
        {"#Wide", {}, {tagID("Vocals"), 1}, tagID("Warm"), std::nullopt, true, true},
        // Together the tags leave few presets, or the count is of a folder: each tagged preset looked up.
        {"#Wide #Vocals #Slapback", {}, {}, std::nullopt, std::nullopt, false, false},
        {"#Warm", {}, {}, std::nullopt, "User", false, false},
        // Marks and a group's tags: two unions, which a chain of operators cannot hold.
        {"#Echo:any", {1}, {}, std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " +" + joinIds(c.included, ",") + " -" +
                     joinIds(c.excluded, ",") + (c.extraTag ? " in a tag's folder" : "") +
                     (c.folder ? " in User" : "") + (c.includeJunk ? " with junk" : ""));
        SearchQuery query;
        query.setUserInput(c.typed, c.included, {}, fixture.catalogue());
        query.tagsExcluded = c.excluded;
        const std::string unmeasured =
            query.buildCountSql(fixture.catalogue(), c.extraTag, c.folder, c.includeJunk);
        query.measure(connection, fixture.catalogue(), c.extraTag, c.folder, 1);
        const std::string count =
            query.buildCountSql(fixture.catalogue(), c.extraTag, c.folder, c.includeJunk);
        const std::string listed = std::to_string(
            fixture.idsOf(query.buildListSql(fixture.catalogue(), c.extraTag, c.folder, c.includeJunk))
                .size());
        EXPECT_EQ(fixture.rig.sqlite(count), listed + "\n") << count;
        EXPECT_EQ(fixture.rig.sqlite(unmeasured), listed + "\n") << unmeasured;
        const std::string read = plan(count);
        // Merged, the presets' IDs are read in order alone, and nothing is gathered or sorted.
        EXPECT_EQ(read.find("SCAN main.presets USING COVERING INDEX ipi") != std::string::npos, c.merges)
            << read;
        if (c.merges) {
            EXPECT_EQ(read.find("TEMP B-TREE"), std::string::npos) << read;
        }
    }
    // A file without the index of the presets' IDs (until its next open) keeps the look-up.
    fixture.rig.sqlite("DROP INDEX ipi;");
    SearchQuery query;
    query.setUserInput("#Warm", {}, {}, fixture.catalogue());
    query.measure(connection, fixture.catalogue(), std::nullopt, std::nullopt, 2);
    const std::string count = query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
    EXPECT_EQ(count.find("ipi"), std::string::npos) << count;
    EXPECT_EQ(fixture.rig.sqlite(count),
              std::to_string(
                  fixture.idsOf(query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false))
                      .size()) +
                  "\n");
}
