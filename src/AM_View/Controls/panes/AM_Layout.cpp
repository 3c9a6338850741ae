/*
 * Arranges child controls inside container controls, in stacks, in wrapping lines or in rows
 * shared out by weight. Changes only mark a container as needing layout; the work happens when it
 * is next painted, nested layouters first, so that a parent measures children whose own sizes are
 * settled. A parent that then places or resizes a nested container marks it again, and its
 * contents follow on its own next paint. Sizing and placing are separate steps: place moves
 * children to a container's new position without sharing out the space anew.
 */
#include "AM_View/Controls/panes/AM_Layout.h"

#include <algorithm>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace AM_Layout {

// Turns a target position into the relative move the control offers, and makes no call when the
// child is already there.
void moveChildTo(AM_ViewControl* child, float x, float y) {
    const AM_Rect& b = child->getBounds();
    if (b.x != x || b.y != y) child->moveBy(x - b.x, y - b.y, false, false);
}

namespace {

const AM_Name32 kResizeTypeNames[] = {"Fixed", "Flexible", ""};
const AM_Name32 kContainerColours[] = {"Background", "Border"};
const AM_Name32 kContainerGraphics[] = {"Background"};
const AM_Name32 kSpacerColours[] = {"Background", "Line"};
constexpr int32_t kBackground = 0;
// The second colour slot is the border of a container and the line of a spacer, so both name
// tables must keep it at index 1.
constexpr int32_t kBorderOrLine = 1;

// Where an item of size `item` starts in a span of `span` from `start`: 0 min, 1 centred (rounded), 2 max;
// other values count as the nearest of these.
float aligned(int32_t align, float start, float span, float item) {
    switch (std::clamp(align, 0, 2)) {
    case 0:
        return start;
    case 1:
        // Rounded so that a centred item gets a whole offset: 33 in a span of 100 starts at 34. An
        // item larger than the span starts before it, 15 in 10 at -3.
        return start + std::round((span - item) / 2);
    default:
        return start + span - item;
    }
}

// Called once the control is fully constructed; it also converts to the base pointer the creators
// return.
template <class Control> AM_ViewControl* named(Control* control, const char* label) {
    control->setNumberedName(label);
    return control;
}

} // namespace

// Appends the shared resize records and returns how many, so that a caller can add the result to
// its own count. The records point at this object's members and must not be used after it is gone.
int32_t ResizeSetable::getResizeProperties(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::integer, "Resize Type H", kResizeTypeNames, &resizeTypeH, 0, 1, 0, 1, 0};
    list[1] = {PropertyType::integer, "Resize Type V", kResizeTypeNames, &resizeTypeV, 0, 1, 0, 1, 0};
    list[2] = {PropertyType::floatValue, "Weight H", nullptr, &weightH, 1, 1000, 100, 1, 0};
    list[3] = {PropertyType::floatValue, "Weight V", nullptr, &weightV, 1, 1000, 100, 1, 0};
    return 4;
}

// ---- Base

Base::Base(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setup({.numColours = 2,
           .colourNames = kContainerColours,
           .numGraphics = 1,
           .graphicNames = kContainerGraphics});
    setContainer(true);
}

bool Base::layout(AM_Context* context, const AM_Rect* clip) {
    // Nested layouters go first because arranging can change their own size, as with a fitted
    // stack or a line flow, and arrangeChildren below measures that size.
    for (AM_ViewControl* child : getChildren())
        if (auto* nested = dynamic_cast<ILayouter*>(child)) nested->layout(context, clip);
    arrangeChildren(context, clip);
    // Cleared last, so that marks set on this container while it is being arranged do not cause
    // another pass.
    needsLayout = false;
    return true;
}

// A snapshot in sibling order that includes hidden children; callers filter those themselves where
// it matters.
std::vector<AM_ViewControl*> Base::getChildren() const {
    std::vector<AM_ViewControl*> children;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        children.push_back(child);
    return children;
}

