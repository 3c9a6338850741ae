// Value displays over a real engine and view manager: what a click does by range and drag mode, the
// iterate wrap, the drag with and without normed travel, the wheel over allowed-value masks, the value
// texts drawn (hidden default, inactive colour), the information record on hover, matrix targets by menu
// (siblings reset on "not assigned") and by beam (candidate kept by the editor and forgotten when it goes),
// undo records closed on every way out, and the checked value ranges.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/display/AM_View_DisplayValues.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/man/AM_UndoHistory.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "DisplayRig.h"

namespace {

// Compares whole titles, so an entry that merely contains the text does not count.
bool displayMenuHas(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& entry : list)
        if (entry == text) return true;
    return false;
}

TEST(DisplayControl, ClickOpensThePopupOrDragsByRangeAndDragMode) {
    struct Case {
        const char* parameter;
        const char* lines;
        bool popup;
    };
    // The first two cases differ in range alone: the short one opens the popup, the long one
    // drags. The other two turn that round by property, "force menu" for the long range and
    // forceDrag "no" for the short.
    const Case cases[] = {
        {"Small", "", true},
        {"Wide", "", false},
        {"Wide", "PROPERTY control='D1' name='Drag Mode' id='0' value='force menu'\n", true},
        {"Small", "PROPERTY control='D1' name='forceDrag' id='1' value='no'\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + c.lines);
        // A new rig for each case, so the value starts at 0 and no menu is left over from the case
        // before.
        DisplayRig rig;
        AM_View_Display* display = rig.display(c.parameter, c.lines);
        ASSERT_NE(display, nullptr);
        AM_Point p = DisplayRig::centreOf(display);
        rig.press(p);
        // Asked between press and drag, since it is the press that decides between popup and drag.
        EXPECT_EQ(!rig.menuTitles().empty(), c.popup);
        // y grows downwards, so p.y - 5 lies five pixels above the press in spite of the
        // variable's name.
        AM_Point below{p.x, p.y - 5};
        rig.drag(below);
        rig.release(below);
        // Five pixels up drag five steps; a popup leaves the value alone.
        EXPECT_EQ(rig.value("Vals", c.parameter), c.popup ? 0.0f : 5.0f);
    }
}

TEST(DisplayControl, PopupListsTheValuesWithTheCurrentOneCheckedAndSetsTheChosen) {
    DisplayRig rig;
    AM_View_Display* display = rig.display("Mode");
    // Starts from the middle value, so the undo at the end can be told apart from a fall back to
    // 0: it must return to 1, the value before the choice.
    rig.set("Vals", "Mode", 1);
    rig.click(display);
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"Off", "Slow", "Fast"}));
    EXPECT_NE(rig.item("Slow")->flags & kMenuChecked, 0u);
    ASSERT_TRUE(rig.choose(display, "Fast"));
    EXPECT_EQ(rig.value("Vals", "Mode"), 2.0f);
    rig.viewMan->undo();
    EXPECT_EQ(rig.value("Vals", "Mode"), 1.0f);
}

TEST(DisplayControl, IterateStepsOnEachClickAndWrapsAtTheMaximum) {
    DisplayRig rig;
    AM_View_Display* display =
        rig.display("Small", "PROPERTY control='D1' name='iterate' id='1' value='yes'\n");
    ASSERT_TRUE(display->isIterating());
    // One below the maximum of 16: the clicks give 16, then the wrap to 0, then 1.
    rig.set("Vals", "Small", 15);
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        rig.click(display);
        seen.push_back(rig.value("Vals", "Small"));
    }
    EXPECT_EQ(seen, (std::vector<float>{16, 0, 1}));
}

