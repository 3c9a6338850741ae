// The engine's MIDI learn and controller assignments. The controller's side runs on the thread that
// delivers the MIDI, normally the audio thread: it only tries the map's lock (a movement that finds it taken
// is not learned or applied) and leaves the files to the engine's next idle tick.
#include "AudioModulesFrame/engine/AM_MidiLearn.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"

// Turns controller movements into parameter and page changes and, while targets wait, into new map
// entries. A movement passes through handleController in three stages, learning, 14-bit pairing
// and application, so an entry it has just created can already be applied by the same movement.
// Each stage takes the map's lock for itself and releases it before the next, so one stage may run
// where another is skipped. The last learn is remembered between movements for the pairing stage,
// and the last touched parameter for the "selected" step modes. Without audio preferences there is
// no map, and movements and edits do nothing.
MidiAssignMap* AM_MidiLearn::assignMap() const {
    AM_PreferencesAudio* preferences = engine.getAudioPreferences();
    return preferences != nullptr ? &preferences->getMidiAssignMap() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Edits of the map

void AM_MidiLearn::removeAssigns(int32_t index) {
    MidiAssignMap* map = assignMap();
    if (map == nullptr) return;
    map->removeAssignsOfParameter(index);
    // Set whether or not the parameter had an assignment, so a removal that finds nothing still
    // leaves the files pending.
    filesPending = true;
}

void AM_MidiLearn::clearAssigns() {
    MidiAssignMap* map = assignMap();
    if (map == nullptr) return;
    map->clear();
    filesPending = true;
}

// ---------------------------------------------------------------------------------------------------------
// Learn

void AM_MidiLearn::handleController(int32_t channel, int32_t controller, int32_t value) {
    MidiAssignMap* map = assignMap();
    if (map == nullptr) return;
    if (targets.anyWaiting()) learnController(*map, channel, controller);
    // Runs after learning, yet the controller just learned cannot pair with itself: only a number
    // exactly 32 away passes the test, so normally a later movement completes the pair.
    detectFourteenBit(*map, channel, controller);
    applyAssignments(*map, channel, controller, value);
}

double AM_MidiLearn::secondsSinceEngage() const {
    const RenderContext* context = engine.renderContext;
    if (context == nullptr || context->sampleRate <= 0.0f) return 0.0;
    // Time advances in whole chunks of rendered audio, not by the wall clock: two controllers
    // handled within one chunk are 0 seconds apart. The cast comes first so that the product is
    // formed in double and cannot overflow an integer.
    return static_cast<double>(context->subBlockCounter) * AM_SIZE_CHUNK / context->sampleRate;
}

void AM_MidiLearn::learnController(MidiAssignMap& map, int32_t channel, int32_t controller) {
    std::unique_lock<std::mutex> guard(map.lock(), std::try_to_lock);
    AM_ParaMan* paraMan = engine.paraMan;
    if (!guard.owns_lock() || paraMan == nullptr) return;
    // Taken only once the map is ours: a movement that cannot learn leaves the targets to the next one.
    const AM_MidiLearnTargets::Set* taken = targets.take();
    if (taken == nullptr) return;
    // One movement serves all targets taken, so a single controller can end up driving several
    // parameters.
    for (int32_t t = 0; t < taken->count; ++t) {
        const int32_t parameter = taken->targets[t];
        AM_STD::debugPrintf("Midi Learning %d", parameter);
        const auto mode =
            static_cast<int32_t>(paraMan->getParam(paraMan->fixedIndex(AM_ParaMan::Fixed::MidiLearn), false));
        AM_STD::debugPrintf("mode %d", mode);
        // A mode outside 1 to kNumStepModes - 1 creates no assignment, but the target has already
        // been taken and no longer waits.
        if (mode <= 0 || mode >= kNumStepModes) continue;
        const auto type =
            static_cast<int32_t>(paraMan->getParam(paraMan->fixedIndex(AM_ParaMan::Fixed::MidiType), false));
        // A negative page becomes 0, which applyAssignment treats as an assignment bound to no
        // page.
        const int32_t page = std::max(engine.getPage(), 0);
        AM_STD::debugPrintf("ch %d, cc %d, page %d, mode %d, type %d, parameter %d", channel, controller,
                            page, mode, type, parameter);
        AM_MidiAssign assign;
        // Stored channels count from 1 because 0 in the map matches every channel; the incoming
        // channel counts from 0.
        assign.channel = static_cast<uint8_t>(channel + 1);
        assign.controller = static_cast<uint8_t>(controller);
        assign.parameter = parameter;
        assign.stepMode = static_cast<uint8_t>(mode);
        assign.page = static_cast<uint8_t>(page);
        assign.controllerType = static_cast<uint8_t>(std::clamp(type, 0, kNumControllerTypes - 1));
        // A duplicate agrees in controller, channel, page, step mode and parameter. The controller
        // type is not compared, so learning the same combination with another type adds nothing
        // and keeps the existing entry.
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
        // Starts the wait for the other half of a pair. Each successful append overwrites these
        // three fields, so after several targets the last one appended is the candidate.
        learnTime = secondsSinceEngage();
        learned = assign;
        learnedIndex = map.getCount() - 1;
        AM_STD::debugPrint("updated timestamp for last MIDI learn");
    }
    filesPending = true;
}

// A controller 32 above or below the one just learned, on its channel, within 10 ms of the learn is the
// other half of a 14-bit pair: the assignment becomes a 14-bit one on the lower (coarse) controller.
void AM_MidiLearn::detectFourteenBit(MidiAssignMap& map, int32_t channel, int32_t controller) {
    constexpr double kPairWindowSeconds = 0.01;
    // A negative learnTime means no learn is waiting. The learned channel already counts from 1,
    // hence the + 1 on the incoming one.
    if (learnTime < 0.0 || channel + 1 != learned.channel) return;
    // Unrelated controllers return here without ending the wait.
    if (controller != learned.controller + 32 && controller != learned.controller - 32) return;
    AM_STD::debugPrint("checking for 14 bit midi cc!");
    const double elapsed = secondsSinceEngage() - learnTime;
    // Cleared before the outcome is known: the first controller 32 away ends the wait, even if it
    // comes too late or the lock is taken.
    learnTime = -1.0;
    if (elapsed > kPairWindowSeconds) {
        AM_STD::debugPrintf("stop waiting for 14 bit cc. time passed since last learn %fs", elapsed);
        return;
    }
    AM_STD::debugPrint("14 bit midi cc detected!");
    std::unique_lock<std::mutex> guard(map.lock(), std::try_to_lock);
    // The lock was released after the learn, so the map may have been edited since. The index is
    // checked against the current count, and the entry there must still carry the learned
    // parameter and controller before it is changed.
    if (!guard.owns_lock() || learnedIndex < 0 || learnedIndex >= map.getCount()) return;
    AM_MidiAssign& assign = map.at(learnedIndex);
    if (assign.parameter != learned.parameter || assign.controller != learned.controller) return;
    assign.controllerType = kControllerContinuous14;
    // The halves may arrive in either order: learning 33 and then receiving 1 stores 1, just as
    // learning 1 and then receiving 33 does.
    assign.controller = static_cast<uint8_t>(std::min(controller, static_cast<int32_t>(learned.controller)));
    filesPending = true;
}

// ---------------------------------------------------------------------------------------------------------
// Applying the assignments

void AM_MidiLearn::applyAssignments(MidiAssignMap& map, int32_t channel, int32_t controller, int32_t value) {
    // Held for the whole loop, including the parameter changes and host callback made by
    // applyAssignment. Code reached from there on this thread must not lock the map again, since
    // std::mutex is not recursive.
    std::unique_lock<std::mutex> guard(map.lock(), std::try_to_lock);
    if (!guard.owns_lock()) return;
    for (int32_t i = 0; i < map.getCount(); ++i) {
        AM_MidiAssign& assign = map.at(i);
        // A 14-bit entry stored on controller 1 answers to both 1 and 33.
        const bool matches =
            assign.controller == controller ||
            (assign.controllerType == kControllerContinuous14 && assign.controller + 32 == controller);
        if (!matches || (assign.channel != 0 && assign.channel != channel + 1)) continue;
        applyAssignment(map, assign, controller, value);
    }
}

namespace {

// The controller's position as a 14-bit number scaled into the parameter's range: a 7-bit controller gives
// the upper seven bits; one half of a 14-bit pair replaces its half of the current position.
float absoluteValue(const AM_MidiAssign& assign, int32_t controller, int32_t value, float current,
                    float minimum, float maximum) {
    // 126 * 128: a 7-bit value of 126 already reaches the maximum, and 127 gives 16256, which the
    // final std::min cuts back to it.
    constexpr float kFullScale = 16128.0f;
    const float span = maximum - minimum;
    int32_t position = value * 128;
    if (assign.controllerType == kControllerContinuous14) {
        // Recovers the position from the parameter's current value, since the other half is not
        // stored. An empty range gives 0 and avoids the division.
        const int32_t now =
            span > 0.0f ? std::clamp(static_cast<int32_t>((current - minimum) * kFullScale / span), 0, 16383)
                        : 0;
        // With the position at 5000 (39 * 128 + 8), an upper half of 40 gives 5128, while a lower
        // half of 100 gives 4992 + 100 = 5092.
        position = controller == assign.controller ? value * 128 + (now & 127) : (now & ~127) + value;
    }
    return std::min(static_cast<float>(position) * span / kFullScale + minimum, maximum);
}

// The movement of a relative controller: two's complement for Encoder127, around 64 for Encoder64.
int32_t encoderMovement(int32_t type, int32_t value) {
    // For Encoder127, 1 means +1 and 127 means -1; for Encoder64, 65 means +1 and 63 means -1.
    if (type == kControllerEncoder127) return value > 63 ? value - 128 : value;
    return value - 64;
}

// The parameter change for one encoder tick. A result of exactly 1 also selects the tick-counting
// branch in applyAssignment.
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

bool AM_MidiLearn::applyAssignment(MidiAssignMap& map, AM_MidiAssign& assign, int32_t controller,
                                   int32_t value) {
    // Page 0 sets no condition. Otherwise a pageOnly entry is skipped unless its page is showing,
    // while other entries switch to their page first, which later entries in the same loop then
    // see.
    if (assign.page != 0) {
        if (assign.pageOnly != 0) {
            AM_STD::debugPrintf("if page %d selected - it is %d", assign.page, engine.getPage());
            if (engine.getPage() != assign.page) return false;
        } else {
            engine.setPage(assign.page);
        }
    }
    int32_t mode = assign.stepMode;
    int32_t parameter = assign.parameter;
    // The "selected" modes act on the parameter last moved through another assignment and are
    // replaced here by a concrete mode, so the code below never meets them. They leave
    // lastTouchedParameter alone.
    if (mode == kStepSelected || mode == kStepFineSelected) {
        parameter = lastTouchedParameter;
        const ParamInfo* selected = parameter >= 0 ? engine.getParameterInfo(parameter, false) : nullptr;
        if (selected == nullptr) return false;
        mode = mode == kStepSelected ? kStepNormal
                                     : (selected->kind() == ParamKind::Continuous ? kStepFine : kStepInteger);
    } else if (parameter >= 0) {
        lastTouchedParameter = parameter;
    }
    // The controller's value plays no part in a page move. The range test relies on the page modes
    // being consecutive in the enumeration.
    if (mode >= kStepPageLeft && mode <= kStepPageDown) {
        movePage(map, mode);
        return true;
    }
    const ParamInfo* info = parameter >= 0 && parameter < engine.getNumInternalParameters()
                                ? engine.getParameterInfo(parameter, false)
                                : nullptr;
    if (info == nullptr) return false;
    const float minimum = info->minValue;
    const float maximum = info->maxValue;
    const float current = engine.getParameterValue(parameter, false);
    const bool relative =
        assign.controllerType == kControllerEncoder127 || assign.controllerType == kControllerEncoder64;
    // The absolute reading is the default; a relative controller replaces it below in the modes
    // from kStepNormal to kStepSemitone.
    float target = absoluteValue(assign, controller, value, current, minimum, maximum);
    if (mode >= kStepNormal && mode <= kStepSemitone && relative) {
        const int32_t movement = encoderMovement(assign.controllerType, value);
        const float unit = stepUnit(mode);
        if (unit == 1.0f) {
            // Whole units: q ticks make one unit, so that a small range does not race past under an encoder.
            const int32_t q =
                std::clamp(static_cast<int32_t>(128.0f / std::max(1.0f, maximum - minimum)), 1, 10);
            // Ticks short of a unit are kept in the assignment. For a range of 20, q is 6: a
            // remainder of 4 plus a movement of 5 gives 9, so the value moves by 1 and 3 ticks
            // remain. Division truncates towards zero, so negative movements behave symmetrically.
            const int32_t d = assign.encoderRemainder + movement;
            target = current + static_cast<float>(d / q);
            assign.encoderRemainder = d - (d / q) * q;
        } else {
            target = current + static_cast<float>(movement) * unit;
        }
    }
    // Rounds the change, not the value, so a fraction in the current value survives: from 2.3
    // towards 4.9 gives 5.3.
    if (mode == kStepInteger) target = current + std::round(target - current);
    if (mode == kStepOctaves) {
        // Moves by whole octaves: from 30 towards 45, 15 / 12 rounds to 1 and gives 42. A result
        // outside the range is discarded, not clamped, because clamping would alter the position
        // within the octave.
        target = current + std::round((target - current) / 12.0f) * 12.0f;
        if (target < minimum || target > maximum) target = current;
    }
    if (mode == kStepSemitone) {
        // Replaces the target with a position inside the current octave, counted from the minimum:
        // value 0 gives 0.1, 64 gives 6.0 and 127 gives 11.9 above the octave's base.
        const float octaveBase = minimum + std::floor((current - minimum) / 12.0f) * 12.0f;
        target = octaveBase + static_cast<float>(static_cast<int32_t>(value * 118 / 127) + 1) * 0.1f;
    }
    // NaN is tested first because std::clamp would pass it through.
    target = std::isnan(target) ? minimum : std::clamp(target, minimum, maximum);
    // An unchanged value is neither written nor reported to the host; encoder ticks that have not
    // yet made a whole unit end here.
    if (target == current) return true;
    engine.setParameterValue(parameter, target, false);
    if (engine.hostCallback.load(std::memory_order_acquire) == nullptr)
        AM_STD::debugPrint("No Host-Callback!");
    else
        engine.callHostCallback(kHostCallbackParameterChanged, parameter);
    return true;
}

// The page modes move to a neighbour of the current page; a neighbour entry of 0 up or down means page 1.
void AM_MidiLearn::movePage(MidiAssignMap& map, int32_t stepMode) {
    // Looked up at the time of the move, so a page switch made just before by the same assignment
    // is the starting point.
    const AM_MidiAssignPage* page = map.findPage(engine.getPage());
    if (page == nullptr) {
        AM_STD::debugPrintf("can't find page %d", engine.getPage());
        return;
    }
    switch (stepMode) {
    case kStepPageLeft:
        AM_STD::debugPrintf("we are at page '%s' going LEFT to %d", page->name, page->left);
        // Left and right pass the neighbour entry on as it stands, 0 included.
        engine.setPage(page->left);
        return;
    case kStepPageRight:
        AM_STD::debugPrintf("we are at page '%s' going RIGHT to %d", page->name, page->right);
        engine.setPage(page->right);
        return;
    case kStepPageUp:
        engine.setPage(page->up != 0 ? page->up : 1);
        return;
    default:
        engine.setPage(page->down != 0 ? page->down : 1);
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The messages

void AM_MidiLearn::announceChanged() {
    constexpr int32_t kObjectTreeMask = 1;
    // InterCom data is text, so the change counter travels as a decimal string. Building it may
    // allocate memory.
    const std::string counter = std::to_string(MidiAssignMap::changeCounter());
    AM_InterComObject* interCom = engine.getInterCom();
    if (interCom == nullptr) {
        AM_STD::debugPrint("AM_MidiLearn::announceChanged: no InterCom object to send through");
        return;
    }
    // Each pane gets its own message and so takes its own slot in the editor's queue.
    for (const char* pane : {"Preferences", "MidiLearnPane", "MidiAssignMenu"})
        interCom->sendMessage(pane, "MIDI_ASSIGN_MAP_CHANGED", counter.c_str());
    // This is the overload inherited from AM_AudioObject, which addresses objects by mask; the
    // text overload above queues for the editor.
    interCom->sendMessage(kObjectTreeMask, kMessageAssignmentsChanged, 0, nullptr);
}
