// The meta XY view read from a setup script and driven through the view manager's pointer entry points,
// over a real engine whose test module has parameters of several ranges: the steps of both axes, fine and
// inverted drags that always start from the press, the wheel, the double click by display mode, the
// pan/width display, the grab feedback with its radius, fade and indicators, and its own setup lines.
#include "AM_View/xy/AM_View_MetaXY.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ViewManRig.h"

namespace {

// A graphic of a fixed width that records the alpha of every draw.
class MetaXYAlphaProbe : public AM_Graphic {
public:
    // The default size matches the 60 x 60 view of the default rig, so a probe drawn around the
    // view's middle at 50 starts at the view's own left edge, 20.
    explicit MetaXYAlphaProbe(float size = 60) : AM_Graphic(nullptr, 0) {
        setWidth(size);
        setHeight(size);
    }
    void draw(AM_Context&, const AM_Rect& rect, float, float, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        // Draws nothing and only appends, so back() holds the values of the latest paint and an
        // empty list means the view never drew the graphic.
        alphas.push_back(alpha);
        rects.push_back(rect);
    }
    std::vector<float> alphas;
    std::vector<AM_Rect> rects;
};

// "A1", "B4": built piece by piece, as GCC 12 at -O3 misreads "A" + std::to_string(n) as an oversized copy.
std::string metaXYName(char prefix, int32_t number) {
    std::string name(1, prefix);
    name += std::to_string(number);
    return name;
}

// A view manager that keeps the information records the controls publish.
class MetaXYInfoViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    // Only record 0 exists; any other index gets null. All controls therefore fill the same record
    // one after the other.
    AM_ViewInfoRecord* getInfoRecord(int32_t index) override { return index == 0 ? &record : nullptr; }
    // Copies the title at each call, because the single record is overwritten by the next value
    // that is published.
    void publishInfoRecord(int32_t, bool) override { published.emplace_back(record.title); }

    AM_ViewInfoRecord record;
    std::vector<std::string> published;
};

// A real engine with the module "Meta": "A1".."A4" (-100..100 at 0), "B1".."B4" (0..100 at 50), "Unit"
// (0..1 at 0.5), "Big" (0..3000), "Pan" (-100..100 at 0), "Wide" (0..100 at 100) and "Flat" (5..5). The
// view sits at 20, 20 in `bounds` with no port connected.
struct MetaXYRig {
    explicit MetaXYRig(const char* bounds = "20 20 60 60") : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Meta: Meta");
        // Four parameters for each axis, one for each of its ports. The A range is 200 wide and
        // the B range 100, so the two give different steps, 4 and 1.
        for (int32_t i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            module->declare(
                ParamInfo(("A" + n).c_str(), ("A" + n).c_str(), ParamKind::Continuous, -100, 100, 0), 0x4);
            module->declare(
                ParamInfo(("B" + n).c_str(), ("B" + n).c_str(), ParamKind::Continuous, 0, 100, 50), 0x4);
        }
        module->declare(ParamInfo("Unit", "Unit", ParamKind::Continuous, 0, 1, 0.5f), 0x4);
        module->declare(ParamInfo("Big", "Big", ParamKind::Continuous, 0, 3000, 0), 0x4);
        module->declare(ParamInfo("Pan", "Pan", ParamKind::Continuous, -100, 100, 0), 0x4);
        module->declare(ParamInfo("Wide", "Wide", ParamKind::Continuous, 0, 100, 100), 0x4);
        module->declare(ParamInfo("Flat", "Flat", ParamKind::Continuous, 5, 5, 5), 0x4);
        engine.engageWith({module});
        viewMan = std::make_unique<MetaXYInfoViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        const std::string script = std::string("CONTROL type='MetaXY' name='Meta' bounds='") + bounds +
                                   "' parent='editRootControl'\n";
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        // Outside edit mode, presses and drags change the parameters, which is what these tests
        // drive.
        viewMan->getRootControl()->setEditMode(false, false);
        // Stays null when the script made no such control. The destructor allows for that, but the
        // helpers below use view without a check.
        view = dynamic_cast<AM_View_MetaXY*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Meta"));
    }
    ~MetaXYRig() {
        if (view != nullptr)
            for (int32_t slot = 0; slot < 7; ++slot)
                view->setGraphic(nullptr, slot);
        viewMan.reset();
    }

    float value(const char* name) {
        return engine.getParameterValue(engine.getParameterIndex("Meta", name), false);
    }
    // Writes to the engine alone, with no call to the bridge and no timer tick. The tests then
    // press, paint or double click, and the view has to pick the value up there.
    void set(const char* name, float v) {
        engine.setParameterValue(engine.getParameterIndex("Meta", name), v, false);
    }
    // Ports 0 to 3 move horizontally and 4 to 7 vertically. Connecting a port also sets the step
    // of its axis, so the order of calls matters when the ranges differ.
    void connect(int32_t port, const char* name) {
        view->connectParameterPort(port, engine.findParameter("Meta", name));
    }
    AM_Point centre() const {
        const AM_Rect& b = view->getBounds();
        return {b.x + b.width / 2, b.y + b.height / 2};
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    // A press at the centre moved by `offset`, a drag by (dx, dy) and the release there. Two presses at one
    // point in quick succession would be a double click.
    void stroke(float dx, float dy, uint32_t modifiers = 0, AM_Point offset = {}) {
        const AM_Point from{centre().x + offset.x, centre().y + offset.y};
        press(from, modifiers);
        drag({from.x + dx, from.y + dy});
        release({from.x + dx, from.y + dy});
    }
    void paint() {
        // The picture is thrown away. What counts is that drawing works out the pan edges, the
        // feedback alpha and the indicator alphas, so their getters have to be read after a paint.
        AM_AGG_Context context(200, 200);
        view->draw(&context);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<MetaXYInfoViewMan> viewMan;
    AM_View_MetaXY* view = nullptr;
};

} // namespace

