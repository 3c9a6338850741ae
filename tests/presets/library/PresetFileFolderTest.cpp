// File folders on real directories and a real preset database: the rules of renaming, deleting and
// sub-folders, the presets each kind of list shows, the walk's defences, the database folders' queries,
// and drops of presets, folders and ZIP archives onto file folders.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolderDragDrop.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/RecordingListOwner.h"
#include "support/DeferredDialogs.h"
#include "support/ListedPresetFolder.h"
#include "support/SoundSetFixture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Writes one header line as the whole content. The stream is a temporary, so the file is closed
// and complete when the statement ends; a file already there is overwritten, and missing parent
// folders are made first.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "#AM=Wendelgram\n";
}

// Goes one level deep and keeps the order the folder holds its children in. Nothing is sorted
// here, so a comparison with a literal list also tests the folder's own sorting.
std::vector<std::string> childNames(PresetFolder& folder) {
    std::vector<std::string> names;
    for (PresetFolder* child : folder.getChildren())
        names.push_back(child->getName());
    return names;
}

// Keeps the order of the items, so the tests that compare the result check the sorting of a list
// as well as its content.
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
        // A folder without a directory of its own gets an empty text after the arrow. "Soft" in
        // "Pads" below "Local" begins with "3 \Local\Pads\Soft -> ", because the child of the root
        // has level 1.
        lines.push_back(std::to_string(each->getLevel()) + " " + each->getPath() + " -> " +
                        (file != nullptr ? file->getDirectory().string() : std::string()));
    });
    return lines;
}

// A list of `kind` whose tree holds the file-system folder "Local" over `directory`.
struct FileSystemLibrary {
    FileSystemLibrary(const fs::path& directory, PresetListKind kind = PresetListKind::plugin)
        : list(&owner, "Wendelgram", "Presets", "P", kind) {
        // The root must exist before a child can be adopted. The tree then owns the folder and
        // `local` merely points to it, so `local` is valid for as long as the tree keeps that
        // child.
        list.createRootFolder();
        local = static_cast<PresetFSFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", directory)));
    }
    // The list is built with this owner's address, so the owner is declared first: it is
    // constructed before the list and destroyed after it.
    RecordingListOwner owner;
    ModulePresetList list;
    PresetFSFolder* local = nullptr;
};

TEST(PresetFileFolder, OneTrailingSlashIsRemovedFromTheDirectory) {
    EXPECT_EQ(PresetFSFolder("P", "/x/Presets/").getDirectory(), fs::path("/x/Presets"));
    EXPECT_EQ(PresetFSFolder("P", "/x/Presets").getDirectory(), fs::path("/x/Presets"));
    // For the root directory the slash is the whole path; taking it away would leave an empty
    // path, so it stays.
    EXPECT_EQ(PresetDBFolder("P", "/").getDirectory(), fs::path("/"));
}

// Three things decide what a folder permits: its level, its name and whether its directory still
// exists. The tree here has "Local" at level 1, "Bass" at 2 and "L6" at 6, the deepest level the
// cases reach.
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

    // "Local" itself can be neither renamed nor deleted but takes sub-folders. Level 5 still takes
    // a sub-folder and level 6 does not, so the limit lies between those two rows. "MIDI Programs"
    // keeps its name but can be deleted.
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
    // The folder object stays in the tree after its directory is gone, so the pointer is still
    // good. The answer of canDelete changes without a rescan, which shows that it looks at the
    // disk when asked.
    fs::remove_all(disk / "Bass");
    EXPECT_FALSE(bass->canDelete()) << "nothing on disk any more";
    // 54 is 2 + 4 + 16 + 32, so it includes move (2) and copy (4) but not unpack (1). The drop
    // tests further down use the same number for a drag from our own list.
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
    // The first pass asks without wanting icons and must leave the owner's record empty; the
    // second pass then starts from a clean record, so the names compared below come from it alone.
    for (PresetFolder* folder : folders)
        EXPECT_EQ(folder->getIcon(owner, false), nullptr);
    EXPECT_TRUE(owner.graphicsAsked.empty());
    for (PresetFolder* folder : folders)
        folder->getIcon(owner, true);
    // Five folders lead to three requests: the file folder and the database folder ask for the
    // same graphic, the favourites folder for the one it was given, and the folder with no graphic
    // name and the plain folder ask for nothing.
    EXPECT_EQ(owner.graphicsAsked,
              (std::vector<std::string>{"BrowserIcon-FileFolder", "BrowserIcon-FileFolder",
                                        "BrowserIcon-Favourites"}));
}

// Three states of the disk are tried: nothing there, a file with the folder's own name, and a file
// where a parent should be. The last one is reported by an exception, so a caller has to be ready
// for it.
TEST(PresetFileFolder, EnsuringTheDirectoryMakesItsParentsAndKeepsWhatIsThere) {
    TempFolder disk("fsensure");
    PresetFSFolder deep("Deep", disk / "a/b/Deep");
    deep.ensureDirectory();
    EXPECT_TRUE(fs::is_directory(disk / "a/b/Deep"));
    // A regular file takes the name the folder wants. ensureDirectory neither replaces it nor
    // complains, so its return does not prove that a directory is there.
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
    // The names differ in case, in number and in extension on purpose. "Upper.H2P" appears in no
    // expected list below: an extension in capitals is not matched, although names are sorted
    // without regard to case.
    for (const char* name :
         {"b10.h2p", "b2.h2p", "B1.h2p", "Scale.tun", "Pad.fxp", "Upper.H2P", "Host.vstpreset"})
        touch(disk / name);
    // A directory with a preset's extension must not be taken for a preset; "Folder" is missing
    // from the lists below for that reason.
    fs::create_directories(disk / "Folder.h2p");
    const struct {
        PresetListKind kind;
        // Natural order compares digits as numbers and ignores case: "B1", "b2", "b10", where a
        // comparison of characters would put "b10" before "b2". A plugin list also takes the two
        // VST formats and marks them in the shown name, while a module list keeps to ".h2p".
        std::vector<std::string> listed;
    } cases[] = {
        {PresetListKind::plugin, {"B1", "b2", "b10", "Host (VST3)", "Pad (VST)"}},
        {PresetListKind::module, {"B1", "b2", "b10"}},
        {PresetListKind::tuning, {"Scale"}},
    };
    for (const auto& c : cases) {
        FileSystemLibrary library(disk.path, c.kind);
        EXPECT_EQ(listNames(library.local->getPresets()), c.listed) << static_cast<int>(c.kind);
        // The count and the listing must apply the same filter; if one of them changed alone, a
        // folder would announce a number of presets it does not show.
        EXPECT_EQ(library.local->getPresetCount(), static_cast<int>(c.listed.size()));
        EXPECT_TRUE(library.local->hasPresets());
    }
    FileSystemLibrary library(disk.path);
    const std::vector<PresetListItem> items = library.local->getPresets();
    EXPECT_EQ(items[0].getPath(), disk / "B1.h2p");
    EXPECT_EQ(items[0].getFolder(), library.local);
    // Each item carries its folder's tree path, not a directory of the disk, even though this
    // folder has no database behind it.
    EXPECT_EQ(items[0].getEntry()->dbFolder, "\\Local");
}

