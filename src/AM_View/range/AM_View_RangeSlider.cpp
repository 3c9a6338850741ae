/*
 * Keeps the selected range of the slider and passes changes on to parameters and clients. A new
 * range enters through setRange, which checks or shifts it, writes ports 0 and 1 if both have
 * parameters, stores it and tells the clients; zoom and scroll go out separately through
 * publishZoomAndScroll, which callers run afterwards. A parameter on port 0 or 1 takes precedence
 * over the stored low or high when values are read. The limits come from a client's extent, read
 * on connecting and again when a connected client reports a range.
 */
#include "AM_View/range/AM_View_RangeSlider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kRangeSliderValueTypes[] = {0, 1, 2};
// The position in this table matches the Port enum, whose values are used to look up port records.
const AM_ViewControl_PortDescription kRangeSliderPorts[] = {{0, "Min Value", 3, kRangeSliderValueTypes},
                                                            {1, "Max Value", 3, kRangeSliderValueTypes},
                                                            {2, "Zoom", 3, kRangeSliderValueTypes},
                                                            {3, "Scroll", 3, kRangeSliderValueTypes}};
// Same order as the RangeSliderColour enum that the drawing code uses for getColour.
const AM_Name32 kRangeSliderColourNames[] = {"Background", "Border", "Value", "Bar"};
const AM_Name32 kRangeSliderGraphicNames[] = {"SliderBackground", "SliderMin", "SliderMax"};
// The span that zoom and scroll see stays this share of the full range above 0, and this much below it.
constexpr float kRangeSliderSpanFloor = 0.0001f;

const AM_View_ClientTexts kRangeSliderTexts = {
    "RangeSlider %X", "RangeSlider %X -> NULL", "Range Slider Clients",
    "RangeSlider_MenuMaker visitied %d controls, found %d sliders",
    "NULL -> iRangeSliderClient* client = dynamic_cast<iRangeSliderClient*>( inClient );"};

} // namespace

AM_View_RangeSlider::AM_View_RangeSlider(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds), clients(kRangeSliderTexts) {
    setNumberedName("RangeSlider");
    setup({.numPorts = static_cast<int32_t>(std::size(kRangeSliderPorts)),
           .ports = kRangeSliderPorts,
           .numColours = static_cast<int32_t>(std::size(kRangeSliderColourNames)),
           .colourNames = kRangeSliderColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kRangeSliderGraphicNames)),
           .graphicNames = kRangeSliderGraphicNames});
    // A wheel turn is a gesture of its own, which the view manager ends (and its undo step).
    setWheelEnabled(true);
}

AM_View_RangeSlider::~AM_View_RangeSlider() {
    clients.releaseAll(this);
}

AM_ViewControl* AM_View_RangeSlider::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_RangeSlider(host, *bounds);
}

int32_t AM_View_RangeSlider::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The six entries follow the base ones, so the list needs room for them, and the returned
    // count must grow with each entry added here.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "triangle Height", nullptr, &triangleHeight, 3, 16, 6, 1, 0};
    own[1] = {PropertyType::floatValue, "Glue Distance", nullptr, &glueDistance, 3, 24, 6, 1, 0};
    own[2] = {PropertyType::boolean, "Vertical", nullptr, &vertical, 0, 1, 1, 1, 0};
    own[3] = {PropertyType::boolean, "Flip Triangles", nullptr, &flipTriangles, 0, 1, 0, 0, 0};
    own[4] = {PropertyType::boolean, "Drag Middle", nullptr, &dragMiddle, 0, 1, 0, 0, 0};
    own[5] = {PropertyType::boolean, "Slidable", nullptr, &slidable, 0, 1, 0, 0, 0};
    return count + 6;
}

// ---- Values

ParamInfo* AM_View_RangeSlider::portParameter(int32_t port) {
    // A null result covers both a missing record and a port without a parameter, so callers need a
    // single test to choose between the port and the stored value.
    AM_ViewControl_Port* record = getPortRecord(port);
    return record != nullptr ? record->parameter : nullptr;
}

float AM_View_RangeSlider::normalisedPort(int32_t port, float own) {
    if (const ParamInfo* info = portParameter(port)) {
        const float span = info->maxValue - info->minValue;
        // Equal limits would divide by zero below; the negated test also catches a NaN span.
        if (!(span > 0)) return 0;
        // For a parameter from 20 to 120, the value 45 gives 25 / 100 = 0.25.
        return std::clamp((getValue(port) - info->minValue) / span, 0.0f, 1.0f);
    }
    const float full = fullRange();
    return full > 0 ? std::clamp(own / full, 0.0f, 1.0f) : 0.0f;
}

float AM_View_RangeSlider::getLowNormalised() {
    return normalisedPort(kPortLow, low);
}

float AM_View_RangeSlider::getHighNormalised() {
    return normalisedPort(kPortHigh, high);
}

float AM_View_RangeSlider::getLow() {
    return portParameter(kPortLow) != nullptr ? getValue(kPortLow) : low;
}

float AM_View_RangeSlider::getHigh() {
    return portParameter(kPortHigh) != nullptr ? getValue(kPortHigh) : high;
}

void AM_View_RangeSlider::sendPort(int32_t port, float value) {
    // Does nothing on a port without a parameter, so dragBy can send without checking first.
    if (portParameter(port) != nullptr) setValueFromUser(port, &value);
}

