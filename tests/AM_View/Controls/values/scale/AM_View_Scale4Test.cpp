// The scale view over a real engine with 16-byte and 64-byte block parameters: the initial block, note names,
// grabbing within 7 pixels, drags to the key and velocity limits that keep the points ordered by x, the
// block the engine receives, blocks of other declared sizes, a view smaller than its insets, hovering, and
// its velocity mode in the edit menu and the setup lines, and each stroke as one undo step.
#include "AM_View/Controls/values/scale/AM_View_Scale4.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/ControlFamiliesRig.h"

namespace {

// The view at 20, 20, 132 x 68: the inner rectangle 25, 25, 122 x 58.
AM_View_Scale4* scaleOf(FamilyRig& rig) {
    return dynamic_cast<AM_View_Scale4*>(rig.control);
}

// The pixel of point `index` of the shown curve, in whole pixels as the window passes them.
AM_Point scalePixel(AM_View_Scale4& view, int32_t index) {
    const AM_View_Scale4::Block& b = view.getBlock();
    const AM_Point p =
        view.isVelocityMode() ? view.velocityToPoint(b[2], b[3], index) : view.keyToPoint(b[0], b[1], index);
    return {std::round(p.x), std::round(p.y)};
}

std::array<int32_t, 4> scaleXs(const AM_View_Scale4& view) {
    const uint32_t word = view.getBlock()[view.isVelocityMode() ? 2 : 0];
    return {AM_View_Scale4::pointOf(word, 0), AM_View_Scale4::pointOf(word, 1),
            AM_View_Scale4::pointOf(word, 2), AM_View_Scale4::pointOf(word, 3)};
}

void scaleStroke(FamilyRig& rig, AM_Point from, AM_Point to) {
    rig.press(from);
    rig.drag(to);
    rig.release(to);
}

} // namespace

TEST(ScaleView, ANewBlockTheNoteNamesAndThePointMasks) {
    FamilyRig rig("Scale4", "20 20 132 68");
    ASSERT_NE(scaleOf(rig), nullptr);
    EXPECT_EQ(scaleOf(rig)->getBlock(),
              (AM_View_Scale4::Block{0x30405060u, 0x7f7f7f7fu, 0x30405060u, 0x7f7f7f7fu}));
    const struct {
        bool velocity;
        int32_t x;
        int32_t y;
        const char* text;
    } texts[] = {{false, 60, 127, "C2 -> 127"},
                 {false, 61, 0, "C#2 -> 0"},
                 {false, 21, 64, "A-2 -> 64"},
                 {false, 109, 1, "C#6 -> 1"},
                 {true, 100, 64, "Vel100 -> 64"}};
    for (const auto& t : texts)
        EXPECT_EQ(AM_View_Scale4::pointText(t.velocity, t.x, t.y), t.text);
    // Each point is read through its 7-bit mask and written without touching its neighbours.
    EXPECT_EQ(AM_View_Scale4::pointOf(0xFFFFFFFFu, 2), 0x7f);
    EXPECT_EQ(AM_View_Scale4::withPoint(0x30405060u, 1, 0xFF), 0x307f5060u);
}

TEST(ScaleView, KeysBeyondTwentyAndOneHundredTenDrawAtTheEdges) {
    FamilyRig rig("Scale4", "20 20 132 68");
    const uint32_t keys = 0x05146E78u; // 5, 20, 110, 120
    const float left = 25;
    const float right = 25 + 122;
    const float expected[] = {left, left, right, right};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(scaleOf(rig)->keyToPoint(keys, 0x7f000000u, i).x, expected[i]) << i;
    EXPECT_FLOAT_EQ(scaleOf(rig)->keyToPoint(keys, 0x7f000000u, 0).y, 25);
    EXPECT_FLOAT_EQ(scaleOf(rig)->keyToPoint(keys, 0x7f000000u, 1).y, 25 + 58);
}

