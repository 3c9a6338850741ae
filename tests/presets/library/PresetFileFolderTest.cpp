// File folders on real directories and a real preset database: the rules of renaming, deleting and
// sub-folders, the presets each kind of list shows, the walk's defences, and the database folders' queries.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/RecordingListOwner.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "#AM=Wendelgram\n";
}

std::vector<std::string> childNames(PresetFolder& folder) {
    std::vector<std::string> names;
    for (PresetFolder* child : folder.getChildren())
        names.push_back(child->getName());
    return names;
}

std::vector<std::string> listNames(const std::vector<PresetListItem>& items) {
    std::vector<std::string> names;
    for (const PresetListItem& item : items)
        names.push_back(item.getListName());
    return names;
}

// Every folder below `folder` as "level path -> directory", in walk order.
std::vector<std::string> treeLines(PresetFolder& folder) {
    std::vector<std::string> lines;
    folder.forEachFolder([&](PresetFolder* each) {
        const auto* file = dynamic_cast<PresetFileFolder*>(each);
        lines.push_back(std::to_string(each->getLevel()) + " " + each->getPath() + " -> " +
                        (file != nullptr ? file->getDirectory().string() : std::string()));
    });
    return lines;
}

// A list of `kind` whose tree holds the file-system folder "Local" over `directory`.
struct FileSystemLibrary {
    FileSystemLibrary(const fs::path& directory, PresetListKind kind = PresetListKind::plugin)
        : list(&owner, "Wendelgram", "Presets", "P", kind) {
        list.createRootFolder();
        local = static_cast<PresetFSFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", directory)));
    }
    RecordingListOwner owner;
    ModulePresetList list;
    PresetFSFolder* local = nullptr;
};

TEST(PresetFileFolder, OneTrailingSlashIsRemovedFromTheDirectory) {
    EXPECT_EQ(PresetFSFolder("P", "/x/Presets/").getDirectory(), fs::path("/x/Presets"));
    EXPECT_EQ(PresetFSFolder("P", "/x/Presets").getDirectory(), fs::path("/x/Presets"));
    EXPECT_EQ(PresetDBFolder("P", "/").getDirectory(), fs::path("/"));
}

TEST(PresetFileFolder, LevelsDecideRenamingDeletingAndSubFolders) {
    TempFolder disk("fsfolder");
    fs::create_directories(disk / "Bass/L3/L4/L5/L6");
    fs::create_directories(disk / "MIDI Programs");
    FileSystemLibrary library(disk.path);
    PresetFolder* bass = library.local->findFolderByName("Bass", true);
    PresetFolder* l5 = library.local->findFolderByName("L5", true);
    PresetFolder* l6 = library.local->findFolderByName("L6", true);
    PresetFolder* programs = library.local->findFolderByName("MIDI Programs", true);
    ASSERT_TRUE(bass && l5 && l6 && programs);
    EXPECT_EQ(l6->getLevel(), 6);
    EXPECT_EQ(l6->getPath(), "\\Local\\Bass\\L3\\L4\\L5\\L6");

    const struct {
        PresetFolder* folder;
        bool rename, remove, subFolder;
    } cases[] = {
        {library.local, false, false, true},
        {bass, true, true, true},
        {l5, true, true, true},
        {l6, true, true, false},
        {programs, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.folder->canRename(), c.rename) << c.folder->getPath();
        EXPECT_EQ(c.folder->canDelete(), c.remove) << c.folder->getPath();
        EXPECT_EQ(c.folder->canRunDeleteAction(), c.remove) << c.folder->getPath();
        EXPECT_EQ(c.folder->canCreateSubFolder(), c.subFolder) << c.folder->getPath();
    }
    fs::remove_all(disk / "Bass");
    EXPECT_FALSE(bass->canDelete()) << "nothing on disk any more";
    EXPECT_EQ(library.local->getAllowedOperations(0), 54);
}

