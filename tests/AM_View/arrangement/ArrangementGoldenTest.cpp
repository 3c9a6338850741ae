// The module grid (active, inactive, selected and removed cells, inputs and side-chains, while a module is
// dragged) and the layer selector (horizontal and vertical, with and without the selected layer skipped)
// painted through the drawing context match their reference images at GUI scales 1 and 2.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ArrangementRigs.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// Builds a module grid and four layer selectors with fixed colours, paints them into an off-screen
// context and compares the resulting PNG with a stored image. Each test runs once per scale with a
// new rig, so no selection, drag or attached pane carries over. The palette creates the colour
// objects, keeps them and hands raw pointers to the controls, so it has to live until the drawing
// is done. The controls are brought into their final state first, then the canvas is made and
// cleared, and painting and comparing come last.
struct ArrangementColour {
    const char* slot;
    uint32_t rgba;
};

// Colours owned by the scene, handed to the controls' slots by name.
class ArrangementPalette {
public:
    // Works on grid and selector alike, since the slots are found by name. It may be called
    // repeatedly on one palette, as the selector test does for its four controls; each call adds
    // further colours.
    void apply(AM_ViewControl& control, const std::vector<ArrangementColour>& colours) {
        for (const ArrangementColour& c : colours) {
            // The colour is stored before its address is handed out. When the vector grows it
            // moves the owning pointers and not the colours, so addresses given to controls
            // earlier stay valid.
            kept.push_back(std::make_unique<AM_Colour>(nullptr, c.slot, c.rgba));
            control.setColourByName(kept.back().get(), c.slot);
        }
    }

private:
    // Owns what the controls' slots point to; emptying it between apply and draw would leave the
    // slots dangling.
    std::vector<std::unique_ptr<AM_Colour>> kept;
};

// No two slots have the same colour, so a part painted from the wrong slot differs from the
// reference image.
const std::vector<ArrangementColour> kGridColours = {
    {"Background", 0x181C22FFu},  {"Border", 0x707880FFu},       {"Line", 0xE0C040FFu},
    {"Text", 0xF0F0F0FFu},        {"Moduleback", 0x3060A0FFu},   {"Moduleborder", 0x505860FFu},
    {"Moduleshade", 0xF08020FFu}, {"ModuleSelect", 0x30A090FFu}, {"TextSelect", 0x101010FFu},
    {"TextOff", 0x909090FFu},     {"ModulebackOff", 0x30343AFFu}};
// Five different colours again, which keeps the highlighted button and its text apart from the
// plain ones.
const std::vector<ArrangementColour> kSelectorColours = {{"Background", 0x202428FFu},
                                                         {"Border", 0x8090A0FFu},
                                                         {"Text", 0xD0D0D0FFu},
                                                         {"BackgroundHilite", 0x4070C0FFu},
                                                         {"TextHilite", 0xFFFFFFFFu}};

// Width and height are in unscaled units: 200 by 160 at scale 2 gives a bitmap of 400 by 320. The
// scale is cut to a whole number for the bitmap size, so this fits scales such as 1 and 2, while
// 1.5 would get a bitmap sized for 1.
std::unique_ptr<AM_AGG_Context> arrangementCanvas(float scale, int32_t width, int32_t height) {
    auto context = std::make_unique<AM_AGG_Context>(static_cast<int32_t>(scale) * width,
                                                    static_cast<int32_t>(scale) * height);
    // Set before the fill, so that the unscaled rectangle below covers the whole bitmap at scale 2
    // too.
    context->setScale(scale, 0, 0);
    const AM_Rect all{0, 0, static_cast<float>(width), static_cast<float>(height)};
    context->setPaintColourRGBA(0x101010FFu);
    // Gives the pixels that no control paints a fixed colour, since they are part of the compared
    // image as well.
    context->fillRect(&all);
    return context;
}

// A module without this bit is painted as switched off, as Rev1 is in the grid below.
constexpr uint32_t kGoldenOn = AM_Grid::kActive;

} // namespace

