/*
 * Stacks child controls in vertical slots and lets them glide there over repeated timer ticks.
 * Messages, mouse input and menu commands mostly just change shared state: the mask of shown
 * layers, the scroll offset, the glide share and the follow mode. layout() then turns that state
 * into positions, decides which children are visible, measures the content and limits the offset.
 * Scrolling and centring therefore work with the positions and content height the last pass left
 * behind. Layers are bits in a 32-bit mask, so every index has to be checked before it becomes a
 * bit.
 */
#include "AM_View/rack/AM_View_Rack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_LayerEditMenu.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// The order has to match the Colour enum, because draw() fetches each colour by its enum value.
const AM_Name32 kRackColourNames[] = {"Background", "Border", "ScrollBorder", "ScrollBar"};
const AM_Name32 kRackGraphicNames[] = {"RackBackground"};

// Children stand this far from the left edge while no scroll strip is needed.
constexpr float kFitInset = 6;
// Within this distance of its slot a child moves the whole way at once.
constexpr float kGlideDistance = 10;
constexpr float kWheelStep = 30;

// The index must be 0 to 31, since a shift by 32 or more is undefined. The unsigned 1 lets layer
// 31 use the top bit, 0x80000000.
uint32_t layerBit(int32_t layer) {
    return 1u << static_cast<uint32_t>(layer);
}

using Kind = AM_ControlMenuEntry::Kind;

void addRackCheckable(AM_ControlMenu& menu, const char* title, int32_t command, bool checked) {
    menu.push_back(
        {Kind::Item, title, command, kMenuItemCheckable | (checked ? kMenuItemChecked : 0u), nullptr});
}

} // namespace

AM_View_Rack::AM_View_Rack(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setNumberedName("Rack");
    setup({.numColours = 4,
           .colourNames = kRackColourNames,
           .numGraphics = 1,
           .graphicNames = kRackGraphicNames,
           .timerEnabled = true});
    setContainer(true);
    setWheelEnabled(true);
    // All 32 names are filled in before any layer is counted, so findLayer() can match a layer
    // that has not been added yet, and index 0 reads "RackUnit 1".
    for (int32_t i = 0; i < kMaxLayers; ++i)
        AM_STD::sprintf(layerNames[i], "RackUnit %d", i + 1);
}

AM_ViewControl* AM_View_Rack::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Rack(host, *bounds);
}

// ---- Layers

bool AM_View_Rack::acceptsLayer(int32_t layer) const {
    if (layer >= 0 && layer < kMaxLayers) return true;
    AM_STD::debugPrintf("%s: layer %d refused, a rack has layers 0 to %d", getName(), layer, kMaxLayers - 1);
    return false;
}

void AM_View_Rack::selectLayer(int32_t layer) {
    if (!acceptsLayer(layer)) return;
    // Stored before the message goes out, so a control that asks for the current layer while
    // handling it gets the new one. The index may lie beyond the counted layers, as long as it is
    // below 32.
    currentLayer = layer;
    sendMessage(kGuiControlBit, kMessageLayerChanged, layer, nullptr);
    redraw();
}

const char* AM_View_Rack::getLayerName(int32_t layer) const {
    return layer >= 0 && layer < kMaxLayers ? layerNames[layer] : nullptr;
}

void AM_View_Rack::addLayer() {
    if (!acceptsLayer(layerCount)) return;
    // The old count is the new layer's index: the first call makes layer 0 current and leaves a
    // count of 1.
    currentLayer = layerCount++;
}

// Searches all 32 names, counted or not. When two layers share a name, the lower index wins.
int32_t AM_View_Rack::findLayer(const char* name) const {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < kMaxLayers; ++i)
        if (std::strcmp(layerNames[i], name) == 0) return i;
    return -1;
}

