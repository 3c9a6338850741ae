/*
 * Runs a scrolling column of foldable sections beside a scroll bar, leaving the content itself to
 * derived classes. Building needs a context that can measure text, so paintTree keeps the context
 * it was given, and message 74 either rebuilds with it at once or leaves rebuildPending set for
 * the layout pass that the timer runs. Pointer events change only the bar's position; the next
 * draw moves the content stack to match. Sections are made with newContentStack first and
 * addSection after it, and folding one lays the whole stack out again.
 */
#include "AM_View/browser/AM_TagView.h"

#include <algorithm>
#include <vector>

#include "AM_View/base/AM_ViewControl_EditEpoch.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "presets/library/ModulePresetList.h"

namespace {

const AM_Name32 kTagViewAlignNames[] = {"left", "center", "right", ""};
const AM_Name32 kTagViewTriangleNames[] = {"none", "left", "right", ""};

// Works on single bytes: those of a multi-byte UTF-8 character lie outside a to z and pass
// unchanged, so an accented letter keeps its case.
std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

AM_TagView::AM_TagView(AM_ViewControlHost* host, const AM_Rect& bounds, const Slots& frameSlots)
    : AM_ViewControl(host, bounds), slots(frameSlots) {
    setContainer(true);
    // The layout pass runs on the timer: the tick must take the new view into its chain, while it is shown;
    // a hidden view lays out once shown.
    setTimerOnlyWhileShown();
    if (host != nullptr) host->requestTimerChainRebuild();
}

AM_TagView::~AM_TagView() = default;

ModulePresetList* AM_TagView::presetList() const {
    AM_View_Interface* link = bridge();
    return link != nullptr ? link->getModulePresetList(kListName) : nullptr;
}

bool AM_TagView::hasValidContext() const {
    return lastContext != nullptr && lastContext->isValid();
}

// Relies on the stack being the first child. The answer is null before the first build, and
// callers have to allow for that.
AM_Layout::Stack* AM_TagView::getContentStack() const {
    return dynamic_cast<AM_Layout::Stack*>(getFirstChildControl());
}

// Each record points straight at a member, so an edit of the skin writes into this view. The third
// number repeats the member's initialiser in the class (16 for layoutLineHeight), so the two have
// to change together. The list needs room for fourteen records.
int32_t AM_TagView::getFrameProperties(AM_View_PropertyInfo* list) {
    using T = PropertyType;
    list[0] = {T::floatValue, "layout line height", nullptr, &layoutLineHeight, 0, 99, 16, 1, 0};
    list[1] = {T::floatValue, "tag item spacing", nullptr, &tagItemSpacing, 0, 99, 4, 1, 0};
    list[2] = {T::floatValue, "tag item height", nullptr, &tagItemHeight, 0, 99, 14, 1, 0};
    list[3] = {T::floatValue, "tag text marginH", nullptr, &tagTextMarginH, 0, 99, 2, 1, 0};
    list[4] = {T::floatValue, "tag text marginV", nullptr, &tagTextMarginV, 0, 99, 2, 1, 0};
    list[5] = {T::floatValue, "tag font size", nullptr, &tagFontSize, 0, 99, 9, 1, 0};
    list[6] = {T::floatValue, "tag font v offset", nullptr, &tagFontVOffset, -50, 50, -2, 1, 0};
    list[7] = {T::floatValue, "tag separator line size", nullptr, &tagSeparatorLineSize, 0, 99, 1, 1, 0};
    list[8] = {T::integer, "tag separator line align", kTagViewAlignNames, &tagSeparatorLineAlign, 0, 2, 0, 1,
               0};
    list[9] = {T::integer, "header alignment", kTagViewAlignNames, &headerAlignment, 0, 2, 0, 1, 0};
    list[10] = {
        T::integer, "header triangle position", kTagViewTriangleNames, &headerTrianglePosition, 0, 2, 0, 1,
        0};
    list[11] = {T::floatValue, "header font size", nullptr, &headerFontSize, 0, 99, 10, 1, 0};
    list[12] = {T::floatValue, "header font v offset", nullptr, &headerFontVOffset, -50, 50, -2, 1, 0};
    list[13] = {T::floatValue, "header line size", nullptr, &headerLineSize, 0, 99, 1, 1, 0};
    return 14;
}

// ---- Content

void AM_TagView::placeContentAndBar() {
    const AM_Rect& b = getBounds();
    // For a view 200 wide at x 0, the bar takes x 184 to 200, its groove starts at 186.5 and is 11
    // wide, and the content keeps the first 184.
    bar.viewRect = {b.x + b.width - kScrollBarWidth, b.y, kScrollBarWidth, b.height};
    bar.trackRect = {b.x + b.width - kScrollBarWidth + 2.5f, b.y + 2.5f, kScrollBarWidth - 5, b.height - 5};
    bar.step = 16;
    bar.thumbDirty = 1;
    contentRect = {b.x, b.y, b.width - kScrollBarWidth, b.height};
}

AM_Layout::Stack* AM_TagView::newContentStack(float spacing) {
    // Deleting the old stack ends the sections in it, so pointers kept from an earlier addSection
    // must not be used after this.
    if (AM_ViewControl* old = getFirstChildControl()) {
        old->detach();
        delete old;
    }
    auto* stack = new AM_Layout::Stack(getControlHost(), contentRect);
    stack->orientation = 0;
    stack->spacing = spacing;
    // The height has to follow the sections, because draw takes it as the bar's total.
    stack->setFitToContent(true);
    stack->setColour(nullptr, 0);
    stack->setColour(nullptr, 1);
    addChildControl(stack, kAllLayers, false);
    return stack;
}

// Needs newContentStack to have run. Without a stack the header is still made and returned, but
// belongs to no parent.
AM_View_Header* AM_TagView::addSection(const std::string& title, AM_ViewControl* content) {
    AM_Layout::Stack* stack = getContentStack();
    auto* header = new AM_View_Header(
        getControlHost(), AM_Rect{contentRect.x, contentRect.y, contentRect.width, layoutLineHeight});
    header->setText(upperAscii(title).c_str());
    header->setBarHeight(layoutLineHeight);
    header->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    header->setColourByName(slots.headerBackground >= 0 ? getColour(slots.headerBackground) : nullptr,
                            "Background");
    header->setColourByName(slots.headerText >= 0 ? getColour(slots.headerText) : nullptr, "Text");
    header->setColourByName(slots.headerLine >= 0 ? getColour(slots.headerLine) : nullptr, "Line");
    header->setGraphicByName(slots.triangleOpen >= 0 ? getGraphic(slots.triangleOpen) : nullptr,
                             "Triangle enflated");
    header->setGraphicByName(slots.triangleClosed >= 0 ? getGraphic(slots.triangleClosed) : nullptr,
                             "Triangle deflated");
    header->setFontAlignment(headerAlignment);
    header->setTrianglePosition(headerTrianglePosition);
    header->setFontSize(headerFontSize);
    header->setFontVOffset(headerFontVOffset);
    // The content becomes the header's first child, which is where enflateChanged looks for it.
    if (content != nullptr) header->addChildControl(content, kAllLayers, false);
    header->setFolded(false);
    // Set after setFolded, so that call cannot reach enflateChanged while the header is still
    // outside the stack.
    header->setEnflateListener(this);
    if (stack != nullptr) stack->addChildControl(header, kAllLayers, false);
    return header;
}

void AM_TagView::layoutContent() {
    AM_Layout::Stack* stack = getContentStack();
    AM_Context* context = drawingContext();
    if (stack == nullptr || context == nullptr) return;
    stack->setNeedsLayout();
    stack->layout(context, &getBounds());
}

// The content is walked only when a control was made or edit mode switched since the last walk, or while the
// skin is edited (its selections mark controls too): an idle editor's tick visits none of it.
void AM_TagView::timer() {
    // Comes before the epoch test, so controls that this pass makes are released in the same tick.
    layoutPass();
    if (AM_ViewControlEditEpoch::current() == releasedAtEpoch && !isEditMode()) return;
    releaseContentFromEditing();
    releasedAtEpoch = AM_ViewControlEditEpoch::current();
}

void AM_TagView::releaseContentFromEditing() {
    // Each entry is the head of a sibling chain, and the inner loop follows the chain while it
    // queues the children's chains. Null entries are harmless, since the loop ends on them at
    // once. The view's own edit flags are not touched.
    std::vector<AM_ViewControl*> pending{getFirstChildControl()};
    while (!pending.empty()) {
        AM_ViewControl* node = pending.back();
        pending.pop_back();
        for (; node != nullptr; node = node->getNextSiblingControl()) {
            if (node->getEditFlags() != 0) node->setEditFlags(0);
            pending.push_back(node->getFirstChildControl());
        }
    }
}

void AM_TagView::markContentForLayout() {
    if (AM_Layout::Stack* stack = getContentStack()) stack->setNeedsLayout();
}

// ---- Messages

void AM_TagView::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageViewInitialised) {
        receiveMessage(this, kMessageLayerChanged, 0, nullptr);
        placeContentAndBar();
        // The flag is cleared before rebuild runs. The new controls are released at once instead
        // of on the next tick, so they are not painted with edit frames in between.
        if (hasValidContext()) {
            rebuildPending = false;
            rebuild();
            releaseContentFromEditing();
            markContentForLayout();
        } else {
            rebuildPending = true;
        }
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// ---- Pointer

bool AM_TagView::mouseDown(AM_Point point, uint32_t) {
    bool handled = false;
    // A press in the groove scrolls and needs a redraw, yet handled stays false, so no drag
    // follows from it.
    redrawWhen(bar.mouseDown(point, handled));
    return handled;
}

void AM_TagView::doubleClick(AM_Point point, uint32_t modifiers) {
    // The second press of a quick pair counts like the first, so fast clicks in the groove each
    // scroll.
    mouseDown(point, modifiers);
}

void AM_TagView::mouseDrag(int32_t, float, float, AM_Point point) {
    // The bar's own mouseDrag does not test the flag, so a drag that began elsewhere has to be
    // stopped here.
    if (bar.dragging != 0) redrawWhen(bar.mouseDrag(point));
}

void AM_TagView::mouseUp(AM_Point point) {
    // The release point is applied as a last move before the drag state is cleared.
    const bool changed = bar.dragging != 0 && bar.mouseDrag(point);
    bar.dragging = 0;
    bar.anchorSet = 0;
    redrawWhen(changed);
}

void AM_TagView::mouseWheel(int32_t, float delta) {
    if (!bar.mouseWheel(delta)) return;
    // The wheel changes only the bar's position. The redraw lays the stack out and then moves it
    // in draw.
    markContentForLayout();
    redraw();
}

void AM_TagView::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    if (open) {
        host->beginMenu(0, point, kOwnMenuTag);
        host->addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    // Passes false because this view has opened the menu itself when open is set; the base class
    // only adds its entries.
    AM_ViewControl::buildEditMenu(point, false);
    if (open) {
        host->addMenuItem(0, 0, "-", nullptr, 0, nullptr);
        host->showPopupMenu(0, 0);
    }
}

// ---- Painting

void AM_TagView::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    AM_Layout::Stack* stack = getContentStack();
    const AM_Rect content{b.x, b.y, b.width - kScrollBarWidth, b.height};
    // Compared on every paint, so a change of bounds that came without message 74 is still picked
    // up. The stack keeps its y here, as the scroll offset is applied further down.
    if (content.x != contentRect.x || content.y != contentRect.y || content.width != contentRect.width ||
        content.height != contentRect.height) {
        placeContentAndBar();
        if (stack != nullptr) {
            AM_Layout::moveChildTo(stack, content.x, stack->getBounds().y);
            stack->setSize(content.width, stack->getBounds().height);
            stack->setNeedsLayout();
        }
    }
    if (stack != nullptr) {
        const float total = stack->getBounds().height;
        if (total != bar.total) {
            bar.total = total;
            bar.thumbDirty = 1;
            // Content that shrank keeps its last line at the bottom.
            if (bar.trackRect.height >= total - bar.position)
                bar.position = std::max(0.0f, total - bar.trackRect.height);
        }
        // With the content at y 40 and position 32, the stack belongs at y 8. It is placed again
        // only when it is not there yet.
        if (stack->getBounds().y != contentRect.y - bar.position) {
            AM_Layout::moveChildTo(stack, stack->getBounds().x, contentRect.y - bar.position);
            stack->place();
        }
    }
    // The graphic is laid out over the full bounds, and this clip keeps it and the fill out of the
    // bar's strip.
    context->pushClip();
    context->intersectClipRect(&contentRect);
    if (AM_Graphic* graphic = slots.backgroundGraphic >= 0 ? getGraphic(slots.backgroundGraphic) : nullptr)
        graphic->drawPlain(*context, b, 1.0f);
    if (AM_Colour* background = slots.background >= 0 ? getColour(slots.background) : nullptr) {
        context->setPaintColour(background);
        context->fillRect(&contentRect);
    }
    context->popClip();
    bar.draw(context, getColour(slots.scrollBackground), getColour(slots.scrollFrame),
             getColour(slots.scrollHandle));
}

