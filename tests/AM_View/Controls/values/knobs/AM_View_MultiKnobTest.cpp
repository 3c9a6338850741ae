// The multi-knob over a real engine, driven through the view manager's pointer entry points: its three
// zones and their popups, fine and coarse drags by the sensitivity of the main range, values on multiples of
// 0.01, Ctrl resets, the wheel, MIDI learn of a zone's parameter, and its setup lines.
#include "AM_View/Controls/values/knobs/AM_View_MultiKnob.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/knobs/AM_KnobSensitivity.h"
#include "AM_View/Controls/values/knobs/AM_View_Rec_Knob.h"
#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"

namespace {

// The knob at 20, 20, 48 x 48: the bottom strip below y 56, the side quarters left of x 32 and right of 56.
const AM_Point kMultiKnobCentre{44, 40};
const AM_Point kMultiKnobLeft{24, 40};
const AM_Point kMultiKnobRight{64, 40};
const AM_Point kMultiKnobBottomLeft{24, 64};

AM_View_MultiKnob* multiKnobOf(FamilyRig& rig) {
    return dynamic_cast<AM_View_MultiKnob*>(rig.control);
}

void multiKnobStroke(FamilyRig& rig, AM_Point from, float up, uint32_t modifiers = 0) {
    rig.press(from, modifiers);
    rig.drag({from.x, from.y - up});
    rig.release({from.x, from.y - up});
}

} // namespace

TEST(MultiKnob, TheSensitivityFollowsTheMainRangeAndTheRecordKnobsFlag) {
    const struct {
        float range;
        float multi;
        float recordWithoutFlag;
    } table[] = {{200, 4, 4}, {150, 2, 2}, {100, 1, 1}, {50, 0.4f, 1}, {10, 0.2f, 1}, {5, 0.04f, 1}};
    for (const auto& row : table) {
        EXPECT_FLOAT_EQ(AM_KnobSensitivity::forRange(row.range), row.multi) << row.range;
        EXPECT_FLOAT_EQ(AM_KnobSensitivity::forRange(row.range, false), row.recordWithoutFlag) << row.range;
    }

    // Connected: the multi-knob by its port 0, the record knob by its port 0 and the parameter's flag 0x1.
    const struct {
        const char* parameter;
        float multi;
    } connected[] = {{"Wide", 4}, {"Mid", 2}, {"Hundred", 1}, {"Unit", 0.04f}};
    for (const auto& c : connected) {
        FamilyRig rig("MultiKnob");
        ASSERT_NE(multiKnobOf(rig), nullptr);
        rig.connect(0, c.parameter);
        EXPECT_FLOAT_EQ(multiKnobOf(rig)->getSensitivity(), c.multi) << c.parameter;
    }
    for (const auto& [flags, expected] : {std::pair{0u, 1.0f}, std::pair{0x1u, 0.04f}}) {
        FamilyRig rig("Rec_Knob", "20 20 28 28", flags);
        rig.connect(0, "Unit");
        EXPECT_FLOAT_EQ(dynamic_cast<AM_View_Rec_Knob*>(rig.control)->getSensitivity(), expected) << flags;
    }
}

TEST(MultiKnob, ZonesDragTheirValueFineOrCoarseClampedAndCtrlResets) {
    const struct {
        AM_Point from;
        int32_t port;
        const char* parameter;
        uint32_t modifiers;
        float up;
        float expected;
    } cases[] = {
        {kMultiKnobCentre, 0, "Hundred", AM_ViewInput::kShift, 50, 50.5f}, // fine: 0.01 per pixel
        {kMultiKnobCentre, 0, "Wide", 0, 50, 100},                         // 50 x 0.5 x 4
        {kMultiKnobCentre, 0, "Wide", 0, -80, -100},                       // clamped to the range
        {kMultiKnobLeft, 2, "Wide", 0, -30, -15},                          // Aux1 by the main sensitivity 1
        {kMultiKnobRight, 4, "Wide", 0, 10, 5},                            // Aux2
    };
    for (const auto& c : cases) {
        FamilyRig rig("MultiKnob");
        rig.connect(0, c.port == 0 ? c.parameter : "Hundred");
        if (c.port != 0) rig.connect(c.port, c.parameter);
        multiKnobStroke(rig, c.from, c.up, c.modifiers);
        EXPECT_FLOAT_EQ(rig.value(c.parameter), c.expected) << c.parameter << " port " << c.port;
        EXPECT_FALSE(multiKnobOf(rig)->isDragging());
    }

    // Ctrl puts the zone under the pointer back to its default, the others stay.
    FamilyRig rig("MultiKnob");
    rig.connect(0, "Wide");
    rig.connect(4, "Hundred");
    rig.set("Wide", 30);
    rig.set("Hundred", 80);
    rig.press(kMultiKnobRight, AM_ViewInput::kControl);
    rig.release(kMultiKnobRight);
    EXPECT_FLOAT_EQ(rig.value("Hundred"), 50);
    EXPECT_FLOAT_EQ(rig.value("Wide"), 30);
}

