/*
 * Provides the common base of the vector shapes and draws five of them: an arc, a turning
 * triangle, a ring of ticks, a star and a six-sided panel. A shape lists its adjustable values
 * through getOwnParameters or getPropertyList, and the base works through the pointers in those
 * lists, so a nudge writes straight into the shape's fields. Drawing goes from rectangle and value
 * to outline points, then to a paint colour with alpha applied, then to the context.
 * paintColourFor and releasePaintColour belong together around such a use. Colour slots hold
 * pointers, and changed slots, nudged values and messages about a held colour all end in
 * sendChanged.
 */
#include "AM_View/graphics/AM_Shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/AM_View_Property.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kGraphicChangeMask = 2048;
constexpr float kDegrees = std::numbers::pi_v<float> / 180;
// The largest star within the listed limits needs 460 points: 23 edges with 10 corner points and
// 10 bow points each. getOutline refuses a star that needs more than it is given.
constexpr int32_t kStarPoints = 600;

bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The point at `degrees` (0 up, clockwise) and distance `d` from `centre`.
AM_Point polar(AM_Point centre, float degrees, float d) {
    // Screen y grows downwards, hence the minus: 90 degrees and distance 10 give the point 10 to
    // the right. A negative distance gives the point on the opposite side, which the triangle
    // relies on.
    return {centre.x + d * std::sin(degrees * kDegrees), centre.y - d * std::cos(degrees * kDegrees)};
}

AM_Point centreOf(const AM_Rect& rect) {
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

// Text after the number is ignored, so "12 px" reads as 12, and text that does not start with a
// number gives 0. "nan" is accepted as a number, so code that converts such a value to an integer
// has to test for it.
float readFloat(const char* text) {
    float value = 0;
    return std::sscanf(text, "%f", &value) == 1 ? value : 0;
}

} // namespace

// ---- AM_Shape

AM_Shape::AM_Shape(AM_ViewOwner* owner, int32_t imagePathIndex, const char* label)
    : AM_Graphic(owner, imagePathIndex) {
    setKind(GraphicKind::shape);
    // Shapes that pass no label, the triangle and the six-sided panel, get no numbered name here.
    if (label == nullptr) return;
    setNumberedName(label);
}

// Returns a new object for the caller to take over, or null for a null or unknown name. The match
// is exact, including case and spaces, and a new shape type has to be added here to be created by
// name.
AM_Shape* AM_Shape::create(AM_ViewOwner* owner, int32_t imagePathIndex, const char* typeName) {
    if (typeName == nullptr) return nullptr;
    if (is(typeName, "circ")) return new AM_ShapeCirc(owner, imagePathIndex);
    if (is(typeName, "rotate tri")) return new AM_ShapeRotateTri(owner, imagePathIndex);
    if (is(typeName, "tick ring")) return new AM_ShapeTickRing(owner, imagePathIndex);
    if (is(typeName, "star shape")) return new AM_ShapeStar(owner, imagePathIndex);
    if (is(typeName, "hexarect")) return new AM_ShapeHexaRect(owner, imagePathIndex);
    if (is(typeName, "rounded rect")) return new AM_RoundRect(owner, imagePathIndex);
    if (is(typeName, "captioned rect")) return new AM_CaptionRect(owner, imagePathIndex);
    if (is(typeName, "lolli rect")) return new AM_LolliRect(owner, imagePathIndex);
    return nullptr;
}

// Null is accepted and empties the slot. The shape keeps the pointer itself, which receiveMessage
// later compares to recognise its colours.
void AM_Shape::setColour(int32_t index, AM_Colour* colour) {
    if (index < 0 || index >= kColourSlots) {
        AM_STD::debugPrintf("%s: colour slot %d refused, a shape has slots 0 to %d", getName(), index,
                            kColourSlots - 1);
        return;
    }
    colours[index] = colour;
    sendChanged();
}

AM_Colour* AM_Shape::getColour(int32_t index) const {
    return index >= 0 && index < kColourSlots ? colours[index] : nullptr;
}

void AM_Shape::sendChanged() {
    sendMessage(kGraphicChangeMask, kMessageGraphicChanged, 0, this);
}

