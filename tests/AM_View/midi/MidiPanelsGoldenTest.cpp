// The MIDI panels painted through the drawing context match their reference images at GUI scales 1 and
// 2: the MIDI-assign table with its header, a current and a pending row, the scrollbar and the toolbar,
// and the learn pane's tint with a hole over a marked layer selector and the markers of the controls under
// it. A repaint of part of the table equals the full paint there.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/Pixel32.h"
#include "AM_View/midi/AM_View_MidiAssignMenu.h"
#include "AM_View/midi/AM_View_MidiLearnPane.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/PreferencesRig.h"

namespace {

// Size of the table pictures in unscaled editor units. Buffers are made this size times the GUI
// scale, while clips and bounds stay in these units, so scale 2 gives a buffer of 1200 x 500
// pixels.
constexpr int32_t kMidiGoldenWidth = 600;
constexpr int32_t kMidiGoldenHeight = 250;

// The editor of the tests has no skin: the pane that says so is not part of the pictures.
void hideMissingSkinPane(SeamViewMan& viewMan) {
    AM_ViewControl* label = viewMan.getMissingResourcesLabel();
    AM_ViewControl* pane = label != nullptr ? label->getParentControl() : nullptr;
    // The label's parent is hidden, not just the label. A label placed directly in the root is
    // left alone, since hiding the root would take the whole editor out of the picture.
    if (pane != nullptr && pane != viewMan.getRootControl()) pane->setVisible(false, kAllLayers, false);
}

// A marked layer selector reduced to one opaque rectangle, so the pane's hole shows as a plain
// patch of known colour. Its type name and its true answer to the click-through question present
// it to the pane as such a selector.
class MidiGoldenLayerSelector final : public AM_ViewControl {
public:
    MidiGoldenLayerSelector(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
        setup({});
    }
    const char* getTypeName() const override { return "LayerSelector"; }
    bool passesClicksThroughMidiLearn() const override { return true; }
    void draw(AM_Context* context) override {
        context->setPaintColourRGBA(0xE0C040FFu);
        context->fillRect(&getBounds());
    }
};

// The editor with a table of 20 assignments showing 8 lines, row 3 selected and the pending row shown.
struct MidiGoldenRig {
    MidiGoldenRig() : editor(support.identity) {
        editor.read("CONTROL type='MidiAssignMenu' name='MidiAssignMenu' bounds='10 10 430 12' "
                    "parent='editRootControl'\n"
                    "PROPERTY control='MidiAssignMenu' name='maxDisplayedRows' id='0' value='8'\n"
                    "PROPERTY control='MidiAssignMenu' name='headerOffsetY' id='0' value='22'\n"
                    "PROPERTY control='MidiAssignMenu' name='offsetXRowIndex' id='0' value='40'\n"
                    "PROPERTY control='MidiAssignMenu' name='FontSize' id='0' value='11'\n"
                    "PROPERTY control='MidiAssignMenu' name='widthParamName' id='0' value='120'\n"
                    "PROPERTY control='MidiAssignMenu' name='widthChannel' id='0' value='40'\n"
                    "PROPERTY control='MidiAssignMenu' name='widthControllerNr' id='0' value='50'\n"
                    "PROPERTY control='MidiAssignMenu' name='widthMode' id='0' value='70'\n"
                    "PROPERTY control='MidiAssignMenu' name='widthResolution' id='0' value='110'\n");
        AM_ViewControl* root = editor.viewMan->getRootControl();
        root->setEditMode(false, false);
        root->setVisible(true, kAllLayers, false);
        hideMissingSkinPane(*editor.viewMan);
        table = dynamic_cast<AM_View_MidiAssignMenu*>(AM_GuiObject::findByName(root, "MidiAssignMenu"));
        // The loop's 13 must match the length of the colour array, whose index is the table's
        // colour slot.
        for (int32_t slot = 0; slot < 13; ++slot)
            table->setColour(&colours[slot], slot);
        MidiAssignMap& map = editor.viewMan->getPreferencesView()->getMidiAssignMap();
        map.clear();
        // Held until the constructor ends, so each append runs under the caller's lock. The mutex
        // is not recursive: a call added below that takes this lock itself would deadlock.
        const std::lock_guard<std::mutex> guard(map.lock());
        // The remainders use different periods so that neighbouring rows differ in every cell. For
        // i = 13 the row gets channel 14, controller 40, parameter "Other", step mode 2 and
        // controller type 1; from i = 16 the channels start again at 1.
        for (int32_t i = 0; i < 20; ++i) {
            AM_MidiAssign assign;
            assign.channel = static_cast<uint8_t>(1 + i % 16);
            assign.controller = static_cast<uint8_t>(1 + i * 3);
            assign.parameter = editor.parameter(i % 2 == 0 ? "Cont" : "Other")->ParamID;
            assign.stepMode = static_cast<uint8_t>(1 + i % 3);
            assign.controllerType = static_cast<uint8_t>(i % 4);
            map.append(assign);
        }
    }
    // Run once before painting. With the pending row the 20 assignments make 21 lines, and 8 are
    // shown, so offset 13 is the last that fills the window (13 + 8 = 21). The offset is set last
    // so that it holds whatever the two calls before it do to the scrolling.
    void prepare() {
        table->setAddingRow(true);
        table->selectRow(3, true, true);
        table->setScrollOffset(13);
    }
    // The window's background under the clip, then the tree.
    void paint(AM_AGG_Context& context, const AM_Rect& clip) {
        context.setPaintColourRGBA(0x0A0C0EFFu);
        // The opaque fill replaces what the clip held before, and so also wipes the spoilt pixels
        // in the partial repaint.
        context.fillRect(&clip);
        editor.viewMan->getRootControl()->paintTree(&context, clip, true, false, false);
    }

