// The MIDI-learn pane over an editor with a knob, a button of two parameters, layer selectors with and
// without "throughMidiLearn", a rack and the preset browser's overlay panes: clicks start, add to and
// cancel learning, a multi-XY pad offers each of its points' parameters, a double click unlearns, marked
// layer selectors take the press, the tint's holes follow clickThroughAlpha, the layers are rebuilt only
// when needed and the overlay panes come back as they were.
#include "AM_View/midi/AM_View_MidiLearnPane.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/Pixel32.h"
#include "AM_View/xy/AM_View_MultiXY.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"

namespace {

// Stand-ins of the layer selector and the rack, which come with their own issues.
class LearnTestLayerSelector final : public AM_ViewControl {
public:
    LearnTestLayerSelector(AM_ViewControlHost* host, const AM_Rect& bounds, bool through)
        : AM_ViewControl(host, bounds), through(through) {
        setup({});
    }
    const char* getTypeName() const override { return "LayerSelector"; }
    bool passesClicksThroughMidiLearn() const override { return through; }
    bool mouseDown(AM_Point, uint32_t) override {
        ++presses;
        return true;
    }
    bool through;
    int32_t presses = 0;
};

class LearnTestRack final : public AM_ViewControl {
public:
    LearnTestRack(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
        setup({});
        setContainer(true);
    }
    const char* getTypeName() const override { return "Rack"; }
    void mouseWheel(int32_t, float amount) override { wheel.push_back(amount); }
    std::vector<float> wheel;
};

// An editor of the product over 400 x 300: a knob on "Cont", a button on "On" and "Sync", two layer
// selectors (one marked), a rack with a knob inside, the overlay panes "PresetBrowserOVL" (shown) and
// "TagPane" (hidden), and the learn pane, hidden, over everything. "PadX1".."PadY4" are for a multi-XY pad
// that a test places itself.
struct LearnPaneRig {
    explicit LearnPaneRig(const ProcessDescription& identity) : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cutoff", ParamKind::Continuous, 0, 100, 0), 0x4);
        knobs->declare(ParamInfo("On", "Power", ParamKind::Integer, 0, 1, 0), 0x4);
        knobs->declare(ParamInfo("Sync", "Sync", ParamKind::Integer, 0, 1, 0), 0x4);
        knobs->declare(ParamInfo("Deep", "Depth", ParamKind::Continuous, 0, 1, 0), 0x4);
        for (const char* axis : {"X", "Y"})
            for (int32_t point = 1; point <= 4; ++point) {
                const std::string name = std::string("Pad") + axis + std::to_string(point);
                knobs->declare(ParamInfo(name.c_str(), name.c_str(), ParamKind::Continuous, 0, 1, 0), 0x4);
            }
        engine.engageWith({knobs});
        viewMan = std::make_unique<SeamViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->initialize({0, 0, 400, 300});
        viewMan->attachPreferences(identity);
        const std::string script =
            "CONTROL type='Knob' name='K' bounds='20 20 40 40' parent='editRootControl'\n"
            "PARAMETER control='K' port='Knob Value' module='Knobs' parameter='Cont'\n"
            "CONTROL type='Button On-Off' name='B' bounds='100 20 40 20' parent='editRootControl'\n"
            "PARAMETER control='B' port='Button Value' module='Knobs' parameter='On'\n"
            "PARAMETER control='B' port='Mirror Value' module='Knobs' parameter='Sync'\n"
            "CONTROL type='Pane' name='PresetBrowserOVL' bounds='300 200 50 50' parent='editRootControl'\n"
            "CONTROL type='Pane' name='TagPane' bounds='300 250 50 40' parent='editRootControl'\n"
            "CONTROL type='MidiLearnPane' name='MidiLearnPane' bounds='0 0 400 300' "
            "parent='editRootControl'\n";
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        AM_ViewControl* root = viewMan->getRootControl();
        marked = new LearnTestLayerSelector(viewMan.get(), {100, 100, 200, 80}, true);
        plain = new LearnTestLayerSelector(viewMan.get(), {20, 200, 60, 20}, false);
        rack = new LearnTestRack(viewMan.get(), {150, 200, 100, 90});
        pane = dynamic_cast<AM_View_MidiLearnPane*>(AM_GuiObject::findByName(root, "MidiLearnPane"));
        // In front of the learn pane in the tree, below it by z-order.
        pane->detach();
        root->addChildControl(marked, kAllLayers, false);
        root->addChildControl(plain, kAllLayers, false);
        root->addChildControl(rack, kAllLayers, false);
        rackKnob = viewMan->createControl("Knob", nullptr);
        rackKnob->moveTo({160, 210}, false);
        rack->addChildControl(rackKnob, kAllLayers, false);
        rackKnob->connectParameterPort(0, engine.findParameter("Knobs", "Deep"));
        root->addChildControl(pane, kAllLayers, false);
        root->setEditMode(false, false);
        root->setVisible(true, kAllLayers, false);
        pane->setColour(&tint, 0);
        // The pane showed as the script was read (hiding the overlay panes) and hides again (bringing
        // them back): the tag pane is hidden after that.
        pane->setVisible(false, kAllLayers, false);
        control("TagPane")->setVisible(false, kAllLayers, false);
        bridge.midiCommands.clear();
    }
    ~LearnPaneRig() { viewMan.reset(); }
    AM_ViewControl* control(const char* name) {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    int32_t id(const char* name) { return engine.findParameter("Knobs", name)->ParamID; }
    void click(AM_Point p) {
        viewMan->handleMouseDown(p, 0);
        viewMan->handleMouseUp(p);
    }
    std::string command(const char* name, int32_t mode) { return MidiLearnBridge::text(id(name), mode); }

    // Outlives the editor, whose pane paints with it.
    AM_Colour tint{nullptr, "LearnTint", 0x204080FFu};
    InterComEngine engine;
    MidiLearnBridge bridge;
    std::unique_ptr<SeamViewMan> viewMan;
    AM_View_MidiLearnPane* pane = nullptr;
    LearnTestLayerSelector* marked = nullptr;
    LearnTestLayerSelector* plain = nullptr;
    LearnTestRack* rack = nullptr;
    AM_ViewControl* rackKnob = nullptr;
};

uint8_t learnPaneAlphaAt(const AM_AGG_Context& context, int32_t x, int32_t y) {
    return context.getPixel32()[y * context.getStride() + x].alpha;
}

} // namespace

