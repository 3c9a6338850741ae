/*
 * Connects the graph control to its ports, style preference, menu, wheel and dropped sources, and
 * decides on each timer tick whether a new picture is due. Connecting a data port sets graphType.
 * The menu, the preference and setStyle all write one style index shared by every data graph in
 * the process, and the timer reads it to pace rendering. When a tick is due, the timer calls
 * renderGraph and then redraw, in that order, so the screen shows the new image.
 */
#include "AM_View/graphs/AM_View_DataGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

namespace {

constexpr int32_t kDataGraphBinaryTypes[] = {kParamTypeComplexBinary};
constexpr int32_t kDataGraphComplexTypes[] = {static_cast<int32_t>(ParamKind::Complex)};
constexpr int32_t kDataGraphCloudTypes[] = {0x704};
constexpr int32_t kDataGraphMeterTypes[] = {static_cast<int32_t>(ParamKind::Display)};
constexpr int32_t kDataGraphFloatTypes[] = {static_cast<int32_t>(ParamKind::Continuous)};
constexpr int32_t kDataGraphSteppedTypes[] = {static_cast<int32_t>(ParamKind::Integer)};
// The first field of each row is the port number used by the k...Port constants, so rows and
// constants must change together: "ScopeSource1" at 8 is kFirstSourcePort. The third field is the
// length of the type list after it.
const AM_ViewControl_PortDescription kDataGraphPorts[] = {
    {0, "DataGraph Value", 1, kDataGraphBinaryTypes},
    {1, "Oscilloscope", 1, kDataGraphBinaryTypes},
    {2, "DoUpdate", 1, kDataGraphMeterTypes},
    {3, "Plain Spectrum", 1, kDataGraphComplexTypes},
    {4, "Blur", 1, kDataGraphFloatTypes},
    {5, "Meter Value (On)", 1, kDataGraphMeterTypes},
    {6, "Points", 1, kDataGraphCloudTypes},
    {7, "Meter Value (Off)", 1, kDataGraphMeterTypes},
    {8, "ScopeSource1", 1, kDataGraphSteppedTypes},
    {9, "ScopeSource2", 1, kDataGraphSteppedTypes},
    {10, "ScopeSource3", 1, kDataGraphSteppedTypes},
    {11, "ScopeSource4", 1, kDataGraphSteppedTypes},
    {12, "Wheel", 1, kDataGraphFloatTypes},
};
// The order matches the colour slot constants: "Value" is kValueColour (2) and "Grid" is
// kGridColour (5).
const AM_Name32 kDataGraphColours[] = {"Background", "Border", "Value",  "Value2",
                                       "Marks",      "Grid",   "Value3", "Value4"};
const AM_Name32 kDataGraphGraphics[] = {"DataGraphBackground", "DataGraphAlphaMask"};
constexpr int32_t kDataGraphPreferenceId = 1;
// How many styles the menu and the preference offer: all five with an oscilloscope parameter,
// otherwise the first three, "eco" to "glow".
constexpr int32_t kDataGraphFullStyles = 5;
constexpr int32_t kDataGraphPlainStyles = 3;
constexpr int32_t kDataGraphForcedRedrawLimit = 120;
constexpr int32_t kDataGraphForcedRedrawTicks = 3;
constexpr float kDataGraphPlayRangeStep = 1e-5f;

int32_t dataGraphStyle = AM_GraphStyles::kGlow;

const char* const kDataGraphSection = "DataGraph";
const char* const kDataGraphModeKey = "Graph Mode";

// The number of ticks between renders while the divider is counting: every second tick for eco,
// every tick for the other styles.
int32_t dataGraphReload() {
    return dataGraphStyle == AM_GraphStyles::kEco ? 2 : 1;
}

} // namespace

AM_View_DataGraph::AM_View_DataGraph(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds), points(AM_GraphRecords::kMaxPoints) {
    setNumberedName(getTypeName());
    // The tables passed here have static storage, so pointers to them stay valid for the control's
    // whole life.
    setup({.numPorts = static_cast<int32_t>(std::size(kDataGraphPorts)),
           .ports = kDataGraphPorts,
           .numColours = static_cast<int32_t>(std::size(kDataGraphColours)),
           .colourNames = kDataGraphColours,
           .numGraphics = static_cast<int32_t>(std::size(kDataGraphGraphics)),
           .graphicNames = kDataGraphGraphics,
           .timerEnabled = true});
    rebuildLevelTable();
}

