/*
 * Connects the envelope records of an editor control to engine parameters and converts between
 * envelope units and pixels. Records arrive on connection or through setParameterValue, are
 * checked into the `envelopes` array, and leave again through sendCurrent. The current envelope
 * index ties the rest together: it picks the record whose settings word supplies tool and
 * snapping, the phase port the timer polls and the record that is sent. The coordinate methods
 * share `timeOffset` and `timeSpan`, which setView derives from the requested view, and they work
 * on the envelope area, so hasArea has to hold before pixels are turned into time or level.
 */
#include "AM_View/envelopes/AM_View_MultiStage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kMultiStageRecordTypes[] = {0x504};
constexpr int32_t kMultiStagePhaseTypes[] = {3};
// Each row sits at its own port number, and a phase row comes four after its record row.
// getMSEGFromPort, envelopePort and phasePort compute with this layout: envelope 5 has its record
// on port 9 and its phase on port 13.
const AM_ViewControl_PortDescription kMultiStagePorts[] = {
    {0, "MSEG1", 1, kMultiStageRecordTypes},  {1, "MSEG2", 1, kMultiStageRecordTypes},
    {2, "MSEG3", 1, kMultiStageRecordTypes},  {3, "MSEG4", 1, kMultiStageRecordTypes},
    {4, "Phase1", 1, kMultiStagePhaseTypes},  {5, "Phase2", 1, kMultiStagePhaseTypes},
    {6, "Phase3", 1, kMultiStagePhaseTypes},  {7, "Phase4", 1, kMultiStagePhaseTypes},
    {8, "MSEG5", 1, kMultiStageRecordTypes},  {9, "MSEG6", 1, kMultiStageRecordTypes},
    {10, "MSEG7", 1, kMultiStageRecordTypes}, {11, "MSEG8", 1, kMultiStageRecordTypes},
    {12, "Phase5", 1, kMultiStagePhaseTypes}, {13, "Phase6", 1, kMultiStagePhaseTypes},
    {14, "Phase7", 1, kMultiStagePhaseTypes}, {15, "Phase8", 1, kMultiStagePhaseTypes}};
// The position of a name is the slot number the drawing code passes to getColour, so names and
// slot constants have to change together: "Border" is slot 1, "Fill" slot 13.
const AM_Name32 kMultiStageColourNames[] = {"Background", "Border",    "Dot",        "Line",       "Text",
                                            "SelectDot",  "Grid",      "SelectLoop", "LoopRegion", "ShadeEnv",
                                            "LoopPoint",  "PhaseLine", "OffLine",    "Fill"};
const AM_Name32 kMultiStageGraphicNames[] = {"Background", "EnvDrag0", "EnvDrag1", "EnvDrag2", "MultiEnv"};
const AM_Name32 kMultiStageDotShapes[] = {"square", "circle", ""};
// The change of phase that must be exceeded before the timer redraws. Phase mode 1 uses the coarse
// value, any other non-zero mode the fine one.
constexpr float kMultiStageCoarsePhase = 0.1f;
constexpr float kMultiStageFinePhase = 0.02f;
constexpr int32_t kMultiStageMaxLayerOffset = 28;

// The bytes of a block a port's parameter declares, at most `limit`; 0 for a declaration that is no size.
std::size_t multiStageBlockBytes(const ParamInfo* info, std::size_t limit) {
    if (info == nullptr || !std::isfinite(info->maxValue) || info->maxValue < 1) return 0;
    // The cut at 1e9 comes before the conversion, because converting a float that the integer type
    // cannot hold is undefined. A declared 3e30 becomes 1e9 and then `limit`.
    return std::min(static_cast<std::size_t>(std::min(info->maxValue, 1e9f)), limit);
}

} // namespace

