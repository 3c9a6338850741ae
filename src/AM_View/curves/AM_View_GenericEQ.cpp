/*
 * Draws an equaliser with draggable band handles and turns pointer and menu actions into parameter
 * values. Values reach the control through setParameterValue, which files them into `values`,
 * `meters` or the mode, and leave it through sendBandValue or, for the mode, setValueFromUser. The
 * mode chooses `layout`, which says how many bands are drawn and can be hit. draw must run with
 * the mode parameter connected before mode changes take effect, since it calls loadModes. Hit
 * testing, dragging and painting share one scale, the control's size divided by a reference size
 * of 221 by 117.
 */
#include "AM_View/curves/AM_View_GenericEQ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The three type lists live at namespace scope because each port description keeps a pointer to
// its list, not a copy.
constexpr int32_t kGenericEQValueTypes[] = {static_cast<int32_t>(ParamKind::Continuous)};
constexpr int32_t kGenericEQMeterTypes[] = {static_cast<int32_t>(ParamKind::Display)};
constexpr int32_t kGenericEQModeTypes[] = {static_cast<int32_t>(ParamKind::Integer)};
// A name's position is its colour slot, so the order must match the slot constants below. The
// static_assert checks the count, not the order.
const AM_Name32 kGenericEQColourNames[] = {
    "Background",       "Border",        "Value",       "Meter",       "EQ_Handle1",  "EQ_Handle2",
    "EQ_Handle3",       "EQ_Handle4",    "EQ_Handle5",  "EQ_Handle6",  "EQ_Handle7",  "EQ_Handle8",
    "EQ_HandleOutline", "EQ_HandleText", "EQ_Fill1",    "EQ_Fill2",    "EQ_Fill3",    "EQ_Fill4",
    "EQ_Fill5",         "EQ_Fill6",      "EQ_Fill7",    "EQ_Fill8",    "EQ_Outline1", "EQ_Outline2",
    "EQ_Outline3",      "EQ_Outline4",   "EQ_Outline5", "EQ_Outline6", "EQ_Outline7", "EQ_Outline8",
    "EQ_NeutralLine",   "GainHanlde"};
static_assert(std::size(kGenericEQColourNames) == AM_View_GenericEQ::kNumColours);
const AM_Name32 kGenericEQGraphicNames[] = {"Background"};

constexpr int32_t kGenericEQBackgroundColour = 0;
constexpr int32_t kGenericEQBorderColour = 1;
constexpr int32_t kGenericEQValueColour = 2;
constexpr int32_t kGenericEQMeterColour = 3;
// First slot of a run with one colour per band: band b uses slot 4 + b here, 14 + b for its fill
// and 22 + b for its outline.
constexpr int32_t kGenericEQHandleColours = 4;
constexpr int32_t kGenericEQHandleOutlineColour = 12;
constexpr int32_t kGenericEQHandleTextColour = 13;
constexpr int32_t kGenericEQFillColours = 14;
constexpr int32_t kGenericEQOutlineColours = 22;
constexpr int32_t kGenericEQNeutralLineColour = 30;
constexpr int32_t kGenericEQGainHandleColour = 31;

// At this size one unit is one pixel. Position 0 lies at x = 10 and position 100 at 10 + 2 * 100 =
// 210, which leaves a margin at the right as well.
constexpr float kGenericEQReferenceWidth = 221;
constexpr float kGenericEQReferenceHeight = 117;
constexpr float kGenericEQMargin = 10;
constexpr float kGenericEQGainHandleSize = 20;
constexpr float kGenericEQDragGainLimit = 24;
constexpr float kGenericEQOutputGainLimit = 36;
// The menu's commands: the tag in the low 16 bits, the item in the high ones.
constexpr int32_t kGenericEQMenuTag = 7;
// Item numbers below 16 are fixed commands and 16 + k is the k-th mode. Mode k = 2 gives the
// command (18 << 16) | 7, from which performMenuCommand gets back 18 and then 2.
constexpr int32_t kGenericEQCopyItem = 0;
constexpr int32_t kGenericEQPasteItem = 1;
constexpr int32_t kGenericEQClearItem = 2;
constexpr int32_t kGenericEQFirstModeItem = 16;
constexpr int32_t kGenericEQIgnoredEditCommand = 5;

