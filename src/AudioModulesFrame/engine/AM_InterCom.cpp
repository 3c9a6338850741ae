/*
 * Carries text messages between the engine's modules and the editor, each text laid out as
 * addressees, message and data behind the markers \@, \# and \+. Outgoing messages are formatted
 * by sendMessage into a ring of slots, which the editor drains through the queued-count and
 * transmit parameters. Incoming texts reach setParameterComplex, are split, and are handed by
 * deliver to classes or single modules. The ring, its indices and the count change under one mutex
 * shared by all instances, while deliveries are serialised by a separate recursive mutex.
 */
#include "AudioModulesFrame/engine/AM_InterCom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"

namespace {

constexpr uint32_t kMessageInFlags = 0x8001180;
constexpr uint32_t kMessageOutFlags = 0x8000180;
constexpr int32_t kInterComFlags = kTypeAudioMetaProcess | kFlagAttachToParent;

// Class names by class bit: name k addresses the objects whose flags carry 1 << k.
constexpr const char* kClassNames[] = {
    "AudioMan",    "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
    "AudioEffect", "AudioProxy",  "ViewMan",      "ViewObject",       "ViewControl",    "ViewGraphic",
    "ViewColour",  "ViewSurface", "ViewFilter",   "ViewSceneObject",
};

// Each thread has its own flag; sendMessage reads it to decide whether it may wait for the bus.
thread_local bool onAudioThread = false;

// Appends `c` to the text of `capacity` bytes that holds `length` characters, dropping what does not fit.
void appendCut(char* text, std::size_t capacity, std::size_t& length, char c) {
    // The extra 1 reserves the terminating zero, so a text of 8 bytes holds at most 7 characters.
    if (length + 1 >= capacity) return;
    text[length++] = c;
    text[length] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Message texts

int32_t formatInterComText(char* out, std::size_t size, const char* addressees, const char* message,
                           const char* data) {
    if (size == 0) return 0;
    const int written = std::snprintf(out, size, "\\@%s\\#%s\\+%s", addressees != nullptr ? addressees : "",
                                      message != nullptr ? message : "", data != nullptr ? data : "");
    if (written < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length the whole text would need, even when it was cut. With size 16
    // and a needed length of 20 the result is 15, the characters really stored.
    return static_cast<int32_t>(std::min(static_cast<std::size_t>(written), size - 1));
}

// Splits in one pass, with `part` naming the field that receives the next character.
// "\@osc,AudioMixer\#play\+3" gives the addressees "osc" and "AudioMixer", the message "play" and
// the data "3". Text before the first marker counts as data, and a backslash that starts no marker
// is kept as an ordinary character. Each field is cut to its own size.
void splitInterComText(const char* text, std::size_t maxLength, AM_InterComParts& parts) {
    parts = AM_InterComParts{};
    enum class Part { Address, Message, Data } part = Part::Data;
    std::size_t lengths[AM_InterComParts::kMaxAddressees] = {};
    std::size_t messageLength = 0;
    std::size_t dataLength = 0;
    bool tooManyAddressees = false;
    for (std::size_t i = 0; i < maxLength && text[i] != '\0'; ++i) {
        const char c = text[i];
        // Past the limit the next character is taken as zero, so a backslash at the very end never
        // causes a read beyond maxLength.
        const char next = i + 1 < maxLength ? text[i + 1] : '\0';
        if (c == '\\' && (next == '@' || next == '#' || next == '+')) {
            part = next == '@' ? Part::Address : next == '#' ? Part::Message : Part::Data;
            // A second address marker opens no new addressee; its text continues the last name.
            // Only a comma starts another.
            if (part == Part::Address && parts.numAddressees == 0) parts.numAddressees = 1;
            ++i;
            continue;
        }
        switch (part) {
        case Part::Address:
            if (c == ',') {
                if (parts.numAddressees < AM_InterComParts::kMaxAddressees)
                    ++parts.numAddressees;
                else
                    tooManyAddressees = true;
                continue;
            }
            if (tooManyAddressees) continue;
            appendCut(parts.addressees[parts.numAddressees - 1], AM_InterComParts::kNameSize,
                      lengths[parts.numAddressees - 1], c);
            continue;
        case Part::Message:
            appendCut(parts.message, AM_InterComParts::kNameSize, messageLength, c);
            continue;
        case Part::Data:
            appendCut(parts.data, AM_InterComParts::kDataSize, dataLength, c);
            continue;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// AM_InterComObject

std::mutex& AM_InterComObject::busMutex() {
    // One mutex for all instances in the process, created on first use.
    static std::mutex mutex;
    return mutex;
}

// Remembers the earlier state so that nested scopes work: leaving an inner one keeps the thread
// marked until the outermost ends.
AM_InterComObject::AudioThreadScope::AudioThreadScope() : previous(onAudioThread) {
    onAudioThread = true;
}

AM_InterComObject::AudioThreadScope::~AudioThreadScope() {
    onAudioThread = previous;
}

AM_InterComObject::AM_InterComObject(AM_AudioMan& owner)
    : AM_AudioObject(&owner, "iCom"),
      audioMan(owner), infos{ParamInfo("iMSG", "intercom MSG", kParamTypeComplexText, 0.0f, 0.0f, 1.0f),
                             ParamInfo("iMSGt", "MSG transmit", kParamTypeComplexText, 0.0f, 0.0f, 1.0f),
                             ParamInfo("MSGqd", "messages queued", ParamKind::Display, 0.0f, 0.0f, 0.0f)} {
    flags |= kInterComFlags;
    numParameters = kNumParameters;
    infos[kMessageIn].flags = kMessageInFlags;
    infos[kMessageOut].flags = kMessageOutFlags;
    const auto bytes = static_cast<unsigned>(slotCount * slotSize);
    ring = static_cast<char*>(AM_MEM_ALLOC(bytes));
    // Every slot starts as an empty, terminated string.
    std::memset(ring, 0, bytes);
}

AM_InterComObject::~AM_InterComObject() {
    AM_MEM_FREE(ring);
}

ParamInfo* AM_InterComObject::getParameterInfo(int32_t local) {
    if (local < 0 || local >= kNumParameters) return nullptr;
    // The text limits leave out the terminating zero, hence the - 1; the queue's maximum is the
    // plain slot count.
    infos[kMessageIn].maxValue = static_cast<float>(kMessageInSize - 1);
    infos[kMessageOut].maxValue = static_cast<float>(slotSize - 1);
    infos[kQueued].maxValue = static_cast<float>(slotCount);
    return &infos[local];
}

void* AM_InterComObject::getParameterPointer(int32_t local) {
    return local == kQueued ? &queued : nullptr;
}

// Takes the oldest waiting message out of the ring, so asking for this parameter's data changes
// state. The result is null when nothing waits.
void* AM_InterComObject::getParameterData(int32_t local) {
    if (local != kMessageOut) return nullptr;
    std::lock_guard<std::mutex> guard(busMutex());
    if (!(queued > 0.5f)) return nullptr;
    // readIndex names the slot read last, so it steps forward before reading, just as writeIndex
    // does before writing. The two are equal when the ring is empty.
    readIndex = (readIndex + 1) % slotCount;
    storeCell(queued, std::max(queued - 1.0f, 0.0f));
    // The copy lets the caller read the text after the lock is released, while senders reuse the
    // slot. It holds until the next poll overwrites it.
    std::memcpy(polled, slot(readIndex), sizeof polled);
    return polled;
}

int32_t AM_InterComObject::getQueuedCount() const {
    std::lock_guard<std::mutex> guard(busMutex());
    return static_cast<int32_t>(queued);
}

// Returns false only when the audio thread finds the bus taken; the message is then counted as
// dropped. Other threads wait for the mutex. A true result does not promise delivery, since a full
// ring gives up its oldest message later.
bool AM_InterComObject::sendMessage(const char* addressees, const char* message, const char* data) {
    std::unique_lock<std::mutex> lock(busMutex(), std::defer_lock);
    if (onAudioThread) {
        if (!lock.try_lock()) {
            dropped.fetch_add(1);
            AM_STD::debugPrintf("Warning: InterCom bus busy, message %s dropped",
                                message != nullptr ? message : "");
            return false;
        }
    } else {
        lock.lock();
    }
    writeIndex = (writeIndex + 1) % slotCount;
    // One slot stays unused by waiting messages, because a completely filled ring would have equal
    // indices like an empty one. With 4 slots, read index 0 and write index 3, slots 1 to 3 wait.
    // The next message goes into slot 0, the read index moves to 1 and slot 1 is lost, so 3
    // messages still wait and the count must not grow.
    const bool full = queued >= static_cast<float>(slotCount - 1);
    if (full) {
        readIndex = (readIndex + 1) % slotCount;
        AM_STD::debugPrint("Too many messages queued");
    }
    formatInterComText(slot(writeIndex), static_cast<std::size_t>(slotSize), addressees, message, data);
    if (!full) storeCell(queued, queued + 1.0f);
    posted.fetch_add(1, std::memory_order_release);
    return true;
}

void AM_InterComObject::setParameterComplex(int32_t local, const void* data, int32_t length) {
    if (local != kMessageIn || data == nullptr) return;
    // A length of zero or less means "unknown": the split then runs to the terminating zero or to
    // kMessageInSize, whichever comes first.
    const auto limit =
        static_cast<std::size_t>(length > 0 ? std::min(length, kMessageInSize) : kMessageInSize);
    AM_InterComParts parts;
    splitInterComText(static_cast<const char*>(data), limit, parts);
    deliver(parts);
}

// "AudioMixer" stands at index 5 and gives 1 << 5 = 32. The result 0 means the name is not a class
// and has to be looked up as a module.
int32_t AM_InterComObject::classBit(const char* name) {
    for (std::size_t k = 0; k < std::size(kClassNames); ++k)
        if (std::strcmp(name, kClassNames[k]) == 0) return 1 << k;
    return 0;
}

// Class addressees first, as one broadcast with their bits; then every other addressee in order.
void AM_InterComObject::deliver(const AM_InterComParts& parts) {
    // The mutex is recursive because a receiver may start another delivery on the same thread. The
    // outer message and data are therefore saved here and put back at the end.
    std::lock_guard<std::recursive_mutex> guard(deliveryMutex);
    const char* outerMessage = currentMessage;
    const char* outerData = currentData;
    // The broadcast itself carries no text, so the receivers' message is held in these members.
    // They point into `parts` and are valid only during this call.
    currentMessage = parts.message;
    currentData = parts.data;
    int32_t mask = 0;
    for (int32_t i = 0; i < parts.numAddressees; ++i)
        mask |= classBit(parts.addressees[i]);
    // "AudioMixer,osc,AudioEffect" gives the mask 32 | 64 = 96, hence one broadcast for both
    // classes; "osc" follows in the loop below.
    if (mask != 0) AM_Object::sendMessage(mask, kMessageInterCom, 0, static_cast<AM_Object*>(this));
    for (int32_t i = 0; i < parts.numAddressees; ++i) {
        const char* name = parts.addressees[i];
        if (classBit(name) != 0) continue;
        // Modules are searched first, so a module called "Preferences" would receive the message
        // in place of the engine.
        if (AM_AudioObject* module = audioMan.findModule(name)) {
            module->receiveCom(parts.message, parts.data);
        } else if (std::strcmp(name, "Preferences") == 0) {
            audioMan.receivePreferencesCom(parts.message, parts.data);
        } else {
            AM_STD::debugPrintf("AM_InterComObject::setParameterComplex addressee not found for name: \"%s\"",
                                name);
        }
    }
    currentMessage = outerMessage;
    currentData = outerData;
}

// ---------------------------------------------------------------------------------------------------------
// The editor's side

int32_t pollInterComMessages(AM_AudioMan& engine,
                             const std::function<void(const AM_InterComParts&)>& receive) {
    return pollInterComMessages(engine, findInterComPoll(engine), receive);
}

// Looks the two parameters up by name once, so that a caller who polls repeatedly can keep the
// IDs. If either is missing, an empty result is returned.
AM_InterComPoll findInterComPoll(AM_AudioMan& engine) {
    const ParamInfo* queuedInfo = engine.findParameter("iCom", "MSGqd");
    const ParamInfo* transmitInfo = engine.findParameter("iCom", "iMSGt");
    if (queuedInfo == nullptr || transmitInfo == nullptr) return {};
    return {queuedInfo->ParamID, transmitInfo->ParamID};
}

int32_t pollInterComMessages(AM_AudioMan& engine, const AM_InterComPoll& poll,
                             const std::function<void(const AM_InterComParts&)>& receive) {
    if (!poll.found()) return 0;
    int32_t received = 0;
    // Runs until the queue is empty, including messages that arrive meanwhile. The count and the
    // text are fetched in separate steps, so another reader may take the last message in between;
    // the null text then ends the loop.
    while (engine.getParameterValue(poll.queued, false) > 0.5f) {
        const auto* text = static_cast<const char*>(engine.getParameterValueComplex(poll.transmit));
        if (text == nullptr) break;
        AM_InterComParts parts;
        // Split into a local copy before `receive` runs, since the next poll reuses the text's
        // buffer.
        splitInterComText(text, AM_InterComObject::kSlotSize, parts);
        ++received;
        if (receive) receive(parts);
    }
    return received;
}

void sendInterComMessage(AM_AudioMan& engine, const char* addressees, const char* message, const char* data) {
    const ParamInfo* info = engine.findParameter("iCom", "iMSG");
    if (info == nullptr) return;
    char cutAddressees[AM_InterComParts::kNameSize];
    char cutMessage[AM_InterComParts::kNameSize];
    // Limiting both names first keeps an overlong one from using up the text buffer; the data gets
    // the remaining room and is cut at its end.
    std::snprintf(cutAddressees, sizeof cutAddressees, "%s", addressees != nullptr ? addressees : "");
    std::snprintf(cutMessage, sizeof cutMessage, "%s", message != nullptr ? message : "");
    char text[AM_InterComObject::kMessageInSize];
    const int32_t length = formatInterComText(text, sizeof text - 1, cutAddressees, cutMessage, data);
    // The length passed on includes the terminating zero. Formatting into one byte less than the
    // buffer keeps it at kMessageInSize - 1 or below.
    engine.setParameterValueComplex(info->ParamID, text, static_cast<uint32_t>(length + 1));
}
