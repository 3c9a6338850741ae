#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "AudioModulesFrame/core/AM_EngineMessage.h"
#include "AudioModulesFrame/core/AM_EventChain.h"
#include "AudioModulesFrame/core/AM_IRenderReport.h"
#include "AudioModulesFrame/core/AM_ModuleEntry.h"
#include "AudioModulesFrame/core/AM_Object.h"
#include "AudioModulesFrame/core/AM_RandomGenerator.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_FFT.h"
#include "AudioModulesFrame/dsp/AM_SampleDelay.h"
#include "AudioModulesFrame/engine/AM_HostMeters.h"
#include "AudioModulesFrame/engine/AM_MidiLearn.h"
#include "AudioModulesFrame/engine/AM_PresetFade.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "platform/posix/TimerService.h"

class AM_AudioObject;
class AM_PreferencesAudio;
class AudioPrefEnum;
class CustomParamTable;
class MidiAssignMap;
class AM_ControllerLayoutPage;
class AM_InterComObject;
class AM_IPresetFiles;
class AM_MainLoopCircuit;
class AM_ParaMan;
class AM_ParameterInterface;
class AM_StopWatch;
struct AM_CarriedChannels;
struct AM_Name32;

constexpr int32_t kRenderModeOffline = 1;
constexpr int32_t kBaseLatencyFrames = AM_SIZE_CHUNK; // latency of the carry-over

// When the idle timer reports a latency change to the host (AM_AudioMan::latencyReportMode bits).
constexpr int32_t kLatencyReportEveryTick = 0x1;
constexpr int32_t kLatencyReportEvery20thTick = 0x2;
constexpr int32_t kLatencyReportAfterReset = 0x8;      // on the tick after request A
constexpr int32_t kLatencyReportAfterTransport = 0x10; // on the tick after request B

constexpr int32_t kIdleIntervalMilliseconds = 50;
// The idle timer's interval while an open editor runs the idle work (AM_AudioMan::beginEditorIdle).
constexpr int32_t kIdleStandByMilliseconds = 1000;
constexpr int32_t kMaxInstanceRecords = 32; // plug-in ids with an instance record per process

// The program list shelf of instance record `slot` (0 to kMaxInstanceRecords - 1), shared by the instances
// of one plug-in id; it lives for the whole process and is cleared when the record is freed. [any thread]
AM_MidiProgramShelf& midiProgramShelf(int32_t slot);

// The host adapter's callback: (opcode, value, the adapter's user data) -> a result the engine ignores.
using AM_HostCallback = int32_t (*)(int32_t opcode, int32_t value, void* userData);

// Constructed -> Engaging (only inside engage) -> Engaged.
enum class EngageState : int32_t { Constructed = 0, Engaging = 1, Engaged = 2 };

// Swing note values in notes per quarter, indexed by RenderContext::swingBase ("1/64" to "8/1").
inline constexpr double kSwingRates[] = {
    16.0,      8.0,       4.0,        2.0,        1.0,        0.5,        0.25,       16.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0,  1.0 / 3.0,  6.0,        3.0,        1.5,        0.75,
    0.375,     0.125,     1.0 / 12.0, 1.0 / 16.0, 1.0 / 20.0, 1.0 / 24.0, 1.0 / 28.0, 1.0 / 32.0};

// A delay line per host channel that keeps a host-side bypass aligned with the latency the plug-in reports:
// a power-of-two ring of kCapacity samples whose whole length is always in use, so that a change of the
// delay never reads stale parts of it. [audio thread], except construction.
class AM_BypassDelayLine {
public:
    static constexpr int32_t kCapacity = 4096;

    AM_BypassDelayLine() : ring(kCapacity) {}

    // Sets the delay in frames; one the ring cannot hold is logged (once per change) and clamped.
    void setDelay(int32_t frames);
    void push(float sample) { ring.push(sample); }
    // The sample `delay` pushes before the most recent one (delay 0: the most recent).
    float read() const { return ring.read(delay); }
    int32_t getDelay() const { return delay; }

private:
    AM_SampleDelay<float> ring;
    int32_t delay = 0;
    int32_t requested = 0;
};

// The song position advance of one chunk of `frames` frames: the chunk's sub-blocks, whether it reaches the
// bar end, and the quarters it advances, straight or through the swing shaping. [audio thread]
void advanceSongPosition(RenderContext& ctx, int32_t frames);

// The host's transport for the next block: song position and bar start in quarters and whether the host
// plays. A position that did not move only recomputes the bar start from the song position. [audio thread]
void setCurrentQuarter(RenderContext* ctx, double inQuarter, double barStart, bool playing);

// What a host reports of its transport for one block, in the host's own numbers: the intake checks every
// field. As constructed it is a host that reports nothing: stopped at the start, without tempo, time
// signature or loop.
struct AM_HostTransport {
    double tempo = 0.0; // quarters per minute
    int32_t numerator = 0;
    int32_t denominator = 0;
    double position = 0.0; // song position in quarters
    double barStart = 0.0; // start of the bar that holds `position`, in quarters
    bool playing = false;
    bool loopActive = false; // the host's loop (cycle) is on
    double loopStart = 0.0;  // in quarters
    double loopEnd = 0.0;
};

