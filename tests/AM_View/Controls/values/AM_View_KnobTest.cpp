// Knobs: drag distances to values for each drag mode, the wheel, double clicks, radial clicks, the drawn
// position, the "Menu" entry list with "none", page selection, typed values and the setup lines a knob
// writes back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/ControlRig.h"
#include "support/WrittenText.h"

namespace {

// A view host that records undo records, popups and page selections as the view manager would get them.
class KnobHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    // Only the record's name is kept. That is enough to count the records and to see that one
    // gesture makes one of them.
    void beginParameterUndo(AM_ViewControl*, const char* name, ParamInfo*) override {
        undo.emplace_back(name);
    }
    bool isUndoHeld() const override { return held; }
    void setUndoHeld(bool on) override { held = on; }
    void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu& entries) override {
        menu = entries;
    }
    // A wheel event carries no position, so a knob that has to know what lies under the mouse asks
    // the host. Tests set the position through the mouse member.
    AM_Point getLastMousePosition() const override { return mouse; }
    void selectPage(const char* name) override { pages.emplace_back(name); }

    std::vector<std::string> undo;
    bool held = false;
    AM_ControlMenu menu;
    // The initial (0, 0) lies outside the bounds that the rig gives its knobs, so a wheel event
    // turns the knob itself unless a test moves the mouse.
    AM_Point mouse{};
    std::vector<std::string> pages;
};

// The rig offers parameters of different ranges because the size of a drag step depends on the
// range. "Shape" is a list whose entry 1 is the word "none", for tests that connect it to a knob's
// second port. As the root is deleted in the destructor body, the controls' host and bridge still
// exist at that point.
struct KnobRig {
    KnobRig() : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declare(ParamInfo("Cont", "Cont", ParamKind::Continuous, 0, 100, 50), 0x4);
        module->declare(ParamInfo("Big", "Big", ParamKind::Continuous, 0, 5000, 0), 0x4);
        module->declare(ParamInfo("Fifty", "Fifty", ParamKind::Continuous, 0, 50, 0), 0x4);
        module->declare(ParamInfo("Twenty", "Twenty", ParamKind::Continuous, 0, 20, 0), 0x4);
        module->declare(ParamInfo("Wide", "Wide", ParamKind::Continuous, 0, 1000, 0), 0x4);
        module->declare(ParamInfo("Forty", "Forty", ParamKind::Continuous, 0, 40, 0), 0x4);
        module->declareList(ParamInfo("Shape", "Shape", ParamKind::Integer, 0, 2, 0), {"Sine", "none", "Saw"},
                            0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    ~KnobRig() { delete host.root; }

    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    // A null name leaves the knob unconnected. Otherwise the start value is set before the port is
    // connected, so the knob meets a parameter that already holds it. The bounds put the centre at
    // (124, 124).
    AM_View_Knob* addKnob(const char* name, float start = 0) {
        const AM_Rect bounds{100, 100, 48, 48};
        auto* knob = static_cast<AM_View_Knob*>(AM_View_Knob::create(&host, &bounds));
        root->addChildControl(knob, 0xFFFFFFFFu, false);
        knob->setVisible(true, 0xFFFFFFFFu, false);
        knob->setEditMode(false, false);
        if (name != nullptr) {
            set(name, start);
            knob->connectParameterPort(0, parameter(name));
        }
        return knob;
    }
    void set(const char* name, float v) { bridge.view_setParameter(parameter(name)->ParamID, &v); }
    // This reads the engine and not the knob, so a test can tell a value that was really sent from
    // one that the knob merely shows.
    float value(const char* name) { return engine.getParameterValue(parameter(name)->ParamID, false); }
    // A press at the centre, drags up by each distance in turn, and the release.
    static void drag(AM_View_Knob* knob, std::vector<float> ups, uint32_t modifiers = 0) {
        const AM_Point centre{124, 124};
        knob->handleMouseDown(centre, modifiers);
        for (float up : ups)
            knob->handleMouseDrag(0, {centre.x, centre.y - up});
        // The release comes at the last drag position, or at the centre when there was no drag, so
        // it adds no movement of its own. An empty list of distances is a plain click.
        knob->handleMouseUp({centre.x, centre.y - (ups.empty() ? 0 : ups.back())});
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    KnobHost host;
    TestControl* root = nullptr;
};

} // namespace

TEST(ViewKnob, DragDistancesGiveTheValuesOfEachDragMode) {
    // The distances are pixels upwards from the press, each measured from the press and not from
    // the one before. A null property leaves the knob as it was created.
    struct Case {
        const char* what;
        const char* parameter;
        float start;
        const char* property;
        const char* setting;
        uint32_t modifiers;
        std::vector<float> ups;
        float expected;
    };
    // The range of 100 moves 0.5 per pixel, so 10 pixels turn 50 into 55. With a quantize step of
    // 5, 7 pixels are 3.5 and change nothing, while 12 pixels are 6, one whole step, and turn 52
    // into 57. From 97, 40 pixels would lead to 117; the limit comes first and the result is 100,
    // although that is no whole step from 97. The normed travel takes 50 % of the root's height of
    // 300, so 30 of 150 pixels are a fifth of the range.
    const Case cases[] = {
        {"range 100: 1 per 2 pixels", "Cont", 50, nullptr, nullptr, 0, {10}, 55},
        {"downwards", "Cont", 50, nullptr, nullptr, 0, {-10}, 45},
        {"limited at the maximum", "Cont", 50, nullptr, nullptr, 0, {400}, 100},
        {"range 5000: 20 per pixel", "Big", 1000, nullptr, nullptr, 0, {10}, 1200},
        {"Shift: 0.01 per pixel", "Cont", 50, nullptr, nullptr, AM_ViewInput::kShift, {10}, 50.1f},
        {"Shift on a step of 40: 1 per pixel",
         "Big",
         1000,
         nullptr,
         nullptr,
         AM_ViewInput::kShift,
         {10},
         1010},
        {"customScale 1, range 50: 3 pixels give 3", "Fifty", 10, "customScale", "1", 0, {3}, 13},
        {"customScale 0.5, range 20: (int)(1.5 / 0.2) * 0.2",
         "Twenty",
         10,
         "customScale",
         "0.5",
         0,
         {3},
         11.4f},
        {"customScale 0.01 makes every drag fine", "Cont", 50, "customScale", "0.01", 0, {10}, 50.1f},
        {"quantize 5: less than a step stays", "Cont", 50, "quantize step", "5", 0, {7}, 50},
        {"quantize 5: steps of 5 from the start", "Cont", 52, "quantize step", "5", 0, {12}, 57},
        {"quantize 5: limited to the range first", "Cont", 97, "quantize step", "5", 0, {40}, 100},
        {"normed travel 50 % of 300 pixels: 150 pixels the full range",
         "Cont",
         0,
         "normedMouseTravel",
         "50",
         0,
         {30},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KnobRig rig;
        AM_View_Knob* knob = rig.addKnob(c.parameter, c.start);
        if (c.property != nullptr) knob->setProperty(c.property, 0, c.setting);
        KnobRig::drag(knob, c.ups, c.modifiers);
        // The engine and the knob are both checked, because the knob keeps a value of its own that
        // has to agree with what it sent. The tolerance covers products such as 7 * 0.2 that a
        // float cannot hold exactly.
        EXPECT_NEAR(rig.value(c.parameter), c.expected, 1e-3);
        EXPECT_NEAR(knob->getKnobValue(), c.expected, 1e-3);
    }
}

// A step of 5 may end at the limit and off its own grid, as the table above shows with 97 to 100.
// From six upwards the value keeps to whole steps from the start, so here it stops at 98 and does
// not reach 100.
TEST(ViewKnob, QuantizeStepsOfSixOrMoreAreBroughtBackIntoRangeByWholeSteps) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 90);
    knob->setProperty("quantize step", 0, "8");
    KnobRig::drag(knob, {30});
    // 90 + 15 is not limited: one step to 98; two steps (106) would leave the range.
    EXPECT_FLOAT_EQ(rig.value("Cont"), 98);
}