void AM_View_Rack::showLayer(const char* name, int32_t how) {
    // Raises the share of the way covered per pass to three quarters, so the stack reacts quickly;
    // layout() drops it to 0.35 once a pass moves nothing.
    glide = kGlideShown;
    const int32_t layer = findLayer(name);
    if (layer < 0) return;
    if (how == kModuleOff || how == kModuleOn) {
        // Only the mask changes here. The next layout() pass hides or places the layer's children
        // and closes or opens the gap.
        visibleLayers = how == kModuleOn ? visibleLayers | layerBit(layer) : visibleLayers & ~layerBit(layer);
        redraw();
        return;
    }
    if (how != kModuleSelected) return;
    // The pair of messages goes out only when the selection changes: first the old name with 0,
    // then the new one with 1. Selecting the same module again skips them but still reaches
    // followLayer() below, which brings it back into view if it was scrolled away.
    if (selectedLayerName != layerNames[layer]) {
        // The names travel as copies: a control that hears them may select another module meanwhile.
        std::string old = selectedLayerName;
        if (!old.empty()) sendMessage(kGuiControlBit, kMessageShowModule, 0, old.data());
        selectedLayerName = layerNames[layer];
        std::string now = selectedLayerName;
        sendMessage(kGuiControlBit, kMessageShowModule, 1, now.data());
    }
    followLayer(layerNames[layer]);
}

// ---- Stacking

void AM_View_Rack::timer() {
    if (isVisible(false)) layout();
}

// The horizontal offset is made up in one step; only the vertical one glides. With a glide of
// 0.75, a child 100 pixels away moves 75, then 18 (18.75 cut), then the last 7 at once. Cutting to
// whole pixels cannot stall it: beyond 10 pixels even the 0.35 share gives at least 3.
bool AM_View_Rack::moveTowardsSlot(AM_ViewControl* child, float slotTop, float inset) {
    const AM_Rect& b = getBounds();
    const AM_Rect& c = child->getBounds();
    const float dx = b.x + inset - c.x;
    float dy = slotTop - c.y;
    // Far from its slot a child covers the glide's share of the way, in whole pixels; near it, the rest at
    // once (also a fraction of a pixel, which whole steps would never cover).
    if (dy > kGlideDistance || dy < -kGlideDistance) dy = std::trunc(dy * glide);
    if (dx == 0 && dy == 0) return false;
    child->moveBy(dx, dy, false, false);
    return true;
}

void AM_View_Rack::showWhereInside(AM_ViewControl* child) {
    const AM_Rect& b = getBounds();
    const AM_Rect& c = child->getBounds();
    // Tests where the child stands now, not its slot, so a gliding child appears as it enters the
    // rack. The comparisons are strict: a child that merely touches the top or bottom edge from
    // outside counts as outside.
    const bool inside = c.y < b.y + b.height && c.y + c.height > b.y;
    if (inside != child->isVisible(false)) child->setVisible(inside, kAllLayers, false);
}

// Slots are summed from the children's heights, not from their current positions, so every child
// aims at its final place while others are still gliding. With the rack at y 20 and an offset of
// -30, the first slot is at -10; if that child is 50 high, the next is at 40.
void AM_View_Rack::layout() {
    const AM_Rect& b = getBounds();
    const float inset = fits ? kFitInset : 0;
    const float top = b.y + scrollOffset;
    float position = top;
    bool moved = false;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl()) {
        if ((child->getLayerMask() & visibleLayers) == 0) {
            if (child->isVisible(false)) child->setVisible(false, kAllLayers, false);
            continue;
        }
        // The call stands left of the ||, so it runs for every shown child; the other way round,
        // the first move would stop the rest from moving in this pass.
        moved = moveTowardsSlot(child, position, inset) || moved;
        showWhereInside(child);
        position += child->getBounds().height;
    }
    if (!moved) glide = kGlideSettled;
    // Measured from the scrolled top, so the offset cancels out. The clamp that follows needs this
    // new height, and an offset it corrects takes effect in the next pass.
    contentHeight = position - top;
    clampScrollOffset();
    const bool nowFits = b.height >= contentHeight;
    if (nowFits != fits) fitsChanged(nowFits);
}

// The pass that finds the change has already stacked with the old inset; the next one reads the
// new value of fits.
void AM_View_Rack::fitsChanged(bool nowFits) {
    fits = nowFits;
    redraw();
    // The inset makes room for the scroll strip, or gives it back.
    if (AM_ViewControl* first = getFirstChildControl())
        first->moveBy(fits ? kFitInset : -kFitInset, 0, true, false);
}

// Keeps the offset between height minus content height and 0: a rack 300 high with 500 of content
// allows -200 to 0. When the content fits, the lower limit is positive and the outer min forces
// the offset to 0.
void AM_View_Rack::clampScrollOffset() {
    const float lowest = getBounds().height - contentHeight;
    scrollOffset = std::min(0.0f, std::max(scrollOffset, lowest));
}

