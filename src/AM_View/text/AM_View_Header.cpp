/*
 * Draws a title bar over one child control and folds that child away. A press in the triangle's
 * square and setFolded both end in toggle, which flips the state, marks the owning layout, resizes
 * the header at once and then tells the listener. Drawing runs the layout first, so the bar and
 * the child agree with the fold state before anything is painted. The full title is kept, and only
 * its drawn form is shortened.
 */
#include "AM_View/text/AM_View_Header.h"

#include "AM_View/Controls/panes/AM_View_MenuDelegate.h"
#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewSetupWords::is;

namespace {

// The values index kHeaderColours by position, so a change to one order must be made in the other.
// The graphics below are paired with their names in the same way.
enum HeaderColour : int32_t {
    kHeaderBackground,
    kHeaderBackgroundDisabled,
    kHeaderText,
    kHeaderTextDisabled,
    kHeaderTriangle,
    kHeaderLine,
};
enum HeaderGraphic : int32_t {
    kHeaderBackgroundGraphic,
    kHeaderBackgroundDisabledGraphic,
    kHeaderTriangleEnflated,
    kHeaderTriangleDeflated,
};
const AM_Name32 kHeaderColours[] = {"Background", "Background disabled", "Text", "Text disabled", "Triangle",
                                    "Line"};
const AM_Name32 kHeaderGraphics[] = {"Background", "Background disabled", "Triangle enflated",
                                     "Triangle deflated"};
// The part of the title's width that shortened text may fill: 180 of 200 units.
constexpr float kHeaderWidthShare = 0.9f;
// The separator line lies this far above the bar's bottom.
constexpr float kHeaderLineInset = 3;

} // namespace

AM_View_Header::AM_View_Header(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("Header");
    setup({.numColours = static_cast<int32_t>(std::size(kHeaderColours)),
           .colourNames = kHeaderColours,
           .numGraphics = static_cast<int32_t>(std::size(kHeaderGraphics)),
           .graphicNames = kHeaderGraphics});
    if (getColour(kHeaderText) != nullptr && host != nullptr)
        setColour(host->getColour("black"), kHeaderText);
    // The section is the header's child: it is drawn within the header, so a folded one stays hidden.
    setContainer(true);
}

AM_View_Header* AM_View_Header::create(AM_ViewControlHost* host, const AM_Rect& bounds) {
    return new AM_View_Header(host, bounds);
}

// The bounds are dereferenced unchecked, so a caller must pass a rectangle.
AM_ViewControl* AM_View_Header::createControl(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return create(host, *bounds);
}

// A null pointer gives an empty title.
void AM_View_Header::setText(const char* newText) {
    elision.clear();
    title = newText != nullptr ? newText : "";
    redraw();
}

void AM_View_Header::clearText() {
    elision.clear();
    title.clear();
    redraw();
}

bool AM_View_Header::layout(AM_Context* context, const AM_Rect* clip) {
    const AM_Rect& bounds = getBounds();
    AM_ViewControl* section = getFirstChildControl();
    // A folded section is neither moved nor resized, so it keeps its height for the next
    // unfolding.
    if (folded || section == nullptr) {
        setSize(bounds.width, barHeight);
        return true;
    }
    const AM_Rect& placed = section->getBounds();
    // The section is touched only when its position or width is off. Its own height is passed back
    // unchanged, because the header adapts to the section and not the reverse.
    if (placed.x != bounds.x || placed.y != bounds.y + barHeight || placed.width != bounds.width) {
        AM_Layout::moveChildTo(section, bounds.x, bounds.y + barHeight);
        section->setSize(bounds.width, placed.height);
    }
    auto* nested = dynamic_cast<AM_Layout::ILayouter*>(section);
    // Skipped without a context, as when toggle calls; the section's present height is then used
    // until a layout with a context follows.
    if (nested != nullptr && context != nullptr) nested->layout(context, clip);
    // Read after the nested layout, which may have changed the section's height. A bar of 16 and a
    // section of 84 give 100.
    setSize(bounds.width, section->getBounds().height + barHeight);
    return true;
}

// Moves the section without resizing anything. This also runs while folded, so a hidden section
// follows its header.
void AM_View_Header::place() {
    AM_ViewControl* section = getFirstChildControl();
    if (section == nullptr) return;
    AM_Layout::moveChildTo(section, getBounds().x, getBounds().y + barHeight);
    if (auto* nested = dynamic_cast<AM_Layout::ILayouter*>(section)) nested->place();
}

// The square's side is the bar height and its edges count as inside. For a bar at x = 10, 200 wide
// and 16 high, the right square runs from 194 to 210.
bool AM_View_Header::isInTriangle(AM_Point point) const {
    const AM_Rect& b = getBounds();
    if (point.y < b.y || point.y > b.y + barHeight) return false;
    if (trianglePosition == kTriangleLeft) return point.x >= b.x && point.x <= b.x + barHeight;
    if (trianglePosition == kTriangleRight)
        return point.x >= b.x + b.width - barHeight && point.x <= b.x + b.width;
    return false;
}

void AM_View_Header::setFolded(bool on) {
    // An unchanged state is left alone, so the listener hears only real changes.
    if (on != folded) toggle();
}

