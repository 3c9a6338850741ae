/*
 * Turns one parameter by dragging, or records the drag into a row of parameters, one per step. A
 * press with Alt arms the recording, the first timer tick starts it, and the release ends it.
 * While it runs, the timer supplies a new step and the drag a new value; both end in
 * writeRecorded, which computes the target from the "RecParam" parameter, the step and the offset.
 * The "Menu" port supplies names for the popup and the label, independently of the recording.
 */
#include "AM_View/Controls/values/knobs/AM_View_Rec_Knob.h"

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

namespace {

// Used for the ports "Value" and "RecParam" and again by recKnobTakesType, so a change here also
// changes which parameters a recording may write.
constexpr int32_t kRecKnobValueTypes[] = {1, 2};
constexpr int32_t kRecKnobListTypes[] = {0};
constexpr int32_t kRecKnobStepTypes[] = {3};
const AM_ViewControl_PortDescription kRecKnobPorts[] = {{0, "Value", 2, kRecKnobValueTypes},
                                                        {1, "Menu", 1, kRecKnobListTypes},
                                                        {2, "RecParam", 2, kRecKnobValueTypes},
                                                        {3, "RecStep", 1, kRecKnobStepTypes}};
const AM_Name32 kRecKnobGraphicNames[] = {"Rec_KnobBackground", "Rec_KnobForeGround"};
enum RecKnobGraphic : int32_t { kRecKnobBackground, kRecKnobForeGround };

float recKnobPosition(float v, float minimum, float maximum) {
    const float r = maximum - minimum;
    // An empty range gives 0 instead of dividing by zero.
    return r > 0 ? std::clamp((v - minimum) / r, 0.0f, 1.0f) : 0.0f;
}

// Whether the row's parameters may be written by a recording: the types the "RecParam" port accepts.
bool recKnobTakesType(const ParamInfo& info) {
    return std::any_of(std::begin(kRecKnobValueTypes), std::end(kRecKnobValueTypes),
                       [&info](int32_t type) { return type == static_cast<int32_t>(info.kind()); });
}

} // namespace