AM_View_MultiStage::AM_View_MultiStage(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("MultiStage");
    setup({.numPorts = kNumPorts,
           .ports = kMultiStagePorts,
           .numColours = static_cast<int32_t>(std::size(kMultiStageColourNames)),
           .colourNames = kMultiStageColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kMultiStageGraphicNames)),
           .graphicNames = kMultiStageGraphicNames,
           .timerEnabled = true});
    // The defaults must be in place before readSettings, which decodes the settings word of the
    // current record.
    envelopes.fill(AM_Mseg::makeDefault());
    readSettings();
    // The editor starts with tool 1 whatever the default record's settings word says.
    tool = 1;
}

AM_ViewControl* AM_View_MultiStage::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MultiStage(host, *bounds);
}

int32_t AM_View_MultiStage::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The base class fills the front of the list, so `list` needs room for its entries and the
    // five added here. The entries hold the addresses of this control's fields and are usable only
    // as long as the control lives.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {
        PropertyType::integer, "layerOffset", nullptr, &layerOffset, 0, kMultiStageMaxLayerOffset, 0, 1, 0};
    own[1] = {PropertyType::floatValue, "alpha icon off", nullptr, &alphaIconOff, 0, 100, 100, 1, 0};
    own[2] = {PropertyType::floatValue, "line width", nullptr, &lineWidth, 1, 10, 1, 0.1f, 0};
    own[3] = {PropertyType::floatValue, "dot size", nullptr, &dotSize, 3, 10, 5, 0.1f, 0};
    own[4] = {PropertyType::integer, "dot shape", kMultiStageDotShapes, &dotShape, 0, 1, 0, 1, 0};
    return count + 5;
}

int32_t AM_View_MultiStage::getMSEGFromPort(int32_t port) {
    if (port >= 0 && port < 4) return port;
    // Port 9 gives envelope 5, while phase port 5 matches neither range and gives -1.
    if (port >= 8 && port < 12) return port - 4;
    return -1;
}

bool AM_View_MultiStage::portConnected(int32_t port) const {
    const AM_ViewControl_Port* record = const_cast<AM_View_MultiStage*>(this)->getPortRecord(port);
    return record != nullptr && record->parameter != nullptr;
}

// ---- Envelopes and their settings

void AM_View_MultiStage::makeCurrent(int32_t e) {
    // The index changes first, since readSettings reads through current().
    currentEnvelope = e;
    readSettings();
    redraw();
}

void AM_View_MultiStage::readSettings() {
    // Tool and snapping are kept in each record, so switching envelopes, or receiving a new record
    // for the current one, can change the selected tool.
    const MsegEditSettings settings = AM_Mseg::readSettings(current().editSettings);
    tool = settings.tool;
    snapUnit = settings.snapUnit;
    snapValue = settings.snapValue;
}

void AM_View_MultiStage::storeSettings() {
    // This changes the local record only; the engine learns of it with the next sendCurrent.
    editEnvelope(currentEnvelope).editSettings = AM_Mseg::packSettings({tool, snapUnit, snapValue});
}

void AM_View_MultiStage::beginEditUndo() {
    const AM_ViewControl_Port* record = getPortRecord(envelopePort(currentEnvelope));
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr && record != nullptr && record->parameter != nullptr)
        services->beginParameterUndo(this, "Change Parameter", record->parameter);
}

void AM_View_MultiStage::sendCurrent() {
    const int32_t port = envelopePort(currentEnvelope);
    const AM_ViewControl_Port* record = getPortRecord(port);
    // The redraw comes before the checks, so that an edit shows even when the port is unconnected
    // or the send is refused.
    redraw();
    if (record == nullptr || record->parameter == nullptr) return;
    // The bridge hands on as many bytes as the parameter declares: more than the record holds are refused.
    if (!(record->parameter->maxValue <= static_cast<float>(sizeof(MsegEnvelope)))) {
        // The negated comparison also brings a NaN declaration here, as NaN <= size is false.
        AM_STD::debugPrintf("AM_View_MultiStage: %s declares %.0f bytes, the envelope has %d",
                            record->parameter->longName, static_cast<double>(record->parameter->maxValue),
                            static_cast<int32_t>(sizeof(MsegEnvelope)));
        return;
    }
    setValueFromUser(port, reinterpret_cast<const float*>(&editEnvelope(currentEnvelope)));
}