AM_View_DataGraph::~AM_View_DataGraph() = default;

// The constructor is private, so controls are made here. The bounds pointer is dereferenced and
// must not be null.
AM_ViewControl* AM_View_DataGraph::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_DataGraph(host, *bounds);
}

int32_t AM_View_DataGraph::getStyle() {
    return dataGraphStyle;
}

void AM_View_DataGraph::setStyle(int32_t style) {
    // Indices 5 to 9 are accepted although they have no name; an index outside the list leaves the
    // style as it was.
    if (style >= 0 && style < AM_GraphStyles::kListSlots) dataGraphStyle = style;
}

// ---- Ports and properties

void AM_View_DataGraph::connectParameterPort(int32_t port, ParamInfo* info) {
    // A refused spectrum returns before the base class is told of it, and clearing the count drops
    // the points of the first path. A null info, which disconnects, passes over all these checks.
    if (info != nullptr && port == kSpectrumPort &&
        info->maxValue != static_cast<float>(AM_GraphRecords::kSpectrumBytes)) {
        AM_STD::debugPrintf("AM_View_DataGraph::connectParameterPort %s Param 3 / %s is wrong type",
                            getName(), info->longName);
        graphs[0].count = 0;
        return;
    }
    // Of ports 0 to 6 this leaves the four data ports 0, 1, 3 and 6. Their record copy gets its
    // room here, from the parameter's maximum, before the port is connected.
    if (info != nullptr && port >= 0 && port <= kPointsPort && port != kDoUpdatePort && port != kBlurPort &&
        port != kPlayOnPort && !records[static_cast<size_t>(port)].reserve(info->maxValue)) {
        AM_STD::debugPrintf("AM_View_DataGraph::connectParameterPort %s Param %d / %s is too large",
                            getName(), port, info->longName);
        return;
    }
    // The value texts come from the first source port connected while a bridge exists, and are
    // kept after that. Parameter drops are matched against them, so without them such a drop does
    // nothing.
    if (info != nullptr && port >= kFirstSourcePort && port < kFirstSourcePort + kSourcePorts &&
        sourceTexts.empty())
        if (AM_View_Interface* link = bridge()) sourceTexts = link->buildValueTexts(info);
    AM_FontControl::connectParameterPort(port, info);
    // This runs after the base call because it looks at the ports' current connections. The type
    // is then set from the port just connected, so with several data ports the last one connected
    // decides.
    updateGraphType();
    if (info != nullptr) {
        if (port == kPathPort) graphType = GraphType_HorizontalPath;
        if (port == kScopePort) graphType = GraphType_ScopeMinMax;
        if (port == kSpectrumPort) graphType = GraphType_AnalyserSpectrum2048;
        if (port == kPointsPort) graphType = GraphType_PointCloud;
    }
}

// The type falls back to NoGraph only once all four data ports are empty; while one is connected
// it stays as it is.
void AM_View_DataGraph::updateGraphType() {
    for (const int32_t port : {kPathPort, kScopePort, kSpectrumPort, kPointsPort})
        if (getParamInfo(port) != nullptr) return;
    graphType = GraphType_NoGraph;
}