void AM_View_RangeSlider::store(float newLow, float newHigh) {
    // Only records and repaints. Checking the pair, writing the ports and telling the clients are
    // up to the caller.
    low = newLow;
    high = newHigh;
    redraw();
}

void AM_View_RangeSlider::tellClients(const iRangeSliderClient* except) {
    for (int32_t slot = 0; slot < decltype(clients)::kSlots; ++slot) {
        iRangeSliderClient* client = clients.at(slot);
        // Sends the stored pair, so store has to run first. The excepted client reported this
        // range itself and would otherwise get its own change echoed back.
        if (client != nullptr && client != except) client->setVisibleRange(low, high);
    }
}

void AM_View_RangeSlider::readExtent(iRangeSliderClient* client) {
    const float maximum = client->getRangeMaximum();
    minimumSpan = client->getRangeMinimum();
    lowestLow = 0;
    // Each end stops where the other still has room for the smallest span: with a maximum of 1000
    // and a minimum of 10, low may reach 990 and high may not go below 10.
    highestLow = maximum - minimumSpan;
    lowestHigh = minimumSpan;
    highestHigh = maximum;
}

void AM_View_RangeSlider::setRange(float newLow, float newHigh, iRangeSliderClient* origin) {
    // Happens before the request is checked, so the new limits stay even if the range is then
    // refused.
    if (origin != nullptr && clients.isConnected(origin)) readExtent(origin);
    // Written as a negation so that a NaN at either end is refused along with a reversed pair.
    if (!(newLow <= newHigh)) return;
    const ParamInfo* lowInfo = portParameter(kPortLow);
    const ParamInfo* highInfo = portParameter(kPortHigh);
    if (lowInfo != nullptr && highInfo != nullptr) {
        if (newLow < lowInfo->minValue || newHigh > highInfo->maxValue) return;
        sendPort(kPortLow, newLow);
        sendPort(kPortHigh, newHigh);
        store(newLow, newHigh);
        tellClients(origin);
        return;
    }
    // The span comes from the stored range, not from the request. With 20 to 50 stored and a limit
    // of 100, a request for 80 to 110 becomes 70 to 100, and one for -5 to 25 becomes 0 to 30.
    const float span = high - low;
    if (newLow < lowestLow) {
        newLow = lowestLow;
        newHigh = lowestLow + span;
    }
    if (newHigh > highestHigh) {
        newLow = highestHigh - span;
        newHigh = highestHigh;
    }
    // Catches a span that no longer fits: if the limit shrank to 40 while 20 to 80 is stored,
    // asking for 20 to 80 is shifted to -20 to 40 and dropped here.
    if (!(newLow >= 0 && newHigh <= highestHigh)) return;
    store(newLow, newHigh);
    tellClients(origin);
}

void AM_View_RangeSlider::publishZoomAndScroll() {
    const ParamInfo* scrollInfo = portParameter(kPortScroll);
    if (portParameter(kPortZoom) == nullptr || scrollInfo == nullptr) return;
    const float full = fullRange();
    if (!(full > 0)) return;
    const float floor = full * kRangeSliderSpanFloor;
    // A full range of at most 0.0001 has no room below it: the span then stays at its floor.
    const float ceiling = std::max(floor, full - kRangeSliderSpanFloor);
    const float span = std::clamp(high - low, floor, ceiling);
    // For 25 to 50 out of 100 the span is 25, so zoom is log2(4) = 2 and scroll lies 25 / 75, a
    // third of the way, along its port's range.
    const float zoom = std::log2(full / span);
    const float scroll =
        low / (full - span) * (scrollInfo->maxValue - scrollInfo->minValue) + scrollInfo->minValue;
    sendPort(kPortZoom, zoom);
    // With a large full range such as 10000, subtracting 0.0001 is lost in float rounding, so
    // showing everything makes full - span zero and scroll 0 / 0. Such a result is not sent.
    if (std::isfinite(scroll)) sendPort(kPortScroll, scroll);
}

// ---- Clients

void AM_View_RangeSlider::connectClient(iRangeSliderClient* client, bool on) {
    // This return has to cover disconnecting: readExtent calls pure virtual methods, and
    // ~iRangeSliderClient arrives here after the derived class is gone.
    if (!clients.connect(this, client, on)) return;
    readExtent(client);
    // Set directly, so connecting writes no port and does not go through setRange, whose shifting
    // would keep the old span.
    low = 0;
    high = highestHigh;
    redraw();
}

void AM_View_RangeSlider::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    clients.addClientMenu(*this);
}

bool AM_View_RangeSlider::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                             const AM_MenuEntry* entry) {
    if (clients.performClientMenuCommand(*this, context, entry)) return true;
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

void AM_View_RangeSlider::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file != nullptr) clients.outputClientLines(*this, file);
}

void AM_View_RangeSlider::setProperty(const char* name, int32_t id, const char* text) {
    if (!clients.readClientLine(*this, name, text)) AM_ViewControl::setProperty(name, id, text);
}

// ---- The client side

iRangeSliderClient::~iRangeSliderClient() {
    if (connectedTo != nullptr) connectedTo->connectClient(this, false);
}

void iRangeSliderClient::reportVisibleRange(float low, float high) {
    // Passing itself as origin both triggers the re-read of the extent and exempts this client
    // from the setVisibleRange call.
    if (connectedTo != nullptr) connectedTo->setRange(low, high, this);
}
