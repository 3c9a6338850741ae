// The preset browser over a list of its own (no database) in a window's view manager: the columns by
// weight, the messages of the list and the commands, the database indicator, the path label's clicks and
// menu, the snapshot "RESTORE" goes back to, and children that go or are missing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "presets/library/ModulePresetList.h"
#include "support/ViewManRig.h"

namespace {

// A folder the list can make its display folder without a directory behind it.
class BrowserTestFolder : public PresetFolder {
public:
    using PresetFolder::PresetFolder;
    bool isDirectoryFolder() override { return true; }
};

// The children the browser drives, relative to the browser at (20, 10), 600 x 196.
const char* const kBrowserSkin = R"(
CONTROL type='PresetBrowser' name='Browser' bounds='20 10 600 196' parent='root' layerMask='ffffffff'
CONTROL type='Layout-Stack' name='_PresetManagerStack' bounds='0 0 10 10' parent='Browser' layerMask='ffffffff'
CONTROL type='Layout-Stack' name='_PresetSelectorStack' bounds='0 0 10 10' parent='Browser' layerMask='ffffffff'
CONTROL type='Layout-Stack' name='_PresetInspectorStack' bounds='0 0 10 10' parent='Browser' layerMask='ffffffff'
CONTROL type='Layout-Stack' name='_PresetManagerFrameStack' bounds='0 0 10 10' parent='_PresetManagerStack' layerMask='ffffffff'
CONTROL type='Layout-Stack' name='_TagFilterFrameStack' bounds='0 0 10 10' parent='_PresetManagerStack' layerMask='ffffffff'
CONTROL type='Layout-Stack' name='_DisplayRootStack' bounds='0 0 10 10' parent='Browser' layerMask='ffffffff'
CONTROL type='Label' name='_DisplayPathLabel' bounds='0 180 200 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Label' name='_RestoreLabel' bounds='200 180 100 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Button On-Off' name='_RestoreButton' bounds='300 180 40 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Button On-Off' name='_DirectoryButton' bounds='340 180 40 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Button On-Off' name='_SearchButton' bounds='380 180 40 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Button On-Off' name='_ViewMenuButtonPS' bounds='420 180 40 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Button On-Off' name='_ViewMenuButtonPI' bounds='420 180 40 16' parent='Browser' layerMask='ffffffff'
CONTROL type='Button On-Off' name='_ShowJunkButton' bounds='460 180 40 16' parent='Browser' layerMask='ffffffff'
CONTROL type='StateButton' name='_DatabaseUpdateIndicator' bounds='500 180 100 16' parent='Browser' layerMask='ffffffff'
CONTROL type='TextInput' name='_SearchTextInput' bounds='0 0 60 16' parent='Browser' layerMask='ffffffff'
)";

// Builds a list with the folders User, Bass and Sub, then the skin's controls, and binds the
// browser's children last, because they must exist before they can be found by name. A browser
// that the skin fails to create leaves the pointer null, so each test asserts it before doing
// anything else.
struct BrowserRig {
    BrowserRig() {
        // The bridge takes over the unique_ptr; the pointer kept here only borrows the list.
        list = rig.bridge.adoptModulePresetList(std::make_unique<ModulePresetList>(
            nullptr, "Wendelgram", "Presets", "Presets", PresetListKind::plugin));
        PresetRootFolder* root = list->createRootFolder();
        // Each adoptChild hands back a plain pointer to the folder it took, which is how the chain
        // grows downwards. Only the deepest folder is kept, since its path "\User\Bass\Sub" passes
        // through the other two.
        PresetFolder* user = root->adoptChild(std::make_unique<BrowserTestFolder>("User"));
        PresetFolder* bass = user->adoptChild(std::make_unique<BrowserTestFolder>("Bass"));
        sub = bass->adoptChild(std::make_unique<BrowserTestFolder>("Sub"));
        rig.read(kBrowserSkin, false);
        browser = dynamic_cast<AM_View_PresetBrowser*>(rig.control("Browser"));
        rig.viewMan->getRootControl()->setVisible(true, kAllLayers, true);
        if (browser != nullptr) browser->bindChildren();
    }
    // Gives null when the control is of another class than the one asked for, so the type in the
    // skin text and the template argument have to agree.
    template <class Control> Control* child(const char* name) {
        return dynamic_cast<Control*>(rig.control(name));
    }
    // Presses and releases at one point near the middle of the control, through the view manager,
    // so the hit test and the button's own action run as they would for a real mouse.
    void click(AM_ViewControl& control, uint32_t modifiers) {
        // Never twice at one point: two presses there within half a second are a double click.
        const AM_Rect& b = control.getBounds();
        // The offset runs 1, 2, 3, 4, 0 and round again, so two clicks in a row differ by at least
        // a pixel. The narrowest control clicked here is 40 wide, 20 to each side of its middle,
        // so an offset of up to 4 stays inside it.
        AM_Point point{b.x + b.width / 2 + static_cast<float>(++clicks % 5), b.y + b.height / 2};
        rig.viewMan->handleMouseDown(point, modifiers);
        rig.viewMan->handleMouseUp(point);
    }
    // Without a kept menu the result is empty, so a comparison with the expected titles fails
    // instead of crashing.
    std::vector<std::string> keptMenuTitles() const {
        std::vector<std::string> titles;
        if (const AM_Menu::Menu* menu = rig.viewMan->getKeptMenu())
            for (const auto& item : menu->getItems())
                titles.push_back(item->title);
        return titles;
    }
    // Needs a kept menu, so a click that opens one has to come first. A title that matches no
    // action runs nothing; the expectations after the call are what notice it.
    void chooseFromKeptMenu(const std::string& title) {
        for (const auto& item : rig.viewMan->getKeptMenu()->getItems())
            if (auto* action = dynamic_cast<AM_Menu::Action*>(item.get()); action && action->title == title)
                action->callback();
    }
    // Reads the bounds as they stand. After a change of properties they are only up to date once a
    // paint has laid out the columns.
    float width(const char* name) { return rig.control(name)->getBounds().width; }

