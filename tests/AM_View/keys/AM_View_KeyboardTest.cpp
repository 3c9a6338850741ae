// The first on-screen keyboard read from a setup script and clicked through the view manager's pointer
// entry points, over a real engine whose test module journals every write: the note protocol, the
// velocity from the click's height, which key a point plays, and the engine's held keys and meters
// followed by the timer.
#include "AM_View/keys/AM_View_Keyboard.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_Colour.h"
#include "support/KeysRig.h"
#include "support/StackRig.h"

namespace {

using Lines = std::vector<std::string>;

// The keyboard at 0, 0 in its default size 720 x 108: white keys 20 pixels wide, octaves of 140, black
// keys 70 high and 13 wide.
struct KeyboardRig : KeysRig {
    // The rig builds the control from the setup script; the cast gives null if it is of another
    // type, which the first test checks.
    KeyboardRig() : KeysRig("Keyboard", 720, 108, keyboardConnections(false)) {
        keyboard = dynamic_cast<AM_View_Keyboard*>(control);
    }
    AM_View_Keyboard* keyboard = nullptr;
};

} // namespace

// White keys are 20 wide from note 36 up, so x = 30 is the second one, D, note 38, and x = 135 the
// seventh, B, note 47. The release writes nothing, so 38 goes on sounding until the next click,
// which first ends it with velocity 0 and then starts 47.
TEST(ViewKeyboard, ClicksPlayOneNoteAtATimeAndReleasingOrTheWheelWritesNothing) {
    KeyboardRig rig;
    ASSERT_NE(rig.keyboard, nullptr);
    EXPECT_STREQ(rig.keyboard->getTypeName(), "Keyboard");
    AM_Point d{30, 100};
    rig.press(d);
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 11"}));
    rig.release(d);
    rig.viewMan->handleMouseWheel(d, 0, 1);
    // Reading the writes also empties the journal, so this sees only what the release and the
    // wheel added.
    EXPECT_EQ(rig.writes(), Lines{});
    rig.click({135, 100});
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 0", "NoteKey 47", "NoteVel 11"}));
    EXPECT_FLOAT_EQ(rig.keyboard->getNoteValue(), 47);
}

TEST(ViewKeyboard, AClickOnAKeyTheEngineHoldsReleasesItAndLeavesTheKeyboardsOwnNoteAlone) {
    KeyboardRig rig;
    rig.click({30, 100});
    // Drops the first click's writes, so the last check sees only the second click.
    rig.writes();
    rig.setHeld({47});
    // The keyboard learns of the engine's held keys on a tick, so without it the click would start
    // 47 instead of releasing it.
    rig.tick();
    ASSERT_TRUE(rig.keyboard->isHeld(47));
    rig.click({135, 100});
    // No line for 38 appears: the keyboard's own note is not ended as it would be by a click on a
    // free key.
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 47", "NoteVel 0"}));
}