// Spreads downwards only, through directly nested containers: parents are not marked, and a
// container below some other kind of control is not reached.
void Base::setNeedsLayout() {
    needsLayout = true;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        if (auto* nested = dynamic_cast<Base*>(child)) nested->setNeedsLayout();
}

bool Base::isChildDisplayed(const AM_ViewControl* child) {
    return child->isVisible(true);
}

int32_t Base::countDisplayedChildren() const {
    int32_t count = 0;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        count += isChildDisplayed(child) ? 1 : 0;
    return count;
}

void Base::addChildControl(AM_ViewControl* child, uint32_t mask, bool offsetToParent) {
    AM_ViewControl::addChildControl(child, mask, offsetToParent);
    setNeedsLayout();
}

void Base::paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                     bool withSiblings) {
    // A hidden container keeps its mark and is laid out on the first paint after it is shown. In
    // edit mode the layout runs on each paint, so that changes made by hand are picked up without
    // a mark. It has to come before the base call, which paints with the resulting bounds.
    if (isVisible(true) && (needsLayout || isEditMode())) layout(context, &clip);
    AM_ViewControl::paintTree(context, clip, drawSelf, drawEdit, withSiblings);
}

bool Base::isVisible(bool honourHidden) const {
    // Display switched off wins over the control's own visibility; HorizontalWeightLayout uses
    // this to take containers out of a row without touching their hidden state.
    return displayEnabled && AM_ViewControl::isVisible(honourHidden);
}

// Paints from back to front: the graphic, the background colour over it, then the border, which
// the fill would otherwise cover.
void Base::draw(AM_Context* context) {
    const AM_Rect& rect = getBounds();
    if (AM_Graphic* graphic = getGraphic(kBackground))
        graphic->draw(*context, rect, 1, 0, 1, nullptr, nullptr);
    if (AM_Colour* background = getColour(kBackground)) {
        context->setPaintColour(background);
        context->fillRect(&rect);
    }
    if (AM_Colour* border = getColour(kBorderOrLine)) {
        context->setPaintColour(border);
        context->frameRect(&rect, 2);
    }
}

// ---- Stack

Stack::Stack(AM_ViewControlHost* host, const AM_Rect& bounds) : Base(host, bounds) {}

AM_ViewControl* Stack::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // The bounds are dereferenced unchecked, so a caller must supply them.
    return named(new Stack(host, *bounds), "Layout-Stack");
}

