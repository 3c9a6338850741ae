// The multi-XY pad read from a setup script and driven through the view manager's pointer entry points,
// over a real engine whose test module has the pad's focus, states, point coordinates, menu description
// and command blocks: where points sit and which one is hit, the point states with and without "Allow
// Disable", coarse and fine drags with their value info, the wheel's focus walk, the context menu built
// from the engine's description and the command records it sends.
#include "AM_View/xy/AM_View_MultiXY.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/xy/AM_MultiXYMenu.h"
#include "support/InfoEditorRig.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// A handle graphic that records the values it is drawn with, by point.
class MultiXYHandleProbe : public AM_Graphic {
public:
    MultiXYHandleProbe() : AM_Graphic(nullptr, 0) {
        // The size matches the 10-pixel radius the pad uses both as its margin and in its hit
        // test.
        setWidth(20);
        setHeight(20);
    }
    void draw(AM_Context&, const AM_Rect&, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        // Each call adds one entry, so the size of the vector also tells how often the handle was
        // drawn.
        values.push_back(value);
    }
    std::vector<float> values;
};

// A real engine with the module "Pad": the focus "Focus" (0..7), the states "S1".."S4" (0..1, on), the
// points "X1".."X4" and "Y1".."Y4" (0..100; X2 -100..100), a flat pair "XF"/"YF" (5..5), a huge pair
// "XH"/"YH", the menu description "Menu" (four entries) and the command blocks "Cmd" (4 bytes) and "Cmd8"
// (8 bytes). The pad sits at 20, 20 in `bounds` (default 128 x 128) with every port connected but the
// command port.
struct MultiXYRig {
    explicit MultiXYRig(const char* bounds = "20 20 128 128") : bridge(engine) {
        module = new RecordingModule(&engine, "Pad: Pad");
        // The range runs past the four points, so a test can set a focus such as 6, which the
        // parameter accepts but no point has.
        module->declare(ParamInfo("Focus", "Focus", ParamKind::Integer, 0, 7, 0), 0x4);
        for (int32_t i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            module->declare(ParamInfo(("S" + n).c_str(), ("S" + n).c_str(), ParamKind::Integer, 0, 1, 1),
                            0x4);
            // Only X2 has a signed range. It lets a test drag a value below zero, and it shows
            // that a fine drag does not scale with the width of the range.
            const float xMin = i == 2 ? -100.0f : 0.0f;
            module->declare(
                ParamInfo(("X" + n).c_str(), ("X" + n).c_str(), ParamKind::Continuous, xMin, 100, 20), 0x4);
            module->declare(
                ParamInfo(("Y" + n).c_str(), ("Y" + n).c_str(), ParamKind::Continuous, 0, 100, 70), 0x4);
        }
        // Minimum and maximum are equal, so mapping these values to pixels has a range of zero to
        // deal with.
        module->declare(ParamInfo("XF", "XF", ParamKind::Continuous, 5, 5, 5), 0x4);
        module->declare(ParamInfo("YF", "YF", ParamKind::Continuous, 5, 5, 5), 0x4);
        // The limits lie above the 1e30 that a test sets, so the value is not clamped and its text
        // becomes longer than its field.
        module->declare(ParamInfo("XH", "XH", ParamKind::Continuous, -1e31f, 1e31f, 0), 0x4);
        module->declare(ParamInfo("YH", "YH", ParamKind::Continuous, -1e31f, 1e31f, 0), 0x4);
        // For a Complex parameter the maximum is the size of its block in bytes: here four menu
        // entries of 32 bytes each, 128 in all.
        menu = module->declare(ParamInfo("Menu", "Menu", ParamKind::Complex, 0, 4 * 32, 0));
        command = module->declare(ParamInfo("Cmd", "Cmd", ParamKind::Complex, 0, 4, 0));
        command8 = module->declare(ParamInfo("Cmd8", "Cmd8", ParamKind::Complex, 0, 8, 0));
        // The PARAMETER lines of the script name this module and its parameters, so the module is
        // declared in full and engaged before the script is read.
        engine.engageWith({module});
        viewMan = std::make_unique<InfoViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        std::string script = std::string("CONTROL type='MultiXY' name='Pad' bounds='") + bounds +
                             "' parent='editRootControl'\n";
        // Appends to the script by reference, so it has to run after the CONTROL line is in place
        // and before readSetup. Inside the constructor it hides the member connect, which instead
        // binds a port of the finished pad by its number.
        const auto connect = [&script](const std::string& port, const std::string& parameter) {
            script +=
                "PARAMETER control='Pad' port='" + port + "' module='Pad' parameter='" + parameter + "'\n";
        };
        connect("FocusedXY", "Focus");
        for (int32_t i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            connect("XY " + n + " State", "S" + n);
            connect("XY " + n + " X", "X" + n);
            connect("XY " + n + " Y", "Y" + n);
        }
        connect("Context Menu", "Menu");
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        // The cast gives null if the script produced no pad of this type. The first test asserts
        // on that, and the destructor allows for it.
        pad = dynamic_cast<AM_View_MultiXY*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Pad"));
    }
    // Slots 2 to 5 are the handles of points 1 to 4. They are emptied while the pad still exists,
    // because a test may have put a graphic of its own there that the pad must not meet during its
    // teardown.
    ~MultiXYRig() {
        if (pad != nullptr)
            for (int32_t slot = 2; slot < 6; ++slot)
                pad->setGraphic(nullptr, slot);
        viewMan.reset();
    }

