// What the panes' context and edit menus ask of the view manager.
#include <cstring>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr const char* kViewsSection = "AllViews";
constexpr const char* kTextAntialiasingKey = "Text Antialiasing";
// "GScale" 0 is the scale of factor index 3 (100 %).
constexpr int32_t kGuiScaleValueOffset = 3;

} // namespace

const char* AM_ViewMan::getPaneMenuSkinName(int32_t index) const {
    return getSkinEntryName(index);
}

void AM_ViewMan::choosePaneMenuSkin(int32_t index) {
    // kMakeDefaultSkin is a menu command that shares the index argument with the skin entries, so
    // it is tested before the index is used to choose a skin.
    if (index == kMakeDefaultSkin) {
        skinSaver.makeDefaultSkin();
        return;
    }
    chooseSkinEntry(index);
}

AM_Rect AM_ViewMan::getPaneMenuEditorBounds() const {
    return rootView != nullptr ? rootView->getBounds() : AM_Rect{};
}

void AM_ViewMan::choosePaneMenuGuiScale(int32_t index) {
    // This check guards both later reads of kGuiScaleFactors; an index outside the table changes
    // nothing.
    if (index < 0 || index >= kNumGuiScales) return;
    const ParamInfo* scale = bridge != nullptr ? bridge->findParameter("PCore", "GScale") : nullptr;
    if (scale != nullptr) {
        // Index 5 is stored as 2 and index 0 as -3. applyInitialGuiScale adds the 3 back when the
        // editor opens, so the two offsets must stay equal.
        const auto value = static_cast<float>(index - kGuiScaleValueOffset);
        bridge->view_setParameter(scale->ParamID, &value);
    } else {
        AM_STD::debugPrint("AM_ViewMan: the engine has no PCore GScale, the GUI scale is not stored");
    }
    // The scale is applied even when the engine could not store it. The listener comes last, once
    // the views have been told of the new scale and redrawn.
    setGuiScale(kGuiScaleFactors[index]);
    if (guiScaleListener) guiScaleListener(kGuiScaleFactors[index]);
}

bool AM_ViewMan::isPaneMenuTextAntialiasing() const {
    const char* stored = getPreferenceString(kViewsSection, kTextAntialiasingKey, 0);
    // Antialiasing counts as on unless the stored text is exactly "NO": a missing preference or
    // another value leaves it on.
    return stored == nullptr || std::strcmp(stored, "NO") != 0;
}

void AM_ViewMan::togglePaneMenuTextAntialiasing() {
    const bool on = !isPaneMenuTextAntialiasing();
    addPreferenceGUIInfo(kViewsSection, kTextAntialiasingKey, on ? "YES" : "NO", 0, kPreferenceEditor, true);
    // The context takes the new setting before redrawAll, because text already painted keeps its
    // old look until it is drawn again.
    if (AM_Context* context = getContext()) context->setTextAntialiasing(on);
    redrawAll();
}

AM_Graphic* AM_ViewMan::getDefaultRoundRect() {
    constexpr const char* kName = "defaultRoundRect";
    // The graphic is built on the first call and found by its name afterwards, so callers share
    // one object and a change to it shows wherever it is used.
    if (AM_Graphic* made = getGraphic(kName)) return made;
    auto* panel = new AM_RoundRect(this, 0);
    panel->setName(kName);
    if (AM_Colour* fill = getColour("defaultBackground")) panel->setColour(0, fill);
    if (AM_Colour* frame = getColour("defaultBorder")) panel->setColour(1, frame);
    addGraphic(panel);
    return panel;
}