TEST(MidiLearnPane, ClicksStartLearningAddTheButtonsParametersAndCancelElsewhere) {
    PreferencesSupport support;
    LearnPaneRig rig(support.identity);
    ASSERT_NE(rig.pane, nullptr);
    rig.pane->setVisible(true, kAllLayers, false);
    EXPECT_EQ(rig.bridge.midiCommands, std::vector<std::string>{"(-1, 1)"}) << "showing cancels a learn";

    const struct {
        AM_Point point;
        std::vector<std::string> commands;
    } cases[] = {
        {{40, 40}, {rig.command("Cont", 1)}},                        // the knob
        {{120, 30}, {rig.command("On", 1), rig.command("Sync", 3)}}, // the button: both, together
        {{380, 10}, {"(-1, 1)"}},                                    // empty space
        {{50, 210}, {"(-1, 1)"}},                                    // a layer selector without the flag
        {{180, 230}, {rig.command("Deep", 1)}},                      // the knob in the rack
    };
    for (const auto& c : cases) {
        rig.bridge.midiCommands.clear();
        rig.click(c.point);
        EXPECT_EQ(rig.bridge.midiCommands, c.commands) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(rig.plain->presses, 0);
    rig.bridge.midiCommands.clear();
    rig.click({200, 140});
    EXPECT_EQ(rig.marked->presses, 1) << "the marked layer selector takes the press through the pane";
    EXPECT_TRUE(rig.bridge.midiCommands.empty());
}

// The pad's points are learned one parameter at a time: its learn menu lists the X and Y of all four points,
// and each item learns its own.
TEST(MidiLearnPane, AClickOnAMultiXYPadOffersEveryPointsParametersForLearning) {
    PreferencesSupport support;
    LearnPaneRig rig(support.identity);
    AM_Rect bounds{20, 60, 60, 60};
    AM_ViewControl* pad = rig.viewMan->createControl("MultiXY", &bounds);
    ASSERT_NE(pad, nullptr);
    for (int32_t point = 0; point < AM_View_MultiXY::kPointCount; ++point) {
        const std::string n = std::to_string(point + 1);
        pad->connectParameterPort(AM_View_MultiXY::xPort(point),
                                  rig.engine.findParameter("Knobs", ("PadX" + n).c_str()));
        pad->connectParameterPort(AM_View_MultiXY::yPort(point),
                                  rig.engine.findParameter("Knobs", ("PadY" + n).c_str()));
    }
    // Below the learn pane, as the skin places its controls.
    rig.pane->detach();
    rig.viewMan->getRootControl()->addChildControl(pad, kAllLayers, false);
    rig.viewMan->getRootControl()->addChildControl(rig.pane, kAllLayers, false);
    pad->setEditMode(false, false);
    rig.pane->setVisible(true, kAllLayers, false);

    const std::vector<std::string> names = {"PadX1", "PadY1", "PadX2", "PadY2",
                                            "PadX3", "PadY3", "PadX4", "PadY4"};
    for (const std::string& name : names) {
        rig.bridge.midiCommands.clear();
        rig.click({50, 90});
        const AM_MenuTable& table = rig.viewMan->getMenuTable();
        std::vector<std::string> learnItems;
        const AM_MenuEntry* chosen = nullptr;
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            if (entry->text == nullptr || (entry->flags & kMenuSubMenu) != 0) continue;
            if ((entry->value & 0xFFFF) != AM_ViewControl::kCommandMidiLearn) continue;
            learnItems.push_back(entry->text);
            if (name == entry->text) chosen = entry;
        }
        EXPECT_EQ(learnItems, names) << "in port order";
        ASSERT_NE(chosen, nullptr) << name;
        const AM_MenuEntry item = *chosen;
        rig.viewMan->handleMenuCommand(pad, 0, 0, 1, &item);
        EXPECT_EQ(rig.bridge.midiCommands, std::vector<std::string>{rig.command(name.c_str(), 1)}) << name;
    }
}

