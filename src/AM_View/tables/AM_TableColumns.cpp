/*
 * Turns pointer drags into new row values and paints the cells of trigger, enum and float columns.
 * A press stores the row and, for floats, caches that row's limits; a drag step then reads the
 * current value, works out a wanted one and writes it only if it differs, so a true answer means
 * something changed. The columns read through the same interaction when they paint. Graphics and
 * colours are requested in the constructors and fetched from the table by slot, so a column paints
 * nothing until setTable has run.
 */
#include "AM_View/tables/AM_TableColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/tables/AM_View_AbstractTableControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr uint32_t kTableShiftModifier = 1;
constexpr float kFloatDragDeadZone = 0.2f;
constexpr float kFineFactor = 0.01f;

} // namespace

// ---- Interactions

bool DragIntValueInteraction::onMouseDrag(AM_Point, AM_Point delta) {
    // With sensitivity 0.25, a movement of 3 pixels makes 0.75 steps and answers false, so the
    // table keeps its last point; at 5 pixels it makes 1.25 and one step is taken.
    const float steps = delta.y * sensitivity;
    if (std::fabs(steps) < 1) return false;
    const int32_t current = getValue(row);
    // The cast cuts towards zero and y grows downwards: -2.7 steps become -2, which raises the
    // value by 2. std::clamp needs ordered limits, so the constructor's caller must pass a minimum
    // no greater than the maximum.
    const int32_t wanted = std::clamp(current - static_cast<int32_t>(steps), minimum, maximum);
    if (wanted == current) return false;
    setValue(row, wanted);
    return true;
}

bool DragFloatValueInteraction::onMouseDown(AM_Point, uint32_t modifiers, int32_t dataRow) {
    minimum = getMinimum(dataRow);
    maximum = getMaximum(dataRow);
    // The range stays as it was at the press; limits that move during a drag count only from the
    // next one.
    range = maximum - minimum;
    defaultValue = getDefault(dataRow);
    fine = (modifiers & kTableShiftModifier) != 0;
    return true;
}

bool DragFloatValueInteraction::onMouseDrag(AM_Point, AM_Point delta) {
    float b = 0;
    // A positive b lowers the value. Horizontal movement is negated so that dragging right raises
    // it, as dragging up does; an axis other than 0 or 1 leaves b at 0, which the dead zone then
    // rejects.
    if (axis == 0)
        b = delta.y;
    else if (axis == 1)
        b = -delta.x;
    else
        AM_STD::debugPrint("DragFloatValueInteraction::onMouseDrag: you forgot something here");
    if (std::fabs(b) < kFloatDragDeadZone) return false;
    // For a row of -100..100 with sensitivity 0.5, dragging up 4 pixels gives 200 / 100 × 0.5 × -4
    // = -4, so the value rises by 4, or by 0.04 in fine mode.
    float d = range / 100 * sensitivity * b;
    if (fine) d *= kFineFactor;
    const float current = getValue(row);
    // Sorting the limits keeps std::clamp defined for a row whose minimum lies above its maximum.
    // The range is then negative, and dragging up still moves the value towards the maximum.
    const float wanted = std::clamp(current - d, std::min(minimum, maximum), std::max(minimum, maximum));
    if (wanted == current) return false;
    setValue(row, wanted);
    return true;
}

// ---- Trigger

GenericTableColumn_Trigger::GenericTableColumn_Trigger(
    const char* name, int32_t id, const char* graphic,
    std::unique_ptr<AbstractTableColumnInteraction> interaction, int32_t alignment)
    : AbstractTableColumn(name, id, alignment, std::move(interaction)),
      graphicName(graphic != nullptr ? graphic : "") {
    requestGraphic(graphicName.c_str(), &graphicSlot);
}

void GenericTableColumn_Trigger::paintCell(AM_Context* context, int32_t, float y, float, AM_Colour* border,
                                           AM_Colour*, AM_Colour*) {
    if (table == nullptr) return;
    const AM_Rect& b = table->getBounds();
    // The height comes from the width, not from the row height passed in, because the table's
    // layout has already made the two equal for triggers.
    const AM_Rect box{b.x + x + 0.5f, b.y + y + 0.5f, width - 1, width - 1};
    if (border != nullptr) {
        context->setPaintColour(border);
        context->frameRect(&box, 1);
    }
    if (AM_Graphic* graphic = table->getGraphic(graphicSlot)) graphic->drawPlain(*context, box, 1.0f);
}

// ---- Enum

GenericTableColumn_Enum::GenericTableColumn_Enum(const char* name, int32_t id, const AM_Name32* table,
                                                 int32_t size,
                                                 std::unique_ptr<IntValueInteraction> interaction)
    : AbstractTableColumn(name, id, 1, std::move(interaction)), names(table), count(size) {}

void GenericTableColumn_Enum::paintCell(AM_Context* context, int32_t dataRow, float y, float,
                                        AM_Colour* border, AM_Colour* text, AM_Colour* background) {
    auto* values = dynamic_cast<IntValueInteraction*>(interaction.get());
    if (table == nullptr || values == nullptr) return;
    const int32_t index = values->getValueIndex(dataRow);
    // A value read from an old or hand-edited file may lie outside the names.
    const char* shown = index >= 0 && index < count ? names[index].text : "?";
    table->drawCellText(x, context, shown, y, width, border, text, background, alignment);
}

// ---- Float value bar

GenericTableColumn_FloatValueSlider::GenericTableColumn_FloatValueSlider(
    const char* name, std::unique_ptr<DragFloatValueInteraction> interaction)
    : AbstractTableColumn(name, 1, 1, std::move(interaction)) {
    requestGraphic("backGroundImageUni", &uniGraphic);
    requestGraphic("backGroundImageBi", &biGraphic);
    requestColour("SliderHandleNeutral", &neutralColour);
    requestColour("SliderHandle", &handleColour);
    requestColour("ValueMeter", &meterColour);
}

