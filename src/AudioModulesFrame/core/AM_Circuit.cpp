/*
 * Runs a chain of child modules over ranges of sub-blocks. Adding children counts entries and
 * switches, which fixes the size of one data block; initData then lays out that block and fills it
 * from the tree. For each range, runModulesInOrder takes over pending switch changes, writes
 * modulated values into their target cells, runs the entries in the order table and puts the
 * unmodulated values back. Parameter setters only mark switches as pending, so entries change
 * between ranges and a switched module crossfades with its input. Children, splitting and row base
 * have to be set before the memory is sized and initData runs.
 */
#include "AudioModulesFrame/core/AM_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"

namespace {

// switchEntry sets and clears this bit alone and leaves the other entry flags as they are.
constexpr int32_t kEntryActive = 0x1;
// Contains kEntryActive, so a freshly filled entry starts switched on.
constexpr int32_t kEntryFlagsInitial = 3;
constexpr uint32_t kSwitchParamFlags = kParamFlagAutomatable | kParamFlagNotifyOwner;
constexpr uint32_t kSyncTriggerFlags = kParamFlagAutomatable | kParamFlagNotInPreset;
constexpr float kSourceMismatch = -5.0f; // what a source row holds where nobody wrote it
constexpr int32_t kSwitchNameLength = 6; // characters of the module's name in its switch's short name

const AM_Name32 kSwitchValueNames[] = {"Off", "On"};

// Adding 15 and clearing the low four bits leaves multiples of 16 unchanged: 32 stays 32, 33
// becomes 48.
int32_t roundUpTo16(int32_t bytes) {
    return (bytes + 15) & ~15;
}

bool isCircuit(const AM_AudioObject* object) {
    return (object->flags & kTypeAudioCircuit) != 0;
}

bool isActiveEntry(const ModuleEntry& entry) {
    return (entry.entryFlags & kEntryActive) != 0;
}

// Switched on, and for a module that runs only while one of its modulation sources is in use, one is.
bool runsNow(const ModuleEntry& entry, RenderContext* ctx) {
    return isActiveEntry(entry) && entry.object->isModulationActive(ctx);
}

// The range runs from 0 to `maximum` inclusive, so a parameter with n choices passes n - 1.
ParamInfo steppedInfo(const char* shortName, const char* longName, int32_t maximum, int32_t defaultValue,
                      uint32_t flags) {
    ParamInfo info(shortName, longName, ParamKind::Integer, 0.0f, static_cast<float>(maximum),
                   static_cast<float>(defaultValue));
    info.flags = flags;
    return info;
}

// Clamps as the signal path does: a value that is not above the minimum (NaN included) gives the minimum.
float clampValue(float value, float minimum, float maximum) {
    return value > minimum ? std::min(value, maximum) : minimum;
}

// Moves a crossfade position one frame on; within half a step of an end it lands on that end, so a fade of
// n frames takes exactly n frames.
float advancePosition(float position, float step) {
    position += step;
    // With four frames the step is 0.25 and the upper threshold 0.875, so the fourth step gives
    // exactly 1 even if the sum was rounded. The exact ends matter because crossfade and
    // switchEntry compare positions with 0 and 1 by equality.
    const float half = 0.5f * std::fabs(step);
    if (position >= 1.0f - half) return 1.0f;
    if (position <= half) return 0.0f;
    return position;
}

// Blends `frames` frames of a module's output with its input, starting at `position`; returns the position
// after the last frame. At 1 the input passes, at 0 the module's output stays.
float blendFrames(float* output, const float* input, int32_t frames, float position, float step) {
    for (int32_t frame = 0; frame < frames; ++frame) {
        // The frame is mixed before the position moves. A four-frame fade from 0 therefore weights
        // the input with 0, 0.25, 0.5 and 0.75 and returns 1 for the next range.
        if (position >= 1.0f)
            output[frame] = input[frame];
        else if (position > 0.0f)
            output[frame] = (1.0f - position) * output[frame] + position * input[frame];
        position = advancePosition(position, step);
    }
    return position;
}

// The process function receives pointers to local copies of the range, so whatever it writes there
// does not change the caller's range. An entry without a function is skipped.
void callProcess(ModuleEntry* entry, int32_t first, int32_t count, RenderContext* ctx) {
    if (entry->process == nullptr) return;
    int32_t firstSubBlock = first;
    int32_t numSubBlocks = count;
    entry->process(&firstSubBlock, &numSubBlocks, entry, ctx);
}

} // namespace

