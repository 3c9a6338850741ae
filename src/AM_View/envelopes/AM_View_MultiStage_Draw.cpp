// Painting the multi-stage editor: icons, loop bar and background, phase pointer, fill, time grid, the
// other envelopes, the current one and its dots.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/envelopes/AM_View_MultiStage.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

// These values index kMultiStageColourNames in AM_View_MultiStage.cpp and have to follow its
// order.
enum MultiStageColour : int32_t {
    kMsBackground = 0,
    kMsBorder = 1,
    kMsDot = 2,
    kMsLine = 3,
    kMsText = 4,
    kMsSelectDot = 5,
    kMsGrid = 6,
    kMsSelectLoop = 7,
    kMsLoopRegion = 8,
    kMsShadeEnv = 9,
    kMsLoopPoint = 10,
    kMsPhaseLine = 11,
    kMsOffLine = 12,
    kMsFill = 13,
};
constexpr int32_t kMsBackgroundGraphic = 0;
// Tool t has its icon in slot 1 + t, so tools 0 to 2 use slots 1 to 3.
constexpr int32_t kMsFirstToolGraphic = 1;
// envelopeArea starts the same 12 pixels below the top of the bounds with a literal of its own;
// the two have to stay equal.
constexpr float kMsLoopBar = 12;
constexpr int32_t kMsMostGridLines = 24;
constexpr int32_t kMsFallbackSegments = 4;
// The slot counts bound what the static layer's key looks at. A colour or graphic that drawStatic
// uses from a slot beyond them could change without the layer being repainted.
constexpr int32_t kMsColourSlots = 14;
constexpr int32_t kMsGraphicSlots = 4;

// Sets the paint colour of `colour` and answers whether there is one.
bool multiStagePaint(AM_Context* context, const AM_Colour* colour) {
    // On false the previous paint colour is still set, so a caller that ignores the answer draws
    // in that colour.
    if (colour == nullptr) return false;
    context->setPaintColour(colour);
    return true;
}

void multiStageLine(AM_Context* context, float x0, float y0, float x1, float y1, float width) {
    const AM_Point a{x0, y0};
    const AM_Point b{x1, y1};
    context->drawLine(&a, &b, width);
}

} // namespace

BezierSegment AM_View_MultiStage::screenCurve(const MsegEnvelope& envelope, int32_t k) const {
    // Segment k runs from point k to point k + 1, and its shape values are stored in the point it
    // starts from. `k` must therefore be smaller than the index of the last point.
    const MsegPoint& s = envelope.points[k];
    const MsegPoint& e = envelope.points[k + 1];
    return AM_Mseg::segmentCurve({timeToX(s.time), levelToY(s.level)}, {timeToX(e.time), levelToY(e.level)},
                                 s.sCurve, s.bend);
}

AM_View_MultiStage::~AM_View_MultiStage() = default;

void AM_View_MultiStage::draw(AM_Context* context) {
    // An area of no size has no envelope to show.
    if (!hasArea()) return;
    const AM_Rect b = getBounds();
    context->pushClip();
    context->intersectClipRect(&b);
    // The static part goes first because its background would cover the rest. Phase line, fill,
    // curve and dots follow, so the dots end up on top.
    if (!drawStaticLayer(context)) drawStatic(context);
    drawPhase(context);
    drawFill(context);
    const AM_Colour* line = getColour(kMsLine);
    // An envelope the engine does not use is drawn in the off colour if the skin has one,
    // otherwise in the normal line colour.
    if (!isEnvelopeActive(currentEnvelope) && getColour(kMsOffLine) != nullptr) line = getColour(kMsOffLine);
    multiStagePaint(context, line);
    strokeEnvelope(context, currentEnvelope, kMsFallbackSegments, hoverSegment);
    drawDots(context);
    context->popClip();
}

