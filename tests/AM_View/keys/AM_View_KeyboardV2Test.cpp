// The keyboard with scale markers read from a setup script and driven through the view manager's pointer
// entry points, over a real engine whose test module journals every write: drag playing, the two release
// modes, velocities within 1..127, the scale markers and named scales, and keys that never pass note 127.
#include "AM_View/keys/AM_View_KeyboardV2.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/KeysRig.h"
#include "support/StackRig.h"
#include "support/WrittenText.h"

namespace {

using Lines = std::vector<std::string>;

// The keyboard at 0, 0 in 720 x 108 with a background of 36 white keys 20 wide ("key_wp" 20 x 108) and
// black keys 12 wide: 61 keys, octaves of 140, black keys 70 high. The markers of C and D sit at the
// bottom of their keys, 20 x 20 from y 88; a paint has placed them.
struct KeyboardV2Rig : KeysRig {
    // A wider background changes only the graphic, not the 720 wide control. The key count follows
    // the background: 720 / 20 is 36 white keys, five octaves of seven and the top C, so 5 * 12 +
    // 1 = 61 keys. Without graphics the constructor returns before any layout or paint.
    explicit KeyboardV2Rig(bool withScale, bool withGraphics = true, float backgroundWidth = 720)
        : KeysRig("KeyboardV2", 720, 108, keyboardConnections(withScale)) {
        keyboard = dynamic_cast<AM_View_KeyboardV2*>(control);
        if (!withGraphics) return;
        add("KeyboardBackground", AM_View_KeyControl::kBackgroundGraphic, backgroundWidth, 108);
        add("key_wp", AM_View_KeyControl::kTopKeyGraphic, 20, 108);
        for (int32_t k = 0; k < 12; ++k) {
            const bool black = AM_View_KeyControl::kBlackSemitone[k];
            add("key", AM_View_KeyControl::kFirstSemitoneGraphic + k, black ? 12 : 20, black ? 70 : 108);
        }
        // The graphics arrive after the control was built, so it is told again about its bounds
        // once their sizes are known. The paint has to follow, as it places the scale markers that
        // the tests click.
        keyboard->boundsChanged();
        AM_AGG_Context context(720, 108);
        keyboard->draw(&context);
    }
    // The destructor body runs before `owner` is destroyed, and the base rig with the control goes
    // last. Emptying the slots here keeps the control from holding graphics that no longer exist.
    ~KeyboardV2Rig() {
        for (int32_t slot = 0; slot < keyboard->getNumGraphics(); ++slot)
            keyboard->setGraphic(nullptr, slot);
    }
    void add(const char* name, int32_t slot, float width, float height) {
        // The slot number is appended to the name, so the twelve graphics all passed in as "key"
        // still get distinct names.
        FillGraphic* fill = owner.addFill((std::string(name) + std::to_string(slot)).c_str(), 0x808080FFu);
        fill->setWidth(width);
        fill->setHeight(height);
        keyboard->setGraphic(fill, slot);
    }
    void choose(int32_t index) {
        AM_MenuEntry entry;
        // The shift binds before the or: the command stays in the low 16 bits and the index sits
        // above it, so index 6 adds 0x60000.
        entry.value = AM_View_KeyboardV2::kScaleCommand | index << 16;
        EXPECT_TRUE(keyboard->performMenuCommand(0, 0, 0, &entry));
    }

    StackOwner owner;
    AM_View_KeyboardV2* keyboard = nullptr;
};

// A held-key graphic that notes the opacity of each key it draws.
class AlphaGraphic : public FillGraphic {
public:
    explicit AlphaGraphic(AM_ViewOwner* owner) : FillGraphic(owner, "alpha", 0x808080FFu) {
        setWidth(20);
        setHeight(108);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override {
        // One entry is noted per draw call, so the size of the list also tells how often the key
        // was drawn.
        alphas.push_back(alpha);
        FillGraphic::draw(context, rect, value, rotation, alpha, fill, frame);
    }
    std::vector<float> alphas;
};

} // namespace

TEST(ViewKeyboardV2, ADragPlaysEachKeyItCrossesAndTheReleaseEndsTheLastOne) {
    KeyboardV2Rig rig(false);
    ASSERT_NE(rig.keyboard, nullptr);
    EXPECT_EQ(rig.keyboard->getKeyCount(), 61);
    // The lowest key is note 36 and x 30 lies on the second white key, 20 to 40, so the note is D,
    // 38. The velocity is 127 * 80 / 108 = 94.07, cut to 94.
    rig.press({30, 80});
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 94"}));
    // The list of writes starts afresh after each check, so the empty list below covers just these
    // three moves. Leaving the control on either side keeps note 38 sounding, as the later drag to
    // x 50 is what ends it.
    rig.drag({35, 80});
    rig.drag({-5, 80});
    rig.drag({725, 80});
    EXPECT_EQ(rig.writes(), Lines{}) << "moving within a key or beside the control";
    rig.drag({50, 80});
    rig.drag({70, 80});
    // A key change ends the old note before it starts the new one. Each event is a key followed by
    // its velocity, and velocity 0 is the note-off.
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 0", "NoteKey 40", "NoteVel 94", "NoteKey 40",
                                   "NoteVel 0", "NoteKey 41", "NoteVel 94"}));
    rig.release({70, 80});
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 41", "NoteVel 0"}));
}

