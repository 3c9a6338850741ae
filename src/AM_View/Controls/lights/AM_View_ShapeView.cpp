/*
 * Lets a designer create, pick, size and recolour a vector shape while seeing it at three places
 * of its value range. A menu command or a caller ends in selectShape, which caches the parameter
 * count, tells the colour views and redraws; the listener ports and strip drags then change that
 * same shape. boundsChanged computes the layout that painting and hit testing share, so it has to
 * run before either. draw goes through the private offscreen buffer when that can cover the bounds
 * and otherwise hands the target itself to paintView, so the picture is described in one place.
 */
#include "AM_View/Controls/lights/AM_View_ShapeView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/PixelMap.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AM_View/graphics/AM_Shape.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kAnyTypes[] = {0, 1, 2, 3};
// The first number of each entry is the index that listenerValueChanged switches on, so the two
// must stay in step.
const AM_ViewControl_PortDescription kListeners[] = {
    {0, "Value", 4, kAnyTypes}, {1, "Preview Width", 4, kAnyTypes}, {2, "Preview Height", 4, kAnyTypes}};
// Names the one colour slot and the one graphic slot alike; paintView reads both at index 0.
const AM_Name32 kBackground[] = {AM_Name32("Background")};
constexpr uint32_t kFrameColour = 0xFFFFFF40u;
constexpr uint32_t kTextColour = 0xFFFFFFC0u;
// The frame of the value 0 preview lies this far outside its square on each side: a side of 84 is
// drawn as 85.4.
constexpr float kPreviewGrowth = 0.7f;
// The sized preview shrinks by up to this part of the square on each side.
constexpr float kPreviewShrink = 0.4f;
// A preview size of 0 leaves this part of the square for the shape.
constexpr float kSmallestShape = 0.2f;

// The creation items of the menu, in menu order, with their command groups.
struct ShapeKind {
    const char* label;
    // Travels in the upper 16 bits of the menu command and comes back to makeShape, so each number
    // here needs a case there.
    int32_t group;
};
// The order here sets only the order in the menu; the group numbers are independent of it.
constexpr ShapeKind kShapeKinds[] = {{"Circ Shape", 1},     {"Ticks", 7},        {"Rot Triangle", 2},
                                     {"Star Shape", 6},     {"Rounded Rect", 3}, {"Lolli Rect", 4},
                                     {"Captioned Rect", 5}, {"Hexrect", 8}};

// Returns a new shape that the caller must hand on, or null for a group without a case.
AM_Shape* makeShape(int32_t group, AM_ViewOwner* owner, int32_t skin) {
    switch (group) {
    case 1:
        return new AM_ShapeCirc(owner, skin);
    case 2:
        return new AM_ShapeRotateTri(owner, skin);
    case 3:
        return new AM_RoundRect(owner, skin);
    case 4:
        return new AM_LolliRect(owner, skin);
    case 5:
        return new AM_CaptionRect(owner, skin);
    case 6:
        return new AM_ShapeStar(owner, skin);
    case 7:
        return new AM_ShapeTickRing(owner, skin);
    case 8:
        return new AM_ShapeHexaRect(owner, skin);
    default:
        return nullptr;
    }
}

} // namespace

AM_View_ShapeView::AM_View_ShapeView(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("ShapeView");
    setup({.guiFlags = kGuiShapeViewBit,
           .numListenerPorts = 3,
           .listenerPorts = kListeners,
           .numColours = 1,
           .colourNames = kBackground,
           .numGraphics = 1,
           .graphicNames = kBackground});
    // While the base constructor runs, this class's override cannot be reached, so the first
    // layout, and with it the offscreen buffer, is made here.
    boundsChanged();
}

// Defined here and not in the header because the header only forward-declares AM_AGG_Context, and
// destroying the unique_ptr needs the complete type.
AM_View_ShapeView::~AM_View_ShapeView() = default;

AM_ViewControl* AM_View_ShapeView::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // Without bounds the control becomes 300 by 100, which leaves 84 above the strip: three
    // squares of 84 at x 0, 108 and 216.
    return new AM_View_ShapeView(host, bounds != nullptr ? *bounds : AM_Rect{0, 0, 300, 100});
}

