// The settings switch: its ports bound to the core module's skin and scale at creation, its display menu
// (the pane's context menu, item for item), the scale it chooses and the text antialiasing it toggles.
#include "AM_View/Controls/values/buttons/AM_View_GSwitch.h"

#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"

namespace {

// The switch at 10, 10, 16 x 16 on a root of 600 x 400, and a pane beside it.
struct GSwitchRig : FamilyRig {
    // The root's size sets the numbers in the menu titles: 600 x 400 gives "150% - 900 x 600" and
    // "70% - 420 x 280". The pane is taken out of edit mode so that a secondary press on it opens
    // its context menu.
    GSwitchRig() : FamilyRig("GSwitch", "10 10 16 16") {
        viewMan->getRootControl()->setSize(600, 400);
        read("CONTROL type='Pane' name='P' bounds='100 100 200 200' parent='editRootControl'\n");
        if (auto* pane =
                dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), "P")))
            pane->setEditMode(false, false);
    }
    ParamInfo* core(const char* name) { return bridge.findParameter("PCore", name); }
};

} // namespace

TEST(GSwitch, ItsPortsAreTheCoreSkinAndScaleAndItsMenuIsThePanesContextMenu) {
    GSwitchRig rig;
    // Without this check, a missing scale parameter could match an unbound port, as both would be
    // null.
    ASSERT_NE(rig.core("GScale"), nullptr);
    EXPECT_EQ(rig.control->getPortRecord(AM_View_GSwitch::kFilePort)->parameter, rig.core("GFile"));
    EXPECT_EQ(rig.control->getPortRecord(AM_View_GSwitch::kScalePort)->parameter, rig.core("GScale"));

    rig.press({18, 18});
    const std::vector<std::string> own = rig.menuTitles();
    // Has to stop the test on a short menu, because the lines below index up to item 15.
    ASSERT_GE(own.size(), 16u);
    EXPECT_EQ(own[8], "150% - 900 x 600");
    EXPECT_EQ(own[14], "-");
    EXPECT_EQ(own[15], "Text Antialiasing");
    EXPECT_EQ(own.front(), "70% - 420 x 280") << "no skins: no skin items, no \"make default\"";
    rig.press({200, 200}, AM_ViewInput::kSecondary);
    EXPECT_EQ(rig.menuTitles(), own) << "the pane's context menu lists the same items";

    // The menu opened last was the pane's, so the switch's own is opened again before choosing.
    rig.press({18, 18});
    ASSERT_TRUE(rig.choose("150% - 900 x 600"));
    EXPECT_FLOAT_EQ(rig.viewMan->getGuiScale(), 1.5f);
    // The parameter holds 5 for this item, not the factor 1.5 that the view manager reports.
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(rig.core("GScale")->ParamID, false), 5);
    rig.press({18, 18});
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    // Entries are numbered from 1 up to and including the count. Those without text or without " x
    // " in it are skipped, so only the scale items are compared and just the chosen one may be
    // checked.
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        if (entry->text == nullptr || std::string(entry->text).find(" x ") == std::string::npos) continue;
        EXPECT_EQ((entry->flags & kMenuChecked) != 0, std::string(entry->text) == "150% - 900 x 600")
            << entry->text;
    }
}

TEST(GSwitch, TextAntialiasingTogglesAMissingPreferenceCountingAsYes) {
    GSwitchRig rig;
    EXPECT_TRUE(rig.viewMan->isPaneMenuTextAntialiasing());
    // With no preference stored it starts as on, so the first choice turns it off and the second
    // turns it on again. The menu is opened anew for each choice.
    for (const bool expected : {false, true}) {
        rig.press({18, 18});
        ASSERT_TRUE(rig.choose("Text Antialiasing"));
        EXPECT_EQ(rig.viewMan->isPaneMenuTextAntialiasing(), expected);
    }
}