// Fixed children keep their size along the stack and flexible ones share what is left by weight.
// For example, a height of 201, spacing 10, vertical margin 5 and three children leave 171; a
// fixed child of 50 leaves 121, and weights 100 and 200 get 40 and 80, with the remaining 1 going
// to the heavier child.
void Stack::arrangeChildren(AM_Context*, const AM_Rect*) {
    const int32_t n = countDisplayedChildren();
    if (n == 0) return;
    const bool vertical = orientation == 0;
    const float mainMargin = vertical ? marginV : marginH;
    const auto mainSize = [vertical](const AM_ViewControl* c) {
        return vertical ? c->getBounds().height : c->getBounds().width;
    };
    const auto mainWeight = [vertical](const ResizePolicy* p) {
        return vertical ? p->getWeightV() : p->getWeightH();
    };
    const auto isFlexible = [vertical](const ResizePolicy* p) {
        return (vertical ? p->getResizeTypeV() : p->getResizeTypeH()) ==
               static_cast<int32_t>(ResizeType::flexible);
    };

    // Counts gaps between displayed children only, so a hidden child leaves no hole.
    float free = mainSize(this) - (static_cast<float>(n - 1) * spacing + 2 * mainMargin);
    std::vector<std::pair<AM_ViewControl*, float>> flexible;
    float weightSum = 0, fixedSum = 0, heaviest = 0;
    AM_ViewControl* heaviestChild = nullptr;
    for (AM_ViewControl* child : getChildren()) {
        if (!isChildDisplayed(child)) continue;
        const auto* policy = dynamic_cast<const ResizePolicy*>(child);
        // A child without a resize policy is treated as fixed.
        if (policy == nullptr || !isFlexible(policy)) {
            fixedSum += mainSize(child);
            continue;
        }
        const float weight = mainWeight(policy);
        flexible.emplace_back(child, weight);
        weightSum += weight;
        if (heaviestChild == nullptr || weight >= heaviest) { // the later child on equal weights
            heaviest = weight;
            heaviestChild = child;
        }
    }
    free -= fixedSum;
    // Weights of 0 (set by code, the properties start at 1) would divide by 0: such children keep their size.
    if (!flexible.empty() && weightSum > 0) {
        // The 100 cancels out against the division below; what counts is each weight's part of the
        // sum, not its absolute size.
        const float unit = free / (weightSum / 100);
        for (const auto& [child, weight] : flexible) {
            // Rounded down so that the shares together never exceed the free space; the loop
            // subtracts each one to find what is left over.
            const float size = std::floor(weight / 100 * unit);
            const AM_Rect& b = child->getBounds();
            child->setSize(vertical ? b.width : size, vertical ? size : b.height);
            free -= size;
        }
        // Read after the loop, since the leftover is added to the size the child has just been
        // given.
        const AM_Rect& b = heaviestChild->getBounds();
        const float rest = std::round(free);
        heaviestChild->setSize(vertical ? b.width : b.width + rest, vertical ? b.height + rest : b.height);
    }
    const float end = placeChildren();
    // The far edge includes the closing margin. Two children 20 high at y 10 with spacing 4 and
    // margin 3 end at 60, so the stack becomes 50 high.
    if (fitToContent) {
        const AM_Rect& own = getBounds();
        setSize(vertical ? own.width : end - own.x, vertical ? end - own.y : own.height);
    }
}

// Leaves the sizes along the stack as they are, but children flexible across it are still
// stretched.
void Stack::place() {
    placeChildren();
}

float Stack::placeChildren() {
    const bool vertical = orientation == 0;
    const AM_Rect& own = getBounds();
    const float mainMargin = vertical ? marginV : marginH, crossMargin = vertical ? marginH : marginV;
    float pos = (vertical ? own.y : own.x) + mainMargin;
    const float crossStart = (vertical ? own.x : own.y) + crossMargin;
    // The span between the two cross margins, which a flexible child fills and any other child is
    // aligned in.
    const float crossSize = (vertical ? own.width : own.height) - 2 * crossMargin;
    float end = pos;
    for (AM_ViewControl* child : getChildren()) {
        if (!isChildDisplayed(child)) continue;
        const auto* policy = dynamic_cast<const ResizePolicy*>(child);
        const bool crossFlexible =
            policy != nullptr && (vertical ? policy->getResizeTypeH() : policy->getResizeTypeV()) ==
                                     static_cast<int32_t>(ResizeType::flexible);
        if (crossFlexible) {
            const AM_Rect& b = child->getBounds();
            child->setSize(vertical ? crossSize : b.width, vertical ? b.height : crossSize);
        }
        // Fetched after the stretching above, so that the alignment uses current sizes.
        const AM_Rect& b = child->getBounds();
        const float cross =
            crossFlexible ? crossStart : aligned(align, crossStart, crossSize, vertical ? b.width : b.height);
        if (vertical)
            moveChildTo(child, cross, pos);
        else
            moveChildTo(child, pos, cross);
        // The nested container may have moved or changed size, so its own children have to be
        // arranged again.
        if (auto* nested = dynamic_cast<Base*>(child)) nested->setNeedsLayout();
        // Kept apart from the next position so that the result ends at the last displayed child
        // and not after a trailing gap.
        end = pos + (vertical ? b.height : b.width);
        pos = end + spacing;
    }
    return end + mainMargin;
}

