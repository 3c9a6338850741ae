/*
 * Shows and edits a four-point curve, for keys or for velocities, with both curves kept packed in
 * `block`. A press picks the nearest point, drag steps move it in pixels, moveGrabbed turns the
 * pixels into 7-bit values and keeps the points in order, and sendBlock passes the whole block on.
 * The mode decides which two words are read and written, so painting, hit testing and dragging
 * agree on the curve. mouseDown has to come before the drag steps, since it sets the point and the
 * position they build on.
 */
#include "AM_View/Controls/values/scale/AM_View_Scale4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kScale4BlockTypes[] = {4, kParamTypeComplexBinary};
constexpr int32_t kScale4MeterTypes[] = {0, 1, 3};
const AM_ViewControl_PortDescription kScale4Ports[] = {{0, "Scale", 2, kScale4BlockTypes},
                                                       {1, "Meter", 3, kScale4MeterTypes}};
const AM_Name32 kScale4ColourNames[] = {"Background", "Border",    "Dot",   "Line",
                                        "Text",       "SelectDot", "Meter", "Fill"};
// The values are positions in kScale4ColourNames. Fill is set to 7 by hand because Text, SelectDot
// and Meter, at 4 to 6, are not painted here.
enum Scale4Colour : int32_t { kScale4Background, kScale4Border, kScale4Dot, kScale4Line, kScale4Fill = 7 };
const AM_Name32 kScale4GraphicNames[] = {"Background"};
const AM_Name32 kScale4DotShapes[] = {"square", "circle", ""};
constexpr const char* kScale4NoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Drawing spreads keys 20 to 110 over the width (110 - 20 = 90), dragging spreads 21 to 109 (109 -
// 21 = 88). A changed limit needs its span changed as well.
constexpr int32_t kScale4LowestKey = 20;
constexpr float kScale4KeySpan = 90;
constexpr int32_t kScale4FirstDraggedKey = 21;
constexpr int32_t kScale4LastDraggedKey = 109;
constexpr float kScale4DraggedKeySpan = 88;
constexpr float kScale4Top = 127;

float scale4Distance2(AM_Point a, AM_Point b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The whole part of a finite `v`, limited to `low`..`high`.
int32_t scale4Limited(float v, int32_t low, int32_t high) {
    // Casting NaN or infinity to an integer is undefined, so both give `low`. Limiting before the
    // cast protects it from huge values too: 200.7 with 0..127 becomes 200, then 127.
    if (!std::isfinite(v)) return low;
    return static_cast<int32_t>(std::clamp(std::trunc(v), static_cast<float>(low), static_cast<float>(high)));
}

} // namespace

AM_View_Scale4::AM_View_Scale4(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Scale4");
    setup({.numPorts = 2,
           .ports = kScale4Ports,
           .numColours = 8,
           .colourNames = kScale4ColourNames,
           .numGraphics = 1,
           .graphicNames = kScale4GraphicNames});
}

AM_ViewControl* AM_View_Scale4::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Scale4(host, *bounds);
}

// ---- The block

int32_t AM_View_Scale4::pointOf(uint32_t word, int32_t index) {
    // The shift is 24 for index 0 and 0 for index 3: from 0x30405060, index 1 shifts by 16 and
    // gives 0x40, which is 64. An index outside 0 to 3 makes the shift itself undefined.
    return static_cast<int32_t>((word >> (24 - 8 * index)) & 0x7Fu);
}

uint32_t AM_View_Scale4::withPoint(uint32_t word, int32_t index, int32_t v) {
    const int32_t shift = 24 - 8 * index;
    // The whole byte is cleared, its top bit included, before the low 7 bits of `v` go in. A `v`
    // of 128 would be stored as 0, so callers limit it first.
    return (word & ~(0xFFu << shift)) | ((static_cast<uint32_t>(v) & 0x7Fu) << shift);
}

std::string AM_View_Scale4::pointText(bool velocity, int32_t x, int32_t y) {
    char text[32];
    if (velocity)
        std::snprintf(text, sizeof text, "Vel%d -> %d", x, y);
    else
        std::snprintf(text, sizeof text, "%s%d -> %d", kScale4NoteNames[x % 12], x / 12 - 3, y);
    return text;
}

const ParamInfo* AM_View_Scale4::scaleParameter() const {
    const AM_ViewControl_Port* record = const_cast<AM_View_Scale4*>(this)->getPortRecord(kScalePort);
    return record != nullptr ? record->parameter : nullptr;
}

