/*
 * Turns mouse gestures, host values and polled engine values into the state of a step editor.
 * mouseDown() records where the gesture began and picks its drag type, applyDrag() edits the row
 * or its marks for each later position and sends the whole block, and mouseUp() runs it once more
 * before ending the gesture. The anchor follows a freehand drag, while the down position stays
 * fixed for lines, tools and marks. timer() chooses between step view and wave view, and editing
 * is refused outside the step view or without a connected "Steps" parameter.
 */
#include "AM_View/steps/AM_View_GenericStep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"

using AM_ViewInput::kAlt;
using AM_ViewInput::kControl;
using AM_ViewInput::kSecondary;
using AM_ViewInput::kShift;

namespace {

constexpr int32_t kGenericStepBlockTypes[] = {0x904};
constexpr int32_t kGenericStepDisplayTypes[] = {3};
constexpr int32_t kGenericStepSteppedTypes[] = {0};
const AM_ViewControl_PortDescription kGenericStepPorts[] = {
    {0, "Steps", 1, kGenericStepBlockTypes},      {1, "Meter", 1, kGenericStepDisplayTypes},
    {2, "NumSteps", 1, kGenericStepSteppedTypes}, {3, "StepMode", 1, kGenericStepSteppedTypes},
    {4, "WaveMode", 1, kGenericStepDisplayTypes}, {5, "WaveVal", 1, kGenericStepDisplayTypes}};
const AM_Name32 kGenericStepColourNames[] = {"Background", "Border",    "Dot",   "Line",
                                             "Text",       "SelectDot", "Meter", "Fill"};
const AM_Name32 kGenericStepGraphicNames[] = {"Background"};
const AM_Name32 kGenericStepDotShapes[] = {"square", "circle", ""};
// Smallest move of the wave position that is worth a redraw.
constexpr float kWaveStepThreshold = 0.002f;

// The Alt tool, shared by every step editor and reset by each new one.
std::atomic<int32_t> genericStepAltTool{0};

// A float index truncated toward zero, kept inside a range that an int holds.
int32_t truncatedIndex(float position) {
    // -1 matches no step, so callers that test the range ignore it.
    if (!std::isfinite(position)) return -1;
    // Converting a float that no int can hold is undefined, hence the limit before the cast.
    // Truncation toward zero turns -0.5 into 0, so a point less than one step left of the area
    // still belongs to step 0.
    return static_cast<int32_t>(std::clamp(position, -1.0e6f, 1.0e6f));
}

} // namespace

AM_View_GenericStep::AM_View_GenericStep(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("GenericStep");
    setup({.numPorts = 6,
           .ports = kGenericStepPorts,
           .numColours = 8,
           .colourNames = kGenericStepColourNames,
           .numGraphics = 1,
           .graphicNames = kGenericStepGraphicNames,
           .timerEnabled = true});
    // All 128 steps get a value, not just those below the count, so raising the count shows filled
    // steps.
    for (float& step : row.steps)
        step = fastRandomFloat(-1.0f, 1.0f);
    setAltTool(AM_StepRow::Tool::erase);
}

AM_ViewControl* AM_View_GenericStep::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_GenericStep(host, *bounds);
}

AM_StepRow::Tool AM_View_GenericStep::getAltTool() {
    return static_cast<AM_StepRow::Tool>(genericStepAltTool.load());
}

void AM_View_GenericStep::setAltTool(AM_StepRow::Tool tool) {
    genericStepAltTool.store(static_cast<int32_t>(tool));
}

bool AM_View_GenericStep::stepsConnected() const {
    // The cast only allows the call from a const method; the record is read and not changed.
    const AM_ViewControl_Port* record = const_cast<AM_View_GenericStep*>(this)->getPortRecord(kStepsPort);
    return record != nullptr && record->parameter != nullptr;
}

