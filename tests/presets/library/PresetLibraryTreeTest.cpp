// The tree of the library "Presets" after start-up: the domain folders, then the folders the database
// computes, as each tag catalogue gives them, with their drag permission, icons and expansion; the
// product's own tag list against the tags database the sqlite3 tool reads.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetLibraryRig.h"
#include "presets/library/PresetLibraryTree.h"
#include "presets/library/PresetSearchFolder.h"
#include "presets/library/PresetTagFolder.h"
#include "support/SqliteShell.h"

namespace {

namespace fs = std::filesystem;

// Keeps the order of getChildren(), so a comparison with an expected list checks the order of the
// folders as well as their names.
std::vector<std::string> treeChildNames(PresetFolder& folder) {
    std::vector<std::string> names;
    for (PresetFolder* child : folder.getChildren())
        names.push_back(child->getName());
    return names;
}

// Splits the tool's output at line ends and keeps its order, so the ORDER BY of the query is
// compared too. "12\n15\n" gives {"12", "15"}, and an empty dump gives no entries at all.
std::vector<std::string> startUpTreeLines(const std::string& dump) {
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Throws for a missing folder, so the test fails with the path in its message instead of
// dereferencing null. A test where the folder may rightly be absent has to call findFolderByPath
// itself.
PresetFolder& treeFolder(ModulePresetList& list, const std::string& path) {
    PresetFolder* folder = list.getRootFolder()->findFolderByPath(path, false);
    if (folder == nullptr) throw std::runtime_error("no folder " + path);
    return *folder;
}

// An editor whose tag list is `tags` (the product's when empty), with one preset in each domain folder.
struct TreeEditor {
    // Everything the list reads at start-up, the tag list, the settings and the preset files, is
    // put in place before create() at the end. The database is not awaited here: a test that needs
    // it ready calls tickUntilReady first.
    explicit TreeEditor(const std::string& tags, bool duplicateNames = false,
                        const char* expansion = nullptr) {
        // The rig has already copied the product's tag list, so an empty `tags` leaves that one in
        // place, while any other text overwrites the copy.
        if (!tags.empty())
            std::ofstream(rig.data / "Data" / "Wendelgram_Presets.tags", std::ios::binary) << tags;
        if (duplicateNames) rig.values[{"PresetBrowser", "Duplicate Names Folder"}] = "YES";
        // Null leaves the setting out altogether, which is not the same as setting it to "none".
        if (expansion != nullptr) rig.values[{"PresetManager", "Folder Expansion Level"}] = expansion;
        for (const char* preset : {"Presets/Wendelgram/Mine.h2p", "UserPresets/Wendelgram/Yours.h2p",
                                   "FactoryPresets/Wendelgram/Dub/Tape.h2p"})
            rig.writePreset(preset);
        list = rig.create("Presets", "main");
    }

    // Declared before `list` so that it is destroyed after it: the list was created with this rig
    // as its owner, and the rig's destructor then releases the manager's databases.
    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
};

// What "Favourites: 3" gives: the first of the three marks is junk, which has its own root folder,
// so two numbered folders remain.
const std::vector<std::string> kMarks1To2{"Favourite 1", "Favourite 2"};

// Each case writes its own small tag list and compares whole lists of children, so an extra,
// missing or misplaced folder fails as well as a wrong name.
TEST(PresetLibraryTree, TheRootAndTheTagsFolderAsEachCatalogueGivesThem) {
    const struct {
        const char* name;
        std::string tags;
        // Turns on the setting that adds "Duplicate Names" as the last folder of the root.
        bool duplicateNames;
        std::vector<std::string> root;
        std::vector<std::string> favourites;
        // Empty means that the root must have no "Tags" folder at all, not that the folder is
        // empty.
        std::vector<std::string> tagFolders; // the children of "Tags"
        // With the same text 'Echo:Tape, Slap,\nSpace:Wash', the heading "CategoriesHidden" gives
        // the tags themselves (Tape, Slap, Wash), while "Categories" gives the sub-groups (Echo,
        // Space).
        std::vector<std::string> categories; // the children of "Categories"
    } cases[] = {
        {"only the favourites group: no Tags",
         "Favourites: 3\n",
         false,
         {"Local", "User", "Factory", "Search History", "Saved Searches", "Bank", "Favourites", "Junk",
          "Author"},
         kMarks1To2,
         {},
         {}},
        {"a favourites group of three tags and Character",
         "Favourites: 3\nCharacter:\n'Warm, Dark'\n",
         false,
         {"Local", "User", "Factory", "Search History", "Saved Searches", "Bank", "Favourites", "Junk",
          "Tags", "Author"},
         kMarks1To2,
         {"Categories", "Character", "[no Tags]"},
         {}},
        {"without displaysGroups Categories is flat",
         "Favourites: 3\nCategoriesHidden:\n'Echo:Tape, Slap,\nSpace:Wash'\nFeatures:\n'Vocals'\n",
         false,
         {"Local", "User", "Factory", "Search History", "Saved Searches", "Bank", "Favourites", "Junk",
          "Tags", "Author"},
         kMarks1To2,
         {"Categories", "Features", "[no Tags]"},
         {"Tape", "Slap", "Wash"}},
        {"with displaysGroups one folder per sub-group, and the duplicate names",
         "Favourites: 2\nCategories:\n'Echo:Tape, "
         "Slap,\nSpace:Wash'\nFeatures:\n'Vocals'\nCharacter:\n'Warm'\n",
         true,
         {"Local", "User", "Factory", "Search History", "Saved Searches", "Bank", "Favourites", "Junk",
          "Tags", "Author", "Duplicate Names"},
         {"Favourite 1"},
         {"Categories", "Features", "Character", "[no Tags]"},
         {"Echo", "Space"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and destroyed at the end of the pass, so the databases of one
        // catalogue are released before the next one starts.
        TreeEditor editor(c.tags, c.duplicateNames);
        ModulePresetList& list = *editor.list;
        ASSERT_TRUE(PresetLibraryRig::tickUntilReady(list));
        EXPECT_EQ(treeChildNames(*list.getRootFolder()), c.root);
        EXPECT_EQ(treeChildNames(treeFolder(list, "\\Favourites")), c.favourites);
        // Looked up directly and not through treeFolder, since null is the right answer for a
        // catalogue with nothing but favourites.
        PresetFolder* tags = list.getRootFolder()->findFolderByPath("\\Tags", false);
        ASSERT_EQ(tags != nullptr, !c.tagFolders.empty());
        if (tags == nullptr) continue;
        EXPECT_EQ(treeChildNames(*tags), c.tagFolders);
        // "Categories" is expected under "Tags" even when the tag list names no category, as in
        // the second case, where it simply has no children.
        EXPECT_EQ(treeChildNames(treeFolder(list, "\\Tags\\Categories")), c.categories);
    }
}

// The expected names come from the tags database through the sqlite3 tool, so apart from the group
// names and the tag Warm written here, the product's list can change without changing this test.
TEST(PresetLibraryTree, TheProductsTagListGivesTheFoldersOfItsTagsDatabase) {
    TreeEditor editor("");
    ModulePresetList& list = *editor.list;
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(list));
    const fs::path tagsDatabase = editor.rig.data / "Data" / "Wendelgram_Presets.tagsdb";
    // Stops here if start-up left no tags database, before the tool's queries could fail in less
    // obvious ways.
    ASSERT_TRUE(fs::exists(tagsDatabase));
    // The names of a group's tags in the order of their IDs, which is the order the folders must
    // have.
    const auto tagNames = [&](const std::string& group) {
        return startUpTreeLines(
            sqliteDump(tagsDatabase, "SELECT t.name FROM tags t JOIN tagGroups g ON g.tagGroupID = "
                                     "t.tagGroupID WHERE g.name = '" +
                                         group + "' ORDER BY t.tagID;"));
    };
    // The sub-groups are the rows of tagGroups whose parentID is the ID of the group "Categories".
    const std::vector<std::string> subGroups = startUpTreeLines(
        sqliteDump(tagsDatabase, "SELECT name FROM tagGroups WHERE parentID = (SELECT tagGroupID FROM "
                                 "tagGroups WHERE name = 'Categories') ORDER BY tagGroupID;"));
    // Without this, an empty query result would match an empty folder and the loop below would
    // check nothing.
    ASSERT_FALSE(subGroups.empty());
    EXPECT_EQ(treeChildNames(treeFolder(list, "\\Tags")),
              (std::vector<std::string>{"Categories", "Features", "Character", "[no Tags]"}));
    EXPECT_EQ(treeChildNames(treeFolder(list, "\\Tags\\Categories")), subGroups);
    for (const std::string& group : subGroups)
        EXPECT_EQ(treeChildNames(treeFolder(list, "\\Tags\\Categories\\" + group)), tagNames(group)) << group;
    EXPECT_EQ(treeChildNames(treeFolder(list, "\\Tags\\Features")), tagNames("Features"));
    EXPECT_EQ(treeChildNames(treeFolder(list, "\\Tags\\Character")), tagNames("Character"));
    const std::vector<std::string> marks = tagNames("Favourites");
    // Makes begin() + 1 below valid and leaves at least one favourites folder to compare.
    ASSERT_GE(marks.size(), 2u);
    EXPECT_EQ(treeChildNames(treeFolder(list, "\\Favourites")),
              std::vector<std::string>(marks.begin() + 1, marks.end()))
        << "one folder per mark after junk";

    // The cast is to a reference, so a folder of another type throws std::bad_cast and fails the
    // test.
    auto& warm = dynamic_cast<PresetTagFolder&>(treeFolder(list, "\\Tags\\Character\\Warm"));
    // stoll stops at the line end that closes the tool's output.
    EXPECT_EQ(warm.getTagID(),
              std::stoll(sqliteDump(tagsDatabase, "SELECT tagID FROM tags WHERE name = 'Warm';")));
}

// The table holds a path for each kind of virtual folder. Under "\Tags" the groups differ:
// Character and its tag can be dragged, Categories and Features cannot.
TEST(PresetLibraryTree, DragPermissionIconsAndTheSearchListsOfTheVirtualFolders) {
    TreeEditor editor("");
    ModulePresetList& list = *editor.list;
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(list));
    const struct {
        const char* path;
        bool draggable;
        const char* icon;
    } cases[] = {
        {"\\Search History", false, "BrowserIcon-SearchFolder"},
        {"\\Saved Searches", false, "BrowserIcon-SavedSearch"},
        {"\\Bank", false, "BrowserIcon-BankFolder"},
        {"\\Favourites", false, "BrowserIcon-FavFolder"},
        {"\\Favourites\\Favourite 3", true, "FavIcon-3"},
        {"\\Junk", true, "JunkIcon"},
        {"\\Tags", false, "BrowserIcon-TagsFolder"},
        {"\\Tags\\Categories", false, "BrowserIcon-TagsFolder"},
        {"\\Tags\\Features", false, "BrowserIcon-TagsFolder"},
        {"\\Tags\\Character", true, "BrowserIcon-TagsFolder"},
        {"\\Tags\\Character\\Warm", true, "BrowserIcon-TagsFolder"},
        {"\\Tags\\[no Tags]", false, "BrowserIcon-UntaggedFolder"},
        {"\\Author", false, "BrowserIcon-AuthorFolder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PresetFolder& folder = treeFolder(list, c.path);
        EXPECT_EQ(folder.canDrag(0), c.draggable);
        // Forgets what earlier calls asked for, so the comparison below proves that this one
        // getIcon call asked for exactly one graphic.
        editor.rig.graphicsAsked.clear();
        folder.getIcon(editor.rig, true);
        EXPECT_EQ(editor.rig.graphicsAsked, std::vector<std::string>{c.icon});
        // With false the same folder has no icon to give.
        EXPECT_EQ(folder.getIcon(editor.rig, false), nullptr);
    }
    // The predefined searches of the product are the saved searches, one item folder each.
    const std::string saved =
        sqliteDump(editor.rig.databaseFile(), "SELECT ID FROM savedSearches ORDER BY name COLLATE NOCASE;");
    // The name of a saved search's folder is its ID, while the order follows the name of the
    // search without regard to case; that is why the query selects one column and sorts by
    // another.
    EXPECT_EQ(treeChildNames(treeFolder(list, "\\Saved Searches")), startUpTreeLines(saved));
}

// The level decides how deep the virtual folders start expanded: "top level only" opens "\Tags"
// but not "\Tags\Character", and "one down" opens both.
TEST(PresetLibraryTree, VirtualFoldersFollowTheExpansionLevel) {
    const struct {
        const char* level;
        bool topLevel;
        bool secondLevel;
    } cases[] = {{"none", false, false}, {"top level only", true, false}, {"one down", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        TreeEditor editor("", false, c.level);
        ModulePresetList& list = *editor.list;
        // There is no tickUntilReady in this test: the folders and their expansion must be there
        // as soon as the list is created.
        for (const char* path : {"\\Search History", "\\Favourites", "\\Tags", "\\Author"})
            EXPECT_EQ(treeFolder(list, path).isExpanded(), c.topLevel) << path;
        for (const char* path : {"\\Tags\\Categories", "\\Tags\\Character"})
            EXPECT_EQ(treeFolder(list, path).isExpanded(), c.secondLevel) << path;
        // A third-level folder stays closed at each of the levels tried, even "one down".
        EXPECT_FALSE(treeFolder(list, "\\Tags\\Categories\\Echo").isExpanded());
    }
}

} // namespace
