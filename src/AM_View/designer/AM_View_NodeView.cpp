/*
 * Lists the nodes below a shown node as indented rows and supplies what the row handling of
 * AM_View_TreeRows needs to know about nodes: which are listed, their selected and hidden states,
 * where a drop goes and how a row looks. The rows are gathered by a fresh walk of the tree at each
 * request, so collapsing a folder needs only a redraw. As a watcher of the nodes from construction
 * to destruction, the control drops its pointers to a node that goes. Renaming spans two calls: a
 * double click opens the host's text input on a member buffer, and the closing message writes the
 * name back.
 */
#include "AM_View/designer/AM_View_NodeView.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_View_StackElement.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The constructor passes the number of these names, 5, separately; the two must change together.
const AM_Name32 kTreeColourNames[] = {"BackGround", "Border", "Text", "Cell back", "Cell selected"};

// Whether the walk descends into `node` from a row of depth `depth`.
bool opensBelow(const AM_ViewNode* node, int32_t depth) {
    // A folder without children must not be opened: the walk would step to a null first child and
    // end early, losing the rows after it.
    return node->isFolder() && !node->isCollapsed() && node->getFirstChild() != nullptr &&
           depth < AM_View_NodeView::kMaxDepth;
}

// The listed nodes below `parent`, depth first and without recursion (a skin may nest deeply): each is
// counted, and those from `first` on are kept until `rows` holds `count`.
int32_t walkListedNodes(AM_ViewNode* parent, int32_t first, int32_t count,
                        std::vector<AM_View_TreeRows::Row>& rows) {
    rows.clear();
    int32_t total = 0;
    int32_t depth = 0;
    AM_ViewNode* node = parent != nullptr ? parent->firstChildNode() : nullptr;
    while (node != nullptr) {
        // An unlisted node is skipped with everything below it, since only listed nodes are
        // descended into.
        if (node->isListed()) {
            // Counting goes on after the window is full, so the result is the total. With 10
            // listed nodes, first 4 and count 3, rows holds numbers 4, 5 and 6 and the result is
            // 10.
            if (total >= first && static_cast<int32_t>(rows.size()) < count) rows.push_back({node, depth});
            ++total;
            if (opensBelow(node, depth)) {
                node = node->firstChildNode();
                ++depth;
                continue;
            }
        }
        // Climbs from a last child to the nearest ancestor with a next sibling. Below the parent,
        // let folder A hold A1 and A2 and be followed by B: after A2 the walk climbs to A, depth
        // drops from 1 to 0, and B comes next. Stopping at the parent keeps its own siblings out.
        while (node != nullptr && node->nextNode() == nullptr && node != parent) {
            node = node->parentNode();
            --depth;
        }
        if (node == nullptr || node == parent) break;
        node = node->nextNode();
    }
    return total;
}

// A node counts as below itself, which refusesDrop relies on to reject a drop of a node onto
// itself.
bool isBelow(const AM_Tree* node, const AM_Tree* ancestor) {
    for (const AM_Tree* up = node; up != nullptr; up = up->getParent())
        if (up == ancestor) return true;
    return false;
}

} // namespace

AM_View_NodeView::AM_View_NodeView(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_TreeRows(host, bounds) {
    setNumberedName("NodeView");
    setup({.numColours = 5, .colourNames = kTreeColourNames});
    setWheelEnabled(true);
    AM_ViewNode::addWatcher(this);
}

AM_View_NodeView::~AM_View_NodeView() {
    // The list of watchers must not keep a pointer to a destroyed control.
    AM_ViewNode::removeWatcher(this);
}

AM_ViewControl* AM_View_NodeView::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_NodeView(host, *bounds);
}

void AM_View_NodeView::setRoot(AM_ViewNode* node) {
    show(node);
}

void AM_View_NodeView::viewNodeGone(AM_ViewNode* node) {
    // A text input still open for this node then closes without effect, as receiveMessage renames
    // only while renameNode is set.
    if (renameNode == node) renameNode = nullptr;
    forgetNode(node);
}