TEST(ViewKnob, ACustomSnapHoldsTheValueForThreeDragEvents) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 6);
    // From 6, a drag of 8 pixels reaches 6 + 4 = 10, the snap value. The next three events would
    // give 11, 12 and 13 but stay at 10. The fifth gives 6 + 16 / 2 = 14, so the distance moved
    // while the value was held is not lost.
    knob->setProperty("customSnap", 0, "10");
    std::vector<float> seen;
    knob->handleMouseDown({124, 124}, 0);
    for (float up : {8.0f, 10.0f, 12.0f, 14.0f, 16.0f}) {
        knob->handleMouseDrag(0, {124, 124 - up});
        seen.push_back(rig.value("Cont"));
    }
    knob->handleMouseUp({124, 108});
    EXPECT_EQ(seen, (std::vector<float>{10, 10, 10, 10, 14}));
}

TEST(ViewKnob, WheelNotchesStepByTheDragStepShiftOrQuantizeStep) {
    struct Case {
        const char* what;
        float start;
        const char* quantize;
        uint32_t modifiers;
        float notch;
        float expected;
    };
    // A quantized notch that would leave the range is refused whole: 98 + 5 is 103, so the value
    // stays at 98. This differs from a quantized drag with the same step, which goes on to the
    // limit.
    const Case cases[] = {
        {"up: +1", 50, nullptr, 0, 1, 51},
        {"down: -1", 50, nullptr, 0, -1, 49},
        {"Shift: +0.01", 50, nullptr, AM_ViewInput::kShift, 1, 50.01f},
        {"quantize 5: +5", 50, "5", 0, 1, 55},
        {"quantize 5 at the end: refused", 98, "5", 0, 1, 98},
        {"at the maximum: stays", 100, nullptr, 0, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KnobRig rig;
        AM_View_Knob* knob = rig.addKnob("Cont", c.start);
        if (c.quantize != nullptr) knob->setProperty("quantize step", 0, c.quantize);
        knob->beginWheel();
        knob->mouseWheel(static_cast<int32_t>(c.modifiers), c.notch);
        knob->endWheel();
        EXPECT_NEAR(rig.value("Cont"), c.expected, 1e-4);
        // The wheel shares the gesture calls with a drag, so the end of the gesture must leave the
        // knob free again; a knob still counted as dragging would hold off changes from the host.
        EXPECT_FALSE(knob->isDragging());
    }
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 50);
    // Setting up the knob may have left lines in the journal. They are removed so that the first
    // and last lines belong to the wheel gesture, which must open with one "begin" and close with
    // the matching "end".
    rig.bridge.journal.clear();
    knob->beginWheel();
    for (int32_t i = 0; i < 3; ++i)
        knob->mouseWheel(0, 1);
    knob->endWheel();
    EXPECT_EQ(rig.value("Cont"), 53);
    EXPECT_EQ(rig.host.undo, std::vector<std::string>{"Change Parameter"}) << "one record per wheel gesture";
    const std::string id = std::to_string(rig.parameter("Cont")->ParamID);
    EXPECT_EQ(rig.bridge.journal.front(), "begin " + id);
    EXPECT_EQ(rig.bridge.journal.back(), "end " + id);
}