AM_CircuitObject::AM_CircuitObject(AM_IAudioEngine* owner, int32_t channels, const char* objectName)
    : AM_AudioObject(owner, objectName), circuitChannels(channels) {
    flags |= kTypeAudioCircuit | kFlagTakesMidi;
    // The parent circuit's channel check reads this count when one circuit is added to another.
    numChannels = channels;
}

// ---------------------------------------------------------------------------------------------------------
// Building

// A set parameter (message 16) names the module's data area. While the module runs on its data copy its
// entry points at the copy, so the module's own data pointer is compared too.
void AM_CircuitObject::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMessageParameterSet && data != nullptr) {
        CircuitData* head = header();
        for (int32_t i = 0; i < head->entryCount; ++i) {
            ModuleEntry& entry = head->entries[i];
            // A null payload matches every entry. The function is asked for again because a module
            // may choose a different one after a parameter change.
            if (payload == nullptr || entry.data == payload || entry.object->getData() == payload)
                entry.process = entry.object->getProcessFunction(context);
        }
    }
    AM_AudioObject::receiveMessage(sender, message, argument, payload);
}

// A refused module is not linked into the tree; its owner keeps it.
void AM_CircuitObject::add(AM_Tree* node) {
    auto* module = dynamic_cast<AM_AudioObject*>(node);
    // Tree nodes that are not audio objects are linked but get no entry, so they never run.
    if (module == nullptr) {
        AM_AudioObject::add(node);
        return;
    }
    if (module->getNumChannels() > circuitChannels) {
        AM_STD::debugPrintf("CIRCUIT ERROR: AudioObject %s needs more Channels than available! %d vs %d",
                            module->name, module->getNumChannels(), circuitChannels);
        return;
    }
    AM_AudioObject::add(module);
    if (channelSplitting != 0 && (module->flags & kFlagSplitPerChannel) != 0) {
        // A two-channel module in a four-channel circuit gets 4 / 2 = 2 instances, each with its
        // own entry. The lower bound of 1 prevents a division by zero. fillEntries has to arrive
        // at the same number of entries as is counted here.
        module->channelInstances = circuitChannels / std::max(module->getNumChannels(), 1);
        numEntries += module->channelInstances;
    } else {
        ++numEntries;
    }
    // Each switched module brings one parameter and one switch record, so both the table and the
    // size of the data block grow.
    if ((module->flags & kFlagActiveSwitch) != 0) {
        ++numParameters;
        ++numSwitches;
        ++numRoutingSwitches;
        buildParameterTable();
    }
}

int32_t AM_CircuitObject::getVoiceStateSize() {
    return static_cast<int32_t>(sizeof(CircuitVoiceState));
}

// Adds up the header, the switch records, the entries and the order indices, in the sequence in
// which initData places them. A change to the layout has to be made in both methods, or the tables
// run past the reserved memory.
int32_t AM_CircuitObject::headerBytes() const {
    const std::size_t bytes = sizeof(CircuitData) +
                              sizeof(CircuitSwitch) * static_cast<std::size_t>(numSwitches) +
                              (sizeof(ModuleEntry) + sizeof(int32_t)) * static_cast<std::size_t>(numEntries);
    return roundUpTo16(static_cast<int32_t>(bytes));
}

// The size follows from the current counts, so children added after the memory was sized have no
// room in the block.
int32_t AM_CircuitObject::getDataSize() {
    return headerBytes();
}

void AM_CircuitObject::initVoices() {
    if (data == nullptr) return;
    CircuitData* head = header();
    // Functions already chosen are kept; only entries whose function is still null ask their
    // module again.
    for (int32_t i = 0; i < head->entryCount; ++i)
        if (head->entries[i].process == nullptr)
            head->entries[i].process = head->entries[i].object->getProcessFunction(context);
}

void AM_CircuitObject::initData(RenderContext* ctx) {
    // Stored first because setEntry passes the context to each module when it asks for the process
    // function.
    context = ctx;
    buildParameterTable();
    if (data == nullptr) return;
    CircuitData* head = header();
    head->entryCount = numEntries;
    head->orderCount = numEntries;
    head->circuitIndex = circuitIndex;
    char* cursor = reinterpret_cast<char*>(head) + sizeof(CircuitData);
    // A null table tells getParameterPointer, setParameter and applyPendingSwitches that there are
    // no switch cells.
    head->switchRecords = numSwitches > 0 ? reinterpret_cast<CircuitSwitch*>(cursor) : nullptr;
    cursor += sizeof(CircuitSwitch) * static_cast<std::size_t>(numSwitches);
    head->entries = reinterpret_cast<ModuleEntry*>(cursor);
    cursor += sizeof(ModuleEntry) * static_cast<std::size_t>(numEntries);
    head->order = reinterpret_cast<int32_t*>(cursor);
    // The extension starts at the rounded end of the tables, which is also the size getDataSize
    // reports.
    head->extension = reinterpret_cast<char*>(head) + headerBytes();
    // Modules run in tree order until setOrderCount and setModule define another one.
    for (int32_t i = 0; i < numEntries; ++i)
        head->order[i] = i;
    fillEntries(head);
    // Comes last because it reads the entries, their functions and the order table.
    buildRunList(nullptr, ctx);
}

