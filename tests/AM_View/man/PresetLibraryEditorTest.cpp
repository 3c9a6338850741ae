// The preset library in the product's editor, opened headless over the product's engine from a copy of
// the real data folder in a home of its own: the list "Presets" is there before the skin's controls, it
// follows the first scan to the ready state, and a second instance's editor shares its database.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetListDatabase.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// A view manager that notes the preset lists' messages before the controls get them.
class MessageNotingViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    // The message is noted before it is forwarded, so one that a control sends while handling it
    // lands after it and the order of sending is kept. The `data` pointer is passed on but not
    // stored, as it may not outlive the call.
    void sendPresetListMessage(int32_t message, int32_t value, void* data) override {
        messages.push_back({message, value});
        AM_AGG_ViewMan::sendPresetListMessage(message, value, data);
    }
    std::vector<std::pair<int32_t, int32_t>> messages;
};

// One plug-in instance with its editor open.
struct LibraryEditorInstance {
    // The bridge is connected and the three paths are set before `initialize`, which opens the
    // editor on them. Scripts and images come from the copied data folder, fonts from a path fixed
    // at build time.
    explicit LibraryEditorInstance(const fs::path& data) : host(48000), bridge(host.engine) {
        viewMan = std::make_unique<MessageNotingViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
    }
    // Closes the editor while the bridge and the engine it works on are still whole. The reverse
    // order of the members would do the same, but only as long as `viewMan` is declared last.
    ~LibraryEditorInstance() { viewMan.reset(); }

    ModulePresetList* presets() const { return bridge.getModulePresetList("Presets"); }
    // Ticks the editor until `done` holds (at most kScanPatience).
    template <typename Done> bool tickUntil(Done done) {
        // `done` is asked before the first tick, so a condition that already holds costs no tick.
        // The steady clock keeps the limit right if the system time is changed, and the short
        // sleep leaves time for the scan to go on between ticks.
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Searches everything since the editor was made, so once a message has come this stays true.
    // It can't be used to wait for a second message of the same number.
    bool messageCame(int32_t message) const {
        for (const auto& [sent, value] : viewMan->messages)
            if (sent == message) return true;
        return false;
    }

    // The order of these members matters: the bridge is built from `host.engine`, and the view
    // manager from the bridge. Destruction runs the other way round.
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<MessageNotingViewMan> viewMan;
};

// The product's data folder copied beside the plug-in of a home of its own.
struct LibraryInstalledProduct {
    LibraryInstalledProduct() {
        const fs::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        // A recursive copy makes the target folder itself but not missing parents, so the data
        // folder has to exist before the loop.
        fs::create_directories(data);
        for (const char* folder : {"Data", "FactoryPresets", "Scripts", "Images"})
            fs::copy(source / folder, data / folder, fs::copy_options::recursive);
    }
    // The manager is a singleton that outlives the test, so its databases are let go here, before
    // the `home` member and its folder go. Editors are declared after the product in each test and
    // are therefore closed by then.
    ~LibraryInstalledProduct() { AM_PresetManager::getInstance().releaseDatabases(); }

