// The keyboards and the segment selector painted through the drawing context match their reference
// images at GUI scales 1 and 2: held keys, the current key's outline and the scale markers.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/keys/AM_View_Keyboard.h"
#include "AM_View/keys/AM_View_KeyboardV2.h"
#include "AM_View/keys/AM_View_SegmentSelector.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/KeysRig.h"
#include "support/StackRig.h"

namespace {

// Held-key graphics of the tests: white keys a translucent blue over the full height, black keys an
// opaque orange as tall as the black keys.
struct KeyFills {
    // Slot 0 of the loop is the top C, always a white key, and slots 1 to 12 are the semitones
    // from C to B. The semitone is therefore slot - 1, and the test for slot 0 comes first so that
    // the table is not read at -1.
    KeyFills(AM_ViewControl* control, float whiteWidth, float blackWidth, float height, float blackHeight) {
        static const char* const names[] = {"key_wp", "key_cp",  "key_csp", "key_dp", "key_dsp",
                                            "key_ep", "key_fp",  "key_fsp", "key_gp", "key_gsp",
                                            "key_ap", "key_asp", "key_hp"};
        for (int32_t slot = 0; slot < 13; ++slot) {
            const bool black = slot > 0 && AM_View_KeyControl::kBlackSemitone[slot - 1];
            // The last byte of the colour is its opacity: 0xA0 lets about 63 percent of the blue
            // cover what lies below, while the orange with 0xFF hides it.
            auto fill = std::make_unique<FillGraphic>(&owner, names[slot], black ? 0xFF8000FFu : 0x4080FFA0u);
            fill->setWidth(black ? blackWidth : whiteWidth);
            fill->setHeight(black ? blackHeight : height);
            control->setGraphic(fill.get(), AM_View_KeyControl::kTopKeyGraphic + slot);
            fills.push_back(std::move(fill));
        }
    }
    // The control lets go of the graphics and colours before they go.
    static void release(AM_ViewControl* control) {
        // Callers declare the fills and colours after the rig, so these are destroyed while the
        // control still exists. Each test calls this at the end of its round, before they go out
        // of scope.
        for (int32_t slot = 0; slot < control->getNumGraphics(); ++slot)
            control->setGraphic(nullptr, slot);
        for (int32_t slot = 0; slot < control->getNumColours(); ++slot)
            control->setColour(nullptr, slot);
    }

    // Declared ahead of `fills`, the owner is destroyed after the graphics that were built with a
    // pointer to it.
    StackOwner owner;
    std::vector<std::unique_ptr<FillGraphic>> fills;
};

// Paints `control` (at 0, 0) at `scale` and compares with `golden`.
void expectKeysGolden(AM_ViewControl* control, float scale, const char* golden) {
    const AM_Rect& b = control->getBounds();
    // The picture grows with the scale, so a control of 720 x 108 is painted into 1440 x 216
    // pixels at scale 2 and nothing is cut off.
    AM_AGG_Context context(static_cast<int32_t>(scale * b.width), static_cast<int32_t>(scale * b.height));
    context.setScale(scale, 0, 0);
    control->draw(&context);
    expectMatchesGoldenImage(golden, toPng(context));
}

} // namespace

TEST(KeysPaint, TheKeyboardWithHeldKeysAndTheCurrentKeyMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "Keyboard.png"}, std::pair{2.0f, "KeyboardScale2.png"}}) {
        KeysRig rig("Keyboard", 720, 108, keyboardConnections(false));
        AM_Colour background(nullptr, "background", 0xF0F0E8FFu);
        AM_Colour border(nullptr, "border", 0x202020FFu);
        rig.control->setColour(&background, 0);
        rig.control->setColour(&border, 1);
        KeyFills fills(rig.control, 20, 13, 108, 70);
        // The held keys mix white ones with the black 37 and 70, so both kinds of fill show up in
        // the picture.
        rig.setHeld({35, 36, 37, 43, 60, 70, 96, 97});
        // Note 64 is not among the held keys, so its mark as the current key comes from the meter
        // alone.
        rig.setMeter(KeysRig::kKeyMeter, 64);
        rig.tick();
        expectKeysGolden(rig.control, scale, golden);
        KeyFills::release(rig.control);
    }
}