int32_t AM_View_DataGraph::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    // The entries follow those of the base class, so the caller's list needs room for both. Each
    // holds a pointer to a member, so the members must stay at a fixed address while the list is
    // in use.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "min dB", nullptr, &minDb, -100, 10, -24, 1, 0};
    own[1] = {PropertyType::floatValue, "range dB", nullptr, &rangeDb, 6, 120, 48, 1, 0};
    own[2] = {PropertyType::floatValue, "Line Width Graph", nullptr, &lineWidthGraph, 0.5f, 5, 1, 0.1f, 0};
    own[3] = {PropertyType::floatValue, "Line Width Normal", nullptr, &lineWidthNormal, 0.5f, 5, 1, 0.1f, 0};
    own[4] = {PropertyType::floatValue, "Line Width Thick", nullptr, &lineWidthThick, 0.5f, 5, 1, 0.1f, 0};
    own[5] = {
        PropertyType::integer, "Redraws before Standby", nullptr, &redrawsBeforeStandby, 1, 100, 5, 0.1f, 0};
    own[6] = {PropertyType::integer, "PolygonLine", nullptr, &polygonLine, 0, 3, 0, 1, 0};
    own[7] = {PropertyType::floatValue, "Poly Xoff", nullptr, &polyXoff, -10, 10, 0, 0.05f, 0};
    own[8] = {PropertyType::floatValue, "Poly Yoff", nullptr, &polyYoff, 0.5f, 10, 1, 0.05f, 0};
    own[9] = {PropertyType::floatValue, "AverageFactor", nullptr, &averageFactor, 1, 20, 7, 0.1f, 0};
    own[10] = {PropertyType::floatValue, "xResolution", nullptr, &xResolution, 0.1f, 1, 0.1f, 0.1f, 0};
    own[11] = {PropertyType::integer, "Label Position", nullptr, &labelPosition, 0, 2, 0, 1, 0};
    own[12] = {PropertyType::floatValue, "hexagonClip", nullptr, &hexagonClip, 0, 50, 0, 0.1f, 0};
    return count + 13;
}

// ---- The style preference and menu

void AM_View_DataGraph::collectPreferences(std::vector<const PreferenceGUIInfo*>& list) {
    // One record for every data graph of the process, kept to its end: the preferences store and the
    // other graphs hold on to it.
    static const PreferenceGUIInfo info(
        kDataGraphSection, kDataGraphModeKey, "glow", kDataGraphPreferenceId, kPreferenceScopeType,
        AM_GraphStyles::dataGraphList(),
        getParamInfo(kScopePort) != nullptr ? kDataGraphFullStyles : kDataGraphPlainStyles, true);
    list.push_back(&info);
}

void AM_View_DataGraph::notifyPreferenceChanged(const char* key, const char* value) {
    AM_STD::debugPrintf("notifyPreferenceChanged %s %s, %s", getName(), key != nullptr ? key : "",
                        value != nullptr ? value : "");
    // The arguments only go to the log. The style is read back from the storage, so a notice about
    // another key merely reads the same value again.
    readGraphModePreference();
}

void AM_View_DataGraph::readGraphModePreference() {
    AM_IPreferencesStorage* storage = getControlHost()->getPreferenceStorage();
    if (storage == nullptr) return;
    const int32_t found = AM_GraphStyles::find(
        AM_GraphStyles::dataGraphList(),
        storage->getPreference(kDataGraphSection, kDataGraphModeKey, kDataGraphPreferenceId));
    // A missing or unknown text gives -1 and keeps the current style.
    if (found >= 0) dataGraphStyle = found;
}

bool AM_View_DataGraph::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & 2) != 0) openStyleMenu(point);
    redraw();
    return false;
}

void AM_View_DataGraph::openStyleMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    const int32_t offered =
        getParamInfo(kScopePort) != nullptr ? kDataGraphFullStyles : kDataGraphPlainStyles;
    const AM_Name32* names = AM_GraphStyles::dataGraphList();
    AM_ControlMenu menu;
    // The style travels in the upper 16 bits and the menu's tag in the lower ones: glow is (50 +
    // 2) << 16 | 5 = 3407877. performMenuCommand undoes this with 3407877 >> 16 = 52, minus 50 =
    // 2. The name texts belong to the static list, so they outlive the menu.
    for (int32_t i = 0; i < offered; ++i)
        menu.push_back(
            {AM_ControlMenuEntry::Kind::Item, names[i].text, ((kFirstStyleItem + i) << 16) | kStyleMenuTag,
             i == dataGraphStyle ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});
    services->showControlMenu(this, point, menu);
}