void AM_View_ShapeView::boundsChanged() {
    const AM_Rect& b = getBounds();
    // The squares are as large as the width and the height above the strip allow; a control lower
    // than the strip gets squares of side 0 instead of negative ones.
    const float side = std::max(0.0f, std::min(b.width, b.height - kStripHeight));
    // Flooring keeps the offsets whole and the last square inside the right edge. In a narrow
    // control the step is smaller than a side, so the squares overlap: 100 by 100 gives a side of
    // 84 and a step of 8.
    const float step = std::floor((b.width - side) / 2);
    minimumPreview = {b.x, b.y, side, side};
    sizedPreview = {b.x + step, b.y, side, side};
    maximumPreview = {b.x + 2 * step, b.y, side, side};
    strip = {b.x, b.y + b.height - kStripHeight, b.width, kStripHeight};
    // Starts at one pixel; placeOffscreen then makes it reach the bounds, here at the scale it
    // already has and in draw at the target's scale.
    if (offscreen == nullptr) offscreen = std::make_unique<AM_AGG_Context>(1, 1);
    placeOffscreen(offscreen->getScale());
}

const AM_Context* AM_View_ShapeView::getPreviewBuffer() const {
    return offscreen.get();
}

// False when no buffer can reach the control (or its bounds are not numbers).
bool AM_View_ShapeView::placeOffscreen(float scale) {
    return offscreen->reachTo(getBounds(), scale) != AM_AGG_Context::Reach::Unreachable;
}

AM_Rect AM_View_ShapeView::getSizedPreview() const {
    const float s = previewSide();
    // The inset falls linearly from 0.4 of the side at a preview size of 0 to nothing at 1. With a
    // side of 84, size 0 gives an inset of 34 and a width of 16, and size 1 gives the full 84.
    const float gx = std::round(kPreviewShrink * s - previewWidth * kPreviewShrink * s);
    const float gy = std::round(kPreviewShrink * s - previewHeight * kPreviewShrink * s);
    return {sizedPreview.x + gx, sizedPreview.y + gy, sizedPreview.width - 2 * gx,
            sizedPreview.height - 2 * gy};
}

void AM_View_ShapeView::listenerValueChanged(int32_t index, const float* v) {
    if (v == nullptr) return;
    const float s = previewSide();
    // Maps 0 to 1 onto a fifth of the side up to the whole side, so a side of 84 gives 17 to 84.
    // Indexes 1 and 2 use it; the value port takes the number as it comes.
    const float size = std::round((1 - kSmallestShape) * s * *v + kSmallestShape * s);
    switch (index) {
    case 0:
        value = *v;
        break;
    case 1:
        previewWidth = *v;
        // The size is stored even without a shape, so the preview frame follows it; selectShape
        // does not pass the stored size on to a newly selected shape.
        if (shape != nullptr) shape->setWidth(size);
        break;
    case 2:
        previewHeight = *v;
        if (shape != nullptr) shape->setHeight(size);
        break;
    default:
        return;
    }
    redraw();
}

bool AM_View_ShapeView::mouseDown(AM_Point point, uint32_t) {
    const bool onStrip = point.x >= strip.x && point.x <= strip.x + strip.width && point.y >= strip.y &&
                         point.y <= strip.y + strip.height;
    // Without a shape or parameters the strip has no cells, and a press there falls through to the
    // menu like one anywhere else.
    if (shape != nullptr && onStrip && numParameters > 0) {
        lastPoint = point;
        // Inverts the cell layout of paintView: with 5 parameters on a strip 300 wide, a press 130
        // from the left gives 2.17, cell 2.
        const auto cell =
            static_cast<int32_t>((point.x - strip.x) * static_cast<float>(numParameters) / strip.width);
        // The right edge counts as part of the strip and would give an index one past the last, so
        // it is clamped to the last cell.
        draggedParameter = std::clamp(cell, 0, numParameters - 1);
        shape->nudgeParameter(draggedParameter, 0);
        return true;
    }
    // Ends any earlier drag, so that movements after a menu press do not reach mouseDrag's nudge.
    draggedParameter = -1;
    buildMenu(point);
    return false;
}

void AM_View_ShapeView::mouseDrag(int32_t, float, float, AM_Point point) {
    if (draggedParameter < 0 || shape == nullptr) return;
    // The y axis grows downwards, so the difference is taken from the old position to the new one:
    // moving from 100 to 97 nudges by +3.
    const float delta = lastPoint.y - point.y;
    if (delta != 0) {
        shape->nudgeParameter(draggedParameter, delta);
        redraw();
    }
    // Updated on each move, so that a nudge covers just the distance since the last one and not
    // the whole drag again.
    lastPoint = point;
}