    // Must stay above `data`, whose initializer asks it for the plug-in folder.
    TempHome home;
    fs::path data = home.pluginFolder() / "Wendelgram.data";
};

std::size_t libraryPresetsBelow(PresetFolder& folder) {
    std::size_t count = 0;
    folder.forEachFolder([&count](PresetFolder* each) { count += each->getPresets().size(); });
    return count;
}

// The message numbers the editor's controls got, in order, of the database's states and readiness.
std::vector<std::pair<int32_t, int32_t>> stateMessages(const LibraryEditorInstance& editor) {
    // The filter is a closed range of numbers: it relies on "ready" being the lowest and
    // "refreshing" the highest of the state messages, with "busy" between them. Renumbering the
    // constants would silently change what is found.
    std::vector<std::pair<int32_t, int32_t>> found;
    for (const auto& message : editor.viewMan->messages)
        if (message.first >= AM_PresetListMessage::kDatabaseReady &&
            message.first <= AM_PresetListMessage::kDatabaseRefreshing)
            found.push_back(message);
    return found;
}

TEST(PresetLibraryEditor, TheEditorOpensTheLibraryAndFollowsTheFirstScanToReady) {
    LibraryInstalledProduct product;
    // Held by pointer because the test closes this editor halfway, before the databases are
    // released.
    auto editor = std::make_unique<LibraryEditorInstance>(product.data);
    ModulePresetList* list = editor->presets();
    ASSERT_NE(list, nullptr) << "made when the editor opens";
    EXPECT_EQ(list->getKind(), PresetListKind::plugin);
    ASSERT_TRUE(list->hasDatabase());
    EXPECT_TRUE(fs::exists(product.home.userContent() / "PresetDatabase/Wendelgram_Presets.presetsdb"));
    EXPECT_EQ(list->getCurrentFolderPath(), "\\Factory") << "a first start shows the factory bank";
    EXPECT_FALSE(editor->viewMan->isPresetDatabaseReady());

    ASSERT_TRUE(editor->tickUntil([&] { return editor->messageCame(AM_PresetListMessage::kDatabaseReady); }));
    using Sent = std::vector<std::pair<int32_t, int32_t>>;
    // A new database file is built whole: the browser shows "refresh" until it is ready.
    Sent sent = stateMessages(*editor);
    // At least two messages are required so that `front` and `back` below exist and are different
    // entries.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), (std::pair{AM_PresetListMessage::kDatabaseRefreshing, 0}));
    EXPECT_EQ(sent.back(), (std::pair{AM_PresetListMessage::kDatabaseReady, 0}));
    EXPECT_TRUE(editor->viewMan->isPresetDatabaseReady());
    EXPECT_EQ(list->getCurrentFolderPath(), "\\Factory");
    PresetFolder* factory = list->getRootFolder()->findFolderByName("Factory", true);
    ASSERT_NE(factory, nullptr);
    // This count and the next are those of the factory folder in the source tree, so adding a bank
    // or a preset there means changing them here.
    EXPECT_EQ(factory->getNumChildren(), 5u) << "the five banks";
    EXPECT_EQ(libraryPresetsBelow(*factory), 34u);

    // The next session (a new database object on the same file) rescans what is there: "scan", then ready.
    editor.reset();
    // Released after the editor is closed and before the next one opens; otherwise the next editor
    // could be given the same database object and no new session would be tested.
    AM_PresetManager::getInstance().releaseDatabases();
    LibraryEditorInstance next(product.data);
    ASSERT_TRUE(next.tickUntil([&] { return next.messageCame(AM_PresetListMessage::kDatabaseReady); }));
    sent = stateMessages(next);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), (std::pair{AM_PresetListMessage::kDatabaseBusy, 0}));
    EXPECT_EQ(sent.back(), (std::pair{AM_PresetListMessage::kDatabaseReady, 0}));
    // The wait ends with the tick that brings "ready", so this shows that the message wasn't sent
    // twice up to then.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::pair{AM_PresetListMessage::kDatabaseReady, 0}), 1);
    EXPECT_EQ(next.presets()->getCurrentFolderPath(), "\\Factory");
    EXPECT_TRUE(next.viewMan->isPresetDatabaseReady());
}

TEST(PresetLibraryEditor, ASecondInstancesEditorSharesTheDatabaseAndClosingDropsTheLists) {
    LibraryInstalledProduct product;
    auto first = std::make_unique<LibraryEditorInstance>(product.data);
    LibraryEditorInstance second(product.data);
    ASSERT_NE(first->presets(), nullptr);
    ASSERT_NE(second.presets(), nullptr);
    // Compares the pointers: both lists must hold one and the same object, not two objects on one
    // file.
    EXPECT_EQ(first->presets()->getDatabase(), second.presets()->getDatabase());
    // Each editor is ticked for itself, since readiness is kept by each view manager and not read
    // from the shared database.
    ASSERT_TRUE(first->tickUntil([&] { return first->viewMan->isPresetDatabaseReady(); }));
    ASSERT_TRUE(second.tickUntil([&] { return second.viewMan->isPresetDatabaseReady(); }));

    // This copy of the shared pointer keeps the database alive for the checks after the first
    // editor has closed.
    const std::shared_ptr<AM_Presets::Database> database = first->presets()->getDatabase();
    first.reset();
    // Each open editor's list has a delegate here, so two become one. A delegate left behind would
    // have the database call a destroyed list.
    EXPECT_EQ(database->getImpl().updatesDelegates().size(), 1u) << "the closed editor's list is gone";
    EXPECT_TRUE(second.presets()->isDatabaseUsable());
}

