#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_EngineMessage.h"
#include "AudioModulesFrame/core/AM_IRenderReport.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/params/AM_ModSourceUsage.h"
#include "AudioModulesFrame/params/AM_ParaManMeters.h"
#include "AudioModulesFrame/params/AM_ParaManXY.h"
#include "AudioModulesFrame/params/AM_RampList.h"

class AM_IParaManEngine;
struct AM_EngineMeters;
struct ProcessDescription;
struct RenderContext;

// The revision this framework writes into presets and accepts for the "Revision" parameter.
constexpr int32_t kParaManRevision = 12092;

// Parameter flag bits that only the parameter manager interprets (see AM_Types.h for the shared ones).
constexpr uint32_t kParamFlagNotifyHost = 0x20; // the owner broadcasts kMessageParameterSet after a set
constexpr uint32_t kParamFlagCyclic = 0x200;    // values wrap around between minimum and maximum
constexpr uint32_t kParamFlagVoiceModDefault = 0x100000;    // selector default: the flagged voice modulator
constexpr uint32_t kParamFlagDefaultSource = 0x800000;      // selector default: the flagged source
constexpr uint32_t kParamFlagAllowedSourcesClass = 0xE0000; // source class 14: fill the allowed sources

// Descriptor bits of a modulation source's ModSourceName record.
constexpr int32_t kSourceAlwaysRunning = 0x1;
constexpr int32_t kSourceSelectable = 0x2;
constexpr int32_t kSourceClassMask = 0xF0000; // class 1-15; the first source of a class is its default
constexpr int32_t kSourceVoiceModDefault = 0x100000;
constexpr int32_t kSourceVoiceModulator = 0x400000;
constexpr int32_t kSourceDefault = 0x800000;

// Receives every value the parameter manager sets (the new target of a smoothed parameter) and the meter
// values of AM_ParaMan::updateMeters, on the thread that made the change: a host adapter, the engine's MIDI
// handling on the audio thread, a state load. [any thread]
class AM_ParameterChangeListener {
public:
    virtual ~AM_ParameterChangeListener() = default;
    virtual void parameterChanged(int32_t index, float value) = 0;
};

// The maker's custom published-parameter numbering, as the parameter manager reads it: for every
// published number the internal index that answers it and, optionally, the name the host sees.
class AM_IPublishedParamTable {
public:
    // Internal index answering published number `published`; 0 (logged) outside the table.
    virtual int32_t getInternalIDFromPublished(int32_t published) = 0;
    // Display name of published number `published`, or null to keep the parameter's own long name.
    virtual const char* getPublishedName(int32_t published) = 0;

protected:
    ~AM_IPublishedParamTable() = default;
};

// The audio object through which the engine and the host adapters set parameters by internal index.
class AM_ParameterInterface : public AM_AudioObject {
public:
    using AM_AudioObject::AM_AudioObject;
    using AM_AudioObject::setParameter;

    // Sets parameter `index` (internal numbering) to `value`; `extra` reaches the owner's setParameter.
    virtual void setParameter(int32_t index, float value, float extra, bool immediate) = 0;
    // Sets the data of a complex parameter; `length` 0 means the parameter's full size.
    virtual void setParameterValueComplex(int32_t index, const char* data, uint32_t length) = 0;
    // The instance's state as preset text: `firstLine` (null: empty) and a line feed, then the text of
    // the whole instance or of the selected module, ending in the binary section when complex parameters
    // were written. The text lives in a buffer of the object that stays valid until the next call;
    // `size` receives its byte count, zero padding included. `flag` does not change the text.
    virtual const char* getStateInfo(int32_t* size, int32_t flag, const char* firstLine) = 0;
    // Reads a preset text as getStateInfo writes it and applies it: mode 0 loads a preset, 1 restores the
    // instance state, 2 loads a module preset into the selected module. At most `length` bytes are read
    // (less when a zero byte comes first); nothing outside them is touched. Faults are logged and their
    // lines skipped. [not the audio thread] (the GUI thread or the host's state thread)
    virtual void setStateInfo(const char* text, int32_t length, int32_t mode) = 0;
    // The instance's state as (length, identifier, payload) entries in native byte order, ended by a
    // length of 0: the patch version first, then every saved parameter of the active modules. Lives in
    // the buffer of getStateInfo until the next call of either; `size` receives its byte count.
    // [not the audio thread] (the GUI thread or the host's state thread)
    virtual const uint8_t* getBinaryState(int32_t* size) = 0;
    // Applies entries as getBinaryState writes them, reading at most `length` bytes; locked and unknown
    // parameters are left alone, and an entry that runs past `length` ends the list.
    // [not the audio thread] (the GUI thread or the host's state thread)
    virtual void setBinaryState(const uint8_t* data, int32_t length) = 0;
};