void AM_View_GenericStep::connectParameterPort(int32_t port, ParamInfo* info) {
    // The parameter's maximum is the block's size in bytes at 4 per float, so 64 gives 16 steps.
    // With a step-count list the count is left to "NumSteps".
    if (port == kStepsPort && info != nullptr && !stepCountFromList)
        row.count = AM_StepRow::limitCount(std::trunc(info->maxValue / 4));
    // A maximum strictly between 16 and 32 marks the parameter as an index into the step-count
    // list, whose last index is 17; any other maximum means that the value is the count itself.
    // Connecting the port therefore has to come before its values can be read correctly.
    if (port == kNumStepsPort && info != nullptr)
        stepCountFromList = info->maxValue > 16 && info->maxValue < 32;
    AM_ViewControl::connectParameterPort(port, info);
}

float* AM_View_GenericStep::getValuePointer(int32_t port) {
    if (port == kStepsPort) return row.steps.data();
    return port > 0 && port < static_cast<int32_t>(portValues.size())
               ? &portValues[static_cast<std::size_t>(port)]
               : nullptr;
}

void AM_View_GenericStep::setParameterValue(int32_t port, const float* value) {
    if (value != nullptr) {
        // sendSteps() hands out the row's own storage; when that pointer comes back, there is
        // nothing to copy.
        if (port == kStepsPort && value != row.steps.data()) {
            const AM_ViewControl_Port* record = getPortRecord(kStepsPort);
            // Without a connected parameter the block's size is unknown, so the length becomes 0
            // and nothing is read from `value`.
            const float bytes =
                record != nullptr && record->parameter != nullptr ? record->parameter->maxValue : 0;
            // As many whole floats as the block holds, at most the 128 steps.
            row.loadBlock(value, bytes >= 4 ? AM_StepRow::limitCount(bytes / 4) : 0);
        } else if (port == kNumStepsPort) {
            const int32_t c =
                stepCountFromList ? AM_StepRow::countFromList(*value) : AM_StepRow::limitCount(*value);
            // The marks and the steps beyond the new count stay as they are, so going back to a
            // larger count brings them back.
            if (c != row.count) {
                row.count = c;
                redraw();
            }
        } else if (port == kStepModePort && std::isfinite(*value) && truncatedIndex(*value) != stepMode) {
            stepMode = truncatedIndex(*value);
            redraw();
        }
        if (port > 0 && port < static_cast<int32_t>(portValues.size()))
            portValues[static_cast<std::size_t>(port)] = *value;
    }
    AM_ViewControl::setParameterValue(port, value);
}

void AM_View_GenericStep::sendValue(int32_t port, const float* value) {
    // Only the step block takes the direct way over the bridge, because its value is an array and
    // the info text has to name a single step of it.
    if (port != kStepsPort) {
        AM_ViewControl::sendValue(port, value);
        return;
    }
    const AM_ViewControl_Port* record = getPortRecord(kStepsPort);
    AM_View_Interface* link = bridge();
    if (record == nullptr || record->parameter == nullptr || link == nullptr) return;
    link->view_setParameter(record->parameter->ParamID, value);
    // The anchor can lie outside the row when the pointer does, so it is limited before it indexes
    // the steps.
    publishStepInfo(row.clampIndex(anchorStep));
}

void AM_View_GenericStep::sendSteps() {
    setValueFromUser(kStepsPort, row.steps.data());
}

// `index` must already be a valid step. Step 0 with the value 0.5 reads "#1=50.00".
void AM_View_GenericStep::publishStepInfo(int32_t index) {
    AM_ViewControlHost* host = getControlHost();
    const AM_ViewControl_Port* record = getPortRecord(kStepsPort);
    AM_ViewInfoRecord* info = host != nullptr ? host->getInfoRecord(0) : nullptr;
    if (info == nullptr || record == nullptr || record->parameter == nullptr) return;
    AM_View_Interface* link = host->getViewInterface();
    info->source = link != nullptr ? link->getModuleInfo(record->parameter->moduleIndex) : nullptr;
    std::snprintf(info->title, sizeof info->title, "Step Value");
    std::snprintf(info->text, sizeof info->text, "#%d=%.2f", index + 1,
                  static_cast<double>(row.steps[static_cast<std::size_t>(index)]) * 100);
    host->publishInfoRecord(0, true);
}

