// The modulation assigner over an engine with a modulation matrix: beams dropped on knobs set up slots as
// one undo step, announced slots attach to their controls' spots and let go before their records go, the
// tick follows the matrix, the remove menu frees a slot, and the spot's wheel, reset and hit test.
#include "AM_View/modulation/AM_View_ModAssigner.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_UndoObject.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/MatrixEditor.h"

namespace {

// An assigner "LFO" for the source LFO1 (index 1), one "Bad" for a source the editor does not know, the
// knob "Cut" on the modulation target Knobs:Cont and the knob "Flat" on Knobs:Plain (no flag 0x8).
const char* const kAssignerSkin =
    "CONTROL type='ModAssigner' name='LFO' bounds='10 10 60 14' parent='editRootControl'\n"
    "PROPERTY control='LFO' name='ModSource' id='0' value='LFO1'\n"
    "CONTROL type='ModAssigner' name='Bad' bounds='10 40 60 14' parent='editRootControl'\n"
    "PROPERTY control='Bad' name='ModSource' id='0' value='Nowhere'\n"
    "CONTROL type='Knob' name='Cut' bounds='100 100 48 48' parent='editRootControl'\n"
    "PARAMETER control='Cut' port='Knob Value' module='Knobs' parameter='Cont' valuestring='generic'\n"
    "CONTROL type='Knob' name='Flat' bounds='200 100 48 48' parent='editRootControl'\n"
    "PARAMETER control='Flat' port='Knob Value' module='Knobs' parameter='Plain' valuestring='generic'\n";

struct AssignerRig {
    AssignerRig() : editor(support.identity) {
        editor.read(kAssignerSkin);
        assigner = editor.control<AM_View_ModAssigner>("LFO");
        cut = editor.control<AM_View_Knob>("Cut");
        flat = editor.control<AM_View_Knob>("Flat");
    }

