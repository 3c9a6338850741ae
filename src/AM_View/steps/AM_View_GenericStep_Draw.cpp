// The step editor's painting: the frame and zero line, then the steps in their style or the wave view.
#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/steps/AM_View_GenericStep.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Painting runs from back to front: frame and zero line first, then either the wave or the steps
// in the current style, with the dots last. These numbers are the slots handed to getColour, and a
// slot without a colour switches its part off instead of failing, so each painter tests its slot
// first. Step positions come from stepToPixel, which gives a step's left edge. Drawing changes
// state in one place: the wave view moves its trail on by one entry per draw.
enum GenericStepColour : int32_t {
    kStepBackground,
    kStepBorder,
    kStepDot,
    kStepLine,
    kStepText,
    kStepSelectDot,
    kStepMeter,
    kStepFill
};
// Applied once per entry of age, so the oldest of the eight positions keeps 0.7 to the power 7,
// about 8 percent, of the dot colour's alpha.
constexpr float kTrailFade = 0.7f;

} // namespace

// On false the context keeps whatever paint it had before, so the caller has to skip its shape or
// choose another slot.
bool AM_View_GenericStep::paintWith(AM_Context* context, int32_t slot) const {
    AM_Colour* colour = getColour(slot);
    if (colour == nullptr) return false;
    context->setPaintColour(colour);
    return true;
}

float AM_View_GenericStep::zeroHeight() const {
    const AM_Rect area = getArea();
    // The height is rounded down before halving, so an odd height puts the line on a half pixel:
    // height 91 at y 5 gives 50.5.
    return std::floor(area.height) / 2 + area.y;
}

// A selected mark shows in "Meter" (in "SelectDot" without one); without a selection the playing step does.
void AM_View_GenericStep::paintMark(AM_Context* context, int32_t index, int32_t baseSlot) const {
    int32_t slot = baseSlot;
    const bool marked = row.selectionActive && row.selected[static_cast<std::size_t>(index)] != 0;
    if (marked) slot = getColour(kStepMeter) != nullptr ? kStepMeter : kStepSelectDot;
    if (!row.selectionActive && index == playingStep && getColour(kStepMeter) != nullptr) slot = kStepMeter;
    // Reached with an absent slot when a selected step finds neither a "Meter" nor a "SelectDot"
    // colour; the mark then looks like an unselected one.
    if (!paintWith(context, slot)) paintWith(context, baseSlot);
}

void AM_View_GenericStep::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (paintWith(context, kStepBackground)) context->fillRect(&b);
    if (paintWith(context, kStepBorder)) {
        // Moved in by half a pixel so that the stroke is centred on the outermost pixels: bounds
        // from 10 to 110 give a frame from 10.5 to 109.5.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 0.8f);
    }
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (paintWith(context, kStepDot)) {
        const float y = b.y + 2.5f + (b.height - 5) / 2;
        const AM_Point from{b.x + 2.5f, y};
        const AM_Point to{b.x + 2.5f + b.width - 5, y};
        context->drawLine(&from, &to, 0.5f);
    }
    // The wave also stands in when the block is not connected, whatever "WaveMode" says, so the
    // step styles run only with connected steps.
    if (!showSteps || !stepsConnected()) {
        drawWave(context);
        return;
    }
    switch (stepMode) {
    case 0:
        drawStepStyle(context);
        return;
    case 1:
        drawLineStyle(context);
        return;
    case 2:
        drawBarStyle(context);
        return;
    default:
        AM_STD::debugPrint("unknown step mode in generic Step view");
    }
}

void AM_View_GenericStep::drawDot(AM_Context* context, int32_t index) {
    const AM_Point p = stepToPixel(index);
    const float half = dotSize / 2;
    const AM_Rect square{p.x - half, p.y - half, dotSize, dotSize};
    const AM_Rect& b = getBounds();
    // Skips only dots lying wholly outside the bounds; one that overlaps the edge is still drawn.
    if (square.x > b.x + b.width || square.x + square.width < b.x || square.y > b.y + b.height ||
        square.y + square.height < b.y)
        return;
    paintMark(context, index, kStepDot);
    if (dotShape == 1)
        context->fillCircle(&p, half);
    else
        context->fillRect(&square);
}

