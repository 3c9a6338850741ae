// The graphic control's menus and setup lines: the popup that makes and picks stacks and adds layers, the
// edit menu that attaches a node view, and the "blendMode" and "clientNodeView" lines.
#include <cstring>
#include <vector>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/designer/AM_ViewGraphicControl.h"
#include "AM_View/designer/AM_View_NodeView.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AM_View/graphics/AM_View_StackGraphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

// ---- The popup

void AM_ViewGraphicControl::openPopup(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    // Layers need a stack to go into, so without an edited one the popup offers only "New Stack"
    // and the skin's own stacks.
    AM_View_StackGraphic* stack = getEditedStack();
    host->beginMenu(0, point, 0);
    if (stack != nullptr) {
        const int32_t filters = host->addSubMenu(0, "Add New...", this, false);
        // The table ends at the entry with an empty text. An item's text is also its argument:
        // performPopupCommand hands it to addFilter, which compares it with the kinds it knows.
        for (int32_t i = 0; kImageFilterKindNames[i].text[0] != 0; ++i)
            host->addMenuItem(filters, command(kAddFilter), kImageFilterKindNames[i].text, this, 0, nullptr);
        host->addMenuItem(0, command(kNewFolder), "New Folder", this, 0, nullptr);
        const int32_t graphics = host->addSubMenu(0, "Add Graphic", this, false);
        host->addPathMenuItems(graphics, kCommandAddGraphic, this);
    }
    // The value packs class and item: command(500) is 500 * 65536 + 5 = 32768005, which
    // performMenuCommand splits back into 5 and 500.
    host->addMenuItem(0, command(kNewStack), "New Stack", this, 0, nullptr);
    AM_View_ControlServices* services = AM_View_ControlServices::of(host);
    // The cast keeps just the stacks among the graphics. The edited one is checked, and each
    // travels as its item's user data for kPickStack to read.
    for (AM_Tree* node = services != nullptr ? services->getFirstGraphic() : nullptr; node != nullptr;
         node = node->getNextSibling())
        if (auto* other = dynamic_cast<AM_View_StackGraphic*>(node))
            host->addMenuItem(0, command(kPickStack), other->getName(), this,
                              kMenuCheckable | (other == stack ? kMenuChecked : 0u), other);
    host->showPopupMenu(0, 0);
}

