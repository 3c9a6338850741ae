// Vector shapes: the parameter sets at values 0 and 1, the circ's colour blend, tick counts, the rounded
// outlines, the panel limits, parameter names and nudges, and the setup lines read back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AM_View/graphics/AM_Shape.h"

namespace {

// The colours of a skin and the information line, as the view manager keeps them.
class ShapeOwner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char* name) override {
        const auto found = colours.find(name);
        return found != colours.end() ? found->second.get() : nullptr;
    }
    // Joins title and text with a bar, so that one comparison checks both. The source is kept only
    // as an address to compare.
    void publishInfo(const void* source, const char* title, const char* text) override {
        published.push_back(std::string(title) + "|" + text);
        lastSource = source;
    }
    AM_Colour* add(const char* name, uint32_t rgba) {
        auto& slot = colours[name];
        slot = std::make_unique<AM_Colour>(this, name, rgba);
        return slot.get();
    }
    std::map<std::string, std::unique_ptr<AM_Colour>> colours;
    std::vector<std::string> published;
    const void* lastSource = nullptr;

private:
    int32_t lastId = 0;
};

// Returns the outline of a shape at a value. The vector has room for 600 points and is then cut to
// the number that getOutline reports. The limit passed in must not exceed that room.
std::vector<AM_Point> outline(AM_Shape& shape, const AM_Rect& rect, float value) {
    std::vector<AM_Point> points(600);
    points.resize(static_cast<size_t>(shape.getOutline(points.data(), rect, value, 600)));
    return points;
}