TEST(ScaleView, DragsReachTheLimitsAndThePointsStayOrderedInTheEnginesBlock) {
    const struct {
        bool velocity;
        int32_t point;
        float dx;
        float dy;
        std::array<int32_t, 4> xs;
        int32_t grabbedAfter;
    } cases[] = {
        {false, 0, -300, 0, {21, 64, 80, 96}, 0}, // far left: key 21
        {false, 0, 300, 0, {64, 80, 96, 109}, 3}, // far right: key 109, past all three
        {false, 1, 30, 0, {48, 80, 85, 96}, 2},   // point 1 past point 2: they exchange
        {true, 3, 300, 0, {48, 64, 80, 127}, 3},  // velocity: far right is 127
        {true, 0, -300, 300, {0, 64, 80, 96}, 0}, // velocity: far left is 0
    };
    for (const auto& c : cases) {
        FamilyRig rig("Scale4", "20 20 132 68");
        rig.connect(0, "Curve");
        AM_View_Scale4& view = *scaleOf(rig);
        view.setVelocityMode(c.velocity);
        const AM_Point from = scalePixel(view, c.point);
        rig.press(from);
        rig.drag({from.x + c.dx, from.y + c.dy});
        EXPECT_EQ(view.getGrabbed(), c.grabbedAfter) << c.point << " " << c.dx;
        rig.release({from.x + c.dx, from.y + c.dy});
        EXPECT_EQ(scaleXs(view), c.xs) << c.velocity << " " << c.point << " " << c.dx;
        EXPECT_EQ(view.getGrabbed(), -1);
        EXPECT_EQ(std::memcmp(rig.cell("Curve"), view.getBlock().data(), 16), 0) << "the engine's 16 bytes";
        // The other curve is left as it was.
        EXPECT_EQ(view.getBlock()[c.velocity ? 0 : 2], AM_View_Scale4::kInitialX);
    }

    // Dragged to the bottom, the y becomes 0.
    FamilyRig rig("Scale4", "20 20 132 68");
    rig.connect(0, "Curve");
    scaleStroke(rig, scalePixel(*scaleOf(rig), 2), {scalePixel(*scaleOf(rig), 2).x, 200});
    EXPECT_EQ(AM_View_Scale4::pointOf(scaleOf(rig)->getBlock()[1], 2), 0);
}

TEST(ScaleView, AClickEightPixelsFromEveryPointGrabsNothingAndSendsNothing) {
    FamilyRig rig("Scale4", "20 20 132 68");
    rig.connect(0, "Curve");
    const AM_Point p0 = scalePixel(*scaleOf(rig), 0);
    rig.press({p0.x, p0.y + 8});
    EXPECT_EQ(scaleOf(rig)->getGrabbed(), -1);
    rig.drag({p0.x + 40, p0.y + 8});
    rig.release({p0.x + 40, p0.y + 8});
    const uint8_t zeros[16] = {};
    EXPECT_EQ(std::memcmp(rig.cell("Curve"), zeros, 16), 0);
    EXPECT_EQ(scaleXs(*scaleOf(rig)), (std::array<int32_t, 4>{48, 64, 80, 96}));
    // Six pixels away grabs.
    rig.press({p0.x, p0.y + 6});
    EXPECT_EQ(scaleOf(rig)->getGrabbed(), 0);
    rig.release({p0.x, p0.y + 6});
}

TEST(ScaleView, BlocksOfOtherDeclaredSizesAreCopiedAtMostSixteenBytes) {
    FamilyRig rig("Scale4", "20 20 132 68");
    rig.connect(0, "Long"); // declared 64 bytes
    // A 16-byte value arrives: reading more would read past it (the sanitizer build catches that).
    const AM_View_Scale4::Block incoming{0x10203040u, 0x01020304u, 0x11223344u, 0x7f7f7f7fu};
    rig.control->setParameterValue(0, reinterpret_cast<const float*>(incoming.data()));
    EXPECT_EQ(scaleOf(rig)->getBlock(), incoming);
    // Sent, the 64-byte parameter gets the block followed by zeros.
    scaleStroke(rig, scalePixel(*scaleOf(rig), 3), scalePixel(*scaleOf(rig), 3));
    EXPECT_EQ(std::memcmp(rig.cell("Long"), scaleOf(rig)->getBlock().data(), 16), 0);
    const uint8_t zeros[48] = {};
    EXPECT_EQ(std::memcmp(rig.cell("Long") + 16, zeros, 48), 0);
}

