// The multi-knob (with both side arcs and its list names), the state button (progress and icon), the RGB
// encoder (as a ring and as a pad) and the scale view (with a hovered point) painted through the drawing
// context match their reference images at GUI scales 1 and 2; a skin with every one of these controls and
// their own setup lines reads back unchanged.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/Controls/values/scale/AM_View_Scale4.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ControlFamiliesRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// A stand-in for the skin's frame strips: a disc, or a dial whose dot sits at the value's angle (300 degrees
// from 7 o'clock to 5 o'clock).
class FamilyFace : public AM_Graphic {
public:
    enum class Shape { disc, dial };
    FamilyFace(Shape form, uint32_t rgba) : AM_Graphic(nullptr, 0), shape(form), colour(rgba) {}
    // A disc ignores the value, so it looks the same at any setting. Only the dial turns its value
    // into a position, and neither shape uses the two colour arguments.
    void draw(AM_Context& context, const AM_Rect& rect, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(colour);
        const AM_Point c{rect.x + rect.width / 2, rect.y + rect.height / 2};
        if (shape == Shape::disc) {
            context.fillCircle(&c, rect.width / 2);
            return;
        }
        // The middle of the range points straight up: 0.5 gives 0 degrees, 0 gives -150 and 1
        // gives +150.
        const float angle = (value - 0.5f) * 300.0f * std::numbers::pi_v<float> / 180.0f;
        // Because y grows downwards, the cosine is subtracted. At value 0 the sine is -0.5 and the
        // cosine about -0.87, which puts the dot 0.175 widths left of the centre and about 0.3
        // widths below it.
        const AM_Point dot{c.x + std::sin(angle) * rect.width * 0.35f,
                           c.y - std::cos(angle) * rect.width * 0.35f};
        context.fillCircle(&dot, rect.width * 0.12f);
    }
    Shape shape;
    uint32_t colour;
};

// The constant 0.4 keeps the picture repeatable: on the 100 wide button the bar covers 40 units.
class FamilyProgress : public AM_View_ProgressDelegate {
public:
    float getProgress(const AM_StateButton::Control&) override { return 0.4f; }
};

// One row of the paint test. The width and height are the picture's size before scaling and must
// leave room for everything that prepare adds, not just for the control at bounds.
struct FamilyScene {
    const char* golden;
    const char* type;
    const char* bounds;
    int32_t width;
    int32_t height;
    std::function<void(FamilyRig&)> prepare;
};

// The control is handed a bare pointer, so the face is a static that outlives every rig. Each call
// returns the same object.
FamilyFace& familyPlate() {
    static FamilyFace plate(FamilyFace::Shape::disc, 0x303844FFu);
    return plate;
}
FamilyFace& familyDial() {
    static FamilyFace dial(FamilyFace::Shape::dial, 0xF0F0F0FFu);
    return dial;
}
// Each call adds a new colour, even for a name used before, and keeps it until the program ends.
// The vector holds pointers, so when it grows the colours stay where they are and the references
// given out earlier remain valid.
AM_Colour& familyColour(const char* name, uint32_t rgba) {
    static std::vector<std::unique_ptr<AM_Colour>> kept;
    kept.push_back(std::make_unique<AM_Colour>(nullptr, name, rgba));
    return *kept.back();
}

// Fills graphic slots 0 and 1 and colour slots 0 to 2, then connects ports 0 and 2 to 5. Port 1
// stays unconnected here, and "Menu" is connected without being given a value. "Pan" is set below
// zero while the other three values are positive.
void prepareMultiKnob(FamilyRig& rig) {
    AM_ViewControl& knob = *rig.control;
    knob.setGraphic(&familyPlate(), 0);
    knob.setGraphic(&familyDial(), 1);
    knob.setColour(&familyColour("positive", 0x40E070FFu), 0);
    knob.setColour(&familyColour("negative", 0xF05040FFu), 1);
    knob.setColour(&familyColour("label", 0xFFFFFFFFu), 2);
    rig.connect(0, "Hundred");
    rig.connect(2, "Wide");
    rig.connect(3, "Side");
    rig.connect(4, "Pan");
    rig.connect(5, "Menu");
    rig.set("Hundred", 75);
    rig.set("Wide", 60);
    rig.set("Pan", -40);
    rig.set("Side", 2);
    knob.setProperty("TextSize", 0, "8");
}

