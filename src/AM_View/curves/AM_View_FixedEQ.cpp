/*
 * Shows and edits a four- or six-band equaliser from two arrays indexed by port: the set values
 * and the live meter values. Host values arrive through setParameterValue, the timer polls the
 * live ones, and the pointer and menu send edits through sendUserValue or setValueFromUser.
 * Painting builds one curve from each array and puts the handles on top. Both views run the same
 * code, steered by an AM_FixedEQKind record. The index arithmetic relies on a fixed port order:
 * positions, gains, Qs, output gain, the same again as meters, then the mode.
 */
#include "AM_View/curves/AM_View_FixedEQ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

// What tells the six-band view from the four-band one: names, ports, graphics, starting positions, the
// high-pass's index mapping, the mode items and the type's copy buffer.
struct AM_FixedEQKind {
    const char* typeName;
    int32_t bands;
    const AM_ViewControl_PortDescription* ports;
    // Holds bands + 2 names: the background, one handle per band, then the output-gain handle.
    // getGraphic is called with these positions.
    const AM_Name32* graphicNames;
    std::array<float, AM_View_FixedEQ::kMaxBands> bandFreq;
    std::array<float, AM_View_FixedEQ::kMaxBands> meterFreq;
    AM_EQCurve::HighpassIndex highpass;
    // Points to a buffer shared by all views of the type, so a Copy in one can be pasted into
    // another.
    std::array<float, AM_View_FixedEQ::kMaxValuePorts>* copyBuffer;
};

