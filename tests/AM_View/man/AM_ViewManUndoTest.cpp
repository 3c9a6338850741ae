// The undo history of the view manager with parameter, bounds and delete records, and who destroys a
// deleted control.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// A control that counts its destructions.
class CountedControl : public ScriptControl {
public:
    // The counter belongs to the test and is written from the destructor, so it must outlive the
    // control. Tests therefore declare it before the rig, whose tree destroys the controls.
    CountedControl(AM_ViewMan* viewMan, const AM_Rect& bounds, int32_t* counter)
        : ScriptControl(viewMan, bounds), destroyed(counter) {}
    ~CountedControl() override { ++*destroyed; }

private:
    int32_t* destroyed;
};

// A graphic that draws nothing.
class PlainGraphic : public AM_Graphic {
public:
    PlainGraphic(AM_ViewOwner* owner, const char* name) : AM_Graphic(owner, 0) { setName(name); }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
};

struct UndoRig : ViewManRig {
    UndoRig() {
        parameter = bridge.findParameter("Knobs", "Cont");
        pane = viewMan->getRootControl();
    }
    float value() { return *bridge.getParameterValuePointer(parameter->ParamID); }
    // One recorded parameter edit from the current value to `to`.
    void edit(float to) {
        // The record has to be opened before the value changes, because the edit is later judged
        // and undone against the starting value. It is handed over here and not deleted by the
        // rig.
        viewMan->beginUndo(
            new AM_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter", parameter, nullptr));
        bridge.view_setParameter(parameter->ParamID, &to);
        viewMan->endUndo();
    }
    CountedControl* addChild(const char* name, int32_t* counter, AM_ViewControl* parent = nullptr) {
        auto* child = new CountedControl(viewMan.get(), {10, 10, 50, 20}, counter);
        child->setName(name);
        (parent != nullptr ? parent : pane)->addChildControl(child, 0xFFFFFFFFu, false);
        return child;
    }
    // Joining the names in sibling order lets one string check both which children are there and
    // their order.
    std::string childNames(AM_ViewControl* parent) {
        std::string names;
        for (AM_ViewControl* c = parent->getFirstChildControl(); c != nullptr; c = c->getNextSiblingControl())
            names += c->getName();
        return names;
    }
    void deleteWithUndo(AM_ViewControl* control) {
        viewMan->selectControl(nullptr, false);
        viewMan->selectControl(control, true);
        viewMan->deleteSelectionWithUndo();
    }

    ParamInfo* parameter = nullptr;
    AM_ViewControl* pane = nullptr;
};

} // namespace

// The parameter starts at 0, so the records read 0 to 1, 1 to 2 and on to 10 to 11. The first is
// dropped when the eleventh comes, and ten undos lead back to 1, the start of the oldest one kept.
TEST(ViewManUndo, ElevenEditsKeepTheTenNewestAndUndoTenTimes) {
    UndoRig rig;
    for (int i = 1; i <= 11; ++i)
        rig.edit(static_cast<float>(i));
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 10);
    for (int i = 0; i < 10; ++i)
        rig.viewMan->undo();
    EXPECT_EQ(rig.value(), 1.0f) << "the first edit fell out of the history";
    rig.viewMan->undo();
    EXPECT_EQ(rig.value(), 1.0f) << "the eleventh undo does nothing";
    rig.viewMan->redo();
    EXPECT_EQ(rig.value(), 2.0f);
}

// After two undos the records 1 to 2 and 2 to 3 wait for redo. The edit to 7 replaces them both,
// which leaves 0 to 1 and 1 to 7: two entries, and undo leads from 7 to 1.
TEST(ViewManUndo, ANewEditAfterUndoLeavesNothingToRedo) {
    UndoRig rig;
    for (int i = 1; i <= 3; ++i)
        rig.edit(static_cast<float>(i));
    rig.viewMan->undo();
    rig.viewMan->undo();
    EXPECT_EQ(rig.value(), 1.0f);
    rig.edit(7);
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 2);
    EXPECT_EQ(rig.viewMan->getUndoHistory().entryToRedo(), nullptr);
    rig.viewMan->redo();
    EXPECT_EQ(rig.value(), 7.0f);
    rig.viewMan->undo();
    EXPECT_EQ(rig.value(), 1.0f);
}

