// Pointer and key events through the view manager's entry points, as the window hands them over, with a
// clock driven by hand.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewControl_Undo.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"
#include "support/ViewManRig.h"

namespace {

// A control that writes every event it receives to a journal shared by the test.
class InputControl : public ScriptControl {
public:
    InputControl(AM_ViewMan* viewMan, const AM_Rect& bounds, std::string* log)
        : ScriptControl(viewMan, bounds), journal(log) {}
    // The note is written before the base class runs, so a press that reaches the control is in
    // the journal whatever the base then answers.
    bool handleMouseDown(AM_Point point, uint32_t modifiers) override {
        note("press");
        return AM_ViewControl::handleMouseDown(point, modifiers);
    }
    // Accepts the press without a note, because handleMouseDown has already written one and the
    // journal should show each press once.
    bool mouseDown(AM_Point, uint32_t) override { return true; }
    void mouseDrag(int32_t, float, float, AM_Point) override { note("drag"); }
    void mouseUp(AM_Point) override { note("release"); }
    void doubleClick(AM_Point, uint32_t) override { note("double"); }

private:
    void note(const char* what) {
        // Entries are joined by commas with none in front, so a click on a control named a reads
        // "a:press,a:release".
        if (!journal->empty()) *journal += ",";
        *journal += std::string(getName()) + ":" + what;
    }
    // Not owned. In InputRig the string is a member of the derived struct and is destroyed before
    // the inherited view manager, so a control must not write to it from its destructor.
    std::string* journal;
};

struct InputRig : ViewManRig {
    InputRig() {
        // Time stands still until a test changes now, which makes the gaps between clicks exact.
        // The lambda holds this, so a rig must not be copied or moved.
        viewMan->setClock([this] { return now; });
        root = viewMan->getRootControl();
    }
    // Builds a named, visible control under parent, or under the root when parent is null. The rig
    // does not delete it after handing it to the tree. Tests that need a hidden control switch it
    // off afterwards.
    InputControl* add(const char* name, const AM_Rect& bounds, AM_ViewControl* parent = nullptr) {
        auto* control = new InputControl(viewMan.get(), bounds, &journal);
        control->setName(name);
        (parent != nullptr ? parent : root)->addChildControl(control, 0xFFFFFFFFu, false);
        control->setVisible(true, 0xFFFFFFFFu, false);
        return control;
    }
    // The rig starts in edit mode, where clicks select controls; tests that want plain presses to
    // reach the controls call this first.
    void leaveEditMode() { root->setEditMode(false, false); }
    bool press(float x, float y, uint32_t modifiers = 0) {
        AM_Point p{x, y};
        return viewMan->handleMouseDown(p, modifiers);
    }
    void drag(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseDrag(p);
    }
    void release(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseUp(p);
    }
    bool key(int32_t code, uint32_t modifiers = 0) { return viewMan->handleKeyEvent(code, modifiers); }

    uint64_t now = 1000;
    std::string journal;
    AM_ViewControl* root = nullptr;
};

constexpr uint32_t kShift = AM_ViewMan::kModifierShift;
constexpr uint32_t kAlt = AM_ViewMan::kModifierAlt;

} // namespace

