// The pane's mouse handling, its context menu (skins, GUI scales, text antialiasing, gamma) and its edit
// menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_DisplayMenu.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/panes/AM_View_PaneServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

using AM_ViewInput::kSecondary;

namespace {

// A rack member clicked this close to its top or bottom edge moves up or down among its siblings.
constexpr float kRackGrip = 7;

using Kind = AM_ControlMenuEntry::Kind;

// An unchecked item gets no checkable flag here, so use this for commands and for one-of-many
// choices. A toggle that must look checkable in both states goes through addCheckable().
void addItem(AM_ControlMenu& menu, const char* title, int32_t command, bool checked = false,
             bool enabled = true) {
    uint32_t flags = checked ? kMenuItemCheckable | kMenuItemChecked : 0;
    if (!enabled) flags |= kMenuDisabled;
    menu.push_back({Kind::Item, title, command, flags, nullptr});
}

// Sets the checkable flag whether or not the item is checked, so a toggle that is off still shows
// as one.
void addCheckable(AM_ControlMenu& menu, const char* title, int32_t command, bool checked) {
    menu.push_back(
        {Kind::Item, title, command, kMenuItemCheckable | (checked ? kMenuItemChecked : 0u), nullptr});
}

// The scan succeeds only if a number follows the prefix: "#page3" and "#page3x" both count,
// "#page" alone does not. The number itself is not used, as the host is given the whole name.
bool isPageName(const char* name) {
    int32_t page = 0;
    return std::sscanf(name, "#page%d", &page) == 1;
}

} // namespace

// ---- Mouse

bool AM_View_Pane::mouseDown(AM_Point point, uint32_t modifiers) {
    // Both flags start clear on each press, because mouseDrag() and mouseUp() decide by them who
    // owns the gesture. A return of true means that this pane drags or that the parent took the
    // press.
    parentHasMouse = false;
    dragging = false;
    if ((modifiers & kSecondary) != 0) {
        if (disableStandardMenu) return false;
        AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
        if (services == nullptr) return false;
        AM_ControlMenu menu;
        buildContextMenu(menu, modifiers);
        services->showControlMenu(this, point, menu);
        return false;
    }
    // A pane whose current layer is named like a page acts as a page button. This test comes
    // before the one for movable, so such a pane cannot be dragged while that layer is current.
    if (isPageName(layerNames[currentLayer])) {
        if (getControlHost() != nullptr) getControlHost()->selectPage(layerNames[currentLayer]);
        return false;
    }
    if (movable) {
        dragStartPoint = point;
        dragStartBounds = getBounds();
        // Only a pane with a control after it is taken out of the tree and added again. The parent
        // is fetched before detach() so that the pane can be given back to it.
        if (getNextSiblingControl() != nullptr) {
            AM_Tree* parent = getParent();
            detach();
            if (parent != nullptr) parent->add(this);
        }
        redraw();
        dragging = true;
        return true;
    }
    if (rackMember) {
        moveInRack(point);
        return false;
    }
    AM_ViewControl* parent = getParentControl();
    // A press the pane has no use for is offered to the parent. The answer is kept so that the
    // drags and the release that follow go to the same control.
    parentHasMouse = parent != nullptr && parent->mouseDown(point, modifiers);
    return parentHasMouse;
}

// The position is worked out from where the drag began, not by adding up dx and dy, so rounding
// errors do not build up. With a start at x 10 and the press at 100, a pointer at 103.7 gives
// floor(3.7) = 3 and a new x of 13. The pane therefore moves in whole steps.
void AM_View_Pane::mouseDrag(int32_t kind, float dx, float dy, AM_Point point) {
    if (parentHasMouse) {
        if (AM_ViewControl* parent = getParentControl()) parent->mouseDrag(kind, dx, dy, point);
        return;
    }
    if (!dragging) return;
    float x = dragStartBounds.x + std::floor(point.x - dragStartPoint.x);
    float y = dragStartBounds.y + std::floor(point.y - dragStartPoint.y);
    if (AM_ViewControl* parent = getParentControl()) {
        const AM_Rect& p = parent->getBounds();
        // Keeps the pane inside its parent: with a parent from 0 to 200 and a pane 50 wide, x
        // stays between 0 and 150. The max is applied last, so a pane wider than its parent
        // settles on the parent's left edge instead of a negative offset. The next line does the
        // same for y.
        x = std::max(p.x, std::min(x, p.x + p.width - dragStartBounds.width));
        y = std::max(p.y, std::min(y, p.y + p.height - dragStartBounds.height));
    }
    const AM_Rect& now = getBounds();
    if (x == now.x && y == now.y) return;
    // The redraw before the move covers the area being left, and the one after it covers the new
    // place. Dropping either would leave stale pixels on the screen.
    redraw();
    moveBy(x - now.x, y - now.y, false, false);
    cacheValid = false;
    redraw();
}

