/*
 * Turns mouse strokes over a grid of four by eight cells into one bit mask per row, and lights the
 * cells from those masks and from metered running steps. Presses, drags and releases meet in
 * paintAt, which changes `cells` and sends the row's mask; values from outside rewrite the same
 * array in setParameterValue. Each timer tick first reads the meters into `runningStep`, then
 * moves `levels` towards targets drawn from both arrays. Hit testing and painting both take their
 * rectangles from cellRect, but only painting applies the handle's size and pinch.
 */
#include "AM_View/keys/AM_View_SegmentSelector.h"

#include <algorithm>
#include <cmath>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kSelectorSteppedTypes[] = {0};
constexpr int32_t kSelectorMeterTypes[] = {3};
// The order is part of the code: port r carries row r's mask and port kMeterPort + r its meter, so
// sendRow and pollMeters reach a port by adding to the row.
const AM_ViewControl_PortDescription kSelectorPorts[] = {
    {0, "Select A", 1, kSelectorSteppedTypes}, {1, "Select B", 1, kSelectorSteppedTypes},
    {2, "Select C", 1, kSelectorSteppedTypes}, {3, "Select D", 1, kSelectorSteppedTypes},
    {4, "Meter A", 1, kSelectorMeterTypes},    {5, "Meter B", 1, kSelectorMeterTypes},
    {6, "Meter C", 1, kSelectorMeterTypes},    {7, "Meter D", 1, kSelectorMeterTypes}};
const AM_ViewControl_PortDescription kSelectorListeners[] = {{0, "Row 1", 1, kSelectorSteppedTypes},
                                                             {1, "Row 2", 1, kSelectorSteppedTypes},
                                                             {2, "Row 3", 1, kSelectorSteppedTypes},
                                                             {3, "Row 4", 1, kSelectorSteppedTypes}};
const AM_Name32 kSelectorColourNames[] = {"Background", "Border", "SelectFrame", "Row1",
                                          "Row2",       "Row3",   "Row4"};
const AM_Name32 kSelectorGraphicNames[] = {"Background", "Row1", "Row2", "Row3", "Row4"};
const AM_Name32 kSelectorLayoutNames[] = {"rows", "2x2", ""};
const AM_Name32 kSelectorShapeNames[] = {"square", "circle", ""};
constexpr int32_t kSelectorBackground = 0;
constexpr int32_t kSelectorBorder = 1;
constexpr int32_t kSelectorFrame = 2;
constexpr int32_t kSelectorRowColours = 3;
constexpr int32_t kSelectorRowGraphics = 1;
// Levels this close to their target have arrived: repeated steps of the fade leave rounding behind.
constexpr float kSelectorLevelEpsilon = 1e-4f;

// All four edges count as inside, so a point on a shared edge lies in two cells; hitCell settles
// it by taking the first match.
bool selectorContains(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

} // namespace