// The copy buffer every generic EQ view of the process shares.
std::array<float, AM_View_GenericEQ::kNumValuePorts> genericEQCopyBuffer{};

// Entry b is 100 / b for b > 0, with 0 for the first band, so the handles start at different
// positions.
constexpr float kGenericEQInitialBandFreq[AM_View_GenericEQ::kMaxBands] = {0,  100, 50,         100.0f / 3,
                                                                           25, 20,  100.0f / 6, 100.0f / 7};

// Band numbers count from 1; 0 means the port belongs to no band and gets no number. Band 1 of
// "Freq" becomes "Freq band1", and its meter "Freq band1 M".
void nameGenericEQPort(AM_ViewControl_PortDescription& port, int32_t index, const char* word, int32_t band,
                       bool meter, const int32_t* types) {
    port.index = index;
    const char* suffix = meter ? " M" : "";
    if (band > 0)
        std::snprintf(port.name, sizeof port.name, "%s band%d%s", word, band, suffix);
    else
        std::snprintf(port.name, sizeof port.name, "%s%s", word, suffix);
    port.numParamTypes = 1;
    port.paramTypes = types;
}

// NaN and infinity become 0, because a NaN would pass through std::clamp unchanged and spoil the
// later arithmetic and integer casts.
float genericEQFinite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// The mode of a port value: floor(v + 0.5), held in the int range.
int32_t genericEQModeOf(float v) {
    // The clamp comes before the cast because converting a float outside the int32_t range is
    // undefined. As examples, 1.4 gives 1 and 2.5 gives 3.
    return static_cast<int32_t>(std::clamp(std::floor(genericEQFinite(v) + 0.5f), -1e9f, 1e9f));
}

// The number of whole values of a stepped parameter, at most `limit`.
int32_t genericEQValueCount(const ParamInfo& info, int32_t limit) {
    // Both ends count: a range of 0 to 4 has a span of 4 and gives 5 values. A reversed or
    // non-finite range gives 0.
    const float span = info.maxValue - info.minValue;
    if (!std::isfinite(span) || span < 0) return 0;
    // The limit is applied while the number is still a float, so a huge span cannot overflow the
    // cast.
    return static_cast<int32_t>(std::min(std::trunc(span) + 1, static_cast<float>(limit)));
}

// The text of mode value `v`: the engine's value list when it names one, else the parameter's text.
AM_Name32 genericEQModeText(AM_ViewControlHost* host, const ParamInfo& info, float v) {
    // Returned as it stands when there is no host or no interface to ask.
    AM_Name32 text;
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (link == nullptr) return text;
    const AM_Name32* names = nullptr;
    const int32_t named = link->getParameterValueTexts(info.ParamID, &names);
    // The value list is indexed from the parameter's minimum: with a minimum of 1, value 3 reads
    // names[2]. An index outside the list falls through to the parameter's own text.
    const auto index = static_cast<int32_t>(v - info.minValue);
    if (names != nullptr && index >= 0 && index < named) return names[index];
    link->getParameterText(info.ParamID, &v, text.text);
    return text;
}

} // namespace

// Builds the port table in two equal halves, set values first and meters after them, then the mode
// port. setup comes last because it is handed the finished descriptions.
AM_View_GenericEQ::AM_View_GenericEQ(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("EQ_Generic_View");
    const char* const words[] = {"Freq", "Gain", "Q"};
    for (int32_t meter = 0; meter < 2; ++meter) {
        const int32_t base = meter * kNumValuePorts;
        const int32_t* types = meter ? kGenericEQMeterTypes : kGenericEQValueTypes;
        for (int32_t kind = 0; kind < 3; ++kind)
            for (int32_t band = 0; band < kMaxBands; ++band) {
                // Ports are grouped by kind, not by band: the gain of the third band is kMaxBands
                // + 2, and its meter lies kNumValuePorts further on. The handlers index `values`
                // and `meters` by the same rule.
                const int32_t index = base + kind * kMaxBands + band;
                nameGenericEQPort(portDescriptions[static_cast<size_t>(index)], index, words[kind], band + 1,
                                  meter != 0, types);
            }
        nameGenericEQPort(portDescriptions[static_cast<size_t>(base + kOutputGainPort)],
                          base + kOutputGainPort, "Output Gain", 0, meter != 0, types);
    }
    nameGenericEQPort(portDescriptions[kModePort], kModePort, "EQ Mode", 0, false, kGenericEQModeTypes);
    // Both arrays start alike, so the value and meter curves have the same band positions until
    // real values arrive.
    for (int32_t band = 0; band < kMaxBands; ++band) {
        values[static_cast<size_t>(band)] = kGenericEQInitialBandFreq[band];
        meters[static_cast<size_t>(band)] = kGenericEQInitialBandFreq[band];
    }
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions.data(),
           .numColours = kNumColours,
           .colourNames = kGenericEQColourNames,
           .numGraphics = 1,
           .graphicNames = kGenericEQGraphicNames});
}

