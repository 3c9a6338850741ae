/*
 * Gives the modules of an audio tree their shared behaviour: names, numbering, parameters, memory,
 * modulation activity and event chains. Most tree-wide work recurses through first child and next
 * sibling, so a call on one object also covers its later siblings. Messages hand out module,
 * circuit and modulation source numbers from running counters, and later messages use these
 * numbers as table positions, so numbering comes first. Memory likewise takes two passes: the
 * sizing calls store each object's strides, then `assignMemory` walks in the same order and hands
 * out the addresses.
 */
#include "AudioModulesFrame/core/AM_AudioObject.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/core/AM_RandomGenerator.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"

namespace {

// The number of int32 entries that a row map message must carry.
constexpr int32_t kRowMapSize = 32;
constexpr int32_t kModSourceDescriptor = 0x000A0000;
constexpr int32_t kParameterChanged = 1; // host callback opcode

// Rounds a byte count up to a multiple of 16: 1 gives 16, 16 stays, 17 gives 32. Blocks laid end
// to end thus keep the 16-byte alignment of the first one, and their sizes divide evenly into
// floats.
int32_t roundUp16(int32_t bytes) {
    return (bytes + 15) & ~15;
}

// Copies `text` into `target` of `size` bytes, cut and terminated.
void copyText(char* target, std::size_t size, const char* text) {
    // `size` must be at least 1, as one byte is kept for the terminator. A null `text` gives an
    // empty one.
    const std::size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length > 0) std::memcpy(target, text, length);
    target[length] = '\0';
}

// The text after the first ": " of a full name (after the first ':' when no blank follows it), or the whole
// name without ':'.
const char* longPartOf(const char* fullName) {
    const char* colon = std::strchr(fullName, ':');
    if (colon == nullptr) return fullName;
    // Reading `colon[1]` is in range even when the colon comes last, since the terminator follows
    // it.
    return colon[1] == ' ' ? colon + 2 : colon + 1;
}

// Searches depth first through `node`, its later siblings and what lies below them, and returns
// the first exact match. A null start finds nothing.
AM_AudioObject* findShortName(AM_AudioObject* node, const char* shortName) {
    for (; node != nullptr; node = node->nextAudioSibling()) {
        if (std::strcmp(node->shortName, shortName) == 0) return node;
        if (AM_AudioObject* found = findShortName(node->firstAudioChild(), shortName)) return found;
    }
    return nullptr;
}

// Lets modules without a process function of their own be run through a plain function pointer:
// the call goes to `process` of the object named in the entry.
void defaultProcessFunction(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry,
                            RenderContext* ctx) {
    entry->object->process(firstSubBlock, numSubBlocks, entry, ctx);
}

// Keeps the low 23 bits of the float's bit pattern; the value itself is not converted. Two such
// words hold 46 source bits, which is the limit asserted in `reserveModSources`.
uint32_t mantissaBits(float word) {
    return std::bit_cast<uint32_t>(word) & 0x7FFFFFu;
}

// The 128-byte text buffer `*text`, allocated on first use, takes a copy of `source`.
void storeText(char** text, const void* source) {
    // Later texts overwrite the same buffer; the destructor frees it.
    if (*text == nullptr) *text = static_cast<char*>(AM_MEM_ALLOC(AM_AudioObject::kTextSize));
    copyText(*text, AM_AudioObject::kTextSize, static_cast<const char*>(source));
}

} // namespace

bool ModuleInfo::matchesName(const char* text) const {
    return matchesShortNameField(shortName, sizeof shortName, hasAliases != 0, text);
}

// Splits the full name: the part before the first ':' becomes the short name, so "Flt : Filter"
// gives "Flt". A name without a colon serves as its own short name, cut to the largest length.
AM_AudioObject::AM_AudioObject(AM_IAudioEngine* owner, const char* objectName) : engine(owner) {
    flags = kTypeAudioObject;
    copyText(name, sizeof name, objectName != nullptr ? objectName : "untitled");
    std::size_t length = std::strcspn(name, ":");
    if (length > kMaxShortNameLength) length = kMaxShortNameLength;
    // Trimming comes after the cut, so a blank that the cut leaves at the end goes too.
    while (length > 0 && name[length - 1] == ' ')
        --length;
    // Copies the characters without a terminator, so the zero byte that the later strcmp and
    // strlen calls on `shortName` need must already be there.
    std::memcpy(shortName, name, length);
}