TEST(PresetFileFolder, ChildrenSortInNaturalOrderAndNewOnesSortIn) {
    TempFolder disk("fsorder");
    for (const char* name : {"Bass 10", "Bass 2", "bass 1"})
        fs::create_directories(disk / name);
    FileSystemLibrary library(disk.path);
    EXPECT_EQ(childNames(*library.local), (std::vector<std::string>{"bass 1", "Bass 2", "Bass 10"}));

    // The directory is made first and the tree is told afterwards by name. "Bass 3" must land
    // between "Bass 2" and "Bass 10" without a new sort by the caller, and its path must already
    // include its parent's.
    fs::create_directories(disk / "Bass 3");
    PresetFolder* added = library.local->addChildFolder("Bass 3");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getPath(), "\\Local\\Bass 3");
    EXPECT_EQ(childNames(*library.local),
              (std::vector<std::string>{"bass 1", "Bass 2", "Bass 3", "Bass 10"}));
}

// The walk follows links to directories, so it needs a rule to end. It leaves out a directory that
// is already on the path from the starting folder down to the current one, but accepts the same
// directory when it is reached by a separate branch.
TEST(PresetFileFolder, TheWalkSkipsLinksBackUpItsPathAndSurvivesUnreadableFolders) {
    TempFolder disk("fsloop");
    fs::create_directories(disk / "Deep/Inner");
    // The first argument is the target and the second the new link: "Loop" points at the folder
    // the walk starts from, "Back" at the parent of the folder holding it, and "Alias" at a folder
    // that is also reached directly.
    fs::create_directory_symlink(disk.path, disk / "Loop");
    fs::create_directory_symlink(disk / "Deep", disk / "Deep/Inner/Back");
    fs::create_directory_symlink(disk / "Deep/Inner", disk / "Alias");
    fs::create_directories(disk / "Locked/Hidden");
    // The folder keeps its entry in its parent but can no longer be read. It must therefore still
    // appear as a child, with nothing below it, and must not end the walk for its neighbours.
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
    // The superuser reads a folder whatever its permissions are, so "Hidden" would be found and
    // these two checks would fail when the tests run as root.
    if (::geteuid() != 0) {
        EXPECT_EQ(library.local->findFolderByName("Locked", true)->getNumChildren(), 0u);
        EXPECT_TRUE(library.local->findFolderByName("Locked", true)->getPresets().empty());
    }
    // "Locked" holds a sub-folder, and an ordinary user cannot delete that while the permissions
    // are off. They are given back so that the temporary folder can be removed.
    fs::permissions(disk / "Locked", fs::perms::owner_all);
}

// A backslash separates folders in a tree path but is an ordinary character in a POSIX file name.
// A folder named with one must not be mistaken for two nested folders.
TEST(PresetFileFolder, AFolderWhoseNameHoldsABackslashIsKeptAndListed) {
    TempFolder disk("fsbackslash");
    // This is a single directory whose name has three characters, a, backslash and b. The next
    // line makes b inside a. Written carelessly as tree paths, both would read "\Local\a\b".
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
    // The backslash inside a name turns into "/" in the tree path, and no POSIX name can contain
    // "/". So "\Local\a/b" and "\Local\a\b" stay distinct, and each finds its own preset.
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
    // The directory goes after the tree was read, so `gone` is a folder object whose directory has
    // vanished, as happens when another program deletes it while the list is open.
    fs::remove_all(disk / "Gone");
    // Counting gives 0 and leaves the list's missing flag alone. Reading the presets is what
    // reports the loss, which is why the flag is checked both before and after that.
    EXPECT_EQ(gone->getPresetCount(), 0);
    EXPECT_FALSE(library.list.isFolderMissing());
    EXPECT_TRUE(gone->getPresets().empty());
    EXPECT_FALSE(gone->hasPresets());
    EXPECT_TRUE(library.list.isFolderMissing());
    // The record holds two boxes by now, and the text of the first is compared. A recorded box is
    // its title, a "|" and its message.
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
    // Both pointers are borrowed and start as null. A null folder stands for a view from which no
    // folder is being dragged.
    ModulePresetList* list = nullptr;
    PresetFolder* folder = nullptr;
};

TEST(PresetFileFolder, ADraggedFolderGivesItsPresetsAndThoseOfItsChildrenOnly) {
    TempFolder disk("fsdragged");
    // "C.h2p" lies two levels below "Pads" and "K.h2p" beside it, so neither may be collected;
    // "notes.txt" is in reach but is no preset.
    for (const char* file : {"Pads/Warm.h2p", "Pads/Soft/B.h2p", "Pads/Soft/Deeper/C.h2p", "Pads/Hard/D.fxp",
                             "Pads/Hard/notes.txt", "Keys/K.h2p"})
        touch(disk / file);
    FileSystemLibrary library(disk.path);
    // A second list over the same directory shows that the match is made on the list object: equal
    // folders on disk are not enough.
    FileSystemLibrary other(disk.path);
    PresetFolder* pads = library.local->findFolderByName("Pads", true);
    ASSERT_NE(pads, nullptr);

    // The session is built on the core, so a change to the core's clipboard between the calls is
    // seen by the same session. A fresh core has no initiator, which is how a drag from another
    // program looks.
    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session(core);
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &library.list).empty()) << "a drag from outside";
    FolderViewDragSource view;
    view.list = &library.list;
    view.folder = pads;
    core.getClipboard().initiator = &view;
    // The folder's own presets come first, then those of its children in their sorted order, so
    // "Hard" with D.fxp goes before "Soft" with B.h2p. The order of the files in the table above
    // plays no part.
    EXPECT_EQ(
        collectDraggedFolderPresetPaths(session, &library.list),
        (std::vector<fs::path>{disk / "Pads/Warm.h2p", disk / "Pads/Hard/D.fxp", disk / "Pads/Soft/B.h2p"}));
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &other.list).empty()) << "a view of another list";
    view.folder = nullptr;
    EXPECT_TRUE(collectDraggedFolderPresetPaths(session, &library.list).empty()) << "no folder dragged";
    // This source has the clipboard interface alone. The collector must find that out and return
    // nothing, without assuming that each source inside the program is a folder view.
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
    // The constructor leaves the database alone so that a test can write its presets between
    // construction and open(); the scan in open() then finds them. GoogleTest's ASSERT macros also
    // need a function returning void, which a constructor is not.
    DatabaseLibrary() : list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin) {}

    void open() {
        database = AM_Presets::Database::create(rig.databaseFile);
        // The root pair ties the tree path "\Local" to the rig's directory. It has to be known
        // before the database is opened, as the scan that follows is to cover this folder.
        database->getImpl().addRootFolder("\\Local", rig.presets);
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        // The scan having ended is not enough: the state is expected to be ready after this timer
        // call, which takes the place of the timer that runs in a program.
        database->getImpl().onTimer();
        ASSERT_EQ(database->getImpl().getState(), AM_Presets::DatabaseState::ready);
        // The database is attached before the folders are made, so the database folders have it to
        // ask from the start.
        list.attachDatabase(database);
        list.createRootFolder();
        local = static_cast<PresetDBFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", rig.presets)));
        // Here the sub-folders are read by an explicit rescan. Presets written after open() have
        // folders that do not show until a test rescans or rebuilds the tree.
        local->rescanChildren();
    }

    // The rig holds the paths of the database file and the preset folder. As the first member it
    // is destroyed last, after the list and this struct's hold on the database.
    PresetDatabaseRig rig;
    RecordingListOwner owner;
    ModulePresetList list;
    std::shared_ptr<AM_Presets::Database> database;
    PresetDBFolder* local = nullptr;
};

