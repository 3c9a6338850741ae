// The text field (placeholder, elided text), the folding header (triangles, title, line, over its section)
// and the value readout (seconds, framed) painted through the drawing context match their reference
// images at GUI scales 1 and 2.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/text/AM_View_Header.h"
#include "AM_View/text/AM_View_TextInput.h"
#include "AM_View/text/AM_View_ValueDisplay.h"
#include "support/ControlFamiliesRig.h"
#include "support/GoldenImage.h"

namespace {

// A stand-in for the skin's triangle graphics: pointing down (unfolded) or right (folded).
class TextTriangle : public AM_Graphic {
public:
    explicit TextTriangle(bool down) : AM_Graphic(nullptr, 0), pointsDown(down) {}
    // The value and the colours passed in are ignored, so the image depends just on the rectangle
    // and the direction. The triangle fills the middle half: in an 18 by 18 square at 0, x and y
    // are 4.5 and s is 9, which puts the corners between 4.5 and 13.5. The side comes from the
    // width alone and is used on both axes.
    void draw(AM_Context& context, const AM_Rect& r, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(0xFFB040FFu);
        const float x = r.x + r.width * 0.25f, y = r.y + r.height * 0.25f, s = r.width * 0.5f;
        const AM_Point down[] = {{x, y}, {x + s, y}, {x + s / 2, y + s}};
        const AM_Point right[] = {{x, y}, {x + s, y + s / 2}, {x, y + s}};
        context.fillPolygonScanline(pointsDown ? down : right, 3);
    }
    bool pointsDown;
};

// Hands out a reference that stays valid for the rest of the run. The vector may move its
// unique_ptrs as it grows, but the colours they own stay where they are. Each call adds a new
// colour, even for a name used before.
AM_Colour& textColour(const char* name, uint32_t rgba) {
    static std::vector<std::unique_ptr<AM_Colour>> kept;
    kept.push_back(std::make_unique<AM_Colour>(nullptr, name, rgba));
    return *kept.back();
}

struct TextScene {
    const char* golden;
    const char* type;
    const char* bounds;
    int32_t width;
    int32_t height;
    std::function<void(FamilyRig&)> prepare;
};

// The rig's own control is the upper field and "Long" the one below it. The upper one gets a
// placeholder and no text, so it paints in the colour of slot 4, while the lower one has a text
// too long for its width and paints in the colour of slot 2.
void prepareField(FamilyRig& rig) {
    rig.read("CONTROL type='TextInput' name='Long' bounds='4 26 100 18' parent='editRootControl'\n");
    auto* placeholder = dynamic_cast<AM_View_TextInput*>(rig.control);
    auto* elided =
        dynamic_cast<AM_View_TextInput*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Long"));
    for (AM_View_TextInput* field : {placeholder, elided}) {
        field->setColour(&textColour("Background", 0x22262EFFu), 0);
        field->setColour(&textColour("Text", 0xF0F0F0FFu), 2);
        field->setColour(&textColour("Text not set", 0x7A8290FFu), 4);
        field->setFontSize(11);
        field->setFontAlignment(0);
    }
    placeholder->setPlaceholder("Search presets");
    elided->setText("Tape echoes / Long dub spirals");
}

void prepareHeader(FamilyRig& rig) {
    // The headers are given the addresses of these two graphics, so they must outlive this
    // function. Being static, they also serve both scale passes.
    static TextTriangle open(true), closed(false);
    rig.read("CONTROL type='Header' name='Folded' bounds='4 54 120 18' parent='editRootControl'\n"
             "CONTROL type='Label' name='Section' bounds='4 30 120 30' parent='Ctl'\n"
             "PROPERTY control='Section' name='labeltext' id='0' value='the section'\n");
    auto* section =
        dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Section"));
    section->setColour(&textColour("LabelBackground", 0x1C3A2EFFu), 0);
    section->setColour(&textColour("Text", 0xC8F0D8FFu), 1);
    section->setEditMode(false, false);
    auto* unfolded = dynamic_cast<AM_View_Header*>(rig.control);
    auto* folded =
        dynamic_cast<AM_View_Header*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Folded"));
    for (AM_View_Header* header : {unfolded, folded}) {
        header->setColour(&textColour("Background", 0x2A2F38FFu), 0);
        header->setColour(&textColour("Text", 0xE6E8ECFFu), 2);
        header->setColour(&textColour("Line", 0xFF7A59FFu), 5);
        // Slot 2 holds the triangle of an open header and slot 3 that of a folded one. Both
        // headers get both, so the picture shows whether the fold state picks the right slot.
        header->setGraphic(&open, 2);
        header->setGraphic(&closed, 3);
        header->setBarHeight(18);
        header->setFontSize(10);
        header->setText("DESCRIPTION OF THE SOUND");
    }
    unfolded->setTrianglePosition(AM_View_Header::kTriangleLeft);
    folded->setTrianglePosition(AM_View_Header::kTriangleRight);
    folded->setFolded(true);
}

// "Ctl" is the rig's own control and shows seconds, while "Fixed" keeps the plain format with two
// decimals. One scene thus covers both ways of building the text.
void prepareReadout(FamilyRig& rig) {
    rig.read("CONTROL type='ValueDisplay' name='Fixed' bounds='4 26 60 16' parent='editRootControl'\n"
             "PROPERTY control='Fixed' name='Decimal Places' id='0' value='2'\n"
             "PROPERTY control='Ctl' name='Text Format' id='0' value='Seconds'\n");
    auto* seconds = dynamic_cast<AM_View_ValueDisplay*>(rig.control);
    auto* fixed =
        dynamic_cast<AM_View_ValueDisplay*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Fixed"));
    for (AM_View_ValueDisplay* readout : {seconds, fixed}) {
        readout->setColour(&textColour("Background", 0x181B20FFu), 0);
        readout->setColour(&textColour("Border", 0x4A5260FFu), 1);
        readout->setColour(&textColour("Text", 0xFFA58DFFu), 2);
        readout->setFontSize(11);
    }
    fixed->setEditMode(false, false);
    seconds->connectParameterPort(0, rig.parameter("Unit"));
    fixed->connectParameterPort(0, rig.parameter("Wide"));
    // The values are set after the ports are connected, so the readouts have to follow a change
    // and not just read a starting value.
    rig.set("Unit", 0.25f);
    rig.set("Wide", -12.5f);
}

} // namespace

