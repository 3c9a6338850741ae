// Each image filter, a lit sphere and a layer stack rendered in a fixture pane, compared with their
// reference images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/Controls/lights/AM_ViewLight.h"
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"
#include "AM_View/Controls/lights/AM_View_BumpFilter.h"
#include "AM_View/Controls/lights/AM_View_GraphicsPlotter.h"
#include "AM_View/Controls/lights/AM_View_PNoise.h"
#include "AM_View/Controls/lights/AM_View_Shadow.h"
#include "AM_View/Controls/lights/AM_View_StandardFilter.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/FilterPaneRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/StackRig.h"

namespace {

// Builds the control with its own static create and puts it into the rig. create hands back a less
// specific pointer, so the static_cast is right as long as Control names the class whose create is
// called. Returning the typed pointer lets a case set the filter's fields after adding it but
// before paint.
template <typename Control> Control* addTo(FilterPaneRig& r, const AM_Rect& bounds) {
    return r.add(static_cast<Control*>(Control::create(&r.rig.host, &bounds)));
}

// A scene plotter whose scene data the test holds.
class HeldScenePlotter : public AM_View_GraphicsPlotter {
public:
    HeldScenePlotter(AM_ViewControlHost* host, const AM_Rect& bounds)
        : AM_View_GraphicsPlotter(host, bounds) {}
    // Starts as zeros, so whatever a case does not write, the item count included, reads as zero.
    std::vector<uint8_t> data = std::vector<uint8_t>(GraphicsScene::kBytes, 0);

protected:
    // Gives out a pointer into the vector, not a copy, and reports its size in bytes. Resizing the
    // vector after this call would leave the caller with a dangling pointer.
    uint8_t* sceneData(std::size_t& size) override {
        size = data.size();
        return data.data();
    }
};

// The golden file name doubles as the trace label, and add runs on a rig that already holds the
// shapes.
struct FilterCase {
    const char* golden;
    std::function<void(FilterPaneRig&)> add;
};

} // namespace

TEST(ImageFiltersGolden, EachFilterOverTheFixturePane) {
    // The filters receive plain addresses of these colours and of dot, so all are declared outside
    // the loop and outlive each rig.
    AM_Colour amber(nullptr, "amber", 0xF0B020FFu);
    AM_Colour white(nullptr, "white", 0xFFFFFFFFu);
    AM_Colour noiseGradient(nullptr, "noise", 0x202060FFu);
    auto* noiseEnd = new AM_Colour(nullptr, "noise end", 0x60E0A0FFu);
    // The second colour stands at location 1 of the gradient. Slot 0 of the noise filter is later
    // given the parent colour alone and reaches this one through it.
    noiseEnd->setLocation(1);
    noiseGradient.add(noiseEnd);
    StackOwner owner;
    FillGraphic* dot = owner.addFill("Dot", 0xE04080FFu);
    // The lambdas capture the colours and dot by reference, which is sound because they run before
    // this function returns.
    const std::vector<FilterCase> cases = {
        {"FilterStandard.png",
         [&](FilterPaneRig& r) {
             auto* f = addTo<AM_View_StandardFilter>(r, r.pane->getBounds());
             f->contrast = 0.4f;
             f->hue = 0.25f;
             f->gauss = 3;
             f->setColour(&amber, 0);
             f->colourBlendMode = 4;
         }},
        {"FilterBump.png", [&](FilterPaneRig& r) { addTo<AM_View_BumpFilter>(r, r.pane->getBounds()); }},
        {"FilterShadow.png",
         [&](FilterPaneRig& r) {
             auto* f = addTo<AM_View_Shadow>(r, r.pane->getBounds());
             f->highLight = 1;
             f->shade = 1;
             f->depth = 0.5f;
             f->softness = 0.5f;
             f->distance = 5;
             f->setColour(&white, 0);
         }},
        {"FilterPNoise.png",
         [&](FilterPaneRig& r) {
             auto* f = addTo<AM_View_PNoise>(r, r.pane->getBounds());
             f->zoomX = 6;
             f->zoomY = 6;
             f->setColour(&noiseGradient, 0);
         }},
        {"FilterGraphicsScene.png",
         [&](FilterPaneRig& r) {
             const AM_Rect bounds{10, 10, 120, 80};
             auto* plotter = r.add(new HeldScenePlotter(&r.rig.host, bounds));
             plotter->setGraphic(dot, 0);
             // Three records of five floats, 60 bytes without gaps, copied as raw bytes to the
             // start of the scene data.
             const float items[3][5] = {
                 {0.5f, 0.5f, 0, 1, 1}, {0.2f, 0.3f, 0, 0.5f, 2}, {0.8f, 0.8f, 3, 1, 1}};
             std::memcpy(plotter->data.data(), items, sizeof items);
             // The count lies apart from the records at kCountOffset. Without this copy it would
             // stay 0 from the zeroed buffer and the three items would not be counted.
             const uint32_t count = 3;
             std::memcpy(plotter->data.data() + GraphicsScene::kCountOffset, &count, 4);
         }},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.golden);
        // A fresh rig for each case keeps one filter's pixels out of the next image.
        FilterPaneRig r;
        // The shapes go in first, which puts the filter added next over them.
        r.addShapes();
        c.add(r);
        r.paint();
        expectMatchesGoldenImage(c.golden, toPng(r.window));
    }
}

