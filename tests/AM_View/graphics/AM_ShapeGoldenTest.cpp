// A sheet of every vector shape at the values 0, 0.5 and 1, compared with its reference image.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AM_View/graphics/AM_Shape.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// Owns the sheet's colours and gives them out as plain pointers, so it must outlive the shapes
// that hold them. The test declares it first, which makes it the last to be destroyed.
class SheetOwner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char* name) override {
        const auto found = colours.find(name);
        return found != colours.end() ? found->second.get() : nullptr;
    }
    // Adding a name again destroys the colour it had, so pointers from the earlier call must not
    // be used after that.
    AM_Colour* add(const char* name, uint32_t rgba) {
        auto& slot = colours[name];
        slot = std::make_unique<AM_Colour>(this, name, rgba);
        return slot.get();
    }
    std::map<std::string, std::unique_ptr<AM_Colour>> colours;

private:
    int32_t lastId = 0;
};

constexpr float kCell = 80;
// The sheet's width and the column loop both use a literal 3, so a fourth value needs changes
// there too.
constexpr float kValues[] = {0, 0.5f, 1};

} // namespace

TEST(ShapeGolden, EveryShapeAtThreeValues) {
    SheetOwner owner;
    // The colours are written as red, green, blue, alpha from the highest byte down, so the last
    // FF makes them opaque.
    AM_Colour* red = owner.add("red", 0xE04030FFu);
    AM_Colour* amber = owner.add("amber", 0xF0B020FFu);
    AM_Colour* green = owner.add("green", 0x30C060FFu);
    AM_Colour* white = owner.add("white", 0xFFFFFFFFu);
    AM_Colour* panel = owner.add("panel", 0x304058FFu);
    AM_Colour* shadow = owner.add("shadow", 0x000000FFu);
    AM_Colour* ring = owner.add("ring", 0x60A0FFFFu);
    // Made with a plain new because it joins the tree of `ring` and not the owner's map: getColour
    // does not find it by name.
    auto* ringEnd = new AM_Colour(&owner, "ring end", 0xFF6060FFu);
    ringEnd->setLocation(1);
    ring->add(ringEnd);

    auto circ = std::make_unique<AM_ShapeCirc>(&owner, 0);
    circ->setColour(0, red);
    circ->setColour(1, amber);
    circ->setColour(2, green);
    circ->setColour(3, white);
    // Below the inner radius at value 0, so the ring grows thicker from column to column as well
    // as longer.
    circ->maxRadiusInner = 0.3f;
    auto tri = std::make_unique<AM_ShapeRotateTri>(&owner, 0);
    tri->setColour(0, amber);
    // These radii are percentages of half the width, unlike the circ's, which are fractions of the
    // whole width.
    tri->innerRadius = 20;
    tri->outerRadius = 90;
    auto ticks = std::make_unique<AM_ShapeTickRing>(&owner, 0);
    ticks->setColour(0, ring);
    ticks->numTicks = 6;
    ticks->numDivs = 1;
    ticks->divLen = 85;
    ticks->divWidth = 60;
    ticks->outerRadius = 90;
    ticks->innerRadius = 70;
    ticks->tickWidth = 5;
    auto star = std::make_unique<AM_ShapeStar>(&owner, 0);
    star->setColour(0, green);
    star->setColour(1, white);
    star->cornerRadius = 20;
    star->edgeBow = 20;
    star->outlineWidth = 2;
    star->maxAngle = 72;
    auto hexa = std::make_unique<AM_ShapeHexaRect>(&owner, 0);
    hexa->setColour(0, red);
    hexa->hexOut = 20;
    auto rounded = std::make_unique<AM_RoundRect>(&owner, 0);
    rounded->setColour(0, panel);
    rounded->setColour(1, white);
    rounded->radius = 0.15f;
    auto captioned = std::make_unique<AM_CaptionRect>(&owner, 0);
    captioned->setColour(0, panel);
    captioned->setColour(1, amber);
    captioned->setColour(2, white);
    captioned->setColour(3, shadow);
    captioned->radius = 0.12f;
    captioned->caption = 20;
    auto lolli = std::make_unique<AM_LolliRect>(&owner, 0);
    lolli->setColour(0, panel);
    lolli->setColour(1, white);
    lolli->setColour(2, shadow);
    lolli->shadowSize = 0.6f;
    lolli->shadowAlpha = 0.6f;
    // The order here is the order of the rows in the reference image, so a new shape goes at the
    // end if the existing rows are to keep their places.
    const std::vector<AM_Graphic*> shapes = {circ.get(), tri.get(),     ticks.get(),     star.get(),
                                             hexa.get(), rounded.get(), captioned.get(), lolli.get()};

    // Eight shapes in three columns of 80 pixel cells make a sheet of 240 x 640 pixels.
    AM_AGG_Context sheet(static_cast<int32_t>(3 * kCell), static_cast<int32_t>(shapes.size() * kCell));
    for (size_t row = 0; row < shapes.size(); ++row)
        for (size_t column = 0; column < 3; ++column) {
            // A margin of 4 pixels on each side leaves 72 x 72 for the shape and 8 pixels between
            // neighbours. Row 1, column 2 starts at (164, 84).
            const AM_Rect cell{static_cast<float>(column) * kCell + 4, static_cast<float>(row) * kCell + 4,
                               kCell - 8, kCell - 8};
            shapes[row]->draw(sheet, cell, kValues[column], 0, 1, nullptr, nullptr);
        }
    expectMatchesGoldenImage("ShapeSheet.png", toPng(sheet));
}