TEST(ViewManInput, PressesAtOnePointWithinTheDoubleClickTimeGiveADoubleClick) {
    struct Press {
        float x, y;
        uint64_t time;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        const char* expected;
    };
    // The limit is inclusive: a gap of 500 still gives a double click, 501 gives two plain clicks.
    // Moving by a single unit, from x 50 to 51, is also enough to prevent one.
    const Case cases[] = {
        {"same point within 500 ms", {{50, 50, 0}, {50, 50, 300}}, "a:press,a:release,a:double"},
        {"same point at 500 ms exactly", {{50, 50, 0}, {50, 50, 500}}, "a:press,a:release,a:double"},
        {"same point later", {{50, 50, 0}, {50, 50, 501}}, "a:press,a:release,a:press,a:release"},
        {"another point", {{50, 50, 0}, {51, 50, 100}}, "a:press,a:release,a:press,a:release"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so the last click of one case cannot pair with the first click
        // of the next.
        InputRig rig;
        rig.add("a", {0, 0, 100, 100});
        rig.leaveEditMode();
        for (const Press& p : c.presses) {
            rig.now = 1000 + p.time;
            // The release follows only an accepted press and shares its clock value, so the times
            // in the table are gaps between presses.
            if (rig.press(p.x, p.y)) rig.release(p.x, p.y);
        }
        EXPECT_EQ(rig.journal, c.expected) << c.what;
    }
}

TEST(ViewManInput, APressInsideThePaintExclusionIsRefusedAndTheDragGoesOn) {
    InputRig rig;
    rig.add("a", {0, 0, 100, 100});
    rig.leaveEditMode();
    ASSERT_TRUE(rig.press(10, 10));
    // The right edge is 200 + 50 = 250 and the bottom edge 200 + 20 = 220, so the press at (250,
    // 220) falls exactly on the corner.
    const AM_Rect exclusion{200, 200, 50, 20};
    rig.viewMan->setPaintExclusionRect(&exclusion);
    // Goes well past the 500 ms double-click time, so the refusal can only come from the
    // rectangle.
    rig.now += 1000;
    EXPECT_FALSE(rig.press(250, 220)) << "the edge belongs to the rectangle";
    // The refused press must not disturb the tracking begun by the first one; the drag and release
    // below still go to that control.
    EXPECT_TRUE(rig.viewMan->isTracking());
    rig.drag(20, 20);
    rig.release(20, 20);
    EXPECT_EQ(rig.journal, "a:press,a:drag,a:release");
    EXPECT_FALSE(rig.viewMan->isTracking());
}

TEST(ViewManInput, ShiftClickInEditModeDeselectsAndTheDragDeselectsSiblings) {
    InputRig rig;
    AM_ViewControl* a = rig.add("a", {0, 0, 50, 50});
    AM_ViewControl* b = rig.add("b", {100, 0, 50, 50});
    AM_ViewControl* deeper = rig.add("deeper", {100, 0, 20, 20}, b);
    rig.viewMan->selectControl(a, true);
    rig.viewMan->selectControl(b, true);
    // Both controls must be selected at this point, otherwise the checks for deselection below
    // would prove nothing.
    ASSERT_TRUE(rig.viewMan->hasMultiSelection());
    EXPECT_TRUE(rig.press(10, 10, kShift));
    EXPECT_FALSE(a->isSelected());
    // The point lies in b, which covers x 100 to 150 and y 0 to 50, but outside the 20 by 20
    // child.
    rig.drag(140, 40);
    EXPECT_FALSE(b->isSelected()) << "a sibling at the same depth follows the drag";
    // This control was never selected; the check shows that the drag does not select it on the
    // way.
    EXPECT_FALSE(deeper->isSelected());
    rig.release(140, 40);
    // With a and b both deselected the selection is empty, and its root is null.
    EXPECT_EQ(rig.viewMan->getSelectionRoot(), nullptr);
    EXPECT_EQ(rig.journal, "") << "selecting clicks reach no control";
}

// The root stays in edit mode throughout, so it is the first-click setting, not leaving edit mode,
// that lets the second press through.
TEST(ViewManInput, WithFirstClickEnabledTheFirstClickOnlySelects) {
    InputRig rig;
    AM_ViewControl* a = rig.add("a", {0, 0, 50, 50});
    rig.viewMan->setFirstClickEnabled(true);
    rig.press(10, 10);
    rig.release(10, 10);
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(rig.journal, "");
    // Without this step the second press would come at the same point and time as the first and
    // count as a double click.
    rig.now += 1000;
    // Created after the first click, so that the message looked for is the one from the second
    // press.
    LogCapture log;
    EXPECT_TRUE(rig.press(10, 10));
    EXPECT_EQ(rig.journal, "a:press") << "the second click reaches the control";
    EXPECT_TRUE(log.contains("firstClickEnabled"));
}

TEST(ViewManInput, ARunOfArrowMovesUndoesInOneStep) {
    InputRig rig;
    AM_ViewControl* a = rig.add("a", {10, 10, 50, 50});
    rig.viewMan->setSkinEditingEnabled(true);
    rig.viewMan->selectControl(a, true);
    // Each key moves the control by one unit. Three presses of 29 add 3 to x; 31 and 28 together
    // add 1 to y and take 1 from x, so (10, 10) becomes (10 + 3 - 1, 10 + 1) = (12, 11).
    for (const int32_t key : {29, 29, 29, 31, 28})
        EXPECT_TRUE(rig.key(key));
    EXPECT_EQ(a->getBounds().x, 12);
    EXPECT_EQ(a->getBounds().y, 11);
    rig.viewMan->undo();
    EXPECT_EQ(a->getBounds().x, 10);
    EXPECT_EQ(a->getBounds().y, 10);
    // The five moves share one entry, and it is still counted after the undo because the history
    // keeps it for a redo.
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1);
}