void prepareStateButton(FamilyRig& rig) {
    // The cast to a reference throws if the rig holds another kind of control, so the test fails
    // here instead of going on with a null pointer.
    auto& button = dynamic_cast<AM_StateButton::Control&>(*rig.control);
    // Painting happens after this function has returned, so a plain local would be gone by the
    // time the button asks for its progress.
    static FamilyProgress progress;
    // The looks live in the button's state and not in the control's graphic and colour slots,
    // which is why the paint test has to clear them separately.
    AM_StateButton::State& state = button.getState(0);
    state.graphic = &familyPlate();
    state.fill = &familyColour("fill", 0x202830FFu);
    state.progress = &familyColour("progress", 0x3070C0FFu);
    state.frame = &familyColour("frame", 0xA0A8B0FFu);
    state.text = &familyColour("text", 0xFFFFFFFFu);
    // In this mode the graphic is a square inset by 2, here 16 x 16 for a height of 20, and the
    // text starts one button height further right.
    button.setGraphicMode(AM_StateButton::Control::kGraphicIcon);
    button.setText("Ambient");
    button.setProgressDelegate(&progress);
}

void prepareEncoders(FamilyRig& rig) {
    // The rig creates only one control, so the pad comes from a skin line. It starts at 52, 8
    // units after the ring ends at 44, and ends at 92, which is why this scene is 96 wide.
    rig.read("CONTROL type='EncoderRGB' name='Pad' bounds='52 4 40 40' parent='editRootControl'\n");
    auto* pad = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Pad"));
    pad->setEditMode(false, false);
    pad->setProperty("Pad Mode", 0, "YES");
    // Both encoders share the same three parameters, so ring and pad show one colour. Port 0, the
    // position, is left unconnected.
    for (AM_ViewControl* encoder : {rig.control, pad}) {
        encoder->connectParameterPort(1, rig.parameter("Red"));
        encoder->connectParameterPort(2, rig.parameter("Green"));
        encoder->connectParameterPort(3, rig.parameter("Blue"));
    }
    rig.display("Red", 0.2f);
    rig.display("Green", 0.6f);
    rig.display("Blue", 1);
    // The encoder takes up a changed colour on a tick, so this has to come after the last display
    // value and before painting.
    rig.tick();
}

// Sets colour slots 0 to 3 and 7 and leaves the others alone, then edits the curve with real
// pointer calls, so the picture depends on hit testing and dragging as well as on drawing.
void prepareScale(FamilyRig& rig) {
    AM_ViewControl& view = *rig.control;
    view.setColour(&familyColour("Background", 0x181C22FFu), 0);
    view.setColour(&familyColour("Border", 0x607080FFu), 1);
    view.setColour(&familyColour("Dot", 0xFFD040FFu), 2);
    view.setColour(&familyColour("Line", 0xE0E0E0FFu), 3);
    view.setColour(&familyColour("Fill", 0x3060A080u), 7);
    view.setProperty("dot shape", 0, "circle");
    rig.connect(0, "Curve");
    // Point 2 (key 80) dragged down to half height, then hovered.
    auto& scale = dynamic_cast<AM_View_Scale4&>(view);
    const AM_Point p = scale.keyToPoint(scale.getBlock()[0], scale.getBlock()[1], 2);
    // The point's computed position may fall between pixels. Rounding it gives the press and the
    // drag whole coordinates.
    AM_Point from{std::round(p.x), std::round(p.y)};
    AM_Point to{from.x, from.y + 29};
    rig.press(from);
    rig.drag(to);
    rig.release(to);
    // Hovering comes last and at the drop position, so that the moved point is the one painted as
    // hovered. A miss is reported by the check below, but the picture is still painted and
    // compared.
    rig.viewMan->handleMouseHover(to);
    EXPECT_EQ(scale.getHovered(), 2);
}

// Takes the shared static graphics and colours out of every slot before the rig is torn down. It
// goes by the control's own slot counts, so it serves each control type in the scenes.
void forgetFamilyResources(AM_ViewControl* control) {
    for (int32_t slot = 0; slot < control->getNumGraphics(); ++slot)
        control->setGraphic(nullptr, slot);
    for (int32_t slot = 0; slot < control->getNumColours(); ++slot)
        control->setColour(nullptr, slot);
}

} // namespace