int32_t AM_View_NodeView::collectRows(int32_t first, int32_t count, std::vector<Row>& rows) {
    return walkListedNodes(asNode(shownNode), first, count, rows);
}

void AM_View_NodeView::logRowBeyond(int32_t row, int32_t total) {
    AM_STD::debugPrintf("nthObject > numNodes %d - %d", row, total);
}

// ---- Node states

bool AM_View_NodeView::isRowSelected(AM_Tree* node) const {
    return asNode(node)->isEnabled();
}

void AM_View_NodeView::setRowSelected(AM_Tree* node, bool on) {
    asNode(node)->setEnabled(on, true);
    asNode(node)->nodesChanged();
}

void AM_View_NodeView::deselectEverything() {
    // The rows are collected before any state changes, so whatever a change sets off cannot
    // disturb the walk. Nodes inside collapsed folders are not among them.
    std::vector<Row> listed;
    walkListedNodes(asNode(shownNode), 0, INT32_MAX, listed);
    for (const Row& row : listed)
        if (asNode(row.node)->isEnabled()) asNode(row.node)->setEnabled(false, true);
}

bool AM_View_NodeView::isRowHidden(AM_Tree* node) const {
    return asNode(node)->isHidden();
}

void AM_View_NodeView::setRowHidden(AM_Tree* node, bool on) {
    asNode(node)->nodesChanged();
    asNode(node)->setHidden(on);
}

int32_t AM_View_NodeView::countChildren(AM_Tree* node) const {
    return node->getNumChildren();
}

// ---- Mouse

bool AM_View_NodeView::mouseDown(AM_Point point, uint32_t modifiers) {
    // A press gives up a pending rename: the input's closing message then changes no name.
    renameNode = nullptr;
    return AM_View_TreeRows::mouseDown(point, modifiers);
}

bool AM_View_NodeView::takeRowClick(const Row& row, float x) {
    AM_ViewNode* node = asNode(row.node);
    if (!node->isFolder() || node->getFirstChild() == nullptr) return false;
    // Only the left part of the row folds and unfolds, and it reaches one indent further right
    // with each level. A click beyond it returns false and is left to the caller.
    if (x >= static_cast<float>(row.depth) * kIndent + kRowHeight + 10) return false;
    node->setCollapsed(!node->isCollapsed());
    redraw();
    return true;
}

void AM_View_NodeView::clickedBelowRows() {
    if (shownNode != nullptr) asNode(shownNode)->deselectAll();
    redraw();
}

bool AM_View_NodeView::refusesDrop(AM_Tree* dragged, AM_Tree* target) const {
    // Putting a node into itself or into its own subtree would cut that branch off the tree and
    // close it into a loop.
    if (!isBelow(target, dragged)) return false;
    AM_STD::debugPrint("Collision: on same!");
    return true;
}

bool AM_View_NodeView::dropIntoFolder(AM_Tree* dragged, AM_Tree* target) {
    if (!asNode(target)->isFolder()) return false;
    // The dragged node becomes the folder's first child either way; an empty folder has no child
    // to place it before.
    if (AM_Tree* first = target->getFirstChild()) {
        AM_STD::debugPrintf("inserting into folder before %s", first->getName());
        placeNodeBefore(dragged, first);
        return true;
    }
    AM_STD::debugPrintf("inserting into folder %s", target->getName());
    placeNodeInto(dragged, target);
    return true;
}

void AM_View_NodeView::afterDrop(AM_Tree* dragged) {
    asNode(dragged)->changed();
}

void AM_View_NodeView::tellListed() {
    if (shownNode != nullptr) asNode(shownNode)->nodesChanged();
}

// ---- Renaming