TEST(DisplayControl, NormedTravelMovesTheWholeRangeOverItsShareOfTheEditorHeight) {
    struct Case {
        int travel;
        float dy;
        float expected;
    };
    // Range 0..100 from 50 on a 600-pixel editor: at 50 % the range spans 300 pixels.
    const Case cases[] = {{50, 30, 40}, {50, -30, 60}, {50, 2, 50}, {0, 30, 20}, {0, -80, 100}};
    DisplayRig rig;
    AM_View_Display* display = rig.display("Hundred");
    // The expected values rest on this height: 50 % of 600 pixels is 300, so one step of the range
    // 0..100 takes 3 pixels.
    ASSERT_EQ(rig.viewMan->getRootControl()->getBounds().height, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.travel);
        // The cases share one display, so each has to be put back to 50 first.
        rig.set("Vals", "Hundred", 50);
        display->setProperty("normedMouseTravel", 0, std::to_string(c.travel).c_str());
        AM_Point p = DisplayRig::centreOf(display);
        rig.press(p);
        AM_Point to{p.x, p.y + c.dy};
        rig.drag(to);
        rig.release(to);
        // At 50 %, 30 pixels down take off 10 steps and give 40, while 2 pixels are less than one
        // step and change nothing. At 0 a pixel is a step: 30 down give 20, and 80 up would give
        // 130 but stop at 100.
        EXPECT_EQ(rig.value("Vals", "Hundred"), c.expected);
    }
}

TEST(DisplayControl, IterateDragCopiesTheValueToALikeDisplayBeside) {
    DisplayRig rig;
    AM_View_Display* first =
        rig.display("Small", "PROPERTY control='D1' name='iterate' id='1' value='yes'\n");
    // Both displays stand in the same line to the right of the first without overlapping, so each
    // drag position is over one of them.
    AM_View_Display* like = rig.add("Display", "Like", "90 20 64 12", "integer", "Vals", "Spare");
    AM_View_Display* other = rig.add("Display", "Other", "160 20 64 12", "integer", "Vals", "Wide");
    rig.set("Vals", "Small", 7);
    AM_Point p = DisplayRig::centreOf(first);
    rig.press(p);
    for (const AM_ViewControl* over :
         {static_cast<AM_ViewControl*>(like), static_cast<AM_ViewControl*>(other)}) {
        AM_Point q = DisplayRig::centreOf(over);
        rig.drag(q);
    }
    AM_Point end = DisplayRig::centreOf(other);
    rig.release(end);
    // The gesture itself steps the value from 7 to 8 once; moving over the other displays must not
    // step it again. The copy is therefore 8 and not the 7 it started from.
    EXPECT_EQ(rig.value("Vals", "Small"), 8.0f);
    // "Spare" has the same range and first letter; "Wide" has another range.
    EXPECT_EQ(rig.value("Vals", "Spare"), 8.0f);
    EXPECT_EQ(rig.value("Vals", "Wide"), 0.0f);
}

TEST(DisplayControl, StepsOverTheValuesTheMaskAdmitsWithinTheRange) {
    struct Case {
        const char* parameter;
        float start;
        int steps;
        float expected;
    };
    // Even admits even numbers from 0 to 10, so one step from 4 lands on 6 or 2 and the ends hold.
    // Shut admits no other value to go to, so 5 stays both ways. Small and Mode step by one.
    const Case cases[] = {
        {"Even", 4, 1, 6},  {"Even", 4, -1, 2},   {"Even", 10, 1, 10}, {"Even", 0, -1, 0}, {"Shut", 5, 1, 5},
        {"Shut", 5, -1, 5}, {"Small", 16, 1, 16}, {"Small", 3, -1, 2}, {"Mode", 0, 1, 1},
    };
    DisplayRig rig;
    // One display for each parameter, made once; the cases share them and set their own start
    // value.
    for (const char* name : {"Even", "Shut", "Small", "Mode"})
        rig.display(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + std::to_string(c.start) + " " +
                     std::to_string(c.steps));
        rig.set("Vals", c.parameter, c.start);
        std::vector<AM_ViewControl*> shown;
        rig.viewMan->getRootControl()->findControlsOfType("Display", shown);
        // The display is found by the parameter on its first port, so the wheel turns over the
        // right one of the four wherever the rig placed it.
        for (AM_ViewControl* display : shown)
            if (std::strcmp(display->getPortRecord(0)->parameter->shortName, c.parameter) == 0) {
                AM_Point p = DisplayRig::centreOf(display);
                rig.wheel(p, c.steps);
            }
        EXPECT_EQ(rig.value("Vals", c.parameter), c.expected);
    }
}

