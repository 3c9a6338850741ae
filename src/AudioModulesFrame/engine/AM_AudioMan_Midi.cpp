// The engine's MIDI handling: raw messages and parsed events from any thread into the queue, controllers,
// pages and learn targets, and the queue's hand-over to the render.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"

namespace {

constexpr int32_t kControllerBankSelect = 0;
constexpr int32_t kControllerModWheel = 1;
constexpr int32_t kControllerSustain = 64;
constexpr int32_t kControllerAllNotesOff = 123;
constexpr int32_t kPitchBendCentre = 8192;

float normalised(int32_t value) {
    return static_cast<float>(value) / 127.0f;
}

bool isQueuedType(int32_t type) {
    switch (type) {
    case kEventNote:
    case kEventController:
    case kEventPitchBend:
    case kEventModWheel:
    case kEventAftertouch:
    case kEventAllNotesOff:
    case kEventSustain:
    case kEventControlA:
    case kEventControlB:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Into the queue

void AM_AudioMan::handleEvent(int32_t type, int32_t id, float field1, float field2, int32_t offset) {
    if (std::strcmp(hostName, "AULab") == 0) offset = 0;
    if (isQueuedType(type)) {
        if (renderContext != nullptr && renderContext->midiChainHead != nullptr)
            midiQueue.push(AM_MidiEvent{type, id, field1, field2, offset});
        midiActivity = 1.0f;
        return;
    }
    if (type != kEventParameterChange || stateHandler == nullptr) return;
    if (id < 0 || id >= getNumInternalParameters()) return;
    stateHandler->setParameter(id, field1, renderContext != nullptr ? renderContext->sampleRate : 0.0f,
                               false);
}

int32_t AM_AudioMan::processMidiMessage(const uint8_t* bytes, int32_t offset) {
    if (bytes == nullptr || bytes[0] < 0x80 || bytes[0] >= 0xF0) return 0;
    const int32_t channel = bytes[0] & 0x0F;
    const int32_t first = bytes[1] & 0x7F;
    switch (bytes[0] & 0xF0) {
    case 0x80:
        handleEvent(kEventNote, channel, static_cast<float>(first), 0.0f, offset);
        return 3;
    case 0x90:
        handleEvent(kEventNote, channel, static_cast<float>(first), static_cast<float>(bytes[2] & 0x7F),
                    offset);
        return 3;
    case 0xA0:
        handleEvent(kEventAftertouch, channel, static_cast<float>(first), normalised(bytes[2] & 0x7F),
                    offset);
        return 3;
    case 0xB0:
        handleMidiControlChange(channel, first, bytes[2] & 0x7F, offset);
        return 3;
    case 0xC0:
        if (setMidiProgram(first)) callHostCallback(kHostCallbackAllValuesChanged, 0);
        return 2;
    case 0xD0:
        handleEvent(kEventAftertouch, channel, -1.0f, normalised(first), offset);
        return 2;
    default: {
        const int32_t position = (bytes[2] & 0x7F) * 128 + first;
        handleEvent(kEventPitchBend, channel, 0.0f,
                    static_cast<float>(position - kPitchBendCentre) / static_cast<float>(kPitchBendCentre),
                    offset);
        return 3;
    }
    }
}

// The controller chosen for "CtrlA" or "CtrlB" (value 0 is "None": no controller).
int32_t AM_AudioMan::controllerOf(int32_t fixedParameter) {
    if (paraMan == nullptr) return -1;
    const auto controller = static_cast<int32_t>(paraMan->getParam(fixedParameter, false));
    return controller > 0 ? controller : -1;
}

void AM_AudioMan::handleMidiControlChange(int32_t channel, int32_t controller, int32_t value,
                                          int32_t offset) {
    const auto number = static_cast<float>(controller);
    if (paraMan != nullptr) {
        if (controller == controllerOf(paraMan->fixedIndex(AM_ParaMan::Fixed::ControlA)))
            handleEvent(kEventControlA, channel, number, normalised(value), offset);
        if (controller == controllerOf(paraMan->fixedIndex(AM_ParaMan::Fixed::ControlB)))
            handleEvent(kEventControlB, channel, number, normalised(value), offset);
    }
    switch (controller) {
    case kControllerBankSelect:
        midiBank = value;
        AM_STD::debugPrintf("MidiBankSelect %d", value);
        return;
    case kControllerSustain:
        handleEvent(kEventSustain, channel, number, static_cast<float>(value), offset);
        return;
    case kControllerAllNotesOff:
        handleEvent(kEventAllNotesOff, channel, number, static_cast<float>(value), offset);
        return;
    case kControllerModWheel:
        handleEvent(kEventModWheel, channel, 1.0f, normalised(value), offset);
        break;
    default:
        break;
    }
    handleEvent(kEventController, channel, number, normalised(value), offset);
    handleMidiAssignments(channel, controller, value);
}

// ---------------------------------------------------------------------------------------------------------
// MIDI learn and assignments. These run on the thread that delivers the MIDI, normally the audio thread:
// they only try the map's lock (a movement that finds it taken is not learned or applied) and leave the
// files to the next idle tick.

void AM_AudioMan::handleMidiAssignments(int32_t channel, int32_t controller, int32_t value) {
    if (audioPreferences == nullptr) return;
    if (learnTargets.anyWaiting()) learnController(channel, controller);
    detectFourteenBit(channel, controller);
    applyAssignments(channel, controller, value);
}

double AM_AudioMan::secondsSinceEngage() const {
    if (renderContext == nullptr || renderContext->sampleRate <= 0.0f) return 0.0;
    return static_cast<double>(renderContext->subBlockCounter) * AM_SIZE_CHUNK / renderContext->sampleRate;
}

void AM_AudioMan::learnController(int32_t channel, int32_t controller) {
    MidiAssignMap& map = audioPreferences->getMidiAssignMap();
    std::unique_lock<std::mutex> guard(map.lock(), std::try_to_lock);
    if (!guard.owns_lock() || paraMan == nullptr) return;
    // Taken only once the map is ours: a movement that cannot learn leaves the targets to the next one.
    const AM_MidiLearnTargets::Set* targets = learnTargets.take();
    if (targets == nullptr) return;
    for (int32_t t = 0; t < targets->count; ++t) {
        const int32_t parameter = targets->targets[t];
        AM_STD::debugPrintf("Midi Learning %d", parameter);
        const auto mode =
            static_cast<int32_t>(paraMan->getParam(paraMan->fixedIndex(AM_ParaMan::Fixed::MidiLearn), false));
        AM_STD::debugPrintf("mode %d", mode);
        if (mode <= 0 || mode >= kNumStepModes) continue;
        const auto type =
            static_cast<int32_t>(paraMan->getParam(paraMan->fixedIndex(AM_ParaMan::Fixed::MidiType), false));
        const int32_t page = std::max(getPage(), 0);
        AM_STD::debugPrintf("ch %d, cc %d, page %d, mode %d, type %d, parameter %d", channel, controller,
                            page, mode, type, parameter);
        AM_MidiAssign assign;
        assign.channel = static_cast<uint8_t>(channel + 1);
        assign.controller = static_cast<uint8_t>(controller);
        assign.parameter = parameter;
        assign.stepMode = static_cast<uint8_t>(mode);
        assign.page = static_cast<uint8_t>(page);
        assign.controllerType = static_cast<uint8_t>(std::clamp(type, 0, kNumControllerTypes - 1));
        bool used = false;
        for (int32_t i = 0; i < map.getCount() && !used; ++i) {
            const AM_MidiAssign& other = map.at(i);
            used = other.controller == assign.controller && other.channel == assign.channel &&
                   other.page == assign.page && other.stepMode == assign.stepMode &&
                   other.parameter == parameter;
        }
        if (used) {
            AM_STD::debugPrint("MIDI assign not added because controller is already used");
            continue;
        }
        if (!map.append(assign)) continue;
        learnTime = secondsSinceEngage();
        learned = assign;
        learnedIndex = map.getCount() - 1;
        AM_STD::debugPrint("updated timestamp for last MIDI learn");
    }
    midiFilesPending = true;
}

// A controller 32 above or below the one just learned, on its channel, within 10 ms of the learn is the
// other half of a 14-bit pair: the assignment becomes a 14-bit one on the lower (coarse) controller.
void AM_AudioMan::detectFourteenBit(int32_t channel, int32_t controller) {
    constexpr double kPairWindowSeconds = 0.01;
    if (learnTime < 0.0 || channel + 1 != learned.channel) return;
    if (controller != learned.controller + 32 && controller != learned.controller - 32) return;
    AM_STD::debugPrint("checking for 14 bit midi cc!");
    const double elapsed = secondsSinceEngage() - learnTime;
    learnTime = -1.0;
    if (elapsed > kPairWindowSeconds) {
        AM_STD::debugPrintf("stop waiting for 14 bit cc. time passed since last learn %fs", elapsed);
        return;
    }
    AM_STD::debugPrint("14 bit midi cc detected!");
    MidiAssignMap& map = audioPreferences->getMidiAssignMap();
    std::unique_lock<std::mutex> guard(map.lock(), std::try_to_lock);
    if (!guard.owns_lock() || learnedIndex < 0 || learnedIndex >= map.getCount()) return;
    AM_MidiAssign& assign = map.at(learnedIndex);
    if (assign.parameter != learned.parameter || assign.controller != learned.controller) return;
    assign.controllerType = kControllerContinuous14;
    assign.controller = static_cast<uint8_t>(std::min(controller, static_cast<int32_t>(learned.controller)));
    midiFilesPending = true;
}

void AM_AudioMan::applyAssignments(int32_t channel, int32_t controller, int32_t value) {
    MidiAssignMap& map = audioPreferences->getMidiAssignMap();
    std::unique_lock<std::mutex> guard(map.lock(), std::try_to_lock);
    if (!guard.owns_lock()) return;
    for (int32_t i = 0; i < map.getCount(); ++i) {
        AM_MidiAssign& assign = map.at(i);
        const bool matches =
            assign.controller == controller ||
            (assign.controllerType == kControllerContinuous14 && assign.controller + 32 == controller);
        if (!matches || (assign.channel != 0 && assign.channel != channel + 1)) continue;
        applyAssignment(assign, channel, controller, value);
    }
}

namespace {

// The controller's position as a 14-bit number scaled into the parameter's range: a 7-bit controller gives
// the upper seven bits; one half of a 14-bit pair replaces its half of the current position.
float absoluteValue(const AM_MidiAssign& assign, int32_t controller, int32_t value, float current,
                    float minimum, float maximum) {
    constexpr float kFullScale = 16128.0f;
    const float span = maximum - minimum;
    int32_t position = value * 128;
    if (assign.controllerType == kControllerContinuous14) {
        const int32_t now =
            span > 0.0f ? std::clamp(static_cast<int32_t>((current - minimum) * kFullScale / span), 0, 16383)
                        : 0;
        position = controller == assign.controller ? value * 128 + (now & 127) : (now & ~127) + value;
    }
    return std::min(static_cast<float>(position) * span / kFullScale + minimum, maximum);
}

// The movement of a relative controller: two's complement for Encoder127, around 64 for Encoder64.
int32_t encoderMovement(int32_t type, int32_t value) {
    if (type == kControllerEncoder127) return value > 63 ? value - 128 : value;
    return value - 64;
}

float stepUnit(int32_t mode) {
    switch (mode) {
    case kStepFine:
        return 0.01f;
    case kStepOctaves:
        return 12.0f;
    case kStepSemitone:
        return 0.1f;
    default:
        return 1.0f;
    }
}

} // namespace

bool AM_AudioMan::applyAssignment(AM_MidiAssign& assign, int32_t, int32_t controller, int32_t value) {
    if (assign.page != 0) {
        if (assign.pageOnly != 0) {
            AM_STD::debugPrintf("if page %d selected - it is %d", assign.page, getPage());
            if (getPage() != assign.page) return false;
        } else {
            setPage(assign.page);
        }
    }
    int32_t mode = assign.stepMode;
    int32_t parameter = assign.parameter;
    if (mode == kStepSelected || mode == kStepFineSelected) {
        parameter = lastTouchedParameter;
        const ParamInfo* selected = parameter >= 0 ? getParameterInfo(parameter, false) : nullptr;
        if (selected == nullptr) return false;
        mode = mode == kStepSelected ? kStepNormal
                                     : (selected->kind() == ParamKind::Continuous ? kStepFine : kStepInteger);
    } else if (parameter >= 0) {
        lastTouchedParameter = parameter;
    }
    if (mode >= kStepPageLeft && mode <= kStepPageDown) {
        movePage(mode);
        return true;
    }
    const ParamInfo* info = parameter >= 0 && parameter < getNumInternalParameters()
                                ? getParameterInfo(parameter, false)
                                : nullptr;
    if (info == nullptr) return false;
    const float minimum = info->minValue;
    const float maximum = info->maxValue;
    const float current = getParameterValue(parameter, false);
    const bool relative =
        assign.controllerType == kControllerEncoder127 || assign.controllerType == kControllerEncoder64;
    float target = absoluteValue(assign, controller, value, current, minimum, maximum);
    if (mode >= kStepNormal && mode <= kStepSemitone && relative) {
        const int32_t movement = encoderMovement(assign.controllerType, value);
        const float unit = stepUnit(mode);
        if (unit == 1.0f) {
            // Whole units: q ticks make one unit, so that a small range does not race past under an encoder.
            const int32_t q =
                std::clamp(static_cast<int32_t>(128.0f / std::max(1.0f, maximum - minimum)), 1, 10);
            const int32_t d = assign.encoderRemainder + movement;
            target = current + static_cast<float>(d / q);
            assign.encoderRemainder = d - (d / q) * q;
        } else {
            target = current + static_cast<float>(movement) * unit;
        }
    }
    if (mode == kStepInteger) target = current + std::round(target - current);
    if (mode == kStepOctaves) {
        target = current + std::round((target - current) / 12.0f) * 12.0f;
        if (target < minimum || target > maximum) target = current;
    }
    if (mode == kStepSemitone) {
        const float octaveBase = minimum + std::floor((current - minimum) / 12.0f) * 12.0f;
        target = octaveBase + static_cast<float>(static_cast<int32_t>(value * 118 / 127) + 1) * 0.1f;
    }
    target = std::isnan(target) ? minimum : std::clamp(target, minimum, maximum);
    if (target == current) return true;
    setParameterValue(parameter, target, false);
    if (hostCallback.load(std::memory_order_acquire) == nullptr)
        AM_STD::debugPrint("No Host-Callback!");
    else
        callHostCallback(kHostCallbackParameterChanged, parameter);
    return true;
}

// The page modes move to a neighbour of the current page; a neighbour entry of 0 up or down means page 1.
void AM_AudioMan::movePage(int32_t stepMode) {
    MidiAssignMap& map = audioPreferences->getMidiAssignMap();
    const AM_MidiAssignPage* page = map.findPage(getPage());
    if (page == nullptr) {
        AM_STD::debugPrintf("can't find page %d", getPage());
        return;
    }
    switch (stepMode) {
    case kStepPageLeft:
        AM_STD::debugPrintf("we are at page '%s' going LEFT to %d", page->name, page->left);
        setPage(page->left);
        return;
    case kStepPageRight:
        AM_STD::debugPrintf("we are at page '%s' going RIGHT to %d", page->name, page->right);
        setPage(page->right);
        return;
    case kStepPageUp:
        setPage(page->up != 0 ? page->up : 1);
        return;
    default:
        setPage(page->down != 0 ? page->down : 1);
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pages and learn targets

int32_t AM_AudioMan::getPage() {
    return currentPage;
}

void AM_AudioMan::setPage(int32_t page) {
    if (page == currentPage) return;
    currentPage = page;
    if (paraMan == nullptr) return;
    const int32_t index = paraMan->fixedIndex(AM_ParaMan::Fixed::Page);
    paraMan->setParam(index, static_cast<float>(page),
                      renderContext != nullptr ? renderContext->sampleRate : 0.0f, false);
    callHostCallback(kHostCallbackParameterChanged, index);
    callHostCallback(kHostCallbackPageChanged, page);
}

void AM_AudioMan::startMidiLearn(int32_t index) {
    learnTargets.start(index);
}

void AM_AudioMan::stopMidiLearn() {
    startMidiLearn(-1);
}

void AM_AudioMan::addMidiLearnTarget(int32_t index) {
    learnTargets.add(index);
}

void AM_AudioMan::removeMidiAssigns(int32_t index) {
    if (audioPreferences == nullptr) return;
    audioPreferences->getMidiAssignMap().removeAssignsOfParameter(index);
    midiFilesPending = true;
}

void AM_AudioMan::clearMidiAssigns() {
    if (audioPreferences == nullptr) return;
    audioPreferences->getMidiAssignMap().clear();
    midiFilesPending = true;
}

// ---------------------------------------------------------------------------------------------------------
// The render's side of the queue [audio thread]

void AM_AudioMan::takeMidiEvents() {
    midiQueue.swapBuffers();
    midiQueue.removeDuplicateNotes();
}

void AM_AudioMan::dispatchMidiEvents(int32_t start, int32_t end) {
    AM_MidiEventChain* head = renderContext != nullptr ? renderContext->midiChainHead : nullptr;
    if (head == nullptr) return;
    for (const AM_MidiEvent& event : midiQueue)
        if (event.timestamp >= start && event.timestamp < end)
            head->receiveEvent(event.type, event.id, event.field1, event.field2, event.timestamp - start);
}

void AM_AudioMan::carryOverMidiEvents(int32_t frames) {
    for (const AM_MidiEvent& event : midiQueue) {
        if (event.timestamp < frames) continue;
        AM_MidiEvent later = event;
        later.timestamp -= frames;
        midiQueue.push(later);
    }
}
