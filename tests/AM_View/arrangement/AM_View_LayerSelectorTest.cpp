// The layer selector: buttons over a pane's layers (with the selected one skipped), the value's layer in
// every pane and the parameter's minimum both ways, the preferred layer shared by the editors of a product,
// the wheel, the stepped-value mode without panes, the pane slots of the setup lines and the edit menu.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ArrangementRigs.h"
#include "support/GraphRig.h"
#include "support/PreferencesRig.h"

namespace {

// Drives a layer selector through setup properties, mouse presses, wheel steps and menu commands,
// then compares the layer shown by the pane with the value held by the engine. A pane reaches the
// selector through a numbered "clientpane" slot, so a pane has to exist under its name before that
// property is set. From then on a pick travels from selector to pane and parameter, while a value
// sent in travels back to the pane as value minus minimum. Two editors that share preferences, or
// a preferences object given to the rig, supply the layer used when the value means no choice.
const std::vector<const char*> kSelectorLayers = {"Delay", "Tone", "Mod", "Out"};

// A layer selector "Graph" over the no-choice parameter "Unset" (-1..3 at -1) and a pane "Page" of four
// layers attached to it, in an editor of the product whose preferences `support` keeps.
struct EditorWithSelector {
    // The rig receives the address of the support's identity, so editors built from one support
    // belong to the same product and meet in its preferences. The support has to outlive the
    // editor.
    explicit EditorWithSelector(PreferencesSupport& support)
        : rig("LayerSelector", {{"Unset", 0, -1, 3, "integer"}}, {0, 0, 200, 16}, &support.identity) {
        // The order of the script lines matters: the CONTROL line creates "Page", the PROPERTY
        // lines name its layers, and "clientpane" refers to it last, because a slot given an
        // unknown pane name stays empty.
        const std::string script =
            "CONTROL type='Pane' name='Page' bounds='0 40 200 100' parent='editRootControl'\n"
            "PROPERTY control='Page' name='layer' id='0' value='Delay'\n"
            "PROPERTY control='Page' name='layer' id='1' value='Tone'\n"
            "PROPERTY control='Page' name='layer' id='2' value='Mod'\n"
            "PROPERTY control='Page' name='layer' id='3' value='Out'\n"
            "PROPERTY control='Graph' name='clientpane' id='0' value='Page'\n";
        rig.viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        // The cast also passes on a null result, so a pane that was not found and a control of
        // another type both leave `pane` null. The tests assert on it before using it.
        pane = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Page"));
    }
    GraphRig rig;
    AM_ViewControl* pane = nullptr;
};

// Sets just the command value and its data; the other fields keep whatever a default-constructed
// entry holds.
AM_MenuEntry selectorMenuEntry(int32_t value, void* data = nullptr) {
    AM_MenuEntry entry;
    entry.value = value;
    entry.userData = data;
    return entry;
}

} // namespace

TEST(LayerSelector, AClickPicksTheLayerOfItsButtonWithTheSelectedOneSkippedOrNot) {
    struct Case {
        bool skip;
        int32_t current;
        float x;
        int32_t layer;
    };
    // Skipping layer 1 of four leaves three buttons of 66.7 pixels: layers 0, 2 and 3.
    const Case cases[] = {
        {true, 1, 30, 0},  {true, 1, 100, 2}, {true, 1, 190, 3},  {true, 0, 10, 1},
        {false, 1, 30, 0}, {false, 1, 60, 1}, {false, 1, 120, 2}, {false, 1, 199, 3},
    };
    // A new rig for each case keeps the layer and value of one click from becoming the start of
    // the next.
    for (const Case& c : cases) {
        LayerSelectorRig rig;
        AM_View_Pane* pane = rig.addPane("Page", kSelectorLayers);
        AM_View_LayerSelector* selector = rig.addSelector("Four");
        selector->setProperty("skipselected", 1, c.skip ? "yes" : "no");
        selector->setProperty("clientpane", 0, "Page");
        EXPECT_EQ(pane->getCurrentLayer(), 0) << "an attached pane shows the value's layer";
        // The layer is changed on the pane itself, so the selector has to lay out its buttons from
        // the pane's current layer. With layer 1 skipped, x 100 falls in the second button (66.7
        // to 133.3), which stands for layer 2 and not layer 1.
        pane->selectLayer(c.current);
        selector->handleMouseDown({c.x, 8}, 0);
        selector->handleMouseUp({c.x, 8});
        EXPECT_EQ(pane->getCurrentLayer(), c.layer) << "skip " << c.skip << " x " << c.x;
        // Pane and engine are checked separately, since a pick that moved the pane without
        // reaching the parameter would pass the check above.
        EXPECT_EQ(rig.engineValue("Four"), static_cast<float>(c.layer)) << "skip " << c.skip << " x " << c.x;
    }
}