    // Reads from the engine and not from the pad, so an expectation on it proves that a change has
    // arrived there. Values are in the parameter's own range, such as 80 for X2.
    float value(const char* name) {
        return engine.getParameterValue(engine.getParameterIndex("Pad", name), false);
    }
    void set(const char* name, float v) {
        engine.setParameterValue(engine.getParameterIndex("Pad", name), v, false);
    }
    void connect(int32_t port, const char* name) {
        pad->connectParameterPort(port, engine.findParameter("Pad", name));
    }
    // The point's centre in window pixels.
    AM_Point centre(int32_t point) {
        const AM_Point p = pad->pointPosition(point);
        return {pad->getBounds().x + p.x, pad->getBounds().y + p.y};
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void wheel(int32_t step) {
        // The wheel is turned over point 0 whichever point has the focus, so the walk has to start
        // from the focus and not from the point under the pointer.
        AM_Point p = centre(0);
        viewMan->handleMouseWheel(p, 0, step);
    }
    // Takes the index that declare returned. The cells hold plain char, whose sign depends on the
    // platform, so the bytes are copied as unsigned before they are compared.
    std::vector<uint8_t> block(int32_t local) {
        const std::vector<char>& cell = module->cells[static_cast<std::size_t>(local)];
        return {cell.begin(), cell.end()};
    }

    // The order matters: the bridge is constructed from the engine and the view manager from the
    // bridge, and members are destroyed in reverse.
    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    std::unique_ptr<InfoViewMan> viewMan;
    AM_View_MultiXY* pad = nullptr;
    int32_t menu = 0;
    int32_t command = 0;
    int32_t command8 = 0;
};

// Searches depth first and returns the first action with the title, or null. The menu keeps
// ownership, so the pointer is good only as long as the menu exists.
AM_Menu::Action* multiXYFindAction(const AM_Menu::Menu& menu, const std::string& title) {
    for (const auto& item : menu.getItems()) {
        if (auto* action = dynamic_cast<AM_Menu::Action*>(item.get());
            action != nullptr && action->title == title)
            return action;
        if (const auto* sub = dynamic_cast<const AM_Menu::Menu*>(item.get()))
            if (AM_Menu::Action* found = multiXYFindAction(*sub, title)) return found;
    }
    return nullptr;
}

} // namespace