TEST(MidiLearnPane, ADoubleClickOnAButtonOfTwoParametersUnlearnsBoth) {
    LogCapture log;
    PreferencesSupport support;
    LearnPaneRig rig(support.identity);
    rig.pane->setVisible(true, kAllLayers, false);
    rig.bridge.midiCommands.clear();
    AM_Point p{120, 30};
    rig.viewMan->handleDoubleClick(p, 0);
    const std::vector<std::string> expected = {rig.command("On", 0), rig.command("Sync", 0), "(-1, 1)"};
    ASSERT_GE(rig.bridge.midiCommands.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rig.bridge.midiCommands.end() - 3));
    EXPECT_TRUE(log.contains("will unlearn all midi assigns of connected controls"));
}

TEST(MidiLearnPane, TheTintsHolesFollowClickThroughAlphaAndTheLayersAreBuiltOnce) {
    PreferencesSupport support;
    LearnPaneRig rig(support.identity);
    rig.pane->setVisible(true, kAllLayers, false);
    ASSERT_NE(std::find(rig.pane->getCollectedControls().begin(), rig.pane->getCollectedControls().end(),
                        static_cast<AM_ViewControl*>(rig.marked)),
              rig.pane->getCollectedControls().end());
    const struct {
        const char* alpha;
        uint8_t hole;
    } cases[] = {{"1", 0xFF}, {"0", 0}, {"0.5", 127}};
    for (const auto& c : cases) {
        rig.pane->setProperty("clickThroughAlpha", 0, c.alpha);
        AM_AGG_Context context(400, 300);
        AM_AGG_Context again(400, 300);
        const int32_t builds = rig.pane->getLayerBuilds();
        rig.pane->draw(&context);
        rig.pane->draw(&again);
        EXPECT_EQ(rig.pane->getLayerBuilds(), builds + 1) << "a second paint reuses the layers";
        EXPECT_NEAR(learnPaneAlphaAt(context, 200, 140), c.hole, 2) << "the hole's middle at " << c.alpha;
        EXPECT_NEAR(learnPaneAlphaAt(context, 60, 150), 0xFF, 2) << "tint away from the hole at " << c.alpha;
    }
}

TEST(MidiLearnPane, HidingBringsBackExactlyTheOverlayPanesItHid) {
    PreferencesSupport support;
    LearnPaneRig rig(support.identity);
    AM_ViewControl* browser = rig.control("PresetBrowserOVL");
    AM_ViewControl* tags = rig.control("TagPane");
    ASSERT_TRUE(browser->isVisible(false));
    ASSERT_FALSE(tags->isVisible(false));
    rig.pane->setVisible(true, kAllLayers, false);
    EXPECT_FALSE(browser->isVisible(false));
    EXPECT_FALSE(tags->isVisible(false));
    rig.pane->setVisible(false, kAllLayers, false);
    EXPECT_TRUE(browser->isVisible(false));
    EXPECT_FALSE(tags->isVisible(false)) << "a pane hidden before stays hidden";
}

TEST(MidiLearnPane, TheWheelScrollsTheRackUnderThePanesMiddleAndADestroyedControlIsForgotten) {
    PreferencesSupport support;
    LearnPaneRig rig(support.identity);
    rig.pane->setVisible(true, kAllLayers, false);
    rig.pane->moveTo({150, 200}, false);
    rig.pane->setSize(100, 90);
    rig.pane->mouseWheel(0, -1);
    EXPECT_EQ(rig.rack->wheel, std::vector<float>{-1}) << "the centre lies on the knob inside the rack";
    const std::size_t before = rig.pane->getCollectedControls().size();
    rig.plain->detach();
    delete rig.plain;
    EXPECT_EQ(rig.pane->getCollectedControls().size(), before - 1);
}
