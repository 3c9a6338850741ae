/*
 * Assembles one engine instance: it gathers modules under a root circuit, gives the whole tree a
 * single zeroed memory block and keeps the options and reported latency. addModule comes first,
 * then one call of layoutInstanceMemory, which counts by messages through the tree, plans byte
 * offsets, fills the render context and hands the remaining memory to the root. Only after that do
 * the render context, the held rows and the module table exist. The parameter queries and MIDI
 * hooks here are neutral defaults that a derived engine can override.
 */
#include "AudioModulesFrame/AM_AudioMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/AM_Debug.h"
#include "AudioModulesFrame/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/AM_MemoryRecord.h"
#include "AudioModulesFrame/AM_StopWatch.h"

namespace {

constexpr std::size_t kSlackBytes = 256;
constexpr int32_t kHeldRowKinds = 3; // held output, held input, held side chain
constexpr uint8_t kRootParentFlag = 2;
constexpr int32_t kRootEntryFlags = 3;

// Rounds up to a multiple of 16: 17 becomes 32, while 16 stays 16.
std::size_t align16(std::size_t bytes) {
    return (bytes + 15) & ~static_cast<std::size_t>(15);
}

// The target must have room for kNameSize bytes; longer text is cut and still terminated. Going
// through "%s" keeps percent signs in the text literal.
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

// Filled by position at both call sites with values of one type, so reordering the fields would
// compile and silently change the layout.
struct MemoryCounts {
    int32_t modRows;
    int32_t channels;
    int32_t audioRows;
    int32_t records;
    int32_t circuits;
    int32_t dataBytes;
    int32_t voiceBytes;
};

// A running sum: each offset is the previous one plus the size of the part before it, so resizing
// a part means editing the line that follows it. It allocates nothing and depends only on the
// counts, which lets fillRenderContext compute the same offsets again.
MemoryLayout planMemory(const MemoryCounts& counts) {
    const auto floats = [](std::size_t n) { return n * sizeof(float); };
    const auto ints = [](std::size_t n) { return n * sizeof(int32_t); };
    const auto channels = static_cast<std::size_t>(counts.channels);
    const auto records = static_cast<std::size_t>(counts.records);
    const auto circuits = static_cast<std::size_t>(counts.circuits);
    MemoryLayout layout{};
    layout.modRows = align16(sizeof(RenderContext));
    layout.heldRows = layout.modRows + floats(static_cast<std::size_t>(counts.modRows) * kModRowValues);
    // Three kinds of rows for each held channel: 2 channels take 6 rows of kAudioRowFrames floats.
    layout.audioRows = layout.heldRows + floats(kHeldRowKinds * channels * kAudioRowFrames);
    layout.crossfadeRows =
        layout.audioRows + floats((channels + static_cast<std::size_t>(counts.audioRows)) * kAudioRowFrames);
    layout.assignments = layout.crossfadeRows + floats(channels * kCrossfadeFloatsPerChannel);
    layout.circuitIndices = layout.assignments + records * sizeof(ModAssignment);
    layout.applyCounts = layout.circuitIndices + ints(circuits);
    layout.applyLists = layout.applyCounts + ints(circuits);
    // Every circuit gets room for all records, since one circuit may hold every target: 3 circuits
    // with 8 records take 24 entries. The restore lists are sized the same way.
    layout.restoreCounts = layout.applyLists + ints(circuits * records);
    layout.restoreLists = layout.restoreCounts + ints(circuits);
    // The integer tables can end at any multiple of 4, so the offset is rounded up again for the
    // objects' data.
    layout.data = align16(layout.restoreLists + ints(circuits * records));
    layout.voice = layout.data + static_cast<std::size_t>(counts.dataBytes);
    layout.total = layout.voice + static_cast<std::size_t>(counts.voiceBytes) + kSlackBytes;
    return layout;
}

// The offset counts bytes, not elements of T, and nothing here checks range or alignment; both
// rest on planMemory.
template <class T> T* at(char* block, std::size_t offset) {
    return reinterpret_cast<T*>(block + offset);
}

} // namespace

