// Sliders: setup lines, stepped list sliders, iterative switching, return to default, wheel steps, the
// relative drag step, the position path, snapping to value markers and the marker menu.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlRig.h"
#include "support/WrittenText.h"

namespace {

// Drives sliders with clicks, drags, wheel notches, preferences and menu commands and checks the
// values that reach the engine. SliderRig supplies the parameters and connects a slider to one of
// them, and input goes directly to the slider's handlers, so overlapping sliders do not disturb
// each other. This host also stands in for the control services: it keeps the last menu a slider
// asked to show, so a test can pick an entry and send its command back. The last two tests follow
// a value on to the layers of attached panes.
class SliderHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu& entries) override {
        menu = entries;
    }
    // Kept as a copy, so the entries can still be read after the slider's call has returned.
    // Pointers into it hold until the next menu replaces it.
    AM_ControlMenu menu;
};

constexpr uint32_t kSliderAlt = 8; // the modifier bit of Alt, which snaps the slider to its markers

// Offers one parameter per behaviour under test: three continuous ranges for step sizes, lists
// with two and three entries for stepping and switching, and a marker list for snapping. Engine,
// bridge and host are declared in the order they depend on each other, and the root control is
// deleted before them.
struct SliderRig {
    SliderRig() : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declare(ParamInfo("Unit", "Unit", ParamKind::Continuous, 0, 1, 0.5f), 0x4);
        module->declare(ParamInfo("Cont", "Cont", ParamKind::Continuous, 0, 100, 50), 0x4);
        module->declare(ParamInfo("Wide", "Wide", ParamKind::Continuous, 0, 200, 0), 0x4);
        module->declareList(ParamInfo("Three", "Three", ParamKind::Integer, 0, 2, 0), {"Low", "Mid", "High"},
                            0x4);
        module->declareList(ParamInfo("Two", "Two", ParamKind::Integer, 0, 1, 0), {"Off", "On"}, 0x4);
        module->declare(ParamInfo("Marks", "Marks", 4, 0, sizeof(ValueMarkerList), 0));
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    ~SliderRig() { delete host.root; }

    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    // Builds a slider under the root and connects it to the named parameter with the given start
    // value. Calling it again for the same parameter resets that parameter, which tests with
    // several sliders rely on.
    AM_View_Slider* addSlider(const char* name, const AM_Rect& bounds, float start, bool vertical = true) {
        auto* slider = static_cast<AM_View_Slider*>(AM_View_Slider::create(&host, &bounds));
        root->addChildControl(slider, 0xFFFFFFFFu, false);
        slider->setVisible(true, 0xFFFFFFFFu, false);
        slider->setEditMode(false, false);
        if (!vertical) slider->setProperty("direction", 0, "horizontal");
        // The start value is written before the slider connects, so the connection already finds
        // it in place.
        bridge.view_setParameter(parameter(name)->ParamID, &start);
        slider->connectParameterPort(0, parameter(name));
        return slider;
    }
    float value(const char* name) { return engine.getParameterValue(parameter(name)->ParamID, false); }
    // Presses and releases at the same point without a drag, so a changed value comes from the
    // click alone.
    static void click(AM_View_Slider* slider, AM_Point point, uint32_t modifiers = 0) {
        slider->handleMouseDown(point, modifiers);
        slider->handleMouseUp(point);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    SliderHost host;
    TestControl* root = nullptr;
};

} // namespace

TEST(ViewSlider, DirectionIsAlwaysWrittenOrderOnlyUpsideDown) {
    SliderRig rig;
    AM_View_Slider* slider = rig.addSlider("Cont", {0, 0, 24, 103}, 0);
    const std::string name = slider->getName();
    EXPECT_EQ(linesOf(*slider), "\nPROPERTY control='" + name + "' name='direction' id='0' value='vertical'");
    slider->setProperty("order", 0, "upsideDown");
    slider->setProperty("wantRTZ", 0, "YES");
    slider->setProperty("topInset", 0, "3");
    const std::string first = linesOf(*slider);
    EXPECT_NE(first.find("name='order' id='0' value='upsideDown'"), std::string::npos);
    AM_View_Slider* copy = rig.addSlider("Cont", {0, 0, 24, 103}, 0);
    // The lines arrive in another order than the first slider got them, and the inset as 3.00
    // instead of 3. The written text must depend on neither.
    for (const char* line : {"order=upsideDown", "wantRTZ=YES", "topInset=3.00", "direction=vertical"}) {
        const std::string text(line);
        copy->setProperty(text.substr(0, text.find('=')).c_str(), 0, text.substr(text.find('=') + 1).c_str());
    }
    std::string second = linesOf(*copy);
    for (std::size_t at = second.find(copy->getName()); at != std::string::npos;
         at = second.find(copy->getName()))
        second.replace(at, std::strlen(copy->getName()), slider->getName());
    EXPECT_EQ(second, first);
}

