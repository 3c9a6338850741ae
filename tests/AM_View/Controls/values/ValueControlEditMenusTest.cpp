// The value controls' edit menus: the knob's items in order, the items that take the knob's value, a
// formatter chosen from "Value To String" (kept by the setup lines), the slider's and the meter's switches
// read back from their lines; the slider's "Attach Pane" over the layered panes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/Controls/values/AM_View_Meter.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/base/AM_MenuTable.h"
#include "support/ControlFamiliesRig.h"

namespace {

// The knob at 20, 20 on "Hundred", in edit mode.
struct KnobEditRig : FamilyRig {
    // The value 25 is what the quantise and modulo items pick up later. Edit mode is switched on
    // last, after the port has its parameter and value.
    KnobEditRig() : FamilyRig("Knob", "20 20 48 48") {
        connect(0, "Hundred");
        set("Hundred", 25);
        control->setEditMode(true, false);
    }
    AM_View_Knob& knob() { return *dynamic_cast<AM_View_Knob*>(control); }
    // Opens the menu at a point inside the knob, which spans 20 to 68, and returns its titles.
    // Call it before choosing an item, since the choice is made from the open menu.
    std::vector<std::string> openEditMenu() {
        control->buildEditMenu({30, 30}, true);
        return menuTitles();
    }
};

} // namespace

TEST(ValueControlEditMenus, TheKnobsItemsFollowTheBaseMenuInOrder) {
    KnobEditRig rig;
    const std::vector<std::string> titles = rig.openEditMenu();
    // The base menu's items come first and their number is not assumed. The knob's own part is
    // found by its first title.
    const auto first = std::find(titles.begin(), titles.end(), "touchSelect");
    ASSERT_NE(first, titles.end());
    // Nine titles are compared, ending with "Value To String"; the formatters listed after it are
    // left out.
    const std::vector<std::string> own(first, first + 9);
    EXPECT_EQ(own, (std::vector<std::string>{"touchSelect", "Value To CustomScale", "Value To CustomSnap",
                                             "Value To Quantise", "Value To Modulo", "Value To PointerRadius",
                                             "Value To PointerSize", "-", "Value To String"}));
}

TEST(ValueControlEditMenus, QuantiseAndModuloTakeTheKnobsValue) {
    const struct {
        const char* item;
        bool modulo;
    } cases[] = {{"Value To Quantise", false}, {"Value To Modulo", true}};
    // Each case gets a new knob, so the step or modulo flag left by one item cannot make the other
    // pass.
    for (const auto& c : cases) {
        KnobEditRig rig;
        rig.openEditMenu();
        ASSERT_TRUE(rig.choose(c.item, AM_ViewControl::kEditMenuTag));
        // Both items store the knob's value 25 as the step. Only the modulo flag tells them apart.
        EXPECT_FLOAT_EQ(rig.knob().getQuantizeStep(), 25) << c.item;
        EXPECT_EQ(rig.knob().isModulo(), c.modulo) << c.item;
    }
}

TEST(ValueControlEditMenus, AFormatterChosenFromValueToStringIsShownWrittenAndReadBack) {
    KnobEditRig rig;
    const std::vector<std::string> titles = rig.openEditMenu();
    const auto submenu = std::find(titles.begin(), titles.end(), "Value To String");
    ASSERT_NE(submenu, titles.end());
    // The submenu's entries follow its title in the same flat list, so 3 means the title and two
    // formatters. That leaves at least one besides "generic".
    ASSERT_GE(titles.end() - submenu, 3) << "at least two formatters";
    // The first formatter after "generic".
    std::string chosen;
    // The loop ends as soon as a name has been taken, because its condition also requires chosen
    // to be empty.
    for (auto it = submenu + 1; it != titles.end() && chosen.empty(); ++it)
        if (*it != "generic") chosen = *it;
    ASSERT_FALSE(chosen.empty());
    ASSERT_TRUE(rig.choose(chosen, AM_ViewControl::kEditMenuTag));
    ASSERT_NE(rig.control->getPortRecord(0)->valueToString, nullptr);
    EXPECT_EQ(rig.control->getPortRecord(0)->valueToString->getName(), chosen);
    // The name is what findByName looks for after the lines have been read into the second rig.
    rig.control->setName("K");
    const std::string written = rig.write();
    EXPECT_NE(written.find("valuestring='" + chosen + "'"), std::string::npos) << written;

    // The second rig starts with a label, so a knob found in it can only come from the lines that
    // were read.
    FamilyRig fresh("Label", "300 10 40 10");
    // Reading starts at the knob's own CONTROL line and skips whatever was written before it. If
    // that line were absent, substr would throw and the test would fail.
    fresh.read(written.substr(written.find("CONTROL type='Knob'")));
    auto* knob =
        dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(fresh.viewMan->getRootControl(), "K"));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knob->getPortRecord(0)->valueToString, nullptr);
    EXPECT_EQ(knob->getPortRecord(0)->valueToString->getName(), chosen);
}