namespace {

constexpr int32_t kFixedEQValueTypes[] = {static_cast<int32_t>(ParamKind::Continuous)};
constexpr int32_t kFixedEQMeterTypes[] = {static_cast<int32_t>(ParamKind::Display)};
constexpr int32_t kFixedEQModeTypes[] = {static_cast<int32_t>(ParamKind::Integer)};
const AM_Name32 kFixedEQColourNames[] = {"Background", "Border", "Value", "Meter"};
constexpr int32_t kFixedEQBackgroundColour = 0;
constexpr int32_t kFixedEQBorderColour = 1;
constexpr int32_t kFixedEQValueColour = 2;
constexpr int32_t kFixedEQMeterColour = 3;

constexpr float kFixedEQMargin = 10;
constexpr float kFixedEQDragGainLimit = 24;
constexpr float kFixedEQOutputGainLimit = 36;
// Beyond the drag range the output-gain handle parks a little further out, showing the value is off scale.
constexpr float kFixedEQOutputGainParked = 28;
// Far beyond any handle or baseline a control shows, small enough that the drawing context's pixel
// arithmetic holds.
constexpr float kFixedEQHandleLimit = 10000;
// The menu's commands: the tag in the low 16 bits, the item in the high ones.
constexpr int32_t kFixedEQMenuTag = 9;
constexpr int32_t kFixedEQCopyItem = 0;
constexpr int32_t kFixedEQPasteItem = 1;
constexpr int32_t kFixedEQClearItem = 2;
// Items from here up stand for modes: the item less 16 is the mode, so 18 picks mode 2.
constexpr int32_t kFixedEQFirstModeItem = 16;
constexpr int32_t kFixedEQIgnoredEditCommand = 5;
constexpr int32_t kFixedEQPannedMode = 4;

const char* const kFixedEQFourBandModeTitles[] = {"EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses",
                                                  "Panned BPs"};

// What a copy buffer holds before its view type's first Copy, in port order.
constexpr std::array<float, AM_View_FixedEQ::kMaxValuePorts> kFixedEQInitialCopy = {20, 0, 50, 40, 0, 25,
                                                                                    60, 0, 25, 80, 0, 50};
// Each type has its own buffer because the port numbers differ: port 6 is the first gain with six
// bands but the third with four.
std::array<float, AM_View_FixedEQ::kMaxValuePorts> fixedEQSixBandCopy = kFixedEQInitialCopy;
std::array<float, AM_View_FixedEQ::kMaxValuePorts> fixedEQFourBandCopy = kFixedEQInitialCopy;

// The port table of a view with the band names `bands` (the Q names in `qNames`): positions, gains, Qs and
// the output gain, the same with " M", and the mode.
template <int32_t B>
std::array<AM_ViewControl_PortDescription, 6 * B + 3> fixedEQPorts(const char* const (&bands)[B],
                                                                   const char* const (&qNames)[B]) {
    // With six bands the positions are ports 0 to 5, the gains 6 to 11, the Qs 12 to 17, the
    // output gain 18, the meters 19 to 37 and the mode 38. With four bands they are 0 to 3, 4 to
    // 7, 8 to 11, 12, 13 to 25 and 26.
    std::array<AM_ViewControl_PortDescription, 6 * B + 3> ports{};
    auto name = [&ports](int32_t index, const char* text, const int32_t* types) {
        AM_ViewControl_PortDescription& port = ports[static_cast<size_t>(index)];
        port.index = index;
        std::snprintf(port.name, sizeof port.name, "%s", text);
        port.numParamTypes = 1;
        port.paramTypes = types;
    };
    for (int32_t b = 0; b < B; ++b) {
        char text[32];
        std::snprintf(text, sizeof text, "Freq %s", bands[b]);
        name(b, text, kFixedEQValueTypes);
        std::snprintf(text, sizeof text, "Gain %s", bands[b]);
        name(B + b, text, kFixedEQValueTypes);
        name(2 * B + b, qNames[b], kFixedEQValueTypes);
    }
    name(3 * B, "Output Gain", kFixedEQValueTypes);
    // Runs after the value ports are named, since a meter's name is built from its value port's:
    // with six bands port 0, "Freq LowShelf", gives port 19, "Freq LowShelf M".
    for (int32_t port = 0; port <= 3 * B; ++port)
        name(3 * B + 1 + port, (std::string(ports[static_cast<size_t>(port)].name) + " M").c_str(),
             kFixedEQMeterTypes);
    name(6 * B + 2, "EQ Mode", kFixedEQModeTypes);
    return ports;
}

const char* const kFixedEQSixBandNames[] = {"LowShelf", "Mid1", "Mid2", "Mid3", "Mid4", "HiShelf"};
const char* const kFixedEQSixBandQNames[] = {"S/Q Low", "Q Mid1", "Q Mid2", "Q Mid3", "Q Mid4", "S/Q High"};
const char* const kFixedEQFourBandNames[] = {"LowShelf", "Mid1", "Mid2", "HiShelf"};
const char* const kFixedEQFourBandQNames[] = {"S/Q Low", "Q Mid1", "Q Mid2", "S/Q High"};
// The two tables must stand before the kind records, which take their data pointers: objects in
// one source file are initialised in order of definition.
const auto kFixedEQSixBandPorts = fixedEQPorts(kFixedEQSixBandNames, kFixedEQSixBandQNames);
const auto kFixedEQFourBandPorts = fixedEQPorts(kFixedEQFourBandNames, kFixedEQFourBandQNames);

const AM_Name32 kFixedEQSixBandGraphics[] = {"EQ6_ViewBackground", "EQ6_ViewHandle1",   "EQ6_ViewHandle2",
                                             "EQ6_ViewHandle3",    "EQ6_ViewHandle4",   "EQ6_ViewHandle5",
                                             "EQ6_ViewHandle6",    "EQ6_ViewGainHandle"};
const AM_Name32 kFixedEQFourBandGraphics[] = {"EQViewBackground", "EQViewHandle1", "EQViewHandle2",
                                              "EQViewHandle3",    "EQViewHandle4", "EQViewGainHandle"};

const AM_FixedEQKind kFixedEQSixBand{"EQ6_View",
                                     6,
                                     kFixedEQSixBandPorts.data(),
                                     kFixedEQSixBandGraphics,
                                     {0, 20, 40, 60, 80, 100},
                                     {20, 40, 60, 80, 20, 40},
                                     AM_EQCurve::HighpassIndex::SixBand,
                                     &fixedEQSixBandCopy};
const AM_FixedEQKind kFixedEQFourBand{"EQView",
                                      4,
                                      kFixedEQFourBandPorts.data(),
                                      kFixedEQFourBandGraphics,
                                      {20, 40, 60, 80},
                                      {20, 40, 60, 80},
                                      AM_EQCurve::HighpassIndex::FourBand,
                                      &fixedEQFourBandCopy};

// NaN and the infinities become 0 here because std::clamp hands NaN on, and the geometry would
// carry it into the drawing.
float fixedEQFinite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// The nearest whole mode, halves away from zero, held in the int range.
int32_t fixedEQModeOf(float v) {
    // The limit of 1e9 lies below the largest int32_t, about 2.147e9, so the cast is defined for
    // every input.
    return static_cast<int32_t>(std::clamp(std::round(fixedEQFinite(v)), -1e9f, 1e9f));
}

float fixedEQHandleValue(float v) {
    return std::clamp(v, -kFixedEQHandleLimit, kFixedEQHandleLimit);
}

// Modes 2 to 4 stand on the line 10 pixels above the bottom; the others on the middle line.
bool fixedEQOnBottomLine(int32_t mode) {
    return mode >= 2;
}

bool fixedEQInBox(AM_Point p, const AM_Rect& box) {
    // The edges count as inside, so even an empty box contains its own corner; mouseDown needs its
    // width test for that.
    return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

} // namespace

AM_View_FixedEQ::AM_View_FixedEQ(AM_ViewControlHost* host, const AM_Rect& bounds,
                                 const AM_FixedEQKind& viewKind)
    : AM_ViewControl(host, bounds), eqKind(viewKind), valueCurve(101), meterCurve(101) {
    setNumberedName(eqKind.typeName);
    for (int32_t band = 0; band < eqKind.bands; ++band) {
        values[static_cast<size_t>(band)] = eqKind.bandFreq[static_cast<size_t>(band)];
        meters[static_cast<size_t>(band)] = eqKind.meterFreq[static_cast<size_t>(band)];
    }
    setup({.numPorts = 6 * eqKind.bands + 3,
           .ports = eqKind.ports,
           .numColours = static_cast<int32_t>(std::size(kFixedEQColourNames)),
           .colourNames = kFixedEQColourNames,
           .numGraphics = eqKind.bands + 2,
           .graphicNames = eqKind.graphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_FixedEQ::createSixBand(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_FixedEQ(host, *bounds, kFixedEQSixBand);
}

AM_ViewControl* AM_View_FixedEQ::createFourBand(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_FixedEQ(host, *bounds, kFixedEQFourBand);
}

const char* AM_View_FixedEQ::getTypeName() const {
    return eqKind.typeName;
}

int32_t AM_View_FixedEQ::getNumBands() const {
    return eqKind.bands;
}

// ---- Values

float AM_View_FixedEQ::bandValue(int32_t which, int32_t band) const {
    // `which` is 0 for the position, 1 for the gain and 2 for the Q: the gain of band 2 with six
    // bands is port 1 * 6 + 2 = 8.
    return values[static_cast<size_t>(which * eqKind.bands + band)];
}

float* AM_View_FixedEQ::getValuePointer(int32_t port) {
    if (port < 0 || port > getOutputGainPort()) return nullptr;
    return &values[static_cast<size_t>(port)];
}

void AM_View_FixedEQ::setParameterValue(int32_t port, const float* value) {
    // A null value leaves the view's own copy as it was, but the base class still gets the call.
    if (value != nullptr) {
        const float v = fixedEQFinite(*value);
        // The first meter port maps to meters[0], so meters[i] is the live value of port i: with
        // six bands port 19 belongs to port 0. mouseDown relies on this when it copies live values
        // to set ones.
        const int32_t meterPort = getOutputGainPort() + 1;
        if (port >= 0 && port < meterPort)
            values[static_cast<size_t>(port)] = v;
        else if (port >= meterPort && port < getModePort())
            meters[static_cast<size_t>(port - meterPort)] = v;
        else if (port == getModePort())
            eqMode = fixedEQModeOf(v);
    }
    AM_ViewControl::setParameterValue(port, value);
}

void AM_View_FixedEQ::timer() {
    AM_View_Interface* link = bridge();
    if (link == nullptr || !isVisible(true)) return;
    for (int32_t port = getOutputGainPort() + 1; port < getModePort(); ++port) {
        const AM_ViewControl_Port* record = getPortRecord(port);
        if (record == nullptr || record->parameter == nullptr) continue;
        const float* current = link->getParameterValuePointer(record->parameter->ParamID);
        // Only a change repaints: an idle editor paints nothing.
        const size_t meter = static_cast<size_t>(port - getOutputGainPort() - 1);
        // Compared in the same cleaned form as it is stored: a raw NaN differs from everything and
        // would repaint at every tick.
        if (current != nullptr && fixedEQFinite(*current) != meters[meter]) setParameterValue(port, current);
    }
}

// ---- Geometry

AM_Point AM_View_FixedEQ::handleCentre(int32_t band) const {
    const AM_Rect& b = getBounds();
    // Two pixels per unit both ways, the scale mouseDrag undoes: position 50 stands 10 + 100 = 110
    // pixels from the left edge, and 6 dB stands 12 pixels above the middle.
    return {b.x + kFixedEQMargin + 2 * fixedEQHandleValue(bandValue(0, band)),
            b.y + b.height / 2 - 2 * fixedEQHandleValue(bandValue(1, band))};
}

AM_Rect AM_View_FixedEQ::outputGainBox() const {
    AM_Graphic* graphic = getGraphic(eqKind.bands + 1);
    if (graphic == nullptr) return {};
    const AM_Rect& b = getBounds();
    float g = fixedEQFinite(values[static_cast<size_t>(getOutputGainPort())]);
    // A gain of 24 dB is still drawn in place; 24.5 dB is drawn as 28, which is 56 pixels above
    // the middle.
    if (g > kFixedEQDragGainLimit) g = kFixedEQOutputGainParked;
    if (g < -kFixedEQDragGainLimit) g = -kFixedEQOutputGainParked;
    const float gw = graphic->getWidth();
    const float gh = graphic->getHeight();
    return {b.x + b.width - gw, b.y + (b.height - 1) / 2 - gh / 2 - 2 * g, gw, gh};
}

int32_t AM_View_FixedEQ::bandAt(AM_Point point) const {
    for (int32_t band = 0; band < eqKind.bands; ++band) {
        AM_Graphic* graphic = getGraphic(band + 1);
        if (graphic == nullptr) continue;
        const AM_Point c = handleCentre(band);
        const float gw = graphic->getWidth();
        const float gh = graphic->getHeight();
        // The first hit wins, so of two overlapping handles the lower band number is taken.
        if (fixedEQInBox(point, {c.x - gw / 2, c.y - gh / 2, gw, gh})) return band;
    }
    return -1;
}

// ---- The pointer

void AM_View_FixedEQ::sendUserValue(int32_t port, float value) {
    // Stored before the base class is told, so whatever reads the array during that call already
    // finds the new value.
    values[static_cast<size_t>(port)] = value;
    setValueFromUser(port, &value);
}

bool AM_View_FixedEQ::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & 8) != 0) {
        // The live values become the set values; the press starts no drag.
        for (int32_t port = 0; port <= getOutputGainPort(); ++port)
            sendUserValue(port, meters[static_cast<size_t>(port)]);
        return false;
    }
    // Read once at the press and kept for the whole drag. On a band it selects the Q; on empty
    // ground the same modifier opens the menu.
    qDrag = (modifiers & 2) != 0;
    lastY = point.y;
    // Bands are tried before the output-gain handle. activeBand ends up as a band number, as
    // eqKind.bands for the output gain, or as -1 for neither, which mouseDrag ignores.
    activeBand = bandAt(point);
    if (activeBand >= 0) return true;
    const AM_Rect gainBox = outputGainBox();
    if (gainBox.width > 0 && fixedEQInBox(point, gainBox)) {
        activeBand = eqKind.bands;
        return true;
    }
    if (!qDrag) return true;
    openMenu(point);
    return false;
}

void AM_View_FixedEQ::mouseDrag(int32_t, float, float, AM_Point point) {
    if (activeBand < 0) return;
    const AM_Rect& b = getBounds();
    const float dy = point.y - lastY;
    if (activeBand == eqKind.bands) {
        if (dy == 0) return;
        // Moves on even when the clamp below holds the value, so turning back at the limit takes
        // effect at once. Ten pixels up add 5 dB.
        lastY = point.y;
        const int32_t port = getOutputGainPort();
        const float gain = values[static_cast<size_t>(port)] - dy * 0.5f;
        sendUserValue(port, std::clamp(gain, -kFixedEQOutputGainLimit, kFixedEQOutputGainLimit));
        return;
    }
    if (qDrag) {
        if (dy == 0) return;
        lastY = point.y;
        const int32_t port = 2 * eqKind.bands + activeBand;
        sendUserValue(port, std::clamp(values[static_cast<size_t>(port)] - dy, 0.0f, 100.0f));
        return;
    }
    // No grab offset: the band goes where the pointer is.
    const float f = (point.x - (b.x + kFixedEQMargin)) * 0.5f;
    // A pointer 110 pixels from the left edge gives (110 - 10) / 2 = 50. Past either end the
    // position stops there while the gain still follows the pointer.
    sendUserValue(activeBand, std::clamp(f, 0.0f, 100.0f));
    // The row 10 pixels below the top edge is 24 dB and every 2 pixels down take off 1 dB, so 58
    // pixels below the edge is 24 - 48 / 2 = 0 dB.
    const float g = 24 - (point.y - (b.y + kFixedEQMargin)) * 0.5f;
    sendUserValue(eqKind.bands + activeBand, std::clamp(g, -kFixedEQDragGainLimit, kFixedEQDragGainLimit));
}

void AM_View_FixedEQ::mouseUp(AM_Point point) {
    // Applies the release point before the band is let go; in the other order mouseDrag would
    // return at once. A plain click on a band therefore also moves it to the pointer.
    mouseDrag(0, 0, 0, point);
    activeBand = -1;
}

// ---- The menu

void AM_View_FixedEQ::openMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    auto item = [](const char* title, int32_t index, uint32_t flags) {
        AM_ControlMenuEntry entry;
        entry.title = title;
        entry.command = (index << 16) | kFixedEQMenuTag;
        entry.flags = flags;
        return entry;
    };
    AM_ControlMenu menu{item("Copy", kFixedEQCopyItem, 0),
                        item("Paste", kFixedEQPasteItem, 0),
                        {AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr},
                        item("Clear", kFixedEQClearItem, 0)};
    const AM_ViewControl_Port* record = getPortRecord(getModePort());
    const ParamInfo* info = record != nullptr ? record->parameter : nullptr;
    if (info != nullptr) {
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        if (eqKind.bands == 6) {
            // Item 16 stands for mode 0, so this entry takes the six-band view back to its own
            // bands.
            menu.push_back(item("EQ", kFixedEQFirstModeItem, 0));
        } else {
            // A parameter whose maximum is 3 gets items for modes 0 to 3; one that reaches 4 also
            // gets the panned mode.
            const int32_t last =
                info->maxValue >= kFixedEQPannedMode ? kFixedEQPannedMode : kFixedEQPannedMode - 1;
            for (int32_t mode = 0; mode <= last; ++mode)
                menu.push_back(
                    item(kFixedEQFourBandModeTitles[mode], kFixedEQFirstModeItem + mode,
                         mode == eqMode ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable));
        }
    }
    services->showControlMenu(this, point, menu);
}