// The order matters: the listener is called once the header has its new size. It must leave the
// header and its owner alive, since both are redrawn afterwards.
void AM_View_Header::toggle() {
    folded = !folded;
    AM_ViewControl* owner = getParentControl();
    if (auto* container = dynamic_cast<AM_Layout::Base*>(owner)) container->setNeedsLayout();
    // Folded at once, so that the owner's next layout already sees the new height.
    layout(nullptr, nullptr);
    if (listener != nullptr) listener->enflateChanged(this);
    redraw();
    if (owner != nullptr) owner->redraw();
}

// A context press that the delegate doesn't handle goes on to the triangle test and can fold the
// section too.
bool AM_View_Header::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0 && menuDelegate != nullptr) {
        const AM_View_MenuDelegate::Answer answer = menuDelegate->showMenu(*this, point, modifiers);
        if (answer.handled) return answer.result;
    }
    if (!isInTriangle(point)) return false;
    toggle();
    return false;
}

// Leaves out the triangle's square. For a bar from 0 to 200 with a height of 16, a left triangle
// leaves 16 to 200, a right one 0 to 184.
AM_Rect AM_View_Header::titleRect() const {
    AM_Rect rect = getBounds();
    rect.height = barHeight;
    if (trianglePosition == kTriangleLeft) rect.x += barHeight;
    if (trianglePosition != kTriangleNone) rect.width -= barHeight;
    return rect;
}

void AM_View_Header::draw(AM_Context* context) {
    // Comes before the bounds are used, since it can change the header's height.
    layout(context, nullptr);
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    const bool enabled = isMouseEnabled();
    // A disabled header without its own graphic falls back to the normal one; the fill and the
    // text colour below do the same. The fill is painted over the graphic, so an opaque colour
    // covers it.
    AM_Graphic* background = enabled ? nullptr : getGraphic(kHeaderBackgroundDisabledGraphic);
    if (background == nullptr) background = getGraphic(kHeaderBackgroundGraphic);
    if (background != nullptr) background->drawPlain(*context, bounds, 1.0f);
    AM_Colour* fill = enabled ? nullptr : getColour(kHeaderBackgroundDisabled);
    if (fill == nullptr) fill = getColour(kHeaderBackground);
    if (fill != nullptr) {
        context->setPaintColour(fill);
        context->fillRect(&bounds);
    }
    AM_Colour* textColour = enabled ? nullptr : getColour(kHeaderTextDisabled);
    if (textColour == nullptr) textColour = getColour(kHeaderText);
    if (textColour != nullptr)
        context->setPaintColour(textColour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    AM_Rect rect = titleRect();
    // The font and size must already be set on the context, because the shortening measures with
    // them.
    const std::string& shown =
        truncationMode == 1 ? elision.fit(*context, title, rect.width, kHeaderWidthShare) : title;
    // Copied before the vertical offset is applied, so that shifted text is cut at the bar instead
    // of moving the clip with it.
    const AM_Rect clip = rect;
    rect.y += fontVOffset;
    context->pushClip();
    context->intersectClipRect(&clip);
    if (!shown.empty()) context->drawText(shown.c_str(), &rect, fontAlignment, fontVAlignment == 1);
    context->popClip();
    // Drawn after the clip is restored, because the triangle lies outside the title's rectangle.
    if (trianglePosition != kTriangleNone) {
        const float x = trianglePosition == kTriangleLeft ? bounds.x : bounds.x + bounds.width - barHeight;
        const AM_Rect square{x, bounds.y, barHeight, barHeight};
        if (AM_Graphic* triangle = getGraphic(folded ? kHeaderTriangleDeflated : kHeaderTriangleEnflated))
            triangle->drawPlain(*context, square, 1.0f);
    }
    if (AM_Colour* line = getColour(kHeaderLine)) {
        context->setPaintColour(line);
        // With a bar of 16 the line starts 13 below the top and is 1 high.
        const AM_Rect rule{bounds.x, bounds.y + barHeight - kHeaderLineInset, bounds.width, 1};
        context->fillRect(&rule);
    }
}

// The records point straight at the members, so a write through them changes the header without
// passing a setter. The list needs room for these three and the resize records that follow.
int32_t AM_View_Header::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::integer,
               "text truncation",
               AM_View_OptionLists::texts("input truncation"),
               &truncationMode,
               0,
               1,
               0,
               1,
               0};
    list[1] = {PropertyType::integer,
               "render style",
               AM_View_OptionLists::texts("render style"),
               &renderStyle,
               0,
               1,
               0,
               1,
               0};
    list[2] = {PropertyType::integer,
               "triangle position",
               AM_View_OptionLists::texts("triangle position"),
               &trianglePosition,
               0,
               2,
               0,
               1,
               0};
    return 3 + getResizeProperties(list + 3);
}

// The base class sees each property first. The alignment names are then used up by readTextLine,
// and what is left is compared with the title's name.
void AM_View_Header::setProperty(const char* name, int32_t id, const char* value) {
    AM_FontControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    if (readTextLine(name, value, "labelTextAlignment", "labelTextVAlignment")) return;
    if (is(name, "labeltext")) setText(value);
}