// The folder name has apostrophes, which end a text in SQL. The presets are found only if the path
// is quoted properly on its way into the query, so listing and counting test the quoting too.
TEST(PresetDBFolder, AFolderListsAndCountsItsPresetsByItsTreePath) {
    DatabaseLibrary library;
    for (const char* name : {"Bass 10", "Bass 2", "bass 1"})
        library.rig.writePreset(fs::path("Rock'n'Roll") / (std::string(name) + ".h2p"), "Author:\n'A'\n");
    // A preset in a sub-folder and one in the parent surround the tested folder. They show that
    // the query compares the whole path and does not match by its beginning.
    library.rig.writePreset("Rock'n'Roll/Deeper/Not Here.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Other.h2p", "Author:\n'A'\n");
    library.open();

    auto* rock = dynamic_cast<PresetDBFolder*>(library.local->findFolderByName("Rock'n'Roll", true));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->getPath(), "\\Local\\Rock'n'Roll");
    // Each apostrophe is doubled, as SQL wants inside a quoted text: Rock'n'Roll becomes
    // Rock''n''Roll. The tree path itself, checked one line above, stays as it is.
    EXPECT_EQ(rock->getPathCondition(), "p.path = '\\Local\\Rock''n''Roll'");
    const std::vector<PresetListItem> items = rock->getPresets();
    EXPECT_EQ(listNames(items), (std::vector<std::string>{"bass 1", "Bass 2", "Bass 10"}));
    EXPECT_EQ(items[0].getPath(), library.rig.presets / "Rock'n'Roll" / "bass 1.h2p");
    EXPECT_EQ(items[0].getFolder(), rock);
    EXPECT_EQ(rock->getPresetCount(), 3) << "the sub-folder's preset is not this folder's";
    // Of the five presets written, "Other.h2p" alone lies directly in "Local"; three belong to
    // this test's folder and one to "Deeper".
    EXPECT_EQ(library.local->getPresetCount(), 1);

    // Without a usable database nothing is listed or counted.
    library.list.attachDatabase(nullptr);
    // The folder and its files still exist here, so an empty answer shows that a database folder
    // does not fall back to reading the directory.
    EXPECT_TRUE(rock->getPresets().empty());
    EXPECT_EQ(rock->getPresetCount(), 0);
}

TEST(PresetDBFolder, JunkIsNeitherListedNorCountedUnlessShown) {
    DatabaseLibrary library;
    library.rig.writePreset("Pads/Keep.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Pads/Junk.h2p", "Author:\n'A'\n");
    library.open();
    // Marks are kept by the preset's database ID, so the file's path has to be turned into one
    // first. An empty result would mean that the scan missed the file.
    const auto junk =
        library.database->getImpl().presetRows().getPresetID(library.rig.presets / "Pads/Junk.h2p");
    ASSERT_TRUE(junk.has_value());
    // A mark of 0 is what makes a preset junk. The mark is written straight to the database, past
    // the list, so the folder can know of it only by asking the database again.
    library.database->getImpl().favouriteMarks().setMark(library.database->getImpl().writeConnection(), *junk,
                                                         0);
    PresetFolder* pads = library.local->findFolderByName("Pads", true);
    ASSERT_FALSE(library.list.showsJunk()) << "\"ShowJunk\" is NO by default";
    EXPECT_EQ(listNames(pads->getPresets()), std::vector<std::string>{"Keep"});
    EXPECT_EQ(pads->getPresetCount(), 1);

    // Turning the switch changes the answers of a folder that already exists; no rescan lies in
    // between. The listing and the count are checked together on both sides of the switch, because
    // they have to agree.
    library.list.toggleShowJunk();
    EXPECT_TRUE(library.list.showsJunk());
    EXPECT_EQ(listNames(pads->getPresets()), (std::vector<std::string>{"Junk", "Keep"}));
    EXPECT_EQ(pads->getPresetCount(), 2);
}

TEST(PresetDBFolder, ATreeFromTheFolderCacheNeedsNoDisk) {
    DatabaseLibrary library;
    // The table has two folders in one parent, numbers that sort differently as text and as
    // values, and a name with a backslash. Each of these has to survive the way through the
    // database's cache.
    for (const char* folder : {"Pads/Soft", "Pads/Hard", "Bass", "Keys 10", "Keys 9", "a\\b"})
        library.rig.writePreset(fs::path(folder) / "P.h2p", "Author:\n'A'\n");
    library.open();
    // `node` points into this cache, so the cache is held in a local for as long as the test
    // builds trees from the node.
    const auto cache = library.database->getImpl().publishedFolders();
    ASSERT_NE(cache, nullptr);
    // The tree is built from the node that corresponds to the folder being filled, not from the
    // top of the cache; otherwise "Local" would appear again below itself.
    const AM_Presets::FolderCacheNode* node = cache->findChild("Local");
    ASSERT_NE(node, nullptr);

    library.local->buildFromFolderCache(node);
    const std::vector<std::string> built = treeLines(*library.local);
    // Walking the tree a second time must give the same lines, so that the comparison after the
    // removal below can blame a difference on the rebuild.
    EXPECT_EQ(built, treeLines(*library.local)) << "stable";
    EXPECT_EQ(childNames(*library.local),
              (std::vector<std::string>{"a\\b", "Bass", "Keys 9", "Keys 10", "Pads"}));
    PresetFolder* soft = library.local->findFolderByPath("\\Local\\Pads\\Soft", true);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->getLevel(), 3);
    EXPECT_EQ(listNames(library.local->findFolderByName("a\\b", true)->getPresets()),
              std::vector<std::string>{"P"});

    // With the directories gone, a rebuild that looked at the disk would lose folders. Equal
    // lines, directories included, show that names and paths come from the cache alone.
    for (const char* folder : {"Pads", "Bass", "Keys 10", "Keys 9", "a\\b"})
        fs::remove_all(library.rig.presets / folder);
    library.local->buildFromFolderCache(node);
    EXPECT_EQ(treeLines(*library.local), built);

    // A null node stands for a cache that does not know the folder. The old children must go then,
    // not stay from the build before.
    library.local->buildFromFolderCache(nullptr);
    EXPECT_EQ(library.local->getNumChildren(), 0u);
}

TEST(PresetDBFolder, ARescanSurvivesAnUnreadableFolderAndKeepsTheRest) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    DatabaseLibrary library;
    library.rig.writePreset("Open/P.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Shut/Inner/P.h2p", "Author:\n'A'\n");
    library.open();
    // The folder is shut after open(), so the first scan and the first tree had seen "Inner". The
    // rescan must drop what it can no longer read below "Shut" but keep "Shut" itself.
    fs::permissions(library.rig.presets / "Shut", fs::perms::none);
    library.local->rescanChildren();
    // The permissions come back before the checks, so a failed expectation leaves no folder behind
    // that the rig cannot clear away.
    fs::permissions(library.rig.presets / "Shut", fs::perms::owner_all);
    EXPECT_EQ(childNames(*library.local), (std::vector<std::string>{"Open", "Shut"}));
    EXPECT_EQ(library.local->findFolderByName("Shut", true)->getNumChildren(), 0u);
}

