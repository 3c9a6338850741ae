// The folder tree's walks and searches, count decoration, the preset list items, and the promises of dragged
// folders written as folder trees and ZIP archives.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetFolderDragDrop.h"
#include "presets/library/PresetListItem.h"
#include "support/DeferredDialogs.h"
#include "support/ListedPresetFolder.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SoundSetFixture.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

namespace {

// A folder of a fixed count, as the virtual folders count.
class CountedFolder : public PresetFolderWithCountInName {
public:
    // The count goes only to the member. The base class gets just the name, so a new folder shows
    // "(*)" until updateCount() is called.
    CountedFolder(std::string name, int presets)
        : PresetFolderWithCountInName(std::move(name)), presets(presets) {}
    int getPresetCount() override { return presets; }

private:
    int presets;
};

// root, with A (expanded, holding A1) and B; A1 can be given B's name.
struct SmallTree {
    // adoptChild() takes ownership and hands back a plain pointer, which is how a, a1 and b are
    // filled. A is expanded last so that A1 counts as visible from the start; the walk test
    // collapses it again itself.
    explicit SmallTree(const std::string& a1Name = "A1") {
        a = root.adoptChild(std::make_unique<PresetFolder>("A"));
        a1 = a->adoptChild(std::make_unique<PresetFolder>(a1Name));
        b = root.adoptChild(std::make_unique<PresetFolder>("B"));
        a->setExpanded(true);
    }
    // The root owns the whole tree. The three pointers below only look into it and are valid as
    // long as their folder stays in the tree.
    PresetRootFolder root{nullptr, nullptr};
    PresetFolder* a = nullptr;
    PresetFolder* a1 = nullptr;
    PresetFolder* b = nullptr;
};

// The view's order is A, A1, B: a folder comes before its children, and those before its next
// sibling. The argument of next(), previous() and countVisibleDescendants() says whether folders
// below a collapsed one are included. While A is expanded it makes no difference, so both counts
// are 3.
TEST(PresetFolder, WalksInTheFolderViewsOrderWithAndWithoutCollapsedFolders) {
    SmallTree tree;
    EXPECT_EQ(tree.a->next(false), tree.a1);
    EXPECT_EQ(tree.a1->next(false), tree.b);
    EXPECT_EQ(tree.b->next(false), nullptr);
    EXPECT_EQ(tree.b->previous(false), tree.a1);
    EXPECT_EQ(tree.a1->previous(false), tree.a);
    EXPECT_EQ(tree.a->previous(false), nullptr) << "the first folder below the root";
    EXPECT_EQ(tree.root.countVisibleDescendants(false), 3);
    EXPECT_EQ(tree.root.countVisibleDescendants(true), 3);

    // With A collapsed, A1 drops out of the walk unless the argument is true. The step from A then
    // goes straight to B, the step back from B lands on A, and the visible count falls from 3 to 2
    // (A and B).
    tree.a->setExpanded(false);
    EXPECT_EQ(tree.a->next(false), tree.b);
    EXPECT_EQ(tree.a->next(true), tree.a1);
    EXPECT_EQ(tree.b->previous(false), tree.a);
    EXPECT_EQ(tree.b->previous(true), tree.a1);
    EXPECT_EQ(tree.root.countVisibleDescendants(false), 2);
    EXPECT_EQ(tree.root.countVisibleDescendants(true), 3);
    EXPECT_FALSE(tree.a1->isVisible());
    EXPECT_TRUE(tree.a->isVisible()) << "the root's own expansion does not count";
}

// The root is level 0 and its path is a single backslash, which is not doubled in the paths below
// it: "\A", not "\\A". Asking for an ancestor deeper than the folder's own level gives the folder
// itself, as level 5 does for A1 at level 2.
TEST(PresetFolder, PathsLevelsAndAncestorsFollowTheParents) {
    SmallTree tree;
    EXPECT_EQ(tree.root.getPath(), "\\");
    EXPECT_EQ(tree.a->getPath(), "\\A");
    EXPECT_EQ(tree.a1->getPath(), "\\A\\A1");
    EXPECT_EQ(tree.a1->getLevel(), 2);
    EXPECT_EQ(tree.a1->ancestorAtLevel(0), &tree.root);
    EXPECT_EQ(tree.a1->ancestorAtLevel(1), tree.a);
    EXPECT_EQ(tree.a1->ancestorAtLevel(5), tree.a1);

    // A subtree that hangs below no root keeps empty paths until it is attached.
    auto loose = std::make_unique<PresetFolder>("Loose");
    // The pointer stays valid when the subtree is attached below, because moving the unique_ptr
    // passes on ownership and leaves the folder objects where they are. The same object can
    // therefore be asked for its path before and after: first empty, then "\B\Loose\Inner" at
    // level 3.
    PresetFolder* inner = loose->adoptChild(std::make_unique<PresetFolder>("Inner"));
    EXPECT_EQ(inner->getPath(), "");
    tree.b->adoptChild(std::move(loose));
    EXPECT_EQ(inner->getPath(), "\\B\\Loose\\Inner");
    EXPECT_EQ(inner->getLevel(), 3);
}

// Both A's child and the root's second child are called "B". In the view's order A's B comes
// first, so a search that simply followed that order would return a1. The expected answer is
// tree.b, because direct children are tested before anything deeper.
TEST(PresetFolder, SearchesPreferADirectChildAndWalkEveryFolderOnce) {
    SmallTree tree("B");
    EXPECT_EQ(tree.root.findFolderByName("B", false), tree.b) << "the direct child wins over A's B";
    EXPECT_EQ(tree.a->findFolderByName("B", false), tree.a1);
    EXPECT_EQ(tree.root.findFolderByName("B", true), nullptr) << "no file folders in this tree";
    EXPECT_EQ(tree.root.findFolderByPath("\\A\\B", false), tree.a1);
    EXPECT_EQ(tree.root.findFolderByPath("\\", false), nullptr) << "the folder itself is never tested";

    // forEachFolder() starts with the folder itself and takes siblings last to first, unlike
    // next(): root, then B, then A followed by A's own B. Code that needs the order of the view
    // has to walk with next() instead.
    std::vector<std::string> visited;
    tree.root.forEachFolder([&](PresetFolder* folder) { visited.push_back(folder->getName()); });
    EXPECT_EQ(visited, (std::vector<std::string>{"\\", "B", "A", "B"}));
}

// The walk has to read a folder's children after the callback returns, not before. Were they
// collected earlier, it would go on to A1, which the callback has just removed, and miss "New".
TEST(PresetFolder, AWalkMayRebuildTheChildrenOfTheFolderItIsGiven) {
    SmallTree tree;
    std::vector<std::string> visited;
    tree.root.forEachFolder([&](PresetFolder* folder) {
        visited.push_back(folder->getPath());
        if (folder != tree.a) return;
        // A1 leaves the tree here, so tree.a1 is not used again in this test.
        folder->removeChildren();
        folder->adoptChild(std::make_unique<PresetFolder>("New"));
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"\\", "\\B", "\\A", "\\A\\New"}));
}