// The caller receives a newly allocated control. `bounds` is dereferenced unchecked and must not
// be null.
AM_ViewControl* AM_View_GenericEQ::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_GenericEQ(host, *bounds);
}

// ---- Values and modes

float* AM_View_GenericEQ::getValuePointer(int32_t port) {
    // Meter ports and the mode port have no pointer to offer and yield null.
    if (port < 0 || port >= kNumValuePorts) return nullptr;
    return &values[static_cast<size_t>(port)];
}

// The base class sees every call first, even one with a null value. After that the port number
// alone decides whether the value goes to `values`, to `meters` or to the mode.
void AM_View_GenericEQ::setParameterValue(int32_t port, const float* value) {
    AM_FontControl::setParameterValue(port, value);
    if (value == nullptr) return;
    const float v = genericEQFinite(*value);
    if (port >= 0 && port < kNumValuePorts)
        values[static_cast<size_t>(port)] = v;
    else if (port >= kNumValuePorts && port < kModePort)
        meters[static_cast<size_t>(port - kNumValuePorts)] = v;
    else if (port == kModePort)
        setEQMode(genericEQModeOf(v));
}

// Fills the mode table once. It is called on each paint because the mode port may not have its
// parameter yet; until it does, `modesLoaded` stays false and the next paint tries again.
void AM_View_GenericEQ::loadModes() {
    if (modesLoaded) return;
    const AM_ViewControl_Port* record = getPortRecord(kModePort);
    const ParamInfo* info = record != nullptr ? record->parameter : nullptr;
    if (info == nullptr) {
        AM_STD::debugPrintf("no ports yet?");
        return;
    }
    if (info->kind() == ParamKind::Integer) {
        const int32_t count = genericEQValueCount(*info, kMaxModes);
        for (int32_t k = 0; k < count; ++k) {
            // The table is keyed by the parameter's real value, not by a count from 0, so that
            // setEQMode can look up the mode it is given.
            const float v = info->minValue + static_cast<float>(k);
            modes.add(static_cast<int32_t>(v), genericEQModeText(getControlHost(), *info, v).text);
        }
    }
    // Must be set before the call below, as setEQMode returns at once while it is false. A mode
    // parameter that is not an integer selects mode -1.
    modesLoaded = true;
    setEQMode(info->kind() == ParamKind::Integer ? genericEQModeOf(info->defaultValue) : -1);
}

void AM_View_GenericEQ::setEQMode(int32_t mode) {
    // Modes that arrive before loadModes has finished are ignored. An unchanged mode keeps its
    // layout without another lookup.
    if (!modesLoaded || mode == eqMode) return;
    layout = modes.layoutFor(mode);
    eqMode = mode;
}

// ---- Geometry

AM_EQCurve::Layout AM_View_GenericEQ::curveLayout() const {
    const AM_Rect& b = getBounds();
    return AM_EQCurve::scaledLayout(b.width, b.height);
}

float AM_View_GenericEQ::baseline(float meterOffset) const {
    const AM_Rect& b = getBounds();
    return eqMode < 2 ? b.y + (b.height - 1) / 2 - meterOffset : b.y + b.height - 10;
}

// One step of position or gain is two reference units. In a control of 442 by 234 both scales are
// 2, so position 50 and gain 6 give x = b.x + 20 + 200 and y = b.y + 117 - 24. mouseDrag inverts
// this formula, so the two must change together.
AM_Point AM_View_GenericEQ::handleCentre(int32_t band) const {
    const AM_Rect& b = getBounds();
    const float sx = b.width / kGenericEQReferenceWidth;
    const float sy = b.height / kGenericEQReferenceHeight;
    return {b.x + kGenericEQMargin * sx + 2 * values[static_cast<size_t>(band)] * sx,
            b.y + b.height / 2 - 2 * values[static_cast<size_t>(kMaxBands + band)] * sy};
}

