/*
 * Keeps a curve record and a waves record in step with the engine's parameters and with an
 * attached strip of tiles. Engine values enter through connectParameterPort and setParameterValue,
 * which hand them to takeRecord, takeMorph or takeMode; changes there mark the strip's previews
 * stale or move its selection. Whole-wave edits go the other way: begin an undo step, let an
 * AM_MultiPoint function change the records, then send. The mode decides which record such an edit
 * concerns and how waves are rendered.
 */
#include "AM_View/waves/AM_View_Multipoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/waves/AM_View_MultiOrder.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kMultipointCurveTypes[] = {0x204};
constexpr int32_t kMultipointWavesTypes[] = {0x404};
constexpr int32_t kMultipointSelectTypes[] = {1};
constexpr int32_t kMultipointModeTypes[] = {0};
const AM_ViewControl_PortDescription kMultipointPorts[] = {{0, "Curve", 1, kMultipointCurveTypes},
                                                           {1, "Wavetables", 1, kMultipointWavesTypes},
                                                           {2, "Select", 1, kMultipointSelectTypes},
                                                           {3, "Mode", 1, kMultipointModeTypes}};
const AM_Name32 kMultipointColourNames[] = {"Background", "Border",    "Dot",        "Line",
                                            "Text",       "SelectDot", "MorphCurve", "Curve Fill"};
const AM_Name32 kMultipointGraphicNames[] = {"Background"};
const AM_Name32 kMultipointDotShapes[] = {"square", "circle", ""};
constexpr float kMultipointLastWave = MultiPointCurve::kWaves - 1;

// The preview buffer that all editors of the process share.
float* multipointPreview() {
    // renderWave and getWavePreview both return this buffer, so their values last only until the
    // next such call on any editor. Whoever needs them longer must copy them, as the strip does.
    static float buffer[AM_MultiPoint::kPreviewSize];
    return buffer;
}

// The bytes of a block a port's parameter declares, at most `limit`; 0 for a declaration that is no size.
std::size_t multipointBlockBytes(const ParamInfo* info, std::size_t limit) {
    if (info == nullptr || !std::isfinite(info->maxValue) || info->maxValue < 1) return 0;
    // The cut to 1e9 comes before the conversion, because converting a float too large for size_t
    // is undefined. A declared 5000 with a limit of 4000 gives 4000.
    return std::min(static_cast<std::size_t>(std::min(info->maxValue, 1e9f)), limit);
}

} // namespace

AM_View_Multipoint::AM_View_Multipoint(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds), curve(AM_MultiPoint::makeDefaultCurve()),
      waves(AM_MultiPoint::makeDefaultWaves()) {
    setNumberedName("MultiPoint");
    setup({.numPorts = static_cast<int32_t>(std::size(kMultipointPorts)),
           .ports = kMultipointPorts,
           .numColours = static_cast<int32_t>(std::size(kMultipointColourNames)),
           .colourNames = kMultipointColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kMultipointGraphicNames)),
           .graphicNames = kMultipointGraphicNames});
}

AM_View_Multipoint::~AM_View_Multipoint() {
    // The strip must not call an editor that is gone.
    if (client != nullptr) client->clientDetached(this);
}

AM_ViewControl* AM_View_Multipoint::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Multipoint(host, *bounds);
}

// The base class fills the first entries and three more follow, so the list needs room for both.
// These three point straight at members and are good only while the editor lives.
int32_t AM_View_Multipoint::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "line width", nullptr, &lineWidth, 1, 10, 1, 0.1f, 0};
    own[1] = {PropertyType::floatValue, "dot size", nullptr, &dotSize, 3, 10, 5, 0.1f, 0};
    own[2] = {PropertyType::integer, "dot shape", kMultipointDotShapes, &dotShape, 0, 1, 0, 1, 0};
    return count + 3;
}

// A port can have a record and still no parameter, so both are tested; callers rely on this before
// they read the parameter. The const_cast is needed only to call getPortRecord, as nothing is
// changed.
bool AM_View_Multipoint::portConnected(int32_t port) const {
    const AM_ViewControl_Port* record = const_cast<AM_View_Multipoint*>(this)->getPortRecord(port);
    return record != nullptr && record->parameter != nullptr;
}