// ---- Following the selected module

void AM_View_Rack::followLayer(const char* name) {
    const int32_t layer = findLayer(name);
    if (layer < 0 || followMode == kFollowNone) return;
    // Gathered first: the move to the front reorders the chain being walked.
    std::vector<AM_ViewControl*> members;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        if ((child->getLayerMask() & layerBit(layer)) != 0) members.push_back(child);
    if (followMode == kFollowAutoScroll) {
        for (AM_ViewControl* child : members)
            centre(child);
        return;
    }
    // The members become the first in the stack, so the top of the content is where they will be
    // found.
    scrollOffset = 0;
    // From the last, so that the layer's children keep their order at the top.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        (*it)->moveToFront();
    redraw();
}

void AM_View_Rack::centre(AM_ViewControl* child) {
    const AM_Rect& b = getBounds();
    const AM_Rect& c = child->getBounds();
    const bool wholly = c.y >= b.y && c.y + c.height <= b.y + b.height;
    if (wholly || !canScroll()) return;
    // Shifts the offset by the distance from the child's present place to the middle. In a rack at
    // y 0 and 300 high, a child at 400 with height 100 gives 100 - 400 = -300, which puts it at
    // 100. Near either end of the content the clamp stops it short of the middle. The child itself
    // moves in later layout() passes.
    scrollOffset += (b.height - c.height) / 2 + (b.y - c.y);
    clampScrollOffset();
    redraw();
}

// ---- The control base

void AM_View_Rack::addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) {
    if (child == nullptr) return;
    if (layerMask == kAllLayers) {
        // A child without a layer of its own opens one; past the last there is none to give it.
        const int32_t before = layerCount;
        addLayer();
        // An unchanged count means addLayer() refused. The mask then stays kAllLayers, so the
        // child belongs to every layer and is stacked while any layer is shown.
        if (layerCount > before) layerMask = layerBit(currentLayer);
    }
    AM_ViewControl::addChildControl(child, layerMask, offsetToParent);
    // A child that cannot be placed now is hidden; a later layout() shows it once the rack is
    // visible, its layer is shown and it lies inside the rack.
    if (isVisible(false) && (layerMask & visibleLayers) != 0)
        layout();
    else
        child->setVisible(false, kAllLayers, false);
}

void AM_View_Rack::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    // The given mask decides whether the rack itself is addressed, while its children follow the
    // rack's own set of shown layers. Siblings receive the mask as given.
    if ((layerMask & getLayerMask()) != 0) {
        setOwnVisible(on);
        showChildrenOnLayers(on, visibleLayers);
    }
    if (withSiblings) setNextSiblingsVisible(on, layerMask);
    redraw();
}

void AM_View_Rack::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    const auto* text = static_cast<const char*>(data);
    switch (message) {
    case kMessageModulatorLight:
        if (text != nullptr) showLayer(text, argument);
        break;
    case kMessageEmbedToLayer:
        embed(sender, static_cast<uint32_t>(argument));
        break;
    case kMessageTextInputClosed:
        redraw();
        break;
    case kMessageViewInitialised:
        if (hideOnInit) AM_ViewControl::setVisible(false, kAllLayers, false);
        break;
    case kMessageShowModule:
        // The argument test drops the message with 0 that showLayer() sends for the module losing
        // the selection.
        if (text != nullptr && argument >= 1) followLayer(text);
        break;
    case kMessageRackLayer:
        takeMember(sender, text);
        break;
    default:
        break;
    }
    // The base gets every message as well, including those handled above.
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_View_Rack::takeMember(AM_Object* sender, const char* layerName) {
    auto* member = dynamic_cast<AM_ViewControl*>(sender);
    const int32_t layer = findLayer(layerName);
    // Replaces the whole mask, so the member leaves any other layer it was on. A null name needs
    // no check of its own, because findLayer() answers -1 for it.
    if (member != nullptr && layer >= 0) member->setLayerMask(layerBit(layer));
}