// The target is a box 1.15 times the handle size: a size of 10 at reference scale reaches 5.75 to
// each side. Where handles overlap, the lowest band number wins.
int32_t AM_View_GenericEQ::bandAt(AM_Point point) const {
    const AM_Rect& b = getBounds();
    const float halfW = 1.15f * handleSize * b.width / kGenericEQReferenceWidth / 2;
    const float halfH = 1.15f * handleSize * b.height / kGenericEQReferenceHeight / 2;
    for (int32_t band = 0; band < layout.numBands; ++band) {
        const AM_Point c = handleCentre(band);
        if (std::abs(point.x - c.x) <= halfW && std::abs(point.y - c.y) <= halfH) return band;
    }
    return -1;
}

bool AM_View_GenericEQ::onGainMarker(AM_Point point) const {
    const AM_Rect& b = getBounds();
    // Only the copy used for placing the marker is limited; the stored gain may be larger.
    const float g = std::clamp(values[kOutputGainPort], -kGenericEQDragGainLimit, kGenericEQDragGainLimit);
    const float top = b.y + (b.height - 1) / 2 - kGenericEQGainHandleSize / 2 -
                      2 * g * b.height / kGenericEQReferenceHeight;
    return point.x >= b.x + b.width - kGenericEQGainHandleSize && point.x <= b.x + b.width &&
           point.y >= top && point.y <= top + kGenericEQGainHandleSize;
}

// ---- The pointer

void AM_View_GenericEQ::sendBandValue(int32_t port, float value) {
    values[static_cast<size_t>(port)] = value;
    setValueFromUser(port, &value);
}

// A press is tried against the band handles first, then the output gain marker, and only then may
// it open the menu. Returning false means no drag is to follow.
bool AM_View_GenericEQ::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & 8) != 0) {
        // Every connected parameter takes the value the control shows.
        for (int32_t port = 0; port < kNumValuePorts; ++port)
            sendBandValue(port, values[static_cast<size_t>(port)]);
        return false;
    }
    redraw();
    qDrag = (modifiers & 2) != 0;
    lastY = point.y;
    activeBand = bandAt(point);
    if (activeBand >= 0) {
        const AM_Point c = handleCentre(activeBand);
        grabOffset = {point.x - c.x, point.y - c.y};
        return true;
    }
    if (onGainMarker(point)) {
        // An index one past the last band stands for the output gain, which is how mouseDrag tells
        // it from a band.
        activeBand = layout.numBands;
        return true;
    }
    // A press on empty space without the Q modifier returns true but leaves `activeBand` at -1, so
    // mouseDrag ignores what follows. With the modifier it opens the menu.
    if (!qDrag) return true;
    openMenu(point);
    return false;
}

void AM_View_GenericEQ::mouseDrag(int32_t, float, float, AM_Point point) {
    if (activeBand < 0) return;
    const AM_Rect& b = getBounds();
    const float sx = b.width / kGenericEQReferenceWidth;
    const float sy = b.height / kGenericEQReferenceHeight;
    const float dy = point.y - lastY;
    // Tested before `qDrag`, so the output gain handle moves the gain whichever button is held.
    if (activeBand == layout.numBands) {
        if (dy == 0) return;
        lastY = point.y;
        // Gain moves half a reference unit per unit of travel, the inverse of the marker's two
        // units per step: 10 pixels up at scale 1 adds 5.
        const float gain = values[kOutputGainPort] - dy * 0.5f / sy;
        sendBandValue(kOutputGainPort,
                      std::clamp(gain, -kGenericEQOutputGainLimit, kGenericEQOutputGainLimit));
        return;
    }
    if (qDrag) {
        if (dy == 0) return;
        lastY = point.y;
        const int32_t port = 2 * kMaxBands + activeBand;
        // Q changes by one per pixel whatever the control's size, and moving up raises it. The
        // step is relative to `lastY`, so the value continues from where it was.
        sendBandValue(port, std::clamp(values[static_cast<size_t>(port)] - dy, 0.0f, 100.0f));
        return;
    }
    // The inverse of the handle's centre, so that a press and release in place changes nothing.
    const float f = (point.x - grabOffset.x - (b.x + kGenericEQMargin * sx)) * 0.5f / sx;
    // The band number is itself the position port. At scale 2, a pointer 20 pixels further right
    // gives 20 * 0.5 / 2 = 5 more.
    sendBandValue(activeBand, std::clamp(f, 0.0f, 100.0f));
    const float g = (b.y + b.height / 2 - (point.y - grabOffset.y)) * 0.5f / sy;
    sendBandValue(kMaxBands + activeBand, std::clamp(g, -kGenericEQDragGainLimit, kGenericEQDragGainLimit));
}