// ---- The client

void AM_View_Multipoint::setClient(AM_View_MultiOrder* strip) {
    // The new strip is stored before the old one is told, and clientDetached does not call back,
    // so the calls cannot go in a circle. The strip's own pointer is set by its attachClient.
    AM_View_MultiOrder* old = client;
    client = strip;
    if (old != nullptr && old != strip) old->clientDetached(this);
    if (strip != nullptr) strip->selectWave(currentWave);
}

void AM_View_Multipoint::clientDetached(AM_View_MultiOrder* strip) {
    // A strip that has already been replaced must not cut the link to its successor.
    if (client == strip) client = nullptr;
}

void AM_View_Multipoint::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageControlGoingAway && client != nullptr && sender == client) client = nullptr;
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_View_Multipoint::invalidate(int32_t w) {
    if (client != nullptr) client->invalidateWave(w);
}

void AM_View_Multipoint::invalidateAll() {
    for (int32_t w = 0; w < MultiPointCurve::kWaves; ++w)
        invalidate(w);
}

// ---- Selection

int32_t AM_View_Multipoint::getNumSelected() const {
    return static_cast<int32_t>(
        std::count_if(selected.begin(), selected.end(), [](int32_t s) { return s != 0; }));
}

void AM_View_Multipoint::clearSelection() {
    selected.fill(0);
}

void AM_View_Multipoint::selectOnly(int32_t j) {
    clearSelection();
    // An index out of range, such as the -1 from hitTest, leaves nothing selected.
    if (j >= 0 && j < MultiPointCurve::kSlots) selected[static_cast<std::size_t>(j)] = 1;
}

int32_t AM_View_Multipoint::pointOfDot(int32_t dot) const {
    // The closing dot has no point of its own: with 5 points, dot 5 stands for point 0.
    return dot >= curve.numPoints ? 0 : dot;
}

// ---- Sending

void AM_View_Multipoint::beginEditUndo(int32_t port) {
    // Without services or a connected parameter no undo step is begun, and the edit goes on all
    // the same.
    const AM_ViewControl_Port* record = getPortRecord(port);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr && record != nullptr && record->parameter != nullptr)
        services->beginParameterUndo(this, "Change Parameter", record->parameter);
}

void AM_View_Multipoint::sendRecord(int32_t port) {
    // Comes before the tests, so an edit shows even when no parameter is connected.
    redraw();
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr || record->parameter == nullptr) return;
    const std::size_t bytes = port == kCurvePort ? sizeof curve : sizeof waves;
    // The bridge hands on as many bytes as the parameter declares: more than the record holds are refused.
    if (!(record->parameter->maxValue <= static_cast<float>(bytes))) {
        AM_STD::debugPrintf("AM_View_Multipoint: %s declares %.0f bytes, the record has %d\n",
                            record->parameter->longName, static_cast<double>(record->parameter->maxValue),
                            static_cast<int32_t>(bytes));
        return;
    }
    setValueFromUser(port, getValuePointer(port));
}

// ---- Engine values

void AM_View_Multipoint::connectParameterPort(int32_t port, ParamInfo* info) {
    // The bridge has no float value to show for a record: the connection's empty value is no fault.
    connecting = true;
    // While the flag is up, setParameterValue accepts a null value without printing its message.
    // It is lowered right after, so that later nulls are reported.
    AM_ViewControl::connectParameterPort(port, info);
    connecting = false;
    if ((port != kCurvePort && port != kWavesPort) || !portConnected(port)) return;
    // The engine's record is what the editor shows from now on: an edit of the default would replace it.
    AM_View_Interface* link = bridge();
    const ParamInfo* connected = getPortRecord(port)->parameter;
    if (link == nullptr) return;
    // When the bridge has no block for the parameter, the record held so far stays.
    if (const void* block = link->getParameterRecord(connected->ParamID))
        takeRecord(port, static_cast<const float*>(block));
}