void AM_TagView::paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                           bool withSiblings) {
    // The only place the context is stored; the timer's layout and hasValidContext depend on it.
    lastContext = context;
    AM_Layout::Stack* stack = getContentStack();
    // Must come before the painting below, which uses the sizes found here. A hidden view skips it
    // and the stack stays marked.
    if (stack != nullptr && isVisible(true) && (stack->getNeedsLayout() || isEditMode()))
        stack->layout(context, &clip);
    // Scrolled content reaches past the view, also while the skin is edited: it is cut at the view's edges.
    context->pushClip();
    context->intersectClipRect(&getBounds());
    // Siblings are held back here, because the clip would cut them at this view's edges; they
    // follow once it is popped.
    AM_ViewControl::paintTree(context, clip, drawSelf, drawEdit, false);
    context->popClip();
    if (withSiblings) paintNextSiblings(context, clip, drawSelf, drawEdit);
}

void AM_TagView::enflateChanged(AM_View_Header*) {
    AM_Layout::Stack* stack = getContentStack();
    if (stack == nullptr) return;
    // The header passed in is ignored and all sections are compared, so content that got out of
    // step with its header is corrected too.
    for (AM_ViewControl* section = stack->getFirstChildControl(); section != nullptr;
         section = section->getNextSiblingControl()) {
        auto* header = dynamic_cast<AM_View_Header*>(section);
        AM_ViewControl* content = header != nullptr ? header->getFirstChildControl() : nullptr;
        if (content == nullptr) continue;
        const bool shown = content->isVisible(false);
        // Equal values mean a mismatch: folded but shown, or unfolded but hidden. The other two
        // cases need no call.
        if (header->isFolded() == shown) content->setVisible(!shown, kAllLayers, false);
    }
    // Laid out at once, so sectionsFolded finds the new sizes, provided the view has been painted
    // before.
    layoutContent();
    redraw();
    sectionsFolded();
}
