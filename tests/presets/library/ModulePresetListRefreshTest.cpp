// A preset list following its database and the disk over a real library: the ready report, a list that
// waits for another object's scan, notices shared by two lists, the rebuild that keeps folders expanded,
// file-system notice batches, the poll that follows another database object and the restart of an
// interrupted scan.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"

namespace {

namespace fs = std::filesystem;

// The started library with what these tests read of its messages.
struct RefreshLibrary : StartedPresetLibrary {
    // Counts the messages of one kind sent since a test noted the size of the rig's message list
    // as `from`. Messages from starting the library or from earlier steps are thereby left out.
    int count(int32_t message, std::size_t from) const {
        return static_cast<int>(
            std::count_if(rig.messages.begin() + static_cast<std::ptrdiff_t>(from), rig.messages.end(),
                          [message](const auto& sent) { return sent.message == message; }));
    }
};

std::vector<std::string> refreshListedNames(const ModulePresetList& list) {
    std::vector<std::string> names;
    for (const PresetListItem& item : list.getPresets())
        names.push_back(item.getListName());
    return names;
}

TEST(ModulePresetListRefresh, AReadyReportWithNothingBusyOnlyAnnounces) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    PresetFolder* pads = library.folder("\\Local\\Pads");
    const std::size_t before = library.rig.messages.size();
    // The last argument asks for the announcement. With 1 the ready state sends its one message,
    // with 0 it sends none, as long as no busy state came before.
    library.list->databaseStateChanged(*library.list->getDatabase(), 6, 1);
    ASSERT_EQ(library.rig.messages.size(), before + 1);
    EXPECT_EQ(library.rig.messages.back().message, AM_PresetListMessage::kDatabaseReady);
    EXPECT_EQ(library.folder("\\Local\\Pads"), pads) << "no rebuild";
    library.list->databaseStateChanged(*library.list->getDatabase(), 6, 0);
    EXPECT_EQ(library.rig.messages.size(), before + 1) << "without announce nothing";

    // A busy state re-arms the full refresh, which keeps the user's folder and selects the current preset.
    library.list->showFolder(pads, false);
    library.list->setCurrentPreset(
        "Soft", "h2p",
        library.list->getDatabase()->getImpl().presetRows().getPresetID(library.file("Pads/Soft.h2p")));
    // A busy state changes what the next ready state does. The call with 6 and 0, silent a moment
    // ago, now sends the ready message and rebuilds the tree, so the two calls have to stay in
    // this order.
    library.list->databaseStateChanged(*library.list->getDatabase(), 2, 0);
    EXPECT_EQ(library.rig.messages.back().message, AM_PresetListMessage::kDatabaseBusy);
    EXPECT_EQ(library.rig.messages.back().value, 0);
    library.list->databaseStateChanged(*library.list->getDatabase(), 6, 0);
    EXPECT_EQ(library.rig.messages.back().message, AM_PresetListMessage::kDatabaseReady);
    // `pads` is only compared here. The rebuild puts new folder objects into the tree, so a
    // pointer taken before it must not be followed any more; folders are looked up again by path.
    EXPECT_NE(library.folder("\\Local\\Pads"), pads) << "rebuilt from the folder cache";
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Pads");
    EXPECT_EQ(library.list->getSelection(), std::vector<fs::path>{library.file("Pads/Soft.h2p")});
}