    ViewManRig rig;
    int32_t clicks = 0;
    ModulePresetList* list = nullptr;
    PresetFolder* sub = nullptr;
    AM_View_PresetBrowser* browser = nullptr;
};

} // namespace

// Each case sets the properties, paints once and compares the widths. With "3" and no inspector a
// unit is 584 / 3 = 194.67, seen as 194, and the list takes two units and the gap between them:
// 389.33 + 8 = 397.33, seen as 397.
TEST(PresetBrowser, TheColumnsShareTheWidthByWeightWhateverTheColumnsValue) {
    struct Case {
        const char* columns;
        bool inspector;
        float manager, list, info; // -1: hidden
    };
    // Width 600, spacing 8: a column unit is (600 - 2 * 8) / 3 wide with three columns.
    const Case cases[] = {
        {"3", false, 194, 397, -1}, {"3", true, 194, 194, 194},
        {"4", false, 144, 448, -1}, // (600 - 3 * 8) / 4, and the list three units with two gaps
        {"1", false, 296, 296, -1}, // too few columns: the list keeps one unit
        {"2", true, 194, 194, 194},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the bounds and the preference of the one before from
        // deciding the result.
        BrowserRig rig;
        ASSERT_NE(rig.browser, nullptr);
        rig.list->getPreferences()[PresetBrowserPreference::showPresetInspector].set(c.inspector);
        rig.browser->setProperty("spacing", 0, "8");
        rig.browser->setProperty("columns", 0, c.columns);
        // Setting a property only marks the layout as due; the widths change in the paint that
        // follows.
        ASSERT_TRUE(rig.browser->needsColumnLayout());
        rig.rig.viewMan->redrawAll();
        EXPECT_FALSE(rig.browser->needsColumnLayout()) << "the paint laid the columns out";
        EXPECT_EQ(rig.width("_PresetManagerStack"), c.manager) << c.columns << " " << c.inspector;
        EXPECT_EQ(rig.width("_PresetSelectorStack"), c.list) << c.columns << " " << c.inspector;
        auto* info = rig.child<AM_Layout::Stack>("_PresetInspectorStack");
        EXPECT_EQ(info->isVisible(false), c.info >= 0);
        if (c.info >= 0) {
            EXPECT_EQ(info->getBounds().width, c.info);
        }
        const AM_Rect& list = rig.rig.control("_PresetSelectorStack")->getBounds();
        // The list starts one gap after the manager column, counted from the browser's left edge
        // at 20: 20 + 194 + 8 = 222 in the first case.
        EXPECT_EQ(list.x, 20 + c.manager + 8);
        EXPECT_EQ(list.y, 10);
        EXPECT_EQ(list.height, 192) << "196 pixels snap to twelve rows of 16";
        // Both view menu buttons have the same bounds in the skin, so exactly one may show: PI
        // with the inspector column, PS without it.
        EXPECT_EQ(rig.child<AM_View_Button>("_ViewMenuButtonPI")->isVisible(false), c.inspector);
        EXPECT_EQ(rig.child<AM_View_Button>("_ViewMenuButtonPS")->isVisible(false), !c.inspector);
    }
}

