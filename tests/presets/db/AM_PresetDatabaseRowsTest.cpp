/*
 * Tests the row-level work of a preset database: changing, finding, moving and deleting presets,
 * their tags and marks, whole folders, the recorded scan state, and what a second object notices.
 * Apart from the test of the folder condition, a test makes its own rig, opens a database over it,
 * calls the implementation object directly and reads the result back with rig.sqlite, so those
 * checks see the database file rather than the object's memory. Presets have to be written before
 * the opening scan, which gives them the IDs that idOf looks up afterwards. The dbcc column of
 * globals links the tests: changes raise it, and other objects notice a change by it.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/DatabaseStateRecorder.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::DatabaseState;

// Opens a database over the rig's presets and ticks it until it has told ready.
std::shared_ptr<AM_Presets::Database> openRowsDatabase(const PresetDatabaseRig& rig) {
    // The order counts: the scan has to be over before the hand-driven ticks, so that ready can be
    // broadcast and the rows are complete when a test reads them.
    auto database = rig.make();
    // True is the result expected for the first object on a rig; the tests that open a second one
    // beside it expect false.
    EXPECT_TRUE(rig.open(*database));
    EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
    // The limit of 100 ticks turns a database that does not become ready into a failed check below
    // instead of an endless loop.
    for (int tick = 0; tick < 100 && database->getImpl().getLastBroadcastState() != DatabaseState::ready;
         ++tick)
        database->getImpl().onTimer();
    EXPECT_EQ(database->getImpl().getLastBroadcastState(), DatabaseState::ready);
    return database;
}

// The shell's answer ends in a newline, at which stoll stops. A name with no row gives no number,
// so stoll throws and the test fails. The name goes into the statement as it is, so it must hold
// no quote, and it should be unique in the rig.
std::int64_t idOf(const PresetDatabaseRig& rig, const std::string& name) {
    return std::stoll(rig.sqlite("SELECT presetID FROM presets WHERE name='" + name + "';"));
}

// Returned with its trailing newline, which is why comparisons append "\n" to the expected number,
// while stoi and stoll simply stop there.
std::string dbcc(const PresetDatabaseRig& rig) {
    return rig.sqlite("SELECT dbcc FROM globals;");
}

// The tag numbers of the sub-groups of "Categories".
std::vector<std::int64_t> categoryTags(AM_Presets::Database& database) {
    const AM_Tags::Description& catalogue = database.getImpl().tagCatalogue();
    const AM_Tags::TagGroup* categories = catalogue.findGroupByName("Categories", AM_Tags::compareExactly);
    std::vector<std::int64_t> tags;
    // An empty list is enough here: the caller asserts a minimum size before it indexes the list.
    if (categories == nullptr) return tags;
    for (const AM_Tags::TagGroup* sub : catalogue.getSubGroups(*categories))
        for (const AM_Tags::Tag& tag : sub->tags)
            tags.push_back(tag.tagID);
    return tags;
}

// Walks one preset through its writable fields by number, then through a number that has no
// column, and last through a bank renamed by its value.
TEST(AM_PresetDatabaseRows, EveryFieldChangeIsInTheFileAndRaisesTheChangeCounter) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'Old'\n");
    auto database = openRowsDatabase(rig);
    const std::int64_t id = idOf(rig, "A");
    struct Row {
        int field;
        const char* column;
        const char* text;
    };
    // The name changes in the fourth row, so the queries select by presetID and not by name. The
    // bank comes last and leaves "New" for the rename at the end of the test.
    const Row rows[] = {{1, "author", "Ann"},
                        {2, "desc", "Soft pad"},
                        {3, "use", "Keys"},
                        {4, "name", "A2"},
                        {7, "bank", "New"}};
    // Read after the opening scan, so what the scan itself added to the counter does not disturb
    // the count.
    int counter = std::stoi(dbcc(rig));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.column);
        database->getImpl().presetRows().setPresetField(id, row.field, row.text);
        EXPECT_EQ(rig.sqlite(std::string("SELECT ") + row.column +
                             " FROM presets WHERE presetID=" + std::to_string(id) + ";"),
                  std::string(row.text) + "\n");
        // Exactly one step for each change: the expected value is raised here once per row, so a
        // change counted twice would fail as well as one not counted.
        EXPECT_EQ(dbcc(rig), std::to_string(++counter) + "\n");
        // Despite its name, getBank reads whichever column the field number selects, here author,
        // desc, use, name and bank in turn.
        EXPECT_EQ(database->getImpl().presetRows().getBank(row.field, id), row.text);
    }
    LogCapture log;
    // Field 5 maps to no column, so its name is empty: the message has two spaces after "field",
    // and the read below fails on "select  FROM" and gives empty text.
    database->getImpl().presetRows().setPresetField(id, 5, "x");
    EXPECT_TRUE(log.contains("could not change field  to 'x' for presetID"));
    EXPECT_EQ(dbcc(rig), std::to_string(counter) + "\n") << "a failed change is not counted";
    EXPECT_EQ(database->getImpl().presetRows().getBank(5, id), "");
    EXPECT_TRUE(log.contains("ERROR: Database::Impl::getBank() query 'select  FROM main.presets"));

    // The new name comes before the old one. The preset's bank is "New" from the last row of the
    // table above, so it matches and becomes "Newer".
    database->getImpl().presetRows().updateBankName(7, "Newer", "New");
    EXPECT_EQ(rig.sqlite("SELECT bank FROM presets;"), "Newer\n");
}

// Follows one preset through its life under a single ID; each stage starts from the name and
// folder that the stage before left.
TEST(AM_PresetDatabaseRows, PresetsAreFoundRenamedMovedReloadedAndDeleted) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/Lead.h2p", "Bank:\n'B'\n");
    // Gives the Keys folder a preset of its own, so the lookup of "Lead" there fails in a folder
    // that exists, and the list query later has two rows to sort.
    rig.writePreset("Keys/K.h2p", "Bank:\n'B'\n");
    auto database = openRowsDatabase(rig);
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    const std::int64_t id = idOf(rig, "Lead");
    EXPECT_EQ(impl.presetRows().findPresetID("Lead", AM_Presets::kH2p, "User\\Pads"), id);
    EXPECT_FALSE(impl.presetRows().findPresetID("LEAD", AM_Presets::kH2p, "User\\Pads"))
        << "names are compared exactly";
    EXPECT_FALSE(impl.presetRows().findPresetID("Lead", AM_Presets::kH2p, "User\\Keys"));
    EXPECT_EQ(impl.presetRows().getPresetID(rig.presets / "Pads" / "Lead.h2p"), id);
    EXPECT_EQ(impl.presetRows().getPresetIDsByName("Lead", ".h2p"), std::vector<std::int64_t>{id});
    // The rig's preset folder is "User" in the database, with backslashes between folders: Pads
    // becomes User\Pads and back. A path outside that folder has no database path and gives empty
    // text.
    EXPECT_EQ(impl.presetRows().toDatabasePath(rig.presets / "Pads"), "User\\Pads");
    EXPECT_EQ(impl.presetRows().toDatabasePath(rig.folder / "elsewhere"), "");
    EXPECT_EQ(impl.presetRows().toFileSystemPath("User\\Pads"), rig.presets / "Pads");

    const auto info = database->getImpl().presetRows().getPresetInfo(id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Lead");
    EXPECT_EQ(info->extension, ".h2p");
    EXPECT_EQ(info->dbFolder, "User\\Pads");
    EXPECT_EQ(info->favouriteMark, -1) << "no mark";
    EXPECT_FALSE(database->getImpl().presetRows().getPresetInfo(999));

    // Set before the rename, the move and the reload, so that the checks after them show the mark
    // surviving each step.
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 3);
    // These two calls change the row and leave the file where it was: the rename on disk further
    // down still finds Pads/Lead.h2p and would throw otherwise.
    database->getImpl().presetRows().renamePreset(id, "Lead 2");
    database->getImpl().presetRows().setPresetPath(id, "User\\Keys");
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets WHERE presetID=" + std::to_string(id) + ";"),
              "Lead 2|User\\Keys\n");
    EXPECT_EQ(database->getImpl().presetRows().getPresetInfo(id)->favouriteMark, 3);

    // Brings the file to the place the row already names, so the reload reads it from there.
    std::filesystem::rename(rig.presets / "Pads" / "Lead.h2p", rig.presets / "Keys" / "Lead 2.h2p");
    const auto [reloaded, done] =
        database->getImpl().presetRows().reloadPreset(id, rig.presets / "Keys" / "Lead 2.h2p");
    EXPECT_TRUE(done);
    EXPECT_EQ(reloaded, id);
    EXPECT_EQ(rig.sqlite("SELECT m.tagID FROM tagMap m WHERE presetID=" + std::to_string(id) + ";"), "3\n")
        << "a reload keeps the mark and the ID";

    // The left join keeps presets without a mark, and the limit of 10000 sits in the join and not
    // in WHERE, so catalogue tags drop out without dropping their preset. The comparison sorts the
    // result: "K" before "Lead 2". A preset with no joined tag reads as mark -1.
    const auto listed = database->getImpl().presetRows().queryPresetsWithParams(
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM presets p LEFT JOIN tagMap m ON "
        "m.presetID=p.presetID AND m.tagID < 10000 WHERE p.path=?1;",
        {"User\\Keys"}, [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "K");
    EXPECT_EQ(listed[0].favouriteMark, -1);
    EXPECT_EQ(listed[1].favouriteMark, 3);
    EXPECT_EQ(listed[1].fsFolder, rig.presets / "Keys");
    EXPECT_EQ(database->getImpl().presetRows().queryInt64WithParams(
                  "SELECT count(*) FROM presets WHERE path=?;", {"User\\Keys"}),
              2);

    // The tagMap rows have to go with the preset; its mark 3 is still there at this point, so the
    // second count would show a row left behind.
    EXPECT_TRUE(database->getImpl().presetRows().deletePreset(id, false));
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE presetID=" + std::to_string(id) +
                         "; SELECT count(*) FROM tagMap WHERE presetID=" + std::to_string(id) + ";"),
              "0\n0\n");
}

// Uses two kinds of number in tagMap: marks below 10000 and catalogue tags from kFirstCatalogueTag
// up. Work on one range must leave the other alone.
TEST(AM_PresetDatabaseRows, TagsAndMarksKeepTheirRangesAndAnEleventhCategoryTagIsRefused) {
    PresetDatabaseRig rig;
    rig.writePreset("A.h2p", "Bank:\n'B'\n");
    rig.writePreset("B.h2p", "Bank:\n'B'\n");
    auto database = openRowsDatabase(rig);
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    const std::int64_t id = idOf(rig, "A");
    const std::vector<std::int64_t> categories = categoryTags(*database);
    // The test indexes up to categories[10]; the assertion stops it before a shorter list is read
    // past its end.
    ASSERT_GT(categories.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(impl.presetRows().addTag(id, categories[static_cast<std::size_t>(i)])) << i;
    EXPECT_FALSE(impl.presetRows().addTag(id, categories[10])) << "an eleventh category tag";
    EXPECT_FALSE(impl.presetRows().addTag(id, -1));
    EXPECT_EQ(database->getImpl().presetRows().countTags(id), 10);
    // Frees one of the ten places, so the tag refused just above is now accepted: 10 - 1 + 1
    // leaves the count at 10.
    EXPECT_TRUE(impl.presetRows().removeTag(id, categories[0]));
    EXPECT_TRUE(impl.presetRows().addTag(id, categories[10]));
    EXPECT_TRUE(impl.presetRows().hasTag(id, categories[10]));
    EXPECT_FALSE(impl.presetRows().hasTag(id, categories[0]));

    // One mark per preset: set, replaced, copied, removed; the catalogue tags stay.
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 0);
    // Replaces mark 0 instead of adding a second one: the query below finds the single row 2.
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 2);
    EXPECT_EQ(
        rig.sqlite("SELECT tagID FROM tagMap WHERE presetID=" + std::to_string(id) + " AND tagID<10000;"),
        "2\n");
    const std::int64_t other = idOf(rig, "B");
    database->getImpl().favouriteMarks().copyMark(id, other);
    EXPECT_EQ(impl.favouriteMarks().markOf(other), 2);
    // A number outside the group is ignored and not taken as a removal: the earlier mark 2 stays.
    // Removal is asked for with -1, as below.
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 99);
    EXPECT_EQ(impl.favouriteMarks().markOf(id), 2) << "no mark beyond the favourites group";
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, -1);
    EXPECT_FALSE(impl.favouriteMarks().markOf(id));
    EXPECT_EQ(database->getImpl().presetRows().countTags(id), 10);
    // Clears the ten category tags of A. The one row left for B is its copied mark, which shows
    // that the range is applied to the given preset alone.
    EXPECT_TRUE(impl.presetRows().removeTagsInRange(id, AM_Presets::kFirstCatalogueTag, 99999));
    EXPECT_EQ(database->getImpl().presetRows().countTags(id), 0);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE presetID=" + std::to_string(other) + ";"), "1\n");
}

// The condition has two halves: GLOB with "\*" at its end takes what lies below the folder, and
// the equality takes the folder itself. For GLOB, each of [ ] * ? is put in brackets to stand for
// itself, so A[1] becomes A[[]1[]]. The equality needs no such brackets; a quote is doubled in
// both halves.
TEST(AM_PresetDatabaseRows, FolderConditionsMatchTheFolderLiterallyAndWhatIsBelowIt) {
    EXPECT_EQ(AM_Presets::buildOldPathCondition("path", "User\\A[1]"),
              "(path GLOB 'User\\A[[]1[]]\\*' OR path = 'User\\A[1]')");
    EXPECT_EQ(AM_Presets::buildOldPathCondition("path", "Bob's"),
              "(path GLOB 'Bob''s\\*' OR path = 'Bob''s')");
    EXPECT_EQ(AM_Presets::buildOldPathCondition("path", "A*?"), "(path GLOB 'A[*][?]\\*' OR path = 'A*?')");
}

TEST(AM_PresetDatabaseRows, RemovingAFolderDeletesOnlyItsOwnPresetsTagsAndCacheRows) {
    // Chosen to catch a name read as a pattern: A* would also match AB and A1, and A[1] would
    // match A1 instead of itself. Bob's and Bobs differ by the quote alone, and A*\Sub checks that
    // a subfolder goes with its parent.
    const char* folders[] = {"A*", "AB", "A*\\Sub", "A[1]", "A1", "Bob's", "Bobs"};
    for (const char* removed : {"A*", "A[1]", "Bob's"}) {
        SCOPED_TRACE(removed);
        // A fresh rig for each removed folder, so all seven folders are present each time.
        PresetDatabaseRig rig;
        for (const char* folder : folders) {
            std::string relative = folder;
            // The list holds database paths with backslashes; the files need them as real
            // subfolders.
            std::replace(relative.begin(), relative.end(), '\\', '/');
            rig.writePreset(std::filesystem::path(relative) / "P.h2p", "Bank:\n'B'\n");
        }
        auto database = openRowsDatabase(rig);
        // Gives each preset exactly one mark, so after the removal the number of tagMap rows must
        // again equal the number of presets.
        EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets;"), "");
        database->getImpl().presetRows().removeFolder(std::string("User\\") + removed);
        std::vector<std::string> kept;
        for (const char* folder : folders) {
            const std::string path(folder);
            // The expected result is worked out without patterns: the folder itself, or a path
            // that starts with it and a backslash. Removing A* takes A* and A*\Sub and leaves
            // five.
            const bool gone = path == removed || path.rfind(std::string(removed) + "\\", 0) == 0;
            if (!gone) kept.push_back("User\\" + path + "\n");
        }
        // The query orders by path, so the expected lines are sorted too. The newline at the end
        // sorts before a backslash, which keeps A* ahead of A*\Sub.
        std::sort(kept.begin(), kept.end());
        std::string expected;
        for (const std::string& line : kept)
            expected += line;
        EXPECT_EQ(rig.sqlite("SELECT path FROM presets ORDER BY path;"), expected);
        EXPECT_EQ(
            rig.sqlite("SELECT count(*) FROM tagMap WHERE presetID NOT IN (SELECT presetID FROM presets);"),
            "0\n")
            << "the marks of other folders stay, those of the folder go";
        EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap;"), rig.sqlite("SELECT count(*) FROM presets;"));
        const std::string quoted = std::string(removed) == "Bob's" ? "Bob''s" : removed;
        EXPECT_EQ(rig.sqlite("SELECT count(*) FROM dirCache WHERE dbPath='User\\" + quoted + "';"), "0\n");
        // Bobs is in none of the removals, so its cache row must outlast all three.
        EXPECT_EQ(rig.sqlite("SELECT count(*) FROM dirCache WHERE dbPath='User\\Bobs';"), "1\n");
    }
}

TEST(AM_PresetDatabaseRows, RenamingAFolderMovesItsSubtreeWithIdsTagsAndMarks) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'B'\n");
    rig.writePreset("Pads/Soft/B.h2p", "Bank:\n'B'\n");
    // Shares its first letters with Pads but is a folder of its own; a rename by bare prefix would
    // turn it into KeysOld.
    rig.writePreset("PadsOld/C.h2p", "Bank:\n'B'\n");
    auto database = openRowsDatabase(rig);
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 2 FROM presets;"), "");
    const std::string before = rig.sqlite("SELECT presetID, name FROM presets ORDER BY presetID;");
    const std::string counter = dbcc(rig);
    // The folder is moved on disk first, so the new paths exist when the rows and the cached
    // folder tree are changed to them.
    std::filesystem::rename(rig.presets / "Pads", rig.presets / "Keys");
    database->getImpl().presetRows().renameFolder("User\\Pads", "User\\Keys", true);
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets ORDER BY name;"),
              "A|User\\Keys\nB|User\\Keys\\Soft\nC|User\\PadsOld\n");
    EXPECT_EQ(rig.sqlite("SELECT presetID, name FROM presets ORDER BY presetID;"), before);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE tagID=2;"), "3\n");
    EXPECT_NE(dbcc(rig), counter);
    EXPECT_TRUE(database->getImpl().isCachedFolder(rig.presets / "Keys" / "Soft"));
    EXPECT_FALSE(database->getImpl().isCachedFolder(rig.presets / "Pads"));
}

// Values 0 and 3 let a scan start, 1 and 2 hold it back, and an unknown value reads as 0. The file
// changes of an installation record 2, and a stopped scan leaves 3.
TEST(AM_PresetDatabaseRows, TheScanStateColumnReadsOnlyItsFourValues) {
    PresetDatabaseRig rig;
    auto database = openRowsDatabase(rig);
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    struct Row {
        const char* stored;
        int read;
        bool canStart;
    };
    for (const Row row :
         {Row{"0", 0, true}, Row{"1", 1, false}, Row{"2", 2, false}, Row{"3", 3, true}, Row{"7", 0, true}}) {
        SCOPED_TRACE(row.stored);
        // Written past the object, so getScanState has to take the value from the file and not
        // from something it remembers.
        EXPECT_EQ(rig.sqlite(std::string("UPDATE globals SET scan=") + row.stored + ";"), "");
        EXPECT_EQ(impl.getScanState(), row.read);
        EXPECT_EQ(impl.canStartScan(), row.canStart);
    }
    EXPECT_EQ(rig.sqlite("UPDATE globals SET scan=1;"), "");
    EXPECT_FALSE(impl.startScan({})) << "another scan is recorded as running";
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "1\n");
    // A value outside 0 to 3 is not written: the 1 stored before is still there.
    impl.setScanState(9);
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "1\n");
    impl.setScanState(0);
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "0\n");
}

// The follower opens the same file while the holder has it, and its open returns false. It learns
// of changes by comparing the counter it last saw with the one in the file.
TEST(AM_PresetDatabaseRows, ASecondObjectSeesTheChangeOnItsNextTickAndReloadsItsFolderTrees) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'B'\n");
    auto holder = openRowsDatabase(rig);
    auto follower = rig.make();
    EXPECT_FALSE(rig.open(*follower));
    follower->getImpl().onTimer();
    EXPECT_FALSE(follower->getImpl().checkForExternalChange()) << "nothing changed since its open";

    std::filesystem::create_directories(rig.presets / "Keys");
    rig.writePreset("Keys/K.h2p", "Bank:\n'B'\n");
    const auto [id, added] = holder->getImpl().presetRows().addPresetFile(rig.presets / "Keys" / "K.h2p");
    ASSERT_TRUE(added);
    // Has to come before the follower's check, which reloads the folder trees: Keys is a new
    // folder that they must then contain.
    holder->getImpl().recreateFolderCache();
    EXPECT_TRUE(follower->getImpl().checkForExternalChange());
    EXPECT_TRUE(follower->getImpl().isCachedFolder(rig.presets / "Keys")) << "its trees were reloaded";
    // The check above took over the new counter, so one change is told once.
    EXPECT_FALSE(follower->getImpl().checkForExternalChange());

    holder->getImpl().presetRows().setPresetField(id, 1, "Ann");
    follower->getImpl().onTimer();
    EXPECT_EQ(follower->getImpl().getCachedChangeCounter(), std::stoll(dbcc(rig)))
        << "the tick follows the counter";
}

// Parent and child talk through two files: "opened" tells the parent that the child has its
// database open, and "seen" brings back the counter the child read.
TEST(AM_PresetDatabaseRows, AnObjectInAnotherProcessSeesAChangeThroughTheCounter) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'B'\n");
    auto holder = openRowsDatabase(rig);
    const auto opened = rig.folder / "opened";
    const auto seen = rig.folder / "seen";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int result = 1;
        try {
            // The child makes its own object after the fork and leaves the holder alone, since an
            // SQLite connection must not be carried across a fork.
            auto follower = rig.make();
            // If the open returns true, the child writes no file and exits with 1, and the
            // parent's wait for "opened" fails.
            if (!rig.open(*follower)) {
                std::ofstream(opened) << "opened";
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (std::chrono::steady_clock::now() < until) {
                    if (follower->getImpl().checkForExternalChange()) {
                        std::ofstream(seen) << follower->getImpl().getCachedChangeCounter();
                        result = 0;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        } catch (...) {
        }
        ::_exit(result);
    }
    // The rename must come after the child's open. Done earlier, the child would start with the
    // raised counter and wait for a change that had already happened.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(opened));
    holder->getImpl().presetRows().renamePreset(idOf(rig, "A"), "A2");
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(seen);
    std::string counter;
    in >> counter;
    EXPECT_EQ(counter + "\n", dbcc(rig));
}

TEST(AM_PresetDatabaseRows, TheFileChangesOfAnInstallationKeepIdsAndMarksAndReportProgress) {
    PresetDatabaseRig rig;
    rig.writePreset("Set/A.h2p", "Bank:\n'Old'\n");
    rig.writePreset("Set/Gone.h2p", "Bank:\n'B'\n");
    auto database = openRowsDatabase(rig);
    const std::int64_t id = idOf(rig, "A");
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 4);
    // Rewrites the file on disk only; the row still has the bank 'Old' until applyFileChanges
    // reads the file again.
    rig.writePreset("Set/A.h2p", "Bank:\n'New'\n");
    rig.writePreset("Set/N.h2p", "Bank:\n'B'\n");
    std::vector<std::pair<int, int>> steps;
    // Records scan state 2 for the time of the changes, in which canStartScan answers no;
    // endExternalChange sets it back to 0.
    database->getImpl().beginExternalChange();
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "2\n");
    // Three paths are given, one of them with no file, so last is 2, the index of the third. Two
    // steps arrive, numbered 0 and 1: a path that gives no step leaves no gap in the numbers.
    database->getImpl().applyFileChanges({rig.presets / "Set" / "A.h2p", rig.presets / "Set" / "Missing.h2p"},
                                         {rig.presets / "Set" / "N.h2p"},
                                         [&](int last, int index) { steps.emplace_back(last, index); });
    database->getImpl().endExternalChange();
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "0\n");
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
    EXPECT_EQ(rig.sqlite("SELECT presetID, bank FROM presets WHERE name='A';"),
              std::to_string(id) + "|New\n");
    EXPECT_EQ(rig.sqlite("SELECT tagID FROM tagMap WHERE presetID=" + std::to_string(id) + ";"), "4\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE name='N' AND path='User\\Set';"), "1\n");
}

// An installation larger than one of its transactions, with a file that is no preset among its files:
// that file alone is left out, every other one is written, the progress counts them all in order,
// and the change counter rises once.
TEST(AM_PresetDatabaseRows, AnInstallationLeavesOutAFileItCannotIndexAndWritesTheRest) {
    PresetDatabaseRig rig;
    rig.writePreset("Mine/M.h2p", "Bank:\n'B'\n");
    auto database = openRowsDatabase(rig);
    constexpr int kAdded = 600;
    std::vector<std::filesystem::path> added;
    for (int i = 0; i < kAdded; ++i) {
        added.push_back(rig.writePreset("Set/S" + std::to_string(i) + ".h2p", "Bank:\n'B'\n"));
        // Puts the text file in the middle, at index 301 after S0 to S300, so presets follow it as
        // well as precede it. Its content is written after the loop.
        if (i == kAdded / 2) added.push_back(rig.presets / "Set" / "ReadMe.txt");
    }
    std::ofstream(rig.presets / "Set" / "ReadMe.txt") << "not a preset\n";
    // Read once the files are written but before they are applied, so the difference at the end
    // belongs to applyFileChanges alone.
    const std::int64_t counterBefore = std::stoll(dbcc(rig));
    std::vector<int> indexes;
    database->getImpl().applyFileChanges({}, added, [&](int last, int index) {
        // The 600 presets and the text file make 601 paths, so the last index is 600, which equals
        // kAdded.
        EXPECT_EQ(last, kAdded);
        indexes.push_back(index);
    });
    std::vector<int> expected(kAdded + 1);
    for (int i = 0; i <= kAdded; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(indexes, expected);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE path='User\\Set';"),
              std::to_string(kAdded) + "\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE name='ReadMe';"), "0\n");
    EXPECT_EQ(std::stoll(dbcc(rig)), counterBefore + 1);
}

} // namespace
