/*
 * Keeps two separate states, a continuous dial value and a selected snapshot, and lets the mouse,
 * the wheel and menus change them. ringPositionAt splits the control into ring and centre, and the
 * press handling branches on its answer. Turning goes through turnBy, which can pass the nearest
 * position on to selectSnapshot. The ring menu stores the clicked position before it opens, and
 * performMenuCommand later starts copy, paste or interpolation from that stored state.
 * snapshotParams and aliasParams form pairs by slot, from which snapshotParameter works out the
 * parameter to read or write.
 */
#include "AM_View/Controls/values/dials/AM_View_SnapshotDial.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

constexpr int32_t kSnapshotDialValueTypes[] = {1};
constexpr int32_t kSnapshotDialMeterTypes[] = {3};
const AM_ViewControl_PortDescription kSnapshotDialPorts[] = {
    {0, "SnapshotDial Value", 1, kSnapshotDialValueTypes}, {1, "Snapshot Meter", 1, kSnapshotDialMeterTypes}};
const AM_Name32 kSnapshotDialColourNames[] = {"Background", "Border", "Value"};
const AM_Name32 kSnapshotDialGraphicNames[] = {
    "SnapshotDialBackground", "SnapshotDialValue", "SelectCirc", "DialCirc",
    "DialHighlite",           "DialDownlite",      "DialMeter"};
// The values index the graphic names, and the first two also index the colour names. Slot 1 is
// thus the "Border" colour in one table and the "SnapshotDialValue" graphic in the other.
enum SnapshotDialSlot : int32_t {
    kSnapshotBackground = 0,
    kSnapshotBorder = 1,
    kSnapshotSelectCirc = 2,
    kSnapshotDialCirc = 3,
    kSnapshotHighlite = 4,
    kSnapshotDownlite = 5,
    kSnapshotMeter = 6,
};
// The longest module name a setup line may give.
constexpr std::size_t kSnapshotModuleNameLength = 15;

// Packs the menu index above the command number, which performMenuCommand takes apart again: kCopy
// becomes 30 * 65536 + 5 = 1966085.
int32_t snapshotCommand(int32_t index) {
    return (index << 16) | AM_View_SnapshotDial::kCommand;
}

void addSnapshotItem(AM_ControlMenu& menu, const char* title, int32_t index, uint32_t flags = 0) {
    menu.push_back({AM_ControlMenuEntry::Kind::Item, title, snapshotCommand(index), flags, nullptr});
}

} // namespace

AM_View_SnapshotDial::AM_View_SnapshotDial(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("SnapshotDial");
    setup({.numPorts = 2,
           .ports = kSnapshotDialPorts,
           .numColours = 3,
           .colourNames = kSnapshotDialColourNames,
           .numGraphics = 7,
           .graphicNames = kSnapshotDialGraphicNames,
           .timerEnabled = true});
    // -1 marks an empty slot. The zeros of the member initialisers would not do, because
    // selectSnapshot skips negative bases only and would take 0 as a parameter index.
    snapshotParams.fill(-1);
    aliasParams.fill(-1);
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_SnapshotDial::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_SnapshotDial(host, *bounds);
}

int32_t AM_View_SnapshotDial::positions() const {
    return std::max(1, static_cast<int32_t>(positionCount));
}

void AM_View_SnapshotDial::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == kValuePort && info != nullptr) {
        // The finite test is needed beside the lower limit because infinity passes the limit and
        // could not be cast to an integer in positions(). NaN already fails the comparison.
        if (info->maxValue >= 1 && std::isfinite(info->maxValue))
            positionCount = info->maxValue;
        else
            AM_STD::debugPrintf("SnapshotDial %s: %s has fewer than one position, keeping %d", getName(),
                                info->shortName, positions());
    }
    AM_ViewControl::connectParameterPort(port, info);
}