// The parameter manager of one instance, the audio object "PCore: Core" that runs first in the root
// circuit. It owns the table of every parameter's description, their current values, the ramps that
// smooth changes, the published numbering, the modulation-source table and usage counters, the XY
// controllers and the modulation-matrix slots, the meta texts, and the meters reported to a listener.
// It declares the core parameters of module "PCore": X XY controllers with their T target records each,
// the two usage meters, M matrix slots of five records and 47 fixed parameters. It writes the instance's
// state as preset text, the same text as a ".h2p" preset file.
//
// Threads: construction and setupModSources run on the engaging thread. setParam is called from the
// audio thread, the GUI thread and preset loading alike and takes no lock. Every parameter's value cell is
// read and written as a single relaxed atomic 32-bit word (valueCell), whoever reads it. The records' flags
// words, which loads mark and locks change while the render reads them, are atomic words (ParamFlags).
// Once the audio thread runs, it alone writes the modules' variables and whatever the render reads as a
// structure: a smoothed parameter's target is handed over through its ramp's request cell (AM_RampList), a
// plain parameter's value through its value cell and a pending bit, an XY record's new target through its
// request cell, and a recount of the modulation-source usage words is flagged; the process function takes
// all of them at the start of the next chunk. Before the audio thread first ran, the setting thread applies
// each at once. The process function and updateMeters run on the audio thread.
class AM_ParaMan : public AM_ParameterInterface, public AM_IRenderReport {
public:
    // Receives the preset text of createSetting piece by piece; `user` is createSetting's.
    using SettingReport = void (*)(AM_ParaMan* manager, const char* text, void* user);

    static constexpr int32_t kNumFixedParameters = 47;
    static constexpr int32_t kNumUsageMeters = 2;
    static constexpr int32_t kRecordsPerXYTarget = 3;
    static constexpr int32_t kRecordsPerMatrixSlot = 5;
    static constexpr int32_t kMaxXYControllers = AM_ParaManXY::kMaxControllers;
    static constexpr int32_t kComplexUpdateSlots = 32;
    static constexpr int32_t kRampSteps = 50;
    static constexpr float kRampStepFactor = 0.02f;
    static constexpr float kSetupSampleRate = 44100.0f; // `extra` of the manager's own sets
    static constexpr float kReapplySampleRate = 44.1f;  // `extra` when a value is set again

    // The fixed core parameters, in declaration order after the XY, usage-meter and matrix records.
    enum class Fixed : int32_t {
        SwingBase,
        Swing,
        SwingLight,
        SwingTrigger,
        SelectModule,
        PatchFormat,
        PatchCompression,
        PatchNamed,
        PatchFolder,
        PatchFileName,
        GuiFileName,
        GuiScale,
        MetaAuthor,
        MetaDescription,
        MetaUsage,
        ChannelLayout,
        SurroundOptions,
        Levels,
        MidiActivity,
        ChannelMeter,
        Revision,
        LedColour,
        Page,
        MidiLearn,
        MidiType,
        MidiLearnCommand,
        DisplayPages,
        GuiOpens,
        InputVU,
        InputPeak,
        OutputVU,
        OutputPeak,
        MidiAuthor,
        MidiPreset,
        UpdateComplex,
        CpuLoad,
        MetaCategories,
        MetaFeatures,
        MetaCharacter,
        DoNotSaveInstance,
        OutDated,
        DisplayFolder,
        PluginApi,
        Architecture,
        ControlA,
        ControlB,
        MetaBank,
    };