AM_AudioObject::~AM_AudioObject() {
    if (messageText != nullptr) AM_MEM_FREE(messageText);
    if (comText != nullptr) AM_MEM_FREE(comText);
    // The record belongs to its users together: `allocSharedMemory` creates it with a count of 1
    // and `setSharedMemory` adds one for each further object. Whichever user goes last frees it,
    // so the buffer may outlive the object that allocated it.
    if (sharedMemory != nullptr && --sharedMemory->users == 0) {
        AM_STD::debugPrintf("%s deletes sharedMemoryRec of size %d", name, sharedMemory->size);
        if (sharedMemory->buffer != nullptr) AM_MEM_FREE(sharedMemory->buffer);
        delete sharedMemory;
    }
}

// Null when there is no child or when the first one is not an AM_AudioObject. The recursive walks
// use this and `nextAudioSibling`, so they end at a node of another type.
AM_AudioObject* AM_AudioObject::firstAudioChild() const {
    return dynamic_cast<AM_AudioObject*>(getFirstChild());
}

AM_AudioObject* AM_AudioObject::nextAudioSibling() const {
    return dynamic_cast<AM_AudioObject*>(getNextSibling());
}

// ---------------------------------------------------------------------------------------------------------
// Messages

// Every message handled here but the diagnostics carries its counter, table or text; one that arrives
// without is left to the base like an unknown number.
void AM_AudioObject::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (payload == nullptr && message != kMessageDataDiagnostics) {
        AM_Tree::receiveMessage(sender, message, argument, payload);
        return;
    }
    // Holds a meaningful counter just for the numbering messages; the other cases cast `payload`
    // to their own type.
    auto* counter = static_cast<int32_t*>(payload);
    switch (message) {
    case kMessageInterCom:
        // The sender must pass an AM_Object pointer as the payload, because the cast from void*
        // cannot adjust a pointer to another base class.
        if (auto* delivery = dynamic_cast<AM_IInterComDelivery*>(static_cast<AM_Object*>(payload)))
            receiveCom(delivery->getCurrentMessage(), delivery->getCurrentData());
        return;
    // Writes to the slot `moduleIndex`, so the modules must have been numbered before.
    case kMessageModuleInfo:
        fillModuleInfo(static_cast<ModuleInfo*>(payload));
        return;
    case kMessageReserveModSources:
        reserveModSources(counter);
        return;
    case kMessageReserveModRows:
        // An object without rows leaves both the counter and its `firstModRow` alone.
        if (numModRows > 0) {
            firstModRow = *counter;
            *counter += numModRows;
        }
        return;
    // The names go to the slots from `firstModSource` on, so this must follow
    // kMessageReserveModSources, and the table must reach up to the highest reserved number.
    case kMessageModSourceNames:
        for (int32_t i = 0; i < numModSources; ++i)
            getModSourceName(i, static_cast<ModSourceName*>(payload) + firstModSource + i);
        return;
    case kMessageNumberModules:
        // The counter is left at the next free number, so after the last module it gives the table
        // size when it started at 0.
        moduleIndex = (*counter)++;
        return;
    case kMessageModuleTable:
        static_cast<AM_AudioObject**>(payload)[moduleIndex] = this;
        return;
    case kMessageComText:
        storeText(&comText, payload);
        return;
    case kMessageRowMap:
        // Reads the full 32 entries, whatever the payload holds.
        std::memcpy(rowMap, payload, sizeof(int32_t) * kRowMapSize);
        return;
    case kMessageNumberCircuits:
        // Circuits have a second numbering of their own beside the module index.
        if ((flags & kTypeAudioCircuit) != 0) circuitIndex = (*counter)++;
        return;
    case kMessageCircuitIndices:
        // Maps circuit number to module number, so both numberings must be done. Objects with a
        // negative circuit index write nothing.
        if (circuitIndex >= 0) counter[circuitIndex] = moduleIndex;
        return;
    case kMessageDataDiagnostics:
        dataDiagnostics();
        return;
    case kMessageText:
        storeText(&messageText, payload);
        return;
    default:
        AM_Tree::receiveMessage(sender, message, argument, payload);
    }
}

