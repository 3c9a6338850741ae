/*
 * Shows a graphic stack in a control and lets the pointer change its enabled layers and their
 * properties. A press selects a drag mode from the cell or the modifier keys, and each drag step
 * is then routed to a property, a move or a resize. Property records point at live values and are
 * rebuilt for each use instead of being kept. The stack belongs to others, so it is reached
 * through getEditedStack, which first looks for it among the existing graphics. Painting composes
 * the stack in an offscreen buffer and writes the two property rows over the result.
 */
#include "AM_View/designer/AM_ViewGraphicControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/designer/AM_View_NodeView.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AM_View/graphics/AM_View_StackGraphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

const AM_Name32 kGraphicControlColourNames[] = {"Background"};
const AM_Name32 kGraphicControlGraphicNames[] = {"GraphicControlBackground", "EditImage"};

constexpr float kGraphicControlFontSize = 10;
// The smallest side a shrink leaves the smallest selected layer, and where the search for it starts.
constexpr float kSmallestLayerSide = 10;
// Layers larger than this count as 1000, which makes a difference only when a single step shrinks
// by more than 990.
constexpr float kLayerSideSearchStart = 1000;

// The view settings in the order of their names (kImageFilterParameterNames): initial value, range and
// wheel step.
struct GraphicControlSettingRow {
    float initial;
    float minimum;
    float maximum;
    float step;
};
// A missing row would still compile and leave a setting fixed at 0 with a range of 0 to 0, so a
// row has to be added together with its name and the count.
constexpr GraphicControlSettingRow kGraphicControlSettings[AM_ViewGraphicControl::kSettingCount] = {
    {1, 0.1f, 5, 0.1f}, {1, 1, 5, 0.01f}, {0, -1, 1, 0.01f}, {0, -1, 1, 0.01f}, {1, 0, 3, 0.01f},
    {2, 0, 3, 0.01f},   {2, 0, 3, 0.01f}, {0, 0, 8, 1},      {1, 1, 2, 0.01f},  {1, 1, 20, 1},
};

// Visits a layer before its children and then goes on to its siblings; a null start visits
// nothing. The links are read after the visit, so the callback must not remove or free the layer
// it is given.
template <typename Visit> void visitLayers(AM_View_StackElement* element, Visit&& visit) {
    for (AM_View_StackElement* e = element; e != nullptr; e = e->nextElement()) {
        visit(e);
        visitLayers(e->firstChildElement(), visit);
    }
}

// The far edges are compared as positions and turned back into sizes at the end: {0, 0, 10, 10}
// and {5, 5, 10, 10} give {0, 0, 15, 15}.
AM_Rect unionOfRects(const AM_Rect& a, const AM_Rect& b) {
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

// The record keeps the pointer, so the value must outlive the list, and an edit through the record
// writes straight into that variable.
AM_View_PropertyInfo floatRecord(const char* name, float* value, float minimum, float maximum,
                                 float fallback) {
    return {PropertyType::floatValue, name, nullptr, value, minimum, maximum, fallback, 1, 0};
}

// The text of a record's value in its cell.
void formatPropertyValue(const AM_View_PropertyInfo& record, char* out, size_t size) {
    // Leaves an empty cell when an integer has a list of names but matches none of them; the size
    // must be at least 1.
    out[0] = 0;
    switch (record.type) {
    case PropertyType::floatValue:
        std::snprintf(out, size, "%f", static_cast<double>(*static_cast<const float*>(record.value)));
        return;
    case PropertyType::integer: {
        const int32_t v = *static_cast<const int32_t*>(record.value);
        // The name list has no count: it ends at the first entry with an empty text, and the value
        // is the position in it.
        if (record.itemNames == nullptr) {
            std::snprintf(out, size, "%d", static_cast<int>(v));
            return;
        }
        // The choice's name, when the value names one of the list.
        for (int32_t i = 0; record.itemNames[i].text[0] != 0; ++i)
            if (i == v) std::snprintf(out, size, "%s", record.itemNames[i].text);
        return;
    }
    case PropertyType::text:
        std::snprintf(out, size, "%s", static_cast<const char*>(record.value));
        return;
    case PropertyType::boolean:
        std::snprintf(out, size, "%s", *static_cast<const bool*>(record.value) ? "On" : "Off");
        return;
    }
    std::snprintf(out, size, "n/a");
}

} // namespace