void AM_View_ShapeView::buildMenu(AM_Point point) {
    AM_ViewControlHost& host = *getControlHost();
    AM_View_ControlServices* services = AM_View_ControlServices::of(&host);
    host.beginMenu(0, point, 0);
    const int32_t create = host.addSubMenu(0, "create new", this, false);
    // A command packs its kind into the low 16 bits and its group or slot above them: group 3
    // becomes 0x30005.
    for (const ShapeKind& kind : kShapeKinds)
        host.addMenuItem(create, (kind.group << 16) + kCommandCreate, kind.label, this, 0, nullptr);
    const int32_t select = host.addSubMenu(0, "select shape", this, false);
    // The skin's graphics can include ones that are not shapes; the cast filters them out, and
    // without the services the submenu stays empty.
    for (AM_Tree* node = services != nullptr ? services->getFirstGraphic() : nullptr; node != nullptr;
         node = node->getNextSibling())
        if (auto* graphic = dynamic_cast<AM_Shape*>(node))
            host.addMenuItem(select, kCommandSelectShape, graphic->getName(), this, 0, graphic);
    if (shape != nullptr && shape->getNumColours() > 0) {
        const int32_t slots = host.addSubMenu(0, shape->getName(), this, true);
        for (int32_t s = 0; s < shape->getNumColours(); ++s) {
            char title[24];
            std::snprintf(title, sizeof title, "colour %d", static_cast<int>(s + 1));
            const int32_t slot = host.addSubMenu(slots, title, this, true);
            const int32_t command = (s << 16) + kCommandColour;
            // Carries a null pointer as its colour, which performMenuCommand passes on to clear
            // the slot.
            host.addMenuItem(slot, command, "no colour", this, 0, nullptr);
            for (AM_Tree* node = services != nullptr ? services->getFirstColour() : nullptr; node != nullptr;
                 node = node->getNextSibling())
                if (auto* colour = dynamic_cast<AM_Colour*>(node)) {
                    const uint32_t checked = shape->getColour(s) == colour ? kMenuChecked : 0u;
                    host.addMenuItem(slot, command, colour->getName(), this, kMenuCheckable | checked,
                                     colour);
                }
        }
    }
    host.addMenuItem(0, kCommandNativeDrawing, "prefer native drawing", this,
                     kMenuCheckable | (nativeDrawing ? kMenuChecked : 0u), nullptr);
    host.showPopupMenu(0, 0);
}

bool AM_View_ShapeView::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    // Edit menu entries go straight to the base class, before their values could be mistaken for
    // this view's packed commands.
    if (entry == nullptr || tag == kEditMenuTag) return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    const int32_t command = entry->value;
    // Must come before the switch: the low 16 bits of this command are 5, the same as
    // kCommandCreate, so it would otherwise be taken for creating group 100.
    if (command == kCommandNativeDrawing) {
        nativeDrawing = !nativeDrawing;
        redraw();
        return true;
    }
    switch (command & 0xFFFF) {
    case kCommandCreate:
        createShape(command >> 16);
        return true;
    case kCommandSelectShape:
        // The menu got this pointer as an AM_Shape*, and a void pointer may only be cast back to
        // the type it came from.
        selectShape(static_cast<AM_Shape*>(entry->userData));
        return true;
    case kCommandColour: {
        const int32_t slot = command >> 16;
        // The slot is checked against the shape selected now; a command that no longer fits counts
        // as handled and changes nothing.
        if (shape == nullptr || slot >= shape->getNumColours()) return true;
        shape->setColour(slot, static_cast<AM_Colour*>(entry->userData));
        updateColourViews();
        return true;
    }
    default:
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    }
}

void AM_View_ShapeView::createShape(int32_t group) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Checked before anything is allocated, because the services both supply the skin index and
    // take the new shape in.
    if (services == nullptr) return;
    AM_Shape* made = makeShape(group, getControlHost(), services->getCurrentSkinIndex());
    if (made == nullptr) return;
    made->setPath(1);
    made->setAttributes(true, false, false);
    // The shape joins the skin's graphics before it is selected, since this view keeps a plain
    // pointer and does not delete it.
    services->addGraphic(made);
    selectShape(made);
}

void AM_View_ShapeView::selectShape(AM_Shape* selected) {
    shape = selected;
    // Painting and mouse handling both use this copy, so it must change together with the shape; 0
    // also guards their divisions.
    numParameters = shape != nullptr ? shape->getNumParameters() : 0;
    setLabelText(shape != nullptr ? shape->getName() : "shape lab");
    updateColourViews();
    redraw();
}