TEST(PresetFileFolder, FoldersAskTheSkinForTheirGraphicOnlyWhenIconsAreWanted) {
    RecordingListOwner owner;
    PresetFSFolder file("Local", "/x");
    PresetDBFolder database("User", "/y");
    PresetVirtualFolder favourites("Favourites", "BrowserIcon-Favourites");
    PresetVirtualFolder search("Search", std::nullopt);
    PresetFolder plain("Plain");
    const std::vector<PresetFolder*> folders = {&file, &database, &favourites, &search, &plain};
    for (PresetFolder* folder : folders)
        EXPECT_EQ(folder->getIcon(owner, false), nullptr);
    EXPECT_TRUE(owner.graphicsAsked.empty());
    for (PresetFolder* folder : folders)
        folder->getIcon(owner, true);
    EXPECT_EQ(owner.graphicsAsked,
              (std::vector<std::string>{"BrowserIcon-FileFolder", "BrowserIcon-FileFolder",
                                        "BrowserIcon-Favourites"}));
}

TEST(PresetFileFolder, EnsuringTheDirectoryMakesItsParentsAndKeepsWhatIsThere) {
    TempFolder disk("fsensure");
    PresetFSFolder deep("Deep", disk / "a/b/Deep");
    deep.ensureDirectory();
    EXPECT_TRUE(fs::is_directory(disk / "a/b/Deep"));
    touch(disk / "Taken");
    PresetFSFolder taken("Taken", disk / "Taken");
    EXPECT_NO_THROW(taken.ensureDirectory()) << "a file there counts as existing";
    EXPECT_TRUE(fs::is_regular_file(disk / "Taken"));
    touch(disk / "File");
    PresetFSFolder below("Below", disk / "File/Below");
    EXPECT_THROW(below.ensureDirectory(), fs::filesystem_error) << "a parent that is a file";
}

TEST(PresetFileFolder, EachKindOfListShowsItsOwnFilesInNaturalOrder) {
    TempFolder disk("fsfilter");
    for (const char* name :
         {"b10.h2p", "b2.h2p", "B1.h2p", "Scale.tun", "Pad.fxp", "Upper.H2P", "Host.vstpreset"})
        touch(disk / name);
    fs::create_directories(disk / "Folder.h2p");
    const struct {
        PresetListKind kind;
        std::vector<std::string> listed;
    } cases[] = {
        {PresetListKind::plugin, {"B1", "b2", "b10", "Host (VST3)", "Pad (VST)"}},
        {PresetListKind::module, {"B1", "b2", "b10"}},
        {PresetListKind::tuning, {"Scale"}},
    };
    for (const auto& c : cases) {
        FileSystemLibrary library(disk.path, c.kind);
        EXPECT_EQ(listNames(library.local->getPresets()), c.listed) << static_cast<int>(c.kind);
        EXPECT_EQ(library.local->getPresetCount(), static_cast<int>(c.listed.size()));
        EXPECT_TRUE(library.local->hasPresets());
    }
    FileSystemLibrary library(disk.path);
    const std::vector<PresetListItem> items = library.local->getPresets();
    EXPECT_EQ(items[0].getPath(), disk / "B1.h2p");
    EXPECT_EQ(items[0].getFolder(), library.local);
    EXPECT_EQ(items[0].getEntry()->dbFolder, "\\Local");
}

TEST(PresetFileFolder, ChildrenSortInNaturalOrderAndNewOnesSortIn) {
    TempFolder disk("fsorder");
    for (const char* name : {"Bass 10", "Bass 2", "bass 1"})
        fs::create_directories(disk / name);
    FileSystemLibrary library(disk.path);
    EXPECT_EQ(childNames(*library.local), (std::vector<std::string>{"bass 1", "Bass 2", "Bass 10"}));

    fs::create_directories(disk / "Bass 3");
    PresetFolder* added = library.local->addChildFolder("Bass 3");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getPath(), "\\Local\\Bass 3");
    EXPECT_EQ(childNames(*library.local),
              (std::vector<std::string>{"bass 1", "Bass 2", "Bass 3", "Bass 10"}));
}