void AM_View_Scale4::setParameterValue(int32_t port, const float* value) {
    const auto* own = reinterpret_cast<const float*>(block.data());
    // sendBlock gives out the address of `block` itself, so the same pointer may come back here.
    // The copy is skipped then, because memcpy must not work on overlapping memory.
    if (port == kScalePort && value != nullptr && value != own) {
        const ParamInfo* info = scaleParameter();
        // Never more than the block, whatever the parameter says of its size.
        const float declared = info != nullptr ? info->maxValue : 0;
        // A declared size of 8 fills the key curve's two words and leaves the velocity curve
        // alone. A negative or non-finite size copies nothing.
        const auto bytes = static_cast<std::size_t>(
            std::clamp(std::isfinite(declared) ? declared : 0.0f, 0.0f, static_cast<float>(kBlockBytes)));
        std::memcpy(block.data(), value, bytes);
    }
    AM_ViewControl::setParameterValue(port, value);
}

void AM_View_Scale4::sendValue(int32_t port, const float* value) {
    const ParamInfo* info = scaleParameter();
    AM_View_Interface* link = bridge();
    if (port != kScalePort || info == nullptr || link == nullptr || value == nullptr) {
        AM_ViewControl::sendValue(port, value);
        return;
    }
    const float declared = info->maxValue;
    // With a declared size of 20 the buffer holds the 16 bytes of the block and four zeros. At 16
    // or less the value's own memory is passed on.
    if (declared > kBlockBytes) {
        // The bridge copies the parameter's declared size: give it that many bytes.
        sendBuffer.assign(static_cast<std::size_t>(std::min(declared, 1e8f)), 0);
        std::memcpy(sendBuffer.data(), value, kBlockBytes);
        link->setParameterFromControl(info->ParamID, reinterpret_cast<const float*>(sendBuffer.data()));
    } else {
        link->setParameterFromControl(info->ParamID, value);
    }
    showValueInfo(port, value);
}

void AM_View_Scale4::showValueInfo(int32_t port, const float* value) {
    if (port != kScalePort) {
        AM_ViewControl::showValueInfo(port, value);
        return;
    }
    // The grabbed index wins during a drag, as moveGrabbed changes it when points swap places.
    // With neither set, -1 makes publishPoint return.
    publishPoint(grabbed >= 0 ? grabbed : hovered);
}

void AM_View_Scale4::publishPoint(int32_t index) {
    AM_ViewControlHost* host = getControlHost();
    const ParamInfo* info = scaleParameter();
    AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(0) : nullptr;
    if (index < 0 || record == nullptr || info == nullptr) return;
    AM_View_Interface* link = host->getViewInterface();
    record->source = link != nullptr ? link->getModuleInfo(info->moduleIndex) : nullptr;
    std::snprintf(record->title, sizeof record->title, "%s", velocityMode ? "Velocity Scale" : "Key Scale");
    const std::string text = pointText(velocityMode, pointOf(xWord(), index), pointOf(yWord(), index));
    std::snprintf(record->text, sizeof record->text, "%s", text.c_str());
    host->publishInfoRecord(0, true);
}

void AM_View_Scale4::sendBlock() {
    setValueFromUser(kScalePort, reinterpret_cast<const float*>(block.data()));
}

// ---- Geometry

AM_Rect AM_View_Scale4::inner() const {
    const AM_Rect& b = getBounds();
    return {b.x + kInset, b.y + kInset, b.width - 2 * kInset, b.height - 2 * kInset};
}

AM_Point AM_View_Scale4::velocityToPoint(uint32_t xWord, uint32_t yWord, int32_t index) const {
    const AM_Rect r = inner();
    const auto x = static_cast<float>(pointOf(xWord, index));
    const auto y = static_cast<float>(pointOf(yWord, index));
    // Pixels grow downwards, so y is turned over: 127 lands on the top edge of the inner rectangle
    // and 0 on the bottom.
    return {x / kScale4Top * r.width + r.x, (1 - y / kScale4Top) * r.height + r.y};
}

AM_Point AM_View_Scale4::keyToPoint(uint32_t xWord, uint32_t yWord, int32_t index) const {
    const AM_Rect r = inner();
    // Key 60 becomes 40 and is drawn at 40/90 of the width; keys 5 and 20 both become 0 and sit on
    // the left edge.
    const auto key = static_cast<float>(std::clamp(pointOf(xWord, index) - kScale4LowestKey, 0, 90));
    const auto y = static_cast<float>(pointOf(yWord, index));
    return {key / kScale4KeySpan * r.width + r.x, (1 - y / kScale4Top) * r.height + r.y};
}

