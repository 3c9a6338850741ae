// The control link over two real knobs (and a slider): gestures passed on alike or mirrored, the wheel,
// the secondary click's menus, locking, the active state, the link submenus of the edit menu, the
// properties' lines, and linked controls that go or come later in the setup.
#include "AM_View/Controls/values/links/AM_View_ControlLink.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"

namespace {

// The link at 20, 20, 28 x 28 (centre 34, 34) linking the knob "K1" on "Wide" and "K2" on `second`
// ("Pan", -100..100 like "Wide"); `secondType` "Slider" makes the second a slider.
struct LinkRig : FamilyRig {
    // `secondType` serves twice in the setup text, as the type of K2 and as the first word of its
    // port name, so "Slider" gives a slider wired through "Slider Value".
    explicit LinkRig(const std::string& secondType = "Knob", const char* second = "Pan")
        : FamilyRig("ControlLink", "20 20 28 28") {
        read("CONTROL type='Knob' name='K1' bounds='100 20 48 48' parent='editRootControl'\n"
             "PARAMETER control='K1' port='Knob Value' module='Fam' parameter='Wide'\n"
             "CONTROL type='" +
             secondType + "' name='K2' bounds='160 20 48 48' parent='editRootControl'\n" +
             "PARAMETER control='K2' port='" + secondType + " Value' module='Fam' parameter='" + second +
             "'\n");
        viewMan->getRootControl()->setEditMode(false, true);
        // Both knobs exist by now, so each name can be resolved to its control at once; a name set
        // before its control exists is covered by the last test.
        control->setProperty("linkedControl1", 1, "K1");
        control->setProperty("linkedControl2", 1, "K2");
    }
    AM_View_ControlLink& link() { return *dynamic_cast<AM_View_ControlLink*>(control); }
    // Gives null both when no object has that name and when the object found is not a control.
    AM_ViewControl* find(const char* name) {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // Presses at the link's centre and moves towards smaller y. A drag of 20 ends at y 14, above
    // the link's top edge at 20, so the link has to keep the gesture once the pointer has left it.
    // The modifiers go with the press alone; the drag and the release carry none.
    void dragUp(float pixels, uint32_t modifiers = 0) {
        press({34, 34}, modifiers);
        drag({34, 34 - pixels});
        release({34, 34 - pixels});
    }
    bool locked(const char* name) { return (parameter(name)->flags & kParamFlagLocked) != 0; }
};

} // namespace

// The property and Alt each flip the direction of the first control, so together they cancel out:
// with just one of them "Wide" ends at minus the value of "Pan", with none or both the values are
// equal. Each case takes a fresh rig, so no movement is carried over.
TEST(ControlLink, ADragMovesBothAlikeOrTheFirstAgainstTheSecond) {
    const struct {
        bool proportional;
        uint32_t modifiers;
        float firstSign;
    } cases[] = {
        {false, 0, 1}, {true, 0, -1}, {false, AM_ViewInput::kAlt, -1}, {true, AM_ViewInput::kAlt, 1}};
    for (const auto& c : cases) {
        LinkRig rig;
        if (c.proportional) rig.control->setProperty("switchProportionalCtrl", 0, "YES");
        rig.dragUp(20, c.modifiers);
        const float second = rig.value("Pan");
        // Checked before the comparison, since two controls that had not moved would also pass it:
        // 0 equals -1 * 0.
        EXPECT_GT(second, 0) << c.proportional << " " << c.modifiers;
        // The values can be compared directly because both parameters run from -100 to 100, so the
        // same travel gives the same amount.
        EXPECT_FLOAT_EQ(rig.value("Wide"), c.firstSign * second) << c.proportional << " " << c.modifiers;
    }
}

// Unlike in a drag, Alt does not mirror the wheel: the third case holds Alt and still expects
// equal signs.
TEST(ControlLink, AWheelNotchMovesBothNegatedForTheFirstOnlyByTheProperty) {
    const struct {
        bool proportional;
        uint32_t modifiers;
        float firstSign;
    } cases[] = {{false, 0, 1}, {true, 0, -1}, {false, AM_ViewInput::kAlt, 1}};
    for (const auto& c : cases) {
        LinkRig rig;
        if (c.proportional) rig.control->setProperty("switchProportionalCtrl", 0, "YES");
        rig.wheel({34, 34}, 1, c.modifiers);
        const float second = rig.value("Pan");
        // Asks only for some movement, so the direction of a notch is left open; the relation
        // between the two values is what counts.
        EXPECT_NE(second, 0) << c.proportional << " " << c.modifiers;
        EXPECT_FLOAT_EQ(rig.value("Wide"), c.firstSign * second) << c.proportional << " " << c.modifiers;
    }
}

TEST(ControlLink, TheSecondaryClickListsBothParametersByLongNameAndLocksOnlyKnobs) {
    LinkRig rig;
    rig.press({34, 34}, AM_ViewInput::kSecondary);
    const std::vector<std::string> titles = rig.menuTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Lock");
    const auto pan = std::find(titles.begin(), titles.end(), "Pan");
    const auto wide = std::find(titles.begin(), titles.end(), "Wide");
    ASSERT_NE(pan, titles.end());
    // K1 is on "Wide" and K2 on "Pan", so the order of linking would put "Wide" first. Finding
    // "Pan" ahead of it shows that the entries are sorted.
    EXPECT_LT(pan, wide) << "by long name";
    ASSERT_TRUE(rig.choose("Lock"));
    EXPECT_TRUE(rig.locked("Wide"));
    EXPECT_TRUE(rig.locked("Pan"));
    EXPECT_FLOAT_EQ(rig.value("Wide"), 0) << "a secondary click moves nothing";

    // The same choice with a slider as the second control: the lock reaches the knob's parameter
    // and passes over the slider's.
    LinkRig slider("Slider");
    slider.press({34, 34}, AM_ViewInput::kSecondary);
    ASSERT_TRUE(slider.choose("Lock"));
    EXPECT_TRUE(slider.locked("Wide"));
    EXPECT_FALSE(slider.locked("Pan")) << "sliders are not locked by the link";

    // With "forwardRightClick" a click over control 1 opens that knob's own menu.
    LinkRig forward;
    forward.control->setProperty("forwardRightClick", 0, "YES");
    // The link now spans 20..220 by 20..80 and so covers K1 at 100..148 by 20..68; the click at
    // 110, 30 lies over both.
    forward.control->setSize(200, 60);
    // Handed to the link directly, so it receives the click whichever of the overlapping controls
    // would be found under the pointer.
    forward.link().handleMouseDown({110, 30}, AM_ViewInput::kSecondary);
    const std::vector<std::string> own = forward.menuTitles();
    // The link's own menu lists "Pan", as seen above, so an entry "MidiLearn" without "Pan" tells
    // the knob's menu from it.
    EXPECT_NE(std::find(own.begin(), own.end(), "MidiLearn"), own.end());
    EXPECT_EQ(std::find(own.begin(), own.end(), "Pan"), own.end()) << "only the knob's own parameter";
}

TEST(ControlLink, TheActiveStateShowsWhilePressedAndThreeTicksAfter) {
    LinkRig rig;
    EXPECT_FALSE(rig.link().isActiveShown());
    rig.press({34, 34});
    // Five ticks are more than the three that follow a release, so the state would be gone here if
    // the countdown ran while the button is held.
    rig.tick(5);
    EXPECT_TRUE(rig.link().isActiveShown());
    rig.release({34, 34});
    rig.tick(2);
    EXPECT_TRUE(rig.link().isActiveShown());
    // The third tick since the release ends the active state; after two it was still shown.
    rig.tick();
    EXPECT_FALSE(rig.link().isActiveShown());
}

TEST(ControlLink, TheEditMenuOffersEveryKnobSliderAndSwitchButNoDisposedOne) {
    LinkRig rig("Slider");
    rig.read("CONTROL type='Rotary Switch' name='S' bounds='220 20 28 28' parent='editRootControl'\n"
             "CONTROL type='Knob' name='Gone' bounds='260 20 28 28' parent='editRootControl'\n"
             "CONTROL type='ControlLink' name='L2' bounds='300 20 28 28' parent='editRootControl'\n");
    rig.find("Gone")->setDisposed(true, false);
    rig.link().buildEditMenu({30, 30}, true);
    const std::vector<std::string> titles = rig.menuTitles();
    // Two of each name, because the menu has one submenu per linked control and both offer the
    // same candidates.
    for (const char* name : {"K1", "K2", "S"})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), name), 2) << name;
    // "Gone" is a knob and would be offered but for being disposed; "L2" is left out because it is
    // itself a link.
    for (const char* name : {"Gone", "L2"})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), name), 0) << name;
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Ctl"), 1) << "the link names only itself, on top";
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    // Entries count from 1, and one without text is skipped because a string cannot be built from
    // null. The search stops at the first "K1": the name comes again in the other submenu, where
    // K2 is the current choice.
    for (int32_t i = 1; i <= table.getItemCount(); ++i)
        if (table.getEntry(i)->text != nullptr && std::string(table.getEntry(i)->text) == "K1") {
            EXPECT_NE(table.getEntry(i)->flags & kMenuChecked, 0u) << "the current one is checked";
            break;
        }
    // "S" stands in both submenus; the first one is taken, so linked control 1 changes from K1 to
    // the switch.
    ASSERT_TRUE(rig.choose("S", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(rig.link().getLinkedControl(1), rig.find("S"));
    EXPECT_FALSE(rig.link().setLinkedControl(2, rig.find("L2"))) << "a link never links a link";
    EXPECT_FALSE(rig.link().setLinkedControl(2, rig.control)) << "nor itself";
}

TEST(ControlLink, PropertiesAndLinkedNamesAreWrittenAndReadBackAndGoneControlsDropped) {
    LinkRig rig;
    rig.control->setName("Link1");
    rig.control->setProperty("isMidiLearnable", 0, "NO");
    rig.control->setProperty("switchProportionalCtrl", 0, "YES");
    const std::string written = rig.write();
    // The value set as "NO" with id 0 is expected back in lower case and with id 1.
    EXPECT_NE(written.find("name='isMidiLearnable' id='1' value='no'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='linkedControl1' id='1' value='K1'"), std::string::npos) << written;

    // The rig's own control is a label here, so the link and K1 can come only from the text that
    // was written.
    FamilyRig fresh("Label", "400 10 40 10");
    fresh.read(written.substr(written.find("CONTROL type='ControlLink'")));
    auto* link = dynamic_cast<AM_View_ControlLink*>(
        AM_GuiObject::findByName(fresh.viewMan->getRootControl(), "Link1"));
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isLearnable());
    ASSERT_NE(link->getLinkedControl(1), nullptr);
    EXPECT_STREQ(link->getLinkedControl(1)->getName(), "K1");

    // A script that names the linked control before making it: found once the setup has been read.
    FamilyRig early("Label", "400 10 40 10");
    // Capturing has to start before the read, because the message is printed while the script is
    // being read.
    testing::internal::CaptureStdout();
    early.read("CONTROL type='ControlLink' name='L' bounds='20 20 28 28' parent='editRootControl'\n"
               "PROPERTY control='L' name='linkedControl1' id='1' value='Later'\n"
               "CONTROL type='Knob' name='Later' bounds='100 20 48 48' parent='editRootControl'\n");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("wants linkedControl1 Later, but it doesn't exist"),
              std::string::npos);
    auto* late =
        dynamic_cast<AM_View_ControlLink*>(AM_GuiObject::findByName(early.viewMan->getRootControl(), "L"));
    ASSERT_NE(late, nullptr);
    // Sent when "Later" exists, which gives the link another chance to resolve the name it missed
    // during the read.
    early.viewMan->broadcast(0x800, 74, 0, nullptr);
    ASSERT_NE(late->getLinkedControl(1), nullptr);
    EXPECT_STREQ(late->getLinkedControl(1)->getName(), "Later");

    // A linked control that goes is dropped, and gestures go on with the other.
    AM_ViewControl* first = rig.find("K1");
    // This is the first rig again, whose link still refers to K1. The link must let go of it here,
    // or the gestures below would be passed on to a deleted control.
    first->detach();
    delete first;
    EXPECT_EQ(rig.link().getLinkedControl(1), nullptr);
    rig.dragUp(10);
    rig.wheel({34, 34}, 1);
    EXPECT_NE(rig.value("Pan"), 0);
}