// Routing parameters, then one "Active" switch per switched module, then the sync trigger.
void AM_CircuitObject::buildParameterTable() {
    // The table's order defines the local parameter numbers. getValueStrings, getParameterPointer
    // and setParameter subtract the routing count to find a switch, so they depend on this
    // sequence.
    ownParams.clear();
    for (const CircuitModule& routing : routingModules)
        ownParams.push_back(routing.info);
    for (AM_AudioObject* child = firstAudioChild(); child != nullptr; child = child->nextAudioSibling()) {
        if ((child->flags & kFlagActiveSwitch) == 0) continue;
        char shortText[ParamInfo::kMaxShortNameLength + 1] = "#";
        // Takes the text before the colon, at most six characters, after a "#". A module named
        // "Delay: Delay" gives "#Delay" and the long name "Active #Delay".
        const std::size_t length = std::min<std::size_t>(std::strcspn(child->name, ":"), kSwitchNameLength);
        std::memcpy(shortText + 1, child->name, length);
        shortText[length + 1] = '\0';
        char longText[ParamInfo::kLongNameSize];
        std::snprintf(longText, sizeof longText, "Active %s", shortText);
        ParamInfo info = steppedInfo(shortText, longText, 1, 1, kSwitchParamFlags);
        // Read before the push, so the ID equals the table position: after two routing parameters
        // the first switch gets 2.
        info.ParamID = static_cast<int32_t>(ownParams.size());
        ownParams.push_back(info);
    }
    // The trigger is last and has no cell in the data block, so getParameterPointer returns null
    // for it.
    if (hasSyncTrigger != 0)
        ownParams.push_back(steppedInfo("CiTr", "Sync Trigger", 1, 1, kSyncTriggerFlags));
}

// One entry per child in tree order; with channel splitting a split child gets one entry per channel
// instance, each on the next group of rows. A switch's cell starts on, as its entry does.
void AM_CircuitObject::fillEntries(CircuitData* head) {
    int32_t index = 0;
    int32_t switchIndex = 0;
    for (AM_AudioObject* child = firstAudioChild(); child != nullptr && index < numEntries;
         child = child->nextAudioSibling()) {
        const bool split = channelSplitting != 0 && (child->flags & kFlagSplitPerChannel) != 0;
        const int32_t instances = split ? child->channelInstances : 1;
        if ((child->flags & kFlagActiveSwitch) != 0 && switchIndex < numSwitches)
            head->switchRecords[switchIndex++] = CircuitSwitch{1, index};
        // The row offset grows by the module's channel count: instances of a two-channel module
        // start at offsets 0, 2, 4 and so on. An unsplit child keeps offset 0. The bound on
        // `index` stops writing at the end of the entry table.
        for (int32_t instance = 0; instance < instances && index < numEntries; ++instance)
            setEntry(head->entries[index++], child, instance, split ? instance * child->getNumChannels() : 0);
    }
    if (index < numEntries)
        AM_STD::debugPrintf("ERROR: %d CircuitModules set up, %d expected\n", index, numEntries);
}

void AM_CircuitObject::setEntry(ModuleEntry& entry, AM_AudioObject* module, int32_t instance,
                                int32_t rowOffset) {
    // Resets the fields that are not assigned below, among them what an earlier fade left behind.
    entry = ModuleEntry{};
    entry.voiceState = module->getVoiceState(instance);
    entry.data = module->getData();
    entry.object = module;
    entry.process = module->getProcessFunction(context);
    // The row base is added here and not while running, so a later setRowBase has no effect on
    // entries already filled.
    entry.inputRow = static_cast<uint8_t>(module->getInputRow() + rowBase + rowOffset);
    entry.outputRow = static_cast<uint8_t>(module->getOutputRow() + rowBase + rowOffset);
    entry.entryFlags = kEntryFlagsInitial;
    // The time is in seconds; crossfade multiplies it by the sample rate.
    entry.fadeTime = kDefaultFadeTime;
}

// Call this before adding children. add counts entries with this setting and fillEntries uses it
// again, so a change in between makes the two counts differ.
void AM_CircuitObject::setChannelSplitting(int32_t splitting) {
    channelSplitting = splitting;
}

