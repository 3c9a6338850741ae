// A knob read from a setup script, driven through the view manager's pointer entry points over a real
// engine: the engine's parameter moves, the host sees the edit's begin, values and end, host changes move
// the knob at the next tick and repaint only its rectangle, and the knob's setup lines read back unchanged.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Knob.h"
#include "support/ViewManRig.h"

namespace {

const char* const kKnobScript =
    "CONTROL type='Knob' name='Time' bounds='20 20 48 48' parent='editRootControl'\n"
    "PARAMETER control='Time' port='Knob Value' module='Knobs' parameter='Cont'\n"
    "PROPERTY control='Time' name='pointerSize' id='0' value='14.00'\n"
    "PROPERTY control='Time' name='MatrixRingWidth' id='0' value='6.20'\n"
    "PROPERTY control='Time' name='touchSelect' id='0' value='NO'\n";

struct KnobViewRig : ViewManRig {
    KnobViewRig() {
        read(kKnobScript);
        viewMan->getRootControl()->setEditMode(false, false);
        knob = dynamic_cast<AM_View_Knob*>(control("Time"));
        id = bridge.findParameter("Knobs", "Cont")->ParamID;
    }
    void press(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseDown(p, 0);
    }
    void drag(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseDrag(p);
    }
    void release(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseUp(p);
    }
    void wheel(float x, float y, int32_t step) {
        AM_Point p{x, y};
        viewMan->handleMouseWheel(p, 0, step);
    }
    // The ticks after the last wheel message that end the gesture.
    void endWheelGesture() {
        for (int32_t i = 0; i < AM_ViewMan::kWheelGestureTicks; ++i)
            viewMan->timerTick();
    }
    int32_t count(const std::string& line) const {
        return static_cast<int32_t>(std::count(bridge.journal.begin(), bridge.journal.end(), line));
    }
    float engineValue() { return engine.getParameterValue(id, false); }
    void hostSets(float value) {
        engine.setParameterValue(id, value, false);
        bridge.extern_setParameter(id, &value, false);
    }

    AM_View_Knob* knob = nullptr;
    int32_t id = 0;
};

} // namespace

TEST(ViewManKnob, ADragThroughTheViewManagerMovesTheEnginesParameterAndTellsTheHost) {
    KnobViewRig rig;
    ASSERT_NE(rig.knob, nullptr);
    rig.bridge.journal.clear();
    rig.press(44, 44);
    rig.drag(44, 34);
    rig.drag(44, 20);
    rig.release(44, 20);
    EXPECT_EQ(rig.engineValue(), 12);
    EXPECT_EQ(rig.knob->getKnobValue(), 12);
    const std::string id = std::to_string(rig.id);
    ASSERT_GE(rig.bridge.journal.size(), 3u);
    EXPECT_EQ(rig.bridge.journal.front(), "begin " + id);
    EXPECT_EQ(rig.bridge.journal.back(), "end " + id);
    EXPECT_NE(std::find(rig.bridge.journal.begin(), rig.bridge.journal.end(),
                        "host " + id + "=12.000000 engine 12.000000"),
              rig.bridge.journal.end());
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1) << "one undo entry per gesture";
    rig.viewMan->undo();
    EXPECT_EQ(rig.engineValue(), 0);
}

TEST(ViewManKnob, AHostChangeMovesTheKnobAtTheNextTickAndRepaintsOnlyItsRectangle) {
    KnobViewRig rig;
    for (int32_t i = 0; i < AM_ViewMan::kScaleReapplyTicks + 1; ++i)
        rig.viewMan->timerTick();
    rig.hostSets(70);
    EXPECT_NE(rig.knob->getKnobValue(), 70) << "not before the tick";
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.knob->getKnobValue(), 70);

    // The knob asks for its own rectangle only.
    rig.hostSets(30);
    rig.bridge.applyExternalChanges();
    const AM_DirtyRects& dirty = rig.viewMan->getDirtyRects();
    ASSERT_EQ(dirty.count(), 1);
    bool found = false;
    for (int32_t i = 0; i < AM_DirtyRects::kSlots; ++i) {
        const AM_Rect& r = dirty.slot(i);
        if (r.width <= 0) continue;
        found = true;
        EXPECT_GE(r.x, 19);
        EXPECT_GE(r.y, 19);
        EXPECT_LE(r.x + r.width, 69);
        EXPECT_LE(r.y + r.height, 69);
    }
    EXPECT_TRUE(found);
}

