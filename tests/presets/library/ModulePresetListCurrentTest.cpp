// The current preset of the list "Presets" over a real library: what the engine keeps of it, loads, the
// folders a project brings back, showing and selecting folders, the selection and favourite marks.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// The started library with what these tests read of its messages.
struct CurrentPresetLibrary : StartedPresetLibrary {
    // `from` is the number of messages at an earlier moment, so the result holds what was sent
    // since then, in order. It is empty if nothing was.
    std::vector<int32_t> messageNumbers(std::size_t from) const {
        std::vector<int32_t> numbers;
        for (std::size_t i = from; i < rig.messages.size(); ++i)
            numbers.push_back(rig.messages[i].message);
        return numbers;
    }
};

// A preset of the library's "Local" whose header names an author, a bank and a tag.
void writePresetWithMeta(const PresetLibraryRig& rig, const char* relative) {
    // The values come back in the tests below as the engine's texts: "Ann" in MetaA, "Tape" in
    // MetaB and "Guitar" in MetaF. Write the file before the list is created, so the first scan
    // reads it.
    const fs::path placed = rig.placed(fs::path("Presets/Wendelgram") / relative);
    fs::create_directories(placed.parent_path());
    std::ofstream(placed, std::ios::binary)
        << "/*@Meta\nAuthor:\n'Ann'\nBank:\n'Tape'\nFeatures:\n'Guitar'\n*/\n#AM=Wendelgram\n#cm=main\n";
}

TEST(ModulePresetListCurrent, TheCurrentPresetsExtensionAndItsFileNameForTheEngine) {
    // A missing dot is added and an existing one kept, so "h2p" and ".h2p" are stored alike. An
    // empty extension is stored empty, yet the engine's file name still ends in a dot: "Pad.".
    const struct {
        const char* extension;
        const char* stored;
        const char* file;
    } cases[] = {{"h2p", ".h2p", "Pad.h2p"},
                 {".fxp", ".fxp", "Pad.fxp"},
                 {"", "", "Pad."},
                 {"host", ".host", "Pad.host"}};
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        library.list->setCurrentPreset("Pad", c.extension);
        EXPECT_EQ(library.list->getCurrentPresetExtension(), c.stored);
        library.list->sendPresetNameToAudioMan();
        EXPECT_EQ(library.rig.coreTexts["PFile"], c.file);
    }
    // The list starts with the extension "host" without its dot: the state came from the host.
    auto fresh = library.rig.create("Presets", "main");
    // A null extension stands for the list's own. Here that is "host" without a dot, and the name
    // still comes out as "Pad.host".
    fresh->sendPresetNameToAudioMan("Pad", nullptr);
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Pad.host");
    // The loop above left this list with ".host", so "Pad.h2p" shows that an extension passed in
    // takes precedence over the stored one.
    library.list->sendPresetNameToAudioMan("Pad", ".h2p");
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Pad.h2p");
}

// Covers both ways to the preset: first through the database, while its folder is not shown, and
// then through the listing of the folder that is.
TEST(ModulePresetListCurrent, AHostsPresetIsFoundInTheDatabaseAndSelected) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    // Browsing the root, which is no file folder: the preset is looked up by name.
    library.list->showFolder(library.list->getRootFolder(), false);
    // A queued change waits for the next tick, and a second one before it replaces the first.
    // "Deep" is therefore never made current here.
    library.list->queuePresetChange("Deep", "h2p");
    library.list->queuePresetChange("Soft", ".h2p");
    library.list->onTimer();
    EXPECT_EQ(library.list->getCurrentPresetName(), "Soft") << "the later of two changes between two ticks";
    // The expected ID is looked up by the full path, so it does not rest on the search by name
    // that is being tested.
    const auto id =
        library.list->getDatabase()->getImpl().presetRows().getPresetID(library.file("Pads/Soft.h2p"));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(library.list->getCurrentPresetId(), id);
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Pads") << "its folder, as it was not listed";

    // With "Pads" on show the preset is among the listed ones, so making it current also selects
    // it.
    library.list->showFolder(library.folder("\\Local\\Pads"), true);
    library.list->setCurrentPreset("Soft", "h2p");
    EXPECT_EQ(library.list->getSelection(), std::vector<fs::path>{library.file("Pads/Soft.h2p")});
    EXPECT_EQ(library.list->getCurrentPresetFolderPath(), "\\Local\\Pads");
}