float* AM_View_Multipoint::getValuePointer(int32_t port) {
    // The records travel as float pointers although they are structures. The address also serves
    // as a mark by which setParameterValue knows the editor's own record.
    if (port == kCurvePort) return reinterpret_cast<float*>(&curve);
    if (port == kWavesPort) return reinterpret_cast<float*>(&waves);
    return AM_ViewControl::getValuePointer(port);
}

void AM_View_Multipoint::setParameterValue(int32_t port, const float* value) {
    AM_ViewControl::setParameterValue(port, value);
    if (port == kCurvePort || port == kWavesPort) {
        const AM_ViewControl_Port* record = getPortRecord(port);
        if (value == nullptr || record == nullptr || record->parameter == nullptr) {
            if (!connecting)
                std::printf(
                    "AM_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");
            return;
        }
        // sendRecord passes this very address, so a value that arrives with it is already held.
        if (value == getValuePointer(port)) return;
        takeRecord(port, value);
        return;
    }
    if (value == nullptr) return;
    if (port == kSelectPort) takeMorph(value);
    if (port == kModePort) takeMode(value);
}

void AM_View_Multipoint::takeRecord(int32_t port, const float* value) {
    // The port must have a parameter, since info is read below without a test; both callers make
    // sure of that.
    const ParamInfo* info = getPortRecord(port)->parameter;
    // The engine hands the editor's own record back at a tick: the same bytes change nothing, and taking
    // them again would make the strip fetch every preview anew.
    const std::size_t whole = port == kCurvePort ? sizeof curve : sizeof waves;
    const void* held =
        port == kCurvePort ? static_cast<const void*>(&curve) : static_cast<const void*>(&waves);
    // The whole record is compared only if the parameter declares at least that many bytes; with
    // fewer, memcmp would read past the end of the block.
    if (multipointBlockBytes(info, whole) == whole && std::memcmp(value, held, whole) == 0) return;
    if (port == kCurvePort) {
        AM_MultiPoint::takeCurve(curve, value, multipointBlockBytes(info, sizeof curve));
    } else {
        // A different size is only reported, and as many bytes as both sides have are still taken.
        // The limit of 1 << 30 lets a declaration larger than the record be printed in full.
        if (info->maxValue != static_cast<float>(sizeof waves))
            std::printf("oops... Wavevalues size is %d\n",
                        static_cast<int32_t>(multipointBlockBytes(info, 1u << 30)));
        AM_MultiPoint::takeWaves(waves, value, multipointBlockBytes(info, sizeof waves));
    }
    // A new block can change any of the waves, so all previews go stale.
    invalidateAll();
    redraw();
}

void AM_View_Multipoint::takeMorph(const float* value) {
    const ParamInfo* info = getPortRecord(kSelectPort)->parameter;
    const float minimum = info != nullptr ? info->minValue : 0;
    const float position = *value - minimum;
    // morph keeps the fraction while currentWave gets the nearest whole wave: with a minimum of 1,
    // a value of 4.6 gives morph 3.6 and wave 4. A position that is not finite counts as 0.
    morph = std::isfinite(position) ? std::clamp(position, 0.0f, kMultipointLastWave) : 0.0f;
    const auto nearest = static_cast<int32_t>(std::round(morph));
    // The strip is told only when the nearest wave changes, so small moves in between do not
    // disturb its highlight.
    if (nearest != currentWave) {
        currentWave = nearest;
        if (client != nullptr) client->selectWave(currentWave);
    }
    redraw();
}

void AM_View_Multipoint::takeMode(const float* value) {
    // The 0.1 keeps a float just under a whole number from being cut to the one below: 1.95
    // becomes 2.05 and then 2. Huge or non-finite values count as 0, because converting them to
    // int32_t would be undefined.
    const float v = *value + 0.1f;
    const int32_t m = std::isfinite(v) && std::fabs(v) < 1e6f ? static_cast<int32_t>(v) : 0;
    const int32_t next = m == 1             ? AM_MultiPoint::kModeOpen
                         : m == 2 || m == 3 ? AM_MultiPoint::kModeDrawn
                                            : AM_MultiPoint::kModeCyclic;
    // Previews depend on the mode, so a change makes them all stale; a repeated value must not
    // cause that work.
    if (next == mode) return;
    mode = next;
    invalidateAll();
    redraw();
}