void AM_View_GenericEQ::mouseUp(AM_Point point) {
    // Applies the release point as a last drag step, which needs `activeBand` still set. For Q and
    // output gain an unmoved pointer has dy = 0 and sends nothing.
    mouseDrag(0, 0, 0, point);
    activeBand = -1;
    redraw();
}

// Resets the band's gain to its parameter default. The undo step is opened before the value is
// sent, so that it can take in the change, and clearing `activeBand` keeps later moves from
// dragging the handle.
void AM_View_GenericEQ::doubleClick(AM_Point point, uint32_t) {
    const int32_t band = bandAt(point);
    if (band < 0) return;
    const AM_ViewControl_Port* record = getPortRecord(kMaxBands + band);
    if (record != nullptr && record->parameter != nullptr) {
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
            services->beginParameterUndo(this, "Change Parameter", record->parameter);
        sendBandValue(kMaxBands + band, record->parameter->defaultValue);
    }
    redraw();
    activeBand = -1;
}

// ---- The menu

void AM_View_GenericEQ::openMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    auto item = [](const char* title, int32_t index) {
        AM_ControlMenuEntry entry;
        entry.title = title;
        // The item goes above the tag, so one integer carries both and performMenuCommand can
        // separate its own commands from the base class's.
        entry.command = (index << 16) | kGenericEQMenuTag;
        return entry;
    };
    AM_ControlMenu menu{item("Copy", kGenericEQCopyItem),
                        item("Paste", kGenericEQPasteItem),
                        {AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr},
                        item("Clear", kGenericEQClearItem)};
    const AM_ViewControl_Port* record = getPortRecord(kModePort);
    const ParamInfo* info = record != nullptr ? record->parameter : nullptr;
    const int32_t count =
        info != nullptr && info->kind() == ParamKind::Integer ? genericEQValueCount(*info, kMaxModes) : 0;
    // With one mode or none there is nothing to choose, so the separator and the mode items are
    // left out.
    if (count > 1) {
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        for (int32_t k = 0; k < count; ++k) {
            const float v = info->minValue + static_cast<float>(k);
            menu.push_back(
                item(genericEQModeText(getControlHost(), *info, v).text, kGenericEQFirstModeItem + k));
        }
    }
    services->showControlMenu(this, point, menu);
}

bool AM_View_GenericEQ::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // This edit command is swallowed here and never reaches the base class; other foreign commands
    // are passed on below.
    if (tag == kEditMenuTag && (entry->value & 0xFFFF) == kGenericEQIgnoredEditCommand) return true;
    if ((entry->value & 0xFFFF) != kGenericEQMenuTag)
        return AM_FontControl::performMenuCommand(a, tag, c, entry);
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    if (index == kGenericEQCopyItem) {
        // Copies the whole value array, unused bands included, but neither the meters nor the
        // mode. The buffer starts as zeros, so a paste before the first copy sends 0 to every
        // value port.
        genericEQCopyBuffer = values;
    } else if (index == kGenericEQPasteItem) {
        for (int32_t port = 0; port < kNumValuePorts; ++port)
            sendBandValue(port, genericEQCopyBuffer[static_cast<size_t>(port)]);
    } else if (index == kGenericEQClearItem) {
        for (int32_t port = 0; port < kNumValuePorts; ++port) {
            const AM_ViewControl_Port* record = getPortRecord(port);
            // Ports without a parameter, and parameters whose lowest type bit is clear, keep their
            // value.
            if (record != nullptr && record->parameter != nullptr && (record->parameter->type & 1) != 0)
                sendBandValue(port, record->parameter->defaultValue);
        }
    } else if (index >= kGenericEQFirstModeItem) {
        const AM_ViewControl_Port* record = getPortRecord(kModePort);
        if (record == nullptr || record->parameter == nullptr) return true;
        // Turns the item back into a parameter value: item 18 with a minimum of 0 gives mode 2.
        // `eqMode` is not touched here; it follows when setParameterValue receives the mode port.
        const float v = record->parameter->minValue + static_cast<float>(index - kGenericEQFirstModeItem);
        AM_STD::debugPrintf("handled perform menu is called. switching eq mode to %d",
                            static_cast<int32_t>(v));
        setValueFromUser(kModePort, &v);
    }
    redraw();
    return true;
}

