// The search folders of a started library: what a stored search shows and finds (against the sqlite3
// tool's queries over the same file) in the display scope, saving a recent search, renaming and deleting
// saved ones, clearing the history, a failing query, and the step past the end of a search result.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/PresetSearchFolder.h"
#include "support/LogCapture.h"
#include "support/SqliteShell.h"

namespace {

namespace fs = std::filesystem;

// "Local" holds Pads (Warm Pad with the tag Warm, Soft Pad) and Bass (Deep with Warm, Sub); "User" holds
// Pad Lead.
struct SearchFolderLibrary {
    // The files are written before the list is created, so the first scan finds all five. The
    // result of the wait is only stored, because a fatal assertion can't be used in a constructor;
    // each test asserts `ready` before anything else.
    SearchFolderLibrary() {
        write("Presets/Wendelgram/Pads/Warm Pad.h2p", "Character:\n'Warm'\n");
        write("Presets/Wendelgram/Pads/Soft Pad.h2p", "");
        write("Presets/Wendelgram/Bass/Deep.h2p", "Character:\n'Warm'\n");
        write("Presets/Wendelgram/Bass/Sub.h2p", "");
        write("UserPresets/Wendelgram/Pad Lead.h2p", "");
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
    }
    // `meta` is placed between the opening and closing marks of the meta block, so it has to be
    // empty or end with a line end. "Character:\n'Warm'\n" gives the preset the tag Warm.
    void write(const std::string& relative, const std::string& meta) const {
        fs::create_directories(rig.placed(relative).parent_path());
        std::ofstream(rig.placed(relative), std::ios::binary) << "/*@Meta\n"
                                                              << meta << "*/\n#AM=Wendelgram\n";
    }
    AM_Presets::DatabaseImpl& impl() const { return list->getDatabase()->getImpl(); }
    // Null when there is no such folder, for checks that must handle absence; folder() throws
    // instead.
    PresetFolder* find(const std::string& path) const {
        return list->getRootFolder()->findFolderByPath(path, false);
    }
    PresetFolder& folder(const std::string& path) const {
        PresetFolder* found = find(path);
        if (found == nullptr) throw std::runtime_error("no folder " + path);
        return *found;
    }
    // A recent search as the browser starts one; the folder that shows it.
    PresetSearchItemFolder& addRecent(const std::string& typed) {
        // The search goes straight into the database's history, and its folder, named by the ID,
        // must be in the tree at once, without a tick. The returned reference lasts only until the
        // folders of the history are rebuilt, so a test that adds several keeps the last one.
        const AM_Presets::SearchItemPtr item = impl().searchHistory()->addItem(typed, {}, {});
        if (item == nullptr) throw std::runtime_error("search not stored");
        return dynamic_cast<PresetSearchItemFolder&>(folder("\\Search History\\" + std::to_string(item->ID)));
    }
    // The same for a saved search, whose folder is also named by the ID and not by `name`.
    PresetSearchItemFolder& addSaved(const std::string& typed, const std::string& name) {
        const AM_Presets::SearchItemPtr item = impl().savedSearches()->addItem(typed, {}, {}, name);
        if (item == nullptr) throw std::runtime_error("search not stored");
        return dynamic_cast<PresetSearchItemFolder&>(folder("\\Saved Searches\\" + std::to_string(item->ID)));
    }
    // Works on the database file the running list is using, so a statement that changes the schema
    // or the rows also affects the list.
    std::string sqlite(const std::string& sql) const { return sqliteDump(rig.databaseFile(), sql); }
    // Reads the data of a message as C text, so `wanted` must be a kind that carries text, as the
    // two used here do with the short name of the list.
    std::vector<std::string> messages(int32_t wanted) const {
        std::vector<std::string> seen;
        for (const auto& message : rig.messages)
            if (message.message == wanted) seen.push_back(static_cast<const char*>(message.data));
        return seen;
    }