TEST(ViewManInput, AltUUndoesAndAltRRedoesInAndOutOfEditMode) {
    for (const bool editing : {true, false}) {
        InputRig rig;
        rig.viewMan->setSkinEditingEnabled(editing);
        ParamInfo* parameter = rig.bridge.findParameter("Knobs", "Cont");
        // The undo record is made before the value changes and the group is closed after it, so
        // undo returns to 0 and redo to 30.
        rig.viewMan->beginUndo(
            new AM_ViewControl_ParameterUndo(rig.viewMan.get(), "Change Parameter", parameter, nullptr));
        float value = 30;
        rig.bridge.view_setParameter(parameter->ParamID, &value);
        rig.viewMan->endUndo();
        // 117 and 114 are the character codes of lower-case u and r.
        EXPECT_TRUE(rig.key(117, kAlt));
        EXPECT_EQ(*rig.bridge.getParameterValuePointer(parameter->ParamID), 0.0f) << editing;
        EXPECT_TRUE(rig.key(114, kAlt));
        EXPECT_EQ(*rig.bridge.getParameterValuePointer(parameter->ParamID), 30.0f) << editing;
    }
}

TEST(ViewManInput, AltWithUpperCaseUAndRUndoesAndRedoesAsTheEditorsWindowSendsThem) {
    InputRig rig;
    rig.viewMan->setSkinEditingEnabled(true);
    AM_ViewControl* a = rig.add("a", {10, 10, 50, 50});
    rig.viewMan->selectControl(a, true);
    EXPECT_TRUE(rig.key(29));
    // Upper-case letters have other codes than the 117 and 114 of the lower-case keys, and no
    // Shift is passed with them. The single move takes x from 10 to 11, undo back to 10, redo to
    // 11 again.
    EXPECT_TRUE(rig.key('U', kAlt));
    EXPECT_EQ(a->getBounds().x, 10);
    EXPECT_TRUE(rig.key('R', kAlt));
    EXPECT_EQ(a->getBounds().x, 11);
}

TEST(ViewManInput, TabSelectsTheNextVisibleSiblingAndNothingWhenNoneIs) {
    InputRig rig;
    rig.viewMan->setSkinEditingEnabled(true);
    AM_ViewControl* group = rig.add("group", {0, 0, 500, 500});
    AM_ViewControl* a = rig.add("a", {0, 0, 50, 50}, group);
    AM_ViewControl* b = rig.add("b", {100, 0, 50, 50}, group);
    AM_ViewControl* c = rig.add("c", {200, 0, 50, 50}, group);
    // With b and c hidden, a has no visible sibling to pass the selection to, so the first Tab
    // must leave it where it is.
    b->setVisible(false, 0xFFFFFFFFu, false);
    c->setVisible(false, 0xFFFFFFFFu, false);
    rig.viewMan->selectControl(a, true);
    rig.key(9);
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(rig.viewMan->getSelectionRoot(), a);
    EXPECT_FALSE(b->isSelected() || c->isSelected());

    // Only b is hidden now: Tab from a skips it and lands on c, and the next Tab wraps round to a.
    c->setVisible(true, 0xFFFFFFFFu, false);
    rig.key(9);
    EXPECT_EQ(rig.viewMan->getSelectionRoot(), c);
    rig.key(9);
    EXPECT_EQ(rig.viewMan->getSelectionRoot(), a) << "wrapping round to the first sibling";
}

