#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AM_VST/common/AM_VST_HostQuirks.h"
#include "platform/vst2/VstAbi.h"

class AM_VST_Editor;

class Wendelgram_AudioMan;
struct ParamInfo;

// A speaker arrangement owned by the effect: the record with as many speakers as its channel count needs.
class AM_VST_SpeakerArrangement {
public:
    // An arrangement of `type` with `channels` speakers, all zero.
    void make(int32_t type, int32_t channels);
    // A copy of the host's arrangement, speakers included.
    void copyFrom(const VstSpeakerArrangement& host);
    VstSpeakerArrangement* get() { return reinterpret_cast<VstSpeakerArrangement*>(words.data()); }
    int32_t channels() const { return words.empty() ? 0 : get0().numChannels; }
    bool exists() const { return !words.empty(); }

private:
    const VstSpeakerArrangement& get0() const {
        return *reinterpret_cast<const VstSpeakerArrangement*>(words.data());
    }
    void allocate(int32_t channels);

    std::vector<uint32_t> words; // 4-byte aligned storage of the record
};

// The VST 2.4 effect: the AEffect record a host drives and the plug-in object behind it, which owns one
// product engine. The host reaches it through the record's dispatcher, which maps each opcode to one of
// the operations below; the record's process, processReplacing, setParameter and getParameter entries
// reach their operations directly. No exception leaves any of these entries: a failure is logged and
// answered with the opcode's neutral answer.
//
// Parameter indices: below 10000 a published index (the host sees numParams of them), 10000 + n the
// internal index n.
//
// Threads: the dispatcher and the parameter entries run on whatever thread the host uses for them (the
// state, names and set-up on its user-interface thread, usually); processReplacing, process and
// processEvents on the host's audio thread; the engine callback on the thread of the engine code that
// raised it (the idle timer's, the audio thread for a MIDI program change). What the audio thread reads of
// the set-up (channel counts, flags) lives in atomics.
//
// The host is told of changes (audioMasterIOChanged, audioMasterUpdateDisplay, the NKS messages) only from
// its user-interface thread, the thread that created the effect: a change raised elsewhere is collected
// as a flag and delivered when the host next calls the dispatcher from that thread (effEditIdle among
// others).
class AM_VST_base {
public:
    static constexpr int32_t kInternalIndexOffset = 10000;
    // The NKS codes of the engine callback (besides the engine's own, AM_IAudioEngine.h).
    static constexpr int32_t kEngineCallbackKeyValues = 4;
    static constexpr int32_t kEngineCallbackControllerAssignments = 5;
    static constexpr int32_t kEngineCallbackKeyStates = 7;
    static constexpr int kProgramNameSize = 64;

    // Creates and engages the engine for `pluginID` and describes it in the effect record. [GUI thread]
    AM_VST_base(VstHostCallback host, uint32_t pluginID);
    virtual ~AM_VST_base();
    AM_VST_base(const AM_VST_base&) = delete;
    AM_VST_base& operator=(const AM_VST_base&) = delete;

    // The record handed to the host; it lives as long as the effect.
    AEffect* getAEffect() { return &effect; }
    Wendelgram_AudioMan* getEngine() const { return engine.get(); }
    // The editor, which the effect keeps from construction on (closed until the host opens it).
    AM_VST_Editor* getEditor() const { return editor.get(); }
    // What this host needs done differently, known from its name at construction. [any thread]
    const AM_VST_HostQuirks& getHostQuirks() const { return hostQuirks; }

    // One opcode of the host. [GUI thread]
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // ---- Life cycle [GUI thread]
    void suspend();
    void resume();
    void setSampleRate(float rate);
    int32_t startProcess();
    int32_t stopProcess();

    // ---- Parameters [GUI thread]; setParameter [any thread]
    // The host's normalised values, converted by the parameter's ParamInfo (toPlain, toNormalized); an
    // unknown index is ignored or answers 0.
    void setParameter(int32_t index, float normalized);
    float getParameter(int32_t index);
    void getParameterName(int32_t index, char* text);
    void getParameterDisplay(int32_t index, char* text);
    void getParameterLabel(int32_t index, char* text);

    // ---- Programs and chunks [GUI thread]
    void setProgram(int32_t program) { programNumber = program; }
    // The current program name as the host sees it (at most 23 characters, see the .cpp): the preset the
    // engine loaded last, or the name the host gave since.
    void getProgramName(char* text);
    void setProgramName(const char* name);
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
    // The engine's state text for the host to keep (a bank with the "#pgm=" line, or a preset); the
    // adapter keeps its own copy of the bytes until the next call. Returns their length, 0 without state.
    int32_t getChunk(void** data, bool isPreset);
    // Restores a state text of `size` bytes; 8 bytes or fewer change nothing. A bank chunk (not `isPreset`)
    // restores the whole state, instance settings included; a program chunk leaves those alone outside a
    // project load. Returns 1 (0 without engine).
    int32_t setChunk(const void* data, int32_t size, bool isPreset);