AM_View_Rec_Knob::AM_View_Rec_Knob(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Rec_Knob");
    setup({.numPorts = 4,
           .ports = kRecKnobPorts,
           .numGraphics = 2,
           .graphicNames = kRecKnobGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_Rec_Knob::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Rec_Knob(host, *bounds);
}

ParamInfo* AM_View_Rec_Knob::parameterOf(int32_t port) const {
    const AM_ViewControl_Port* record = const_cast<AM_View_Rec_Knob*>(this)->getPortRecord(port);
    return record != nullptr ? record->parameter : nullptr;
}

// Keeps the ranges that dragging, painting and the menu need. The "RecStep" port has no copy here:
// nextStep reads its limits from the parameter itself. The current value is not set either and
// waits for setParameterValue.
void AM_View_Rec_Knob::connectParameterPort(int32_t port, ParamInfo* info) {
    if (info != nullptr) {
        const Range range{info->minValue, info->maxValue, info->defaultValue};
        if (port == kValuePort) {
            valueRange = range;
            // The flag matters only for small ranges: a range of 10 gives 0.2 with it and 1
            // without it, while a range of 200 gives 4 either way.
            sensitivity = AM_KnobSensitivity::forRange(
                range.maximum - range.minimum, (info->flags & AM_KnobSensitivity::kFineSmallRangesFlag) != 0);
        } else if (port == kMenuPort) {
            menuRange = range;
            names = AM_View_ValueTexts::build(getControlHost(), *info);
        } else if (port == kRecParamPort) {
            recRange = range;
        }
    }
    AM_ViewControl::connectParameterPort(port, info);
}

const char* AM_View_Rec_Knob::getShownName() const {
    if (!nameValid) return "...";
    const float index = menuValue - menuRange.minimum;
    // The index is checked again although `nameValid` was true, because connectParameterPort can
    // replace the names after that flag was computed.
    if (!(index >= 0) || index >= static_cast<float>(names.size())) return "...";
    return names[static_cast<std::size_t>(index)].text;
}

// Prefers the value the base holds after its update to the one passed in. Only "Value" and "Menu"
// are mirrored in members; the other two ports are left to the base.
void AM_View_Rec_Knob::setParameterValue(int32_t port, const float* newValue) {
    AM_ViewControl::setParameterValue(port, newValue);
    if (newValue == nullptr || parameterOf(port) == nullptr) return;
    const float* current = AM_ViewControl::getValuePointer(port);
    const float shown = current != nullptr ? *current : *newValue;
    if (!std::isfinite(shown)) return;
    if (port == kValuePort) {
        value = shown;
    } else if (port == kMenuPort) {
        menuValue = shown;
        const float index = menuValue - menuRange.minimum;
        // The range test must come first, since it guards the access to the name. "none" and an
        // index outside the list both lead to the text "...".
        nameValid = index >= 0 && index < static_cast<float>(names.size()) &&
                    std::strcmp(names[static_cast<std::size_t>(index)].text, "none") != 0;
        showNameInLabel();
    }
}

void AM_View_Rec_Knob::showNameInLabel() {
    auto* label = dynamic_cast<AM_View_Label*>(getFirstChildControl());
    if (label == nullptr) return;
    label->setText(getShownName());
    label->redraw();
}

// The label is taken over only if the names exist, so the "Menu" port has to be connected before
// the label is added for this to take effect.
void AM_View_Rec_Knob::addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) {
    AM_ViewControl::addChildControl(child, layerMask, offsetToParent);
    auto* label = dynamic_cast<AM_View_Label*>(child);
    if (label == nullptr || names.empty()) return;
    label->setTextFromOwner(true);
    label->setText(getShownName());
}

// ---- Pointer

bool AM_View_Rec_Knob::mouseDown(AM_Point point, uint32_t modifiers) {
    // Both outcomes are false, as openEntryMenu never starts a drag. The test precedes the one for
    // the main parameter, so the menu needs only the "Menu" port.
    if ((modifiers & AM_ViewInput::kSecondary) != 0)
        return parameterOf(kMenuPort) != nullptr && openEntryMenu(point);
    ParamInfo* own = parameterOf(kValuePort);
    if (own == nullptr) return false;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", own);
    // Alt wins over Ctrl and goes on to set up the drag below.
    if ((modifiers & AM_ViewInput::kAlt) != 0) {
        recording = Recording::armed;
        recorded = 0;
        // Together with the step of -1 this makes the pair differ from the first real one, so
        // writeRecorded does not take it for a repetition.
        lastWritten = 1000;
        lastStep = -1;
        redraw();
    } else if ((modifiers & AM_ViewInput::kControl) != 0) {
        float reset = valueRange.defaultValue;
        setValueFromUser(kValuePort, &reset);
        // The reset leaves before the drag fields are set, and the false result tells that no drag
        // began.
        return false;
    }
    fine = (modifiers & AM_ViewInput::kShift) != 0;
    pressPoint = point;
    // A recording starts from the main value as well, although its result is later clamped to the
    // range of "RecParam".
    dragBase = value;
    sendValue(kValuePort, &value);
    return true;
}

// Measures from the press, so the result does not depend on how many moves arrived. With a base of
// 50 and sensitivity 1, 20 pixels up give 60. No drag flag is kept, so `pressPoint` and `dragBase`
// must come from a press that returned true.
void AM_View_Rec_Knob::evaluateDrag(AM_Point point) {
    const float d = (pressPoint.y - point.y) * (fine ? 0.01f : 0.5f * sensitivity);
    // While recording, the drag changes only `recorded`; the knob's own parameter stays put.
    // Without a "RecParam" parameter an Alt drag turns the knob as usual.
    if (recording != Recording::off && parameterOf(kRecParamPort) != nullptr) {
        const float v = std::clamp(dragBase + d, recRange.minimum, recRange.maximum);
        if (!std::isfinite(v)) return;
        recorded = v;
        // Does nothing while merely armed: the value is kept and the next timer tick writes it.
        writeRecorded();
        return;
    }
    float v = std::clamp(dragBase + d, valueRange.minimum, valueRange.maximum);
    // Stops repeated sends while the pointer rests or is held beyond a limit.
    if (!std::isfinite(v) || v == value) return;
    value = v;
    setValueFromUser(kValuePort, &v);
}

void AM_View_Rec_Knob::mouseDrag(int32_t, float, float, AM_Point point) {
    evaluateDrag(point);
}

void AM_View_Rec_Knob::mouseUp(AM_Point point) {
    // Taken before the recording is switched off, so the last position still reaches the recorded
    // parameter.
    evaluateDrag(point);
    if (recording == Recording::off) return;
    recording = Recording::off;
    // Painting switches from the recorded value back to the knob's own.
    redraw();
}

void AM_View_Rec_Knob::doubleClick(AM_Point, uint32_t) {
    ParamInfo* own = parameterOf(kValuePort);
    if (own == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", own);
    float reset = valueRange.defaultValue;
    setValueFromUser(kValuePort, &reset);
}

// ---- Recording

int32_t AM_View_Rec_Knob::nextStep() const {
    const ParamInfo* stepInfo = parameterOf(kRecStepPort);
    const float* current = const_cast<AM_View_Rec_Knob*>(this)->AM_ViewControl::getValuePointer(kRecStepPort);
    if (stepInfo == nullptr || current == nullptr || !std::isfinite(*current)) return step;
    float next = std::floor(*current) + 1;
    if (next > stepInfo->maxValue) next = stepInfo->minValue;
    // Bounds the value so that the conversion to an integer stays defined.
    return static_cast<int32_t>(std::clamp(next, -1e6f, 1e6f));
}

// Moves an armed recording to running, and only then is anything written: by this point the step
// has been read at least once. A hidden knob keeps its state and writes nothing.
void AM_View_Rec_Knob::timer() {
    if (recording == Recording::off || !isVisible(true)) return;
    recording = Recording::running;
    step = nextStep();
    writeRecorded();
}

// Called on each timer tick and each recorded move. The timer catches a new step under a still
// pointer, the drag a new value within one step.
void AM_View_Rec_Knob::writeRecorded() {
    const ParamInfo* first = parameterOf(kRecParamPort);
    AM_View_Interface* link = bridge();
    if (recording != Recording::running || first == nullptr || link == nullptr) return;
    // Both must be unchanged to skip: a held value is still written once to every new step.
    if (step == lastStep && recorded == lastWritten) return;
    // Remembered before the target is looked up, so a missing parameter is logged once per step
    // and value, not on every tick.
    lastStep = step;
    lastWritten = recorded;
    // With a ParamID of 100, step 3 and offset 2 the target is 106. 64 bits are needed because
    // step and offset can each reach a million; the range test below comes before the cast back.
    const int64_t index = int64_t{first->ParamID} + int64_t{step} * recParamOffset;
    const ParamInfo* target = index >= 0 && index < link->getNumParameters(false)
                                  ? link->getParameterInfo(static_cast<int32_t>(index), false)
                                  : nullptr;
    if (target == nullptr || !recKnobTakesType(*target)) {
        AM_STD::debugPrintf("Rec_Knob %s: no parameter to record into at step %d, offset %d", getName(), step,
                            recParamOffset);
        return;
    }
    // A local copy is passed, so `recorded` stays as it is whatever the call does through the
    // pointer.
    float written = recorded;
    link->view_setParameter(static_cast<int32_t>(index), &written);
    redraw();
}

// ---- Menus

bool AM_View_Rec_Knob::openEntryMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool current = menuValue - menuRange.minimum == static_cast<float>(i);
        menu.push_back({AM_ControlMenuEntry::Kind::Item, names[i].text,
                        static_cast<int32_t>(i << 16) | kEntryCommand,
                        current ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});
    }
    menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    addMidiLearnItems(menu);
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_Rec_Knob::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t command = entry->value & 0xFFFF;
    const int32_t number = (entry->value >> 16) & 0xFFFF;
    if (command != kEntryCommand) return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    if (tag == kEditMenuTag) {
        // From the edit menu the number is the offset itself, and numbers outside the offered
        // range are ignored.
        if (number >= 1 && number <= kMaxOffset) recParamOffset = number;
        return true;
    }
    // From the popup the number counts entries from the minimum: with a minimum of 1, entry 2
    // sends 3. Results above the maximum are dropped.
    const float chosen = menuRange.minimum + static_cast<float>(number);
    if (parameterOf(kMenuPort) != nullptr && chosen <= menuRange.maximum)
        setValueFromUser(kMenuPort, &chosen);
    return true;
}