TEST(ViewKnob, DoubleClickAndControlClickGoBackToTheDefault) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 80);
    knob->handleDoubleClick({124, 124}, 0);
    EXPECT_EQ(rig.value("Cont"), 50);
    // The double click has already left the default 50, so the value is moved away before the
    // Control-click has to bring it back.
    rig.set("Cont", 10);
    KnobRig::drag(knob, {}, AM_ViewInput::kControl);
    EXPECT_EQ(rig.value("Cont"), 50);

    // A wrapping display goes to the default's repetition nearest to the value.
    AM_View_Knob* wrapped = rig.addKnob("Wide", 700);
    // The default of "Wide" is 0 and repeats every 360: 0, 360, 720. From 700 the repetition at
    // 720 is only 20 away and the one at 360 is 340 away, so the reset goes up to 720 and not back
    // to 0.
    wrapped->setProperty("modulo", 0, "360");
    wrapped->handleDoubleClick({124, 124}, 0);
    EXPECT_EQ(rig.value("Wide"), 720);

    // Without a parameter there is no declared default to return to; the knob then uses its own,
    // which is 50.
    AM_View_Knob* unconnected = rig.addKnob(nullptr);
    unconnected->handleDoubleClick({124, 124}, 0);
    EXPECT_EQ(unconnected->getKnobValue(), 50);
}

