// The record knob over a real engine whose module has a row of sixteen parameters and a running step:
// arming with Alt, recording into the row by the step and the offset, the wrap of the step, the end of
// recording at the release, targets outside the engine or of another type, the offset menu, the label and
// idle ticks that paint nothing.
#include "AM_View/Controls/values/knobs/AM_View_Rec_Knob.h"

#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"
#include "support/LogCapture.h"

namespace {

// The knob at 20, 20, 28 x 28.
const AM_Point kRecKnobCentre{34, 34};

AM_View_Rec_Knob* recKnobOf(FamilyRig& rig) {
    return dynamic_cast<AM_View_Rec_Knob*>(rig.control);
}

// A knob on "Hundred" recording into the row from "Row0" by `offset`, its step from "Step".
void recKnobConnect(FamilyRig& rig, int32_t offset, const char* first = "Row0") {
    rig.connect(0, "Hundred");
    rig.connect(2, first);
    rig.connect(3, "Step");
    rig.control->setProperty("recParamOffset", 0, std::to_string(offset).c_str());
}

} // namespace

TEST(RecordKnob, AltArmsAndEachTickWritesTheDraggedValueOneStepAheadOfTheRunningStep) {
    FamilyRig rig("Rec_Knob", "20 20 28 28");
    recKnobConnect(rig, 4);
    rig.display("Step", 2);
    rig.press(kRecKnobCentre, AM_ViewInput::kAlt);
    EXPECT_EQ(recKnobOf(rig)->getRecording(), AM_View_Rec_Knob::Recording::armed);
    rig.drag({kRecKnobCentre.x, kRecKnobCentre.y - 10}); // armed: nothing is written before the tick
    EXPECT_FLOAT_EQ(rig.value("Row12"), 0);
    rig.tick();
    // Step 3 (one ahead of 2) x offset 4: the parameter 12 after RecParam gets base 50 + 10 x 0.5, limited
    // to the row's range.
    EXPECT_EQ(recKnobOf(rig)->getRecording(), AM_View_Rec_Knob::Recording::running);
    EXPECT_EQ(recKnobOf(rig)->getStep(), 3);
    EXPECT_FLOAT_EQ(rig.value("Row12"), 1);
    EXPECT_FLOAT_EQ(rig.value("Hundred"), 50) << "recording leaves the knob's own parameter alone";

    // A RecStep at its maximum wraps to its minimum on the next tick.
    rig.display("Step", 7);
    rig.tick();
    EXPECT_EQ(recKnobOf(rig)->getStep(), 0);
    EXPECT_FLOAT_EQ(rig.value("Row0"), 1);

    // The release ends recording; later ticks write nothing.
    rig.release({kRecKnobCentre.x, kRecKnobCentre.y - 10});
    EXPECT_EQ(recKnobOf(rig)->getRecording(), AM_View_Rec_Knob::Recording::off);
    rig.display("Step", 0);
    rig.tick(2);
    EXPECT_FLOAT_EQ(rig.value("Row4"), 0);

    // Without Alt a drag turns the knob itself.
    rig.press(kRecKnobCentre);
    rig.drag({kRecKnobCentre.x, kRecKnobCentre.y - 10});
    rig.release({kRecKnobCentre.x, kRecKnobCentre.y - 10});
    EXPECT_FLOAT_EQ(rig.value("Hundred"), 55);
}

TEST(RecordKnob, ATargetOutsideTheEngineOrOfAnotherTypeIsNotWritten) {
    const struct {
        const char* first;
        int32_t offset;
        float step;
    } cases[] = {{"Row15", 16, 4}, // beyond the last parameter of the engine
                 {"Row15", 1, 0},  // "Step", a display parameter
                 {"Row15", 2, 0}}; // "Word", a text block
    for (const auto& c : cases) {
        FamilyRig rig("Rec_Knob", "20 20 28 28");
        recKnobConnect(rig, c.offset, c.first);
        rig.display("Step", c.step);
        LogCapture log;
        rig.press(kRecKnobCentre, AM_ViewInput::kAlt);
        rig.drag({kRecKnobCentre.x, kRecKnobCentre.y - 10});
        rig.tick();
        rig.release({kRecKnobCentre.x, kRecKnobCentre.y - 10});
        EXPECT_TRUE(log.contains("no parameter to record into")) << c.first << " " << c.offset;
        EXPECT_FLOAT_EQ(rig.value("Step"), c.step) << c.first << " " << c.offset;
        for (int32_t i = 0; i < 16; ++i) {
            std::string row = "Row";
            row += std::to_string(i);
            EXPECT_FLOAT_EQ(rig.value(row.c_str()), 0) << row;
        }
    }
}

TEST(RecordKnob, IdleTicksPaintNothingAndAWriteOnlyWhenSomethingChanged) {
    FamilyRig rig("Rec_Knob", "20 20 28 28");
    recKnobConnect(rig, 1);
    rig.tick();
    const int32_t idle = rig.control->getRedrawCount();
    rig.tick(5);
    EXPECT_EQ(rig.control->getRedrawCount(), idle) << "not recording";

    rig.press(kRecKnobCentre, AM_ViewInput::kAlt);
    rig.tick();
    const int32_t written = rig.control->getRedrawCount();
    rig.tick(3);
    EXPECT_EQ(rig.control->getRedrawCount(), written) << "the same step and value again";
    rig.display("Step", 5);
    rig.tick();
    EXPECT_GT(rig.control->getRedrawCount(), written);
    rig.release(kRecKnobCentre);
}

TEST(RecordKnob, TheOffsetMenuTheEntryPopupAndTheLabel) {
    FamilyRig rig("Rec_Knob", "20 20 28 28");
    rig.read("CONTROL type='Label' name='CtlLabel' bounds='20 50 28 10' parent='Ctl'\n");
    auto* label = dynamic_cast<AM_View_Label*>(rig.control->getFirstChildControl());
    ASSERT_NE(label, nullptr);
    rig.connect(0, "Hundred");
    rig.connect(1, "Menu");
    rig.set("Menu", 0);
    EXPECT_STREQ(recKnobOf(rig)->getShownName(), "...");
    EXPECT_STREQ(label->getText(), "...");

    // A context click lists the entries; the chosen one sets the list parameter.
    rig.press(kRecKnobCentre, AM_ViewInput::kSecondary);
    EXPECT_EQ(rig.menuTitles().front(), "none");
    EXPECT_TRUE(rig.choose("Noise"));
    EXPECT_FLOAT_EQ(rig.value("Menu"), 3);
    EXPECT_STREQ(label->getText(), "Noise");

    rig.control->buildEditMenu({30, 30}, true);
    EXPECT_TRUE(rig.choose("Param +3", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(recKnobOf(rig)->getRecParamOffset(), 3);
    EXPECT_NE(rig.write().find("PROPERTY control='Ctl' name='recParamOffset' id='0' value='3'"),
              std::string::npos);
}