AM_View_SegmentSelector::AM_View_SegmentSelector(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("SegmentSelector");
    setup({.numPorts = 2 * kRows,
           .ports = kSelectorPorts,
           .numListenerPorts = kRows,
           .listenerPorts = kSelectorListeners,
           .numColours = kNumColours,
           .colourNames = kSelectorColourNames,
           .numGraphics = kNumGraphics,
           .graphicNames = kSelectorGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_SegmentSelector::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_SegmentSelector(host, *bounds);
}

int32_t AM_View_SegmentSelector::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The base's entries come first and these follow, so `list` needs room for both. The entries
    // point at this object's own fields and are valid only as long as the control lives.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "layout", kSelectorLayoutNames, &layout, 0, 1, 1, 1, 0};
    own[1] = {PropertyType::integer, "handle shape", kSelectorShapeNames, &handleShape, 0, 1, 0, 1, 0};
    own[2] = {PropertyType::floatValue, "handle width", nullptr, &handleWidth, 10, 100, 80, 1, 0};
    own[3] = {PropertyType::floatValue, "handle height", nullptr, &handleHeight, 10, 100, 80, 1, 0};
    own[4] = {PropertyType::floatValue, "handle x off", nullptr, &handleXOff, -50, 50, 0, 1, 0};
    own[5] = {PropertyType::floatValue, "handle y off", nullptr, &handleYOff, -50, 50, 0, 1, 0};
    own[6] = {PropertyType::floatValue, "pinch X", nullptr, &pinchX, -50, 50, 0, 1, 0};
    own[7] = {PropertyType::floatValue, "pinch Y", nullptr, &pinchY, -50, 50, 0, 1, 0};
    own[8] = {PropertyType::floatValue, "mouse over inset", nullptr, &mouseOverInset, -2, 2, 0.5f, 0.1f, 0};
    own[9] = {PropertyType::floatValue, "value high", nullptr, &valueHigh, 0, 1, 0.7f, 0.01f, 0};
    own[10] = {PropertyType::floatValue, "value low", nullptr, &valueLow, 0, 1, 0.1f, 0.01f, 0};
    own[11] = {PropertyType::floatValue, "soft fade", nullptr, &softFade, 0, 0.3f, 0.1f, 0.01f, 0};
    return count + 12;
}

// ---- Geometry

AM_Rect AM_View_SegmentSelector::cellRect(int32_t column, int32_t row, bool withHandle) const {
    const AM_Rect& b = getBounds();
    float y = b.y;
    float h = b.height;
    if (withHandle) {
        // The rows' block shrinks about its middle: with pinchY 50 and a height of 200, y moves
        // down by 50 and h drops by 100. A negative pinch spreads the rows past the bounds.
        y += pinchY * 0.005f * b.height;
        h -= pinchY * 0.01f * b.height;
    }
    AM_Rect box{};
    if (layout == kLayoutRows) {
        box.width = b.width / kSteps;
        box.height = h / kRows;
        box.x = b.x + static_cast<float>(column) * box.width;
        box.y = y + static_cast<float>(row) * box.height;
    } else {
        // Each half holds 16 slots shared by two rows, even rows in the even slots. Column 3 of
        // row 1 is slot 7 of the upper half; column 3 of row 2 is slot 6 of the lower half.
        box.width = b.width / (2 * kSteps);
        box.height = h / 2;
        box.x = b.x + static_cast<float>(2 * column + row % 2) * box.width;
        box.y = y + static_cast<float>(row / 2) * box.height;
    }
    if (!withHandle) return box;
    const bool first = layout == kLayoutRows || row % 2 == 0;
    // The opposite sign brings the handles of a pair together. With a handle width of 100 and
    // pinchX 20, the first covers 10 to 90 percent of its cell and the second -10 to 70 percent of
    // the next one, so they touch.
    const float pinch = first ? pinchX : -pinchX;
    return {box.x + ((100 - handleWidth + pinch) * 0.5f + handleXOff) * 0.01f * box.width,
            box.y + ((100 - handleHeight) * 0.5f + handleYOff) * 0.01f * box.height,
            (handleWidth - pinchX) * 0.01f * box.width, handleHeight * 0.01f * box.height};
}

// Tests the full cells, so the gaps around small handles still respond. While a row is selected
// only the column comes from the pointer: with row 2 selected, a point on column 5 of row 0 gives
// column 5, row 2.
AM_View_SegmentSelector::Cell AM_View_SegmentSelector::hitCell(AM_Point point) const {
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t column = 0; column < kSteps; ++column)
            if (selectorContains(cellRect(column, row, false), point))
                return {column, allRows || selectedRow < 0 ? row : selectedRow};
    return {};
}

// ---- Values and rows

void AM_View_SegmentSelector::setParameterValue(int32_t port, const float* value) {
    // Leaves before the base call too, so a non-finite value is not stored for the meter ports
    // either. Null passes on to the base.
    if (value != nullptr && !std::isfinite(*value)) return;
    if (value != nullptr && port >= 0 && port < kRows) {
        // Rounds to the nearest whole number and keeps the low 8 bits: 5.4 becomes 5, which sets
        // cells 0 and 2, and 261 gives the same cells.
        const auto mask = static_cast<uint32_t>(static_cast<int64_t>(std::floor(*value + 0.5f)) & 0xFF);
        bool changed = false;
        for (int32_t k = 0; k < kSteps; ++k) {
            const bool on = (mask >> k & 1) != 0;
            changed = changed || cells[index(k, port)] != on;
            cells[index(k, port)] = on;
        }
        if (changed) redraw();
    }
    AM_ViewControl::setParameterValue(port, value);
}