TEST(ViewKnob, RadialClicksSetTheValueByAngleOutsideTheKnobsCircle) {
    struct Case {
        const char* what;
        float degreesFromBottom; // clockwise seen from 6 o'clock
        float expected;
        bool fine;
    };
    // The knob's centre is (124, 124), its circle 24 pixels; clicks land 30 pixels out.
    const Case cases[] = {
        {"7 o'clock: the minimum", 30, 0, false},
        {"12 o'clock: the middle", 180, 50, false},
        {"3 o'clock", 270, 80, false},
        {"between 5 o'clock and 310 degrees: the maximum", 335, 100, false},
        {"bottom centre: nothing set, a fine drag", 0, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KnobRig rig;
        AM_View_Knob* knob = rig.addKnob("Cont", 40);
        knob->setProperty("radialExtent", 0, "0.5");
        const double a = c.degreesFromBottom * M_PI / 180.0;
        // Zero degrees points down the screen, where y is largest, so the cosine is added to y.
        // The sine is subtracted from x, which makes 90 degrees point left to 9 o'clock and the
        // angle run clockwise.
        const AM_Point point{static_cast<float>(124 - std::sin(a) * 30),
                             static_cast<float>(124 + std::cos(a) * 30)};
        // With the extent set, the knob must also claim points beyond its bounds, which end at
        // 148. The click at 12 o'clock, for example, is at (124, 94), above the top edge at 100.
        EXPECT_EQ(knob->getControlInPoint(point, false, nullptr), knob);
        knob->handleMouseDown(point, 0);
        EXPECT_NEAR(rig.value("Cont"), c.expected, 1e-3);
        knob->handleMouseDrag(0, {point.x, point.y - 10});
        if (c.fine) {
            // The drag after a click in the gap moves 0.01 per pixel, so 10 pixels add 0.1 to the
            // untouched 40. For the other rows only the value set by the press is checked.
            EXPECT_NEAR(rig.value("Cont"), c.expected + 0.1f, 1e-3);
        }
        knob->handleMouseUp(point);
    }
}

TEST(ViewKnob, AnglesGiveStepsThatSuitTheRange) {
    KnobRig rig;
    const struct {
        const char* parameter;
        float step;
    } cases[] = {{"Twenty", 0.25f}, {"Forty", 0.5f}, {"Cont", 1}};
    for (const auto& c : cases) {
        AM_View_Knob* knob = rig.addKnob(c.parameter);
        // The angles start at 20 and so include some in the gap before 30 degrees, where the
        // result still has to fall on the grid.
        for (int32_t degrees = 20; degrees < 330; degrees += 7) {
            const double a = degrees * M_PI / 180.0;
            const float v = knob->angleToValue(
                {static_cast<float>(124 - std::sin(a) * 30), static_cast<float>(124 + std::cos(a) * 30)});
            // The remainder can be compared with zero because 0.25, 0.5 and 1 are powers of two.
            // Their multiples in these ranges are exact floats, so a value on the grid leaves no
            // rounding remainder.
            EXPECT_FLOAT_EQ(std::fmod(v, c.step), 0.0f) << c.parameter << " at " << degrees;
        }
    }
}

TEST(ViewKnob, PositionsOfTheEdges) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 100);
    EXPECT_EQ(knob->getPosition(), 1);
    // Neither 7 nor the modulo of 30 divides the maximum of 100. Rounding down to 98 or wrapping
    // to 10 would move the pointer away from the end, but the maximum must still be drawn at
    // exactly 1.
    knob->setProperty("quantize step", 0, "7");
    EXPECT_EQ(knob->getPosition(), 1);
    knob->setProperty("modulo", 0, "30");
    EXPECT_EQ(knob->getPosition(), 1);
    rig.set("Cont", 50);
    knob->setProperty("quantize", 0, "0");
    EXPECT_FLOAT_EQ(knob->getPosition(), 0.5f);

    // A parameter whose minimum equals its maximum draws at the minimum.
    KnobRig flat;
    // The maximum is changed before the knob is connected, so the knob meets a range of 0 to 0.
    // The position is a share of the range, and with an empty range it has to be a plain 0 and not
    // the result of a division by zero.
    flat.engine.findParameter("Knobs", "Cont")->maxValue = 0;
    AM_View_Knob* still = flat.addKnob("Cont", 0);
    EXPECT_EQ(still->getPosition(), 0);
}

TEST(ViewKnob, TheEntryNoneSwitchesTheKnobOffAndTheEntryMenuChoosesEntries) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 80);
    // Port 0 carries the value and port 1 the entry list. The text of the current entry decides
    // whether the knob is active, not its number: "none" sits at index 1 here, and the first entry
    // is an ordinary one.
    knob->connectParameterPort(1, rig.parameter("Shape"));
    EXPECT_STREQ(knob->getCurrentEntry(), "Sine");
    EXPECT_TRUE(knob->isEntryActive());

    rig.set("Shape", 1);
    EXPECT_FALSE(knob->isEntryActive());
    // The parameter still holds 80, so 0.5 can only come from the default of 50 in the range of
    // 100. Switching the knob off changes what it draws and accepts, not the stored value.
    EXPECT_FLOAT_EQ(knob->getPosition(), 0.5f) << "drawn at the default";
    knob->mouseWheel(0, 1);
    EXPECT_EQ(rig.value("Cont"), 80) << "the wheel is ignored";
    EXPECT_FALSE(knob->acceptsValueTyping());
    // A left click opens the entry list with "none" checked.
    knob->handleMouseDown({124, 124}, 0);
    knob->handleMouseUp({124, 124});
    ASSERT_GE(rig.host.menu.size(), 3u);
    EXPECT_EQ(rig.host.menu[1].title, "none");
    EXPECT_EQ(rig.host.menu[1].flags, kMenuItemCheckable | kMenuItemChecked);
    EXPECT_EQ(rig.host.menu[2].flags, kMenuItemCheckable);

    AM_MenuEntry chosen;
    // The command recorded from the popup is handed back as the view manager would do after a
    // choice. Position 2 is "Saw", so "Shape" becomes 2 and the knob is active again.
    chosen.value = rig.host.menu[2].command;
    EXPECT_TRUE(knob->performMenuCommand(0, 0, 0, &chosen));
    EXPECT_EQ(rig.value("Shape"), 2);
    EXPECT_STREQ(knob->getCurrentEntry(), "Saw");
    EXPECT_TRUE(knob->isEntryActive());
}