TEST(ImageFiltersGolden, ALitSphereOverABevelledBox) {
    AM_Colour blue(nullptr, "blue", 0x3070E0FFu);
    AM_Colour slate(nullptr, "slate", 0x607080FFu);
    AM_Colour warm(nullptr, "warm", 0xFFE0C0FFu);
    FilterPaneRig r;
    // The box spans x 14 to 126 and y 14 to 86, so the sphere at 50 to 90 by 20 to 60 lies wholly
    // over it.
    auto* box = addTo<AM_ViewPrimitive>(r, {14, 14, 112, 72});
    box->baseShape = AM_ViewPrimitive::kBox;
    box->extent1 = 0.5f;
    box->extent2 = 0.5f;
    box->bevel = 0.3f;
    box->setColour(&slate, 0);
    auto* sphere = addTo<AM_ViewPrimitive>(r, {50, 20, 40, 40});
    sphere->baseShape = 0;
    sphere->extrusion = 40;
    sphere->setColour(&blue, 0);
    sphere->ambient = 0.2f;
    auto* key = addTo<AM_ViewLight>(r, {10, 10, 40, 40});
    key->z = 9;
    key->setColour(&warm, 0);
    // Unlike the key light this one is given no colour; it differs in position, z, brightness and
    // size too.
    auto* fill = addTo<AM_ViewLight>(r, {100, 60, 20, 20});
    fill->z = 6;
    fill->brightness = 0.4f;
    fill->size = 3;
    r.paint();
    expectMatchesGoldenImage("LitSphere.png", toPng(r.window));
}

TEST(ImageFiltersGolden, AStackWithABlurredGlowFolder) {
    StackOwner owner;
    owner.addFill("Disc", 0x40C0F0FFu);
    owner.addFill("Base", 0x303030FFu);
    auto* blur = new AM_View_StackBlur(&owner, 0);
    blur->setName("Soft");
    blur->blur = 60;
    // reset takes over the pointer from new, so the owner frees the blur. The map key repeats the
    // name given by setName.
    owner.graphics["Soft"].reset(blur);
    AM_View_StackGraphic stack(&owner, 0, owner.lookup());
    stack.setName("Lamp");
    stack.setWidth(60);
    stack.setHeight(40);
    // The graphics are registered by now, so names in the stack's text can be found through the
    // lookup.
    readStackLines(stack, readGolden("StackLamp.txt"));
    // The stack is drawn at x 10 to 70 and y 10 to 50, which leaves a border of 10 pixels on each
    // side where glow past its rectangle would show.
    AM_AGG_Context target(80, 60);
    stack.draw(target, {10, 10, 60, 40}, 0, 0, 1, nullptr, nullptr);
    expectMatchesGoldenImage("Stack.png", toPng(target));
}
