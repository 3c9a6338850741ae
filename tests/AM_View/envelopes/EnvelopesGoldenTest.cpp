// The envelope editors painted through the drawing context match their reference images at GUI scales 1
// and 2: the multi-stage editor with its loop, grid, tool icons, other active envelopes and the phase
// pointer; the segment envelope in each usage profile with the tools of a hovered segment; an envelope and
// its magnifier, both clipped to a hexagon.
#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/EnvelopeRigs.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"

namespace {

// In view units, so at scale 2 it takes 20 device pixels on each side. The sheets below size their
// cells with a literal 20 for both sides together, so a change here has to be made there too.
constexpr float kEnvelopeGoldenMargin = 10;

// A drag-tool icon drawn as a rounded mark with the tool's number of bars, faded by the given alpha.
class EnvelopeGoldenIcon : public AM_Graphic {
public:
    explicit EnvelopeGoldenIcon(int32_t bars) : AM_Graphic(nullptr, 0), bars(bars) {
        setWidth(20);
        setHeight(12);
    }
    // The alpha goes into the paint colour once and so fades frame and bars alike. The two float
    // parameters before it and both colour pointers are ignored.
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColour(0.9f, 0.8f, 0.3f, alpha);
        context.frameRect(&rect, 1);
        // The bound is inclusive, so an icon built with 0 shows one bar and one built with 2 shows
        // three. In a rectangle 20 wide they start at 4, 9 and 14 and the last ends at 16, inside
        // the frame.
        for (int32_t b = 0; b <= bars; ++b) {
            const AM_Rect bar{rect.x + 4 + 5 * static_cast<float>(b), rect.y + 3, 2, rect.height - 6};
            context.fillRect(&bar);
        }
    }

private:
    int32_t bars;
};

// Paints `control` alone at `scale`, moved to the top left with a margin around it.
PngImage paintEnvelopeControl(AM_ViewControl& control, int32_t scale) {
    // moveBy takes a distance, so the current position is subtracted to reach an absolute place. A
    // second call for the same control then moves it by zero, which lets one control be painted at
    // both scales.
    control.moveBy(kEnvelopeGoldenMargin - control.getBounds().x,
                   kEnvelopeGoldenMargin - control.getBounds().y, false, false);
    const AM_Rect& b = control.getBounds();
    const AM_Rect all{0, 0, b.width + 2 * kEnvelopeGoldenMargin, b.height + 2 * kEnvelopeGoldenMargin};
    // The size is cut to whole units before it is multiplied, so the image at scale 2 has exactly
    // twice the width and height of the one at scale 1.
    AM_AGG_Context context(static_cast<int32_t>(all.width) * scale, static_cast<int32_t>(all.height) * scale);
    context.setScale(static_cast<float>(scale), 0, 0);
    // An opaque ground goes in before the control, so that its translucent colours blend with a
    // fixed colour and not with an empty buffer. The scale has to be set by then, because the
    // rectangle is in view units.
    context.setPaintColourRGBA(0x202428FFu);
    context.fillRect(&all);
    control.draw(&context);
    return toPng(context);
}

// Six segments need seven points, with times rising from 0 to 15. The loop from 2 to 5 leaves
// segments outside it at both ends, and the bends cover negative, zero and positive values.
MsegEnvelope goldenMultiStageRecord() {
    MsegEnvelope envelope = AM_Mseg::makeDefault();
    envelope.numSegments = 6;
    envelope.loopStart = 2;
    envelope.loopEnd = 5;
    const float times[] = {0, 1.5f, 4, 6, 9, 12, 15};
    const float levels[] = {0.1f, 0.9f, 0.6f, 0.8f, 0.2f, 0.5f, 0};
    const float bends[] = {-0.6f, 0.4f, 0, 0.8f, -0.3f, 0.2f, 0};
    for (int32_t k = 0; k <= 6; ++k) {
        envelope.points[k].time = times[k];
        envelope.points[k].level = levels[k];
        envelope.points[k].bend = bends[k];
    }
    // Point 2 alone gets this value; the other points keep what makeDefault gave them.
    envelope.points[2].sCurve = 0.7f;
    return envelope;
}

} // namespace