    // Sizes of the manager's text parameters' buffers.
    static constexpr std::size_t kPatchFolderSize = 512;
    static constexpr std::size_t kPresetFileNameSize = 128;
    static constexpr std::size_t kGuiFileNameSize = 256;
    static constexpr std::size_t kMidiAuthorSize = 256;
    static constexpr std::size_t kMidiPresetSize = 128;
    static constexpr std::size_t kDisplayFolderSize = 516;

    // One XY controller's influence on one target (AM_ParaManXY::Record).
    using MetaRecord = AM_ParaManXY::Record;

    // `xyControllers` (at most 8), `targetsPerController` and `matrixSlots` fix the core parameters.
    AM_ParaMan(AM_IParaManEngine& owner, int32_t xyControllers, int32_t targetsPerController,
               int32_t matrixSlots);
    ~AM_ParaMan() override;

    // --- AM_AudioObject
    // Handles kMessagePatchVersion and kMessageModulePreset; everything else goes to the audio object.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Bytes of the state area: on the first call counts the instance's parameters in the tree and asks
    // the engine for its modulation sources.
    int32_t getVoiceStateSize() override;
    int32_t getDataSize() override;
    // The core parameter `local`. XY target and matrix records are formatted into one scratch record,
    // valid until the next call.
    ParamInfo* getParameterInfo(int32_t local) override;
    // Unlike other objects the manager answers by internal index, for every parameter of the instance:
    // source selectors get the source (or voice-modulator) names, core parameters their lists, all
    // others the owning module's list.
    int32_t getValueStrings(int32_t index, const AM_Name32** list) override;
    void* getParameterPointer(int32_t local) override;
    // The computed complex data of "Levels" and "updCplx"; null (logged) for any other parameter.
    void* getParameterData(int32_t local) override;
    // Reactions to the manager's own parameters that carry kParamFlagNotifyOwner.
    void setParameter(int32_t local, float& value, float extra) override;
    ProcessFunction getProcessFunction(RenderContext* ctx) override;
    // "lock Parameter" / "unlock Parameter" with a decimal internal index.
    void receiveCom(const char* message, const char* data) override;

    // --- AM_ParameterInterface
    void setParameter(int32_t index, float value, float extra, bool immediate) override;
    void setParameterValueComplex(int32_t index, const char* data, uint32_t length) override;
    // Writes the text twice, counting first, into a buffer sized from what was counted; broadcasts
    // kMessageWritingState around the work, on the GUI thread or the host's state thread.
    // [not the audio thread]
    const char* getStateInfo(int32_t* size, int32_t flag, const char* firstLine) override;
    void setStateInfo(const char* text, int32_t length, int32_t mode) override;
    const uint8_t* getBinaryState(int32_t* size) override;
    void setBinaryState(const uint8_t* data, int32_t length) override;
    // A preset's script block sets parameter `index`: set at once, and counted as named by the preset
    // being read, so that the end of the read never puts it back to its default, whatever its value was
    // before and wherever the block stands. [not the audio thread]
    void setParameterFromScript(int32_t index, float value, float extra);

    // --- Debugging aids
    // Lets a preset's "!" lines ("!EDITOR", "!DEBUG_SOME_MIDI_NOTE_CASES", "!PRINT_PUBLIC_PARAMS",
    // "!PRINT_BINARY_STATE" = "YES", "!SMOOTH_MIDI_CTRLS" = "OFF" / "LIGHT" / "SMOOTH") set the engine's
    // options while it is on; the engine turns it on only around its own default preset.
    // [not the audio thread]
    void enableDebugSwitches(bool on) { debugSwitches = on; }
    // Where the state dump of kOptionPrintBinaryState goes: the plug-in's Support folder, which the files
    // layer above this one finds; the product installs the look-up. Without one, or when it finds nothing,
    // no dump is written. [any thread] Set once before instances write states.
    using SupportFolderLookup = std::optional<std::filesystem::path> (*)(const ProcessDescription*);
    static void setSupportFolderLookup(SupportFolderLookup lookup);