TEST(ViewKeyboard, ThePointDecidesTheKeyAndItsHeightTheVelocityWithinOneTo127) {
    struct Case {
        const char* what;
        AM_Point point;
        int32_t note;
        int32_t velocity;
    };
    // The velocities fit 128 less the whole part of 127 * y / height, kept to 127 at most. On a
    // white key y = 14 gives 128 - 16 = 112 over 108 pixels; on a black key, only 70 high, 128 -
    // 25 = 103. An x of exactly 140 still belongs to the B on its left.
    const Case cases[] = {
        {"top row of a white key", {30, 0}, 38, 127},
        {"bottom edge", {30, 108}, 38, 1},
        {"upper part of C, measured over the full height", {5, 14}, 36, 112},
        {"black key, measured over its own height", {20, 14}, 37, 103},
        {"upper part between C sharp and D sharp", {30, 10}, 38, 117},
        {"upper part right of D sharp", {55, 10}, 40, 117},
        {"upper part right of F", {65, 10}, 41, 117},
        {"upper part between F sharp and G sharp", {90, 10}, 43, 117},
        {"upper part between G sharp and A sharp", {110, 10}, 45, 117},
        {"upper part right of A sharp", {135, 10}, 47, 117},
        {"second octave, exactly on its left edge", {140, 100}, 47, 11},
        {"second octave", {145, 100}, 48, 11},
        {"upper part of the top C is C, not a missing C sharp", {715, 10}, 96, 117},
        {"lower part of the top C", {705, 100}, 96, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t note = 0;
        float velocity = 0;
        // Each case gets a keyboard of its own, which lives until the end of this statement; the
        // results are in the locals by then.
        ASSERT_TRUE(KeyboardRig().keyboard->noteAtPoint(c.point, note, velocity));
        EXPECT_EQ(note, c.note);
        EXPECT_EQ(velocity, static_cast<float>(c.velocity));
    }
}

TEST(ViewKeyboard, KeysOfNoWidthPlayNothing) {
    KeyboardRig rig;
    rig.keyboard->setSize(0, 108);
    // Called after the size is set, so that the keyboard takes up its new bounds before it is
    // asked for a key.
    rig.keyboard->boundsChanged();
    int32_t note = 0;
    float velocity = 0;
    EXPECT_FALSE(rig.keyboard->noteAtPoint({0, 50}, note, velocity));
    EXPECT_FALSE(rig.keyboard->mouseDown({0, 50}, 0));
    EXPECT_EQ(rig.writes(), Lines{});
}

TEST(ViewKeyboard, TheTimerFollowsTheEngineOnlyWhileVisibleAndIgnoresValuesThatAreNotFinite) {
    KeyboardRig rig;
    // Hidden before the engine's values change, so the tick below must leave the meter at its
    // starting 60, the held keys clear and the redraw count unchanged.
    rig.keyboard->setVisible(false, 0xFFFFFFFFu, false);
    rig.setMeter(KeysRig::kKeyMeter, 62);
    rig.setMeter(KeysRig::kVelMeter, 90);
    rig.setHeld({36, 96});
    const int32_t redraws = rig.keyboard->getRedrawCount();
    rig.tick();
    EXPECT_FLOAT_EQ(rig.keyboard->getMeterKey(), 60);
    EXPECT_FALSE(rig.keyboard->isHeld(36));
    EXPECT_EQ(rig.keyboard->getRedrawCount(), redraws);

    rig.keyboard->setVisible(true, 0xFFFFFFFFu, false);
    rig.tick();
    EXPECT_FLOAT_EQ(rig.keyboard->getMeterKey(), 62);
    EXPECT_FLOAT_EQ(rig.keyboard->getMeterVelocity(), 90);
    EXPECT_TRUE(rig.keyboard->isHeld(36));
    EXPECT_TRUE(rig.keyboard->isHeld(96));
    const int32_t afterChange = rig.keyboard->getRedrawCount();
    // The engine's values are the same as on the tick before, so this one must not ask for a
    // redraw.
    rig.tick();
    EXPECT_EQ(rig.keyboard->getRedrawCount(), afterChange) << "an idle keyboard paints nothing";

    // The two bad values come by different ways: NaN through the engine's meter and a tick,
    // infinity straight into the port. In both cases the last finite value stays.
    rig.setMeter(KeysRig::kKeyMeter, std::numeric_limits<float>::quiet_NaN());
    rig.tick();
    EXPECT_FLOAT_EQ(rig.keyboard->getMeterKey(), 62);
    const float infinite = std::numeric_limits<float>::infinity();
    rig.keyboard->setParameterValue(AM_View_KeyControl::kVelMeterPort, &infinite);
    EXPECT_FLOAT_EQ(rig.keyboard->getMeterVelocity(), 90);
}

TEST(ViewKeyboard, OnlyHeldKeysFrom36To96ShowAndTheOutlinesNeedABorderColour) {
    KeyboardRig rig;
    StackOwner owner;
    std::vector<std::string> drawn;
    // Each fill adds its name to the list when it is drawn, so the list tells which key graphics
    // were used and in what order.
    rig.keyboard->setGraphic(owner.addFill("top", 0x4080FFFFu, &drawn), AM_View_KeyControl::kTopKeyGraphic);
    for (int32_t k = 0; k < 12; ++k) {
        // Built piece by piece: GCC 12 warns falsely (stringop-overflow) about a literal added to a number.
        std::string name(1, 'k');
        name += std::to_string(k);
        rig.keyboard->setGraphic(owner.addFill(name.c_str(), 0x4080FFFFu, &drawn),
                                 AM_View_KeyControl::kFirstSemitoneGraphic + k);
    }
    AM_Colour background(nullptr, "background", 0xF0F0E8FFu);
    AM_Colour border(nullptr, "border", 0x202020FFu);
    rig.keyboard->setColour(&background, 0);
    // These are the notes just outside the range on either side: 36 is the lowest key and 96 the
    // highest.
    rig.setHeld({35, 97});
    rig.tick();
    drawn.clear();
    AM_AGG_Context unbordered(720, 108);
    rig.keyboard->draw(&unbordered);
    EXPECT_EQ(drawn, Lines{}) << "B below the first C and C sharp above the top C";
    EXPECT_TRUE(isOneColour(unbordered)) << "no outlines without a border colour";

    rig.setHeld({35, 36, 96, 97});
    rig.tick();
    rig.keyboard->setColour(&border, 1);
    drawn.clear(); // the tick's own paint pass drew them as well
    AM_AGG_Context bordered(720, 108);
    rig.keyboard->draw(&bordered);
    // Notes 36 and 96 are both a C, but the top key has a graphic of its own, so 96 draws "top"
    // and not a second "k0".
    EXPECT_EQ(drawn, (Lines{"k0", "top"}));
    EXPECT_FALSE(isOneColour(bordered));
    // The graphics' owner and the colours were declared after the rig and are destroyed before it,
    // so the keyboard must let go of them while they still exist.
    for (int32_t slot = 0; slot < rig.keyboard->getNumGraphics(); ++slot)
        rig.keyboard->setGraphic(nullptr, slot);
    rig.keyboard->setColour(nullptr, 0);
    rig.keyboard->setColour(nullptr, 1);
}

TEST(ViewKeyboard, AHeldKeyBlockShorterThanSixteenBytesIsReadOnlyToItsEnd) {
    // Five bytes: notes 0 to 39.
    KeysRig rig("Keyboard", 720, 108, keyboardConnections(false), {}, 5);
    auto* keyboard = dynamic_cast<AM_View_Keyboard*>(rig.control);
    ASSERT_NE(keyboard, nullptr);
    // With eight notes to a byte, 36 and 39 lie in the fifth and last byte, 39 on its final bit.
    // Note 40 would need a sixth, so it must read as not held.
    rig.setHeld({36, 39});
    rig.tick();
    EXPECT_TRUE(keyboard->isHeld(36));
    EXPECT_TRUE(keyboard->isHeld(39));
    EXPECT_FALSE(keyboard->isHeld(40));
}
