// Lit primitives and lights: ambient-only shading, hard and soft shadows, the bevelled flat box, the lit
// ball's coverage and the cached pane across idle paint passes.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "AM_View/Controls/lights/AM_ViewLight.h"
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/FilterPaneRig.h"
#include "support/LogCapture.h"

namespace {

// The controls are not added to a pane, so the returned pointer owns them. The rig has to be
// declared before them, as it holds the host they are created with.
template <typename Control> std::unique_ptr<Control> make(ControlRig& rig, const AM_Rect& bounds) {
    return std::unique_ptr<Control>(static_cast<Control*>(Control::create(&rig.host, &bounds)));
}

} // namespace

TEST(LitPrimitives, WithoutALightOnlyTheAmbientColourShows) {
    ControlRig rig;
    auto ball = make<AM_ViewPrimitive>(rig, {0, 0, 40, 40});
    ball->baseShape = 0;
    AM_Colour ambient(&rig.host, "amb", 0xFF8000FFu);
    ball->setColour(&ambient, 2);
    ball->ambient = 0.5f;
    AM_AGG_Context c(40, 40);
    ball->update();
    ball->render(c);
    // The pixel is blue, green, red, alpha. At ambient 0.5 red 255 gives 127.5, rounded to 128,
    // and green 128 gives 64, while alpha is not dimmed.
    EXPECT_EQ(c.getPixel32()[20 * 40 + 20], (Pixel32{0, 64, 128, 255}));
    EXPECT_EQ(c.getPixel32()[0], (Pixel32{})) << "a ray that misses leaves the pixel";
}

TEST(LitPrimitives, ASizeOneLightCastsHardShadowsAndLargerOnesAWideningPenumbra) {
    ControlRig rig;
    auto floor = make<AM_ViewPrimitive>(rig, {0, 0, 100, 100});
    floor->baseShape = AM_ViewPrimitive::kBox;
    auto ball = make<AM_ViewPrimitive>(rig, {40, 40, 20, 20});
    ball->baseShape = 0;
    ball->extrusion = 30;
    auto light = make<AM_ViewLight>(rig, {40, 40, 20, 20});
    light->x = 6;
    light->z = 8;
    AM_AGG_Context c(100, 100);
    // The context is given plain pointers. The shapes and the light must stay alive for as long as
    // it is asked for shadows.
    c.addPrimitive(floor.get());
    c.addPrimitive(ball.get());
    c.addLight(light.get());
    // How many floor points along the shadow's row get part of the light.
    const auto partial = [&](float size) {
        // The light is the same one each time and only its size changes, so a difference between
        // the counts comes from the size alone.
        light->size = size;
        int count = 0;
        std::set<float> seen;
        // The row y = 50 runs under the middle of the ball, and 120 points half a pixel apart are
        // taken on it. Points in full shadow or full light are left out of the count.
        for (float x = 0; x < 60; x += 0.5f) {
            LitVec3 direction;
            float intensity = 0;
            light->illuminate(c, floor.get(), {x, 50, 10}, direction, intensity);
            seen.insert(intensity);
            if (intensity > 0.01f && intensity < 0.99f) ++count;
        }
        // For the hard shadow both ends must occur. Without this a light that reached no point, or
        // all of them, would also give a count of 0.
        if (size == 1) {
            EXPECT_EQ(seen.count(0.0f), 1u) << "the shadow";
            EXPECT_EQ(seen.count(1.0f), 1u) << "open light";
        }
        return count;
    };
    EXPECT_EQ(partial(1), 0);
    const int narrow = partial(2);
    const int wide = partial(4);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
}