bool AM_ViewGraphicControl::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    const int32_t low = entry->value & 0xFFFF;
    const int32_t high = (entry->value >> 16) & 0xFFFF;
    AM_STD::debugPrintf("command %d %d", low, high);
    // The tag tells the edit menu from the popup. In the edit menu, commands of the popup's class
    // are taken without effect and unknown items go to the base class.
    if (tag == kEditMenuTag) {
        if (low == kCommandClass) return true;
        if (low == kEditAttachNodeView) {
            AM_STD::debugPrint("Yay! clientNodeView = (AM_View_NodeView*) inAM_MenuItem->data;");
            attachNodeView(static_cast<AM_View_NodeView*>(entry->userData));
            return true;
        }
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    }
    if (low == kCommandClass && performPopupCommand(high, *entry)) return true;
    if (low == kCommandAddGraphic) {
        auto* graphic = static_cast<AM_Graphic*>(entry->userData);
        if (graphic == nullptr) return true;
        AM_STD::debugPrintf("setting EditGraphic: %s", graphic->getName());
        // The popup lists graphics only while there is a stack, so the first case means the stack
        // has gone since the menu opened: the graphic is then set on the control itself instead of
        // becoming a layer.
        if (getEditedStack() == nullptr)
            setGraphic(graphic, 1);
        else
            addImageLayer(graphic);
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

bool AM_ViewGraphicControl::performPopupCommand(int32_t item, const AM_MenuEntry& entry) {
    AM_ViewControlHost* host = getControlHost();
    AM_View_ControlServices* services = AM_View_ControlServices::of(host);
    switch (item) {
    case kNewStack: {
        AM_STD::debugPrint("creating new StackGraphic");
        if (host == nullptr || services == nullptr) return true;
        // The lookup captures the host pointer and not the control, so it does not depend on this
        // control staying alive; the host must outlive its use.
        auto* stack =
            new AM_View_StackGraphic(host, 0, [host](const char* name) { return host->getGraphic(name); });
        stack->insertElement(new AM_View_StackFolder());
        // Registered first: the control looks its stack up among the skin's graphics.
        services->addGraphic(stack);
        editStack(stack);
        return true;
    }
    case kNewFolder:
        addFolder();
        return true;
    case kPickStack:
        // A null entry, or a graphic that is not a stack, casts to null and leaves the control
        // with no edited stack.
        editStack(dynamic_cast<AM_View_StackGraphic*>(static_cast<AM_Graphic*>(entry.userData)));
        return true;
    case kAddFilter:
        addFilter(entry.text);
        return true;
    default:
        return false;
    }
}

// Takes ownership of the layer: it is deleted when there is no stack and handed to the stack
// otherwise, so callers must not touch the pointer afterwards.
void AM_ViewGraphicControl::placeNewLayer(AM_View_StackElement* layer) {
    AM_View_StackGraphic* stack = getEditedStack();
    if (stack == nullptr) {
        delete layer;
        return;
    }
    stack->insertElement(layer);
    if (clientNodeView != nullptr) clientNodeView->redraw();
    layer->setOwner(this);
    if (AM_View_StackFolder* root = stack->getRoot()) root->changed();
    // Enabled is the selected state of a layer, so dragging over the picture acts on the new layer
    // at once.
    layer->setEnabled(true);
    redraw();
}

void AM_ViewGraphicControl::addFolder() {
    AM_STD::debugPrint("creating new Folder");
    AM_View_StackGraphic* stack = getEditedStack();
    // Checked here as well as in placeNewLayer, because the stack is used again after the layer is
    // placed.
    if (stack == nullptr) return;
    placeNewLayer(new AM_View_StackFolder());
    // The new folder's buffers: the next paint makes them again at its scale.
    stack->setBounds(getBounds());
}

void AM_ViewGraphicControl::addFilter(const char* kind) {
    AM_ViewControlHost* host = getControlHost();
    if (kind == nullptr || host == nullptr) return;
    AM_Graphic* filter = nullptr;
    const char* title = nullptr;
    // The comparison is exact, case included. A kind in the menu's table without a branch here
    // leaves the filter null, and the command does nothing.
    if (std::strcmp(kind, "blur") == 0) {
        filter = new AM_View_StackBlur(host, 0);
        title = "Blur";
    } else if (std::strcmp(kind, "hsv") == 0) {
        filter = new AM_View_StackHSV(host, 0);
        title = "HSV";
    }
    if (filter == nullptr) return;
    char name[32];
    // A blur with instance number 3 becomes "Blur 3". The longest case, "Blur " and an
    // eleven-character number, takes 16 characters and fits the buffer.
    AM_STD::sprintf(name, "%s %d", title, filter->getInstanceNumber());
    filter->setName(name);
    AM_View_ControlServices* services = AM_View_ControlServices::of(host);
    // Both are checked before the filter is registered: a failure found later would leave it among
    // the skin's graphics with no layer showing it.
    if (getEditedStack() == nullptr || services == nullptr) {
        delete filter;
        return;
    }
    services->addGraphic(filter);
    addImageLayer(filter);
}

void AM_ViewGraphicControl::addImageLayer(AM_Graphic* graphic) {
    auto* layer = new AM_View_StackImage();
    const AM_Rect& b = getBounds();
    layer->setGraphic(graphic, &b);
    placeNewLayer(layer);
}

// ---- The edit menu

void AM_ViewGraphicControl::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    const int32_t attach = host->addSubMenu(0, "Attach NodeView", this, false);
    std::vector<AM_ViewControl*> views;
    // The search starts at the root, so node views anywhere in the control tree are offered;
    // without a root the submenu stays empty.
    if (AM_ViewControl* root = host->getRootControl()) root->findControlsOfType("NodeView", views);
    for (AM_ViewControl* view : views)
        host->addMenuItem(attach, kEditAttachNodeView, view->getName(), this,
                          kMenuCheckable | (view == clientNodeView ? kMenuChecked : 0u), view);
}

// ---- Setup lines

void AM_ViewGraphicControl::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr || blendMode == 0) return;
    // The mode is written by name, which setProperty looks up in the same table. An index outside
    // the table is written as "normal".
    std::fprintf(file, "\nPROPERTY control='%s' name='blendMode' id='0' value='%s'", getName(),
                 blendMode > 0 && blendMode < kBlendModeCount ? kBlendModeNames[blendMode].text : "normal");
}

void AM_ViewGraphicControl::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr || clientNodeView == nullptr) return;
    // Only the view's name is stored, so a node view of that name must exist by the time
    // setProperty reads the line.
    std::fprintf(file, "\nPROPERTY control='%s' name='clientNodeView' id='1' value='%s'", getName(),
                 clientNodeView->getName());
}

void AM_ViewGraphicControl::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    using AM_ViewSetupWords::is;
    if (is(name, "blendMode")) {
        const int32_t index = AM_View_Property::findItemIndex(kBlendModeNames, text);
        if (index >= 0 && index < kBlendModeCount) blendMode = index;
        return;
    }
    if (!is(name, "clientNodeView")) return;
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    // The cast refuses a control that has the name but is not a node view. That is reported like a
    // missing one, and the view attached before stays.
    auto* view =
        dynamic_cast<AM_View_NodeView*>(root != nullptr ? AM_GuiObject::findByName(root, text) : nullptr);
    if (view == nullptr) {
        AM_STD::debugPrintf("WOOOPS... %s wants clientNodeView %s, but it doesn't exist...\n", getName(),
                            text);
        return;
    }
    attachNodeView(view);
}