    // Must stay declared before the editor: members are constructed in this order, and the
    // editor's constructor is given the identity from here.
    PreferencesSupport support;
    EditorRig editor;
    AM_View_MidiAssignMenu* table = nullptr;
    AM_Colour colours[13] = {
        {nullptr, "bg", 0x1C2024FFu},       {nullptr, "border", 0x56606AFFu},
        {nullptr, "text", 0xE8ECF0FFu},     {nullptr, "bgIn", 0x14161AFFu},
        {nullptr, "borderIn", 0x3A4048FFu}, {nullptr, "textIn", 0x8890A0FFu},
        {nullptr, "high", 0xF08040FFu},     {nullptr, "track", 0x101214FFu},
        {nullptr, "handle", 0x7090B0FFu},   {nullptr, "header", 0xA0B8D0FFu},
        {nullptr, "curBG", 0x2E4A66FFu},    {nullptr, "curText", 0xFFFFFFFFu},
        {nullptr, "toolIn", 0x202428FFu},
    };
};

} // namespace

// A new rig for each scale keeps one picture's state out of the other. Only the context knows the
// scale; the paint call is the same for both.
TEST(MidiPanelsGolden, TheMidiAssignTableMatchesItsReferencesAtBothScales) {
    for (const float scale : {1.0f, 2.0f}) {
        MidiGoldenRig rig;
        rig.prepare();
        AM_AGG_Context context(static_cast<int32_t>(scale) * kMidiGoldenWidth,
                               static_cast<int32_t>(scale) * kMidiGoldenHeight);
        context.setScale(scale, 0, 0);
        rig.paint(context, {0, 0, kMidiGoldenWidth, kMidiGoldenHeight});
        expectMatchesGoldenImage(scale == 1 ? "MidiAssignTable.png" : "MidiAssignTableScale2.png",
                                 toPng(context));
    }
}

