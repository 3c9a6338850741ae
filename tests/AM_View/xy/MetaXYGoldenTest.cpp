// The meta XY view painted through the drawing context matches its reference images at GUI scales 1 and 2:
// display mode 1 as a pan/width bar (pan -30, width 60 of 100) and display mode 2 with the grab feedback
// faded in at the centre and the indicators lit towards values that lie to the right and below.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/xy/AM_View_MetaXY.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// A graphic drawn as a plate (a filled rectangle), a disc or a lit corner (a slightly smaller plate), in one
// colour whose alpha the draw's alpha scales.
class MetaXYPlate : public AM_Graphic {
public:
    enum class Shape { plate, disc, corner };
    MetaXYPlate(Shape form, uint32_t rgba, float size = 0)
        : AM_Graphic(nullptr, 0), shape(form), colour(rgba) {
        setWidth(size);
        setHeight(size);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        const auto channel = [this](int32_t shift) {
            return static_cast<float>((colour >> shift) & 0xFF) / 255;
        };
        context.setPaintColour(channel(24), channel(16), channel(8), channel(0) * alpha);
        const AM_Point c{rect.x + rect.width / 2, rect.y + rect.height / 2};
        switch (shape) {
        case Shape::plate:
            context.fillRect(&rect);
            break;
        case Shape::disc:
            context.fillCircle(&c, rect.width / 2);
            break;
        case Shape::corner: {
            const AM_Rect inner{rect.x + 2, rect.y + 2, rect.width - 4, rect.height - 4};
            context.fillRect(&inner);
            break;
        }
        }
    }
    Shape shape;
    uint32_t colour;
};

constexpr int32_t kMetaXYImageWidth = 120;
constexpr int32_t kMetaXYImageHeight = 84;

} // namespace

TEST(MetaXYPaint, PanWidthAndGrabFeedbackModesMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] : {std::pair{1.0f, "MetaXY.png"}, std::pair{2.0f, "MetaXYScale2.png"}}) {
        ControlRig rig({{"Pan", ParamKind::Continuous, -100, 100, 0.5f},
                        {"Width", ParamKind::Continuous, 0, 100, 0.5f},
                        {"Cut", ParamKind::Continuous, -100, 100, 0.5f},
                        {"Res", ParamKind::Continuous, 0, 100, 0.5f}});
        rig.engine.setParameterValue(rig.parameter("Pan")->ParamID, -30, false);
        rig.engine.setParameterValue(rig.parameter("Width")->ParamID, 60, false);
        rig.engine.setParameterValue(rig.parameter("Cut")->ParamID, 80, false);
        rig.engine.setParameterValue(rig.parameter("Res")->ParamID, 30, false);
        MetaXYPlate plate(MetaXYPlate::Shape::plate, 0x262E38FFu);
        MetaXYPlate feedback(MetaXYPlate::Shape::disc, 0xE8E8F0C0u, 24);
        MetaXYPlate corner(MetaXYPlate::Shape::corner, 0xFFB040C0u);
        AM_Colour info{nullptr, "info", 0x60C0F0FFu};

        // Mode 1: a bar of 100 x 24 with 4 pixels of side padding and 3 above and below.
        const AM_Rect barBounds{10, 10, 100, 24};
        auto* bar = static_cast<AM_View_MetaXY*>(AM_View_MetaXY::create(&rig.host, &barBounds));
        rig.root->addChildControl(bar, 0xFFFFFFFFu, false);
        bar->setGraphic(&plate, 0);
        bar->setColour(&info, 0);
        bar->setProperty("displayMode", 0, "1");
        bar->setProperty("displayPaddingSides", 0, "4");
        bar->setProperty("displayPaddingHigh", 0, "3");
        bar->connectParameterPort(0, rig.parameter("Pan"));
        bar->connectParameterPort(4, rig.parameter("Width"));

        // Mode 2: a square of 40 x 40 with its feedback faded in and its indicators.
        const AM_Rect padBounds{40, 40, 40, 40};
        auto* pad = static_cast<AM_View_MetaXY*>(AM_View_MetaXY::create(&rig.host, &padBounds));
        rig.root->addChildControl(pad, 0xFFFFFFFFu, false);
        pad->setGraphic(&plate, 0);
        pad->setGraphic(&feedback, 2);
        for (int32_t slot = 3; slot < 7; ++slot)
            pad->setGraphic(&corner, slot);
        pad->setDisplayMode(2);
        pad->connectParameterPort(0, rig.parameter("Cut"));
        pad->connectParameterPort(4, rig.parameter("Res"));
        for (int32_t tick = 0; tick < 7; ++tick)
            pad->timer();

        rig.root->setEditMode(false, false);
        AM_AGG_Context context(static_cast<int32_t>(scale) * kMetaXYImageWidth,
                               static_cast<int32_t>(scale) * kMetaXYImageHeight);
        context.setScale(scale, 0, 0);
        rig.root->paintTree(&context, {0, 0, kMetaXYImageWidth, kMetaXYImageHeight}, true, false, false);
        EXPECT_FLOAT_EQ(pad->getIndicatorAlphas()[1], 0.4f);
        EXPECT_FLOAT_EQ(pad->getIndicatorAlphas()[3], 1);
        expectMatchesGoldenImage(golden, toPng(context));
        for (AM_View_MetaXY* view : {bar, pad}) {
            for (int32_t slot = 0; slot < 7; ++slot)
                view->setGraphic(nullptr, slot);
            view->setColour(nullptr, 0);
        }
    }
}