TEST(PresetLibraryEditor, ALoadedPresetIsUndoneAndAMarkReachesTheOtherInstance) {
    LibraryInstalledProduct product;
    LibraryEditorInstance first(product.data);
    LibraryEditorInstance second(product.data);
    ASSERT_TRUE(first.tickUntil([&] { return first.viewMan->isPresetDatabaseReady(); }));
    ASSERT_TRUE(second.tickUntil([&] { return second.viewMan->isPresetDatabaseReady(); }));
    ModulePresetList& list = *first.presets();
    ModulePresetList& other = *second.presets();
    PresetFolder* bank = list.getRootFolder()->findFolderByName("Dub & Tape", true);
    ASSERT_NE(bank, nullptr);
    list.showFolder(bank, false);
    other.showFolder(other.getRootFolder()->findFolderByName("Dub & Tape", true), false);
    ASSERT_FALSE(list.getPresets().empty());

    const std::vector<uint8_t> before = first.bridge.getModuleState("Presets");
    const std::string nameBefore = list.getCurrentPresetName();
    const PresetListItem& item = list.getPresets().front();
    // The name is copied out before the load, so the check after it doesn't depend on `item` still
    // being valid.
    const std::string loaded = item.getEntry()->name;
    list.loadPreset(item);
    EXPECT_EQ(list.getCurrentPresetName(), loaded);
    EXPECT_NE(first.bridge.getModuleState("Presets"), before) << "the preset reached the engine";
    first.viewMan->undo();
    EXPECT_EQ(first.bridge.getModuleState("Presets"), before) << "one undo brings the sound back";
    EXPECT_EQ(list.getCurrentPresetName(), nameBefore);

    // The mark is set through the first instance, and a single tick of the second must be enough
    // to bring it over. Both lists show the same bank, so `front` is the same preset in each.
    list.setFavouriteMark({list.findPresetItem(list.getPresets().front().getPath())}, 2);
    second.viewMan->timerTick();
    ASSERT_FALSE(other.getPresets().empty());
    EXPECT_EQ(other.getPresets().front().getEntry()->favouriteMark, 2) << "the other instance's list";
}

TEST(PresetLibraryEditor, RestoreBringsBackTheSoundTheBrowserOpenedWith) {
    LibraryInstalledProduct product;
    LibraryEditorInstance editor(product.data);
    ASSERT_TRUE(editor.tickUntil([&] { return editor.viewMan->isPresetDatabaseReady(); }));
    ModulePresetList& list = *editor.presets();
    list.showFolder(list.getRootFolder()->findFolderByName("Dub & Tape", true), false);
    ASSERT_FALSE(list.getPresets().empty());
    // The path is copied because the list is filled from another folder before it is compared.
    const fs::path loaded = list.getPresets().front().getPath();
    list.loadPreset(list.getPresets().front());
    list.snapshotLoadedState();
    const std::vector<uint8_t> opened = editor.bridge.getModuleState("Presets");

    const ParamInfo* mix = editor.bridge.findParameter("Delay", "Mix");
    ASSERT_NE(mix, nullptr);
    // A quarter of the way up the range, so 0 to 100 would give 25. If the preset already had that
    // value the state would not change, and the assertion below would stop the test.
    const float turned = mix->minValue + 0.25f * (mix->maxValue - mix->minValue);
    editor.bridge.view_setParameter(mix->ParamID, &turned);
    const std::vector<uint8_t> changed = editor.bridge.getModuleState("Presets");
    ASSERT_NE(changed, opened) << "the knob reached the engine";
    // Moves away from the preset's folder, so that the revert has the folder and the selection to
    // bring back as well as the sound.
    list.showFolder(list.getRootFolder()->findFolderByName("Stereo", true), false);

    ASSERT_TRUE(list.revertToLoadedState());
    EXPECT_EQ(editor.bridge.getModuleState("Presets"), opened);
    EXPECT_EQ(list.getCurrentPresetName(), loaded.stem().string());
    EXPECT_EQ(list.getCurrentFolderPath(), "\\Factory\\Dub & Tape");
    EXPECT_EQ(list.getSelection(), std::vector<fs::path>{loaded});
    // The undo leads back to the turned knob, not to the state before the preset was loaded.
    editor.viewMan->undo();
    EXPECT_EQ(editor.bridge.getModuleState("Presets"), changed) << "the revert is one undo step";
}