AM_Point AM_View_Scale4::pointAt(int32_t index) const {
    const uint32_t x = block[velocityMode ? 2 : 0];
    const uint32_t y = block[velocityMode ? 3 : 1];
    return velocityMode ? velocityToPoint(x, y, index) : keyToPoint(x, y, index);
}

int32_t AM_View_Scale4::nearestPoint(AM_Point point) const {
    int32_t nearest = -1;
    // Starting from the limit rejects far points without a second test: an offset of (5, 5) gives
    // 50 and misses, (3, 4) gives 25 and hits. Because of the `<=` below, points at equal distance
    // resolve to the higher index.
    float best = kGrabDistanceSquared;
    for (int32_t i = 0; i < kNumPoints; ++i) {
        const float d = scale4Distance2(pointAt(i), point);
        if (d <= best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

float AM_View_Scale4::across(float pixel, float start, float length) {
    // The result is not limited here: a pixel left of the rectangle gives a negative number, which
    // moveGrabbed limits. A length of 0 would divide by zero and a negative one would mirror the
    // axis, so the side of the middle decides then.
    if (length > 0) return (pixel - start) / length;
    return pixel < start + length / 2 ? 0.0f : 1.0f;
}

// ---- Pointer

bool AM_View_Scale4::mouseDown(AM_Point point, uint32_t) {
    lastMouse = point;
    grabbed = nearestPoint(point);
    if (grabbed < 0) return false;
    // The drag builds on the point's own position and not the pointer's, so a point grabbed off
    // its centre does not jump.
    grabbedPosition = pointAt(grabbed);
    // The whole stroke, from this press to the release that closes the record, is one undo step.
    const AM_ViewControl_Port* record = getPortRecord(kScalePort);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr && record != nullptr && record->parameter != nullptr)
        services->beginParameterUndo(this, "Change Parameter", record->parameter);
    // The undo step is begun before this first send, so that the send belongs to the stroke. The
    // block's values have not changed yet.
    sendBlock();
    return true;
}

void AM_View_Scale4::mouseDrag(int32_t, float, float, AM_Point point) {
    if (grabbed < 0) return;
    // The steps add up in unrounded pixels. Read back from the 7-bit values, slow moves would be
    // lost: over 254 pixels one velocity step is 2 pixels wide. The sum is not limited, so a
    // pointer that ran past the edge must come back before the point moves again.
    grabbedPosition.x += point.x - lastMouse.x;
    grabbedPosition.y += point.y - lastMouse.y;
    lastMouse = point;
    moveGrabbed(grabbedPosition);
    sendBlock();
}

void AM_View_Scale4::moveGrabbed(AM_Point position) {
    const AM_Rect r = inner();
    const float u = across(position.x, r.x, r.width);
    const float v = across(position.y, r.y, r.height);
    // Half-way across gives 0.5 * 127 = 63.5, cut to velocity 63, or 21 + 44 = 65 as a key.
    const int32_t x =
        velocityMode ? scale4Limited(u * kScale4Top, 0, 127)
                     : kScale4FirstDraggedKey + scale4Limited(u * kScale4DraggedKeySpan, 0,
                                                              kScale4LastDraggedKey - kScale4FirstDraggedKey);
    const int32_t y = 127 - scale4Limited(v * kScale4Top, 0, 127);
    xWord() = withPoint(xWord(), grabbed, x);
    yWord() = withPoint(yWord(), grabbed, y);
    // The points stay ordered by x: the grabbed one changes places with each neighbour it passes.
    while (grabbed < kNumPoints - 1 && pointOf(xWord(), grabbed + 1) < x) {
        swapPoints(grabbed, grabbed + 1);
        ++grabbed;
    }
    while (grabbed > 0 && x < pointOf(xWord(), grabbed - 1)) {
        swapPoints(grabbed, grabbed - 1);
        --grabbed;
    }
}

void AM_View_Scale4::swapPoints(int32_t a, int32_t b) {
    // Both words are swapped so that a point keeps its y when its index changes.
    for (uint32_t* word : {&xWord(), &yWord()}) {
        const int32_t first = pointOf(*word, a);
        const int32_t second = pointOf(*word, b);
        *word = withPoint(withPoint(*word, a, second), b, first);
    }
}

void AM_View_Scale4::mouseUp(AM_Point point) {
    // The last step must run while `grabbed` is still set, as mouseDrag ignores calls without a
    // grabbed point. It does not use its first three arguments.
    mouseDrag(0, 0, 0, point);
    grabbed = -1;
}

bool AM_View_Scale4::hoverEnter(AM_Point, AM_Point point) {
    hoverMove(point, point);
    return true;
}

void AM_View_Scale4::hoverMove(AM_Point, AM_Point point) {
    const int32_t found = nearestPoint(point);
    // Moves that stay with the same point cost no publishing and no redraw.
    if (found == hovered) return;
    hovered = found;
    publishPoint(hovered);
    redraw();
}

void AM_View_Scale4::hoverLeave() {
    hovered = -1;
    redraw();
}

// ---- Painting

void AM_View_Scale4::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Colour* background = getColour(kScale4Background)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kScale4Border)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 0.8f);
    }
    if (AM_Graphic* graphic = getGraphic(0)) graphic->drawPlain(*context, b, 1.0f);
    const AM_Rect r = inner();
    // There are two more entries than points: the curve runs level from the left edge to point 0
    // and from the last point to the right edge.
    AM_Point curve[kNumPoints + 2];
    for (int32_t i = 0; i < kNumPoints; ++i)
        curve[i + 1] = pointAt(i);
    curve[0] = {r.x, curve[1].y};
    curve[kNumPoints + 1] = {r.x + r.width, curve[kNumPoints].y};
    if (AM_Colour* fill = getColour(kScale4Fill)) {
        AM_Point area[kNumPoints + 4];
        std::copy(std::begin(curve), std::end(curve), area);
        area[kNumPoints + 2] = {r.x + r.width, r.y + r.height};
        area[kNumPoints + 3] = {r.x, r.y + r.height};
        context->fillPolygonWithColour(area, kNumPoints + 4, fill);
    }
    if (AM_Colour* line = getColour(kScale4Line)) {
        context->setPaintColour(line);
        context->strokePolyline(curve, kNumPoints + 2, lineWidth, false);
    }
    AM_Colour* dot = getColour(kScale4Dot);
    // The dots are painted last, so leaving here skips nothing else.
    if (dot == nullptr) return;
    context->setPaintColour(dot);
    for (int32_t i = 0; i < kNumPoints; ++i) {
        const AM_Point c = curve[i + 1];
        const bool hot = i == hovered;
        const float side = dotShape == 1 ? dotSize * (hot ? 1.25f : 1.0f) : dotSize * (hot ? 1.5f : 1.0f);
        const AM_Rect square{c.x - side / 2, c.y - side / 2, side, side};
        if (!square.touches(b)) continue;
        if (dotShape == 1)
            context->fillCircle(&c, side / 2);
        else
            context->fillRect(&square);
    }
}

