// The value display's pointer, wheel and menus.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/display/AM_View_Display.h"
#include "AM_View/display/AM_View_DisplayValues.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"

using AM_ViewInput::kParamFlagNoHoverValue;
using AM_ViewInput::kSecondary;

namespace {

// A parameter whose every pick is sent, even of the value it has; its menu checks no item.
constexpr uint32_t kDisplayAlwaysSends = 0x80000000u;

// Packs the index above the command: index 3 gives (3 << 16) | 23 = 196631, which
// performMenuCommand() takes apart again. The null user data marks the item as one for the
// display's own parameter.
AM_ControlMenuEntry displayValueItem(const char* title, int32_t index, bool checked) {
    return {AM_ControlMenuEntry::Kind::Item, title, (index << 16) | AM_View_Display::kValueCommand,
            kMenuItemCheckable | (checked ? kMenuItemChecked : 0u), nullptr};
}

} // namespace

// ---- Menus

int32_t AM_View_Display::buildValueMenuItems(AM_ControlMenu& menu) {
    const ParamInfo* info = parameter();
    if (info == nullptr) return -1;
    // A parameter that sends each pick gets no check mark, since picking the current value again
    // has an effect there.
    const bool checks = (info->flags & kDisplayAlwaysSends) == 0;
    const int32_t current = static_cast<int32_t>(std::floor(value + 0.5f));
    int32_t checked = -1;
    const auto add = [&](const char* title, int32_t v) {
        const bool on = checks && v == current;
        // Taken before the item is added, so it is the item's position in `menu`, counting
        // whatever the caller had put there already.
        if (on) checked = static_cast<int32_t>(menu.size());
        // The item carries the distance from the minimum, not the value: with a minimum of 1, the
        // value 4 travels as 3, and the minimum is added back when the item is picked.
        menu.push_back(displayValueItem(title, static_cast<int32_t>(static_cast<float>(v) - minimum), on));
    };
    if (!valueTexts.empty()) {
        const auto count = static_cast<int32_t>(valueTexts.size());
        for (int32_t k = 0; k < count; ++k) {
            // Only the order turns round: with five texts the first item is position 4. The value
            // below is derived from `i`, not `k`, so each text keeps its own value.
            const int32_t i = menuUpsideDown ? count - 1 - k : k;
            const auto v = static_cast<int32_t>(minimum) + i;
            const char* text = valueTexts[static_cast<std::size_t>(i)].text;
            // Values without a text or refused by the mask get no item. An item's place in the
            // menu is therefore no guide to its value.
            if (text[0] == '\0' || !AM_DisplayValues::allows(*info, static_cast<float>(v))) continue;
            add(text, v);
        }
        return checked;
    }
    if (valueList == nullptr) return checked;
    // A shared list sets the order of the items itself, and two of its texts have a special
    // meaning: "-" becomes a separator and "default" stands for the parameter's default, whatever
    // number the entry holds.
    for (const AM_NamedValue& entry : valueList->entries) {
        if (std::strcmp(entry.text.text, "-") == 0) {
            menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
            continue;
        }
        const int32_t v = std::strcmp(entry.text.text, "default") == 0
                              ? static_cast<int32_t>(std::floor(defaultValue + 0.5f))
                              : entry.value;
        const auto asFloat = static_cast<float>(v);
        // The index travels in 16 bits: only values of a checked range have one.
        if (asFloat < minimum || asFloat > maximum || valueCount() == 0 ||
            !AM_DisplayValues::allows(*info, asFloat))
            continue;
        add(entry.text.text, v);
    }
    return checked;
}

void AM_View_Display::showValuePopup(AM_Point point, bool withLearnItems) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    AM_ControlMenu menu;
    // A plain click lists the values in any case. The context menu does so only when the display
    // iterates or the range is narrow: 0 to 39 is listed, 0 to 40 leaves just the learn items.
    if (!withLearnItems || iterate || maximum - minimum < kPopupSpan) buildValueMenuItems(menu);
    if (withLearnItems) {
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        addMidiLearnItems(menu);
    }
    // The view manager keeps menus in the order given (its sorting is not built), so a sort request
    // changes nothing here either.
    services->showControlMenu(this, point, menu);
}