// Whatever this method and its helpers read has to be part of StaticLayerKey or LoopBarKey; an
// input left out of both would leave an outdated picture in the layer when it changes.
void AM_View_MultiStage::drawStatic(AM_Context* context) {
    const AM_Rect b = getBounds();
    if (AM_Graphic* background = getGraphic(kMsBackgroundGraphic)) background->drawPlain(*context, b, 1.0f);
    // The faded icons are drawn before the background colour, which is painted over them; the
    // selected icon follows after the frame and lies on top.
    drawIcons(context, false);
    drawBackground(context);
    if (multiStagePaint(context, getColour(kMsBorder))) {
        // The half-pixel inset puts the centre of the frame's line in the outermost pixels instead
        // of on the edge, where the clip would cut half of it away.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 0.8f);
    }
    drawIcons(context, true);
    drawGrid(context);
    for (int32_t e = 0; e < kEnvelopes; ++e)
        if (e != currentEnvelope && isEnvelopeActive(e) && portConnected(envelopePort(e))) {
            // The negative fallback makes strokeEnvelope skip a record with too many segments, and
            // the highlight of -1 matches no segment.
            const AM_Colour* shade = getColour(kMsShadeEnv);
            if (shade != nullptr) context->setPaintColour(shade);
            strokeEnvelope(context, e, -1, -1);
        }
}

// ---- The static layer

namespace {

// Comparing bit patterns makes a NaN equal to itself, so it does not force a repaint each time.
// The 64-bit result lets the caller shift one value into the upper half.
uint64_t floatBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

} // namespace

// A skin edits its colours in place: the layer compares their components, not the pointers.
void AM_View_MultiStage::readStaticLayerKey(const AM_Context& target, StaticLayerKey& key) const {
    const AM_Rect& b = getBounds();
    key.bounds = {b.x, b.y, b.width, b.height};
    key.scale = target.getScale();
    key.font = target.getFont();
    key.textAntialiasing = target.getTextAntialiasing();
    key.skin.clear();
    for (int32_t slot = 0; slot < kMsColourSlots; ++slot) {
        AM_Colour* colour = getColour(slot);
        const int32_t elements = colour != nullptr ? colour->getNumElements() : 0;
        // The element count goes in front of the elements, so lists of different length cannot be
        // mistaken for each other. A colour with two elements adds 1 + 2 * 3 = 7 entries.
        key.skin.push_back(static_cast<uint64_t>(elements));
        for (int32_t i = 0; i < elements; ++i) {
            const AM_Colour* element = colour->getElement(i);
            if (element == nullptr) continue;
            key.skin.push_back(floatBits(element->getRed()) << 32 | floatBits(element->getGreen()));
            key.skin.push_back(floatBits(element->getBlue()) << 32 | floatBits(element->getAlpha()));
            key.skin.push_back(floatBits(element->getLocation()));
        }
    }
    // Graphics are compared by address only: exchanging one repaints the layer, changing its
    // content in place does not.
    for (int32_t slot = 0; slot < kMsGraphicSlots; ++slot)
        key.skin.push_back(reinterpret_cast<uintptr_t>(getGraphic(slot)));
    key.tool = tool;
    key.currentEnvelope = currentEnvelope;
    key.view = {timeOffset, timeSpan, alphaIconOff, lineWidth};
    // There is one block per envelope, at a fixed place. The condition below must match the one in
    // drawStatic, or a change to a drawn envelope would go unnoticed.
    key.others.assign(sizeof(MsegEnvelope) * kEnvelopes, 0);
    for (int32_t e = 0; e < kEnvelopes; ++e)
        if (e != currentEnvelope && isEnvelopeActive(e) && portConnected(envelopePort(e)))
            std::memcpy(key.others.data() + sizeof(MsegEnvelope) * static_cast<size_t>(e), &getEnvelope(e),
                        sizeof(MsegEnvelope));
}

AM_View_MultiStage::LoopBarKey AM_View_MultiStage::loopBarKey() const {
    const MsegEnvelope& envelope = current();
    // The marker positions are compared in pixels. Dragging an ordinary point of the current
    // envelope leaves this key alone, while moving a point that carries a loop marker sideways
    // changes it and repaints the layer.
    return LoopBarKey{timeToX(envelope.points[envelope.loopStart].time),
                      timeToX(envelope.points[envelope.loopEnd].time), envelope.loopStart == envelope.loopEnd,
                      dragMode == kDragLoopStart || dragMode == kDragLoopEnd};
}

