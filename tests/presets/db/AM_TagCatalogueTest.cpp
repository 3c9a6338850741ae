/*
 * Checks how a tags database, attached as tagsDB, loads into AM_Tags::Description and what the
 * description then answers about names, paths, tag lists and NKS mappings. Data runs from a tag
 * list through createTagsDatabase into a file, then by ATTACH and load into memory. One test
 * writes the tables by hand instead, to get a database that lacks a column. The IDs the builder
 * gives are ten thousand times the group's number plus the tag's position in it, counted from 0.
 */
#include "presets/db/AM_TagCatalogue.h"

#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_TagsDatabase.h"
#include "presets/db/NKS_Mapping.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using AM_Tags::compareExactly;
using AM_Tags::compareIgnoringCase;
using IDs = std::vector<std::int64_t>;

// Groups are numbered as they appear, sub-groups included: Favourites 0, Categories 1, Bass 2,
// Echo 3, Features 4, Character 5. A sub-group's own tag takes position 0, so Bass is 20000 and
// Synth 20001, while in Features Mono is 40000 and Stereo 40002. A group inserted here shifts the
// IDs of those after it, which the tests spell out.
constexpr const char* kTagList = "Favourites: 3\n"
                                 "Categories:\n'Bass:Synth, Sub,\nEcho/Delay:Tape, Slap'\n"
                                 "Features:\n'Mono, Poly, Stereo/Wide'\n"
                                 "Character:\n'Warm, Dark'\n";

// A tags database built from `tagList` (and `mapping`), attached as "tagsDB" to a fresh connection, with
// `extraSql` run on it before the catalogue loads.
struct Catalogue {
    TempFolder folder{"catalogue"};
    AM_Sqlite::Connection connection;
    AM_Tags::Description description;

    explicit Catalogue(const std::string& tagList = kTagList, const std::string& mapping = "",
                       const std::string& extraSql = "") {
        const auto database = folder / "Test_Presets.tagsdb";
        // Has to be on disk before createTagsDatabase runs, because the NKS tables are filled
        // during the build. Without a mapping the path passed below names no file, and the build
        // still succeeds.
        if (!mapping.empty()) folder.write("Test.nksmap", mapping);
        AM_Tags::createTagsDatabase(database, folder.write("Test_Presets.tags", tagList),
                                    folder / "Test.nksmap");
        connection = AM_Sqlite::openDatabase(":memory:");
        // extraSql follows ATTACH in the same script so that it can name tagsDB, and comes before
        // load so that its rows are read.
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + database.string() + "' AS tagsDB;" + extraSql);
        description.load(connection);
    }
};

TEST(AM_TagCatalogue, GroupsAndTagsLoadWithTheirRangesAndAlternativeNames) {
    Catalogue catalogue(
        "Favourites: 3\nCategories:\n'Echo/Delay:Tape, Slap'\nFeatures:\n'Stereo/Wide/Broad'\n", "",
        "INSERT INTO tagsDB.tags VALUES(20005, 'Dub', 2, NULL);");
    const auto& d = catalogue.description;
    ASSERT_EQ(d.groups.size(), 4u);
    const AM_Tags::TagGroup& echo = *d.groups[2];
    EXPECT_EQ(echo.name, "Echo");
    EXPECT_EQ(echo.parentID, 1);
    EXPECT_EQ(echo.altNames, std::vector<std::string>{"Delay"});
    // The range spans the lowest and highest ID present: Echo 20000, Tape 20001, Slap 20002 and
    // the inserted Dub 20005. It can have gaps, so 20003 lies inside it and still yields an empty
    // name.
    EXPECT_EQ(echo.lowTagID, 20000);
    EXPECT_EQ(echo.highTagID, 20005);
    EXPECT_EQ(d.getTagName(20005, 0), "Dub");
    EXPECT_EQ(d.getTagName(20003, 0), "");
    EXPECT_EQ(d.getTagName(99999, 0), "");
    EXPECT_EQ(d.groups[3]->tags[0].altNames, (std::vector<std::string>{"Wide", "Broad"}));
    EXPECT_EQ(d.findGroupForTag(20001), &echo);
    EXPECT_EQ(d.findTopGroupForTag(20001), nullptr) << "Categories itself holds no tags";
    EXPECT_EQ(d.findGroupForTag(2)->name, "Favourites");
    // For Categories the children are sub-groups, for Echo they are tags, its own included.
    EXPECT_EQ(d.countChildren(*d.groups[1]), 1u);
    EXPECT_EQ(d.countChildren(echo), 4u);
    EXPECT_TRUE(d.displaysGroups);
    EXPECT_TRUE(d.nksKindIsEffect);
    EXPECT_EQ(d.groups[3]->displayName, "Application");
}