TEST(ModulePresetListRefresh, AListWaitingForAnotherObjectsScanFollowsItToReady) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    // The holder's scan runs (as stored in the file) while another process opens the library.
    AM_Presets::DatabaseImpl& holder = library.list->getDatabase()->getImpl();
    // The state is stored before the follower opens the file, so that the follower meets a scan in
    // progress from the start.
    holder.setScanState(static_cast<int>(AM_Presets::StoredScanState::rescan));
    auto follower = AM_Presets::Database::create(library.rig.databaseFile());
    follower->getImpl().addRootFolder("\\Local", library.file(""));
    follower->getImpl().open(library.rig.data / "Data/Wendelgram_Presets.tags",
                             library.rig.data / "Data/Wendelgram.nksmap", {});
    // Built directly and given its own database object, as in another process. A list made by the
    // preset manager would share the database object that the first list already has, and there
    // would be nothing to follow.
    ModulePresetList theirs(&library.rig, "Wendelgram", "Presets", "main", PresetListKind::plugin);
    auto* local = static_cast<PresetDBFolder*>(
        theirs.createRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", library.file(""))));
    local->rescanChildren();
    theirs.showFolder(local->findFolderByName("Pads", true), false);
    // No id is passed, because this list has no database yet. The id checked at the end has to be
    // filled in when the database becomes ready.
    theirs.setCurrentPreset("Soft", "h2p");
    // These two texts stand for what the project stored. The display folder is restored from them
    // after the wait.
    library.rig.coreTexts["PFold"] = "\\Local\\Pads";
    library.rig.coreTexts["DFold"] = "\\Local\\Pads";

    const std::size_t before = library.rig.messages.size();
    theirs.attachDatabase(follower);
    theirs.onTimer();
    const auto waiting = std::find_if(
        library.rig.messages.begin() + static_cast<std::ptrdiff_t>(before), library.rig.messages.end(),
        [](const auto& sent) { return sent.message == AM_PresetListMessage::kDatabaseBusy; });
    ASSERT_NE(waiting, library.rig.messages.end());
    // The value tells this kind of busy from the one in the test above: 2 while another object
    // scans, 0 for the busy state reported there.
    EXPECT_EQ(waiting->value, 2) << "the browser shows \"wait\"";

    holder.setScanState(static_cast<int>(AM_Presets::StoredScanState::complete));
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(theirs));
    // Both lists send to the same rig, so the kind of message does not say who sent it. The data
    // pointer is compared with the address of this list's own name, which belongs to one list
    // alone. The search runs from the newest message back.
    const auto readyFromTheirs =
        std::find_if(library.rig.messages.rbegin(), library.rig.messages.rend(), [&theirs](const auto& sent) {
            return sent.message == AM_PresetListMessage::kDatabaseReady &&
                   sent.data == theirs.getName().data();
        });
    EXPECT_NE(readyFromTheirs, library.rig.messages.rend());
    EXPECT_EQ(theirs.getCurrentFolderPath(), "\\Local\\Pads");
    EXPECT_EQ(theirs.getDisplayFolderPath(), "\\Local\\Pads") << "restored from the project";
    EXPECT_EQ(theirs.getCurrentPresetId(), holder.presetRows().getPresetID(library.file("Pads/Soft.h2p")));
    EXPECT_EQ(theirs.getSelection(), std::vector<fs::path>{library.file("Pads/Soft.h2p")});
}

TEST(ModulePresetListRefresh, ATagChangeOfOneListRefreshesTheOther) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    // The manager hands out the same database object to both lists, which the assertion below
    // makes sure of. The change reaches the other list as a notice within the process, without a
    // poll.
    auto other = AM_PresetManager::getInstance().createModulePresetList(&library.rig, "Presets", "main",
                                                                        PresetListKind::plugin, 64);
    ASSERT_EQ(other->getDatabase(), library.list->getDatabase());
    other->showFolder(other->getRootFolder()->findFolderByPath("\\Local\\Pads", true), false);
    library.list->showFolder(library.folder("\\Local\\Pads"), false);
    PresetListItem* pad = library.list->findPresetItem(library.file("Pads/Pad.h2p"));
    ASSERT_NE(pad, nullptr);
    // Mark 0 is junk. Pad keeps its row in the database; it leaves the other list because junk is
    // not shown by default.
    library.list->setFavouriteMark({pad}, 0);
    EXPECT_EQ(refreshListedNames(*other), std::vector<std::string>{"Soft"})
        << "junk is hidden in the other list";

    // Detached, a list keeps its folders and its database operations do nothing.
    other->detachDatabase(*library.list->getDatabase());
    EXPECT_FALSE(other->hasDatabase());
    EXPECT_NE(other->getRootFolder()->findFolderByPath("\\Local\\Pads", true), nullptr);
    EXPECT_EQ(other->setFavouriteMarkOfPaths({library.file("Pads")}, 3), 0);
    // Nothing is checked after this call: it has to return without a database to ask.
    other->pollDatabase();
}

