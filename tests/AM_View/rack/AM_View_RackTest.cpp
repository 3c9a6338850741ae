// The rack in a view manager driven tick by tick: children glide to their slots and settle, a settled rack
// repaints nothing, the wheel and the strip scroll only content taller than the rack, the selected module
// is followed by every rack, member panes and selected controls join layers, and the setup lines read back.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/rack/AM_View_Rack.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// A skin's rack of 200 x 400 at (100, 50) with the layers "Dly1", "Flt1" and "Mod1" and one pane of
// `paneHeight` on each, stacked at their places from the script (so they need no glide to settle).
std::string rackScript(float paneHeight) {
    // Script bounds are relative to the parent: pane P1 at 100 in a rack whose top is 50 ends up
    // at 150 on the screen.
    std::string script = "CONTROL type='Rack' name='Rack' parent='editRootControl' bounds='100 50 200 400'\n";
    const char* layers[] = {"Dly1", "Flt1", "Mod1"};
    for (int32_t i = 0; i < 3; ++i) {
        // Each pane gets a mask with a single bit, 1, 2 or 4, and the "layer" line with the same
        // number names that bit. Hiding or selecting one module therefore concerns exactly one
        // pane.
        script += "CONTROL type='Pane' name='P" + std::to_string(i) + "' parent='Rack' bounds='6 " +
                  std::to_string(paneHeight * static_cast<float>(i)) + " 180 " + std::to_string(paneHeight) +
                  "' layerMask='" + std::to_string(1 << i) + "'\n";
        script +=
            "PROPERTY control='Rack' name='layer' id='" + std::to_string(i) + "' value='" + layers[i] + "'\n";
    }
    return script;
}

// `more` is appended to the rack's own script and read in the same pass, so extra lines may set
// properties of "Rack" and "P0" to "P2", which stand before them.
struct RackRig : ViewManRig {
    explicit RackRig(float paneHeight = 100, const std::string& more = {}) {
        read(rackScript(paneHeight) + more);
        // The tests start outside edit mode, and the timer chain is asked to be rebuilt for the
        // controls just read, before the first tick.
        viewMan->getRootControl()->setEditMode(false, true);
        viewMan->requestTimerChainRebuild();
        // Null when the control is missing or of another type.
        rack = dynamic_cast<AM_View_Rack*>(control("Rack"));
    }
    void tick(int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i)
            viewMan->timerTick();
    }
    float top(const char* name) { return control(name)->getBounds().y; }
    // Hands the control a bare menu entry as if it had been picked, so no menu has to be built
    // first. Tag 0 goes with the rack's popup commands, `kEditMenuTag` with those of the edit
    // menu.
    void choose(AM_ViewControl* target, int32_t tag, int32_t command) {
        const AM_MenuEntry entry{nullptr, 0, command, nullptr, nullptr};
        target->performMenuCommand(0, tag, 0, &entry);
    }

    AM_View_Rack* rack = nullptr;
};

} // namespace