TEST(MetaXYView, TheStepOfEachAxisFollowsTheRangeOfItsLastParameter) {
    // The axes have separate tables that differ in places: a range of 3000 gives 50 across but 20
    // up, while 2000 gives 10 across and 20 up. The second argument of stepForRange() picks the
    // vertical one.
    const struct {
        float range;
        float x;
        float y;
    } table[] = {{20000, 200, 200}, {7000, 100, 100}, {3000, 50, 20},   {2000, 10, 20},
                 {600, 10, 4},      {200, 4, 4},      {150, 2, 2},      {100, 1, 1},
                 {50, 0.4f, 0.4f},  {10, 0.2f, 0.2f}, {1, 0.04f, 0.04f}};
    for (const auto& row : table) {
        EXPECT_FLOAT_EQ(AM_View_MetaXY::stepForRange(row.range, false), row.x) << row.range;
        EXPECT_FLOAT_EQ(AM_View_MetaXY::stepForRange(row.range, true), row.y) << row.range;
    }
    MetaXYRig rig;
    ASSERT_NE(rig.view, nullptr);
    EXPECT_STREQ(rig.view->getTypeName(), "MetaXY");
    // The vertical ports begin at 4, so port 5 is the second of them. In the same way the
    // indicators take graphic slots 3 to 6.
    EXPECT_STREQ(rig.view->getPortDescription(5)->name, "MetaY Value2");
    EXPECT_STREQ(rig.view->getGraphicName(6), "MetaXYIndicator4");
    rig.connect(0, "Big");
    rig.connect(4, "Big");
    EXPECT_FLOAT_EQ(rig.view->getStepX(), 50);
    EXPECT_FLOAT_EQ(rig.view->getStepY(), 20);
    rig.connect(0, "Unit");
    // Passing null disconnects the port without working the step out again, so the 0.04 of Unit's
    // range of 1 remains.
    rig.view->connectParameterPort(0, nullptr);
    EXPECT_FLOAT_EQ(rig.view->getStepX(), 0.04f) << "kept after the disconnection";
}