TEST(PresetLibraryEditor, TheShowJunkCommandListsTheCurrentFolderAgain) {
    LibraryInstalledProduct product;
    LibraryEditorInstance editor(product.data);
    ASSERT_TRUE(editor.tickUntil([&] { return editor.viewMan->isPresetDatabaseReady(); }));
    ModulePresetList& list = *editor.presets();
    list.showFolder(list.getRootFolder()->findFolderByName("Stereo", true), false);
    const std::size_t shown = list.getPresets().size();
    // With one preset alone, hiding it would leave an empty list, so two or more are asked for.
    ASSERT_GT(shown, 1u);
    // Mark 0 makes the preset junk. With junk hidden by default it leaves the list at once,
    // without a tick.
    list.setFavouriteMark({list.findPresetItem(list.getPresets().front().getPath())}, 0);
    EXPECT_EQ(list.getPresets().size(), shown - 1) << "junk is hidden";
    // The command's number is four characters packed with the first in the highest byte: "tgsj"
    // gives 0x7467736A.
    constexpr uint32_t kToggleShowJunk = ('t' << 24) | ('g' << 16) | ('s' << 8) | 'j';
    editor.viewMan->runCommand(kToggleShowJunk, nullptr);
    EXPECT_TRUE(list.showsJunk());
    EXPECT_EQ(list.getPresets().size(), shown) << "listed again at once";
}

TEST(PresetLibraryEditor, GainingTheFocusFollowsAPresetAddedByAnotherProcess) {
    LibraryInstalledProduct product;
    // Another process holds the library's database: its own object on the file, which scanned first.
    const fs::path factory = product.data / "FactoryPresets/Wendelgram";
    // Made by hand, as this database is created before any editor has opened the library.
    fs::create_directories(product.home.userContent() / "PresetDatabase");
    auto other = AM_Presets::Database::create(product.home.userContent() /
                                              "PresetDatabase/Wendelgram_Presets.presetsdb");
    other->getImpl().addRootFolder("\\Factory", factory);
    ASSERT_TRUE(other->getImpl().open(product.data / "Data/Wendelgram_Presets.tags",
                                      product.data / "Data/Wendelgram.nksmap", {}));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*other));
    // No editor ticks this object, so the test calls its timer itself once the scan is over.
    other->getImpl().onTimer();

    LibraryEditorInstance editor(product.data);
    ASSERT_TRUE(editor.tickUntil([&] { return editor.viewMan->isPresetDatabaseReady(); }));
    ModulePresetList& list = *editor.presets();
    // The test needs the editor's database to be the one without the lock, so that the new preset
    // reaches the file through the other object.
    ASSERT_FALSE(list.getDatabase()->getImpl().holdsLock());
    list.showFolder(list.getRootFolder()->findFolderByName("Stereo", true), false);
    const std::size_t shown = list.getPresets().size();
    ASSERT_GT(shown, 0u);

    fs::copy_file(factory / "Stereo/Offset Taps.h2p", factory / "Stereo/Offset Taps 2.h2p");
    // Copying the file isn't enough: the other object must also enter it in the database, and
    // `second` tells whether it did.
    ASSERT_TRUE(other->getImpl().presetRows().addPresetFile(factory / "Stereo/Offset Taps 2.h2p").second);
    EXPECT_EQ(list.getPresets().size(), shown);
    // No tick runs between the copy and this call, so the extra preset can only have come from
    // gaining the focus.
    editor.viewMan->editorGainedFocus();
    EXPECT_EQ(list.getPresets().size(), shown + 1);
}

} // namespace