// First the messages about the database state, which drive the indicator and the search field,
// then the commands that swap the two panes of the manager column, and last the message that sets
// two of the list's flags.
TEST(PresetBrowser, TheListsMessagesSetTheIndicatorTheSearchFieldAndThePanes) {
    BrowserRig rig;
    ASSERT_NE(rig.browser, nullptr);
    auto* indicator = rig.child<AM_StateButton::Control>("_DatabaseUpdateIndicator");
    AM_ViewControl* search = rig.rig.control("_SearchTextInput");
    struct Case {
        int32_t message, value;
        const char* text;
        int32_t state;
        bool searchEnabled;
    };
    // For message 121 the value picks the text: 2 reads "wait", 0 and 1 read "scan". Only 120
    // gives state 0 and an enabled search field; the row of 122 comes after it to show that the
    // field is disabled again.
    const Case cases[] = {
        {121, 0, "scan", 1, false}, {121, 1, "scan", 1, false},    {121, 2, "wait", 1, false},
        {120, 0, "ready", 0, true}, {122, 0, "refresh", 1, false},
    };
    for (const Case& c : cases) {
        // The text is the name the rig's list was made with. The cast is there because the
        // parameter is not const.
        rig.browser->receiveMessage(nullptr, c.message, c.value, const_cast<char*>("Presets"));
        EXPECT_STREQ(indicator->getText(), c.text) << c.message << "/" << c.value;
        EXPECT_EQ(indicator->getCurrentState(), c.state) << c.message << "/" << c.value;
        EXPECT_EQ(search->isMouseEnabled(), c.searchEnabled) << c.message << "/" << c.value;
    }

    auto* directory = rig.child<AM_View_Button>("_DirectoryButton");
    auto* searchButton = rig.child<AM_View_Button>("_SearchButton");
    auto* directoryFrame = rig.child<AM_Layout::Stack>("_PresetManagerFrameStack");
    auto* searchFrame = rig.child<AM_Layout::Stack>("_TagFilterFrameStack");
    EXPECT_EQ(directory->getActionId(), static_cast<int32_t>(0x70625344)) << "'pbSD'";
    EXPECT_TRUE(directory->isOn());
    // Run as a command, without the search button being pressed, so the button's on state must
    // come from the browser's handling and not from a click on it.
    rig.rig.viewMan->runCommand(0x70625353, nullptr); // 'pbSS': message 124
    EXPECT_TRUE(rig.browser->isSearchShown());
    EXPECT_FALSE(rig.browser->isDirectoryShown());
    EXPECT_TRUE(searchButton->isOn());
    EXPECT_FALSE(directory->isOn());
    EXPECT_FALSE(directoryFrame->isVisible(false));
    EXPECT_TRUE(searchFrame->isVisible(false));
    // The way back goes through the button itself, which covers the path from its action ID to the
    // message.
    rig.click(*directory, 0); // 'pbSD': message 123
    EXPECT_TRUE(rig.browser->isDirectoryShown());
    EXPECT_TRUE(directory->isOn());
    EXPECT_FALSE(searchFrame->isVisible(false));

    // The order matters: 1 sets both flags, and 0 then has to clear them again.
    for (const int32_t shown : {1, 0}) {
        rig.browser->receiveMessage(nullptr, 195, shown, nullptr);
        EXPECT_EQ(rig.list->getFlags().suppressGenerationalName, shown == 1);
        EXPECT_EQ(rig.list->getFlags().suppressUserFolderRedirect, shown == 1);
    }
}

// The browser supplies the progress as the indicator's delegate and asks for a repaint from its
// timer. The redraw count shows when it did so.
TEST(PresetBrowser, TheIndicatorRepaintsOnlyWhenItsBarChangesByAWholePixel) {
    BrowserRig rig;
    ASSERT_NE(rig.browser, nullptr);
    auto* indicator = rig.child<AM_StateButton::Control>("_DatabaseUpdateIndicator");
    EXPECT_EQ(indicator->getProgressDelegate(), rig.browser);
    EXPECT_EQ(rig.browser->getProgress(*indicator), 1.0f) << "a list without a database is not scanning";
    const int32_t before = indicator->getRedrawCount();
    rig.browser->timer();
    const int32_t afterFirst = indicator->getRedrawCount();
    EXPECT_GT(afterFirst, before) << "the first tick draws the bar";
    for (int i = 0; i < 5; ++i)
        rig.browser->timer();
    EXPECT_EQ(indicator->getRedrawCount(), afterFirst) << "a progress of 1 while idle keeps it still";
    // The bar is drawn in its state's progress colour (the rig's skin gives the browser none).
    AM_Colour bar{nullptr, "indicatorBar", 0x3080F0FFu};
    indicator->getState(indicator->getCurrentState()).progress = &bar;
    rig.rig.viewMan->redrawAll();
    // The indicator is 100 wide in the skin, so a progress of 1 fills 100 pixels.
    EXPECT_EQ(indicator->getDrawnProgressWidth(), 100);
    // The colour is a local declared after the rig and is destroyed before it. The state must let
    // go of the pointer first, or the indicator would still hold it while the rig is taken down.
    indicator->getState(indicator->getCurrentState()).progress = nullptr;
}