    // Declared before `list`, so the owner outlives the list that was created with it.
    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

// Rows in the form the queries build with path || '|' || name, such as "\Local\Pads|Warm Pad".
// They are sorted because the order of the result is not what these tests check.
std::vector<std::string> searchFolderRows(const std::vector<PresetListItem>& items) {
    std::vector<std::string> rows;
    for (const PresetListItem& item : items)
        rows.push_back(item.getEntry()->dbFolder + "|" + item.getEntry()->name);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Sorted in the same way as searchFolderRows, so the queries need no ORDER BY.
std::vector<std::string> searchFolderLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The same search is checked in three ways: its count in the title, the presets its folder returns
// and the presets the list shows. Of the five presets "pad" finds three from the root and two in
// "\Local", since "Pad Lead" belongs to "\User".
TEST(PresetSearchFolder, ASearchShowsWhatItFindsInTheDisplayScope) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    const struct {
        const char* typed;
        // The title without its count; an empty input is shown as "all presets".
        const char* shown;
        const char* scope;
        // SQLite's LIKE ignores case for ASCII letters, so '%pad%' also matches "Pad Lead".
        const char* condition; // the tool's own test of a preset row "p"
    } cases[] = {
        {"", "all presets", "\\", "1"},
        {"", "all presets", "\\Local\\Pads", "(p.path = '\\Local\\Pads' OR p.path LIKE '\\Local\\Pads\\%')"},
        {"pad", "pad", "\\", "p.name LIKE '%pad%'"},
        {"pad", "pad", "\\Local", "p.name LIKE '%pad%' AND p.path LIKE '\\Local%'"},
        {"#Warm", "#Warm", "\\",
         "p.presetID IN (SELECT m.presetID FROM tagMap m JOIN tagsDB.tags t ON t.tagID = "
         "m.tagID WHERE t.name = 'Warm')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + c.scope);
        PresetFolder* scope =
            std::string(c.scope) == "\\" ? library.list->getRootFolder() : library.find(c.scope);
        ASSERT_NE(scope, nullptr);
        // Makes this folder the scope of the search, and is done before the search is started, as
        // in the browser.
        library.list->selectFolder(scope);
        PresetSearchItemFolder& folder = library.addRecent(c.typed);
        // The tag names are in a database of their own, which the query has to attach under the
        // name the conditions use.
        const std::string attach =
            "ATTACH '" + (library.rig.data / "Data/Wendelgram_Presets.tagsdb").string() + "' AS tagsDB; ";
        const std::vector<std::string> expected = searchFolderLines(library.sqlite(
            attach + "SELECT p.path || '|' || p.name FROM presets p WHERE " + c.condition + ";"));
        // Two empty results would agree without proving anything.
        ASSERT_FALSE(expected.empty());
        // Until updateCount() has run, the title has a star in place of the number: "pad (*)"
        // becomes "pad (3)".
        EXPECT_EQ(folder.getDisplayName(), std::string(c.shown) + " (*)");
        folder.updateCount();
        EXPECT_EQ(folder.getDisplayName(),
                  std::string(c.shown) + " (" + std::to_string(expected.size()) + ")");
        EXPECT_EQ(searchFolderRows(folder.getPresets()), expected);
        library.list->showFolder(&folder, true);
        EXPECT_EQ(searchFolderRows(library.list->getPresets()), expected) << "shown";
    }
}

// presetSearchScope turns a display path into a folder or a tag, or into neither for the root and
// for an empty path. The query is then counted with that scope and compared with the tool's count:
// 5, 5, 2 and 2 presets.
TEST(PresetSearchFolder, ATagFolderAsDisplayFolderRestrictsTheSearchToItsTag) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetFolder& root = *library.list->getRootFolder();
    const AM_Tags::Description& catalogue = library.impl().tagCatalogue();
    // at(0) throws if the catalogue lacks the tag, so the ID used below is a real one.
    const int64_t warm = catalogue.findTagsByPath("Character:Warm", AM_Tags::compareExactly).at(0);
    const struct {
        const char* display;
        std::optional<std::string> folder;
        std::optional<int64_t> tag;
        const char* condition;
    } cases[] = {
        {"\\", std::nullopt, std::nullopt, "1"},
        {"", std::nullopt, std::nullopt, "1"},
        {"\\Local\\Bass", "\\Local\\Bass", std::nullopt, "p.path = '\\Local\\Bass'"},
        {"\\Tags\\Character\\Warm", std::nullopt, warm,
         "p.presetID IN (SELECT presetID FROM tagMap WHERE tagID = (SELECT tagID FROM tagsDB.tags WHERE name "
         "= "
         "'Warm'))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const PresetSearchScope scope = presetSearchScope(root, c.display);
        EXPECT_EQ(scope.folder, c.folder);
        EXPECT_EQ(scope.tag, c.tag);
        AM_Presets::SearchQuery query;
        // An empty input puts no condition of its own into the query, so the scope alone decides
        // the count.
        query.setUserInput("", {}, {}, catalogue);
        const std::string attach =
            "ATTACH '" + (library.rig.data / "Data/Wendelgram_Presets.tagsdb").string() + "' AS tagsDB; ";
        // The line end is added because the tool closes its single row with one.
        EXPECT_EQ(std::to_string(library.impl().presetRows().queryInt64(
                      query.buildCountSql(catalogue, scope.tag, scope.folder, false))) +
                      "\n",
                  library.sqlite(attach + "SELECT COUNT(*) FROM presets p WHERE " + c.condition + ";"));
    }
}

// Saving is a move: the search leaves the history, gets the next free ID among the saved searches,
// and its new folder becomes the shown one.
TEST(PresetSearchFolder, SavingARecentSearchMovesItUnderANewIdAndShowsIt) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    // Takes ID 0 of the saved searches, so the search saved below must get 1.
    library.addSaved("sub", "Subs");
    library.addRecent("deep");
    PresetSearchItemFolder& recent = library.addRecent("pad");
    // Copied now, because saving removes the search and `recent` must not be used afterwards.
    const int64_t recentID = recent.getSearchItem()->ID;
    EXPECT_EQ(recent.getMenuActions(), std::vector<std::string>{"Save Search"});
    EXPECT_FALSE(recent.canRename()) << "only saved searches";
    PresetFolder& history = library.folder("\\Search History");
    ASSERT_EQ(history.getNumChildren(), 2u);
    // Leaves only the messages of the save itself, so that exactly one kFolderShown can be
    // expected.
    library.rig.messages.clear();

    ASSERT_TRUE(recent.performMenuAction("Save Search", {}));
    // Only "deep" is left in the history.
    EXPECT_EQ(history.getNumChildren(), 1u);
    EXPECT_EQ(
        library.sqlite("SELECT COUNT(*) FROM searchHistory WHERE ID = " + std::to_string(recentID) + ";"),
        "0\n");
    EXPECT_EQ(library.sqlite("SELECT ID, userInput FROM savedSearches ORDER BY ID;"), "0|sub\n1|pad\n")
        << "the saved searches' next free ID";
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Saved Searches\\1");
    EXPECT_EQ(library.messages(AM_PresetListMessage::kFolderShown), std::vector<std::string>{"main"});
    EXPECT_EQ(
        searchFolderRows(library.list->getPresets()),
        (std::vector<std::string>{"\\Local\\Pads|Soft Pad", "\\Local\\Pads|Warm Pad", "\\User|Pad Lead"}));
}

// The search may leave the history only after the saved searches have stored it, otherwise a
// failed insert would lose it.
TEST(PresetSearchFolder, ASearchTheSavedSearchesCannotStoreStaysInTheHistory) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetSearchItemFolder& recent = library.addRecent("pad");
    const std::string id = std::to_string(recent.getSearchItem()->ID);
    // The trigger is part of the database file, so it also aborts the insert the list makes
    // through its own connection.
    library.sqlite(
        "CREATE TRIGGER refuseSaved BEFORE INSERT ON savedSearches BEGIN SELECT RAISE(ABORT, 'full'); "
        "END;");
    EXPECT_FALSE(recent.performMenuAction("Save Search", {}));
    EXPECT_EQ(library.sqlite("SELECT userInput FROM searchHistory WHERE ID = " + id + ";"), "pad\n");
    EXPECT_EQ(library.sqlite("SELECT COUNT(*) FROM savedSearches;"), "0\n");
    // The tree has to agree with the tables: the recent search keeps its folder and no saved one
    // appears.
    EXPECT_NE(library.find("\\Search History\\" + id), nullptr);
    EXPECT_EQ(library.folder("\\Saved Searches").getNumChildren(), 0u);
}

// Follows one saved search while it is shown, through a rename, a refused rename and its deletion,
// and then deletes the last one left.
TEST(PresetSearchFolder, RenamingAndDeletingSavedSearches) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    library.addSaved("deep", "Deep ones");
    // Each search stored rebuilds the folders of its list: the folder of the last one is taken.
    PresetSearchItemFolder& pads = library.addSaved("pad", "Pads");
    const int64_t padsID = pads.getSearchItem()->ID;
    // Built from the ID, so the path stays the same when the name of the search changes.
    const std::string padsPath = "\\Saved Searches\\" + std::to_string(padsID);
    EXPECT_TRUE(pads.canRename());
    EXPECT_EQ(pads.getMenuActions(), std::vector<std::string>{"Delete"});
    library.list->showFolder(&pads, true);
    ASSERT_EQ(library.list->getPresets().size(), 3u);