TEST(ControlFamiliesPaint, EachControlMatchesItsReferenceImagesAtScalesOneAndTwo) {
    // Each picture leaves a margin of 4 around its controls, for example 4 + 132 + 4 = 140 by 4 +
    // 68 + 4 = 76 for the scale view.
    const FamilyScene scenes[] = {
        {"MultiKnob", "MultiKnob", "4 4 48 48", 56, 56, prepareMultiKnob},
        {"StateButton", "StateButton", "4 4 100 20", 108, 28, prepareStateButton},
        {"EncoderRGB", "EncoderRGB", "4 4 40 40", 96, 48, prepareEncoders},
        {"Scale4", "Scale4", "4 4 132 68", 140, 76, prepareScale},
    };
    for (const FamilyScene& scene : scenes) {
        for (const float scale : {1.0f, 2.0f}) {
            // A new rig for each scale keeps state from carrying over; otherwise the scale view's
            // point would be dragged down a second time at scale 2.
            FamilyRig rig(scene.type, scene.bounds);
            ASSERT_NE(rig.control, nullptr) << scene.type;
            scene.prepare(rig);
            // The bitmap is sized in real pixels while drawing stays in unscaled units. At scale 2
            // the multi-knob's 56 x 56 scene gets 112 x 112 pixels, and the 56 x 56 background
            // rectangle still covers all of it.
            AM_AGG_Context context(static_cast<int32_t>(scale) * scene.width,
                                   static_cast<int32_t>(scale) * scene.height);
            context.setScale(scale, 0, 0);
            const AM_Rect all{0, 0, static_cast<float>(scene.width), static_cast<float>(scene.height)};
            context.setPaintColourRGBA(0x101010FFu);
            context.fillRect(&all);
            // The walk starts at the rig's control and goes on through its siblings, which is how
            // the pad added by prepareEncoders gets into the picture.
            for (AM_ViewControl* c = rig.control; c != nullptr; c = c->getNextSiblingControl())
                c->draw(&context);
            // Scale 1 has no suffix: "Scale4.png" and "Scale4Scale2.png" are the two names for the
            // scale view.
            const std::string golden = std::string(scene.golden) + (scale == 2 ? "Scale2.png" : ".png");
            expectMatchesGoldenImage(golden, toPng(context));
            // Runs only after the picture has been compared, and before the rig goes out of scope
            // at the end of this pass.
            for (AM_ViewControl* c = rig.control; c != nullptr; c = c->getNextSiblingControl())
                forgetFamilyResources(c);
            // The slot loop does not reach the state button's delegate or its state's pointers, so
            // both are reset here. Only state 0 was filled.
            if (auto* button = dynamic_cast<AM_StateButton::Control*>(rig.control)) {
                button->setProgressDelegate(nullptr);
                button->getState(0) = {};
            }
        }
    }
}

TEST(ControlFamiliesSetup, ASkinWithEveryControlOfTheseFamiliesReadsBackUnchanged) {
    const std::string skin =
        R"(CONTROL type='MultiKnob' name='Multi' bounds='10 10 48 48' parent='editRootControl'
PARAMETER control='Multi' port='Value' module='Knobs' parameter='Cont'
PROPERTY control='Multi' name='touchSelect' id='0' value='NO'
PROPERTY control='Multi' name='TextSize' id='0' value='12'
PROPERTY control='Multi' name='TextAlignment' id='0' value='2'
CONTROL type='Rec_Knob' name='Rec' bounds='70 10 28 28' parent='editRootControl'
PARAMETER control='Rec' port='Value' module='Knobs' parameter='Cont'
PARAMETER control='Rec' port='RecParam' module='Knobs' parameter='Other'
PROPERTY control='Rec' name='recParamOffset' id='0' value='3'
CONTROL type='StateButton' name='State' bounds='110 10 60 12' parent='editRootControl'
PROPERTY control='State' name='FontSize' id='0' value='11'
PROPERTY control='State' name='Weight H' id='0' value='250'
CONTROL type='EncoderRGB' name='Encoder' bounds='10 70 64 64' parent='editRootControl'
PROPERTY control='Encoder' name='Pad Mode' id='0' value='YES'
CONTROL type='Scale4' name='Scale' bounds='80 70 132 68' parent='editRootControl'
PROPERTY control='Scale' name='dot size' id='0' value='7'
PROPERTY control='Scale' name='dot shape' id='0' value='circle'
PROPERTY control='Scale' name='scaleVal' id='0' value='YES'
)";
    // The first pass brings the text into its written form, so it is not expected to equal the
    // input: TextSize '12' comes back as '12.00'.
    const std::string first = writtenAfterReading(skin);
    for (const char* line : {"name='TextSize' id='0' value='12.00'", "name='TextAlignment' id='0' value='2'",
                             "name='touchSelect' id='0' value='NO'", "name='recParamOffset' id='0' value='3'",
                             "name='scaleVal' id='0' value='YES'", "control='Encoder' name='Pad Mode'"})
        EXPECT_NE(first.find(line), std::string::npos) << line;
    expectMatchesGolden("ControlFamiliesSetup.txt", first);
    // Compares the second pass with the first instead of with the hand-written skin, because only
    // text that has already been written once can be expected to stay the same.
    EXPECT_EQ(writtenAfterReading(first), first);
}