// A folder without a parent counts as level 0 of its own small tree, hence ancestorAtLevel(0)
// gives the folder itself. The other lookups answer with null, so callers have to test the result
// before using it.
TEST(PresetFolder, FoldersWithoutChildrenOrParentAnswerNone) {
    PresetFolder alone("Alone");
    EXPECT_EQ(alone.firstChild(), nullptr);
    EXPECT_EQ(alone.lastChild(), nullptr);
    EXPECT_EQ(alone.previous(true), nullptr);
    EXPECT_EQ(alone.next(true), nullptr);
    EXPECT_EQ(alone.ancestorAtLevel(0), &alone);
    EXPECT_EQ(alone.getModulePresetList(), nullptr);
}

// Until updateCount() runs, the number is unknown: the name shows "(*)" and containsPresets() is
// false even though the folder would count 12. A count of zero is a known count and shows "(0)",
// so it can be told apart from one not yet taken.
TEST(PresetFolder, ACountFolderShowsItsCountOnceKnown) {
    CountedFolder twelve("Bass", 12);
    EXPECT_EQ(twelve.getDisplayName(), "Bass (*)");
    EXPECT_FALSE(twelve.containsPresets());
    twelve.updateCount();
    EXPECT_EQ(twelve.getDisplayName(), "Bass (12)");
    EXPECT_TRUE(twelve.containsPresets());
    EXPECT_FALSE(twelve.isCountStale());

    CountedFolder empty("Bass", 0);
    empty.updateCount();
    EXPECT_EQ(empty.getDisplayName(), "Bass (0)");
}