TEST(ViewKnob, ClicksSelectThePageOfTheEntryUnlessTouchSelectIsOff) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 20);
    knob->connectParameterPort(1, rig.parameter("Shape"));
    // The empty list gives a press and a release without movement, so selecting a page does not
    // depend on a drag.
    KnobRig::drag(knob, {});
    EXPECT_EQ(rig.host.pages, std::vector<std::string>{"Sine"});
    // The property is written only when it differs from its initial state: no line while the
    // selection is on, one line with NO after it was switched off.
    EXPECT_EQ(linesOf(*knob).find("touchSelect"), std::string::npos);
    knob->setProperty("touchSelect", 0, "NO");
    KnobRig::drag(knob, {});
    EXPECT_EQ(rig.host.pages.size(), 1u);
    EXPECT_NE(linesOf(*knob).find("name='touchSelect' id='0' value='NO'"), std::string::npos);
}

TEST(ViewKnob, TypedValuesAreClampedAndTextThatIsNoNumberIsRefused) {
    struct Case {
        const char* typed;
        float expected;
    };
    // The string has to outlive the table, whose row keeps only the pointer to its characters.
    const std::string tooLong(60, '9'); // beyond the largest float: infinite
    // Numbers outside the range are limited, so "250" gives 100. Sixty nines exceed the largest
    // float of about 3.4e38 and also end at 100 instead of leaving an infinite value in the knob.
    // A lone point and a number with two points are refused, and the value stays at 30.
    const Case cases[] = {{"42", 42}, {"12.5", 12.5f}, {"250", 100}, {tooLong.c_str(), 100},
                          {".", 30},  {"1.2.3", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        KnobRig rig;
        AM_View_Knob* knob = rig.addKnob("Cont", 30);
        ASSERT_TRUE(knob->acceptsValueTyping());
        for (const char* p = c.typed; *p != '\0'; ++p)
            knob->keyDown(*p, 0);
        // The typed keys only collect the text; key 13, Enter, is what applies it to the
        // parameter.
        knob->keyDown(13, 0);
        EXPECT_FLOAT_EQ(rig.value("Cont"), c.expected);
        EXPECT_TRUE(std::isfinite(knob->getKnobValue()));
    }
}

// While a value is typed into the knob it shows the text on a band across its middle; Enter and a key the
// typing does not take (Escape) end it, and the knob asks to be painted again without it.
TEST(ViewKnob, TheTypedTextShowsUntilEnterOrEscape) {
    // The page is filled with white first, so a dark pixel can only come from the knob's own
    // drawing. The knob draws at its place on the page, and the pixel tested is in row 124, its
    // middle, and column 102, two pixels inside its left edge.
    const auto bandShown = [](AM_View_Knob& knob) {
        AM_AGG_Context context(200, 200);
        const AM_Rect all{0, 0, 200, 200};
        context.setPaintColourRGBA(0xFFFFFFFFu);
        context.fillRect(&all);
        knob.draw(&context);
        // Inside the band, left of the text: dark on the white page.
        return context.getPixel32()[124 * 200 + 102].red < 0x80;
    };
    for (const int32_t end : {13, 27}) {
        SCOPED_TRACE(end);
        KnobRig rig;
        AM_View_Knob* knob = rig.addKnob("Cont", 30);
        // The same pixel is checked before typing begins. This shows that it is light on an idle
        // knob and that the dark colour found later belongs to the band.
        EXPECT_FALSE(bandShown(*knob));
        knob->keyDown('4', 0);
        knob->keyDown('2', 0);
        EXPECT_TRUE(bandShown(*knob));
        // The two digits may already have asked for repaints. They are removed so that what is
        // recorded afterwards comes from the key that ends the typing.
        rig.host.invalidated.clear();
        knob->keyDown(end, 0);
        EXPECT_FALSE(bandShown(*knob));
        EXPECT_FALSE(rig.host.invalidated.empty()) << "the knob is painted again";
    }
}

TEST(ViewKnob, TheUsersDragWinsOverTheHostUntilRelease) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 50);
    const int32_t id = rig.parameter("Cont")->ParamID;
    knob->handleMouseDown({124, 124}, 0);
    knob->handleMouseDrag(0, {124, 114});
    EXPECT_EQ(rig.value("Cont"), 55);
    // The host's automation moves the same parameter in the middle of the gesture.
    const float automated = 10;
    // A change by the host takes three steps: the engine gets the value, the bridge is told of it,
    // and applyExternalChanges passes it on to the controls. The knob is being dragged at that
    // moment, so it keeps 55 although the engine now holds 10.
    rig.engine.setParameterValue(id, automated, false);
    rig.bridge.extern_setParameter(id, &automated, false);
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->getKnobValue(), 55) << "the knob stays under the user's hand";
    // The drag is now 20 pixels from the press and gives 50 + 10 = 60. It is measured from the
    // value at the press; had it started again from the host's 10, the result would be lower.
    knob->handleMouseDrag(0, {124, 104});
    EXPECT_EQ(rig.value("Cont"), 60) << "the next move sets the user's value";
    rig.engine.setParameterValue(id, automated, false);
    rig.bridge.extern_setParameter(id, &automated, false);
    rig.bridge.applyExternalChanges();
    // The engine was set to 10 again before the release. The knob has to take over that value now,
    // because the change was announced while it was held and is not announced again.
    knob->handleMouseUp({124, 104});
    EXPECT_EQ(knob->getKnobValue(), 10) << "after release the knob follows the host";
    // With no gesture running, the next change reaches the knob at once, so the drag leaves no
    // lasting hold on it.
    const float later = 33;
    rig.engine.setParameterValue(id, later, false);
    rig.bridge.extern_setParameter(id, &later, false);
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->getKnobValue(), 33);
}

