/*
 * Builds the display menu as a list of entries and carries out the item chosen from it. The append
 * functions read the present state from the host's pane services and pack a command code and an
 * index into each item's value; perform unpacks that value and calls the matching service. Nothing
 * is kept between the two, so the packing is their only link and both sides must change together.
 */
#include "AM_View/Controls/panes/AM_View_DisplayMenu.h"

#include <cmath>

#include "AM_View/Controls/panes/AM_View_PaneServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

using DisplayMenuKind = AM_ControlMenuEntry::Kind;
constexpr int32_t kDisplayMenuScales = AM_View_PaneServices::kNumGuiScales;

// An unchecked item gets no check flags at all, not even the checkable one.
void addDisplayItem(AM_ControlMenu& menu, const char* title, int32_t command, bool checked,
                    bool enabled = true) {
    uint32_t flags = checked ? kMenuItemCheckable | kMenuItemChecked : 0;
    if (!enabled) flags |= kMenuDisabled;
    menu.push_back({DisplayMenuKind::Item, title, command, flags, nullptr});
}

void addDisplaySeparator(AM_ControlMenu& menu) {
    menu.push_back({DisplayMenuKind::Separator, {}, 0, 0, nullptr});
}

// The code must fit 16 bits, or it would run into the index: code 5 with index 3 gives 196613,
// which perform splits into 5 and 3 again.
int32_t displayCommand(int32_t code, int32_t index) {
    return (index << 16) | code;
}

} // namespace

namespace AM_View_DisplayMenu {

void appendSkinItems(AM_ViewControlHost* host, AM_ControlMenu& menu, bool makeDefault) {
    AM_View_PaneServices* services = AM_View_PaneServices::of(host);
    if (services == nullptr || services->getPaneMenuSkinName(0) == nullptr) return;
    const int32_t active = services->getPaneMenuActiveSkin();
    // The first null name ends the list, so the services need not report a count; an index past
    // the last skin has to give null.
    for (int32_t i = 0; const char* name = services->getPaneMenuSkinName(i); ++i)
        addDisplayItem(menu, name, displayCommand(kCommandSkin, i), i == active);
    if (makeDefault) {
        addDisplaySeparator(menu);
        addDisplayItem(menu, "make default",
                       displayCommand(kCommandSkin, AM_View_PaneServices::kMakeDefaultSkin), false);
    }
    addDisplaySeparator(menu);
}

void appendScaleItems(AM_ViewControlHost* host, AM_ControlMenu& menu, uint32_t modifiers) {
    AM_View_PaneServices* services = AM_View_PaneServices::of(host);
    // Without services the sizes come out as 0 x 0 and scale 1 counts as current.
    const AM_Rect editor = services != nullptr ? services->getPaneMenuEditorBounds() : AM_Rect{};
    const float current = services != nullptr ? services->getPaneMenuGuiScale() : 1;
    AM_Rect work{};
    // Holding Shift, or having no known work area, lifts the size limit and leaves every scale
    // enabled.
    const bool limited =
        services != nullptr && (modifiers & AM_ViewInput::kShift) == 0 && services->getPaneMenuWorkArea(work);
    for (int32_t i = 0; i < kDisplayMenuScales; ++i) {
        // The cast cuts fractions: a width of 801 at a factor of 1.5 is 1201.5 and becomes 1201.
        const auto w = static_cast<int32_t>(editor.width * AM_View_PaneServices::kGuiScaleFactors[i]);
        const auto h = static_cast<int32_t>(editor.height * AM_View_PaneServices::kGuiScaleFactors[i]);
        char title[64];
        AM_STD::sprintf(title, "%s - %d x %d", AM_View_PaneServices::kGuiScaleNames[i], w, h);
        // The comparison is strict in both directions, so a window exactly as wide or as high as
        // the work area is already disabled.
        const bool fits =
            !limited || (static_cast<float>(w) < work.width && static_cast<float>(h) < work.height);
        // Scale indices start at 1 in the command, and perform takes the 1 off again. The
        // tolerance absorbs rounding in the stored scale.
        addDisplayItem(menu, title, displayCommand(kCommandGuiScale, i + 1),
                       std::abs(current - AM_View_PaneServices::kGuiScaleFactors[i]) < 0.001f, fits);
    }
}

void appendViewItems(AM_ViewControlHost* host, AM_ControlMenu& menu) {
    AM_View_PaneServices* services = AM_View_PaneServices::of(host);
    addDisplaySeparator(menu);
    const bool antialiasing = services == nullptr || services->isPaneMenuTextAntialiasing();
    // Pushed directly because addDisplayItem would drop the checkable flag while antialiasing is
    // off.
    menu.push_back({DisplayMenuKind::Item, "Text Antialiasing", kCommandTextAntialiasing,
                    kMenuItemCheckable | (antialiasing ? kMenuItemChecked : 0u), nullptr});
    if (services == nullptr || services->getPaneMenuGammaName(0) == nullptr) return;
    menu.push_back({DisplayMenuKind::BeginSubMenu, "Gamma", 0, 0, nullptr});
    const int32_t gamma = services->getPaneMenuGamma();
    for (int32_t i = 0; const char* name = services->getPaneMenuGammaName(i); ++i)
        addDisplayItem(menu, name, displayCommand(kCommandGamma, i), i == gamma);
    menu.push_back({DisplayMenuKind::EndSubMenu, "Gamma", 0, 0, nullptr});
}

bool perform(AM_ViewControlHost* host, int32_t value) {
    const int32_t code = value & 0xFFFF;
    // The mask keeps the index from 0 to 65535 even when the value is negative.
    const int32_t index = (value >> 16) & 0xFFFF;
    AM_View_PaneServices* services = AM_View_PaneServices::of(host);
    if (services == nullptr) return false;
    switch (code) {
    case kCommandGuiScale:
        // Index 0 is no scale, since the items count from 1; it and anything past the last scale
        // are refused.
        if (index < 1 || index > kDisplayMenuScales) return false;
        services->choosePaneMenuGuiScale(index - 1);
        return true;
    case kCommandSkin:
        services->choosePaneMenuSkin(index);
        return true;
    case kCommandTextAntialiasing:
        services->togglePaneMenuTextAntialiasing();
        return true;
    case kCommandGamma:
        services->choosePaneMenuGamma(index);
        return true;
    default:
        return false;
    }
}

} // namespace AM_View_DisplayMenu