TEST(AM_TagCatalogue, TagNamesInEachMode) {
    Catalogue catalogue;
    const auto& d = catalogue.description;
    struct Case {
        std::int64_t tagID;
        int mode;
        const char* name;
    };
    // Mode 0 gives the bare name. Mode 1 puts the sub-group in front, except for the sub-group's
    // own tag, so 20000 is Bass and not Bass:Bass. Mode 2 gives the alternative name and falls
    // back to the name, as for Mono.
    const Case cases[] = {
        {20001, 1, "Bass:Synth"}, {20000, 1, "Bass"}, {20001, 0, "Synth"}, {40002, 2, "Wide"},
        {40002, 1, "Stereo"},     {40000, 2, "Mono"}, {1, 2, "1"},         {0, 1, "Junk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.getTagName(c.tagID, c.mode), c.name) << c.tagID << " mode " << c.mode;
    EXPECT_EQ(d.joinTagNames({20001, 30001, 50000}), "Bass:Synth, Echo:Tape, Warm");
}

TEST(AM_TagCatalogue, PathsNameTagsByGroupAndCategory) {
    Catalogue catalogue;
    const auto& d = catalogue.description;
    struct Case {
        const char* path;
        AM_Tags::Compare compare;
        IDs tags;
    };
    // A path of three parts has to start with Category or Cat; another first part, or a fourth
    // part, finds nothing. A single part is matched across groups and against alternative names,
    // which is how wide finds Stereo once case is ignored.
    const Case cases[] = {
        {"Echo:Tape", compareExactly, {30001}},
        {"Category:Echo:Tape", compareExactly, {30001}},
        {"Cat:Echo:Tape", compareExactly, {30001}},
        {"Other:Echo:Tape", compareExactly, {}},
        {"Category:Echo:Tape:x", compareExactly, {}},
        {"Tape", compareExactly, {30001}},
        {"wide", compareIgnoringCase, {40002}},
        {"wide", compareExactly, {}},
        {"Bass", compareExactly, {20000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.findTagsByPath(c.path, c.compare), c.tags) << c.path;
}

TEST(AM_TagCatalogue, TagListsAreParsedPerGroupSortedAndWithoutRepeats) {
    Catalogue catalogue;
    const auto& d = catalogue.description;
    const auto& categories = *d.findGroupByName("Categories", compareExactly);
    const auto& features = *d.findGroupByName("Features", compareExactly);
    // Delay:Slap resolves through Echo's alternative name to 30002, and a bare Bass means the
    // sub-group's own tag. Unknown groups and tags drop out without spoiling the rest, and the
    // result is in ID order, not text order.
    EXPECT_EQ(
        d.parseTagList("Echo:Tape, Bass:Synth, Echo:Tape, Delay:Slap, Bass, Nope:x, Echo:Nope", categories),
        (IDs{20000, 20001, 30001, 30002}));
    EXPECT_EQ(d.parseTagList(" Wide , Mono,Mono, Nope", features), (IDs{40000, 40002}));
    EXPECT_EQ(d.parseTagList("", features), IDs{});
}

TEST(AM_TagCatalogue, TheTagsOfAGroupAreListedAsTheHeaderPrintsThem) {
    Catalogue catalogue;
    const auto& d = catalogue.description;
    AM_Presets::PresetMeta meta;
    // Tags are keyed by the group that holds them, so those of Categories sit under its sub-groups
    // 2 and 3. No tag has the ID 29999; it keeps its place in the listing as -1.
    meta.tags[2] = {20001, 29999};
    meta.tags[3] = {30000};
    meta.tags[4] = {40002};
    const auto categories = d.getTagsOfGroup(*d.findGroupByName("Categories", compareExactly), meta);
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0].name, "Bass:Synth");
    EXPECT_EQ(categories[1].tagID, -1);
    // A sub-group's own tag gets the prefix here, unlike in mode 1 of getTagName.
    EXPECT_EQ(categories[2].name, "Echo:Echo");
    const auto features = d.getTagsOfGroup(*d.findGroupByName("Features", compareExactly), meta);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].name, "Stereo");
}

