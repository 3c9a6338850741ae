// The multi-XY pad painted through the drawing context matches its reference images at GUI scales 1 and
// 2: the focused background, a disabled, an enabled and the focused point drawn with the frames of their
// handle graphic, and a fourth point without a handle graphic as a circle in its colour.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/xy/AM_View_MultiXY.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// The pad is 128 wide, starts at 10 and keeps the same margin on its far side: 10 + 128 + 10 =
// 148.
constexpr int32_t kMultiXYImageSize = 148;

// A handle of three frames: grey (value 0, disabled), blue (0.5, enabled), orange (1, focused), each a
// light ring around a darker core.
class MultiXYFramedHandle : public AM_Graphic {
public:
    MultiXYFramedHandle() : AM_Graphic(nullptr, 0) {
        setWidth(20);
        setHeight(20);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        const uint32_t rings[] = {0x909090FFu, 0x60B8F0FFu, 0xFFC050FFu};
        const uint32_t cores[] = {0x505050FFu, 0x2070B0FFu, 0xC07010FFu};
        // The thresholds lie midway between the three values, so 0, 0.5 and 1 pick frames 0, 1 and
        // 2 without an exact float comparison.
        const int32_t frame = value < 0.25f ? 0 : value < 0.75f ? 1 : 2;
        const AM_Point c{rect.x + rect.width / 2, rect.y + rect.height / 2};
        context.setPaintColourRGBA(rings[frame]);
        context.fillCircle(&c, rect.width / 2);
        context.setPaintColourRGBA(cores[frame]);
        // The core goes on top of the ring's full disc: in a rect 20 wide the radii are 10 and 7,
        // which leaves 3 of the ring showing.
        context.fillCircle(&c, rect.width / 2 - 3);
    }
};

// A background: a filled square with a grid of quarter lines, framed in `frame`.
class MultiXYPadBackground : public AM_Graphic {
public:
    MultiXYPadBackground(uint32_t fillColour, uint32_t frameColour)
        : AM_Graphic(nullptr, 0), fill(fillColour), frame(frameColour) {}
    // The order matters: the fill would cover the grid if it came later, and the frame comes last
    // so that it lies over the ends of the grid lines.
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(fill);
        context.fillRect(&rect);
        context.setPaintColourRGBA(0x303C48FFu);
        for (int32_t k = 1; k < 4; ++k) {
            const float x = rect.x + rect.width * static_cast<float>(k) / 4;
            const float y = rect.y + rect.height * static_cast<float>(k) / 4;
            const AM_Point top{x, rect.y}, bottom{x, rect.y + rect.height};
            const AM_Point left{rect.x, y}, right{rect.x + rect.width, y};
            context.drawLine(&top, &bottom, 1);
            context.drawLine(&left, &right, 1);
        }
        // Half a unit is taken off at each side, so a rect from 10 to 138 is framed along 10.5 and
        // 137.5.
        const AM_Rect inner{rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1};
        context.setPaintColourRGBA(frame);
        context.frameRect(&inner, 1);
    }
    uint32_t fill;
    uint32_t frame;
};

} // namespace

TEST(MultiXYPaint, FourPointStatesOnTheFocusedBackgroundMatchTheirReferenceImagesAtScalesOneAndTwo) {
    // A new rig, pad and context are built for each scale, so nothing from the first image can
    // reach the second.
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "MultiXY.png"}, std::pair{2.0f, "MultiXYScale2.png"}}) {
        std::vector<ControlRig::Declared> declared{{"Focus", ParamKind::Integer, 0, 3, 0.5f}};
        for (const char* name : {"S1", "S2", "S3", "S4"})
            declared.push_back({name, ParamKind::Integer, 0, 1, 0.5f});
        for (const char* name : {"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"})
            declared.push_back({name, ParamKind::Continuous, 0, 100, 0.5f});
        ControlRig rig(declared);
        const AM_Rect bounds{10, 10, 128, 128};
        auto* pad = static_cast<AM_View_MultiXY*>(AM_View_MultiXY::create(&rig.host, &bounds));
        rig.root->addChildControl(pad, 0xFFFFFFFFu, false);
        pad->setAllowDisable(true);
        pad->connectParameterPort(AM_View_MultiXY::kFocusPort, rig.parameter("Focus"));
        // Ports count points from 0 but parameter names count from 1: i = 0 connects S1, X1 and
        // Y1.
        for (int32_t i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i + 1);
            pad->connectParameterPort(AM_View_MultiXY::statePort(i), rig.parameter(("S" + n).c_str()));
            pad->connectParameterPort(AM_View_MultiXY::xPort(i), rig.parameter(("X" + n).c_str()));
            pad->connectParameterPort(AM_View_MultiXY::yPort(i), rig.parameter(("Y" + n).c_str()));
        }
        // Focus counts from 0, so 2 is the third point, at 45, 40. S1 = 0 disables the first,
        // while the second and fourth are enabled without the focus.
        const struct {
            const char* name;
            float value;
        } values[] = {{"Focus", 2}, {"S1", 0},  {"S2", 1},  {"S3", 1},  {"S4", 1},  {"X1", 15}, {"Y1", 80},
                      {"X2", 70},   {"Y2", 75}, {"X3", 45}, {"Y3", 40}, {"X4", 85}, {"Y4", 10}};
        for (const auto& v : values)
            rig.engine.setParameterValue(rig.parameter(v.name)->ParamID, v.value, false);
        MultiXYPadBackground background(0x1A2028FFu, 0x50606CFFu);
        MultiXYPadBackground focused(0x1C242EFFu, 0xFFC050FFu);
        MultiXYFramedHandle handle;
        AM_Colour fourth{nullptr, "fourth", 0x70D080FFu};
        pad->setGraphic(&background, 0);
        pad->setGraphic(&focused, 1);
        // Handle slots start at 2, one for each point: 2 to 4 share one handle object, and slot 5
        // stays empty so that the fourth point falls back to its colour in colour slot 3.
        for (int32_t slot = 2; slot < 5; ++slot)
            pad->setGraphic(&handle, slot);
        pad->setGraphic(nullptr, 5);
        pad->setColour(&fourth, 3);
        rig.root->setEditMode(false, false);
        const auto size = static_cast<int32_t>(scale) * kMultiXYImageSize;
        AM_AGG_Context context(size, size);
        context.setScale(scale, 0, 0);
        // The area stays in unscaled units because the context carries the scale; only its pixel
        // size grows, to 296 x 296 at scale 2.
        rig.root->paintTree(&context, {0, 0, kMultiXYImageSize, kMultiXYImageSize}, true, false, false);
        expectMatchesGoldenImage(golden, toPng(context));
        // The graphics and the colour are locals declared after the rig, so they are destroyed
        // before it. Clearing the slots keeps the pad from pointing at them by then.
        for (int32_t slot = 0; slot < 6; ++slot)
            pad->setGraphic(nullptr, slot);
        pad->setColour(nullptr, 3);
    }
}