TEST(ValueControlEditMenus, TheSlidersAndTheMetersSwitchesToggleAndReadBack) {
    FamilyRig slider("Slider", "20 20 24 103");
    slider.control->setEditMode(true, false);
    slider.control->buildEditMenu({30, 30}, true);
    ASSERT_TRUE(slider.choose("vertical", AM_ViewControl::kEditMenuTag));
    // The menu is built again before each choice.
    slider.control->buildEditMenu({30, 30}, true);
    ASSERT_TRUE(slider.choose("upsideDown", AM_ViewControl::kEditMenuTag));
    slider.control->setName("S");
    std::string written = slider.write();
    FamilyRig freshSlider("Label", "300 10 40 10");
    freshSlider.read(written.substr(written.find("CONTROL type='Slider'")));
    auto* s =
        dynamic_cast<AM_View_Slider*>(AM_GuiObject::findByName(freshSlider.viewMan->getRootControl(), "S"));
    ASSERT_NE(s, nullptr);
    // One choice flips the switch from where it stood: this slider starts out vertical and ends up
    // not vertical, while the meter further down goes the other way.
    EXPECT_FALSE(s->isVertical());
    EXPECT_TRUE(s->isUpsideDown());

    FamilyRig meter("Meter", "20 20 103 16");
    meter.control->setEditMode(true, false);
    // All four switches are flipped on one meter and written together, so the lines read back must
    // carry them side by side.
    for (const char* item : {"vertical", "ModuleUpdate", "Dimming", "RunningLight"}) {
        meter.control->buildEditMenu({30, 30}, true);
        ASSERT_TRUE(meter.choose(item, AM_ViewControl::kEditMenuTag)) << item;
    }
    meter.control->setName("M");
    written = meter.write();
    FamilyRig freshMeter("Label", "300 10 40 10");
    freshMeter.read(written.substr(written.find("CONTROL type='Meter'")));
    auto* m =
        dynamic_cast<AM_View_Meter*>(AM_GuiObject::findByName(freshMeter.viewMan->getRootControl(), "M"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVertical());
    EXPECT_TRUE(m->isModuleUpdate());
    EXPECT_TRUE(m->isDimming());
    EXPECT_TRUE(m->isRunningLight());
}

TEST(ValueControlEditMenus, TheSlidersAttachPaneListsTheLayeredPanesAndChoosingOneAttachesOrDetachesIt) {
    FamilyRig rig("Slider", "20 20 24 103");
    // Two layer lines make "Layered" a pane that can be attached. "Flat" has none and must stay
    // out of the submenu.
    rig.read("CONTROL type='Pane' name='Layered' bounds='100 100 100 100' parent='editRootControl'\n"
             "PROPERTY control='Layered' name='layer' id='0' value='One'\n"
             "PROPERTY control='Layered' name='layer' id='1' value='Two'\n"
             "CONTROL type='Pane' name='Flat' bounds='100 220 100 100' parent='editRootControl'\n");
    auto* slider = dynamic_cast<AM_View_Slider*>(rig.control);
    slider->setEditMode(true, false);
    // The order of the passes matters, as the second starts from what the first left: choosing the
    // pane attaches it, and choosing it again detaches it.
    for (const bool attached : {false, true}) {
        slider->buildEditMenu({30, 30}, true);
        const std::vector<std::string> titles = rig.menuTitles();
        const auto menu = std::find(titles.begin(), titles.end(), "Attach Pane");
        ASSERT_NE(menu, titles.end());
        ASSERT_NE(menu + 1, titles.end());
        EXPECT_EQ(menu[1], "Layered");
        EXPECT_EQ(std::find(titles.begin(), titles.end(), "Flat"), titles.end()) << "a pane of one layer";
        const AM_MenuTable& table = rig.viewMan->getMenuTable();
        // Titles count from 0 and table entries from 1. If "Attach Pane" is titles[4], "Layered"
        // is titles[5] and therefore entry 6, hence the 2.
        const auto at = static_cast<int32_t>(menu - titles.begin()) + 2;
        EXPECT_EQ((table.getEntry(at)->flags & kMenuChecked) != 0, attached);
        ASSERT_TRUE(rig.choose("Layered", AM_ViewControl::kEditMenuTag));
        // The flag holds the state before the choice. The first pass therefore expects 1, the
        // highest of layers 0 and 1, and the second expects 0 once the pane is detached.
        EXPECT_EQ(slider->getHighestLayer(), attached ? 0 : 1) << "attached: the pane's two layers";
    }
}
