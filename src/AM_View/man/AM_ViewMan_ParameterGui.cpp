// The automatic parameter editor: one control per parameter of a module, with name labels.
#include <algorithm>
#include <array>
#include <cstring>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ControlsRegistrar.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The kinds of control the automatic parameter editor makes.
enum class GuiKind { Knob, Button, Display, None };
// The order follows GuiKind, whose value is the index here. None would be index 3, past the end,
// so it must be skipped before the lookup.
constexpr std::array<const char*, 3> kGuiTypeNames = {"Knob", "Button On-Off", "Display"};
constexpr float kGuiMargin = 12;
constexpr float kGuiRowGap = 24;
// Either bit, 8 or 28, is enough to keep a parameter out of the generated editor.
constexpr int32_t kSkippedParameterFlags = (1 << 8) | (1 << 28);

GuiKind kindOf(const ParamInfo& info) {
    // Only the low byte of the type chooses the control; higher bits are ignored.
    switch (info.type & 0xFF) {
    case 1:
    case 2:
        return GuiKind::Knob;
    case 0:
        // A range of exactly 0 to 1 gets a button; 0 to 5, for example, gets a display.
        return info.minValue == 0 && info.maxValue == 1 ? GuiKind::Button : GuiKind::Display;
    default:
        return GuiKind::None;
    }
}

} // namespace

// Lays the module's parameters out from left to right in rows, in parameter index order. The first
// control of each kind comes from its registered factory and later ones are cloned from the latest
// of that kind.
void AM_ViewMan::createParameterGui(AM_ViewControl* parent, int32_t module) {
    if (parent == nullptr || bridge == nullptr) return;
    const float available = parent->getBounds().width - kGuiMargin;
    float x = kGuiMargin;
    float y = kGuiMargin;
    float rowHeight = 0;
    // Holds the latest control made of each kind, null until there is one.
    std::array<AM_ViewControl*, kGuiTypeNames.size()> made{};
    const int32_t count = bridge->getNumInternalParameters();
    for (int32_t i = 0; i < count; ++i) {
        AM_STD::debugPrintf("ParamID %d", i);
        ParamInfo* info = bridge->getParameterInfo(i, false);
        if (info == nullptr || (info->flags & kSkippedParameterFlags) != 0 || info->moduleIndex != module)
            continue;
        AM_STD::debugPrintf("Parameter %s", info->shortName);
        const GuiKind kind = kindOf(*info);
        if (kind == GuiKind::None) continue;
        const auto slot = static_cast<std::size_t>(kind);
        const AM_View_ControlTypeInfo* type = registrar.findType(kGuiTypeNames[slot]);
        if (type == nullptr || type->factory == nullptr) continue;
        // With a parent 300 wide, available is 288. Controls 80 wide start at 12, 104 and 196; the
        // next would start at 288 and end at 368, so it wraps to x = 12 and y moves down by the
        // row height plus 24.
        if (x + type->defaultWidth > available) {
            x = kGuiMargin;
            y += rowHeight + kGuiRowGap;
        }
        const AM_Rect area{x, y, type->defaultWidth, type->defaultHeight};
        x += type->defaultWidth + kGuiMargin;
        // The height is not reset at a wrap, so row spacing follows the tallest control placed so
        // far.
        rowHeight = std::max(rowHeight, type->defaultHeight);
        AM_ViewControl* control = nullptr;
        if (made[slot] != nullptr) {
            AM_ViewControl* before = made[slot];
            // The clone is given an offset, not a position: from a control at x = 12 to a place at
            // 104 it is 92.
            control = before->clone(false, parent, area.x - before->getRelativeX(),
                                    area.y - before->getRelativeY());
        } else {
            control = type->factory(this, &area);
            if (control != nullptr) {
                // Only a control from the factory is added and labelled here; the clone call
                // receives the parent itself.
                parent->addChildControl(control, kAllLayers, true);
                if ((type->flags & kControlTypeLabelMask) != 0) attachNameLabel(control, type->flags);
            }
        }
        if (control == nullptr) continue;
        // The next clone of this kind measures its offset from this control, so it must be the one
        // placed last.
        made[slot] = control;
        if (control->getNumPorts() > 0) control->connectParameterPort(0, info);
        control->setEditMode(true, false);
        control->setVisible(true, kAllLayers, false);
    }
}

// Gives a control the label its registered type asks for. The first type with a matching name
// decides, and an unknown name adds no label.
void AM_ViewMan::attachTypeLabel(AM_ViewControl* control, const char* typeName) {
    if (control == nullptr || typeName == nullptr) return;
    for (const AM_View_ControlTypeInfo* type = getControlTypeList(); type != nullptr; type = type->next) {
        if (std::strcmp(type->name, typeName) != 0) continue;
        if ((type->flags & kControlTypeLabelMask) != 0) attachNameLabel(control, type->flags);
        return;
    }
}

void AM_ViewMan::attachNameLabel(AM_ViewControl* control, uint32_t typeFlags) {
    AM_ViewControl* label = createControl("Label", nullptr);
    if (label == nullptr) return;
    // The text is copied from the control's name at this moment, so the name has to be set before
    // the label is attached.
    label->setText(control->getName());
    control->addChildControl(label, kAllLayers, true);
    // The label bits of the type flags, shifted down by 8, become the placement argument, with the
    // control's own bounds as the reference.
    label->setBounds(control->getBounds(), static_cast<int32_t>((typeFlags & kControlTypeLabelMask) >> 8),
                     false);
    label->setEditMode(true, false);
    label->setVisible(true, kAllLayers, true);
    label->redraw();
}
