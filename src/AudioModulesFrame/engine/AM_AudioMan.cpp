/*
 * Builds, maintains and tears down one instance of the plug-in's audio engine. Set-up values and
 * the plug-in id come first; engage() then creates the parameter manager and the modules under one
 * root circuit, sizes a single memory block for the whole tree, hands out its parts and starts the
 * idle timer. Instances with the same id share a record in a process-wide registry, guarded by its
 * own mutex. Idle work comes from the timer or from the editor, with idleMutex keeping the ticks
 * apart. shutdown() stops the timer before the destructor takes the tree and then its memory away.
 */
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_CPUInfo.h"
#include "AudioModulesFrame/dsp/AM_Clock.h"
#include "AudioModulesFrame/engine/AM_CustomParamTable.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "AudioModulesFrame/engine/AM_StopWatch.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/params/AM_StandAloneParams.h"
#include "platform/posix/ProcessWide.h"

namespace {

constexpr std::size_t kSlackBytes = 256;
constexpr int32_t kHeldRowKinds = 3; // held output, held input, held side chain
constexpr uint8_t kRootParentFlag = 2;
constexpr int32_t kRootEntryFlags = 3;

// Rounds up to a multiple of 16: 20 becomes 35 and is masked to 32, while 32 becomes 47 and stays
// 32.
std::size_t align16(std::size_t bytes) {
    return (bytes + 15) & ~static_cast<std::size_t>(15);
}

// Cuts a text that is too long and still terminates it; passing it through "%s" keeps percent
// signs in a name from being read as format codes.
void copyName(char* target, const char* text) {
    std::snprintf(target, ProcessDescription::kNameSize, "%s", text);
}

// Byte offsets of the parts of the instance's memory block, in their order.
struct MemoryLayout {
    std::size_t modRows;
    std::size_t heldRows;
    std::size_t audioRows;
    std::size_t crossfadeRows;
    std::size_t assignments;
    std::size_t circuitIndices;
    std::size_t applyCounts;
    std::size_t applyLists;
    std::size_t restoreCounts;
    std::size_t restoreLists;
    std::size_t data;
    std::size_t voice;
    std::size_t total;
};

// Filled by position at both planMemory calls, so a change in the order of these fields must be
// made there as well.
struct MemoryCounts {
    int32_t modRows;
    int32_t channels;
    int32_t audioRows;
    int32_t records;
    int32_t circuits;
    int32_t dataBytes;
    int32_t voiceBytes;
};

// Each offset is the previous one plus the size of the part before it, so the same counts give the
// same layout again. voiceBytes enters only the total, which lets fillRenderContext repeat the
// plan without knowing it.
MemoryLayout planMemory(const MemoryCounts& counts) {
    const auto floats = [](std::size_t n) { return n * sizeof(float); };
    const auto ints = [](std::size_t n) { return n * sizeof(int32_t); };
    const auto channels = static_cast<std::size_t>(counts.channels);
    const auto records = static_cast<std::size_t>(counts.records);
    const auto circuits = static_cast<std::size_t>(counts.circuits);
    MemoryLayout layout{};
    layout.modRows = align16(sizeof(RenderContext));
    layout.heldRows = layout.modRows + floats(static_cast<std::size_t>(counts.modRows) * kModRowValues);
    // Three groups of `channels` rows each, in the order that heldOutputRow, heldInputRow and
    // heldSideChainRow count on.
    layout.audioRows = layout.heldRows + floats(kHeldRowKinds * channels * kAudioRowFrames);
    layout.crossfadeRows =
        layout.audioRows + floats((channels + static_cast<std::size_t>(counts.audioRows)) * kAudioRowFrames);
    layout.assignments = layout.crossfadeRows + floats(channels * kCrossfadeFloatsPerChannel);
    layout.circuitIndices = layout.assignments + records * sizeof(ModAssignment);
    layout.applyCounts = layout.circuitIndices + ints(circuits);
    layout.applyLists = layout.applyCounts + ints(circuits);
    // Each circuit gets a list long enough for every assignment record, so no distribution of the
    // records can overfill one: 3 circuits and 16 records take 48 entries.
    layout.restoreCounts = layout.applyLists + ints(circuits * records);
    layout.restoreLists = layout.restoreCounts + ints(circuits);
    // The integer tables can end on any multiple of four, so the objects' data is brought back to
    // a 16-byte boundary.
    layout.data = align16(layout.restoreLists + ints(circuits * records));
    layout.voice = layout.data + static_cast<std::size_t>(counts.dataBytes);
    layout.total = layout.voice + static_cast<std::size_t>(counts.voiceBytes) + kSlackBytes;
    return layout;
}

// Only reinterprets the address: nothing is constructed or range-checked, so the offset must come
// from planMemory and suit the alignment of T.
template <class T> T* at(char* block, std::size_t offset) {
    return reinterpret_cast<T*>(block + offset);
}

constexpr const char* kPlatformName = "Linux x86-64";
constexpr int32_t kSimdSSE2 = 3;
constexpr int32_t kSimdPlain = 1;
constexpr uint32_t kRootCircuitFlags = 0x20004;

// The process-wide instance registry: one record per plug-in id in use, shared by that id's instances, with
// the MIDI program list of each record.
struct InstanceRecord {
    uint32_t pluginID = 0; // 0: free
    int32_t instanceCount = 0;
    std::shared_ptr<CustomParamTable> customParamTable; // built by the first instance, shared by the later
};

struct InstanceRegistry {
    std::mutex mutex;
    InstanceRecord records[kMaxInstanceRecords];
    std::array<AM_MidiProgramShelf, kMaxInstanceRecords> shelves;
};

// The registry goes with the library's static objects only when no instance holds a record: an instance
// that a host ends after them still releases its record here.
bool releaseRegistry(InstanceRegistry& registry) {
    const std::lock_guard<std::mutex> guard(registry.mutex);
    return std::all_of(std::begin(registry.records), std::end(registry.records),
                       [](const InstanceRecord& record) { return record.pluginID == 0; });
}

InstanceRegistry& instanceRegistry() {
    return platform::processWide<InstanceRegistry, &releaseRegistry>();
}

// The record of `id` with one more instance, else a free record taken for it; -1 when all 32 hold other
// ids.
int32_t acquireInstanceRecord(uint32_t id) {
    // Both searches run under one lock, so two instances of a new id cannot each take a record.
    // The id is looked for in the whole table first, because a freed record may lie ahead of the
    // one in use. `id` must not be 0, which would match a free record; setPluginID sees to that.
    InstanceRegistry& registry = instanceRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (int32_t i = 0; i < kMaxInstanceRecords; ++i) {
        if (registry.records[i].pluginID != id) continue;
        ++registry.records[i].instanceCount;
        return i;
    }
    for (int32_t i = 0; i < kMaxInstanceRecords; ++i) {
        if (registry.records[i].pluginID != 0) continue;
        // The table pointer starts out null, which is how instanceParamTable recognises that it
        // still has to build one.
        registry.records[i] = InstanceRecord{id, 1, nullptr};
        return i;
    }
    return -1;
}

// One instance less; the record is freed with its last instance, and its program list with it (no
// instance of the id is left to read it). Returns the instances left.
int32_t releaseInstanceRecordSlot(int32_t slot) {
    InstanceRegistry& registry = instanceRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    InstanceRecord& record = registry.records[slot];
    if (--record.instanceCount > 0) return record.instanceCount;
    record = InstanceRecord{};
    // The record mutex is still held here and is not recursive; this call works because
    // midiProgramShelf does not lock it.
    midiProgramShelf(slot).clear();
    return 0;
}

// Returns a shared pointer of its own, so the table stays alive for the caller even if the record
// is freed or given another table meanwhile.
std::shared_ptr<CustomParamTable> customTableOf(int32_t slot) {
    InstanceRegistry& registry = instanceRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.records[slot].customParamTable;
}

void storeCustomTable(int32_t slot, std::shared_ptr<CustomParamTable> table) {
    InstanceRegistry& registry = instanceRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.records[slot].customParamTable = std::move(table);
}

int32_t instanceCountOf(int32_t slot) {
    InstanceRegistry& registry = instanceRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.records[slot].instanceCount;
}

bool isCircuit(const AM_AudioObject* object) {
    return object != nullptr && (object->flags & kTypeAudioCircuit) != 0;
}

// Copies the names of a parameter description, which may be a scratch record the next call overwrites.
struct ParameterNames {
    char shortName[ParamInfo::kShortNameSize];
    char longName[ParamInfo::kLongNameSize];
};

ParameterNames namesOf(const ParamInfo& info) {
    ParameterNames names{};
    std::memcpy(names.shortName, info.shortName, sizeof names.shortName);
    std::memcpy(names.longName, info.longName, sizeof names.longName);
    return names;
}

} // namespace

