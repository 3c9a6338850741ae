/*
 * Carries favourite marks through a JSON file and back: marks planted as tagMap rows are exported,
 * judged by a Python interpreter, and imported into a second library holding the same files. The
 * tests that need a library write its presets first, then open it and wait for the scan, because
 * the marks are inserted by selecting from the rows that scan leaves. Marks are set and compared
 * by SQL through the rig, apart from the reader and writer being tested. Files that must be
 * refused, and names that give no mark, are covered by text written in place.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_FavouritesFile.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::DatabaseState;

// Uses EXPECT, as the ASSERT macros return without a value and so do not compile in a function
// that returns one. A failed open or scan is recorded and the test goes on.
std::shared_ptr<AM_Presets::Database> openReady(const PresetDatabaseRig& rig) {
    auto database = rig.make();
    EXPECT_TRUE(rig.open(*database));
    EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
    return database;
}

// Runs the command through the shell with its error output joined to the rest, so that a Python
// traceback appears in the failed comparison. The exit status is not returned: callers judge by
// the text alone.
std::string run(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[4096];
    // A read of 0 bytes, at the end or on an error, ends the loop. The buffer has no terminator,
    // so the length goes along.
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    ::pclose(pipe);
    return output;
}

// Reads the bytes untranslated. A file that cannot be opened gives an empty string, so callers
// check for that first.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The presets of "Pads" and "Keys" of a library, A and B marked 1, C marked 3, D junk, E unmarked.
void writeLibrary(const PresetDatabaseRig& rig) {
    // The names differ across the folders because the tests' SQL picks presets by name alone.
    for (const char* relative : {"Pads/A.h2p", "Pads/B.h2p", "Keys/C.h2p", "Keys/D.h2p", "Keys/E.h2p"})
        rig.writePreset(relative, "Bank:\n'B'\n");
}

// One line for each mark, as "A|1", so a preset left with two marks would show twice. Tags
// numbered 10000 and up are not marks and stay out.
std::string marks(const PresetDatabaseRig& rig) {
    return rig.sqlite("SELECT p.name, m.tagID FROM presets p JOIN tagMap m USING (presetID) WHERE m.tagID < "
                      "10000 ORDER BY p.name;");
}

TEST(AM_FavouritesFile, AnExportIsIndentedJsonWithForwardSlashesAndAnImportRestoresTheMarks) {
    PresetDatabaseRig rig;
    writeLibrary(rig);
    auto database = openReady(rig);
    // Covers the shapes an export can take: two presets on mark 1, one on 3, none on 2, and one on
    // 0, which is junk and must be left out when no mark is named.
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets WHERE name IN ('A','B');"
                         "INSERT INTO tagMap SELECT presetID, 3 FROM presets WHERE name='C';"
                         "INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE name='D';"),
              "");
    const auto file = rig.folder / "marks.ziv-fav";
    ASSERT_TRUE(database->getImpl().favouriteMarks().writeFile(file, "zivo", "Wendelgram", "Wendelgram",
                                                               std::nullopt));
    const std::string text = readText(file);
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n    \"file_type\": \"favourites\",\n"), std::string::npos) << text;
    // "ok" is printed only if json.tool accepts the file; otherwise its message is what gets
    // compared.
    EXPECT_EQ(run("python3 -m json.tool " + shellQuoted(file.string()) + " > /dev/null && echo ok"), "ok\n");
    const std::string check = "import json,sys\n"
                              "d=json.load(open(sys.argv[1]))\n"
                              "print(sorted(d.keys()))\n"
                              "f=d['tag-category-fav']\n"
                              "print(len(f), sorted(x['name'] for x in f['Favourite 1']), f['Favourite 3'])\n"
                              "print('Junk' in f, f['Favourite 2'])\n";
    // C is stored under "User\Keys" and must come out as "User/Keys". The two names on mark 1 are
    // sorted by the script, so their order in the file does not matter.
    EXPECT_EQ(run("python3 -c " + shellQuoted(check) + " " + shellQuoted(file.string())),
              "['file_type', 'main_product', 'manufacturer', 'sub_product', 'tag-category-fav']\n"
              "9 ['A', 'B'] [{'db_path': 'User/Keys', 'extension': '.h2p', 'name': 'C'}]\n"
              "False []\n")
        << "marks 1 to 9, each an array even when empty; junk only when asked for";

    // A second database with no marks yet. The file names presets by folder, name and extension,
    // not by ID, which is what lets the marks land here.
    PresetDatabaseRig fresh;
    writeLibrary(fresh);
    auto other = openReady(fresh);
    const AM_Presets::FavouritesReadResult result = other->getImpl().favouriteMarks().readFile(
        file, "zivo", "Wendelgram", "Wendelgram", std::nullopt, std::nullopt);
    // The message is evaluated only when the check fails, so an empty optional is not
    // dereferenced.
    EXPECT_FALSE(result.error) << *result.error;
    // Marks whose arrays are empty are listed as found too.
    EXPECT_EQ(result.marksFound, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.notFound, 0);
    EXPECT_EQ(marks(fresh), "A|1\nB|1\nC|3\n");
    const auto again = other->getImpl().favouriteMarks().readFile(file, "zivo", "Wendelgram", "Wendelgram",
                                                                  std::nullopt, std::nullopt);
    // The same file again finds A, B and C already marked as it says.
    EXPECT_EQ(again.unchanged, 3);

    // With a target mark, everything the file lists lands on that one mark.
    const auto target =
        other->getImpl().favouriteMarks().readFile(file, "zivo", "Wendelgram", "Wendelgram", std::nullopt, 5);
    // The new mark replaces the old one: each preset still has a single row.
    EXPECT_EQ(target.changed, 3);
    EXPECT_EQ(marks(fresh), "A|5\nB|5\nC|5\n");

    // Naming mark 0 writes junk and leaves out 1 to 9, over the earlier file.
    ASSERT_TRUE(database->getImpl().favouriteMarks().writeFile(file, "zivo", "Wendelgram", "Wendelgram", 0));
    const AM_Presets::FavouritesFileInfo info = AM_Presets::getFavouriteMarksOfFile(file);
    EXPECT_FALSE(info.error);
    EXPECT_EQ(info.marks, std::vector<std::int32_t>{0});
    EXPECT_EQ(info.subProduct, "Wendelgram");
}

TEST(AM_FavouritesFile, AFileOfAnotherProductOrMalformedChangesNothingAndSaysWhy) {
    PresetDatabaseRig rig;
    writeLibrary(rig);
    auto database = openReady(rig);
    // A starts on mark 2 while the files below would give it 1, so any entry applied before the
    // refusal shows up as a changed row.
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 2 FROM presets WHERE name='A';"), "");
    const auto file = rig.folder / "in.ziv-fav";
    const std::string entryA = R"({"db_path": "User/Pads", "name": "A", "extension": ".h2p"})";
    struct Row {
        const char* what;
        std::string text;
        const char* error;
    };
    // Left open on purpose: each text that uses it adds the sub product and the marks, then closes
    // the object.
    const std::string head =
        R"({"file_type":"favourites","manufacturer":"zivo","main_product":"Wendelgram",)";
    // In the row with the broken second entry the first one is valid, so the whole list has to be
    // read before any mark is written.
    const Row rows[] = {
        {"other sub product",
         head + R"("sub_product":"Other","tag-category-fav":{"Favourite 1":[)" + entryA + "]}}",
         "sub product is Other, but expected Wendelgram."},
        {"other maker", R"({"manufacturer":"x","main_product":"Wendelgram","sub_product":"Wendelgram"})",
         "manufacturer is x, but expected zivo."},
        {"second entry broken",
         head + R"("sub_product":"Wendelgram","tag-category-fav":{"Favourite 1":[)" + entryA +
             R"(, {"name": 3}]}})",
         "Error reading favourites file"},
        {"not JSON", "{\"manufacturer\": ", "Error reading favourites file"},
        {"not an object", "[1,2]", "Error reading favourites file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << row.text;
        const auto result = database->getImpl().favouriteMarks().readFile(
            file, "zivo", "Wendelgram", "Wendelgram", std::nullopt, std::nullopt);
        // Guards the dereference on the next line.
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find(row.error), std::string::npos) << *result.error;
        EXPECT_EQ(marks(rig), "A|2\n");
    }
    const auto missing = database->getImpl().favouriteMarks().readFile(
        rig.folder / "none.ziv-fav", "zivo", "Wendelgram", "Wendelgram", std::nullopt, std::nullopt);
    EXPECT_TRUE(missing.error);

    // A preset the file names that is not in the library is reported; the others are applied.
    LogCapture log;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << head << R"("sub_product":"Wendelgram","tag-category-fav":{"Junk":[)"
        << R"({"db_path": "User/Pads", "name": "Nope", "extension": ".h2p"},)"
        << R"({"db_path": "User/Keys", "name": "e", "extension": ".h2p"}]}})";
    const auto partly = database->getImpl().favouriteMarks().readFile(
        file, "zivo", "Wendelgram", "Wendelgram", std::nullopt, std::nullopt);
    // A preset that is not found is counted and logged but is no error of the file. A, which the
    // file does not mention, keeps its mark.
    EXPECT_FALSE(partly.error);
    EXPECT_EQ(partly.notFound, 1);
    EXPECT_TRUE(log.contains("Error: file 'User/Pads/Nope.h2p' not found. Can not apply Junk."));
    EXPECT_EQ(marks(rig), "A|2\nE|0\n") << "found without regard to case";
}

TEST(AM_FavouritesFile, MemberNamesGiveTheirMarkNumbers) {
    const auto info = AM_Presets::getFavouriteMarksOfText(
        R"({"manufacturer":"m","main_product":"p","sub_product":"s","tag-category-fav":)"
        R"({"Junk":[],"Favourite 1":[],"Favourite 99":[],"Favourite 100":[],"Favourites":[],"Favourite x":[]}})");
    // Sorted, "Favourite 1" comes before "Favourite 100", then "Favourite 99", "Favourite x",
    // "Favourites" and "Junk". A number past 99, or a name without one, gives -1.
    EXPECT_FALSE(info.error);
    // In the object's order: the keys sorted by bytes.
    EXPECT_EQ(info.marks, (std::vector<std::int32_t>{1, -1, 99, -1, -1, 0}));
    EXPECT_TRUE(AM_Presets::getFavouriteMarksOfText("nope").error);
}

TEST(AM_FavouritesFile, RemovingMarksLeavesJunkUnlessItIsNamed) {
    PresetDatabaseRig rig;
    writeLibrary(rig);
    auto database = openReady(rig);
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets WHERE name='A';"
                         "INSERT INTO tagMap SELECT presetID, 3 FROM presets WHERE name='C';"
                         "INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE name='D';"),
              "");
    database->getImpl().favouriteMarks().removeMarks(std::vector<int>{3});
    EXPECT_EQ(marks(rig), "A|1\nD|0\n");
    // Without a list the favourites go and junk stays; only the explicit 0 below removes it.
    database->getImpl().favouriteMarks().removeMarks(std::nullopt);
    EXPECT_EQ(marks(rig), "D|0\n");
    database->getImpl().favouriteMarks().removeMarks(std::vector<int>{0});
    EXPECT_EQ(marks(rig), "");
}

} // namespace