bool AM_View_FixedEQ::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    if (tag == kEditMenuTag && (entry->value & 0xFFFF) == kFixedEQIgnoredEditCommand) return true;
    if ((entry->value & 0xFFFF) != kFixedEQMenuTag)
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // Covers port 0 up to the output gain, 19 ports with six bands and 13 with four; Copy, Paste
    // and Clear leave the meters and the mode alone.
    const int32_t count = getOutputGainPort() + 1;
    if (index == kFixedEQCopyItem) {
        std::copy_n(values.begin(), count, eqKind.copyBuffer->begin());
    } else if (index == kFixedEQPasteItem) {
        for (int32_t port = 0; port < count; ++port)
            sendUserValue(port, (*eqKind.copyBuffer)[static_cast<size_t>(port)]);
    } else if (index == kFixedEQClearItem) {
        for (int32_t port = 0; port < count; ++port) {
            // Clear passes over ports without a parameter and those whose kind is Display or
            // later, so it depends on the order of the ParamKind values.
            const AM_ViewControl_Port* record = getPortRecord(port);
            if (record != nullptr && record->parameter != nullptr &&
                static_cast<int32_t>(record->parameter->kind()) < static_cast<int32_t>(ParamKind::Display))
                sendUserValue(port, record->parameter->defaultValue);
        }
    } else if (index >= kFixedEQFirstModeItem) {
        const auto mode = static_cast<float>(index - kFixedEQFirstModeItem);
        // eqMode is not written here; setParameterValue sets it when the new value arrives there.
        setValueFromUser(getModePort(), &mode);
    }
    redraw();
    return true;
}