// On a height of 100, a click at y = 20 is about 0.8 of the way up, and 0.8 * 2 = 1.6 rounds to
// entry 2. A click at y = 90 gives about 0.2 and so entry 0.
TEST(ViewSlider, AListParameterMakesItSteppedWithEntryTexts) {
    SliderRig rig;
    AM_View_Slider* slider = rig.addSlider("Three", {0, 0, 24, 100}, 0);
    EXPECT_TRUE(slider->isStepped());
    SliderRig::click(slider, {12, 20});
    EXPECT_EQ(rig.value("Three"), 2);
    ASSERT_FALSE(rig.host.published.empty());
    EXPECT_EQ(rig.host.published.back(), "Three:High");
    SliderRig::click(slider, {12, 90});
    EXPECT_EQ(rig.value("Three"), 0);
}

// The clicks land near the bottom, where a dragging slider gives entry 0. A value above 0
// therefore shows that the click switched to the next entry, and the row 1, 2, 0 shows that the
// last entry wraps round to the first.
TEST(ViewSlider, IterativeModeTurnsListSlidersIntoSwitches) {
    struct Case {
        const char* mode;
        const char* parameter;
        std::vector<float> expected; // after each of three clicks at the bottom
    };
    const Case cases[] = {
        {"Only Buttons", "Two", {1, 0, 1}},
        {"Only Buttons", "Three", {0, 0, 0}}, // still drags: the bottom is the lowest entry
        {"All", "Three", {1, 2, 0}},
        {"Off", "Two", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.parameter);
        SliderRig rig;
        AM_View_Slider* slider = rig.addSlider(c.parameter, {0, 0, 24, 100}, 0);
        // Without this the preference call below would test a path that the slider had never
        // signed up for.
        ASSERT_TRUE(slider->isListeningTo("Iterative Mode"));
        slider->notifyPreferenceChanged("Iterative Mode", c.mode);
        std::vector<float> seen;
        for (int32_t i = 0; i < 3; ++i) {
            SliderRig::click(slider, {12, 95});
            seen.push_back(rig.value(c.parameter));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(ViewSlider, WantRTZReturnsOnReleaseAndIgnoresTheWheel) {
    SliderRig rig;
    AM_View_Slider* slider = rig.addSlider("Cont", {0, 0, 24, 100}, 20);
    slider->setProperty("wantRTZ", 0, "YES");
    slider->handleMouseDown({12, 50}, 0);
    slider->handleMouseDrag(0, {12, 40});
    // The value has to leave 50 during the drag, or finding 50 after the release would prove
    // nothing.
    EXPECT_NE(rig.value("Cont"), 50);
    slider->handleMouseUp({12, 40});
    // The release goes back to the parameter's default of 50, not to the 20 the slider started
    // with.
    EXPECT_EQ(rig.value("Cont"), 50);
    // One notch would otherwise move this range by 1, to 51.
    slider->mouseWheel(0, 1);
    EXPECT_EQ(rig.value("Cont"), 50);
}

TEST(ViewSlider, WheelNotchesStepByTheRange) {
    struct Case {
        const char* what;
        const char* parameter;
        bool upsideDown;
        uint32_t modifiers;
        float start;
        float expected;
    };
    const Case cases[] = {
        {"range 0 to 1: 0.01", "Unit", false, 0, 0.5f, 0.51f},
        {"range 0 to 100: 1", "Cont", false, 0, 50, 51},
        {"Shift: 0.01", "Cont", false, AM_ViewInput::kShift, 50, 50.01f},
        {"upside down: reversed", "Cont", true, 0, 50, 49},
        {"limited at the top", "Cont", false, 0, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliderRig rig;
        AM_View_Slider* slider = rig.addSlider(c.parameter, {0, 0, 24, 100}, c.start);
        if (c.upsideDown) slider->setProperty("order", 0, "upsideDown");
        slider->mouseWheel(static_cast<int32_t>(c.modifiers), 1);
        // The tolerance absorbs float rounding but is still far below the smallest step of 0.01,
        // so a notch that did nothing would fail.
        EXPECT_NEAR(rig.value(c.parameter), c.expected, 1e-4);
    }
}

// One and a half tracks of about 100 pixels make about 150 pixels for the whole range. The raw
// steps are then 200 / 150 = 1.33, 100 / 150 = 0.67 and 1 / 150 = 0.0067, which become the round
// numbers 2, 1 and 0.005.
TEST(ViewSlider, RelativeDragStepsAreRoundNumbersOverOneAndAHalfTracks) {
    SliderRig rig;
    const struct {
        const char* parameter;
        float step;
    } cases[] = {{"Wide", 2}, {"Cont", 1}, {"Unit", 0.005f}};
    for (const auto& c : cases) {
        AM_View_Slider* slider = rig.addSlider(c.parameter, {0, 0, 24, 100}, 0);
        EXPECT_FLOAT_EQ(slider->getDragStep(), c.step) << c.parameter;
    }
    // A vertical slider always drags relatively: 10 pixels up on 0 to 200 is 20.
    AM_View_Slider* slider = rig.addSlider("Wide", {0, 0, 24, 100}, 100);
    // The press is near the bottom while the value is 100. A slider that jumped to the pointer
    // would end far below 100, so 120 shows that only the distance counts.
    slider->handleMouseDown({12, 90}, 0);
    slider->handleMouseDrag(0, {12, 80});
    slider->handleMouseUp({12, 80});
    EXPECT_EQ(rig.value("Wide"), 120);
}

TEST(ViewSlider, AWideHorizontalSliderSetsThePositionInHundredths) {
    SliderRig rig;
    AM_View_Slider* slider = rig.addSlider("Unit", {0, 0, 200, 24}, 0, false);
    slider->handleMouseDown({0, 12}, 0);
    slider->handleMouseDrag(0, {123, 12});
    slider->handleMouseUp({123, 12});
    // The pointer is at 123 of 200 pixels, which is 0.615, and in whole hundredths that is 0.62.
    EXPECT_FLOAT_EQ(rig.value("Unit"), 0.62f);
}

TEST(ViewSlider, AltSnapsToTheNearestMarkerOrEndAndTheMenuOffersTheMarkers) {
    SliderRig rig;
    // The markers are written through the pointer the engine returns, so they are in place before
    // a slider connects the list to port 2.
    auto* list =
        static_cast<ValueMarkerList*>(rig.engine.getParameterValueComplex(rig.parameter("Marks")->ParamID));
    ASSERT_NE(list, nullptr);
    list->count = 2;
    // Marker positions are fractions of the range, so on 0 to 100 these two stand at 25 and 50.
    list->markers[0].position = 0.25f;
    std::strcpy(list->markers[0].label, "quarter");
    list->markers[1].position = 0.5f;
    std::memcpy(list->markers[1].label, "halfwayhalfwayha", 16); // sixteen characters, no zero byte
    struct Case {
        float x;
        float expected;
    };
    // Both ends compete with the markers. At 40 the marker at 50 is 10 away and the one at 25 is
    // 15 away, so 50 wins. At 90 the upper end is nearer than 50, and at 10 the lower end is
    // nearer than 25.
    for (const Case& c : {Case{40, 50}, Case{30, 25}, Case{90, 100}, Case{10, 0}}) {
        SCOPED_TRACE(c.x);
        AM_View_Slider* slider = rig.addSlider("Cont", {0, 0, 100, 24}, 0, false);
        slider->connectParameterPort(2, rig.parameter("Marks"));
        SliderRig::click(slider, {c.x, 12}, kSliderAlt);
        EXPECT_FLOAT_EQ(rig.value("Cont"), c.expected);
    }
    AM_View_Slider* slider = rig.addSlider("Cont", {0, 0, 100, 24}, 0, false);
    slider->connectParameterPort(2, rig.parameter("Marks"));
    EXPECT_EQ(rig.value("Cont"), 0) << "connecting the markers changes nothing";
    SliderRig::click(slider, {40, 12});
    EXPECT_FLOAT_EQ(rig.value("Cont"), 40) << "without Alt no snapping";
    // A secondary press asks for the menu, which the host stores. The value is 40 at this point,
    // so the command below has something to change.
    slider->handleMouseDown({40, 12}, AM_ViewInput::kSecondary);
    std::vector<std::string> titles;
    const AM_ControlMenuEntry* quarter = nullptr;
    for (const AM_ControlMenuEntry& e : rig.host.menu) {
        // Other entries may stand in the same menu, so only the marker entries are compared.
        if (e.title.rfind("set to ", 0) != 0) continue;
        titles.push_back(e.title);
        if (e.title == "set to quarter") quarter = &e;
    }
    // The second title must stop after sixteen characters, although its label has no zero byte to
    // end it.
    EXPECT_EQ(titles, (std::vector<std::string>{"set to quarter", "set to halfwayhalfwayha"}));
    ASSERT_NE(quarter, nullptr);
    AM_MenuEntry chosen;
    // The command travels in the value of the chosen entry, which is how the slider learns which
    // marker was meant.
    chosen.value = quarter->command;
    EXPECT_TRUE(slider->performMenuCommand(0, 0, 0, &chosen));
    EXPECT_FLOAT_EQ(rig.value("Cont"), 25);
}

// The slider's value, as a fraction of its range, is multiplied by the highest layer that all
// attached panes share, then rounded. The pane with the fewest layers sets that limit.
TEST(ViewSlider, TheValueSelectsTheLayerOfAttachedPanes) {
    SliderRig rig;
    const auto addPane = [&](const char* name, int32_t layers) {
        const AM_Rect bounds{200, 0, 100, 100};
        auto* pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &bounds));
        pane->setName(name);
        rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
        // Layer numbers start at 0, so naming layer 3 is enough to give a pane four layers.
        pane->setProperty("layer", layers - 1, "last");
        return pane;
    };
    AM_View_Pane* a = addPane("a", 4);
    AM_View_Pane* b = addPane("b", 4);
    AM_View_Slider* slider = rig.addSlider("Unit", {0, 0, 24, 100}, 0);
    // Panes are found by name here, so they must be named and in the tree before these lines are
    // set.
    slider->setProperty("clientpane", 0, "a");
    slider->setProperty("clientpane", 1, "b");
    EXPECT_EQ(slider->getHighestLayer(), 3);
    const float v = 0.6f;
    slider->setValueFromUser(0, &v);
    EXPECT_EQ(slider->getSelectedLayer(), 2) << "roundf(0.6 * 3)";
    EXPECT_EQ(a->getCurrentLayer(), 2);
    EXPECT_EQ(b->getCurrentLayer(), 2);
    EXPECT_NE(linesOf(*slider).find("name='clientpane' id='1' value='b'"), std::string::npos);

    AM_View_Pane* c = addPane("c", 2);
    // Pane c ends at layer 1, so the shared limit drops from 3 to 1. The value is still 0.6, and
    // roundf(0.6 * 1) = 1 moves all three panes at once, without a new value.
    EXPECT_TRUE(slider->attachPane(c, -1));
    EXPECT_EQ(slider->getHighestLayer(), 1);
    EXPECT_EQ(a->getCurrentLayer(), 1);
    EXPECT_EQ(b->getCurrentLayer(), 1);
    EXPECT_EQ(c->getCurrentLayer(), 1);
    // Attaching a pane that is already attached takes it off again, and the limit returns to that
    // of a and b.
    EXPECT_TRUE(slider->attachPane(c, -1));
    EXPECT_EQ(slider->getHighestLayer(), 3) << "detached again";
}

// The kept pane is attached first and the doomed one second, so the deleted pane sits at id 1,
// after a live one. Writing the setup lines and changing the value both have to pass over that
// place.
TEST(ViewSlider, APaneDeletedWhileAttachedLeavesItsSlotAndTheNextValueChangeSkipsIt) {
    SliderRig rig;
    const AM_Rect bounds{200, 0, 100, 100};
    auto* kept = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &bounds));
    auto* doomed = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &bounds));
    for (AM_View_Pane* pane : {kept, doomed}) {
        rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
        pane->setProperty("layer", 3, "last");
    }
    // The doomed pane reaches higher than the kept one, so the limit is 3 both before and after it
    // goes.
    doomed->setProperty("layer", 5, "more");
    AM_View_Slider* slider = rig.addSlider("Unit", {0, 0, 24, 100}, 0);
    ASSERT_TRUE(slider->attachPane(kept, -1));
    ASSERT_TRUE(slider->attachPane(doomed, -1));
    doomed->detach(); // as the editor takes a deleted control out of its pane
    delete doomed;
    std::string lines = linesOf(*slider);
    EXPECT_EQ(lines.find("clientpane' id='1'"), std::string::npos) << lines;
    const float v = 1;
    slider->setValueFromUser(0, &v);
    // The full value of 1 selects layer 1 * 3 = 3, so the remaining pane still follows the slider.
    EXPECT_EQ(kept->getCurrentLayer(), 3);
    EXPECT_EQ(slider->getHighestLayer(), 3);
}