    // ---- Pins and speakers [GUI thread]
    bool getInputProperties(int32_t index, VstPinProperties* properties);
    bool getOutputProperties(int32_t index, VstPinProperties* properties);
    bool setSpeakerArrangement(const VstSpeakerArrangement* input, const VstSpeakerArrangement* output);
    bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);

    // ---- Names and capabilities [GUI thread]
    bool getEffectName(char* text);
    bool getVendorString(char* text);
    bool getProductString(char* text);
    int32_t getVendorVersion();
    virtual int32_t canDo(const char* text);
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);

    // ---- Processing [audio thread]
    void processReplacing12092(float** inputs, float** outputs, int32_t frames);
    // The accumulating process of hosts before 2.4: rendered as processReplacing is.
    void process(float** inputs, float** outputs, int32_t frames);
    // Hands the block's MIDI channel messages to the engine. Returns 1.
    int32_t processEvents(const VstEvents* events);

    // What the engine reports (its host callback): collected for the host, nothing else, so that it is
    // safe while the effect is still being built or torn down. Codes 2 (all values changed: the program
    // name), 3 (latency), and the NKS codes 4 (key values, `value` the value), 5 (controller assignments)
    // and 7 (key states), which AM_VST_Edit sends. [any thread] The engine's.
    void engineCallback(int32_t code, int32_t value);

    // How long the effect sounds on after its input fell silent, in frames at the current sample rate: 1
    // for no tail, as the VST 2.4 interface asks, INT32_MAX for a tail without end. [GUI thread]
    int32_t getTailSize();

    // Host calls collected for the host's user-interface thread (bits of requestHostCalls).
    static constexpr uint32_t kHostCallIoChanged = 1u << 0;
    static constexpr uint32_t kHostCallUpdateDisplay = 1u << 1;
    static constexpr uint32_t kHostCallProgramName = 1u << 2; // take the engine's preset name, then update
    static constexpr uint32_t kHostCallKeyValues = 1u << 3;   // with the value of pendingKeyValue
    static constexpr uint32_t kHostCallControllerAssignments = 1u << 4;
    static constexpr uint32_t kHostCallKeyStates = 1u << 5;

protected:
    // Marks host calls for the host's user-interface thread. [any thread] Lock-free.
    void requestHostCalls(uint32_t bits) { pendingHostCalls.fetch_or(bits, std::memory_order_acq_rel); }
    // Makes the host calls collected so far, when called on the host's user-interface thread; elsewhere
    // nothing. [any thread]
    void deliverHostCalls();
    // Makes the calls of `bits` (taken from the collected ones). [GUI thread]
    virtual void makeHostCalls(uint32_t bits);
    bool onHostUiThread() const { return std::this_thread::get_id() == hostUiThread; }
    // The host callback; 0 when the host gave none. [any thread]
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    bool hostCanDo(const char* text);
    // Sets the current program name (63 characters at most) and asks the host to show it. [GUI thread]
    void setProgramNameInside(const char* name);
    // Makes the engine's preset name ("initialize" for a state that names none) the program name when the
    // engine reported a new one since. [GUI thread]
    void takeEnginePresetName();
    void adoptEnginePresetName();

    std::atomic<int32_t> pendingKeyValue{0}; // the value of the next key-value report (kHostCallKeyValues)

private:
    // The record's entries: each finds its effect through AEffect::object and catches every exception.
    static intptr_t dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
    static void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void setParameterEntry(AEffect* effect, int32_t index, float value);
    static float getParameterEntry(AEffect* effect, int32_t index);

    void setUpBusLayout(bool forceStereo);
    void readHostName();
    ParamInfo* paramInfoOf(int32_t index);
    int32_t internalIndexOf(int32_t index);
    bool fillPin(int32_t index, VstPinProperties* properties, bool input);
    bool matchArrangement(const VstSpeakerArrangement* host, AM_VST_SpeakerArrangement& own, int32_t limit);
    bool isProjectLoad(double seconds) const;
    double secondsSinceCreation() const;
    void updateRenderMode();
    void pointContextAtBuffers(float** inputs, float** outputs);
    void copyTimeInfo();
    void handleMidiEvent(const VstMidiEvent& event);

    AEffect effect{};
    VstHostCallback hostCallback;
    std::unique_ptr<Wendelgram_AudioMan> engine;
    std::string libraryFileName;
    AM_VST_HostQuirks hostQuirks;
    // The bytes handed out by getChunk, which the host reads after the call returns.
    std::string chunk;
    char programName[kProgramNameSize] = "initialize";
    int32_t programNumber = 0;
    AM_VST_SpeakerArrangement inputArrangement;
    AM_VST_SpeakerArrangement outputArrangement;
    std::atomic<int32_t> inputChannels{0};  // the input arrangement's count, for the audio thread
    std::atomic<int32_t> outputChannels{0}; // the output arrangement's count, for the audio thread
    std::atomic<bool> surroundAware{false};
    std::atomic<bool> recheckProcessLevel{true};
    std::atomic<uint64_t> processCalls{0};
    bool surroundLogged = false; // [audio thread]
    int64_t creationMilliseconds = 0;
    std::thread::id hostUiThread = std::this_thread::get_id();
    std::atomic<uint32_t> pendingHostCalls{0};
    // After the engine, so that it goes first: its bridge reaches the engine.
    std::unique_ptr<AM_VST_Editor> editor;

    // The editor tells the host of edits and sizes through the host callback.
    friend class AM_VST_Editor;
    friend class AM_VST_View_Interface;
};