void AM_CircuitObject::setSyncTrigger(bool present) {
    // Returning when nothing changes keeps numParameters from being counted up or down twice.
    if (present == (hasSyncTrigger != 0)) return;
    numParameters += present ? 1 : -1;
    hasSyncTrigger = present ? 1 : 0;
    buildParameterTable();
}

// Returns the index that setRoutingValueStrings and getRoutingValue expect, or -1 when all cells
// are taken. Routing parameters come first in the table, so adding one moves the local numbers of
// the switches and the sync trigger up by one.
int32_t AM_CircuitObject::addRoutingParameters(int32_t choices, const char* longName, int32_t defaultValue) {
    const auto n = static_cast<int32_t>(routingModules.size());
    if (n >= kMaxRoutingParameters) {
        AM_STD::debugPrintf("CIRCUIT ERROR: %s has no cell for another routing parameter", name);
        return -1;
    }
    char shortText[ParamInfo::kMaxShortNameLength + 1] = "CrcR";
    // The first parameter keeps the plain "CrcR"; the second becomes "CrcR2".
    if (n > 0) std::snprintf(shortText, sizeof shortText, "CrcR%d", n + 1);
    char longText[ParamInfo::kLongNameSize] = "Circuit Routing ";
    if (longName != nullptr && longName[0] != '\0')
        std::snprintf(longText, sizeof longText, "%s", longName);
    else if (n > 0)
        std::snprintf(longText, sizeof longText, "Circuit Routing %d", n + 1);
    // The highest value is one less than the number of choices: three choices give the values 0 to
    // 2.
    routingModules.push_back(CircuitModule{
        choices, nullptr, steppedInfo(shortText, longText, choices - 1, defaultValue, kSwitchParamFlags)});
    ++numParameters;
    ++numRoutingSwitches;
    buildParameterTable();
    return n;
}

// Only the pointer is kept, so the array has to outlive its use here. It needs at least as many
// texts as the parameter has choices, because getValueStrings reports that number.
void AM_CircuitObject::setRoutingValueStrings(int32_t index, const AM_Name32* list) {
    if (index >= 0 && index < static_cast<int32_t>(routingModules.size()))
        routingModules[index].valueTexts = list;
}

int32_t AM_CircuitObject::getRoutingValue(int32_t index) {
    // Without a data block, or for an unknown index, the first choice is reported.
    if (data == nullptr || index < 0 || index >= static_cast<int32_t>(routingModules.size())) return 0;
    return header()->routingValues[index];
}

// To define an own order, call this with 0 after initData and then setModule once per module in
// running order. initData would overwrite the order again.
void AM_CircuitObject::setOrderCount(int32_t count) {
    if (data != nullptr) header()->orderCount = std::clamp(count, 0, header()->entryCount);
}

void AM_CircuitObject::setModule(const char* moduleName, uint8_t in, uint8_t out) {
    CircuitData* head = header();
    // With the order table full the loop does not start and the call ends in the log line. A
    // custom order therefore needs a lowered order count first.
    for (int32_t i = 0; head != nullptr && i < head->entryCount && head->orderCount < head->entryCount; ++i) {
        ModuleEntry& entry = head->entries[i];
        // Compares the full name, including the part after the colon.
        if (std::strcmp(entry.object->name, moduleName) != 0) continue;
        head->order[head->orderCount++] = i;
        // The rows are taken as given, without adding the row base.
        entry.inputRow = in;
        entry.outputRow = out;
        return;
    }
    AM_STD::debugPrintf("AM_CircuitObject::setModule( '%s' ) failed\n", moduleName);
}

uint8_t AM_CircuitObject::getRowBase() {
    return rowBase;
}

