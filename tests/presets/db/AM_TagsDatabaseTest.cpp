/*
 * Checks createTagsDatabase, which turns a tag list and an optional NKS mapping file into an
 * SQLite file of numbered groups, tags and mapping tables. The tests write both inputs into a
 * temporary folder, run the build, and compare its result value, its log lines and dumps of the
 * tables with literal text. They also pin when a build happens at all: the age of the tag list
 * against that of the database decides it, so tests that build twice set the file times
 * themselves. A failed build has to leave the folder as it was.
 */
#include "presets/db/AM_TagsDatabase.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/SqliteShell.h"
#include "support/TempFolder.h"

namespace {

using AM_Tags::TagsDatabaseBuild;

const std::filesystem::path kProductData =
    std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / ".." / ".." / "data" / "Wendelgram.data" / "Data";

// NULL is printed as a dash so that a missing parent or alternative name can be told from an empty
// text, and the order by ID keeps the dump stable.
const char* kGroups =
    "SELECT tagGroupID, name, mode, ifnull(parentID, '-'), ifnull(alt, '-') FROM tagGroups ORDER BY 1;";
const char* kTags = "SELECT tagID, name, tagGroupID, ifnull(alt, '-') FROM tags ORDER BY 1;";

// Holds one temporary folder with a tag list, its database and a mapping path. A test that wants a
// mapping writes Test.nksmap into the folder before run; otherwise the path names no file and the
// mapping tables get no rows from it.
struct Build {
    TempFolder folder{"tags"};
    std::filesystem::path database = folder / "Test_Presets.tagsdb";
    std::filesystem::path mapping = folder / "Test.nksmap";

