// The radius dial over a real engine: the ball's polar geometry, the drag steps by range, angle drags
// that wrap, ball drags past the rim, and the meters' thresholds.
#include "AM_View/Controls/values/dials/AM_View_RadiusDial.h"

#include <gtest/gtest.h>

#include "AM_View/graphics/AM_Graphic.h"
#include "support/ControlFamiliesRig.h"

namespace {

// A ball of 16 x 16 that draws nothing.
class RadiusDialTestBall : public AM_Graphic {
public:
    RadiusDialTestBall() : AM_Graphic(nullptr, 0) {
        setWidth(16);
        setHeight(16);
    }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
};

AM_View_RadiusDial* radiusDialOf(FamilyRig& rig) {
    return dynamic_cast<AM_View_RadiusDial*>(rig.control);
}

// The dial at 20, 20, 64 x 64 (centre 52, 52) on "Hundred" (angle) and "Mid" (radius, 0..150).
struct RadiusRig : FamilyRig {
    RadiusRig() : FamilyRig("RadiusDial", "20 20 64 64") {
        connect(AM_View_RadiusDial::kAnglePort, "Hundred");
        connect(AM_View_RadiusDial::kRadiusPort, "Mid");
    }
    AM_View_RadiusDial& dial() { return *radiusDialOf(*this); }
};

AM_Point radiusBallCentre(const AM_Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

} // namespace

TEST(RadiusDial, TheBallSitsAtItsAngleAndRadiusFromTheCentre) {
    RadiusRig rig;
    const AM_Point ball{16, 16};
    const struct {
        float angle;
        float radius;
        AM_Point centre;
    } cases[] = {{12.5f, 150, {52, 28}}, // straight up, 24 pixels out at the full radius
                 {37.5f, 150, {76, 52}}, // straight right
                 {62.5f, 75, {52, 64}},  // down, half way
                 {0, 0, {52, 52}}};      // no radius: the centre
    for (const auto& c : cases) {
        const AM_Point at = radiusBallCentre(rig.dial().ballRect(c.angle, c.radius, ball));
        EXPECT_NEAR(at.x, c.centre.x, 1e-4) << c.angle;
        EXPECT_NEAR(at.y, c.centre.y, 1e-4) << c.angle;
    }
}

TEST(RadiusDial, DragStepsFollowTheAngleRangeAndAngleDragsWrap) {
    const struct {
        float range;
        float step;
    } steps[] = {{360, 4}, {200, 3}, {150, 2}, {100, 1}, {50, 0.4f}, {10, 0.2f}, {5, 0.04f}};
    for (const auto& s : steps)
        EXPECT_FLOAT_EQ(AM_View_RadiusDial::dragStepFor(s.range), s.step) << s.range;
    for (const float maximum : {0.0f, -5.0f})
        EXPECT_FLOAT_EQ(AM_View_RadiusDial::wrapAngle(1e30f, maximum), 0) << "no loop, the centre";

    FamilyRig rig("RadiusDial", "20 20 64 64");
    rig.connect(AM_View_RadiusDial::kAnglePort, "Mid"); // 0..150: two per two pixels
    EXPECT_FLOAT_EQ(radiusDialOf(rig)->getAngleDragStep(), 2);
    rig.set("Mid", 140);
    rig.press({30, 70}); // no ball graphic: every press turns the angle
    rig.drag({30, 50});  // 20 pixels up: + 20
    EXPECT_FLOAT_EQ(rig.value("Mid"), 10) << "160 wraps to 10";
    rig.release({30, 50});
}

TEST(RadiusDial, ABallDraggedPastTheRimKeepsTheFullRadiusWhileTheAngleFollows) {
    RadiusDialTestBall ball;
    RadiusRig rig;
    rig.control->setGraphic(&ball, 1);
    rig.set("Hundred", 12.5f);
    rig.set("Mid", 150);
    rig.press({52, 28}); // on the ball
    rig.drag({52, 0});
    EXPECT_FLOAT_EQ(rig.value("Mid"), 150);
    EXPECT_NEAR(rig.value("Hundred"), 12.5f, 0.01f);
    rig.drag({110, 52}); // the ball follows the pointer to the right of the centre
    rig.release({110, 52});
    EXPECT_FLOAT_EQ(rig.value("Mid"), 150);
    EXPECT_NEAR(rig.value("Hundred"), 37.5f, 0.01f);

    // Closer in the radius follows the distance: 12 of the 24 pixels is half the range.
    rig.press({76, 52});
    rig.release({64, 52});
    EXPECT_NEAR(rig.value("Mid"), 75, 0.01f);
}

TEST(RadiusDial, TheRadiusMeterIgnoresChangesOfOneOrLessTheAngleMeterNot) {
    FamilyRig rig("RadiusDial", "20 20 64 64");
    rig.connect(AM_View_RadiusDial::kAngleMeterPort, "Red");
    rig.connect(AM_View_RadiusDial::kRadiusMeterPort, "Step");
    AM_View_RadiusDial& dial = *radiusDialOf(rig);
    rig.display("Red", 0.005f);
    rig.display("Step", 1);
    rig.tick();
    EXPECT_FLOAT_EQ(dial.getMeterAngle(), 0);
    EXPECT_FLOAT_EQ(dial.getMeterRadius(), 0);
    rig.display("Red", 0.02f);
    rig.display("Step", 1.5f);
    rig.tick();
    EXPECT_FLOAT_EQ(dial.getMeterAngle(), 0.02f);
    EXPECT_FLOAT_EQ(dial.getMeterRadius(), 1.5f);
}