// Passes the release on only if the parent took the press, then ends either kind of gesture. A
// later drag without a new press does nothing.
void AM_View_Pane::mouseUp(AM_Point point) {
    if (parentHasMouse)
        if (AM_ViewControl* parent = getParentControl()) parent->mouseUp(point);
    parentHasMouse = false;
    dragging = false;
}

// Swaps the pane with its nearest visible sibling, depending on which edge was clicked. For a pane
// at y 100 with height 40, a click at 103 moves it up, one at 136 moves it down and one at 120
// does nothing. In a pane less than 14 high the two grips overlap, and the top one wins.
void AM_View_Pane::moveInRack(AM_Point point) {
    const AM_Rect& b = getBounds();
    // Starts at the given node and walks one way, passing over nodes that are not controls and
    // controls that are hidden. Without this a click could swap the pane with something unseen and
    // appear to do nothing.
    const auto visibleSibling = [](AM_Tree* node, bool forward) -> AM_ViewControl* {
        for (; node != nullptr; node = forward ? node->getNextSibling() : node->getPrevSibling())
            if (auto* control = dynamic_cast<AM_ViewControl*>(node);
                control != nullptr && control->isVisible(true))
                return control;
        return nullptr;
    };
    if (point.y - b.y < kRackGrip) {
        if (AM_ViewControl* previous = visibleSibling(getPrevSibling(), false)) moveBefore(previous);
    } else if (b.y + b.height - point.y < kRackGrip) {
        // Moving down is done by placing the next visible sibling before this pane, so
        // moveBefore() serves both directions.
        if (AM_ViewControl* next = visibleSibling(getNextSibling(), true)) next->moveBefore(this);
    } else {
        return;
    }
    if (AM_ViewControl* parent = getParentControl()) parent->redraw();
}

// In edit mode a double click starts a text input that begins with the pane's current name.
// Outside edit mode it does nothing.
void AM_View_Pane::doubleClick(AM_Point, uint32_t) {
    if (!isEditMode()) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginTextInput(this, kLayerNameBytes, nameEdit, getName(), false);
}

// ---- The context menu

bool AM_View_Pane::skinHasMidiLearnPane() const {
    // Searches the whole control tree from the host's root, not only this pane's children. Without
    // a host or a root the answer is false, and the menu is built as for a skin without that pane.
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    return root != nullptr && AM_GuiObject::findByName(root, "MidiLearnPane") != nullptr;
}

void AM_View_Pane::buildContextMenu(AM_ControlMenu& menu, uint32_t modifiers) {
    // Records which menu was built last. performMenuCommand() reads it to choose the handler, so
    // each menu builder must set it.
    menuShown = MenuShown::context;
    const bool plain = !skinHasMidiLearnPane();
    AM_View_DisplayMenu::appendSkinItems(getControlHost(), menu, plain);
    AM_View_DisplayMenu::appendScaleItems(getControlHost(), menu, modifiers);
    if (plain) AM_View_DisplayMenu::appendViewItems(getControlHost(), menu);
}

// Tries the handler of the menu last built, and hands whatever it does not claim to the base
// class. A null entry is refused, since the command is read from it.
bool AM_View_Pane::performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    const MenuShown shown = menuShown;
    if (shown == MenuShown::context && performContextCommand(entry->value)) return true;
    if (shown == MenuShown::edit && performEditCommand(entry->value)) return true;
    // A rack member takes the module's name as well as having its children reassigned (the base's part).
    if (b == kEditMenuTag && rackMember && (entry->value & 0xFFFF) == AM_ViewControl::kEditReassignChildren)
        renameForRack((entry->value >> 16) & 0xFFFF);
    return AM_ViewControl::performMenuCommand(a, b, c, entry);
}