TEST(ModulePresetListCurrent, APresetRestoredBeforeTheLibraryIsReadyIsFoundOnceItIs) {
    // A reopened project names its preset, and the folder it was browsing, before the library has read
    // its database; its state holds none of the preset's meta texts. Once the library is ready the preset
    // is known by its ID, wherever the folder the project browsed, and the engine's texts are its row's.
    const struct {
        // The browsed folder is stored as PFold and may be none, a folder without the preset, or
        // the preset's own. `file` is where the preset must be found in each case.
        const char* browsed;
        const char* preset;
        const char* file;
    } cases[] = {{"", "Deep", "Bass/Deep.h2p"},
                 {"\\Local\\Pads", "Deep", "Bass/Deep.h2p"},
                 {"\\Local\\Bass", "Deep", "Bass/Deep.h2p"},
                 {"\\Local\\Pads", "Soft", "Pads/Soft.h2p"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.browsed) + " " + c.preset);
        PresetLibraryRig rig;
        // The files must be on disk before the list is created, as its first scan is what gives
        // them rows.
        for (const char* preset : {"Pads/Pad.h2p", "Pads/Soft.h2p", "Bass/Deep.h2p"})
            writePresetWithMeta(rig, preset);
        rig.coreTexts["PFold"] = c.browsed;
        // The texts start empty, like a state that stored none, so the values checked at the end
        // can only have come from the preset's row.
        for (const char* text : {"MetaA", "MetaB", "MetaD", "MetaH", "MetaCat", "MetaF", "MetaCha"})
            rig.coreTexts[text] = "";
        auto list = rig.create("Presets", "main");
        // Guards the case itself: if the library were usable already, the preset would be found at
        // once and the late lookup would go untested.
        ASSERT_FALSE(list->isDatabaseUsable()) << "the preset must arrive before the library is ready";
        list->setCurrentPreset(c.preset, "h2p");
        ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
        const auto id =
            list->getDatabase()->getImpl().presetRows().getPresetID(rig.data / "Presets/Wendelgram" / c.file);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(list->getCurrentPresetId(), id);
        EXPECT_EQ(rig.coreTexts["MetaA"], "Ann");
        EXPECT_EQ(rig.coreTexts["MetaB"], "Tape");
        EXPECT_EQ(rig.coreTexts["MetaF"], "Guitar");
    }
}

// The first showing of the preset fills the empty texts from its row; a second showing of the same
// preset must leave them alone.
TEST(ModulePresetListCurrent, MetaTextsTheUserEditedAreKeptWhenThePresetIsShownAgain) {
    PresetLibraryRig rig;
    writePresetWithMeta(rig, "Bass/Deep.h2p");
    for (const char* text : {"MetaA", "MetaB", "MetaD", "MetaH"})
        rig.coreTexts[text] = "";
    auto list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    list->setCurrentPreset("Deep", "h2p");
    ASSERT_TRUE(list->getCurrentPresetId().has_value());
    EXPECT_EQ(rig.coreTexts["MetaA"], "Ann") << "a restored state's empty texts are the row's";
    // One text is cleared and another filled in, because an edit can go either way. An empty text
    // after the first showing counts as the user's choice and is not filled again with "Ann".
    rig.coreTexts["MetaA"] = "";
    rig.coreTexts["MetaD"] = "mine";
    list->setCurrentPreset("Deep", "h2p");
    EXPECT_EQ(rig.coreTexts["MetaA"], "");
    EXPECT_EQ(rig.coreTexts["MetaD"], "mine");
}