// The shape's own parameters take precedence, and the property list counts only when there are
// none. getParameterName and nudgeParameter choose in the same order, which keeps an index
// pointing at the same value in all three.
int32_t AM_Shape::getNumParameters() {
    OwnParameter own[kMaxOwnParameters];
    if (const int32_t count = getOwnParameters(own); count > 0) return count;
    AM_View_PropertyInfo list[kMaxProperties];
    return getPropertyList(list);
}

// In the property case the returned text is valid only until the next such call, because one
// static list serves all shapes and is filled again each time.
const char* AM_Shape::getParameterName(int32_t index) {
    OwnParameter own[kMaxOwnParameters];
    if (const int32_t count = getOwnParameters(own); count > 0)
        return index >= 0 && index < count ? own[index].displayName : "huh?";
    // The record's name lives in this call's list: the names handed out are those of a static copy.
    static AM_View_PropertyInfo list[kMaxProperties];
    const int32_t count = getPropertyList(list);
    return index >= 0 && index < count ? list[index].name.text : "none";
}

// The two kinds of list treat a bad index differently. With a property list nothing happens at
// all; with own parameters no value changes, but an empty text is published and the change message
// is still sent.
void AM_Shape::nudgeParameter(int32_t index, float delta) {
    OwnParameter own[kMaxOwnParameters];
    const int32_t ownCount = getOwnParameters(own);
    if (ownCount == 0) {
        AM_View_PropertyInfo list[kMaxProperties];
        const int32_t count = getPropertyList(list);
        if (index < 0 || index >= count || list[index].type != PropertyType::floatValue) return;
        // The cast is valid because the type was checked to be floatValue just above.
        auto* value = static_cast<float*>(list[index].value);
        *value = std::max(list[index].min, std::min(list[index].max, *value + list[index].step * delta));
        sendChanged();
        return;
    }
    char text[64] = {};
    if (index >= 0 && index < ownCount) {
        const OwnParameter& p = own[index];
        // A bound can be another field, read at the moment of the nudge. With an outer radius of
        // 0.31, nudging an inner radius of 0.30 by one step of 0.02 stops at 0.31, so the two
        // cannot cross.
        const float low = p.minFrom != nullptr ? *p.minFrom : p.min;
        const float high = p.maxFrom != nullptr ? *p.maxFrom : p.max;
        *p.value = std::max(low, std::min(high, *p.value + p.step * delta));
        AM_STD::sprintf(text, "%s: %.2f", p.infoLabel, double{*p.value});
    }
    if (AM_ViewOwner* owner = getViewMan()) owner->publishInfo(this, getInfoRecordName(), text);
    sendChanged();
}

// Stands for shapes that have no single outline; fillWith paints nothing for 0 points.
int32_t AM_Shape::getOutline(AM_Point*, const AM_Rect&, float, int32_t) {
    return 0;
}

void AM_Shape::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // The null test matters because empty slots are null and would match. One message is enough
    // even when the colour sits in several slots, hence the break.
    if (message == kMessageColourChanged && data != nullptr)
        for (int32_t i = 0; i < kColourSlots; ++i)
            if (colours[i] == data) {
                sendChanged();
                break;
            }
    AM_Graphic::receiveMessage(sender, message, argument, data);
}

void AM_Shape::outputGraphic(std::FILE* file) {
    AM_Graphic::outputGraphic(file);
    if (file == nullptr) return;
    // getNumColours must not exceed kColourSlots, as it is used directly as the bound for the
    // slots. Empty slots write no line.
    for (int32_t i = 0; i < getNumColours(); ++i)
        if (colours[i] != nullptr)
            std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='colour' id='%d' value='%s'", getName(), i,
                         colours[i]->getName());
    OwnParameter own[kMaxOwnParameters];
    const int32_t count = getOwnParameters(own);
    // Lines of one setup name together, names in the order they first appear.
    for (int32_t i = 0; i < count; ++i) {
        // The arc shape lists angles 0 and 1, radius 0 and 1, angles 2 and 3, radius 2 and 3. The
        // first pass writes angles 0 to 3, the pass at the first radius writes radius 0 to 3, and
        // later entries are skipped as seen.
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j)
            seen = is(own[j].setupName, own[i].setupName);
        if (seen) continue;
        for (int32_t j = i; j < count; ++j)
            if (is(own[j].setupName, own[i].setupName))
                std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='%s' id='%d' value='%.2f'", getName(),
                             own[j].setupName, own[j].id, double{*own[j].value});
    }
}