void AM_View_SnapshotDial::setParameterValue(int32_t port, const float* value) {
    if (value != nullptr && std::isfinite(*value)) (port == kValuePort ? dialValue : meterValue) = *value;
    AM_ViewControl::setParameterValue(port, value);
}

// ---- Ring geometry and selection

int32_t AM_View_SnapshotDial::ringPositionAt(AM_Point point) const {
    const AM_Rect& b = getBounds();
    const float cx = b.x + b.width / 2;
    const float cy = b.y + b.height / 2;
    const float distance = std::hypot(point.x - cx, point.y - cy);
    // With a width of 200 the ring starts more than 65 from the centre. It has no outer limit, so
    // the corners of the bounds count as ring too. The negated comparison sends a NaN distance to
    // the centre.
    if (b.width <= 0 || !(distance / (b.width / 2) > kRingShare)) return -1;
    const float n = static_cast<float>(positions());
    // The swapped and negated arguments make t run clockwise from 12 o'clock. A point straight
    // right of the centre gives (-pi/2 + pi) / 2pi = 0.25.
    const double t = (std::atan2(cx - point.x, point.y - cy) + std::numbers::pi) / (2 * std::numbers::pi);
    // Half a position is added so that each sector is centred on its position. With 8 positions, t
    // = 0.25 gives 2.5 and so 2, while a point just left of the top gives nearly 8.5, which the
    // remainder brings back to 0.
    return static_cast<int32_t>((t + 0.5 / n) * n) % positions();
}

int32_t AM_View_SnapshotDial::snapshotParameter(int32_t index, int32_t snapshot) const {
    if (index < 0 || index >= snapshotParamCount) return 0;
    const int64_t b = snapshotParams[static_cast<std::size_t>(index)];
    if (b <= 0) return 0;
    const int64_t a = aliasParams[static_cast<std::size_t>(index)];
    // With base 10 and alias 14, snapshot 3 lies at 10 + 4 * 3 = 22. Without an alias, a is -1, so
    // snapshot 0 still gives the base and higher ones give a negative index that is turned into 0
    // below. The 64-bit arithmetic keeps a large distance from overflowing.
    const int64_t copy = b + (a - b) * snapshot;
    AM_View_Interface* link = bridge();
    if (link == nullptr || copy <= 0 || copy >= link->getNumInternalParameters()) return 0;
    return static_cast<int32_t>(copy);
}

void AM_View_SnapshotDial::selectSnapshot(int32_t snapshot) {
    // turnBy calls this on each movement, so the early return spares the re-binding messages while
    // the dial stays within one sector.
    if (snapshot == selectedSnapshot) return;
    selectedSnapshot = snapshot;
    AM_View_Interface* link = bridge();
    // Without an engine link the count is 0, so the range test below skips the parameters, but the
    // selection itself still changes and is redrawn.
    const int64_t count = link != nullptr ? link->getNumInternalParameters() : 0;
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        const int64_t b = snapshotParams[static_cast<std::size_t>(i)];
        if (b < 0) continue;
        // The offset is counted from the base and not from the snapshot selected before: base 10
        // and alias 14 give 12 for snapshot 3. A missing alias makes it negative for snapshots
        // above 0, and the parameter is skipped.
        const int64_t d = (aliasParams[static_cast<std::size_t>(i)] - b) * snapshot;
        // A copy beyond the engine's parameters is never bound to.
        if (d < 0 || b + d >= count) continue;
        auto offset = static_cast<int32_t>(d);
        // The offset is passed by the address of a local, so the pointer is good only during the
        // call.
        sendMessage(2048, kMessageModuleBaseMoved, static_cast<int32_t>(b), &offset);
    }
    redraw();
}

bool AM_View_SnapshotDial::addSnapshotParam(int32_t parameter) {
    if (snapshotParamCount >= kMaxSnapshotParams) {
        AM_STD::debugPrintf("SnapshotDial %s: all %d snapshot parameters are taken", getName(),
                            kMaxSnapshotParams);
        return false;
    }
    snapshotParams[static_cast<std::size_t>(snapshotParamCount)] = parameter;
    // The slot works for snapshot 0 alone until setAliasParam gives it the distance between
    // copies.
    aliasParams[static_cast<std::size_t>(snapshotParamCount)] = -1;
    ++snapshotParamCount;
    return true;
}