// A listed item points to its folder, and a rescan replaces the folder objects. The list must let
// go of the items before the folders are destroyed, or they would point to freed memory.
TEST(PresetDBFolder, ARebuildDropsTheListedItemsBeforeTheirFoldersGo) {
    DatabaseLibrary library;
    library.rig.writePreset("Pads/A.h2p", "Author:\n'A'\n");
    library.rig.writePreset("Pads/B.h2p", "Author:\n'A'\n");
    library.open();
    PresetFolder* pads = library.local->findFolderByName("Pads", true);
    library.list.listFolder(*pads);
    ASSERT_EQ(library.list.getPresets().size(), 2u);
    EXPECT_EQ(library.list.getCurrentFolderPath(), "\\Local\\Pads");

    // From here on `pads` must not be used: the folder it points to belonged to the old tree. The
    // last check of this step looks the folder up by name for that reason.
    library.local->rescanChildren();
    // With the items dropped this loop has nothing to do. Should any be left, it touches their
    // folders, so a stale pointer is used here at once and not in some later code.
    for (const PresetListItem& item : library.list.getPresets())
        EXPECT_NE(item.getFolder()->getName(), "") << "an item outlived its folder";
    EXPECT_TRUE(library.list.getPresets().empty());
    // The list remembers its current folder as a path, and a path outlives the folder objects.
    // That is how two presets can be read again from a different object with the same name.
    library.list.readCurrentFolder();
    EXPECT_EQ(library.list.getPresets().size(), 2u) << "read again from the new folder";
    EXPECT_EQ(library.list.getPresets()[0].getFolder(), library.local->findFolderByName("Pads", true));

    // A new root goes further than a rescan: the current path falls back to the root as well, so
    // there is no folder left to read again.
    library.list.createRootFolder();
    EXPECT_TRUE(library.list.getPresets().empty());
    EXPECT_EQ(library.list.getCurrentFolderPath(), "\\");
}

// Drops onto file folders, on real folders, real preset files, real ZIP archives made with the `zip` tool
// and Python, and a real library: what a folder answers while presets, folders and archives are dragged
// over it, what a drop writes and checks, and that no drop writes outside its folder or over a file.
// Their helpers have a namespace of their own: the file is compiled in one batch with its neighbours.
namespace file_folder_drops {

namespace fs = std::filesystem;

// The second line's "main" is the value DiskLibrary gives its list, and the first line names its
// product, so such a preset is accepted. The constant below differs in the product name alone,
// which makes the product the sole ground for a refusal.
constexpr char kOurPreset[] = "#AM=Wendelgram\n#cm=main\n";
constexpr char kOtherProductPreset[] = "#AM=Somebody Else\n#cm=main\n";
constexpr AM_Clipboard::Type kPresetType = 3;
constexpr int32_t kFromOutside = 7; // unpack, move and copy, as a file manager's drag allows them
// 54 has the bits for move (2) and copy (4) and lacks the one for unpack (1) that the number above
// includes.
constexpr int32_t kFromOurList = 54;

// Returns the path it was given, so a file can be written and named in one expression.
fs::path writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A file that cannot be opened gives an empty text and no error. Compared with a preset's text
// this still fails the test, so a missing file is noticed.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `folder`, relative and sorted, folders with a trailing "/".
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path().lexically_relative(folder).generic_string() +
                          (entry.is_directory() ? "/" : ""));
    // The iterator promises no order. The sort compares bytes, and a space comes before both "."
    // and "/": expected lists therefore have "Pad 2.h2p" before "Pad.h2p" and "Strings 2/" before
    // "Strings/".
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A list "Presets" of this product without a database, whose "Local" is `directory` read from the disk.
struct DiskLibrary {
    explicit DiskLibrary(const fs::path& directory)
        : list(&owner, "Wendelgram", "Presets", "main", PresetListKind::plugin) {
        list.createRootFolder();
        local = static_cast<PresetFSFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", directory)));
    }
    // Searches at any depth below "Local" and gives null when there is no such folder. A drop can
    // rebuild the tree, so tests call this again afterwards and do not keep an older pointer.
    PresetFileFolder* folder(const char* name) {
        return static_cast<PresetFileFolder*>(local->findFolderByName(name, true));
    }
    RecordingListOwner owner;
    ModulePresetList list;
    PresetFSFolder* local = nullptr;
};

// A drag made in code: its items, the operations its source allows, its modifiers and its source.
struct Drag {
    // The defaults make a drag from another program: no source object, and unpack, move and copy
    // allowed. The clipboard takes its allowed operations from the argument, not from the source.
    explicit Drag(int32_t allowed = kFromOutside, AM_Clipboard::Initiator* source = nullptr) {
        core.getClipboard().allowedOperations = allowed;
        core.getClipboard().initiator = source;
    }
    // Each call adds one item that may hold several paths, and returns the drag so that calls can
    // be chained. Two calls make a drag of two kinds, such as an archive together with presets.
    Drag& with(AM_Clipboard::Type type, std::vector<fs::path> paths) {
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(type, std::move(paths)));
        return *this;
    }
    Drag& withCtrl() {
        core.modifiers |= AM_DragDrop::kModifierCtrl;
        return *this;
    }
    AM_Clipboard::Item& item(std::size_t index) { return *core.getClipboard().items.at(index); }
    // The session is constructed from the core, so the core must stay the first of the two
    // members.
    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session{core};
};

// Our own preset list as a drag source.
struct OwnList : AM_Clipboard::Initiator {
    void provideItems(AM_Clipboard::Clipboard&) override {}
    int32_t getAllowedOperations() override { return kFromOurList; }
};

// Puts an answer into one line: one item, the text "Move To %1", the inserted name "Bass" and
// operation 2 give "1 Move To %1 [Bass] op 2". The placeholder is left in, and the brackets are
// missing when no name is inserted.
std::string describe(const AM_DragDrop::DropAction& answer) {
    return std::to_string(answer.itemCount) + " " + answer.actionText +
           (answer.insertText.empty() ? "" : " [" + answer.insertText + "]") + " op " +
           std::to_string(answer.operation);
}

// A ZIP archive of the folder's content, made with `zip` and its flags.
fs::path zipOf(const fs::path& folder, const fs::path& archive, const std::string& flags = "") {
    // The path comes back so that an archive can be made inside the call that drops it.
    SoundSetFixture::zipFolder(folder, archive, flags);
    return archive;
}