    // --- Preset text
    // Produces the text after the first line, up to the binary section: the meta block, the header
    // lines, and per module its "#cm" line, its parameter lines and "#lock" lines. Marks the written
    // complex parameters (kParamFlagPendingMark) and numbers them in line order; returns their chunk
    // bytes, 16 header bytes included per chunk. A null `report` is logged and produces nothing.
    virtual int32_t createSetting(SettingReport report, void* user);
    // Writes the chunks of the marked complex parameters in order into `buffer` and clears the marks;
    // never writes more than `capacity` bytes. Returns the bytes written.
    virtual int32_t writeComplexChunks(uint8_t* buffer, int32_t capacity);

    // --- Values
    // The central setter: clamps, rounds stepped kinds, ramps smoothed parameters over 50 chunks, writes
    // the owning module's variable and tells the module as its flags ask. A NaN value is refused. Once the
    // process function ran, a smoothed parameter (immediate or not) starts from the next chunk and a plain
    // one reaches its variable at the start of the next chunk (takeHandOvers); getParam answers the new
    // value at once. [any thread]
    virtual void setParam(int32_t index, float value, float extra, bool immediate);
    // Queues `object` for a complex update; its slot when already queued, else -1.
    virtual int32_t registerComplexUpdate(void* object);
    // Whether an object waits in the complex update queue: an editor that finds none skips the take of
    // "updCplx" on its tick. [any thread]
    bool hasQueuedComplexUpdate() const { return complexUpdateQueued.load(); }
    // Current value; a smoothed parameter answers the latest target asked for. 0 before set-up or out of
    // range. [any thread]
    virtual float getParam(int32_t index, bool published);
    // Calls `visit(index)` once for every parameter that setParam or setParameterValueComplex set since the
    // last call, whoever set it (the host, its automation in a block, the editor, MIDI, a preset, a preset's
    // reset of a complex block), and clears the marks: the one open editor of the instance shows those
    // values at its tick. Setters raise a bit per parameter and a summary flag, both without waiting; a set
    // that races with the call is seen by this call or the next.
    // [GUI thread] of the instance's editor; setters [any thread]
    template <class Visit> void takeChangedParameters(Visit&& visit) {
        if (changedForView == nullptr || !anyChangedForView.exchange(false, std::memory_order_acquire))
            return;
        const int32_t words = (numParams + 31) / 32;
        for (int32_t w = 0; w < words; ++w) {
            std::atomic_ref<uint32_t> word(changedForView[w]);
            if (word.load(std::memory_order_relaxed) == 0) continue;
            for (uint32_t bits = word.exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1)
                visit(w * 32 + std::countr_zero(bits));
        }
    }
    // Whether a parameter was set since the last takeChangedParameters; takes nothing.
    // [GUI thread] of the instance's editor
    bool hasChangedParameters() const { return anyChangedForView.load(std::memory_order_acquire); }
    virtual void* getParameterDestination(int32_t index);
    // Writes the plain values set since the last call to their modules' variables and applies the XY
    // records asked for. The process function calls it at the start of each chunk; the engine calls it
    // before anything of a block reads the variables. [audio thread]
    void takeHandOvers();