// Takes no lock and checks no range: `slot` must be the index of a record. The shelves sit in a
// fixed array, so the reference stays good as long as the registry does.
AM_MidiProgramShelf& midiProgramShelf(int32_t slot) {
    return instanceRegistry().shelves[static_cast<std::size_t>(slot)];
}

// ---------------------------------------------------------------------------------------------------------
// Construction and destruction

AM_AudioMan::AM_AudioMan(AM_ObjectHost* owner) {
    flags = kTypeAudioMan;
    copyName(description.displayName, "AM_Plugin");
    copyName(description.makerName, "zivo");
    copyName(description.componentName, "AM_PluginComponent");
    copyName(description.productName, "AM_Plugin");
    // Defaults of one stereo bus each way, which stand until setPluginID finds a definition and
    // copies its bus counts over them.
    description.inputBusses = 1;
    description.outputBusses = 1;
    description.channelsPerBus = 2;
    description.latency = kBaseLatencyFrames;
    std::snprintf(hostName, sizeof hostName, "%s", "unknown");
    std::snprintf(pluginAPI, sizeof pluginAPI, "%s", "unknown");
    AM_STD::debugPrint(kPlatformName);
    lastIdleTime = AM_Clock::now();
    // Without a host from outside the engine makes one. Only this one is kept in ownedHost and
    // deleted by the destructor; a host that was passed in stays with its owner.
    if (owner == nullptr) {
        ownedHost = new AM_ObjectHost(kObjectHostSize);
        ownedHost->setName("AudioHost");
    }
    setHost(owner != nullptr ? owner : ownedHost);
    resetChannelTables();
    scratch(0)[0] = 1.0f;
}