TEST(PresetFileFolderDrops, AnswersFollowWhatIsDraggedWhereFromAndWithWhichKeys) {
    TempFolder disk("drop-answers");
    for (const char* file : {"Pads/Pad.h2p", "Pads/Soft.h2p", "Pads/Inner/Deep.h2p", "Bass/Low.h2p"})
        writeFile(disk / file, kOurPreset);
    DiskLibrary library(disk.path);
    PresetFileFolder* pads = library.folder("Pads");
    PresetFileFolder* inner = library.folder("Inner");
    PresetFileFolder* bass = library.folder("Bass");
    ASSERT_TRUE(pads && inner && bass);
    OwnList own;

    // The operations are 1 for unpack, 2 for move, 4 for copy and 0 for none. A folder cannot move
    // into its own sub-folder, so copying is what remains there; onto the folder that already
    // holds it, a move would change nothing and the answer is a duplicate.
    const struct {
        const char* what;
        PresetFileFolder* target;
        std::function<void(Drag&)> make;
        // "a.zip" and "x.mid" are never written. The answer comes from the item's type and path,
        // so a folder can give it during the drag without opening what is dragged.
        int32_t allowed;
        const char* expected;
    } cases[] = {
        {"a folder onto the folder that holds it", library.local,
         [&](Drag& d) { d.with(AM_Clipboard::kTypeFolder, {disk / "Pads"}); }, kFromOutside,
         "1 Duplicate op 4"},
        {"a folder onto itself", pads, [&](Drag& d) { d.with(AM_Clipboard::kTypeFolder, {disk / "Pads"}); },
         kFromOutside, "0 Not Allowed op 0"},
        {"a folder onto its own sub-folder: no move", inner,
         [&](Drag& d) { d.with(AM_Clipboard::kTypeFolder, {disk / "Pads"}); }, kFromOutside,
         "1 Copy To %1 [Inner] op 4"},
        {"a folder onto another", bass, [&](Drag& d) { d.with(AM_Clipboard::kTypeFolder, {disk / "Pads"}); },
         kFromOutside, "1 Move To %1 [Bass] op 2"},
        {"presets onto their own folder", pads,
         [&](Drag& d) {
             // Moving files to where they already are is pointless, so the operation is 0; the
             // count still names both presets.
             d.with(kPresetType, {disk / "Pads/Pad.h2p", disk / "Pads/Soft.h2p"});
         },
         kFromOutside, "2 Not Allowed op 0"},
        {"presets onto their own folder with the copy modifier", pads,
         [&](Drag& d) {
             // The same two presets with Ctrl held: a copy into the same folder makes sense, under
             // new names, and is offered as "Duplicate".
             d.with(kPresetType, {disk / "Pads/Pad.h2p", disk / "Pads/Soft.h2p"}).withCtrl();
         },
         kFromOutside, "2 Duplicate op 4"},
        {"presets of which one lies here", pads,
         [&](Drag& d) {
             // The preset that already lies in "Pads" is left out of the count, so one item
             // remains and the rest of the drag is still accepted as a move.
             d.with(kPresetType, {disk / "Pads/Pad.h2p", disk / "Bass/Low.h2p"});
         },
         kFromOutside, "1 Move To %1 [Pads] op 2"},
        {"a ZIP archive", pads, [&](Drag& d) { d.with(AM_Clipboard::kTypeArchive, {disk / "a.zip"}); },
         kFromOutside, "1 Unpack In %1 [Pads] op 1"},
        {"a ZIP archive with presets takes the presets' operation", pads,
         [&](Drag& d) {
             // One drag has one operation. With presets in it the answer is their move (2) and not
             // the archive's unpack (1).
             d.with(AM_Clipboard::kTypeArchive, {disk / "a.zip"}).with(kPresetType, {disk / "Bass/Low.h2p"});
         },
         kFromOutside, "1 Move To %1 [Pads] op 2"},
        {"presets from a source that allows copy only", bass,
         [&](Drag& d) { d.with(kPresetType, {disk / "Pads/Pad.h2p"}); }, AM_DragDrop::kOperationCopy,
         "1 Copy To %1 [Bass] op 4"},
        {"nothing a folder takes", bass, [&](Drag& d) { d.with(7, {disk / "x.mid"}); }, kFromOutside,
         "0 Not Allowed op 0"},
    };
    for (const auto& each : cases) {
        // Each row gets a drag of its own, so neither items nor a held Ctrl carry over from the
        // row before.
        Drag drag(each.allowed, each.allowed == kFromOurList ? &own : nullptr);
        each.make(drag);
        EXPECT_EQ(describe(each.target->getDropAction(drag.session)), each.expected) << each.what;
    }
}

// The same file is dropped twice, first without a source object and then from our own list. The
// source alone decides whether the product in the preset's header is looked at.
TEST(PresetFileFolderDrops, PresetsFromTheFileManagerAreCheckedThoseFromOurOwnListAreNot) {
    TempFolder disk("drop-check");
    TempFolder outside("drop-check-outside");
    writeFile(disk / "Pads/Pad.h2p", kOurPreset);
    const fs::path foreign = writeFile(outside / "Foreign.h2p", kOtherProductPreset);
    DiskLibrary library(disk.path);
    PresetFileFolder* pads = library.folder("Pads");
    ASSERT_NE(pads, nullptr);

    Drag fromFileManager;
    fromFileManager.with(kPresetType, {foreign});
    // The folder is asked for its answer before the drop, as a drag does when it passes over it;
    // the other tests that perform a drop keep this order too.
    pads->getDropAction(fromFileManager.session);
    EXPECT_FALSE(pads->performDrop(fromFileManager.session));
    EXPECT_EQ(library.owner.boxes,
              (std::vector<std::string>{
                  "Drag & Drop Error|Presets in drag are designed for a different product."}));
    // A refused drop must leave both sides as they were: the source still in its place and nothing
    // new in the target.
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_FALSE(fs::exists(disk / "Pads/Foreign.h2p"));

    OwnList own;
    Drag fromOurList(kFromOurList, &own);
    // Ctrl turns the drop into a copy, so the foreign file must still be in its old place
    // afterwards.
    fromOurList.with(kPresetType, {foreign}).withCtrl();
    ASSERT_EQ(pads->getDropAction(fromOurList.session).operation, AM_DragDrop::kOperationCopy);
    EXPECT_TRUE(pads->performDrop(fromOurList.session));
    EXPECT_EQ(readFile(disk / "Pads/Foreign.h2p"), kOtherProductPreset);
    EXPECT_TRUE(fs::exists(foreign)) << "copied, not moved";
    // The one box is still that of the first drop; the second added none.
    EXPECT_EQ(library.owner.boxes.size(), 1u);
}

TEST(PresetFileFolderDrops, AFolderFromTheFileManagerIsCheckedThenMovedWhole) {
    TempFolder disk("drop-folder");
    TempFolder outside("drop-folder-outside");
    writeFile(disk / "Pads/Pad.h2p", kOurPreset);
    writeFile(outside / "Mixed/Good.h2p", kOurPreset);
    // A foreign preset in a hidden folder must not spoil the drop, as the check passes over hidden
    // folders. The foreign preset in "Strange" lies in plain sight and does.
    writeFile(outside / "Mixed/.hidden/Bad.h2p", kOtherProductPreset);
    writeFile(outside / "Strange/Bad.h2p", kOtherProductPreset);
    // The link leads back to the folder that contains it. A check that followed it would go round
    // without end.
    fs::create_directory_symlink(outside / "Mixed", outside / "Mixed/loop");
    DiskLibrary library(disk.path);
    PresetFileFolder* pads = library.folder("Pads");

    Drag refused;
    refused.with(AM_Clipboard::kTypeFolder, {outside / "Strange"});
    pads->getDropAction(refused.session);
    EXPECT_FALSE(pads->performDrop(refused.session));
    EXPECT_EQ(library.owner.boxes,
              (std::vector<std::string>{
                  "Drag & Drop Error|Folder contains presets designed for a different product."}));
    EXPECT_FALSE(fs::exists(disk / "Pads/Strange"));

    Drag taken;
    taken.with(AM_Clipboard::kTypeFolder, {outside / "Mixed"});
    ASSERT_EQ(pads->getDropAction(taken.session).operation, AM_DragDrop::kOperationMove);
    // The folder is looked up again by name for the drop, and once more below through "Mixed",
    // because the tree is made anew after a folder has arrived.
    EXPECT_TRUE(library.folder("Pads")->performDrop(taken.session))
        << "hidden folders and link loops are not walked";
    EXPECT_EQ(readFile(disk / "Pads/Mixed/Good.h2p"), kOurPreset);
    EXPECT_FALSE(fs::exists(outside / "Mixed"));
    EXPECT_NE(library.folder("Mixed"), nullptr) << "the tree was rebuilt";
}