TEST(PresetFolder, TheBaseListsNothingAndAllowsNothing) {
    PresetFolder folder("Plain");
    EXPECT_TRUE(folder.getPresets().empty());
    EXPECT_FALSE(folder.hasPresets());
    EXPECT_EQ(folder.getPresetCount(), 0);
    EXPECT_FALSE(folder.canRename() || folder.canDelete() || folder.canCreateSubFolder());
    EXPECT_EQ(folder.getAllowedOperations(0), 52);
    EXPECT_STREQ(folder.getDeleteLabel(), "Move to Trash");
    EXPECT_FALSE(folder.getTagID().has_value());
    EXPECT_TRUE(folder.canDrag(0));
    folder.setDraggable(false);
    EXPECT_FALSE(folder.canDrag(0));

    // The drop is tried with a real folder item on the clipboard, so the refusal comes from the
    // base folder and not from an empty drag. The answer carries a text for the user but no items
    // and no operation, and performDrop() agrees by returning false.
    AM_DragDrop::SessionCore core;
    core.getClipboard().items.push_back(
        std::make_unique<AM_Clipboard::Item>(AM_Clipboard::kTypeFolder, AM_Clipboard::PathList{"/tmp/x"}));
    AM_DragDrop::Session session(core);
    const AM_DragDrop::DropAction answer = folder.getDropAction(session);
    EXPECT_EQ(answer.itemCount, 0);
    EXPECT_EQ(answer.actionText, "Not Allowed");
    EXPECT_EQ(answer.insertText, "");
    EXPECT_EQ(answer.operation, 0);
    EXPECT_FALSE(folder.performDrop(session));
}

// Characters a file name should not hold each become a space, and white space at the ends is then
// cut. In "Rock/Pop: 80s" the colon's space joins the one already there, so two stand before
// "80s". "?*|" turns into three spaces, is cut to nothing and falls back to "folder". A leading
// dot becomes an underscore. Modes 0 and 1 promise a folder, mode 2 an archive with ".zip" added.
TEST(PresetFolder, AFolderDraggedOutIsPromisedUnderANameAFileCanHave) {
    const struct {
        const char* name;
        int32_t mode;
        AM_Clipboard::Type type;
        const char* dropName;
    } cases[] = {
        {"Bass", 0, AM_Clipboard::kTypeFolder, "Bass"},
        {"Bass", 1, AM_Clipboard::kTypeFolder, "Bass"},
        {"Bass", 2, AM_Clipboard::kTypeArchive, "Bass.zip"},
        {"Rock/Pop: 80s", 0, AM_Clipboard::kTypeFolder, "Rock Pop  80s"},
        {".hidden", 0, AM_Clipboard::kTypeFolder, "_hidden"},
        {" \tPads \n", 0, AM_Clipboard::kTypeFolder, "Pads"},
        {"?*|", 0, AM_Clipboard::kTypeFolder, "folder"},
        {"", 0, AM_Clipboard::kTypeFolder, "folder"},
    };
    // Declared outside the loop because the items keep a plain pointer to it, which is compared
    // below.
    AM_Clipboard::Promiser promiser;
    for (const auto& c : cases) {
        PresetFolder folder(c.name);
        std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
        folder.addClipboardItems(items, &promiser, c.mode);
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0]->getType(), c.type) << c.name;
        EXPECT_TRUE(items[0]->isPromised()) << c.name;
        EXPECT_EQ(items[0]->getPromiser(), &promiser) << c.name;
        EXPECT_EQ(items[0]->getString(AM_Clipboard::kKeyDropName), c.dropName) << c.name << " " << c.mode;
    }
}

TEST(PresetFolder, FieldNamesAndExtensionsAreExact) {
    const std::vector<std::string> names = {"",     "Author", "Description", "Usage", "Name",
                                            "Path", "Tag",    "Bank",        ""};
    // Only 1 to 7 have names. The loop also takes 0 and 8, the numbers just outside that range,
    // which must give an empty string.
    for (int field = 0; field <= 8; ++field)
        EXPECT_EQ(presetFieldName(field), names[static_cast<std::size_t>(field)]) << field;
    EXPECT_TRUE(PresetFolder::isPresetFileExtension("a/Pad.nksfx"));
    // The comparison respects case, so "H2P" is not a preset extension. A tuning file is not a
    // preset either and has its own test, isTuningExtension().
    EXPECT_FALSE(PresetFolder::isPresetFileExtension("a/Pad.H2P"));
    EXPECT_FALSE(PresetFolder::isPresetFileExtension("a/Pad.tun"));
    EXPECT_TRUE(PresetFolder::isH2pExtension("Pad.h2p"));
    EXPECT_TRUE(PresetFolder::isTuningExtension("Pad.tun"));
}

