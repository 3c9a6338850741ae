/*
 * Shows a four-band equaliser as curves and handles, all rebuilt from the band records at each
 * paint. Port values enter through setParameterValue and reach the bands in applyValue; drags,
 * double clicks and the wheel change a band first and then send the result out through sendEdit,
 * whose flag keeps the returning value from being applied twice. Hit tests read the handle
 * positions stored by draw, so no handle can be hit before the first paint. Curves are kept in
 * plot-local pixels, and x0, y0 and globalGainOffset shift them into the window.
 */
#include "AM_View/curves/AM_View_SplineEQ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_SplineEQ::Band;
using AM_SplineEQ::Curve;

namespace {

// The port descriptions hold a pointer to this array, so it must live as long as the controls do;
// static storage gives that.
constexpr int32_t kSplineEQPortTypes[] = {1};
// The order is the slot order that the group constants below count on: inserting a name shifts the
// slots after it, and the constants must move with them.
const AM_Name32 kSplineEQColourNames[] = {
    "Background",     "Zero Line",     "Mixed Curve",   "Handle1",        "Handle2",        "Handle3",
    "Handle4",        "Curve1",        "Curve2",        "Curve3",         "Curve4",         "Fill1",
    "Fill2",          "Fill3",         "Fill4",         "HoveredHandle1", "HoveredHandle2", "HoveredHandle3",
    "HoveredHandle4", "HoveredCurve1", "HoveredCurve2", "HoveredCurve3",  "HoveredCurve4",  "HoveredFill1",
    "HoveredFill2",   "HoveredFill3",  "HoveredFill4"};
static_assert(std::size(kSplineEQColourNames) == AM_View_SplineEQ::kNumColours);
const AM_Name32 kSplineEQGraphicNames[] = {"Background"};

// The first slot of each colour group; band i uses the slot plus i.
constexpr int32_t kZeroLineColour = 1;
// Example: the third band (position 2) is filled with slot 11 + 2 = 13, "Fill3", and while hovered
// with 23 + 2 = 25, "HoveredFill3".
constexpr int32_t kMixedCurveColour = 2;
constexpr int32_t kHandleColours = 3;
constexpr int32_t kCurveColours = 7;
constexpr int32_t kFillColours = 11;
constexpr int32_t kHoveredHandleColours = 15;
constexpr int32_t kHoveredCurveColours = 19;
constexpr int32_t kHoveredFillColours = 23;
// The edit menu's command that this control takes without action.
constexpr int32_t kIgnoredEditCommand = 5;
// Beyond these pitches the fast power of two leaves its range (|exponent| < 126); they are far past the
// display's frequencies anyway.
constexpr float kPitchLimit = 1000;

// The four bands the control starts with: type, frequency in Hz.
constexpr std::pair<int32_t, float> kSplineEQInitialBands[] = {{AM_SplineEQ::kLowShelf, 100},
                                                               {AM_SplineEQ::kBell, 500},
                                                               {AM_SplineEQ::kBell, 2000},
                                                               {AM_SplineEQ::kHighShelf, 10000}};

// Band numbers start at 1 here; 0 marks a port that belongs to no band and gets the bare word as
// its name.
void nameSplineEQPort(AM_ViewControl_PortDescription& port, int32_t index, const char* word, int32_t band) {
    port.index = index;
    if (band > 0)
        std::snprintf(port.name, sizeof port.name, "%s Band %d", word, band);
    else
        std::snprintf(port.name, sizeof port.name, "%s", word);
    port.numParamTypes = 1;
    port.paramTypes = kSplineEQPortTypes;
}

} // namespace

AM_View_SplineEQ::AM_View_SplineEQ(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("EQ_Spline_View");
    // The order of these words fixes the port numbers, and applyValue divides by kPortsPerKind to
    // get the kind back: kind 1, band 2 is port 10, named "Gain Band 3".
    const char* const words[] = {"Freq", "Gain", "Q"};
    for (int32_t kind = 0; kind < 3; ++kind)
        for (int32_t band = 0; band < kPortsPerKind; ++band) {
            const int32_t index = kind * kPortsPerKind + band;
            nameSplineEQPort(portDescriptions[static_cast<std::size_t>(index)], index, words[kind], band + 1);
        }
    const char* const single[] = {"Global Gain", "Snapshot Morph", "Morph Gain 1"};
    for (int32_t i = 0; i < 3; ++i)
        nameSplineEQPort(portDescriptions[static_cast<std::size_t>(kGlobalGainPort + i)], kGlobalGainPort + i,
                         single[i], 0);
    // The index equals the array position; drawBand and drawHandle compare it with hoveredBand,
    // which is a position in the handle list.
    for (int32_t i = 0; i < kNumBands; ++i) {
        Band& band = bands[static_cast<std::size_t>(i)];
        band.type = kSplineEQInitialBands[i].first;
        band.frequency = kSplineEQInitialBands[i].second;
        band.index = i;
    }
    // The plot needs its size before the first paint, because a global gain value arriving earlier
    // is turned into pixels with plot.height.
    placePlot();
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions.data(),
           .numColours = kNumColours,
           .colourNames = kSplineEQColourNames,
           .numGraphics = 1,
           .graphicNames = kSplineEQGraphicNames});
}

