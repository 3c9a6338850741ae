// Panes: layers and their names, which children each layer shows, collapsing, hiding at start-up and the
// setup lines a pane writes back.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"

namespace {

// Builds a pane over the given bounds and hangs it under the parent. The factories hand back a
// more general pointer, so the cast is needed before the tests can call the pane's own methods.
// The all-ones mask ties the child to whichever layer the parent shows at that moment.
AM_View_Pane* addPane(ControlRig& rig, AM_ViewControl& parent, const AM_Rect& bounds,
                      bool collapsible = false) {
    auto* pane = static_cast<AM_View_Pane*>(collapsible ? AM_View_Pane::createCollapsible(&rig.host, &bounds)
                                                        : AM_View_Pane::create(&rig.host, &bounds));
    parent.addChildControl(pane, 0xFFFFFFFFu, false);
    return pane;
}

} // namespace

// Layers are counted from 0 but their default names from 1, so index 31 gives "Layer 32". All 32
// names can be read although just one layer exists; index 32 gives a null pointer rather than an
// empty string.
TEST(ViewPane, ANewPaneHasOneLayerCalledLayer1AndNamesForAllThirtyTwo) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    EXPECT_EQ(pane->getNumLayers(), 1);
    EXPECT_EQ(pane->getCurrentLayer(), 0);
    EXPECT_STREQ(pane->getLayerName(0), "Layer 1");
    EXPECT_STREQ(pane->getLayerName(31), "Layer 32");
    EXPECT_EQ(pane->getLayerName(32), nullptr);
    EXPECT_STREQ(pane->getTypeName(), "Pane");
    EXPECT_TRUE(pane->isPane());
}

TEST(ViewPane, ShowLayerOutsideTheLayersShowsLayerZero) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    // Naming a layer by property also creates the layers up to it: index 2 on a new pane raises
    // the count from 1 to 3.
    pane->setProperty("layer", 2, "Third");
    ASSERT_EQ(pane->getNumLayers(), 3);
    for (const int32_t layer : {-1, 3, 99}) {
        // Starts each round on layer 2, so a final 0 can come only from the call under test and
        // not from the round before.
        pane->showLayer(2);
        pane->showLayer(layer);
        EXPECT_EQ(pane->getCurrentLayer(), 0) << layer;
    }
}

// A child's mask has one bit per layer, bit 0 for layer 0. With layer 1 showing, mask 0x1 has no
// bit in common with 0x2 and the child hides, while 0x3 has one and the child stays visible.
TEST(ViewPane, AChildAddedToTheCurrentLayerDisappearsWhenAnotherLayerIsShown) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    pane->setProperty("layer", 1, "Second");
    auto* onCurrent = new TestControl(rig.host, {20, 20, 10, 10});
    auto* onBoth = new TestControl(rig.host, {40, 20, 10, 10});
    pane->addChildControl(onCurrent, 0xFFFFFFFFu, false);
    pane->addChildControl(onBoth, 0x3u, false);
    // The all-ones mask is not kept as it is: it becomes the bit of the layer showing when the
    // child is added, here layer 0 and so 0x1.
    EXPECT_EQ(onCurrent->getLayerMask(), 0x1u);
    EXPECT_TRUE(onCurrent->isVisible(true));

    pane->showLayer(1);
    EXPECT_FALSE(onCurrent->isVisible(true));
    EXPECT_TRUE(onBoth->isVisible(true));
    pane->showLayer(0);
    EXPECT_TRUE(onCurrent->isVisible(true));

    // Added while another layer shows, a child of layer 0 starts hidden.
    pane->showLayer(1);
    auto* late = new TestControl(rig.host, {60, 20, 10, 10});
    pane->addChildControl(late, 0x1u, false);
    EXPECT_FALSE(late->isVisible(true));
}

TEST(ViewPane, ACollapsiblePaneShrinksItsParentOnTheDashLayerAndGrowsItBack) {
    ControlRig rig;
    AM_View_Pane* rack = addPane(rig, *rig.root, {0, 0, 200, 200});
    AM_View_Pane* pane = addPane(rig, *rack, {0, 150, 200, 50}, true);
    EXPECT_STREQ(pane->getTypeName(), "CollPane");
    EXPECT_FALSE(pane->isTimerEnabled()) << "it collapses as its layer is shown: the tick has nothing to do";
    // The name "-" makes a layer the collapsed one. It has to be set before layer 1 is shown,
    // since until then the pane has a single layer and index 1 would fall back to 0.
    pane->setProperty("layer", 1, "-");

    pane->showLayer(1);
    EXPECT_TRUE(pane->isCollapsed());
    // The parent loses the height of the collapsed pane: 200 - 50 = 150. Showing layer 0 again
    // gives the 50 back.
    EXPECT_FLOAT_EQ(rack->getBounds().height, 150);

    pane->showLayer(0);
    EXPECT_FALSE(pane->isCollapsed());
    EXPECT_FLOAT_EQ(rack->getBounds().height, 200);
}