TEST(ScaleView, AViewSmallerThanItsInsetsMapsDragsToTheNearestEdge) {
    FamilyRig rig("Scale4", "20 20 8 8");
    rig.connect(0, "Curve");
    const AM_Point p = scalePixel(*scaleOf(rig), 1);
    scaleStroke(rig, p, {p.x + 100, p.y + 100});
    const std::array<int32_t, 4> xs = scaleXs(*scaleOf(rig));
    EXPECT_EQ(xs[3], 109);
    EXPECT_EQ(AM_View_Scale4::pointOf(scaleOf(rig)->getBlock()[1], 3), 0);
    scaleStroke(rig, scalePixel(*scaleOf(rig), 3), {p.x - 100, p.y - 100});
    EXPECT_EQ(scaleXs(*scaleOf(rig))[0], 21);
}

TEST(ScaleView, HoveringPublishesThePointAndVelocityModeReadsBack) {
    FamilyRig rig("Scale4", "20 20 132 68");
    rig.connect(0, "Curve");
    AM_Point p1 = scalePixel(*scaleOf(rig), 1);
    rig.viewMan->handleMouseHover(p1);
    EXPECT_EQ(scaleOf(rig)->getHovered(), 1);
    ASSERT_FALSE(rig.viewMan->published.empty());
    EXPECT_EQ(rig.viewMan->published.back(), "Key Scale:E2 -> 127");
    AM_Point away{p1.x, p1.y + 30};
    rig.viewMan->handleMouseHover(away);
    EXPECT_EQ(scaleOf(rig)->getHovered(), -1);

    rig.control->buildEditMenu({30, 30}, true);
    EXPECT_TRUE(rig.choose("secondary", AM_ViewControl::kEditMenuTag));
    EXPECT_TRUE(scaleOf(rig)->isVelocityMode());
    const std::string text = rig.write();
    EXPECT_NE(text.find("PROPERTY control='Ctl' name='scaleVal' id='0' value='YES'"), std::string::npos);
    FamilyRig again("Scale4", "20 20 132 68");
    again.control->setProperty("scaleVal", 0, "YES");
    EXPECT_TRUE(scaleOf(again)->isVelocityMode());
    again.connect(0, "Curve");
    scaleStroke(again, scalePixel(*scaleOf(again), 0), scalePixel(*scaleOf(again), 0));
    ASSERT_FALSE(again.viewMan->published.empty());
    EXPECT_EQ(again.viewMan->published.back().rfind("Velocity Scale:Vel", 0), 0u)
        << again.viewMan->published.back();
}

TEST(ScaleView, EachStrokeIsOneUndoStepForEngineAndView) {
    FamilyRig rig("Scale4", "20 20 132 68");
    rig.connect(0, "Curve");
    AM_View_Scale4& view = *scaleOf(rig);
    using Bytes = std::array<uint8_t, 16>;
    const auto engineBytes = [&rig] {
        Bytes bytes;
        std::memcpy(bytes.data(), rig.cell("Curve"), bytes.size());
        return bytes;
    };
    const Bytes initial = engineBytes();
    // Two strokes of several drag steps each: point 0 to the far left, then point 3 to the bottom.
    const AM_Point first = scalePixel(view, 0);
    rig.press(first);
    for (float dx : {-10.0f, -40.0f, -300.0f})
        rig.drag({first.x + dx, first.y});
    rig.release({first.x - 300, first.y});
    const Bytes afterFirst = engineBytes();
    ASSERT_NE(afterFirst, initial);
    scaleStroke(rig, scalePixel(view, 3), {scalePixel(view, 3).x, 200});
    const Bytes afterSecond = engineBytes();
    ASSERT_NE(afterSecond, afterFirst);
    // A click that grabs nothing opens no record.
    scaleStroke(rig, {80, 54}, {80, 54});

    const struct {
        bool redo;
        const Bytes* expected;
    } steps[] = {{false, &afterFirst}, {false, &initial}, {true, &afterFirst}, {true, &afterSecond}};
    for (const auto& step : steps) {
        if (step.redo)
            rig.viewMan->redo();
        else
            rig.viewMan->undo();
        rig.tick();
        EXPECT_EQ(engineBytes(), *step.expected) << (step.redo ? "redo" : "undo");
        EXPECT_EQ(std::memcmp(view.getBlock().data(), step.expected->data(), 16), 0) << "the view follows";
    }
}