// The record is judged by its start and end values, not by what happened between: 0 to 40 and back
// to 0 is no change, so endUndo logs it as invalid and drops it.
TEST(ViewManUndo, AControlReleasedAtItsStartingValueRecordsNothing) {
    UndoRig rig;
    LogCapture log;
    rig.viewMan->beginUndo(
        new AM_ViewControl_ParameterUndo(rig.viewMan.get(), "Change Parameter", rig.parameter, nullptr));
    float v = 40;
    rig.bridge.view_setParameter(rig.parameter->ParamID, &v);
    v = 0;
    rig.bridge.view_setParameter(rig.parameter->ParamID, &v);
    rig.viewMan->endUndo();
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 0);
    EXPECT_TRUE(log.contains("undoObject Change Parameter reports invalid!"));
}

TEST(ViewManUndo, UndoingAResizeRestoresTheRectangle) {
    int32_t destroyed = 0;
    UndoRig rig;
    AM_ViewControl* control = rig.addChild("a", &destroyed);
    rig.viewMan->beginUndo(new AM_ViewControl_BoundsUndo(control, "resize", true));
    // The first amount moves the left edge outward and the last the bottom edge: x goes from 10 to
    // 5 while width grows from 50 to 55, so the right edge stays at 60, and height grows from 20
    // to 30.
    control->resizeBy(5, 0, 0, 10, false);
    rig.viewMan->endUndo();
    const AM_Rect grown = control->getBounds();
    EXPECT_EQ(grown.x, 5);
    EXPECT_EQ(grown.width, 55);
    EXPECT_EQ(grown.height, 30);
    rig.viewMan->undo();
    const AM_Rect back = control->getBounds();
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 10);
    EXPECT_EQ(back.width, 50);
    EXPECT_EQ(back.height, 20);
    rig.viewMan->redo();
    EXPECT_EQ(control->getBounds().x, 5);
    EXPECT_EQ(control->getBounds().height, 30);
}

TEST(ViewManUndo, UndoingADeletionPutsTheControlBackInItsPlace) {
    struct Case {
        const char* deleted;
        const char* without;
    };
    // First, middle and last child each need different links mended on the way back, so every
    // position has its turn.
    for (const Case& c : {Case{"a", "bc"}, Case{"b", "ac"}, Case{"c", "ab"}}) {
        int32_t destroyed = 0;
        UndoRig rig;
        AM_ViewControl* group = rig.addChild("group", &destroyed);
        for (const char* name : {"a", "b", "c"})
            rig.addChild(name, &destroyed, group);
        AM_ViewControl* target = rig.control(c.deleted);
        rig.deleteWithUndo(target);
        EXPECT_EQ(rig.childNames(group), c.without) << c.deleted;
        EXPECT_EQ(target->getParentControl(), nullptr);
        EXPECT_NE(target->getEditFlags() & kEditDisposed, 0u);
        rig.viewMan->undo();
        EXPECT_EQ(rig.childNames(group), "abc") << c.deleted;
        EXPECT_EQ(target->getParentControl(), group);
        EXPECT_EQ(target->getEditFlags() & kEditDisposed, 0u);
        rig.viewMan->redo();
        EXPECT_EQ(rig.childNames(group), c.without) << c.deleted;
        // The control is back in the tree when the editor closes, so the tree destroys all four:
        // the group and its three children.
        rig.viewMan->undo();
        rig.viewMan.reset();
        EXPECT_EQ(destroyed, 4) << c.deleted;
    }
}

TEST(ViewManUndo, AnOnlyChildComesBackWithBothLinks) {
    int32_t destroyed = 0;
    UndoRig rig;
    AM_ViewControl* group = rig.addChild("group", &destroyed);
    AM_ViewControl* only = rig.addChild("only", &destroyed, group);
    rig.deleteWithUndo(only);
    EXPECT_EQ(group->getFirstChildControl(), nullptr);
    rig.viewMan->undo();
    EXPECT_EQ(group->getFirstChildControl(), only);
    EXPECT_EQ(only->getParentControl(), group);
}