TEST(AM_TagCatalogue, AnOutOfDateTagsDatabaseLoadsWithDefaultsAndALogLine) {
    TempFolder folder("catalogue");
    auto connection = AM_Sqlite::openDatabase(":memory:");
    // SQLite creates the attached file when the first table is written. The tag Lost points at
    // group 9, which has no row.
    AM_Sqlite::execute(connection,
                       "ATTACH DATABASE '" + (folder / "old.tagsdb").string() +
                           "' AS tagsDB;"
                           "CREATE TABLE tagsDB.tagGlobals(version INT, displaysGroups INT, NKSKind INT);"
                           "INSERT INTO tagsDB.tagGlobals VALUES(1, 0, 1);"
                           "CREATE TABLE tagsDB.tagGroups(tagGroupID, name, mode, parentID, alt);"
                           "CREATE TABLE tagsDB.tags(tagID, name, tagGroupID, alt);"
                           "INSERT INTO tagsDB.tagGroups VALUES(0, 'Favourites', 2, NULL, NULL);"
                           "INSERT INTO tagsDB.tags VALUES(0, 'Junk', 0, NULL), (5, 'Lost', 9, NULL);");
    LogCapture log;
    AM_Tags::Description d;
    d.load(connection);
    EXPECT_TRUE(log.contains("ERROR: .tagsdb file is out of date. The NKSVersion field is missing."));
    EXPECT_FALSE(d.nksVersionIs15);
    EXPECT_FALSE(d.displaysGroups);
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0]->tags.size(), 1u) << "a tag of an unknown group is skipped";
    EXPECT_EQ(d.mapping, nullptr) << "one group builds no NKS mapping";
}

TEST(AM_TagCatalogue, TheNksMappingResolvesAlternativeNamesAndChoosesMonoOrPolyTypes) {
    // Lines may use alternative names: Delay as a category means Echo, and Wide means Stereo. The
    // Mono and Poly lines map the same tag to different types, and the features passed to mapTypes
    // choose between them. Nowhere is no group of the catalogue, which must not keep the other
    // lines from loading.
    Catalogue catalogue(kTagList, "FX\nNKSVersion=1.5\n"
                                  "Category, \"Delay\", \"Slap\", \"Delay\", \"Tape\"\n"
                                  "MonoCategory, \"Bass\", \"Synth\", \"Delay\", \"Analog\"\n"
                                  "PolyCategory, \"Bass\", \"Synth\", \"Delay\", \"Digital\"\n"
                                  "Category, \"Nowhere\", \"Synth\", \"Delay\", \"Digital\"\n"
                                  "Application, \"Wide\", \"Mixbus\"\n"
                                  "Character, \"Warm\", \"Synth\"\n"
                                  "CategoryMode, \"Echo\", \"Tape\", \"Vocal\"\n"
                                  "Type, \"Delay\", \"\"\nMode, \"Pads\"\n");
    const auto& d = catalogue.description;
    ASSERT_NE(d.mapping, nullptr);
    const NKS_Mapping& m = *d.mapping;
    EXPECT_EQ(m.mapTypes({"Echo", "Slap"}, {}, {}, d), (NKS_TypeList{{"Delay", "Tape"}}));
    EXPECT_EQ(m.mapTypes({"Delay", "Slap"}, {}, {}, d), (NKS_TypeList{{"Delay", "Tape"}}));
    EXPECT_EQ(m.mapTypes({"Bass", "Synth"}, {"Mono"}, {}, d), (NKS_TypeList{{"Delay", "Analog"}}));
    EXPECT_EQ(m.mapTypes({"Bass", "Synth"}, {"Poly"}, {}, d), (NKS_TypeList{{"Delay", "Digital"}}));
    EXPECT_EQ(m.mapTypes({"Bass", "Nope"}, {}, {}, d), NKS_TypeList{});
    EXPECT_EQ(m.mapFeatureModes("Stereo", {}, {}, d), NKS_ModeList{"Mixbus"});
    EXPECT_EQ(m.mapFeatureModes("Wide", {}, {}, d), NKS_ModeList{"Mixbus"});
    EXPECT_EQ(m.mapCharacterModes("Warm", {}, {}, d), NKS_ModeList{"Synth"});
    EXPECT_EQ(m.mapCategoryModes({"Echo", "Tape"}, {}, {}, d), NKS_ModeList{"Vocal"});
    EXPECT_EQ(m.getPredefinedTypes(), (NKS_TypeList{{"Delay", ""}}));
    EXPECT_EQ(m.getPredefinedModes(), NKS_ModeList{"Pads"});
}

} // namespace