AM_ViewGraphicControl::AM_ViewGraphicControl(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("GraphicControl");
    setup({.numColours = 1,
           .colourNames = kGraphicControlColourNames,
           .numGraphics = 2,
           .graphicNames = kGraphicControlGraphicNames});
    setWheelEnabled(true);
    // The table holds the fixed start values; each control gets its own copy, because stepSetting
    // changes the value in it.
    for (int32_t i = 0; i < kSettingCount; ++i) {
        const GraphicControlSettingRow& row = kGraphicControlSettings[i];
        settings[i] = {row.initial, row.minimum, row.maximum, row.step};
    }
}

// Going through getEditedStack matters here too: a stack deleted before the control is no longer
// in the list, and its root is then not touched.
AM_ViewGraphicControl::~AM_ViewGraphicControl() {
    // The stack outlives the control: its layers must not report to it any more.
    if (AM_View_StackGraphic* stack = getEditedStack())
        if (AM_View_StackFolder* root = stack->getRoot()) root->setOwnerOfSubtree(nullptr);
}

// Reads the bounds without a check, so the pointer must not be null.
AM_ViewControl* AM_ViewGraphicControl::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_ViewGraphicControl(host, *bounds);
}

// ---- The edited stack and the node view

AM_View_StackGraphic* AM_ViewGraphicControl::getEditedStack() {
    // Only compares addresses while searching and never reads through editedStack, so a pointer to
    // a deleted stack does no harm here. Callers must take the result anew for each operation and
    // expect null.
    if (editedStack == nullptr) return nullptr;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Without services the list counts as empty, so the stack is treated as gone.
    for (AM_Tree* g = services != nullptr ? services->getFirstGraphic() : nullptr; g != nullptr;
         g = g->getNextSibling())
        if (g == editedStack) return editedStack;
    AM_STD::debugPrint("GraphicControl: the edited stack is gone");
    editedStack = nullptr;
    // The node view shows the root of the same stack, so it has to let go of it at the same
    // moment.
    if (clientNodeView != nullptr) clientNodeView->setRoot(nullptr);
    return nullptr;
}

// Detaches the layers before the pointer is dropped, since the root cannot be reached afterwards.
// The node view is left alone; editStack gives it its new root.
void AM_ViewGraphicControl::forgetStack() {
    if (AM_View_StackGraphic* stack = getEditedStack())
        if (AM_View_StackFolder* root = stack->getRoot()) root->setOwnerOfSubtree(nullptr);
    editedStack = nullptr;
}

void AM_ViewGraphicControl::editStack(AM_View_StackGraphic* stack) {
    // The old stack is released first. If the same stack is passed again, its owner is cleared
    // here and set again below; the other order would leave it without one.
    forgetStack();
    editedStack = stack;
    if (stack != nullptr) {
        const AM_Rect& b = getBounds();
        // The edited stack takes on the control's size and position, and boundsChanged keeps it
        // so.
        stack->setWidth(b.width);
        stack->setHeight(b.height);
        stack->setBounds(b);
        if (AM_View_StackFolder* root = stack->getRoot()) root->setOwnerOfSubtree(this);
    }
    if (clientNodeView != nullptr) clientNodeView->setRoot(stack != nullptr ? stack->getRoot() : nullptr);
    redraw();
}

void AM_ViewGraphicControl::attachNodeView(AM_View_NodeView* view) {
    // Stored before the stack is looked up: if the lookup finds the stack gone, it clears the root
    // of the new view and not of the previous one. A null view detaches.
    clientNodeView = view;
    AM_View_StackGraphic* stack = getEditedStack();
    if (view != nullptr && stack != nullptr) view->setRoot(stack->getRoot());
    redraw();
}