TEST(KeysPaint, TheScaleKeyboardWithFadedHeldKeysAndMarkersMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "KeyboardV2.png"}, std::pair{2.0f, "KeyboardV2Scale2.png"}}) {
        KeysRig rig("KeyboardV2", 720, 108,
                    keyboardConnections(true) +
                        "PROPERTY control='Under' name='velocityEffectOnAlpha' id='0' value='0.8'\n");
        auto* keyboard = static_cast<AM_View_KeyboardV2*>(rig.control);
        KeyFills fills(rig.control, 20, 12, 108, 70);
        FillGraphic background(&fills.owner, "background", 0xF0F0E8FFu);
        background.setWidth(720);
        background.setHeight(108);
        rig.control->setGraphic(&background, AM_View_KeyControl::kBackgroundGraphic);
        AM_Colour quantize(nullptr, "quantize", 0x20A040FFu);
        rig.control->setColour(&quantize, 3);
        // The background and key graphics were set after the control was built, so the layout has
        // to be worked out again from their sizes.
        keyboard->boundsChanged();
        // 2774 has bits 1, 2, 4, 6, 7, 9 and 11 set, the major scale on D, so the markers show
        // both black and white keys of the scale.
        const float mask = 2774;
        keyboard->setParameterValue(AM_View_KeyboardV2::kQuantizePort, &mask);
        // Velocities reported for two of the held keys; the others were never reported and fade most.
        for (const auto& [note, velocity] : {std::pair{60.0f, 127.0f}, std::pair{64.0f, 40.0f}}) {
            // The key goes in before its velocity, because a velocity belongs to the key reported
            // last. With effect 0.8, note 60 at 127 keeps opacity 1, note 64 at 40 gets 1 - 0.8 *
            // (1 - 40 / 127) = 0.45, and the unreported keys get 0.2.
            keyboard->setParameterValue(AM_View_KeyControl::kKeyMeterPort, &note);
            keyboard->setParameterValue(AM_View_KeyControl::kVelMeterPort, &velocity);
        }
        rig.setHeld({37, 60, 64, 70, 95, 96});
        rig.tick();
        // This picture is thrown away. Painting once lets the keyboard put its markers in place,
        // so the compared paint starts with them where they belong.
        AM_AGG_Context placing(720, 108);
        keyboard->draw(&placing);
        expectKeysGolden(rig.control, scale, golden);
        KeyFills::release(rig.control);
    }
}

// The skin's key images (tests/fixtures/keys/make-images.py), drawn at twice the size they are shown: a
// keyboard of five octaves and the top C at rest, and the twelve semitones and the top C held.
TEST(KeysPaint, TheScaleKeyboardWithItsKeyImagesShowsHeldKeysFadedByVelocityAndTheScaleMarkers) {
    const std::string lines = keyboardConnections(true) + keyImageLines() +
                              "PROPERTY control='Under' name='velocityEffectOnAlpha' id='0' value='0.6'\n";
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "KeyboardV2Keys.png"}, std::pair{2.0f, "KeyboardV2KeysScale2.png"}}) {
        KeysRig rig("KeyboardV2", 720, 108, lines, keyImagesFolder());
        auto* keyboard = static_cast<AM_View_KeyboardV2*>(rig.control);
        for (const int32_t slot :
             {AM_View_KeyControl::kBackgroundGraphic, AM_View_KeyControl::kTopKeyGraphic})
            ASSERT_NE(keyboard->getGraphic(slot), nullptr) << "the key images were not found";
        // The count is derived from the sizes of the loaded images, so 61 also confirms that the
        // background and the keys fit each other.
        EXPECT_EQ(keyboard->getKeyCount(), 61);
        AM_Colour quantize(nullptr, "quantize", 0xE04020FFu);
        rig.control->setColour(&quantize, 3);
        const float mask = 2774;
        keyboard->setParameterValue(AM_View_KeyboardV2::kQuantizePort, &mask);
        // The engine reports a chord, its top note played softly; the black keys and the top C were never
        // reported.
        for (const auto& [note, velocity] :
             {std::pair{60.0f, 127.0f}, std::pair{64.0f, 100.0f}, std::pair{67.0f, 30.0f}}) {
            // Here the values travel through the engine's meters, which hold one key and one
            // velocity at a time. A tick after each pair lets the keyboard take it in before the
            // next pair overwrites it.
            rig.setMeter(KeysRig::kKeyMeter, note);
            rig.setMeter(KeysRig::kVelMeter, velocity);
            rig.viewMan->timerTick();
        }
        // With effect 0.6, the opacities are 1 for note 60, 1 - 0.6 * 27 / 127 = 0.87 for note 64
        // and 0.54 for note 67. The unreported 37, 70 and 96 are left at 0.4.
        rig.setHeld({37, 60, 64, 67, 70, 96});
        rig.tick();
        AM_AGG_Context placing(720, 108);
        keyboard->draw(&placing);
        expectKeysGolden(rig.control, scale, golden);
        KeyFills::release(rig.control);
    }
}