TEST(MultiXYPad, IsRegisteredWithItsPortsAndPlacesPointsWithinTheHandleRadius) {
    MultiXYRig rig;
    ASSERT_NE(rig.pad, nullptr);
    EXPECT_STREQ(rig.pad->getTypeName(), "MultiXY");
    // One focus port, four each for state, X and Y, then the context menu and the command port
    // make 15.
    ASSERT_EQ(rig.pad->getNumPorts(), 15);
    EXPECT_STREQ(rig.pad->getPortDescription(3)->name, "XY 3 State");
    // Points count from 0 in the code but from 1 in port, colour and graphic names, so point 3 is
    // "XY 4".
    EXPECT_STREQ(rig.pad->getPortDescription(AM_View_MultiXY::yPort(3))->name, "XY 4 Y");
    EXPECT_STREQ(rig.pad->getPortDescription(AM_View_MultiXY::kCommandPort)->name, "Command");
    EXPECT_STREQ(rig.pad->getColourName(1), "XY 2 Colour");
    EXPECT_STREQ(rig.pad->getGraphicName(1), "Background Focused");
    EXPECT_STREQ(rig.pad->getGraphicName(5), "XY 4 Handle");
    // The 10-pixel margin leaves 128 - 20 = 108 pixels for the range, and Y grows upwards. X 25 of
    // 100 gives 10 + 27 = 37, and Y 100 gives 10.
    const struct {
        float x;
        float y;
        AM_Point at;
    } cases[] = {{0, 0, {10, 118}}, {100, 100, {118, 10}}, {50, 50, {64, 64}}, {25, 100, {37, 10}}};
    for (const auto& c : cases) {
        rig.set("X1", c.x);
        rig.set("Y1", c.y);
        const AM_Point p = rig.pad->pointPosition(0);
        EXPECT_FLOAT_EQ(p.x, c.at.x) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.at.y) << c.x << "," << c.y;
    }
}

TEST(MultiXYPad, OfOverlappingPointsOfEqualStateTheHigherIndexIsDrawnOnTopAndHit) {
    MultiXYRig rig;
    // Points 3 and 4 both sit at their defaults (20, 70); point 2 is focused.
    rig.set("Focus", 1);
    const auto order = rig.pad->drawOrder();
    // Pairs of point and state, sorted by state and then by index. The last one is drawn on top,
    // so the focused point 1 comes after point 3.
    const std::vector<std::pair<int32_t, int32_t>> expected{{0, 1}, {2, 1}, {3, 1}, {1, 2}};
    EXPECT_EQ(order, expected);
    const AM_Point c = rig.centre(2);
    EXPECT_EQ(rig.pad->pointAt(c), 3);
    EXPECT_EQ(rig.pad->pointAt({c.x + 9.9f, c.y}), 3);
    EXPECT_EQ(rig.pad->pointAt({c.x + 10, c.y}), AM_View_MultiXY::kNoPoint) << "the radius is strict";
}

TEST(MultiXYPad, ADisabledPointFollowsAllowDisable) {
    // Without "Allow Disable" a point whose state is 0 is shown as focused, even though the focus
    // is on point 0. With it the same point is disabled.
    const struct {
        bool allowDisable;
        int32_t state;
        float handleValue;
        bool moves;
    } cases[] = {{false, AM_View_MultiXY::kFocused, 1.0f, true},
                 {true, AM_View_MultiXY::kDisabled, 0.0f, false}};
    for (const auto& c : cases) {
        MultiXYRig rig;
        rig.pad->setAllowDisable(c.allowDisable);
        rig.set("Focus", 0);
        // Moves the point to 107.2 pixels across, clear of the other three, so the press below can
        // only hit this one.
        rig.set("X2", 80);
        rig.set("S2", 0);
        MultiXYHandleProbe probe;
        rig.pad->setGraphic(&probe, 3);
        EXPECT_EQ(rig.pad->pointState(1), c.state) << c.allowDisable;
        EXPECT_EQ(rig.pad->pointState(0), AM_View_MultiXY::kFocused);
        EXPECT_EQ(rig.pad->pointState(2), AM_View_MultiXY::kEnabled);
        AM_AGG_Context context(200, 200);
        rig.pad->draw(&context);
        ASSERT_EQ(probe.values.size(), 1u);
        EXPECT_FLOAT_EQ(probe.values[0], c.handleValue);

        // A press and drag on the point: it is still hit, but moves only while it may not be disabled.
        const AM_Point from = rig.centre(1);
        ASSERT_EQ(rig.pad->pointAt(from), 1);
        rig.press(from);
        rig.drag({from.x, from.y + 30});
        rig.release({from.x, from.y + 30});
        EXPECT_EQ(rig.value("Y2") != 70, c.moves) << c.allowDisable;
        EXPECT_EQ(rig.value("Focus"), c.moves ? 1 : 0);

        // The wheel skips it either way: from point 0 upwards the next is point 2 (point 1 is focused or
        // off).
        rig.set("Focus", 0);
        rig.wheel(1);
        EXPECT_EQ(rig.value("Focus"), 2) << c.allowDisable;
    }
}