void AM_View_GenericStep::drawStepStyle(AM_Context* context) {
    const int32_t n = row.count;
    const float sw = getStepWidth();
    const float z = zeroHeight() + 0.5f;
    if (paintWith(context, kStepFill)) {
        // Two points per step, for the left and right end of its tread, plus one at each end on
        // the zero line: 4 steps use 10 points, 128 use 258. The row needs at least one step,
        // since the closing point is taken from step n - 1.
        std::array<AM_Point, 2 * AM_StepRow::kMaxSteps + 2> polygon{};
        polygon[0] = {getArea().x, z};
        for (int32_t i = 0; i < n; ++i) {
            const AM_Point p = stepToPixel(i);
            polygon[static_cast<std::size_t>(2 * i + 1)] = {p.x + 0.5f, p.y + 0.5f};
            polygon[static_cast<std::size_t>(2 * i + 2)] = {p.x + 0.5f + sw, p.y + 0.5f};
        }
        polygon[static_cast<std::size_t>(2 * n + 1)] = {stepToPixel(n - 1).x + 0.5f + sw, z};
        context->fillPolygon(polygon.data(), 2 * n + 2, nullptr);
    }
    if (paintWith(context, kStepLine)) {
        // Starting at the zero line makes the first riser climb from there; afterwards each riser
        // starts at the height of the step before.
        float previous = z;
        for (int32_t i = 0; i < n; ++i) {
            const AM_Point p = stepToPixel(i);
            const AM_Point top{p.x + 0.5f, p.y + 0.5f};
            const AM_Point from{p.x + 0.5f, previous};
            const AM_Point right{p.x + 0.5f + sw, p.y + 0.5f};
            context->drawLine(&from, &top, lineWidth);
            context->drawLine(&top, &right, lineWidth);
            previous = p.y + 0.5f;
        }
        const float endX = stepToPixel(n - 1).x + 0.5f + sw;
        const AM_Point from{endX, previous};
        const AM_Point to{endX, z};
        context->drawLine(&from, &to, lineWidth);
    }
    if (getColour(kStepDot) != nullptr)
        for (int32_t i = 0; i < n; ++i)
            drawDot(context, i);
}

void AM_View_GenericStep::drawLineStyle(AM_Context* context) {
    const int32_t n = row.count;
    const float sw = getStepWidth();
    const float z = zeroHeight() + 0.5f;
    const AM_Point first = stepToPixel(0);
    const float endX = stepToPixel(n - 1).x + sw;
    if (paintWith(context, kStepFill)) {
        // One point per step, two on the zero line and one for the wrap to the first value, hence
        // count + 3.
        std::array<AM_Point, AM_StepRow::kMaxSteps + 3> polygon{};
        polygon[0] = {getArea().x, z};
        for (int32_t i = 0; i < n; ++i) {
            const AM_Point p = stepToPixel(i);
            polygon[static_cast<std::size_t>(i + 1)] = {p.x, p.y + 0.5f};
        }
        polygon[static_cast<std::size_t>(n + 1)] = {endX, first.y + 0.5f};
        polygon[static_cast<std::size_t>(n + 2)] = {endX, z};
        context->fillPolygon(polygon.data(), n + 3, nullptr);
    }
    if (paintWith(context, kStepLine)) {
        AM_Point previous{first.x + 0.5f, first.y + 0.5f};
        for (int32_t i = 1; i < n; ++i) {
            const AM_Point p = stepToPixel(i);
            const AM_Point next{p.x + 0.5f, p.y + 0.5f};
            context->drawLine(&previous, &next, lineWidth);
            previous = next;
        }
        // The line wraps to the first step's value one step further on.
        const AM_Point wrap{endX + 0.5f, first.y + 0.5f};
        context->drawLine(&previous, &wrap, lineWidth);
    }
    if (getColour(kStepDot) != nullptr)
        for (int32_t i = 0; i < n; ++i)
            drawDot(context, i);
}