int32_t Stack::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer,
              "orientation",
              AM_View_OptionLists::texts("orientation"),
              &orientation,
              0,
              1,
              0,
              1,
              0};
    own[1] = {PropertyType::integer,
              "align (non orientation)",
              AM_View_OptionLists::texts("line alignment"),
              &align,
              0,
              2,
              0,
              1,
              0};
    own[2] = {PropertyType::floatValue, "spacing", nullptr, &spacing, 0, 99, 0, 1, 0};
    own[3] = {PropertyType::floatValue, "margin H", nullptr, &marginH, 0, 99, 0, 1, 0};
    own[4] = {PropertyType::floatValue, "margin V", nullptr, &marginV, 0, 99, 0, 1, 0};
    // The 5 must equal the number of records above, because the resize records are written
    // directly behind them.
    return count + 5 + getResizeProperties(own + 5);
}

// ---- LineFlow

LineFlow::LineFlow(AM_ViewControlHost* host, const AM_Rect& bounds) : Base(host, bounds) {}

AM_ViewControl* LineFlow::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return named(new LineFlow(host, *bounds), "Layout-LineFlow");
}

// Fills line after line and then takes the height used: three lines of 16 make 48. The width is an
// input and stays as it is.
void LineFlow::arrangeChildren(AM_Context*, const AM_Rect*) {
    const AM_Rect& own = getBounds();
    // With nothing to show, or no width to flow in, the control collapses to height 0.
    if (countDisplayedChildren() == 0 || own.width < 1) {
        setSize(own.width, 0);
        return;
    }
    const float top = own.y;
    float y = top;
    AM_ViewControl* line = getFirstChildControl();
    while (line != nullptr) {
        line = flowMode == 1 ? layoutLinePairs(line, y) : layoutLine(line, y);
        // Each line advances by the fixed line height, so a taller item overlaps its neighbours
        // instead of pushing the next line down.
        y += lineHeight;
    }
    setSize(getBounds().width, y - top);
}

float LineFlow::lineStartX(float lineWidth) const {
    const AM_Rect& own = getBounds();
    return aligned(alignLine, own.x, own.width, lineWidth);
}

void LineFlow::placeItem(AM_ViewControl* child, float x, float y) {
    moveChildTo(child, x, aligned(alignItem, y, lineHeight, child->getBounds().height));
}

// Works in two passes, because a centred or right-aligned line can start only once its total width
// is known. Returns the first child of the next line, or null at the end. With a flow width of
// 100, spacing 5 and children of 40, 40 and 30, the sums are 40, 85 and 120, so the third child
// wraps.
AM_ViewControl* LineFlow::layoutLine(AM_ViewControl* first, float y) {
    const float flowWidth = getBounds().width;
    float width = 0;
    AM_ViewControl* next = nullptr;
    for (AM_ViewControl* child = first; child != nullptr; child = child->getNextSiblingControl()) {
        if (!isChildDisplayed(child)) continue;
        const float childWidth = child->getBounds().width;
        // A width of 0 means that the line is still empty, so no spacing goes before its first
        // child.
        const float grown = width == 0 ? childWidth : width + itemSpacing + childWidth;
        // The line's first child always stays, however wide it is.
        if (width != 0 && grown > flowWidth) {
            next = child;
            break;
        }
        width = grown;
    }
    float x = lineStartX(width);
    // Stops at the child that did not fit; when that is null, the loop runs through the last
    // sibling.
    for (AM_ViewControl* child = first; child != next; child = child->getNextSiblingControl()) {
        if (!isChildDisplayed(child)) continue;
        placeItem(child, x, y);
        x += child->getBounds().width + itemSpacing;
    }
    return next;
}