// Reads the bounds without a check, so the pointer must not be null.
AM_ViewControl* AM_View_SplineEQ::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_SplineEQ(host, *bounds);
}

// Bounds narrower or lower than 16 pixels give a negative plot size (12 wide gives -4); draw and
// mouseDrag test for that before they use the plot.
void AM_View_SplineEQ::placePlot() {
    const AM_Rect& b = getBounds();
    x0 = b.x + kMargin;
    y0 = b.y + kMargin;
    plot.width = b.width - 2 * kMargin;
    plot.height = b.height - 2 * kMargin;
}

// ---- Values from the ports

void AM_View_SplineEQ::setParameterValue(int32_t port, const float* value) {
    if (value == nullptr || !std::isfinite(*value)) return;
    // The base gets the value before the early returns below, so it also receives the ones this
    // control holds back or skips.
    AM_FontControl::setParameterValue(port, value);
    // The control's own edit coming back: the band already shows it, more precisely than its port value.
    if (sendingEdit) return;
    // Only frequency and gain ports (0 to 15) are held back, since a drag changes just these two;
    // a Q value for the dragged band is applied at once. Port 10 gives 10 % 8 = 2, the third band.
    // A later value replaces an earlier held one.
    if (dragging && port < 2 * kPortsPerKind && port % kPortsPerKind == draggedBand) {
        (port < kPortsPerKind ? heldFrequency : heldGain) = *value;
        return;
    }
    applyValue(port, *value);
}

void AM_View_SplineEQ::applyValue(int32_t port, float value) {
    if (port == kGlobalGainPort) {
        // The offset is the distance from the plot's middle row to the row of this gain. With a
        // range of -20 to 20 dB and a height of 200, a value of 5 gives 100 - 25 * 200 / 40 = -25,
        // so the picture moves up by 25 pixels.
        const float h = plot.height;
        globalGainOffset = h / 2 - (value - plot.gainMin) * h / (plot.gainMax - plot.gainMin);
    } else if (port == kMorphPort) {
        AM_STD::debugPrintf("MORPH: %f", value);
        morphValue = value;
    }
    // Ends the work for the three single ports (24 and up) and for the unused bands: port 12 gives
    // 12 % 8 = 4, which is past the last band.
    if (port < 0 || port >= 3 * kPortsPerKind || port % kPortsPerKind >= kNumBands) return;
    Band& band = bands[static_cast<std::size_t>(port % kPortsPerKind)];
    switch (port / kPortsPerKind) {
    case 0:
        // The pitch is kept as it came; only the frequency is derived from the limited value.
        band.pitch = value;
        band.frequency = AM_SplineEQ::pitchToFrequency(std::clamp(value, -kPitchLimit, kPitchLimit));
        break;
    case 1:
        band.gainDb = value;
        break;
    default:
        band.q = plot.percentToQ(value);
        break;
    }
}

// ---- The pointer

bool AM_View_SplineEQ::handleHit(int32_t band, AM_Point point) const {
    const AM_Point& handle = handles[static_cast<std::size_t>(band)];
    return std::abs(point.x - handle.x) <= kHandleRadius && std::abs(point.y - handle.y) <= kHandleRadius;
}

int32_t AM_View_SplineEQ::bandAt(AM_Point point) const {
    for (int32_t i = 0; i < static_cast<int32_t>(handles.size()); ++i)
        if (handleHit(i, point)) return i;
    return -1;
}

bool AM_View_SplineEQ::mouseDown(AM_Point point, uint32_t) {
    const int32_t hit = bandAt(point);
    if (hit < 0) return false;
    draggedBand = hit;
    dragging = true;
    return true;
}