// ---- Engine values

void AM_View_MultiStage::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // `data` is read as a port name of at most 32 characters. A null `data` skips the search, and
    // the message still reaches the base class below.
    if (message == kMessageModulatorLight && data != nullptr)
        for (int32_t e = 0; e < kEnvelopes; ++e) {
            const int32_t port = envelopePort(e);
            if (std::strncmp(static_cast<const char*>(data), getPortDescription(port)->name, 32) != 0 ||
                !portConnected(port))
                continue;
            if (envelopeActive[static_cast<std::size_t>(e)] != argument) redraw();
            envelopeActive[static_cast<std::size_t>(e)] = argument;
        }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_View_MultiStage::connectParameterPort(int32_t port, ParamInfo* info) {
    const int32_t e = getMSEGFromPort(port);
    if (e >= 0 && info != nullptr) {
        bool earlierConnected = false;
        // Only envelopes before this one count. If MSEG3 connects first, envelope 2 becomes
        // current; MSEG1 connecting later takes over, and MSEG2 after that changes nothing.
        for (int32_t k = 0; k < e; ++k)
            earlierConnected = earlierConnected || portConnected(envelopePort(k));
        if (!earlierConnected) currentEnvelope = e;
    }
    // The bridge has no float value to show for a record: the connection's empty value is no fault.
    connecting = true;
    // The base call may deliver a null value to setParameterValue, which stays quiet while
    // `connecting` is set.
    AM_ViewControl::connectParameterPort(port, info);
    connecting = false;
    // The engine's record is what the envelope shows from now on: an edit of the default would replace it.
    AM_View_Interface* link = bridge();
    if (e >= 0 && portConnected(port) && link != nullptr) {
        const ParamInfo* connected = getPortRecord(port)->parameter;
        if (const void* block = link->getParameterRecord(connected->ParamID))
            AM_Mseg::takeUntrusted(editEnvelope(e), block,
                                   multiStageBlockBytes(connected, sizeof(MsegEnvelope)));
    }
    // The record may just have been replaced, so tool and snapping are read again. A phase port
    // has e = -1 and does not match.
    if (e == currentEnvelope) readSettings();
}

float* AM_View_MultiStage::getValuePointer(int32_t port) {
    const int32_t e = getMSEGFromPort(port);
    // The caller gets the address of the live record, not a copy; setParameterValue recognises
    // that address when it comes back.
    if (e >= 0) return reinterpret_cast<float*>(&editEnvelope(e));
    return AM_ViewControl::getValuePointer(port);
}

void AM_View_MultiStage::setParameterValue(int32_t port, const float* value) {
    AM_ViewControl::setParameterValue(port, value);
    const int32_t e = getMSEGFromPort(port);
    if (e < 0) return;
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (value == nullptr || record == nullptr || record->parameter == nullptr) {
        if (!connecting)
            std::printf(
                "AM_View_MultiStage::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");
        return;
    }
    MsegEnvelope& envelope = editEnvelope(e);
    // The value is the control's own record, so there is nothing to take in.
    if (static_cast<const void*>(value) == &envelope) return;
    // The number of bytes read from `value` is the smaller of the declared size and the size of
    // the record.
    AM_Mseg::takeUntrusted(envelope, value, multiStageBlockBytes(record->parameter, sizeof(MsegEnvelope)));
    if (e == currentEnvelope) readSettings();
    redraw();
}

void AM_View_MultiStage::setVisible(bool on, uint32_t mask, bool withSiblings) {
    const bool applies = (mask & getLayerMask()) != 0;
    AM_ViewControl::setVisible(on, mask, withSiblings);
    if (!applies) return;
    // The lowest set bit of the mask is the layer: mask 0x20 gives layer 5, and with a layerOffset
    // of 4 that shows envelope 1.
    const int32_t layer = on && mask != 0 ? std::countr_zero(mask) : 0;
    const int32_t e = layer - layerOffset;
    if (e >= 0 && e < kEnvelopes && portConnected(envelopePort(e))) makeCurrent(e);
}