// Treats siblings two by two as units that are never split over lines. The two stand edge to edge
// and the spacing goes between pairs: pairs of 30 and 50 with spacing 5 take 80, then 165, so a
// flow of 170 holds two. The first child's visibility decides for both, and the partner's width
// counts even when it is hidden.
AM_ViewControl* LineFlow::layoutLinePairs(AM_ViewControl* first, float y) {
    const float flowWidth = getBounds().width;
    float width = 0;
    AM_ViewControl* next = nullptr;
    for (AM_ViewControl* child = first; child != nullptr;) {
        AM_ViewControl* partner = child->getNextSiblingControl();
        if (!isChildDisplayed(child)) { // a hidden first child takes its partner with it
            child = partner != nullptr ? partner->getNextSiblingControl() : nullptr;
            continue;
        }
        if (partner == nullptr) break; // a last child without a partner is not placed
        const float pair = child->getBounds().width + partner->getBounds().width;
        const float grown = width == 0 ? pair : width + itemSpacing + pair;
        if (width != 0 && grown > flowWidth) {
            next = child;
            break;
        }
        width = grown;
        child = partner->getNextSiblingControl();
    }
    float x = lineStartX(width);
    // Starts at the same child and takes the same steps of two as the measuring loop, so it lands
    // exactly on the child where that one stopped.
    for (AM_ViewControl* child = first; child != nullptr && child != next;) {
        AM_ViewControl* partner = child->getNextSiblingControl();
        if (!isChildDisplayed(child)) {
            child = partner != nullptr ? partner->getNextSiblingControl() : nullptr;
            continue;
        }
        if (partner == nullptr) break;
        placeItem(child, x, y);
        placeItem(partner, x + child->getBounds().width, y);
        x += child->getBounds().width + partner->getBounds().width + itemSpacing;
        child = partner->getNextSiblingControl();
    }
    return next;
}

// Shifts the finished arrangement as a block, so that lines and alignment survive a move of the
// container without a new layout.
void LineFlow::place() {
    AM_ViewControl* first = getFirstChildControl();
    if (first == nullptr) return;
    const AM_Rect& own = getBounds();
    // Worked out before anything moves, because the loop also moves the first child. A container
    // at 10, 20 with margins 4 and 2 and its first child at 0, 0 shifts everything by 14 and 22.
    const float dx = own.x + marginH - first->getBounds().x, dy = own.y + marginV - first->getBounds().y;
    for (AM_ViewControl* child : getChildren()) {
        child->moveBy(dx, dy, false, false);
        // Runs after the nested layouter has reached its new position, from which it places its
        // own children.
        if (auto* nested = dynamic_cast<ILayouter*>(child)) nested->place();
    }
}

int32_t LineFlow::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "line height", nullptr, &lineHeight, 0, 999, 16, 1, 0};
    own[1] = {PropertyType::integer,
              "align line",
              AM_View_OptionLists::texts("line alignment"),
              &alignLine,
              0,
              2,
              0,
              1,
              0};
    own[2] = {PropertyType::integer,
              "align item (V)",
              AM_View_OptionLists::texts("line alignment"),
              &alignItem,
              0,
              2,
              0,
              1,
              0};
    own[3] = {PropertyType::floatValue, "item spacing", nullptr, &itemSpacing, 0, 99, 0, 1, 0};
    own[4] = {PropertyType::floatValue, "margin H", nullptr, &marginH, 0, 99, 0, 1, 0};
    own[5] = {PropertyType::floatValue, "margin V", nullptr, &marginV, 0, 99, 0, 1, 0};
    own[6] = {PropertyType::integer,
              "line flow mode",
              AM_View_OptionLists::texts("line flow"),
              &flowMode,
              0,
              1,
              0,
              1,
              0};
    // The 7 must match the records above, as the resize records follow at that offset.
    return count + 7 + getResizeProperties(own + 7);
}

// ---- Spacer

Spacer::Spacer(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setup({.numColours = 2, .colourNames = kSpacerColours});
    // Starts without a background colour, and draw skips the fill until one is set.
    setColour(nullptr, kBackground);
}

AM_ViewControl* Spacer::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return named(new Spacer(host, *bounds), "Layout-Spacer");
}