    pads.rename(&library.rig, "All pads");
    EXPECT_EQ(library.sqlite("SELECT name FROM savedSearches WHERE ID = " + std::to_string(padsID) + ";"),
              "All pads\n");
    EXPECT_EQ(library.list->getCurrentFolderPath(), padsPath) << "the renamed search stays shown";
    EXPECT_EQ(library.list->getPresets().size(), 3u);
    // Looked up again because the rename may have replaced the folder `pads` refers to.
    PresetFolder& renamed = library.folder(padsPath);
    // The new title starts with an unknown count again, although the list already shows the three
    // presets.
    EXPECT_EQ(renamed.getDisplayName(), "All pads (*)");

    library.rig.boxes.clear();
    // A refused name is reported in a message box, and the stored name stays as it was.
    renamed.rename(&library.rig, "a/b");
    EXPECT_EQ(library.rig.boxes, std::vector<std::string>{"Rename Search|The name 'a/b' can't be used."});
    EXPECT_EQ(library.sqlite("SELECT name FROM savedSearches WHERE ID = " + std::to_string(padsID) + ";"),
              "All pads\n");

    PresetFolder& saved = library.folder("\\Saved Searches");
    // The deleted search was the shown one. "Deep ones" is still there, so the list goes up to
    // "\Saved Searches".
    ASSERT_TRUE(renamed.performMenuAction("Delete", {}));
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Saved Searches") << "the list of the rest";
    ASSERT_EQ(saved.getNumChildren(), 1u);
    PresetFolder* last = saved.firstChild();
    // Shown first, so that deleting it takes away the current folder once more. This time the
    // parent is left empty and the list falls back to "\Local".
    library.list->showFolder(last, true);
    ASSERT_TRUE(last->performMenuAction("Delete", {}));
    EXPECT_EQ(saved.getNumChildren(), 0u);
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local");
    EXPECT_EQ(library.sqlite("SELECT COUNT(*) FROM savedSearches;"), "0\n");
}