// Two folders are told apart here: the display folder, which the label's menu sets, and the
// current folder, which the list is showing and which may lie elsewhere.
TEST(PresetBrowser, ThePathLabelsMenuListsTheAncestorsAndAClickGoesBackToTheDisplayFolder) {
    BrowserRig rig;
    ASSERT_NE(rig.browser, nullptr);
    auto* label = rig.child<AM_View_Label>("_DisplayPathLabel");
    auto* rootStack = rig.child<AM_Layout::Stack>("_DisplayRootStack");
    EXPECT_STREQ(label->getText(), "\\");
    EXPECT_FALSE(rootStack->isVisible(false)) << "shown only below the root";
    rig.click(*label, AM_ViewInput::kSecondary);
    EXPECT_EQ(rig.keptMenuTitles(), std::vector<std::string>{"/"});

    rig.list->selectFolder(rig.sub);
    // The test sends message 72 itself once the folder is selected; the label's text and the root
    // stack are expected to follow it.
    rig.browser->receiveMessage(nullptr, 72, 0, nullptr);
    EXPECT_STREQ(label->getText(), "\\User\\Bass\\Sub");
    EXPECT_TRUE(rootStack->isVisible(false));
    rig.click(*label, AM_ViewInput::kSecondary);
    // The menu starts with the folder itself and climbs to the root, so the order is the reverse
    // of the path in the label.
    EXPECT_EQ(rig.keptMenuTitles(), (std::vector<std::string>{"Sub", "Bass", "User", "/"}));
    rig.chooseFromKeptMenu("Bass");
    EXPECT_EQ(rig.list->getDisplayFolderPath(), "\\User\\Bass");

    // A search result or another folder shown: a left click brings the display folder back.
    rig.list->showFolder(rig.sub, true);
    // Showing a folder must leave the display folder at Bass. If both were the same here, the
    // click below would prove nothing.
    ASSERT_EQ(rig.list->getCurrentFolderPath(), "\\User\\Bass\\Sub");
    rig.click(*label, 0);
    EXPECT_EQ(rig.list->getCurrentFolderPath(), "\\User\\Bass");
    rig.click(*label, AM_ViewInput::kSecondary);
    rig.chooseFromKeptMenu("/");
    EXPECT_EQ(rig.list->getDisplayFolderPath(), "\\");
}

// The snapshot lives in the list as its loaded state. Hiding the browser drops it, showing it
// takes one of the current preset, and message 113 makes that preset current again.
TEST(PresetBrowser, ShowingTheBrowserTakesANewSnapshotForRestore) {
    BrowserRig rig;
    ASSERT_NE(rig.browser, nullptr);
    auto* label = rig.child<AM_View_Label>("_RestoreLabel");
    auto* restore = rig.child<AM_View_Button>("_RestoreButton");
    EXPECT_EQ(restore->getActionId(), static_cast<int32_t>(0x72657350)) << "'resP'";
    rig.list->setCurrentPreset("Warm Pad", ".h2p");
    rig.browser->setVisible(false, kAllLayers, false);
    EXPECT_EQ(rig.list->getLoadedState(), nullptr) << "a hidden browser keeps no snapshot";
    rig.browser->setVisible(true, kAllLayers, false);
    ASSERT_NE(rig.list->getLoadedState(), nullptr);
    EXPECT_STREQ(label->getText(), "Warm Pad");

    rig.list->setCurrentPreset("Cold Lead", ".h2p");
    // The browser is already visible, so this call must not replace the snapshot with "Cold Lead".
    rig.browser->setVisible(true, kAllLayers, false);
    EXPECT_EQ(rig.list->getLoadedState()->name, "Warm Pad") << "only a change of visibility counts";
    rig.click(*restore, 0); // 'resP': message 113
    EXPECT_EQ(rig.list->getCurrentPresetName(), "Warm Pad");

    rig.list->setCurrentPreset("Cold Lead", ".h2p");
    // Hiding and showing again is a real change, so "Cold Lead" becomes the preset to go back to.
    rig.browser->setVisible(false, kAllLayers, false);
    rig.browser->setVisible(true, kAllLayers, false);
    EXPECT_STREQ(label->getText(), "Cold Lead");
    rig.list->setCurrentPreset("Other", ".h2p");
    // Sent directly this time, without the button, to check that the message alone restores.
    rig.browser->receiveMessage(nullptr, 113, 0, const_cast<char*>("Presets"));
    EXPECT_EQ(rig.list->getCurrentPresetName(), "Cold Lead") << "the preset of the second opening";
}

