#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"

constexpr int32_t kMaxRoutingParameters = 9;
constexpr int32_t kMaxRunListEntries = 63; // the run list ends with -1 in its 64th byte
constexpr int32_t kParameterCopyBytes = 8192;
constexpr float kDefaultFadeTime = 0.01f; // seconds of an "Active" switch's crossfade

// What may be attached to a module of a circuit (AM_AudioObject::attach): an object that feeds the module's
// input before it runs and hears when it has run. Attachments form a chain through `nextAttachment`.
// [audio thread]
class AM_ModuleAttachment {
public:
    // Delivers input to the module whose data area is `data`; `modIndex` is the modulation-row element of
    // the end of the range being processed. True when something was delivered.
    virtual bool modulateInput(uint8_t tag, int32_t modIndex, RenderContext* ctx, void* data,
                               int32_t reserved) = 0;
    // The module ran.
    virtual void moduleProcessed(AM_AudioObject* module) = 0;

    AM_ModuleAttachment* nextAttachment = nullptr;

protected:
    ~AM_ModuleAttachment() = default;
};

// One routing parameter of a circuit.
struct CircuitModule {
    int32_t choices;
    const AM_Name32* valueTexts; // `choices` names, or null
    ParamInfo info;
};

// The value cell of an "Active" switch and the entry it switches.
struct CircuitSwitch {
    int32_t value;
    int32_t entryIndex;
};

// The head of a circuit's data area; the switch records, the entries, the run order and the extension follow
// it inside the same area.
struct CircuitData {
    int32_t entryCount;
    int32_t orderCount; // indices in `order`
    ModuleEntry* entries;
    int32_t* order; // run order: entry indices
    int32_t circuitIndex;
    int32_t routingValues[kMaxRoutingParameters];
    int8_t runList[kMaxRunListEntries + 1];     // entry indices to run, ended by -1
    uint8_t runThrough[kMaxRunListEntries + 1]; // 1: run through runModule; 0: call the process function
    CircuitSwitch* switchRecords;               // null without switches
    void* extension;                            // first 16-byte aligned address after the order
};

// A circuit's voice state: the range being processed.
struct CircuitVoiceState {
    int32_t numSubBlocks;
    int32_t firstSubBlock;
    void* sourceBlock; // the main loop's global sources; null in other circuits
};

// An audio object that contains other audio objects (its modules) and runs them in order. When its memory is
// assigned it lays out, in its data area, one ModuleEntry per module (or per channel instance with channel
// splitting), the run order, the "Active" switches with their click-free bypass crossfades, and the routing
// parameters' value cells. Its process function applies the modulation assignments that target parameters
// inside the circuit, runs every module and restores the modulated parameters.
// Built on the engaging thread; processed on the audio thread; switches and routing values arrive through
// setParameter from whichever thread sets parameters. A routing value only changes a cell the next range
// reads; a switch is only noted there, and the audio thread applies it (crossfade, voice reset, run list)
// at the start of its next range.
class AM_CircuitObject : public AM_AudioObject {
public:
    static constexpr const char* kDefaultName = "main: Main Output";

    // A circuit of `channels` channels, taking MIDI events; no parameters, sources or rows of its own yet.
    AM_CircuitObject(AM_IAudioEngine* owner, int32_t channels, const char* objectName = kDefaultName);

    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Refuses (with a logged error) a module that needs more channels than the circuit has.
    void add(AM_Tree* node) override;
    int32_t getVoiceStateSize() override;
    int32_t getDataSize() override;
    void initVoices() override;
    ParamInfo* getParameterInfo(int32_t local) override;
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override;
    void* getParameterPointer(int32_t local) override;
    // The new value is already in the cell: a switch is noted for the audio thread, which starts or turns
    // its crossfade at the next range; a routing value is only stored. [any thread]
    void setParameter(int32_t local, float& value, float extra) override;
    ProcessFunction getProcessFunction(RenderContext* ctx) override;
    // Lays out the parameter table and the data area's tables.
    void initData(RenderContext* ctx) override;
    // False when the circuit itself is inactive; else, for a module of the circuit, its switch.
    bool isActiveFor(int32_t module) override;