// The two native kinds, .h2p and .tun, lose their extension, and known foreign formats show theirs
// in brackets. Whatever is not recognised keeps its full file name, so "Lead.H2P" stays as it is
// because case matters, and "Odd.txt" does too.
TEST(PresetListItem, DisplayNamesShowTheFormatOfForeignFiles) {
    const struct {
        const char* file;
        const char* listName;
    } cases[] = {
        {"Lead.H2P", "Lead.H2P"},     {"Lead.h2p", "Lead"},
        {"Pad.tun", "Pad"},           {"Pad.vstpreset", "Pad (VST3)"},
        {"Pad.aupreset", "Pad (AU)"}, {"Pad.fxp", "Pad (VST)"},
        {"Pad.nksf", "Pad (NKS)"},    {"Pad.nksfx", "Pad (NKSFX)"},
        {"Pad.tfx", "Pad (TFX)"},     {"Noext", "Noext"},
        {"Odd.txt", "Odd.txt"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = std::filesystem::path("/x/Presets/Bass") / c.file;
        const PresetListItem item(3, file, "\\Local\\Bass", nullptr);
        EXPECT_EQ(item.getListName(), c.listName) << c.file;
        EXPECT_EQ(item.getPath(), file) << c.file;
        EXPECT_EQ(item.getEntry()->dbFolder, "\\Local\\Bass");
        EXPECT_EQ(item.getEntry()->presetID, 3);
    }
}

// buildPresetListItems() takes the entries over from the vector it is given: the vector keeps its
// length but holds null pointers afterwards. Items come out in the order of the entries, unsorted,
// and each one looked at points back to the folder passed in.
TEST(PresetListItem, BuildingKeepsTheOrderAndAMoveLeavesNothingBehind) {
    PresetFolder folder("F");
    std::vector<std::unique_ptr<AM_Presets::PresetEntry>> entries;
    for (const char* name : {"Zed", "Alpha", "Mid"}) {
        entries.push_back(std::make_unique<AM_Presets::PresetEntry>());
        entries.back()->name = name;
        entries.back()->extension = ".fxp";
    }
    std::vector<PresetListItem> items = buildPresetListItems(&folder, entries);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].getListName(), "Zed (VST)");
    EXPECT_EQ(items[2].getListName(), "Mid (VST)");
    EXPECT_EQ(items[1].getFolder(), &folder);
    EXPECT_EQ(entries[0], nullptr) << "consumed";

    // A moved-from item has neither entry nor folder. getPath() must cope with the missing entry
    // and answer an empty path rather than reach through the null pointer.
    PresetListItem moved(std::move(items[0]));
    EXPECT_EQ(items[0].getEntry(), nullptr);
    EXPECT_EQ(items[0].getFolder(), nullptr);
    EXPECT_EQ(items[0].getPath(), std::filesystem::path());
    EXPECT_EQ(moved.getListName(), "Zed (VST)");

    std::vector<std::unique_ptr<AM_Presets::PresetEntry>> none;
    EXPECT_TRUE(buildPresetListItems(&folder, none).empty());
}

// Folders dragged out of the folder view: the items they give, and their promises written as folder trees
// and ZIP archives (read back with `unzip`) into real folders, with the question a taken name asks.
// Their helpers have a namespace of their own: the file is compiled in one batch with its neighbours.
namespace folder_promises {

namespace fs = std::filesystem;

// Missing parent folders are made first, since opening a stream does not create them. The stream
// is a temporary, so it is flushed and closed at the end of its statement and the bytes are on
// disk before the path is returned.
fs::path writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A file that is missing or cannot be opened reads as an empty string, without an error. Comparing
// with non-empty text therefore also proves that the file exists.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folders get a trailing slash so that a file and a folder of the same name look different. The
// result is sorted because directory iteration has no fixed order. A space sorts before both "."
// and "/", so expected lists put "Lead 2.h2p" before "Lead.h2p" and "Leads 2/" before "Leads/".
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path().lexically_relative(folder).generic_string() +
                          (entry.is_directory() ? "/" : ""));
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The members of a ZIP archive as `unzip` lists them, sorted.
std::vector<std::string> zipMembers(const fs::path& archive) {
    int status = 0;
    // The option -Z1 prints bare member names, one to a line, with no header or totals to strip.
    // Splitting at line ends is enough as long as no member name holds a line break.
    const std::string listing =
        SoundSetFixture::run("unzip -Z1 " + SoundSetFixture::quoted(archive), &status);
    EXPECT_EQ(status, 0) << listing;
    std::vector<std::string> members;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) members.push_back(line);
    std::sort(members.begin(), members.end());
    return members;
}