TEST(LitPrimitives, AFlatBoxIsShadedOnlyInItsBevel) {
    ControlRig rig;
    auto box = make<AM_ViewPrimitive>(rig, {0, 0, 100, 60});
    box->baseShape = AM_ViewPrimitive::kBox;
    box->capStyle = 2;
    box->bevel = 0.5f; // 10 pixels
    auto light = make<AM_ViewLight>(rig, {0, 0, 100, 60});
    light->x = -5;
    light->y = -5;
    light->z = 100;
    AM_AGG_Context c(100, 60);
    c.addPrimitive(box.get());
    c.addLight(light.get());
    box->update();
    box->render(c);
    const auto at = [&](int x, int y) { return c.getPixel32()[y * 100 + x]; };
    const Pixel32 inner = at(50, 30);
    // The range keeps well clear of the 10-pixel bevel on all sides. Every pixel in it must equal
    // the middle one, so the flat face may show no gradient from the light.
    for (int y = 18; y < 42; ++y)
        for (int x = 22; x < 78; ++x)
            ASSERT_EQ(at(x, y), inner) << x << "," << y;
    EXPECT_NE(at(1, 30), inner) << "the left bevel";
    EXPECT_NE(at(50, 1), inner) << "the top bevel";
    // The light stands beyond the upper left corner, so the left and the right bevel are lit at
    // different angles.
    EXPECT_NE(at(1, 30), at(98, 30)) << "bevels facing towards and away from the light";
}

TEST(LitPrimitives, APixelHalfCoveredByTheLitBallIsHalfOpaque) {
    ControlRig rig;
    auto ball = make<AM_ViewPrimitive>(rig, {0, 0, 20, 20});
    AM_AGG_Context c(20, 20);
    ball->renderLitBall(c, 10.25f, 10, 5);
    const uint8_t alpha = c.getPixel32()[10 * 20 + 15].alpha;
    // The ball's edge lies at 10.25 + 5 = 15.25, inside the tested pixel. Half of 255 is 127.5,
    // and either way of rounding it is accepted.
    EXPECT_TRUE(alpha == 127 || alpha == 128) << int{alpha};
    EXPECT_EQ(c.getPixel32()[10 * 20 + 10].alpha, 255);
    EXPECT_EQ(c.getPixel32()[0].alpha, 0);
}

TEST(LitPrimitives, ZeroVectorsAreNeverDividedByAndAContextWithoutPixelsIsRefused) {
    EXPECT_EQ(LitVec3{}.normalised().lengthSquared(), 0);
    // The length of (3, 4, 0) is 5, so x becomes 3 / 5 = 0.6.
    const LitVec3 unit = LitVec3{3, 4, 0}.normalised();
    EXPECT_NEAR(unit.x, 0.6f, 1e-6f);
    ControlRig rig;
    auto ball = make<AM_ViewPrimitive>(rig, {0, 0, 20, 20});
    LogCapture log;
    // A plain AM_Context has no pixels to write to. Both calls must return after logging, without
    // touching a buffer.
    AM_Context empty;
    ball->render(empty);
    ball->renderLitBall(empty, 5, 5, 3);
    EXPECT_TRUE(log.contains("but not offscreen..."));
}

// Found by fuzzing: a ball centred far outside the buffer, or with properties that are not numbers, draws
// nothing out of place and converts no out-of-range float to an integer.
TEST(LitPrimitives, ABallFarAwayOrWithoutNumbersStaysDefined) {
    ControlRig rig;
    auto ball = make<AM_ViewPrimitive>(rig, {0, 0, 20, 20});
    AM_AGG_Context c(20, 20);
    ball->renderLitBall(c, 9.5e14f, 3, 5);
    ball->renderLitBall(c, 3, -9.5e14f, 5);
    EXPECT_EQ(c.getPixel32()[0].alpha, 0);
    // The specular value takes part in the shading of each lit pixel, yet coverage must not depend
    // on it: the middle of the ball stays opaque.
    ball->specular = std::numeric_limits<float>::quiet_NaN();
    ball->renderLitBall(c, 10, 10, 5);
    EXPECT_EQ(c.getPixel32()[10 * 20 + 10].alpha, 255);
}

TEST(LitPrimitives, AnIdlePaintPassDoesNotRenderAgain) {
    FilterPaneRig r;
    auto* light = r.add(static_cast<AM_ViewLight*>(AM_ViewLight::create(&r.rig.host, &r.pane->getBounds())));
    light->z = 10;
    const AM_Rect bounds{40, 20, 40, 40};
    auto* ball = r.add(static_cast<AM_ViewPrimitive*>(AM_ViewPrimitive::create(&r.rig.host, &bounds)));
    ball->baseShape = 0;
    r.paint();
    for (int tick = 0; tick < 5; ++tick)
        r.paint();
    // The first paint renders the ball and the five that follow use the cached picture, as nothing
    // has changed between them.
    EXPECT_EQ(ball->getRenderCount(), 1);
}