// ---- Archives

struct ArchiveLibrary : StartedPresetLibrary {
    // Looked up at each call, since an archive that was unpacked gives the library a new tree and
    // with it a new "Pads" object.
    PresetFileFolder* pads() { return static_cast<PresetFileFolder*>(folder("\\Local\\Pads")); }
    // Drops the archive onto "Pads" as the file manager would and ticks until the unpack is finished;
    // false when the drop did not start it or it did not end.
    bool drop(const fs::path& archive) {
        Drag drag;
        drag.with(AM_Clipboard::kTypeArchive, {archive});
        pads()->getDropAction(drag.session);
        // The ticks start only if the drop was accepted; a refused drop has nothing to wait for
        // and gives false at once. True means that the unpack came to an end, not that it wrote
        // something.
        return pads()->performDrop(drag.session) && PresetLibraryRig::tickUntilArchiveDropDone(*list);
    }
    std::vector<std::string> padsTree() { return treeOf(file("Pads")); }
    // Contents and archives are prepared in a folder of their own, so they cannot turn up in the
    // library's tree or among its presets.
    TempFolder sources{"drop-archive-sources"};
};

TEST(PresetFileFolderDrops, ArchivesAreCheckedBeforeAnythingIsWritten) {
    ArchiveLibrary library;
    ASSERT_TRUE(library.ready);
    const std::vector<std::string> before = library.padsTree();

    // One preset of ours and one of another product share the archive. Neither is written, because
    // the check of the whole archive comes before the first file.
    writeFile(library.sources / "foreign/Strings/Mine.h2p", kOurPreset);
    writeFile(library.sources / "foreign/Strings/Theirs.h2p", kOtherProductPreset);
    EXPECT_TRUE(library.drop(zipOf(library.sources / "foreign", library.sources / "foreign.zip")));
    writeFile(library.sources / "readme/Read me.txt", "Hello");
    EXPECT_TRUE(library.drop(zipOf(library.sources / "readme", library.sources / "readme.zip")));
    // Even an archive that does not exist starts its unpack and gives true. The failure comes
    // afterwards, as a message box, since the archive is read by the worker and not by the drop
    // itself.
    EXPECT_TRUE(library.drop(library.sources / "missing.zip"));
    writeFile(library.sources / "broken.zip", "PK not really");
    EXPECT_TRUE(library.drop(library.sources / "broken.zip"));

    // One box for each of the four drops, in their order. The two read errors name the file
    // without its folder and give the cause.
    EXPECT_EQ(library.rig.boxes,
              (std::vector<std::string>{
                  "Import Error|Presets inside of the ZIP archive are designed for a different product.",
                  "Import Error|Nothing to install.",
                  "Import Error|The ZIP archive 'missing.zip' cannot be read: it cannot be opened - No such "
                  "file or directory.",
                  "Import Error|The ZIP archive 'broken.zip' cannot be read: it has no directory that can be "
                  "read."}));
    // The tree from before the first drop is compared once at the end, so it covers all four
    // archives.
    EXPECT_EQ(library.padsTree(), before);
}

TEST(PresetFileFolderDrops, ArchivesUnpackUnderFreeNamesWithoutFilesOfUnknownTypeAndAreIndexed) {
    ArchiveLibrary library;
    ASSERT_TRUE(library.ready);
    const fs::path content = library.sources / "content";
    writeFile(content / "Strings/Bowed.h2p", kOurPreset);
    writeFile(content / "Strings/Deep/Cello.h2p", kOurPreset);
    writeFile(content / "Strings/notes.txt", "unknown");
    // An empty file is left out as well, although its extension is that of a preset.
    writeFile(content / "Strings/empty.h2p", "");
    // This folder holds nothing that will be unpacked, so it must not be created as an empty
    // folder either.
    writeFile(content / "Strings/Nothing/only.txt", "unknown");
    writeFile(content / "Pad.h2p", kOurPreset);
    const fs::path withFolders = zipOf(content, library.sources / "with-folders.zip");
    // With -D the zip tool stores no entries for directories. The folders must then be made from
    // the members' paths, and both kinds of archive have to end in the same tree.
    const fs::path withoutFolders = zipOf(content, library.sources / "without-folders.zip", "-D");

    EXPECT_TRUE(library.drop(withFolders));
    // The first drop took "Strings" and "Pad 2.h2p", as "Pad.h2p" was there before. The second
    // therefore gets "Strings 2" and "Pad 3.h2p". Only the top name changes; "Deep" inside the new
    // folder keeps its own.
    EXPECT_TRUE(library.drop(withoutFolders));
    EXPECT_EQ(library.padsTree(),
              (std::vector<std::string>{"Pad 2.h2p", "Pad 3.h2p", "Pad.h2p", "Soft.h2p", "Strings 2/",
                                        "Strings 2/Bowed.h2p", "Strings 2/Deep/", "Strings 2/Deep/Cello.h2p",
                                        "Strings/", "Strings/Bowed.h2p", "Strings/Deep/",
                                        "Strings/Deep/Cello.h2p"}));
    // The files must be in the database under the names they were given in the end, not under
    // those in the archive.
    for (const char* indexed : {"Pads/Strings/Bowed.h2p", "Pads/Strings 2/Deep/Cello.h2p", "Pads/Pad 3.h2p"})
        EXPECT_TRUE(library.list->getDatabase()->getImpl().presetRows().getPresetID(library.file(indexed)))
            << indexed;
    EXPECT_NE(library.folder("\\Local\\Pads\\Strings 2\\Deep"), nullptr) << "the tree shows the new folders";
}

