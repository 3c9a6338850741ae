// Stepping through a real library with empty folders in between, the lookups of listed presets by path,
// and the folder menu's rows.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"

namespace {

namespace fs = std::filesystem;

// "Local" holds A (a1, a2) and B (b1) with the empty Empty1 and Empty2 after them, "User" is empty, the
// factory bank holds Dub (f1, f2); `withLocal` false leaves "Local" without presets. Unless
// `withVirtualFolders`, the tree holds the domain folders only: a step past the last domain folder would go
// on into the folders the database computes.
struct SteppingLibrary {
    // The files and folders are on disk before the list is created, so they are there when the
    // library is first read. `ready` is stored for each test to assert, because GoogleTest's fatal
    // assertions return from the function they stand in and cannot be used in a constructor.
    explicit SteppingLibrary(bool withLocal = true, bool withVirtualFolders = false) {
        if (withLocal)
            for (const char* preset : {"A/a1.h2p", "A/a2.h2p", "B/b1.h2p"})
                rig.writePreset(fs::path("Presets/Wendelgram") / preset);
        // Creating these also creates "Presets/Wendelgram" itself, so with `withLocal` false the
        // directory behind "Local" still exists and is merely without presets.
        for (const char* empty : {"Empty1", "Empty2"})
            fs::create_directories(rig.data / "Presets/Wendelgram" / empty);
        for (const char* preset : {"Dub/f1.h2p", "Dub/f2.h2p"})
            rig.writePreset(fs::path("FactoryPresets/Wendelgram") / preset);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        if (!withVirtualFolders) keepDomainFoldersOnly(*list);
    }
    // Loads the preset at `file` as the current one.
    void loadCurrent(const fs::path& file) {
        // Loading a preset writes its own "load" line to the journal. Clearing the journal
        // afterwards leaves loads() with what the step under test loads.
        list->loadPresetFile(file);
        rig.journal.clear();
    }
    fs::path local(const std::string& relative) const { return rig.data / "Presets/Wendelgram" / relative; }
    fs::path factory(const std::string& relative) const {
        return rig.data / "FactoryPresets/Wendelgram" / relative;
    }
    // Takes the file names out of the rig's journal in the order they were loaded: "load a2.h2p"
    // loses its first five characters and gives "a2.h2p". Other journal lines are passed over.
    std::vector<std::string> loads() const {
        std::vector<std::string> found;
        for (const std::string& line : rig.journal)
            if (line.starts_with("load ")) found.push_back(line.substr(5));
        return found;
    }

    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

TEST(ModulePresetListNavigation, NextAndPreviousRunOnThroughTheFoldersAndWrapAround) {
    SteppingLibrary library;
    ASSERT_TRUE(library.ready);
    const struct {
        const char* from;
        bool factory;
        bool next;
        // The row of the loaded preset within its own folder, or -1 when the step wrapped round
        // the end of the library. Next from a1 gives 1, since a2 is the second row of A. Next from
        // f2 gives -1 although a1 is loaded, so -1 alone does not mean that nothing happened.
        int answer;
        const char* loaded;
        const char* shownFolder;
    } cases[] = {
        {"A/a1.h2p", false, true, 1, "a2.h2p", "\\Local\\A"},
        {"A/a2.h2p", false, true, 0, "b1.h2p", "\\Local\\B"},
        // Over the empty folders, the empty "User" and the factory bank's own folder.
        {"B/b1.h2p", false, true, 0, "f1.h2p", "\\Factory\\Dub"},
        {"Dub/f2.h2p", true, true, -1, "a1.h2p", "\\Local\\A"},
        {"A/a2.h2p", false, false, 0, "a1.h2p", "\\Local\\A"},
        {"B/b1.h2p", false, false, 1, "a2.h2p", "\\Local\\A"},
        {"Dub/f1.h2p", true, false, 0, "b1.h2p", "\\Local\\B"},
        {"A/a1.h2p", false, false, -1, "f2.h2p", "\\Factory\\Dub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.next ? "next from " : "previous from ") + c.from);
        // Each case starts from its own loaded preset, so the cases do not depend on where the one
        // before ended.
        library.loadCurrent(c.factory ? library.factory(c.from) : library.local(c.from));
        const int answer = c.next ? library.list->navigation().loadNextPreset()
                                  : library.list->navigation().loadPreviousPreset();
        EXPECT_EQ(answer, c.answer);
        // Comparing the whole list also shows that one step loads one preset: the folders passed
        // over on the way load nothing.
        EXPECT_EQ(library.loads(), std::vector<std::string>{c.loaded});
        EXPECT_EQ(library.list->getCurrentPresetName() + library.list->getCurrentPresetExtension(), c.loaded);
        EXPECT_EQ(library.list->getCurrentFolderPath(), c.shownFolder);
    }
}

TEST(ModulePresetListNavigation, WithEmptyLocalAndUserFoldersNextWrapsToTheFactoryBank) {
    // "Local" now has just the two empty folders, so the wrap from f2 has to pass over "Local" and
    // "User" and ends at f1, in the folder it started from. The search must therefore be able to
    // come back to its own folder.
    SteppingLibrary library(false);
    ASSERT_TRUE(library.ready);
    library.loadCurrent(library.factory("Dub/f2.h2p"));
    EXPECT_EQ(library.list->navigation().loadNextPreset(), -1);
    EXPECT_EQ(library.loads(), std::vector<std::string>{"f1.h2p"});
}

TEST(ModulePresetListNavigation, PastTheLastDomainFolderNextStepsIntoTheFoldersTheDatabaseComputes) {
    SteppingLibrary library(true, true);
    ASSERT_TRUE(library.ready);
    library.loadCurrent(library.factory("Dub/f2.h2p"));
    // The same step from f2 answers -1 where the tree holds domain folders alone. Here there are
    // more folders to go to, so it is no wrap and the answer is row 0 of the next listing.
    EXPECT_EQ(library.list->navigation().loadNextPreset(), 0);
    EXPECT_EQ(library.loads(), std::vector<std::string>{"a1.h2p"}) << "the first of a listing by name";
    PresetFolder* shown = library.list->getCurrentFolder();
    ASSERT_NE(shown, nullptr);
    // Both this folder and \Local\A could have loaded a1, so the loaded name does not tell them
    // apart. The failed cast does: the folder shown is not one of files on disk.
    EXPECT_EQ(dynamic_cast<PresetFileFolder*>(shown), nullptr) << shown->getPath();
}

TEST(ModulePresetListNavigation, ADatabaseThatIsNotUsableLoadsNothing) {
    SteppingLibrary library;
    ASSERT_TRUE(library.ready);
    library.loadCurrent(library.local("A/a1.h2p"));
    // A second object on the file, as another process has it: the lock is held elsewhere (state 4).
    auto follower = AM_Presets::Database::create(library.rig.databaseFile());
    follower->getImpl().addRootFolder("\\Local", library.local(""));
    follower->getImpl().open(library.rig.data / "Data/Wendelgram_Presets.tags",
                             library.rig.data / "Data/Wendelgram.nksmap", {});
    ASSERT_EQ(follower->getImpl().getState(), AM_Presets::DatabaseState::lockedElsewhere);
    // The list still has its folders and a current preset from the first database; the database it
    // asks is what changes. That leaves the state of the follower as the reason why the two steps
    // load nothing.
    library.list->attachDatabase(follower);
    EXPECT_EQ(library.list->navigation().loadNextPreset(), -1);
    EXPECT_EQ(library.list->navigation().loadPreviousPreset(), -1);
    // With -1 as the answer for a wrap too, the empty journal is what tells a refused step from
    // one that went round.
    EXPECT_TRUE(library.loads().empty());
}

// A folder that lists the given presets of the database, from whatever directories they are in, as a
// search result does.
class ListingFolder : public PresetVirtualFolder {
public:
    ListingFolder(std::shared_ptr<AM_Presets::Database> database, std::vector<int64_t> ids)
        : PresetVirtualFolder("Found", std::nullopt), database(std::move(database)), ids(std::move(ids)) {}
    // Looks the rows up again at each call, in the order of `ids`, and skips an id that no longer
    // has a row. The order is kept: {b1, a1} lists b1 first, which the lookup test relies on for
    // its index.
    std::vector<PresetListItem> getPresets() override {
        std::vector<AM_Presets::PresetEntry> entries;
        for (const int64_t id : ids)
            if (auto entry = database->getImpl().presetRows().getPresetInfo(id))
                entries.push_back(std::move(*entry));
        return buildPresetListItems(this, std::move(entries));
    }

private:
    std::shared_ptr<AM_Presets::Database> database;
    std::vector<int64_t> ids;
};

TEST(ModulePresetListNavigation, APathLookupWithoutTheFolderFindsASameNamedPresetOfAnotherDirectory) {
    SteppingLibrary library;
    ASSERT_TRUE(library.ready);
    library.rig.writePreset("Presets/Wendelgram/B/a1.h2p");
    AM_Presets::DatabaseImpl& impl = library.list->getDatabase()->getImpl();
    // The file was written after the library became ready, so its row is added by hand. Without it
    // getPresetID() would have no id to give for B/a1.
    impl.presetRows().addPresetFile(library.local("B/a1.h2p"));
    const auto other = impl.presetRows().getPresetID(library.local("B/a1.h2p"));
    const auto bass = impl.presetRows().getPresetID(library.local("B/b1.h2p"));
    ASSERT_TRUE(other && bass);
    // The tree takes ownership of the folder and hands back a plain pointer to it, which stays
    // usable as long as the folder is in the tree.
    PresetFolder* found = library.list->getRootFolder()->adoptChild(
        std::make_unique<ListingFolder>(library.list->getDatabase(), std::vector<int64_t>{*bass, *other}));
    library.list->showFolder(found, false);
    ASSERT_EQ(library.list->getPresets().size(), 2u);

    // A/a1 exists in the library but is not in the shown listing, which has B/a1. The strict
    // lookup compares the whole path and finds nothing, while the index lookup falls back to the
    // file name and finds B/a1 at row 1.
    const fs::path elsewhere = library.local("A/a1.h2p");
    EXPECT_EQ(library.list->navigation().findPresetByPath(elsewhere), nullptr) << "the directory differs";
    const auto [item, index] = library.list->navigation().findPresetIndexByPath(elsewhere);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(item->getPath(), library.local("B/a1.h2p"));
    EXPECT_EQ(library.list->navigation().findPresetByPath(library.local("B/a1.h2p")), item);
    // No listed preset is called none.h2p, so the fall back to the name fails as well and the
    // index is -1.
    EXPECT_EQ(library.list->navigation().findPresetIndexByPath(library.local("B/none.h2p")).second, -1);

    // Folders of the tree and the files in them count; a file of another kind or outside does not.
    std::ofstream(library.local("B/notes.txt")) << "x";
    const auto native = [](const fs::path& file) { return file.extension() == ".h2p"; };
    // Of the five paths two count: the folder A and the preset b1. The text file is turned down by
    // `native`, the rig's home lies outside the tree, and "Gone" does not exist.
    EXPECT_EQ(library.list->navigation().countKnownPaths({library.local("A"), library.local("B/b1.h2p"),
                                                          library.local("B/notes.txt"),
                                                          library.rig.home.path(), library.local("Gone")},
                                                         native),
              2);
}

TEST(ModulePresetListNavigation, TheFolderMenuListsTheDisplayFoldersSubtreeThenTheVirtualFolders) {
    PresetLibraryRig rig;
    for (const char* preset : {"Deep/Down/Here/x.h2p", "Deep/Down/Here/Further/y.h2p", "Deep/Aside/z.h2p"})
        rig.writePreset(fs::path("UserPresets/Wendelgram") / preset);
    rig.writePreset("Presets/Wendelgram/Mine.h2p");
    auto list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    keepDomainFoldersOnly(*list);
    PresetFolder* root = list->getRootFolder();
    PresetFolder* favourites =
        root->adoptChild(std::make_unique<PresetVirtualFolder>("Favourites", std::nullopt));
    PresetFolder* red = favourites->adoptChild(std::make_unique<PresetVirtualFolder>("Red", std::nullopt));
    PresetFolder* junk = root->adoptChild(std::make_unique<PresetVirtualFolder>("Junk", std::nullopt));
    PresetFolder* display = root->findFolderByPath("\\User\\Deep\\Down", false);
    ASSERT_NE(display, nullptr);
    // Makes "Down" the display folder, from which the menu counts its levels: "Here" is level 1
    // and "Further" level 2. "Down" itself and its sibling "Aside" get no row.
    list->selectFolder(display);
    ASSERT_EQ(list->getDisplayFolderPath(), "\\User\\Deep\\Down");

    // Reduces each menu entry to its level and path, so that a failed comparison prints the rows
    // and their order can be checked in one go.
    const auto rows = [&list](bool all) {
        std::vector<std::pair<int, std::string>> found;
        for (const PresetFolderMenuEntry& entry : list->navigation().getFolderMenuEntries(all))
            found.emplace_back(entry.level, entry.folder->getPath());
        return found;
    };
    using Rows = std::vector<std::pair<int, std::string>>;
    favourites->setExpanded(false);
    EXPECT_EQ(rows(true), (Rows{{1, "\\User\\Deep\\Down\\Here"},
                                {2, "\\User\\Deep\\Down\\Here\\Further"},
                                {1, "\\Favourites"}}))
        << "no domain folder, no junk, nothing below a collapsed virtual folder";
    // Both changes are made before the rows are read again: the expanded "Favourites" adds "Red"
    // one level below it, and the preference adds "Junk" at level 1 after them.
    favourites->setExpanded(true);
    list->getPreferences()[PresetBrowserPreference::showJunk].set(true);
    EXPECT_EQ(rows(true), (Rows{{1, "\\User\\Deep\\Down\\Here"},
                                {2, "\\User\\Deep\\Down\\Here\\Further"},
                                {1, "\\Favourites"},
                                {2, red->getPath()},
                                {1, junk->getPath()}}));
}

} // namespace