// Making a preset current also reads the stored folders: PFold moves the list and DFold the
// display folder, within the limits the later steps check.
TEST(ModulePresetListCurrent, AProjectsFoldersComeBackUnlessTheUserBrowsesAVirtualFolder) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    library.rig.coreTexts["PFold"] = "\\Local\\Bass";
    library.rig.coreTexts["DFold"] = "\\Local";
    library.list->setCurrentPreset("Deep", "h2p");
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Bass");
    EXPECT_EQ(library.list->getDisplayFolderPath(), "\\Local");

    // A virtual folder (a search, a tag) is left alone by a restore.
    PresetFolder* search = library.list->getRootFolder()->adoptChild(
        std::make_unique<PresetVirtualFolder>("Search", std::nullopt));
    // The search is now what the user browses, so the "\\Local\\Pads" stored next must not replace
    // it.
    library.list->showFolder(search, false);
    library.rig.coreTexts["PFold"] = "\\Local\\Pads";
    library.list->setCurrentPreset("Pad", "h2p");
    EXPECT_EQ(library.list->getCurrentFolderPath(), search->getPath());

    // A folder outside the stored display folder does not move the list either.
    library.list->showFolder(library.folder("\\Local\\Bass"), false);
    // PFold still holds "\\Local\\Pads" from the step above. That is not below "\\Local\\Bass", so
    // the list stays where it is.
    library.rig.coreTexts["DFold"] = "\\Local\\Bass";
    library.list->setCurrentPreset("Pad", "h2p");
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Bass");
}

// Follows one load from the listing to the engine, with the engine calling back in the middle, and
// then a load whose file is gone.
TEST(ModulePresetListCurrent, LoadingAListedPresetTellsTheEngineAndTheBrowserInOrder) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    library.list->showFolder(library.folder("\\Local\\Pads"), false);
    const PresetListItem* soft = library.list->findPresetItem(library.file("Pads/Soft.h2p"));
    ASSERT_NE(soft, nullptr);
    // Copied before the load, so that no check afterwards has to read through `soft`, whose list
    // may have changed by then.
    const std::int64_t id = soft->getEntry()->presetID;
    // The engine reports the new preset back while it loads: the list does not follow its own load.
    library.rig.duringLoad = [&] { library.list->setCurrentPreset("Other", "fxp"); };
    // Taken after the folder was shown, so the messages of that step are left out of the
    // comparison below.
    const std::size_t before = library.rig.messages.size();
    library.list->loadPreset(*soft);

    // The engine reported "Other" during the load. Had the list followed it, the name and
    // extension here would be "Other" and ".fxp".
    EXPECT_EQ(library.list->getCurrentPresetName(), "Soft");
    EXPECT_EQ(library.list->getCurrentPresetExtension(), ".h2p");
    EXPECT_EQ(library.list->getCurrentPresetId(), id);
    EXPECT_EQ(library.list->getCurrentPresetFolderPath(), "\\Local\\Pads");
    EXPECT_EQ(library.list->getBusyCount(), 0);
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Soft.h2p");
    EXPECT_EQ(library.rig.coreTexts["PFold"], "\\Local\\Pads");
    // The order matters: the load lies inside the undo step, and the change is announced after the
    // load but before the step is closed.
    EXPECT_EQ(library.rig.journal, (std::vector<std::string>{"undo begin", "load Soft.h2p",
                                                             "com PRESET_CHANGED_VIA_GUI", "undo end"}));
    EXPECT_EQ(library.messageNumbers(before), (std::vector<int32_t>{126, 70, 63}));
    // Position before + 1 is the second of the three messages, number 70.
    EXPECT_EQ(library.rig.messages[before + 1].value, 1);
    EXPECT_EQ(library.list->getSelection(), std::vector<fs::path>{library.file("Pads/Soft.h2p")});

    // A file that vanished is reported and the folder marked missing; nothing reaches the engine.
    library.rig.journal.clear();
    // The file is removed behind the library's back, without a rescan, so the load itself has to
    // notice that it is missing.
    fs::remove(library.file("Bass/Deep.h2p"));
    library.list->loadPresetFile(library.file("Bass/Deep.h2p"));
    // Must be an ASSERT, as back() on an empty vector is undefined.
    ASSERT_FALSE(library.rig.boxes.empty());
    EXPECT_EQ(library.rig.boxes.back(), "Files/Folder Changed Error|File at " +
                                            library.file("Bass/Deep.h2p").string() +
                                            " could not be found. Will refresh now.");
    EXPECT_TRUE(library.list->isFolderMissing());
    // Counts the load alone, since the journal may hold other entries for the failed attempt.
    EXPECT_EQ(std::count(library.rig.journal.begin(), library.rig.journal.end(), "load Deep.h2p"), 0);
    EXPECT_EQ(library.list->getCurrentPresetName(), "Deep") << "set before the load, and kept";
}