// Takes the next `numModSources` source numbers from the engine's counter and marks them as own.
void AM_AudioObject::reserveModSources(int32_t* counter) {
    if (numModSources <= 0) return;
    // Source numbers must start at 1, because number 1 takes bit 0. With the counter at 22 and
    // three sources, this object gets 22, 23 and 24: bits 21 and 22 of the first word and bit 0 of
    // the second. The counter moves on to 25.
    firstModSource = *counter;
    *counter += numModSources;
    for (int32_t number = firstModSource; number < firstModSource + numModSources; ++number) {
        AM_ASSERT(number <= kMaxModSourceNumbers, "Modulators exceed 46, need to increse ModUsageBits");
        // The split at 23 matches the 23 bits that `mantissaBits` reads from each word of the
        // render context.
        if (number <= 23)
            modUsageBits[0] |= 1u << (number - 1);
        else
            modUsageBits[1] |= 1u << (number - 24);
    }
}

void AM_AudioObject::fillModuleInfo(ModuleInfo* table) const {
    // The table needs an entry for each module number, as the position comes from the numbering
    // message.
    ModuleInfo& info = table[moduleIndex];
    std::memcpy(info.shortName, shortName, sizeof info.shortName);
    copyText(info.longName, sizeof info.longName, longPartOf(name));
    info.moduleIndex = moduleIndex;
    info.group = group;
    info.hasAliases = hasAliases;
}

const char* AM_AudioObject::getName() const {
    return name;
}

void AM_AudioObject::add(AM_Tree* node) {
    auto* child = dynamic_cast<AM_AudioObject*>(node);
    if (child == nullptr) {
        AM_Tree::add(node);
        return;
    }
    // The search runs before the child is linked in, or it would find the child itself. A clash is
    // just logged and the child is added anyway; names further down in the child's subtree are not
    // compared.
    if (AM_AudioObject* found = findShortName(dynamic_cast<AM_AudioObject*>(getRoot()), child->shortName))
        AM_STD::debugPrintf("AM_AudioObject::add: new item \"%s\" is conflicting with module \"%s",
                            child->name, found->name);
    AM_Tree::add(child);
    // The child and what lies below it take over this object's group, while its siblings are left
    // alone.
    child->setGroup(group, true, false);
}

// ---------------------------------------------------------------------------------------------------------
// Simple operations

void AM_AudioObject::traceLabel(const char*) {}

// Adds up the latencies of this object and its later siblings as stages in series: active modules
// with 64 and 16 and an inactive one with 32 between them give 80. What lies below an object
// counts just for circuits, where each child applies its own activity test.
int32_t AM_AudioObject::getLatency() {
    int32_t total = isActive() ? latency : 0;
    if ((flags & kTypeAudioCircuit) != 0 && firstAudioChild() != nullptr)
        total += firstAudioChild()->getLatency();
    if (nextAudioSibling() != nullptr) total += nextAudioSibling()->getLatency();
    return total;
}

bool AM_AudioObject::allowsParameterCopy() {
    return true;
}

void AM_AudioObject::initVoices() {}

void AM_AudioObject::setSharedPointer(void* pointer) {
    sharedPointer = pointer;
    if (AM_AudioObject* child = firstAudioChild()) child->setSharedPointer(pointer);
}

void* AM_AudioObject::getSharedPointer() {
    return sharedPointer;
}

void AM_AudioObject::voicesReplicated() {}

// Returns a zeroed block of at least `size` bytes, shared through the record. A request that fits
// gets the present block with its contents; a larger one frees it and starts a new zeroed block.
// Pointers obtained before such growth are then invalid, so users must fetch the address again.
void* AM_AudioObject::allocSharedMemory(int32_t size) {
    if (sharedMemory == nullptr) sharedMemory = new SharedMemoryRecord{nullptr, 0, this, 1};
    if (sharedMemory->size < size) {
        if (sharedMemory->buffer != nullptr) AM_MEM_FREE(sharedMemory->buffer);
        sharedMemory->buffer = AM_MEM_ALLOC(static_cast<unsigned>(size));
        std::memset(sharedMemory->buffer, 0, static_cast<std::size_t>(size));
        sharedMemory->size = size;
    }
    return sharedMemory->buffer;
}

