/*
 * Turns pointer and wheel input into one main and two side values and paints them on a single
 * knob. Value ports are even and the odd port after each is its list, so `zone + 1` leads from a
 * zone to its list. The slots are the shared state: connecting a parameter fills range and
 * default, engine values and user edits update the value, painting reads it. A press picks a zone
 * and then starts a drag, resets the value or opens a popup. A list choice comes back through
 * performMenuCommand, which relies on the zone remembered when the popup opened.
 */
#include "AM_View/Controls/values/knobs/AM_View_MultiKnob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/Controls/values/knobs/AM_KnobSensitivity.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_ViewSetupWords::is;
using AM_ViewSetupWords::numberOf;

namespace {

constexpr int32_t kMultiKnobValueTypes[] = {1, 2};
constexpr int32_t kMultiKnobListTypes[] = {0};
const AM_ViewControl_PortDescription kMultiKnobPorts[] = {
    {0, "Value", 2, kMultiKnobValueTypes}, {1, "Menu", 1, kMultiKnobListTypes},
    {2, "Aux1", 2, kMultiKnobValueTypes},  {3, "Menu1", 1, kMultiKnobListTypes},
    {4, "Aux2", 2, kMultiKnobValueTypes},  {5, "Menu2", 1, kMultiKnobListTypes}};
// The order must match MultiKnobColour, whose enumerators are the indices given to getColour.
const AM_Name32 kMultiKnobColourNames[] = {"positive", "negative", "label"};
enum MultiKnobColour : int32_t { kPositiveColour, kNegativeColour, kLabelColour };
const AM_Name32 kMultiKnobGraphicNames[] = {"MultiKnobBackground", "MultiKnobForeGround",
                                            "MultiKnobForeGround1", "MultiKnobForeGround2"};
enum MultiKnobGraphic : int32_t { kMultiKnobBackground, kMultiKnobForeGround };

// Pixels by which one wheel notch shifts the press point of a running drag. With sensitivity 1 a
// coarse drag gains 0.2 x 0.5 = 0.1 per notch.
constexpr float kWheelReferenceStep = 0.2f;
constexpr float kFinePerPixel = 0.01f;
constexpr float kCoarsePerPixel = 0.5f;

// Half away from zero to a multiple of 0.01.
float multiKnobHundredths(float v) {
    // The magnitude is rounded and the sign put back, so both signs round alike: 12.346 gives
    // 12.35 and -12.346 gives -12.35.
    return std::copysign(std::round(std::fabs(v) * 100.0f) * 0.01f, v);
}

// Where a value lies in its range, 0 for an empty range.
float multiKnobPosition(float value, float minimum, float maximum) {
    const float r = maximum - minimum;
    // The test also keeps an empty or inverted range from dividing. For -100 to 100 a value of 0
    // lies at 0.5, and values outside the range stop at the ends.
    return r > 0 ? std::clamp((value - minimum) / r, 0.0f, 1.0f) : 0.0f;
}

} // namespace

AM_View_MultiKnob::AM_View_MultiKnob(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("MultiKnob");
    // The value ports start with a usable range, so the knob can be painted before a parameter is
    // connected: the face stands at its middle and the side arcs are empty. The list slots stay
    // all zero.
    for (const int32_t port : {kValuePort, kAux1Port, kAux2Port})
        slots[static_cast<std::size_t>(port)] = {-100, 100, 0, 0};
    setup({.numPorts = kNumPorts,
           .ports = kMultiKnobPorts,
           .numColours = 3,
           .colourNames = kMultiKnobColourNames,
           .numGraphics = 4,
           .graphicNames = kMultiKnobGraphicNames,
           .timerEnabled = true});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_MultiKnob::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MultiKnob(host, *bounds);
}

// The cast lets const methods use getPortRecord. The result is null for a missing record as well
// as for a port without a parameter, and callers test it before they use the port.
ParamInfo* AM_View_MultiKnob::parameterOf(int32_t port) const {
    const AM_ViewControl_Port* record = const_cast<AM_View_MultiKnob*>(this)->getPortRecord(port);
    return record != nullptr ? record->parameter : nullptr;
}

std::vector<AM_Name32>& AM_View_MultiKnob::namesOf(int32_t listPort) {
    // Integer division maps the list ports 1, 3 and 5 to the entries 0, 1 and 2. An even port
    // would silently reach the list of the port after it, so pass list ports only.
    return names[static_cast<std::size_t>(listPort / 2)];
}

const std::vector<AM_Name32>& AM_View_MultiKnob::namesOf(int32_t listPort) const {
    return names[static_cast<std::size_t>(listPort / 2)];
}