void AM_CircuitObject::setRowBase(uint8_t base) {
    rowBase = base;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

ParamInfo* AM_CircuitObject::getParameterInfo(int32_t local) {
    // The returned address points into ownParams and is valid only until buildParameterTable fills
    // the table again.
    if (local < 0 || local >= static_cast<int32_t>(ownParams.size())) return nullptr;
    return &ownParams[local];
}

// When 0 is returned `list` is left untouched, so callers have to look at the count first.
int32_t AM_CircuitObject::getValueStrings(int32_t local, const AM_Name32** list) {
    const auto routing = static_cast<int32_t>(routingModules.size());
    if (local >= 0 && local < routing) {
        if (routingModules[local].valueTexts == nullptr) return 0;
        *list = routingModules[local].valueTexts;
        return routingModules[local].choices;
    }
    if (local >= routing && local < routing + numSwitches) {
        *list = kSwitchValueNames;
        return static_cast<int32_t>(std::size(kSwitchValueNames));
    }
    return 0;
}

void* AM_CircuitObject::getParameterPointer(int32_t local) {
    if (data == nullptr || local < 0) return nullptr;
    const auto routing = static_cast<int32_t>(routingModules.size());
    if (local < routing) return &header()->routingValues[local];
    // With two routing parameters, local number 3 is switch 1. Numbers past the last switch, such
    // as the sync trigger, give null.
    const int32_t switchIndex = local - routing;
    if (switchIndex < numSwitches && header()->switchRecords != nullptr)
        return &header()->switchRecords[switchIndex].value;
    return nullptr;
}

// Routing values need no action here: the engine takes routing changes from the cells.
void AM_CircuitObject::setParameter(int32_t local, float&, float) {
    const auto routing = static_cast<int32_t>(routingModules.size());
    if (local >= 0 && local < routing) return;
    const int32_t switchIndex = local - routing;
    if (local < 0 || switchIndex >= numSwitches || data == nullptr || header()->switchRecords == nullptr) {
        // The sync trigger also ends up here, since it has no switch record; the alert is left out
        // when the circuit has one.
        if (hasSyncTrigger == 0)
            AM_STD::debugPrint("ALERT: AM_CircuitObject got bypass info for non-existing Module\n");
        return;
    }
    // The release store pairs with the acquire exchange in applyPendingSwitches, so a cell written
    // before this call is visible there. The entry itself changes at the start of the next range.
    switchesPending.store(true, std::memory_order_release);
}

// The switch cells are written by the setting thread, so they are read here as the words they are.
void AM_CircuitObject::applyPendingSwitches(ModuleEntry* entry, RenderContext* ctx) {
    // The flag is cleared before the cells are read. A change that arrives during the loop sets it
    // again and is picked up in the next range.
    if (!switchesPending.exchange(false, std::memory_order_acquire)) return;
    if (data == nullptr || header()->switchRecords == nullptr) return;
    CircuitData* head = header();
    for (int32_t s = 0; s < numSwitches; ++s) {
        CircuitSwitch& record = head->switchRecords[s];
        ModuleEntry& switched = head->entries[record.entryIndex];
        const bool on = std::atomic_ref<int32_t>(record.value).load(std::memory_order_relaxed) != 0;
        // One flag covers all switches, so those whose entry already has the wanted state are
        // passed over.
        if (on == isActiveEntry(switched)) continue;
        switchEntry(switched, on);
        // Linked modules follow the switch of this one. Those without an entry in this circuit are
        // ignored.
        AM_AudioObject** linked = nullptr;
        const int32_t count = switched.object->getLinkedModules(&linked);
        for (int32_t i = 0; i < count && linked != nullptr; ++i)
            if (ModuleEntry* other = findEntry(linked[i])) switchEntry(*other, on);
    }
    // Switching changes which entries run or fade, so the list is rebuilt once after all switches.
    buildRunList(entry, ctx);
}

// Switching starts a crossfade from the end the module is at, or turns a running one round. A fade that was
// started and has not moved yet is cancelled instead.
void AM_CircuitObject::switchEntry(ModuleEntry& entry, bool on) {
    if (on == isActiveEntry(entry)) return;
    const uint64_t now = context != nullptr ? context->subBlockCounter : 0;
    const float startPosition = on ? 1.0f : 0.0f;
    // Switching off starts at position 0. If the module is switched on again before a frame was
    // blended, the position is still 0 = 1 - 1, and the module simply carries on without a fade.
    if (entry.crossfading != 0 && entry.fadePosition == 1.0f - startPosition) {
        entry.crossfading = 0;
    } else {
        entry.switchTime = now;
        // A running fade keeps its position and only changes direction, which avoids a jump in the
        // sound.
        if (entry.crossfading == 0) {
            entry.fadePosition = startPosition;
            entry.crossfading = 1;
        }
        entry.fadeToBypass = on ? 0 : 1;
    }
    if (on) {
        entry.entryFlags |= kEntryActive;
        // A module switched on again starts from reset voices, not from the state in which it
        // stopped.
        entry.object->resetVoices();
    } else {
        entry.entryFlags &= ~kEntryActive;
    }
}

// Gives the first entry of the module, or null when it is not a direct child or no data block
// exists.
ModuleEntry* AM_CircuitObject::findEntry(const AM_AudioObject* module) const {
    if (data == nullptr) return nullptr;
    CircuitData* head = header();
    for (int32_t i = 0; i < head->entryCount; ++i)
        if (head->entries[i].object == module) return &head->entries[i];
    return nullptr;
}

bool AM_CircuitObject::isActiveFor(int32_t module) {
    if (!AM_AudioObject::isActiveFor(moduleIndex)) return false;
    // Index 0 and the circuit's own index both ask about the circuit itself; other indices are
    // looked up among its entries only.
    if (module == 0 || module == moduleIndex) return true;
    if (data == nullptr) return false;
    CircuitData* head = header();
    for (int32_t i = 0; i < head->entryCount; ++i)
        if (head->entries[i].object->moduleIndex == module) return isActiveEntry(head->entries[i]);
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Processing

ProcessFunction AM_CircuitObject::getProcessFunction(RenderContext*) {
    return &AM_CircuitObject::processCircuit;
}

void AM_CircuitObject::processCircuit(int32_t* first, int32_t* count, ModuleEntry* entry,
                                      RenderContext* ctx) {
    // The function has no object of its own and recovers the circuit from the entry.
    static_cast<AM_CircuitObject*>(entry->object)->processRange(*first, *count, entry, ctx);
}

void AM_CircuitObject::processRange(int32_t first, int32_t count, ModuleEntry* entry, RenderContext* ctx) {
    runModulesInOrder(reinterpret_cast<CircuitVoiceState*>(entry->voiceState), first, count, entry, ctx);
}

void AM_CircuitObject::runModulesInOrder(CircuitVoiceState* voice, int32_t first, int32_t count,
                                         ModuleEntry* entry, RenderContext* ctx) {
    // Stored before any module runs, because connectInput reads the range from here to find the
    // modulation value for the attachments.
    voice->numSubBlocks = count;
    voice->firstSubBlock = first;
    // Switches come before modulation and before the loop, so one range sees one consistent set of
    // active entries.
    applyPendingSwitches(entry, ctx);
    applyModulation(ctx, first, count);
    auto* head = reinterpret_cast<CircuitData*>(entry->data);
    for (int32_t i = 0; i < head->orderCount; ++i) {
        ModuleEntry* module = &head->entries[head->order[i]];
        // Hands the flag of the circuit's own entry down, so nested circuits pass it on in turn.
        module->parentFlag = entry->parentFlag;
        runModule(module, first, count, ctx);
    }
    // Runs after the last module, so modules see modulated values while the cells otherwise keep
    // the set ones.
    restoreModulation(ctx);
}

void AM_CircuitObject::applyModulation(RenderContext* ctx, int32_t first, int32_t count) {
    const int32_t records = ctx->numModAssignments;
    const int32_t circuit = data != nullptr ? header()->circuitIndex : -1;
    if (records <= 0 || ctx->modAssignments == nullptr || circuit < 0 || circuit >= ctx->numCircuits) return;
    // One value per range is used, the one at the end of the range.
    const int32_t end = modValueIndexAtEnd(first, count);
    // The lists lie in one flat table with a row of `records` slots per circuit: with 10 records,
    // circuit 2 starts at slot 20.
    const int32_t* list = ctx->applyLists + circuit * records;
    for (int32_t i = 0; i < ctx->applyCounts[circuit]; ++i) {
        ModAssignment& record = ctx->modAssignments[list[i]];
        if (record.target == nullptr) continue;
        const bool hasVia = record.viaSource != 0;
        // The via amount is a percentage. At 50 the factor runs from 0.5 for a via value of 0 to 1
        // for a via value of 1; without a via source it is 1.
        const float viaShare = hasVia ? record.viaAmount * 0.01f : 0.0f;
        const float viaValue = hasVia ? modSourceRow(*ctx, record.viaSource)[end] : 0.0f;
        const float sourceValue = modSourceRow(*ctx, record.source)[end];
        // Read anew for each record, so a second record with the same target builds on the result
        // of the first.
        record.baseValue = *record.target;
        // A base of 0.5, range 1, depth 0.4 and source value 0.5 without via give 0.5 + 1 * 0.4 *
        // 0.5 = 0.7.
        const float value = record.baseValue + record.range * record.depth *
                                                   (1.0f - viaShare + viaShare * viaValue) * sourceValue;
        record.lastWritten = clampValue(value, record.minimum, record.maximum);
        *record.target = record.lastWritten;
        record.written = 1;
    }
}

void AM_CircuitObject::restoreModulation(RenderContext* ctx) {
    const int32_t records = ctx->numModAssignments;
    const int32_t circuit = data != nullptr ? header()->circuitIndex : -1;
    if (records <= 0 || ctx->modAssignments == nullptr || circuit < 0 || circuit >= ctx->numCircuits) return;
    const int32_t* list = ctx->restoreLists + circuit * records;
    // Goes backwards because records may share a target: the later one puts back the earlier one's
    // result, and the earlier one then finds its own value and restores the original base.
    for (int32_t i = ctx->restoreCounts[circuit] - 1; i >= 0; --i) {
        ModAssignment& record = ctx->modAssignments[list[i]];
        // A cell that no longer holds the written value was set by someone else in the meantime,
        // and that newer value stays.
        if (record.written == 1 && record.target != nullptr && *record.target == record.lastWritten)
            *record.target = record.baseValue;
        record.written = 0;
    }
}

// A module held back (switched off, or none of the sources it runs for in use) does not run. An active
// module in use runs on a copy of its data area (so values set meanwhile wait for the next range)
// and lets its attachments feed it first.
void AM_CircuitObject::runModule(ModuleEntry* entry, int32_t first, int32_t count, RenderContext* ctx) {
    AM_AudioObject* module = entry->object;
    // Kept because entry->data may point at the copy during the run.
    float* ownData = entry->data;
    bool copied = false;
    AM_ModuleAttachment* connected = nullptr;
    const bool active = runsNow(*entry, ctx);
    if (active && module->isInUse()) {
        const int32_t bytes = module->dataSize * static_cast<int32_t>(sizeof(float));
        // Nested circuits are excluded and run on their own block, which holds their tables.
        if (!isCircuit(module) && module->allowsParameterCopy() && ownData != nullptr) {
            if (bytes <= kParameterCopyBytes) {
                std::memcpy(parameterCopy, ownData, static_cast<std::size_t>(bytes));
                entry->data = parameterCopy;
                copied = true;
            } else {
                AM_STD::debugPrintf(
                    "ALERT! AM_CircuitObject::runModule param size of %s larger than sizeof tmpParams: %d",
                    module->name, bytes);
            }
        }
        // The attachments write to entry->data, so when a copy is in use the stored parameters are
        // not touched.
        connected = connectInput(module, entry->data, entry->inputTag, ctx);
    }
    // Checked before `active`, because a module being switched off is already inactive but still
    // has to run until its fade ends.
    if (entry->crossfading != 0)
        crossfade(entry, first, count, ctx);
    else if (active)
        callProcess(entry, first, count, ctx);
    storeModSourceValues(entry, first, count, ctx);
    // Input delivered into the copy is gone after this call. Only when the module ran on its own
    // data are the attachments told that it has finished.
    if (connected != nullptr && !copied) notifyOutputs(module, connected, ctx);
    // The copy buffer is shared by all modules of the circuit, so an entry left pointing at it
    // would read the next module's parameters.
    entry->data = ownData;
}

void AM_CircuitObject::storeModSourceValues(ModuleEntry* entry, int32_t first, int32_t count,
                                            RenderContext* ctx) {
    const AM_AudioObject* module = entry->object;
    int32_t from = module->firstModSource;
    int32_t to = from + module->numModSources;
    if ((module->flags & kFlagRefreshAllModSources) != 0) {
        from = kFirstModSource;
        // A module that refreshes every source covers the whole range of source numbers, not just
        // its own.
        to = ctx->numModSources;
    }
    to = std::min({to, ctx->numModSources, kMaxModSourceValues});
    const int32_t end = modValueIndexAtEnd(first, count);
    // The lower bound keeps out numbers below the first real source; applyModulation treats source
    // 0 as no via source.
    for (int32_t source = std::max(from, kFirstModSource); source < to; ++source) {
        float value = modSourceRow(*ctx, source)[end];
        if (value == kSourceMismatch) {
            AM_STD::debugPrintf("ALERT! ModSource value <-> buffer section mismatch %s %d", module->name,
                                source);
            // The marker is replaced by 0 so that it does not reach the stored values as a
            // modulation amount.
            value = 0.0f;
        }
        ctx->modSourceValues[source] = value;
    }
}

// The module runs on its rows as usual while a copy of its input is kept; its output is then blended towards
// the input (switching off) or back to its own output (switching on), one position step per frame.
void AM_CircuitObject::crossfade(ModuleEntry* entry, int32_t first, int32_t count, RenderContext* ctx) {
    AM_AudioObject* module = entry->object;
    // A fade that begins at full bypass starts the module with reset voices.
    if (entry->fadePosition == 1.0f && entry->fadeToBypass == 0) module->resetVoices();
    const bool atAnEnd = entry->fadePosition == 0.0f || entry->fadePosition == 1.0f;
    // A fade that has not moved although its switch time has passed jumps to its target. With
    // fadeToBypass set the position becomes 1 and the input passes from the first frame.
    if (atAnEnd && entry->switchTime < ctx->subBlockCounter)
        entry->fadePosition = entry->fadeToBypass ? 1.0f : 0.0f;

    const int32_t begin = first * AM_SIZE_CHUNK;
    const int32_t frames = count * AM_SIZE_CHUNK;
    const int32_t channels = module->getNumChannels();
    // The input is saved before the module runs, because its output may go to the same rows and
    // overwrite it.
    for (int32_t channel = 0; channel < channels; ++channel)
        std::memcpy(ctx->crossfadeRows + channel * kAudioRowFrames + begin,
                    audioRow(*ctx, entry->inputRow + channel) + begin,
                    sizeof(float) * static_cast<std::size_t>(frames));
    callProcess(entry, first, count, ctx);

    // At 48000 Hz a fade time of 0.5 s gives 24000 frames. The lower bound of 1 keeps the step
    // finite for a fade time of 0.
    const int32_t fadeFrames = std::max(static_cast<int32_t>(entry->fadeTime * ctx->sampleRate), 1);
    const float step = (entry->fadeToBypass != 0 ? 1.0f : -1.0f) / static_cast<float>(fadeFrames);
    float position = entry->fadePosition;
    // Every channel starts from the entry's stored position, so all channels fade together. The
    // position is written back only after the loop.
    for (int32_t channel = 0; channel < channels; ++channel)
        position = blendFrames(audioRow(*ctx, entry->outputRow + channel) + begin,
                               ctx->crossfadeRows + channel * kAudioRowFrames + begin, frames,
                               entry->fadePosition, step);
    entry->fadePosition = position;
    // Once an end is reached the fade is over. From then on a switched-off module is no longer
    // called.
    if (position <= 0.0f || position >= 1.0f) entry->crossfading = 0;
}

void AM_CircuitObject::buildRunList(ModuleEntry* entry, RenderContext* ctx) {
    // A nested circuit is given its entry and works on that entry's data; with null the circuit
    // uses its own header.
    auto* head = entry != nullptr ? reinterpret_cast<CircuitData*>(entry->data) : header();
    if (head == nullptr) return;
    int32_t count = 0;
    for (int32_t i = 0; i < head->orderCount && count < kMaxRunListEntries; ++i) {
        const int32_t index = head->order[i];
        ModuleEntry& module = head->entries[index];
        // Modules still fading stay in the list although they are switched off, so that the fade
        // can finish.
        if ((!runsNow(module, ctx) && module.crossfading == 0) || module.process == nullptr) continue;
        head->runList[count] = static_cast<int8_t>(index);
        head->runThrough[count] = module.object->isInUse() && !isCircuit(module.object) ? 1 : 0;
        ++count;
        // Nested circuits rebuild their own lists, so one call refreshes the whole subtree of
        // listed circuits.
        if (auto* nested = dynamic_cast<AM_CircuitObject*>(module.object)) nested->buildRunList(&module, ctx);
    }
    // The list ends with -1. `count` can reach kMaxRunListEntries, so the array needs one slot
    // beyond that number.
    head->runList[count] = -1;
}

AM_ModuleAttachment* AM_CircuitObject::connectInput(AM_AudioObject* object, void* moduleData, uint8_t tag,
                                                    RenderContext* ctx) {
    if (isCircuit(object) || !object->isInUse()) return nullptr;
    const auto* voice = reinterpret_cast<const CircuitVoiceState*>(voiceState);
    if (voice != nullptr && voice->numSubBlocks == 0)
        AM_STD::debugPrintf("%s has inObject %s with 0 chunks", name, object->name);
    // Without a voice state there is no stored range, and the first modulation value is used.
    const int32_t modIndex =
        voice != nullptr ? modValueIndexAtEnd(voice->firstSubBlock, voice->numSubBlocks) : 0;
    bool delivered = false;
    // modulateInput stands before the `||`, so every attachment in the chain is called even after
    // one has delivered.
    for (auto* attachment = static_cast<AM_ModuleAttachment*>(object->getAttachment()); attachment != nullptr;
         attachment = attachment->nextAttachment)
        delivered = attachment->modulateInput(tag, modIndex, ctx, moduleData, 0) || delivered;
    // Null means that nothing was delivered, and runModule then skips notifyOutputs.
    return delivered ? static_cast<AM_ModuleAttachment*>(object->getLatestAttachment()) : nullptr;
}

void AM_CircuitObject::notifyOutputs(AM_AudioObject* object, AM_ModuleAttachment* listener, RenderContext*) {
    if (isCircuit(object) || !object->isInUse()) return;
    // Walks from the given attachment to the end of its chain; a null listener ends the loop at
    // once.
    for (; listener != nullptr; listener = listener->nextAttachment)
        listener->moduleProcessed(object);
}