TEST(PresetFileFolder, TheWalkSkipsLinksBackUpItsPathAndSurvivesUnreadableFolders) {
    TempFolder disk("fsloop");
    fs::create_directories(disk / "Deep/Inner");
    fs::create_directory_symlink(disk.path, disk / "Loop");
    fs::create_directory_symlink(disk / "Deep", disk / "Deep/Inner/Back");
    fs::create_directory_symlink(disk / "Deep/Inner", disk / "Alias");
    fs::create_directories(disk / "Locked/Hidden");
    fs::permissions(disk / "Locked", fs::perms::none);

    FileSystemLibrary library(disk.path);
    EXPECT_EQ(childNames(*library.local), (std::vector<std::string>{"Alias", "Deep", "Locked"}))
        << "the link to the folder itself is left out";
    PresetFolder* inner = library.local->findFolderByPath("\\Local\\Deep\\Inner", true);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getNumChildren(), 0u) << "Back leads to Deep, on the walk's path";
    // Alias reaches Inner another way: kept. Its Back leads to Deep, which is not on Alias's path, and
    // Deep's Inner is Alias itself.
    PresetFolder* alias = library.local->findFolderByName("Alias", true);
    EXPECT_EQ(childNames(*alias), std::vector<std::string>{"Back"});
    EXPECT_EQ(alias->firstChild()->getNumChildren(), 0u);
    if (::geteuid() != 0) {
        EXPECT_EQ(library.local->findFolderByName("Locked", true)->getNumChildren(), 0u);
        EXPECT_TRUE(library.local->findFolderByName("Locked", true)->getPresets().empty());
    }
    fs::permissions(disk / "Locked", fs::perms::owner_all);
}

TEST(PresetFileFolder, AFolderWhoseNameHoldsABackslashIsKeptAndListed) {
    TempFolder disk("fsbackslash");
    touch(disk / "a\\b" / "Odd.h2p");
    touch(disk / "a" / "b" / "Even.h2p");
    FileSystemLibrary library(disk.path);
    EXPECT_EQ(childNames(*library.local), (std::vector<std::string>{"a", "a\\b"}));
    PresetFolder* odd = library.local->findFolderByName("a\\b", true);
    ASSERT_NE(odd, nullptr);
    const std::vector<PresetListItem> items = odd->getPresets();
    ASSERT_EQ(listNames(items), std::vector<std::string>{"Odd"});
    EXPECT_EQ(items[0].getPath(), disk / "a\\b" / "Odd.h2p");
    // Its tree path is the one the database stores for it, apart from the folder b inside a.
    EXPECT_EQ(odd->getPath(), "\\Local\\a/b");
    EXPECT_EQ(library.local->findFolderByName("b", true)->getPath(), "\\Local\\a\\b");
    EXPECT_EQ(listNames(library.local->findFolderByName("b", true)->getPresets()),
              std::vector<std::string>{"Even"});
}

TEST(PresetFileFolder, AMissingDirectoryListsNothingAndTellsTheUserOnce) {
    TempFolder disk("fsmissing");
    fs::create_directories(disk / "Gone");
    touch(disk / "Gone/Pad.h2p");
    FileSystemLibrary library(disk.path);
    PresetFolder* gone = library.local->findFolderByName("Gone", true);
    fs::remove_all(disk / "Gone");
    EXPECT_EQ(gone->getPresetCount(), 0);
    EXPECT_FALSE(library.list.isFolderMissing());
    EXPECT_TRUE(gone->getPresets().empty());
    EXPECT_FALSE(gone->hasPresets());
    EXPECT_TRUE(library.list.isFolderMissing());
    ASSERT_EQ(library.owner.boxes.size(), 2u);
    EXPECT_EQ(library.owner.boxes[0], "Files/Folder Changed Error|File at " + (disk / "Gone").string() +
                                          " could not be found. Will refresh now.");
}

// The folder view as a drag source: it shows `list` and drags `folder`.
class FolderViewDragSource : public AM_Clipboard::Initiator, public AM_PresetFolderDragSource {
public:
    void provideItems(AM_Clipboard::Clipboard&) override {}
    int32_t getAllowedOperations() override { return 0; }
    ModulePresetList* getDraggedFolderList() override { return list; }
    PresetFolder* getDraggedFolder() override { return folder; }
    ModulePresetList* list = nullptr;
    PresetFolder* folder = nullptr;
};