// Takes the module's long name for layer 0 and then sends that name to the parent, with this pane
// as the sender. The name must be set first, because the message carries layerNames[0]. An unknown
// module, or no view interface, leaves everything as it was.
void AM_View_Pane::renameForRack(int32_t module) {
    AM_STD::debugPrint("reassigning Rackmember!");
    AM_View_Interface* link = bridge();
    const ModuleInfo* info = link != nullptr ? link->getModuleInfo(module) : nullptr;
    if (info == nullptr) return;
    AM_STD::debugPrintf("setting first layer name to %s", info->longName);
    setLayerName(0, info->longName);
    AM_ViewControl* parent = getParentControl();
    if (parent == nullptr) return;
    AM_STD::debugPrintf("asking parent to set us straight from %X", getLayerMask());
    parent->receiveMessage(this, kMessageRackLayer, 0, layerNames[0]);
    AM_STD::debugPrintf("to %X", getLayerMask());
}

bool AM_View_Pane::performContextCommand(int32_t value) {
    return AM_View_DisplayMenu::perform(getControlHost(), value);
}

// ---- The edit menu

void AM_View_Pane::buildEditMenu(AM_Point point, bool open) {
    // The scope object must live until the end of the function, so it is a named local and is
    // built before the early return. Its destructor then runs on every path out.
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_View_ControlServices* services = AM_View_ControlServices::of(scope.host());
    if (!isEditMode() || services == nullptr) return;
    // The scope is told to add no separator, so the pane's own items begin with one here.
    AM_ControlMenu menu{{Kind::Separator, "", 0, 0, nullptr}};
    buildEditMenu(menu);
    services->addControlMenu(0, this, menu);
}

// Built afresh for each use, so the menu and the command handler work from the same description of
// the pane. The callback captures this, so a target must not be kept longer than the pane lives.
AM_View_LayerEditMenu::Target AM_View_Pane::layerEditTarget() {
    return {
        *this, movable, hideOnInit, layerNames[currentLayer], kLayerNameBytes, [this] { embedSelection(); }};
}

// Each item added here needs a matching case in performEditCommand(), or its command falls through
// to the base class.
void AM_View_Pane::buildEditMenu(AM_ControlMenu& menu) {
    menuShown = MenuShown::edit;
    AM_View_LayerEditMenu::append(menu, layerEditTarget(), AM_View_LayerEditMenu::Groups::joined);
    addCheckable(menu, "RackMember", editCommand(kEditRackMember), rackMember);
    addCheckable(menu, "collapsible", editCommand(kEditCollapsible), collapsible);
    addCheckable(menu, "keepOffscreenCached", editCommand(kEditKeepOffscreenCached), keepOffscreenCached);
    addCheckable(menu, "filtersOnBackground", editCommand(kEditFiltersOnBackground), filtersOnBackground);
    menu.push_back({Kind::BeginSubMenu, "Blendmode", 0, 0, nullptr});
    // The modes take consecutive command numbers from kEditBlendMode upwards, so no other edit
    // command may lie within that range of kBlendModeCount numbers.
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode)
        addItem(menu, kBlendModeNames[mode].text, editCommand(kEditBlendMode + mode), mode == blendMode);
    menu.push_back({Kind::EndSubMenu, "Blendmode", 0, 0, nullptr});
    addItem(menu, "save to file", editCommand(kEditSaveToFile));
    addItem(menu, "edit script", editCommand(kEditScript));
    addItem(menu, "enumerate children", editCommand(kEditEnumerateChildren));
    addItem(menu, "integerize children", editCommand(kEditIntegerizeChildren));
    addItem(menu, "resize", editCommand(kEditResize));
    addItem(menu, "un-cache", editCommand(kEditUnCache));
    addItem(menu, "inject file", editCommand(kEditInjectFile));
}

// The selected control gets the message, with this pane as sender and the bit of the current layer
// as argument. With nothing selected, nothing is sent.
void AM_View_Pane::embedSelection() {
    AM_STD::debugPrint("wanna send AM_Message_PaneEmbedToLayerReply");
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* selection = host != nullptr ? host->getSelectionRoot() : nullptr;
    if (selection == nullptr) return;
    AM_STD::debugPrint("sending!");
    selection->receiveMessage(this, kMessageEmbedToLayer, static_cast<int32_t>(currentBit()), nullptr);
}