    void press(AM_Point p, uint32_t modifiers = 0) { editor.viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { editor.viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { editor.viewMan->handleMouseUp(p); }
    // A beam from the assigner dropped at `to`.
    void beam(AM_Point to) {
        press({40, 17});
        drag({(40 + to.x) / 2, (17 + to.y) / 2});
        drag(to);
        release(to);
    }
    float v(const char* module, const char* name) { return editor.value(module, name); }
    float cont() { return static_cast<float>(editor.parameter("Knobs", "Cont")->ParamID); }
    std::string lastUndoName() {
        const AM_UndoObject* entry = editor.viewMan->getUndoHistory().entryToUndo();
        return entry != nullptr ? entry->getName() : "";
    }
    // MM1 as the slot set up for `source` to Cont: "Source Via Dest1 Dest2 Depth1 Depth2".
    std::string slot(const char* module) {
        std::string text;
        for (const char* name : {"Source", "Via", "Dest1", "Dest2", "Depth1", "Depth2"})
            text += std::to_string(static_cast<int32_t>(v(module, name))) + " ";
        return text;
    }

    PreferencesSupport support;
    MatrixEditor editor;
    AM_View_ModAssigner* assigner = nullptr;
    AM_View_Knob* cut = nullptr;
    AM_View_Knob* flat = nullptr;
};

} // namespace

TEST(ModAssigner, ABeamOnAModulationTargetSetsUpTheFirstFreeSlotAsOneUndoStep) {
    AssignerRig rig;
    ASSERT_NE(rig.assigner, nullptr);
    ASSERT_NE(rig.cut, nullptr);
    // MM1 is taken by another source; MM2 is free though its first target reads 0.5 and its depth is set.
    rig.editor.set("MM1", "Source", 2);
    rig.editor.set("MM1", "Dest1", 7);
    rig.editor.set("MM2", "Source", 3);
    rig.editor.set("MM2", "Via", 4);
    rig.editor.set("MM2", "Dest1", 0.5f);
    rig.editor.set("MM2", "Depth1", 30);
    rig.editor.tick();
    const std::string before = rig.slot("MM2");

    rig.beam({124, 124});
    const int32_t cont = static_cast<int32_t>(rig.cont());
    EXPECT_EQ(rig.slot("MM2"), "1 0 " + std::to_string(cont) + " -1 0 0 ");
    EXPECT_EQ(rig.slot("MM1"), "2 0 7 -1 0 0 ") << "a module driven by another source stays";
    ASSERT_NE(rig.cut->getModulationSlot(), nullptr) << "announced again after the drop";
    EXPECT_EQ(rig.cut->getModulationSlot()->depth, rig.editor.parameter("MM2", "Depth1"));

    rig.editor.viewMan->undo();
    EXPECT_EQ(rig.slot("MM2"), before) << "one undo puts back every value the set-up changed";
    EXPECT_EQ(rig.v("MM2", "Dest1"), 0.5f);
}

TEST(ModAssigner, DropsThatSetUpNothing) {
    const struct {
        const char* what;
        AM_Point to;
    } cases[] = {{"a parameter without flag 0x8", {224, 124}},
                 {"the background", {350, 250}},
                 {"the assigner itself", {30, 15}}};
    for (const auto& c : cases) {
        AssignerRig rig;
        rig.beam(c.to);
        EXPECT_EQ(rig.slot("MM1"), "0 0 -1 -1 0 0 ") << c.what;
        EXPECT_EQ(rig.slot("MM2"), "0 0 -1 -1 0 0 ") << c.what;
        EXPECT_TRUE(rig.assigner->isActive()) << c.what << ": announced again";
        EXPECT_EQ(rig.editor.viewMan->indexOfOverlay(rig.assigner), -1) << c.what << ": the beam is gone";
    }
}

TEST(ModAssigner, AnnouncesEverySlotOfItsSourceAndFollowsTheMatrixOnTheTick) {
    AssignerRig rig;
    const float plain = static_cast<float>(rig.editor.parameter("Knobs", "Plain")->ParamID);
    // Two modules of the source: MM1's first target the cutoff, MM2's second target the plain knob; MM2's
    // first target reads 0.5, which is free and names nothing.
    rig.editor.set("MM1", "Source", 1);
    rig.editor.set("MM1", "Dest1", rig.cont());
    rig.editor.set("MM2", "Source", 1);
    rig.editor.set("MM2", "Dest1", 0.5f);
    rig.editor.set("MM2", "Dest2", plain);
    rig.editor.tick();
    rig.assigner->announceDestinations();
    ASSERT_NE(rig.cut->getModulationSlot(), nullptr);
    ASSERT_NE(rig.flat->getModulationSlot(), nullptr);
    EXPECT_EQ(rig.flat->getModulationSlot()->depth, rig.editor.parameter("MM2", "Depth2"));
    EXPECT_EQ(rig.assigner->getNumClients(), 2);
    const uint32_t both = rig.assigner->getStoredHash();

    // The tick repaints nothing while nothing changes, and re-announces when a destination changes.
    rig.editor.tick();
    const int32_t redraws = rig.cut->getRedrawCount();
    rig.editor.tick();
    EXPECT_EQ(rig.cut->getRedrawCount(), redraws);
    rig.editor.set("MM2", "Dest2", -1);
    rig.editor.tick();
    EXPECT_EQ(rig.flat->getModulationSlot(), nullptr);
    EXPECT_NE(rig.assigner->getStoredHash(), both);
    EXPECT_EQ(rig.assigner->getNumClients(), 1);

    // A depth the host changes redraws the knob on the next tick.
    const int32_t before = rig.cut->getRedrawCount();
    rig.editor.set("MM1", "Depth1", 42);
    rig.editor.tick();
    EXPECT_GT(rig.cut->getRedrawCount(), before);
}

TEST(ModAssigner, TheDestinationHashWrapsInThirtyTwoBits) {
    AssignerRig rig;
    rig.editor.set("MM1", "Source", 1);
    rig.editor.set("MM1", "Dest1", 1000);
    rig.editor.set("MM1", "Dest2", 999);
    rig.editor.set("MM2", "Source", 1);
    rig.editor.set("MM2", "Dest1", 998);
    rig.editor.set("MM2", "Dest2", 997);
    const uint32_t first = 999u + 1000u * 1012051u;
    EXPECT_EQ(rig.assigner->hashDestinations(), 997u + 998u * 1012051u + first * 2045010153u);
}

TEST(ModAssigner, SlotRecordsNeverOutliveTheirClientsNorTheAssigner) {
    AssignerRig rig;
    rig.editor.set("MM1", "Source", 1);
    rig.editor.set("MM1", "Dest1", rig.cont());
    rig.editor.set("MM2", "Source", 1);
    rig.editor.set("MM2", "Dest2", rig.cont());
    rig.assigner->announceDestinations();
    EXPECT_EQ(rig.assigner->getNumClients(), 1) << "attached twice, listed once";

    // Another assigner's announcement detaches the first one's clients before its records go.
    AM_Rect bounds{10, 70, 60, 14};
    auto* other =
        static_cast<AM_View_ModAssigner*>(AM_View_ModAssigner::create(rig.editor.viewMan.get(), &bounds));
    rig.editor.viewMan->getRootControl()->addChildControl(other, kAllLayers, false);
    other->setProperty("ModSource", 0, "ADSR1");
    other->announceDestinations();
    EXPECT_FALSE(rig.assigner->isActive());
    EXPECT_EQ(rig.cut->getModulationSlot(), nullptr);
    EXPECT_EQ(rig.assigner->getNumClients(), 0);

    // A client that goes leaves the list; the tick then touches only the living.
    rig.assigner->announceDestinations();
    ASSERT_EQ(rig.assigner->getNumClients(), 1);
    // Taken out of the tree first: a control deletes the siblings after it.
    rig.cut->detach();
    delete rig.cut;
    EXPECT_EQ(rig.assigner->getNumClients(), 0);
    rig.editor.tick();

    // An assigner that goes detaches its clients.
    rig.editor.set("MM2", "Dest2", static_cast<float>(rig.editor.parameter("Knobs", "Plain")->ParamID));
    rig.assigner->announceDestinations();
    ASSERT_NE(rig.flat->getModulationSlot(), nullptr);
    rig.assigner->detach();
    delete rig.assigner;
    EXPECT_EQ(rig.flat->getModulationSlot(), nullptr);
    other->detach();
    delete other;
}

TEST(ModAssigner, ABackgroundClickDetachesEverySpotAndAnUnknownSourceAnnouncesNothing) {
    AssignerRig rig;
    rig.editor.set("MM1", "Source", 1);
    rig.editor.set("MM1", "Dest1", rig.cont());
    rig.press({40, 17}, AM_ViewInput::kSecondary);
    ASSERT_NE(rig.cut->getModulationSlot(), nullptr);
    // What a press on the editor's background tells every object.
    rig.editor.viewMan->getRootControl()->sendMessage(0, kMessageRootPressed, 0, nullptr);
    EXPECT_FALSE(rig.assigner->isActive());
    EXPECT_EQ(rig.cut->getModulationSlot(), nullptr);

    auto* bad = rig.editor.control<AM_View_ModAssigner>("Bad");
    EXPECT_EQ(bad->getSourceIndex(), 0);
    bad->announceDestinations();
    EXPECT_EQ(rig.cut->getModulationSlot(), nullptr);
    EXPECT_EQ(bad->findMatrixSlot(), nullptr) << "no slot is set up for a source that is none";
}

TEST(ModAssigner, TheRemoveMenuFreesOneSlotAsOneUndoStep) {
    AssignerRig rig;
    rig.editor.set("MM2", "Source", 1);
    rig.editor.set("MM2", "Dest1", rig.cont());
    rig.editor.set("MM2", "Depth1", 25);
    for (const char* shaping : {"Curve1", "Qntze1", "Rect1", "Slew1", "SH1"})
        rig.editor.set("MM2", shaping, 5);
    rig.editor.tick();
    const AM_ControlMenu menu = rig.assigner->buildRemoveMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].title, "remove modulation");
    EXPECT_EQ(menu[1].title, "Knobs Cutoff (MM2:1)");
    AM_MenuEntry chosen;
    chosen.value = menu[1].command;
    EXPECT_TRUE(rig.assigner->performMenuCommand(0, 0, 0, &chosen));
    const std::vector<const char*> slotParameters = {"Dest1", "Depth1", "Curve1", "Qntze1",
                                                     "Rect1", "Slew1",  "SH1"};
    std::string reset;
    for (const char* name : slotParameters)
        reset += std::to_string(static_cast<int32_t>(rig.v("MM2", name))) + " ";
    EXPECT_EQ(reset, "-1 0 0 0 0 0 0 ");
    EXPECT_EQ(rig.v("MM2", "Source"), 1) << "the module keeps its source";
    EXPECT_TRUE(rig.assigner->buildRemoveMenu().empty());

