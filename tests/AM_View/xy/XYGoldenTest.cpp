// The XY pad painted through the drawing context matches its reference images at GUI scales 1 and 2: the
// background, the frame and the outlined puck at X 40, Y -60.
#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/xy/AM_View_XY.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// A margin of 10 on both sides of the 167-wide pad: 10 + 167 + 10 = 187.
constexpr int32_t kXYImageSize = 187;

} // namespace

TEST(XYPadPaint, TheFramedPadAndItsOutlinedPuckMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] : {std::pair{1.0f, "XYPad.png"}, std::pair{2.0f, "XYPadScale2.png"}}) {
        ControlRig rig;
        // The array order is the slot order: the loop below puts element 0, the background, into
        // colour slot 0, and so on.
        AM_Colour colours[] = {{nullptr, "background", 0x202830FFu},
                               {nullptr, "border", 0xA0A0A0FFu},
                               {nullptr, "value", 0xF0C040FFu}};
        const AM_Rect bounds{10, 10, 167, 167};
        auto* pad = static_cast<AM_View_XY*>(AM_View_XY::create(&rig.host, &bounds));
        rig.root->addChildControl(pad, 0xFFFFFFFFu, false);
        for (int32_t slot = 0; slot < 3; ++slot)
            pad->setColour(&colours[slot], slot);
        const float x = 40;
        const float y = -60;
        // No parameter is connected here; the values go straight to the view's ports, passed by
        // address, which is why x and y are named variables.
        pad->setParameterValue(AM_View_XY::kPortX, &x);
        pad->setParameterValue(AM_View_XY::kPortY, &y);
        rig.root->setEditMode(false, false);
        // The bitmap grows with the scale, to 374 x 374 at scale 2, while the painted area below
        // stays in unscaled units.
        const auto size = static_cast<int32_t>(scale) * kXYImageSize;
        AM_AGG_Context context(size, size);
        context.setScale(scale, 0, 0);
        rig.root->paintTree(&context, {0, 0, kXYImageSize, kXYImageSize}, true, false, false);
        expectMatchesGoldenImage(golden, toPng(context));
    }
}
