// The engine's MIDI handling: raw messages and parsed events from any thread into the queue, controllers,
// pages and learn targets, and the queue's hand-over to the render. The learn and the assignments are
// AM_MidiLearn's.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

namespace {

// Bank select, sustain and all-notes-off leave handleMidiControlChange early; the mod wheel gets
// an event of its own and then goes on as an ordinary controller.
constexpr int32_t kControllerBankSelect = 0;
constexpr int32_t kControllerModWheel = 1;
constexpr int32_t kControllerSustain = 64;
constexpr int32_t kControllerAllNotesOff = 123;
// The middle of the 14-bit range 0 to 16383, so that a wheel at rest gives exactly 0.0.
constexpr int32_t kPitchBendCentre = 8192;

float normalised(int32_t value) {
    return static_cast<float>(value) / 127.0f;
}

// The types that wait in the queue for the render. Of the others handleEvent accepts just
// kEventParameterChange and drops the rest.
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
    // For this host the position inside the block is discarded and every event counts as due at
    // its first frame.
    if (std::strcmp(hostName, "AULab") == 0) offset = 0;
    if (isQueuedType(type)) {
        // dispatchMidiEvents delivers to the chain head alone, so without one the event is not
        // stored. midiActivity is still raised.
        if (renderContext != nullptr && renderContext->midiChainHead != nullptr)
            midiQueue.push(AM_MidiEvent{type, id, field1, field2, offset});
        midiActivity = 1.0f;
        return;
    }
    // A parameter change does not pass through the queue: it goes to the state handler at once,
    // its offset is unused, and id is an internal index.
    if (type != kEventParameterChange || stateHandler == nullptr) return;
    if (id < 0 || id >= getNumInternalParameters()) return;
    stateHandler->setParameter(id, field1, renderContext != nullptr ? renderContext->sampleRate : 0.0f,
                               false);
}

// Returns the length of the message, 2 or 3 bytes, or 0 if it was not handled: null, a first byte
// without the status bit, or a system message from 0xF0 up. The caller must supply the whole
// message, as the length is not checked.
int32_t AM_AudioMan::processMidiMessage(const uint8_t* bytes, int32_t offset) {
    if (bytes == nullptr || bytes[0] < 0x80 || bytes[0] >= 0xF0) return 0;
    const int32_t channel = bytes[0] & 0x0F;
    const int32_t first = bytes[1] & 0x7F;
    switch (bytes[0] & 0xF0) {
    case 0x80:
        handleEvent(kEventNote, channel, static_cast<float>(first), 0.0f, offset);
        return 3;
    // A note-on with velocity 0 becomes the same event as a note-off. Velocity stays in 0 to 127
    // here, unlike pressure, which is normalised.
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
        // The host is told to read all values again only if setMidiProgram reports success.
        if (setMidiProgram(first)) callHostCallback(kHostCallbackAllValuesChanged, 0);
        return 2;
    case 0xD0:
        // Channel pressure belongs to no key, so -1 stands where the polyphonic form carries its
        // note number.
        handleEvent(kEventAftertouch, channel, -1.0f, normalised(first), offset);
        return 2;
    default: {
        // The low seven bits come first. Bytes 0x00 0x40 give 64 * 128 + 0 = 8192 and thus 0.0;
        // the ends are -1.0 and 8191/8192, just below 1.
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
    // The -1 matches no MIDI controller number, so the comparisons in handleMidiControlChange need
    // no extra test for "None".
    return controller > 0 ? controller : -1;
}

void AM_AudioMan::handleMidiControlChange(int32_t channel, int32_t controller, int32_t value,
                                          int32_t offset) {
    const auto number = static_cast<float>(controller);
    if (paraMan != nullptr) {
        // A and B are tested separately, so one controller may drive both. These events come in
        // addition to whatever the switch below sends.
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
        // Sustain and all-notes-off carry the raw value 0 to 127 and return, so they reach neither
        // the plain controller event nor the assignments.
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

void AM_AudioMan::handleMidiAssignments(int32_t channel, int32_t controller, int32_t value) {
    midiLearn.handleController(channel, controller, value);
}

// ---------------------------------------------------------------------------------------------------------
// Pages and learn targets

int32_t AM_AudioMan::getPage() {
    return currentPage;
}

void AM_AudioMan::setPage(int32_t page) {
    if (page == currentPage) return;
    // Stored before anyone is told, so a host that answers the callback with the same page returns
    // at the check above.
    currentPage = page;
    if (paraMan == nullptr) return;
    const int32_t index = paraMan->fixedIndex(AM_ParaMan::Fixed::Page);
    paraMan->setParam(index, static_cast<float>(page),
                      renderContext != nullptr ? renderContext->sampleRate : 0.0f, false);
    callHostCallback(kHostCallbackParameterChanged, index);
    callHostCallback(kHostCallbackPageChanged, page);
}

void AM_AudioMan::startMidiLearn(int32_t index) {
    midiLearn.start(index);
}

void AM_AudioMan::stopMidiLearn() {
    startMidiLearn(-1);
}

void AM_AudioMan::addMidiLearnTarget(int32_t index) {
    midiLearn.add(index);
}

void AM_AudioMan::removeMidiAssigns(int32_t index) {
    midiLearn.removeAssigns(index);
}

void AM_AudioMan::clearMidiAssigns() {
    midiLearn.clearAssigns();
}

// ---------------------------------------------------------------------------------------------------------
// The render's side of the queue [audio thread]

void AM_AudioMan::takeMidiEvents() {
    // Has to run before dispatchMidiEvents and carryOverMidiEvents, which walk the queue as the
    // swap leaves it.
    midiQueue.swapBuffers();
    midiQueue.removeDuplicateNotes();
}

// The range excludes end, so adjoining ranges deliver an event once. Times become relative to the
// range: with start 64 and end 128, an event at 100 arrives with offset 36.
void AM_AudioMan::dispatchMidiEvents(int32_t start, int32_t end) {
    AM_MidiEventChain* head = renderContext != nullptr ? renderContext->midiChainHead : nullptr;
    if (head == nullptr) return;
    for (const AM_MidiEvent& event : midiQueue)
        if (event.timestamp >= start && event.timestamp < end)
            head->receiveEvent(event.type, event.id, event.field1, event.field2, event.timestamp - start);
}

// Keeps events that lie beyond this block: with 512 frames, one at 600 comes back at 88 in the
// next. The push happens while the loop still walks the queue, so it must not write to the buffer
// being walked.
void AM_AudioMan::carryOverMidiEvents(int32_t frames) {
    for (const AM_MidiEvent& event : midiQueue) {
        if (event.timestamp < frames) continue;
        AM_MidiEvent later = event;
        later.timestamp -= frames;
        midiQueue.push(later);
    }
}
