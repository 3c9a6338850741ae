// The range slider, vertical and horizontal, with its triangles plain and flipped and with handle
// graphics, and the palette with highlighted cells, painted through the drawing context, match their
// reference images at GUI scales 1 and 2.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/range/AM_View_Palette.h"
#include "AM_View/range/AM_View_RangeSlider.h"
#include "support/ControlFamiliesRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"
#include "support/RangeClients.h"

namespace {

// The cells leave this margin on all four sides of a control: 24 + 2 * 4 = 32 and 103 + 2 * 4 =
// 111, the cell sizes used below. Changing it means changing those sizes too.
constexpr float kRangeGoldenMargin = 4;

// A stand-in for the skin's handle graphics: a bar with a notch.
class RangeGoldenHandle : public AM_Graphic {
public:
    explicit RangeGoldenHandle(uint32_t rgba) : AM_Graphic(nullptr, 0), colour(rgba) {}
    // Only the rectangle and the handle's own colour decide the picture. The three floats and both
    // colours that the caller passes are ignored, so the image shows where the handle was placed
    // and how large it was, not its state.
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(colour);
        context.fillRect(&rect);
        // The notch is 2 x 2 around the centre: in a rectangle 12 wide starting at x = 0 it begins
        // at 6 - 1 = 5 and ends at 7.
        const AM_Rect notch{rect.x + rect.width / 2 - 1, rect.y + rect.height / 2 - 1, 2, 2};
        context.setPaintColourRGBA(0x000000FFu);
        context.fillRect(&notch);
    }

private:
    uint32_t colour;
};

// The position in this array is the slot number that the test passes to setColour, so the order of
// the entries matters.
AM_Colour rangeGoldenColours[] = {{nullptr, "Background", 0x1C2026FFu},
                                  {nullptr, "Border", 0x708090FFu},
                                  {nullptr, "Value", 0xF0C040FFu},
                                  {nullptr, "Bar", 0x3A6EA5FFu}};
// These two go into graphic slots 1 and 2. At file scope they outlive each slider that is given
// them.
RangeGoldenHandle rangeGoldenMin(0x60D080FFu);
RangeGoldenHandle rangeGoldenMax(0xE06060FFu);

// Paints `control` alone at `scale`, moved to the top left with a margin around it, in a cell of
// `cellWidth` x `cellHeight`.
PngImage paintRangeControl(AM_ViewControl& control, int32_t scale, float cellWidth, float cellHeight) {
    // moveBy takes a distance, hence target minus current position: a control at 20, 20 moves by 4
    // - 20 = -16 both ways.
    control.moveBy(kRangeGoldenMargin - control.getBounds().x, kRangeGoldenMargin - control.getBounds().y,
                   false, false);
    const AM_Rect all{0, 0, cellWidth, cellHeight};
    // The context is sized in real pixels, while the drawing below stays in unscaled units: a cell
    // of 32 x 111 at scale 2 becomes 64 x 222 pixels.
    AM_AGG_Context context(static_cast<int32_t>(cellWidth) * scale, static_cast<int32_t>(cellHeight) * scale);
    // The scale has to be set before the first fill. Otherwise the background at scale 2 would
    // cover only the top left quarter of the image.
    context.setScale(static_cast<float>(scale), 0, 0);
    context.setPaintColourRGBA(0x101010FFu);
    context.fillRect(&all);
    control.draw(&context);
    return toPng(context);
}

} // namespace