// The layer is what a paint into an AGG context at the target's scale gives, composed over a clear buffer;
// another kind of target, or another blend mode, is painted directly.
bool AM_View_MultiStage::drawStaticLayer(AM_Context* target) {
    if (dynamic_cast<AM_AGG_Context*>(target) == nullptr ||
        target->getBlendMode() != static_cast<int32_t>(BlendMode::normal))
        return false;
    // The 1 by 1 size is a placeholder; reachTo fits the layer to the bounds and the target's
    // scale.
    if (staticLayer == nullptr) staticLayer = std::make_unique<AM_AGG_Context>(1, 1);
    const AM_AGG_Context::Reach reach = staticLayer->reachTo(getBounds(), target->getScale());
    if (reach == AM_AGG_Context::Reach::Unreachable) return false;
    readStaticLayerKey(*target, nextKey);
    const LoopBarKey loopBar = loopBarKey();
    // Font and antialiasing are taken from the target before drawStatic runs, so that the grid
    // labels in the layer match a direct paint.
    staticLayer->setFont(target->getFont());
    staticLayer->setTextAntialiasing(target->getTextAntialiasing());
    if (reach == AM_AGG_Context::Reach::Resized || !layerValid || !(nextKey == layerKey) ||
        !(loopBar == layerLoopBar)) {
        // A layer that kept its size still holds the old picture, and translucent parts would
        // build up on it. After a resize the clearing is skipped, which relies on the new buffer
        // starting out empty.
        if (reach != AM_AGG_Context::Reach::Resized) staticLayer->clear();
        staticLayer->pushClip();
        staticLayer->intersectClipRect(&getBounds());
        drawStatic(staticLayer.get());
        staticLayer->popClip();
        // Swapping instead of copying keeps the storage of both keys, and the next paint refills
        // the older one.
        std::swap(layerKey, nextKey);
        layerLoopBar = loopBar;
        layerValid = true;
        ++layerBuilds;
    }
    const AM_Rect whole{0, 0, static_cast<float>(staticLayer->getWidth()),
                        static_cast<float>(staticLayer->getHeight())};
    staticLayer->blendContext(target, &whole, static_cast<int32_t>(BlendMode::normal));
    return true;
}

// The two tools not selected faded (`selected` false), or the selected one at full opacity.
void AM_View_MultiStage::drawIcons(AM_Context* context, bool selected) {
    const AM_Rect& b = getBounds();
    for (int32_t t = 0; t < 3; ++t) {
        // drawStatic calls this twice, with false and then true, so each tool is drawn in exactly
        // one of the passes.
        if ((t == tool) != selected) continue;
        AM_Graphic* icon = getGraphic(kMsFirstToolGraphic + t);
        if (icon == nullptr) continue;
        const float w = icon->getWidth();
        const float h = icon->getHeight();
        // Icons stand side by side from 10 pixels inside the left edge: with icons 20 wide, tool 2
        // starts at b.x + 50. The offset uses the icon's own width, so even spacing needs icons of
        // equal width.
        const AM_Rect r{b.x + 10 + static_cast<float>(t) * w, b.y + b.height - h - 3, w, h};
        // The rectangle outlives the paint. When the layer is reused this line does not run, and
        // the stored value still fits because bounds and graphics are part of the key.
        iconRects[static_cast<std::size_t>(t)] = r;
        icon->draw(*context, r, 1.0f, 0, selected ? 1.0f : alphaIconOff / 100, nullptr, nullptr);
    }
}