void AM_AudioObject::setSharedMemory(SharedMemoryRecord* record) {
    // The first record stays, whether it was set here or made by `allocSharedMemory`. Returning
    // before the count is raised keeps one count per object, matching the single decrease in the
    // destructor.
    if (sharedMemory != nullptr) {
        if (record != nullptr) AM_STD::debugPrintf("Duplicate Shared Memory Pointer ERROR in %s", name);
        return;
    }
    if (record == nullptr) return;
    sharedMemory = record;
    ++record->users;
}

bool AM_AudioObject::matchesShortName(const char* text) {
    const std::size_t length = std::strlen(text);
    const std::size_t ownLength = std::strlen(shortName);
    if (length > ownLength) return false;
    // A shorter text must match the start of the short name, while one of equal length may differ
    // in its last character: for "Osc1", both "Osc" and "Osc2" match. An empty text matches any
    // name.
    const std::size_t compared = length == ownLength && length > 0 ? length - 1 : length;
    return std::strncmp(text, shortName, compared) == 0;
}

// A module that declares parameters must override this, since `getParameterInfoInTree` treats null
// for a declared parameter as an error.
ParamInfo* AM_AudioObject::getParameterInfo(int32_t) {
    return nullptr;
}

int32_t AM_AudioObject::getValueStrings(int32_t, const AM_Name32**) {
    return 0;
}

void* AM_AudioObject::getParameterPointer(int32_t) {
    return nullptr;
}

