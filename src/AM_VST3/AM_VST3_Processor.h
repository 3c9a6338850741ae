#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "AM_VST3/AM_VST3_HostCalls.h"
#include "AM_VST3/AM_VST3_HostChangeMark.h"
#include "AM_VST3/AM_VST3_OutputQueue.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/vst3/Vst3Component.h"

class AM_VST3_ViewInterface;
class Wendelgram_AudioMan;
struct ParamInfo;

// The one VST3 object of the plug-in: component, audio processor, edit controller, unit information, MIDI
// mapping and connection point at once, so that there is no separate controller class. It owns one engine
// (created by initialize, destroyed by terminate) and translates the VST3 life cycle, buses, state streams,
// processing, parameters, programs and MIDI mapping into engine calls.
//
// Parameter ids the host sees: a published engine parameter's published index; an unpublished one's internal
// index + 100000; MIDI controllers 200000 + controller * 16 + channel (controllers 0-129, 128 channel
// pressure, 129 pitch bend); 400000 the host's bypass; 400001 program change (not under Cubase).
//
// Threads: the host's audio thread runs process; the host's user-interface thread runs everything else. The
// engine may report changes from any thread (its idle timer, the render, a state load): the object never
// calls the host from there. Restart requests are collected in AM_VST3_HostCalls and sent from the host's
// user-interface thread: from the host's run loop timer when the host context offers an IRunLoop, from the
// open editor's tick, and at the next call that changes something the host makes on that thread (never from
// inside the host's questions, getParameterCount, getParameterInfo, getParamStringByValue and
// getParamNormalized, which a host also asks while it answers a restart). Parameter changes made inside the
// plug-in reach the host through the output parameter changes of the next processed block (a lock-free
// queue); the host's own automation from a block's input parameter changes never goes back that way, or a
// host that writes automation would record its own points again.
//
// No exception leaves an interface method: each catches, logs and returns an error code.
class AM_VST3_Processor : public vst3::IComponent,
                          public vst3::IAudioProcessor,
                          public vst3::IEditController,
                          public vst3::IUnitInfo,
                          public vst3::IMidiMapping,
                          public vst3::IConnectionPoint,
                          public vst3::IProcessContextRequirements,
                          public AM_ParameterChangeListener {
public:
    static constexpr int32_t kInternalIdBase = 100000;
    static constexpr int32_t kControllerIdBase = 200000;
    static constexpr int32_t kNumControllers = 130; // 0-127, channel pressure, pitch bend
    static constexpr int32_t kNumControllerIds = kNumControllers * 16;
    static constexpr int32_t kBypassId = 400000;
    static constexpr int32_t kProgramId = 400001;
    static constexpr int32_t kMaxStateBytes = 64 << 20; // a sane cap for a host's state chunk

    explicit AM_VST3_Processor(uint32_t pluginID);
    virtual ~AM_VST3_Processor();
    AM_VST3_Processor(const AM_VST3_Processor&) = delete;
    AM_VST3_Processor& operator=(const AM_VST3_Processor&) = delete;

    // ---- FUnknown [any thread]
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // ---- IPluginBase [GUI thread]; reached through the component and through the controller alike.
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

    // ---- IComponent [GUI thread]
    vst3::tresult getControllerClassId(vst3::TUID classId) override;
    vst3::tresult setIoMode(vst3::IoMode mode) override;
    int32_t getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                             vst3::BusInfo& bus) override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                              vst3::TBool state) override;
    vst3::tresult setActive(vst3::TBool state) override;
    // The state stream: a signed 32-bit little-endian length N, then N bytes of the engine's state text,
    // which begins with "#pgm=" and the preset name. The same bytes for the component and the controller.
    // getState asks the host to read every value again (kParamValuesChanged), so that the values it shows
    // are the ones the state holds; setState does the same once the state is applied.
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;

    // ---- IAudioProcessor [GUI thread]; process [audio thread]
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t numIns,
                                     vst3::SpeakerArrangement* outputs, int32_t numOuts) override;
    vst3::tresult getBusArrangement(vst3::BusDirection dir, int32_t index,
                                    vst3::SpeakerArrangement& arrangement) override;
    vst3::tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
    uint32_t getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData& data) override;
    uint32_t getTailSamples() override;

    // ---- IProcessContextRequirements [GUI thread]
    uint32_t getProcessContextRequirements() override;

    // ---- IEditController [GUI thread]
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    int32_t getParameterCount() override;
    vst3::tresult getParameterInfo(int32_t paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::String128 string) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                        vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    // The editor's view for "editor" or "Editor" (null for any other name): one view per processor, made on
    // the first call and handed out again, with a reference added, on every later one.
    vst3::IPlugView* createView(vst3::FIDString name) override;

    // ---- IUnitInfo [GUI thread]
    int32_t getUnitCount() override;
    vst3::tresult getUnitInfo(int32_t unitIndex, vst3::UnitInfo& info) override;
    int32_t getProgramListCount() override;
    vst3::tresult getProgramListInfo(int32_t listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult getProgramName(vst3::ProgramListID listId, int32_t programIndex,
                                 vst3::String128 name) override;
    vst3::tresult getProgramInfo(vst3::ProgramListID listId, int32_t programIndex, const char* attributeId,
                                 vst3::String128 attributeValue) override;
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID listId, int32_t programIndex) override;
    vst3::tresult getProgramPitchName(vst3::ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                      vst3::String128 name) override;
    vst3::UnitID getSelectedUnit() override;
    vst3::tresult selectUnit(vst3::UnitID unitId) override;
    vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, int32_t busIndex,
                               int32_t channel, vst3::UnitID& unitId) override;
    vst3::tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex,
                                     vst3::IBStream* data) override;

    // ---- IMidiMapping [GUI thread]: bus 0, channels 0-15, controllers 0-129 only.
    vst3::tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, vst3::CtrlNumber controller,
                                              vst3::ParamID& id) override;

    // ---- IConnectionPoint [GUI thread]: nothing to connect, as there is no separate controller.
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult notify(vst3::IMessage* message) override;

    // ---- AM_ParameterChangeListener [any thread]: queues the change for the next block's output, unless it
    // is the host's own input parameter change being applied (AM_VST3_HostChangeMark) or a set of the
    // editor's, which the editor tells the host itself (begin, perform, end edit).
    void parameterChanged(int32_t index, float value) override;
    // The editor sets parameter `index` (-1: a whole state) on the calling thread until the matching end
    // (the calls nest; an inner whole state widens an outer single set). [GUI thread]
    void beginEditorSets(int32_t index);
    void endEditorSets();

    // The engine's callback (code, value, this object). [any thread] Never calls the host.
    static int32_t engineCallback(int32_t code, int32_t value, void* user);

    // Sends the restart flags collected since the last call to the component handler; on the thread that
    // made this object, also finishes the sound-set installs whose editors closed. [GUI thread]
    void deliverHostCalls();

    // The engine, null before initialize and after terminate. [GUI thread]
    Wendelgram_AudioMan* getEngine() const { return engine.get(); }
    // The host's component handler, null before the host gives one. [GUI thread]
    vst3::IComponentHandler* getComponentHandler() const { return componentHandler; }
    bool isCubase() const { return cubase; }