    // --- Set-up and modulation sources
    // Lays out the state area, copies every parameter description, builds the source tables, the
    // published numbering and the meter list, and sets every value to its default. Takes the context's
    // patch version as its own. [set-up thread]
    virtual void setupModSources(RenderContext* ctx);
    virtual void setDefaultPresetName();
    // Empties the preset file name ("PFile") without telling anybody: a new instance names no preset file.
    // [set-up thread]
    void clearPresetFileName();
    virtual void clearMetaTargets() { xy.clearTargets(); }
    // Writes the plain value of every meta-targetable parameter whose variable differs from it.
    virtual void updateMetaParameters() { xy.restoreTargets(); }
    virtual void setParameterDestination(int32_t index, void* address);
    // Points record `record` of XY controller `controller` at `target` (-1 clears, -2 keeps the target
    // and only re-applies the ranges and the offset). The depths' ranges change at once; once the process
    // function ran, the record itself changes at the start of the next chunk. [any thread]
    virtual void setMetaTarget(int32_t controller, int32_t record, int32_t target) {
        xy.setTarget(controller, record, target);
    }
    // The record the render reads. [audio thread] Or any thread while no render runs.
    virtual MetaRecord* getMetaTarget(int32_t controller, int32_t record) {
        return xy.getRecord(controller, record);
    }
    virtual const int32_t* getPublishedToInternalTable();
    // Replaces the published numbering (and display names) with the maker's table.
    virtual void getInternalIDFromPublished(AM_IPublishedParamTable& table);
    // Source number `source` (1 to 64) counts as used for good.
    virtual void markModSourceUsed(int32_t source);
    virtual void changeModSourceUsage(int32_t source, bool acquire);
    // Recounts the uses of every source from the source selectors; with `resetInactive` a selector of an
    // inactive module goes back to its default.
    virtual void updateModSourceUsage(bool resetInactive);
    // Stores the patch version here and in the render context; unless `fromMessage`, a changed version
    // is first broadcast as kMessagePatchVersion.
    virtual void setPatchVersion(int32_t version, bool fromMessage);
    // Module index by long name ("Current" and "Selected" included), or -1.
    virtual int32_t resolveModuleName(const char* text);
    // Internal index of the parameter of module `module` with long name `text`, or -1.
    virtual int32_t findParameterInModule(int32_t module, const char* text);
    // Grows the seven meta-text buffers to at least the given capacities (bytes).
    virtual void allocateWorkBuffers(uint32_t author, uint32_t description, uint32_t usage,
                                     uint32_t categories, uint32_t features, uint32_t character,
                                     uint32_t bank);

    // --- Meters
    virtual void buildMeterList();
    // Adds `samples` to the meter counter; once per interval reports every changed meter to the
    // listener. Returns the counter. [audio thread]
    uint32_t updateMeters(uint32_t samples) override;
    virtual void setMeterInterval(uint32_t samples);
    void setCpuLoad(float percent) override;

    // --- Accessors for the engine
    int32_t getNumParams() const { return numParams; }
    int32_t getNumPublished() const { return numPublished; }
    // The manager's record of parameter `index`, or null before set-up and outside the table.
    ParamInfo* getParamInfo(int32_t index);
    // Gives parameter `index` a new minimum, maximum and default as one publication
    // (ParamInfo::publishRange), so that no reader on another thread sees half of it; nothing outside the
    // table. [any thread]
    void setParameterRange(int32_t index, float minimum, float maximum, float defaultValue);
    // The modulation-source table: record 0 "none", then one record per source number.
    const ModSourceName* getModSourceNames() const { return sourceNames; }
    int32_t getNumModSourceNames() const { return numSources; }
    const char* getPresetFileName() const { return presetFileName; }
    void setParameterChangeListener(AM_ParameterChangeListener* listener) { changeListener = listener; }
    // Internal index of fixed core parameter `which` (valid once the manager's first index is set).
    int32_t fixedIndex(Fixed which) const;
    // The host interface's name as "Plugin API" shows it: "AU" for every Audio Unit flavour. [any thread]
    const AM_Name32& getPluginApiName() const { return pluginApiName; }

private:
    // How many entries each state array holds, counted when the state area is sized.
    struct StateCapacity {
        int32_t parameters = 0;
        int32_t smoothed = 0;
        int32_t meta = 0;
        int32_t selectors = 0;
        int32_t sources = 0;
    };

    enum class MetaText : int32_t { Author, Description, Usage, Categories, Features, Character, Bank };
    static constexpr int32_t kNumMetaTexts = 7;

    static void processParameters(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry,
                                  RenderContext* ctx);
    void takeOverRamps();
    void takeRampRequests();
    void takePendingWrites();
    void runRamps();
    void writeTouched();