// The exception starts inside the engine's load, after the list has opened an undo step and marked
// itself busy. Both must be undone on the way out, and the caller sees a log line instead of the
// exception.
TEST(ModulePresetListCurrent, ALoadThatThrowsLeavesTheListUnlockedAndNotBusy) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    library.rig.duringLoad = [] { throw std::runtime_error("engine failure"); };
    LogCapture log;
    EXPECT_NO_THROW(library.list->loadPresetFile(library.file("Pads/Pad.h2p")));
    EXPECT_TRUE(log.contains("Error: could not load path " + library.file("Pads/Pad.h2p").string()));
    EXPECT_EQ(library.list->getBusyCount(), 0);
    // A successful try_lock leaves the mutex held, hence the unlock right after it.
    EXPECT_TRUE(library.list->getListMutex().try_lock());
    library.list->getListMutex().unlock();
    // The undo step is closed even though the load inside it threw.
    EXPECT_EQ(library.rig.journal.back(), "undo end");
}

// Goes through the rules for the selection when a folder is shown, first the same folder again and
// then another, followed by those for the display folder.
TEST(ModulePresetListCurrent, ShowingAndSelectingFolders) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    list.showFolder(library.folder("\\Local\\Pads"), false);
    list.selectAllPresets();
    // "Pads" holds two presets, Pad and Soft.
    ASSERT_EQ(list.getSelection().size(), 2u);
    // The same folder again: the selected presets still listed stay selected.
    AM_Presets::DatabaseImpl& impl = list.getDatabase()->getImpl();
    // With its row gone, Pad is missing from the next listing. Of the two selected presets Soft
    // alone is still there, so it alone stays selected.
    impl.presetRows().deletePreset(*impl.presetRows().getPresetID(library.file("Pads/Pad.h2p")), false);
    list.showFolder(library.folder("\\Local\\Pads"), false);
    EXPECT_EQ(list.getSelection(), std::vector<fs::path>{library.file("Pads/Soft.h2p")});
    // Another folder: the selection holds at most the current preset.
    list.setCurrentPreset("Deep", "h2p", impl.presetRows().getPresetID(library.file("Bass/Deep.h2p")));
    // Deep is the current preset and lies in "Bass", so it is selected there. In "Pads", shown
    // next, it is not listed, and the selection is empty.
    list.showFolder(library.folder("\\Local\\Bass"), false);
    EXPECT_EQ(list.getSelection(), std::vector<fs::path>{library.file("Bass/Deep.h2p")});
    list.showFolder(library.folder("\\Local\\Pads"), false);
    EXPECT_TRUE(list.getSelection().empty());

    // The display folder: a directory folder other than the display folder itself.
    list.selectFolder(library.folder("\\Local\\Bass"));
    EXPECT_EQ(list.getDisplayFolderPath(), "\\Local\\Bass");
    EXPECT_EQ(library.rig.coreTexts["DFold"], "\\Local\\Bass");
    // Neither selecting the display folder again nor selecting a virtual folder may send a
    // message, so the count must stand still until the end.
    const std::size_t before = library.rig.messages.size();
    list.selectFolder(library.folder("\\Local\\Bass"));
    PresetFolder* search =
        list.getRootFolder()->adoptChild(std::make_unique<PresetVirtualFolder>("Search", std::nullopt));
    list.selectFolder(search);
    EXPECT_EQ(list.getDisplayFolderPath(), "\\Local\\Bass");
    EXPECT_EQ(library.rig.messages.size(), before) << "nothing changed";
}