void AM_View_SnapshotDial::setAliasParam(int32_t index, int32_t parameter) {
    if (index >= 0 && index < snapshotParamCount) aliasParams[static_cast<std::size_t>(index)] = parameter;
}

void AM_View_SnapshotDial::removeSnapshotParam(int32_t parameter) {
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        if (snapshotParams[static_cast<std::size_t>(i)] != parameter) continue;
        // The last slot moves into the gap, which keeps the used slots together without shifting
        // the rest. The moved parameter gets a new index, so an index held from before may no
        // longer fit. Base and alias have to move together, and removing the last slot simply
        // copies it onto itself before clearing it.
        --snapshotParamCount;
        const auto last = static_cast<std::size_t>(snapshotParamCount);
        snapshotParams[static_cast<std::size_t>(i)] = snapshotParams[last];
        aliasParams[static_cast<std::size_t>(i)] = aliasParams[last];
        snapshotParams[last] = -1;
        aliasParams[last] = -1;
        return;
    }
}

// ---- Turning

void AM_View_SnapshotDial::turnBy(float amount) {
    const float n = static_cast<float>(positions());
    // Converts the dial value to turn units, adds the movement and takes the remainder of a full
    // turn. With 8 positions, value 2 is 84 units; 10 more make 94, which is stored as about 2.24.
    // From 0, a movement of -42 leaves -42, and the turn added below makes it 294, position 7.
    float d = std::fmod(kTurnUnits / n * dialValue + amount, kTurnUnits);
    if (!std::isfinite(d)) return;
    if (d < 0) d += kTurnUnits;
    dialValue = d / kTurnUnits * n;
    // Adding a half rounds to the nearest position, and the remainder joins the end to the start:
    // a dial value of 7.7 of 8 gives 8 and so selects 0.
    if (autoSelect) selectSnapshot(static_cast<int32_t>(d / kTurnUnits * n + 0.5f) % positions());
    float sent = dialValue;
    setValueFromUser(kValuePort, &sent);
    redraw();
}

bool AM_View_SnapshotDial::mouseDown(AM_Point point, uint32_t modifiers) {
    const int32_t position = ringPositionAt(point);
    const bool secondary = (modifiers & AM_ViewInput::kSecondary) != 0;
    if (position >= 0) {
        if (secondary) return openRingMenu(point, position);
        // A click on the ring changes the selection but leaves the dial value alone; doubleClick
        // is what moves the dial.
        selectSnapshot(position);
        return false;
    }
    if (secondary) return openCentreMenu(point);
    lastMouseY = point.y;
    float sent = dialValue;
    sendValue(kValuePort, &sent);
    return true;
}

void AM_View_SnapshotDial::mouseDrag(int32_t, float, float, AM_Point point) {
    // Upward movement is positive, and one pixel is one turn unit, so 336 pixels make a full turn
    // and 42 make one of 8 positions. lastMouseY moves on with each call, which lets mouseUp reuse
    // this without counting a distance twice.
    const float amount = lastMouseY - point.y;
    lastMouseY = point.y;
    if (amount != 0) turnBy(amount);
}

void AM_View_SnapshotDial::mouseUp(AM_Point point) {
    mouseDrag(0, 0, 0, point);
}

void AM_View_SnapshotDial::doubleClick(AM_Point point, uint32_t) {
    const AM_ViewControl_Port* port = getPortRecord(kValuePort);
    if (port != nullptr && port->parameter != nullptr)
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
            services->beginParameterUndo(this, "Change Parameter", port->parameter);
    const int32_t position = ringPositionAt(point);
    if (position < 0) return;
    dialValue = static_cast<float>(position);
    float moved = dialValue;
    setValueFromUser(kValuePort, &moved);
    redraw();
}