TEST(PresetFileFolderDrops, HostileArchiveNamesNeverLeadOutOfTheFolder) {
    ArchiveLibrary library;
    ASSERT_TRUE(library.ready);
    const fs::path archive = library.sources / "hostile.zip";
    // The zip tool takes its names from real paths, whereas writestr accepts any text. That is why
    // this archive is made with Python.
    const fs::path script = writeFile(library.sources / "hostile.py",
                                      "import zipfile, sys\n"
                                      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                      "for n in ['../Escaped.h2p', '/abs/Rooted.h2p', 'Good/../../Up.h2p',\n"
                                      "          'Good/Kept.h2p', '__MACOSX/Pad.h2p', '.hidden/Pad.h2p']:\n"
                                      "    z.writestr(n, '#AM=Wendelgram\\n#cm=main\\n')\n"
                                      "z.close()\n");
    int status = 0;
    SoundSetFixture::run(
        "python3 " + SoundSetFixture::quoted(script) + " " + SoundSetFixture::quoted(archive), &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(library.drop(archive));
    // Of six members one is written. A name with ".." or with a leading "/" is dropped and not
    // repaired into a harmless one, and "__MACOSX" and hidden folders are left out too.
    EXPECT_EQ(library.padsTree(),
              (std::vector<std::string>{"Good/", "Good/Kept.h2p", "Pad.h2p", "Soft.h2p"}));
    EXPECT_FALSE(fs::exists(library.file("Escaped.h2p")));
    // Followed literally from "Pads", "Good/../../Up.h2p" leads into "Good", back to "Pads" and
    // then to the folder above, so this is where the file would appear.
    EXPECT_FALSE(fs::exists(library.file("Up.h2p")));
}

// The list has no database, so there is nothing to index into. The files and the new tree must not
// depend on that step.
TEST(PresetFileFolderDrops, AnUnpackWithoutAReadyDatabaseWritesTheFiles) {
    TempFolder disk("drop-unready");
    TempFolder sources("drop-unready-sources");
    writeFile(disk / "Pads/Pad.h2p", kOurPreset);
    writeFile(sources / "content/Strings/Bowed.h2p", kOurPreset);
    DiskLibrary library(disk.path);
    Drag drag;
    drag.with(AM_Clipboard::kTypeArchive, {zipOf(sources / "content", sources / "s.zip")});
    library.folder("Pads")->getDropAction(drag.session);
    EXPECT_TRUE(library.folder("Pads")->performDrop(drag.session));
    // The ticks are needed without a database too: the worker writes the files, but the list takes
    // the outcome and rebuilds its tree on a tick.
    ASSERT_TRUE(PresetLibraryRig::tickUntilArchiveDropDone(library.list));
    EXPECT_EQ(readFile(disk / "Pads/Strings/Bowed.h2p"), kOurPreset);
    EXPECT_NE(library.folder("Strings"), nullptr) << "the tree was made again";
}

TEST(PresetFileFolderDrops, AnArchiveDropReturnsAtOnceAndTheTickFinishesIt) {
    ArchiveLibrary library;
    ASSERT_TRUE(library.ready);
    writeFile(library.sources / "content/Strings/Bowed.h2p", kOurPreset);
    const fs::path archive = zipOf(library.sources / "content", library.sources / "s.zip");
    Drag first;
    first.with(AM_Clipboard::kTypeArchive, {archive});
    library.pads()->getDropAction(first.session);
    ASSERT_TRUE(library.pads()->performDrop(first.session));

    // Until a tick takes the outcome the drop is under way, whatever the worker has done by now: nothing
    // is indexed or shown, and a second drop is refused.
    EXPECT_TRUE(library.list->isArchiveDropRunning());
    EXPECT_EQ(library.folder("\\Local\\Pads\\Strings"), nullptr);
    EXPECT_FALSE(library.list->getDatabase()->getImpl().presetRows().getPresetID(
        library.file("Pads/Strings/Bowed.h2p")));
    // The second drag holds the same archive. Refusing it while the first is under way also keeps
    // one unpack from competing with another for free names.
    Drag second;
    second.with(AM_Clipboard::kTypeArchive, {archive});
    library.pads()->getDropAction(second.session);
    EXPECT_FALSE(library.pads()->performDrop(second.session));

    ASSERT_TRUE(PresetLibraryRig::tickUntilArchiveDropDone(*library.list));
    // The refusal is the one message; the first drop ends without any.
    EXPECT_EQ(library.rig.boxes, (std::vector<std::string>{"Import Error|The ZIP archives dropped before are "
                                                           "still being unpacked: drop this one again when "
                                                           "they are done."}));
    // There is no "Strings 2" here, so the refused archive was not kept and unpacked later.
    EXPECT_EQ(library.padsTree(),
              (std::vector<std::string>{"Pad.h2p", "Soft.h2p", "Strings/", "Strings/Bowed.h2p"}));
    EXPECT_TRUE(library.list->getDatabase()->getImpl().presetRows().getPresetID(
        library.file("Pads/Strings/Bowed.h2p")));
    EXPECT_NE(library.folder("\\Local\\Pads\\Strings"), nullptr);
}

// The presets of a large archive are indexed a bounded batch per tick, not all on the tick that takes the
// outcome (the host's GUI would stand still for as long); the tree is made again once all are.
TEST(PresetFileFolderDrops, ALargeArchiveIsIndexedABoundedBatchPerTick) {
    ArchiveLibrary library;
    ASSERT_TRUE(library.ready);
    const std::size_t batch = AM_Presets::DatabaseImpl::kQueuedFilesPerTick;
    // Two full batches and a remainder of 50, so that the last tick with work has fewer files than
    // it could take.
    const std::size_t count = 2 * batch + 50;
    for (std::size_t index = 0; index < count; ++index)
        writeFile(library.sources / "content/Many" / ("P" + std::to_string(index) + ".h2p"), kOurPreset);
    const fs::path archive = zipOf(library.sources / "content", library.sources / "many.zip");
    AM_Presets::DatabaseRows& indexed = library.list->databaseView().rows();
    // Counts the rows in the database itself, so the test sees what each tick has really stored.
    // The presets that were there before are taken off through `before`.
    const auto rows = [&] {
        return static_cast<std::size_t>(indexed.queryInt64("SELECT count(*) FROM main.presets;"));
    };
    const std::size_t before = rows();
    Drag drag;
    drag.with(AM_Clipboard::kTypeArchive, {archive});
    library.pads()->getDropAction(drag.session);
    ASSERT_TRUE(library.pads()->performDrop(drag.session));

    std::vector<std::size_t> perTick;
    // A minute at most, so that an unpack that never ends fails the test and does not hang it. The
    // assertion after the loop tells the two ways out apart.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (library.list->isArchiveDropRunning() && std::chrono::steady_clock::now() < until) {
        const std::size_t start = rows();
        EXPECT_EQ(library.folder("\\Local\\Pads\\Many"), nullptr) << "the tree waits for the last batch";
        library.list->onTimer();
        // The first ticks may pass while the worker is still unpacking and add no rows. They are
        // not recorded, so the comparison below does not depend on how fast the worker is.
        if (const std::size_t added = rows() - start; added != 0) perTick.push_back(added);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(library.list->isArchiveDropRunning());
    EXPECT_EQ(rows(), before + count);
    // The sizes in their order show both limits: no tick goes beyond the batch, and none stays
    // below it while more files wait.
    EXPECT_EQ(perTick, (std::vector<std::size_t>{batch, batch, 50}));
    EXPECT_NE(library.folder("\\Local\\Pads\\Many"), nullptr);
    EXPECT_TRUE(indexed.getPresetID(library.file("Pads/Many/P0.h2p")));
}

// The list that received a drop may end before all of the drop's files are indexed (its editor closed):
// the rest wait in the database's queue, and the ticks of another list of the library index them.
TEST(PresetFileFolderDrops, ADropsFilesAreIndexedAfterTheListThatReceivedItEnded) {
    ArchiveLibrary library;
    ASSERT_TRUE(library.ready);
    auto other = library.rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*other));
    // Both lists must share one database object. The queue belongs to it, which is what lets the
    // second list go on with the work of the first.
    ASSERT_EQ(other->getDatabase(), library.list->getDatabase());
    // Three batches leave two of them waiting after the first tick that indexes anything, so the
    // list can be closed in the middle of the work.
    const std::size_t count = 3 * AM_Presets::DatabaseImpl::kQueuedFilesPerTick;
    for (std::size_t index = 0; index < count; ++index)
        writeFile(library.sources / "content/Many" / ("P" + std::to_string(index) + ".h2p"), kOurPreset);
    const fs::path archive = zipOf(library.sources / "content", library.sources / "many.zip");
    // Taken through `other`, since the list that receives the drop is destroyed further down while
    // the counting goes on.
    AM_Presets::DatabaseRows& indexed = other->databaseView().rows();
    const auto rows = [&] {
        return static_cast<std::size_t>(indexed.queryInt64("SELECT count(*) FROM main.presets;"));
    };
    const std::size_t before = rows();
    Drag drag;
    drag.with(AM_Clipboard::kTypeArchive, {archive});
    library.pads()->getDropAction(drag.session);
    ASSERT_TRUE(library.pads()->performDrop(drag.session));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only the receiving list is ticked here, and just until the first rows show. More ticks could
    // index the whole drop before the list is closed.
    while (rows() == before && std::chrono::steady_clock::now() < until) {
        library.list->onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(rows(), before);
    ASSERT_LT(rows(), before + count) << "a batch a tick";

    library.list.reset();
    // The deadline is the one set above, so both loops together have a minute. From here the other
    // list alone is ticked, and the count must still reach its full size.
    while (rows() < before + count && std::chrono::steady_clock::now() < until) {
        other->onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(rows(), before + count);
    EXPECT_TRUE(indexed.getPresetID(library.file("Pads/Many/P0.h2p")));
}

TEST(PresetFileFolderDrops, ClosingTheListWhileAnArchiveUnpacksStopsAndWaitsForIt) {
    TempFolder disk("drop-close");
    TempFolder sources("drop-close-sources");
    writeFile(disk / "Pads/Pad.h2p", kOurPreset);
    // 200 members give the worker enough to do that the list is likely to be closed before it has
    // finished.
    for (int index = 0; index < 200; ++index)
        writeFile(sources / "content/Many" / ("Preset " + std::to_string(index) + ".h2p"), kOurPreset);
    const fs::path archive = zipOf(sources / "content", sources / "many.zip");
    // How far the worker gets before it is stopped depends on timing, so the test tries three
    // times. Files left by one round stay for the next, which then has to find a free name.
    for (int round = 0; round < 3; ++round) {
        auto library = std::make_unique<DiskLibrary>(disk.path);
        Drag drag;
        drag.with(AM_Clipboard::kTypeArchive, {archive});
        library->folder("Pads")->getDropAction(drag.session);
        ASSERT_TRUE(library->folder("Pads")->performDrop(drag.session));
        library.reset(); // stops the worker between two members and joins it
        std::error_code error;
        // How many files were written is left open. What matters is that none is cut off: each
        // file found must have the full content of a preset. A folder that cannot be opened ends
        // the loop and throws nothing.
        for (const auto& entry : fs::recursive_directory_iterator(disk / "Pads", error)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(readFile(entry.path()), kOurPreset) << entry.path();
            }
        }
    }
}

