/*
 * Runs the skin's root control: it handles the grid switch, draws the edit-mode page and grid
 * lines, and computes the offset that pulls a point onto the grid. Grid spacing and visibility are
 * the shared state, read by drawing, snapping and the published status text alike. Changes to them
 * go through setters that reject bad spacings and request a repaint. Drawing does nothing outside
 * edit mode, while snapping depends only on the grid being visible.
 */
#include "AM_View/Controls/panes/AM_RootView.h"

#include <cmath>

#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kAnyTypes[] = {0, 1, 2, 3};
const AM_ViewControl_PortDescription kListeners[] = {
    {0, "Gamma", 4, kAnyTypes},        {1, "FontGamma", 4, kAnyTypes}, {2, "FontWeight", 4, kAnyTypes},
    {3, "FontRenderer", 4, kAnyTypes}, {4, "FontFace", 4, kAnyTypes},  {5, "GridSize", 4, kAnyTypes}};
// Editable, locked against moving and resizing, fixed size.
constexpr uint32_t kRootEditFlags = 0x4B0000;
constexpr uint32_t kGridColour = 0xA080FF30u;
constexpr uint32_t kStrongGridColour = 0xA080FF80u;
constexpr uint32_t kPageColour = 0xE0E0E0FFu;
constexpr uint32_t kPageFrameColour = 0x0000FF60u;

// Snaps one axis: the point lies `rest` past the grid line before it; closer than the snap distance, the
// offset back onto the line is -rest.
bool snapAxis(float coordinate, float spacing, float& offset) {
    // Truncation goes toward zero, so rest carries the coordinate's sign. With spacing 20, 47
    // gives rest 7 and offset -7, landing on 40; 55 gives rest 15 and stays put; -5 gives rest -5
    // and offset 5, landing on 0.
    const float rest = coordinate - std::trunc(coordinate / spacing) * spacing;
    offset = 0;
    if (std::fabs(rest) >= AM_RootView::kSnapDistance) return false;
    offset = -rest;
    return true;
}

} // namespace

AM_RootView::AM_RootView(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    // The port count must match the number of rows in kListeners.
    setup({.numListenerPorts = 6, .listenerPorts = kListeners});
    setEditFlags(getEditFlags() | kRootEditFlags);
    setContainer(true);
    setName("root");
}

void AM_RootView::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageToggleGrid) {
        AM_ViewControlHost* host = getControlHost();
        AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(0) : nullptr;
        // The switch happens even without a host or record; only the announcement depends on them.
        // It comes before the title is written, so the text shows the new state.
        setGridVisible(!isGridVisible());
        if (record != nullptr) {
            record->source = this;
            AM_STD::sprintf(record->title, "%s", isGridVisible() ? "Grid ON" : "Grid OFF");
            AM_STD::sprintf(record->text, "pix: %.0f", static_cast<double>(gridSpacing));
            host->publishInfoRecord(0, false);
        }
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_RootView::listenerValueChanged(int32_t, const float*) {
    redraw();
}

bool AM_RootView::mouseDown(AM_Point, uint32_t) {
    sendMessage(0, kMessageRootPressed, 0, nullptr);
    // Returning false leaves the press unclaimed after the broadcast.
    return false;
}

void AM_RootView::drawEditFrame(AM_Context* context) {
    if (!isEditMode()) return;
    const AM_Rect& bounds = getBounds();
    const AM_Rect page{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
    context->setPaintColourRGBA(kPageColour);
    context->fillRect(&page);
    context->setPaintColourRGBA(kPageFrameColour);
    context->frameRect(&page, 1);
}

void AM_RootView::drawMarkers(AM_Context* context) {
    if (!isEditMode() || !isGridVisible()) return;
    const AM_Rect& bounds = getBounds();
    const auto s = static_cast<float>(gridSpacing);
    const auto columns = static_cast<int32_t>(bounds.width / s);
    const auto rows = static_cast<int32_t>(bounds.height / s);
    // Starts at 1 and stops before columns, so the outer edges get no line: width 100 at spacing
    // 20 gives columns 5 and lines at 20, 40, 60 and 80, the last one strong.
    for (int32_t k = 1; k < columns; ++k) {
        const float x = bounds.x + 0.5f + static_cast<float>(k) * s;
        const AM_Point a{x, bounds.y};
        const AM_Point b{x, bounds.y + bounds.height};
        context->setPaintColourRGBA(k % 4 == 0 ? kStrongGridColour : kGridColour);
        context->drawLine(&a, &b, 1);
    }
    for (int32_t k = 1; k < rows; ++k) {
        const float y = bounds.y + 0.5f + static_cast<float>(k) * s;
        const AM_Point a{bounds.x, y};
        const AM_Point b{bounds.x + bounds.width, y};
        context->setPaintColourRGBA(k % 4 == 0 ? kStrongGridColour : kGridColour);
        context->drawLine(&a, &b, 1);
    }
}

bool AM_RootView::snapToGrid(AM_Point point, AM_Point& offset) const {
    if (!isGridVisible()) return false;
    const auto s = static_cast<float>(gridSpacing);
    // Both axes are evaluated before combining, because a short-circuited || would leave offset.y
    // unset whenever x snaps. With the grid hidden, offset is not written at all.
    const bool snapsX = snapAxis(point.x, s, offset.x);
    const bool snapsY = snapAxis(point.y, s, offset.y);
    return snapsX || snapsY;
}

void AM_RootView::setGridSpacing(int32_t spacing) {
    // A refused value keeps the old spacing, which also keeps zero out of the divisions in
    // drawMarkers and snapAxis.
    if (spacing < kMinGridSpacing || spacing > kMaxGridSpacing) return;
    gridSpacing = spacing;
    if (isGridVisible()) redraw();
}

void AM_RootView::setGridVisible(bool on) {
    gridVisible = on ? 1 : 0;
    redraw();
}