TEST(PresetBrowser, TheViewMenuTurnsTheInspectorColumnOnAndOff) {
    BrowserRig rig;
    ASSERT_NE(rig.browser, nullptr);
    // Set explicitly so that the test starts without the inspector column whatever the
    // preference's default is.
    rig.list->getPreferences()[PresetBrowserPreference::showPresetInspector].set(false);
    rig.browser->setProperty("columns", 0, "3");
    auto* ps = rig.child<AM_View_Button>("_ViewMenuButtonPS");
    EXPECT_TRUE(ps->isVisible(false));
    EXPECT_EQ(ps->getMenuDelegate(), rig.browser);
    rig.click(*ps, 0);
    EXPECT_EQ(rig.keptMenuTitles(), std::vector<std::string>{"Show Preset Info"})
        << "no tag groups without a database";
    rig.chooseFromKeptMenu("Show Preset Info");
    EXPECT_TRUE(rig.list->getPreferences().get(PresetBrowserPreference::showPresetInspector));
    EXPECT_TRUE(rig.child<AM_View_Button>("_ViewMenuButtonPI")->isVisible(false));
    EXPECT_FALSE(ps->isVisible(false));
    // The size is asserted first because the next lines index into the list. The first member of
    // an entry is its weight: of three columns the inspector now takes one, so the list falls from
    // two units to one.
    ASSERT_EQ(rig.browser->getColumnList().size(), 3u);
    EXPECT_EQ(rig.browser->getColumnList()[1].first, 1);
    EXPECT_EQ(rig.browser->getColumnList()[2].first, 1);
}

// The controls are deleted behind the browser's back, one for each place it keeps them: the
// restore label and the indicator among its children, the selector stack also among its columns.
TEST(PresetBrowser, AChildThatGoesIsForgottenAndMissingChildrenAreSkipped) {
    BrowserRig rig;
    ASSERT_NE(rig.browser, nullptr);
    delete rig.rig.control("_RestoreLabel");
    delete rig.rig.control("_DatabaseUpdateIndicator");
    delete rig.rig.control("_PresetSelectorStack");
    EXPECT_EQ(rig.browser->getChildren().restoreLabel, nullptr);
    EXPECT_EQ(rig.browser->getChildren().indicator, nullptr);
    for (const auto& [weight, column] : rig.browser->getColumnList())
        EXPECT_NE(static_cast<const AM_ViewControl*>(column), nullptr);
    // Nothing of what is gone is touched again.
    for (const int32_t message : {70, 113, 120, 121, 122, 123, 124})
        rig.browser->receiveMessage(nullptr, message, 0, const_cast<char*>("Presets"));
    // The timer reaches for the indicator, showing takes a snapshot for the restore label, and the
    // paint goes through the columns, so between them these calls visit all three deleted
    // controls.
    rig.browser->timer();
    rig.browser->setVisible(false, kAllLayers, false);
    rig.browser->setVisible(true, kAllLayers, false);
    rig.rig.viewMan->redrawAll();

    // A browser whose skin has none of its children.
    ViewManRig bare;
    // The lists are cleared before the skin is read, so this browser has no list either. That is
    // why its progress is 0 below, where an idle list gives 1.
    bare.bridge.clearPresetLists();
    bare.read("CONTROL type='PresetBrowser' name='Lonely' bounds='0 0 300 200' parent='root' "
              "layerMask='ffffffff'\n",
              false);
    auto* lonely = dynamic_cast<AM_View_PresetBrowser*>(bare.control("Lonely"));
    ASSERT_NE(lonely, nullptr);
    lonely->bindChildren();
    for (const int32_t message : {70, 71, 113, 120, 123, 124, 195})
        lonely->receiveMessage(nullptr, message, 0, nullptr);
    // Declared after the rig whose view manager it points to, so it is destroyed before that view
    // manager.
    AM_StateButton::Control indicator(bare.viewMan.get(), {0, 0, 10, 10});
    EXPECT_EQ(lonely->getProgress(indicator), 0.0f) << "no list";
    bare.viewMan->redrawAll();
}