TEST(MetaXYView, ADragMovesByTheStepFromThePressValues) {
    const struct {
        const char* parameter;
        uint32_t modifiers;
        float expected;
    } cases[] = {{"A1", 0, 20},
                 {"A1", AM_ViewInput::kShift, 0.4f},
                 {"Unit", 0, 0.7f},
                 {"Unit", AM_ViewInput::kShift, 0.6f}};
    for (const auto& c : cases) {
        MetaXYRig rig;
        rig.connect(0, c.parameter);
        rig.stroke(10, 0, c.modifiers);
        EXPECT_NEAR(rig.value(c.parameter), c.expected, 1e-5f) << c.parameter << " " << c.modifiers;
    }

    // Beyond the limit and back to the press point: the press values return exactly.
    MetaXYRig rig;
    rig.connect(0, "A1");
    rig.connect(4, "B1");
    rig.set("A1", 90);
    const AM_Point from = rig.centre();
    rig.press(from);
    // Both axes overshoot. A1 would reach 90 + 50 * 2 = 190 and B1, where upwards is positive, 50
    // + 150 * 0.5 = 125; both stop at 100. If drags added to the limited values, the way back
    // would end at 0 and 25 instead of 90 and 50.
    rig.drag({from.x + 50, from.y - 150});
    EXPECT_FLOAT_EQ(rig.value("A1"), 100);
    EXPECT_FLOAT_EQ(rig.value("B1"), 100);
    rig.drag(from);
    rig.release(from);
    EXPECT_FLOAT_EQ(rig.value("A1"), 90);
    EXPECT_FLOAT_EQ(rig.value("B1"), 50);
}

TEST(MetaXYView, AltAtAPressInModeZeroMovesTheAlternatePortsTheOtherWay) {
    MetaXYRig rig;
    for (int32_t i = 0; i < 4; ++i)
        rig.connect(i, metaXYName('A', i + 1).c_str());
    // With Alt the ports take turns: 0 and 2 follow the pointer, 1 and 3 go against it. The step
    // is 4 for the range of 200, so 10 pixels make 20 either way.
    rig.stroke(10, 0, AM_ViewInput::kAlt);
    const float expected[] = {20, -20, 20, -20};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(rig.value(metaXYName('A', i + 1).c_str()), expected[i]) << i;

    // In another mode a press keeps the last mode-0 press's choice.
    rig.view->setDisplayMode(1);
    // No Alt this time, yet the ports still part: 5 pixels add 10 in each port's own direction,
    // taking 20 to 30 and -20 to -30. The press lies one pixel off so that it doesn't count as a
    // double click.
    rig.stroke(5, 0, 0, {1, 1});
    const float later[] = {30, -30, 30, -30};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(rig.value(metaXYName('A', i + 1).c_str()), later[i]) << i;
}

TEST(MetaXYView, TheWheelMovesOnlyTheVerticalParameters) {
    const struct {
        uint32_t modifiers;
        float first;
        float second;
    } cases[] = {{AM_ViewInput::kAlt, 51, 49}, {AM_ViewInput::kShift, 50.01f, 50.01f}, {0, 51, 51}};
    for (const auto& c : cases) {
        MetaXYRig rig;
        // A horizontal port is connected as well, so the test can show that the wheel leaves it at
        // 0.
        rig.connect(0, "A1");
        for (int32_t i = 0; i < 4; ++i)
            rig.connect(4 + i, metaXYName('B', i + 1).c_str());
        AM_Point at = rig.centre();
        // One notch moves a whole step, 1 for the range of 100, where a dragged pixel is worth
        // half of one; Shift cuts it to 0.01. No press comes first, so the alternate direction has
        // to come from the modifiers of the wheel event itself.
        rig.viewMan->handleMouseWheel(at, c.modifiers, 1);
        EXPECT_NEAR(rig.value("B1"), c.first, 1e-4f) << c.modifiers;
        EXPECT_NEAR(rig.value("B2"), c.second, 1e-4f) << c.modifiers;
        EXPECT_NEAR(rig.value("B3"), c.first, 1e-4f) << c.modifiers;
        EXPECT_NEAR(rig.value("B4"), c.second, 1e-4f) << c.modifiers;
        EXPECT_FLOAT_EQ(rig.value("A1"), 0);
    }
}

