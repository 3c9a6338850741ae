/*
 * Shows one level of the control tree as rows and lets the shared row list in AM_View_TreeRows
 * handle the mouse and the scrolling. The base class calls back into the overrides here for rows,
 * selection, hiding and drawing. Selection and hiding are read from each control's edit flags, so
 * the view keeps no list of its own. Its one lasting choice is the inherited shownNode; while that
 * is null, listedParent works out a default at each call. A row is drawn from left to right, each
 * step narrowing the area left to the next.
 */
#include "AM_View/designer/AM_View_TreeGraph.h"

#include <algorithm>
#include <cstdio>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"

namespace {

// The order must follow the Colour enum of AM_View_TreeRows, whose values are the indices passed
// to getColour; the count given to setup in the constructor must match too.
const AM_Name32 kTreeGraphColourNames[] = {"BackGround", "Border", "Text", "Cell back", "Cell selected"};

// Controls of these type flags are named in dark green.
constexpr int32_t kTreeGraphMarkedFlags = 0x1c000;
constexpr uint32_t kTreeGraphMarkedText = 0x004000FFu;
constexpr float kTreeGraphSmallFont = 10;

// Applies the same visibility test as collectRows, so the number beside a row equals the number of
// rows that opening it lists. A null parent counts as 0.
int32_t countVisibleChildren(const AM_ViewControl* parent) {
    int32_t count = 0;
    for (AM_ViewControl* c = parent != nullptr ? parent->getFirstChildControl() : nullptr; c != nullptr;
         c = c->getNextSiblingControl())
        count += c->isVisible(false) ? 1 : 0;
    return count;
}

// The smallest rectangle around both: {0, 0, 100, 50} and {90, 10, 30, 20} give left 0, top 0,
// right 120, bottom 50, hence {0, 0, 120, 50}.
AM_Rect unionOf(const AM_Rect& a, const AM_Rect& b) {
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

AM_View_TreeGraph::AM_View_TreeGraph(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_TreeRows(host, bounds) {
    setNumberedName("TreeGraph");
    setup({.numColours = 5, .colourNames = kTreeGraphColourNames});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_TreeGraph::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_TreeGraph(host, *bounds);
}

// Without a chosen control this takes the first AM_RootView directly under the host's root, else
// the root itself, and null without a host. The fallback is not stored in shownNode, so it follows
// the host's tree as that changes.
AM_Tree* AM_View_TreeGraph::listedParent() {
    if (shownNode != nullptr) return shownNode;
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    for (AM_ViewControl* c = root != nullptr ? root->getFirstChildControl() : nullptr; c != nullptr;
         c = c->getNextSiblingControl())
        if (dynamic_cast<AM_RootView*>(c) != nullptr) return c;
    return root;
}

// shownNode and dragNode are plain pointers, so they have to be dropped when the control they name
// goes away. The walk runs from the shown control up through its parents, because the message may
// come from an ancestor.
void AM_View_TreeGraph::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // A control that goes takes its subtree along: a shown control among them is forgotten.
    if (message == kMessageControlGoingAway && sender != nullptr)
        for (AM_Tree* up = shownNode; up != nullptr; up = up->getParent())
            if (up == sender) {
                // This sets shownNode to null, which brings the view back to the default pane; the
                // loop has to end here, as its work is done.
                forgetNode(shownNode);
                break;
            }
    if (message == kMessageControlGoingAway && sender == dragNode) forgetNode(dragNode);
    AM_View_TreeRows::receiveMessage(sender, message, argument, data);
}

// The walk goes on after `rows` is full because the caller needs the full total to limit
// scrolling. With 7 visible children, first 2 and count 3, it stores the children at 2, 3 and 4
// and returns 7. The depth is 0 throughout, since a single level is listed.
int32_t AM_View_TreeGraph::collectRows(int32_t first, int32_t count, std::vector<Row>& rows) {
    rows.clear();
    int32_t total = 0;
    auto* parent = static_cast<AM_ViewControl*>(listedParent());
    for (AM_ViewControl* c = parent != nullptr ? parent->getFirstChildControl() : nullptr; c != nullptr;
         c = c->getNextSiblingControl()) {
        // Skipped before counting, so an invisible child takes up no row index.
        if (!c->isVisible(false)) continue;
        if (total >= first && static_cast<int32_t>(rows.size()) < count) rows.push_back({c, 0});
        ++total;
    }
    return total;
}

// ---- Control states

bool AM_View_TreeGraph::isRowSelected(AM_Tree* node) const {
    return (asControl(node)->getEditFlags() & kEditSelected) != 0;
}

// The host changes the selection; isRowSelected then reads the result back from the control's
// flags. Without a host nothing changes.
void AM_View_TreeGraph::setRowSelected(AM_Tree* node, bool on) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    host->selectControl(asControl(node), on);
    asControl(node)->updateInspector();
    redraw();
}

void AM_View_TreeGraph::deselectEverything() {
    if (AM_ViewControlHost* host = getControlHost()) host->selectControl(nullptr, false);
}

bool AM_View_TreeGraph::isRowHidden(AM_Tree* node) const {
    return (asControl(node)->getEditFlags() & kEditHidden) != 0;
}

// The control is asked to redraw on both sides of the flag change, so one request is made in its
// old state and one in its new. The other edit flags are kept, and the last redraw is for this
// view's own eye.
void AM_View_TreeGraph::setRowHidden(AM_Tree* node, bool on) {
    AM_ViewControl* control = asControl(node);
    control->redraw();
    const uint32_t flags = control->getEditFlags();
    control->setEditFlags(on ? flags | kEditHidden : flags & ~kEditHidden);
    control->redraw();
    redraw();
}

int32_t AM_View_TreeGraph::countChildren(AM_Tree* node) const {
    return countVisibleChildren(asControl(node));
}

// The rows are siblings, so a target cannot lie inside the dragged control, and the drop on itself
// is the one case to refuse.
bool AM_View_TreeGraph::refusesDrop(AM_Tree* dragged, AM_Tree* target) const {
    if (dragged != target) return false;
    AM_STD::debugPrint("on same!");
    return true;
}

void AM_View_TreeGraph::tellListed() {
    if (auto* parent = static_cast<AM_ViewControl*>(listedParent())) parent->redraw();
}

// ---- Drawing

void AM_View_TreeGraph::drawRowBody(AM_Context* context, const Row& row, AM_Rect& area) {
    // The miniature needs the parent's bounds to measure against, so a control without a parent
    // goes straight to its icon.
    AM_ViewControl* control = asControl(row.node);
    if (control->getParentControl() != nullptr) drawMiniature(context, control, area);
    drawIcon(context, control, area);
    // Set after the icon, whose drawing may leave another paint colour behind; the marked colour
    // then replaces it for the names alone.
    useTextColour(context);
    if ((control->flags & kTreeGraphMarkedFlags) != 0) context->setPaintColourRGBA(kTreeGraphMarkedText);
    drawNames(context, control, area);
}

// Fits the union of parent and control into 34 pixels of height and at most 76 of width. A union
// of 200 by 100 gets scale 0.34 and a frame of 68 by 34; one of 400 by 100 would be 136 wide, so
// its scale drops to 0.19 and the frame is 76 by 19.
void AM_View_TreeGraph::drawMiniature(AM_Context* context, AM_ViewControl* control, AM_Rect& area) {
    area.x += 12;
    area.width -= 12;
    const AM_Rect& inner = control->getBounds();
    const AM_Rect both = unionOf(control->getParentControl()->getBounds(), inner);
    // Avoids dividing by zero below. The 12-pixel gap is already taken from the area, so the icon
    // still starts after it.
    if (both.width <= 0 || both.height <= 0) return;
    float scale = (kRowHeight - 6) / both.height;
    const float widest = 2 * (kRowHeight - 2);
    if (both.width * scale > widest) scale = widest / both.width;
    const float top = area.y + (area.height - both.height * scale) / 2;
    const AM_Rect frame{area.x + 0.5f, top + 0.5f, both.width * scale, both.height * scale};
    // The control's offset within the union is scaled like its size: 100 pixels from the left at
    // scale 0.19 become 19. The minimum of 2 keeps a very thin control visible.
    const AM_Rect place{frame.x + (inner.x - both.x) * scale, frame.y + (inner.y - both.y) * scale,
                        std::max(2.0f, inner.width * scale), std::max(2.0f, inner.height * scale)};
    AM_Colour* previous = context->setPaintColour(0, 0, 0, 1);
    context->frameRect(&frame, 1);
    context->setPaintColour(1, 1, 1, 1);
    context->frameRect(&place, 1);
    if (previous != nullptr) context->setPaintColour(previous);
    area.x += frame.width + 4;
    area.width -= frame.width + 4;
}

// Looks for a graphic named after the control's type, such as "GUI_ItemIconTreeGraph", then for
// the general one. The buffer holds 63 characters, and a longer name is cut. With neither graphic
// the area stays as it is, and the names start where the icon would have.
void AM_View_TreeGraph::drawIcon(AM_Context* context, AM_ViewControl* control, AM_Rect& area) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    char name[64];
    std::snprintf(name, sizeof name, "GUI_ItemIcon%s", control->getTypeName());
    AM_Graphic* icon = host->getGraphic(name);
    if (icon == nullptr) icon = host->getGraphic("GUI_ItemIcon");
    if (icon == nullptr) {
        AM_STD::debugPrint("no icon");
        return;
    }
    const float w = icon->getWidth();
    const float h = icon->getHeight();
    icon->drawPlain(*context, {area.x, area.y + (area.height - h) / 2, w, h}, 0);
    area.x += w;
    area.width -= w;
}

// The title is the long name from the first port that yields one, else the label text. With a
// title, the control's name goes below it in smaller type; without one, the name has the full
// height to itself.
void AM_View_TreeGraph::drawNames(AM_Context* context, AM_ViewControl* control, const AM_Rect& area) {
    // Miniature and icon may have used up a narrow row.
    if (area.width <= 0) return;
    const auto left = static_cast<int32_t>(TextAlignment::left);
    const char* title = nullptr;
    for (int32_t port = 0; port < control->getNumPorts() && title == nullptr; ++port)
        if (ParamInfo* info = control->getParamInfo(port)) title = info->longName;
    if (title == nullptr) title = control->getLabelText();
    if (title == nullptr) {
        context->drawText(control->getName(), &area, left, true);
        return;
    }
    const AM_Rect upper{area.x, area.y + 3, area.width, area.height / 2 - 3};
    context->drawText(title, &upper, left, true);
    const float size = context->getFontSize();
    context->setFontSize(kTreeGraphSmallFont);
    const AM_Rect lower{area.x, area.y + area.height / 2, area.width, area.height / 2};
    context->drawText(control->getName(), &lower, left, true);
    // The context is shared with the rows drawn next, which expect the size set by the base class.
    context->setFontSize(size);
}