// The transport intake: the one way a host's transport reaches the render context, with the same rules for
// every plug-in format. A tempo that is not finite or not above 0 counts as 120 (tempoOrDefault); a time
// signature with a part that is not positive as 4/4 (quartersPerBarOf); a position, bar start or loop bound
// that is not finite as 0. setCurrentQuarter then places the song position and the bar start. [audio thread]
void takeHostTransport(RenderContext& ctx, const AM_HostTransport& host);

// The host-independent engine of one plug-in instance. A host adapter creates it (or the product's
// subclass), tells it the host's name and the plug-in interface, installs its callback and calls engage,
// which builds the instance: the parameter manager as the first module of the root circuit, the InterCom
// object, the product's modules (createModules), and one memory block holding the render context, every
// row and table of the render and every object's state. From then on the adapter renders through it, sets
// and reads parameters through it (by internal or published index, as plain, normalised or text values),
// hands it MIDI from any thread and receives the callbacks parameter changed, all values changed, latency
// changed, page changed and MIDI assignments changed. A 50 ms idle timer reports latency changes, watches
// for hanging renders and calls onIdle; while an editor is open, the editor's calls from its host run that
// work and the timer stands by (beginEditorIdle). shutdown stops the timer; destruction frees everything.
//
// The render turns host blocks of any length into chunks of at most 64 frames. Blocks whose length is a
// multiple of 16 frames render directly while the base-latency option is off; all others go through a
// 16-frame carry-over of input and output, which adds 16 frames of latency. The render zeroes input samples
// that are not finite or lie more than 120 dB above full scale, cleans the output of denormal and
// non-finite samples, meters input and output, measures its CPU load, fades in after a preset
// load and keeps the host-side bypass aligned with the reported latency. Besides one stereo bus it renders
// buses of more channels and several output buses: host channel c goes through audio row c while the
// engine has one (the product has two), and output channels without a row are silent.
//
// Threads: construction, engage, shutdown and destruction on the thread that creates the instance; the
// render, reset and the bypass operations on the audio thread; the idle timer on the timer service's thread
// (or whoever drives it); parameter values and MIDI from any thread. Call shutdown before destroying a
// subclass, so that no idle tick reaches a half-destroyed object.
class AM_AudioMan : public AM_Object,
                    public AM_MidiEventChain,
                    public AM_GateEventChain,
                    public AM_IParaManEngine,
                    public AM_FFT,
                    private platform::TimerClient {
public:
    static constexpr int32_t kObjectHostSize = 256;
    static constexpr uint32_t kNoPluginID = 0xFFFFFFFFu;
    static constexpr std::size_t kHostTextSize = 128; // host name and plug-in interface, with the zero

    // Registers with `owner`; without one the engine makes and owns its own object host "AudioHost".
    explicit AM_AudioMan(AM_ObjectHost* owner = nullptr);
    // Shuts down when that did not happen yet, then frees the tree, the memory block and the tables and
    // leaves the instance record.
    ~AM_AudioMan() override;

    const char* getName() const override;
    // Handles an InterCom delivery (message 8), the module-information answers (25) and the MIDI
    // assignment change (191, callback opcode 8 whenever a callback is set).
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

    // ---- Construction, engage and shutdown [set-up thread]

    // Builds the instance (see the class comment); call once, after the host name and plug-in interface
    // are set. Then set the sample rate and call reset before the first render.
    virtual void engage();
    // Stops the idle timer; waits for a tick that is running on another thread.
    virtual void shutdown();
    // Adds the product's modules with addModule; the framework engine logs and adds nothing.
    virtual void createModules();
    // Appends `module` to the root circuit, which the first call creates; the order of the calls is the order
    // in which the modules run. The root circuit owns what it accepts; a module it refuses (it needs more
    // channels than the circuit has) is deleted.
    virtual void addModule(AM_AudioObject* module);
    // Registers the plug-in id in the process-wide instance registry (at most 32 ids; the instances of one
    // id share a record) and copies its plug-in definition's bus layout. Returns 0.
    virtual int32_t setPluginID(uint32_t id);
    uint32_t getPluginID() override;
    // The keywords of the instance's parameters ("Module.Param" paths) for a preset's script block.
    std::unique_ptr<KeyWordMan> createScriptKeyWords() override;
    // Instances of this plug-in id alive in the process; 0 without an instance record.
    virtual int32_t getInstanceCount();
    bool hasInstanceRecord() const { return instanceSlot >= 0; }
    // XY controllers and targets per controller of the parameter manager; before engage.
    virtual void setEngageConfig(int32_t xyControllers, int32_t targetsPerController);
    // The value engage hands to the stand-alone parameters; 0: none.
    virtual void setStandAloneHost(int32_t value);
    EngageState getEngageState() const { return engageState.load(); }

    AM_MainLoopCircuit* getRootCircuit() const { return root; }
    AM_InterComObject* getInterCom() const { return interCom; }
    AM_StopWatch* getStopWatch() const { return stopWatch; }

    // ---- AM_IParameterProvider; indices are checked and logged ("ALERT! ...").
    ParamInfo* getParameterInfo(int32_t index, bool published) override;
    int32_t getNumParameters(bool published) override;
    int32_t getNumInternalParameters() override;
    int32_t getNumModules() override;
    ModuleInfo* findModuleInfo(const char* name) override;
    ModuleInfo* getModuleInfo(int32_t index) override;
    bool hasBypassParameter() override;
    float getParameterValue(int32_t index, bool published) override;
    // Rounds stepped and reference parameters (and has the root's run list rebuilt), refuses meters, and
    // hands a changed value to the state handler with the context's sample rate. [any thread]
    void setParameterValue(int32_t index, float value, bool published) override;
    // Gives the parameter a new minimum, maximum and default as one publication of the parameter manager,
    // which readers on other threads (the render, the hosts' value conversions) see whole or not at all.
    // An index out of range is logged and ignored. [any thread]
    void setParameterRange(int32_t index, bool published, float minimum, float maximum, float defaultValue);

    // ---- AM_IAudioEngine and AM_IParaManEngine
    int32_t findParameterIndex(int32_t moduleIndex, int32_t localIndex) override;
    // Calls the adapter's callback when one is set and the engine is engaged; else 0. [any thread]
    int32_t callHostCallback(int32_t opcode, int32_t value) override;
    RenderContext* getRenderContext() override;
    AM_RandomGenerator& getRandomGenerator() override;
    ProcessDescription* getProcessDescription() override { return &description; }
    const char* getHostName() override { return hostName; }
    const char* getPluginAPI() override { return pluginAPI; }
    // Whether the channel-layout default is kept: true unless the host is "Bitwig Studio", for which the
    // parameter manager's set-up changes a "ChLay" value of 0 to 2.
    bool isEditorEngine() override { return keepChannelLayoutDefault; }
    int32_t getNumModSources() override { return numModSourceNumbers; }
    // Hook for the product's adjustments of the parameter records (declaration helpers below).
    void setupParameterExtras() override;
    void invalidateModAssignments() override { modRoutingChanged = true; }
    // Learn targets, and edits of the product's assignment map; the changed map reaches the MIDI-assign file
    // at the next idle tick (or at shutdown). The learn targets reach the MIDI's thread without a lock on
    // its side (AM_MidiLearnTargets). [not the audio thread]
    void removeMidiAssigns(int32_t index) override;
    void startMidiLearn(int32_t index) override;
    void addMidiLearnTarget(int32_t index) override;
    void clearMidiAssigns() override;
    AM_EngineMeters* getEngineMeters() override { return &engineMeters; }
    // The code of the product's audio preference `key` (a controller number for "Control A Default");
    // false when the instance has no such preference.
    bool getIntPreference(const char* key, int32_t* value) override;

    // ---- Parameter values, texts and look-ups [any thread] for values; look-ups after engage

    // setParameterValue with the parameter's plain value of normalised `x` (ParamInfo::toPlain: clamped to
    // [0, 1], not a number counts as 0).
    virtual void setParameterNormalized(int32_t index, float x, bool published);
    // The text of the current value: a stepped parameter with a value list shows the list's text ("n/a"
    // outside the list), every other parameter the generic formatter's text ("0.50", "3", a referenced
    // parameter's "Module: Name"). "n/a" before engage and for unknown indices. The text stays valid until
    // the calling thread asks again.
    // [not the audio thread] A thread's first call may allocate the thread's text buffer.
    virtual const char* getParameterValueString(int32_t index, bool published);
    // The data of a complex parameter (its cell, or what the module computes); null for other kinds.
    virtual void* getParameterValueComplex(int32_t index);
    // Hands complex data to the state handler; the root's run list is rebuilt in the next block.
    virtual void setParameterValueComplex(int32_t index, const void* data, uint32_t length);
    virtual int32_t getParameterValueStrings(int32_t index, const AM_Name32** list, bool published);
    // The integer value whose list text equals `text`; 0 (logged) without list or match.
    virtual int32_t getValueForValueString(int32_t index, const char* text, bool published);
    virtual int32_t getHostParameterIndex(int32_t internalIndex);
    virtual int32_t getInternalParameterIndex(int32_t publishedIndex);
    virtual ParamInfo* findParameterByName(const char* name);
    // The parameter of a module by the parameter's names; an unknown module gives null silently.
    virtual ParamInfo* findParameter(const char* moduleName, const char* parameterName);
    virtual ParamInfo* findParameter(int32_t moduleIndex, const char* parameterName);
    virtual int32_t getParameterIndex(const char* moduleName, const char* parameterName);
    virtual int32_t findModuleIndex(const char* name);
    virtual void setStateHandler(AM_ParameterInterface* handler);

    // ---- State: the instance as the state handler's preset text, which the host adapters carry as an
    // opaque chunk, preset files and the MIDI program list. [not the audio thread]: the host's state thread
    // or the GUI thread; these calls are serialised among themselves, and never wait for the render.

    // The state text; it belongs to the state handler and stays valid until its next call. Asked while a
    // block renders it logs "ALERT getStateInfo INTERRUPTS RENDER" and goes on.
    virtual const char* getStateInfo(int32_t* size, int32_t flag, const char* firstLine);
    // The state text (as getStateInfo) copied out under the state lock: the copy stays whole whatever
    // another thread asks for or loads meanwhile, which the returned buffer of getStateInfo does not.
    // Empty without state.
    std::string copyStateInfo(int32_t flag, const char* firstLine);
    // Applies a state text of `length` bytes: mode 0 a preset, 1 the instance state, 2 a module preset.
    // The output is muted while it loads and fades in afterwards. A load while a block renders or while
    // another load runs is logged and goes on.
    virtual void setStateInfo(const char* data, int32_t length, int32_t mode);
    // Two steps for hosts that ask for the size first: prepareStateInfo takes a copy of the state text
    // (`firstLine` as in getStateInfo) and returns its size; fetchStateInfo hands that copy out (it stays
    // the engine's until the next prepare) and sets `size`. A fetch without a prepare before it logs and
    // gives null with size 0.
    virtual int32_t prepareStateInfo(const char* firstLine);
    virtual const char* fetchStateInfo(int32_t* size);
    // Sets the instance's own state again (mode 1), so that everything derived from it is rebuilt.
    virtual void reloadState();
    // The current preset's name without its file extension, at most size - 1 characters; "initialize" for
    // an empty name or a name that is only dots. Nothing is written without a "PCore" "PFile" parameter.
    virtual void getPresetName(char* buffer, int32_t size);
    // Stores `name`, less a preset file extension, as the current preset's name ("PCore" "PFile").
    virtual void setPresetName(const char* name);
    // The folder of the current preset ("PCore" "PFold"), at most size - 1 characters.
    virtual void getPresetFolder(char* buffer, int32_t size);
    // Loads a preset file by its extension (exact): ".h2p" the whole file, ".fxp" the program chunk after
    // its 60-byte header, ".nksf" and ".nksfx" the plug-in state of the NKS file. False, with the log line
    // "ERROR: Could not load preset at '<path>' - <reason>" and the reason in `failure` when given, for a
    // file that is missing, unreadable, of another type, damaged (an ".fxp" header whose magic, kind,
    // version or sizes do not fit the file), or holds no state text; the instance is then unchanged.
    // Needs the preset files service (setPresetFiles).
    virtual bool loadPreset(const std::filesystem::path& path, std::string* failure = nullptr);
    // Loads the state text `state` that a preset file of a host format held (its container read by the
    // preset library), refused as loadPreset refuses a file's state: false, with the reason in `failure`
    // when given, for a state larger than the preset size limit or without a state text; the instance is
    // then unchanged.
    bool loadPresetState(std::string_view state, std::string* failure = nullptr);
    // Rebuilds the program list that MIDI program changes choose from: the preset files (".h2p", ".fxp")
    // lying in the "MIDI Programs" folder are bank 0, those of its sub-folders, in natural order, banks 1,
    // 2 and so on, each numbered from 0 in natural order. Every file is loaded once to take its binary
    // state; the instance's state is put back at the end. Shared by the instances of this plug-in id.
    virtual void createMidiPrograms();
    // Switches to program `program` of the current MIDI bank (bank 0 before any bank select) from the
    // program list, without reading files: mutes, applies the program's binary state and fades in. Copies
    // the program's name (at most 63 characters and the zero) to `outName` when given. False when the list
    // holds no such program. [any thread] The audio thread (program change) or the host's parameter thread.
    bool setMidiProgram(int32_t program, char* outName);
    // Copies the name of program `program` of the current MIDI bank (as setMidiProgram would load it, at
    // most size - 1 characters) to `buffer`. False, and nothing written, when the list holds no such
    // program. [any thread] Neither locks nor frees.
    bool getMidiProgramName(int32_t program, char* buffer, int32_t size);
    // The file and NKS readers above the framework, which loadPreset and createMidiPrograms use; the
    // product installs them. [any thread] Set before instances load presets.
    static void setPresetFiles(const AM_IPresetFiles* files);
    // The installed readers; null before the product installed them. [any thread]
    static const AM_IPresetFiles* getPresetFiles();
    virtual AM_ParaMan* getParameterManager();
    // Source number of the modulation source named `name` (also under its other known name); 0 = none.
    int32_t findModSource(const char* name) override;
    virtual const char* getModuleName(int32_t moduleIndex);
    // The audio object of a module by its names (before engage: by name in the tree).
    virtual AM_AudioObject* findModule(const char* name);
    virtual AM_AudioObject* getModule(int32_t index);

    // ---- Declaration helpers: a product adjusts the parameter records from setupParameterExtras. Each
    // finds the record by module and parameter name; a missing one is logged and nothing changes.
    virtual void makeParameterPresetOnly(const char* moduleName, const char* parameterName);
    virtual void hideParameter(const char* moduleName, const char* parameterName);
    virtual void hideParameterFromMIDILearn(const char* moduleName, const char* parameterName);
    virtual void makeParameterInternal(const char* moduleName, const char* parameterName, bool keepLearnable);
    virtual void hideModuleParameters(const char* moduleName);
    virtual void setParameterRevision(const char* moduleName, const char* parameterName, int32_t revision);
    virtual void setParameterRange(const char* moduleName, const char* parameterName, float minimum,
                                   float maximum, float defaultValue);
    virtual void makeAutomatable(const char* moduleName, const char* parameterName, int32_t revision);
    virtual void setDefaultModulation(const char* moduleName, const char* parameterName,
                                      const char* sourceName);
    virtual void increaseMaxValue(const char* moduleName, const char* parameterName, float amount);
    virtual void setParameterDefault(const char* moduleName, const char* parameterName, float value);
    virtual void setParameterDefault(AM_AudioObject* module, const char* parameterName, float value);
    virtual void setParameterMaximum(const char* moduleName, const char* parameterName, float value);

    // ---- MIDI [any thread] unless noted

    // Parses one raw MIDI message with its frame offset in the next block; returns the bytes it used (0 for
    // a message without status byte or a system message).
    virtual int32_t processMidiMessage(const uint8_t* bytes, int32_t offset);
    // Control A/B, bank select, sustain, all notes off, mod wheel and every other controller.
    virtual void handleMidiControlChange(int32_t channel, int32_t controller, int32_t value, int32_t offset);
    // Where parsed events enter: notes, controllers, pitch bend, aftertouch, sustain and Control A/B are
    // queued for the render (when an object takes MIDI); a parameter change (type 7) is set at once.
    // [any thread]: the engine is where events enter the chain, and its queue takes any thread; the links
    // the render dispatches to run on the audio thread.
    void handleEvent(int32_t type, int32_t id, float field1, float field2, int32_t offset) override;
    virtual int32_t getPage();
    // Sets the "PAGE" parameter and tells the host (callbacks 1 and 0) when the page changes.
    virtual void setPage(int32_t page);
    virtual void stopMidiLearn();
    // The learn targets no controller has taken yet. [not the audio thread]
    int32_t getNumMidiLearnTargets() const { return midiLearn.waitingCount(); }
    int32_t getMidiLearnTarget(int32_t i) const { return midiLearn.waitingTarget(i); }
    int32_t getMidiBank() const { return midiBank; }
    // The parameter the last setParameterValue addressed (internal index), -1 before any.
    int32_t getLastParameterSet() const { return lastParameterSet.load(std::memory_order_relaxed); }
    AM_MidiEventFifo& getMidiQueue() { return midiQueue; }

    // ---- Host callback, host settings, options and latency

    // How long the output may go on sounding after the input fell silent, in seconds; infinity while the
    // engine can sustain its output for ever. The base engine has no tail. [any thread]
    virtual double getTailSeconds();

    // Stores the adapter's callback and its user data. [set-up thread] Once, before or after engage.
    // The idle timer may tick meanwhile: the pair is handed over in order, so that a thread that sees the
    // callback sees its user data too.
    virtual void setHostCallback(AM_HostCallback callback, void* userData);
    // Stores the host's name (127 characters at most): "Cuba..." and "Nuen..." report latency only after a
    // reset or a transport change; "Bitwig Studio" drops the channel-layout default.
    virtual void setHostName(const char* name);
    virtual void setPluginAPI(const char* api);
    // Stores `value` for option `type`; the base-latency option recomputes the reported latency, the dump
    // option logs the parameter list, the smoothing option sets the context's smoothing mode. Returns
    // `type`. [any thread]
    int32_t setOption(int32_t type, int32_t value) override;
    int32_t getOption(int32_t type) override;
    // The latency the modules add; the reported latency adds 16 frames while the base-latency option is on.
    // A change of the reported latency raises `latencyChanged`. Returns the reported latency.
    // [any thread] The idle timer and the render both call it.
    virtual int32_t setLatency(int32_t frames);
    // Reports a pending latency change to the host (callback 3) when the report mode allows any report.
    virtual void notifyLatencyChange();
    // A changed mode is broadcast to every object (message 110).
    virtual void setRenderMode(int32_t mode);
    virtual int32_t getRenderMode();
    // Appends the product's NKS controller pages to `pages`, each page for at most `maxControls` controls;
    // `kind` is the caller's layout kind. The framework engine has none. [not the audio thread] After
    // engage.
    virtual void createControllerLayout(int32_t kind, int32_t maxControls,
                                        std::vector<AM_ControllerLayoutPage>& pages);
    // Makes the value named `value` the current one of the product's audio preference `key` (shared by all
    // instances of the product) and sets the engine option the preference drives ("BaseLatencyBuffer16":
    // the base latency, "SmoothMidiCtrls": the smoothing). An unknown key or value is logged and changes
    // nothing. [any thread] Allocates nothing, so the render may switch the base latency on.
    virtual void setPreference(const char* key, const char* value);
    // The current value of the product's audio preference `key`; null without one.
    AudioPrefEnum* getPreference(const char* key);
    // The product's audio preferences (shared by its instances); null before engage and for a plain engine.
    AM_PreferencesAudio* getAudioPreferences() const { return audioPreferences; }
    // Writes the MIDI-assign file and the MIDI bank cache and tells the editor that the assignments
    // changed. [not the audio thread] The render's learning leaves this to the next idle tick.
    virtual void writeMidiFiles();
    // Sends an InterCom message; without an InterCom object it is logged and dropped.
    virtual void messageToInterCom(const char* addressees, const char* message, const char* data);
    // An InterCom message addressed to "Preferences": the editor's MIDI-assignment edits, handed to the
    // product's audio preferences.
    virtual void receivePreferencesCom(const char* message, const char* data);
    // Tells the editor panes and every object listening for kMessageAssignmentsChanged that the MIDI
    // assignments changed.
    void announceAssignmentsChanged() { midiLearn.announceChanged(); }
    // Where the render reports meters and CPU load; null: nowhere. Engage sets the parameter manager.
    void setRenderReport(AM_IRenderReport* report) { renderReport = report; }

    // ---- The render path [audio thread]

    // Clears the carry-over (the next block first processes 16 frames of silent held input), the first two
    // crossfade rows and the voices of the tree, and takes the output level without a ramp. A second reset
    // before the next render only counts.
    virtual void reset();
    // Renders the host block the adapter stored in the render context, with FTZ and DAZ set for the call.
    virtual void render();
    // Renders a block whose length is a multiple of 16 frames without added latency (a longer rest is cut).
    virtual void renderDirect();
    // Several output buses (outputBusses > 1): every host output channel of every bus, channel c through
    // audio row c while the engine has such a row; channels without one get silence. Blocks whose length
    // is a multiple of 16 frames render directly while the base-latency option is off, all others through
    // the 16-frame carry-over (which switches the option on, as the stereo bus does).
    virtual void renderMultiChannel();
    // One bus of more than two channels through the 16-frame carry-over, channel by channel.
    virtual void renderMultiBus();
    // The song position advance of one chunk of the multi-channel path: as advanceSongPosition, but the
    // bar end counts only while the host plays (a stopped host looks 16 quarters ahead) and the caller
    // keeps subBlocksLeft. A tempo below 10 BPM is logged.
    virtual void updateTransport(int32_t frames);
    // The host bypasses the plug-in: every input channel leaves through its bypass delay, delayed by the
    // reported latency, so that output stays aligned with the rendered output.
    void processBypassed();
    // Pushes the block's input into the bypass delays. The render does this itself; an adapter that calls it
    // before render does not feed the block twice.
    void feedBypassDelays();
    // Meters the host inputs (`which` 0) or outputs (1) over `channels` channels and `frames` frames.
    void updateMeters(int32_t which, int32_t channels, int32_t frames);
    // The meters as the render left them. [audio thread], or any thread while no block renders.
    const AM_HostMeters& getHostMeters() const { return hostMeters; }
    // Hands every modulation assignment in use that targets a continuous parameter to the innermost circuit
    // holding the parameter's module: its value cell, range and the circuit's apply and restore lists. The
    // render calls it at the start of a block after the routing was marked changed.
    virtual void rebuildModulationRouting();

    // The state loader mutes the output while it loads and releases it when done: the output then carries
    // the decaying last samples for three blocks (the engine is reset in the first) and fades in.
    // [any thread]
    void mutePresetFade() { presetFade.mute(); }
    void releasePresetFade() { presetFade.release(); }
    // The fade's stage [any thread]; its gain as the render left it [audio thread], or any thread while no
    // block renders.
    const AM_PresetFade& getPresetFade() const { return presetFade; }

    // ---- Render state, read by the parameter manager's meter and display parameters

    int32_t inLatencyCounter = 0;                   // H: processed output frames held back for the next block
    int32_t outLatencyCounter = kBaseLatencyFrames; // I: host input frames held back, not yet processed
    float outputGain = 0.0f;
    int32_t resetCount = 0;
    // The render and the state loads only signal each other through these, and log what they collide
    // with; neither waits for the other.
    std::atomic<bool> rendering{false};   // a block renders [audio thread]
    std::atomic<uint32_t> renderCount{0}; // blocks begun [audio thread], read by getRenderCount
    std::atomic<int32_t> loadingState{0}; // state loads running [not the audio thread]
    uint8_t hostBypass = 0;          // set by an adapter whose host bypasses and the product has no bypass
    void* bypassParameter = nullptr; // the product's bypass parameter cell, when it has one
    int32_t runListCountdown = 0;    // frames until the root's run list is rebuilt [audio thread]
    std::atomic<bool> runListRebuildRequested{false}; // raised by setters: rebuild in the next block
    std::atomic<float> midiActivity{0.0f}; // 1 when MIDI arrives (any thread), decays with every block
    int32_t inputRowMap[kMaxHostChannels] = {};
    int32_t outputRowMap[kMaxHostChannels] = {};
    float channelPositionTable[kMaxHostChannels] = {};
    int32_t meterChannels = 0;
    AM_BypassDelayLine bypassDelays[kMaxHostChannels];

    std::atomic<bool> modRoutingChanged{false}; // the modulation assignments changed

    // Latency bookkeeping, written by the render and the adapters and read by the idle timer. The reported
    // latency itself is description.latency, reached through std::atomic_ref (publishLatency).
    std::atomic<int32_t> baseLatency{0};
    std::atomic<bool> latencyChanged{false};
    std::atomic<bool> latencyRequestA{false}; // raised by reset
    std::atomic<bool> latencyRequestB{false}; // raised by an adapter when the host's transport state changes
    std::atomic<int32_t> latencyReportMode{kLatencyReportEveryTick};

protected:
    // Call points of the MIDI queue: at the start of a block its events are taken, sorted and cleaned of
    // duplicate notes; each chunk hands on the events of [start, end), counted in the frames the block's
    // chunks processed so far; at the end the events at or beyond the frames processed go to the next
    // block, shifted by that count. [audio thread]
    virtual void takeMidiEvents();
    virtual void dispatchMidiEvents(int32_t start, int32_t end);
    virtual void carryOverMidiEvents(int32_t frames);
    // The idle work, which the render runs itself while the host renders offline; skipped when the timer's
    // tick is running. [audio thread]
    virtual void runIdleWork();

public:
    // While an editor is open, its host calls it at the host's own rate on the GUI thread, which wakes for
    // that anyway: the idle work then runs there (idleFromEditor), and the engine's timer only stands by,
    // ticking when no editor call ran the work for kIdleStandByMilliseconds (a host that stops calling a
    // hidden editor). Calls nest; the last end brings the 50 ms timer back. [GUI thread]
    void beginEditorIdle();
    void endEditorIdle();
    // The idle tick, when kIdleIntervalMilliseconds have passed since the last one; nothing while the
    // timer's tick runs (never waits for it) or once the engine shuts down. [GUI thread]
    void idleFromEditor();
    // The number of blocks rendered so far (it wraps): an editor whose count did not move since its last
    // tick has no new meter levels or plots to poll. [any thread]
    uint32_t getRenderCount() const { return renderCount.load(std::memory_order_relaxed); }

protected:
    // One idle tick: the audio thread's deferred log messages, the MIDI files that learning left to write,
    // onIdle and the root's latency, then the latency reports (so that a tick reports the whole latency)
    // and the render watchdog.
    virtual void idleTick();
    // Called by every idle tick with the milliseconds since the previous one. Hook for the product.
    virtual void onIdle(double milliseconds);

    // Hooks of engage and of the neighbours that come with the preferences, the stand-alone parameters, the
    // MIDI assignments and the programs. Apart from adding the stand-alone parameters, the framework engine
    // does nothing in them (the bool ones answer false).
    virtual void addStandAloneParams(int32_t value); // the stand-alone parameters under the manager
    virtual bool attachAudioPreferences();           // the product's audio preferences, read from file
    virtual void parametersSetUp();                  // after the parameter manager's set-up
    virtual void loadPreferences(); // preferences, published table, MIDI assignments, "default.h2p"
    virtual void handleMidiAssignments(int32_t channel, int32_t controller, int32_t value); // learn, apply
    virtual bool setMidiProgram(int32_t program); // a MIDI program change; true when loaded
    // One bank of the program list: the preset files among `entries` become programs 0, 1 ... of `bank`.
    virtual void createMidiBank(const std::vector<std::filesystem::path>& entries, int32_t bank,
                                AM_MidiProgramList& programs);
    // An InterCom message addressed to the engine's class: "COM_SET_AUDIO_PREF" ("<key>:<value>"),
    // "COM_REQUEST_AUDIO_PREF" ("<key>", answered with "COM_AUDIO_PREF_STATE_REPORT" to "ViewMan"),
    // "PRESET_CHANGED_VIA_GUI", "SET_PLUGIN_INIT_STATE" and "COM_VIEW_INITIALIZED" (the data folder is
    // looked for and asked for when missing).
    virtual void receiveCom(const char* message, const char* data);

    ProcessDescription description{};
    std::atomic<int32_t> options[kNumOptions] = {}; // set from any thread, the base-latency one by the render
    int32_t renderMode = -1;
    int32_t numAudioRows = kMainAudioRows;
    int32_t numMatrixSlots = 0; // modulation-assignment records laid out in the memory block
    int32_t numXYControllers = 0;
    int32_t targetsPerXYController = 0;
    int32_t patchVersion = 0; // the render context's patch version at engage

private:
    // Copies the bus layout of plug-in id `id`'s definition into the description; false without one.
    bool copyPluginDefinition(uint32_t id);
    // The definition named by the description's product name, when there is one, decides whether the
    // instance is an instrument (which always has modulation sources).
    void applyProductDefinition();
    void onTimer() override;
    void createRoot();
    void layoutInstanceMemory();
    void fillRenderContext(char* block, int32_t dataBytes);
    void buildModuleInfos();
    void linkEventChains();
    void checkAllObjects(AM_AudioObject* object);
    void checkObject(AM_AudioObject* object);
    void releaseInstanceRecord();
    ParamInfo* findDeclared(const char* moduleName, const char* parameterName, const char* missingFormat);
    bool indexInRange(int32_t index, bool published);
    int32_t toInternal(int32_t index, bool published);
    int32_t controllerOf(int32_t fixedParameter);
    void dumpParameterList();
    void publishMeters();
    void switchOnBaseLatency(int32_t frames);
    int32_t publishLatency();
    int32_t reportedLatency();
    void beginBlock(int32_t channels, int32_t frames);
    void finishBlock(int32_t channels, int32_t frames, int32_t processedFrames);
    void countDownRunList(int32_t frames);
    void processChunk(int32_t frames);
    void afterChunk();
    int32_t outputChannelCount() const;
    int32_t carriedChannels() const;
    void renderDirectWith(int32_t hostChannels, bool multiChannel);
    void renderCarryOver(const AM_CarriedChannels& io, int32_t hostChannels, bool multiChannel);
    float applyGain(const AM_CarriedChannels& io, float gain, float step, float target, int32_t frames);
    int32_t loadChunkInput(const AM_CarriedChannels& io, int32_t chunk, int32_t readPos, int32_t frames);
    void stashInput(const AM_CarriedChannels& io, int32_t from, int32_t count);
    int32_t emitOutput(const AM_CarriedChannels& io, int32_t chunk, int32_t writePos, int32_t readPos);
    void loadDirectInput(int32_t offset, int32_t chunk);
    float writeDirectOutput(int32_t offset, int32_t chunk, float gain, float step, float target);
    void buildRowMaps();
    void resetChannelTables();
    // Fades the block's output after a preset load and resets the engine when the fade asks.
    void runPresetFade();
    void pushBypassDelays();
    std::string presetStateOf(const std::filesystem::path& path);
    // Loads "default.h2p" from the shared preset folder when it is there, debugging switches enabled.
    void loadDefaultPreset();
    void setCoreText(const char* parameterName, const std::string& text);
    std::string coreText(const char* parameterName);
    bool addMidiProgram(const std::filesystem::path& file, int32_t bank, int32_t program,
                        AM_MidiProgramList& programs);
    bool runMidiProgram(const AM_MidiProgram& program, char* outName);
    float* heldOutputRow(int32_t channel) const;
    float* heldInputRow(int32_t channel) const;
    float* heldSideChainRow(int32_t channel) const;

    AM_ObjectHost* ownedHost = nullptr;
    AM_MainLoopCircuit* root = nullptr;
    AM_ParaMan* paraMan = nullptr;
    AM_ParameterInterface* stateHandler = nullptr;
    AM_InterComObject* interCom = nullptr;
    AM_StopWatch* stopWatch = nullptr;
    AM_IRenderReport* renderReport = nullptr;
    AM_RandomGenerator random;
    AM_EngineMeters engineMeters;
    void* memoryBlock = nullptr;
    int32_t memorySize = 0;
    RenderContext* renderContext = nullptr;
    AM_AudioObject** moduleTable = nullptr;
    ModuleInfo* moduleInfos = nullptr;
    int32_t numModuleInfos = 0;
    float* heldRows = nullptr; // held output, held input and held side chain rows of every channel
    int32_t heldChannels = 0;
    ModuleEntry rootEntry{};
    int32_t numModSourceRows = 1;
    int32_t numModSourceNumbers = 1;
    int32_t numCircuits = 0;
    bool bypassDelaysFed = false;
    bool slowTempoLogged = false; // updateTransport logged a tempo below 10 BPM that has not recovered
    AM_PresetFade presetFade;
    AM_HostMeters hostMeters;

    // State transfers and preset loads, one at a time; the cache of prepareStateInfo.
    std::recursive_mutex stateMutex;
    std::vector<char> stateInfoCache;
    int32_t stateInfoCachePhase = 0; // 1 between prepare and fetch

    // Instance, engage and timer.
    uint32_t pluginID = kNoPluginID;
    int32_t instanceSlot = -1;
    std::atomic<EngageState> engageState{EngageState::Constructed};
    std::atomic<bool> shuttingDown{false};
    std::recursive_mutex engineLock; // guards stopping the timer
    std::mutex idleMutex;            // one idle tick at a time
    platform::TimerService::Id timerId = 0;
    int32_t idleCountdown = 20;
    int32_t lastRootLatency = 0;
    int64_t lastIdleTime = 0;    // nanoseconds
    int32_t editorIdleDepth = 0; // open editors that run the idle work (GUI thread)
    int32_t standAloneHost = 0;

    // Host.
    // The user data is stored first and the callback last (release), and read in the other order (acquire).
    std::atomic<AM_HostCallback> hostCallback{nullptr};
    std::atomic<void*> hostUserData{nullptr};
    char hostName[kHostTextSize] = {};
    char pluginAPI[kHostTextSize] = {};
    bool keepChannelLayoutDefault = true;

    // Preferences and MIDI assignments.
    AM_PreferencesAudio* audioPreferences = nullptr;
    // The learn, the assignments and their messages; it reads the parameter manager, the render context
    // and the host callback.
    friend class AM_MidiLearn;
    AM_MidiLearn midiLearn{*this};
    std::shared_ptr<CustomParamTable> instanceParamTable();
    std::shared_ptr<CustomParamTable> customParamTable; // the instance record's, while engaged
    void applyAudioPreferences();

    // MIDI.
    AM_MidiEventFifo midiQueue;
    std::atomic<int32_t> midiBank{-1}; // the last bank select; -1 before any
    int32_t currentPage = -1;
    std::atomic<int32_t> lastParameterSet{-1};
};