TEST(MidiPanelsGolden, ARepaintOfPartOfTheTableEqualsTheFullPaint) {
    MidiGoldenRig rig;
    rig.prepare();
    AM_AGG_Context context(kMidiGoldenWidth, kMidiGoldenHeight);
    rig.paint(context, {0, 0, kMidiGoldenWidth, kMidiGoldenHeight});
    // A copy, because the same buffer is painted again below. The stride counts pixels, not bytes,
    // as it is added to a Pixel32 pointer.
    const std::vector<Pixel32> full(context.getPixel32(),
                                    context.getPixel32() + context.getStride() * context.getHeight());
    // Rows 14 to 16 across the channel and controller cells, spoilt and painted again alone.
    const AM_Rect part{150, 60, 120, 70};
    // Opaque magenta is none of the rig's colours, so a spot the repaint misses stays visible to
    // the comparison.
    context.setPaintColourRGBA(0xFF00FFFFu);
    context.fillRect(&part);
    context.pushClip();
    // The rectangle is set on the context as well as passed to the paint, so that drawing which
    // crosses its edge, such as a cell cut in half, leaves the pixels outside alone.
    context.setClipRect(&part);
    rig.paint(context, part);
    context.popClip();
    // Compares the whole buffer byte for byte, not just the part: this catches both spoilt pixels
    // left inside and stray writes outside.
    EXPECT_EQ(std::memcmp(full.data(), context.getPixel32(), full.size() * sizeof(Pixel32)), 0);
}

TEST(MidiPanelsGolden, TheLearnPaneMatchesItsReferencesAtBothScales) {
    for (const float scale : {1.0f, 2.0f}) {
        PreferencesSupport support;
        // Alpha 0x99 is 60 % (153 of 255), so the controls under the pane still show through the
        // tint. Declared before the editor, it is destroyed after it.
        AM_Colour tint{nullptr, "tint", 0x10203099u};
        EditorRig editor(support.identity);
        editor.read("CONTROL type='Knob' name='K' bounds='20 20 48 48' parent='editRootControl'\n"
                    "PARAMETER control='K' port='Knob Value' module='Knobs' parameter='Cont'\n"
                    "CONTROL type='Knob' name='L' bounds='90 20 48 48' parent='editRootControl'\n"
                    "PARAMETER control='L' port='Knob Value' module='Knobs' parameter='Other'\n"
                    "CONTROL type='MidiLearnPane' name='MidiLearnPane' bounds='0 0 240 160' "
                    "parent='editRootControl'\n");
        AM_ViewControl* root = editor.viewMan->getRootControl();
        auto* pane = dynamic_cast<AM_View_MidiLearnPane*>(AM_GuiObject::findByName(root, "MidiLearnPane"));
        // Taken out and added back after the selector, so that the pane is the last child and lies
        // over it.
        pane->detach();
        root->addChildControl(new MidiGoldenLayerSelector(editor.viewMan.get(), {40, 100, 160, 40}),
                              kAllLayers, false);
        root->addChildControl(pane, kAllLayers, false);
        root->setEditMode(false, false);
        root->setVisible(true, kAllLayers, false);
        hideMissingSkinPane(*editor.viewMan);
        pane->setColour(&tint, 0);
        // Alpha 0 leaves the hole without tint, so the selector's own colour should appear there
        // unchanged.
        pane->setProperty("clickThroughAlpha", 0, "0");
        // Collects after the tree has its final order, so that the selector added above is among
        // the controls found.
        pane->collectControls();
        // Only the parameter of knob L is made a learn target, so the picture has one knob that is
        // a target and one that is not.
        editor.viewMan->addMidiLearnTarget(editor.parameter("Other")->ParamID);
        AM_AGG_Context context(static_cast<int32_t>(scale) * 240, static_cast<int32_t>(scale) * 160);
        context.setScale(scale, 0, 0);
        root->paintTree(&context, {0, 0, 240, 160}, true, false, false);
        // Drawn by a direct call after the tree, which puts tint and markers over the finished
        // controls.
        pane->draw(&context);
        expectMatchesGoldenImage(scale == 1 ? "MidiLearnPane.png" : "MidiLearnPaneScale2.png",
                                 toPng(context));
        // The pane was given the address of a local, so the slot is emptied before the scope ends.
        pane->setColour(nullptr, 0);
    }
}