    // Core parameter layout.
    int32_t usageBase() const { return numXY + numXY * targetsPerXY * kRecordsPerXYTarget; }
    int32_t matrixBase() const { return usageBase() + kNumUsageMeters; }
    int32_t fixedBase() const { return matrixBase() + matrixSlots * kRecordsPerMatrixSlot; }
    ParamInfo* xyTargetInfo(int32_t local);
    ParamInfo* matrixInfo(int32_t local);
    ParamInfo* fixedInfo(int32_t k);
    void* fixedPointer(int32_t k);
    int32_t coreValueStrings(int32_t local, const AM_Name32** list);

    // State area.
    void countState();
    template <class Place> void visitStateArrays(Place&& place);
    std::size_t stateBytes();
    void placeState();

    // Set-up steps.
    AM_AudioObject* treeRoot();
    AM_AudioObject* moduleOwner(int32_t moduleIndex) const;
    void buildModSourceTable();
    void scanModSources();
    void registerParameters(AM_AudioObject* root);
    void configureSelector(ParamInfo& info, AM_AudioObject* owner);
    void buildPublishedNumbering();
    void setAllDefaults();
    void markForcedModSources();
    void setupControllerChoices();
    void freeSourceTables();

    // Setting values.
    bool isImmediate(bool requested) const;
    bool clampValue(const ParamInfo& info, float& value) const;
    enum class SetPath { Common, Notify };
    SetPath requestRamp(int32_t index, const ParamInfo& info, float value, bool immediate);
    SetPath rampValue(int32_t index, const ParamInfo& info, float value, bool immediate);
    static void settleRamp(AM_RampList::Ramp& ramp, float value);
    void storeValue(int32_t index, const ParamInfo& info, float value);
    bool writeValue(int32_t index, const ParamInfo& info, float value);
    bool writeValueNow(int32_t index, const ParamInfo& info, float value);
    void markPendingWrite(int32_t index);
    bool isPendingWrite(int32_t index) const;
    void markChangedForView(int32_t index);
    void requestUsageRecount();
    void notifyOwner(int32_t index, const ParamInfo& info, float value, float extra);
    void writeDestination(int32_t index, const ParamInfo& info, float value);
    // A parameter's value cell, read and written as one relaxed atomic word: setters, state writers and
    // loads on host threads and the ramps on the audio thread all reach the same cells.
    float valueCell(int32_t index) const { return loadCell(values[index]); }
    void storeValueCell(int32_t index, float value) { storeCell(values[index], value); }
    void setOwnMatrixTarget(int32_t local, float& value);
    void runMidiLearnCommand();
    void fillLevels();
    bool isKnownModule(int32_t moduleIndex);

    // Preset text.
    class SettingWriter;
    class SettingReader;
    void updateFirstAuthor();
    // Reads `text` in mode 2 with module `module` selected for the time of the read.
    void readModulePreset(int32_t module, const char* text);
    // Sets the "outDated" meter as one atomic word. [not the audio thread]
    void storeOutDated(float value);
    bool isPartOfSelection(int32_t moduleIndex);
    void* complexData(const ParamInfo& info);

    AM_IParaManEngine& paraEngine;
    const int32_t numXY;
    const int32_t targetsPerXY;
    const int32_t matrixSlots;

    RenderContext* context = nullptr;
    bool stateCounted = false;
    StateCapacity capacity;

    // State area (inside the instance's memory block).
    void** destinations = nullptr;
    float* values = nullptr;
    int32_t* rampSlots = nullptr;
    AM_RampList::Ramp* ramps = nullptr;
    int32_t* activeRamps = nullptr;
    uint8_t* touchedMarks = nullptr;
    int32_t* touchedList = nullptr;
    int32_t* selectors = nullptr;
    int32_t* publishedToInternal = nullptr;
    int32_t* sourcePositions = nullptr;
    int32_t* sourceSizes = nullptr;
    int32_t* voiceModulatorSources = nullptr;
    // The hand-over to the audio thread: one bit per parameter whose plain value waits to be written to
    // its variable.
    uint32_t* pendingWrites = nullptr;
    // One bit per parameter set since the editor last took the changes (takeChangedParameters).
    uint32_t* changedForView = nullptr;