// ---- Whole waves

void AM_View_Multipoint::setCurrentWave(int32_t n) {
    // Stored before it is sent, so takeMorph sees no change when the value comes back. The strip
    // is not told here; it sets its own selection when it calls this.
    currentWave = std::clamp(n, 0, MultiPointCurve::kWaves - 1);
    if (portConnected(kSelectPort)) {
        // Adds the minimum that takeMorph subtracts: with a minimum of 1, wave 3 is sent as 4.
        const float value = getPortRecord(kSelectPort)->parameter->minValue + static_cast<float>(currentWave);
        setValueFromUser(kSelectPort, &value);
    }
    redraw();
}

void AM_View_Multipoint::moveWave(int32_t from, int32_t to) {
    // In the drawn mode the undo step is for the waves record, otherwise for the curve record. It
    // must begin before the change, while the old record is still in place.
    beginEditUndo(mode == AM_MultiPoint::kModeDrawn ? kWavesPort : kCurvePort);
    AM_MultiPoint::moveWave(curve, waves, from, to, mode);
    sendWaveRecord();
}

void AM_View_Multipoint::copyWave(int32_t src, int32_t dst) {
    beginEditUndo(mode == AM_MultiPoint::kModeDrawn ? kWavesPort : kCurvePort);
    AM_MultiPoint::copyWave(curve, waves, src, dst, mode);
    sendWaveRecord();
}

void AM_View_Multipoint::morphWaves(int32_t a, int32_t b) {
    // Same order as in moveWave. a may be greater than b, since the strip passes the tile where
    // the drag began first.
    beginEditUndo(mode == AM_MultiPoint::kModeDrawn ? kWavesPort : kCurvePort);
    AM_MultiPoint::morphWaves(curve, waves, a, b, mode);
    sendWaveRecord();
}

const float* AM_View_Multipoint::renderWave(int32_t w) {
    AM_MultiPoint::renderWave(curve, waves, w, mode, multipointPreview());
    return multipointPreview();
}

const float* AM_View_Multipoint::getWavePreview(int32_t w, int32_t count) {
    AM_MultiPoint::wavePreview(curve, waves, w, mode, count, multipointPreview());
    return multipointPreview();
}

// ---- Geometry

AM_Rect AM_View_Multipoint::editArea() const {
    // Bounds smaller than two margins give a negative width or height; hasArea tells whether the
    // result can be used.
    const AM_Rect& b = getBounds();
    return {b.x + kMargin, b.y + kMargin, b.width - 2 * kMargin, b.height - 2 * kMargin};
}

bool AM_View_Multipoint::hasArea() const {
    const AM_Rect a = editArea();
    return a.width > 0 && a.height > 0;
}

AM_Point AM_View_Multipoint::dotPosition(int32_t j) const {
    const AM_Rect a = editArea();
    const int32_t w = currentWave;
    // The closing dot sits at the right edge. In the open mode its level is fixed at 1; otherwise
    // it repeats the first point, so the curve ends at the level where it began.
    if (j >= curve.numPoints) {
        const float level = mode == AM_MultiPoint::kModeOpen ? 1.0f : curve.y[w][0];
        return {a.x + a.width, a.y + (level + 1) / 2 * a.height};
    }
    // Levels from -1 to 1 spread over the height: in an area 200 high, 0.5 lies at a.y + 1.5 / 2 *
    // 200 = a.y + 150.
    return {a.x + curve.x[w][j] * a.width, a.y + (curve.y[w][j] + 1) / 2 * a.height};
}

int32_t AM_View_Multipoint::hitTest(AM_Point point) const {
    // Compared with squared distances, so the reach is the root of 59, about 7.7: offsets of 7 and
    // 3 give 58 and hit, 6 and 5 give 61 and miss.
    constexpr float kReach = 59;
    int32_t nearest = -1;
    float best = kReach;
    for (int32_t j = 0; j <= curve.numPoints; ++j) {
        const AM_Point p = dotPosition(j);
        const float d = (p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y);
        // Strictly less, so of several dots at one place the lowest index is taken.
        if (d < best) {
            best = d;
            nearest = j;
        }
    }
    return nearest;
}