private:
    struct Bus {
        const char* name;
        vst3::BusType type;
        bool active;
    };

    void createEngine();
    void destroyEngine();
    void declareBuses();
    const Bus* findBus(vst3::MediaType type, vst3::BusDirection dir, int32_t index) const;
    vst3::SpeakerArrangement* arrangementOf(vst3::BusDirection dir, int32_t index);
    std::string presetName();
    vst3::tresult readState(vst3::IBStream* stream);
    void applyStreamAttributes(vst3::IBStream* stream);
    bool isProjectLoad(vst3::IBStream* stream);
    bool rendersArrangement(vst3::SpeakerArrangement arrangement) const;
    void attachRunLoop(vst3::FUnknown* context);
    void detachRunLoop();

    // Processing (AM_VST3_Processor_Process.cpp).
    void processParameterChanges(vst3::IParameterChanges* changes);
    void applyParameterChange(vst3::ParamID id, double value, int32_t offset);
    void applyControllerChange(int32_t k, double value, int32_t offset, bool fromProcess);
    void applyProgramChange(double value);
    void processEvents(vst3::IEventList* events);
    void processTransport(const vst3::ProcessContext* context, int32_t frames);
    bool routeBuffers(const vst3::ProcessData& data);
    void clearUnrenderedOutputs(const vst3::ProcessData& data);
    void flushOutputQueue(vst3::IParameterChanges* outputs);
    void handleEngineCallback(int32_t code, int32_t value);

    // Parameters (AM_VST3_Processor_Parameters.cpp).
    int32_t numPublished();
    ParamInfo* publishedInfo(vst3::ParamID id);
    bool isControllerId(vst3::ParamID id) const;
    bool isProgramId(vst3::ParamID id) const;

    class RunLoopTimer;

    std::atomic<uint32_t> refCount{1};
    uint32_t pluginID;
    // The host's user-interface thread, taken to be the one that made this object: the work an editor's
    // tick would do is done from the host's calls only on it (some hosts call the controller elsewhere).
    std::thread::id hostUiThread = std::this_thread::get_id();
    std::unique_ptr<Wendelgram_AudioMan> engine;
    vst3::FUnknown* hostContext = nullptr;
    vst3::IComponentHandler* componentHandler = nullptr;
    vst3::IRunLoop* runLoop = nullptr;
    std::unique_ptr<RunLoopTimer> runLoopTimer;
    AM_VST3_ViewInterface* editorView = nullptr; // one reference held
    AM_VST3_HostCalls hostCalls;
    AM_VST3_OutputQueue outputQueue;
    AM_VST3_HostChangeMark hostChange;       // the audio thread's sets from the host's input changes
    AM_VST3_HostChangeMark controllerChange; // the edit controller's sets (setParamNormalized)
    // The thread on which the editor is setting values (none outside beginEditorSets), the parameter it sets
    // (-1: every one), and how deep.
    std::atomic<std::thread::id> editorSetter{};
    std::atomic<int32_t> editorSetIndex{-1};
    int32_t editorSetDepth = 0; // [GUI thread]
    bool cubase = false;
    // The name the host gives itself (IHostApplication, UTF-8), logged with the Cakewalk test at state loads.
    std::string hostApplicationName;
    int64_t creationTime = 0; // seconds of the wall clock, for the log
    int64_t createdAt = 0;    // milliseconds of the steady clock

    Bus audioInputs[2] = {};
    int32_t numAudioInputs = 0;
    Bus audioOutput = {};
    Bus eventInput = {};
    int32_t busChannels = 2;
    // Accepted arrangements: main input, side-chain input, main output.
    vst3::SpeakerArrangement inputArrangements[2] = {vst3::kSpeakerArrStereo, vst3::kSpeakerArrStereo};
    vst3::SpeakerArrangement outputArrangement = vst3::kSpeakerArrStereo;

    vst3::ProcessSetup processSetup{vst3::kRealtime, vst3::kSample32, 1024, 44100.0};
    std::atomic<int32_t> currentProgram{0};
    std::atomic<uint8_t> controllerValues[kNumControllerIds] = {};
    bool lastPlaying = false;
    int32_t lastLatencyLogged = -1; // the log names each new latency a host asks for once
};

// The product's class, which only names the object.
class AM_VST3_Processor_Qmvk final : public AM_VST3_Processor {
public:
    using AM_VST3_Processor::AM_VST3_Processor;
};