// The order matters. The timer stops first, so that no new idle tick starts on a half-destroyed
// engine; the object tree goes before memoryBlock, where its data and voice state lie; and the
// engine leaves its host before an owned host is deleted.
AM_AudioMan::~AM_AudioMan() {
    if (!shuttingDown) shutdown();
    delete stopWatch;
    delete root;
    if (moduleInfos != nullptr) AM_MEM_FREE(moduleInfos);
    if (moduleTable != nullptr) AM_MEM_FREE(moduleTable);
    if (memoryBlock != nullptr) AM_MEM_FREE(memoryBlock);
    releaseInstanceRecord();
    setHost(nullptr);
    delete ownedHost;
}

const char* AM_AudioMan::getName() const {
    return "AudioMan";
}

void AM_AudioMan::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
    case kMessageInterCom:
        // `data` is cast to AM_Object* before the dynamic cast, so the sender must pass exactly
        // that pointer type. An object that is no delivery, or a null pointer, is ignored.
        if (auto* delivery = dynamic_cast<AM_IInterComDelivery*>(static_cast<AM_Object*>(data)))
            receiveCom(delivery->getCurrentMessage(), delivery->getCurrentData());
        return;
    case kMessageModuleInfoAnswer:
        // One answer per call: buildModuleInfos resets this counter, sends the query and then
        // sizes its table by the result.
        ++numModuleInfos;
        return;
    case kMessageAssignmentsChanged:
        // Not while shutting down: the host may be tearing down what its callback writes to.
        if (const AM_HostCallback callback = hostCallback.load(std::memory_order_acquire);
            callback != nullptr && !shuttingDown)
            callback(kHostCallbackControllerAssignChanged, 0, hostUserData.load(std::memory_order_acquire));
        return;
    case kMessageSwingRestart:
        // Makes the current quarter the new origin of the swing, but only once a reference has
        // been set. Before the instance memory is laid out there is no context and the message has
        // no effect.
        if (renderContext != nullptr && renderContext->swingReferenceSet != 0) {
            renderContext->swingReference = renderContext->currentQuarter;
            renderContext->swingCycle = 0.0;
        }
        return;
    default:
        AM_Object::receiveMessage(sender, message, argument, data);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Plug-in id and instance record

int32_t AM_AudioMan::setPluginID(uint32_t id) {
    // The old record is given up first, so a second call does not count this instance twice. If it
    // was the last instance of the old id, the shared parameter table and program list of that
    // record go with it, even when the new id is the same.
    releaseInstanceRecord();
    pluginID = id;
    // instanceSlot stays -1 for the two ids that mean none and when the registry is full; the
    // functions that use the slot test for that.
    if (id != 0 && id != kNoPluginID) instanceSlot = acquireInstanceRecord(id);
    // A missing definition is only logged: the bus counts keep their earlier values and the call
    // still returns 0.
    if (!copyPluginDefinition(id)) AM_STD::debugPrintf("ALERT! No plug-in definition for Plug-In ID %X", id);
    return 0;
}

uint32_t AM_AudioMan::getPluginID() {
    return pluginID;
}