TEST(MetaXYView, ThePanWidthDisplayFillsBetweenThePaddedEdges) {
    const struct {
        float pan;
        float width;
        float left;
        float right;
    } cases[] = {
        {0, 100, 20 + 2 + 0.75f, 20 + 100 - 2 - 0.75f},         // both padded edges
        {100, 100, 20 + 100 - 2 - 0.75f, 20 + 100 - 2 - 0.75f}, // one line at the right
        {-50, 100, 20 + 2 + 0.75f, 20 + 2 + 48},                // the left half
        {0, 0, 20 + 2 + 48, 20 + 2 + 48},                       // no width: one line in the middle
    };
    for (const auto& c : cases) {
        MetaXYRig rig("20 20 100 20");
        // Set through the property names, as a setup script would do it, so the strings are parsed
        // on the way.
        rig.view->setProperty("displayMode", 0, "1");
        rig.view->setProperty("displayPaddingSides", 0, "2");
        rig.connect(0, "Pan");
        rig.connect(4, "Wide");
        rig.set("Pan", c.pan);
        rig.set("Wide", c.width);
        rig.paint();
        EXPECT_FLOAT_EQ(rig.view->getPanLeft(), c.left) << c.pan << " " << c.width;
        EXPECT_FLOAT_EQ(rig.view->getPanRight(), c.right) << c.pan << " " << c.width;
    }

    // An empty range on a port: no line anywhere but inside the bounds, and drags keep the value.
    MetaXYRig flat("20 20 100 20");
    flat.view->setDisplayMode(1);
    // Flat runs from 5 to 5, so placing its value within its range would divide by zero. The same
    // parameter sits on both axes, which sends pan and width through that case together.
    flat.connect(0, "Flat");
    flat.connect(4, "Flat");
    flat.paint();
    EXPECT_TRUE(std::isfinite(flat.view->getPanLeft()));
    EXPECT_TRUE(std::isfinite(flat.view->getPanRight()));
    flat.stroke(30, -5);
    EXPECT_FLOAT_EQ(flat.value("Flat"), 5);
}

TEST(MetaXYView, ADoubleClickResetsByDisplayMode) {
    MetaXYRig rig;
    rig.view->setDisplayMode(1);
    rig.connect(0, "Pan");
    rig.connect(4, "Wide");
    rig.set("Pan", 40);
    // A double click through the view manager: the press before it read the width at its maximum, so the
    // width goes to none and the pan home.
    const AM_Point at = rig.centre();
    for (int32_t press = 0; press < 2; ++press) {
        rig.press(at);
        rig.release(at);
    }
    EXPECT_FLOAT_EQ(rig.value("Wide"), 0);
    EXPECT_FLOAT_EQ(rig.value("Pan"), 0);
    // One pixel away, so these two presses form a double click of their own instead of continuing
    // the previous one. The width is now 0 at the press, not at its maximum, and so goes to 100:
    // the double click switches between the two.
    const AM_Point next{at.x + 1, at.y + 1};
    for (int32_t press = 0; press < 2; ++press) {
        rig.press(next);
        rig.release(next);
    }
    EXPECT_FLOAT_EQ(rig.value("Wide"), 100);

    rig.view->setDisplayMode(0);
    rig.set("Wide", 30);
    // Called directly, with no press before it. Mode 0 doesn't look at the width's current value
    // and goes from 30 to the parameter's default.
    rig.view->doubleClick(at, 0);
    EXPECT_FLOAT_EQ(rig.value("Wide"), 100) << "the default";
}

TEST(MetaXYView, GrabFeedbackTakesPressesWithinItsRadiusFadesWithTravelAndFadesBackIn) {
    MetaXYRig rig;
    rig.view->setDisplayMode(2);
    rig.connect(0, "A1");
    MetaXYAlphaProbe feedback;
    rig.view->setGraphic(&feedback, 2);
    const AM_Point c = rig.centre();
    // Had this press been taken, the 19 pixels of the drag would have moved A1 by 38.
    rig.press({c.x + 31, c.y});
    rig.drag({c.x + 50, c.y});
    rig.release({c.x + 50, c.y});
    EXPECT_FLOAT_EQ(rig.value("A1"), 0) << "31 pixels from the centre is outside";

    // Exactly 30 pixels from the centre still counts, so the limit itself is inside.
    const AM_Point at{c.x + 30, c.y};
    rig.press(at);
    const struct {
        float travel;
        // The alpha falls in a straight line over 50 pixels of travel: 1 - 25 / 50 = 0.5, and
        // nothing is left at 50.
        float alpha;
    } fades[] = {{0, 1}, {25, 0.5f}, {50, 0}};
    for (const auto& f : fades) {
        // The drag goes straight up and only a horizontal port is connected, so the feedback fades
        // while A1 stays at 0.
        rig.drag({at.x, at.y - f.travel});
        rig.paint();
        EXPECT_FLOAT_EQ(rig.view->getFeedbackAlpha(), f.alpha) << f.travel;
    }
    rig.release({at.x, at.y - 50});
    EXPECT_FLOAT_EQ(rig.value("A1"), 0);

    // After the release the fade starts from 0.5, not from the alpha of 0 reached by the drag, and
    // gains 0.08 per timer call. The seventh call would give 1.06 and is held at 1, where it
    // stays.
    const float ticks[] = {0.58f, 0.66f, 0.74f, 0.82f, 0.90f, 0.98f, 1.0f, 1.0f};
    for (const float expected : ticks) {
        rig.view->timer();
        EXPECT_NEAR(rig.view->getFeedbackFade(), expected, 1e-5f);
    }
    rig.paint();
    ASSERT_FALSE(feedback.rects.empty());
    // The graphic is back around the view's middle, 50 - 60 / 2 = 20, and no longer where the drag
    // ended.
    EXPECT_FLOAT_EQ(feedback.rects.back().x, 20);
    EXPECT_FLOAT_EQ(feedback.alphas.back(), 1);
}