    rig.editor.viewMan->undo();
    std::string restored;
    for (const char* name : slotParameters)
        restored += std::to_string(static_cast<int32_t>(rig.v("MM2", name))) + " ";
    EXPECT_EQ(restored, std::to_string(static_cast<int32_t>(rig.cont())) + " 25 5 5 5 5 5 ");
}

TEST(ModAssigner, TheEditMenuOffersTheDisplayTextAndEverySourceWithItsOwnChecked) {
    AssignerRig rig;
    const AM_MenuTable& table = rig.editor.viewMan->getMenuTable();
    const auto shown = [&table] {
        std::vector<std::string> titles;
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            const std::string title = entry->text != nullptr ? entry->text : "?";
            titles.push_back((entry->flags & kMenuChecked) != 0 ? title + " *" : title);
        }
        return titles;
    };
    rig.assigner->buildEditMenu({20, 17}, true);
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"LFO", "-", "Display Text", "-", "none", "LFO1 *", "ADSR1", "LFO2"}));
    const AM_MenuEntry chosen = *table.getEntry(7);
    EXPECT_TRUE(
        rig.editor.viewMan->handleMenuCommand(rig.assigner, 0, AM_ViewControl::kEditMenuTag, 1, &chosen));
    EXPECT_STREQ(rig.assigner->getModSource(), "ADSR1");
    EXPECT_EQ(rig.assigner->getSourceIndex(), 2);
}