// The published-parameter table of this plug-in id: made and filled by the first instance that asks,
// then shared.
std::shared_ptr<CustomParamTable> AM_AudioMan::instanceParamTable() {
    // Only a sole instance builds the table; when others already exist the caller gets what the
    // record holds, which may be null. The build itself runs with the registry unlocked, so code
    // it calls may ask for the instance count or the table without a deadlock.
    if (instanceSlot < 0) return nullptr;
    if (getInstanceCount() == 1 && customTableOf(instanceSlot) == nullptr) {
        auto table = std::make_shared<CustomParamTable>(*this);
        table->createCrossReference(*this);
        storeCustomTable(instanceSlot, std::move(table));
    }
    return customTableOf(instanceSlot);
}

int32_t AM_AudioMan::getInstanceCount() {
    return instanceSlot >= 0 ? instanceCountOf(instanceSlot) : 0;
}

// The record's preferences, custom parameter table, banks and programs come with their own parts; a record
// that loses its last instance is freed.
void AM_AudioMan::releaseInstanceRecord() {
    if (instanceSlot < 0) return;
    // The member is reset before the record is released, which makes a repeated call, such as the
    // destructor's after an id change, do nothing.
    const int32_t slot = instanceSlot;
    instanceSlot = -1;
    if (releaseInstanceRecordSlot(slot) == 0)
        AM_STD::debugPrintf("AM_InstanceRecs[ i ].preferences == NULL: %d", 1);
}

// Must run before engage() to have full effect, because the held rows are sized there from
// channelsPerBus and outputBusses. With no definition for the id the description stays untouched.
bool AM_AudioMan::copyPluginDefinition(uint32_t id) {
    const PlugInDefinition* definition = findPlugInDefinitionByID(id);
    if (definition == nullptr) return false;
    description.inputBusses = definition->inputBusses;
    description.outputBusses = definition->outputBusses;
    description.channelsPerBus = definition->channelsPerBus;
    return true;
}

// Looks the product up by name, not by id. An instrument always gets modulation sources; for any
// other kind hasModSources keeps the value it had, and for an unknown name nothing changes.
void AM_AudioMan::applyProductDefinition() {
    const PlugInDefinition* definition = findPlugInDefinition(description.productName);
    if (definition == nullptr) return;
    description.isInstrument = definition->kind == kPlugInKindInstrument ? 1 : 0;
    if (description.isInstrument != 0) description.hasModSources = 1;
}

// Only stores the numbers. engage() passes them to the parameter manager's constructor, so a later
// call no longer reaches it.
void AM_AudioMan::setEngageConfig(int32_t xyControllers, int32_t targetsPerController) {
    numXYControllers = xyControllers;
    targetsPerXYController = targetsPerController;
}

// Takes effect in engage(), where a value other than 0 adds the stand-alone parameters; set it
// before.
void AM_AudioMan::setStandAloneHost(int32_t value) {
    standAloneHost = value;
}

// ---------------------------------------------------------------------------------------------------------
// Engage

void AM_AudioMan::engage() {
    // Engaging works once per instance; a second call would build another tree and block over the
    // first, so it is logged and refused.
    if (engageState != EngageState::Constructed) {
        AM_STD::debugPrint("ALERT! AM_AudioMan::engage called twice");
        return;
    }
    engageState = EngageState::Engaging;
    applyProductDefinition();

    // The parameter manager has to exist before the other modules, since the inter-com object and
    // the stand-alone parameters are added beneath it. Adding it also creates the root.
    paraMan = new AM_ParaMan(*this, numXYControllers, targetsPerXYController, numMatrixSlots);
    addModule(paraMan);
    paraMan->moveToFront();
    stateHandler = paraMan;
    setRenderReport(paraMan);
    interCom = new AM_InterComObject(*this);
    paraMan->add(interCom);
    if (standAloneHost != 0) addStandAloneParams(standAloneHost);
    createModules();

    // From here on the tree must be complete: the block is sized from the objects present now, and
    // one added later would get no part of it.
    layoutInstanceMemory();
    if (hasInstanceRecord() && !attachAudioPreferences())
        AM_STD::debugPrint("AudioMan::engage: No preferences yet?!?");
    // These steps need renderContext and the objects' memory, both of which exist only after the
    // layout above. Preferences are loaded last, after the parameters have been set up.
    paraMan->setupModSources(renderContext);
    root->initVoicesAll();
    root->resetVoicesAll();
    parametersSetUp();
    loadPreferences();
    std::fill_n(renderContext->outputs, kMaxHostChannels, nullptr);
    std::fill_n(renderContext->inputs, kMaxHostChannels, nullptr);
    std::fill_n(renderContext->sideChain, kMaxHostChannels, nullptr);

    stopWatch = new AM_StopWatch(this);
    lastIdleTime = AM_Clock::now(); // before the timer exists: its first tick reads it
    {
        // shutdown() reads timerId under the same lock, so it finds either 0 or a finished
        // registration, never a timer whose id has not been stored yet.
        std::lock_guard<std::recursive_mutex> guard(engineLock);
        timerId = platform::TimerService::instance().add(
            *this, std::chrono::milliseconds(kIdleIntervalMilliseconds));
    }
    engageState = EngageState::Engaged;
    // Only logs what it finds; a complaint does not undo the engagement.
    checkAllObjects(root);
}