TEST(MetaXYView, TheIndicatorsLightTowardsWhereTheValuesLie) {
    const struct {
        float x;
        float y;
        std::array<float, 4> alphas;
    } cases[] = {{100, 50, {0, 1, 0, 1}}, {-100, 100, {1, 0, 0, 0}}, {0, 75, {0.5f, 0.5f, 0, 0}}};
    for (const auto& c : cases) {
        MetaXYRig rig;
        rig.view->setDisplayMode(2);
        MetaXYAlphaProbe indicators[4];
        for (int32_t i = 0; i < 4; ++i)
            rig.view->setGraphic(&indicators[i], 3 + i);
        // All four ports of an axis get the same value, so the expected alphas don't depend on how
        // the view combines the ports.
        for (int32_t i = 0; i < 4; ++i) {
            rig.connect(i, metaXYName('A', i + 1).c_str());
            rig.connect(4 + i, metaXYName('B', i + 1).c_str());
            rig.set(metaXYName('A', i + 1).c_str(), c.x);
            rig.set(metaXYName('B', i + 1).c_str(), c.y);
        }
        rig.paint();
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rig.view->getIndicatorAlphas()[static_cast<std::size_t>(i)],
                            c.alphas[static_cast<std::size_t>(i)])
                << c.x << "," << c.y << " indicator " << i;
        // The probes live only for this round of the loop and are destroyed before the rig, so the
        // view has to let go of them here.
        for (int32_t slot = 3; slot < 7; ++slot)
            rig.view->setGraphic(nullptr, slot);
    }
}