bool AM_View_DataGraph::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t style = (entry->value >> 16) - kFirstStyleItem;
    // Edit menu commands and values without the style tag go to the base class. The range check
    // keeps the list index below 10.
    if (tag == kEditMenuTag || (entry->value & 0xFFFF) != kStyleMenuTag || style < 0 ||
        style >= AM_GraphStyles::kListSlots)
        return AM_FontControl::performMenuCommand(a, tag, c, entry);
    const AM_Name32& name = AM_GraphStyles::dataGraphList()[style];
    // An empty slot counts as handled but changes nothing.
    if (name.text[0] == '\0') return true;
    // The style takes effect even without a storage; it is then just not saved.
    dataGraphStyle = style;
    if (AM_IPreferencesStorage* storage = getControlHost()->getPreferenceStorage())
        storage->setPreference(kDataGraphSection, kDataGraphModeKey, name.text, kDataGraphPreferenceId,
                               kPreferenceEditor, true);
    redraw();
    return true;
}

// ---- The wheel

void AM_View_DataGraph::mouseWheel(int32_t, float delta) {
    const ParamInfo* info = getParamInfo(kWheelPort);
    if (info == nullptr) return;
    // Each event moves the value by one whole step whatever the size of delta, and a delta of 0
    // counts as down. At the end of the range the value stays there.
    const float v =
        std::clamp(getValue(kWheelPort) + (delta > 0 ? 1.0f : -1.0f), info->minValue, info->maxValue);
    setValueFromUser(kWheelPort, &v);
}

// ---- The timer

float AM_View_DataGraph::meterValue(int32_t port) {
    const ParamInfo* info = getParamInfo(port);
    AM_View_Interface* link = bridge();
    const float* value =
        info != nullptr && link != nullptr ? link->getParameterValuePointer(info->ParamID) : nullptr;
    return value != nullptr && std::isfinite(*value) ? *value : 0.0f;
}

// A play-range meter, normalised into 0 .. 1; true when it moved by more than the step.
bool AM_View_DataGraph::updatePlayRange(int32_t port, float& stored) {
    const ParamInfo* info = getParamInfo(port);
    if (info == nullptr) return false;
    const float span = info->maxValue - info->minValue;
    // With a range of 0 to 127, a meter at 63.5 gives 0.5. An empty range gives 0 instead of
    // dividing by zero.
    const float v = span != 0 ? std::clamp((meterValue(port) - info->minValue) / span, 0.0f, 1.0f) : 0.0f;
    // The stored value changes only when the step is exceeded, so a slow drift adds up until it
    // counts. The negated comparison also rejects NaN.
    if (!(std::fabs(v - stored) > kDataGraphPlayRangeStep)) return false;
    stored = v;
    return true;
}

void AM_View_DataGraph::timer() {
    // While the control is hidden nothing is rendered and all the counters stand still.
    if (!isVisible(true)) return;
    // The counter starts at 0, so the first visible tick is due. Each render sets it to 3, so it
    // reaches 0 on the third tick after and the graph is rendered at least that often, even with
    // unchanged data.
    bool due = --forcedRedraw <= 0;
    if (!due) forcedRedraw = std::min(forcedRedraw, kDataGraphForcedRedrawLimit);
    // The call stands before the "||" so that it runs even when due is already true; the other way
    // round, the stored play position would fall behind.
    due = updatePlayRange(kPlayOnPort, playOn) || due;
    due = updatePlayRange(kPlayOffPort, playOff) || due;
    if (getParamInfo(kDoUpdatePort) != nullptr) {
        const float v = meterValue(kDoUpdatePort);
        if (v != lastDoUpdate || dirty) {
            // A change asks for several renders, five by default, so that older frames go on
            // fading after the value has settled. Eco needs just one.
            pendingRedraws = dataGraphStyle >= AM_GraphStyles::kFast ? redrawsBeforeStandby : 1;
            lastDoUpdate = v;
        }
        if (pendingRedraws > 0) {
            --pendingRedraws;
            active = true;
        }
        // The divider counts only while a render is wanted, and active holds the request until it
        // runs out. In eco with the divider at 2, a change on one tick lowers it to 1 and the
        // render comes on the next.
        if (active && --divider <= 0) {
            active = false;
            divider = dataGraphReload();
            due = true;
        }
    } else if (--divider <= 0 || dirty) {
        divider = dataGraphReload();
        due = true;
    }
    divider = std::min(divider, 2);
    if (!due) return;
    renderGraph(true);
    redraw();
    forcedRedraw = kDataGraphForcedRedrawTicks;
}

