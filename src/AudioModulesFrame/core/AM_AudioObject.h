#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_EngineMessage.h"
#include "AudioModulesFrame/core/AM_EventChain.h"
#include "AudioModulesFrame/core/AM_ModuleEntry.h"
#include "AudioModulesFrame/core/AM_Object.h"

class AM_AudioObjectMethod;
class AM_IAudioEngine;
struct AM_Name32;
struct ParamInfo;
struct RenderContext;

// Behaviour bits of an audio object's flags word (besides the class bits of AM_Object.h).
constexpr int32_t kFlagSplitPerChannel = 0x10;     // replicated per channel group in a splitting circuit
constexpr int32_t kFlagModulationDependent = 0x20; // runs only while one of its sources is in use
constexpr int32_t kFlagAttachToParent = 0x100;     // attach requests go to the parent
constexpr int32_t kFlagTakesMidi = 0x20000;        // linked into the MIDI chain
constexpr int32_t kFlagTakesGates = 0x40000;       // linked into the gate chain
constexpr int32_t kFlagActiveSwitch = 0x1000000;   // gets an "Active" switch in its circuit
constexpr int32_t kFlagForcedActive = 0x2000000;
constexpr int32_t kFlagRefreshAllModSources = 0x40000000; // after it runs, every source's value is refreshed

constexpr int32_t kMaxModSourceNumbers = 46; // what the two usage-bit words can hold

// The description of one module that the engine collects from all audio objects.
struct ModuleInfo {
    char shortName[32]; // the short-name field, copied whole (aliases included)
    char longName[24];  // the text after the first ": ", or the whole name without ':'
    int32_t moduleIndex;
    int32_t group;
    uint8_t hasAliases;

    // Whether `name` is the module's short name, or any name of its alias list when `hasAliases` is set.
    bool matchesName(const char* name) const;
};

// One modulation source's entry in the parameter manager's table.
struct ModSourceName {
    char name[24];
    int32_t descriptor; // source flags and class
    int32_t size;       // values the source occupies
};

// A buffer shared by several audio objects; freed when its last user goes.
struct SharedMemoryRecord {
    void* buffer;
    int32_t size; // bytes
    AM_AudioObject* owner;
    int32_t users;
};

// The InterCom object's view for the receivers of kMessageInterCom: the texts of the delivery in progress.
class AM_IInterComDelivery {
public:
    virtual const char* getCurrentMessage() const = 0;
    virtual const char* getCurrentData() const = 0;

protected:
    ~AM_IInterComDelivery() = default;
};

// Base of every processing object of an instance: a tree node with a name ("Delay: Delay"), a module index,
// declared parameters whose values live in the parameter manager and are reached through the engine,
// modulation sources it writes into modulation rows, a voice state and a data area in the instance's
// memory block, and a process function its circuit calls per range of sub-blocks. MIDI and gate events
// reach it through the two event chains.
// Construction, numbering, memory assignment and tree changes run on the engaging thread; process
// functions and the chains run on the audio thread; parameter setters go through the engine.
class AM_AudioObject : public AM_Tree, public AM_MidiEventChain, public AM_GateEventChain {
public:
    static constexpr int32_t kNameSize = 32;
    static constexpr int32_t kMaxShortNameLength = 7;
    static constexpr int32_t kTextSize = 128; // comText and messageText

    // `objectName` is cut to 31 characters; null gives "untitled". `owner` may be null (no parameter
    // values, host callback or render context then).
    AM_AudioObject(AM_IAudioEngine* owner, const char* objectName);
    // Frees the texts, releases the shared memory record, then destroys the subtree and deregisters.
    ~AM_AudioObject() override;

    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The full name.
    const char* getName() const override;
    // Appends a child; a child whose short name is already used in the tree is logged and added anyway.
    // The child takes this object's group.
    void add(AM_Tree* node) override;