// ---- Painting

bool AM_View_GenericEQ::paintWith(AM_Context* context, int32_t slot) const {
    // An unset colour returns false and leaves the context's paint as it was, so a caller must
    // skip the drawing or choose a fallback itself.
    const AM_Colour* colour = getColour(slot);
    if (colour == nullptr) return false;
    context->setPaintColour(colour);
    return true;
}

void AM_View_GenericEQ::draw(AM_Context* context) {
    // Comes first because everything below depends on the mode's layout.
    loadModes();
    const AM_Rect b = getBounds();
    context->pushClip();
    context->intersectClipRect(&b);
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1);
    const float halfHeight = (b.height - 1) / 2;
    if (paintWith(context, kGenericEQBackgroundColour)) context->fillRect(&b);
    if (paintWith(context, kGenericEQBorderColour)) {
        // Inset by half a pixel so that a one-pixel line centred on the frame stays inside the
        // clip.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 1);
    }
    const AM_EQCurve::Layout curve = curveLayout();
    const auto n = static_cast<size_t>(curve.count);
    valueCurve.resize(n);
    meterCurve.resize(n);
    // Two points more than the curve has, one at each end, to close a band's fill on its baseline.
    // The buffers must have their size before drawBand writes into them.
    bandPoints.resize(n + 2);
    const float x0 = b.x + kGenericEQMargin * curve.scaleX;
    if (getColour(kGenericEQValueColour) != nullptr) {
        const float y0 = baseline(0);
        // The value curve starts flat and each drawBand call adds its band's offsets. The sum does
        // not depend on the order, so the active band can go last and lie on top of the others.
        AM_EQCurve::fillBaseline(valueCurve, x0, y0);
        for (int32_t band = 0; band < layout.numBands; ++band)
            if (band != activeBand) drawBand(context, band, y0);
        if (activeBand >= 0 && activeBand < layout.numBands) drawBand(context, activeBand, y0);
        if (paintWith(context, kGenericEQNeutralLineColour)) {
            const AM_Point left{x0, y0};
            const AM_Point right{x0 + 201 * curve.scaleX, y0};
            context->drawLine(&left, &right, neutralLineWidth);
        }
        // The result can be ignored because the enclosing branch has already found this colour. It
        // has to be set again here, since the bands and the neutral line changed the paint.
        paintWith(context, kGenericEQValueColour);
        context->strokePolyline(valueCurve.data(), curve.count, meterLineWidth, false);
    }
    if (paintWith(context, kGenericEQMeterColour)) {
        AM_EQCurve::fillBaseline(meterCurve, x0, baseline(2 * meters[kOutputGainPort]));
        for (int32_t band = 0; band < layout.numBands; ++band)
            AM_EQCurve::addBandCurve(meterCurve, curve, meters[static_cast<size_t>(band)] * curve.scaleX,
                                     2 * meters[static_cast<size_t>(kMaxBands + band)],
                                     meters[static_cast<size_t>(2 * kMaxBands + band)],
                                     layout.types[static_cast<size_t>(band)]);
        // Written as i + 1 < n because n - 1 would wrap round for an empty curve.
        for (size_t i = 0; i + 1 < n; ++i)
            context->drawLine(&meterCurve[i], &meterCurve[i + 1], meterLineWidth);
    }
    for (int32_t band = 0; band < layout.numBands; ++band)
        drawBandHandle(context, band, halfHeight);
    drawGainHandle(context, halfHeight);
    context->popClip();
}