int32_t GenericTableColumn_FloatValueSlider::getPropertyList(AM_View_PropertyInfo* list) {
    // The base entries come first and their count says where these start: after the one width
    // entry they take 1 and 2, and the answer is 3.
    const int32_t count = AbstractTableColumn::getPropertyList(list);
    list[count] = {
        PropertyType::floatValue, "valueBarHeightShrink", nullptr, &valueBarHeightShrink, 0, 20, 5, 0.1f, 0};
    list[count + 1] = {PropertyType::floatValue,
                       "valueBarHeightYOffset",
                       nullptr,
                       &valueBarHeightYOffset,
                       -10,
                       10,
                       0,
                       0.1f,
                       0};
    return count + 2;
}

DragFloatValueInteraction* GenericTableColumn_FloatValueSlider::drag() const {
    return dynamic_cast<DragFloatValueInteraction*>(interaction.get());
}

float GenericTableColumn_FloatValueSlider::barPosition(float value, float lo, float hi) {
    float p = 0;
    // lo only picks the case; the bipolar scale runs from -hi to hi. In -12..12 a value of 6 gives
    // 6 / 12 × 0.5 + 0.5 = 0.75, and -12 gives 0.
    if (lo < 0)
        p = hi != 0 ? value / hi * 0.5f + 0.5f : 0;
    else
        p = hi > lo ? (value - lo) / (hi - lo) : 0;
    // std::clamp would let a NaN through, so a result that is not finite lands at 0.
    return std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
}

void GenericTableColumn_FloatValueSlider::paintCell(AM_Context* context, int32_t dataRow, float y,
                                                    float rowHeight, AM_Colour* border, AM_Colour* text,
                                                    AM_Colour* background) {
    DragFloatValueInteraction* values = drag();
    if (table == nullptr || values == nullptr) return;
    const float v = values->getValue(dataRow);
    const bool atDefault = v == values->getDefault(dataRow);
    const float lo = values->getMinimum(dataRow);
    const float hi = values->getMaximum(dataRow);
    const float p = barPosition(v, lo, hi);
    AM_Colour* handle = table->getColour(handleColour);
    // Room for half a handle on both sides keeps the triangle within the cell: at p = 0 its left
    // corner falls exactly on box.x.
    const float h = handle != nullptr ? 3.5f : 0;
    const AM_Rect& b = table->getBounds();
    const AM_Rect box{b.x + x + 0.5f, b.y + y + 0.5f, width - 1, rowHeight - 1};
    if (background != nullptr) {
        const AM_Rect inner{box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1};
        context->setPaintColour(background);
        context->fillRect(&inner);
    }
    if (border != nullptr) {
        context->setPaintColour(border);
        context->frameRect(&box, 1.2f);
    }
    const AM_Rect narrowed{box.x + h, box.y, box.width - 2 * h, box.height};
    if (AM_Graphic* graphic = table->getGraphic(lo < 0 ? biGraphic : uniGraphic))
        graphic->drawPlain(*context, narrowed, 1.0f);
    if (values->hasNoValue(dataRow)) {
        // No fill is passed, because it would cover the background and the graphic painted just
        // above.
        table->drawCellText(x, context, "-", y, width, border, text, nullptr, alignment);
        return;
    }
    const float w = narrowed.width;
    const float top = box.y + valueBarHeightShrink + 0.5f + valueBarHeightYOffset;
    const float barHeight = box.height - 2 * (valueBarHeightShrink + 0.5f);
    // With w = 100, a bipolar p of 0.25 gives a bar from 25 to 50 and 0.75 gives one from 50 to
    // 75, so both start or end at the middle.
    const AM_Rect bar =
        lo < 0 ? AM_Rect{narrowed.x + std::min(p, 0.5f) * w, top, std::fabs(p - 0.5f) * w, barHeight}
               : AM_Rect{narrowed.x, top, p * w, barHeight};
    if (AM_Colour* meter = table->getColour(meterColour); meter != nullptr && bar.width > 0) {
        context->setPaintColour(meter);
        context->fillRect(&bar);
    }
    // h is above 0 exactly when the table has a handle colour, so handle is not null below.
    if (h <= 0) return;
    const float handleX = narrowed.x + w * p;
    const AM_Point corners[] = {
        {handleX - 3.5f, top}, {handleX, top + box.height * 0.5f}, {handleX + 3.5f, top}};
    AM_Colour* neutral = table->getColour(neutralColour);
    context->fillPolygonWithColour(corners, 3, atDefault && neutral != nullptr ? neutral : handle);
}

// ---- Float value text

GenericTableColumn_FloatValueDisplay::GenericTableColumn_FloatValueDisplay(
    const char* name, int32_t id, std::unique_ptr<DragFloatValueInteraction> interaction)
    : AbstractTableColumn(name, id, 0, std::move(interaction)) {}

void GenericTableColumn_FloatValueDisplay::paintCell(AM_Context* context, int32_t dataRow, float y, float,
                                                     AM_Colour* border, AM_Colour* text,
                                                     AM_Colour* background) {
    auto* values = dynamic_cast<DragFloatValueInteraction*>(interaction.get());
    if (table == nullptr || values == nullptr) return;
    if (values->hasNoValue(dataRow))
        std::snprintf(textBuffer, sizeof textBuffer, "-");
    else
        std::snprintf(textBuffer, sizeof textBuffer, "%f", static_cast<double>(values->getValue(dataRow)));
    table->drawCellText(x, context, textBuffer, y, width, border, text, background, alignment);
}