AM_ViewControl* Spacer::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                   AM_ViewControl* later) {
    AM_ViewControl* answer = AM_ViewControl::resolveHit(point, logRelative, candidate, later);
    // Outside edit mode a spacer never answers for itself, while any other control the base class
    // found is passed through. In edit mode it can be hit, so that it can be selected.
    return answer == this && !isEditMode() ? nullptr : answer;
}

void Spacer::draw(AM_Context* context) {
    const AM_Rect& rect = getBounds();
    if (AM_Colour* background = getColour(kBackground)) {
        context->setPaintColour(background);
        context->fillRect(&rect);
    }
    AM_Colour* line = getColour(kBorderOrLine);
    if (line == nullptr) return;
    context->setPaintColour(line);
    // A line is drawn centred on its coordinates, so half its size keeps it inside the edge: size
    // 2 in a height of 10 gives offsets 1, 5 and 9.
    const float half = lineSize / 2;
    // The line runs along the longer side; a square spacer gets a vertical one.
    if (rect.width > rect.height) {
        const float offsets[] = {half, rect.height / 2, rect.height - half};
        // The clamp keeps an alignment set outside 0 to 2 from indexing past the three offsets.
        const float y = rect.y + offsets[std::clamp(lineAlign, 0, 2)];
        const AM_Point a{rect.x, y}, b{rect.x + rect.width, y};
        context->drawLine(&a, &b, lineSize);
    } else {
        const float offsets[] = {half, rect.width / 2, rect.width - half};
        const float x = rect.x + offsets[std::clamp(lineAlign, 0, 2)];
        const AM_Point a{x, rect.y}, b{x, rect.y + rect.height};
        context->drawLine(&a, &b, lineSize);
    }
}

int32_t Spacer::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "Line Size", nullptr, &lineSize, 0, 999, 1, 1, 0};
    own[1] = {PropertyType::integer,
              "Line Align",
              AM_View_OptionLists::texts("line alignment"),
              &lineAlign,
              0,
              2,
              1,
              1,
              0};
    // The 2 must match the records above, where the resize records begin.
    return count + 2 + getResizeProperties(own + 2);
}

} // namespace AM_Layout

// ---- HorizontalWeightLayout

void HorizontalWeightLayout::arrange(const std::vector<Item>& items, const AM_Rect& rect) const {
    // A negative weight would shrink the others' share and place its container at a negative width.
    const auto weightOf = [](const Item& item) { return std::max(0, item.first); };
    int32_t sum = 0;
    for (const Item& item : items)
        sum += weightOf(item);
    // Without any weight there is nothing to share out; the containers keep their size, place and
    // display state.
    if (sum == 0) return;
    const float total = static_cast<float>(sum);
    // Treats the row as one column per unit of weight with gaps between the columns. A width of
    // 100, spacing 4, margin 2 and weights 1 and 2 give three columns and 88 free.
    const float free = rect.width - ((total - 1) * spacing + 2 * marginH);
    const float height = std::max(0.0f, rect.height - 2 * marginV);
    float left = rect.x + marginH;
    for (const Item& item : items) {
        AM_Layout::Base* container = item.second;
        // An empty entry has already counted in the sum, so later items close up to the left and
        // its share stays free at the right.
        if (container == nullptr) continue;
        const int32_t weight = weightOf(item);
        if (weight == 0) {
            // Switched off instead of given width 0, and the left edge does not advance, so no gap
            // remains.
            container->setDisplayEnabled(false);
            continue;
        }
        const auto k = static_cast<float>(weight);
        // A row narrower than its gaps and margins leaves no room: its items get no width, never a negative
        // one.
        const float width = std::max(0.0f, std::floor((k - 1) * spacing + free / total * k));
        // Needed because an earlier arrangement with weight 0 may have switched this container
        // off.
        container->setDisplayEnabled(true);
        // The new width and height make the old inner arrangement stale, so the contents are laid
        // out again on the next paint.
        container->setNeedsLayout();
        container->setSize(width, height);
        AM_Layout::moveChildTo(container, left, rect.y + marginV);
        left += spacing + width;
    }
}