TEST(ViewManKnob, HostAutomationDuringADragWaitsForTheRelease) {
    KnobViewRig rig;
    rig.press(44, 44);
    rig.drag(44, 34);
    rig.hostSets(90);
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.knob->getKnobValue(), 5);
    rig.drag(44, 32);
    EXPECT_EQ(rig.engineValue(), 6);
    rig.hostSets(90);
    rig.viewMan->timerTick();
    rig.release(44, 32);
    EXPECT_EQ(rig.knob->getKnobValue(), 90);
}

TEST(ViewManKnob, TheKnobsSetupLinesReadBackUnchanged) {
    KnobViewRig rig;
    const std::string first = rig.write();
    EXPECT_NE(first.find("name='pointerSize' id='0' value='14.00'"), std::string::npos);
    EXPECT_NE(first.find("name='touchSelect' id='0' value='NO'"), std::string::npos);
    EXPECT_NE(first.find("name='MatrixRingWidth' id='0' value='6.20'"), std::string::npos);
    ViewManRig again;
    again.read(first);
    EXPECT_EQ(again.write(), first);
}

// Several wheel notches over the knob are one gesture: the host hears one begin, the values and one end,
// and one undo step, headed by the base's "Wheel Parameter" record, takes the whole turn back.
TEST(ViewManKnob, AWheelGestureIsOneHostEditAndOneUndoStep) {
    KnobViewRig rig;
    rig.bridge.journal.clear();
    for (int notch = 0; notch < 4; ++notch)
        rig.wheel(44, 44, 1);
    const std::string id = std::to_string(rig.id);
    ASSERT_FALSE(rig.bridge.journal.empty());
    EXPECT_EQ(rig.bridge.journal.front(), "begin " + id);
    EXPECT_EQ(rig.count("end " + id), 0) << "the gesture is still open";
    const float turned = rig.engineValue();
    EXPECT_GT(turned, 0);
    rig.endWheelGesture();
    EXPECT_EQ(rig.bridge.journal.back(), "end " + id);
    EXPECT_EQ(rig.count("begin " + id), 1);
    EXPECT_EQ(rig.count("end " + id), 1);
    ASSERT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1) << "one undo step per gesture";
    EXPECT_STREQ(rig.viewMan->getUndoHistory().entryToUndo()->getName(), "Wheel Parameter");
    rig.viewMan->undo();
    EXPECT_EQ(rig.engineValue(), 0);
    rig.viewMan->redo();
    EXPECT_EQ(rig.engineValue(), turned);
}

// A wheel turned while the mouse drags the knob opens nothing of its own, and its end leaves the drag's
// host edit and undo group to the release.
TEST(ViewManKnob, AWheelDuringADragLeavesTheDragsEditToTheRelease) {
    KnobViewRig rig;
    rig.bridge.journal.clear();
    rig.press(44, 44);
    rig.drag(44, 34);
    rig.wheel(44, 34, 1);
    rig.endWheelGesture();
    const std::string id = std::to_string(rig.id);
    EXPECT_EQ(rig.count("end " + id), 0) << "the drag goes on";
    rig.drag(44, 20);
    rig.release(44, 20);
    EXPECT_EQ(rig.count("begin " + id), 1);
    EXPECT_EQ(rig.count("end " + id), 1);
    EXPECT_EQ(rig.bridge.journal.back(), "end " + id);
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1) << "the drag and its wheel are one step";
    const float released = rig.engineValue();
    ASSERT_GT(released, 0);
    rig.viewMan->undo();
    EXPECT_EQ(rig.engineValue(), 0) << "the value from before the drag, not the one at the wheel";
    rig.viewMan->redo();
    EXPECT_EQ(rig.engineValue(), released);
}