AM_Rect AM_View_GenericStep::getArea() const {
    const AM_Rect& b = getBounds();
    return {b.x + kInset, b.y + kInset, b.width - 2 * kInset, b.height - 2 * kInset};
}

float AM_View_GenericStep::getStepWidth() const {
    const float exact = getArea().width / static_cast<float>(row.count);
    // Whole pixels, but never 0: pixelToStep divides by it.
    if (exact >= 1) return std::floor(exact);
    return exact > 0 ? exact : 1;
}

AM_Point AM_View_GenericStep::stepToPixel(int32_t index) const {
    const AM_Rect area = getArea();
    const float half = area.height / 2;
    // The left edge of the step, at the height of its value: 1 is the top of the area, 0 the
    // middle and -1 the bottom.
    return {static_cast<float>(index) * getStepWidth() + area.x,
            area.y + half - row.steps[static_cast<std::size_t>(index)] * half};
}

void AM_View_GenericStep::pixelToStep(AM_Point point, int32_t& index, float& value) const {
    const AM_Rect area = getArea();
    const float half = area.height / 2;
    // Neither result is limited: a pointer outside the area gives an index outside the row or a
    // value beyond -1..1, and the callers deal with both.
    index = truncatedIndex((point.x - area.x) / getStepWidth());
    value = half > 0 ? (area.y + half - point.y) / half : 0;
}

AM_Point AM_View_GenericStep::pickPoint(AM_Point point) const {
    // In this mode half a step is added before the truncation, so the nearest step position is
    // picked instead of the one to the left.
    if (stepMode == 1) point.x += getStepWidth() / 2;
    return point;
}

void AM_View_GenericStep::grabPlayingStep() {
    if (stepMode != 2 || playingStep < 0 || playingStep >= row.count) return;
    const float d = static_cast<float>(std::abs(anchorStep - playingStep));
    const float sw = getStepWidth();
    // Steps at least 6 pixels wide have to be hit exactly. Narrower ones are hard to hit, so up to
    // 4 steps away will do, provided that the pointer's value is within 0.5 of the playing step's.
    const bool near =
        sw >= 6 ? d < 1
                : d < 5 && std::fabs(anchorValue - row.steps[static_cast<std::size_t>(playingStep)]) < 0.5f;
    // Moving the anchor as well makes the freehand line start at the grabbed step and not where
    // the pointer went down.
    if (near) anchorStep = grabbedStep = playingStep;
}

bool AM_View_GenericStep::mouseDown(AM_Point point, uint32_t modifiers) {
    if (!showSteps || !stepsConnected()) return false;
    if ((modifiers & kSecondary) != 0) {
        openMenu(point);
        return false;
    }
    // Cleared for each press, or a step grabbed in an earlier gesture would capture this one.
    grabbedStep = -1;
    pixelToStep(pickPoint(point), anchorStep, anchorValue);
    downStep = hoveredStep = anchorStep;
    downValue = anchorValue;
    if ((modifiers & kShift) != 0) {
        dragType = DragType::select;
        const int32_t at = row.clampIndex(anchorStep);
        // A new selection starts from cleared marks, since old ones survive while the selection is
        // inactive. With an active selection, pressing a marked step makes the drag unmark, while
        // an unmarked step gets its mark from applyDrag(), on release at the latest.
        if (!row.selectionActive) {
            row.selected.fill(0);
            row.selected[static_cast<std::size_t>(at)] = 1;
            row.selectionActive = true;
        } else if (row.selected[static_cast<std::size_t>(at)] != 0) {
            row.selected[static_cast<std::size_t>(at)] = 0;
            dragType = DragType::deselect;
        }
        return true;
    }
    // Has to come before any edit: lines, tools and restoreUnselected() all start from these
    // values.
    row.beginGesture();
    if ((modifiers & kControl) != 0) {
        dragType = DragType::line;
        return true;
    }
    if ((modifiers & kAlt) != 0) {
        dragType = DragType::tool;
        return true;
    }
    dragType = DragType::freehand;
    // Has to run before the tests below, because it may move the anchor to the playing step.
    grabPlayingStep();
    // A press on an unmarked step changes no value yet: it may be a click that ends the selection,
    // or the start of a drag across marked steps. The range tests come first so that the mark is
    // never read outside the row.
    if (row.selectionActive && (anchorStep < 0 || anchorStep >= row.count ||
                                row.selected[static_cast<std::size_t>(anchorStep)] == 0)) {
        pendingDeselect = true;
        return true;
    }
    if (anchorStep >= 0 && anchorStep < row.count) {
        // The pressed step is set at once, so a click without any movement already edits.
        const float v = std::clamp(anchorValue, -1.0f, 1.0f);
        if (v != row.steps[static_cast<std::size_t>(anchorStep)]) {
            row.steps[static_cast<std::size_t>(anchorStep)] = v;
            sendSteps();
        }
    }
    return true;
}