TEST(ModAssigner, TheSpotTakesTheWheelAndResetAndLetsOtherClicksReachTheKnob) {
    AssignerRig rig;
    rig.editor.set("MM1", "Source", 1);
    rig.editor.set("MM1", "Dest1", rig.cont());
    rig.editor.set("MM1", "Depth1", 10);
    rig.editor.tick();
    rig.assigner->announceDestinations();
    ASSERT_NE(rig.cut->getModulationSlot(), nullptr);
    // The spot sits at 90 % / 10 % of the knob: (143.2, 104.8), active within 10 pixels.
    AM_Point spot{143, 105};
    rig.editor.bridge.journal.clear();
    const int32_t entries = rig.editor.viewMan->getUndoHistory().getNumEntries();
    rig.editor.viewMan->handleMouseWheel(spot, 0, 3);
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 13);
    EXPECT_EQ(rig.lastUndoName(), "Change Mod Depth");
    for (int32_t i = 0; i < AM_ViewMan::kWheelGestureTicks; ++i)
        rig.editor.viewMan->timerTick();
    const std::string cont = std::to_string(static_cast<int32_t>(rig.cont()));
    for (const std::string& line : rig.editor.bridge.journal)
        EXPECT_NE(line.rfind("begin " + cont, 0), 0u) << "the knob's own parameter is not edited";
    EXPECT_EQ(rig.editor.viewMan->getUndoHistory().getNumEntries(), entries + 1) << "the depth's step alone";
    rig.editor.viewMan->handleMouseWheel(spot, AM_ViewInput::kShift, 100);
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 14);
    rig.editor.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 13) << "one undo step per wheel step";
    EXPECT_FLOAT_EQ(rig.v("Knobs", "Cont"), 50) << "the knob's own value stays";

    // A depth drag past the range stays within it and undoes as one step.
    rig.press(spot);
    rig.drag({143, 50});
    rig.drag({143, -200});
    rig.release({143, -200});
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 100);
    rig.editor.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 13);

    rig.editor.viewMan->handleDoubleClick(spot, 0);
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 0) << "reset to the depth's default";

    // Outside the active radius the knob turns.
    AM_Point outside{124, 124};
    rig.press(outside);
    rig.drag({124, 104});
    rig.release({124, 104});
    EXPECT_NE(rig.v("Knobs", "Cont"), 50);
    EXPECT_FLOAT_EQ(rig.v("MM1", "Depth1"), 0);
}

namespace {

// Records where the crosshairs go.
class CrosshairAssigner final : public AM_View_ModAssigner {
public:
    using AM_View_ModAssigner::AM_View_ModAssigner;
    void drawCrosshair(AM_Context*, float x, float y, bool small) override { drawn.push_back({x, y, small}); }
    struct Drawn {
        float x;
        float y;
        bool small;
    };
    std::vector<Drawn> drawn;
};

} // namespace

TEST(ModAssigner, TheHoverCrosshairFollowsMouseOverAlign) {
    AssignerRig rig;
    CrosshairAssigner assigner(rig.editor.viewMan.get(), {20, 30, 80, 16});
    assigner.setProperty("ModSource", 0, "LFO1");
    const struct {
        const char* align;
        float x;
    } cases[] = {{"left", 28}, {"center", 60}, {"right", 92}};
    for (const auto& c : cases) {
        assigner.setProperty("mouseOverAlign", 0, c.align);
        assigner.hoverEnter({}, {30, 35});
        assigner.drawn.clear();
        AM_AGG_Context context(120, 60);
        assigner.draw(&context);
        ASSERT_EQ(assigner.drawn.size(), 1u) << c.align;
        EXPECT_EQ(assigner.drawn[0].x, c.x) << c.align;
        EXPECT_EQ(assigner.drawn[0].y, 38) << c.align;
        EXPECT_TRUE(assigner.drawn[0].small);
        assigner.hoverLeave();
    }
}

TEST(ModAssigner, TextsKeepWholeCharactersWithinThirtyOneBytes) {
    AssignerRig rig;
    // 16 two-byte characters: the 31st byte would split the 16th, which is left out.
    std::string umlauts;
    for (int32_t i = 0; i < 16; ++i)
        umlauts += "\xC3\xA4";
    rig.assigner->setProperty("Display Text", 0, umlauts.c_str());
    EXPECT_EQ(std::string(rig.assigner->getDisplayText()), umlauts.substr(0, 30));
    rig.assigner->setProperty("ModSource", 0, umlauts.c_str());
    EXPECT_EQ(std::string(rig.assigner->getModSource()), umlauts.substr(0, 30));
    EXPECT_EQ(rig.assigner->getSourceIndex(), 0);
}