// ---- Pointer

float AM_View_Display::iteratedValue() const {
    // With the range 0 to 16, 15.6 counts as 16, the next step would be 17, and the result is the
    // minimum again.
    const float next = std::floor(value + 0.5f) + 1;
    return next > maximum ? minimum : next;
}

void AM_View_Display::chooseValue(float chosen) {
    const ParamInfo* info = parameter();
    if (info == nullptr) return;
    // Picking the value already shown makes no undo record and sends nothing, unless the parameter
    // asks for each pick.
    if (chosen == value && (info->flags & kDisplayAlwaysSends) == 0) return;
    AM_STD::debugPrintf("ParameterValueSet ( 0, &inValue ); %f", static_cast<double>(chosen));
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The undo record is opened before the value changes and closed after it, so that one pick is
    // one step to undo.
    if (services != nullptr) services->beginParameterUndo(this, "Change Parameter", parameter());
    setValueFromUser(0, &chosen);
    if (services != nullptr) getControlHost()->endUndo();
}

bool AM_View_Display::mouseDown(AM_Point point, uint32_t modifiers) {
    const ParamInfo* info = parameter();
    // Without a parameter, or with a range of a single value, there is nothing to choose and even
    // the context menu stays shut.
    if (info == nullptr || minimum == maximum) return false;
    const int32_t kind = parameterKind();
    if ((modifiers & kSecondary) != 0) {
        if (isTarget())
            showTargetPopup(point);
        else if (kind == static_cast<int32_t>(ParamKind::Integer))
            showValuePopup(point, true);
        // The result is true only where a beam or a drag has begun; a press that merely opened a
        // menu returns false.
        return false;
    }
    // Targets are handled ahead of the integer test below, which would turn them away.
    if (isTarget()) {
        startBeam(point);
        return true;
    }
    if (kind != static_cast<int32_t>(ParamKind::Integer)) return false;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Iterating comes before the drag mode, so it also overrules a forced drag or a forced menu.
    if (iterate) {
        // The press steps; holding it and moving over like displays copies the value to them.
        if (services != nullptr) services->beginParameterUndo(this, "Change Parameter", parameter());
        const float next = iteratedValue();
        setValueFromUser(0, &next);
        dragging = true;
        return true;
    }
    // In the automatic mode the range 0 to 49 opens the popup and 0 to 50 drags. The press only
    // notes the height; the value changes with the first move.
    if (dragMode == kDragForced || (dragMode == kDragAuto && maximum - minimum > kDragSpan)) {
        if (services != nullptr) services->beginParameterUndo(this, "Change Parameter", parameter());
        dragging = true;
        dragY = point.y;
        return true;
    }
    showValuePopup(point, false);
    return false;
}

void AM_View_Display::mouseDrag(int32_t, float, float, AM_Point point) {
    // The beam is asked first because startBeam() serves targets, which never reach the value drag
    // below.
    if (beamActive) {
        moveBeam(point);
        return;
    }
    if (!dragging) return;
    if (iterate) {
        copyToDisplayAt(point);
        return;
    }
    dragValue(point);
}

void AM_View_Display::dragValue(AM_Point point) {
    // Without a normed travel one pixel is one value. Moving down makes `dy` positive, and it is
    // subtracted below, so the value falls.
    float dy = point.y - dragY;
    if (normedMouseTravel > 0) {
        // The whole range over that share of the editor's height.
        const AM_ViewControl* root =
            getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
        const float height = root != nullptr ? root->getBounds().height : 0;
        // With a setting of 50 and an editor 400 high, the travel is 200 pixels; over the range 0
        // to 100, a move of 20 pixels then makes 10 steps.
        const float travel = static_cast<float>(normedMouseTravel) / 100.0f * height;
        if (travel <= 0) return;
        dy = dy / travel * (maximum - minimum);
    }
    // The reference height stays where it was until a full step has gathered, so a slow drag still
    // gets there. After that the fraction left over is dropped: from 5, a distance of 1.4 leads to
    // 4 and counting starts afresh.
    if (std::fabs(dy) < 1) return;
    dragY = point.y;
    const float next = std::clamp(std::floor(value - dy + 0.5f), minimum, maximum);
    if (next != value) setValueFromUser(0, &next);
}