void AM_View_SplineEQ::mouseDrag(int32_t, float, float, AM_Point point) {
    // Written as a negated comparison so that a size that is not a number is rejected together
    // with zero and negative ones.
    if (!dragging || !(plot.width > 0) || !(plot.height > 0)) return;
    const float x = std::clamp(point.x - x0, 0.0f, plot.width);
    // Takes out the same shift that computeBandCurve adds to the handle. The clamp comes after the
    // subtraction, so the gain stays within the plot's range however far the picture is shifted.
    const float y = std::clamp(point.y - y0 - globalGainOffset, 0.0f, plot.height);
    Band& band = bands[static_cast<std::size_t>(draggedBand)];
    // The axis's two logarithms differ a little: the plot's edges are its range's ends exactly.
    band.frequency = std::clamp(plot.xToFrequency(x), plot.fMin, plot.fMax);
    band.gainDb = plot.yToGain(y);
    // Derived from the limited frequency, so the port receives the pitch of what is shown.
    band.pitch = AM_SplineEQ::frequencyToPitch(band.frequency);
    redraw();
    sendEdit(draggedBand, band.pitch);
    sendEdit(kPortsPerKind + draggedBand, band.gainDb);
}

void AM_View_SplineEQ::sendEdit(int32_t port, float value) {
    // The flag is up only during the call, so just a value that comes back from within
    // setValueFromUser is skipped; one that arrives later is applied like any other.
    sendingEdit = true;
    setValueFromUser(port, &value);
    sendingEdit = false;
}

void AM_View_SplineEQ::mouseUp(AM_Point) {
    // The held values belong to draggedBand, which keeps its number after the release. They are
    // cleared afterwards so that the next drag does not apply them to another band.
    dragging = false;
    if (heldFrequency) applyValue(draggedBand, *heldFrequency);
    if (heldGain) applyValue(kPortsPerKind + draggedBand, *heldGain);
    heldFrequency.reset();
    heldGain.reset();
    redraw();
}

void AM_View_SplineEQ::doubleClick(AM_Point point, uint32_t) {
    for (int32_t i = 0; i < static_cast<int32_t>(handles.size()); ++i) {
        // The loop goes on after a hit, so handles lying on top of each other are all reset, each
        // with its own edit.
        if (!handleHit(i, point)) continue;
        bands[static_cast<std::size_t>(i)].gainDb = 0;
        redraw();
        sendEdit(kPortsPerKind + i, 0);
    }
}

void AM_View_SplineEQ::hoverAt(AM_Point point) {
    hoveredBand = bandAt(point);
    hovering = hoveredBand >= 0;
    redraw();
}

bool AM_View_SplineEQ::hoverEnter(AM_Point, AM_Point point) {
    hoverAt(point);
    return true;
}

void AM_View_SplineEQ::hoverMove(AM_Point, AM_Point point) {
    hoverAt(point);
}

void AM_View_SplineEQ::hoverLeave() {
    // hoveredBand is left as it is, so draw still highlights that band and mouseWheel still
    // addresses it.
    hovering = false;
    redraw();
}

void AM_View_SplineEQ::mouseWheel(int32_t, float delta) {
    if (hoveredBand < 0 || hoveredBand >= kNumBands) return;
    Band& band = bands[static_cast<std::size_t>(hoveredBand)];
    // The step is taken on the percent scale and converted back, so the Q stays inside the plot's
    // range: 99.5 percent plus 1 ends at 100.
    const float percent = std::clamp(plot.qToPercent(band.q) + delta, 0.0f, 100.0f);
    band.q = plot.percentToQ(percent);
    band.qPercent = percent;
    redraw();
    sendEdit(2 * kPortsPerKind + hoveredBand, percent);
}

bool AM_View_SplineEQ::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr || tag == 0) return true;
    // Only the low 16 bits of the entry's value are compared, so bits set above them do not
    // matter.
    if (tag == kEditMenuTag && (entry->value & 0xFFFF) == kIgnoredEditCommand) return true;
    return AM_FontControl::performMenuCommand(a, tag, c, entry);
}

// ---- Painting

AM_Point AM_View_SplineEQ::computeBandCurve(const Band& band, Curve& curve) {
    plot.bandResponseCurve(band, spline, samples, curve);
    return {x0 + plot.frequencyToX(band.frequency), y0 + plot.gainToY(band.gainDb) + globalGainOffset};
}

bool AM_View_SplineEQ::paintWith(AM_Context* context, int32_t slot) const {
    const AM_Colour* colour = getColour(slot);
    if (colour == nullptr) return false;
    context->setPaintColour(colour);
    return true;
}