TEST(Rack, AChildFarFromItsSlotGlidesThereInWholeStepsAndASettledRackRepaintsNothing) {
    RackRig rig;
    ASSERT_NE(rig.rack, nullptr);
    // The panes already stand at their slots, so a few ticks are enough to bring the glide down to
    // its resting value.
    rig.tick(3);
    ASSERT_EQ(rig.top("P1"), 150);
    EXPECT_FLOAT_EQ(rig.rack->getGlide(), AM_View_Rack::kGlideSettled);

    rig.rack->setModuleState("Dly1", AM_View_Rack::kModuleOff);
    EXPECT_FLOAT_EQ(rig.rack->getGlide(), AM_View_Rack::kGlideShown);
    struct Step {
        float p1Top;
        float glide;
    };
    // P1 has 100 to go, from 150 to 50. The first tick covers three quarters of it and lands on
    // 75; the next covers 18 of the remaining 25 (18.75 cut to a whole step) and lands on 57; the
    // last 7 go in one tick. The fourth tick finds nothing to move, and only then does the glide
    // fall to 0.35.
    const Step steps[] = {{75, 0.75f}, {57, 0.75f}, {50, 0.75f}, {50, 0.35f}};
    for (const Step& step : steps) {
        rig.tick();
        EXPECT_EQ(rig.top("P1"), step.p1Top);
        EXPECT_EQ(rig.top("P2"), step.p1Top + 100) << "the one below moves alike";
        EXPECT_FLOAT_EQ(rig.rack->getGlide(), step.glide) << "the glide drops after a pass without moves";
    }
    EXPECT_FALSE(rig.control("P0")->isVisible(false)) << "a hidden layer's child";

    // The counts are taken after the pass without moves, since a redraw that belongs to the glide
    // would spoil the comparison.
    const int32_t rackRedraws = rig.rack->getRedrawCount();
    const int32_t paneRedraws = rig.control("P1")->getRedrawCount();
    rig.tick(5);
    EXPECT_EQ(rig.rack->getRedrawCount(), rackRedraws);
    EXPECT_EQ(rig.control("P1")->getRedrawCount(), paneRedraws);

    // Showing the module again pushes the others back down: P2 returns to 50 + 2 * 100 = 250. Six
    // ticks leave more room than the four the way up needed.
    rig.rack->setModuleState("Dly1", AM_View_Rack::kModuleOn);
    rig.tick(6);
    EXPECT_EQ(rig.top("P0"), 50);
    EXPECT_EQ(rig.top("P2"), 250);
    EXPECT_TRUE(rig.control("P0")->isVisible(false));
}

TEST(Rack, TheWheelAndTheStripScrollOnlyContentTallerThanTheRackWithinItsExtent) {
    {
        // Three panes of 100 make 300 of content in a rack of 400, so there is nothing to scroll.
        RackRig rig(100);
        rig.tick(3);
        ASSERT_FLOAT_EQ(rig.rack->getContentHeight(), 300);
        AM_Point over{150, 100};
        rig.viewMan->handleMouseWheel(over, 0, -3);
        EXPECT_FLOAT_EQ(rig.rack->getScrollOffset(), 0) << "content that fits ignores the wheel";
        EXPECT_FALSE(rig.rack->mouseDown({300 - 11, 100}, 0)) << "no strip without content to scroll";
    }
    // Three panes of a third of 1000 overflow the rack by about 600. The tolerance of 3 allows
    // each pane to lose up to one pixel to rounding.
    RackRig rig(1000.0f / 3);
    rig.tick(3);
    ASSERT_NEAR(rig.rack->getContentHeight(), 1000, 3) << "the skin's sizes in whole pixels";
    // Offsets run from 0 at the top down to this negative limit, about -600, where the content's
    // end meets the rack's lower edge.
    const float lowest = 400 - rig.rack->getContentHeight();
    struct Wheel {
        int32_t step;
        float offset;
    };
    // Each row starts from the offset the row before it left. One wheel step is 30: -3 gives -90,
    // -100 would give -3090 and stops at `lowest`, and 2 steps back add 60. The first row tries to
    // go above the top and stays at 0.
    const Wheel wheels[] = {{1, 0}, {-3, -90}, {-100, lowest}, {2, lowest + 60}};
    for (const Wheel& w : wheels) {
        AM_Point over{150, 100};
        rig.viewMan->handleMouseWheel(over, 0, w.step);
        EXPECT_FLOAT_EQ(rig.rack->getScrollOffset(), w.offset) << w.step;
    }
    EXPECT_FLOAT_EQ(rig.rack->getGlide(), 1) << "a scroll makes the next pass jump";
    // One tick is enough here because a glide of 1 covers the whole distance at once.
    rig.tick();
    EXPECT_NEAR(rig.top("P0"), 50 + lowest + 60, 0.01f);

    // The strip begins between 13 and 11 pixels from the rack's right edge at 300. The accepted
    // press at y 100 is also the point the drag below is measured from.
    EXPECT_FALSE(rig.rack->mouseDown({300 - 13, 100}, 0));
    EXPECT_TRUE(rig.rack->mouseDown({300 - 11, 100}, 0));
    // Dragging 20 down moves the content up by 20 times content over rack height: with 1000 of
    // content that is 50, from -540 to -590, still short of the limit.
    rig.rack->mouseDrag(0, 0, 0, {300 - 11, 120});
    EXPECT_FLOAT_EQ(rig.rack->getScrollOffset(),
                    std::trunc(lowest + 60 - 20 * rig.rack->getContentHeight() / 400));
    rig.rack->mouseDrag(0, 0, 0, {300 - 11, -2000});
    EXPECT_FLOAT_EQ(rig.rack->getScrollOffset(), 0) << "never above the top";
}