// The item gets no promiser, so the tests call getPromisedPaths() or fulfilPromise() on the folder
// themselves. EXPECT_EQ is used because the ASSERT macros need a function that returns void; with
// no item the helper returns null.
std::unique_ptr<AM_Clipboard::Item> itemOf(PresetFolder& folder, int32_t mode) {
    std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
    folder.addClipboardItems(items, nullptr, mode);
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? nullptr : std::move(items.front());
}

// Two "Lead.h2p" of different folders, a "Pad.h2p", and a child whose name would leave the folder.
struct LeadFolders {
    // All members are built before this body runs, so the folder already lists its paths when the
    // files are written. The child's name "../Up/." comes out as "_. Up .": the leading dot
    // becomes an underscore and each slash a space, which keeps it inside the promised folder.
    LeadFolders() {
        writeFile(disk / "A/Lead.h2p", "lead a");
        writeFile(disk / "B/Lead.h2p", "lead b");
        writeFile(disk / "B/Pad.h2p", "pad");
        folder.add("../Up/.", {disk / "B/Pad.h2p"});
    }
    // Has to be declared before the folder, whose initialiser builds its preset paths from it.
    TempFolder disk{"promise-sources"};
    TempFolder target{"promise-target"};
    ListedPresetFolder folder{"Leads", {disk / "A/Lead.h2p", disk / "B/Lead.h2p"}};
};

TEST(PresetFolderPromises, FoldersNameTheirPromisesSafely) {
    const struct {
        const char* name;
        const char* dropName;
    } cases[] = {{".hidden", "_hidden"}, {" :*?| ", "folder"}, {"a/b", "a b"}, {"Pads", "Pads"}};
    for (const auto& each : cases) {
        ListedPresetFolder folder(each.name, {});
        EXPECT_EQ(itemOf(folder, 0)->getString(AM_Clipboard::kKeyDropName), each.dropName) << each.name;
    }
    // A folder that exists on disk needs no promise for mode 0, because its directory can be
    // handed out as it is. As an archive it still has to be packed, so mode 2 gives it a ".zip"
    // drop name like the others.
    TempFolder disk("promise-file-folder");
    PresetFSFolder files("Pads", disk.path);
    const auto item = itemOf(files, 0);
    EXPECT_FALSE(item->isPromised()) << "a file folder hands out its directory";
    EXPECT_EQ(*item->getPaths(), AM_Clipboard::PathList{disk.path});
    EXPECT_EQ(itemOf(files, 2)->getString(AM_Clipboard::kKeyDropName), "Pads.zip");
}

// Presets are written in the order the folder lists them: A's "Lead.h2p" keeps its name and B's
// becomes "Lead 2.h2p". The item records which source each copy came from, and findOriginalPaths()
// answers in the order of the paths asked, with nullopt for a path that was not written.
TEST(PresetFolderPromises, AFolderPromiseWritesATreeWithNumberedSameNamesAndRecordsTheOriginals) {
    LeadFolders leads;
    const auto item = itemOf(leads.folder, 0);
    const AM_Clipboard::PathList written = leads.folder.getPromisedPaths(*item, leads.target.path);
    ASSERT_EQ(written, AM_Clipboard::PathList{leads.target / "Leads"});
    EXPECT_EQ(treeOf(leads.target.path),
              (std::vector<std::string>{"Leads/", "Leads/Lead 2.h2p", "Leads/Lead.h2p", "Leads/_. Up ./",
                                        "Leads/_. Up ./Pad.h2p"}));
    EXPECT_EQ(readFile(leads.target / "Leads/Lead 2.h2p"), "lead b");
    EXPECT_EQ(
        findOriginalPaths(*item, {leads.target / "Leads/Lead 2.h2p", leads.target / "Leads/_. Up ./Pad.h2p",
                                  leads.target / "Leads/unknown.h2p"}),
        (std::vector<std::optional<fs::path>>{leads.disk / "B/Lead.h2p", leads.disk / "B/Pad.h2p",
                                              std::nullopt}));
}

