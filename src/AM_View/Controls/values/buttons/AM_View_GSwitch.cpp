/*
 * Opens a menu of display settings on a press and carries out the choice made in it. mouseDown
 * collects the skin, scale and view items and gives them to the host's control services;
 * performMenuCommand offers an entry to the display menu first and leaves what that declines to
 * the base. Edit-menu entries take a separate path that filters out two commands. The ports play
 * no part in this path: the constructor connects them once.
 */
#include "AM_View/Controls/values/buttons/AM_View_GSwitch.h"

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_DisplayMenu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kGSwitchFileTypes[] = {kParamTypeComplexText};
constexpr int32_t kGSwitchScaleTypes[] = {0};
const AM_ViewControl_PortDescription kGSwitchPorts[] = {{0, "File", 1, kGSwitchFileTypes},
                                                        {1, "Scale", 1, kGSwitchScaleTypes}};
const AM_Name32 kGSwitchColourNames[] = {"Background", "Border"};
const AM_Name32 kGSwitchGraphicNames[] = {"GSwitchBackground"};
// The base's edit-menu commands the switch swallows: the control's own first item and the choice of an
// object.
constexpr int32_t kGSwitchSwallowedCommand = 5;
constexpr int32_t kGSwitchObjectChoice = 16;

} // namespace

AM_View_GSwitch::AM_View_GSwitch(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("GSwitch");
    setup({.numPorts = 2,
           .ports = kGSwitchPorts,
           .numColours = 2,
           .colourNames = kGSwitchColourNames,
           .numGraphics = 1,
           .graphicNames = kGSwitchGraphicNames});
    // This must follow setup, which declares the two ports being connected.
    bindCoreParameters();
}

AM_ViewControl* AM_View_GSwitch::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_GSwitch(host, *bounds);
}

// Each port is bound on its own, so one missing parameter leaves only its own port empty.
void AM_View_GSwitch::bindCoreParameters() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    if (ParamInfo* file = link->findParameter("PCore", "GFile")) connectParameterPort(kFilePort, file);
    if (ParamInfo* scale = link->findParameter("PCore", "GScale")) connectParameterPort(kScalePort, scale);
}

bool AM_View_GSwitch::mouseDown(AM_Point point, uint32_t modifiers) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    AM_View_DisplayMenu::appendSkinItems(getControlHost(), menu, true);
    AM_View_DisplayMenu::appendScaleItems(getControlHost(), menu, modifiers);
    AM_View_DisplayMenu::appendViewItems(getControlHost(), menu);
    services->showControlMenu(this, point, menu);
    // The press is reported as not taken even when the menu was shown, so the switch asks for no
    // drag or release.
    return false;
}

bool AM_View_GSwitch::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    if (tag == kEditMenuTag) {
        // The value packs the command in its low 16 bits and an index in the high 16. 0x00010005
        // is command 5 with index 1 and is swallowed; 0x00020005 has index 2 and goes to the base.
        // Command 16 is swallowed whatever its index. Returning true marks the entry as dealt
        // with.
        const int32_t command = entry->value & 0xFFFF;
        const int32_t index = (entry->value >> 16) & 0xFFFF;
        if ((command == kGSwitchSwallowedCommand && index == 1) || command == kGSwitchObjectChoice)
            return true;
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    }
    if (AM_View_DisplayMenu::perform(getControlHost(), entry->value)) return true;
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_GSwitch::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* fill = getColour(0)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(1)) {
        // The half-unit inset keeps a one-unit line inside the button: at width 20 the edges lie
        // at 0.5 and 19.5, so a line centred on them covers 0 to 1 and 19 to 20.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
}