// The views are looked up by name on each call, so none has to be registered here; a missing one
// is logged and skipped.
void AM_View_ShapeView::updateColourViews() {
    AM_ViewControl* root = getControlHost()->getRootControl();
    for (int32_t k = 1; k <= kNumColourViews; ++k) {
        char name[AM_Name32::kCapacity];
        std::snprintf(name, sizeof name, "*i*Col_Co%d", static_cast<int>(k));
        auto* view = root != nullptr ? dynamic_cast<AM_ViewControl*>(findByName(root, name)) : nullptr;
        if (view == nullptr) {
            AM_STD::debugPrintf("no colour view %s", name);
            continue;
        }
        // View names count from 1 and colour slots from 0, so "*i*Col_Co1" shows slot 0.
        const int32_t slot = k - 1;
        AM_Colour* colour = nullptr;
        if (shape != nullptr && slot < shape->getNumColours()) {
            AM_STD::debugPrintf("setting colour for shape c #%d", slot);
            colour = shape->getColour(slot);
        }
        // Also sent with a null colour, so that views beyond the shape's slots drop what they
        // showed for the previous shape.
        view->receiveMessage(this, kMessageShowColour, slot, colour);
    }
}

void AM_View_ShapeView::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // The null test matters when nothing is selected: a null sender would otherwise compare equal
    // to the null shape.
    if (message == kMessageGraphicChanged && sender != nullptr && sender == shape) redraw();
    if (message == kMessageSetColourFromEditor && shape != nullptr && argument >= 0 &&
        argument < shape->getNumColours())
        shape->setColour(argument, static_cast<AM_Colour*>(data));
    // The base class sees each message, including those handled above.
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_View_ShapeView::draw(AM_Context* context) {
    if (context == nullptr) {
        AM_STD::debugPrint("Woops, inContext == NULL");
        return;
    }
    // The buffer is fitted again on each paint because the target's scale can differ from the one
    // used in boundsChanged.
    if (nativeDrawing || offscreen == nullptr || !placeOffscreen(context->getScale())) {
        paintView(*context);
        return;
    }
    // The buffer paints with the target's font and text rendering, so that both ways look alike.
    offscreen->clear();
    offscreen->setBlendMode(1);
    offscreen->setFont(context->getFont());
    if (offscreen->getTextAntialiasing() != context->getTextAntialiasing())
        offscreen->setTextAntialiasing(context->getTextAntialiasing());
    const AM_Rect& b = getBounds();
    offscreen->pushClip();
    offscreen->intersectClipRect(&b);
    paintView(*offscreen);
    offscreen->popClip();
    const float s = offscreen->getScale();
    // The buffer's size is in pixels and the rectangle in view units: 600 pixels at scale 2 make
    // 300. It starts at 0, 0 because paintView draws at the control's own coordinates.
    const AM_Rect whole{0, 0, static_cast<float>(offscreen->getWidth()) / s,
                        static_cast<float>(offscreen->getHeight()) / s};
    context->pushClip();
    // The buffer can be larger than the control, so the clip limits the composition to the
    // control's bounds.
    context->intersectClipRect(&b);
    offscreen->drawContext(context, &whole, 0);
    context->popClip();
}

void AM_View_ShapeView::paintView(AM_Context& context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->draw(context, b, 1, 0, 1, nullptr, nullptr);
    if (AM_Colour* fill = getColour(0)) {
        // The fill stays one unit inside, which leaves a rim of the background graphic showing.
        const AM_Rect inner{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
        context.setPaintColour(fill);
        context.fillRect(&inner);
    }
    if (shape == nullptr) {
        context.setFontSize(24);
        context.setPaintColourRGBA(kFrameColour);
        context.drawText("no shape selected", &b, 1, true);
        return;
    }
    context.setFontSize(8);
    const AM_Rect grown{minimumPreview.x - kPreviewGrowth, minimumPreview.y - kPreviewGrowth,
                        minimumPreview.width + 2 * kPreviewGrowth,
                        minimumPreview.height + 2 * kPreviewGrowth};
    const AM_Rect sized = getSizedPreview();
    const struct {
        const AM_Rect& area;
        float at;
    } previews[] = {{grown, 0}, {maximumPreview, 1}, {sized, value}};
    for (const auto& preview : previews) {
        context.setPaintColourRGBA(kFrameColour);
        context.frameRect(&preview.area, 1);
        shape->draw(context, preview.area, preview.at, 0, 1, nullptr, nullptr);
    }
    const float cellWidth = numParameters > 0 ? strip.width / static_cast<float>(numParameters) : 0;
    for (int32_t i = 0; i < numParameters; ++i) {
        const AM_Rect cell{strip.x + cellWidth * static_cast<float>(i), strip.y, cellWidth, strip.height};
        context.setPaintColourRGBA(kFrameColour);
        context.frameRect(&cell, 1);
        context.setPaintColourRGBA(kTextColour);
        context.drawText(shape->getParameterName(i), &cell, 1, true);
    }
}