    // Counts fixed at set-up.
    int32_t numParams = 0;
    int32_t numSelectors = 0;
    int32_t numPublished = 0;
    int32_t numSources = 0;
    int32_t numVoiceModulators = 0;
    int32_t numTouched = 0;
    AM_RampList rampList;
    // Raised by setters, taken by the process function on the audio thread.
    std::atomic<bool> usageRecountRequested{false};
    std::atomic<bool> anyPendingWrite{false};
    std::atomic<bool> anyChangedForView{false};

    // Tables owned by the manager (tracked memory).
    ParamInfo* table = nullptr;
    ModSourceName* sourceNames = nullptr;
    AM_Name32* sourceNameList = nullptr;
    AM_Name32* voiceModulatorNames = nullptr;
    int32_t classFirstSource[16] = {};
    int32_t firstDefaultSource = 0;
    int32_t firstVoiceModDefault = -1;

    ParamInfo scratch;
    // The XY controllers and their target records; it reaches the counts, the table, the value cells and
    // the render's touched list.
    friend class AM_ParaManXY;
    AM_ParaManXY xy{*this};

    // The manager's own parameter values.
    int32_t selectedModule = 0;
    int32_t currentModule = -1;
    int32_t patchFormat = 1;
    int32_t patchCompression = 0;
    int32_t patchNamed = 1;
    int32_t doNotSaveInstance = 0;
    // Read by setParam on any thread, the audio thread's MIDI included, while a load changes them.
    std::atomic<bool> rampImmediate{false};
    bool loading = false;
    std::atomic<int32_t> readingLevel{-1};
    int32_t patchVersion = 0;
    int32_t guiScale = 0;
    float ledColour = 0.0f;
    int32_t page = 0;
    int32_t pagesOn = 0;
    int32_t midiLearn = 1;
    int32_t midiType = 2;
    int32_t midiLearnCommand[2] = {}; // target parameter, command
    int32_t guiOpens = 0;
    float cpuLoad = 0.0f;
    float outDated = 0.0f; // a meter: written by loads through std::atomic_ref, read so by getParam
    int32_t controlA = 2;
    int32_t controlB = 11;
    char patchFolder[kPatchFolderSize] = {};
    char presetFileName[kPresetFileNameSize] = {};
    char guiFileName[kGuiFileNameSize] = {};
    char midiAuthor[kMidiAuthorSize] = {};
    char midiPreset[kMidiPresetSize] = {};
    char displayFolder[kDisplayFolderSize] = {};
    char* metaTexts[kNumMetaTexts] = {};
    uint32_t metaCapacities[kNumMetaTexts] = {};

    // Computed complex data.
    uint8_t levels[16] = {};
    void* complexQueue[kComplexUpdateSlots] = {};
    void* dequeuedComplex = nullptr;
    std::atomic<bool> complexUpdateQueued{false};

    AM_ParaManMeters meters;
    AM_ParameterChangeListener* changeListener = nullptr;

    AM_ModSourceUsage sourceUsage;

    // Name look-ups remember their last find.
    int32_t lastModuleFound = 0;
    int32_t lastParameterFound = 0;

    bool debugSwitches = false;
    // The innermost read in progress, which hears of its scripts' sets. [not the audio thread]
    SettingReader* activeReader = nullptr;

    // Writes the state text of `size` bytes as a C fragment "<product>.<ID>.state.h" into the Support
    // folder (kOptionPrintBinaryState).
    void dumpState(const char* text, int32_t size);

    // The text of the latest getStateInfo and the chunk data of its binary section.
    std::vector<char> stateText;
    std::vector<uint8_t> chunkData;

    AM_Name32 pluginApiName;
};

// 0 when `a` and `b` agree in their first `n` characters or up to a common end, 1 otherwise.
int32_t compareTextN(const char* a, const char* b, std::size_t n);