void AM_View_Rack::embed(AM_Object* sender, uint32_t mask) {
    auto* control = dynamic_cast<AM_ViewControl*>(sender);
    if (control == nullptr) return;
    AM_STD::debugPrintf("AM_Message_PaneEmbedToLayerReply from %s", control->getName());
    if ((getEditFlags() & kEditSecondary) != 0) return;
    // Neither the rack nor a control holding it can move in: the tree would become a cycle.
    for (const AM_ViewControl* up = this; up != nullptr; up = up->getParentControl())
        if (up == control) return;
    const float leftBefore = control->getBounds().x;
    // Redrawn while the control still sits in its old parent, then detached before the rack takes
    // it in. A mask of kAllLayers would make addChildControl() open a new layer for it.
    control->redraw();
    control->detach();
    addChildControl(control, mask, false);
    AM_STD::debugPrintf("AM_Message_PaneEmbedToLayerReply %s - %f %f", control->getName(),
                        static_cast<double>(leftBefore), static_cast<double>(control->getBounds().x));
}

void AM_View_Rack::embedSelection() {
    AM_ViewControlHost* host = getControlHost();
    // Collected before the first embed, because embedding detaches controls and the walk should
    // not depend on what that does to the selection.
    std::vector<AM_ViewControl*> selected;
    for (AM_ViewControl* c = host != nullptr ? host->getSelectionRoot() : nullptr; c != nullptr;
         c = c->getNextSelected())
        selected.push_back(c);
    // Each selected control answers as its own sender, as a pane's reply to the embed request does.
    for (AM_ViewControl* control : selected)
        receiveMessage(control, kMessageEmbedToLayer, static_cast<int32_t>(layerBit(currentLayer)), nullptr);
}

// ---- Mouse and wheel

bool AM_View_Rack::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        openPopup(point);
        return false;
    }
    lastPoint = point;
    const AM_Rect& b = getBounds();
    // With a right edge at 210, a press at x 198 or beyond falls in the strip. The press point is
    // already stored, as mouseDrag() measures from it.
    if (b.x + b.width - point.x > kScrollStripWidth || !canScroll()) return false;
    glide = 1;
    return true;
}

void AM_View_Rack::mouseDrag(int32_t, float, float, AM_Point point) {
    const float height = getBounds().height;
    if (height <= 0) return;
    // Pointer movement is scaled up by content over height so that the thumb keeps pace with the
    // pointer. With 900 of content in a height of 300, dragging down 10 changes the offset by -30,
    // and draw() moves the thumb by a third of that, 10 again.
    scrollOffset = std::trunc(scrollOffset - (point.y - lastPoint.y) * contentHeight / height);
    clampScrollOffset();
    redraw();
    // Set on each drag step, since a pass that moves nothing puts the glide back to 0.35. At 1 the
    // children follow the scroll without lagging.
    glide = 1;
    lastPoint = point;
}

void AM_View_Rack::mouseWheel(int32_t, float delta) {
    if (!canScroll()) return;
    // A positive delta raises the offset towards 0, the top of the content.
    scrollOffset += delta * kWheelStep;
    clampScrollOffset();
    redraw();
    glide = 1;
}

// ---- Drawing

void AM_View_Rack::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* fill = getColour(kBackground)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    const float strip = b.x + b.width - kScrollStripWidth;
    const struct {
        Colour colour;
        AM_Rect frame;
    } frames[] = {{kBorder, {b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1}},
                  {kScrollBorder, {strip + 0.5f, b.y + 0.5f, kScrollStripWidth, b.height - 1}}};
    for (const auto& f : frames)
        if (AM_Colour* colour = getColour(f.colour)) {
            context->setPaintColour(colour);
            context->frameRect(&f.frame, 0.8f);
        }
    AM_Colour* bar = getColour(kScrollBar);
    if (bar == nullptr || !canScroll()) return;
    // The content is taller than the rack here, so the ratio is below 1. With height 300, content
    // 600 and offset -150, the thumb starts 76.5 below the rack's top and is 148.5 high.
    const float ratio = b.height / contentHeight;
    const AM_Rect thumb{strip + 1.5f, b.y + 1.5f - scrollOffset * ratio, 10, (b.height - 3) * ratio};
    context->setPaintColour(bar);
    context->fillRect(&thumb);
}