TEST(MultiKnob, ValuesLandOnHundredthsAndTheWheelMovesTheDragOrTheMainValue) {
    FamilyRig rig("MultiKnob");
    rig.connect(0, "Unit"); // sensitivity 0.04: 0.02 per pixel
    rig.press(kMultiKnobCentre);
    rig.drag({kMultiKnobCentre.x, kMultiKnobCentre.y - 1});
    EXPECT_FLOAT_EQ(rig.value("Unit"), 0.52f);
    // Each notch during a drag moves the reference by 0.2 pixels: 0.524 stays 0.52, 0.528 becomes 0.53.
    multiKnobOf(rig)->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(rig.value("Unit"), 0.52f);
    multiKnobOf(rig)->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(rig.value("Unit"), 0.53f);
    rig.release({kMultiKnobCentre.x, kMultiKnobCentre.y - 1});

    // Without a drag a notch is a drag of 2 pixels on the main value, whatever zone is under the pointer.
    FamilyRig wheeled("MultiKnob");
    wheeled.connect(0, "Wide");
    wheeled.connect(2, "Hundred");
    wheeled.wheel(kMultiKnobLeft, 3);
    EXPECT_FLOAT_EQ(wheeled.value("Wide"), 12); // 3 x 2 x 0.5 x 4
    EXPECT_FLOAT_EQ(wheeled.value("Hundred"), 50);
    // The double click resets the main value.
    multiKnobOf(wheeled)->doubleClick(kMultiKnobRight, 0);
    EXPECT_FLOAT_EQ(wheeled.value("Wide"), 0);
}

TEST(MultiKnob, ClicksOnZonesWithListsOpenTheirPopupsAndTheOthersOfferLearning) {
    FamilyRig rig("MultiKnob");
    rig.connect(0, "Hundred");
    rig.connect(2, "Wide");
    rig.connect(3, "Side");
    rig.set("Side", 1);

    // The bottom-left corner is a context click on Aux1's zone, whose list is Menu1.
    rig.press(kMultiKnobBottomLeft);
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"Lo", "Mid", "Hi", "-", "MidiLearn"}));
    EXPECT_TRUE(rig.choose("Hi"));
    EXPECT_FLOAT_EQ(rig.value("Side"), 2);
    EXPECT_STREQ(multiKnobOf(rig)->getCurrentName(2), "Hi");
    EXPECT_FLOAT_EQ(rig.value("Wide"), 0) << "the popup moved no value";

    // A context click on the main zone, which has no list: learn and unlearn of the zone's parameter, with
    // the control base's commands.
    rig.viewMan->endMenu();
    rig.press(kMultiKnobCentre, AM_ViewInput::kSecondary);
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"MidiLearn", "MidiUnLearn"}));
    EXPECT_EQ(rig.viewMan->getMenuTable().getEntry(1)->value & 0xFFFF, AM_ViewControl::kCommandMidiLearn);
    EXPECT_TRUE(rig.choose("MidiLearn"));
    EXPECT_TRUE(rig.viewMan->isMidiLearnTarget(rig.id("Hundred")));
    EXPECT_FALSE(rig.viewMan->isMidiLearnTarget(rig.id("Wide")));

    // A zone without list and without parameter offers no learning of its own.
    rig.viewMan->endMenu();
    rig.press(kMultiKnobRight, AM_ViewInput::kSecondary);
    const std::vector<std::string> titles = rig.menuTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "MidiLearn"), 0);
}

TEST(MultiKnob, TheMainListSwitchesTheKnobOffAtNone) {
    FamilyRig rig("MultiKnob");
    rig.connect(0, "Wide");
    rig.connect(1, "Menu");
    rig.set("Menu", 0);
    EXPECT_FALSE(multiKnobOf(rig)->isActive());
    // An inactive knob shows the list instead of dragging.
    rig.press(kMultiKnobCentre);
    EXPECT_EQ(rig.menuTitles().front(), "none");
    EXPECT_TRUE(rig.choose("Square"));
    EXPECT_TRUE(multiKnobOf(rig)->isActive());
    multiKnobStroke(rig, kMultiKnobCentre, 5);
    EXPECT_FLOAT_EQ(rig.value("Wide"), 10);
}

TEST(MultiKnob, EditMenuTogglesTouchSelectAndTheTextPropertiesAreWrittenEveryTime) {
    FamilyRig rig("MultiKnob");
    rig.control->setProperty("TextSize", 0, "12");
    EXPECT_FLOAT_EQ(multiKnobOf(rig)->getTextSize(), 12);
    rig.control->buildEditMenu({30, 30}, true);
    EXPECT_TRUE(rig.choose("touchSelect", AM_ViewControl::kEditMenuTag));
    EXPECT_FALSE(multiKnobOf(rig)->getTouchSelect());
    const std::string text = rig.write();
    for (const char* line : {"PROPERTY control='Ctl' name='touchSelect' id='0' value='NO'",
                             "PROPERTY control='Ctl' name='TextAlignment' id='0' value='1'",
                             "PROPERTY control='Ctl' name='TextVAlignment' id='0' value='1'",
                             "PROPERTY control='Ctl' name='TextSize' id='0' value='12.00'",
                             "PROPERTY control='Ctl' name='TextVOffset' id='0' value='-2.00'"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}