const char* AM_View_MultiKnob::getCurrentName(int32_t valuePort) const {
    const int32_t listPort = valuePort + 1;
    const std::vector<AM_Name32>& list = namesOf(listPort);
    const Slot& slot = slots[static_cast<std::size_t>(listPort)];
    const float index = slot.value - slot.minimum;
    // The negated comparison rejects NaN along with negative indices, and an empty list fails the
    // second test. Fractions are cut off below: with a minimum of 1, a value of 3.7 names entry 2.
    // The returned pointer belongs to the list and lasts only until connectParameterPort rebuilds
    // it.
    if (!(index >= 0) || index >= static_cast<float>(list.size())) return "";
    return list[static_cast<std::size_t>(index)].text;
}

void AM_View_MultiKnob::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port >= 0 && port < kNumPorts && info != nullptr) {
        // The default stands in as the current value until setParameterValue brings the real one.
        // A null `info` skips this block, so the slot and names of the port stay as they were.
        slots[static_cast<std::size_t>(port)] = {info->minValue, info->maxValue, info->defaultValue,
                                                 info->defaultValue};
        // Only the main port decides, so the side zones are dragged with the main range's
        // sensitivity too. A main range of -100 to 100 spans 200 and gives 4; -12 to 12 spans 24
        // and gives 0.4.
        if (port == kValuePort) sensitivity = AM_KnobSensitivity::forRange(info->maxValue - info->minValue);
        if (port % 2 == 1) namesOf(port) = AM_View_ValueTexts::build(getControlHost(), *info);
    }
    AM_ViewControl::connectParameterPort(port, info);
}

// Brings the slot in line with the port after the base has taken the value. A port without a
// parameter and a value that is not finite leave the slot alone. During a drag this may change the
// slot, but not `dragBase`, so the drag does not drift.
void AM_View_MultiKnob::setParameterValue(int32_t port, const float* value) {
    AM_ViewControl::setParameterValue(port, value);
    if (value == nullptr || port < 0 || port >= kNumPorts || parameterOf(port) == nullptr) return;
    // The engine's value, whatever the caller passed: a user edit passes the position, the bridge the
    // parameter's value.
    const float* current = AM_ViewControl::getValuePointer(port);
    const float shown = current != nullptr ? *current : *value;
    if (!std::isfinite(shown)) return;
    Slot& slot = slots[static_cast<std::size_t>(port)];
    // Value ports go through applyCurve to reach position space. List ports stay raw, because
    // value minus minimum must remain an entry index.
    slot.value = port % 2 == 0 ? applyCurve(port, 1, shown) : shown;
    if (port == kValuePort + 1) {
        // An empty name, from a missing list or an index outside it, also counts as active. Only
        // an entry spelled exactly "none" switches the knob off.
        active = std::strcmp(getCurrentName(kValuePort), "none") != 0;
        showNameInLabel();
    }
}

void AM_View_MultiKnob::showNameInLabel() {
    auto* label = dynamic_cast<AM_View_Label*>(getFirstChildControl());
    // The cast yields null both for no child and for a first child of another type. Without a main
    // list the label keeps its own text.
    if (label == nullptr || namesOf(kValuePort + 1).empty()) return;
    label->setText(active ? getCurrentName(kValuePort) : "...");
    label->redraw();
}

// The label is taken over only if the main list already has names, so port 1 has to be connected
// before the label is added for this to take effect.
void AM_View_MultiKnob::addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) {
    AM_ViewControl::addChildControl(child, layerMask, offsetToParent);
    auto* label = dynamic_cast<AM_View_Label*>(child);
    if (label == nullptr || namesOf(kValuePort + 1).empty()) return;
    label->setTextFromOwner(true);
    label->setText(active ? getCurrentName(kValuePort) : "...");
}

// ---- Pointer

int32_t AM_View_MultiKnob::zoneAt(AM_Point point, bool& context) const {
    const AM_Rect& b = getBounds();
    context = point.y > b.y + b.height - kBottomStrip;
    const float share = context ? 0.5f : 0.25f;
    // In a knob 80 wide at x = 0, the side zones above the strip are x < 20 and x > 60. In the
    // strip both limits meet at 40, and a point exactly there belongs to the main value.
    if (point.x < b.x + b.width * share) return kAux1Port;
    if (point.x > b.x + (1 - share) * b.width) return kAux2Port;
    return kValuePort;
}