TEST(MetaXYView, ItsOwnPropertyLinesAreWrittenOnlyWithADisplayAndReadBack) {
    MetaXYRig rig;
    // The sensitivities answer to two spellings, with and without the control prefix; one of each
    // is used here.
    rig.view->setProperty("controlSensitivityY", 0, "2");
    EXPECT_FLOAT_EQ(rig.view->getSensitivityY(), 2);
    rig.view->setProperty("sensitivityX", 0, "3");
    EXPECT_FLOAT_EQ(rig.view->getSensitivityX(), 3);
    // Display mode 0 holds back the view's own lines even though both sensitivities have been
    // changed. The records read next still contain them.
    const std::string modeZero = writtenText([&](std::FILE* file) { rig.view->outputControl(file); });
    for (const char* name :
         {"'displayMode'", "'controlSensitivityX'", "'controlSensitivityY'", "'displayPaddingHigh'"})
        EXPECT_EQ(modeZero.find(name), std::string::npos) << name;
    const std::string records = linesOf(*rig.view);
    EXPECT_NE(records.find("sensitivityY"), std::string::npos) << records;

    rig.view->setProperty("displayMode", 0, "2");
    rig.view->setProperty("displayPaddingHigh", 0, "1.5");
    const std::string written = writtenText([&](std::FILE* file) { rig.view->outputControl(file); });
    // The leading line break makes sure that the property starts a line of its own, as the script
    // reader expects one statement per line.
    EXPECT_NE(written.find("\nPROPERTY control='Meta' name='displayMode' id='0' value='2'"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("name='controlSensitivityY' id='0' value='2.000000'"), std::string::npos)
        << written;
    EXPECT_NE(written.find("name='displayLineWidth' id='0' value='1.500000'"), std::string::npos) << written;

    // The lines read into a fresh view give the same fields.
    MetaXYRig copy;
    // Only the PROPERTY lines are carried over. The CONTROL line is left out because the fresh rig
    // already has a view called Meta, and the properties find it by that name.
    std::string script;
    for (std::size_t at = written.find("PROPERTY"); at != std::string::npos;
         at = written.find("PROPERTY", at + 1))
        script += written.substr(at, written.find('\n', at) - at) + "\n";
    copy.viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
    EXPECT_EQ(copy.view->getDisplayMode(), 2);
    EXPECT_FLOAT_EQ(copy.view->getSensitivityY(), 2);
    EXPECT_FLOAT_EQ(copy.view->getSensitivityX(), 3);
}

TEST(MetaXYView, SelectionTwoXTakesTheFirstParameterOfEachSelectedControl) {
    MetaXYRig rig;
    // Well away from the view at 20, 20, so the knobs don't overlap it.
    const AM_Rect bounds{200, 200, 40, 40};
    AM_ViewControl* knobs[] = {rig.viewMan->createControl("ScriptKnob", &bounds),
                               rig.viewMan->createControl("ScriptKnob", &bounds)};
    const char* names[] = {"A3", "B2"};
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_NE(knobs[k], nullptr);
        rig.viewMan->getRootControl()->addChildControl(knobs[k], kAllLayers, false);
        knobs[k]->connectParameterPort(0, rig.engine.findParameter("Meta", names[k]));
        // Adds the selection to the flags the knob already has; assigning it alone would drop the
        // others.
        knobs[k]->setEditFlags(knobs[k]->getEditFlags() | kEditSelected);
    }
    // Port 0 starts out with another parameter, so the command has to replace a connection and not
    // just fill an empty port.
    rig.connect(0, "Unit");
    AM_MenuEntry entry;
    // The command is recognised by the entry's value, so no menu has to be built for it.
    entry.value = AM_View_MetaXY::kSelectionToX;
    EXPECT_TRUE(rig.view->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &entry));
    EXPECT_STREQ(rig.view->getParamInfo(0)->shortName, "A3");
    EXPECT_STREQ(rig.view->getParamInfo(1)->shortName, "B2");
    // Two controls are selected, so only ports 0 and 1 are filled. A3 would give step 4 and B2
    // gives 1, which shows that the last connection decides.
    EXPECT_EQ(rig.view->getParamInfo(2), nullptr);
    EXPECT_FLOAT_EQ(rig.view->getStepX(), 1) << "the step of B2, connected last";
}

TEST(MetaXYView, TheFormatterChosenForAnAxisShowsEveryPortOfThatAxis) {
    MetaXYRig rig;
    rig.connect(0, "A1");
    rig.connect(1, "A2");
    rig.connect(4, "B1");
    // Without formatters of their own: port 1 can show only through port 0's.
    for (const int32_t port : {0, 1, 4})
        rig.view->getPortRecord(port)->valueToString = nullptr;
    rig.view->buildEditMenu(rig.centre(), true);
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    const AM_MenuEntry* choice = nullptr;
    // Takes the first entry that sets a formatter for the horizontal axis. Positions without an
    // entry and entries that carry no formatter are passed over.
    for (int32_t i = 0; i < table.getItemCount() && choice == nullptr; ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        if (entry != nullptr && entry->value == AM_View_MetaXY::kFormatterToX && entry->userData != nullptr)
            choice = entry;
    }
    ASSERT_NE(choice, nullptr) << "the editor's formatters are offered";
    // Port 0 has just lost its formatter, so none of those offered can be marked as the current
    // one.
    EXPECT_EQ(choice->flags & kMenuItemChecked, 0u);
    // choice points into the view manager's menu table and is read again below, so the menu must
    // not be built anew before then.
    ASSERT_TRUE(rig.view->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, choice));
    EXPECT_EQ(rig.view->getPortRecord(0)->valueToString, choice->userData);
    EXPECT_EQ(rig.view->getPortRecord(4)->valueToString, nullptr);

    // Both X ports show through port 0's formatter; the Y port has none on port 4 and shows nothing.
    rig.stroke(10, -10);
    const std::vector<std::string>& shown = rig.viewMan->published;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "A1"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "A2"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "B1"), shown.end());
}