// Draws one band's fill and outline and adds its shape to `valueCurve`. It relies on draw having
// sized the buffers and laid the flat curve.
void AM_View_GenericEQ::drawBand(AM_Context* context, int32_t band, float y0) {
    const AM_EQCurve::Layout curve = curveLayout();
    const int32_t n = curve.count;
    const float x0 = getBounds().x + kGenericEQMargin * curve.scaleX;
    const float yt = std::trunc(y0);
    // A view into `bandPoints` that leaves out the two end points, so what is written here is also
    // the middle of the fill polygon.
    const std::span<AM_Point> offsets(bandPoints.data() + 1, static_cast<size_t>(n));
    AM_EQCurve::fillBaseline(offsets, x0, 0);
    const auto i = static_cast<size_t>(band);
    AM_EQCurve::addBandCurve(offsets, curve, values[i] * curve.scaleX, 2 * values[kMaxBands + i],
                             values[2 * kMaxBands + i], layout.types[i]);
    for (int32_t k = 0; k < n; ++k) {
        // The bare offset must be added to the sum before the next line lifts the point to the
        // baseline; otherwise every band would add the baseline's height again.
        valueCurve[static_cast<size_t>(k)].y += offsets[static_cast<size_t>(k)].y;
        offsets[static_cast<size_t>(k)].y += yt;
    }
    bandPoints.front() = {x0, yt};
    // Lies 2 * (n - 1) to the right of the start, cut to a whole pixel: x0 = 10 and n = 101 give
    // 212 - 2 = 210.
    bandPoints.back() = {std::trunc(x0 + 2.0f * static_cast<float>(n)) - 2, yt};
    if (paintWith(context, kGenericEQFillColours + band))
        context->fillPolygon(bandPoints.data(), n + 2, nullptr);
    const AM_Colour* outlineColour = getColour(kGenericEQOutlineColours + band);
    if (outlineColour == nullptr) return;
    float rgba[4];
    outlineColour->getRGBAFloat(rgba);
    if (band != activeBand) {
        // Dimmed by its luminance, so that light and dark outlines recede alike; black has none to divide.
        const float luminance = 0.299f * rgba[0] + 0.587f * rgba[1] + 0.114f * rgba[2];
        // With `bandOutlineAlpha` at 0.5, an opaque white outline gets 0.5 and a grey of luminance
        // 0.5 gets 1; darker greys would exceed 1 and are clamped. Black keeps the undivided 0.5.
        const float alpha = rgba[3] * bandOutlineAlpha;
        rgba[3] = std::clamp(luminance > 0 ? alpha / luminance : alpha, 0.0f, 1.0f);
    }
    context->setPaintColour(rgba[0], rgba[1], rgba[2], rgba[3]);
    if (bandOutlineCompleteEQ && band == activeBand) {
        context->strokePolyline(offsets.data(), n, bandOutlineWidth, false);
        return;
    }
    // The outline covers only where the band leaves its baseline.
    int32_t first = -1;
    // Both end points lie exactly on the baseline, so once a start is found the search also finds
    // an end, at the last point at the latest.
    int32_t last = n;
    for (int32_t k = 0; k < n + 2; ++k) {
        const float distance = std::abs(bandPoints[static_cast<size_t>(k)].y - yt);
        if (first < 0 && distance > 0.3f) {
            first = k;
        } else if (first >= 0 && distance < 0.3f) {
            last = k;
            break;
        }
    }
    // A band that stays flat, such as one with no gain, has no start and gets no outline. A single
    // raised point is too short to stroke.
    if (first < 0 || last <= first + 1) return;
    // Covers the points first + 1 to last inclusive: a start at 2 and an end at 5 stroke the three
    // points 3, 4 and 5.
    context->strokePolyline(bandPoints.data() + first + 1, last - first, bandOutlineWidth, false);
}