TEST(EnvelopesPaint, TheMultiStageEditorMatchesItsReferenceImagesAtScalesOneAndTwo) {
    // The rig receives bare pointers to these colours and to the icons below. Both arrays are
    // declared before it and so are destroyed after it.
    AM_Colour colours[] = {{nullptr, "background", 0x14181CFFu}, {nullptr, "border", 0x707070FFu},
                           {nullptr, "dot", 0xE0E0E0FFu},        {nullptr, "line", 0x60C0FFFFu},
                           {nullptr, "text", 0xB0B0B0FFu},       {nullptr, "selectdot", 0xFF8040FFu},
                           {nullptr, "grid", 0x404850FFu},       {nullptr, "selectloop", 0x80A040FFu},
                           {nullptr, "loopregion", 0x305060FFu}, {nullptr, "shadeenv", 0x60C0FF50u},
                           {nullptr, "looppoint", 0x60FF80FFu},  {nullptr, "phaseline", 0xFFD040FFu},
                           {nullptr, "offline", 0x808080FFu},    {nullptr, "fill", 0x60C0FF40u}};
    EnvelopeGoldenIcon icons[] = {EnvelopeGoldenIcon(0), EnvelopeGoldenIcon(1), EnvelopeGoldenIcon(2)};
    MultiStageRig rig(goldenMultiStageRecord());
    for (int32_t slot = 0; slot < 14; ++slot)
        rig.env->setColour(&colours[slot], slot);
    // Tool icons fill graphic slots 1 to 3; slot 0 is left as the rig set it up.
    for (int32_t t = 0; t < 3; ++t)
        rig.env->setGraphic(&icons[t], 1 + t);
    // Envelopes 1 and 2 are in use by the engine: faint curves behind the current one.
    MsegEnvelope other = goldenMultiStageRecord();
    // Turned over, because an equal curve would lie exactly behind the current one and not show in
    // the image.
    AM_Mseg::upsideDown(other);
    // The call is typed for floats, so the whole record is passed by address under a cast.
    rig.bridge.view_setParameter(rig.bridge.findParameter("Env", "M2")->ParamID,
                                 reinterpret_cast<const float*>(&other));
    char names[3][8] = {"MSEG1", "MSEG2", "MSEG3"};
    for (char* name : names)
        rig.env->receiveMessage(nullptr, 35, 1, name);
    // The phase is set before the tick and both paintings follow it with no further tick, so the
    // two scales show the same pointer position.
    rig.setPhase(0, 5.5f);
    rig.tick();
    expectMatchesGoldenImage("MultiStage.png", paintEnvelopeControl(*rig.env, 1));
    expectMatchesGoldenImage("MultiStageScale2.png", paintEnvelopeControl(*rig.env, 2));
}

namespace {

// Static, because the controls are given pointers into the array and the rigs come and go. The
// order of the nine entries is the slot order that colourSegmentEnvelope relies on.
AM_Colour* segmentEnvelopeColours() {
    static AM_Colour colours[] = {
        {nullptr, "background", 0x181C20FFu},  {nullptr, "border", 0x606060FFu},
        {nullptr, "segleft", 0x303840FFu},     {nullptr, "segright", 0x283038FFu},
        {nullptr, "line", 0x70D0A0FFu},        {nullptr, "lineselected", 0xFFFFFFFFu},
        {nullptr, "fill", 0x000000FFu},        {nullptr, "tool", 0x8090A0C0u},
        {nullptr, "toolselected", 0xFFC040FFu}};
    return colours;
}

// Most steps keep their defaults and a few differ in shape, curve, levels or ratchet. Step 8 is
// the one later hovered and magnified, and step 20, with its rising levels, is the one selected.
SegmentEnvelopeRecord goldenSegmentRecord() {
    SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
    record.shape[4] = AM_SegmentShape::kSquare;
    record.curve[4] = 0.3f;
    record.startLevel[4] = 0.8f;
    record.endLevel[4] = 0.2f;
    record.shape[8] = AM_SegmentShape::kTriangle;
    record.curve[8] = -0.4f;
    record.ratchet[8] = 1.75f;
    record.active[14] = 1;
    record.shape[14] = AM_SegmentShape::kTriangle;
    record.curve[14] = 0.6f;
    record.ratchet[16] = 2.5f;
    record.startLevel[20] = 0.3f;
    record.endLevel[20] = 0.9f;
    record.ratchet[24] = 3.5f;
    record.shape[24] = AM_SegmentShape::kSquare;
    return record;
}

void colourSegmentEnvelope(AM_View_SegmentEnvelope& control) {
    for (int32_t slot = 0; slot < 9; ++slot)
        control.setColour(&segmentEnvelopeColours()[slot], slot);
}

} // namespace