TEST(LayerSelector, AParameterWhoseMinimumIsNotZeroNamesTheSameLayerBothWays) {
    LayerSelectorRig rig;
    AM_View_Pane* pane = rig.addPane("Page", kSelectorLayers);
    AM_View_LayerSelector* selector = rig.addSelector("Offset");
    selector->setProperty("clientpane", 0, "Page");
    // x 60 means layer 1 whether or not the selected layer 0 is skipped: it is the second of four
    // 50-pixel buttons, or the first of three 66.7-pixel ones.
    selector->handleMouseDown({60, 8}, 0);
    selector->handleMouseUp({60, 8});
    EXPECT_EQ(pane->getCurrentLayer(), 1);
    EXPECT_EQ(rig.engineValue("Offset"), 3) << "minimum 2 + layer 1";
    const float four = 4;
    // The other direction: the value arrives through the bridge instead of a click, and the pane
    // has to follow without the selector being touched.
    rig.bridge.view_setParameter(rig.parameter("Offset")->ParamID, &four);
    EXPECT_EQ(pane->getCurrentLayer(), 2) << "value 4 - minimum 2";
}

TEST(LayerSelector, TheDefaultViewStoredInOneEditorIsShownByAFreshSelectorWithoutAChoiceInAnother) {
    // Declared outside the inner block, so the preferences survive the first editor and are the
    // link to the second.
    PreferencesSupport support;
    {
        EditorWithSelector first(support);
        ASSERT_NE(first.pane, nullptr);
        auto* selector = first.rig.as<AM_View_LayerSelector>();
        ASSERT_NE(selector, nullptr);
        // The parameter's minimum of -1 puts the selector in the mode where -1 means that no layer
        // is chosen; the stored default applies to that value.
        EXPECT_TRUE(selector->isMinusOneMode());
        // Layer 2 differs from the layer 0 that a pane would show without a stored choice, so
        // finding it in the second editor proves that the preference was read.
        first.pane->selectLayer(2);
        ASSERT_TRUE(first.rig.choose("Set as Default View"));
    }
    // Built after the first editor has been destroyed, so nothing but the stored preference can
    // bring layer 2 here.
    EditorWithSelector second(support);
    ASSERT_NE(second.pane, nullptr);
    auto* selector = second.rig.as<AM_View_LayerSelector>();
    const float none = -1;
    // Sending -1 asks for the preferred layer. The selector resolves it to layer 2, shows it and
    // replaces the -1 in the engine with 2.
    selector->setParameterValue(0, &none);
    EXPECT_EQ(second.pane->getCurrentLayer(), 2);
    EXPECT_EQ(
        second.rig.engine.getParameterValue(second.rig.engine.findParameter("Plot", "Unset")->ParamID, false),
        2)
        << "the choice is written back";
}

TEST(LayerSelector, AStoredLayerNameThatNoLayerBearsLeavesThePanesAsTheyAre) {
    SharedLayerPreferences preferences;
    // No entry of kSelectorLayers is called "Gone", so looking the stored name up finds no layer.
    preferences.values["Tabs/default"] = "Gone";
    LayerSelectorRig rig(&preferences);
    AM_View_Pane* pane = rig.addPane("Page", kSelectorLayers);
    AM_View_LayerSelector* selector = rig.addSelector("Unset");
    selector->setProperty("clientpane", 0, "Page");
    // Layer 1 is neither the first layer nor the one named later in the test, so a fallback to
    // layer 0 would be noticed.
    pane->selectLayer(1);
    const float none = -1;
    selector->setParameterValue(0, &none);
    EXPECT_EQ(pane->getCurrentLayer(), 1);
    // The same -1 is sent again with a name that does exist. The move to layer 3 shows that the
    // stored name is read anew on each of these calls, and that a repeated value is not ignored.
    preferences.values["Tabs/default"] = "Out";
    selector->setParameterValue(0, &none);
    EXPECT_EQ(pane->getCurrentLayer(), 3);
}