// Adds no modules in this form and only leaves a line in the log. engage() calls it before memory
// is laid out, which is the time for modules to be added.
void AM_AudioMan::createModules() {
    AM_STD::debugPrint("void AM_AudioMan::createModules()");
}

void AM_AudioMan::createRoot() {
    // numAudioRows is read here, at the first addModule, and again when the block is planned, so
    // it must have its final value before any module is added.
    root = new AM_MainLoopCircuit(this, numAudioRows);
    root->flags |= static_cast<int32_t>(kRootCircuitFlags);
    root->setHost(getHost());
}

// Takes over the module. If the root did not accept it, which shows in its parent, it is deleted
// at once and the caller's pointer is no longer valid.
void AM_AudioMan::addModule(AM_AudioObject* module) {
    if (root == nullptr) createRoot();
    root->add(module);
    if (module->getParent() != root) delete module;
}

// Numbers the objects' modulation sources, rows and circuits, lays out the one memory block (render
// context, modulation rows, carry-over rows, audio rows, crossfade rows, modulation-assignment tables, then
// every object's data and voice state), numbers the modules, links the MIDI and gate chains and collects the
// module information.
void AM_AudioMan::layoutInstanceMemory() {
    // The counters go round the tree by pointer, and what they hold afterwards sizes the rows and
    // tables. The two source counters start at kFirstModSource, which leaves the numbers below it
    // out of what the objects reserve.
    numModSourceRows = kFirstModSource;
    numModSourceNumbers = kFirstModSource;
    numCircuits = 0;
    sendMessage(0, kMessageReserveModRows, 0, &numModSourceRows);
    sendMessage(0, kMessageReserveModSources, 0, &numModSourceNumbers);
    sendMessage(0, kMessageNumberCircuits, 0, &numCircuits);

    // Held rows for every host output channel of every bus: the carry-over holds each of them.
    heldChannels = std::clamp(
        std::max(description.channelsPerBus * std::max(description.outputBusses, 1), kMainAudioRows),
        kMainAudioRows, kMaxHostChannels);
    // Everything is measured before the one allocation, because the block cannot grow afterwards.
    // The held rows follow the bus set-up: three output busses of two channels ask for 6 rows per
    // kind, within the two limits.
    const int32_t dataBytes = root->sizeDataMemory();
    const int32_t voiceBytes = root->sizeVoiceMemory();
    const MemoryLayout layout = planMemory(
        {numModSourceRows, heldChannels, numAudioRows, numMatrixSlots, numCircuits, dataBytes, voiceBytes});
    memorySize = static_cast<int32_t>(layout.total);
    // Zero as it comes (a large block straight from the kernel), and resident before the render touches it.
    memoryBlock = AM_MEM_ALLOC_ZEROED(layout.total);
    AM_STD::memMakeResident(memoryBlock, layout.total);
    // Has to come before the numbering and linking below, which write into the render context
    // placed here.
    fillRenderContext(static_cast<char*>(memoryBlock), dataBytes);

    RenderContext& ctx = *renderContext;
    int32_t modules = 0;
    sendMessage(0, kMessageNumberModules, 0, &modules);
    ctx.numModules = modules;
    if (modules > 0) {
        const std::size_t bytes = sizeof(AM_AudioObject*) * static_cast<std::size_t>(modules);
        moduleTable = static_cast<AM_AudioObject**>(AM_MEM_ALLOC(static_cast<unsigned>(bytes)));
        // Entries that no module fills in stay null.
        std::memset(moduleTable, 0, bytes);
        sendMessage(0, kMessageModuleTable, 0, moduleTable);
    }
    ctx.moduleTable = moduleTable;
    linkEventChains();
    buildModuleInfos();
    if (numCircuits > 0) sendMessage(0, kMessageCircuitIndices, 0, ctx.circuitModuleIndices);

    // Filled last because the root's voice state and data addresses are known only once
    // fillRenderContext has assigned the memory.
    rootEntry = ModuleEntry{};
    rootEntry.voiceState = root->getVoiceState(0);
    rootEntry.data = root->getData();
    rootEntry.object = root;
    rootEntry.process = root->getProcessFunction(&ctx);
    rootEntry.parentFlag = kRootParentFlag;
    rootEntry.entryFlags = kRootEntryFlags;
}