// Stepped kinds (integer and parameter reference) keep their value as an int32 in the cell.
float AM_AudioObject::getParameterFloat(int32_t local) {
    const void* cell = getParameterPointer(local);
    if (cell == nullptr) return 0.0f;
    const ParamInfo* info = getParameterInfo(local);
    const bool stepped =
        info != nullptr && (info->type == static_cast<int32_t>(ParamKind::Integer) ||
                            info->type == static_cast<int32_t>(ParamKind::ParameterReference));
    if (stepped) {
        int32_t value;
        // The cell's bytes are read as an integer and then converted, so a stored 3 returns 3.0.
        // Read as a float, the same bytes would give a tiny unrelated value.
        std::memcpy(&value, cell, sizeof value);
        return static_cast<float>(value);
    }
    float value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

void* AM_AudioObject::getParameterData(int32_t) {
    return nullptr;
}

void AM_AudioObject::setParameter(int32_t, float&, float) {}

void AM_AudioObject::setParameterComplex(int32_t, const void*, int32_t) {}

bool AM_AudioObject::resetParameterComplex(int32_t) {
    return false;
}

void AM_AudioObject::setModuleParameter(int32_t local, float value, bool notify) {
    if (engine == nullptr) return;
    // Local numbers count from the module's first parameter: with a first index of 40, local 3 is
    // engine parameter 43. `setFirstParameterIndex` must have run before.
    const int32_t index = firstParameterIndex + local;
    engine->setParameterValue(index, value, false);
    // The host is told after the value is set, so a host that reads it back in the callback finds
    // the new one.
    if (notify) engine->callHostCallback(kParameterChanged, index);
}

float AM_AudioObject::getModuleParameter(int32_t local) {
    return engine != nullptr ? engine->getParameterValue(firstParameterIndex + local, false) : 0.0f;
}

AM_AudioObjectMethod* AM_AudioObject::createMethod(const char*, int32_t) {
    return nullptr;
}

int32_t AM_AudioObject::getFirstParameterIndex() {
    return firstParameterIndex;
}

ProcessFunction AM_AudioObject::getProcessFunction(RenderContext*) {
    return &defaultProcessFunction;
}

void AM_AudioObject::process(int32_t*, int32_t*, ModuleEntry*, RenderContext*) {}

bool AM_AudioObject::hasModSources() {
    return numModSources > 0;
}

void AM_AudioObject::resetVoices() {}

void AM_AudioObject::getModSourceName(int32_t index, ModSourceName* out) {
    char numbered[kNameSize + 16];
    // The number is added just for modules with two or more sources and counts from 0: "Lfo: Wave"
    // with two sources gives "Wave 0" and "Wave 1".
    std::snprintf(numbered, sizeof numbered, "%s %d", longPartOf(name), index);
    copyText(out->name, sizeof out->name, numModSources >= 2 ? numbered : longPartOf(name));
    out->descriptor = kModSourceDescriptor;
    out->size = 1;
}

void AM_AudioObject::setGroup(int32_t newGroup, bool children, bool siblings) {
    group = newGroup;
    // Passing true for siblings here reaches the whole list of children, even when this object's
    // own siblings are to be left out.
    if (children && firstAudioChild() != nullptr) firstAudioChild()->setGroup(newGroup, true, true);
    if (siblings && nextAudioSibling() != nullptr) nextAudioSibling()->setGroup(newGroup, children, true);
}

int32_t AM_AudioObject::getGroup() {
    return group;
}

void AM_AudioObject::changeUseCount(bool increase) {
    // The count has no lower bound and `isInUse` tests for non-zero, so increases and decreases
    // must be paired.
    useCount += increase ? 1 : -1;
}

bool AM_AudioObject::isInUse() {
    // A circuit answers by its own count alone; any other object also counts as used when
    // something below it is.
    if ((flags & kTypeAudioCircuit) != 0) return useCount != 0;
    for (AM_AudioObject* child = firstAudioChild(); child != nullptr; child = child->nextAudioSibling())
        if (child->isInUse()) return true;
    return useCount != 0;
}

// Remembers the first object attached under the current key pair in slot 0 and the latest in slot
// 1. Once a new pair has made A the first, attaching B with the same keys returns A and leaves A
// and B in the slots. A change of keys puts the new object in both slots and returns null.
void* AM_AudioObject::attach(void* object, int32_t key0, int32_t key1) {
    auto* parentObject = dynamic_cast<AM_AudioObject*>(getParent());
    if ((flags & kFlagAttachToParent) != 0 && parentObject != nullptr)
        return parentObject->attach(object, key0, key1);
    attached[1] = object;
    if (attachKey[0] == key0 && attachKey[1] == key1) return attached[0];
    attachKey[0] = key0;
    attachKey[1] = key1;
    attached[0] = object;
    return nullptr;
}

// Reads this object's own slot; an `attach` call forwarded to the parent is recorded there, not
// here.
void* AM_AudioObject::getAttachment() {
    return attached[0];
}

void* AM_AudioObject::getLatestAttachment() {
    return attached[1];
}

void AM_AudioObject::dataDiagnostics() {
    static constexpr const char* kDashes = "------------------------------------------------------------\n";
    AM_STD::debugPrint(kDashes);
    AM_STD::debugPrintf("DataDiagnostics Object %s:\n", name);
    AM_STD::debugPrint(kDashes);
}

void AM_AudioObject::setTestValue(float* value) {
    // Just the address is kept, so the float must stay alive until another address or null is set.
    testValue = value;
}

void AM_AudioObject::testPrint(const char* label) {
    if (testValue == nullptr) {
        AM_STD::debugPrintf("#TEST# NULL @ %s - (%s)\n", label, name);
        return;
    }
    if (*testValue != 0.0f)
        AM_STD::debugPrintf("#TEST# %f @ %s - (%s)\n", static_cast<double>(*testValue), label, name);
}

// ---------------------------------------------------------------------------------------------------------
// Randomisation

void AM_AudioObject::randomizeParameters(float amount) {
    if (engine == nullptr) return;
    // Covers this module's own parameters; `randomizeAll` does the walk over the tree.
    for (int32_t local = 0; local < numParameters; ++local)
        randomizeParameter(local, amount);
}

// Continuous parameters move towards a random point of their range by `amount` percent. A stepped parameter
// draws g in [0, 150): above 100 it goes back to its default, and when `amount` exceeds g it jumps to a
// random step. Parameters kept out of presets and other kinds stay as they are.
void AM_AudioObject::randomizeParameter(int32_t local, float amount) {
    // Needs the module number and an engine; `randomizeParameters` has checked the engine.
    const int32_t index = engine->findParameterIndex(moduleIndex, local);
    if (index < 0) return;
    const ParamInfo* info = engine->getParameterInfo(index, false);
    if (info == nullptr || (info->flags & (kParamFlagNotInPreset | kParamFlagNotInState)) != 0) return;
    AM_RandomGenerator& random = engine->getRandomGenerator();
    const float current = engine->getParameterValue(index, false);
    const float range = info->maxValue - info->minValue;
    float value;
    if (info->type == static_cast<int32_t>(ParamKind::Continuous)) {
        const float target = info->minValue + random.next() * range;
        // In a range of 0 to 10 with a current value of 2, a draw of 0.8 gives the target 8, and
        // an amount of 50 lands halfway, at 5.
        value = current + amount * 0.01f * (target - current);
    } else if (info->type == static_cast<int32_t>(ParamKind::Integer)) {
        const float g = random.next() * 150.0f;
        value = g > 100.0f ? info->defaultValue : current;
        // With g at 60, an amount of 70 jumps and one of 50 keeps the current step. This test
        // comes second, so an amount above 100 can also override the return to the default.
        // Rounding gives the two end steps half the share of an inner one when draws are spread
        // evenly.
        if (amount > g) value = std::round(info->minValue + random.next() * range);
    } else {
        return;
    }
    engine->setParameterValue(index, value, false);
}

int32_t AM_AudioObject::getLinkedModules(AM_AudioObject*** list) {
    *list = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Event chains

AM_MidiEventChain* AM_AudioObject::linkMidiEventChain(AM_MidiEventChain* link) {
    // Appends the MIDI-taking objects to the chain in tree order, parent before children before
    // later siblings. `link` is the present last element and must not be null; the new last
    // element is returned for the caller to go on from.
    if ((flags & kFlagTakesMidi) != 0) {
        // The base pointer selects the `next` of the MIDI chain; the gate chain has its own, so
        // one object can stand in both.
        AM_MidiEventChain* own = this;
        own->next = nullptr;
        link->next = own;
        link = own;
    }
    if (AM_AudioObject* child = firstAudioChild()) link = child->linkMidiEventChain(link);
    if (AM_AudioObject* sibling = nextAudioSibling()) link = sibling->linkMidiEventChain(link);
    return link;
}

AM_GateEventChain* AM_AudioObject::linkGateEventChain(AM_GateEventChain* link) {
    if ((flags & kFlagTakesGates) != 0) {
        // Clearing `next` first ends the chain here even when the object was linked before.
        AM_GateEventChain* own = this;
        own->next = nullptr;
        link->next = own;
        link = own;
    }
    if (AM_AudioObject* child = firstAudioChild()) link = child->linkGateEventChain(link);
    if (AM_AudioObject* sibling = nextAudioSibling()) link = sibling->linkGateEventChain(link);
    return link;
}

// ---------------------------------------------------------------------------------------------------------
// Memory

int32_t AM_AudioObject::sizeVoiceMemory() {
    // Returns bytes but stores the stride in floats. A state of 20 bytes for 2 channel instances
    // takes 40, rounded to 48, so `voiceStride` is 12.
    const int32_t own = roundUp16(getVoiceStateSize() * channelInstances);
    voiceStride = own / 4;
    int32_t total = own;
    // The children's memory is needed once per voice, this object's own state just once: 48 own
    // bytes and 32 below with 4 voices make 176.
    if (AM_AudioObject* child = firstAudioChild()) total += voiceCount * child->sizeVoiceMemory();
    if (AM_AudioObject* sibling = nextAudioSibling()) total += sibling->sizeVoiceMemory();
    return total;
}

int32_t AM_AudioObject::sizeDataMemory() {
    // Data memory is not multiplied by the voice count, so all voices of a module use one area.
    const int32_t own = roundUp16(getDataSize());
    dataSize = own / 4;
    int32_t total = own;
    if (AM_AudioObject* child = firstAudioChild()) total += child->sizeDataMemory();
    if (AM_AudioObject* sibling = nextAudioSibling()) total += sibling->sizeDataMemory();
    return total;
}

void AM_AudioObject::assignMemory(float** voice, float** dataArea, RenderContext* ctx) {
    // Needs the strides from both sizing calls and areas of at least the returned sizes. An
    // object's own state comes first, then its children's block for voice 0, the copies for
    // further voices and the later siblings.
    voiceState = *voice;
    data = *dataArea;
    *voice += voiceStride;
    *dataArea += dataSize;
    AM_AudioObject* child = firstAudioChild();
    if (child != nullptr) child->assignMemory(voice, dataArea, ctx);
    if (voiceCount > 1) {
        // This size in bytes is the distance between voices. The children have already moved
        // `*voice` past voice 0, so voiceCount - 1 blocks remain: 4 voices of 32 bytes advance it
        // by 96 bytes, or 24 floats.
        const int32_t childMemory = child != nullptr ? child->sizeVoiceMemory() : 0;
        // The children must have run `initData` by now, so that what it writes to their voice
        // state is copied to the other voices.
        if (child != nullptr) child->replicateVoices(voiceCount, childMemory);
        *voice += (((voiceCount - 1) * childMemory) & ~3) / 4;
    }
    if (AM_AudioObject* sibling = nextAudioSibling()) sibling->assignMemory(voice, dataArea, ctx);
    // Runs last, when the children and later siblings have their memory and have been initialised.
    initData(ctx);
}

void AM_AudioObject::initData(RenderContext*) {}

void AM_AudioObject::initVoicesAll() {
    if (AM_AudioObject* child = firstAudioChild()) child->initVoicesAll();
    if (AM_AudioObject* sibling = nextAudioSibling()) sibling->initVoicesAll();
    initVoices();
}

void AM_AudioObject::replicateVoices(int32_t count, int32_t stride) {
    replicatedCount = count;
    replicatedStride = stride;
    if (voiceState != nullptr) {
        // `stride` comes in bytes while `voiceStride` counts floats. Each object copies its own
        // state from voice 0 to the same offset in the other voices' blocks.
        const int32_t strideFloats = (stride & ~3) / 4;
        for (int32_t voice = 1; voice < count; ++voice)
            std::memcpy(voiceState + voice * strideFloats, voiceState, sizeof(float) * voiceStride);
    }
    if (AM_AudioObject* child = firstAudioChild()) child->replicateVoices(count, stride);
    if (AM_AudioObject* sibling = nextAudioSibling()) sibling->replicateVoices(count, stride);
    // Called after the objects below and the later siblings have been replicated.
    voicesReplicated();
}

float* AM_AudioObject::getVoiceState(int32_t instance) {
    // Gives the state in voice 0. With a stride of 12 floats and 2 channel instances, instance 1
    // starts 6 floats in. `instance` must be below `channelInstances`.
    return voiceState + instance * (voiceStride / channelInstances);
}

float* AM_AudioObject::getData() {
    return data;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters over the tree

int32_t AM_AudioObject::getNumParameters(bool tree) {
    // The tree count includes later siblings and must follow the same walk as
    // `treeParameterOwner`, which uses it to skip whole subtrees.
    if (!tree) return numParameters;
    int32_t total = numParameters;
    if (AM_AudioObject* child = firstAudioChild()) total += child->getNumParameters(true);
    if (AM_AudioObject* sibling = nextAudioSibling()) total += sibling->getNumParameters(true);
    return total;
}

// The object that declares parameter `index` of the walk over this object, its subtree and its next
// siblings, with the parameter's local number; null beyond the walk.
AM_AudioObject* AM_AudioObject::treeParameterOwner(int32_t index, int32_t* local) {
    if (index < 0) return nullptr;
    if (index < numParameters) {
        *local = index;
        return this;
    }
    // The index is made relative at each step: with 3 own parameters and 5 below, index 9 becomes
    // 6 and then 1, the next sibling's local number 1.
    index -= numParameters;
    if (AM_AudioObject* child = firstAudioChild()) {
        const int32_t below = child->getNumParameters(true);
        if (index < below) return child->treeParameterOwner(index, local);
        index -= below;
    }
    AM_AudioObject* sibling = nextAudioSibling();
    return sibling != nullptr ? sibling->treeParameterOwner(index, local) : nullptr;
}

ParamInfo* AM_AudioObject::getParameterInfoInTree(int32_t index) {
    int32_t local = 0;
    AM_AudioObject* owner = treeParameterOwner(index, &local);
    if (owner == nullptr) return nullptr;
    ParamInfo* info = owner->getParameterInfo(local);
    if (info == nullptr) {
        AM_STD::debugPrintf("getParameterInfo ( %d ) is NULL in %s", local, owner->name);
        AM_ASSERT(false, "Object does not return ParameterInfo for declared numer of parameters");
    }
    return info;
}

bool AM_AudioObject::copyParameterInfo(int32_t index, ParamInfo* out) {
    int32_t local = 0;
    AM_AudioObject* owner = treeParameterOwner(index, &local);
    const ParamInfo* info = owner != nullptr ? getParameterInfoInTree(index) : nullptr;
    if (info == nullptr) return false;
    *out = *info;
    // The owner's numbers are written to the copy, so the module's own table stays unchanged.
    out->moduleIndex = owner->moduleIndex;
    out->localIndex = local;
    return true;
}

void* AM_AudioObject::getParameterPointerInTree(int32_t index) {
    int32_t local = 0;
    AM_AudioObject* owner = treeParameterOwner(index, &local);
    return owner != nullptr ? owner->getParameterPointer(local) : nullptr;
}

void AM_AudioObject::setFirstParameterIndex(int32_t index) {
    firstParameterIndex = index;
}

// ---------------------------------------------------------------------------------------------------------
// Tree-wide calls and activity

void AM_AudioObject::resetVoicesAll() {
    AM_AudioObject* child = firstAudioChild();
    // Children are skipped while this object is inactive; its own voices and its siblings are
    // still handled.
    if (child != nullptr && isActiveFor(0)) child->resetVoicesAll();
    if (AM_AudioObject* sibling = nextAudioSibling()) sibling->resetVoicesAll();
    resetVoices();
}

void AM_AudioObject::randomizeAll(float amount) {
    if (AM_AudioObject* child = firstAudioChild()) child->randomizeAll(amount);
    if (AM_AudioObject* sibling = nextAudioSibling()) sibling->randomizeAll(amount);
    randomizeParameters(amount);
}

int32_t AM_AudioObject::getModuleIndex() {
    return moduleIndex;
}

bool AM_AudioObject::isModulationActive(RenderContext* ctx) {
    // Forcing wins over the usage bits, and a module that does not depend on modulation needs no
    // context.
    if ((flags & kFlagForcedActive) != 0 || (flags & kFlagModulationDependent) == 0) return true;
    if (ctx == nullptr) return false;
    // One shared bit in either word is enough. The mask drops the sign and exponent bits of the
    // context's floats, which mark no sources.
    return ((modUsageBits[0] & mantissaBits(ctx->modUsageBits[0])) |
            (modUsageBits[1] & mantissaBits(ctx->modUsageBits[1]))) != 0;
}

// A module is active when forced, else when its circuit has it switched on and, for a modulation-dependent
// module, one of its sources is in use. The circuit is asked for this object's own module index.
bool AM_AudioObject::isActiveFor(int32_t) {
    if ((flags & kFlagForcedActive) != 0) return true;
    // The question climbs towards the root, so an inactive ancestor switches off what lies below
    // it, except for objects that are forced themselves.
    if (auto* parentObject = dynamic_cast<AM_AudioObject*>(getParent()))
        if (!parentObject->isActiveFor(moduleIndex)) return false;
    // Without an engine there is no context, and a modulation-dependent module then counts as
    // inactive.
    return isModulationActive(engine != nullptr ? engine->getRenderContext() : nullptr);
}

bool AM_AudioObject::isActive() {
    return isActiveFor(getModuleIndex());
}

void AM_AudioObject::setForcedActive(bool forced) {
    if (forced)
        flags |= kFlagForcedActive;
    else
        flags &= ~kFlagForcedActive;
}

void AM_AudioObject::receiveCom(const char*, const char*) {}

int32_t AM_AudioObject::getNumChannels() {
    return numChannels;
}

void AM_AudioObject::setAudioRows(int32_t in, int32_t out) {
    inputRow = in;
    outputRow = out;
}

int32_t AM_AudioObject::getInputRow() {
    return inputRow;
}

int32_t AM_AudioObject::getOutputRow() {
    return outputRow;
}

// A module that takes a side chain must override this; the base logs the call and stores nothing.
void AM_AudioObject::setSideChainBuffer(int32_t channel) {
    AM_STD::debugPrintf(
        "ALERT! AM_AudioObject::setSideChainBuffer called on side chain agnostic module %s SideChain: %d\n",
        name, channel);
}