void AM_View_SplineEQ::draw(AM_Context* context) {
    placePlot();
    // Everything the previous paint left is emptied before the size test, so a plot without area
    // leaves no handle to hit and no old label text.
    handles.clear();
    for (Curve& curve : bandCurves)
        curve.clear();
    mixedCurve.clear();
    labelText[0] = '\0';
    if (!(plot.width > 0) || !(plot.height > 0)) return;
    for (int32_t i = 0; i < kNumBands; ++i)
        handles.push_back(
            computeBandCurve(bands[static_cast<std::size_t>(i)], bandCurves[static_cast<std::size_t>(i)]));

    // Gains past the display's range reach beyond the plot: the control paints its bounds only.
    const AM_Rect bounds = getBounds();
    context->pushClip();
    context->intersectClipRect(&bounds);
    // Bands and handles take separate passes; in a single one, the fill of a later band would
    // cover the handle of an earlier one.
    for (int32_t i = 0; i < kNumBands; ++i)
        drawBand(context, i);
    for (int32_t i = 0; i < kNumBands; ++i)
        drawHandle(context, i);
    const float middle = y0 + plot.height / 2 + globalGainOffset;
    if (paintWith(context, kZeroLineColour)) {
        const AM_Point left{x0, middle};
        const AM_Point right{x0 + plot.width, middle};
        context->drawLine(&left, &right, 2);
    }
    plot.sumBandCurves(bandCurves.data(), kNumBands, mixedCurve);
    if (paintWith(context, kMixedCurveColour)) {
        path.clear();
        for (const AM_Point& p : mixedCurve)
            path.push_back({x0 + p.x, y0 + globalGainOffset + p.y});
        context->strokePath(path, 2, false);
    }
    context->popClip();
}

void AM_View_SplineEQ::drawBand(AM_Context* context, int32_t position) {
    const auto i = static_cast<std::size_t>(position);
    const bool hovered = bands[i].index == hoveredBand;
    const float middle = y0 + plot.height / 2 + globalGainOffset;
    // The fill closes the curve along the 0 dB row; the outline is the curve alone.
    path.clear();
    path.push_back({x0, middle});
    for (const AM_Point& p : bandCurves[i])
        path.push_back({x0 + p.x, y0 + globalGainOffset + p.y});
    path.push_back({x0 + plot.width, middle});
    if (paintWith(context, (hovered ? kHoveredFillColours : kFillColours) + position))
        context->fillPath(path);
    if (!paintWith(context, (hovered ? kHoveredCurveColours : kCurveColours) + position)) return;
    // Drops the two end points on the 0 dB row that were added for the fill; the path holds at
    // least these two, so both removals are valid.
    path.pop_back();
    path.erase(path.begin());
    context->strokePath(path, 1, false);
}

void AM_View_SplineEQ::drawHandle(AM_Context* context, int32_t position) {
    const Band& band = bands[static_cast<std::size_t>(position)];
    const bool hovered = band.index == hoveredBand;
    const AM_Point handle = handles[static_cast<std::size_t>(position)];
    // Comes before the colour test, so the label's text and box are set even when the slot has no
    // colour and nothing is drawn. It also selects the font that drawText uses.
    if (hovered) placeLabel(context, band, handle);
    if (!paintWith(context, (hovered ? kHoveredHandleColours : kHandleColours) + position)) return;
    if (hovered) context->drawText(labelText, &labelBox, 1, true);
    context->fillCircle(&handle, kHandleRadius - 4);
    context->strokeCircle(&handle, kHandleRadius, 2);
}

void AM_View_SplineEQ::placeLabel(AM_Context* context, const Band& band, AM_Point handle) {
    // A frequency that is not a number fails the comparison and becomes fMin, so the conversion to
    // an integer below gets a finite value. Adding 0.5 rounds: 1234.6 is shown as 1235 Hz.
    const float frequency = band.frequency > plot.fMin ? std::min(band.frequency, plot.fMax) : plot.fMin;
    std::snprintf(labelText, sizeof labelText, "%d Hz", static_cast<int32_t>(frequency + 0.5f));
    context->setFont(font);
    context->setFontSize(fontSize);
    // The box fits the text, which the context would otherwise shorten; flipped left of the handle it
    // mirrors its place on the right, clear of the handle's ring.
    const float width = std::max(20.0f, context->getTextWidth(std::string(labelText)) + 2);
    float x = handle.x + 20;
    if (x + width > x0 + plot.width) x = handle.x - 20 - width;
    // The label goes below a handle in the lower half and above one in the upper half, then is
    // pulled inward near an edge. With y0 = 8 and a height of 100, a handle at 100 gives 105,
    // which is too low and becomes 85; a handle at 20 gives 0, which becomes 10.
    float y = handle.y > y0 + plot.height / 2 ? handle.y + 5 : handle.y - 20;
    if (y - 10 < y0)
        y += 10;
    else if (y + 10 > y0 + plot.height)
        y -= 20;
    labelBox = {x, y, width, 10};
}