AM_AudioMan::AM_AudioMan(AM_ObjectHost* owner) {
    flags = kTypeAudioMan;
    copyName(description.displayName, "AM_Plugin");
    copyName(description.makerName, "zivo");
    copyName(description.componentName, "AM_PluginComponent");
    copyName(description.productName, "AM_Plugin");
    description.inputBusses = 1;
    description.outputBusses = 1;
    description.channelsPerBus = 2;
    description.latency = kBaseLatencyFrames;
    // ownedHost stays null when an owner is given, so the destructor deletes only a host made
    // here.
    if (owner == nullptr) ownedHost = new AM_ObjectHost(kObjectHostSize);
    setHost(owner != nullptr ? owner : ownedHost);
    resetChannelTables();
}

// The order matters: the root goes before the memory block because its objects were given pieces
// of that block, and the engine leaves its host before an owned host is deleted. Null members are
// harmless, so an engine that was never laid out can be destroyed too.
AM_AudioMan::~AM_AudioMan() {
    delete stopWatch;
    delete root;
    if (moduleTable != nullptr) AM_MEM_FREE(moduleTable);
    if (memoryBlock != nullptr) AM_MEM_FREE(memoryBlock);
    setHost(nullptr);
    delete ownedHost;
}

const char* AM_AudioMan::getName() const {
    return "AudioMan";
}

// ---------------------------------------------------------------------------------------------------------
// The audio graph and its memory

void AM_AudioMan::createRoot() {
    // The root takes numAudioRows at this moment, so a derived engine has to set it before the
    // first addModule; a later change would alter the block's size but not the circuit.
    root = new AM_MainLoopCircuit(this, numAudioRows);
    root->setHost(getHost());
}

// A module the root circuit refuses (it needs more channels than the circuit has) is deleted.
void AM_AudioMan::addModule(AM_AudioObject* module) {
    if (root == nullptr) createRoot();
    root->add(module);
    // Acceptance shows only in the parent pointer. The caller gives up the module either way and
    // must not use its pointer after a refusal.
    if (module->getParent() != root) delete module;
}