TEST(ViewPane, LayerIndicesOutsideTheTableAreRefusedAndLongNamesCutBetweenCharacters) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    LogCapture log;
    EXPECT_FALSE(pane->setLayerName(32, "Too far"));
    EXPECT_FALSE(pane->setLayerName(-1, "Too far"));
    pane->setProperty("layer", 40, "Too far");
    // A refused index must not raise the layer count either, so the pane still has its single
    // layer after index 40.
    EXPECT_EQ(pane->getNumLayers(), 1);
    EXPECT_TRUE(log.contains("layer 32 refused"));
    EXPECT_TRUE(log.contains("layer 40 refused"));

    // 30 ASCII letters and a two-byte letter: 32 bytes, one too many; the letter goes whole.
    const std::string name = std::string(30, 'a') + "\xC3\xA9";
    EXPECT_TRUE(pane->setLayerName(0, name.c_str()));
    // A cut at exactly 31 bytes would leave the first byte of the two-byte letter behind, which
    // this comparison would catch.
    EXPECT_EQ(std::string(pane->getLayerName(0)), std::string(30, 'a'));
    EXPECT_TRUE(log.contains("was cut"));
}

TEST(ViewPane, AHideOnInitPaneHidesWhenTheEditorStartsUnlessAButtonShowsIt) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    pane->setEditMode(false, false);
    pane->setProperty("hideOnInit", 0, "YES");
    // Setting the property alone hides nothing; the pane goes only when message 74 arrives.
    ASSERT_TRUE(pane->isVisible(true));
    pane->receiveMessage(nullptr, 74, 0, nullptr);
    EXPECT_FALSE(pane->isVisible(true));

    // Brings the pane back first, so that the last check shows the second message leaving it
    // visible.
    pane->setVisible(true, 0xFFFFFFFFu, false);
    pane->setShownByButton(true);
    pane->receiveMessage(nullptr, 74, 0, nullptr);
    EXPECT_TRUE(pane->isVisible(true));
}

TEST(ViewPane, AParameterValuePicksTheLayer) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    // Creates layer 2 before the value arrives; without it the value 2 would lie outside the
    // layers.
    pane->setProperty("layer", 2, "Third");
    const float two = 2;
    pane->setParameterValue(0, &two);
    EXPECT_EQ(pane->getCurrentLayer(), 2);
}

// Message 78 carries a layer name as its data. With 1 as its number it selects that layer and,
// once colour slot 2 is filled, highlights it; with 0 it takes the highlight away. A name no layer
// has leaves the current layer as it was.
TEST(ViewPane, Message78SelectsTheLayerOfThatNameAndHighlightsItWithABackHighlightColour) {
    ControlRig rig;
    AM_View_Pane* pane = addPane(rig, *rig.root, {10, 10, 100, 100});
    pane->setProperty("layer", 0, "Main");
    pane->setProperty("layer", 1, "Delay");
    pane->setProperty("layer", 2, "Tape");
    char tape[] = "Tape";
    pane->receiveMessage(nullptr, 78, 1, tape);
    EXPECT_EQ(pane->getCurrentLayer(), 2);
    EXPECT_EQ(pane->getHighlightedLayer(), AM_View_Pane::kNoHighlight) << "no highlight colour";

    AM_Colour highlight(nullptr, "hl", 0xFF8000FFu);
    pane->setColour(&highlight, 2);
    char delay[] = "Delay";
    pane->receiveMessage(nullptr, 78, 1, delay);
    EXPECT_EQ(pane->getCurrentLayer(), 1);
    EXPECT_EQ(pane->getHighlightedLayer(), 1);
    pane->receiveMessage(nullptr, 78, 0, delay);
    EXPECT_EQ(pane->getHighlightedLayer(), AM_View_Pane::kNoHighlight);
    char unknown[] = "Nothing";
    pane->receiveMessage(nullptr, 78, 1, unknown);
    EXPECT_EQ(pane->getCurrentLayer(), 1);
    // The colour is declared after the rig and so is destroyed before it. Emptying the slot keeps
    // the pane from holding a pointer to a dead colour while the rig is torn down.
    pane->setColour(nullptr, 2);
}
