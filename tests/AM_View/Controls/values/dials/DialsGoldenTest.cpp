// The snapshot dial (a selection, the dial's pointer and the meter on the ring), the radius dial (the edited
// ball and the meter ball), a control link in its active state and a knob with a value being typed into it
// (the typed text and its caret on a band), painted through the drawing context, match their reference
// images at GUI scales 1 and 2.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ControlFamiliesRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// A stand-in for the skin's frame strips: a disc filling its rectangle, or a dot on a ring of the
// rectangle at the value's angle (0 at 12 o'clock, one turn for 1).
class DialsFace : public AM_Graphic {
public:
    DialsFace(float dotShare, uint32_t rgba, float size = 0)
        : AM_Graphic(nullptr, 0), dot(dotShare), colour(rgba) {
        setWidth(size);
        setHeight(size);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(colour);
        const AM_Point c{rect.x + rect.width / 2, rect.y + rect.height / 2};
        if (dot == 0) {
            context.fillCircle(&c, rect.width / 2);
            return;
        }
        const float angle = value * 2 * std::numbers::pi_v<float>;
        const AM_Point at{c.x + std::sin(angle) * rect.width * 0.4f,
                          c.y - std::cos(angle) * rect.width * 0.4f};
        context.fillCircle(&at, rect.width * dot);
    }

private:
    float dot;
    uint32_t colour;
};

struct DialsScene {
    const char* golden;
    const char* type;
    const char* bounds;
    int32_t size;
    std::function<void(FamilyRig&, std::vector<std::unique_ptr<DialsFace>>&)> prepare;
};

DialsFace* dialsFace(std::vector<std::unique_ptr<DialsFace>>& kept, float dot, uint32_t rgba,
                     float size = 0) {
    kept.push_back(std::make_unique<DialsFace>(dot, rgba, size));
    return kept.back().get();
}

void prepareSnapshotDial(FamilyRig& rig, std::vector<std::unique_ptr<DialsFace>>& kept) {
    AM_ViewControl& dial = *rig.control;
    dial.setGraphic(dialsFace(kept, 0, 0x303844FFu), 0);
    dial.setGraphic(dialsFace(kept, 0.05f, 0x8090A0FFu), 2);
    dial.setGraphic(dialsFace(kept, 0.07f, 0x506070FFu), 4);
    dial.setGraphic(dialsFace(kept, 0.09f, 0xF07050FFu), 5);
    dial.setGraphic(dialsFace(kept, 0.04f, 0xFFFFFFFFu), 3);
    dial.setGraphic(dialsFace(kept, 0.03f, 0x40A0F0FFu), 6);
    rig.connect(1, "Step");
    rig.display("Step", 5);
    rig.tick();
    // Position 3 selected (its down-light at 3 / 7 of a turn), the dial turned to 2 of 8.
    rig.wheel({52, 52}, 2);
    rig.press({52 + 30, 52 + 30});
}

void prepareRadiusDial(FamilyRig& rig, std::vector<std::unique_ptr<DialsFace>>& kept) {
    AM_ViewControl& dial = *rig.control;
    dial.setGraphic(dialsFace(kept, 0, 0x303844FFu), 0);
    dial.setGraphic(dialsFace(kept, 0, 0xF07050FFu, 16), 1);
    dial.setGraphic(dialsFace(kept, 0, 0x40A0F0FFu, 10), 2);
    rig.connect(0, "Hundred");
    rig.connect(1, "Mid");
    rig.connect(2, "Red");
    rig.connect(3, "Step");
    rig.set("Hundred", 30);
    rig.set("Mid", 120);
    rig.display("Red", 0.9f);
    rig.display("Step", 7);
    rig.tick();
}

void prepareActiveLink(FamilyRig& rig, std::vector<std::unique_ptr<DialsFace>>& kept) {
    AM_ViewControl& link = *rig.control;
    link.setGraphic(dialsFace(kept, 0, 0x303844FFu), 0);
    link.setGraphic(dialsFace(kept, 0.1f, 0xF07050FFu), 1);
    rig.read("CONTROL type='Knob' name='K1' bounds='40 4 28 28' parent='editRootControl'\n"
             "PARAMETER control='K1' port='Knob Value' module='Fam' parameter='Wide'\n");
    rig.viewMan->getRootControl()->setEditMode(false, true);
    link.setProperty("linkedControl1", 1, "K1");
    rig.press({18, 18});
}

void prepareTypedKnob(FamilyRig& rig, std::vector<std::unique_ptr<DialsFace>>& kept) {
    AM_ViewControl& knob = *rig.control;
    knob.setGraphic(dialsFace(kept, 0, 0x303844FFu), 0);
    knob.setGraphic(dialsFace(kept, 0.1f, 0xF07050FFu), 1);
    rig.connect(0, "Wide");
    rig.set("Wide", 40);
    rig.tick();
    for (const char typed : std::string("-12.5"))
        ASSERT_TRUE(knob.keyDown(typed, 0));
}

} // namespace

TEST(DialsPaint, EachDialMatchesItsReferenceImagesAtScalesOneAndTwo) {
    const DialsScene scenes[] = {
        {"SnapshotDial", "SnapshotDial", "4 4 96 96", 104, prepareSnapshotDial},
        {"RadiusDial", "RadiusDial", "4 4 64 64", 72, prepareRadiusDial},
        {"ControlLinkActive", "ControlLink", "4 4 28 28", 36, prepareActiveLink},
        {"KnobTyping", "Knob", "4 4 48 48", 56, prepareTypedKnob},
    };
    for (const DialsScene& scene : scenes) {
        for (const float scale : {1.0f, 2.0f}) {
            std::vector<std::unique_ptr<DialsFace>> kept;
            FamilyRig rig(scene.type, scene.bounds);
            ASSERT_NE(rig.control, nullptr) << scene.type;
            scene.prepare(rig, kept);
            AM_AGG_Context context(static_cast<int32_t>(scale) * scene.size,
                                   static_cast<int32_t>(scale) * scene.size);
            context.setScale(scale, 0, 0);
            const AM_Rect all{0, 0, static_cast<float>(scene.size), static_cast<float>(scene.size)};
            context.setPaintColourRGBA(0x101010FFu);
            context.fillRect(&all);
            rig.control->draw(&context);
            expectMatchesGoldenImage(std::string(scene.golden) + (scale == 2 ? "Scale2.png" : ".png"),
                                     toPng(context));
            for (int32_t slot = 0; slot < rig.control->getNumGraphics(); ++slot)
                rig.control->setGraphic(nullptr, slot);
            AM_ViewControl::endTyping();
        }
    }
}