// Each case ends with the editor closed: every control is destroyed exactly once, by the record that holds
// it or by the tree (ASan sees a second destruction or a leak).
TEST(ViewManUndo, ADeletedControlIsDestroyedExactlyOnce) {
    struct Case {
        const char* what;
        bool undoIt;
        bool flush;
        int32_t destroyedAfterFlush;
    };
    const Case cases[] = {
        {"deleted, undone, flushed: the control stays", true, true, 0},
        {"deleted and flushed: the record destroys it", false, true, 1},
        {"deleted and the editor closed with the history", false, false, 0},
        {"deleted, undone and the editor closed", true, false, 0},
    };
    for (const Case& c : cases) {
        int32_t destroyed = 0;
        UndoRig rig;
        AM_ViewControl* control = rig.addChild("victim", &destroyed);
        rig.deleteWithUndo(control);
        if (c.undoIt) rig.viewMan->undo();
        // Dropping a record destroys its control only while that control is out of the tree.
        // Undone first, the count stays 0 and closing makes it 1; not undone, the flush makes it 1
        // and closing must add nothing.
        if (c.flush) rig.viewMan->flushUndoHistory();
        EXPECT_EQ(destroyed, c.destroyedAfterFlush) << c.what;
        if (c.undoIt) {
            EXPECT_EQ(rig.control("victim"), control) << c.what;
        }
        rig.viewMan.reset();
        EXPECT_EQ(destroyed, 1) << c.what;
    }
}

TEST(ViewManUndo, ADeleteRecordOfAGroupStillOpenAtCloseLeavesTheControlToTheTree) {
    int32_t destroyed = 0;
    UndoRig rig;
    AM_ViewControl* control = rig.addChild("victim", &destroyed);
    // Opening the record deletes nothing yet: the control still hangs in the tree, and since
    // endUndo is never called, closing finds the record open. Only the tree may destroy the
    // control.
    rig.viewMan->beginUndo(new AM_ViewControl_DeleteUndo("delete control", control));
    rig.viewMan.reset();
    EXPECT_EQ(destroyed, 1);
}

// The buttons and the highlight are found by name. After the edit there is an undo but no redo, so
// one button takes the highlight and the other loses its face; after the undo the first button is
// bare again.
TEST(ViewManUndo, TheUndoButtonsShowTheirHighlightWhileThereIsSomethingToTakeBack) {
    int32_t destroyed = 0; // outlives the rig, whose tree destroys the counted controls
    UndoRig rig;
    auto* highlight = new PlainGraphic(rig.viewMan.get(), "UndoHighlight");
    rig.viewMan->addGraphic(highlight);
    AM_ViewControl* undoButton = rig.addChild("UndoButton", &destroyed);
    AM_ViewControl* redoButton = rig.addChild("RedoButton", &destroyed);
    redoButton->setVisible(true, 0xFFFFFFFFu, false);
    rig.pane->setEditMode(false, false);
    auto* face = new PlainGraphic(rig.viewMan.get(), "face");
    rig.viewMan->addGraphic(face);
    redoButton->setGraphic(face, 0);

    rig.edit(5);
    EXPECT_EQ(undoButton->getGraphic(0), highlight);
    EXPECT_EQ(redoButton->getGraphic(0), nullptr) << "nothing to redo: no highlight";
    rig.viewMan->undo();
    EXPECT_EQ(undoButton->getGraphic(0), nullptr);
    const int32_t redraws = redoButton->getRedrawCount();
    // The face is put back so that the next update has a graphic to keep: a redo is waiting, but
    // no "RedoHighlight" was added.
    redoButton->setGraphic(face, 0);
    rig.viewMan->updateUndoButtons();
    EXPECT_EQ(redoButton->getGraphic(0), face) << "without \"RedoHighlight\" the button keeps its graphic";
    EXPECT_GT(redoButton->getRedrawCount(), redraws);
}

TEST(ViewManUndo, AControlDestroyedOutsideTheHistoryTakesTheHistoryWithIt) {
    int32_t destroyed = 0;
    UndoRig rig;
    AM_ViewControl* moved = rig.addChild("moved", &destroyed);
    AM_ViewControl* other = rig.addChild("other", &destroyed);
    rig.viewMan->beginUndo(new AM_ViewControl_BoundsUndo(moved, "move", false));
    moved->moveBy(5, 5, false, false);
    rig.viewMan->endUndo();
    rig.deleteWithUndo(other);
    rig.viewMan->undo();
    // An undone deletion still counts as an entry, ready for redo, so the history holds the move
    // and the deletion.
    ASSERT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 2);
    delete other; // a skin reload, say, destroys a control a record still names
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 0);
    // A surviving deletion record would redo on a destroyed control here. With the history empty
    // neither call does anything, and x stays at 10 plus 5.
    rig.viewMan->redo();
    rig.viewMan->undo();
    EXPECT_EQ(moved->getBounds().x, 15) << "nothing is left to undo";
    rig.viewMan.reset();
    EXPECT_EQ(destroyed, 2);
}