// ---- Painting

void AM_View_FixedEQ::draw(AM_Context* context) {
    const AM_Rect b = getBounds();
    // Paired with popClip at the end: an early return in between would leave the clip in place.
    context->pushClip();
    context->intersectClipRect(&b);
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1);
    if (const AM_Colour* colour = getColour(kFixedEQBackgroundColour)) {
        context->setPaintColour(colour);
        context->fillRect(&b);
    }
    if (const AM_Colour* colour = getColour(kFixedEQBorderColour)) {
        context->setPaintColour(colour);
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 1);
    }
    const float halfHeight = (b.height - 1) / 2;
    const float bottomLine = b.y + b.height - 10;
    const bool onBottom = fixedEQOnBottomLine(eqMode);
    // The live curve is drawn first, so the set curve and the handles lie over it.
    if (const AM_Colour* colour = getColour(kFixedEQMeterColour)) {
        const float outputGain = fixedEQHandleValue(meters[static_cast<size_t>(getOutputGainPort())]);
        // On the middle line the output gain moves the whole curve; the pass and hump modes lift every band.
        const bool liftsBands = eqMode >= 2 && eqMode <= 4;
        context->setPaintColour(colour);
        // In mode 0 an output gain of 6 dB raises the middle line by 12 pixels. In modes 2 to 4
        // the baseline stays at the bottom and the 6 dB are added to the gain of each drawn band.
        drawCurve(context, meterCurve, meters, onBottom ? bottomLine : b.y + halfHeight - 2 * outputGain,
                  liftsBands ? outputGain : 0);
    }
    if (const AM_Colour* colour = getColour(kFixedEQValueColour)) {
        context->setPaintColour(colour);
        // The set output gain does not shift this curve; its handle shows it instead.
        drawCurve(context, valueCurve, values, onBottom ? bottomLine : b.y + halfHeight, 0);
    }
    drawBandHandles(context, halfHeight);
    context->popClip();
}