TEST(Rack, TheSelectedModuleIsCentredOrPutOnTopByEveryRackThatHasItsLayer) {
    RackRig rig(250, "CONTROL type='Rack' name='Other' parent='editRootControl' bounds='400 50 200 400'\n"
                     "CONTROL type='Pane' name='Q0' parent='Other' bounds='0 0 180 100' layerMask='1'\n"
                     "CONTROL type='Pane' name='Q1' parent='Other' bounds='0 100 180 100' layerMask='2'\n"
                     "PROPERTY control='Other' name='layer' id='0' value='Dly1'\n"
                     "PROPERTY control='Other' name='layer' id='1' value='Flt1'\n");
    // This rack has panes for "Dly1" and "Flt1" but no layer "Mod1". It is put in the on-top mode
    // first, so that one selection shows both ways of following.
    auto* other = dynamic_cast<AM_View_Rack*>(rig.control("Other"));
    ASSERT_NE(other, nullptr);
    rig.tick(3);
    rig.choose(other, 0, AM_View_Rack::command(AM_View_Rack::kPopupSelectedOnTop));
    EXPECT_EQ(other->getFollowMode(), AM_View_Rack::kFollowSelectedOnTop);

    // "Flt1" stands at 300..550 of a rack at 50..450: auto scroll centres it.
    rig.rack->setModuleState("Flt1", AM_View_Rack::kModuleSelected);
    EXPECT_EQ(rig.rack->getSelectedLayerName(), "Flt1");
    // The margin that centres 250 in 400 is 75, and the pane's top lies 250 below the rack's, so
    // the offset is 75 - 250 = -175, inside the limit of 400 - 750 = -350.
    EXPECT_FLOAT_EQ(rig.rack->getScrollOffset(), (400 - 250) / 2.0f + (50 - 300));
    EXPECT_STREQ(other->getFirstChildControl()->getName(), "Q1") << "the other rack follows message 78";
    EXPECT_FLOAT_EQ(other->getScrollOffset(), 0);

    // On top, the selected pane becomes the first child instead of being scrolled to, so the
    // offset goes from -175 back to 0.
    rig.choose(rig.rack, 0, AM_View_Rack::command(AM_View_Rack::kPopupSelectedOnTop));
    rig.rack->setModuleState("Mod1", AM_View_Rack::kModuleSelected);
    EXPECT_STREQ(rig.rack->getFirstChildControl()->getName(), "P2");
    EXPECT_FLOAT_EQ(rig.rack->getScrollOffset(), 0);
    // Choosing the same command again leaves the rack following nothing; it does not bring back
    // the centring it began with.
    rig.choose(rig.rack, 0, AM_View_Rack::command(AM_View_Rack::kPopupSelectedOnTop));
    EXPECT_EQ(rig.rack->getFollowMode(), AM_View_Rack::kFollowNone) << "the item toggles";

    rig.rack->setModuleState("Nothing", AM_View_Rack::kModuleOff);
    // One bit per layer, all 32 set: the selections above hid nothing either.
    EXPECT_EQ(rig.rack->getVisibleLayers(), 0xFFFFFFFFu) << "an unknown name changes nothing";
}