TEST(ViewKnob, SetupLinesReadBackWithoutLoss) {
    KnobRig rig;
    AM_View_Knob* initial = rig.addKnob("Cont");
    EXPECT_EQ(linesOf(*initial), "") << "a knob in its initial state writes no lines of its own";

    AM_View_Knob* knob = rig.addKnob("Cont");
    // The settings differ from the initial state, because a knob writes only what was changed. A
    // value equal to the initial one would leave no line and fail the search at the end of the
    // test.
    const char* settings[][2] = {{"foreGroundBlend", "2"},        {"pointerNeedsRotation", "NO"},
                                 {"backgroundNeedsValue", "YES"}, {"customScale", "0.5"},
                                 {"customSnap", "2.5"},           {"radialExtent", "-0.25"},
                                 {"quantize step", "4"},          {"use modulo", "YES"},
                                 {"normedMouseTravel", "40"},     {"MatrixRingRadius", "80"},
                                 {"MatrixRingWidth", "6.2"},      {"MatrixSpot X", "75"},
                                 {"touchSelect", "NO"},           {"pointerSize", "12.5"},
                                 {"pointerRadius", "40"},         {"mouseTravelInPercentageOfUISize", "35"}};
    for (const auto& s : settings)
        knob->setProperty(s[0], 0, s[1]);
    const std::string first = linesOf(*knob);

    AM_View_Knob* copy = rig.addKnob("Cont");
    const std::string needle = "name='";
    // Every name and value is read up to its closing quote, not to a space, because names such as
    // "quantize step" contain one. The search goes on one character after the last match, which is
    // enough to avoid finding the same line again.
    for (std::size_t at = first.find(needle); at != std::string::npos; at = first.find(needle, at + 1)) {
        const std::size_t nameEnd = first.find('\'', at + needle.size());
        const std::size_t valueStart = first.find("value='", nameEnd) + 7;
        const std::size_t valueEnd = first.find('\'', valueStart);
        copy->setProperty(first.substr(at + needle.size(), nameEnd - at - needle.size()).c_str(), 0,
                          first.substr(valueStart, valueEnd - valueStart).c_str());
    }
    std::string second = linesOf(*copy);
    const std::string copyName = copy->getName();
    // The knobs' names differ and would make the texts unequal, so the copy's name is replaced by
    // the first knob's. The loop relies on the new name not containing the old one.
    for (std::size_t at = second.find(copyName); at != std::string::npos; at = second.find(copyName))
        second.replace(at, copyName.size(), knob->getName());
    EXPECT_EQ(second, first);
    for (const auto& s : settings) {
        // Comparing the two texts alone would also succeed if a setting were missing from both.
        // Looking up each name shows that it was written in the first place.
        EXPECT_NE(first.find(std::string("name='") + s[0] + "'"), std::string::npos) << s[0];
    }
}

TEST(ViewKnob, SetupNumbersThatAreNotFiniteReadAsZero) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont");
    // The number parser accepts words such as "nan" and "inf". They are stored as 0, so they never
    // reach the drawing arithmetic and the written lines stay readable as numbers.
    knob->setProperty("pointerSize", 0, "nan");
    knob->setProperty("pointerRadius", 0, "inf");
    const std::string text = linesOf(*knob);
    EXPECT_NE(text.find("name='pointerSize' id='0' value='0.00'"), std::string::npos);
    EXPECT_NE(text.find("name='pointerRadius' id='0' value='0.00'"), std::string::npos);
}