void AM_View_SnapshotDial::mouseWheel(int32_t kind, float delta) {
    const AM_ViewControl_Port* port = getPortRecord(kValuePort);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Opens one undo step and marks it as held, so the following notches join it instead of
    // opening a step each.
    if (port != nullptr && port->parameter != nullptr && services != nullptr && !services->isUndoHeld()) {
        services->beginParameterUndo(this, "Change Parameter", port->parameter);
        services->setUndoHeld(true);
    }
    const bool fine = (static_cast<uint32_t>(kind) & AM_ViewInput::kShift) != 0;
    // With 8 positions a notch of 1 turns by 336 / 8 = 42 units, exactly one position.
    turnBy(fine ? delta : delta * kTurnUnits / static_cast<float>(positions()));
}

void AM_View_SnapshotDial::timer() {
    const AM_ViewControl_Port* port = getPortRecord(kMeterPort);
    if (port == nullptr || port->parameter == nullptr) return;
    // The qualified call reads the base class's value pointer directly, and meterValue holds what
    // was last shown. Storing the new value below makes it the reference for the next poll.
    const float* current = AM_ViewControl::getValuePointer(kMeterPort);
    if (current == nullptr || !std::isfinite(*current) || std::abs(*current - meterValue) <= 0.01f) return;
    setParameterValue(kMeterPort, current);
    redraw();
}

// ---- Menus

bool AM_View_SnapshotDial::openRingMenu(AM_Point point, int32_t position) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    // The menu items carry only a command index, so copySnapshot and pasteSnapshot learn the
    // clicked position from this field.
    menuSnapshot = position;
    AM_ControlMenu menu;
    addSnapshotItem(menu, "Copy", kCopy);
    if (scrapBookValid) addSnapshotItem(menu, "Paste", kPaste);
    // Interpolation needs two different ends, so its items appear, and its target is set, only for
    // a position other than the selected one.
    if (position != selectedSnapshot) {
        interpolateTarget = position;
        addSnapshotItem(menu, "Interpolate <-", kInterpolateBackward);
        addSnapshotItem(menu, "Interpolate ->", kInterpolateForward);
    }
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_SnapshotDial::openCentreMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    addSnapshotItem(menu, "AutoSelect", kAutoSelect,
                    kMenuItemCheckable | (autoSelect ? kMenuItemChecked : 0u));
    buildMidiLearnMenu(menu);
    buildAssignMenu(menu);
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_SnapshotDial::takesValue(int32_t parameter) const {
    AM_View_Interface* link = bridge();
    // snapshotParameter returns 0 for "no copy", so 0 is refused here before the link is asked.
    // Callers can pass its result in unchecked.
    const ParamInfo* info =
        parameter != 0 && link != nullptr ? link->getParameterInfo(parameter, false) : nullptr;
    return info != nullptr && static_cast<int32_t>(info->kind()) < 4;
}

float AM_View_SnapshotDial::parameterValue(int32_t parameter) const {
    AM_View_Interface* link = bridge();
    const float* value = link != nullptr ? link->getParameterValuePointer(parameter) : nullptr;
    return value != nullptr ? *value : 0.0f;
}

void AM_View_SnapshotDial::addChangeUndo(int32_t parameter) {
    AM_View_Interface* link = bridge();
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (link != nullptr && services != nullptr)
        services->beginParameterUndo(this, "Change Parameter", link->getParameterInfo(parameter, false));
}

void AM_View_SnapshotDial::setParameter(int32_t parameter, float value) {
    // The undo step has to be opened before the write, while the parameter still holds its old
    // value.
    addChangeUndo(parameter);
    if (AM_View_Interface* link = bridge()) link->view_setParameter(parameter, &value);
}