void AM_View_MultiStage::drawBackground(AM_Context* context) {
    const AM_Colour* background = getColour(kMsBackground);
    // Without a background colour the loop bar and the two separator lines are left out as well.
    if (background == nullptr) return;
    const AM_Rect& b = getBounds();
    const AM_Colour* region = getColour(kMsLoopRegion);
    // Without a loop region colour the whole area is filled plainly and no loop marker is shown.
    if (region == nullptr) {
        context->setPaintColour(background);
        context->fillRect(&b);
        return;
    }
    const MsegEnvelope& envelope = current();
    const float xs = timeToX(envelope.points[envelope.loopStart].time);
    const float xe = timeToX(envelope.points[envelope.loopEnd].time);
    const bool markerDragged = dragMode == kDragLoopStart || dragMode == kDragLoopEnd;
    const AM_Colour* loop =
        markerDragged && getColour(kMsSelectLoop) != nullptr ? getColour(kMsSelectLoop) : region;
    const AM_Rect bar{b.x, b.y, b.width, kMsLoopBar};
    if (envelope.loopStart == envelope.loopEnd) {
        context->setPaintColour(background);
        context->fillRect(&bar);
        // The triangle reaches 8 pixels to either side of its tip, so it is still drawn while a
        // part of it can be visible.
        if (xs > b.x - 8 && xs < b.x + b.width + 8) {
            const AM_Point triangle[] = {{xs - 8, b.y + 2}, {xs, b.y + 11}, {xs + 8, b.y + 2}};
            context->setPaintColour(loop);
            context->fillPolygon(triangle, 3, nullptr);
        }
    } else {
        // The loop is cut to the bounds. With bounds from 0 to 300 and a loop from -20 to 120, the
        // left part has no width, the loop covers 0 to 120 and the right part 180 pixels.
        const float from = std::max(b.x, xs);
        const float to = std::min(b.x + b.width, xe);
        context->setPaintColour(background);
        const AM_Rect left{b.x, b.y, std::max(0.0f, from - b.x), kMsLoopBar};
        context->fillRect(&left);
        const AM_Rect right{to, b.y, std::max(0.0f, b.x + b.width - to), kMsLoopBar};
        context->fillRect(&right);
        context->setPaintColour(loop);
        // The minimum of 2 pixels keeps a loop visible whose two points share the same time.
        const AM_Rect middle{from, b.y, std::max(2.0f, to - from), kMsLoopBar};
        context->fillRect(&middle);
    }
    const bool grid = multiStagePaint(context, getColour(kMsGrid));
    if (grid) multiStageLine(context, b.x + 1.5f, b.y + 11.5f, b.x + b.width - 0.5f, b.y + 11.5f, 0.5f);
    // The grid line may have changed the paint colour, so the background is set again before the
    // fill, and the grid colour again after it.
    context->setPaintColour(background);
    const AM_Rect below{b.x, b.y + kMsLoopBar, b.width, b.height - kMsLoopBar};
    context->fillRect(&below);
    if (grid && multiStagePaint(context, getColour(kMsGrid)))
        multiStageLine(context, b.x + 1.5f, b.y + b.height - 15.5f, b.x + b.width - 0.5f,
                       b.y + b.height - 15.5f, 0.5f);
}

void AM_View_MultiStage::drawPhase(AM_Context* context) {
    // `phase` starts at -1, which hides the line until the timer has taken a value.
    if (phaseMode == 0 || phase < 0 || !multiStagePaint(context, getColour(kMsPhaseLine))) return;
    const AM_Rect a = envelopeArea();
    // Truncating and adding a half centres the one-pixel line in a pixel column: 150.7 becomes
    // 150.5. The clamp keeps a far-off phase within plain pixel numbers.
    const float x = std::trunc(std::clamp(timeToX(phase), -1e6f, 1e6f)) + 0.5f;
    multiStageLine(context, x, a.y + 1.5f, x, a.y + a.height - 3, 1.0f);
}

void AM_View_MultiStage::drawFill(AM_Context* context) {
    const MsegEnvelope& envelope = current();
    const int32_t n = envelope.numSegments;
    // An envelope whose last point is no later than its first encloses no area.
    if (envelope.points[n].time <= envelope.points[0].time || !multiStagePaint(context, getColour(kMsFill)))
        return;
    const AM_Rect a = envelopeArea();
    const float bottom = a.y + a.height;
    std::vector<BezierSegment>& path = strokePath;
    path.clear();
    for (int32_t k = 0; k < n; ++k)
        path.push_back(screenCurve(envelope, k));
    // A straight edge is a Bezier segment whose control points coincide with its ends, so the
    // outline consists of one kind of segment.
    const auto straight = [&path](vec2 from, vec2 to) { path.push_back({{from, from, to, to}}); };
    const vec2 last{timeToX(envelope.points[n].time), levelToY(envelope.points[n].level)};
    const vec2 first{timeToX(envelope.points[0].time), levelToY(envelope.points[0].level)};
    const vec2 lastBottom{last.x, bottom};
    const vec2 firstBottom{first.x, bottom};
    // From the last point the outline drops to the bottom, runs back left and rises to the first
    // point. An end already at level 0 lies on the bottom line, and its vertical edge, which would
    // have no length, is left out.
    if (last.y != bottom) straight(last, lastBottom);
    straight(lastBottom, firstBottom);
    if (first.y != bottom) straight(firstBottom, first);
    context->fillBezierPath(path);
}