void AM_View_SegmentSelector::listenerValueChanged(int32_t k, const float* value) {
    if (validatingRows || value == nullptr || k < 0 || k >= kRows) return;
    const bool on = *value != 0;
    // The value is ignored here on purpose of the rule: while all rows are on, pressing a lit
    // button reports 0, and that must still select its row.
    if (k != selectedRow) {
        allRows = false;
        selectedRow = k;
    } else if (on) {
        AM_STD::debugPrint("switching on the row that's switched on...");
    } else {
        // With -1 no row matches, so the next report from any button counts as a new choice.
        selectedRow = -1;
        allRows = true;
    }
    // Runs in every case, so a button that was switched without changing the selection is set back
    // to the state kept here.
    validateRowSelect();
}

// Tells the row buttons which rows are on; their echoes are not taken for new choices.
void AM_View_SegmentSelector::validateRowSelect() {
    AM_STD::debugPrint("validateRowSelect()");
    // Has to be set before the first button is told, since setting a button can call
    // listenerValueChanged again and would change the selection in the middle of the loop.
    validatingRows = true;
    for (int32_t k = 0; k < kRows; ++k) {
        AM_ViewControl_Port* provider = getListener(k);
        if (provider == nullptr || provider->owner == nullptr || provider->description == nullptr) continue;
        const float v = k == selectedRow || allRows ? 1.0f : 0.0f;
        // The value goes to the provider's own port index, which need not equal k.
        provider->owner->setParameterValue(provider->description->index, &v);
    }
    validatingRows = false;
}

// ---- Mouse

bool AM_View_SegmentSelector::mouseDown(AM_Point point, uint32_t) {
    const Cell cell = hitCell(point);
    // Must be settled before paintAt, which skips cells that already have the paint value.
    // Pressing a lit cell makes it false, so the whole stroke clears.
    if (cell.row >= 0) paintValue = !isSet(cell.column, cell.row);
    paintAt(point);
    return true;
}

void AM_View_SegmentSelector::mouseDrag(int32_t, float, float, AM_Point point) {
    paintAt(point);
}

void AM_View_SegmentSelector::paintAt(AM_Point point) {
    // Comes before the early return so that the highlight follows the pointer over cells that need
    // no change.
    hoverAt(point);
    const Cell cell = hitCell(point);
    // A cell is sent once per stroke at most, however many drag events fall in it. Cells the
    // pointer jumps over between two events stay as they are.
    if (cell.row < 0 || isSet(cell.column, cell.row) == paintValue) return;
    // Stored before sendRow, which builds the mask from `cells`.
    cells[index(cell.column, cell.row)] = paintValue;
    sendRow(cell.row);
    redraw();
}

void AM_View_SegmentSelector::sendRow(int32_t row) {
    // Bit k stands for column k: cells 0 and 3 give 1 + 8 = 9. The largest mask, 255, is exact as
    // a float.
    int32_t mask = 0;
    for (int32_t k = 0; k < kSteps; ++k)
        if (isSet(k, row)) mask |= 1 << k;
    const auto value = static_cast<float>(mask);
    setValueFromUser(row, &value);
}

bool AM_View_SegmentSelector::hoverEnter(AM_Point, AM_Point point) {
    hoverAt(point);
    return true;
}

void AM_View_SegmentSelector::hoverLeave() {
    if (hovered == Cell{}) return;
    hovered = {};
    redraw();
}

void AM_View_SegmentSelector::hoverAt(AM_Point point) {
    const Cell cell = hitCell(point);
    if (cell == hovered) return;
    hovered = cell;
    redraw();
}

// ---- Timer

void AM_View_SegmentSelector::timer() {
    // Polled before the fade so that a new running step is lit in the same tick.
    bool changed = pollMeters();
    if (softFade > 0 && fadeLevels()) changed = true;
    if (changed) redraw();
}

