// The RGB encoder over a real engine: the wheel's detents wrapping both ways by any amount, the push that
// releases itself three ticks later, the latch of a context click, a light that repaints only when its colour
// changed, and the module-move query it declines.
#include "AM_View/Controls/values/buttons/AM_View_EncoderRGB.h"

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"
#include "support/LogCapture.h"

namespace {

// The encoder at 20, 20, 64 x 64.
const AM_Point kEncoderCentre{52, 52};

AM_View_EncoderRGB* encoderOf(FamilyRig& rig) {
    return dynamic_cast<AM_View_EncoderRGB*>(rig.control);
}

} // namespace

// The table covers both directions, whole turns and more than one turn. From 5, -49 steps give
// -44; the % operator would leave -20, while a true modulo gives 4.
TEST(EncoderRGB, WheelStepsWrapIntoTheTwentyFourDetentsByATrueModulo) {
    const struct {
        int32_t from;
        int32_t steps;
        int32_t expected;
    } cases[] = {{22, 3, 1}, {0, -2, 22}, {0, 50, 2}, {5, -49, 4}, {23, 1, 0}, {0, -24, 0}};
    for (const auto& c : cases) {
        // The arithmetic is checked on its own first, then the same case is sent through the wheel
        // and read from the parameter, so a failure shows which of the two is off.
        EXPECT_EQ(AM_View_EncoderRGB::wrapPosition(c.from, c.steps), c.expected) << c.from << " " << c.steps;
        FamilyRig rig("EncoderRGB", "20 20 64 64");
        rig.connect(AM_View_EncoderRGB::kPositionPort, "Pos");
        rig.set("Pos", static_cast<float>(c.from));
        EXPECT_EQ(encoderOf(rig)->getPosition(), c.from);
        // Capturing starts just before the wheel turns, so the line looked for below cannot come
        // from the setup.
        LogCapture log;
        rig.wheel(kEncoderCentre, c.steps);
        EXPECT_FLOAT_EQ(rig.value("Pos"), static_cast<float>(c.expected)) << c.from << " " << c.steps;
        EXPECT_TRUE(log.contains("AM_View_EncoderRGB::mouseWheel"));
    }
}

TEST(EncoderRGB, APlainPushReleasesAfterThreeTicksAndAContextClickLatchesUntilTheNextClick) {
    FamilyRig rig("EncoderRGB", "20 20 64 64");
    rig.connect(AM_View_EncoderRGB::kButtonPort, "Push");
    rig.press(kEncoderCentre);
    EXPECT_FLOAT_EQ(rig.value("Push"), 1);
    EXPECT_TRUE(encoderOf(rig)->isPressed());
    // Two ticks must not release the push yet; the third one does, although the pointer is never
    // released.
    rig.tick(2);
    EXPECT_FLOAT_EQ(rig.value("Push"), 1);
    rig.tick();
    EXPECT_FLOAT_EQ(rig.value("Push"), 0) << "no release was needed";
    EXPECT_FALSE(encoderOf(rig)->isPressed());

    rig.press(kEncoderCentre, AM_ViewInput::kSecondary);
    rig.release(kEncoderCentre);
    // Five ticks are more than the three that end a plain push, so a value still at 1 shows that
    // the latch holds it.
    rig.tick(5);
    EXPECT_FLOAT_EQ(rig.value("Push"), 1);
    EXPECT_TRUE(encoderOf(rig)->isLatched());
    // The next click only releases the latch: its press is consumed, its release sets 0.
    rig.press(kEncoderCentre);
    EXPECT_FLOAT_EQ(rig.value("Push"), 1);
    EXPECT_FALSE(encoderOf(rig)->isLatched());
    rig.release(kEncoderCentre);
    EXPECT_FLOAT_EQ(rig.value("Push"), 0);
    // Waits past the three ticks again to show that the click which ended the latch did not start
    // a new push.
    rig.tick(4);
    EXPECT_FLOAT_EQ(rig.value("Push"), 0);
}

TEST(EncoderRGB, ItRepaintsOnlyWhenAColourParameterChanged) {
    FamilyRig rig("EncoderRGB", "20 20 64 64");
    rig.connect(1, "Red");
    rig.connect(2, "Green");
    rig.connect(3, "Blue");
    // The first tick lets the encoder take up the colours it was just connected to. The count is
    // read after that, so this first update is not mistaken for a needless repaint.
    rig.tick();
    const int32_t idle = rig.control->getRedrawCount();
    rig.tick(4);
    EXPECT_EQ(rig.control->getRedrawCount(), idle);
    rig.display("Green", 0.5f);
    rig.tick();
    // Exactly one repaint is expected for the change, and the three further ticks must add none.
    EXPECT_EQ(rig.control->getRedrawCount(), idle + 1);
    rig.tick(3);
    EXPECT_EQ(rig.control->getRedrawCount(), idle + 1);
}

TEST(EncoderRGB, ItDeclinesTheModuleMoveQueryAndKeepsItsPorts) {
    FamilyRig rig("EncoderRGB", "20 20 64 64");
    rig.connect(0, "Pos");
    LogCapture log;
    const int32_t offset = 0;
    // The message takes a pointer to non-const data, hence the cast.
    rig.control->receiveMessage(nullptr, kMessageModuleBaseMoved, rig.id("Pos"),
                                const_cast<int32_t*>(&offset));
    EXPECT_TRUE(log.contains("NO"));
    // Declining must leave the port bound to the same parameter as before.
    EXPECT_EQ(rig.control->getPortRecord(0)->parameter, rig.parameter("Pos"));

    rig.control->setProperty("Pad Mode", 0, "YES");
    EXPECT_TRUE(encoderOf(rig)->isPadMode());
}