void AM_View_GenericStep::mouseDrag(int32_t, float, float, AM_Point point) {
    if (!showSteps || !stepsConnected()) return;
    applyDrag(point);
}

void AM_View_GenericStep::applyDrag(AM_Point point) {
    int32_t i = 0;
    float v = 0;
    if (pendingDeselect) {
        pixelToStep(pickPoint(point), i, v);
        // Leaving the pressed step turns the click into a drag, and the selection survives the
        // release.
        if (i != downStep) pendingDeselect = false;
    }
    const bool restrict = row.selectionActive;
    switch (dragType) {
    case DragType::freehand:
        pixelToStep(pickPoint(point), i, v);
        hoveredStep = i;
        // With a grabbed step, sideways movement has no effect; only the value follows the
        // pointer.
        if (grabbedStep >= 0) i = grabbedStep;
        // Joining the last position to this one leaves no gaps in a fast drag: from step 3 at 0 to
        // step 7 at 0.8, step 5 gets 0.4. The anchor then moves on, so the next piece starts here.
        row.freehand(anchorStep, anchorValue, i, v);
        anchorStep = i;
        anchorValue = v;
        break;
    case DragType::line:
    case DragType::tool:
        pixelToStep(point, i, v);
        i = row.clampIndex(i);
        hoveredStep = i;
        // Both start from the fixed down position and not from the moving anchor.
        if (dragType == DragType::line)
            row.line(downStep, downValue, i, v);
        else
            row.applyTool(getAltTool(), downStep, downValue, i, v);
        break;
    case DragType::select:
    case DragType::deselect:
        pixelToStep(point, i, v);
        hoveredStep = row.clampIndex(i);
        row.mark(downStep, hoveredStep, dragType == DragType::select);
        break;
    }
    // pixelToStep() does not limit values, so a pointer above or below the area can have pushed
    // steps beyond -1..1.
    row.limitAll();
    // A marking gesture takes no base on mouse-down, so restoring after it would bring back values
    // from an earlier gesture.
    if (restrict && dragType != DragType::select && dragType != DragType::deselect) row.restoreUnselected();
    sendSteps();
}

void AM_View_GenericStep::mouseUp(AM_Point point) {
    if (!showSteps || !stepsConnected()) return;
    if (dragType == DragType::deselect) row.selectionActive = row.anyMarked();
    applyDrag(point);
    // Reset only after applyDrag(), which still needs the type of the gesture that is ending.
    dragType = DragType::freehand;
    int32_t i = 0;
    float v = 0;
    pixelToStep(pickPoint(point), i, v);
    // A plain click outside the selection only ends it: the drag above restored the unselected steps.
    if (pendingDeselect && i == downStep) row.selectionActive = false;
    pendingDeselect = false;
    redraw();
}