TEST(ViewKnob, AnAttachedModulationSlotTakesDragsWheelAndResetOnItsSpot) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 50);
    ParamInfo* depth = rig.parameter("Big");
    // The knob keeps the address of the slot and not a copy, as the comparison below shows, so the
    // slot has to stay alive while attached. The message with a null slot at the end detaches it
    // before it goes out of scope.
    AM_View_ModulationSlot slot{depth, nullptr};
    // The message names the parameter that the knob controls, not the depth parameter. The depth
    // is only reached through the slot.
    knob->receiveMessage(nullptr, kMessageModulationSlot, rig.parameter("Cont")->ParamID, &slot);
    ASSERT_EQ(knob->getModulationSlot(), &slot);
    // The spot lies at 90 % / 10 % of the bounds: (143.2, 104.8).
    const AM_Point spot{143, 105};
    EXPECT_EQ(knob->getControlInPoint(spot, false, nullptr), knob);
    knob->handleMouseDown(spot, 0);
    // On the spot, 10 pixels change the depth by 10, one per pixel. A knob connected directly to
    // "Big" would move 20 per pixel, so the drag of the spot follows a scale of its own.
    knob->handleMouseDrag(0, {143, 95});
    knob->handleMouseUp({143, 95});
    EXPECT_EQ(rig.value("Big"), 10);
    EXPECT_EQ(rig.value("Cont"), 50) << "the knob's own value stays";
    // The wheel event has no position, so the mouse is placed on the spot first. Otherwise the
    // notch would turn the knob's own value.
    rig.host.mouse = spot;
    knob->mouseWheel(0, 1);
    EXPECT_EQ(rig.value("Big"), 11);
    // The reset depends on the place as well: on the spot it returns the depth to its default of 0
    // and leaves the knob's value alone.
    knob->handleDoubleClick(spot, 0);
    EXPECT_EQ(rig.value("Big"), 0);
    knob->receiveMessage(nullptr, kMessageModulationSlot, rig.parameter("Cont")->ParamID, nullptr);
    EXPECT_EQ(knob->getModulationSlot(), nullptr);
}

