/*
 * Edits and draws sixteen parameter values from one box. A press, a drag and a release share one
 * path: faderAt() finds the cell, positionOf() turns the pointer into 0..1, the fader's range maps
 * that to a value and setValueFromUser() passes it on. Drawing reads the values cached by
 * setParameterValue(), while the highlighted fader comes from timer(), which polls its parameter.
 * The `vertical` flag decides the axis in hit testing, cell geometry and drawing alike, so these
 * have to agree.
 */
#include "AM_View/steps/AM_View_FaderBox.h"

#include <algorithm>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kFaderValueTypes[] = {1, 2};
constexpr int32_t kFaderHiliteTypes[] = {3};
// Port p from 1 on belongs to fader p - 1, the offset used wherever a port indexes the value
// arrays. The number of rows has to match `numPorts` in the constructor.
const AM_ViewControl_PortDescription kFaderBoxPorts[] = {
    {0, "Hilite Step", 1, kFaderHiliteTypes}, {1, "Value 1", 2, kFaderValueTypes},
    {2, "Value 2", 2, kFaderValueTypes},      {3, "Value 3", 2, kFaderValueTypes},
    {4, "Value 4", 2, kFaderValueTypes},      {5, "Value 5", 2, kFaderValueTypes},
    {6, "Value 6", 2, kFaderValueTypes},      {7, "Value 7", 2, kFaderValueTypes},
    {8, "Value 8", 2, kFaderValueTypes},      {9, "Value 9", 2, kFaderValueTypes},
    {10, "Value 10", 2, kFaderValueTypes},    {11, "Value 11", 2, kFaderValueTypes},
    {12, "Value 12", 2, kFaderValueTypes},    {13, "Value 13", 2, kFaderValueTypes},
    {14, "Value 14", 2, kFaderValueTypes},    {15, "Value 15", 2, kFaderValueTypes},
    {16, "Value 16", 2, kFaderValueTypes}};
const AM_Name32 kFaderBoxColourNames[] = {"Background", "Border", "Value", "Hilite"};
const AM_Name32 kFaderBoxGraphicNames[] = {"SliderBackground", "SliderValue", "SliderHandle"};
// The enumerators index the name arrays above, so both have to keep the same order.
enum FaderBoxColour : int32_t { kFaderBoxBackground, kFaderBoxBorder, kFaderBoxValue, kFaderBoxHilite };
enum FaderBoxGraphic : int32_t { kFaderBoxBackgroundGraphic, kFaderBoxValueGraphic, kFaderBoxHandle };
// The edit menu's "vertical" item: index 1 of the box's own tag.
constexpr int32_t kFaderBoxTag = 5;
// The upper 16 bits hold the item's index and the lower 16 the tag, here 65536 + 5 = 65541;
// performMenuCommand() masks with 0xFFFF to get the tag back.
constexpr int32_t kFaderBoxVerticalItem = (1 << 16) | kFaderBoxTag;

} // namespace