void AM_AudioMan::layoutInstanceMemory() {
    if (memoryBlock != nullptr) {
        AM_STD::debugPrint("ALERT! AM_AudioMan::layoutInstanceMemory called twice");
        return;
    }
    // An engine without modules still gets an empty root, which the rest of the layout
    // dereferences.
    if (root == nullptr) createRoot();
    // The messages carry the counters' addresses through the tree. All three counts must be final
    // before planMemory runs, because they size the rows and tables.
    numModSourceRows = kFirstModSource;
    numModSourceNumbers = kFirstModSource;
    numCircuits = 0;
    sendMessage(0, kMessageReserveModRows, 0, &numModSourceRows);
    sendMessage(0, kMessageReserveModSources, 0, &numModSourceNumbers);
    sendMessage(0, kMessageNumberCircuits, 0, &numCircuits);

    // At least the main rows are held even for a narrower bus. The value is also the stride
    // between the kinds of held rows, so it must not change after the layout.
    heldChannels = std::max(description.channelsPerBus, kMainAudioRows);
    const int32_t dataBytes = root->sizeDataMemory();
    const int32_t voiceBytes = root->sizeVoiceMemory();
    const MemoryLayout layout = planMemory(
        {numModSourceRows, heldChannels, numAudioRows, numMatrixSlots, numCircuits, dataBytes, voiceBytes});
    memorySize = static_cast<int32_t>(layout.total);
    memoryBlock = AM_MEM_ALLOC(static_cast<unsigned>(layout.total));
    // Rows, tables and object state that nobody sets explicitly start at zero.
    std::memset(memoryBlock, 0, layout.total);
    fillRenderContext(static_cast<char*>(memoryBlock), dataBytes);

    RenderContext& ctx = *renderContext;
    int32_t modules = 0;
    // Counting comes first because it sizes the table that the second message fills. The table is
    // an allocation of its own, outside the block, and the destructor frees it separately.
    sendMessage(0, kMessageNumberModules, 0, &modules);
    ctx.numModules = modules;
    if (modules > 0) {
        const std::size_t bytes = sizeof(AM_AudioObject*) * static_cast<std::size_t>(modules);
        moduleTable = static_cast<AM_AudioObject**>(AM_MEM_ALLOC(static_cast<unsigned>(bytes)));
        std::memset(moduleTable, 0, bytes);
        sendMessage(0, kMessageModuleTable, 0, moduleTable);
    }
    ctx.moduleTable = moduleTable;
    linkEventChains();
    if (numCircuits > 0) sendMessage(0, kMessageCircuitIndices, 0, ctx.circuitModuleIndices);
    // Has to follow fillRenderContext, which gives the objects their voice and data memory.
    root->initVoicesAll();
    stopWatch = new AM_StopWatch(this);

    rootEntry = ModuleEntry{};
    // These pointers are read once and kept, so they are valid only after the memory has been
    // assigned; the process function is also chosen with the filled context.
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
    // The voice size is passed as 0 because it affects only the total, which is not used here;
    // every offset matches the plan the block was allocated with.
    const MemoryLayout layout =
        planMemory({numModSourceRows, heldChannels, numAudioRows, numMatrixSlots, numCircuits, dataBytes, 0});
    renderContext = at<RenderContext>(block, 0);
    RenderContext& ctx = *renderContext;
    ctx.modSourceRows = at<float>(block, layout.modRows);
    heldRows = at<float>(block, layout.heldRows);
    ctx.audioRows = at<float>(block, layout.audioRows);
    ctx.crossfadeRows = at<float>(block, layout.crossfadeRows);
    // Without slots the offset would coincide with the circuit indices, so null is stored instead
    // of a pointer into another table.
    ctx.modAssignments = numMatrixSlots > 0 ? at<ModAssignment>(block, layout.assignments) : nullptr;
    ctx.circuitModuleIndices = at<int32_t>(block, layout.circuitIndices);
    ctx.applyCounts = at<int32_t>(block, layout.applyCounts);
    ctx.applyLists = at<int32_t>(block, layout.applyLists);
    ctx.restoreCounts = at<int32_t>(block, layout.restoreCounts);
    ctx.restoreLists = at<int32_t>(block, layout.restoreLists);
    // The zeroed block would make each record name parameter 0, so -1 is written to mark it as
    // having no target.
    for (int32_t i = 0; i < numMatrixSlots; ++i)
        ctx.modAssignments[i].parameter = -1;

    ctx.numModSources = numModSourceRows;
    ctx.numModSourceNumbers = numModSourceNumbers;
    ctx.numAudioRows = numAudioRows;
    ctx.numModAssignments = numMatrixSlots;
    ctx.numCircuits = numCircuits;
    ctx.smoothingMode = kSmoothingAdaptive;
    ctx.simdLevel = 3;
    ctx.modUsageBits[0] = 1.0f;
    ctx.modUsageBits[1] = 1.0f;
    // Points into the engine object rather than the block, so the context depends on this object
    // staying in place.
    ctx.channelPositions = channelPositionTable;
    ctx.tempo = kDefaultTempo;
    ctx.quartersPerBar = kDefaultQuartersPerBar;

    float* data = at<float>(block, layout.data);
    // Equals the plan's voice offset, since the voice memory starts right behind the data bytes.
    float* voice = at<float>(block, layout.data + static_cast<std::size_t>(dataBytes));
    // Both cursors are passed by address so the tree can advance them as objects take their share.
    // The shares must add up to what sizeDataMemory and sizeVoiceMemory reported.
    root->assignMemory(&voice, &data, &ctx);
}

// The chains start at the engine's own links; the context's heads are the first objects after them.
void AM_AudioMan::linkEventChains() {
    // The engine inherits a `next` from both chain types, so each is reached through a pointer to
    // its own base. Clearing them first leaves the heads null when no object joins a chain.
    AM_MidiEventChain* midiLink = this;
    AM_GateEventChain* gateLink = this;
    midiLink->next = nullptr;
    gateLink->next = nullptr;
    root->linkMidiEventChain(midiLink);
    root->linkGateEventChain(gateLink);
    renderContext->midiChainHead = midiLink->next;
    renderContext->gateChainHead = gateLink->next;
}

float* AM_AudioMan::heldOutputRow(int32_t channel) const {
    return heldRows + channel * kAudioRowFrames;
}