// Archives do not ask when their name is taken; they take the next free number. Only the archive
// file is renamed: the folder inside is still "Leads/", and the members match the tree a folder
// promise writes.
TEST(PresetFolderPromises, AZipPromisePacksEveryFolderAndTakesAFreeNameWithoutAsking) {
    LeadFolders leads;
    ScriptedDialogProvider dialogs;
    const auto item = itemOf(leads.folder, 2);
    writeFile(leads.target / "Leads.zip", "taken");
    const AM_Clipboard::PathList written = leads.folder.getPromisedPaths(*item, leads.target.path);
    ASSERT_EQ(written, AM_Clipboard::PathList{leads.target / "Leads 2.zip"});
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(readFile(leads.target / "Leads.zip"), "taken");
    EXPECT_EQ(zipMembers(written.front()),
              (std::vector<std::string>{"Leads/", "Leads/Lead 2.h2p", "Leads/Lead.h2p", "Leads/_. Up ./",
                                        "Leads/_. Up ./Pad.h2p"}));
    int status = 0;
    EXPECT_EQ(SoundSetFixture::run(
                  "unzip -p " + SoundSetFixture::quoted(written.front()) + " 'Leads/Lead 2.h2p'", &status),
              "lead b");
}

TEST(PresetFolderPromises, ATakenFolderNameAsksAndEachAnswerKeepsTheUsersFiles) {
    LeadFolders leads;
    ScriptedDialogProvider dialogs;
    writeFile(leads.target / "Leads/Mine.txt", "mine");
    const auto item = itemOf(leads.folder, 0);

    // The answer is an index into the options offered, so the same number means another button
    // when the list is shorter. Index 2 is "Stop" here, and the empty result tells the caller that
    // nothing was written.
    dialogs.optionAnswers = {2}; // "Stop"
    EXPECT_TRUE(leads.folder.getPromisedPaths(*item, leads.target.path).empty());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].title,
              "At '" + leads.target.path.string() + "' Folder 'Leads' already exists.");
    EXPECT_EQ(dialogs.questions[0].text, "What to do?");
    EXPECT_EQ(dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Keep Both", "Stop"}));
    EXPECT_EQ(treeOf(leads.target.path), (std::vector<std::string>{"Leads/", "Leads/Mine.txt"}));

    dialogs.optionAnswers = {1}; // "Keep Both"
    EXPECT_EQ(leads.folder.getPromisedPaths(*item, leads.target.path),
              AM_Clipboard::PathList{leads.target / "Leads 2"});
    EXPECT_TRUE(fs::exists(leads.target / "Leads 2/Lead 2.h2p"));
    EXPECT_EQ(readFile(leads.target / "Leads/Mine.txt"), "mine");

    // "Replace": what was there goes to the Trash, never away for good.
    TempHome home;
    // The temporary home has to be in place before this answer, because the Trash is looked for
    // below it. The old folder is moved there whole, so Mine.txt is found again under
    // Trash/files/Leads.
    dialogs.optionAnswers = {0};
    EXPECT_EQ(leads.folder.getPromisedPaths(*item, leads.target.path),
              AM_Clipboard::PathList{leads.target / "Leads"});
    EXPECT_FALSE(fs::exists(leads.target / "Leads/Mine.txt"));
    EXPECT_TRUE(fs::exists(leads.target / "Leads/Lead 2.h2p"));
    EXPECT_EQ(readFile(home.path() / ".local/share/Trash/files/Leads/Mine.txt"), "mine");

    // A promise into the folder its presets lie in: replacing it would take them, so it is not offered.
    ListedPresetFolder own("A", {leads.disk / "A/Lead.h2p"});
    // Without "Replace" in the list, index 0 is "Keep Both". The copy therefore goes to "A 2" and
    // the source in "A" stays untouched.
    dialogs.optionAnswers = {0};
    const auto ownItem = itemOf(own, 0);
    EXPECT_EQ(own.getPromisedPaths(*ownItem, leads.disk.path), AM_Clipboard::PathList{leads.disk / "A 2"});
    EXPECT_EQ(dialogs.questions.back().options, (std::vector<std::string>{"Keep Both", "Stop"}));
    EXPECT_EQ(readFile(leads.disk / "A/Lead.h2p"), "lead a");

    // A file in the way of a folder is of another kind: never replaced by it.
    writeFile(leads.disk / "Leads", "a file");
    dialogs.optionAnswers = {0};
    EXPECT_EQ(leads.folder.getPromisedPaths(*item, leads.disk.path),
              AM_Clipboard::PathList{leads.disk / "Leads 2"});
    EXPECT_EQ(dialogs.questions.back().options, (std::vector<std::string>{"Keep Both", "Stop"}));
    EXPECT_EQ(readFile(leads.disk / "Leads"), "a file");
}