// ---- Menu, setup lines and properties

void AM_View_Scale4::setVelocityMode(bool on) {
    velocityMode = on;
    // The index belonged to a point of the other curve. Both curves stay in the block, so nothing
    // has to be converted or sent.
    hovered = -1;
    redraw();
}

void AM_View_Scale4::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost& host = *getControlHost();
    if (open) {
        host.beginMenu(0, point, kEditMenuTag);
        host.addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    // The base gets false because the menu has already been begun, here or by the caller.
    AM_ViewControl::buildEditMenu(point, false);
    host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    host.addMenuItem(0, kSecondaryCommand, "secondary", this,
                     velocityMode ? kMenuCheckable | kMenuChecked : kMenuCheckable, nullptr);
    if (open) host.showPopupMenu(0, 0);
}

bool AM_View_Scale4::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry != nullptr && tag == kEditMenuTag && entry->value == kSecondaryCommand) {
        setVelocityMode(!velocityMode);
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_Scale4::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    // Key mode writes no line. That suits setProperty, which can switch velocity mode on but has
    // no text for switching it off.
    if (file != nullptr && velocityMode)
        std::fprintf(file, "\nPROPERTY control='%s' name='scaleVal' id='0' value='YES'", getName());
}

void AM_View_Scale4::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name != nullptr && text != nullptr && AM_ViewSetupWords::is(name, "scaleVal") &&
        AM_ViewSetupWords::is(text, "YES"))
        setVelocityMode(true);
}

int32_t AM_View_Scale4::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // Our entries follow the base's, so the caller's array needs room for three more. They hold
    // the addresses of this control's fields and are valid only while it lives.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "line width", nullptr, &lineWidth, 1, 10, 1, 0.1f, 0};
    own[1] = {PropertyType::floatValue, "dot size", nullptr, &dotSize, 3, 10, 5, 0.1f, 0};
    own[2] = {PropertyType::integer, "dot shape", kScale4DotShapes, &dotShape, 0, 1, 0, 1, 0};
    return count + 3;
}