// Places the render context and every row and table of the block, then hands the data and voice memory to
// the tree.
void AM_AudioMan::fillRenderContext(char* block, int32_t dataBytes) {
    // The voice size is passed as 0 because only the total depends on it. The other counts must be
    // the ones the block was allocated with, or every pointer below would land in the wrong part.
    const MemoryLayout layout =
        planMemory({numModSourceRows, heldChannels, numAudioRows, numMatrixSlots, numCircuits, dataBytes, 0});
    renderContext = at<RenderContext>(block, 0);
    RenderContext& ctx = *renderContext;
    ctx.modSourceRows = at<float>(block, layout.modRows);
    heldRows = at<float>(block, layout.heldRows);
    ctx.audioRows = at<float>(block, layout.audioRows);
    ctx.crossfadeRows = at<float>(block, layout.crossfadeRows);
    ctx.modAssignments = numMatrixSlots > 0 ? at<ModAssignment>(block, layout.assignments) : nullptr;
    ctx.circuitModuleIndices = at<int32_t>(block, layout.circuitIndices);
    ctx.applyCounts = at<int32_t>(block, layout.applyCounts);
    ctx.applyLists = at<int32_t>(block, layout.applyLists);
    ctx.restoreCounts = at<int32_t>(block, layout.restoreCounts);
    ctx.restoreLists = at<int32_t>(block, layout.restoreLists);
    // The zeroed block would read as parameter 0 in every slot, so each one is set to -1 instead.
    for (int32_t i = 0; i < numMatrixSlots; ++i)
        ctx.modAssignments[i].parameter = -1;

    ctx.numModSources = numModSourceRows;
    ctx.numModSourceNumbers = numModSourceNumbers;
    ctx.numAudioRows = numAudioRows;
    ctx.numModAssignments = numMatrixSlots;
    ctx.numCircuits = numCircuits;
    ctx.patchVersion = patchVersion;
    storeSmoothingMode(ctx, kSmoothingAdaptive);
    CPUInfo cpu{};
    AM_STD::identifyCPU(&cpu);
    ctx.simdLevel = (cpu.confirmedFeatures & AM_STD::kFeatureSSE2) != 0 ? kSimdSSE2 : kSimdPlain;
    ctx.modUsageBits[0] = 1.0f;
    ctx.modUsageBits[1] = 1.0f;
    ctx.channelPositions = channelPositionTable;
    ctx.tempo = kDefaultTempo;
    ctx.quartersPerBar = kDefaultQuartersPerBar;

    // Voice memory begins where the data ends, the same place as layout.voice. Both cursors are
    // passed by address so that the tree can move them on as it takes its parts, and the context
    // is filled in by then because assignMemory receives it too.
    float* data = at<float>(block, layout.data);
    float* voice = at<float>(block, layout.data + static_cast<std::size_t>(dataBytes));
    root->assignMemory(&voice, &data, &ctx);
}

// The chains start at the engine's own links; the context's heads are the first objects after them.
void AM_AudioMan::linkEventChains() {
    // The engine is itself a link of both chains; each pointer selects a different base with its
    // own `next`. Clearing these first leaves a head null when no object joins that chain.
    AM_MidiEventChain* midiLink = this;
    AM_GateEventChain* gateLink = this;
    midiLink->next = nullptr;
    gateLink->next = nullptr;
    root->linkMidiEventChain(midiLink);
    root->linkGateEventChain(gateLink);
    renderContext->midiChainHead = midiLink->next;
    renderContext->gateChainHead = gateLink->next;
}

// `channel` must lie below heldChannels, otherwise the row belongs to the next kind. With two held
// channels, rows 0 and 1 are outputs, 2 and 3 inputs, 4 and 5 the side chain.
float* AM_AudioMan::heldOutputRow(int32_t channel) const {
    return heldRows + channel * kAudioRowFrames;
}

float* AM_AudioMan::heldInputRow(int32_t channel) const {
    return heldRows + (heldChannels + channel) * kAudioRowFrames;
}

float* AM_AudioMan::heldSideChainRow(int32_t channel) const {
    return heldRows + (2 * heldChannels + channel) * kAudioRowFrames;
}