void AM_View_GenericStep::hoverAt(AM_Point point) {
    int32_t i = 0;
    float v = 0;
    pixelToStep(point, i, v);
    i = row.clampIndex(i);
    if (!stepsConnected()) return;
    // The text is published on every move, since the value under the pointer may have changed,
    // while the redraw waits until another step is hovered.
    publishStepInfo(i);
    if (i != hoveredStep) {
        hoveredStep = i;
        redraw();
    }
}

bool AM_View_GenericStep::hoverEnter(AM_Point, AM_Point point) {
    hoverAt(point);
    return true;
}

void AM_View_GenericStep::hoverMove(AM_Point, AM_Point point) {
    hoverAt(point);
}

void AM_View_GenericStep::hoverLeave() {
    // -1 stands for no hovered step, so a second leave causes no redraw.
    if (hoveredStep < 0) return;
    hoveredStep = -1;
    redraw();
}

void AM_View_GenericStep::timer() {
    AM_View_Interface* link = bridge();
    if (!isVisible(true) || link == nullptr) return;
    const AM_ViewControl_Port* waveMode = getPortRecord(kWaveModePort);
    bool shown = true;
    if (waveMode != nullptr && waveMode->parameter != nullptr) {
        const float* v = link->getParameterValuePointer(waveMode->parameter->ParamID);
        // Only a readable value that truncates to 0 selects the wave view; a missing, null or
        // non-finite one keeps the steps shown.
        shown = v == nullptr || !std::isfinite(*v) || truncatedIndex(*v) != 0;
    }
    if (shown != showSteps) redraw();
    showSteps = shown;
    if (showSteps) pollStepView(link);
    // Without a connected "Steps" parameter both polls can run in one tick. They read the same
    // "Meter" value, one as a step index and the other as a position.
    if (!showSteps || !stepsConnected()) pollWaveView(link);
}

void AM_View_GenericStep::pollStepView(AM_View_Interface* link) {
    const AM_ViewControl_Port* meter = getPortRecord(kMeterPort);
    if (meter == nullptr || meter->parameter == nullptr) return;
    const float* v = link->getParameterValuePointer(meter->parameter->ParamID);
    if (v == nullptr) return;
    // A value that is not finite or lies above the maximum counts as the minimum.
    float m = std::isfinite(*v) ? *v : meter->parameter->minValue;
    if (m > meter->parameter->maxValue) m = meter->parameter->minValue;
    meterValue = m;
    // Only a change of the whole step redraws: going from 3.2 to 3.7 updates `meterValue` alone.
    if (truncatedIndex(m) != playingStep) {
        playingStep = truncatedIndex(m);
        redraw();
    }
}

void AM_View_GenericStep::pollWaveView(AM_View_Interface* link) {
    const AM_ViewControl_Port* meter = getPortRecord(kMeterPort);
    if (meter == nullptr || meter->parameter == nullptr) return;
    const float* m = link->getParameterValuePointer(meter->parameter->ParamID);
    // The comparison is with the last accepted position, so slow movement adds up until it passes
    // the threshold and is not lost.
    if (m != nullptr && std::isfinite(*m) && std::fabs(waveX - *m) > kWaveStepThreshold) {
        waveX = *m;
        redraw();
    }
    const AM_ViewControl_Port* wave = getPortRecord(kWaveValPort);
    if (wave == nullptr || wave->parameter == nullptr) return;
    const float* y = link->getParameterValuePointer(wave->parameter->ParamID);
    if (y != nullptr && std::isfinite(*y)) waveY = *y;
}

int32_t AM_View_GenericStep::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The base class fills the first entries and these follow, so `list` needs room for three more
    // than the base reports. They point at this control's members and must not be used after it is
    // gone.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "line width", nullptr, &lineWidth, 1, 10, 1, 0.1f, 0};
    own[1] = {PropertyType::floatValue, "dot size", nullptr, &dotSize, 3, 10, 5, 0.1f, 0};
    own[2] = {PropertyType::integer, "dot shape", kGenericStepDotShapes, &dotShape, 0, 1, 0, 1, 0};
    return count + 3;
}