void AM_View_Rack::drawEditFrame(AM_Context* context) {
    AM_ViewControl::drawEditFrame(context);
    if (!isEditMode()) return;
    char title[96];
    // Counted from 1, in step with the default names "RackUnit 1" and up.
    AM_STD::sprintf(title, "%s - Layer %d", getName(), currentLayer + 1);
    const AM_Rect& b = getBounds();
    const AM_Rect line{b.x, b.y, b.width, 14};
    const float previousSize = context->getFontSize();
    context->setFontSize(12);
    context->setPaintColour(0, 0, 0.4f, 0.2f);
    context->drawText(title, &line, static_cast<int32_t>(TextAlignment::centre), false);
    context->setFontSize(previousSize);
}

// ---- Menus

void AM_View_Rack::openPopup(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    AM_ControlMenu menu;
    addRackCheckable(menu, "auto scroll", command(kPopupAutoScroll), followMode == kFollowAutoScroll);
    addRackCheckable(menu, "selected on top", command(kPopupSelectedOnTop),
                     followMode == kFollowSelectedOnTop);
    services->showControlMenu(this, point, menu);
}

void AM_View_Rack::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    AM_ControlMenu menu;
    AM_View_LayerEditMenu::append(menu, layerEditTarget(), AM_View_LayerEditMenu::Groups::separated);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host))
        services->addControlMenu(0, this, menu);
}

// Built anew for each use, so it refers to the layer that is current at that moment. The index is
// in range even with no layer counted, because currentLayer starts at 0 and changes only to
// accepted values.
AM_View_LayerEditMenu::Target AM_View_Rack::layerEditTarget() {
    return {
        *this, movable, hideOnInit, layerNames[currentLayer], kLayerNameBytes, [this] { embedSelection(); }};
}

bool AM_View_Rack::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    const int32_t value = entry->value;
    if ((value & 0xFFFF) == kCommandClass) {
        const int32_t item = (value >> 16) & 0xFFFF;
        // Item numbers overlap between the two menus, so the tag has to choose the handler. An
        // item the handler does not take goes on to the base.
        if (tag == kEditMenuTag ? AM_View_LayerEditMenu::perform(layerEditTarget(), item)
                                : performPopupCommand(item))
            return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

bool AM_View_Rack::performPopupCommand(int32_t item) {
    // kFollowNone doubles as the mark for an unknown item. Choosing the mode already in force
    // switches following off; choosing the other replaces it, so the two are never both checked.
    const int32_t mode = item == kPopupAutoScroll      ? kFollowAutoScroll
                         : item == kPopupSelectedOnTop ? kFollowSelectedOnTop
                                                       : kFollowNone;
    if (mode == kFollowNone) return false;
    followMode = followMode == mode ? kFollowNone : mode;
    return true;
}

// ---- Setup lines

void AM_View_Rack::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    // Only counted layers are written; a renamed layer beyond the count is not saved.
    for (int32_t i = 0; i < layerCount; ++i)
        std::fprintf(file, "\nPROPERTY control='%s' name='layer' id='%d' value='%s'", getName(), i,
                     layerNames[i]);
    if (movable) std::fprintf(file, "\nPROPERTY control='%s' name='movable' id='0' value='YES'", getName());
    if (hideOnInit)
        std::fprintf(file, "\nPROPERTY control='%s' name='hideOnInit' id='0' value='YES'", getName());
    if (!allowSwapping)
        std::fprintf(file, "\nPROPERTY control='%s' name='allowSwapping' id='0' value='NO'", getName());
}

void AM_View_Rack::setProperty(const char* name, int32_t id, const char* value) {
    AM_ViewControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    using AM_ViewSetupWords::is;
    if (is(name, "layer")) {
        if (!acceptsLayer(id)) return;
        if (AM_View_Text::copy(layerNames[id], kLayerNameBytes, value))
            AM_STD::debugPrintf("%s: the name of layer %d was cut to %s", getName(), id, layerNames[id]);
        // Lines may come in any order, and the count only grows. With one layer counted, a line
        // with id 4 makes it 5, and layers 1 to 3 keep the names they had.
        layerCount = std::max(layerCount, id + 1);
        return;
    }
    // Each switch can only be moved away from its default here, matching what outputProperties()
    // writes; "NO" for movable, for example, leaves it as it is.
    const bool yes = std::strcmp(value, "YES") == 0;
    if (is(name, "movable") && yes) movable = true;
    if (is(name, "hideOnInit") && yes) hideOnInit = true;
    if (is(name, "allowSwapping") && std::strcmp(value, "NO") == 0) allowSwapping = false;
}