void AM_View_MultiStage::timer() {
    if (!isVisible(false) || phaseMode == 0) return;
    const AM_ViewControl_Port* record = getPortRecord(phasePort(currentEnvelope));
    AM_View_Interface* link = bridge();
    if (record == nullptr || record->parameter == nullptr || link == nullptr) return;
    const float* value = link->getParameterValuePointer(record->parameter->ParamID);
    if (value == nullptr || !std::isfinite(*value)) return;
    const float threshold = phaseMode == 1 ? kMultiStageCoarsePhase : kMultiStageFinePhase;
    // `phase` keeps the last value that was accepted, so small steps add up. From 3.00, a value of
    // 3.05 is passed over in coarse mode, and 3.11 is drawn.
    if (std::fabs(*value - phase) <= threshold) return;
    phase = *value;
    redraw();
}

// ---- The time view

AM_Rect AM_View_MultiStage::envelopeArea() const {
    const AM_Rect& b = getBounds();
    // The 12 above is the height of the loop bar, which leaves 28 - 12 = 16 below for the icon
    // strip. Bounds of 300 by 140 at the origin give an area of 290 by 112 at (5, 12).
    return {b.x + 5, b.y + 12, b.width - 10, b.height - 28};
}

bool AM_View_MultiStage::hasArea() const {
    const AM_Rect a = envelopeArea();
    return a.width > 0 && a.height > 0;
}

float AM_View_MultiStage::timeToX(float time) const {
    const AM_Rect a = envelopeArea();
    // With an area at x 5, 290 wide, offset 0 and span 16, time 8 lands on 8 / 16 * 290 + 5 = 150.
    // Times outside the view give positions outside the area.
    return (time - timeOffset) / timeSpan * a.width + a.x;
}

float AM_View_MultiStage::levelToY(float level) const {
    const AM_Rect a = envelopeArea();
    // Pixels grow downwards and levels upwards: level 0 is the bottom edge, level 1 the top.
    return a.y + a.height - level * a.height;
}

float AM_View_MultiStage::xToTime(float x) const {
    const AM_Rect a = envelopeArea();
    // The inverse of timeToX, without clamping; the area's width must not be zero.
    return (x - a.x) / a.width * timeSpan + timeOffset;
}

float AM_View_MultiStage::yToLevel(float y) const {
    const AM_Rect a = envelopeArea();
    return (a.height - (y - a.y)) / a.height;
}

void AM_View_MultiStage::setView(float start, float span) {
    // The span is clamped first because the largest start depends on it. With the span at most
    // kMaxTime, the upper limit for the start cannot fall below 0.
    viewSpan = std::clamp(span, 1.0f, MsegEnvelope::kMaxTime);
    viewStart = std::clamp(start, 0.0f, MsegEnvelope::kMaxTime - viewSpan);
    alignView();
    redraw();
}

// Whole pixels per time unit keep the grid lines on pixels; below half a pixel per unit (a narrow editor
// zoomed out) rounding would give none, and the span is used as it is.
void AM_View_MultiStage::alignView() {
    const AM_Rect a = envelopeArea();
    timeSpan = viewSpan;
    timeOffset = viewStart;
    if (a.width <= 0) return;
    const float p = a.width / viewSpan;
    const float whole = std::floor(p + 0.5f);
    // An area 290 wide showing 16 units has 18.125 pixels per unit, rounded to 18. The span
    // becomes 16 * 18.125 / 18, about 16.11, so slightly more time is shown than was asked for.
    if (whole >= 1) timeSpan = viewSpan * p / whole;
    timeOffset = viewStart + (std::trunc(a.x) - a.x) / a.width * timeSpan;
}