TEST(ViewKnob, TheSpotMeasuresWholePixelsAndADepthChangedElsewhereRedraws) {
    KnobRig rig;
    AM_View_Knob* knob = rig.addKnob("Cont", 50);
    AM_View_ModulationSlot slot{rig.parameter("Big"), nullptr};
    knob->receiveMessage(nullptr, kMessageModulationSlot, rig.parameter("Cont")->ParamID, &slot);
    // The spot's centre is (143.2, 104.8), its active radius 10: distances are truncated to whole pixels
    // (9.9 and 1.9 count as 9 and 1, inside) and the radius itself lies outside.
    const struct {
        // The points lie outside the knob's bounds, so a hit can only come from the spot. The
        // first is 9.9 and 1.9 away: as 9 and 1 the distance is about 9.06, inside, while the
        // exact distance of about 10.08 would be outside. The second is 10.3 away, which counts as
        // 10 and lies on the excluded radius. The fifth counts as 7 and 8, about 10.6, and is
        // outside too.
        AM_Point point;
        bool inside;
    } cases[] = {{{153.1f, 106.7f}, true}, {{153.5f, 104.8f}, false}, {{143.2f, 94.9f}, true},
                 {{150.3f, 111.9f}, true}, {{150.3f, 113.0f}, false}, {{136.0f, 98.0f}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(knob->getControlInPoint(c.point, false, nullptr) == knob, c.inside)
            << c.point.x << ", " << c.point.y;

    // Attaching the slot may itself have caused a redraw, so the test compares with the count at
    // this point and not with a fixed number.
    const int32_t redraws = knob->getRedrawCount();
    knob->checkMC_ModValueUpdate();
    EXPECT_EQ(knob->getRedrawCount(), redraws) << "the depth drawn last (0) is still the depth";
    // The engine is changed directly and the bridge is not told, so no notification reaches the
    // knob. Only the comparison with the depth it drew last can reveal the change, and it must
    // cause exactly one redraw.
    rig.engine.setParameterValue(rig.parameter("Big")->ParamID, 7, false);
    knob->checkMC_ModValueUpdate();
    EXPECT_EQ(knob->getRedrawCount(), redraws + 1);
    knob->receiveMessage(nullptr, kMessageModulationSlot, rig.parameter("Cont")->ParamID, nullptr);
    const int32_t detached = knob->getRedrawCount();
    knob->checkMC_ModValueUpdate();
    EXPECT_EQ(knob->getRedrawCount(), detached) << "nothing attached: logged only";
}

// A knob over an engine with a modulation matrix module "MM1" whose one slot may drive the knob's parameter.
struct ModulatedKnobRig {
    // The matrix has one slot, made of the parameters whose names end in 1. A target of -1 means
    // that the slot drives nothing, and the shaping parameters start at 1. The source names come
    // from the "Sel" list, from which the bridge builds its modulator list, so a source of 1 is
    // "LFO1".
    ModulatedKnobRig() : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cont", ParamKind::Continuous, 0, 100, 50), 0x4 | 0x8);
        knobs->declareList(ParamInfo("Sel", "Sources", ParamKind::Integer, 0, 2, 0),
                           {"none", "LFO1", "ADSR1"});
        auto* matrix = new RecordingModule(&engine, "MM1: Matrix");
        matrix->declare(ParamInfo("Source", "Source", ParamKind::Integer, 0, 20, 0));
        matrix->declare(ParamInfo("Via", "Via", ParamKind::Integer, 0, 20, 0));
        matrix->declare(ParamInfo("Dest1", "Target 1", ParamKind::ParameterReference, -1, 1000, -1));
        matrix->declare(ParamInfo("Depth1", "Depth 1", ParamKind::Continuous, -100, 100, 0));
        for (const char* shaping : {"Curve1", "Qntze1", "Rect1", "Slew1", "SH1"})
            matrix->declare(ParamInfo(shaping, shaping, ParamKind::Continuous, 0, 10, 1));
        engine.engageWith({knobs, matrix});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        bridge.createModulatorList(engine.findParameter("Knobs", "Sel"));
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
        const AM_Rect bounds{100, 100, 48, 48};
        knob = static_cast<AM_View_Knob*>(AM_View_Knob::create(&host, &bounds));
        root->addChildControl(knob, 0xFFFFFFFFu, false);
        knob->setVisible(true, 0xFFFFFFFFu, false);
        knob->setEditMode(false, false);
        knob->connectParameterPort(0, engine.findParameter("Knobs", "Cont"));
    }
    ~ModulatedKnobRig() { delete host.root; }

    void set(const char* name, float v) { engine.setParameterValue(index(name), v, false); }
    float value(const char* name) { return engine.getParameterValue(index(name), false); }
    // The matrix module is searched first and the knob's module second, so one set of helpers
    // serves both. The name has to exist in one of them.
    int32_t index(const char* name) {
        ParamInfo* info = engine.findParameter("MM1", name);
        return info != nullptr ? info->ParamID : engine.findParameter("Knobs", name)->ParamID;
    }
    // The parameter menu of a secondary click; the items of its "remove modulation" submenu.
    std::vector<AM_ControlMenuEntry> removalItems() {
        // The recorded menu is emptied first, so that entries of an earlier click cannot be
        // counted again if no new popup opens.
        host.menu.clear();
        knob->handleMouseDown({124, 124}, AM_ViewInput::kSecondary);
        std::vector<AM_ControlMenuEntry> items;
        bool inside = false;
        // The menu is a flat list in which submenus are marked by a begin and an end entry. The
        // flag is on only between the begin entry with the wanted title and the next end, so items
        // of the other submenus are skipped.
        for (const AM_ControlMenuEntry& entry : host.menu) {
            if (entry.kind == AM_ControlMenuEntry::Kind::BeginSubMenu)
                inside = entry.title == "remove modulation";
            if (entry.kind == AM_ControlMenuEntry::Kind::EndSubMenu) inside = false;
            if (inside && entry.kind == AM_ControlMenuEntry::Kind::Item) items.push_back(entry);
        }
        return items;
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    KnobHost host;
    TestControl* root = nullptr;
    AM_View_Knob* knob = nullptr;
};

TEST(ViewKnob, TheParameterMenuRemovesTheModulationsOfItsParameter) {
    ModulatedKnobRig rig;
    EXPECT_TRUE(rig.removalItems().empty()) << "no slot drives the knob yet";
    rig.set("Source", 1);
    // The target parameter stores the number of another parameter, here the knob's, and that match
    // is what makes the slot appear in the knob's menu.
    rig.set("Dest1", static_cast<float>(rig.index("Cont")));
    rig.set("Depth1", 40);
    // The values 7 and 3 differ from the default 1, so the checks after the removal can tell a
    // reset from a parameter that was never touched.
    rig.set("Curve1", 7);
    rig.set("SH1", 3);
    const std::vector<AM_ControlMenuEntry> items = rig.removalItems();
    ASSERT_EQ(items.size(), 1u);
    // The title joins the source's name with the matrix module and the slot number, so several
    // slots driving the same knob could be told apart.
    EXPECT_EQ(items[0].title, "LFO1 (MM1:1)");
    AM_MenuEntry chosen;
    chosen.value = items[0].command;
    EXPECT_TRUE(rig.knob->performMenuCommand(0, 0, 0, &chosen));
    // Removing sets the target back to -1, the depth to 0 and the shaping to 1, the state in which
    // the slot was declared.
    EXPECT_EQ(rig.value("Dest1"), -1);
    EXPECT_EQ(rig.value("Depth1"), 0);
    EXPECT_EQ(rig.value("Curve1"), 1);
    EXPECT_EQ(rig.value("SH1"), 1);
    EXPECT_EQ(rig.value("Source"), 1) << "the source stays, only the slot is freed";
    // The menu is opened again and built anew from the engine's values, which confirms that the
    // freed slot no longer counts as driving the knob.
    EXPECT_TRUE(rig.removalItems().empty());
}