// A promise fulfilled for a drop that can wait: what `done` was given, if it was called.
struct Fulfilled {
    // The callback holds a pointer to this object, which must outlive the waiting question. The
    // originals are looked up inside the callback, from the records passed to it, because the
    // tests drop their own item before answering.
    PresetFolder::PromiseDone recorder() {
        return [this](const AM_Clipboard::PathList& paths, const AM_Clipboard::Item& records) {
            made = paths;
            originals = findOriginalPaths(records, probes);
        };
    }
    // Paths to look up in the records; to be set before the promise is answered.
    std::vector<fs::path> probes;
    // Unset means `done` was not called at all, while an empty list means it was called and
    // nothing was written. The tests below rely on the difference.
    std::optional<AM_Clipboard::PathList> made;
    std::vector<std::optional<fs::path>> originals;
};

// fulfilPromise() returns while the question is still open, and the answer given later does the
// writing. "Stop" and a box closed without a choice both call `done` with an empty list, so the
// caller learns that the drop is over in these cases too.
TEST(PresetFolderPromises, ATakenNameIsAskedWithoutWaitingAndTheLaterAnswerWrites) {
    const struct {
        std::optional<std::size_t> answer;
        const char* what;
        AM_Clipboard::PathList made;
        std::vector<std::string> tree;
    } cases[] = {
        {0,
         "Replace: the old folder goes to the Trash",
         {"Leads"},
         {"Leads/", "Leads/Lead 2.h2p", "Leads/Lead.h2p", "Leads/_. Up ./", "Leads/_. Up ./Pad.h2p"}},
        {1,
         "Keep Both: a numbered folder",
         {"Leads 2"},
         {"Leads 2/", "Leads 2/Lead 2.h2p", "Leads 2/Lead.h2p", "Leads 2/_. Up ./", "Leads 2/_. Up ./Pad.h2p",
          "Leads/", "Leads/Mine.txt"}},
        {2, "Stop: nothing", {}, {"Leads/", "Leads/Mine.txt"}},
        {std::nullopt, "a box closed another way: nothing", {}, {"Leads/", "Leads/Mine.txt"}},
    };
    for (const auto& each : cases) {
        LeadFolders leads;
        TempHome home;
        DeferredDialogs dialogs;
        writeFile(leads.target / "Leads/Mine.txt", "mine");
        auto item = itemOf(leads.folder, 0);
        Fulfilled fulfilled;
        // This path exists only after "Keep Both", so the originals are checked for that case
        // alone.
        fulfilled.probes = {leads.target / "Leads 2/Lead 2.h2p"};
        leads.folder.fulfilPromise(*item, leads.target.path, fulfilled.recorder());
        ASSERT_EQ(dialogs.questions.size(), 1u) << each.what;
        EXPECT_EQ(dialogs.questions[0].title,
                  "At '" + leads.target.path.string() + "' Folder 'Leads' already exists.");
        EXPECT_EQ(dialogs.questions[0].text, "What to do?");
        EXPECT_FALSE(fulfilled.made) << each.what << ": nothing before the answer";
        EXPECT_EQ(treeOf(leads.target.path), (std::vector<std::string>{"Leads/", "Leads/Mine.txt"}));

        item.reset(); // the drag ended before the user answered
        // The checks follow at once, so writing and the call to `done` must both be finished when
        // answer() returns. They cannot lean on the item, which is already gone.
        ASSERT_TRUE(dialogs.answer(each.answer));
        AM_Clipboard::PathList expected;
        for (const fs::path& name : each.made)
            expected.push_back(leads.target / name);
        EXPECT_EQ(fulfilled.made, std::optional<AM_Clipboard::PathList>(expected)) << each.what;
        EXPECT_EQ(treeOf(leads.target.path), each.tree) << each.what;
        if (each.answer == std::optional<std::size_t>(1)) {
            EXPECT_EQ(fulfilled.originals, (std::vector<std::optional<fs::path>>{leads.disk / "B/Lead.h2p"}))
                << "the answer's copies keep their originals for the marks";
        }
        if (each.answer == std::optional<std::size_t>(0)) {
            EXPECT_EQ(readFile(home.path() / ".local/share/Trash/files/Leads/Mine.txt"), "mine");
        }
    }
}