void AM_ViewGraphicControl::stackElementChanged(AM_View_StackElement*) {
    AM_STD::debugPrint("AM_ViewGraphicControl::StackHasChanged()");
    redraw();
    if (clientNodeView != nullptr) clientNodeView->redraw();
}

void AM_ViewGraphicControl::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageGraphicChanged) redraw();
    // The pointer is dropped when the view announces its end; otherwise the next change to the
    // stack would call into a deleted view.
    if (message == kMessageControlGoingAway && sender == clientNodeView) clientNodeView = nullptr;
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_ViewGraphicControl::boundsChanged() {
    const AM_Rect& b = getBounds();
    // The buffer has the old size; the next draw makes a new one.
    offscreen.reset();
    if (AM_View_StackGraphic* stack = getEditedStack()) {
        stack->setWidth(b.width);
        stack->setHeight(b.height);
        stack->setBounds(b);
    }
    redraw();
}

// ---- Properties

int32_t AM_ViewGraphicControl::getOwnProperties(AM_View_PropertyInfo* list) {
    // Recomputed on every call from the layers that are enabled and not hidden; with none of them
    // it stays all zero.
    stackBounds = {0, 0, 0, 0};
    bool first = true;
    if (AM_View_StackGraphic* stack = getEditedStack())
        visitLayers(stack->getRoot(), [&](AM_View_StackElement* e) {
            if (!e->isEnabled() || e->isHidden()) return;
            // The first layer replaces the zero rectangle instead of being joined to it, which
            // would always pull in the origin: a single layer at 50, 50 with side 20 would
            // otherwise come out as {0, 0, 70, 70}.
            stackBounds = first ? e->bounds : unionOfRects(stackBounds, e->bounds);
            first = false;
        });
    list[0] = floatRecord("x", &stackBounds.x, -1000, 2000, 0);
    list[1] = floatRecord("y", &stackBounds.y, -1000, 2000, 0);
    list[2] = floatRecord("w", &stackBounds.width, 8, 2000, 100);
    list[3] = floatRecord("h", &stackBounds.height, 8, 2000, 100);
    list[4] = floatRecord("value", &value, 0, 100, 0);
    return kOwnPropertyCount;
}

int32_t AM_ViewGraphicControl::getLayerProperties(AM_View_PropertyInfo* list) {
    // Read on every use: a layer made in a freed one's place must not be shown another's records.
    AM_View_StackGraphic* stack = getEditedStack();
    AM_View_StackElement* layer = stack != nullptr ? stack->getEnabledElement() : nullptr;
    // A count of 0 makes the lower row disappear: cellAt then finds no cell and drawPropertyRow
    // returns at once.
    if (layer == nullptr) return 0;
    const int32_t count = layer->getPropertyList(list);
    if (count <= kMaxProperties) return count;
    AM_STD::debugPrintf("GraphicControl: %s lists %d properties, %d are shown", layer->getName(), count,
                        kMaxProperties);
    return kMaxProperties;
}

// Changes the variable behind the record by `amount` steps, a drag's pixels or the wheel's delta,
// and keeps it within the record's range. Nobody is notified from here; that is left to the
// caller.
void AM_ViewGraphicControl::applyPropertyDelta(const AM_View_PropertyInfo& record, float amount) {
    if (record.value == nullptr) return;
    switch (record.type) {
    case PropertyType::floatValue: {
        auto* v = static_cast<float*>(record.value);
        *v = std::clamp(*v + record.step * amount, record.min, record.max);
        return;
    }
    // The change is cut toward zero before it is added, so a step of 0.5 needs an amount of 2 to
    // move the value by 1.
    case PropertyType::integer: {
        auto* v = static_cast<int32_t*>(record.value);
        // std::clamp needs a lower limit that is not above the upper one; a record with an upper
        // limit of -1 and a lower one of 0 is therefore held at 0.
        const auto lowest = static_cast<int32_t>(record.min);
        const auto highest = static_cast<int32_t>(record.max);
        *v = std::clamp(*v + static_cast<int32_t>(record.step * amount), lowest, std::max(lowest, highest));
        return;
    }
    // Not a toggle: an amount above 0 switches on, 0 or less switches off, however often it is
    // repeated.
    case PropertyType::boolean:
        *static_cast<bool*>(record.value) = amount > 0;
        return;
    case PropertyType::text:
        return;
    }
}