// Reads back what outputGraphic writes. For "colour" the id is the slot and the text a colour name
// looked up at the owner; without an owner the slot is emptied.
void AM_Shape::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || text == nullptr) return;
    AM_Graphic::setProperty(name, id, text);
    if (is(name, "colour")) {
        AM_ViewOwner* owner = getViewMan();
        setColour(id, owner != nullptr ? owner->getColour(text) : nullptr);
        return;
    }
    OwnParameter own[kMaxOwnParameters];
    const int32_t count = getOwnParameters(own);
    // Name and id must both match, since several values share one name. The number is stored
    // without applying the listed limits, so drawing code has to cope with values outside them.
    for (int32_t i = 0; i < count; ++i)
        if (is(own[i].setupName, name) && own[i].id == id) *own[i].value = readFloat(text);
}

// The result may be the caller's own colour or a new copy, and `copied` tells which. Pass both to
// releasePaintColour after painting. Null means there is nothing to paint: no colour, or an alpha
// that is 0, negative or not a number.
AM_Colour* AM_Shape::paintColourFor(const AM_Colour* colour, float alpha, bool& copied) {
    copied = false;
    if (colour == nullptr || !(alpha > 0)) return nullptr;
    // At full alpha the original is handed out to save a copy. The cast only serves the common
    // return type, so the result must not be altered unless `copied` is set.
    if (alpha >= 1) return const_cast<AM_Colour*>(colour);
    auto* copy = new AM_Colour(*colour, nullptr);
    copy->multiplyAlpha(alpha);
    copied = true;
    return copy;
}

void AM_Shape::releasePaintColour(AM_Context& context, AM_Colour* colour, bool copied) {
    if (!copied) return;
    // The context is told to drop the colour before the delete, so that it does not hold a pointer
    // to a deleted object.
    context.setPaintColour(static_cast<const AM_Colour*>(nullptr));
    delete colour;
}

void AM_Shape::fillWith(AM_Context& context, const AM_Colour* colour, float alpha, const AM_Point* points,
                        int32_t count) {
    bool copied = false;
    AM_Colour* paint = paintColourFor(colour, alpha, copied);
    // Fewer than 3 points enclose no area. The colour may already be a copy at this point, so this
    // way out has to release it as well.
    if (paint == nullptr || count < 3) {
        releasePaintColour(context, paint, copied);
        return;
    }
    context.setPaintColour(static_cast<const AM_Colour*>(paint));
    context.fillPolygon(points, count, nullptr);
    releasePaintColour(context, paint, copied);
}

// ---- AM_ShapeCirc

AM_ShapeCirc::AM_ShapeCirc(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, "Circ") {
    if (owner == nullptr) return;
    // Slots 0 upwards take the owner's colours defaultCirc1, defaultCirc2 and so on, and a name
    // that yields no colour leaves its slot alone. In a constructor the call to getNumColours goes
    // no further down than this class.
    for (int32_t i = 0; i < getNumColours(); ++i) {
        char name[32];
        AM_STD::sprintf(name, "defaultCirc%d", i + 1);
        if (AM_Colour* colour = owner->getColour(name)) setColour(i, colour);
    }
}

// Start and arc describe the ring at both ends of the value range. The ids are what setup lines
// store, so renumbering them would send saved values to other fields. Each radius is bounded by
// its partner, which keeps inner at or below outer while nudging.
int32_t AM_ShapeCirc::getOwnParameters(OwnParameter* out) {
    out[0] = {"angles", 0, "AS0", "minAngleStart", &minAngleStart, 1, -360, 360};
    out[1] = {"angles", 1, "AE0", "minAngleArc", &minAngleArc, 1, -359, 359};
    out[2] = {"radius", 0, "RI0", "minRadiusInner", &minRadiusInner, 0.02f, 0, 0, nullptr, &minRadiusOuter};
    out[3] = {"radius", 1, "RO0", "minRadiusOuter", &minRadiusOuter, 0.02f, 0, 0.499f, &minRadiusInner};
    out[4] = {"angles", 2, "AS1", "maxAngleStart", &maxAngleStart, 1, -360, 360};
    out[5] = {"angles", 3, "AE1", "maxAngleArc", &maxAngleArc, 1, -359, 359};
    out[6] = {"radius", 2, "RI1", "maxRadiusInner", &maxRadiusInner, 0.02f, 0, 0, nullptr, &maxRadiusOuter};
    out[7] = {"radius", 3, "RO1", "maxRadiusOuter", &maxRadiusOuter, 0.02f, 0, 0.499f, &maxRadiusInner};
    return 8;
}