// The low 16 bits of a command hold its group and the high 16 bits hold the item. For 0x00050000 +
// kCommandEdit the item is 5. False means the command was not claimed, so the caller passes it to
// the base class.
bool AM_View_Pane::performEditCommand(int32_t value) {
    if ((value & 0xFFFF) != kCommandEdit) return false;
    const int32_t item = (value >> 16) & 0xFFFF;
    AM_View_PaneServices* services = AM_View_PaneServices::of(getControlHost());
    // The range is tested before the switch because the blend modes have no cases of their own.
    // Item kEditBlendMode + 3 selects mode 3. The cached pixels were made with the old mode, so
    // they are dropped.
    if (item >= kEditBlendMode && item < kEditBlendMode + kBlendModeCount) {
        blendMode = item - kEditBlendMode;
        cacheValid = false;
        redraw();
        return true;
    }
    if (AM_View_LayerEditMenu::perform(layerEditTarget(), item)) return true;
    switch (item) {
    case kEditRackMember:
        rackMember = !rackMember;
        return true;
    case kEditCollapsible:
        collapsible = !collapsible;
        return true;
    case kEditSaveToFile:
        // Without services the command does nothing but still counts as handled, so it does not go
        // on to the base class.
        if (services != nullptr) services->savePaneControls(this);
        return true;
    case kEditScript:
        if (services != nullptr) services->editSkinScript();
        return true;
    case kEditEnumerateChildren:
        enumerateChildren();
        return true;
    case kEditKeepOffscreenCached:
        keepOffscreenCached = !keepOffscreenCached;
        cacheValid = false;
        return true;
    case kEditIntegerizeChildren:
        integerizeChildren();
        return true;
    case kEditFiltersOnBackground:
        filtersOnBackground = !filtersOnBackground;
        cacheValid = false;
        redraw();
        return true;
    case kEditResize:
        // A missing buffer is only logged; boundsChanged() runs either way.
        if (offscreen == nullptr) AM_STD::debugPrint("getOffScreenContext() == NULL");
        boundsChanged();
        return true;
    case kEditUnCache:
        cacheValid = false;
        redraw();
        return true;
    case kEditInjectFile:
        if (services != nullptr) services->injectIntoPane(getName());
        return true;
    default:
        return false;
    }
}

namespace {

// Names the controls depth first from the pane's name, two letters of the type and a running
// number. In a pane called "Main", a first child of type "Surface" becomes "MainSu0". The counter
// is passed by reference through the recursion, so no number is used twice.
void enumerateBelow(AM_ViewControl* node, const char* paneName, int32_t& counter) {
    for (; node != nullptr; node = node->getNextSiblingControl()) {
        const char* type = node->getTypeName();
        // Types with fewer than two letters are filled up with underscores: an empty type gives
        // "__". The second test checks type[0] first so that it does not read past the end of an
        // empty string.
        const char first = type[0] != '\0' ? type[0] : '_';
        const char second = type[0] != '\0' && type[1] != '\0' ? type[1] : '_';
        char name[96];
        std::snprintf(name, sizeof name, "%s%c%c%d", paneName, first, second, counter);
        // From 32 characters on, the letters and the number move to the front. The part that tells
        // the controls apart then stays within the first 32 characters, however long the pane's
        // name is.
        if (std::strlen(name) >= 32)
            std::snprintf(name, sizeof name, "%c%c%d%s", first, second, counter, paneName);
        ++counter;
        node->setName(name);
        enumerateBelow(node->getFirstChildControl(), paneName, counter);
    }
}

// Cuts positions and sizes to whole numbers for the given control, its later siblings and
// everything below them. Truncation goes towards zero, so an x of 7.8 becomes 7 and -0.5 becomes
// 0.
void integerizeBelow(AM_ViewControl* node) {
    for (; node != nullptr; node = node->getNextSiblingControl()) {
        const AM_Rect& b = node->getBounds();
        node->moveBy(std::trunc(b.x) - b.x, std::trunc(b.y) - b.y, false, false);
        const float h = std::trunc(b.height);
        float w = std::trunc(b.width);
        // A control within one unit of square is made exactly square, with the width following the
        // height. For example 20.7 by 19.9 truncates to 20 by 19 and ends as 19 by 19.
        if (std::abs(w - h) <= 1) w = h;
        node->setSize(w, h);
        integerizeBelow(node->getFirstChildControl());
    }
}

} // namespace

// Counting starts at 0 each time, and the pane itself keeps its name.
void AM_View_Pane::enumerateChildren() {
    int32_t counter = 0;
    enumerateBelow(getFirstChildControl(), getName(), counter);
}

void AM_View_Pane::integerizeChildren() {
    integerizeBelow(getFirstChildControl());
    // The helper asks for no redraw of its own, so one for the whole pane follows once everything
    // is in place.
    redraw();
}
