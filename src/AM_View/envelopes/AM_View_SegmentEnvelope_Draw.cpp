// Painting the segment envelope: the background (in its hexagon when clipped), each segment's shape, and the
// hovered segment's level handles and tool boxes.
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/envelopes/AM_View_SegmentEnvelope.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// These are slot numbers passed to getColour. The value 6 has no entry here, so the two tool
// colours must stay at 7 and 8.
enum SegmentEnvelopeColour : int32_t {
    kSeBackground = 0,
    kSeBorder = 1,
    kSeSeglineLeft = 2,
    kSeSeglineRight = 3,
    kSeLine = 4,
    kSeLineSelected = 5,
    kSeTool = 7,
    kSeToolSelected = 8,
};
constexpr uint32_t kSeEditOutline = 0xcc00ccaau;

// A null colour means the element is not painted. On true, the colour stays set on the context, so
// the caller's fill or stroke must follow directly.
bool segmentEnvelopePaint(AM_Context* context, const AM_Colour* colour) {
    if (colour == nullptr) return false;
    context->setPaintColour(colour);
    return true;
}

} // namespace

// A step outside 0 to 31 falls back to step 0's path. The path is empty when the last paint
// skipped the step.
const std::vector<BezierSegment>& AM_View_SegmentEnvelope::paintedPath(int32_t step) const {
    return paths[static_cast<std::size_t>(step >= 0 && step < kSteps ? step : 0)];
}

void AM_View_SegmentEnvelope::draw(AM_Context* context) {
    const AM_Rect b = getBounds();
    // Paired with popClip at the end, so no return may be added in between.
    context->pushClip();
    context->intersectClipRect(&b);
    // Rebuilt before the segments are drawn, because mapShape clips against it. Empty means no
    // hexagon clipping.
    outline.clear();
    if (hexagonClip > 0) hexaRectPolygon(outline, b, hexagonClip);
    if (segmentEnvelopePaint(context, getColour(kSeBackground))) {
        if (!outline.empty())
            context->fillPolygon(outline.data(), static_cast<int32_t>(outline.size()), nullptr);
        else
            context->fillRect(&b);
    }
    if (segmentEnvelopePaint(context, getColour(kSeBorder))) {
        // The half-pixel inset centres the 1 wide line inside the bounds: x 10 and width 100 give
        // a frame from 10.5 to 109.5, which covers 10 to 110.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 1);
    }
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    // Must run before the group is computed below, which reads magnifyStep.
    if (magnifiedFrom != nullptr && magnifyStep < 0) {
        AM_STD::debugPrint("magnifier opened and drawing without selection");
        setMagnifyStep(this, 0);
    }
    const SegmentEnvelopeRecord& r = *recordInUse;
    // A magnifier shows its group and the neighbouring groups in its margins.
    const int32_t group = magnifyStep >= 0 ? magnifyStep / kGroup : -1;
    for (int32_t i = 0; i < kSteps; ++i) {
        // Cleared before the skips, so that a step not drawn this time keeps no stale path.
        paths[static_cast<std::size_t>(i)].clear();
        // Step 0 is drawn even when inactive, as no earlier step could cover it.
        if (r.active[i] == 0 && i != 0) continue;
        // With magnifyStep 9 the group is 2, so steps 4 to 15 pass.
        if (group >= 0 && (i / kGroup < group - 1 || i / kGroup > group + 1)) continue;
        drawSegment(context, i);
    }
    if (isEditMode() && !outline.empty()) {
        std::vector<AM_Point> ring(outline.begin(), outline.end());
        // Repeats the first corner to close the ring.
        ring.push_back(outline.front());
        context->setPaintColourRGBA(kSeEditOutline);
        context->strokePolyline(ring.data(), static_cast<int32_t>(ring.size()), 2, true);
    }
    context->popClip();
}