// Everything is interpolated between the min and max fields by `value`. Radii are fractions of the
// smaller side, so an outer radius of 0.499 spans almost that whole side.
AM_ShapeCirc::Geometry AM_ShapeCirc::geometryAt(const AM_Rect& rect, float value, float alpha) const {
    Geometry g{};
    const float s = std::min(rect.width, rect.height);
    g.centre = {rect.x + centreX * rect.width, rect.y + centreY * rect.height};
    const auto mix = [value](float low, float high) { return low + (high - low) * value; };
    g.inner = mix(minRadiusInner, maxRadiusInner) * s;
    g.outer = mix(minRadiusOuter, maxRadiusOuter) * s;
    const float start = mix(minAngleStart, maxAngleStart);
    g.endAngle = start + mix(minAngleArc, maxAngleArc);
    // A negative arc runs backwards, so the two angles are sorted for filling while endAngle keeps
    // the moving end for the pointer. Start 40 with arc -90 gives first -50, second 40 and a
    // pointer at -50.
    g.first = std::min(start, g.endAngle);
    g.second = std::max(start, g.endAngle);

    // The colour runs from slot 0 over slot 1 to slot 2. A value of 0.75 takes slots 1 and 2 with
    // t = 0.5; at exactly 0.5 t is 0, which is slot 1 from either side. If one colour of the pair
    // is missing the other is used flat, and with neither the arc is black.
    const bool upperHalf = value >= 0.5f;
    const AM_Colour* lower = getColour(upperHalf ? 1 : 0);
    const AM_Colour* upper = getColour(upperHalf ? 2 : 1);
    const float t = upperHalf ? 2 * (value - 0.5f) : 2 * value;
    if (lower == nullptr) lower = upper;
    const float from[4] = {lower != nullptr ? lower->getRed() : 0, lower != nullptr ? lower->getGreen() : 0,
                           lower != nullptr ? lower->getBlue() : 0,
                           (lower != nullptr ? lower->getAlpha() : 1) * alpha};
    for (int32_t i = 0; i < 4; ++i)
        g.rgba[i] = from[i];
    if (upper != nullptr) {
        const float to[4] = {upper->getRed(), upper->getGreen(), upper->getBlue(), upper->getAlpha() * alpha};
        for (int32_t i = 0; i < 4; ++i)
            g.rgba[i] += (to[i] - from[i]) * t;
    }
    return g;
}

void AM_ShapeCirc::draw(AM_Context& context, const AM_Rect& rect, float value, float, float alpha,
                        const AM_Colour*, const AM_Colour*) {
    if (!(alpha > 0) || !hasArea(rect)) return;
    const Geometry g = geometryAt(rect, value, alpha);
    context.setPaintColour(g.rgba[0], g.rgba[1], g.rgba[2], g.rgba[3]);
    context.fillArc(&g.centre, g.inner, g.outer, g.first, g.second);
    const AM_Colour* pointer = getColour(3);
    if (pointer == nullptr) return;
    context.setPaintColour(pointer->getRed(), pointer->getGreen(), pointer->getBlue(),
                           pointer->getAlpha() * alpha);
    // The pointer is a radial line of width 1 across the ring at the moving end of the arc.
    const AM_Point a = polar(g.centre, g.endAngle, g.inner), b = polar(g.centre, g.endAngle, g.outer);
    context.drawLine(&a, &b, 1);
}

// ---- AM_ShapeRotateTri

AM_ShapeRotateTri::AM_ShapeRotateTri(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, nullptr) {}