TEST(ModulePresetListRefresh, ExpandedFoldersStayExpandedAfterARebuild) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    // One folder is expanded and the other collapsed, so that a rebuild which gave all folders the
    // same default state would fail one of the two checks.
    library.folder("\\Local\\Pads")->setExpanded(true);
    library.folder("\\Local\\Bass")->setExpanded(false);
    PresetFolder* pads = library.folder("\\Local\\Pads");
    library.list->rebuildFolderTree();
    ASSERT_NE(library.folder("\\Local\\Pads"), pads) << "rebuilt";
    EXPECT_TRUE(library.folder("\\Local\\Pads")->isExpanded());
    EXPECT_FALSE(library.folder("\\Local\\Bass")->isExpanded());
}

TEST(ModulePresetListRefresh, FileNoticeBatchesTellOnceAndRebuildOnlyWhenFoldersChanged) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    PresetFolder* pads = library.folder("\\Local\\Pads");
    std::size_t before = library.rig.messages.size();
    // Notices between beginChanges() and endChanges() are gathered: two modified files give one
    // message, not two. With false at the end and only files modified, the folders stay the same
    // objects.
    list.beginChanges();
    list.fileModified(library.file("Pads/Pad.h2p"), 0);
    list.fileModified(library.file("Pads/Soft.h2p"), 0);
    list.endChanges(false);
    EXPECT_EQ(library.count(AM_PresetListMessage::kPresetsChanged, before), 1);
    EXPECT_EQ(library.count(AM_PresetListMessage::kFoldersChanged, before), 0);
    EXPECT_EQ(library.folder("\\Local\\Pads"), pads) << "no rebuild";

    fs::create_directories(library.file("Keys"));
    before = library.rig.messages.size();
    // The batch is empty on purpose. Passing true to endChanges() is enough to have the folders
    // read from disk again, and this is how "Keys" is found without a notice that names it.
    list.beginChanges();
    list.endChanges(true);
    EXPECT_NE(library.folder("\\Local\\Keys"), nullptr) << "the folder cache and the tree were rebuilt";
    // At least one rather than exactly one, since the rebuild may send messages of its own besides
    // the one for the batch.
    EXPECT_GE(library.count(AM_PresetListMessage::kFoldersChanged, before), 1);
    EXPECT_GE(library.count(AM_PresetListMessage::kPresetsChanged, before), 1);
}