bool AM_View_SegmentSelector::pollMeters() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return false;
    bool changed = false;
    for (int32_t row = 0; row < kRows; ++row) {
        const ParamInfo* info = getPortRecord(kMeterPort + row)->parameter;
        const float* value = info != nullptr ? link->getParameterValuePointer(info->ParamID) : nullptr;
        // A row without a usable reading keeps its last step. The limit of 1e6 keeps the
        // conversion to int32_t in range.
        if (value == nullptr || !std::isfinite(*value) || std::fabs(*value) > 1e6f) continue;
        // Not limited to the columns: a step such as -1 or 8 matches no cell, so none is lit as
        // running.
        const auto step = static_cast<int32_t>(std::floor(*value + 0.5f));
        changed = changed || step != runningStep[static_cast<std::size_t>(row)];
        runningStep[static_cast<std::size_t>(row)] = step;
    }
    return changed;
}

float AM_View_SegmentSelector::targetLevel(int32_t column, int32_t row) const {
    // The running step wins over the cell's own state, so a cell that is off lights fully as well.
    if (runningStep[static_cast<std::size_t>(row)] == column) return 1.0f;
    return isSet(column, row) ? valueHigh : valueLow;
}

bool AM_View_SegmentSelector::fadeLevels() {
    bool changed = false;
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t column = 0; column < kSteps; ++column) {
            float& level = levels[index(column, row)];
            const float target = targetLevel(column, row);
            // Rises at once and falls by softFade per tick, never below the target: from 1.0
            // towards 0.7 with 0.1 it takes three ticks, and 0.75 goes straight to 0.7.
            float next = level > target ? std::max(level - softFade, target) : target;
            if (std::fabs(next - target) < kSelectorLevelEpsilon) next = target;
            changed = changed || next != level;
            level = next;
        }
    return changed;
}

// ---- Painting

void AM_View_SegmentSelector::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (const AM_Colour* background = getColour(kSelectorBackground)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    if (const AM_Colour* border = getColour(kSelectorBorder)) {
        context->setPaintColour(border);
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 0.7f);
    }
    // Drawn after the colour fill and the border, so an opaque graphic covers both, and before the
    // cells, which stay on top.
    if (AM_Graphic* graphic = getGraphic(kSelectorBackground)) graphic->drawPlain(*context, b, 1.0f);
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t column = 0; column < kSteps; ++column)
            drawCell(context, column, row);
}

void AM_View_SegmentSelector::drawCell(AM_Context* context, int32_t column, int32_t row) {
    const AM_Rect r = cellRect(column, row, true);
    // Without a fade the timer leaves `levels` untouched, so the target is used directly.
    const float level = softFade > 0 ? getLevel(column, row) : targetLevel(column, row);
    const AM_Point centre{r.x + r.width / 2, r.y + r.height / 2};
    const float radius = std::min(r.width, r.height) / 2;
    const AM_Colour* colour = getColour(kSelectorRowColours + row);
    if (level > 0) {
        // A graphic takes precedence over the row's colour; with neither, the cell shows only its
        // hover frame.
        if (AM_Graphic* graphic = getGraphic(kSelectorRowGraphics + row)) {
            graphic->draw(*context, r, 1.0f, 0, level, nullptr, nullptr);
        } else if (colour != nullptr) {
            float rgba[4];
            colour->getRGBAFloat(rgba);
            // The level scales the colour's own alpha: 0.8 at level 0.5 is painted with 0.4.
            context->setPaintColour(rgba[0], rgba[1], rgba[2], rgba[3] * level);
            if (handleShape == kShapeCircle)
                context->fillCircle(&centre, radius);
            else
                context->fillRect(&r);
        }
    }
    // Compared with what hitCell returned, so while a row is selected the frame appears in that
    // row, not under the pointer.
    if (!(hovered == Cell{column, row})) return;
    const AM_Colour* frame = getColour(kSelectorFrame);
    if (frame == nullptr) frame = colour;
    if (frame == nullptr) return;
    context->setPaintColour(frame);
    const AM_Rect grown{r.x - 0.5f, r.y - 0.5f, r.width + 1, r.height + 1};
    if (handleShape == kShapeCircle)
        context->strokeCircle(&centre, radius + 0.5f, 1);
    else
        context->frameRect(&grown, 1);
}