void AM_View_SnapshotDial::copySnapshot() {
    AM_STD::debugPrint("copy Snapshotdial");
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        const int32_t p = snapshotParameter(i, menuSnapshot);
        if (!takesValue(p)) continue;
        scrapBook[static_cast<std::size_t>(i)] = parameterValue(p);
        AM_STD::debugPrintf("scrapBook[ %d ] = %f", i,
                            static_cast<double>(scrapBook[static_cast<std::size_t>(i)]));
    }
    scrapBookValid = true;
}

void AM_View_SnapshotDial::pasteSnapshot() {
    AM_STD::debugPrint("paste Snapshotdial");
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        const int32_t p = snapshotParameter(i, menuSnapshot);
        if (!takesValue(p)) continue;
        const float value = scrapBook[static_cast<std::size_t>(i)];
        AM_STD::debugPrintf("setting %d to %f", p, static_cast<double>(value));
        setParameter(p, value);
    }
    // Closed once after the loop, not after each parameter.
    if (getControlHost() != nullptr) getControlHost()->endUndo();
}

void AM_View_SnapshotDial::interpolate(bool forward) {
    const int32_t count = std::max(1, static_cast<int32_t>(positionCount + 0.5f));
    // Both directions walk upwards from `from` to `to`; the flag decides which end is the
    // selection. Forward fills the arc from the target up to the selected snapshot, backward the
    // arc from the selected snapshot up to the target.
    const int32_t from = forward ? interpolateTarget : selectedSnapshot;
    const int32_t to = forward ? selectedSnapshot : interpolateTarget;
    AM_STD::debugPrintf(forward ? "interpolate Snapshotdial clockwise %d - %d"
                                : "interpolate Snapshotdial counter clockwise %d - %d",
                        selectedSnapshot, interpolateTarget);
    // An arc that passes position 0 is unrolled by one turn so that the steps keep rising. With 8
    // positions, from 6 to 1 ends at 9: steps 7 and 8 get the factors 1/3 and 2/3 and are written
    // to positions 7 and 0.
    const int32_t end = to < from ? to + count : to;
    if (end - from <= 1) {
        AM_STD::debugPrint("two adjacent steps, nothing to interpolate");
        return;
    }
    for (int32_t step = from + 1; step < end; ++step) {
        const float factor = static_cast<float>(step - from) / static_cast<float>(end - from);
        AM_STD::debugPrintf("interpolating for step %d with factor %f", step % count,
                            static_cast<double>(factor));
        // Both ends are only read and the steps between are only written, so a finished step does
        // not influence the next one.
        for (int32_t i = 0; i < snapshotParamCount; ++i)
            interpolateStep(snapshotParameter(i, from % count), snapshotParameter(i, end % count),
                            snapshotParameter(i, step % count), factor);
    }
    if (getControlHost() != nullptr) getControlHost()->endUndo();
}

void AM_View_SnapshotDial::interpolateStep(int32_t from, int32_t to, int32_t step, float factor) {
    if (!takesValue(step)) return;
    const float a = parameterValue(from);
    const float b = parameterValue(to);
    setParameter(step, a + (b - a) * factor);
}

bool AM_View_SnapshotDial::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t command = entry->value & 0xFFFF;
    // The mask after the shift removes the copies of the sign bit that a negative value would
    // bring in.
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    if (command != kCommand) return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    // The tag has to be tested before the index, because the menus share numbers: kAddParam equals
    // kAutoSelect, and the alias entry of slot 17 is 3 + 17 = 20, the same as
    // kInterpolateBackward.
    if (tag == kEditMenuTag) {
        const auto* info = static_cast<const ParamInfo*>(entry->userData);
        if (info == nullptr) return true;
        if (index == kAddParam) addSnapshotParam(info->ParamID);
        if (index == kRemoveParam) removeSnapshotParam(info->ParamID);
        if (index >= kFirstAlias) setAliasParam(index - kFirstAlias, info->ParamID);
        return true;
    }
    switch (index) {
    case kAutoSelect:
        autoSelect = !autoSelect;
        break;
    case kCopy:
        copySnapshot();
        break;
    case kPaste:
        pasteSnapshot();
        break;
    case kInterpolateBackward:
    case kInterpolateForward:
        interpolate(index == kInterpolateForward);
        break;
    default:
        break;
    }
    return true;
}