TEST(Rack, AMemberPaneAndEmbeddedControlsJoinLayersThatTheSavedSkinKeeps) {
    RackRig rig(100, "CONTROL type='Pane' name='Loose' parent='editRootControl' bounds='500 50 100 40'\n"
                     "PROPERTY control='Rack' name='layer' id='3' value='Knobs'\n"
                     "PROPERTY control='P2' name='RackMember' id='0' value='YES'\n");
    // The member pane is reassigned to the module "Knobs": its layer 0 takes the module's name and the rack
    // puts it on its layer of that name.
    AM_View_Interface* bridge = rig.viewMan->getViewInterface();
    // The module is looked up by its name, so the test does not depend on its place in the list.
    // The assertion after the loop keeps -1 out of the shift below.
    int32_t knobs = -1;
    for (int32_t m = 0; m < bridge->getNumModules(); ++m)
        if (const ModuleInfo* info = bridge->getModuleInfo(m);
            info != nullptr && std::string(info->longName) == "Knobs")
            knobs = m;
    ASSERT_GE(knobs, 0);
    // The command carries the module's index in its upper 16 bits and the action below them; index
    // 5 would add 0x50000. P2 moves from bit 2 to bit 3, the rack's layer "Knobs".
    rig.choose(rig.control("P2"), AM_ViewControl::kEditMenuTag,
               (knobs << 16) | AM_ViewControl::kEditReassignChildren);
    EXPECT_EQ(rig.control("P2")->getLayerMask(), 1u << 3);

    // Embedding takes the selected controls into the rack's current layer, so both choices come
    // before the command. Layer 1 gives the mask 1 << 1 = 2.
    rig.rack->selectLayer(1);
    rig.viewMan->selectControl(rig.control("Loose"), true);
    rig.choose(rig.rack, AM_ViewControl::kEditMenuTag,
               AM_View_Rack::command(AM_View_Rack::kEditEmbedToLayer));
    EXPECT_EQ(rig.control("Loose")->getParentControl(), rig.rack);
    EXPECT_EQ(rig.control("Loose")->getLayerMask(), 2u);

    // Now the rack itself is the only selected control when it is told to embed the selection.
    rig.viewMan->selectControl(rig.control("Loose"), false);
    rig.viewMan->selectControl(rig.rack, true);
    rig.choose(rig.rack, AM_ViewControl::kEditMenuTag,
               AM_View_Rack::command(AM_View_Rack::kEditEmbedToLayer));
    rig.viewMan->selectControl(rig.rack, false);
    EXPECT_EQ(rig.rack->getParentControl(), rig.viewMan->getRootControl())
        << "the rack never moves into itself";

    // The second manager knows only the written text, so a parent or mask that was not saved would
    // show here.
    ViewManRig again;
    again.read(rig.write());
    AM_ViewControl* loose = again.control("Loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_STREQ(loose->getParentControl()->getName(), "Rack");
    EXPECT_EQ(loose->getLayerMask(), 2u);
    EXPECT_EQ(again.control("P2")->getLayerMask(), 1u << 3);
}

// The items the rack and the pane share: the rack's groups stand apart, the pane's run on into its own.
TEST(Rack, TheRackAndThePaneShareTheLayerItemsOfTheEditMenu) {
    RackRig rig;
    rig.viewMan->getRootControl()->setEditMode(true, true);
    // The current layer gives the rename item its title, here "rename Flt1".
    rig.rack->selectLayer(1);
    rig.viewMan->selectControl(rig.control("P0"), true);
    auto* pane = dynamic_cast<AM_View_Pane*>(rig.control("P2"));
    ASSERT_NE(pane, nullptr);
    const struct {
        AM_ViewControl* control;
        std::vector<std::string> run; // from "Selection" on
        std::function<bool()> movable, hidesOnInit;
    } cases[] = {
        {rig.rack,
         {"Selection", "embed to Layer", "-", "rename Flt1", "-", "movable", "hideOnInit"},
         [&rig] { return rig.rack->isMovable(); },
         [&rig] { return rig.rack->hidesOnInit(); }},
        {pane,
         {"Selection", "embed to Layer", "rename " + std::string(pane->getLayerName(pane->getCurrentLayer())),
          "movable", "hideOnInit", "RackMember"},
         [pane] { return pane->isMovable(); },
         [pane] { return pane->isHideOnInit(); }}};
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    for (const auto& c : cases) {
        c.control->buildEditMenu({120, 60}, true);
        std::vector<std::string> titles;
        // Menu items are numbered from 1, so the title at position p belongs to item p + 1.
        // Separators are recorded as "-" without reading their text.
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            titles.push_back((entry->flags & kMenuSeparator) != 0 ? "-" : entry->text);
        }
        const auto from = std::find(titles.begin(), titles.end(), "Selection");
        // Without a "Selection" item `from` is the end and the distance 0, so this stops the test
        // before the range below could run past the end.
        ASSERT_GE(titles.end() - from, static_cast<std::ptrdiff_t>(c.run.size())) << c.control->getName();
        EXPECT_EQ(std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(c.run.size())), c.run)
            << c.control->getName();
        for (const char* title : {"movable", "hideOnInit"}) {
            const auto at = std::find(titles.begin(), titles.end(), title);
            ASSERT_NE(at, titles.end()) << title;
            // The entry is copied, so what is passed on does not depend on the table while the
            // command runs.
            const AM_MenuEntry chosen = *table.getEntry(static_cast<int32_t>(at - titles.begin()) + 1);
            EXPECT_TRUE(c.control->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &chosen)) << title;
        }
        EXPECT_TRUE(c.movable()) << c.control->getName();
        EXPECT_TRUE(c.hidesOnInit()) << c.control->getName();
    }
}