    virtual void traceLabel(const char* label);
    // Bytes of one voice's state.
    virtual int32_t getVoiceStateSize() = 0;
    // Bytes of the data area (the parameter block).
    virtual int32_t getDataSize() = 0;
    // Latency in frames of this object (when active), its next siblings and, for circuits, its children.
    virtual int32_t getLatency();
    // Whether a circuit may run the object on a copy of its data area.
    virtual bool allowsParameterCopy();
    virtual void initVoices();
    // Stores the pointer and hands it down the first-child line.
    virtual void setSharedPointer(void* pointer);
    virtual void* getSharedPointer();
    // Hook called at the end of replicateVoices.
    virtual void voicesReplicated();
    // The shared buffer, created or grown (zeroed) to at least `size` bytes.
    virtual void* allocSharedMemory(int32_t size);
    // Joins `record` when the object has none yet; a second record is refused with a log line.
    virtual void setSharedMemory(SharedMemoryRecord* record);
    // Whether `text` is a prefix of the short name; at equal length the last character is not compared.
    virtual bool matchesShortName(const char* text);

    // Description of own parameter `local`, or null.
    virtual ParamInfo* getParameterInfo(int32_t local);
    // Number of value texts of parameter `local`, the list through `list`.
    virtual int32_t getValueStrings(int32_t local, const AM_Name32** list);
    // Address of the value cell of parameter `local` (a float, or an int32 for stepped kinds), or null.
    virtual void* getParameterPointer(int32_t local);
    // The cell's value as a float; 0 without a cell.
    virtual float getParameterFloat(int32_t local);
    virtual void* getParameterData(int32_t local);
    // Told that parameter `local` was set to `value` (`extra` is the caller's sample rate or 0). The object
    // may change `value` of a parameter reference.
    virtual void setParameter(int32_t local, float& value, float extra);
    virtual void setParameterComplex(int32_t local, const void* data, int32_t length);
    // Puts a complex parameter back to its default; false when the object cannot.
    virtual bool resetParameterComplex(int32_t local);
    // Sets own parameter `local` through the engine; with `notify` the host is told (callback 1).
    virtual void setModuleParameter(int32_t local, float value, bool notify);
    virtual float getModuleParameter(int32_t local);
    // A script method object for `name`; null (no audio object of this system offers methods).
    virtual AM_AudioObjectMethod* createMethod(const char* name, int32_t count);
    virtual int32_t getFirstParameterIndex();
    // The function the circuit calls; by default one that calls `process`.
    virtual ProcessFunction getProcessFunction(RenderContext* ctx);
    virtual void process(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry,
                         RenderContext* ctx);
    virtual bool hasModSources();
    virtual void resetVoices();
    // Name of own source `index`: the long part of the name, numbered when the object has several.
    virtual void getModSourceName(int32_t index, ModSourceName* out);
    virtual void setGroup(int32_t newGroup, bool children, bool siblings);
    virtual int32_t getGroup();
    virtual void changeUseCount(bool increase);
    virtual bool isInUse();
    // Remembers `object` as the latest attachment; returns the current one when the key is unchanged,
    // else makes `object` current and returns null.
    virtual void* attach(void* object, int32_t key0, int32_t key1);
    virtual void* getAttachment();
    virtual void* getLatestAttachment();
    virtual void dataDiagnostics();
    virtual void setTestValue(float* value);
    virtual void testPrint(const char* label);
    // Moves own parameters randomly by `amount` percent (see the .cpp for the rules per kind).
    virtual void randomizeParameters(float amount);
    virtual int32_t getLinkedModules(AM_AudioObject*** list);
    // Appends this object (when it takes MIDI), its children and its next siblings to the chain after
    // `link`; returns the last link.
    virtual AM_MidiEventChain* linkMidiEventChain(AM_MidiEventChain* link);
    virtual AM_GateEventChain* linkGateEventChain(AM_GateEventChain* link);
    // Places the voice state and data areas of this object, its subtree and its next siblings, advancing
    // both pointers. Call sizeVoiceMemory and sizeDataMemory on the same node first.
    virtual void assignMemory(float** voice, float** dataArea, RenderContext* ctx);
    // Hook called when the object's memory is assigned.
    virtual void initData(RenderContext* ctx);
    virtual void initVoicesAll();
    // Copies the first voice to the following `count` - 1 voices, `stride` bytes apart, in this object,
    // its subtree and its next siblings.
    virtual void replicateVoices(int32_t count, int32_t stride);
    // Own parameters; with `tree` also those of the subtree and the next siblings.
    virtual int32_t getNumParameters(bool tree);
    // Parameter `index` counted over this object, its subtree and its next siblings. A declared parameter
    // without description is logged and fails an assertion.
    virtual ParamInfo* getParameterInfoInTree(int32_t index);
    // Copies that description with the owner's module index and the local number; false when none.
    virtual bool copyParameterInfo(int32_t index, ParamInfo* out);
    virtual void* getParameterPointerInTree(int32_t index);
    virtual void setFirstParameterIndex(int32_t index);
    virtual float* getVoiceState(int32_t instance);
    virtual float* getData();
    virtual void resetVoicesAll();
    virtual void randomizeAll(float amount);
    virtual int32_t getModuleIndex();
    // True when forced or not modulation-dependent, else when one of its sources is in use in `ctx`.
    virtual bool isModulationActive(RenderContext* ctx);
    virtual bool isActiveFor(int32_t module);
    virtual bool isActive();
    virtual void setForcedActive(bool forced);
    // An InterCom message addressed to this object; ignored by default.
    virtual void receiveCom(const char* message, const char* data);
    virtual int32_t getNumChannels();
    virtual void setAudioRows(int32_t in, int32_t out);
    virtual int32_t getInputRow();
    virtual int32_t getOutputRow();
    virtual void setSideChainBuffer(int32_t channel);