TEST(ViewKeyboardV2, InModeZeroTheNoteSoundsUntilTheNextPress) {
    KeyboardV2Rig rig(false);
    rig.keyboard->setProperty("controlMode", 0, "0");
    // The release at the end of this click writes nothing. Note 38 is ended by the second click,
    // whose press writes velocity 0 for it ahead of the new note.
    rig.click({30, 80});
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 94"}));
    rig.click({50, 80});
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 0", "NoteKey 40", "NoteVel 94"}));
}

TEST(ViewKeyboardV2, TheVelocityRunsFromOneAtTheTopTo127AtTheBottomOfItsKey) {
    KeyboardV2Rig rig(false);
    struct Case {
        const char* what;
        AM_Point point;
        int32_t note;
        float velocity;
    };
    // The velocity is 127 times the share of the key's height, cut to a whole number and kept at 1
    // or more. The black key gives 127 * 35 / 70 = 63.5, so 63; the top C gives 127 * 10 / 108 =
    // 11.76, so 11. A result of 0 would read as a note-off.
    const Case cases[] = {
        {"top of a white key gives 1, not a note-off", {30, 0}, 38, 1},
        {"bottom of a white key", {30, 108}, 38, 127},
        {"black key over its own height", {18, 35}, 37, 63},
        {"the top C beside where a black key would be", {715, 10}, 96, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The note has to be found first, since it decides whether the height is that of a black
        // key, 70, or of a white one, 108.
        const int32_t note = rig.keyboard->noteAtPoint(c.point);
        EXPECT_EQ(note, c.note);
        EXPECT_EQ(rig.keyboard->velocityAt(c.point, note), c.velocity);
    }
}

TEST(ViewKeyboardV2, NamedScalesBuildTheirMasksOnTheChosenKey) {
    struct Case {
        const char* pattern;
        int32_t root;
        int32_t mask;
    };
    // Bit n of a mask stands for semitone n above C, with W as two semitones, H as one and 3H as
    // three. Major on D marks 2, 4, 6, 7, 9 and 11, and then 13, which wraps to 1: 2 + 4 + 16 + 64
    // + 128 + 512 + 2048 = 2774.
    const Case cases[] = {
        {"W-W-H-W-W-W-H", 2, 2774}, // Major on D: D, E, F sharp, G, A, B, C sharp
        {"H-H-H-H-H-H-H-H-H-H-H-H", 5, 4095},
        {"W-H-W-W-W-W-H ", 0, 2733}, // Melodic Minor; the trailing blank is skipped
        {"W-H-W-W-H-3H-H", 0, 2477}, // Harmonic Minor
        {"W-W-W-W-W-W-W", 0, 1365},  // the step past the octave marks nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(AM_View_KeyboardV2::scaleMask(c.pattern, c.root), c.mask);
    }
}

TEST(ViewKeyboardV2, TheScaleMenuAndTheMarkersEditTheMaskAndPlayNothing) {
    KeyboardV2Rig rig(true);
    // The secondary press lands on the D key, and the scale chosen afterwards is built on D: index
    // 6 gives 2774, the same mask as Major with root 2. The press itself writes no note.
    rig.press({30, 98}, AM_ViewInput::kSecondary);
    rig.release({30, 98});
    rig.choose(6);
    EXPECT_EQ(rig.keyboard->getQuantizeMask(), 2774);
    rig.choose(0);
    rig.choose(AM_View_KeyboardV2::kClearIndex);
    EXPECT_EQ(rig.writes(), (Lines{"Scale 2774", "Scale 4095", "Scale 0"}));
    // Each plain click on a marker flips the bit of its semitone in the mask left at 0: C gives 1,
    // D adds 4 to make 5, and C again takes 1 away to leave 4.
    rig.click({10, 98});
    rig.click({30, 98});
    rig.click({10, 98});
    EXPECT_EQ(rig.writes(), (Lines{"Scale 1", "Scale 5", "Scale 4"}));
}

TEST(ViewKeyboardV2, WithoutAScaleParameterTheMarkersAreKeys) {
    KeyboardV2Rig rig(false);
    // This is the point that toggles the D marker when a scale parameter is connected. Here it
    // plays D instead, with velocity 127 * 98 / 108 = 115.2, cut to 115.
    rig.click({30, 98});
    EXPECT_EQ(rig.writes(), (Lines{"NoteKey 38", "NoteVel 115", "NoteKey 38", "NoteVel 0"}));
}

TEST(ViewKeyboardV2, WithoutKeyGraphicsAPressPlaysNothing) {
    KeyboardV2Rig rig(false, false);
    // With no graphics there is no key to hit. The answer is -1, and the press must take that as
    // no note and write nothing.
    EXPECT_EQ(rig.keyboard->noteAtPoint({30, 80}), -1);
    rig.click({30, 80});
    EXPECT_EQ(rig.writes(), Lines{});
}

TEST(ViewKeyboardV2, ABackgroundWiderThanTheMidiRangeStopsAtNote127) {
    // 2000 / 20 is 100 white keys, which hold 14 whole octaves and a top C: 14 * 12 + 1 = 169
    // keys. Counted from note 36 they would run to 204, far past the last MIDI note, so a hit near
    // the right end has to be held at 127.
    KeyboardV2Rig rig(true, true, 2000);
    EXPECT_EQ(rig.keyboard->getKeyCount(), 169);
    EXPECT_EQ(rig.keyboard->noteAtPoint({1990, 100}), 127);
    // In edit mode every key is drawn as held: the loop must stop at the last MIDI note.
    rig.keyboard->setEditMode(true, false);
    AM_AGG_Context context(720, 108);
    rig.keyboard->draw(&context);
    rig.keyboard->setEditMode(false, false);
}

TEST(ViewKeyboardV2, ReportedVelocitiesFadeHeldKeysAndValuesThatAreNotFiniteChangeNothing) {
    KeyboardV2Rig rig(false);
    rig.setMeter(KeysRig::kKeyMeter, 60);
    rig.setMeter(KeysRig::kVelMeter, 127);
    rig.tick();
    EXPECT_FLOAT_EQ(rig.keyboard->getNoteAlpha(60), 1);
    // Comparisons with NaN are false, so a plain range check can let it through, and converting it
    // to an integer is undefined. Both ports must therefore drop it and keep what they had.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rig.keyboard->setParameterValue(AM_View_KeyControl::kVelMeterPort, &nan);
    rig.keyboard->setParameterValue(AM_View_KeyboardV2::kQuantizePort, &nan);
    EXPECT_FLOAT_EQ(rig.keyboard->getNoteAlpha(60), 1);
    // No mask was set before, so this is the value the keyboard starts with: 4095 without bits 1
    // and 3, that is 4095 - 2 - 8.
    EXPECT_EQ(rig.keyboard->getQuantizeMask(), 4085);
}

TEST(ViewKeyboardV2, ItsPropertyLinesAreReadAndWrittenBack) {
    KeysRig rig("KeyboardV2", 720, 108,
                "PROPERTY control='Under' name='controlMode' id='0' value='0'\n"
                "PROPERTY control='Under' name='RelHeightSeparation' id='0' value='0.500000'\n"
                "PROPERTY control='Under' name='cs_pos_norm' id='0' value='0.2'\n");
    auto* keyboard = dynamic_cast<AM_View_KeyboardV2*>(rig.control);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getControlMode(), 0);
    const std::string written = writtenText([&](std::FILE* file) { rig.viewMan->writeSetup(file); });
    // The first two lines must come back with their values. For the third only the name is
    // compared, so its number may be written with another count of decimals.
    for (const char* line : {"name='controlMode' id='0' value='0'",
                             "name='RelHeightSeparation' id='0' value='0.500000'", "name='cs_pos_norm'"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
}

TEST(ViewKeyboardV2, VelocityEffectOnAlphaFadesHeldKeysByTheirReportedVelocity) {
    struct Case {
        const char* effect;
        float reported; // a negative velocity: none reported
        float alpha;
    };
    // The expected opacity is 1 - effect * (1 - velocity / 127), and a note that was never
    // reported counts as velocity 0. Effect 1 with 63.5 gives 0.5, and effect 0.5 with 0 gives 0.5
    // too.
    for (const Case& c : {Case{"0", -1, 1}, Case{"1", -1, 0}, Case{"1", 63.5f, 0.5f}, Case{"0.5", 0, 0.5f}}) {
        SCOPED_TRACE(std::string(c.effect) + " " + std::to_string(c.reported));
        KeyboardV2Rig rig(false);
        rig.keyboard->setProperty("velocityEffectOnAlpha", 0, c.effect);
        AlphaGraphic d4(&rig.owner);
        // Note 62 is a D, as 62 % 12 = 2, so its held graphic sits two slots after the first
        // semitone.
        rig.keyboard->setGraphic(&d4, AM_View_KeyControl::kFirstSemitoneGraphic + 2);
        if (c.reported >= 0) {
            rig.setMeter(KeysRig::kKeyMeter, 62);
            rig.setMeter(KeysRig::kVelMeter, c.reported);
        }
        rig.setHeld({62});
        rig.tick();
        AM_AGG_Context context(720, 108);
        // The tick can paint the key as well, so the list is emptied to hold just the draw that
        // follows.
        d4.alphas.clear();
        rig.keyboard->draw(&context);
        ASSERT_EQ(d4.alphas.size(), 1u);
        EXPECT_NEAR(d4.alphas[0], c.alpha, 1e-6f);
        // `d4` is destroyed before the rig, so the keyboard has to let go of it here.
        rig.keyboard->setGraphic(nullptr, AM_View_KeyControl::kFirstSemitoneGraphic + 2);
    }
}

TEST(ViewKeyboardV2, SixtyOneKeysDrawNotes36To95WithTheirSemitonesAndTheTopCWithKeyWp) {
    KeyboardV2Rig rig(false);
    std::vector<std::string> drawn;
    const auto journalled = [&](const char* name, int32_t slot, float width, float height) {
        FillGraphic* fill = rig.owner.addFill(name, 0x4080FFFFu, &drawn);
        fill->setWidth(width);
        fill->setHeight(height);
        rig.keyboard->setGraphic(fill, slot);
    };
    journalled("top", AM_View_KeyControl::kTopKeyGraphic, 20, 108);
    for (int32_t k = 0; k < 12; ++k) {
        const bool black = AM_View_KeyControl::kBlackSemitone[k];
        // Built piece by piece: GCC 12 warns falsely (stringop-overflow) about a literal added to a number.
        std::string name(1, 'k');
        name += std::to_string(k);
        journalled(name.c_str(), AM_View_KeyControl::kFirstSemitoneGraphic + k, black ? 12 : 20,
                   black ? 70 : 108);
    }
    rig.keyboard->boundsChanged();
    // Notes 35 and 97 lie just outside the range 36 to 96 and must draw nothing. Notes 47 and 95
    // are both B, which is why "k11" is expected twice, and 96 takes the top key's graphic instead
    // of "k0".
    rig.setHeld({35, 36, 47, 95, 96, 97});
    rig.tick();
    drawn.clear(); // the tick's own paint pass drew them as well
    AM_AGG_Context context(720, 108);
    rig.keyboard->draw(&context);
    EXPECT_EQ(drawn, (Lines{"k0", "k11", "k11", "top"}));

    // In edit mode every key is drawn as held.
    drawn.clear();
    rig.keyboard->setEditMode(true, false);
    rig.keyboard->draw(&context);
    rig.keyboard->setEditMode(false, false);
    // Five octaves of twelve semitones and the top C make 61, so each semitone graphic is drawn
    // five times and the top one once.
    EXPECT_EQ(drawn.size(), 61u);
    for (const char* name : {"k0", "k1", "k11"})
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), name), 5) << name;
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "top"), 1);
}

TEST(ViewKeyboardV2, WithoutAScaleParameterNeitherMarkersNorTheLockMarkerAreDrawn) {
    for (const bool withScale : {false, true}) {
        KeyboardV2Rig rig(withScale);
        // A locked parameter on one of its ports: the control base would mark the lock.
        rig.bridge.setParameterLocked(rig.engine.findParameter("Keys", "NoteKey"), true);
        AM_AGG_Context context(720, 108);
        rig.keyboard->draw(&context);
        // The lock is set in both rounds. A picture of one colour without the scale parameter thus
        // shows that the lock marker was left out along with the scale markers.
        EXPECT_EQ(isOneColour(context), !withScale) << "only the background without a scale parameter";
    }
}