TEST(ViewManInput, ArrowRightFollowsTheAnchorsRowToTheNearestTypingControl) {
    // Declared before the rig so that it is destroyed after the view manager that was given its
    // identity.
    PreferencesSupport support; // key control is a preference of the product
    InputRig rig;
    // Attached before key control is switched on, since that setting is kept in the preferences.
    rig.viewMan->attachPreferences(support.identity);
    rig.viewMan->setKeyControlEnabled(true);
    ParamInfo* parameter = rig.bridge.findParameter("Knobs", "Cont");
    struct Place {
        const char* name;
        AM_Rect bounds;
    };
    // "tall" lies in the anchor's row although it is taller; "below" lies in tall's row only; "row" is the
    // next along the anchor's row; "far" is beyond 1,000 units.
    const Place places[] = {
        {"anchor", {100, 100, 40, 40}}, {"tall", {300, 40, 40, 160}}, {"below", {400, 200, 40, 40}},
        {"row", {500, 100, 40, 40}},    {"far", {1560, 100, 40, 40}}, {"above", {200, 20, 40, 40}},
    };
    // All six share one parameter on the same port, so only their positions tell them apart.
    for (const Place& p : places)
        rig.add(p.name, p.bounds)->connectParameterPort(0, parameter);
    rig.leaveEditMode();
    rig.viewMan->setTrackedControl(rig.control("anchor"));
    EXPECT_TRUE(rig.key(29));
    EXPECT_STREQ(rig.viewMan->getTrackedControl()->getName(), "tall");
    EXPECT_TRUE(rig.key(29));
    EXPECT_STREQ(rig.viewMan->getTrackedControl()->getName(), "row");
    // The key still counts as handled when there is nowhere to go. "far" starts at 1560, which is
    // 1,020 units past the right edge of "row" at 540.
    EXPECT_TRUE(rig.key(29));
    EXPECT_STREQ(rig.viewMan->getTrackedControl()->getName(), "row") << "nothing within 1,000 units";
}

TEST(ViewManInput, AWheelGestureEndsTwentyTicksAfterItsLastMessage) {
    InputRig rig;
    AM_ViewControl* a = rig.add("a", {0, 0, 50, 50});
    AM_ViewControl* b = rig.add("b", {100, 0, 50, 50});
    a->setWheelEnabled(true);
    b->setWheelEnabled(true);
    rig.leaveEditMode();
    const auto wheel = [&](float x) {
        AM_Point p{x, 10};
        rig.viewMan->handleMouseWheel(p, 0, 1);
    };
    wheel(10);
    EXPECT_TRUE(a->isWheelActive());
    for (int i = 0; i < 19; ++i)
        rig.viewMan->timerTick();
    // Restarts the count one tick before the gesture would end. After 19 more ticks, 38 since the
    // first message, it is still active, and the twentieth ends it.
    wheel(10);
    for (int i = 0; i < 19; ++i)
        rig.viewMan->timerTick();
    EXPECT_TRUE(a->isWheelActive()) << "each message starts the count again";
    rig.viewMan->timerTick();
    EXPECT_FALSE(a->isWheelActive());

    wheel(10);
    // x 110 lies in b, which starts at 100, so this message closes the gesture on a and opens one
    // on b without a tick between.
    wheel(110);
    EXPECT_FALSE(a->isWheelActive()) << "turning over another control ends the gesture";
    EXPECT_TRUE(b->isWheelActive());
    AM_Point over{120, 12};
    rig.viewMan->handleMouseHover(over);
    EXPECT_TRUE(b->isWheelActive()) << "the pointer moving over the control keeps the gesture";
    // b ends at x 150, so this point is outside it.
    AM_Point away{200, 12};
    rig.viewMan->handleMouseHover(away);
    EXPECT_FALSE(b->isWheelActive()) << "the pointer leaving it ends the gesture";
}