// ---- Promised folders

// The list's folder view dragging `folder` out as a folder it promises.
struct PromisedFolderDrag {
    PromisedFolderDrag(ModulePresetList& list, PresetFolder& folder)
        : drag(folder.getAllowedOperations(0), &view) {
        view.list = &list;
        view.folder = &folder;
        // The folder puts its own items on the clipboard, so the test drags what the folder offers
        // and not paths that the test made up.
        folder.addClipboardItems(drag.core.getClipboard().items, nullptr, 0);
    }
    FolderViewDragSource view;
    Drag drag;
};

// The question about a taken name is answered long after the drop has returned. By then the drag
// is gone, and the list may be gone too; both cases are played through.
TEST(PresetFileFolderDrops, AFolderPromisedIntoATakenNameIsWrittenAndListedOnTheLaterAnswer) {
    TempFolder disk("drop-promise");
    TempFolder sources("drop-promise-sources");
    writeFile(disk / "Pads/Leads/Mine.h2p", kOurPreset);
    writeFile(sources / "Lead.h2p", kOurPreset);
    // Keeps the questions and lets the test answer them when it wants, in place of a dialog that
    // would be answered during the drop.
    DeferredDialogs dialogs;
    DiskLibrary library(disk.path);
    // The dragged folder hangs below the root beside "Local" and names a preset that lies
    // elsewhere, so the drop has to write a new folder and cannot move one. Its name "Leads" is
    // already taken in "Pads".
    PresetFolder* bank = library.list.getRootFolder()->adoptChild(
        std::make_unique<ListedPresetFolder>("Leads", std::vector<fs::path>{sources / "Lead.h2p"}));
    {
        // The inner block ends the life of the drag, its session and its source. Whatever the
        // later answer needs, the drop must have kept for itself.
        PromisedFolderDrag dragged(library.list, *bank);
        PresetFileFolder* pads = library.folder("Pads");
        ASSERT_NE(pads, nullptr);
        pads->getDropAction(dragged.drag.session);
        EXPECT_TRUE(pads->performDrop(dragged.drag.session)) << "taken: the user's answer decides";
    } // the drag ends before the user answers
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].title,
              "At '" + (disk / "Pads").string() + "' Folder 'Leads' already exists.");
    EXPECT_FALSE(fs::exists(disk / "Pads/Leads 2")) << "nothing before the answer";
    // The answer does the work: the preset is written to the first free name, "Leads 2", and the
    // folder that had the name before keeps its content.
    ASSERT_TRUE(dialogs.answer(1)); // "Keep Both"
    EXPECT_EQ(readFile(disk / "Pads/Leads 2/Lead.h2p"), kOurPreset);
    EXPECT_TRUE(fs::exists(disk / "Pads/Leads/Mine.h2p"));
    EXPECT_NE(library.folder("Leads 2"), nullptr) << "the tree was rebuilt with the new folder";

    // The list (and the dragged folder with it) goes before the answer: the answer does nothing.
    auto closing = std::make_unique<DiskLibrary>(disk.path);
    PresetFolder* again = closing->list.getRootFolder()->adoptChild(
        std::make_unique<ListedPresetFolder>("Leads", std::vector<fs::path>{sources / "Lead.h2p"}));
    {
        PromisedFolderDrag dragged(closing->list, *again);
        closing->folder("Pads")->getDropAction(dragged.drag.session);
        EXPECT_TRUE(closing->folder("Pads")->performDrop(dragged.drag.session));
    }
    // Destroys the list and the dragged folder while the question is still open.
    closing.reset();
    // The dialog itself can still be answered. The drop behind it must notice that its list has
    // gone and touch neither the list nor the disk.
    ASSERT_TRUE(dialogs.answer(1));
    EXPECT_FALSE(fs::exists(disk / "Pads/Leads 3"));
}

} // namespace file_folder_drops

} // namespace
