#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// Container controls that arrange their children by themselves instead of by the skin's fixed bounds:
// a stack ("Layout-Stack") that shares free space among flexible children by weight, a line flow
// ("Layout-LineFlow") that fills lines of fixed height like words in a paragraph, and a spacer
// ("Layout-Spacer") that only takes up room. Layout is lazy: changes mark a container and its next paint
// lays it out (nested containers first) before drawing; in edit mode every paint lays out.
// [GUI thread] for everything.
namespace AM_Layout {

enum class ResizeType : int32_t { fixed = 0, flexible = 1 };

// Moves `child` (with its subtree) so that its top left is (x, y).
void moveChildTo(AM_ViewControl* child, float x, float y);

// How a control wants to be sized by a container, per direction.
class ResizePolicy {
public:
    virtual ~ResizePolicy() = default;
    virtual int32_t getResizeTypeH() const = 0;
    virtual int32_t getResizeTypeV() const = 0;
    virtual float getWeightH() const = 0;
    virtual float getWeightV() const = 0;
};

// The settings of a ResizePolicy, with their four property records.
class ResizeSetable : public ResizePolicy {
public:
    int32_t getResizeTypeH() const override { return resizeTypeH; }
    int32_t getResizeTypeV() const override { return resizeTypeV; }
    float getWeightH() const override { return weightH; }
    float getWeightV() const override { return weightV; }
    virtual void setResizeTypeH(int32_t type) { resizeTypeH = type; }
    virtual void setResizeTypeV(int32_t type) { resizeTypeV = type; }
    virtual void setWeightH(float weight) { weightH = weight; }
    virtual void setWeightV(float weight) { weightV = weight; }
    // Appends "Resize Type H", "Resize Type V" ("Fixed", "Flexible"), "Weight H" and "Weight V" (1..1000)
    // to `list`; returns the number appended (4).
    int32_t getResizeProperties(AM_View_PropertyInfo* list);

protected:
    int32_t resizeTypeH = 0;
    int32_t resizeTypeV = 0;
    float weightH = 100;
    float weightV = 100;
};

class ILayouter {
public:
    virtual ~ILayouter() = default;
    // Lays out the nested layouters, then this one's children; returns true.
    virtual bool layout(AM_Context* context, const AM_Rect* clip) = 0;
    // Repositions the children without measuring or resizing them.
    virtual void place() = 0;
};

// What the containers share: lazy layout on paint, the displayed children, drawing of the background.
class Base : public AM_ViewControl, public ILayouter {
public:
    Base(AM_ViewControlHost* host, const AM_Rect& bounds);

    bool layout(AM_Context* context, const AM_Rect* clip) override;
    virtual void arrangeChildren(AM_Context* context, const AM_Rect* clip) = 0;
    // The child controls in tree order.
    virtual std::vector<AM_ViewControl*> getChildren() const;
    // Marks this container and every nested container for layout at their next paint.
    void setNeedsLayout();
    bool getNeedsLayout() const { return needsLayout; }
    // Children that are visible and not hidden in edit mode.
    int32_t countDisplayedChildren() const;
    static bool isChildDisplayed(const AM_ViewControl* child);
    void setDisplayEnabled(bool on) { displayEnabled = on; }
    void setFitToContent(bool on) { fitToContent = on; }

    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    // Lays out first when displayed and marked, or in edit mode.
    void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                   bool withSiblings) override;
    bool isVisible(bool honourHidden) const override;
    // Moves and resizes (also by undo) arrange the children again.
    void boundsChanged() override { setNeedsLayout(); }
    // The "Background" graphic at value 1, the "Background" colour filled, the "Border" colour framed.
    void draw(AM_Context* context) override;

protected:
    bool displayEnabled = true;
    bool needsLayout = true;
    bool fitToContent = false;
};

// Children stacked vertically or horizontally; flexible children share the free main size by weight.
class Stack : public Base, public ResizeSetable {
public:
    Stack(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Layout-Stack"; }

    void arrangeChildren(AM_Context* context, const AM_Rect* clip) override;
    void place() override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    int32_t orientation = 0; // 0 vertical, 1 horizontal
    int32_t align = 1;       // across the orientation: 0 min, 1 center, 2 max
    float spacing = 0;
    float marginH = 0;
    float marginV = 0;

private:
    // Places the displayed children along the main axis; returns the end of the last plus the margin.
    float placeChildren();
};

// Children flowed into lines of "line height", one by one or in pairs; the flow's height follows the
// number of lines.
class LineFlow : public Base, public ResizeSetable {
public:
    LineFlow(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Layout-LineFlow"; }

    void arrangeChildren(AM_Context* context, const AM_Rect* clip) override;
    // Moves the children so that the first starts at the margins, and places nested layouters.
    void place() override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    float lineHeight = 16;
    int32_t alignLine = 1;
    int32_t alignItem = 1;
    float itemSpacing = 0;
    float marginH = 0;
    float marginV = 0;
    int32_t flowMode = 0; // 0 single children, 1 pairs

private:
    // One line from `first` at `y`; returns the child that begins the next line (null at the end). A line
    // always takes its first displayed child (pair), so a child wider than the flow cannot stall it.
    AM_ViewControl* layoutLine(AM_ViewControl* first, float y);
    AM_ViewControl* layoutLinePairs(AM_ViewControl* first, float y);
    float lineStartX(float lineWidth) const;
    void placeItem(AM_ViewControl* child, float x, float y);
};

// An empty child that takes up room and can draw a separator line; never hit outside edit mode.
class Spacer : public AM_ViewControl, public ResizeSetable {
public:
    Spacer(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Layout-Spacer"; }

    AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                               AM_ViewControl* later) override;
    void draw(AM_Context* context) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    float lineSize = 1;
    int32_t lineAlign = 1;
};

} // namespace AM_Layout

// A row of layout containers side by side inside a rectangle, each as wide as its weight's share of the free
// width. `columns` is what the owner's weights add up to (it keeps the count; arrange adds the weights it
// is given). [GUI thread]
struct HorizontalWeightLayout {
    using Item = std::pair<int32_t, AM_Layout::Base*>;

    // With S the sum of the weights (nothing changes when S is 0) and F = rect width - ((S - 1) * spacing +
    // 2 * marginH): a container of weight k > 0 is shown, marked for layout and placed at the running left
    // edge (from rect x + marginH, moving on by its width + spacing), rect y + marginV, floor((k - 1) *
    // spacing + F / S * k) wide and rect height - 2 * marginV high; a container of weight 0 is hidden and
    // takes no room. Null containers are skipped; a negative weight counts as 0, and a row too narrow (or
    // too low) for its gaps and margins gives its items a width (height) of 0, never a negative one.
    void arrange(const std::vector<Item>& items, const AM_Rect& rect) const;

    int32_t columns = 1;
    float spacing = 0;
    float marginH = 0;
    float marginV = 0;
};