TEST(LayerSelector, TheWheelWrapsRoundTheLayersOnlyWhenScrolling) {
    LayerSelectorRig rig;
    AM_View_Pane* pane = rig.addPane("Page", kSelectorLayers);
    AM_View_LayerSelector* selector = rig.addSelector("Four");
    selector->setProperty("clientpane", 0, "Page");
    // Starting on the last of four layers makes a single step up wrap from 3 to 0, and the step
    // down after it wrap from 0 back to 3.
    pane->selectLayer(3);
    selector->mouseWheel(0, 1);
    EXPECT_EQ(pane->getCurrentLayer(), 3) << "without scrolling the wheel steps nothing";
    selector->setProperty("scrolling", 1, "yes");
    selector->mouseWheel(0, 1);
    EXPECT_EQ(pane->getCurrentLayer(), 0);
    selector->mouseWheel(0, -1);
    EXPECT_EQ(pane->getCurrentLayer(), 3);
    EXPECT_EQ(rig.engineValue("Four"), 3);

    // A second selector on the same parameter but with no pane attached. The value 3 left by the
    // first selector has to survive its wheel step.
    AM_View_LayerSelector* bare = rig.addSelector("Four", "Bare");
    bare->setProperty("scrolling", 1, "yes");
    bare->mouseWheel(0, 1);
    EXPECT_EQ(rig.engineValue("Four"), 3) << "a wheel over no layers does nothing";
}

TEST(LayerSelector, WithoutAPaneAClickSetsTheValueOfItsPartOfTheBar) {
    LayerSelectorRig rig;
    AM_View_LayerSelector* selector = rig.addSelector("Four");
    // Four values share 200 pixels, 50 each: 60 gives 1 and 151 gives 3. The right edge would work
    // out as 4 and is held at 3, and a press left of the bar is held at 0.
    const struct {
        float x;
        float value;
    } cases[] = {{2, 0}, {60, 1}, {151, 3}, {200, 3}, {-5, 0}};
    for (const auto& c : cases) {
        selector->handleMouseDown({c.x, 8}, 0);
        selector->handleMouseUp({c.x, 8});
        EXPECT_EQ(rig.engineValue("Four"), c.value) << "x " << c.x;
    }

    const AM_Rect flat{0, 100, 2, 16};
    // Built by hand because this selector needs bounds of its own; it therefore has to be added to
    // the root, taken out of edit mode and connected to the parameter here.
    auto* empty = static_cast<AM_View_LayerSelector*>(AM_View_LayerSelector::create(&rig.host, &flat));
    rig.root->addChildControl(empty, 0xFFFFFFFFu, false);
    empty->setEditMode(false, false);
    empty->connectParameterPort(0, rig.parameter("Four"));
    EXPECT_FALSE(empty->mouseDown({1, 108}, 0)) << "a selector of no length picks nothing";
    // The last case above, x -5, left the value at 0, and the refused press must not change it.
    EXPECT_EQ(rig.engineValue("Four"), 0);
}

TEST(LayerSelector, PaneSlotsComeFromSetupLinesAndTheEditMenuAndLeaveWhenTheirPaneGoes) {
    LayerSelectorRig rig;
    AM_View_Pane* page = rig.addPane("Page", kSelectorLayers);
    AM_View_Pane* other = rig.addPane("Other", kSelectorLayers);
    AM_View_LayerSelector* selector = rig.addSelector("Four");
    // 8 is the first id past the last slot; -1 and 100 lie further out on either side.
    for (const int32_t id : {8, -1, 100})
        selector->setProperty("clientpane", id, "Page");
    EXPECT_EQ(selector->getPanes().first(), nullptr) << "ids outside 0 to 7 are ignored";
    selector->setProperty("clientpane", 0, "Missing");
    EXPECT_EQ(selector->getPanes().first(), nullptr);

    // Command 16 carries the pane in the entry's user data, which is how the edit menu tells the
    // selector which pane is meant.
    const AM_MenuEntry attachPage = selectorMenuEntry(16, page);
    EXPECT_TRUE(selector->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &attachPage));
    EXPECT_EQ(selector->getPanes().first(), page);
    selector->setProperty("clientpane", 1, "Other");
    EXPECT_EQ(selector->getPanes().at(1), other);
    // The same command is a toggle: the first call filled slot 0 and this one empties it, which
    // leaves slot 1 as the one still in use.
    EXPECT_TRUE(selector->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &attachPage));
    EXPECT_EQ(selector->getPanes().first(), nullptr) << "attaching an attached pane detaches it";

    // The pane is taken out of its parent before it is deleted, so the parent keeps no pointer to
    // it. The selector's slot has to be cleared as well.
    other->detach();
    delete other;
    EXPECT_EQ(selector->getPanes().at(1), nullptr);
    // With both slots empty the click has nothing to select. It runs without an expectation,
    // because a slot still pointing at the deleted pane would be followed here.
    selector->handleMouseDown({100, 8}, 0);
    selector->handleMouseUp({100, 8});
}