// The setup lines of a graphic as text.
std::string setupLines(AM_Graphic& graphic) {
    char* buffer = nullptr;
    size_t size = 0;
    // The stream is sure to have set the buffer and size only after a flush or close, so fclose
    // comes before the text is built. The buffer is allocated by the stream and has to be freed by
    // the caller.
    std::FILE* file = open_memstream(&buffer, &size);
    graphic.outputGraphic(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Applies every GR_PROPERTY line of `text` to `graphic`.
void readLines(AM_Graphic& graphic, const std::string& text) {
    size_t at = 0;
    while ((at = text.find("GR_PROPERTY", at)) != std::string::npos) {
        // Returns the text between the quotes after the key, searching from the current line on;
        // the + 2 skips the equals sign and the opening quote. Each line must have all the keys,
        // or the search would run into a later line, and a value must not contain a quote.
        const auto field = [&](const char* key) {
            const size_t start = text.find(std::string(key) + "='", at) + std::strlen(key) + 2;
            return text.substr(start, text.find('\'', start) - start);
        };
        graphic.setProperty(field("name").c_str(), std::stoi(field("id")), field("value").c_str());
        // Moves off the start of the word just found, otherwise the next search would stop at the
        // same line for ever.
        ++at;
    }
}

// Lies off the origin with its centre at (60, 70), so a forgotten offset or swapped axes would
// show in the results.
constexpr AM_Rect kRect{10, 20, 100, 100};

} // namespace

TEST(Shape, ValuesZeroAndOneGiveTheMinimumAndMaximumSets) {
    ShapeOwner owner;
    AM_ShapeRotateTri tri(&owner, 0);
    tri.minAngle = -120;
    tri.maxAngle = 90;
    // With equal minimum and maximum a shape looks the same at every value. Drawing these at 0.7
    // and 0.2 therefore gives the expected end positions without working out any points by hand.
    AM_ShapeRotateTri atMin(&owner, 0), atMax(&owner, 0);
    atMin.minAngle = atMin.maxAngle = -120;
    atMax.minAngle = atMax.maxAngle = 90;
    EXPECT_EQ(outline(tri, kRect, 0), outline(atMin, kRect, 0.7f));
    EXPECT_EQ(outline(tri, kRect, 1), outline(atMax, kRect, 0.2f));
    // The tip points up at 0 degrees: at the top centre, outerRadius percent of half the width away.
    atMin.minAngle = atMin.maxAngle = 0;
    // Point 1 is the tip. The default outer radius is 70 percent of the half width 50, so the tip
    // lies 35 pixels above the centre (60, 70).
    EXPECT_NEAR(outline(atMin, kRect, 0)[1].x, 60, 1e-4);
    EXPECT_NEAR(outline(atMin, kRect, 0)[1].y, 70 - 35, 1e-4);

    AM_ShapeStar star(&owner, 0);
    star.minAngle = 10;
    star.maxAngle = 50;
    star.cornerRadius = 20;
    star.edgeBow = 30;
    AM_ShapeStar starMin(&owner, 0), starMax(&owner, 0);
    for (AM_ShapeStar* s : {&starMin, &starMax}) {
        s->cornerRadius = 20;
        s->edgeBow = 30;
    }
    starMin.minAngle = starMin.maxAngle = 10;
    starMax.minAngle = starMax.maxAngle = 50;
    EXPECT_EQ(outline(star, kRect, 0), outline(starMin, kRect, 0.5f));
    EXPECT_EQ(outline(star, kRect, 1), outline(starMax, kRect, 0.5f));
    EXPECT_EQ(outline(star, kRect, 0).size(), 5u * 2 * 10); // rounded (10 points) and bowed corners

    AM_ShapeCirc circ(&owner, 0);
    circ.maxRadiusInner = 0.3f;
    // The radii are fractions of the 100 pixel width: the inner one goes from 0.4, or 40 pixels,
    // to 0.3, or 30. The arc starts at -135 degrees, and its end moves from -134 to 135, so one
    // degree is left to see at value 0.
    const AM_ShapeCirc::Geometry low = circ.geometryAt(kRect, 0, 1), high = circ.geometryAt(kRect, 1, 1);
    EXPECT_FLOAT_EQ(low.inner, 40);
    EXPECT_FLOAT_EQ(low.outer, 45);
    EXPECT_FLOAT_EQ(low.first, -135);
    EXPECT_FLOAT_EQ(low.second, -134);
    EXPECT_FLOAT_EQ(high.inner, 30);
    EXPECT_FLOAT_EQ(high.second, 135);
}

TEST(Shape, ACircAtHalfUsesExactlySlotOnesColour) {
    ShapeOwner owner;
    AM_ShapeCirc circ(&owner, 0);
    circ.setColour(0, owner.add("low", 0xFF000080u));
    circ.setColour(1, owner.add("middle", 0x336699FFu));
    circ.setColour(2, owner.add("high", 0x00FF00FFu));
    const AM_ShapeCirc::Geometry g = circ.geometryAt(kRect, 0.5f, 1);
    EXPECT_FLOAT_EQ(g.rgba[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(g.rgba[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(g.rgba[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(g.rgba[3], 1);
    // A quarter lies halfway between slots 0 and 1: red is (1 + 0.2) / 2 = 0.6. The last argument
    // scales the alpha of both slots by 0.5 as well, which gives about (0.25 + 0.5) / 2 = 0.375.
    const AM_ShapeCirc::Geometry quarter = circ.geometryAt(kRect, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(quarter.rgba[0], (1 + 0x33 / 255.0f) / 2);
    EXPECT_FLOAT_EQ(quarter.rgba[3], (0x80 / 255.0f * 0.5f + 0.5f) / 2);
}

TEST(Shape, ATickRingDrawsItsMainAndDivisionTicks) {
    ShapeOwner owner;
    AM_ShapeTickRing ring(&owner, 0);
    ring.numDivs = 1;
    ring.numTicks = 5;
    ring.divLen = 50;
    // Five main ticks leave four gaps with one division tick in each: 5 + 4 * 1 = 9.
    EXPECT_EQ(ring.getTickCount(), 9);
    AM_Point points[AM_ShapeTickRing::kTickPoints];
    // Points 0 and 3 are the two ends of one long side of a tick, so their distance is its length.
    const auto length = [&](int32_t tick) {
        ring.getTickOutline(tick, kRect, points);
        return std::hypot(points[3].x - points[0].x, points[3].y - points[0].y);
    };
    // Main and division ticks take turns, with the main ones at even numbers. The 17.5 in the note
    // below is 50 percent of 35, from a divLen of 50.
    for (int32_t tick = 0; tick < 9; ++tick)
        EXPECT_NEAR(length(tick), tick % 2 == 0 ? 10 : 7.5f, 1e-3) << tick; // 35 - 25 or 25 - 17.5
    // The last tick is number 8, so 9 is past the end and gives no points.
    EXPECT_EQ(ring.getTickOutline(9, kRect, points), 0);

    // Fewer than 2 ticks count as 2: no division by zero, a tick at each end.
    for (const float ticks : {1.0f, 0.0f, -4.0f}) {
        ring.numTicks = ticks;
        ring.numDivs = 0;
        EXPECT_EQ(ring.getTickCount(), 2);
        EXPECT_EQ(ring.getTickOutline(1, kRect, points), 4);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(points[i].x) && std::isfinite(points[i].y));
    }
    ring.numTicks = 3;
    ring.shape = 1; // dots: 2r points, 5 to 30
    EXPECT_EQ(ring.getTickOutline(0, kRect, points), 30);
    // This shape number is neither the four-point tick nor the dot, and it yields an empty
    // outline.
    ring.shape = 2;
    EXPECT_EQ(ring.getTickOutline(0, kRect, points), 0);
}

TEST(Shape, RoundRectOutlines) {
    AM_Point points[256];
    // A radius below 2 pixels gives a plain rectangle of four points, the second being the
    // bottom-left corner.
    EXPECT_EQ(roundRectPolygon(points, {0, 0, 50, 30}, 1.9f), 4);
    EXPECT_EQ(points[1].x, 0);
    EXPECT_EQ(points[1].y, 30);
    // Each corner gets the same number of points: 5 at radius 5, so the top-left one ends at index
    // 4, and 63 at radius 100, so it ends at index 62. The 252 points of the larger outline fit
    // into the buffer of 256.
    EXPECT_EQ(roundRectPolygon(points, {0, 0, 50, 30}, 5), 20);
    EXPECT_NEAR(points[0].x, 0, 1e-5); // the top-left corner starts on the left edge
    EXPECT_NEAR(points[0].y, 5, 1e-5);
    EXPECT_NEAR(points[4].x, 5, 1e-5); // and ends on the top edge
    EXPECT_NEAR(points[4].y, 0, 1e-5);
    EXPECT_EQ(roundRectPolygon(points, {0, 0, 500, 300}, 100), 252);
    EXPECT_NEAR(points[62].x, 100, 1e-3);
    EXPECT_NEAR(points[62].y, 0, 1e-3);
}

TEST(Shape, RoundedRectRadiusZeroUsesRectanglesAndBordersAreLimited) {
    ShapeOwner owner;
    AM_RoundRect rounded(&owner, 0);
    rounded.setColour(0, owner.add("bg", 0x2040C0FFu));
    rounded.setColour(1, owner.add("border", 0xFFFFFFFFu));
    rounded.radius = 0;
    rounded.border = 0.2f; // 5 pixels
    AM_Context painted, expected;
    painted.setSize(60, 40);
    expected.setSize(60, 40);
    const AM_Rect rect{5, 5, 50, 30};
    rounded.draw(painted, rect, 0, 0, 1, nullptr, nullptr);
    expected.setPaintColour(owner.getColour("bg"));
    // The fill is the rectangle moved in by the full border of 5 pixels on each side: 5 + 5 = 10,
    // and 50 - 10 = 40.
    const AM_Rect inner{10, 10, 40, 20};
    expected.fillRect(&inner);
    expected.setPaintColour(owner.getColour("border"));
    // frameRect centres its line on the rectangle, so this one moves in by half the border: 5 +
    // 2.5 = 7.5, and 50 - 5 = 45. The line then covers the 5 pixels between the outer edge and the
    // fill.
    const AM_Rect frame{7.5f, 7.5f, 45, 25};
    expected.frameRect(&frame, 5);
    // The bytes can be equal only because radius 0 takes the same rectangle calls as above and not
    // a polygon with smoothed edges.
    EXPECT_EQ(std::memcmp(painted.getPixels(), expected.getPixels(), 60 * 40 * 4), 0);

    // A border of 4 x 25 pixels on a 30 pixel high rectangle is 15 pixels: it covers the whole of it.
    rounded.border = 4;
    AM_Context wide;
    wide.setSize(60, 40);
    rounded.draw(wide, rect, 0, 0, 1, nullptr, nullptr);
    // Leaves out the outermost pixel on each side of the rectangle, which spans 5 to 55 across and
    // 5 to 35 down.
    for (int32_t y = 6; y < 34; ++y)
        for (int32_t x = 6; x < 54; ++x)
            ASSERT_EQ(wide.getPixel32()[y * 60 + x], (Pixel32{255, 255, 255, 255})) << x << "," << y;
    // A pixel outside the rectangle stays empty: the wide border grows inwards only.
    EXPECT_EQ(wide.getPixel32()[2 * 60 + 2].alpha, 0);

    AM_Context none; // negative sizes draw nothing
    none.setSize(60, 40);
    rounded.draw(none, {50, 30, -40, -20}, 0, 0, 1, nullptr, nullptr);
    for (int32_t i = 0; i < 60 * 40; ++i)
        ASSERT_EQ(none.getPixel32()[i].alpha, 0);
}

TEST(Shape, LolliRectShadows) {
    ShapeOwner owner;
    AM_LolliRect lolli(&owner, 0);
    lolli.shadowSize = 0.6f;
    // Both sides have to reach 16 pixels for a shadow: 15 in either direction gives none, whatever
    // the other side is.
    EXPECT_EQ(lolli.getShadowSize({0, 0, 100, 15}), 0);
    EXPECT_EQ(lolli.getShadowSize({0, 0, 15, 100}), 0);
    EXPECT_EQ(lolli.getShadowSize({0, 0, 16, 16}), 6);
    // The layers are fewer than the pixels, 3 for a shadow of 6, but a shadow of one pixel still
    // gets a layer.
    EXPECT_EQ(AM_LolliRect::shadowLayerCount(6), 3);
    EXPECT_EQ(AM_LolliRect::shadowLayerCount(1), 1);
    EXPECT_EQ(AM_LolliRect::shadowLayerCount(0), 0);
}

TEST(Shape, ParameterNamesPastTheEnd) {
    ShapeOwner owner;
    AM_ShapeRotateTri tri(&owner, 0);
    AM_ShapeTickRing ring(&owner, 0);
    AM_ShapeHexaRect hexa(&owner, 0);
    AM_ShapeCirc circ(&owner, 0);
    AM_ShapeStar star(&owner, 0);
    AM_RoundRect rounded(&owner, 0);
    AM_CaptionRect captioned(&owner, 0);
    AM_LolliRect lolli(&owner, 0);
    struct Case {
        AM_Shape* shape;
        int32_t count;
        const char* first;
        const char* pastEnd;
    };
    // The count is also the first index past the end, so it and -1 test both limits of the name
    // lookup. The text for a wrong index depends on the type: "none" for the first three and
    // "huh?" for the others.
    const Case cases[] = {{&tri, 5, "minAngle", "none"},     {&ring, 10, "minAngle", "none"},
                          {&hexa, 1, "hexOut", "none"},      {&circ, 8, "AS0", "huh?"},
                          {&star, 6, "minAngle", "huh?"},    {&rounded, 2, "border", "huh?"},
                          {&captioned, 3, "border", "huh?"}, {&lolli, 4, "border", "huh?"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.shape->getNumParameters(), c.count) << c.shape->getTypeName();
        EXPECT_STREQ(c.shape->getParameterName(0), c.first) << c.shape->getTypeName();
        EXPECT_STREQ(c.shape->getParameterName(c.count), c.pastEnd) << c.shape->getTypeName();
        EXPECT_STREQ(c.shape->getParameterName(-1), c.pastEnd) << c.shape->getTypeName();
    }
    EXPECT_STREQ(star.getParameterName(5), "outline");
    EXPECT_STREQ(circ.getParameterName(7), "RO1");
}

TEST(Shape, NudgesClampAndPublishTheInformationRecord) {
    ShapeOwner owner;
    AM_ShapeCirc circ(&owner, 0);
    // The order of these two nudges matters. The inner radius is held to the outer one as it is at
    // that moment, 0.45; had the outer one been raised to 0.499 first, the inner could have gone
    // further.
    circ.nudgeParameter(2, 10); // minRadiusInner stops at minRadiusOuter
    EXPECT_FLOAT_EQ(circ.minRadiusInner, 0.45f);
    circ.nudgeParameter(3, 100); // minRadiusOuter stops at 0.499
    EXPECT_FLOAT_EQ(circ.minRadiusOuter, 0.499f);
    circ.nudgeParameter(0, -1000);
    EXPECT_FLOAT_EQ(circ.minAngleStart, -360);
    ASSERT_EQ(owner.published.size(), 3u);
    EXPECT_EQ(owner.published[0], "CircParam|minRadiusInner: 0.45");
    EXPECT_EQ(owner.published[2], "CircParam|minAngleStart: -360.00");
    EXPECT_EQ(owner.lastSource, &circ);
    circ.nudgeParameter(8, 1); // past the end: nothing changes, the record is still published
    EXPECT_EQ(owner.published.back(), "CircParam|");

    AM_LolliRect lolli(&owner, 0);
    // Seven steps of 0.01 from 0.
    lolli.nudgeParameter(2, 7);
    EXPECT_FLOAT_EQ(lolli.shadowSize, 0.07f);
    EXPECT_EQ(owner.published.back(), "RRParam|shadowSize: 0.07");

    AM_ShapeTickRing ring(&owner, 0);
    // The tick ring changes and limits its parameters like the others but publishes no record, so
    // the number taken here must not move.
    const size_t before = owner.published.size();
    ring.nudgeParameter(6, 3); // tickWidth, step 0.1
    EXPECT_FLOAT_EQ(ring.tickWidth, 2.3f);
    ring.nudgeParameter(2, -10); // numTicks stops at 2
    EXPECT_FLOAT_EQ(ring.numTicks, 2);
    EXPECT_EQ(owner.published.size(), before);
}

TEST(Shape, SetupLinesReadBackUnchanged) {
    ShapeOwner owner;
    owner.add("Panel", 0x334455FFu);
    owner.add("Edge", 0xAABBCCFFu);
    std::vector<std::unique_ptr<AM_Shape>> shapes;
    // The circ has to stay first, because shapes[0] is taken for it at the end of the test.
    for (const char* type : {"circ", "rotate tri", "tick ring", "star shape", "hexarect", "rounded rect",
                             "captioned rect", "lolli rect"}) {
        shapes.emplace_back(AM_Shape::create(&owner, 0, type));
        ASSERT_NE(shapes.back(), nullptr) << type;
        EXPECT_STREQ(shapes.back()->getTypeName(), type);
        EXPECT_EQ(shapes.back()->getKind(), GraphicKind::shape);
    }
    // An unknown type or a null one gives no shape at all, not a default one.
    EXPECT_EQ(AM_Shape::create(&owner, 0, "stack"), nullptr);
    EXPECT_EQ(AM_Shape::create(&owner, 0, nullptr), nullptr);

    for (auto& shape : shapes) {
        // Change every parameter and both colours, write, read into a fresh shape, write again.
        for (int32_t i = 0; i < shape->getNumParameters(); ++i)
            shape->nudgeParameter(i, i % 2 == 0 ? 3 : -2);
        // The setup lines hold a colour's name and not its value, so the names must be known to
        // the owner when the lines are read back. Setting the first and the last slot covers both
        // ends of the shape's colours.
        shape->setColour(0, owner.getColour("Panel"));
        if (shape->getNumColours() > 1) shape->setColour(shape->getNumColours() - 1, owner.getColour("Edge"));
        const std::string written = setupLines(*shape);
        std::unique_ptr<AM_Shape> copy(AM_Shape::create(&owner, 0, shape->getTypeName()));
        // A new graphic gets a numbered name of its own, and each line repeats the graphic's name,
        // so without this the two texts would differ.
        copy->setName(shape->getName());
        readLines(*copy, written);
        // Compares text with text, so a parameter that is lost, rounded differently or read into
        // the wrong place shows up without a list of the fields of each type.
        EXPECT_EQ(setupLines(*copy), written) << written;
        EXPECT_NE(written.find("name='colour' id='0' value='Panel'"), std::string::npos) << written;
    }
    // The circ writes its angles, then its radii.
    const std::string circLines = setupLines(*shapes[0]);
    EXPECT_LT(circLines.find("name='angles' id='3'"), circLines.find("name='radius' id='0'"));

    // A colour slot past the table is refused, not written past it.
    shapes[0]->setProperty("colour", 16, "Panel");
    shapes[0]->setProperty("colour", -1, "Panel");
    EXPECT_EQ(shapes[0]->getColour(16), nullptr);
}