void AM_View_Rec_Knob::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope menu(*this, point, open);
    if (menu.host() == nullptr) return;
    AM_ViewControlHost& host = *menu.host();
    const int32_t submenu = host.addSubMenu(0, "Rec Param Offset", this, true);
    for (int32_t n = 1; n <= kMaxOffset; ++n) {
        // The buffer is refilled on each pass, so the items carry kMenuCopyText rather than rely
        // on the pointer.
        char title[16];
        std::snprintf(title, sizeof title, "Param +%d", n);
        host.addMenuItem(
            submenu, (n << 16) | kEntryCommand, title, this,
            (n == recParamOffset ? kMenuCheckable | kMenuChecked : kMenuCheckable) | kMenuCopyText, nullptr);
    }
}

// ---- Painting and setup lines

void AM_View_Rec_Knob::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(kRecKnobBackground)) background->drawPlain(*context, b, 1.0f);
    AM_Graphic* foreground = getGraphic(kRecKnobForeGround);
    if (foreground == nullptr) return;
    // The recorded value is scaled by the range of "RecParam", not by the knob's own, so the face
    // shows where the written parameter stands.
    const float position = recording != Recording::off
                               ? recKnobPosition(recorded, recRange.minimum, recRange.maximum)
                               : recKnobPosition(value, valueRange.minimum, valueRange.maximum);
    foreground->drawPlain(*context, b, position);
}

void AM_View_Rec_Knob::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='recParamOffset' id='0' value='%d'", getName(),
                 recParamOffset);
}

void AM_View_Rec_Knob::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr || !AM_ViewSetupWords::is(name, "recParamOffset")) return;
    // Clamped before the conversion to keep it in integer range. The limits are wider than the
    // menu's: 0 sends all steps to the same parameter, and a negative offset walks backwards from
    // it. No repaint is needed, as the offset is not shown.
    recParamOffset = static_cast<int32_t>(std::clamp(AM_ViewSetupWords::numberOf(text), -1e6f, 1e6f));
}