// Returns true only when a drag has started; menus, the reset and a zone without a parameter
// return false. The context cases come first, so they work on an inactive knob as well.
bool AM_View_MultiKnob::mouseDown(AM_Point point, uint32_t modifiers) {
    bool bottom = false;
    const int32_t zone = zoneAt(point, bottom);
    const bool context = bottom || (modifiers & AM_ViewInput::kSecondary) != 0;
    const bool hasList = parameterOf(zone + 1) != nullptr && !namesOf(zone + 1).empty();
    if (context && !hasList) return openLearnMenu(point, zone);
    // A plain click on an inactive knob opens the list instead of dragging, which gives the user a
    // way to leave the "none" entry.
    if (context || !active) return openListMenu(point, zone);
    ParamInfo* own = parameterOf(zone);
    if (own == nullptr) return false;
    // The undo step has to begin before the reset or the drag changes the value. One step covers
    // the whole drag, since evaluateDrag begins none.
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", own);
    if ((modifiers & AM_ViewInput::kControl) != 0) {
        setZoneValue(zone, slots[static_cast<std::size_t>(zone)].defaultValue);
        return false;
    }
    startDrag(zone, point, (modifiers & AM_ViewInput::kShift) != 0);
    return true;
}

void AM_View_MultiKnob::startDrag(int32_t zone, AM_Point point, bool fineDrag) {
    editedZone = zone;
    pressPoint = lastPoint = point;
    fine = fineDrag;
    // The value at the press stays the base of the whole drag. Each move is measured from here, so
    // rounding to hundredths does not add up and slow moves are not lost.
    dragBase = slots[static_cast<std::size_t>(zone)].value;
    dragging = true;
}

void AM_View_MultiKnob::evaluateDrag(AM_Point point) {
    lastPoint = point;
    const Slot& slot = slots[static_cast<std::size_t>(editedZone)];
    // Moving up makes y smaller and so raises the value. With sensitivity 4, 10 pixels up add 10 x
    // 0.5 x 4 = 20; a fine drag adds 0.1 whatever the sensitivity.
    const float d = (pressPoint.y - point.y) * (fine ? kFinePerPixel : kCoarsePerPixel * sensitivity);
    float v = std::clamp(dragBase + d, slot.minimum, slot.maximum);
    // A pointer held beyond a limit yields the limit again and sends nothing once the slot stands
    // there.
    if (!std::isfinite(v) || v == slot.value) return;
    // Rounding can step over a limit that is no multiple of 0.01, hence the second clamp: with a
    // maximum of 0.125 the value first becomes 0.13 and is then brought back to 0.125.
    v = std::clamp(multiKnobHundredths(v), slot.minimum, slot.maximum);
    AM_STD::debugPrintf("Param %d - %f", editedZone, static_cast<double>(v));
    setZoneValue(editedZone, v);
}

// The slot is set before the edit is handed on, so it already holds the new position during the
// call. Nothing is clamped here; callers pass a clamped value or the default.
void AM_View_MultiKnob::setZoneValue(int32_t port, float value) {
    slots[static_cast<std::size_t>(port)].value = value;
    setValueFromUser(port, &value);
}

void AM_View_MultiKnob::mouseDrag(int32_t, float, float, AM_Point point) {
    if (dragging) evaluateDrag(point);
}

void AM_View_MultiKnob::mouseUp(AM_Point) {
    dragging = false;
}

void AM_View_MultiKnob::mouseWheel(int32_t, float delta) {
    if (!active || !std::isfinite(delta)) return;
    if (dragging) {
        // Shifting the press point instead of the value keeps the notches in all later moves of
        // the drag. A positive delta lowers the point on screen and so raises the value of
        // whichever zone is being dragged.
        pressPoint.y += delta * kWheelReferenceStep;
        evaluateDrag(lastPoint);
        return;
    }
    ParamInfo* own = parameterOf(kValuePort);
    AM_View_Interface* link = bridge();
    if (own == nullptr || link == nullptr) return;
    // A notch is a short drag of the main value: a press at (20, 20) of the face and a drag of 2 pixels per
    // notch.
    const AM_Rect& b = getBounds();
    const AM_Point press{b.x + 20, b.y + 20};
    link->setParameterTouched(own->ParamID, true);
    // Only the difference in y counts, so the position of the press has no effect on the result.
    // Two pixels at 0.5 per pixel make one notch worth exactly the sensitivity: 4 on a range of
    // 200, 0.04 on a range of 5. The drag is coarse and ends at once, between the touch and its
    // release.
    startDrag(kValuePort, press, false);
    evaluateDrag({press.x, press.y - 2 * delta});
    dragging = false;
    link->setParameterTouched(own->ParamID, false);
}