AM_View_FaderBox::AM_View_FaderBox(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("FaderBox16");
    // Until a parameter is connected a fader spans 0..1, so its range is not empty and it can be
    // drawn.
    minValues.fill(0);
    maxValues.fill(1);
    setup({.numPorts = 1 + kFaderCount,
           .ports = kFaderBoxPorts,
           .numColours = 4,
           .colourNames = kFaderBoxColourNames,
           .numGraphics = 3,
           .graphicNames = kFaderBoxGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_FaderBox::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_FaderBox(host, *bounds);
}

void AM_View_FaderBox::connectParameterPort(int32_t port, ParamInfo* info) {
    // Without an info the fader keeps the range it had; the base class is told in either case.
    if (isFaderPort(port) && info != nullptr) {
        const auto i = static_cast<std::size_t>(port - 1);
        minValues[i] = info->minValue;
        maxValues[i] = info->maxValue;
        defaultValues[i] = info->defaultValue;
    }
    AM_ViewControl::connectParameterPort(port, info);
}

float* AM_View_FaderBox::getValuePointer(int32_t port) {
    if (port == kHilitePort) return &hiliteValue;
    return isFaderPort(port) ? &faderValues[static_cast<std::size_t>(port - 1)] : nullptr;
}

void AM_View_FaderBox::setParameterValue(int32_t port, const float* value) {
    // A value that is not finite is dropped, so the fader keeps its last usable one for drawing.
    if (isFaderPort(port) && value != nullptr && std::isfinite(*value))
        faderValues[static_cast<std::size_t>(port - 1)] = *value;
    // Storing this value does not move the highlight: drawing goes by `hiliteStep`, which timer()
    // alone sets.
    if (port == kHilitePort && value != nullptr) hiliteValue = *value;
    AM_ViewControl::setParameterValue(port, value);
}

float AM_View_FaderBox::stepSize() const {
    const AM_Rect& b = getBounds();
    // One pixel on each side is left for the border. The result is not rounded: a vertical box 162
    // wide gives (162 - 2) / 16 = 10.
    return ((vertical ? b.width : b.height) - 2) / kFaderCount;
}

AM_Rect AM_View_FaderBox::cellOf(int32_t index) const {
    const AM_Rect& b = getBounds();
    const float s = stepSize();
    // With a step of 10, fader 0 covers 1.5 to 10.5 and fader 1 covers 11.5 to 20.5, which leaves
    // the one-pixel gap. faderAt() repeats this formula and must change together with it.
    const float start = 1.5f + static_cast<float>(index) * s;
    if (vertical) return {b.x + start, b.y + 1, s - 1, b.height - 2};
    return {b.x + 1, b.y + start, b.width - 2, s - 1};
}

int32_t AM_View_FaderBox::faderAt(AM_Point point) const {
    const float along = vertical ? point.x - getBounds().x : point.y - getBounds().y;
    const float s = stepSize();
    // Testing each cell, instead of dividing by the step, is what tells a gap from a cell. The
    // position across the box is not tested, so a pointer beyond the end of a fader still drags
    // it, and positionOf() limits the value.
    for (int32_t i = 0; i < kFaderCount; ++i) {
        const float start = 1.5f + static_cast<float>(i) * s;
        if (start <= along && along < start + s - 1) return i;
    }
    return -1;
}

float AM_View_FaderBox::range(int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return maxValues[i] - minValues[i];
}

float AM_View_FaderBox::positionOf(AM_Point point) const {
    const AM_Rect& b = getBounds();
    const float across = vertical ? b.height - 2 : b.width - 2;
    // The negated comparison also catches NaN, so a box without an inner extent answers 0 and
    // never divides by it.
    if (!(across > 0)) return 0;
    // Screen y grows downwards, hence the reversal for vertical faders: in a box 102 high, a point
    // 26 below its top gives 1 - 25 / 100 = 0.75.
    const float l = vertical ? 1 - (point.y - (b.y + 1)) / across : (point.x - (b.x + 1)) / across;
    return std::clamp(l, 0.0f, 1.0f);
}

bool AM_View_FaderBox::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0) return false;
    // One undo record per fader parameter, so that a sweep undoes as one gesture.
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        for (int32_t port = 1; port <= kFaderCount; ++port)
            if (const AM_ViewControl_Port* record = getPortRecord(port);
                record != nullptr && record->parameter)
                services->beginParameterUndo(this, "Change Parameter", record->parameter);
    // mouseDrag() reads only the point, so zeros do for the rest. The undo records have to be
    // begun before this call, which may already change a value.
    mouseDrag(0, 0, 0, point);
    return true;
}

void AM_View_FaderBox::mouseDrag(int32_t, float, float, AM_Point point) {
    const int32_t i = faderAt(point);
    if (i < 0) return;
    const auto index = static_cast<std::size_t>(i);
    // An empty range gives the minimum: the product with 0 is the only arithmetic on it.
    dragValue = minValues[index] + range(i) * positionOf(point);
    // An unchanged value is not sent again, so moving along the other axis inside a cell causes no
    // traffic.
    if (!std::isfinite(dragValue) || dragValue == faderValues[index]) return;
    setValueFromUser(i + 1, &dragValue);
}

void AM_View_FaderBox::mouseUp(AM_Point point) {
    // The release counts as a last drag, so the final pointer position is applied even if no drag
    // event reported it.
    mouseDrag(0, 0, 0, point);
}

void AM_View_FaderBox::timer() {
    const AM_ViewControl_Port* record = getPortRecord(kHilitePort);
    AM_View_Interface* link = bridge();
    if (record == nullptr || record->parameter == nullptr || link == nullptr) return;
    const float* current = link->getParameterValuePointer(record->parameter->ParamID);
    // Without a value to read, the highlight stays where the last tick left it.
    if (current == nullptr) return;
    const float v = *current;
    // Truncation towards zero and a remainder with v's sign, computed in float so that no value is out of
    // an integer's range; negative and non-finite steps highlight none.
    const float k = std::isfinite(v) ? std::fmod(std::trunc(v), static_cast<float>(kFaderCount)) : -1;
    // For example 17.8 is cut to 17 and gives fader 1, 16 wraps to fader 0, and -3 stays negative
    // and gives -1.
    const int32_t step = k >= 0 ? static_cast<int32_t>(k) : -1;
    if (step == hiliteStep) return;
    // The step is stored before setParameterValue() asks for the redraw, so the drawing that
    // follows finds the new one.
    hiliteStep = step;
    setParameterValue(kHilitePort, &v);
}

void AM_View_FaderBox::buildEditMenu(AM_Point point, bool open) {
    // The scope is told to add no separator because the menu below brings its own.
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host)) {
        using Kind = AM_ControlMenuEntry::Kind;
        const AM_ControlMenu menu{{Kind::Separator, {}, 0, 0, nullptr},
                                  {Kind::Item, "vertical", kFaderBoxVerticalItem,
                                   kMenuItemCheckable | (vertical ? kMenuItemChecked : 0u), nullptr}};
        services->addControlMenu(0, this, menu);
    }
}