int32_t AM_ShapeRotateTri::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::floatValue, "minAngle", nullptr, &minAngle, -360, 360, -150, 1, 0};
    list[1] = {PropertyType::floatValue, "maxAngle", nullptr, &maxAngle, -360, 360, -150, 1, 0};
    list[2] = {PropertyType::floatValue, "innerRadius", nullptr, &innerRadius, 0, 100, 50, 1, 0};
    list[3] = {PropertyType::floatValue, "outerRadius", nullptr, &outerRadius, 0, 100, 70, 1, 0};
    list[4] = {PropertyType::floatValue, "arrowAngle", nullptr, &arrowAngle, 1, 120, 60, 1, 0};
    return 5;
}

// The tip sits at outerRadius percent of half the width, and the two other corners lie behind it
// on lines that open by arrowAngle. At least 3 points of room are needed, otherwise the result is
// 0.
int32_t AM_ShapeRotateTri::getOutline(AM_Point* points, const AM_Rect& rect, float value, int32_t capacity) {
    if (capacity < 3) return 0;
    const float angle = minAngle + (maxAngle - minAngle) * value;
    const float half = rect.width / 2;
    const AM_Point tip = polar(centreOf(rect), angle, outerRadius * half / 100);
    // This is the length of the slanted edges, not the height of the triangle. For a width of 100
    // and radii 50 and 70 the tip is 35 from the centre and the edges are 10 long; an arrowAngle
    // of 60 then puts the base about 8.7 behind the tip.
    const float side = (outerRadius - innerRadius) * half / 100;
    points[0] = polar(tip, angle - arrowAngle / 2, -side);
    points[1] = tip;
    points[2] = polar(tip, angle + arrowAngle / 2, -side);
    return 3;
}

void AM_ShapeRotateTri::draw(AM_Context& context, const AM_Rect& rect, float value, float, float alpha,
                             const AM_Colour* fill, const AM_Colour*) {
    if (!hasArea(rect)) return;
    AM_Point points[4];
    const int32_t count = getOutline(points, rect, value, 4);
    fillWith(context, fill != nullptr ? fill : getColour(0), alpha, points, count);
}

// ---- AM_ShapeTickRing

AM_ShapeTickRing::AM_ShapeTickRing(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, "Tick Ring") {}

int32_t AM_ShapeTickRing::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::floatValue, "minAngle", nullptr, &minAngle, -360, 360, -150, 1, 0};
    list[1] = {PropertyType::floatValue, "maxAngle", nullptr, &maxAngle, -360, 360, -150, 1, 0};
    list[2] = {PropertyType::floatValue, "numTicks", nullptr, &numTicks, 2, 100, 5, 1, 0};
    list[3] = {PropertyType::floatValue, "numDivs", nullptr, &numDivs, 0, 10, 0, 1, 0};
    list[4] = {PropertyType::floatValue, "innerRadius", nullptr, &innerRadius, 0, 100, 50, 1, 0};
    list[5] = {PropertyType::floatValue, "outerRadius", nullptr, &outerRadius, 0, 100, 70, 1, 0};
    list[6] = {PropertyType::floatValue, "tickWidth", nullptr, &tickWidth, 0.1f, 10, 2, 0.1f, 0};
    list[7] = {PropertyType::floatValue, "divWidth", nullptr, &divWidth, 1, 100, 90, 1, 0};
    list[8] = {PropertyType::floatValue, "divLen", nullptr, &divLen, 0, 100, 50, 1, 0};
    list[9] = {PropertyType::floatValue, "shape", nullptr, &shape, 0, 1, 0, 1, 0};
    return 10;
}

namespace {

// Ticks and divisions per tick as the ring draws them: at least 2 ticks, no negative divisions and no
// more than the listed maxima (setup lines are not clamped when read).
struct TickCounts {
    // Marks from one main tick to the next, divisions included, and the index of the last mark.
    int32_t perTick;
    int32_t last;
};
// 5 ticks with 4 divisions give perTick 5 and last 20, so 21 marks. `last` is at least 1, which
// the divisions by it rely on. Values that are not a number are replaced first, because converting
// them to an integer is undefined.
TickCounts tickCounts(float numTicks, float numDivs) {
    const auto ticks = static_cast<int32_t>(std::clamp(numTicks == numTicks ? numTicks : 2.0f, 2.0f, 100.0f));
    const auto divs = static_cast<int32_t>(std::clamp(numDivs == numDivs ? numDivs : 0.0f, 0.0f, 10.0f));
    return {divs + 1, (divs + 1) * (ticks - 1)};
}

} // namespace