TEST(PresetFileFolder, ADraggedFolderGivesItsPresetsAndThoseOfItsChildrenOnly) {
    TempFolder disk("fsdragged");
    for (const char* file : {"Pads/Warm.h2p", "Pads/Soft/B.h2p", "Pads/Soft/Deeper/C.h2p", "Pads/Hard/D.fxp",
                             "Pads/Hard/notes.txt", "Keys/K.h2p"})
        touch(disk / file);
    FileSystemLibrary library(disk.path);
    FileSystemLibrary other(disk.path);
    PresetFolder* pads = library.local->findFolderByName("Pads", true);
    ASSERT_NE(pads, nullptr);

    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session(core);
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &library.list).empty()) << "a drag from outside";
    FolderViewDragSource view;
    view.list = &library.list;
    view.folder = pads;
    core.getClipboard().initiator = &view;
    EXPECT_EQ(
        collectDraggedFolderPresetPaths(session, &library.list),
        (std::vector<fs::path>{disk / "Pads/Warm.h2p", disk / "Pads/Hard/D.fxp", disk / "Pads/Soft/B.h2p"}));
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &other.list).empty()) << "a view of another list";
    view.folder = nullptr;
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &library.list).empty()) << "no folder dragged";
    struct PlainSource : AM_Clipboard::Initiator {
        void provideItems(AM_Clipboard::Clipboard&) override {}
        int32_t getAllowedOperations() override { return 0; }
    } plain;
    core.getClipboard().initiator = &plain;
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &library.list).empty()) << "not a folder view";
}

// ---- Database folders

// A "Presets" list over a real database whose root pair is "\Local" over the rig's folder, opened and
// scanned, with the database folder "Local" attached below the root (its sub-folders from the disk).
struct DatabaseLibrary {
    DatabaseLibrary() : list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin) {}

    void open() {
        database = AM_Presets::Database::create(rig.databaseFile);
        database->addRootFolder("\\Local", rig.presets);
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        database->getImpl().onTimer();
        ASSERT_EQ(database->getImpl().getState(), AM_Presets::DatabaseState::ready);
        list.attachDatabase(database);
        list.createRootFolder();
        local = static_cast<PresetDBFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", rig.presets)));
        local->rescanChildren();
    }

    PresetDatabaseRig rig;
    RecordingListOwner owner;
    ModulePresetList list;
    std::shared_ptr<AM_Presets::Database> database;
    PresetDBFolder* local = nullptr;
};

TEST(PresetDBFolder, AFolderListsAndCountsItsPresetsByItsTreePath) {
    DatabaseLibrary library;
    for (const char* name : {"Bass 10", "Bass 2", "bass 1"})
        library.rig.writePreset(fs::path("Rock'n'Roll") / (std::string(name) + ".h2p"), "Author:\n'A'\n");
    library.rig.writePreset("Rock'n'Roll/Deeper/Not Here.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Other.h2p", "Author:\n'A'\n");
    library.open();

    auto* rock = dynamic_cast<PresetDBFolder*>(library.local->findFolderByName("Rock'n'Roll", true));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->getPath(), "\\Local\\Rock'n'Roll");
    EXPECT_EQ(rock->getPathCondition(), "p.path = '\\Local\\Rock''n''Roll'");
    const std::vector<PresetListItem> items = rock->getPresets();
    EXPECT_EQ(listNames(items), (std::vector<std::string>{"bass 1", "Bass 2", "Bass 10"}));
    EXPECT_EQ(items[0].getPath(), library.rig.presets / "Rock'n'Roll" / "bass 1.h2p");
    EXPECT_EQ(items[0].getFolder(), rock);
    EXPECT_EQ(rock->getPresetCount(), 3) << "the sub-folder's preset is not this folder's";
    EXPECT_EQ(library.local->getPresetCount(), 1);

    // Without a usable database nothing is listed or counted.
    library.list.attachDatabase(nullptr);
    EXPECT_TRUE(rock->getPresets().empty());
    EXPECT_EQ(rock->getPresetCount(), 0);
}

