// The folder tree's walks and searches, count decoration and the preset list items.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListItem.h"

namespace {

// A folder of a fixed count, as the virtual folders count.
class CountedFolder : public PresetFolderWithCountInName {
public:
    CountedFolder(std::string name, int presets)
        : PresetFolderWithCountInName(std::move(name)), presets(presets) {}
    int getPresetCount() override { return presets; }

private:
    int presets;
};

// root, with A (expanded, holding A1) and B; A1 can be given B's name.
struct SmallTree {
    explicit SmallTree(const std::string& a1Name = "A1") {
        a = root.adoptChild(std::make_unique<PresetFolder>("A"));
        a1 = a->adoptChild(std::make_unique<PresetFolder>(a1Name));
        b = root.adoptChild(std::make_unique<PresetFolder>("B"));
        a->setExpanded(true);
    }
    PresetRootFolder root{nullptr};
    PresetFolder* a = nullptr;
    PresetFolder* a1 = nullptr;
    PresetFolder* b = nullptr;
};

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
    PresetFolder* inner = loose->adoptChild(std::make_unique<PresetFolder>("Inner"));
    EXPECT_EQ(inner->getPath(), "");
    tree.b->adoptChild(std::move(loose));
    EXPECT_EQ(inner->getPath(), "\\B\\Loose\\Inner");
    EXPECT_EQ(inner->getLevel(), 3);
}

TEST(PresetFolder, SearchesPreferADirectChildAndWalkEveryFolderOnce) {
    SmallTree tree("B");
    EXPECT_EQ(tree.root.findFolderByName("B", false), tree.b) << "the direct child wins over A's B";
    EXPECT_EQ(tree.a->findFolderByName("B", false), tree.a1);
    EXPECT_EQ(tree.root.findFolderByName("B", true), nullptr) << "no file folders in this tree";
    EXPECT_EQ(tree.root.findFolderByPath("\\A\\B", false), tree.a1);
    EXPECT_EQ(tree.root.findFolderByPath("\\", false), nullptr) << "the folder itself is never tested";

    std::vector<std::string> visited;
    tree.root.forEachFolder([&](PresetFolder* folder) { visited.push_back(folder->getName()); });
    EXPECT_EQ(visited, (std::vector<std::string>{"\\", "B", "A", "B"}));
}

TEST(PresetFolder, AWalkMayRebuildTheChildrenOfTheFolderItIsGiven) {
    SmallTree tree;
    std::vector<std::string> visited;
    tree.root.forEachFolder([&](PresetFolder* folder) {
        visited.push_back(folder->getPath());
        if (folder != tree.a) return;
        folder->removeChildren();
        folder->adoptChild(std::make_unique<PresetFolder>("New"));
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"\\", "\\B", "\\A", "\\A\\New"}));
}

TEST(PresetFolder, FoldersWithoutChildrenOrParentAnswerNone) {
    PresetFolder alone("Alone");
    EXPECT_EQ(alone.firstChild(), nullptr);
    EXPECT_EQ(alone.lastChild(), nullptr);
    EXPECT_EQ(alone.previous(true), nullptr);
    EXPECT_EQ(alone.next(true), nullptr);
    EXPECT_EQ(alone.ancestorAtLevel(0), &alone);
    EXPECT_EQ(alone.getModulePresetList(), nullptr);
}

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
    EXPECT_STREQ(folder.getDeleteLabel(), "Move to Recycle Bin");
    EXPECT_FALSE(folder.getTagID().has_value());
    EXPECT_TRUE(folder.canDrag(0));
    folder.setDraggable(false);
    EXPECT_FALSE(folder.canDrag(0));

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
    for (int field = 0; field <= 8; ++field)
        EXPECT_EQ(presetFieldName(field), names[static_cast<std::size_t>(field)]) << field;
    EXPECT_TRUE(PresetFolder::isPresetFileExtension("a/Pad.nksfx"));
    EXPECT_FALSE(PresetFolder::isPresetFileExtension("a/Pad.H2P"));
    EXPECT_FALSE(PresetFolder::isPresetFileExtension("a/Pad.tun"));
    EXPECT_TRUE(PresetFolder::isH2pExtension("Pad.h2p"));
    EXPECT_TRUE(PresetFolder::isTuningExtension("Pad.tun"));
}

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

    PresetListItem moved(std::move(items[0]));
    EXPECT_EQ(items[0].getEntry(), nullptr);
    EXPECT_EQ(items[0].getFolder(), nullptr);
    EXPECT_EQ(items[0].getPath(), std::filesystem::path());
    EXPECT_EQ(moved.getListName(), "Zed (VST)");

    std::vector<std::unique_ptr<AM_Presets::PresetEntry>> none;
    EXPECT_TRUE(buildPresetListItems(&folder, none).empty());
}

} // namespace