// Showing a folder can send a notice, and a listener may answer it by showing a folder on the same
// list. That inner call has to be ignored, or the outer one would end up in the wrong folder.
TEST(ModulePresetListCurrent, AShowFolderFromInsideAFolderNoticeDoesNothing) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    // Another list of the library that shows a folder of this list when told folders changed.
    struct ShowingList : PresetLibraryNotifier::Listener {
        ModulePresetList* list = nullptr;
        PresetFolder* target = nullptr;
        // Calls back into the list that is still busy showing a folder; the other notices are left
        // empty.
        void libraryFoldersChanged() override { list->showFolder(target, true); }
        void libraryPresetsChanged() override {}
        void libraryFolderCacheChanged(bool) override {}
        void libraryTagsChanged() override {}
        void libraryPresetFieldChanged(int) override {}
    } other;
    // Both pointers are set before the listener is added, because a notice reads them without a
    // check.
    other.list = library.list.get();
    other.target = library.folder("\\Local\\Bass");
    const auto notifier = AM_PresetManager::getInstance().notifierOf(*library.list->getDatabase());
    notifier->add(other);
    // The listener asks for "Bass" while this call is under way. "Pads" at the end means the inner
    // request changed nothing.
    library.list->showFolder(library.folder("\\Local\\Pads"), true);
    // The listener lives on this test's stack, so it is taken off the notifier before it goes out
    // of scope.
    notifier->remove(other);
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Pads");
}

// Fills a list from a working database first, then swaps in one that is locked elsewhere. The
// listing and the preset's ID must both go, as neither could be vouched for by the new database.
TEST(ModulePresetListCurrent, ADatabaseThatWaitsForAnotherObjectsScanListsNothing) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList waiting(&library.rig, "Wendelgram", "Presets", "main", PresetListKind::plugin);
    waiting.createRootFolder();
    auto* local = static_cast<PresetDBFolder*>(
        waiting.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", library.file(""))));
    // The folder's children have to be read from disk first; otherwise there would be no "Pads" to
    // find below.
    local->rescanChildren();
    waiting.attachDatabase(library.list->getDatabase());
    waiting.showFolder(local->findFolderByName("Pads", true), false);
    // The ID is given directly, so the list surely has one to lose when the database is swapped.
    waiting.setCurrentPreset("Pad", "h2p", 1);
    // Without listed presets at this point, the empty listing at the end would prove nothing.
    ASSERT_FALSE(waiting.getPresets().empty());

    // A second object on the file, as another process has it: the lock is held elsewhere (state 4).
    auto follower = AM_Presets::Database::create(library.rig.databaseFile());
    follower->getImpl().addRootFolder("\\Local", library.file(""));
    // The library's own database object has the same file open and holds its lock, so this open
    // fails and leaves the follower waiting.
    EXPECT_FALSE(follower->getImpl().open(library.rig.data / "Data/Wendelgram_Presets.tags",
                                          library.rig.data / "Data/Wendelgram.nksmap", {}));
    waiting.attachDatabase(follower);
    EXPECT_EQ(follower->getImpl().getState(), AM_Presets::DatabaseState::lockedElsewhere);
    // The reload reads the folder again, now through the follower, which can give no rows yet.
    waiting.reloadCurrentFolder(true);
    EXPECT_TRUE(waiting.getPresets().empty());
    EXPECT_FALSE(waiting.getCurrentPresetId().has_value());
}