TEST(PresetDBFolder, JunkIsNeitherListedNorCountedUnlessShown) {
    DatabaseLibrary library;
    library.rig.writePreset("Pads/Keep.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Pads/Junk.h2p", "Author:\n'A'\n");
    library.open();
    const auto junk = library.database->getImpl().getPresetID(library.rig.presets / "Pads/Junk.h2p");
    ASSERT_TRUE(junk.has_value());
    library.database->setFavouriteMark(*junk, 0);
    PresetFolder* pads = library.local->findFolderByName("Pads", true);
    ASSERT_FALSE(library.list.showsJunk()) << "\"ShowJunk\" is NO by default";
    EXPECT_EQ(listNames(pads->getPresets()), std::vector<std::string>{"Keep"});
    EXPECT_EQ(pads->getPresetCount(), 1);

    library.list.toggleShowJunk();
    EXPECT_TRUE(library.list.showsJunk());
    EXPECT_EQ(listNames(pads->getPresets()), (std::vector<std::string>{"Junk", "Keep"}));
    EXPECT_EQ(pads->getPresetCount(), 2);
}

TEST(PresetDBFolder, ATreeFromTheFolderCacheNeedsNoDisk) {
    DatabaseLibrary library;
    for (const char* folder : {"Pads/Soft", "Pads/Hard", "Bass", "Keys 10", "Keys 9", "a\\b"})
        library.rig.writePreset(fs::path(folder) / "P.h2p", "Author:\n'A'\n");
    library.open();
    const auto cache = library.database->getImpl().publishedFolders();
    ASSERT_NE(cache, nullptr);
    const AM_Presets::FolderCacheNode* node = cache->findChild("Local");
    ASSERT_NE(node, nullptr);

    library.local->buildFromFolderCache(node);
    const std::vector<std::string> built = treeLines(*library.local);
    EXPECT_EQ(built, treeLines(*library.local)) << "stable";
    EXPECT_EQ(childNames(*library.local),
              (std::vector<std::string>{"a\\b", "Bass", "Keys 9", "Keys 10", "Pads"}));
    PresetFolder* soft = library.local->findFolderByPath("\\Local\\Pads\\Soft", true);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->getLevel(), 3);
    EXPECT_EQ(listNames(library.local->findFolderByName("a\\b", true)->getPresets()),
              std::vector<std::string>{"P"});

    for (const char* folder : {"Pads", "Bass", "Keys 10", "Keys 9", "a\\b"})
        fs::remove_all(library.rig.presets / folder);
    library.local->buildFromFolderCache(node);
    EXPECT_EQ(treeLines(*library.local), built);

    library.local->buildFromFolderCache(nullptr);
    EXPECT_EQ(library.local->getNumChildren(), 0u);
}

TEST(PresetDBFolder, ARescanSurvivesAnUnreadableFolderAndKeepsTheRest) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    DatabaseLibrary library;
    library.rig.writePreset("Open/P.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Shut/Inner/P.h2p", "Author:\n'A'\n");
    library.open();
    fs::permissions(library.rig.presets / "Shut", fs::perms::none);
    library.local->rescanChildren();
    fs::permissions(library.rig.presets / "Shut", fs::perms::owner_all);
    EXPECT_EQ(childNames(*library.local), (std::vector<std::string>{"Open", "Shut"}));
    EXPECT_EQ(library.local->findFolderByName("Shut", true)->getNumChildren(), 0u);
}

TEST(PresetDBFolder, ARebuildDropsTheListedItemsBeforeTheirFoldersGo) {
    DatabaseLibrary library;
    library.rig.writePreset("Pads/A.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Pads/B.h2p", "Author:\n'A'\n");
    library.open();
    PresetFolder* pads = library.local->findFolderByName("Pads", true);
    library.list.listFolder(*pads);
    ASSERT_EQ(library.list.getPresets().size(), 2u);
    EXPECT_EQ(library.list.getCurrentFolderPath(), "\\Local\\Pads");

    library.local->rescanChildren();
    for (const PresetListItem& item : library.list.getPresets())
        EXPECT_NE(item.getFolder()->getName(), "") << "an item outlived its folder";
    EXPECT_TRUE(library.list.getPresets().empty());
    library.list.readCurrentFolder();
    EXPECT_EQ(library.list.getPresets().size(), 2u) << "read again from the new folder";
    EXPECT_EQ(library.list.getPresets()[0].getFolder(), library.local->findFolderByName("Pads", true));

    library.list.createRootFolder();
    EXPECT_TRUE(library.list.getPresets().empty());
    EXPECT_EQ(library.list.getCurrentFolderPath(), "\\");
}

} // namespace