TEST(Rack, SetupLinesReadBackAndLayersBeyondTheThirtySecondAreRefused) {
    const std::string longName(40, 'n');
    // Layer 4 is named while layer 3 has no line, so the rack must fill the gap: it counts 5
    // layers, and the unnamed one is called "RackUnit 4" after its number plus one.
    RackRig rig(100, "PROPERTY control='Rack' name='movable' id='0' value='YES'\n"
                     "PROPERTY control='Rack' name='hideOnInit' id='0' value='YES'\n"
                     "PROPERTY control='Rack' name='allowSwapping' id='0' value='NO'\n"
                     "PROPERTY control='Rack' name='layer' id='4' value='" +
                         longName + "'\n");
    LogCapture log;
    rig.rack->setProperty("layer", 40, "Far");
    EXPECT_TRUE(log.contains("layer 40 refused"));
    EXPECT_EQ(rig.rack->getNumLayers(), 5);
    // Of the 40 characters 31 are kept.
    EXPECT_EQ(std::string(rig.rack->getLayerName(4)), longName.substr(0, 31));

    ViewManRig again;
    again.read(rig.write());
    auto* back = dynamic_cast<AM_View_Rack*>(again.control("Rack"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isMovable());
    EXPECT_TRUE(back->hidesOnInit());
    EXPECT_FALSE(back->allowsSwapping());
    EXPECT_EQ(back->getNumLayers(), 5);
    EXPECT_STREQ(back->getLayerName(1), "Flt1");
    EXPECT_STREQ(back->getLayerName(3), "RackUnit 4");

    // Fills the rack from 5 layers to 32. Each added layer becomes the current one, so the last
    // leaves 31 current; one more call is refused and the count stays.
    for (int32_t i = back->getNumLayers(); i < AM_View_Rack::kMaxLayers; ++i)
        back->addLayer();
    EXPECT_EQ(back->getCurrentLayer(), 31);
    back->addLayer();
    EXPECT_EQ(back->getNumLayers(), AM_View_Rack::kMaxLayers);
    EXPECT_TRUE(log.contains("layer 32 refused"));
}