void AM_View_SnapshotDial::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope menu(*this, point, open);
    AM_ViewControlHost* host = menu.host();
    AM_View_Interface* link = bridge();
    if (host == nullptr || link == nullptr) return;
    const int32_t add = host->addSubMenu(0, "Add SnapShotParam", this, true);
    std::vector<int32_t> moduleMenus;
    for (int32_t m = 0; m < link->getNumModules(); ++m) {
        const ModuleInfo* module = link->getModuleInfo(m);
        // A module without info still adds an entry, the parent menu itself, so that the list
        // stays indexed by module number for the lookup below.
        moduleMenus.push_back(module != nullptr ? host->addSubMenu(add, module->longName, this, true) : add);
    }
    const int32_t count = link->getNumInternalParameters();
    for (int32_t p = 0; p < count; ++p) {
        ParamInfo* info = link->getParameterInfo(p, false);
        if (info == nullptr || (info->flags & 0x100) != 0) continue;
        const int32_t parent =
            info->moduleIndex >= 0 && info->moduleIndex < static_cast<int32_t>(moduleMenus.size())
                ? moduleMenus[static_cast<std::size_t>(info->moduleIndex)]
                : add;
        // The ParamInfo travels as the item's user data and performMenuCommand reads its ParamID,
        // so it has to outlive the open menu.
        host->addMenuItem(parent, snapshotCommand(kAddParam), info->longName, this, 0, info);
    }
    if (snapshotParamCount == 0) return;
    const int32_t remove = host->addSubMenu(0, "Remove SnapShotParam", this, true);
    const int32_t alias = host->addSubMenu(0, "Set AliasParam", this, true);
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        const int32_t b = snapshotParams[static_cast<std::size_t>(i)];
        ParamInfo* base = b >= 0 ? link->getParameterInfo(b, false) : nullptr;
        if (base == nullptr) continue;
        host->addMenuItem(remove, snapshotCommand(kRemoveParam), base->longName, this, 0, base);
        const int32_t own = host->addSubMenu(alias, base->longName, this, true);
        // Offers the base itself and up to 31 parameters after it, cut off at the parameter count.
        // A base of 100 lists 100 to 131.
        for (int32_t j = b; j < std::min(b + 32, count); ++j) {
            ParamInfo* candidate = link->getParameterInfo(j, false);
            if (candidate == nullptr) continue;
            const bool chosen = j == aliasParams[static_cast<std::size_t>(i)];
            // The slot number is carried in the index: slot 2 is sent as 5, and performMenuCommand
            // subtracts kFirstAlias again.
            host->addMenuItem(own, snapshotCommand(i + kFirstAlias), candidate->longName, this,
                              chosen ? kMenuCheckable | kMenuChecked : kMenuCheckable, candidate);
        }
    }
}

// ---- Painting

void AM_View_SnapshotDial::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    const auto n = static_cast<float>(positions());
    if (AM_Graphic* background = getGraphic(kSnapshotBackground)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* fill = getColour(kSnapshotBackground)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kSnapshotBorder)) {
        // Moved in by half a unit so that a line of width 1, centred on this frame, stays inside
        // the bounds.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    if (AM_Graphic* select = getGraphic(kSnapshotSelectCirc))
        for (int32_t i = 0; i < positions(); ++i)
            select->drawPlain(*context, b, static_cast<float>(i) / n);
    if (AM_Graphic* highlite = getGraphic(kSnapshotHighlite))
        for (int32_t i = 0; i < positions(); ++i)
            if (i != selectedSnapshot) highlite->drawPlain(*context, b, static_cast<float>(i) / n);
    if (AM_Graphic* meter = getGraphic(kSnapshotMeter)) meter->drawPlain(*context, b, meterValue / n);
    // This fraction is taken over n - 1, unlike the others: with 8 positions, snapshot 7 gives 1
    // here but 7/8 for the highlight. A single position would divide by zero and uses 0 instead.
    if (AM_Graphic* downlite = getGraphic(kSnapshotDownlite))
        downlite->drawPlain(*context, b,
                            positions() > 1 ? static_cast<float>(selectedSnapshot) / (n - 1) : 0.0f);
    if (AM_Graphic* dial = getGraphic(kSnapshotDialCirc)) dial->drawPlain(*context, b, dialValue / n);
}