int32_t AM_ShapeTickRing::getTickCount() const {
    return tickCounts(numTicks, numDivs).last + 1;
}

// Writes the polygon of one mark and returns its point count, 0 for a tick out of range or an
// unknown shape. `out` needs room for 30 points, the most a round mark takes.
int32_t AM_ShapeTickRing::getTickOutline(int32_t tick, const AM_Rect& rect, AM_Point* out) const {
    const TickCounts counts = tickCounts(numTicks, numDivs);
    if (tick < 0 || tick > counts.last) return 0;
    const float m = rect.width / 2;
    // Marks are spread evenly with both ends included: -150 to 150 with last = 4 gives -150, -75,
    // 0, 75 and 150.
    const float angle =
        minAngle + (maxAngle - minAngle) / static_cast<float>(counts.last) * static_cast<float>(tick);
    const bool main = tick % counts.perTick == 0;
    // divLen scales the distance from the ring's centre, not the length of the mark: outerRadius
    // 70 and divLen 90 end a division at 63 percent of half the width.
    const float outer = main ? outerRadius * m / 100 : (divLen / 100 * outerRadius) * m / 100;
    const float width = main ? tickWidth * m / 100 : (divWidth / 100 * tickWidth) * m / 100;
    const AM_Point centre = centreOf(rect);
    const AM_Point inner = polar(centre, angle, innerRadius * m / 100);
    if (shape == 0) {
        const AM_Point outerPoint = polar(centre, angle, outer);
        // The two outer points follow in reverse order, so that the four corners go round the bar
        // instead of crossing it.
        out[0] = polar(inner, angle + 90, width / 2);
        out[1] = polar(inner, angle - 90, width / 2);
        out[2] = polar(outerPoint, angle - 90, width / 2);
        out[3] = polar(outerPoint, angle + 90, width / 2);
        return 4;
    }
    if (shape != 1) return 0;
    // Here the mark is a round dot centred at innerRadius, and the outer distance serves as its
    // radius. It gets two points per pixel of radius within 5 to 30, so a radius of 6 gives 12.
    // Capping at 1000 before the conversion keeps large values in integer range.
    const float r = std::abs(outer);
    const int32_t n = std::clamp(static_cast<int32_t>(std::min(2 * r, 1000.0f)), 5, 30);
    for (int32_t i = 0; i < n; ++i)
        out[i] = polar(inner, 360.0f / static_cast<float>(n) * static_cast<float>(i), r);
    return n;
}

void AM_ShapeTickRing::draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha,
                            const AM_Colour* fill, const AM_Colour*) {
    if (!hasArea(rect)) return;
    if (!(numTicks >= 2))
        AM_STD::debugPrintf("%s: %d ticks drawn as 2", getName(), static_cast<int32_t>(numTicks));
    bool copied = false;
    AM_Colour* paint = paintColourFor(fill != nullptr ? fill : getColour(0), alpha, copied);
    if (paint == nullptr) return;
    const int32_t count = getTickCount();
    AM_Point points[kTickPoints];
    for (int32_t tick = 0; tick < count; ++tick) {
        const int32_t n = getTickOutline(tick, rect, points);
        if (n < 3) continue;
        // Passes the mark's place on the ring from 0 to 1; five marks get 0, 0.25, 0.5, 0.75 and
        // 1. One paint colour serves the whole loop and is released after it.
        context.setPaintColourAt(paint, static_cast<float>(tick) / static_cast<float>(count - 1));
        context.fillPolygon(points, n, nullptr);
    }
    releasePaintColour(context, paint, copied);
}

// ---- AM_ShapeStar

AM_ShapeStar::AM_ShapeStar(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, "Star Shape") {}

int32_t AM_ShapeStar::getOwnParameters(OwnParameter* out) {
    out[0] = {"minAngle", 0, "minAngle", "minAngle", &minAngle, 1, -360, 360};
    out[1] = {"maxAngle", 0, "maxAngle", "maxAngle", &maxAngle, 1, -360, 360};
    out[2] = {"numEdges", 0, "numEdges", "numEdges", &numEdges, 1, 3, 23};
    out[3] = {"cornerRadius", 0, "cornerRadius", "cornerRadius", &cornerRadius, 1, 0, 50};
    out[4] = {"edgeBow", 0, "edgeBow", "edgeBow", &edgeBow, 1, 0, 100};
    out[5] = {"outlineWidth", 0, "outline", "outline", &outlineWidth, 1, 0, 100};
    return 6;
}