void AM_View_Display::copyToDisplayAt(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    auto* other = root != nullptr
                      ? dynamic_cast<AM_View_Display*>(root->getControlInPoint(point, false, nullptr))
                      : nullptr;
    // Only displays under the same parent take the value, which keeps a sweep of the pointer
    // within one group.
    if (other == nullptr || other == this || other->getParentControl() != getParentControl()) return;
    const ParamInfo* mine = parameter();
    const ParamInfo* theirs = other->parameter();
    const AM_Rect& a = getBounds();
    const AM_Rect& b = other->getBounds();
    // "Alike" means the same size, the same range and the same first letter of the short name. The
    // last test stops the value from being sent again with each move over a display that has it
    // already.
    if (theirs == nullptr || a.width != b.width || a.height != b.height ||
        theirs->minValue != mine->minValue || theirs->maxValue != mine->maxValue ||
        theirs->shortName[0] != mine->shortName[0] || other->value == value)
        return;
    // The other display sends the value to its own parameter, with its own rounding and
    // information record.
    other->setValueFromUser(0, &value);
}

void AM_View_Display::mouseUp(AM_Point) {
    // A normal release drops the beam on its candidate; dragInterrupted() ends it without a drop.
    // Both clear the drag, so that later moves change nothing.
    if (beamActive) endBeam(true);
    dragging = false;
}

void AM_View_Display::dragInterrupted() {
    if (beamActive) endBeam(false);
    dragging = false;
}

void AM_View_Display::doubleClick(AM_Point, uint32_t) {
    if (parameterKind() != static_cast<int32_t>(ParamKind::Integer) || minimum == maximum) return;
    if (iterate) {
        chooseValue(iteratedValue());
        return;
    }
    // Needs the drag state set by a press, so a display that opens a popup on a click is not reset
    // to its default this way.
    if (dragging) chooseValue(defaultValue);
}

void AM_View_Display::mouseWheel(int32_t, float delta) {
    const ParamInfo* info = parameter();
    if (info == nullptr || delta == 0) return;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The first notch opens the undo record and marks it as held; further notches find the mark
    // and add no records, so a run of them is undone together.
    if (services != nullptr && !services->isUndoHeld()) {
        services->beginParameterUndo(this, "Change Parameter", parameter());
        services->setUndoHeld(true);
    }
    if (info->kind() != ParamKind::Integer || (info->flags & kDisplayAlwaysSends) != 0) return;
    // The amount of the wheel's movement does not count: each event moves one step, up or down.
    const int32_t step = delta > 0 ? 1 : -1;
    // A list is walked in its own order, a plain range by number. If the mask refuses 3, a step up
    // from 2 goes to 4; where nothing more is admitted, the old value comes back.
    const float next = valueList != nullptr
                           ? AM_DisplayValues::stepInList(*valueList, *info, value, minimum, maximum, step)
                           : AM_DisplayValues::stepInRange(*info, value, minimum, maximum, step);
    // Matters for a value that lay outside the range: 20 in a range up to 16 finds no step and
    // comes back as 20, and the clamp brings it to 16. A value inside that did not move is not
    // sent.
    const float clamped = std::clamp(next, minimum, maximum);
    if (clamped != value) setValueFromUser(0, &clamped);
}

bool AM_View_Display::hoverEnter(AM_Point, AM_Point) {
    const ParamInfo* info = parameter();
    if (info == nullptr) return true;
    // The flag suppresses only the information record; the hover is accepted in each case.
    if ((info->flags & kParamFlagNoHoverValue) == 0) publishValueInfo();
    return true;
}

// ---- Menu commands