void AM_View_GenericEQ::drawBandHandle(AM_Context* context, int32_t band, float halfHeight) {
    const AM_Rect& b = getBounds();
    const float sx = b.width / kGenericEQReferenceWidth;
    const float sy = b.height / kGenericEQReferenceHeight;
    // Uses halfHeight, which is (height - 1) / 2, so the disc sits half a pixel above handleCentre
    // and in line with the centred baseline.
    const AM_Point c{handleCentre(band).x,
                     b.y + halfHeight - 2 * values[static_cast<size_t>(kMaxBands + band)] * sy};
    const bool coloured = paintWith(context, kGenericEQHandleColours + band);
    if (!coloured) context->setPaintColour(1, 1, 1, 1);
    context->fillCircle(&c, handleSize * 0.5f * sy);
    // Without its own colour a handle is a plain white disc, with no ring, highlight or number.
    if (!coloured) return;
    if (const AM_Colour* ring = getColour(kGenericEQHandleOutlineColour)) {
        float rgba[4];
        ring->getRGBAFloat(rgba);
        if (band != activeBand) rgba[3] *= handleInactiveAlpha;
        context->setPaintColour(rgba[0], rgba[1], rgba[2], rgba[3]);
        context->strokeCircle(&c, 0.45f * handleSize * sy + 0.025f * sy, 0.05f * sy);
    }
    if (handleHighlightAlpha != 0) {
        const float r = 0.2f * handleSize * sy;
        // Up and left of the centre, yet within the disc: for a size of 10 at scale 1 the spot
        // reaches 2.83 + 2 = 4.83 of the radius of 5.
        const AM_Point spot{c.x - r, c.y - r};
        context->setPaintColour(1, 1, 1, handleHighlightAlpha);
        context->fillCircle(&spot, r);
    }
    context->setFont(font);
    context->setFontSize(fontSize);
    if (!paintWith(context, kGenericEQHandleTextColour)) context->setPaintColour(0, 0, 0, 1);
    // Twelve characters hold any 32-bit integer with its sign and terminator.
    char number[12];
    std::snprintf(number, sizeof number, "%d", band + 1);
    const AM_Point t = handleCentre(band);
    const float w = 1.15f * handleSize * sx;
    const float h = 1.15f * handleSize * sy;
    const AM_Rect box{t.x - w / 2, t.y - h / 2 + fontVOffset, w, h};
    context->drawText(number, &box, fontAlignment, fontVAlignment == 1);
}

void AM_View_GenericEQ::drawGainHandle(AM_Context* context, float halfHeight) {
    const AM_Rect& b = getBounds();
    const float sx = b.width / kGenericEQReferenceWidth;
    const float sy = b.height / kGenericEQReferenceHeight;
    if (!paintWith(context, kGenericEQGainHandleColour)) context->setPaintColour(1, 1, 1, 1);
    const float g = std::clamp(values[kOutputGainPort], -kGenericEQDragGainLimit, kGenericEQDragGainLimit);
    const float w = kGenericEQGainHandleSize * sx;
    const float h = kGenericEQGainHandleSize * sy;
    const float left = b.x + b.width + kGenericEQMargin * sx - w;
    // The tip lies at top + h / 2, which works out as the middle minus 2 * g * sy, so it points at
    // the gain's height. The triangle starts 10 units inside the right edge and runs 10 past it,
    // where the clip set in draw cuts it off.
    const float top = b.y + halfHeight + kGenericEQMargin * sy - h - 2 * g * sy;
    const AM_Point triangle[] = {{left, top + h / 2}, {left + w, top}, {left + w, top + h}};
    context->fillPolygon(triangle, 3, nullptr);
}

// ---- Properties

int32_t AM_View_GenericEQ::getPropertyList(AM_View_PropertyInfo* list) {
    // The base class fills the first rows and these follow, so `list` needs room for its count
    // plus 8. The rows point straight at the members, and the number returned must grow with any
    // row added.
    const int32_t count = AM_FontControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    using enum PropertyType;
    own[0] = {floatValue, "MeterLineWidth", nullptr, &meterLineWidth, 0.01f, 10, 0.1f, 0.01f, 0};
    own[1] = {floatValue, "NeutralLineWidth", nullptr, &neutralLineWidth, 0.01f, 10, 0.1f, 0.01f, 0};
    own[2] = {floatValue, "HandleSize", nullptr, &handleSize, 5, 20, 10, 0.1f, 0};
    own[3] = {floatValue, "BandOutlineWidth", nullptr, &bandOutlineWidth, 0.01f, 10, 0.1f, 0.01f, 0};
    own[4] = {floatValue, "HandleInactiveAlpha", nullptr, &handleInactiveAlpha, 0, 1, 0.5f, 0.01f, 0};
    own[5] = {floatValue, "BandOutlineAlpha", nullptr, &bandOutlineAlpha, 0, 1, 0.5f, 0.01f, 0};
    own[6] = {floatValue, "HandleHighlightAlpha", nullptr, &handleHighlightAlpha, 0, 0.3f, 0.1f, 0.01f, 0};
    own[7] = {boolean, "BandOutlineCompleteEQ", nullptr, &bandOutlineCompleteEQ, 0, 1, 0, 0, 0};
    return count + 8;
}