void AM_View_NodeView::doubleClick(AM_Point point, uint32_t) {
    // Rows are measured from below the header, so the control's top and the header height come off
    // first. A point on no row gives a null node.
    const Row row = rowAt(point.y - getBounds().y - kHeaderHeight);
    AM_ViewNode* node = asNode(row.node);
    if (node == nullptr || !node->canRename()) return;
    renameNode = node;
    // The buffer is a member because the text is read from it in receiveMessage, long after this
    // call has returned.
    copyNameAtCharacter(renameBuffer, kRenameBytes, node->getName());
    if (AM_View_ControlServices* input = AM_View_ControlServices::of(getControlHost()))
        input->beginTextInput(this, kRenameBytes, renameBuffer, renameBuffer, false);
}

void AM_View_NodeView::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageTextInputClosed && renameNode != nullptr && !isEditMode()) {
        // The input may hand back more than a node keeps: the name is cut at a whole character.
        renameBuffer[kRenameBytes - 1] = 0;
        renameNode->setName(renameBuffer);
        // Cleared so that another closing message cannot rename the node again.
        renameNode = nullptr;
        redraw();
    }
    AM_View_TreeRows::receiveMessage(sender, message, argument, data);
}

// ---- Drawing

void AM_View_NodeView::drawRowBody(AM_Context* context, const Row& row, AM_Rect& area) {
    AM_ViewNode* node = asNode(row.node);
    const float indent = static_cast<float>(row.depth) * kIndent;
    // The area is the caller's and is used up from the left: each part drawn moves x and shrinks
    // the width by the same amount, which keeps the right edge in place.
    area.x += indent;
    area.width -= indent;
    if (node->isFolder() && node->getFirstChild() != nullptr) {
        // For an area at x 20, y 40 and height 20 the centre is (25, 50), and the collapsed arrow
        // has its corners at (21, 45), (30, 50) and (21, 55), within the 12 pixels taken off
        // below.
        const float cx = area.x + 5;
        const float cy = area.y + area.height / 2;
        const AM_Point right[] = {{cx - 4, cy - 5}, {cx + 5, cy}, {cx - 4, cy + 5}};
        const AM_Point down[] = {{cx - 5, cy - 4}, {cx + 5, cy - 4}, {cx, cy + 5}};
        AM_Colour* previous = context->setPaintColour(0, 0, 0, 1);
        context->fillPolygonScanline(node->isCollapsed() ? right : down, 3);
        if (previous != nullptr) context->setPaintColour(previous);
        area.x += 12;
        area.width -= 12;
    }
    AM_Graphic* icon = node->getIcon();
    AM_ViewControlHost* host = getControlHost();
    if (icon == nullptr && host != nullptr) icon = host->getGraphic("GUI_ItemIcon");
    if (icon != nullptr) {
        // A layer's own picture may be large: it is shown within the row's height.
        const float h = std::min(icon->getHeight(), area.height);
        // Icons are scaled down, never up: one of 64 by 32 in a row 16 high is drawn 32 by 16. A
        // height of 0 gives width 0 instead of a division by zero.
        const float w = icon->getHeight() > 0 ? icon->getWidth() * h / icon->getHeight() : 0;
        icon->drawPlain(*context, {area.x, area.y + (area.height - h) / 2, w, h}, 0);
        area.x += w;
        area.width -= w;
    } else {
        AM_STD::debugPrint("no icon");
    }
    useTextColour(context);
    // Indent, arrow and icon may have used up the whole width, and then no name is drawn.
    if (area.width > 0)
        context->drawText(node->getName(), &area, static_cast<int32_t>(TextAlignment::left), true);
}

void AM_View_NodeView::drawHeader(AM_Context* context, const AM_Rect& area) {
    AM_Rect name = area;
    useTextColour(context);
    // Only a shown node with a parent gets the "up" square; the name is then centred in what is
    // left beside it.
    if (shownNode != nullptr && shownNode->getParent() != nullptr) {
        const AM_Rect up{area.x, area.y, kHeaderHeight, kHeaderHeight};
        context->drawText("up", &up, static_cast<int32_t>(TextAlignment::centre), true);
        name.x += kHeaderHeight;
        name.width -= kHeaderHeight;
    }
    if (shownNode != nullptr)
        context->drawText(shownNode->getName(), &name, static_cast<int32_t>(TextAlignment::centre), true);
}