void AM_View_MultiStage::drawGrid(AM_Context* context) {
    const AM_Rect a = envelopeArea();
    const auto t0 = static_cast<int32_t>(timeOffset);
    const auto t1 = static_cast<int32_t>(timeOffset + timeSpan);
    int32_t k = 1;
    // The label step doubles until at most 24 steps remain. A range of 100 is halved to 50, 25 and
    // 12, which gives k = 8.
    for (int32_t range = t1 - t0; range > kMsMostGridLines; range /= 2)
        k *= 2;
    // Because k is a power of two, `t & mask` is zero exactly at its multiples; with k = 8 the
    // labels stand at times 0, 8 and 16.
    const int32_t mask = k - 1;
    context->setFontSize(9);
    for (int32_t t = t0; t <= t1; ++t) {
        const float x = timeToX(static_cast<float>(t)) + 0.5f;
        const bool labelled = (t & mask) == 0;
        // The grid colour is set for each line, since the label of the previous one may have left
        // the text colour. Labelled lines run on upwards through the loop bar.
        if (multiStagePaint(context, getColour(kMsGrid)))
            multiStageLine(context, x, a.y + a.height, x, labelled ? a.y - kMsLoopBar : a.y, 0.5f);
        // A label within 16 pixels of the right edge is dropped, its line is kept.
        if (!labelled || x > a.x + a.width - 16 || !multiStagePaint(context, getColour(kMsText))) continue;
        char label[16];
        // The labels count from 1: time 0 reads "1" and time 8 reads "9".
        std::snprintf(label, sizeof label, "%d", t + 1);
        const AM_Rect box{x + 3.5f, a.y - kMsLoopBar, 32, kMsLoopBar};
        context->drawText(label, &box, 0, true);
    }
}

// Strokes envelope `e` segment by segment in the paint colour; the segment `highlighted` in "SelectDot". A
// record beyond 32 segments is drawn with `fallback` segments, or skipped when that is negative.
void AM_View_MultiStage::strokeEnvelope(AM_Context* context, int32_t e, int32_t fallback,
                                        int32_t highlighted) {
    const MsegEnvelope& envelope = getEnvelope(e);
    int32_t n = envelope.numSegments;
    if (n > MsegEnvelope::kMaxSegments) {
        std::printf(fallback < 0 ? "env[ %d ].numSegments %d\n" : "oh - env[ %d ].numSegments %d\n", e, n);
        if (fallback < 0) return;
        n = fallback;
    }
    // The segments touch end to end: one stroke of the whole path costs one outline and one fill instead
    // of one per segment. The segment being shaped is stroked again over it.
    strokePath.clear();
    for (int32_t k = 0; k < n; ++k)
        strokePath.push_back(screenCurve(envelope, k));
    context->strokeBezierPath(strokePath, lineWidth, false);
    // The colour of the first stroke is the caller's choice. After a highlight the paint colour
    // stays at "SelectDot", so whatever is drawn next has to set its own.
    if (highlighted < 0 || highlighted >= n || !multiStagePaint(context, getColour(kMsSelectDot))) return;
    strokePath.assign(1, screenCurve(envelope, highlighted));
    context->strokeBezierPath(strokePath, lineWidth, false);
}

void AM_View_MultiStage::drawDots(AM_Context* context) {
    const MsegEnvelope& envelope = current();
    const AM_Rect a = envelopeArea();
    const float half = dotSize / 2;
    // The loop includes numSegments because n segments have n + 1 points.
    for (int32_t k = 0; k <= envelope.numSegments; ++k) {
        const AM_Point c{timeToX(envelope.points[k].time), levelToY(envelope.points[k].level)};
        const AM_Rect dot{c.x - half, c.y - half, dotSize, dotSize};
        // Only dots entirely outside the area are skipped; one that overlaps its edge is drawn
        // whole.
        if (dot.x > a.x + a.width || dot.x + dot.width < a.x || dot.y > a.y + a.height ||
            dot.y + dot.height < a.y)
            continue;
        // The later assignment wins: a hovered point shows as selected even when it also carries a
        // loop marker.
        int32_t slot = kMsDot;
        if (k == envelope.loopStart || k == envelope.loopEnd) slot = kMsLoopPoint;
        if (k == hoverPoint) slot = kMsSelectDot;
        if (!multiStagePaint(context, getColour(slot))) continue;
        if (dotShape == 0)
            context->fillRect(&dot);
        else
            context->fillCircle(&c, half);
    }
}