// Every object answers the query with message 25; the table has a record per answer and at least one per
// numbered module.
void AM_AudioMan::buildModuleInfos() {
    numModuleInfos = 0;
    // The objects are told which message to answer with; each answer arrives in receiveMessage and
    // raises numModuleInfos before this call returns, so the count can be used right away.
    sendMessage(0, kMessageReportTo, kMessageModuleInfoAnswer, nullptr);
    // Numbered modules that did not answer still get a record, so a module number can never exceed
    // the table.
    numModuleInfos = std::max(numModuleInfos, renderContext->numModules);
    if (numModuleInfos == 0) return;
    const std::size_t bytes = sizeof(ModuleInfo) * static_cast<std::size_t>(numModuleInfos);
    moduleInfos = static_cast<ModuleInfo*>(AM_MEM_ALLOC(static_cast<unsigned>(bytes)));
    std::memset(static_cast<void*>(moduleInfos), 0, bytes);
    sendMessage(0, kMessageModuleInfo, 0, moduleInfos);
}

// ---------------------------------------------------------------------------------------------------------
// The parameter declarations of every object (diagnostics only)

void AM_AudioMan::checkAllObjects(AM_AudioObject* object) {
    // Siblings are walked in the loop and only children by recursion, so the call depth follows
    // the depth of the tree, not the number of modules. A null object ends it at once.
    for (; object != nullptr; object = object->nextAudioSibling()) {
        checkObject(object);
        checkAllObjects(object->firstAudioChild());
    }
}

void AM_AudioMan::checkObject(AM_AudioObject* object) {
    const int32_t count = object->getNumParameters(false);
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* info = object->getParameterInfo(i);
        if (info == nullptr) continue;
        // The names are copied because the calls for earlier parameters in the loop below may
        // reuse the record that `info` points to.
        const ParameterNames names = namesOf(*info);
        bool longSeen = false;
        bool shortSeen = false;
        // Compares with earlier parameters only, so a clash is reported at the later one: a name
        // used three times gives two messages, not six.
        for (int32_t j = 0; j < i; ++j) {
            const ParamInfo* earlier = object->getParameterInfo(j);
            if (earlier == nullptr) continue;
            longSeen = longSeen || std::strcmp(earlier->longName, names.longName) == 0;
            shortSeen = shortSeen || std::strcmp(earlier->shortName, names.shortName) == 0;
        }
        if (longSeen)
            AM_STD::debugPrintf("ERROR! parameter name %s in module %s is not unique ", names.longName,
                                object->name);
        if (shortSeen)
            AM_STD::debugPrintf("ERROR! parameter short name %s in module %s is not unique", names.shortName,
                                object->name);
    }
    // The rest checks where parameter values are stored and concerns only objects that sit inside
    // another non-circuit object.
    if (isCircuit(object)) return;
    auto* parent = dynamic_cast<AM_AudioObject*>(object->getParent());
    if (parent == nullptr) {
        AM_STD::debugPrintf("ALERT! Object %s is not a circuit and has no parent", object->name);
        return;
    }
    if (isCircuit(parent)) return;
    // Climbs to the outermost ancestor below the nearest circuit. For circuit C holding A, A
    // holding B and B holding this object, the holder is A, and the values are expected in A's
    // data.
    AM_AudioObject* holder = object;
    for (auto* above = parent; above != nullptr && !isCircuit(above);
         above = dynamic_cast<AM_AudioObject*>(above->getParent()))
        holder = above;
    if (holder != object && (object->flags & kFlagAttachToParent) == 0)
        AM_STD::debugPrintf("ALERT! Object %s has parameter struct in %s but isn't a AM_TYPE_AudioProxy",
                            object->name, holder->name);
    const auto* begin = reinterpret_cast<const char*>(holder->getData());
    // dataSize counts four-byte cells, so this is the start of the last one: with 10 cells it lies
    // 36 bytes in, and a parameter may point there but no further.
    const char* last = begin + static_cast<std::ptrdiff_t>(holder->dataSize) * 4 - 4;
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* info = object->getParameterInfo(i);
        if (info == nullptr || info->kind() != ParamKind::Continuous ||
            (info->flags & kParamFlagAssignable) == 0)
            continue;
        // A parameter without a cell of its own has no address to compare and is passed over.
        const auto* cell = static_cast<const char*>(object->getParameterPointer(i));
        if (cell == nullptr) continue;
        if (cell < begin)
            AM_STD::debugPrintf("ALERT! Parameter %s:%s points below Param Struct", object->name,
                                info->shortName);
        else if (cell > last)
            AM_STD::debugPrintf("ALERT! Parameter %s:%s points beyond Param Struct", object->name,
                                info->shortName);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Shutdown and the idle timer