    // Bytes of voice memory of this node, its first child's chain (times voiceCount) and its next siblings'
    // chain; sets each node's voiceStride.
    int32_t sizeVoiceMemory();
    // Bytes of data memory of this node, its first child's chain and its next siblings' chain; sets each
    // node's dataSize.
    int32_t sizeDataMemory();

    AM_AudioObject* firstAudioChild() const;
    AM_AudioObject* nextAudioSibling() const;

    // The object's state, set by itself, its subclasses, its circuit and the engine's numbering messages.
    int32_t latency = 0; // frames this object adds
    int32_t attachKey[2] = {-1, 0};
    void* attached[2] = {}; // current and latest attachment
    float* testValue = nullptr;
    AM_IAudioEngine* engine;
    char name[kNameSize] = {};      // short name, ": " and long name
    char shortName[kNameSize] = {}; // up to the first ':', at most 7 characters, no trailing blanks
    uint8_t hasAliases = 0;         // shortName holds several zero-separated names
    char* comText = nullptr;        // set by kMessageComText
    int32_t voiceStride = 0;        // one voice's state for all channel instances, in floats
    int32_t dataSize = 0;           // data area in floats
    int32_t voiceCount = 1;
    int32_t replicatedStride = 0; // bytes
    int32_t replicatedCount = 1;
    char* messageText = nullptr; // set by kMessageText
    int32_t numParameters = 0;
    int32_t numChannels = 1;
    int32_t inputRow = 0;
    int32_t outputRow = 0;
    int32_t channelInstances = 1;
    int32_t numModSources = 0;
    int32_t firstModSource = 0;
    int32_t numModRows = 0;
    int32_t firstModRow = 0;
    uint32_t modUsageBits[2] = {}; // own source n: bit n-1 of word 0 (1-23), bit n-24 of word 1
    int32_t firstParameterIndex = 0;
    int32_t moduleIndex = 0;
    int32_t group = -1;
    int32_t circuitIndex = -1;
    int32_t useCount = 0;
    void* sharedPointer = nullptr;
    float* voiceState = nullptr;
    float* data = nullptr;
    SharedMemoryRecord* sharedMemory = nullptr;
    int32_t rowMap[32] = {};

private:
    void reserveModSources(int32_t* counter);
    void fillModuleInfo(ModuleInfo* table) const;
    AM_AudioObject* treeParameterOwner(int32_t index, int32_t* local);
    void randomizeParameter(int32_t local, float amount);
};