TEST(DisplayControl, AGestureIsOneUndoStep) {
    DisplayRig rig;
    AM_View_Display* display = rig.display("Even");
    AM_Point p = DisplayRig::centreOf(display);
    for (int i = 0; i < 3; ++i)
        rig.wheel(p, 1);
    // Three steps from Even's starting value of 4: 6, 8, 10.
    EXPECT_EQ(rig.value("Vals", "Even"), 10.0f);
    // A wheel has no release to end the gesture, so its undo record is closed by time. The ticks
    // must pass before the undo, which then takes back the three steps together.
    for (int i = 0; i < 30; ++i)
        rig.viewMan->timerTick();
    EXPECT_EQ(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);
    rig.viewMan->undo();
    EXPECT_EQ(rig.value("Vals", "Even"), 4.0f);
}

TEST(DisplayControl, ThePressRecordIsClosedOnReleaseAndWhenTheDisplayGoesMidDrag) {
    DisplayRig rig;
    AM_View_Display* display = rig.display("Wide");
    AM_Point p = DisplayRig::centreOf(display);
    rig.press(p);
    AM_Point up{p.x, p.y - 4};
    rig.drag(up);
    EXPECT_NE(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);
    rig.release(up);
    EXPECT_EQ(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);
    // Press, drag and release leave one entry, however many moves the drag was made of.
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1);

    rig.press(up);
    AM_Point further{p.x, p.y - 10};
    rig.drag(further);
    ASSERT_NE(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);
    // Deleted with the button still down and its record open. The record must be closed by the
    // deletion, since no release can reach the display any more.
    delete display;
    EXPECT_EQ(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);
    rig.release(further);
    // The first drag went up 4 pixels and the second 6 more, which makes 10. The value set before
    // the display went stays, and the late release changes nothing.
    EXPECT_EQ(rig.value("Vals", "Wide"), 10.0f);
}

// ---- Texts and painting

// The pixels of `display`'s bounds painted in pure `rgb` (alpha ignored).
int displayPixels(DisplayRig& rig, AM_View_Display* display, uint32_t rgb) {
    // Set before the painting, which needs a font to draw the value text with.
    AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
    // The first display sits at 20, 20: the corner of the editor that holds it is enough.
    constexpr int32_t kWidth = 100;
    AM_AGG_Context context(kWidth, 40);
    // Paints from the root control, so the display is drawn at its place in the editor and its
    // bounds can be used as pixel positions below.
    rig.viewMan->getRootControl()->paintTree(&context, {0, 0, kWidth, 40}, true, false, false);
    const AM_Rect& b = display->getBounds();
    int count = 0;
    for (auto y = static_cast<int32_t>(b.y); y < static_cast<int32_t>(b.y + b.height); ++y)
        for (auto x = static_cast<int32_t>(b.x); x < static_cast<int32_t>(b.x + b.width); ++x) {
            const Pixel32 px = context.getPixel32()[y * kWidth + x];
            // The colour must match exactly, so pixels blended at the edges of the glyphs are not
            // counted. The callers therefore ask for none or some and not for a certain number.
            if (px.alpha > 128 && ((uint32_t(px.red) << 16) | (uint32_t(px.green) << 8) | px.blue) == rgb)
                ++count;
        }
    return count;
}

TEST(DisplayControl, HiddenDefaultAndInactiveValueColour) {
    DisplayRig rig;
    AM_Colour text{nullptr, "ink", 0xFF0000FFu};
    AM_Colour dim{nullptr, "dim", 0x0000FFFFu};
    AM_View_Display* display =
        rig.display("Mode", "PROPERTY control='D1' name='invisibleDefault' id='1' value='yes'\n"
                            "PROPERTY control='D1' name='inactiveValue' id='0' value='2'\n");
    // Slot 2 holds the normal text colour and slot 3 the one for the inactive value. Pure red and
    // pure blue keep the two apart when the pixels are counted.
    display->setColour(&text, 2);
    display->setColour(&dim, 3);
    display->setFontSize(12);
    // Mode is still at its default of 0, which is hidden. Neither count can be negative, so a sum
    // of 0 means that both are 0.
    EXPECT_EQ(displayPixels(rig, display, 0xFF0000) + displayPixels(rig, display, 0x0000FF), 0);
    rig.set("Vals", "Mode", 1);
    EXPECT_GT(displayPixels(rig, display, 0xFF0000), 0);
    EXPECT_EQ(displayPixels(rig, display, 0x0000FF), 0);
    // 2 is the value declared inactive, so the text changes colour completely: blue appears and no
    // red is left.
    rig.set("Vals", "Mode", 2);
    EXPECT_EQ(displayPixels(rig, display, 0xFF0000), 0);
    EXPECT_GT(displayPixels(rig, display, 0x0000FF), 0);
}