TEST(RangePaint, TheSliderInEachLookMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const bool vertical : {true, false}) {
        const float cellWidth = vertical ? 32 : 111;
        const float cellHeight = vertical ? 111 : 32;
        for (const int32_t scale : {1, 2}) {
            // The sheet has one cell for each look: three across for the upright slider, three
            // down for the flat one.
            PngImage sheet =
                makeImageSheet(vertical ? 3 : 1, vertical ? 1 : 3, static_cast<int32_t>(cellWidth) * scale,
                               static_cast<int32_t>(cellHeight) * scale);
            // Look 0 is the plain slider, 1 has flipped triangles and 2 has handle graphics. The
            // number is also the slider's cell in the sheet.
            for (int32_t look = 0; look < 3; ++look) {
                // A new rig for each look keeps the flipped triangles of look 1 from showing up in
                // look 2.
                FamilyRig rig("RangeSlider", vertical ? "20 20 24 103" : "20 20 103 24");
                auto* slider = dynamic_cast<AM_View_RangeSlider*>(rig.control);
                if (!vertical) slider->setProperty("Vertical", 0, "NO");
                for (int32_t slot = 0; slot < 4; ++slot)
                    slider->setColour(&rangeGoldenColours[slot], slot);
                if (look == 1) slider->setProperty("Flip Triangles", 0, "YES");
                if (look == 2) {
                    slider->setGraphic(&rangeGoldenMin, 1);
                    slider->setGraphic(&rangeGoldenMax, 2);
                }
                // The range is not centred on the axis, so a picture with its ends swapped or its
                // direction reversed would differ from the reference.
                slider->setRange(25, 70, nullptr);
                pasteIntoSheet(sheet, paintRangeControl(*slider, scale, cellWidth, cellHeight), look);
                // The picture is already in the sheet, so emptying the slots cannot alter it. The
                // slider is then destroyed with its rig without still referring to the shared
                // colours and graphics.
                for (int32_t slot = 0; slot < 4; ++slot)
                    slider->setColour(nullptr, slot);
                for (int32_t slot = 1; slot < 3; ++slot)
                    slider->setGraphic(nullptr, slot);
            }
            const std::string name = std::string("RangeSlider") + (vertical ? "Vertical" : "Horizontal");
            // The comparison comes after all three looks, so one file covers them. Two
            // orientations at two scales give four files, for example
            // RangeSliderVerticalScale2.png.
            expectMatchesGoldenImage(name + (scale == 2 ? "Scale2.png" : ".png"), sheet);
        }
    }
}

TEST(RangePaint, ThePaletteWithHighlightedCellsMatchesItsReferenceImagesAtScalesOneAndTwo) {
    // Declared outside the loop, the colours outlive both rigs.
    AM_Colour colours[] = {{nullptr, "Background", 0x1C2026FFu},
                           {nullptr, "Border", 0x708090FFu},
                           {nullptr, "Highlite", 0x3A6EA5FFu},
                           {nullptr, "Text", 0xF0F0F0FFu}};
    for (const int32_t scale : {1, 2}) {
        FamilyRig rig("Palette", "20 20 24 103");
        auto* palette = dynamic_cast<AM_View_Palette*>(rig.control);
        RangeTestClient* client = RangeTestClient::add(rig.viewMan->getRootControl(), "Offer");
        const char* const labels[] = {"A", "B", "C", "D", "E"};
        // The items get ids 1 to 5. C is the hidden one, and B and D are switched on, so the
        // hidden item lies between the two highlighted ones.
        for (int32_t i = 0; i < 5; ++i) {
            AM_PaletteItem item;
            item.id = i + 1;
            std::snprintf(item.text, sizeof item.text, "%s", labels[i]);
            item.visible = i == 2 ? 0 : 1;
            item.on = i == 1 || i == 3 ? 1 : 0;
            item.itemKind = 1;
            client->items.push_back(item);
        }
        // The client's list is complete before it is connected, so the result does not depend on
        // when the palette reads it.
        palette->connectClient(client, true);
        for (int32_t slot = 0; slot < 4; ++slot)
            palette->setColour(&colours[slot], slot);
        expectMatchesGoldenImage(scale == 2 ? "PaletteScale2.png" : "Palette.png",
                                 paintRangeControl(*palette, scale, 32, 111));
        for (int32_t slot = 0; slot < 4; ++slot)
            palette->setColour(nullptr, slot);
    }
}