TEST(MultiXYPad, ACoarseDragKeepsTheGrabOffsetAndAShiftDragMovesByHundredths) {
    MultiXYRig rig;
    rig.set("X1", 50);
    rig.set("Y1", 50);
    const AM_Point c = rig.centre(0);
    const AM_Point grab{c.x + 4, c.y};
    rig.press(grab);
    // A value step is 1.08 pixels, so rounding moves the point by at most 0.54, just within the
    // tolerance. The first target is 17 pixels right: 50 + 15.74 becomes 66, which puts the point
    // 0.28 pixels off.
    for (const AM_Point to : {AM_Point{grab.x + 17, grab.y - 23}, AM_Point{grab.x - 40, grab.y + 11}}) {
        rig.drag(to);
        const AM_Point now = rig.centre(0);
        // Values are whole numbers: 1 of 108 pixels for 100.
        EXPECT_NEAR(now.x, to.x - 4, 0.55f);
        EXPECT_NEAR(now.y, to.y, 0.55f);
        EXPECT_EQ(rig.value("X1"), std::round(rig.value("X1")));
    }
    rig.release({grab.x - 40, grab.y + 11});

    rig.set("X1", 50);
    rig.set("Y1", 50);
    const AM_Point fine = rig.centre(0);
    rig.press(fine, AM_ViewInput::kShift);
    rig.drag({fine.x + 25, fine.y - 10});
    rig.release({fine.x + 25, fine.y - 10});
    // A fine drag adds 0.01 per pixel and is not rounded to whole numbers: 25 pixels right give
    // 0.25, and 10 pixels up give 0.1.
    EXPECT_NEAR(rig.value("X1"), 50.25f, 1e-4f);
    EXPECT_NEAR(rig.value("Y1"), 50.1f, 1e-4f);
}

TEST(MultiXYPad, DraggingShowsThePointsValuesInTheirBoundedFields) {
    MultiXYRig rig;
    rig.set("X2", 0);
    rig.set("Y2", 45);
    const AM_Point c = rig.centre(1);
    rig.press(c, AM_ViewInput::kShift);
    // The pointer ends far outside the pad and the drag still counts in full: 300 pixels at 0.01
    // each take X2 from 0 to -3, where scaling by its range of 200 would give -6.
    rig.drag({c.x - 300, c.y});
    rig.release({c.x - 300, c.y});
    EXPECT_FLOAT_EQ(rig.value("X2"), -3);
    EXPECT_STREQ(rig.viewMan->record.title, "X/Y2");
    EXPECT_STREQ(rig.viewMan->record.text, "-03.0/+45.0");

    // A value of any size is cut to fit, each half at 31 characters.
    rig.connect(AM_View_MultiXY::xPort(3), "XH");
    rig.connect(AM_View_MultiXY::yPort(3), "YH");
    rig.pad->setPoint(3, 1e30f, -1e30f);
    const std::string text = rig.viewMan->record.text;
    // 31 characters, the slash and 31 more. Uncut, 1e30 alone has 31 digits besides its sign and
    // decimals.
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text[0], '+');
    EXPECT_EQ(text[31], '/');
    EXPECT_EQ(text[32], '-');
    EXPECT_STREQ(rig.viewMan->record.title, "X/Y4");
}