TEST(ViewManInput, ADoubleClickInEditModeRenamesTypedControlsInPlace) {
    struct RenamingViewMan : AM_AGG_ViewMan {
        using AM_AGG_ViewMan::AM_AGG_ViewMan;
        // Stands in for the text field: it records the control's name, the length and the starting
        // value, and answers true without opening anything.
        bool beginTextInput(AM_ViewControl* control, int32_t length, char*, const char* value,
                            bool) override {
            opened = std::string(control->getName()) + "/" + std::to_string(length) + "/" + value;
            return true;
        }
        std::string opened;
    };
    InputRig rig;
    // A second view manager on the rig's bridge. Declared after the rig, it is destroyed before
    // the bridge it uses.
    RenamingViewMan viewMan(&rig.bridge);
    viewMan.initialize({0, 0, 400, 400});
    std::string journal;
    // Built by hand because InputRig::add would attach the control to the rig's own view manager
    // and journal.
    auto* control = new InputControl(&viewMan, {0, 0, 50, 50}, &journal);
    control->setName("knob");
    viewMan.getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    control->setVisible(true, 0xFFFFFFFFu, false);
    AM_Point p{10, 10};
    viewMan.handleDoubleClick(p, 0);
    // The current name is offered as the starting value with a length of 32, and the control
    // itself hears nothing of the double click.
    EXPECT_EQ(viewMan.opened, "knob/32/knob");
    EXPECT_EQ(journal, "");
    viewMan.getRootControl()->setEditMode(false, false);
    // Set again so that both calls start from the same coordinates, whatever the first one did to
    // p.
    p = {10, 10};
    viewMan.handleDoubleClick(p, 0);
    EXPECT_EQ(journal, "knob:double");
}

TEST(ViewManInput, EditingKeysTogglePanesOnTopAndLogMissingOnes) {
    InputRig rig;
    rig.viewMan->setSkinEditingEnabled(true);
    AM_ViewControl* inspector = rig.add("*i*Inspector", {0, 0, 100, 100});
    // Puts a sibling after the inspector; without it the inspector would already be last and the
    // check for a null next sibling would pass without any move.
    rig.add("later", {200, 0, 50, 50});
    // Starts hidden, so the first key press shows the pane and the second hides it.
    inspector->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_TRUE(rig.key('i'));
    EXPECT_TRUE(inspector->isVisible(false));
    EXPECT_EQ(inspector->getZOrder(), 100);
    EXPECT_EQ(inspector->getNextSiblingControl(), nullptr) << "moved to the end of its parent's children";
    EXPECT_TRUE(rig.key('i'));
    EXPECT_FALSE(inspector->isVisible(false));
    LogCapture log;
    rig.key('t');
    EXPECT_TRUE(log.contains("no TreeViewPane detected!"));
    EXPECT_FALSE(rig.viewMan->getFirstClickEnabled());
    rig.key('f');
    EXPECT_TRUE(rig.viewMan->getFirstClickEnabled());
    // The editor's own window hands letters over upper case; Shift tells the upper-case tool keys.
    rig.key('F');
    EXPECT_FALSE(rig.viewMan->getFirstClickEnabled());
    // A fresh capture for the Shift key, so that its messages are checked apart from those of the
    // earlier keys.
    LogCapture shifted;
    rig.key('C', AM_ViewMan::kModifierShift);
    EXPECT_TRUE(shifted.contains("no ColoursPane detected!"));
    EXPECT_FALSE(shifted.contains("no colourlab detected!"));
}