// The kinds lie one after another: with 2 held channels, input channel 1 is row 3 and side chain
// channel 1 is row 5. The channel must be below heldChannels, or the pointer lands in the next
// kind.
float* AM_AudioMan::heldInputRow(int32_t channel) const {
    return heldRows + (heldChannels + channel) * kAudioRowFrames;
}

float* AM_AudioMan::heldSideChainRow(int32_t channel) const {
    return heldRows + (2 * heldChannels + channel) * kAudioRowFrames;
}

// ---------------------------------------------------------------------------------------------------------
// The engine as its objects see it

ParamInfo* AM_AudioMan::getParameterInfo(int32_t, bool) {
    return nullptr;
}

int32_t AM_AudioMan::getNumParameters(bool) {
    return 0;
}

int32_t AM_AudioMan::getNumInternalParameters() {
    return 0;
}

int32_t AM_AudioMan::getNumModules() {
    // Zero until layoutInstanceMemory has numbered the modules.
    return renderContext != nullptr ? renderContext->numModules : 0;
}

ModuleInfo* AM_AudioMan::findModuleInfo(const char*) {
    return nullptr;
}

ModuleInfo* AM_AudioMan::getModuleInfo(int32_t) {
    return nullptr;
}

bool AM_AudioMan::hasBypassParameter() {
    return bypassParameter != nullptr;
}

float AM_AudioMan::getParameterValue(int32_t, bool) {
    return 0.0f;
}

void AM_AudioMan::setParameterValue(int32_t, float, bool) {}

int32_t AM_AudioMan::findParameterIndex(int32_t, int32_t) {
    // -1 rather than 0, because 0 could be taken for the first parameter.
    return -1;
}

int32_t AM_AudioMan::callHostCallback(int32_t, int32_t) {
    return 0;
}

RenderContext* AM_AudioMan::getRenderContext() {
    return renderContext;
}

AM_RandomGenerator& AM_AudioMan::getRandomGenerator() {
    return random;
}

// ---------------------------------------------------------------------------------------------------------
// Options and neighbours

int32_t AM_AudioMan::setOption(int32_t type, int32_t value) {
    // A type out of range stores nothing but is returned like a valid one, so the result does not
    // tell whether the option was taken.
    if (type < 0 || type >= kNumOptions) return type;
    options[type] = value;
    // The option must already be stored, because setLatency reads it. With baseLatency 100,
    // switching it on raises the reported latency from 100 to 116.
    if (type == kOptionBaseLatency) setLatency(baseLatency);
    if (type == kOptionSmoothing && renderContext != nullptr) renderContext->smoothingMode = value;
    return type;
}

int32_t AM_AudioMan::getOption(int32_t type) {
    // An unknown type reads as 0, the same as an option that was never set.
    return type >= 0 && type < kNumOptions ? options[type] : 0;
}

int32_t AM_AudioMan::setLatency(int32_t frames) {
    baseLatency = frames;
    const int32_t reported = frames + (options[kOptionBaseLatency] != 0 ? kBaseLatencyFrames : 0);
    // Only a real change raises the flag; repeating the same latency neither raises nor clears it,
    // so a pending notice survives.
    if (reported != description.latency) {
        description.latency = reported;
        latencyChanged = true;
    }
    return reported;
}

void AM_AudioMan::setPreference(const char* key, const char* value) {
    AM_STD::debugPrintf(
        "AM_AudioMan::setPreference called but didn't find matching preference value for \"%s\"", value);
    AM_STD::debugPrintf("AM_AudioMan setPreference called but didn't find matching preference for \"%s\"",
                        key);
}

void AM_AudioMan::messageToInterCom(const char*, const char*, const char*) {
    AM_STD::debugPrint("AM_AudioMan::messageToInterCom can't send InterCom is NULL");
}

int32_t AM_AudioMan::getRenderMode() {
    // Starts at -1, which differs from kRenderModeOffline.
    return renderMode;
}

void AM_AudioMan::takeMidiEvents() {}

void AM_AudioMan::dispatchMidiEvents(int32_t, int32_t) {}

void AM_AudioMan::carryOverMidiEvents(int32_t) {}

void AM_AudioMan::runIdleWork() {}