TEST(MultiXYPad, TheWheelWalksTheEnabledPointsAndAFocusOutsideThePointsFocusesNone) {
    MultiXYRig rig;
    rig.pad->setAllowDisable(true);
    rig.set("S3", 0);
    rig.set("Focus", 1);
    rig.wheel(-1);
    EXPECT_EQ(rig.value("Focus"), 0);
    // Going down from point 0 wraps round to the last point, and going up from there wraps back to
    // 0. Point 2 is off and is passed over.
    rig.wheel(-1);
    EXPECT_EQ(rig.value("Focus"), 3);
    rig.wheel(1);
    EXPECT_EQ(rig.value("Focus"), 0);

    rig.set("Focus", 6);
    EXPECT_EQ(rig.pad->currentFocus(), AM_View_MultiXY::kNoPoint);
    for (int32_t point = 0; point < 4; ++point)
        EXPECT_NE(rig.pad->pointState(point), AM_View_MultiXY::kFocused) << point;
    EXPECT_EQ(rig.pad->pointState(6), AM_View_MultiXY::kAbsent);
    AM_AGG_Context context(200, 200);
    rig.pad->draw(&context);
    rig.wheel(-1);
    EXPECT_EQ(rig.value("Focus"), 3) << "downwards from none starts at the last point";
}

TEST(MultiXYPad, TheContextMenuOffersEnableItemsAndTheEnginesCommands) {
    MultiXYRig rig;
    rig.connect(AM_View_MultiXY::kCommandPort, "Cmd");
    rig.pad->setAllowDisable(true);
    rig.set("S4", 0);
    std::vector<char>& description = rig.module->cells[static_cast<std::size_t>(rig.menu)];
    // The first entry becomes the submenu, "x" lands inside it and "y" after it. The closing word
    // 0x8000 adds no item.
    const std::pair<uint32_t, const char*> entries[] = {{0x800, "A"}, {0x00070105, "x"}, {0x00080005, "y"}};
    for (std::size_t e = 0; e < 3; ++e) {
        // Each entry is a 4-byte word followed by its text, which has to fit with its terminator
        // in the remaining 28 bytes.
        AM_MultiXYMenu::writeWord(entries[e].first, reinterpret_cast<uint8_t*>(&description[e * 32]));
        std::strcpy(&description[e * 32 + 4], entries[e].second);
    }
    AM_MultiXYMenu::writeWord(0x8000, reinterpret_cast<uint8_t*>(&description[3 * 32]));

    // A secondary press returns false and leaves its menu with the view manager, where the test
    // picks it up.
    EXPECT_FALSE(rig.pad->mouseDown(rig.centre(0), AM_ViewInput::kSecondary));
    const AM_Menu::Menu* menu = rig.viewMan->getKeptMenu();
    ASSERT_NE(menu, nullptr);
    // Enable XY1 .. XY4, the submenu A (holding x), then y.
    ASSERT_EQ(menu->getItems().size(), 6u);
    const auto* a = dynamic_cast<const AM_Menu::Menu*>(menu->getItems()[4].get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title, "A");
    ASSERT_EQ(a->getItems().size(), 1u);
    EXPECT_EQ(a->getItems()[0]->title, "x");
    EXPECT_EQ(menu->getItems()[5]->title, "y");
    AM_Menu::Action* enable2 = multiXYFindAction(*menu, "Enable XY2");
    AM_Menu::Action* enable4 = multiXYFindAction(*menu, "Enable XY4");
    ASSERT_NE(enable2, nullptr);
    ASSERT_NE(enable4, nullptr);
    EXPECT_EQ(enable2->flags & (kMenuItemCheckable | kMenuItemChecked),
              kMenuItemCheckable | kMenuItemChecked);
    EXPECT_EQ(enable4->flags & kMenuItemChecked, 0u);

    // Each callback flips the state its item was built from: S2 goes from on to off, S4 from off
    // to on.
    enable2->callback();
    enable4->callback();
    EXPECT_EQ(rig.value("S2"), 0);
    EXPECT_EQ(rig.value("S4"), 1);
    multiXYFindAction(*menu, "x")->callback();
    // The record is the entry's whole word, 0x00070105, with the low byte first.
    EXPECT_EQ(rig.block(rig.command), (std::vector<uint8_t>{0x05, 0x01, 0x07, 0x00}));
}