TEST(ArrangementPaint, AGridWhileAModuleIsDraggedMatchesItsReferenceImages) {
    for (const float scale : {1.0f, 2.0f}) {
        GridRig rig;
        ArrangementPalette palette;
        palette.apply(*rig.grid, kGridColours);
        // The two numbers in front of a name are the cell, in the order that centreOf takes them:
        // Rev1 sits at 2, 0 and is pressed there below.
        rig.load(
            makeGrid(4, 4,
                     {{0, 0, "Dly1", kGoldenOn | AM_Grid::inputBit(0)},
                      {1, 0, "Flt1", kGoldenOn | AM_Grid::inputBit(1)},
                      {0, 1, "Mod1", kGoldenOn | AM_Grid::inputBit(0)},
                      {1, 2, "Chorus12",
                       kGoldenOn | AM_Grid::inputBit(0) | AM_Grid::kHasSideChain | AM_Grid::sideChainBit(1)},
                      {2, 0, "Rev1", AM_Grid::inputBit(2)},
                      {3, 1, "Eq1", AM_Grid::kRemoved},
                      {2, 3, "Amp1", kGoldenOn | AM_Grid::inputBit(1) | AM_Grid::kHideTrailingOne}}));
        // A complete click comes before the drag, so the image holds a selected module and a
        // dragged one at the same time.
        rig.click(GridRig::centreOf(0, 0));                    // Dly1 selected
        rig.grid->handleMouseDown(GridRig::centreOf(2, 0), 0); // Rev1, switched off, is dragged
        // The target lies inside the 200 by 160 canvas, so the dragged module appears in the
        // image.
        rig.grid->handleMouseDrag(0, {170, 140});
        auto context = arrangementCanvas(scale, 200, 160);
        // Painted between the drag and the release, because the picture is meant to show the drag
        // still under way.
        rig.grid->draw(context.get());
        expectMatchesGoldenImage(scale == 2 ? "ModuleGridScale2.png" : "ModuleGrid.png", toPng(*context));
        // The release comes after the comparison and ends the drag before the rig is destroyed.
        rig.grid->handleMouseUp({170, 140});
    }
}

TEST(ArrangementPaint, LayerSelectorsAcrossAndDownWithAndWithoutTheSelectedLayerMatchTheirReferenceImages) {
    for (const float scale : {1.0f, 2.0f}) {
        LayerSelectorRig rig;
        AM_View_Pane* pane = rig.addPane("Page", {"Delay", "Tone", "Mod", "Out"});
        pane->selectLayer(1);
        ArrangementPalette palette;
        // The bounds do not overlap and fit the 296 by 96 canvas: the two horizontal bars end at x
        // 204, and the vertical ones span 212 to 248 and 254 to 290.
        const struct {
            AM_Rect bounds;
            bool vertical;
            bool skip;
        } selectors[] = {{{4, 4, 200, 16}, false, false},
                         {{4, 26, 200, 16}, false, true},
                         {{212, 4, 36, 88}, true, false},
                         {{254, 4, 36, 88}, true, true}};
        std::vector<AM_View_LayerSelector*> drawn;
        for (const auto& s : selectors) {
            // Created directly and not through the rig's addSelector, because each selector needs
            // its own bounds. No parameter is connected to them here.
            auto* selector =
                static_cast<AM_View_LayerSelector*>(AM_View_LayerSelector::create(&rig.host, &s.bounds));
            rig.root->addChildControl(selector, 0xFFFFFFFFu, false);
            palette.apply(*selector, kSelectorColours);
            selector->setProperty("vertical", 1, s.vertical ? "yes" : "no");
            selector->setProperty("skipselected", 1, s.skip ? "yes" : "no");
            // All four selectors share the one pane, which is attached after direction and
            // skipping have been set.
            selector->setProperty("clientpane", 0, "Page");
            drawn.push_back(selector);
        }
        auto context = arrangementCanvas(scale, 296, 96);
        // Painting waits until the last selector is attached. Attaching can change the layer of
        // the shared pane, and all four have to be painted from the same state.
        for (AM_View_LayerSelector* selector : drawn)
            selector->draw(context.get());
        expectMatchesGoldenImage(scale == 2 ? "LayerSelectorsScale2.png" : "LayerSelectors.png",
                                 toPng(*context));
    }
}