float AM_ViewGraphicControl::getSetting(int32_t index) const {
    return index >= 0 && index < kSettingCount ? settings[index].value : 0;
}

void AM_ViewGraphicControl::stepSetting(float amount) {
    Setting& s = settings[selectedSetting];
    // Only the sign of the amount counts, so a wheel delta of 3 still moves one step. The first
    // setting goes from 1 to 1.1 and stops at 5.
    s.value = std::clamp(amount < 0 ? s.value - s.step : s.value + s.step, s.minimum, s.maximum);
    AM_STD::debugPrintf("%s: %f", kImageFilterParameterNames[selectedSetting].text,
                        static_cast<double>(s.value));
}

// ---- Layers

void AM_ViewGraphicControl::moveLayers(float dx, float dy) {
    AM_View_StackGraphic* stack = getEditedStack();
    if (stack == nullptr) return;
    visitLayers(stack->getRoot(), [&](AM_View_StackElement* e) {
        if (e->isEnabled()) e->moveBy(dx, dy);
    });
    redraw();
}

void AM_ViewGraphicControl::resizeLayers(float dw, float dh, bool aboutCentre) {
    AM_View_StackGraphic* stack = getEditedStack();
    if (stack == nullptr) return;
    // Two passes are needed: the smallest enabled layer limits the change, and the same limited
    // change then goes to all enabled layers, so they grow or shrink by equal amounts.
    float smallestWidth = kLayerSideSearchStart;
    float smallestHeight = kLayerSideSearchStart;
    visitLayers(stack->getRoot(), [&](AM_View_StackElement* e) {
        if (!e->isEnabled()) return;
        smallestWidth = std::min(smallestWidth, e->bounds.width);
        smallestHeight = std::min(smallestHeight, e->bounds.height);
    });
    // Cuts a shrink so that the smallest side ends at 10: width 14 with dw = -10 gives -4. The
    // minimum with 0 keeps a layer that is already below 10 from being enlarged by a shrink, as
    // width 6 would otherwise give +4.
    if (smallestWidth + dw < kSmallestLayerSide) dw = std::min(0.0f, kSmallestLayerSide - smallestWidth);
    if (smallestHeight + dh < kSmallestLayerSide) dh = std::min(0.0f, kSmallestLayerSide - smallestHeight);
    visitLayers(stack->getRoot(), [&](AM_View_StackElement* e) {
        if (!e->isEnabled()) return;
        e->resizeBy(dw, dh);
        // Uses the limited change, so the shift fits the resize: for dw = 10 the layer also moves
        // by -5, which spreads the growth over both sides.
        if (aboutCentre) e->moveBy(-dw / 2, -dh / 2);
    });
    redraw();
}

// ---- Mouse

int32_t AM_ViewGraphicControl::cellAt(AM_Point point, int32_t count, bool top) const {
    const AM_Rect& b = getBounds();
    // An empty row has no cells, and returning here also keeps the division below away from a
    // count of 0.
    if (count <= 0 || b.width <= 0) return -1;
    const float rowTop = top ? b.y : b.y + b.height - kCellRowHeight;
    if (point.y < rowTop || point.y > rowTop + kCellRowHeight) return -1;
    if (point.x < b.x || point.x >= b.x + b.width) return -1;
    // With a width of 200 and five cells, a point 130 pixels from the left gives 130 / 40 = 3. The
    // minimum catches a quotient that rounds up to the count right at the edge.
    return std::min(count - 1, static_cast<int32_t>((point.x - b.x) / (b.width / static_cast<float>(count))));
}