// Walks round the corners and writes for each its rounding arc and, if bowed, the curve to the
// next corner. Angle 0 points right here, not up as in polar. The result is 0 when there are fewer
// than 3 edges or the points do not fit.
int32_t AM_ShapeStar::getOutline(AM_Point* points, const AM_Rect& rect, float value, int32_t capacity) {
    const int32_t edges =
        numEdges == numEdges ? static_cast<int32_t>(std::clamp(numEdges, 0.0f, 1000.0f)) : 0;
    if (edges < 3 || edges > capacity) return 0;
    const float big = rect.width / 2;
    float r = cornerRadius * big / 100;
    // With 5 edges and edgeBow 50 this is 1.5, and a corner arc spans 72 x 1.5 = 108 degrees.
    // Without bow it spans exactly the turn from one edge to the next, so straight edges leave it
    // smoothly.
    const float bow = 1 + edgeBow * 0.002f * static_cast<float>(edges);
    const float start = (minAngle + (maxAngle - minAngle) * value) * kDegrees;
    const float span = 2 * std::numbers::pi_v<float> / static_cast<float>(edges) * bow;
    // About one point per pixel of radius, limited to 10. Fewer than 2 points make no arc, so the
    // radius becomes 0 and the corner a single sharp point.
    int32_t n = static_cast<int32_t>(std::clamp(r * bow, 0.0f, 1000.0f));
    float step = 0;
    if (n > 10) {
        n = 10;
        step = span / 9;
    } else if (n < 2) {
        r = 0;
    } else {
        step = span / static_cast<float>(n - 1);
    }
    const bool rounded = r > 0;
    const bool bowed = rounded && bow > 1;
    const int32_t perCorner = rounded ? (bowed ? 2 * n : n) : 1;
    // Checked before anything is written, as the loop below has no bounds test. With room for 600,
    // 30 bowed edges of 20 points just fit and 31 are refused.
    if (edges * perCorner > capacity) return 0;
    const AM_Point centre = centreOf(rect);
    int32_t count = 0;
    for (int32_t k = 0; k < edges; ++k) {
        const float t =
            2 * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(edges) + start;
        // The arc's centre is pulled in by r, so the rounded corner still touches the circle of
        // half the width.
        const AM_Point c{centre.x + (big - r) * std::cos(t), centre.y + (big - r) * std::sin(t)};
        if (!rounded) {
            points[count++] = c;
            continue;
        }
        for (int32_t j = 0; j < n; ++j) {
            const float u = t - span / 2 + static_cast<float>(j) * step;
            points[count++] = {c.x + r * std::cos(u), c.y + r * std::sin(u)};
        }
        if (!bowed) continue;
        // The bow: an arc through the last corner point whose centre lies on the edge's midpoint ray and
        // on the line through that point and the corner's centre, sampled symmetrically about the ray.
        const AM_Point last = points[count - 1];
        // The ray from the star's centre through the middle of this edge. The next corner's first
        // point is the mirror image of `last` about it, so the bow ends where that corner begins.
        const float mid = t + std::numbers::pi_v<float> / static_cast<float>(edges);
        AM_Point arcCentre{};
        const AM_Point far{centre.x + std::cos(mid), centre.y + std::sin(mid)};
        if (vec2RayIntersect(arcCentre, centre, far, c, last) == 0) {
            // Repeating the point keeps the count at 2 x n per corner, as reckoned for the
            // capacity check.
            for (int32_t j = 0; j < n; ++j) // a straight edge where no arc exists
                points[count++] = last;
            continue;
        }
        const float radius = std::hypot(last.x - arcCentre.x, last.y - arcCentre.y);
        const float from = std::atan2(last.y - arcCentre.y, last.x - arcCentre.x);
        // The short arc between the point and its mirror image: its middle lies along the ray from the
        // arc's centre, outwards or inwards depending on the side of the edge the centre lies on.
        float half = std::remainder(from - mid, 2 * std::numbers::pi_v<float>);
        // An angle beyond a quarter turn means the points lie on the far side of the arc's centre,
        // so it is measured from the opposite direction. 170 degrees becomes -10, and the arc
        // sweeps 20 degrees instead of 340.
        if (std::abs(half) > std::numbers::pi_v<float> / 2)
            half = std::remainder(from - mid - std::numbers::pi_v<float>, 2 * std::numbers::pi_v<float>);
        for (int32_t j = 0; j < n; ++j) {
            // The half step leaves out both ends, which the corner arcs already supply. With n =
            // 10 the samples lie at 5, 15 and so on up to 95 percent of the sweep.
            const float a = from - 2 * half * (static_cast<float>(j) + 0.5f) / static_cast<float>(n);
            points[count++] = {arcCentre.x + radius * std::cos(a), arcCentre.y + radius * std::sin(a)};
        }
    }
    return count;
}