// ---- Setup lines

void AM_View_SnapshotDial::writeParameterLine(std::FILE* file, const char* name, int32_t id,
                                              int32_t parameter) {
    AM_View_Interface* link = bridge();
    const ParamInfo* info =
        link != nullptr && parameter >= 0 ? link->getParameterInfo(parameter, false) : nullptr;
    const ModuleInfo* module = info != nullptr ? link->getModuleInfo(info->moduleIndex) : nullptr;
    if (module == nullptr) return;
    // Stores names rather than the index, in the "module:parameter" form that parameterOfLine
    // splits again. An empty slot or an unknown parameter has returned above and writes no line.
    std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='%d' value='%s:%s'", getName(), name, id,
                 module->shortName, info->shortName);
}

void AM_View_SnapshotDial::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr) return;
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        writeParameterLine(file, "s_parameter", i, snapshotParams[static_cast<std::size_t>(i)]);
        // The id is the slot number in both lines, which is how setProperty pairs an alias with
        // its base again.
        if (aliasParams[static_cast<std::size_t>(i)] > 0)
            writeParameterLine(file, "s_offset", i, aliasParams[static_cast<std::size_t>(i)]);
    }
}

int32_t AM_View_SnapshotDial::parameterOfLine(const char* text) const {
    const char* colon = std::strchr(text, ':');
    // Splits at the first colon, so "Osc:Freq" looks for "Freq" in module "Osc". Without a colon
    // the whole text serves as both module and parameter name.
    const std::size_t moduleLength =
        colon != nullptr ? static_cast<std::size_t>(colon - text) : std::strlen(text);
    if (moduleLength > kSnapshotModuleNameLength) {
        AM_STD::debugPrintf("SnapshotDial %s: module name of '%s' is too long", getName(), text);
        return -1;
    }
    // The length was checked above, and the extra zeroed byte keeps a name of the full 15
    // characters terminated after the copy.
    char module[kSnapshotModuleNameLength + 1] = {};
    std::memcpy(module, text, moduleLength);
    AM_View_Interface* link = bridge();
    const ParamInfo* info =
        link != nullptr ? link->findParameter(module, colon != nullptr ? colon + 1 : text) : nullptr;
    return info != nullptr ? info->ParamID : -1;
}

void AM_View_SnapshotDial::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    const bool base = AM_ViewSetupWords::is(name, "s_parameter");
    if (!base && !AM_ViewSetupWords::is(name, "s_offset")) return;
    if (id < 0 || id >= kMaxSnapshotParams) {
        AM_STD::debugPrintf("SnapshotDial %s: %s id %d is outside 0..%d", getName(), name, id,
                            kMaxSnapshotParams - 1);
        return;
    }
    // A name that is not found stores -1, which leaves the slot empty without shifting the ids of
    // the other lines.
    const int32_t parameter = parameterOfLine(text);
    (base ? snapshotParams : aliasParams)[static_cast<std::size_t>(id)] = parameter;
    // Lines may come in any order. An "s_parameter" with id 5 raises the count to 6 and leaves
    // unread slots at -1, while an "s_offset" does not raise it and waits in its slot for the
    // base.
    if (base && id >= snapshotParamCount) snapshotParamCount = id + 1;
}
