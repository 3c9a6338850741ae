// Rotary switches: drag distances to steps in both step modes, wheel notches, the default, the entry popup
// with hidden entries and long lists, the frame drawn and the setup lines a switch writes back.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/values/AM_View_KnobInt.h"
#include "AM_View/base/AM_MenuTable.h"
#include "support/ControlRig.h"
#include "support/WrittenText.h"

namespace {

// The host keeps what a switch asks of it: the name of each undo record, the held flag that the
// switch can set and read back, and the entries of the latest popup. A new popup replaces the
// former entries, and nothing is put on screen.
class SwitchHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    void beginParameterUndo(AM_ViewControl*, const char* name, ParamInfo*) override {
        undo.emplace_back(name);
    }
    bool isUndoHeld() const override { return held; }
    void setUndoHeld(bool on) override { held = on; }
    void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu& entries) override {
        menu = entries;
    }

    std::vector<std::string> undo;
    bool held = false;
    AM_ControlMenu menu;
};

struct SwitchRig {
    SwitchRig() : bridge(engine) {
        // "Mode" has eleven entries for the values 0 to 10, with the one at index 4 marked as
        // hidden by its leading '#'. "Long" spans 46 values and is declared without entry names.
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declareList(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 10, 3),
                            {"a", "b", "c", "d", "#hidden", "f", "g", "h", "i", "j", "k"}, 0x4);
        module->declare(ParamInfo("Long", "Long", ParamKind::Integer, 0, 45, 0), 0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    ~SwitchRig() { delete host.root; }

    // The start value is set before the port is connected, so the switch meets a parameter that
    // already holds it. The bounds put the centre at (114, 114), where the tests press.
    AM_View_KnobInt* addSwitch(const char* name, float start) {
        const AM_Rect bounds{100, 100, 28, 28};
        auto* control = static_cast<AM_View_KnobInt*>(AM_View_KnobInt::create(&host, &bounds));
        root->addChildControl(control, 0xFFFFFFFFu, false);
        control->setEditMode(false, false);
        const float v = start;
        bridge.view_setParameter(engine.findParameter("Knobs", name)->ParamID, &v);
        control->connectParameterPort(0, engine.findParameter("Knobs", name));
        return control;
    }
    float value(const char* name) {
        return engine.getParameterValue(engine.findParameter("Knobs", name)->ParamID, false);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    SwitchHost host;
    TestControl* root = nullptr;
};

} // namespace

TEST(ViewRotarySwitch, DragDistancesGiveSteps) {
    struct Case {
        const char* what;
        // A null setting leaves the property at its initial value, so those rows test the
        // behaviour of a switch that has not been set up.
        const char* constSteps;
        const char* stepSize;
        float up;
        float expected;
    };
    // All drags start from step 3. At 40 pixels a step, 80 pixels are two steps and give 5, 19
    // pixels are 0.475 of a step and round to none, and 20 pixels are exactly half and round up to
    // 4. With constSteps "0" the ten steps share 40 pixels, so 12 pixels are 12 / 4 = 3 steps and
    // give 6.
    const Case cases[] = {
        {"40 pixels per step: 80 up", nullptr, nullptr, 80, 5},
        {"40 pixels per step: 19 up stays", nullptr, nullptr, 19, 3},
        {"40 pixels per step: half a step rounds up", nullptr, nullptr, 20, 4},
        {"40 pixels per step: 40 down", nullptr, nullptr, -40, 2},
        {"limited at the top", nullptr, nullptr, 4000, 10},
        {"whole range over 40 pixels: 4 pixels a step", "0", "40", 12, 6},
        {"a step size of 0 counts as one pixel", nullptr, "0", 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchRig rig;
        AM_View_KnobInt* control = rig.addSwitch("Mode", 3);
        if (c.constSteps != nullptr) control->setProperty("constSteps", 0, c.constSteps);
        if (c.stepSize != nullptr) control->setProperty("stepSize", 0, c.stepSize);
        control->handleMouseDown({114, 114}, 0);
        // The y coordinate grows downwards, so a drag up is subtracted from the starting point and
        // a negative distance in the table moves down.
        control->handleMouseDrag(0, {114, 114 - c.up});
        control->handleMouseUp({114, 114 - c.up});
        EXPECT_EQ(rig.value("Mode"), c.expected);
        EXPECT_EQ(control->getStep(), c.expected);
    }
}

TEST(ViewRotarySwitch, WheelNotchesStepOnceAndTheDefaultComesBack) {
    SwitchRig rig;
    AM_View_KnobInt* control = rig.addSwitch("Mode", 9);
    // The begin and end calls make the notches one gesture: 9 goes to 10 on the first notch, the
    // other two are stopped by the limit, and a single undo record covers them all.
    control->beginWheel();
    for (float notch : {1.0f, 1.0f, 1.0f})
        control->mouseWheel(0, notch);
    control->endWheel();
    EXPECT_EQ(rig.value("Mode"), 10) << "limited at the end";
    EXPECT_EQ(rig.host.undo.size(), 1u);
    // A notch outside a begun gesture still steps.
    control->mouseWheel(0, -1);
    EXPECT_EQ(rig.value("Mode"), 9);
    control->handleDoubleClick({114, 114}, 0);
    EXPECT_EQ(rig.value("Mode"), 3);
    // The value is moved off the default first. After the double click it was already 3, so
    // without this the Control-click could do nothing and still pass.
    rig.bridge.view_setParameter(rig.engine.findParameter("Knobs", "Mode")->ParamID,
                                 std::array<float, 1>{7}.data());
    EXPECT_FALSE(control->handleMouseDown({114, 114}, 4)) << "Control-click: no drag";
    EXPECT_EQ(rig.value("Mode"), 3);
}

TEST(ViewRotarySwitch, ThePopupOffersTheEntriesButHiddenOnesAndNoneOfLongLists) {
    SwitchRig rig;
    AM_View_KnobInt* control = rig.addSwitch("Mode", 5);
    control->handleMouseDown({114, 114}, 2);
    std::vector<std::string> titles;
    for (const AM_ControlMenuEntry& e : rig.host.menu)
        if (e.kind == AM_ControlMenuEntry::Kind::Item && (e.command & 0xFFFF) == 23)
            titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c", "d", "f", "g", "h", "i", "j", "k"}));
    // Positions in the menu and entry numbers part after the hidden entry. The item at position 4
    // is "f" with number 5, which is the current value and so is checked; the item at position 7
    // is "i", and choosing it sets 8.
    const AM_ControlMenuEntry& checked = rig.host.menu[4];
    EXPECT_EQ(checked.title, "f");
    EXPECT_EQ(checked.flags, kMenuItemCheckable | kMenuItemChecked);
    EXPECT_EQ(checked.command >> 16, 5) << "hidden entries keep their numbers";
    AM_MenuEntry chosen;
    chosen.value = rig.host.menu[7].command;
    EXPECT_TRUE(control->performMenuCommand(0, 0, 0, &chosen));
    EXPECT_EQ(rig.value("Mode"), 8);

    AM_View_KnobInt* longList = rig.addSwitch("Long", 0);
    // The recorded menu still holds the entries of the first switch. Left in place, they would
    // fail the check below even if the second switch offered none.
    rig.host.menu.clear();
    longList->handleMouseDown({114, 114}, 2);
    for (const AM_ControlMenuEntry& e : rig.host.menu)
        EXPECT_NE(e.command & 0xFFFF, 23);
}

TEST(ViewRotarySwitch, TheFrameRunsBetweenTheFirstAndLastAngleValues) {
    SwitchRig rig;
    AM_View_KnobInt* control = rig.addSwitch("Mode", 0);
    // The two properties are percentages of the frame range: the lowest value 0 is drawn at 20 /
    // 100 = 0.2 and the highest value 10 at 80 / 100 = 0.8.
    control->setProperty("angleValue1", 0, "20");
    control->setProperty("angleValueN", 0, "80");
    EXPECT_FLOAT_EQ(control->getFrameValue(), 0.2f);
    rig.bridge.view_setParameter(rig.engine.findParameter("Knobs", "Mode")->ParamID,
                                 std::array<float, 1>{10}.data());
    EXPECT_FLOAT_EQ(control->getFrameValue(), 0.8f);
}

TEST(ViewRotarySwitch, SetupLinesReadBackWithoutLoss) {
    SwitchRig rig;
    const auto written = [](AM_ViewControl* control) { return linesOf(*control); };
    AM_View_KnobInt* a = rig.addSwitch("Mode", 0);
    EXPECT_NE(written(a).find("name='stepSize' id='0' value='40'"), std::string::npos);
    a->setProperty("constSteps", 0, "0");
    a->setProperty("stepSize", 0, "12");
    a->setProperty("angleValue1", 0, "12.5");
    a->setProperty("pointerBlend", 0, "3");
    AM_View_KnobInt* b = rig.addSwitch("Mode", 0);
    const std::string first = written(a);
    // The list includes angleValueN, which was never set on the first switch, so its initial value
    // has to be written as well. Each value is cut out between the quotes; the 7 skips the
    // characters of value=' to reach its first character.
    for (const char* name : {"constSteps", "stepSize", "angleValue1", "angleValueN", "pointerBlend"}) {
        const std::size_t at = first.find(std::string("name='") + name + "'");
        ASSERT_NE(at, std::string::npos) << name;
        const std::size_t start = first.find("value='", at) + 7;
        b->setProperty(name, 0, first.substr(start, first.find('\'', start) - start).c_str());
    }
    std::string second = written(b);
    // The two switches have different names, which appear in their lines, so the copy's name is
    // replaced before the texts are compared. The search restarts from the beginning each time and
    // ends only because the new name does not contain the old one.
    for (std::size_t at = second.find(b->getName()); at != std::string::npos; at = second.find(b->getName()))
        second.replace(at, std::strlen(b->getName()), a->getName());
    EXPECT_EQ(second, first);
}