bool AM_ViewGraphicControl::mouseDown(AM_Point point, uint32_t modifiers) {
    // Handled before anything else, so a secondary press opens the menu without changing the drag
    // mode or the last point.
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        openPopup(point);
        return false;
    }
    AM_View_PropertyInfo list[kMaxProperties];
    const int32_t own = cellAt(point, getOwnProperties(list), true);
    // The lower row is asked only when the upper one was missed, so where the two overlap in a low
    // control the upper one wins. The list is overwritten by this, which is fine because just the
    // index is kept.
    const int32_t layer = own < 0 ? cellAt(point, getLayerProperties(list), false) : -1;
    if (own >= 0) {
        AM_STD::debugPrintf("DragProperty %d", own);
        dragMode = kDragOwnProperty;
        ownPropertyIndex = own;
    } else if (layer >= 0) {
        dragMode = kDragLayerProperty;
        layerPropertyIndex = layer;
    } else {
        redraw();
        const bool ctrl = (modifiers & AM_ViewInput::kControl) != 0;
        const bool shift = (modifiers & AM_ViewInput::kShift) != 0;
        // Control resizes, control with shift changes both sides by the same amount, and anything
        // else moves, including shift alone.
        dragMode = ctrl ? (shift ? kDragResizeEvenly : kDragResize) : kDragMove;
    }
    lastPoint = point;
    return true;
}

void AM_ViewGraphicControl::mouseDrag(int32_t, float, float, AM_Point point) {
    // Steps are measured from the last point seen here, which is why mouseDown has to set it.
    const float dx = point.x - lastPoint.x;
    const float dy = point.y - lastPoint.y;
    // Window coordinates grow downward, so the sign is turned to make an upward drag increase a
    // value.
    const float up = -dy;
    lastPoint = point;
    AM_View_PropertyInfo list[kMaxProperties];
    switch (dragMode) {
    case kDragLayerProperty:
        // The list is built anew and the index tested against it, because another layer with fewer
        // properties may have become the enabled one since the press.
        if (layerPropertyIndex >= 0 && layerPropertyIndex < getLayerProperties(list)) {
            applyPropertyDelta(list[layerPropertyIndex], up);
            // The value was written through a pointer behind the layer's back, so the layer has to
            // be told that it changed.
            if (AM_View_StackGraphic* stack = getEditedStack())
                if (AM_View_StackElement* layer = stack->getEnabledElement()) layer->changed();
        }
        redraw();
        return;
    case kDragMove:
        moveLayers(dx, dy);
        return;
    case kDragResize:
        resizeLayers(dx, up, true);
        return;
    case kDragResizeEvenly:
        resizeLayers(up, up, true);
        return;
    case kDragOwnProperty:
        dragOwnProperty(ownPropertyIndex, dx, dy, up);
        return;
    default:
        return;
    }
}

void AM_ViewGraphicControl::dragOwnProperty(int32_t index, float, float dy, float up) {
    // The indices follow the order in getOwnProperties. The first four records show a computed
    // rectangle, so a drag on them must move or resize the layers themselves; only the fifth is a
    // value stored in the control.
    switch (index) {
    case 0:
        // The x cell turns vertical movement into a sideways move: 5 pixels up shift the layers 5
        // to the right.
        moveLayers(up, 0);
        return;
    case 1:
        // Uses dy and not the turned sign, so the layers follow the pointer up and down.
        moveLayers(0, dy);
        return;
    case 2:
        resizeLayers(up, 0, false);
        return;
    case 3:
        resizeLayers(0, up, false);
        return;
    case 4: {
        AM_View_PropertyInfo list[kMaxProperties];
        getOwnProperties(list);
        applyPropertyDelta(list[4], up);
        redraw();
        return;
    }
    default:
        return;
    }
}

void AM_ViewGraphicControl::mouseWheel(int32_t, float delta) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The wheel call brings no position, so the last known one decides which cell is meant: first
    // the upper row, then the lower one, and anywhere else the selected setting is stepped.
    const AM_Point at = services != nullptr ? services->getLastMousePosition() : AM_Point{};
    AM_View_PropertyInfo list[kMaxProperties];
    const int32_t own = cellAt(at, getOwnProperties(list), true);
    if (own >= 0) {
        applyPropertyDelta(list[own], delta);
        redraw();
        return;
    }
    const int32_t layer = cellAt(at, getLayerProperties(list), false);
    if (layer >= 0)
        applyPropertyDelta(list[layer], delta);
    else
        stepSetting(delta);
    redraw();
}

