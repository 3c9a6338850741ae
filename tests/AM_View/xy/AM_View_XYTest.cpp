// The XY pad read from a setup script and driven through the view manager's pointer entry points, over a
// real engine whose test module has the pad's two parameters: clicks and drags map the pointer to both
// axes and reach the engine, unchanged values are not sent, a double click restores the defaults, and the
// puck is placed by its graphic's size.
#include "AM_View/xy/AM_View_XY.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/graphics/AM_Graphic.h"
#include "support/ViewManRig.h"

namespace {

// A real engine with the module "Pad" (X and Y, -100..100, defaults 10 and -20), a view manager and the
// pad at 20, 20 in its default size 167 x 167, read from a script and out of edit mode.
struct XYPadRig {
    explicit XYPadRig(const char* bounds = "20 20 167 167") : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Pad: Pad");
        module->declare(ParamInfo("PadX", "PadX", ParamKind::Continuous, -100, 100, 10), 0x4);
        module->declare(ParamInfo("PadY", "PadY", ParamKind::Continuous, -100, 100, -20), 0x4);
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        const std::string script = std::string("CONTROL type='XY' name='Pad' bounds='") + bounds +
                                   "' parent='editRootControl'\n"
                                   "PARAMETER control='Pad' port='X Value' module='Pad' parameter='PadX'\n"
                                   "PARAMETER control='Pad' port='Y Value' module='Pad' parameter='PadY'\n";
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        pad = dynamic_cast<AM_View_XY*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Pad"));
        tick();
    }
    ~XYPadRig() { viewMan.reset(); }

    void tick() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    float engineValue(const char* name) {
        return engine.getParameterValue(bridge.findParameter("Pad", name)->ParamID, false);
    }
    // How many times the host was told of the parameter's new value.
    int32_t hostWrites(const char* name) {
        const std::string prefix = "host " + std::to_string(bridge.findParameter("Pad", name)->ParamID) + "=";
        return static_cast<int32_t>(
            std::count_if(bridge.journal.begin(), bridge.journal.end(),
                          [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void click(AM_Point p) {
        press(p);
        release(p);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_XY* pad = nullptr;
};

// A graphic of a fixed size that draws nothing.
class XYPuckGraphic : public AM_Graphic {
public:
    XYPuckGraphic() : AM_Graphic(nullptr, 0) {
        setWidth(20);
        setHeight(20);
    }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
};

} // namespace

TEST(XYPad, IsRegisteredWithItsPortsAndTakesItsRangesFromTheParameters) {
    XYPadRig rig;
    ASSERT_NE(rig.pad, nullptr);
    EXPECT_STREQ(rig.pad->getTypeName(), "XY");
    ASSERT_EQ(rig.pad->getNumPorts(), 2);
    EXPECT_STREQ(rig.pad->getPortDescription(0)->name, "X Value");
    EXPECT_STREQ(rig.pad->getPortDescription(1)->name, "Y Value");
    EXPECT_STREQ(rig.pad->getColourName(2), "Value");
    EXPECT_STREQ(rig.pad->getGraphicName(1), "XYPuck");
    EXPECT_FLOAT_EQ(rig.pad->getXValue(), 10);
    EXPECT_FLOAT_EQ(rig.pad->getYValue(), -20);
}

TEST(XYPad, ThePointerMapsToBothAxesWithinTheirLimits) {
    struct Case {
        AM_Point point;
        float x;
        float y;
    };
    const Case cases[] = {
        {{23, 23}, -100, 100},   // the top left of the puck's reach
        {{103, 103}, 0, 0},      // the centre: 80 of 160 pixels
        {{183, 183}, 100, -100}, // the bottom right of the reach
        {{400, 400}, 100, -100}, // past the edges the values stop at their limits
        {{0, 63}, -100, 50},
    };
    for (const Case& c : cases) {
        // Pressed at the centre and dragged, so that points outside the pad reach it too.
        XYPadRig rig;
        rig.press({103, 103});
        rig.drag(c.point);
        rig.release(c.point);
        EXPECT_NEAR(rig.engineValue("PadX"), c.x, 1e-4f) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(rig.engineValue("PadY"), c.y, 1e-4f) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(rig.pad->getXValue(), c.x, 1e-4f);
        EXPECT_NEAR(rig.pad->getYValue(), c.y, 1e-4f);
    }
}

TEST(XYPad, AHorizontalDragSendsOnlyXAndADoubleClickRestoresBothDefaults) {
    XYPadRig rig;
    rig.press({103, 103}, 0);
    const int32_t yWrites = rig.hostWrites("PadY");
    const int32_t xWrites = rig.hostWrites("PadX");
    rig.drag({143, 103});
    rig.drag({63, 103});
    rig.release({63, 103});
    EXPECT_EQ(rig.hostWrites("PadY"), yWrites);
    EXPECT_EQ(rig.hostWrites("PadX"), xWrites + 2);
    EXPECT_NEAR(rig.engineValue("PadX"), -50, 1e-4f);
    EXPECT_NEAR(rig.engineValue("PadY"), 0, 1e-4f);

    rig.pad->doubleClick({63, 103}, 0);
    EXPECT_FLOAT_EQ(rig.engineValue("PadX"), 10);
    EXPECT_FLOAT_EQ(rig.engineValue("PadY"), -20);
}

TEST(XYPad, ThePuckIsAnOutlineWithoutItsGraphicAndSitsFlushInTheCornerWithIt) {
    XYPadRig rig;
    rig.click({183, 183}); // X maximum, Y minimum
    rig.pad->setGraphic(nullptr, 1);
    const AM_Rect outline = rig.pad->puckRect();
    EXPECT_FLOAT_EQ(outline.x, 20 + 0.5f + 160);
    EXPECT_FLOAT_EQ(outline.y, 20 + 0.5f + 160);
    EXPECT_FLOAT_EQ(outline.width, 6);
    EXPECT_FLOAT_EQ(outline.height, 6);

    XYPuckGraphic puck;
    rig.pad->setGraphic(&puck, 1);
    const AM_Rect placed = rig.pad->puckRect();
    EXPECT_FLOAT_EQ(placed.x + placed.width, 20 + 167);
    EXPECT_FLOAT_EQ(placed.y + placed.height, 20 + 167);
    rig.pad->setGraphic(nullptr, 1);
}

TEST(XYPad, APadNoLargerThanItsMarginsIgnoresThePointer) {
    for (const char* bounds : {"20 20 7 167", "20 20 167 5"}) {
        XYPadRig rig(bounds);
        ASSERT_NE(rig.pad, nullptr);
        rig.click({22, 22});
        rig.pad->mouseDrag(0, 0, 0, {300, 300});
        EXPECT_FLOAT_EQ(rig.engineValue("PadX"), 10) << bounds;
        EXPECT_FLOAT_EQ(rig.engineValue("PadY"), -20) << bounds;
    }
}