TEST(TextControlsPaint, EachControlMatchesItsReferenceImagesAtScalesOneAndTwo) {
    // Each size leaves a margin of 4 around the controls. For the text field the width is 4 + 100
    // + 4 = 108, and the height is 26 + 18 + 4 = 48, counted from the second field that
    // prepareField adds at y 26. A control added lower down needs a larger height here.
    const TextScene scenes[] = {
        {"TextInput", "TextInput", "4 4 100 18", 108, 48, prepareField},
        {"Header", "Header", "4 4 120 18", 128, 76, prepareHeader},
        {"ValueDisplay", "ValueDisplay", "4 4 60 16", 68, 46, prepareReadout},
    };
    for (const TextScene& scene : scenes) {
        for (const float scale : {1.0f, 2.0f}) {
            // Each scale gets a new rig, so a fold or a value left by the first pass can't reach
            // the second.
            FamilyRig rig(scene.type, scene.bounds);
            ASSERT_NE(rig.control, nullptr) << scene.type;
            scene.prepare(rig);
            // Just the pixel size grows with the scale: the text field scene is 108 by 48 at scale
            // 1 and 216 by 96 at scale 2. After setScale the drawing still uses unscaled
            // coordinates, which is why the rectangle below keeps the scene's own size.
            AM_AGG_Context context(static_cast<int32_t>(scale) * scene.width,
                                   static_cast<int32_t>(scale) * scene.height);
            context.setScale(scale, 0, 0);
            const AM_Rect all{0, 0, static_cast<float>(scene.width), static_cast<float>(scene.height)};
            context.setPaintColourRGBA(0x101010FFu);
            context.fillRect(&all);
            rig.viewMan->getRootControl()->getFirstChildControl()->paintTree(&context, all, true, false,
                                                                             true);
            // Scale 1 compares with "TextInput.png" and scale 2 with "TextInputScale2.png".
            const std::string golden = std::string(scene.golden) + (scale == 2 ? "Scale2.png" : ".png");
            expectMatchesGoldenImage(golden, toPng(context));
            // Takes the borrowed graphics and colours off the root's direct children before the
            // rig goes out of scope, as their owners are the statics above and not the controls.
            for (AM_ViewControl* c = rig.viewMan->getRootControl()->getFirstChildControl(); c != nullptr;
                 c = c->getNextSiblingControl()) {
                for (int32_t slot = 0; slot < c->getNumGraphics(); ++slot)
                    c->setGraphic(nullptr, slot);
                for (int32_t slot = 0; slot < c->getNumColours(); ++slot)
                    c->setColour(nullptr, slot);
            }
        }
    }
}