// The question outlives the folder that asked it. The answer is still accepted, but nothing is
// written and `done` is not called, not even with an empty list as for "Stop". The preset file
// itself is still on disk, so it is the missing folder that ends the promise.
TEST(PresetFolderPromises, AnAnswerAfterTheFolderWentWritesNothing) {
    LeadFolders leads;
    DeferredDialogs dialogs;
    writeFile(leads.target / "Leads/Mine.txt", "mine");
    auto folder =
        std::make_unique<ListedPresetFolder>("Leads", std::vector<fs::path>{leads.disk / "A/Lead.h2p"});
    auto item = itemOf(*folder, 0);
    Fulfilled fulfilled;
    folder->fulfilPromise(*item, leads.target.path, fulfilled.recorder());
    ASSERT_EQ(dialogs.waiting.size(), 1u);
    folder.reset(); // the list was read again
    item.reset();
    ASSERT_TRUE(dialogs.answer(1)); // "Keep Both"
    EXPECT_FALSE(fulfilled.made) << "the caller's list may be gone with the folder";
    EXPECT_EQ(treeOf(leads.target.path), (std::vector<std::string>{"Leads/", "Leads/Mine.txt"}));
}

// Replacing would move the destination away together with presets still to be copied, so the
// folder's own presets and those of its sub-folders are compared with it. The comparison must go
// by whole path parts: "Leads x/Other.h2p" begins with the text "Leads" but does not lie in that
// folder.
TEST(PresetFolderPromises, ReplaceIsOfferedOnlyWhereItCannotTakeThePresetsBeingWritten) {
    TempFolder disk("promise-replace");
    for (const char* file :
         {"Leads/Lead.h2p", "Leads/Deep/Low.h2p", "Leads x/Other.h2p", "Elsewhere/Far.h2p"})
        writeFile(disk / file, "preset");
    const struct {
        const char* what;
        std::vector<fs::path> presets;
        std::vector<fs::path> childPresets;
        bool replaceOffered;
    } cases[] = {
        {"a preset of the folder lies in the destination", {disk / "Leads/Lead.h2p"}, {}, false},
        {"a preset of a sub-folder lies deeper in it",
         {disk / "Elsewhere/Far.h2p"},
         {disk / "Leads/Deep/Low.h2p"},
         false},
        {"a folder whose name only starts the same", {disk / "Leads x/Other.h2p"}, {}, true},
        {"presets elsewhere", {disk / "Elsewhere/Far.h2p"}, {disk / "Elsewhere/Far.h2p"}, true},
    };
    // One source folder serves every case because no question is answered: nothing is written or
    // replaced, and "Leads" stays in the way each time.
    for (const auto& each : cases) {
        DeferredDialogs dialogs;
        ListedPresetFolder folder("Leads", each.presets);
        folder.add("Child", each.childPresets);
        const auto item = itemOf(folder, 0);
        // With dialogs that answer later, getPromisedPaths() has no paths to return yet. Its empty
        // list means here that the question is still open, not that the user chose "Stop".
        EXPECT_TRUE(folder.getPromisedPaths(*item, disk.path).empty()) << each.what << ": the answer writes";
        ASSERT_EQ(dialogs.questions.size(), 1u) << each.what;
        const std::vector<std::string> offered =
            each.replaceOffered ? std::vector<std::string>{"Replace", "Keep Both", "Stop"}
                                : std::vector<std::string>{"Keep Both", "Stop"};
        EXPECT_EQ(dialogs.questions[0].options, offered) << each.what;
    }
}

} // namespace folder_promises

} // namespace