// ---- Drops of scope sources

bool AM_View_DataGraph::canAcceptScopeDrop(const Drop& drop) {
    // One connected source port is enough, whatever it holds, since assignScopeSource can replace
    // a source.
    bool connected = false;
    for (int32_t port = kFirstSourcePort; port < kFirstSourcePort + kSourcePorts; ++port)
        connected = connected || getParamInfo(port) != nullptr;
    if (!connected) return false;
    return drop.kind == kDropSource || (drop.kind == kDropParameter && drop.parameter != nullptr &&
                                        (drop.parameter->flags.load() & kDropParameterFlag) != 0);
}

void AM_View_DataGraph::assignScopeDrop(const Drop& drop) {
    AM_View_Interface* link = bridge();
    if (drop.kind == kDropSource) {
        AM_STD::debugPrintf("AM_View_DataGraph figure out assigning %s",
                            drop.text != nullptr ? drop.text : "");
        int32_t index = -1;
        if (link != nullptr) {
            const std::vector<AM_Name32>& sources = link->getModulatorList();
            // A valid index wins over the name. The loop below runs only while index is negative,
            // so it searches by name when needed and stops at the first match. With no match, -1
            // reaches assignScopeSource, which ignores it.
            if (drop.sourceIndex >= 0 && drop.sourceIndex < static_cast<int32_t>(sources.size()))
                index = drop.sourceIndex;
            for (size_t i = 0; index < 0 && drop.text != nullptr && i < sources.size(); ++i)
                if (std::strcmp(sources[i].text, drop.text) == 0) index = static_cast<int32_t>(i);
        }
        assignScopeSource(index);
        return;
    }
    if (drop.kind != kDropParameter || drop.parameter == nullptr || sourceTexts.empty() ||
        (drop.parameter->flags.load() & kDropParameterFlag) == 0)
        return;
    const char* module = link != nullptr ? link->getModuleName(drop.parameter->moduleIndex) : nullptr;
    char wanted[2 * sizeof(AM_Name32)];
    // Source texts are compared in the form "module:parameter"; an unknown module leaves the part
    // before the colon empty. Text that doesn't fit the buffer is cut, not written past its end.
    std::snprintf(wanted, sizeof wanted, "%s:%s", module != nullptr ? module : "", drop.parameter->shortName);
    for (size_t i = 0; i < sourceTexts.size(); ++i) {
        if (std::strcmp(sourceTexts[i].text, wanted) != 0) continue;
        AM_STD::debugPrintf("Entry %d - %s", static_cast<int32_t>(i), wanted);
        // The position in the list is itself the value written to the port.
        assignScopeSource(static_cast<int32_t>(i));
        return;
    }
}

void AM_View_DataGraph::assignScopeSource(int32_t index) {
    if (index < 0) return;
    const auto value = static_cast<float>(index);
    for (int32_t port = kFirstSourcePort; port < kFirstSourcePort + kSourcePorts; ++port) {
        // A port at 0 counts as free, so sources fill the connected ports in order before one is
        // replaced.
        if (getParamInfo(port) == nullptr || getValue(port) != 0) continue;
        AM_STD::debugPrintf("v %f", static_cast<double>(value));
        setValueFromUser(port, &value);
        // Filling a free port restarts the turn, so the next replacement begins at the first
        // source port.
        sourceCounter = 0;
        return;
    }
    // With no free port left, the connected ones are replaced in turn: 8, 9, 10, 11, then 8 again.
    // The counter moves on before the connection check, so unconnected ports are stepped over, and
    // four tries visit each port once, which ends the loop even if none is connected.
    for (int32_t tries = 0; tries < kSourcePorts; ++tries) {
        const int32_t port = kFirstSourcePort + sourceCounter;
        sourceCounter = (sourceCounter + 1) % kSourcePorts;
        if (getParamInfo(port) == nullptr) continue;
        setValueFromUser(port, &value);
        return;
    }
}
