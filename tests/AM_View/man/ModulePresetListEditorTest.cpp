// A preset list in a headless editor: its messages reach the controls, its synced preferences follow a
// change made in another editor of the product, and the editor's tick applies a preset change queued
// from another thread.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/ModulePresetList.h"
#include "support/PreferencesRig.h"

namespace {

// A control that keeps the preset list messages it receives with their data as text.
class ListenerControl : public AM_ViewControl {
public:
    ListenerControl(AM_ViewMan* viewMan, const AM_Rect& bounds) : AM_ViewControl(viewMan, bounds) {
        setup({.numPorts = 2, .ports = kTwoPorts});
    }
    const char* getTypeName() const override { return "ListListener"; }
    // Notes just the two numbers the tests send and reads `data` as C text for them, so a sender
    // of 71 or 121 must pass a non-null string. The base class still gets each message, whichever
    // its number.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override {
        if (message == 71 || message == 121)
            heard.push_back(std::to_string(message) + ":" + std::to_string(value) + ":" +
                            static_cast<const char*>(data));
        AM_ViewControl::receiveMessage(sender, message, value, data);
    }
    std::vector<std::string> heard;
};

TEST(ModulePresetListEditor, AListsMessageReachesEveryControlWithItsValueAndData) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    // The test deletes neither control. It hands both to the root control and reads them back
    // through these pointers while the rig lives.
    auto* first = new ListenerControl(rig.viewMan.get(), {10, 10, 40, 40});
    auto* second = new ListenerControl(rig.viewMan.get(), {50, 10, 40, 40});
    rig.viewMan->getRootControl()->addChildControl(first, 0xFFFFFFFFu, false);
    rig.viewMan->getRootControl()->addChildControl(second, 0xFFFFFFFFu, false);
    ModulePresetList list(rig.viewMan.get(), "Wendelgram", "Presets", "P", PresetListKind::plugin);
    // The value is left out here and arrives as 0, so the noted text is "71:0:Presets"; the next
    // call passes 2 and gives "121:2:Presets".
    list.notifyBrowser(71);
    list.notifyBrowser(121, 2);
    const std::vector<std::string> expected = {"71:0:Presets", "121:2:Presets"};
    EXPECT_EQ(first->heard, expected);
    EXPECT_EQ(second->heard, expected);

    // Nothing creates "gone.h2p", so the check must report it. The rig keeps the box as one
    // string, with title, text and button parted by "|".
    list.checkFileExists(support.folder.path / "gone.h2p", true);
    ASSERT_EQ(rig.viewMan->boxes.size(), 1u);
    EXPECT_EQ(rig.viewMan->boxes[0], "Files/Folder Changed Error|File at " +
                                         (support.folder.path / "gone.h2p").string() +
                                         " could not be found. Will refresh now.|OK");
}

TEST(ModulePresetListEditor, APreferenceSetInOneEditorReachesTheListOfAnother) {
    PreferencesSupport support;
    EditorRig one(support.identity);
    EditorRig two(support.identity);
    ModulePresetList mine(one.viewMan.get(), "Wendelgram", "Presets", "P", PresetListKind::plugin);
    ModulePresetList theirs(two.viewMan.get(), "Wendelgram", "Presets", "P", PresetListKind::plugin);
    // Both starting values are pinned first: the changes below prove something only if the other
    // list held the opposite before.
    ASSERT_FALSE(theirs.showsJunk());
    ASSERT_TRUE(theirs.getPreferences().get(PresetBrowserPreference::showFolderIcons));

    mine.toggleShowJunk();
    mine.getPreferences()[PresetBrowserPreference::showFolderIcons].set(false);
    EXPECT_TRUE(theirs.showsJunk());
    EXPECT_FALSE(theirs.getPreferences().get(PresetBrowserPreference::showFolderIcons));
    EXPECT_NE(support.preferencesFile().find("PresetBrowser:ShowJunk:YES"), std::string::npos)
        << "written to the product's preferences file";

    // Once a list is gone its values listen no more: a change reaches only the list that is left.
    { ModulePresetList passing(two.viewMan.get(), "Wendelgram", "Tuning", "T", PresetListKind::tuning); }
    // The second toggle turns the value from true back to false. Had `passing` stayed registered,
    // this change would call into a destroyed list.
    mine.toggleShowJunk();
    EXPECT_FALSE(theirs.showsJunk());
}

TEST(ModulePresetListEditor, TheEditorsTickAppliesAPresetChangeQueuedFromAnotherThread) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    ModulePresetList list(rig.viewMan.get(), "Wendelgram", "Presets", "P", PresetListKind::plugin);
    rig.viewMan->timerTick();
    std::thread host([&list] {
        // Two changes are queued before one tick, and the later one must be what remains. The
        // extension is given as "h2p" and read back with its dot, as ".h2p".
        list.queuePresetChange("Early", "fxp");
        list.queuePresetChange("Dub Echo", "h2p");
    });
    // Joining first makes the next check free of a race: both changes are surely queued, yet the
    // name is still "...".
    host.join();
    EXPECT_EQ(list.getCurrentPresetName(), "...") << "nothing before the tick";
    rig.viewMan->timerTick();
    EXPECT_EQ(list.getCurrentPresetName(), "Dub Echo");
    EXPECT_EQ(list.getCurrentPresetExtension(), ".h2p");
}

TEST(ModulePresetListEditor, TheListsTheBridgeKeepsCloseWithTheirEditor) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    ModulePresetList* list = rig.bridge.addModulePresetList("Tuning", "Tuning", PresetListKind::tuning);
    ASSERT_NE(list, nullptr);
    rig.viewMan->timerTick();
    // The view manager goes while the bridge lives on. `list` dangles from here, so the check asks
    // the bridge by name and leaves the pointer alone.
    rig.viewMan.reset();
    EXPECT_EQ(rig.bridge.getModulePresetList("Tuning"), nullptr)
        << "gone before the view manager they tick with and listen to";
}

} // namespace