void AM_View_FixedEQ::drawCurve(AM_Context* context, std::vector<AM_Point>& curve,
                                const std::array<float, kMaxValuePorts>& from, float baseline,
                                float bandOffset) {
    const AM_EQCurve::Layout layout = AM_EQCurve::fixedLayout(eqKind.highpass);
    // The mode decides how many bands are drawn, not how ports are numbered: a six-band view in
    // mode 1 draws four peaks from its bands 0 to 3, and `at` still steps by six ports.
    const AM_EQModes::BandLayout bands = AM_EQModes::fixedLayoutForMode(eqMode, eqKind.bands == 6);
    // The buffer is kept between paints, so it must go back to the flat line before bands are
    // added, or they would pile up on the last picture.
    AM_EQCurve::fillBaseline(curve, getBounds().x + kFixedEQMargin, baseline);
    for (int32_t band = 0; band < bands.numBands; ++band) {
        const auto at = [&](int32_t which) { return from[static_cast<size_t>(which * eqKind.bands + band)]; };
        AM_EQCurve::addBandCurve(curve, layout, at(0), 2 * (at(1) + bandOffset), at(2),
                                 bands.types[static_cast<size_t>(band)]);
    }
    for (size_t i = 0; i + 1 < curve.size(); ++i)
        context->drawLine(&curve[i], &curve[i + 1], 1);
}

void AM_View_FixedEQ::drawBandHandles(AM_Context* context, float halfHeight) {
    const AM_Rect& b = getBounds();
    // Every band of the type has its handle, whatever the mode draws.
    for (int32_t band = 0; band < eqKind.bands; ++band) {
        AM_Graphic* graphic = getGraphic(band + 1);
        // A band without a graphic is skipped here and in bandAt alike, so it can be neither seen
        // nor grabbed, though its curve is still drawn.
        if (graphic == nullptr) continue;
        const float gw = graphic->getWidth();
        const float gh = graphic->getHeight();
        const AM_Rect box{b.x + kFixedEQMargin - gw / 2 + 2 * fixedEQHandleValue(bandValue(0, band)),
                          b.y + halfHeight - gh / 2 - 2 * fixedEQHandleValue(bandValue(1, band)), gw, gh};
        graphic->drawPlain(*context, box, 1);
    }
    if (AM_Graphic* graphic = getGraphic(eqKind.bands + 1)) graphic->drawPlain(*context, outputGainBox(), 1);
}