void AM_ShapeStar::draw(AM_Context& context, const AM_Rect& rect, float value, float, float alpha,
                        const AM_Colour* fill, const AM_Colour*) {
    if (!hasArea(rect) || !(alpha > 0)) return;
    AM_Point points[kStarPoints];
    const int32_t count = getOutline(points, rect, value, kStarPoints);
    if (count == 0) return;
    fillWith(context, fill != nullptr ? fill : getColour(0), alpha, points, count);
    if (AM_Colour* outline = getColour(1); outline != nullptr && outlineWidth > 0) {
        context.setPaintColour(static_cast<const AM_Colour*>(outline));
        context.strokePolyline(points, count, outlineWidth, true);
    }
}

// ---- AM_ShapeHexaRect

AM_ShapeHexaRect::AM_ShapeHexaRect(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, nullptr) {}

int32_t AM_ShapeHexaRect::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::floatValue, "hexOut", nullptr, &hexOut, 0, 50, 0, 1, 0};
    return 1;
}

// Gives 6 points when the side apexes fit within the rectangle and otherwise 8, with a vertical
// piece on each side. Room for 8 is demanded in either case.
int32_t AM_ShapeHexaRect::getOutline(AM_Point* points, const AM_Rect& rect, float, int32_t capacity) {
    if (capacity < 8) return 0;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float inset = hexOut * 0.01f * w;
    // The slanted edges run 30 degrees from the vertical: dx = dy * tan 30.
    const float slope = std::tan(30 * kDegrees);
    const float reach = h / 2 * slope; // how far the apex lies outside the inner corners
    const AM_Point tl{x + inset, y}, tr{x + w - inset, y}, br{x + w - inset, y + h}, bl{x + inset, y + h};
    // For 200 x 40 the reach is about 11.5. hexOut 10 gives an inset of 20, so the left apex lies
    // about 8.5 inside the edge and the outline has 6 points.
    if (inset - reach >= 0) {
        const float cy = y + h / 2;
        const AM_Point left{x + inset - reach, cy}, right{x + w - inset + reach, cy};
        const AM_Point outline[] = {tl, tr, right, br, bl, left};
        std::copy(std::begin(outline), std::end(outline), points);
        return 6;
    }
    // The apexes would lie outside: the slanted edges end where they meet the sides.
    const float cut = slope > 0 ? inset / slope : 0;
    // With hexOut 4 in the same rectangle the inset is 8 and the cut about 13.9, leaving upright
    // sides of about 12.3. With hexOut 0 the cut is 0 and the points fall in pairs on the corners
    // of the plain rectangle.
    const AM_Point outline[] = {tl, tr, {x + w, y + cut}, {x + w, y + h - cut},
                                br, bl, {x, y + h - cut}, {x, y + cut}};
    std::copy(std::begin(outline), std::end(outline), points);
    return 8;
}

void AM_ShapeHexaRect::draw(AM_Context& context, const AM_Rect& rect, float value, float, float alpha,
                            const AM_Colour* fill, const AM_Colour*) {
    if (!hasArea(rect)) return;
    AM_Point points[10];
    const int32_t count = getOutline(points, rect, value, 10);
    fillWith(context, fill != nullptr ? fill : getColour(0), alpha, points, count);
}