void AM_View_Display::setSibling(ParamInfo* sibling, int32_t index) {
    AM_STD::debugPrint("Display sets alien parameter!");
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    // Parameters of this kind have no single number to set, so they are refused before an undo
    // record is opened.
    if (sibling->kind() == ParamKind::Complex) {
        AM_STD::debugPrint("ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)");
        return;
    }
    // The index counts from the sibling's minimum, not from this display's: index 2 with a minimum
    // of 1 sets 3.
    const float v = sibling->minValue + static_cast<float>(index);
    AM_STD::debugPrintf("InfoDisplay sets alien parameter value %d for %s", index, sibling->longName);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr) services->beginParameterUndo(this, "Change Parameter", sibling);
    // Goes straight to the bridge, because setValueFromUser() would write to the display's own
    // parameter.
    link->view_setParameter(sibling->ParamID, &v);
    if (services != nullptr) getControlHost()->endUndo();
}

bool AM_View_Display::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return AM_FontControl::performMenuCommand(a, tag, c, entry);
    const int32_t command = entry->value & 0xFFFF;
    // The mask after the shift matters for indices from 0x8000 up: they fill the sign bit, and the
    // shift alone would yield a negative number.
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // The tag is checked too, so that an item of the edit menu with the same low bits is not taken
    // for a value.
    if (tag != kEditMenuTag && command == kValueCommand) {
        auto* other = static_cast<ParamInfo*>(entry->userData);
        // User data naming another parameter marks an item of a sibling's submenu; null or the
        // display's own parameter means the display's value.
        if (other != nullptr && other != parameter()) {
            setSibling(other, index);
            return true;
        }
        if (!isTarget()) {
            chooseValue(minimum + static_cast<float>(index));
            return true;
        }
        // For a target the index is the parameter number itself, with no minimum added, and 0xFFFF
        // stands for -1, "no target".
        const float target = index == kNoTargetIndex ? -1.0f : static_cast<float>(index);
        // Parameter 0 is treated like "no target" here: both put the sibling settings back to
        // their defaults.
        if (target <= 0) resetTargetSiblings();
        chooseValue(target);
        return true;
    }
    // Iterate and invisible default share the low bits 5, so the whole number is compared: 65541
    // for the first, 131077 for the second.
    if (tag == kEditMenuTag && entry->value == kIterateItem) {
        iterate = !iterate;
        return true;
    }
    if (tag == kEditMenuTag && entry->value == kInvisibleDefaultItem) {
        invisibleDefault = !invisibleDefault;
        redraw();
        return true;
    }
    if (tag == kEditMenuTag && command == kAttachPaneCommand) {
        // The item's data is taken only while it is still a pane of the tree.
        std::vector<AM_ViewControl*> listed;
        if (AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr)
            root->findControlsOfType("Pane", listed);
        auto* chosen = static_cast<AM_ViewControl*>(entry->userData);
        // The pointer is only compared until it is found in the list, so one to a pane that has
        // gone is never followed. Picking the attached pane again detaches it.
        if (std::find(listed.begin(), listed.end(), chosen) != listed.end())
            attachPane(chosen == clientPane ? nullptr : chosen);
        return true;
    }
    return AM_FontControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_Display::buildEditMenu(AM_Point point, bool open) {
    // The scope stays alive to the end of the method, so the items below are added while it is in
    // force. Without a host from it there is no menu to fill.
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    const int32_t paneMenu = host->addSubMenu(0, "Attach Pane", this, false);
    std::vector<AM_ViewControl*> candidates;
    if (AM_ViewControl* root = host->getRootControl()) root->findControlsOfType("Pane", candidates);
    // Each item carries its pane as user data, which performMenuCommand() compares with the tree
    // again; the check mark shows the pane now attached.
    for (AM_ViewControl* pane : candidates)
        host->addMenuItem(paneMenu, kAttachPaneCommand, pane->getName(), this,
                          kMenuCheckable | (pane == clientPane ? kMenuChecked : 0u), pane);
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    const auto check = [](bool on) { return kMenuCheckable | (on ? kMenuChecked : 0u); };
    host->addMenuItem(0, kIterateItem, "iterate", this, check(iterate), nullptr);
    host->addMenuItem(0, kInvisibleDefaultItem, "invisible Default", this, check(invisibleDefault), nullptr);
}