    virtual void setChannelSplitting(int32_t splitting);
    virtual void setSyncTrigger(bool present);
    // Adds a stepped routing parameter of `choices` values; returns its routing index, -1 when all
    // kMaxRoutingParameters cells are taken.
    virtual int32_t addRoutingParameters(int32_t choices, const char* longName, int32_t defaultValue);
    virtual void setRoutingValueStrings(int32_t index, const AM_Name32* list);
    virtual int32_t getRoutingValue(int32_t index);
    virtual void setOrderCount(int32_t count);
    // Appends the module whose full name is `moduleName` to the run order with the given rows.
    virtual void setModule(const char* moduleName, uint8_t in, uint8_t out);
    virtual uint8_t getRowBase();
    virtual void setRowBase(uint8_t base);
    // Rebuilds the list of entries the main loop runs (active or fading entries with a process function),
    // also in nested circuits. [audio thread]
    virtual void buildRunList(ModuleEntry* entry, RenderContext* ctx);
    // Lets the attachments of `object` feed its input; returns its latest attachment when one delivered.
    virtual AM_ModuleAttachment* connectInput(AM_AudioObject* object, void* moduleData, uint8_t tag,
                                              RenderContext* ctx);
    // Tells `listener` and the attachments after it that `object` ran.
    virtual void notifyOutputs(AM_AudioObject* object, AM_ModuleAttachment* listener, RenderContext* ctx);

    // Runs one entry over the sub-blocks [first, first + count): the module's process function or its
    // crossfade, then the values of its modulation sources. [audio thread]
    void runModule(ModuleEntry* entry, int32_t first, int32_t count, RenderContext* ctx);
    // Runs every module in circuit order over the range, with this circuit's modulation applied around
    // them. [audio thread]
    void runModulesInOrder(CircuitVoiceState* voice, int32_t first, int32_t count, ModuleEntry* entry,
                           RenderContext* ctx);

    CircuitData* header() const { return reinterpret_cast<CircuitData*>(data); }

    int32_t numEntries = 0;
    int32_t numSwitches = 0;
    int32_t numRoutingSwitches = 0; // raised with every switch or routing parameter added
    std::vector<CircuitModule> routingModules;
    std::vector<ParamInfo> ownParams; // routing, switches, sync trigger; rebuilt whenever one is added
    int32_t channelSplitting = 0;
    RenderContext* context = nullptr;
    uint8_t hasSyncTrigger = 0;
    int32_t circuitChannels;
    uint8_t rowBase = 0;

protected:
    // Applies the switches noted since the last range: each entry whose switch differs from its state
    // starts or turns its crossfade, and the run list below `entry` is rebuilt. [audio thread]
    void applyPendingSwitches(ModuleEntry* entry, RenderContext* ctx);
    // Writes every modulation assignment of this circuit into its target, from the source values at the end
    // of the range. [audio thread]
    void applyModulation(RenderContext* ctx, int32_t first, int32_t count);
    // Puts back the values the assignments replaced, where nobody changed them since. [audio thread]
    void restoreModulation(RenderContext* ctx);
    // Stores the values of the sources the entry's module owns (all sources with flag
    // kFlagRefreshAllModSources) at the end of the range into the context.
    void storeModSourceValues(ModuleEntry* entry, int32_t first, int32_t count, RenderContext* ctx);
    // Runs a bypass crossfade of the entry over the range.
    void crossfade(ModuleEntry* entry, int32_t first, int32_t count, RenderContext* ctx);

private:
    void processRange(int32_t first, int32_t count, ModuleEntry* entry, RenderContext* ctx);
    static void processCircuit(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx);
    void buildParameterTable();
    void fillEntries(CircuitData* head);
    void setEntry(ModuleEntry& entry, AM_AudioObject* module, int32_t instance, int32_t rowOffset);
    void switchEntry(ModuleEntry& entry, bool on);
    ModuleEntry* findEntry(const AM_AudioObject* module) const;
    int32_t headerBytes() const;

    alignas(16) float parameterCopy[kParameterCopyBytes / sizeof(float)];
    std::atomic<bool> switchesPending{false}; // raised by setParameter, taken by the audio thread
};