TEST(KeysPaint, TheSelectorInBothLayoutsAndShapesWithAHoveredCellAndALitStepMatchesItsReferenceImages) {
    struct Case {
        const char* layout;
        const char* shape;
        float scale;
        const char* golden;
    };
    // Each pairing of layout and shape is painted at both scales with the same state, so the two
    // pictures of a pair differ just in resolution.
    const Case cases[] = {{"rows", "square", 1, "SegmentSelectorRows.png"},
                          {"rows", "square", 2, "SegmentSelectorRowsScale2.png"},
                          {"2x2", "circle", 1, "SegmentSelector2x2.png"},
                          {"2x2", "circle", 2, "SegmentSelector2x2Scale2.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        KeysRig rig("SegmentSelector", 256, 64,
                    KeysRig::connect("Meter A", "KeyMeter") +
                        "PROPERTY control='Under' name='layout' id='0' value='" + c.layout +
                        "'\nPROPERTY control='Under' name='handle shape' id='0' value='" + c.shape +
                        "'\nPROPERTY control='Under' name='handle width' id='0' value='80'\n" +
                        "PROPERTY control='Under' name='handle height' id='0' value='80'\n" +
                        "PROPERTY control='Under' name='pinch X' id='0' value='10'\n");
        auto* selector = static_cast<AM_View_SegmentSelector*>(rig.control);
        AM_Colour colours[] = {{nullptr, "background", 0x181818FFu}, {nullptr, "border", 0xC0C0C0FFu},
                               {nullptr, "frame", 0xFFFFFFFFu},      {nullptr, "row1", 0xE05050FFu},
                               {nullptr, "row2", 0x50C050FFu},       {nullptr, "row3", 0x5080E0FFu},
                               {nullptr, "row4", 0xE0C040FFu}};
        for (int32_t slot = 0; slot < 7; ++slot)
            rig.control->setColour(&colours[slot], slot);
        // Bit k sets the cell in column k: 0x81 the two outer cells, 0x3C columns 2 to 5, 0x55 the
        // even columns and 0xF0 the right half.
        const float masks[] = {0x81, 0x3C, 0x55, 0xF0};
        for (int32_t row = 0; row < 4; ++row)
            selector->setParameterValue(row, &masks[row]);
        // Column 3 is clear in row A's mask 0x81, so the running step lights a cell that is not
        // set.
        rig.setMeter(KeysRig::kKeyMeter, 3);
        rig.tick();
        // Column 5 is clear in row 2's mask 0x55, so the hover is shown on an unset cell. Asking
        // the selector for the rectangle finds the cell in either layout, and two units inside its
        // corner is a point within it.
        const AM_Rect cell = selector->cellRect(5, 2, false);
        EXPECT_TRUE(selector->hoverEnter({0, 0}, {cell.x + 2, cell.y + 2}));
        expectKeysGolden(rig.control, c.scale, c.golden);
        KeyFills::release(rig.control);
    }
}