void AM_View_MultiKnob::doubleClick(AM_Point, uint32_t) {
    ParamInfo* own = parameterOf(kValuePort);
    if (own == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", own);
    setZoneValue(kValuePort, slots[kValuePort].defaultValue);
}

// ---- Menus

bool AM_View_MultiKnob::openLearnMenu(AM_Point point, int32_t zone) {
    ParamInfo* own = parameterOf(zone);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (own == nullptr || services == nullptr) return false;
    // The base's learn commands carry the port in their high 16 bits; building its items records the ports'
    // parameters that the chosen command looks up.
    AM_ControlMenu scratch;
    addMidiLearnItems(scratch);
    AM_ControlMenu menu;
    menu.push_back({AM_ControlMenuEntry::Kind::Item, "MidiLearn", (zone << 16) | kCommandMidiLearn, 0, own});
    menu.push_back(
        {AM_ControlMenuEntry::Kind::Item, "MidiUnLearn", (zone << 16) | kCommandMidiUnLearn, 0, own});
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_MultiKnob::openListMenu(AM_Point point, int32_t zone) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    // A list command carries just the entry index, so the zone it belongs to has to be kept until
    // performMenuCommand runs.
    editedZone = zone;
    const std::vector<AM_Name32>& list = namesOf(zone + 1);
    const Slot& slot = slots[static_cast<std::size_t>(zone + 1)];
    AM_ControlMenu menu;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Exact comparison: a list value between two entries checks none of them.
        const bool current = slot.value - slot.minimum == static_cast<float>(i);
        menu.push_back({AM_ControlMenuEntry::Kind::Item, list[i].text,
                        static_cast<int32_t>(i << 16) | kEntryCommand,
                        current ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});
    }
    menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    if (ParamInfo* own = parameterOf(zone)) {
        AM_ControlMenu scratch;
        addMidiLearnItems(scratch);
        menu.push_back(
            {AM_ControlMenuEntry::Kind::Item, "MidiLearn", (zone << 16) | kCommandMidiLearn, 0, own});
    }
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_MultiKnob::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t command = entry->value & 0xFFFF;
    // Masking after the shift keeps an index of 0x8000 or more from turning negative.
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    if (command != kEntryCommand) return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    // The edit menu and the popup share the same command number, so the tag has to be tested
    // before the index is read as a list entry.
    if (tag == kEditMenuTag) {
        touchSelect = !touchSelect;
        return true;
    }
    const int32_t listPort = editedZone + 1;
    if (parameterOf(listPort) == nullptr) return true;
    const Slot& slot = slots[static_cast<std::size_t>(listPort)];
    // Entries count from the parameter's minimum: with a minimum of 1, entry 2 sends 3. A list
    // longer than the range gives values above the maximum, and those are dropped.
    const float chosen = slot.minimum + static_cast<float>(index);
    if (chosen <= slot.maximum) setValueFromUser(listPort, &chosen);
    return true;
}

void AM_View_MultiKnob::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope menu(*this, point, open);
    if (menu.host() == nullptr) return;
    menu.host()->addMenuItem(0, (1 << 16) | kEntryCommand, "touchSelect", this,
                             touchSelect ? kMenuCheckable | kMenuChecked : kMenuCheckable, nullptr);
}

// ---- Painting

void AM_View_MultiKnob::draw(AM_Context* context) {
    // Layers go from back to front: background, face, side arcs, names. The background is painted
    // at the fixed position 1, and only the face follows the main value.
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(kMultiKnobBackground)) background->drawPlain(*context, b, 1.0f);
    if (AM_Graphic* foreground = getGraphic(kMultiKnobForeGround)) {
        // A quarter of the width is taken off all four sides, so a knob of 80 by 80 has a face of
        // 40 by 40 in its middle, which leaves room for the arcs.
        const float inset = b.width / 4;
        const AM_Rect face{b.x + inset, b.y + inset, b.width - 2 * inset, b.height - 2 * inset};
        const Slot& centre = slots[kValuePort];
        foreground->drawPlain(*context, face,
                              multiKnobPosition(centre.value, centre.minimum, centre.maximum));
    }
    // Both colours are required up front, since the sign of each side value decides later which
    // one is used.
    if (getColour(kPositiveColour) != nullptr && getColour(kNegativeColour) != nullptr) {
        drawSideArc(context, kAux1Port, false);
        drawSideArc(context, kAux2Port, true);
    }
    drawMenuNames(context);
}