TEST(DisplayControl, ValueTextsByKindAndCheckedRanges) {
    DisplayRig rig;
    AM_View_Display* mode = rig.display("Mode");
    AM_View_Display* huge = rig.display("Huge");
    AM_View_Display* target = rig.display("Dest1", "", "MM1");
    // A matrix target stores the ParamID of the parameter it points to, so the text for this
    // number must name the module and the parameter.
    const int32_t cutoff = rig.parameter("Knobs", "Cutoff")->ParamID;
    struct Case {
        AM_View_Display* display;
        float value;
        std::string text;
    };
    const Case cases[] = {
        {mode, 1, "Slow"},        {mode, 3, ""}, // past the table: no text
        {mode, -1, ""},                          // before it
        {huge, 123456, "123456"}, {target, -1, "none"}, {target, static_cast<float>(cutoff), "Knobs: Cutoff"},
        {target, 5000, "none"}, // names no parameter
        {target, -7, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The text is asked for without setting the value, so numbers outside the range can be
        // tried too. A value list answers those with an empty text, a matrix target with "none".
        EXPECT_EQ(c.display->valueText(c.value), c.text);
    }
}

TEST(DisplayControl, HoverPublishesModuleParameterAndValueText) {
    DisplayRig rig;
    AM_View_Display* mode = rig.display("Mode");
    AM_View_Display* target = rig.display("Dest1", "", "MM1");
    rig.set("Vals", "Mode", 2);
    rig.set("MM1", "Dest1", static_cast<float>(rig.parameter("Knobs", "Reso")->ParamID));
    AM_Point over = DisplayRig::centreOf(mode);
    // A move with no press before it, which makes this a hover.
    rig.drag(over);
    ASSERT_FALSE(rig.viewMan->published.empty());
    EXPECT_EQ(rig.viewMan->published.back(), "Mode:Fast");
    EXPECT_EQ(rig.viewMan->record.source,
              rig.bridge.getModuleInfo(rig.parameter("Vals", "Mode")->moduleIndex));
    over = DisplayRig::centreOf(target);
    rig.drag(over);
    // The first colon separates the parameter from its value text; the second belongs to the text
    // itself, "Knobs: Reso".
    EXPECT_EQ(rig.viewMan->published.back(), "Dest1:Knobs: Reso");
    // The source is the module that owns the display's own parameter, MM1, and not Knobs, to which
    // its value points.
    EXPECT_EQ(rig.viewMan->record.source,
              rig.bridge.getModuleInfo(rig.parameter("MM1", "Dest1")->moduleIndex));
}

TEST(DisplayControl, DroppedTextsSetTheMatchingValueOnly) {
    DisplayRig rig;
    AM_View_Display* mode = rig.display("Mode");
    EXPECT_TRUE(mode->assignDroppedText("Fast"));
    EXPECT_EQ(rig.value("Vals", "Mode"), 2.0f);
    // "Faster" begins with a valid text but is not one, so the comparison has to cover the whole
    // word. A refused text leaves the value at 2.
    EXPECT_FALSE(mode->assignDroppedText("Faster"));
    EXPECT_FALSE(mode->assignDroppedText(nullptr));
    EXPECT_EQ(rig.value("Vals", "Mode"), 2.0f);
}

TEST(DisplayControl, RangesAreCheckedBeforeTheyIndexOrLoop) {
    EXPECT_EQ(AM_DisplayValues::countValues(0, 16), 17);
    // 65536 values are the most that is accepted: -1 to 65534 makes exactly that many, and 0 to
    // 65536 on the next line one too many, which gives 0.
    EXPECT_EQ(AM_DisplayValues::countValues(-1, 65534), 65536);
    EXPECT_EQ(AM_DisplayValues::countValues(0, 65536), 0);
    EXPECT_EQ(AM_DisplayValues::countValues(5, 4), 0);
    EXPECT_EQ(AM_DisplayValues::countValues(0, std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(AM_DisplayValues::countValues(std::nanf(""), 3), 0);
    // 2.4 rounds to 2, and 2 is at index 1 in a range that starts at 1. Values outside the range
    // and those that are no number give -1.
    EXPECT_EQ(AM_DisplayValues::indexOf(2.4f, 1, 3), 1);
    EXPECT_EQ(AM_DisplayValues::indexOf(4, 1, 3), -1);
    EXPECT_EQ(AM_DisplayValues::indexOf(std::nanf(""), 1, 3), -1);
    // A range without extent would mean dividing by zero, so its share is set to 0; an upside-down
    // range gets the same.
    EXPECT_EQ(AM_DisplayValues::shareOf(3, 3, 3), 0.0f);
    EXPECT_EQ(AM_DisplayValues::shareOf(3, 5, 1), 0.0f);
    EXPECT_EQ(AM_DisplayValues::shareOf(5, 0, 10), 0.5f);

    // A value is rounded to the source number the mask is asked about; one that is no source number at all
    // only a parameter without a mask allows.
    ParamInfo three("Three", "Three", ParamKind::Integer, 0, 1e9f, 0);
    three.hasSourceMask = 1;
    // Sets bit 3 of the first word. 2.6 and 3.4 round to 3 and pass; 2.4 rounds to 2 and 3.5 to 4,
    // whose bits this line leaves out.
    three.sourceMask[0] = 1u << 3;
    const ParamInfo unmasked("Unmasked", "Unmasked", ParamKind::Integer, 0, 1e9f, 0);
    for (const float value : {2.6f, 3.4f})
        EXPECT_TRUE(AM_DisplayValues::allows(three, value)) << value;
    for (const float value : {2.4f, 3.5f, -0.6f, 1000.0f, std::nanf("")}) {
        EXPECT_FALSE(AM_DisplayValues::allows(three, value)) << value;
        EXPECT_TRUE(AM_DisplayValues::allows(unmasked, value)) << value;
    }

    ParamInfo none("None", "None", ParamKind::Integer, 0, 1e9f, 0);
    none.hasSourceMask = 1;
    for (uint32_t& word : none.sourceMask)
        word = 0;
    // With no value admitted the search has nothing to find in a range of a billion; it has to end
    // and give back the value it started from.
    EXPECT_EQ(AM_DisplayValues::stepInRange(none, 0, 0, 1e9f, 1), 0.0f);
    // The entries are out of numerical order on purpose: stepping follows the list, so the entry
    // after 2 is 7 and not 3.
    AM_NamedValueList list{"", "L", {{-1, "Off"}, {2, "Two"}, {7, "Seven"}, {3, "Three"}}};
    ParamInfo open("Open", "Open", ParamKind::Integer, 0, 5, 0);
    EXPECT_EQ(AM_DisplayValues::stepInList(list, open, 2, 0, 5, 1), 3.0f);  // 7 lies outside the range
    EXPECT_EQ(AM_DisplayValues::stepInList(list, open, 2, 0, 5, -1), 2.0f); // -1 is skipped: nothing before
    // The range would allow 3, but the empty mask does not, so the value stays at 2.
    EXPECT_EQ(AM_DisplayValues::stepInList(list, none, 2, 0, 5, 1), 2.0f);
}

// ---- Matrix targets

TEST(DisplayControl, NotAssignedSetsMinusOneAndTheSiblingsToTheirDefaults) {
    DisplayRig rig;
    AM_View_Display* dest = rig.display("Dest1", "", "MM1");
    const int32_t cutoff = rig.parameter("Knobs", "Cutoff")->ParamID;
    // Each sibling gets a value other than its default, so the test can tell which ones the
    // unassigning resets and which it leaves alone.
    rig.set("MM1", "Dest1", static_cast<float>(cutoff));
    rig.set("MM1", "Curve", 2);
    rig.set("MM1", "Qntze", 5);
    rig.set("MM1", "Depth", 0.5f);
    rig.set("MM1", "Late", 3);
    rig.click(dest, AM_ViewInput::kSecondary);
    const std::vector<std::string> titles = rig.menuTitles();
    for (const char* expected :
         {"Curve", "Qntze", "Assign Recent", "unassign Knobs: Cutoff", "Knobs", "Cutoff", "Reso", "Exp"})
        EXPECT_TRUE(displayMenuHas(titles, expected)) << expected;
    // Plain is no modulation target and Late belongs to the next target in the module, so neither
    // may be offered here.
    EXPECT_FALSE(displayMenuHas(titles, "Plain"));
    EXPECT_FALSE(displayMenuHas(titles, "Late"));
    EXPECT_NE(rig.item("Log")->flags & kMenuChecked, 0u);

    // The same menu sets the siblings: S is the value 3 of Curve, one after Log, which was checked
    // at 2.
    ASSERT_TRUE(rig.choose(dest, "S"));
    EXPECT_EQ(rig.value("MM1", "Curve"), 3.0f);
    // The menu is built on the click, so it has to be opened again before the next choice.
    rig.click(dest, AM_ViewInput::kSecondary);
    ASSERT_TRUE(rig.choose(dest, "unassign Knobs: Cutoff"));
    EXPECT_EQ(rig.value("MM1", "Dest1"), -1.0f);
    EXPECT_EQ(rig.value("MM1", "Curve"), 0.0f);
    EXPECT_EQ(rig.value("MM1", "Qntze"), 0.0f);
    EXPECT_EQ(rig.value("MM1", "Depth"), 0.5f); // not stepped
    EXPECT_EQ(rig.value("MM1", "Late"), 3.0f);  // after the next target
    rig.click(dest, AM_ViewInput::kSecondary);
    // With no target set, the entry that named the parameter is replaced by "not assigned", which
    // is checked.
    ASSERT_NE(rig.item("not assigned"), nullptr);
    EXPECT_NE(rig.item("not assigned")->flags & kMenuChecked, 0u);
    ASSERT_TRUE(rig.choose(dest, "Reso"));
    EXPECT_EQ(rig.value("MM1", "Dest1"), static_cast<float>(rig.parameter("Knobs", "Reso")->ParamID));
}

TEST(DisplayControl, ABeamReleasedOnAKnobTargetsItsParameter) {
    DisplayRig rig;
    AM_View_Display* dest = rig.display("Dest1", "", "MM1");
    AM_ViewControl* knob =
        rig.add<AM_ViewControl>("Knob", "K", "300 200 48 48", "Knob Value", "Knobs", "Cutoff");
    AM_ViewControl* plain =
        rig.add<AM_ViewControl>("Knob", "P", "400 200 48 48", "Knob Value", "Knobs", "Plain");
    ASSERT_NE(knob, nullptr);
    AM_View_BeamState* beam = rig.viewMan->getBeamState();
    AM_Point p = DisplayRig::centreOf(dest);
    rig.press(p);
    EXPECT_TRUE(dest->isBeamActive());
    // While the beam is active the display is listed as an overlay of the view manager; the
    // release below has to take it out again.
    EXPECT_GE(rig.viewMan->indexOfOverlay(dest), 0);
    AM_Point onPlain = DisplayRig::centreOf(plain);
    rig.drag(onPlain);
    EXPECT_EQ(beam->candidate, nullptr); // no modulation target
    AM_Point onKnob = DisplayRig::centreOf(knob);
    rig.drag(onKnob);
    EXPECT_EQ(beam->candidate, knob);
    // The area to redraw must reach as far as the candidate. The knob spans 300 to 348 across, so
    // with 3 pixels to spare the area has to cover 297 to 351.
    const AM_Rect area = dest->getDrawBounds();
    EXPECT_LE(area.x, 300 - 3);
    EXPECT_GE(area.x + area.width, 348 + 3);
    rig.release(onKnob);
    EXPECT_FALSE(dest->isBeamActive());
    EXPECT_LT(rig.viewMan->indexOfOverlay(dest), 0);
    // The candidate is cleared by the same release that uses it, so its parameter has to be read
    // first; the value below shows that it was.
    EXPECT_EQ(beam->candidate, nullptr);
    EXPECT_EQ(rig.value("MM1", "Dest1"), static_cast<float>(rig.parameter("Knobs", "Cutoff")->ParamID));
}

TEST(DisplayControl, TheEditorForgetsACandidateThatGoesMidBeam) {
    DisplayRig rig;
    AM_View_Display* dest = rig.display("Dest1", "", "MM1");
    AM_ViewControl* knob =
        rig.add<AM_ViewControl>("Knob", "K", "300 200 48 48", "Knob Value", "Knobs", "Cutoff");
    AM_Point p = DisplayRig::centreOf(dest);
    rig.press(p);
    AM_Point onKnob = DisplayRig::centreOf(knob);
    rig.drag(onKnob);
    ASSERT_EQ(rig.viewMan->getBeamState()->candidate, knob);
    // The view manager's beam state still points to the knob here. The pointer must be cleared as
    // the knob goes, or the release would follow it into freed memory.
    delete knob;
    EXPECT_EQ(rig.viewMan->getBeamState()->candidate, nullptr);
    // Released where the knob was: with no candidate left the target stays at -1, not assigned.
    rig.release(onKnob);
    EXPECT_EQ(rig.value("MM1", "Dest1"), -1.0f);
    // A second editor keeps a beam of its own.
    DisplayRig other;
    EXPECT_NE(other.viewMan->getBeamState(), rig.viewMan->getBeamState());
}

} // namespace

namespace {

TEST(DisplayControl, TheEditMenuAttachesAPaneAndSwitchesIterateAndTheHiddenDefault) {
    DisplayRig rig;
    const std::string panes =
        "CONTROL type='Pane' name='P1' bounds='300 20 80 80' parent='editRootControl'\n"
        "CONTROL type='Pane' name='P2' bounds='400 20 80 80' parent='editRootControl'\n";
    // Read before the menu is built, which lists the panes the editor holds at that moment.
    rig.read(panes);
    AM_View_Display* display = rig.display("Small");
    auto* second =
        dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "P2"));
    ASSERT_NE(second, nullptr);

    display->buildEditMenu({30, 30}, true);
    // The editor's root is a pane too.
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"D1", "", "Attach Pane", "editRootControl", "P1",
                                                          "P2", "", "iterate", "invisible Default"}));
    // The tag says that the choice comes from the edit menu, so it is not handled as one from the
    // value popup.
    ASSERT_TRUE(rig.choose(display, "P2", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(display->getClientPane(), second);
    ASSERT_TRUE(rig.choose(display, "iterate", AM_ViewControl::kEditMenuTag));
    EXPECT_TRUE(display->isIterating());

    // Built again because the check marks show the state at the time of building; P2 and iterate
    // have been switched on since.
    display->buildEditMenu({30, 30}, true);
    for (const auto& [title, checked] :
         {std::pair{"P1", false}, {"P2", true}, {"iterate", true}, {"invisible Default", false}}) {
        ASSERT_NE(rig.item(title), nullptr) << title;
        EXPECT_EQ((rig.item(title)->flags & kMenuChecked) != 0, checked) << title;
    }
    ASSERT_TRUE(rig.choose(display, "P2", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(display->getClientPane(), nullptr) << "the attached pane chosen again lets go";
}

TEST(DisplayControl, SwitchesAndPropertiesAreWrittenAndReadBack) {
    const std::string lines = "PROPERTY control='D1' name='iterate' id='1' value='yes'\n"
                              "PROPERTY control='D1' name='invisibleDefault' id='1' value='yes'\n"
                              "PROPERTY control='D1' name='normedMouseTravel' id='0' value='50'\n"
                              "PROPERTY control='D1' name='Drag Mode' id='0' value='force menu'\n";
    // Declared outside the block, so the text outlasts the editor that wrote it and the second one
    // starts with nothing else from the first.
    std::string written;
    {
        DisplayRig rig;
        rig.display("Small", lines);
        written = writtenText([&rig](std::FILE* file) { rig.viewMan->writeSetup(file); });
    }
    for (const char* expected :
         {"name='iterate' id='1' value='yes'", "name='invisibleDefault' id='1' value='yes'",
          "name='normedMouseTravel' id='0' value='50'", "name='Drag Mode' id='0' value='force menu'"})
        EXPECT_NE(written.find(expected), std::string::npos) << expected;
    DisplayRig again;
    // Reads the whole setup in an editor to which no display was added, so the D1 found next can
    // come from the text alone.
    again.viewMan->readSetup(written.c_str(), static_cast<int32_t>(written.size()), true);
    auto* display =
        dynamic_cast<AM_View_Display*>(AM_GuiObject::findByName(again.viewMan->getRootControl(), "D1"));
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->isIterating());
}

} // namespace