void AM_View_GenericStep::drawBarStyle(AM_Context* context) {
    const int32_t n = row.count;
    const float sw = getStepWidth();
    const float z = zeroHeight();
    if (getColour(kStepLine) != nullptr) {
        // Bars at least 3 pixels apart leave a gap of one pixel, so a step width of 6 gives a bar
        // of 5; narrower steps get one-pixel bars without a reserved gap.
        const float width = sw >= 3 ? std::floor(sw - 1) : 1;
        for (int32_t i = 0; i < n; ++i) {
            const AM_Point p = stepToPixel(i);
            // A vertical line is stroked around its centre, so half the width is added: a step at
            // x 20 with a bar of 5 has its centre at 22.5 and covers 20 to 25.
            const float x = sw >= 3 ? std::floor(p.x + 0.5f) + width / 2 : p.x + 0.5f;
            // Both ends are pushed outwards by half a pixel, upwards or downwards with the value.
            // A step exactly at zero therefore still shows as a bar one pixel high instead of a
            // line without length.
            const float sign = p.y <= z ? 1.0f : -1.0f;
            const AM_Point top{x, p.y - sign * 0.5f};
            const AM_Point bottom{x, z + sign * 0.5f};
            paintMark(context, i,
                      i == hoveredStep && getColour(kStepMeter) != nullptr ? kStepMeter : kStepLine);
            context->drawLine(&top, &bottom, width);
        }
    }
    if (getColour(kStepDot) == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        const AM_Point p = stepToPixel(i);
        // A 3 by 3 square around the pixel at the step's left edge, not around the middle of the
        // bar.
        const AM_Rect tip{std::trunc(p.x) - 1, std::trunc(p.y) - 1, 3, 3};
        paintWith(context, i == playingStep && getColour(kStepMeter) != nullptr ? kStepMeter : kStepDot);
        context->fillRect(&tip);
    }
}

void AM_View_GenericStep::drawWave(AM_Context* context) {
    AM_Colour* dot = getColour(kStepDot);
    if (dot == nullptr) return;
    const AM_Rect& b = getBounds();
    // The ranges overlap with the target one entry later, so copying must run from the back; from
    // the front, entries would be overwritten before they were read. Entry 0 is then free for the
    // new position.
    std::copy_backward(trailX.begin(), trailX.end() - 1, trailX.end());
    std::copy_backward(trailY.begin(), trailY.end() - 1, trailY.end());
    float lo = -1;
    float hi = 1;
    const AM_ViewControl_Port* wave = const_cast<AM_View_GenericStep*>(this)->getPortRecord(kWaveValPort);
    // The parameter's range is taken only when it is not empty, which keeps hi - lo above zero for
    // the divisions below.
    if (wave != nullptr && wave->parameter != nullptr &&
        wave->parameter->maxValue > wave->parameter->minValue) {
        lo = wave->parameter->minValue;
        hi = wave->parameter->maxValue;
    }
    // Zero sits at the share hi / (hi - lo) from the top: a range of -1 to 3 puts it three
    // quarters of the way down, the default -1 to 1 in the middle.
    const float z = b.y + 2.5f + hi / (hi - lo) * (b.height - 5);
    trailX[0] = b.x + 2.5f + waveX * (b.width - 5);
    trailY[0] = z - waveY / (hi - lo) * (b.height - 5);
    uint8_t bgra[4] = {};
    dot->getPremultipliedBGRA(bgra);
    const float alpha = bgra[3] / 255.0f;
    // The bytes are already multiplied by alpha, so each is divided by it before a new fade is
    // applied: 64 at alpha 128 gives 0.5. A fully transparent colour yields 0 instead of a
    // division by zero.
    const auto unpremultiplied = [&](int32_t channel) {
        return alpha > 0 ? bgra[channel] / 255.0f / alpha : 0.0f;
    };
    float fade = alpha;
    for (std::size_t k = 1; k < trailX.size(); ++k) {
        fade *= kTrailFade;
        // Zero marks an entry not filled yet, as the trail starts out zeroed. The fade is
        // multiplied before this test, so it depends on age alone.
        if (trailX[k] == 0) continue;
        context->setPaintColour(unpremultiplied(2), unpremultiplied(1), unpremultiplied(0), fade);
        const AM_Point from{trailX[k], z};
        const AM_Point to{trailX[k], trailY[k]};
        context->drawLine(&from, &to, 2);
    }
    context->setPaintColour(dot);
    const AM_Point from{trailX[0], z};
    const AM_Point to{trailX[0], trailY[0]};
    context->drawLine(&from, &to, 2);
}
