// The button's secondary click and the controls it refers to: a right click offers MIDI learn and leaves
// the parameter alone; an attached pane and a master that go are dropped, so later ticks and paints never
// read them.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/AM_View_Button.h"
#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"

TEST(ButtonMenus, ASecondaryClickOpensMidiLearnAndLeavesTheParameter) {
    FamilyRig rig("Button On-Off", "20 20 26 12");
    rig.connect(0, "Push");
    for (const float before : {0.0f, 1.0f}) {
        rig.set("Push", before);
        rig.press({30, 25}, AM_ViewInput::kSecondary);
        rig.release({30, 25});
        EXPECT_FLOAT_EQ(rig.value("Push"), before);
        const std::vector<std::string> titles = rig.menuTitles();
        EXPECT_NE(std::find(titles.begin(), titles.end(), "MidiLearn"), titles.end());
    }
    rig.press({30, 25});
    EXPECT_FLOAT_EQ(rig.value("Push"), 0) << "the primary button still toggles";
}

TEST(ButtonMenus, AnAttachedPaneAndAMasterThatGoAreDropped) {
    FamilyRig rig("Button On-Off", "20 20 26 12");
    rig.read("CONTROL type='Pane' name='P' bounds='100 100 100 100' parent='editRootControl'\n"
             "CONTROL type='Button On-Off' name='M' bounds='60 20 26 12' parent='editRootControl'\n"
             "PARAMETER control='M' port='Button Value' module='Fam' parameter='Side'\n");
    rig.viewMan->getRootControl()->setEditMode(false, true);
    AM_ViewControl* root = rig.viewMan->getRootControl();
    auto* master = dynamic_cast<AM_View_Button*>(AM_GuiObject::findByName(root, "M"));
    auto* button = dynamic_cast<AM_View_Button*>(rig.control);
    ASSERT_NE(master, nullptr);
    button->setProperty("clientpane", 1, "P");
    button->setMaster(master);
    rig.press({30, 25}); // a follower: the master's parameter, and the timer watching the pane
    rig.release({30, 25});
    rig.tick();
    for (const char* name : {"P", "M"}) {
        auto* going = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, name));
        going->detach();
        delete going;
    }
    EXPECT_EQ(button->getMaster(), nullptr);
    // Under AddressSanitizer a freed pane or master read here fails the test.
    button->setTimerEnabled(true);
    rig.tick(3);
    button->redraw();
    rig.tick();
    rig.press({30, 25}); // no master any more: the button toggles what it shows
    rig.release({30, 25});
}