// ---- Drawing

void AM_ViewGraphicControl::draw(AM_Context* context) {
    const auto started = std::chrono::steady_clock::now();
    const AM_Rect& b = getBounds();
    const float scale = context->getScale() > 0 ? context->getScale() : 1;
    // The buffer is measured in device pixels and rounded up so that no part of a pixel is cut
    // off: 101 units at scale 1.25 need 127. The minimum of 1 keeps an empty control from asking
    // for an empty buffer.
    const float w = std::max(1.0f, std::ceil(b.width * scale));
    const float h = std::max(1.0f, std::ceil(b.height * scale));
    // The buffer is kept between paints and made anew only when the scale or the size differs.
    if (offscreen == nullptr || offscreen->getScale() != scale ||
        static_cast<float>(offscreen->getWidth()) != w || static_cast<float>(offscreen->getHeight()) != h) {
        offscreen = std::make_unique<AM_AGG_Context>(1, 1);
        offscreen->setScale(scale, 0, 0);
        offscreen->setBufferRect(0, 0, w, h);
    }
    offscreen->setBlendMode(1);
    // The kept buffer still holds the previous picture, which would show through wherever nothing
    // opaque is painted.
    offscreen->clear();
    // The buffer has its own origin, so the picture is composed at 0, 0 and placed at the
    // control's position only when it is copied.
    const AM_Rect local{0, 0, b.width, b.height};
    if (AM_Colour* back = getColour(0)) {
        offscreen->setPaintColour(back);
        offscreen->fillRect(&local);
    }
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*offscreen, local, 1);
    if (AM_View_StackGraphic* stack = getEditedStack())
        stack->draw(*offscreen, local, value / 100, 0, 1, nullptr, nullptr);
    // Copied before the property rows are written, so that their text lies on top of the picture.
    offscreen->drawContext(context, &b, context->getBlendMode());

    AM_View_PropertyInfo list[kMaxProperties];
    const float previousSize = context->getFontSize();
    context->setFontSize(kGraphicControlFontSize);
    // The arguments are evaluated before the function runs, so the list is filled by the time it
    // is read; the next call fills the same array again. The row positions must match those in
    // cellAt, or a press would hit another cell than the one shown.
    drawPropertyRow(context, list, getOwnProperties(list), b.y);
    drawPropertyRow(context, list, getLayerProperties(list), b.y + b.height - kCellRowHeight);
    // Restored because the context is shared with whatever is painted after this control.
    context->setFontSize(previousSize);
    lastDrawMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count();
    AM_STD::debugPrintf("GraphicControl::draw took %d Microseconds\n",
                        static_cast<int>(lastDrawMicroseconds));
}

void AM_ViewGraphicControl::drawPropertyRow(AM_Context* context, const AM_View_PropertyInfo* list,
                                            int32_t count, float top) {
    const AM_Rect& b = getBounds();
    if (count <= 0) return;
    // The same division as in cellAt, so the drawn cells and the ones that react to the pointer
    // coincide.
    const float cell = b.width / static_cast<float>(count);
    AM_ViewControlHost* host = getControlHost();
    AM_Colour* text = host != nullptr ? host->getColour("black") : nullptr;
    if (text != nullptr)
        context->setPaintColour(text);
    else
        context->setPaintColour(0, 0, 0, 1);
    for (int32_t i = 0; i < count; ++i) {
        const float left = b.x + cell * static_cast<float>(i);
        // The name takes the upper half of the cell and the value the lower half.
        const AM_Rect nameArea{left, top, cell, kCellRowHeight / 2};
        const AM_Rect valueArea{left, top + kCellRowHeight / 2, cell, kCellRowHeight / 2};
        // Longer values are cut to 63 characters by the formatting.
        char shown[64];
        formatPropertyValue(list[i], shown, sizeof shown);
        context->drawText(list[i].name.text, &nameArea, static_cast<int32_t>(TextAlignment::centre), true);
        context->drawText(shown, &valueArea, static_cast<int32_t>(TextAlignment::centre), true);
    }
}