TEST(ModulePresetListRefresh, ThePollFollowsAnotherObjectAndRestartsAnInterruptedScan) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    // A second object on the file, as another process has it, without the lock; its list shows "Pads".
    auto follower = AM_Presets::Database::create(library.rig.databaseFile());
    follower->getImpl().addRootFolder("\\Local", library.file(""));
    follower->getImpl().open(library.rig.data / "Data/Wendelgram_Presets.tags",
                             library.rig.data / "Data/Wendelgram.nksmap", {});
    ModulePresetList theirs(nullptr, "Wendelgram", "Presets", "main", PresetListKind::plugin);
    theirs.createRootFolder();
    auto* local = static_cast<PresetDBFolder*>(
        theirs.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", library.file(""))));
    local->rescanChildren();
    theirs.attachDatabase(follower);
    // The follower learns the state stored in the file on its tick. The list can use the database
    // after that, so the tick comes before the check and before the folder is shown.
    follower->getImpl().onTimer();
    ASSERT_TRUE(theirs.isDatabaseUsable());
    theirs.showFolder(local->findFolderByName("Pads", true), false);
    ASSERT_EQ(refreshListedNames(theirs).size(), 2u);

    library.rig.writePreset("Presets/Wendelgram/Pads/Warm.h2p");
    // The row is written through the first list's database object. The second list hears nothing
    // of it directly and finds the new preset when it polls.
    ASSERT_TRUE(library.list->getDatabase()
                    ->getImpl()
                    .presetRows()
                    .addPresetFile(library.file("Pads/Warm.h2p"))
                    .second);
    theirs.pollDatabase();
    EXPECT_EQ(refreshListedNames(theirs), (std::vector<std::string>{"Pad", "Soft", "Warm"}));

    // The lock holder finds a scan that was interrupted and starts it again.
    AM_Presets::DatabaseImpl& impl = library.list->getDatabase()->getImpl();
    // State 3 in the file stands for a scan that stopped before its end. The first list's object
    // holds the lock, so it is the one that has to start the scan again.
    impl.setScanState(3);
    library.list->pollDatabase();
    // The scan runs beside the test and may be over before this line is reached. Either sign will
    // do: it is running, or the state has already moved on from 3.
    EXPECT_TRUE(impl.isScanRunning() || impl.getScanState() != 3);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*library.list->getDatabase()));
    EXPECT_EQ(impl.getScanState(), 0);
}

// A folder whose count takes a millisecond, as a query of a large library may.
class SlowCountFolder : public PresetFolderWithCountInName {
public:
    using PresetFolderWithCountInName::PresetFolderWithCountInName;
    // The delay makes the time limit of one call visible: 500 such folders need at least 500 ms,
    // so a call that stops after about 10 ms gets through roughly ten of them.
    void updateCount() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PresetFolderWithCountInName::updateCount();
    }
};

TEST(ModulePresetListRefresh, ManyFoldersOnScreenAreCountedOverSeveralCalls) {
    RefreshLibrary library;
    ASSERT_TRUE(library.ready);
    keepDomainFoldersOnly(*library.list);
    std::vector<PresetFolder*> folders;
    for (int i = 0; i < 500; ++i) {
        PresetFolder* folder = library.list->getRootFolder()->adoptChild(
            std::make_unique<SlowCountFolder>("Counted " + std::to_string(i)));
        // A count is made for folders that ask for one, as those on screen do. Without the request
        // the folders would not take part.
        folder->setCountRequested(true);
        folders.push_back(folder);
    }
    library.list->getRootFolder()->forEachFolder(
        [](PresetFolder* folder) { folder->setCountRequested(true); });
    library.list->setCountState(1);
    EXPECT_FALSE(library.list->updateFolderCounts(false)) << "nothing unless the view asks";
    ASSERT_TRUE(library.list->updateFolderCounts(true));
    EXPECT_FALSE(folders.front()->isCountStale());
    EXPECT_TRUE(folders.back()->isCountStale()) << "one call counts for about 10 ms";
    // The star stands where the number will be until the folder has been counted. The last folder
    // added is checked because it is the last to get its turn.
    EXPECT_EQ(folders.back()->getDisplayName(), "Counted 499 (*)");
    int calls = 1;
    // Each call goes on with the folders the earlier ones left, until the state returns to 0. The
    // limit of 1000 calls ends the loop if that never happens, so that a fault shows as a failed
    // check and not as a hanging test.
    while (library.list->getCountState() != 0 && calls < 1000) {
        library.list->updateFolderCounts(true);
        ++calls;
    }
    // With 500 ms of counting and about 10 ms a call, some fifty calls are expected. The check
    // asks for more than two, which leaves room for a slow or busy machine.
    EXPECT_GT(calls, 2);
    EXPECT_EQ(library.list->getCountState(), 0);
    EXPECT_EQ(folders.back()->getDisplayName(), "Counted 499 (0)");
}

} // namespace