TEST(EnvelopesPaint, TheSegmentEnvelopeInEveryUsageProfileWithHoveredToolsMatchesItsReferenceImages) {
    for (const int32_t scale : {1, 2}) {
        // One control of 256 x 64 with its margins, in device pixels: 276 x 84 at scale 1 and 552
        // x 168 at scale 2.
        const int32_t cellWidth = scale * (256 + 20);
        const int32_t cellHeight = scale * (64 + 20);
        PngImage sheet = makeImageSheet(1, 5, cellWidth, cellHeight);
        for (int32_t profile = 0; profile < 5; ++profile) {
            // A new rig for each profile keeps the hover and the selection of one cell out of the
            // next.
            SegmentEnvelopeRig rig(profile, false, goldenSegmentRecord());
            colourSegmentEnvelope(*rig.se);
            // The pointer on the curve tool of step 8, so that it shows hovered.
            const AM_Rect tool = rig.se->toolBox(rig.se->segmentRect(8), 1);
            // Two units in from the corner puts the pointer inside the tool's box and not on its
            // edge. The box is measured before painting moves the control, so the point fits the
            // position it has now.
            rig.se->hoverEnter({0, 0}, {tool.x + 2, tool.y + 2});
            if (profile == 0) rig.se->setSelectedSegment(20);
            pasteIntoSheet(sheet, paintEnvelopeControl(*rig.se, scale), profile);
        }
        expectMatchesGoldenImage(
            scale == 1 ? "SegmentEnvelopeProfiles.png" : "SegmentEnvelopeProfilesScale2.png", sheet);
    }
}

TEST(EnvelopesPaint, AnEnvelopeAndItsMagnifierInHexagonsMatchTheirReferenceImages) {
    const std::string hexagons = "PROPERTY control='SE' name='hexagonClip' id='0' value='6'\n"
                                 "PROPERTY control='Mag' name='hexagonClip' id='0' value='12'\n";
    for (const int32_t scale : {1, 2}) {
        // The property text gives the two controls different clip values, 6 and 12, so a mix-up
        // between them changes the picture.
        SegmentEnvelopeRig rig(2, true, goldenSegmentRecord(), hexagons);
        colourSegmentEnvelope(*rig.se);
        colourSegmentEnvelope(*rig.mag);
        // Ties the magnifier to step 8, a triangle with a negative curve and a ratchet of 1.75.
        // This has to precede the painting, as does the hover, which is given before the magnifier
        // is moved to the margin.
        rig.se->setMagnifyStep(rig.mag, 8);
        rig.mag->hoverEnter({0, 0}, {150, 110});
        PngImage sheet = makeImageSheet(1, 2, scale * (256 + 20), scale * (64 + 20));
        pasteIntoSheet(sheet, paintEnvelopeControl(*rig.se, scale), 0);
        pasteIntoSheet(sheet, paintEnvelopeControl(*rig.mag, scale), 1);
        expectMatchesGoldenImage(scale == 1 ? "SegmentMagnifier.png" : "SegmentMagnifierScale2.png", sheet);
    }
}