void AM_View_SegmentEnvelope::mapShape(int32_t step, const AM_Rect& s) {
    BezierSegment pieces[AM_SegmentShape::kMaxPieces];
    const int32_t count = AM_SegmentShape::buildSegmentShape(pieces, *recordInUse, step);
    std::vector<BezierSegment>& path = paths[static_cast<std::size_t>(step)];
    path.assign(pieces, pieces + count);
    // Flips y, since level 1 is at the top, and keeps a pixel free at both ends: with s.y 0 and
    // height 100, level 0 lands on 99 and level 1 on 1.
    for (BezierSegment& piece : path)
        for (vec2& p : piece.p)
            p = {s.x + p.x * s.width, (s.y + s.height - 1) - p.y * (s.height - 2)};
    // Bridging comes before clipping, so that gaps cut by the hexagon are not joined up again.
    bridgeBezierGaps(path);
    if (!outline.empty()) clipBezierPath(path, outline.data(), static_cast<int32_t>(outline.size()));
}

void AM_View_SegmentEnvelope::drawSegment(AM_Context* context, int32_t step) {
    const AM_Rect s = segmentRect(step);
    if (!s.touches(getBounds()) || s.width <= 0) return;
    if (segmentEnvelopePaint(context, getColour(kSeSeglineLeft))) {
        const AM_Rect line{s.x, s.y, 1, s.height};
        context->fillRect(&line);
    }
    if (segmentEnvelopePaint(context, getColour(kSeSeglineRight))) {
        const AM_Rect line{s.x + s.width - 1, s.y, 1, s.height};
        context->fillRect(&line);
    }
    // A hovered segment counts as selected only while the mouse is on none of its handles.
    const bool selected = step == selectedSegment ||
                          (step == hoveredStep && profile.hoverHighlight && hoveredHandle == kNoHandle);
    // Runs even if the line colour is null, so paintedPath still has the shape.
    mapShape(step, s);
    const AM_Colour* line = selected ? getColour(kSeLineSelected) : getColour(kSeLine);
    if (segmentEnvelopePaint(context, line))
        context->strokeBezierPath(paths[static_cast<std::size_t>(step)], 2, false);
    if (step == hoveredStep) drawTools(context, step);
}

void AM_View_SegmentEnvelope::drawTools(AM_Context* context, int32_t step) {
    // In a magnifier only the magnified group has tools.
    if (magnifyStep >= 0 && step / kGroup != magnifyStep / kGroup) return;
    const AM_Rect s = segmentRect(step);
    const SegmentEnvelopeRecord& r = *recordInUse;
    const auto colourOf = [this](int32_t handle) {
        const AM_Colour* hovered = getColour(kSeToolSelected);
        return handle == hoveredHandle && hovered != nullptr ? hovered : getColour(kSeTool);
    };
    if (profile.levelHandles) {
        const float hh = handleHeight;
        const float hw = handleWidth;
        // The start handle at the left edge; the end handle is its mirror at the right edge.
        const auto handle = [&](float level, float edge, float direction, int32_t which) {
            // The tip ys spans the full height, while the box top e spans the height less hh, so
            // the box stays inside for levels 0 to 1. With height 100 and hh 10, level 0.5 puts
            // the tip at 50 and the box at 45 to 55; level 0 gives 100 and 90 to 100.
            const float ys = s.height * (1 - level) + s.y;
            const float e = (s.height - hh) * (1 - level) + s.y;
            const AM_Point shape[] = {{edge, ys},
                                      {edge + direction * hh, e + hh},
                                      {edge + direction * hw, e + hh},
                                      {edge + direction * hw, e},
                                      {edge + direction * hh, e}};
            if (segmentEnvelopePaint(context, colourOf(which))) context->fillPolygon(shape, 5, nullptr);
        };
        handle(r.startLevel[step], s.x, 1, kStartHandle);
        handle(r.endLevel[step], s.x + s.width, -1, kEndHandle);
    }
    if (!profile.tools) return;
    for (int32_t which = 0; which < 3; ++which) {
        const AM_Rect box = toolBox(s, which);
        // Relies on the shape, curve and ratchet handles being consecutive (4, 5, 6) and in
        // toolBox's order.
        if (segmentEnvelopePaint(context, colourOf(kShapeTool + which))) context->fillRect(&box);
    }
}