void AM_AudioMan::shutdown() {
    // Set before waiting for the lock, so that timer ticks and host callbacks starting from now on
    // already turn back.
    shuttingDown = true;
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    // True for an instance that never engaged and on a repeated call; there is then no timer to
    // remove, and the pending MIDI files are not written.
    if (timerId == 0) return;
    platform::TimerService::instance().remove(timerId);
    timerId = 0;
    // Assignments learned since the last idle tick reach the file before the instance goes.
    if (midiLearn.takeFilesPending()) writeMidiFiles();
}

void AM_AudioMan::onTimer() {
    // Waits for its turn, unlike the two editor paths, which give up when a tick is already
    // running.
    if (shuttingDown) return;
    std::lock_guard<std::mutex> guard(idleMutex);
    idleTick();
}

void AM_AudioMan::runIdleWork() {
    // If another thread holds the mutex, the same work is being done at this moment, so the caller
    // skips it instead of blocking.
    std::unique_lock<std::mutex> guard(idleMutex, std::try_to_lock);
    if (guard.owns_lock()) idleTick();
}

void AM_AudioMan::beginEditorIdle() {
    // Calls may nest. Only the first one slows the timer to its stand-by interval, but the depth
    // is counted even without a timer so that the matching end call stays balanced.
    if (++editorIdleDepth != 1 || timerId == 0) return;
    platform::TimerService::instance().setInterval(timerId,
                                                   std::chrono::milliseconds(kIdleStandByMilliseconds));
}

void AM_AudioMan::endEditorIdle() {
    // The tests run left to right: a surplus end call stops before the depth could drop below
    // zero, and in nested use only the last end restores the normal interval. During shutdown the
    // timer is left alone.
    if (editorIdleDepth == 0 || --editorIdleDepth != 0 || timerId == 0 || shuttingDown) return;
    platform::TimerService::instance().setInterval(timerId,
                                                   std::chrono::milliseconds(kIdleIntervalMilliseconds));
}

void AM_AudioMan::idleFromEditor() {
    if (shuttingDown || timerId == 0) return;
    std::unique_lock<std::mutex> guard(idleMutex, std::try_to_lock);
    if (!guard.owns_lock()) return;
    // The interval in milliseconds is multiplied by 1000000 to match the clock's nanoseconds, in
    // 64 bits because the product can exceed 32. It is tested with the mutex held, so no other
    // tick can run between the test and the work.
    if (AM_Clock::now() - lastIdleTime < int64_t{kIdleIntervalMilliseconds} * 1000000) return;
    idleTick();
    // Puts the timer's next tick off from now, so that it does not repeat the work just done by
    // the editor.
    platform::TimerService::instance().postpone(timerId, platform::TimerService::Clock::now());
}

// ---------------------------------------------------------------------------------------------------------
// Hooks of the neighbours

void AM_AudioMan::addStandAloneParams(int32_t value) {
    // Needs paraMan, so engage() calls it after creating that object and before the layout, which
    // gives the new child its share of the memory.
    auto* params = new AM_StandAloneParams(this);
    params->setStandAloneHost(value);
    paraMan->add(params);
}

// Empty by default; engage() calls it once the voices are reset and before the preferences are
// loaded.
void AM_AudioMan::parametersSetUp() {}

void AM_AudioMan::setupParameterExtras() {}

// Adds no pages by default and leaves the caller's vector as it is.
void AM_AudioMan::createControllerLayout(int32_t, int32_t, std::vector<AM_ControllerLayoutPage>&) {}

void AM_AudioMan::messageToInterCom(const char* addressees, const char* message, const char* data) {
    // The inter-com object exists only from engage() on; a message sent earlier is logged and
    // dropped, not kept for later.
    if (interCom == nullptr) {
        AM_STD::debugPrint("AM_AudioMan::messageToInterCom can't send InterCom is NULL");
        return;
    }
    interCom->sendMessage(addressees, message, data);
}

// ---------------------------------------------------------------------------------------------------------
// The engine as its objects see it

RenderContext* AM_AudioMan::getRenderContext() {
    // Null until engage() has laid out the instance memory. The context lies inside memoryBlock,
    // so the pointer must not be used once the engine is destroyed.
    return renderContext;
}

// Hands out the engine's own generator by reference, so callers draw from one shared sequence and
// each draw moves it on for the others.
AM_RandomGenerator& AM_AudioMan::getRandomGenerator() {
    return random;
}

int32_t AM_AudioMan::getRenderMode() {
    return renderMode;
}