    TagsDatabaseBuild run(const std::string& tagList, const std::string& name = "Test_Presets.tags") {
        // Appending db to the list's name gives the database name: Test_Presets.tags becomes
        // Test_Presets.tagsdb. The member is updated too, so that later dumps open the file this
        // run built.
        database = folder / (name + "db");
        return AM_Tags::createTagsDatabase(database, folder.write(name, tagList), mapping);
    }
};

TEST(AM_TagsDatabase, TheProductsTagListBuildsItsNumberedGroupsTagsAndNksTables) {
    TempFolder folder("tags");
    const auto tagList = folder / "Wendelgram_Presets.tags";
    std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags", tagList);
    std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
    const auto database = folder / "Wendelgram_Presets.tagsdb";
    // Has to exist before the build, since the mapping is parsed and logged during it.
    LogCapture log;
    ASSERT_EQ(AM_Tags::createTagsDatabase(database, tagList, folder / "Wendelgram.nksmap"),
              TagsDatabaseBuild::fromTagList);
    EXPECT_TRUE(
        log.contains("nksmap file '" + (folder / "Wendelgram.nksmap").string() + "' parsed with 0 errors."))
        << log.text();

    EXPECT_EQ(
        sqliteDump(database, "SELECT version, product, displaysGroups, NKSKind, NKSVersion FROM tagGlobals;"),
        "1|Wendelgram|1|1|1\n");
    // Sub-groups take the numbers right after their parent: Categories is 1, its four sub-groups
    // are 2 to 5, and Features therefore starts at 6. The fourth column links them back to 1.
    EXPECT_EQ(sqliteDump(database, kGroups), "0|Favourites|0|-|-\n"
                                             "1|Categories|0|-|-\n"
                                             "2|Echo|0|1|-\n"
                                             "3|Space|0|1|-\n"
                                             "4|Rhythm|0|1|-\n"
                                             "5|Modulation|0|1|-\n"
                                             "6|Features|0|-|-\n"
                                             "7|Character|1|-|-\n");
    // AND binds tighter than OR, so the filter picks three slices: marks 0 to 2, Echo's first
    // three tags, and Character from its fifth tag, 70004, onward.
    EXPECT_EQ(sqliteDump(database,
                         "SELECT tagID, name, ifnull(alt, '-') FROM tags WHERE tagGroupID IN (0, 2, 7) "
                         "AND (tagID < 3 OR tagID > 9 AND tagID < 20003 OR tagID >= 70004) ORDER BY 1;"),
              "0|Junk|-\n1|Favourite 1|1\n2|Favourite 2|2\n"
              "20000|Echo|-\n20001|Tape Echo|Tape\n20002|Slapback|Slap\n"
              "70004|Saturated|Dirty\n70005|Lo-Fi|Lofi\n70006|Wide|-\n70007|Subtle|-\n70008|Extreme|-\n");
    // Ten marks are the IDs 0 to 9, with Junk in the first place, so the last one is Favourite 9.
    EXPECT_EQ(sqliteDump(database, "SELECT COUNT(*) FROM tags WHERE tagGroupID = 0;"), "10\n");
    // The alt column may hold a slash itself; a tag with several alternative names keeps them in
    // this one text.
    EXPECT_EQ(sqliteDump(database, "SELECT name, alt FROM tags WHERE tagID = 50002;"),
              "Wow & Flutter|Wow/Flutter\n");
    // Ordering by rowid shows the rows as they were inserted. The row Echo, Echo is the mapping of
    // the sub-group's own tag, and its empty subtype means the type Delay alone.
    EXPECT_EQ(sqliteDump(database, "SELECT maptype, category, subcategory, type, subtype FROM NKSTypes "
                                   "WHERE subcategory IN ('Echo', 'Tape Echo', 'Shimmer') ORDER BY rowid;"),
              "0|Echo|Echo|Delay|\n0|Echo|Tape Echo|Delay|Tape\n0|Space|Shimmer|Pitch|Pitch Shift\n");
    EXPECT_EQ(sqliteDump(database, "SELECT COUNT(*) FROM NKSTypes;"), "19\n");
    EXPECT_EQ(sqliteDump(database, "SELECT * FROM NKSFeatureApplicationModes WHERE feature = 'Mix Bus';"),
              "Mix Bus|Mixbus\n");
    EXPECT_EQ(sqliteDump(database, "SELECT * FROM NKSPreDefinedTypes;"), "Delay|\n");
    EXPECT_EQ(sqliteDump(database, "SELECT * FROM NKSCharacterModes;"), "Extreme|Special FX\n");
}

TEST(AM_TagsDatabase, FavouriteMarksAndSubGroupsAreNumberedFromTheirGroup) {
    Build build;
    ASSERT_EQ(build.run("Favourites: 10\nCategories:\n'Echo:Tape, Slap,\nSpace:Wash'\n"),
              TagsDatabaseBuild::fromTagList);
    EXPECT_EQ(sqliteDump(build.database, kGroups),
              "0|Favourites|0|-|-\n1|Categories|0|-|-\n2|Echo|0|1|-\n3|Space|0|1|-\n");
    // Echo is group 2, so its own tag is 20000 and its members follow at 20001 and 20002. The line
    // break in the list after Slap has no effect on the numbering.
    EXPECT_EQ(sqliteDump(build.database, "SELECT tagID, name FROM tags WHERE tagID >= 9 ORDER BY 1;"),
              "9|Favourite 9\n20000|Echo\n20001|Tape\n20002|Slap\n30000|Space\n30001|Wash\n");

    struct Case {
        const char* count;
        const char* marks;
    };
    // The number of marks is kept between 2 and 98: asking for 0 or 1 gives the IDs 0 and 1,
    // asking for 200 gives 0 to 97.
    for (const Case c : {Case{"1", "2|0|1\n"}, Case{"200", "98|0|97\n"}, Case{"0", "2|0|1\n"}}) {
        // A fresh folder for each count, because a second run in the same one could find a
        // database that is not older than its list and leave it unchanged.
        Build again;
        again.run(std::string("Favourites: ") + c.count + "\n");
        EXPECT_EQ(sqliteDump(again.database, "SELECT COUNT(*), MIN(tagID), MAX(tagID) FROM tags;"), c.marks)
            << c.count;
    }
}

TEST(AM_TagsDatabase, HiddenCategoriesGiveTheirSubGroupsNoTagOfTheirOwn) {
    Build build;
    build.run("CategoriesHidden:\n'Echo:Tape, Slap'\n");
    EXPECT_EQ(sqliteDump(build.database, "SELECT displaysGroups FROM tagGlobals;"), "0\n");
    // Without a Favourites line, CategoriesHidden is group 0 and Echo group 1. Echo gets no tag,
    // so Tape moves up to position 0 and has 10000, the number Echo's own tag would otherwise
    // take.
    EXPECT_EQ(sqliteDump(build.database, kTags), "10000|Tape|1|-\n10001|Slap|1|-\n");
}

TEST(AM_TagsDatabase, AProductNameWithAQuoteBuildsItsDatabase) {
    Build build;
    // The product name comes from the file name, and its quote would end an SQL string literal
    // early if it were inserted as it stands.
    ASSERT_EQ(build.run("Features:\n'Vocals'\n", "Bob's_Presets.tags"), TagsDatabaseBuild::fromTagList);
    EXPECT_EQ(sqliteDump(build.database, "SELECT product FROM tagGlobals;"), "Bob's\n");
    EXPECT_EQ(sqliteDump(build.database, kTags), "0|Vocals|0|-\n");
    // The product is the file name without folder and extension, cut before _Presets where that is
    // present.
    EXPECT_EQ(AM_Tags::productTextOfTagList("dir/Short.tags"), "Short");
    EXPECT_EQ(AM_Tags::productTextOfTagList("dir/Wendelgram_Presets.tags"), "Wendelgram");
}

TEST(AM_TagsDatabase, AFaultyTagListThrowsAndLeavesNoFileThatLooksNewer) {
    struct Case {
        const char* tagList;
        const char* message;
    };
    const Case cases[] = {
        {"Features:\n'Warm, Warm'\n", "tag already registered: Warm"},
        {"Features:\n'Warm'\nFeatures:\n'Dark'\n", "tag list has tag-category with same name: Features"},
        {"Categories:\n'Echo:Tape, Echo:Slap, Space:Wash, Echo:Dub'\n",
         "tag list has sub-category with same name Echo of categoryCategories"},
    };
    for (const auto& c : cases) {
        Build build;
        try {
            build.run(c.tagList);
            // Without this a build that throws nothing would pass unnoticed.
            ADD_FAILURE() << c.tagList;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Just the tag list may remain. A half-built database would carry a later time than the
        // list, and the next call would take it for up to date and keep it.
        EXPECT_EQ(build.folder.listing(), std::vector<std::string>{"Test_Presets.tags"}) << c.tagList;
    }
}

TEST(AM_TagsDatabase, TheDatabaseIsRebuiltOnlyWhenTheTagListIsNewer) {
    Build build;
    ASSERT_EQ(build.run("Features:\n'Warm'\n"), TagsDatabaseBuild::fromTagList);
    const auto tagList = build.folder / "Test_Presets.tags";
    const auto built = std::filesystem::last_write_time(build.database);

    build.folder.write("Test_Presets.tags", "Features:\n'Dark'\n");
    // Times are set by hand because files written in quick succession may get equal stamps. The
    // list is now ten seconds older than the database, so its new content must not be picked up.
    std::filesystem::last_write_time(tagList, built - std::chrono::seconds(10));
    // The mapping is newer than the database, yet a new mapping alone causes no rebuild. Its Type
    // line shows up further down, once the tag list is newer too.
    build.folder.write("Test.nksmap", "FX\nNKSVersion=1.5\nType, \"Delay\", \"\"\n");
    EXPECT_EQ(AM_Tags::createTagsDatabase(build.database, tagList, build.mapping),
              TagsDatabaseBuild::unchanged);
    EXPECT_EQ(sqliteDump(build.database, "SELECT name FROM tags;"), "Warm\n");

    std::filesystem::last_write_time(tagList, built + std::chrono::seconds(10));
    EXPECT_EQ(AM_Tags::createTagsDatabase(build.database, tagList, build.mapping),
              TagsDatabaseBuild::fromTagList);
    EXPECT_EQ(sqliteDump(build.database, "SELECT name FROM tags;"), "Dark\n");
    EXPECT_EQ(sqliteDump(build.database, "SELECT * FROM NKSPreDefinedTypes;"), "Delay|\n");

    // An older database whose rebuild fails stays as it was.
    build.folder.write("Test_Presets.tags", "Features:\n'Dark, Dark'\n");
    // Measured from the database's present time, not from built, which belongs to the first build.
    // The list has to be newer here, or the call would return unchanged and not reach the repeated
    // tag.
    std::filesystem::last_write_time(tagList, std::filesystem::last_write_time(build.database) +
                                                  std::chrono::seconds(10));
    EXPECT_THROW(AM_Tags::createTagsDatabase(build.database, tagList, build.mapping), std::runtime_error);
    EXPECT_EQ(sqliteDump(build.database, "SELECT name FROM tags;"), "Dark\n");
    // The listing proves that the failed rebuild left no extra file beside the old database.
    EXPECT_EQ(build.folder.listing(),
              (std::vector<std::string>{"Test.nksmap", "Test_Presets.tags", "Test_Presets.tagsdb"}));
}

TEST(AM_TagsDatabase, WithoutATagListTheDatabaseHoldsTwoFavouriteMarks) {
    TempFolder folder("tags");
    const auto database = folder / "None_Presets.tagsdb";
    EXPECT_EQ(AM_Tags::createTagsDatabase(database, folder / "None_Presets.tags", folder / "None.nksmap"),
              TagsDatabaseBuild::withoutTagList);
    // Mode 2 marks this built-in group; a Favourites group read from a tag list has mode 0.
    EXPECT_EQ(sqliteDump(database, kGroups), "0|Favourites|2|-|-\n");
    EXPECT_EQ(sqliteDump(database, kTags), "0|Junk|0|-\n1|Favourite 1|0|1\n");
    // With no list there is nothing newer than the database, so the second call keeps it.
    EXPECT_EQ(AM_Tags::createTagsDatabase(database, folder / "None_Presets.tags", folder / "None.nksmap"),
              TagsDatabaseBuild::unchanged);
}

TEST(AM_TagsDatabase, MappingLinesWithAnErrorAreLoggedWithTheirLineNumberAndSkipped) {
    Build build;
    // CR LF line ends: every CR and every LF ends a line.
    build.folder.write("Test.nksmap", "Category, \"Echo\", \"Tape\", \"Delay\", \"Tape\"\r\n"     // 1
                                      "FX\r\n"                                                    // 3
                                      "NKSVersion=1.0\r\n"                                        // 5
                                      "category, \"Echo\", \"Tape\", \"Delay\"\r\n"               // 7
                                      "Category, \"Echo\", \"Tape\"\r\n"                          // 9
                                      "Category, \"Echo\", \"Tape\", \"Delay\", \"Cassette\"\r\n" // 11
                                      "Feature, \"Vocals\", \"Vocal\"\r\n"                        // 13
                                      "Application, \"Vocals\", \"Singer\"\r\n"                   // 15
                                      "Mode, \"Vocal\"\r\n"                                       // 17
                                      "// a comment\r\n"
                                      "Type, , \"Tape\"\r\n" // 21
                                      "Type, \"Reverb\", \"Plates\"\r\n");
    LogCapture log;
    build.run("Categories:\n'Echo:Tape'\n");
    const char* expected[] = {
        "ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.",
        "ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.",
        "NKSMapping: FX",
        "NKSMapping: NKS Version 1.0",
        "ERROR(line 7): keyword category not recognized.",
        "ERROR(line 9): keyword Category expects 4 arguments.",
        "ERROR(11): 'Delay':'Cassette' is not a correct NKS type! (mapped from 'Echo':'Tape')",
        "ERROR(line 13): used keyword Feature in an effect! use 'Application' instead.",
        "ERROR(line 15): 'Singer' is not a correct NKS mode! (mapped from feature:'Vocals')",
        "ERROR(line 21): keyword Type has an argument without quotes.",
        "with 8 errors.",
    };
    for (const char* line : expected)
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();
    EXPECT_EQ(
        sqliteDump(build.database, "SELECT maptype, category, subcategory, type, subtype FROM NKSTypes;"),
        "0|Echo|Tape|Delay|Tape\n");
    EXPECT_EQ(sqliteDump(build.database, "SELECT * FROM NKSPreDefinedModes;"), "Vocal\n");
    EXPECT_EQ(sqliteDump(build.database, "SELECT * FROM NKSPreDefinedTypes;"), "Reverb|Plates\n");
    // An effect is kind 1 and an instrument 0; version 1.0 is stored as 0 and 1.5 as 1.
    EXPECT_EQ(sqliteDump(build.database, "SELECT NKSKind, NKSVersion FROM tagGlobals;"), "1|0\n");
}

TEST(AM_TagsDatabase, ApplicationLinesBelongToEffectsAndFeatureLinesToInstruments) {
    Build build;
    build.folder.write("Test.nksmap", "Synth\nNKSVersion=1.5\nApplication, \"Vocals\", \"Vocal\"\n"
                                      "Feature, \"Mono\", \"Monophonic\"\nCharacter, \"Warm\", \"Analog\"\n"
                                      "CategoryMode, \"Lead\", \"Soft\", \"Lead\"\n");
    LogCapture log;
    build.run("Features:\n'Mono'\n");
    EXPECT_TRUE(log.contains("ERROR(line 3): used keyword Application in an effect! use 'Feature' instead."));
    EXPECT_TRUE(log.contains("parsed with 1 errors."));
    // Feature lines of an instrument and Application lines of an effect share this table; the kind
    // decides which keyword may fill it.
    EXPECT_EQ(sqliteDump(build.database, "SELECT * FROM NKSFeatureApplicationModes;"), "Mono|Monophonic\n");
    EXPECT_EQ(sqliteDump(build.database, "SELECT * FROM NKSCharacterModes;"), "Warm|Analog\n");
    // Lead and Soft are not in the tag list, and the row is stored all the same: the build does
    // not match mapping names against the list.
    EXPECT_EQ(sqliteDump(build.database, "SELECT * FROM NKSCategoryModes;"), "Lead|Soft|Lead\n");
    EXPECT_EQ(sqliteDump(build.database, "SELECT NKSKind, NKSVersion FROM tagGlobals;"), "0|1\n");
}

} // namespace