void AM_View_MultiKnob::drawSideArc(AM_Context* context, int32_t port, bool right) {
    const Slot& slot = slots[static_cast<std::size_t>(port)];
    // The share of the side's full sweep: a side without room on its sign draws nothing.
    float n = 0;
    // Each sign is measured against its own limit, so in a range of -50 to 100 the values -50 and
    // 100 both give a full sweep. The sign tests also rule out a division by zero.
    if (slot.value > 0 && slot.maximum > 0) n = slot.value / slot.maximum;
    if (slot.value < 0 && slot.minimum < 0) n = slot.value / -slot.minimum;
    // Engine values are stored without a clamp, so the share could otherwise exceed a full sweep.
    n = std::clamp(n, -1.0f, 1.0f);
    if (n == 0 || !std::isfinite(n)) return;
    float start = 0;
    float end = 0;
    // Positive arcs grow upward on the left and downward on the right, negative ones the other
    // way. For a share of 0.5 the left arc runs from -136 to -90, the right one from 44 to 90; for
    // -0.5 the left runs from -90 to -44. The extra degree at the fixed end keeps tiny values
    // visible.
    if (!right) {
        start = n > 0 ? -136.0f : 90 * n - 45;
        end = n > 0 ? 90 * n - 135 : -44.0f;
    } else {
        start = n > 0 ? 44.0f : 135 + 90 * n;
        end = n > 0 ? 45 + 90 * n : 136.0f;
    }
    const AM_Rect& b = getBounds();
    const AM_Point centre{b.x + b.width / 2, b.y + b.height / 2};
    const float half = b.width / 2;
    context->setPaintColour(getColour(n > 0 ? kPositiveColour : kNegativeColour));
    // The angles above are the knob's (0 at 12 o'clock, clockwise, as its pointer sweeps), which puts each
    // side's arc at its side; the context counts from 3 o'clock counter-clockwise.
    context->fillArc(&centre, half * 0.75f, half * 0.875f, 90 - start, 90 - end);
}

void AM_View_MultiKnob::drawMenuNames(AM_Context* context) {
    // A side counts as having a name when its list has entries. With an index outside the list the
    // text is just empty.
    const bool left = !namesOf(kAux1Port + 1).empty();
    const bool right = !namesOf(kAux2Port + 1).empty();
    if (!left && !right) return;
    const AM_Rect& b = getBounds();
    if (AM_Colour* colour = getColour(kLabelColour))
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    context->setFont(nullptr);
    context->setFontSize(textSize);
    const float half = b.width / 2;
    // The boxes are 12 high and begin 15 above the bottom edge, so they end 3 above it.
    const float top = b.y + b.height - 15;
    if (left) {
        const AM_Rect box{b.x, top, half, 12};
        context->drawText(getCurrentName(kAux1Port), &box, textAlignment, textVAlignment == 1);
    }
    if (right) {
        const AM_Rect box{b.x + half, top, half, 12};
        context->drawText(getCurrentName(kAux2Port), &box, textAlignment, textVAlignment == 1);
    }
}

// ---- Setup lines

void AM_View_MultiKnob::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const char* name = getName();
    // On is the initial state, so only the off state needs a line. The names and the word "NO"
    // must match what setProperty reads.
    if (!touchSelect)
        std::fprintf(file, "\nPROPERTY control='%s' name='touchSelect' id='0' value='NO'", name);
    std::fprintf(file, "\nPROPERTY control='%s' name='TextAlignment' id='0' value='%d'", name, textAlignment);
    std::fprintf(file, "\nPROPERTY control='%s' name='TextVAlignment' id='0' value='%d'", name,
                 textVAlignment);
    std::fprintf(file, "\nPROPERTY control='%s' name='TextSize' id='0' value='%.2f'", name,
                 static_cast<double>(textSize));
    std::fprintf(file, "\nPROPERTY control='%s' name='TextVOffset' id='0' value='%.2f'", name,
                 static_cast<double>(textVOffset));
}

void AM_View_MultiKnob::setProperty(const char* name, int32_t id, const char* text) {
    // The base sees each property first, including those handled below.
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    if (is(name, "touchSelect"))
        touchSelect = !is(text, "NO");
    else if (is(name, "TextAlignment"))
        textAlignment = static_cast<int32_t>(numberOf(text));
    else if (is(name, "TextVAlignment"))
        textVAlignment = static_cast<int32_t>(numberOf(text));
    else if (is(name, "TextSize"))
        textSize = numberOf(text);
    else if (is(name, "TextVOffset"))
        textVOffset = numberOf(text);
    else
        return;
    redraw();
}