// Only the history offers "Clear", which removes the stored searches from the table and their
// folders from the tree.
TEST(PresetSearchFolder, TheHistoryIsClearedFromItsFolder) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    library.addRecent("pad");
    library.addRecent("deep");
    auto& history = dynamic_cast<PresetSearchFolder&>(library.folder("\\Search History"));
    auto& saved = dynamic_cast<PresetSearchFolder&>(library.folder("\\Saved Searches"));
    EXPECT_EQ(saved.getMenuActions(), std::vector<std::string>{});
    EXPECT_EQ(history.getMenuActions(), std::vector<std::string>{"Clear"});
    // The number of stored searches, not of the presets they find: "pad" alone finds three.
    EXPECT_EQ(history.getPresetCount(), 2);
    EXPECT_TRUE(history.containsPresets());
    // An action the folder does not offer in its menu is refused.
    EXPECT_FALSE(history.performMenuAction("Save Search", {}));
    ASSERT_TRUE(history.performMenuAction("Clear", {}));
    EXPECT_EQ(history.getNumChildren(), 0u);
    EXPECT_FALSE(history.containsPresets());
    EXPECT_EQ(library.sqlite("SELECT COUNT(*) FROM searchHistory;"), "0\n");
}

// An SQL error must not escape from the folder: the count becomes 0, the result is empty, and each
// of the two calls logs its own message.
TEST(PresetSearchFolder, AFailingQueryCountsNothingAndIsLogged) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetSearchItemFolder& folder = library.addRecent("pad");
    // The tag rows: a count of words reads the text index alone, but every search reads the tag rows.
    library.sqlite("ALTER TABLE tagMap RENAME TO tagMapAway;");
    // Begins after the search is stored and the table renamed, so the capture covers just the two
    // calls below.
    LogCapture log;
    EXPECT_EQ(folder.getPresetCount(), 0);
    EXPECT_TRUE(folder.getPresets().empty());
    EXPECT_TRUE(log.contains("PresetSearch getPresetCount error:"));
    EXPECT_TRUE(log.contains("PresetSearch getPresets error:"));
    // Gives the table its name back before the library is torn down.
    library.sqlite("ALTER TABLE tagMapAway RENAME TO tagMap;");
}

// "deep" finds a single preset, so once it is loaded, the next step already leaves the search
// result.
TEST(PresetSearchFolder, SteppingPastTheEndOfASearchResultTellsTheBrowser) {
    SearchFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetSearchItemFolder& folder = library.addRecent("deep");
    library.list->showFolder(&folder, true);
    ASSERT_EQ(library.list->getPresets().size(), 1u);
    library.list->loadPreset(library.list->getPresets().front());
    // Showing the folder and loading the preset may have sent messages too; only those of the step
    // count.
    library.rig.messages.clear();
    library.list->navigation().loadNextPreset();
    // Keeps just the two kinds whose order matters: the browser must hear that the search result
    // was left before it hears that another folder is shown.
    std::vector<int32_t> told;
    for (const auto& message : library.rig.messages)
        if (message.message == AM_PresetListMessage::kSearchResultLeft ||
            message.message == AM_PresetListMessage::kFolderShown)
            told.push_back(message.message);
    // Guards the two index accesses below; further messages of these kinds may follow.
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[0], AM_PresetListMessage::kSearchResultLeft);
    EXPECT_EQ(told[1], AM_PresetListMessage::kFolderShown);
    // Leaving the result is told exactly once, with the short name of the list.
    EXPECT_EQ(library.messages(AM_PresetListMessage::kSearchResultLeft), std::vector<std::string>{"main"});
}

} // namespace