// Marks a whole folder tree by its path, at a moment when the database cannot take marks, then
// when it can, and last with a mark that does not exist.
TEST(ModulePresetListCurrent, MarkingAFolderMarksEveryPresetBelowItAndSurvivesALinkLoop) {
    CurrentPresetLibrary library;
    library.rig.writePreset("Presets/Wendelgram/Pads/Deeper/Still/Far.h2p");
    ModulePresetList& list = *library.list;
    ASSERT_TRUE(library.ready);
    // Far.h2p was written after the library had started, so a rescan has to give it a row. The
    // same rescan keeps the database from being ready for the next check.
    ASSERT_TRUE(list.getDatabase()->getImpl().startRescan(true));
    EXPECT_EQ(list.setFavouriteMarkOfPaths({library.file("Pads")}, 2), 0) << "the database is not ready";
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(list));
    // The link leads from below "Pads" back to "Pads". A walk that followed it would go round
    // without end or meet the same presets again.
    fs::create_directory_symlink(library.file("Pads"), library.file("Pads/Deeper/Loop"));
    const int before = static_cast<int>(library.rig.messages.size());
    // Pad, Soft and Far make 3, each counted once in spite of the link.
    EXPECT_EQ(list.setFavouriteMarkOfPaths({library.file("Pads")}, 2), 3);
    AM_Presets::DatabaseImpl& impl = list.getDatabase()->getImpl();
    for (const char* preset : {"Pads/Pad.h2p", "Pads/Soft.h2p", "Pads/Deeper/Still/Far.h2p"})
        EXPECT_EQ(impl.favouriteMarks().markOf(*impl.presetRows().getPresetID(library.file(preset))), 2)
            << preset;
    // Deep lies beside "Pads" and not below it, so it stays without a mark.
    EXPECT_FALSE(impl.favouriteMarks()
                     .markOf(*impl.presetRows().getPresetID(library.file("Bass/Deep.h2p")))
                     .has_value());
    EXPECT_GT(static_cast<int>(library.rig.messages.size()), before) << "the lists heard of the tags";
    // The catalogue's ten marks are 0 to 9: a mark past them is written nowhere, and counted nowhere.
    EXPECT_EQ(list.setFavouriteMarkOfPaths({library.file("Pads")}, 10), 0);
    // The refused mark 10 has not cleared the old one either: Pad still has its 2.
    EXPECT_EQ(impl.favouriteMarks().markOf(*impl.presetRows().getPresetID(library.file("Pads/Pad.h2p"))), 2);
}

TEST(ModulePresetListCurrent, HidingEmptyFoldersAndTheTagInspectorSwitch) {
    CurrentPresetLibrary library;
    ASSERT_TRUE(library.ready);
    library.list->hideEmptyFolders();
    EXPECT_EQ((library.rig.values[{"PresetBrowser", "ShowEmptyFolders"}]), "NO");
    // The switch is compared with its own earlier value, so the test holds whichever way it
    // starts.
    const bool shown = library.list->isTagInspectorVisible();
    library.list->toggleTagInspector();
    EXPECT_EQ(library.list->isTagInspectorVisible(), !shown);
    EXPECT_EQ(library.rig.messages.back().message, AM_PresetListMessage::kTagInspectorToggled);
}

// The switch and the visibility are two things: the switch is stored and announced as usual, but
// with a single tag group the inspector does not appear.
TEST(ModulePresetListCurrent, WithOneTagGroupTheTagInspectorStaysHiddenWhateverTheSwitch) {
    // A tag list of the favourites group alone: there is nothing to inspect.
    PresetLibraryRig rig;
    // Replaces the rig's tag list before the list is created, since the catalogue is read when the
    // library starts.
    std::ofstream(rig.data / "Data/Wendelgram_Presets.tags", std::ios::trunc) << "Favourites: 10\n";
    rig.writePreset("Presets/Wendelgram/Pads/Pad.h2p");
    auto list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    // Confirms the condition under test; with a second group the switch would decide the
    // visibility again.
    ASSERT_EQ(list->getDatabase()->getImpl().tagCatalogue().groups.size(), 1u);

    EXPECT_FALSE(list->isTagInspectorVisible());
    list->toggleTagInspector();
    // The switch did turn on, so the inspector that stays hidden below is held back by the number
    // of groups and not by the setting.
    EXPECT_EQ((rig.values[{"PresetBrowser", "ShowTagInspector"}]), "YES");
    EXPECT_FALSE(list->isTagInspectorVisible());
    EXPECT_EQ(rig.messages.back().message, AM_PresetListMessage::kTagInspectorToggled);
}

} // namespace