bool AM_View_FaderBox::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // Every entry with the box's tag is consumed here, even one with an unknown index; other
    // entries go to the base class.
    if (context == kEditMenuTag && (entry->value & 0xFFFF) == kFaderBoxTag) {
        if (entry->value == kFaderBoxVerticalItem) {
            vertical = !vertical;
            redraw();
        }
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

void AM_View_FaderBox::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // Painted back to front: graphic, colour fill, border, then the faders. Each of the first
    // three is left out when it is not set.
    if (AM_Graphic* background = getGraphic(kFaderBoxBackgroundGraphic))
        background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* fill = getColour(kFaderBoxBackground)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kFaderBoxBorder)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    for (int32_t i = 0; i < kFaderCount; ++i)
        drawFader(context, i);
}

void AM_View_FaderBox::drawFader(AM_Context* context, int32_t index) {
    const auto i = static_cast<std::size_t>(index);
    const AM_Rect cell = cellOf(index);
    const float r = range(index);
    // The value's place in its range, such as 0.75 for 0.5 in -1..1. It is not limited, so a value
    // outside the range gives a result outside 0..1.
    const float p = r != 0 ? (faderValues[i] - minValues[i]) / r : 0;
    if (AM_Graphic* valueGraphic = getGraphic(kFaderBoxValueGraphic))
        valueGraphic->drawPlain(*context, cell, p);
    // drawBar() divides by the range and relies on this test.
    if (r != 0 && std::isfinite(r)) drawBar(context, index, cell);
    AM_Graphic* handle = getGraphic(kFaderBoxHandle);
    if (handle == nullptr || handle->getWidth() <= 0 || handle->getHeight() <= 0) return;
    if (vertical) {
        // The handle is scaled to the cell's width with its proportions kept, and travels over
        // what remains of the height. A 20 x 10 handle in a cell 9 wide and 100 high becomes 4.5
        // high and travels 95.5, so it stays inside the cell at p = 0 and at p = 1.
        const float h = handle->getHeight() * cell.width / handle->getWidth();
        handle->drawPlain(*context, {cell.x, cell.y + (cell.height - h) * (1 - p), cell.width, h}, p);
    } else {
        const float w = handle->getWidth() * cell.height / handle->getHeight();
        handle->drawPlain(*context, {cell.x + (cell.width - w) * p, cell.y, w, cell.height}, p);
    }
}

void AM_View_FaderBox::drawBar(AM_Context* context, int32_t index, const AM_Rect& cell) {
    const bool hilited = index == hiliteStep;
    // Without a "Hilite" colour the highlighted fader is drawn like the others.
    AM_Colour* colour = hilited && getColour(kFaderBoxHilite) != nullptr ? getColour(kFaderBoxHilite)
                                                                         : getColour(kFaderBoxValue);
    if (colour == nullptr) return;
    const auto i = static_cast<std::size_t>(index);
    const float r = range(index);
    const AM_Rect frame{cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 2};
    // The bar grows from the value 0, not from the minimum, so its length is the value's share of
    // the range: 0.5 in -1..1 fills a quarter of the frame.
    const float f = std::fabs(faderValues[i] / r);
    AM_Rect bar{};
    if (vertical) {
        // The height at which the value 0 lies: the middle for -1..1, the bottom edge for 0..1.
        const float zero = frame.y + frame.height * (1 + minValues[i] / r);
        float height = f * frame.height;
        float top = faderValues[i] > 0 ? zero - height : zero;
        // A highlighted value near 0 would be too thin to see, so its bar is widened to one pixel
        // around its centre: a height of 0.4 moves the top up by 0.3.
        if (hilited && height < 1) {
            top -= (1 - height) / 2;
            height = 1;
        }
        bar = {frame.x, top, frame.width, height};
    } else {
        const float zero = frame.x - minValues[i] * frame.width / r;
        const float width = f * frame.width;
        bar = {faderValues[i] < 0 ? zero - width : zero, frame.y, width, frame.height};
    }
    if (bar.width <= 0 || bar.height <= 0) return;
    context->setPaintColour(colour);
    context->fillRect(&bar);
}

void AM_View_FaderBox::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    // setProperty() reads the same name and words back, so both have to change together.
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", getName(),
                 vertical ? "vertical" : "horizontal");
}

void AM_View_FaderBox::setProperty(const char* name, int32_t id, const char* value) {
    if (name != nullptr && value != nullptr && AM_ViewSetupWords::is(name, "direction")) {
        vertical = AM_ViewSetupWords::is(value, "vertical");
        redraw();
    }
    // Reached for every property, "direction" included, and also for null arguments.
    AM_ViewControl::setProperty(name, id, value);
}