TEST(MultiXYPad, ACommandPortThatCannotTakeARecordLogsWhyAndSendsNothing) {
    // The script leaves the command port unconnected, which is the first case. The second connects
    // a block of 8 bytes where the record needs exactly 4.
    const struct {
        const char* parameter;
        const char* logged;
    } cases[] = {{nullptr, "ERROR:[callCommand] Control 'Pad' called for Command 5:7:'x', but port not set."},
                 {"Cmd8", "ERROR:[callCommand] Control 'Pad' called for Command 5:7:'x', size of complex "
                          "parameter is 8, expected 4."}};
    for (const auto& c : cases) {
        MultiXYRig rig;
        if (c.parameter != nullptr) rig.connect(AM_View_MultiXY::kCommandPort, c.parameter);
        LogCapture log;
        rig.pad->callCommand(AM_View_MultiXY::kCommandPort, 0x00070105, "x");
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(rig.block(rig.command8), std::vector<uint8_t>(8, 0));
        EXPECT_EQ(rig.block(rig.command), std::vector<uint8_t>(4, 0));
    }
}

TEST(MultiXYPad, APadWithinItsMarginsAndAnEmptyRangeNeverDivideByZero) {
    // Twice the 10-pixel margin uses up the whole 20 pixels, so no span is left to map a value to.
    MultiXYRig small("20 20 20 20");
    const AM_Point c{30, 30};
    EXPECT_EQ(small.pad->pointAt(c), AM_View_MultiXY::kNoPoint);
    EXPECT_FALSE(small.pad->mouseDown(c, 0));
    // Called on the pad directly, since the refused press starts no drag that the view manager
    // could pass on.
    small.pad->mouseDrag(0, 0, 0, {300, 300});
    small.pad->doubleClick(c, 0);
    EXPECT_FLOAT_EQ(small.value("X1"), 20);
    EXPECT_FLOAT_EQ(small.value("Y1"), 70);

    MultiXYRig flat;
    // The focus starts on another point, so its change to 0 at the end proves that the press did
    // hit the flat point.
    flat.set("Focus", 2);
    flat.connect(AM_View_MultiXY::xPort(0), "XF");
    flat.connect(AM_View_MultiXY::yPort(0), "YF");
    const AM_Point p = flat.pad->pointPosition(0);
    // An empty range puts the point in the middle of the pad: 10 + 54 = 64.
    EXPECT_FLOAT_EQ(p.x, 64);
    EXPECT_FLOAT_EQ(p.y, 64);
    const AM_Point at = flat.centre(0);
    flat.press(at);
    flat.drag({at.x + 30, at.y - 30});
    flat.release({at.x + 30, at.y - 30});
    EXPECT_FLOAT_EQ(flat.value("XF"), 5);
    EXPECT_FLOAT_EQ(flat.value("YF"), 5);
    EXPECT_FLOAT_EQ(flat.value("Focus"), 0);
}

TEST(MultiXYPad, ADoubleClickResetsThePointToItsDefaults) {
    MultiXYRig rig;
    // Away from its defaults the point shares its place with no other, so the double click can
    // only mean this one, which also takes the focus.
    rig.set("X3", 90);
    rig.set("Y3", 10);
    rig.pad->doubleClick(rig.centre(2), 0);
    EXPECT_FLOAT_EQ(rig.value("X3"), 20);
    EXPECT_FLOAT_EQ(rig.value("Y3"), 70);
    EXPECT_FLOAT_EQ(rig.value("Focus"), 2);
}
