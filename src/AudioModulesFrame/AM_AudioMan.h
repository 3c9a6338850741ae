#pragma once

#include <cstdint>

#include "AudioModulesFrame/AM_EventChain.h"
#include "AudioModulesFrame/AM_IAudioEngine.h"
#include "AudioModulesFrame/AM_ModuleEntry.h"
#include "AudioModulesFrame/AM_Object.h"
#include "AudioModulesFrame/AM_RandomGenerator.h"
#include "AudioModulesFrame/AM_RenderContext.h"

class AM_AudioObject;
class AM_MainLoopCircuit;
class AM_StopWatch;

// Engine option types (AM_AudioMan::setOption).
constexpr int32_t kOptionBaseLatency = 1; // non-zero: every block runs through the 16-frame carry-over
constexpr int32_t kOptionSmoothing = 4;   // the global sources' smoothing mode
constexpr int32_t kNumOptions = 16;

constexpr int32_t kRenderModeOffline = 1;
constexpr int32_t kBaseLatencyFrames = AM_SIZE_CHUNK; // latency of the carry-over

// Stages of the preset fade.
enum class PresetFadeStage : int32_t { Muted = 0, Waiting1 = 1, Waiting2 = 2, Waiting3 = 3, FadeIn = 4 };

// Swing note values in notes per quarter, indexed by RenderContext::swingBase ("1/64" to "8/1").
inline constexpr double kSwingRates[] = {
    16.0,      8.0,       4.0,        2.0,        1.0,        0.5,        0.25,       16.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0,  1.0 / 3.0,  6.0,        3.0,        1.5,        0.75,
    0.375,     0.125,     1.0 / 12.0, 1.0 / 16.0, 1.0 / 20.0, 1.0 / 24.0, 1.0 / 28.0, 1.0 / 32.0};

// What the render reports after every host block. The parameter manager takes it (it passes the meter values
// on to its listener and shows the load in its "CPU" parameter); without one nothing is reported.
// [audio thread]
class AM_IRenderReport {
public:
    // `samples` frames were rendered; returns the meter counter.
    virtual uint32_t updateMeters(uint32_t samples) = 0;
    // Processing time of the last renders in percent of real time.
    virtual void setCpuLoad(float percent) = 0;

protected:
    ~AM_IRenderReport() = default;
};

// A delay line per host channel that keeps a host-side bypass aligned with the latency the plug-in reports:
// a power-of-two ring of kCapacity samples from the tracked allocator. [audio thread], except construction.
class AM_BypassDelayLine {
public:
    static constexpr int32_t kCapacity = 4096;

    AM_BypassDelayLine();
    ~AM_BypassDelayLine();
    AM_BypassDelayLine(const AM_BypassDelayLine&) = delete;
    AM_BypassDelayLine& operator=(const AM_BypassDelayLine&) = delete;

    // Sets the delay in frames; one the ring cannot hold is logged (once per change) and clamped.
    void setDelay(int32_t frames);
    void push(float sample) {
        buffer[position] = sample;
        position = (position + 1) & mask;
    }
    // The sample `delay` pushes before the most recent one (delay 0: the most recent).
    float read() const { return buffer[(position + mask - delay) & mask]; }
    int32_t getDelay() const { return delay; }

private:
    float* buffer;
    int32_t mask = kCapacity - 1;
    int32_t position = 0;
    int32_t delay = 0;
    int32_t requested = 0;
};

// The song position advance of one chunk of `frames` frames: the chunk's sub-blocks, whether it reaches the
// bar end, and the quarters it advances, straight or through the swing shaping. [audio thread]
void advanceSongPosition(RenderContext& ctx, int32_t frames);

// The host's transport for the next block: song position and bar start in quarters and whether the host
// plays. A position that did not move only recomputes the bar start from the song position. [audio thread]
void setCurrentQuarter(RenderContext* ctx, double inQuarter, double barStart, bool playing);

// The host-independent engine of one plug-in instance: the root circuit with its modules, the instance's
// one memory block with the render context at its head, and the render path that turns host blocks of any
// length into chunks of at most 64 frames. Blocks whose length is a multiple of 16 frames render directly
// while the base-latency option is off; all others go through a 16-frame carry-over of input and output,
// which adds 16 frames of latency. The render cleans the output of denormal and non-finite samples, meters
// input and output, measures its CPU load, fades in after a preset load and keeps the host-side bypass
// aligned with the reported latency. It renders one bus of a stereo pair, the product's only configuration;
// further channels of an instance set up otherwise are not rendered.
// Built and laid out on the engaging thread; render, reset and the bypass operations run on the audio thread.
class AM_AudioMan : public AM_Object,
                    public AM_MidiEventChain,
                    public AM_GateEventChain,
                    public AM_IAudioEngine {
public:
    static constexpr int32_t kObjectHostSize = 256;

    // Registers with `owner`; without one the engine makes and owns its own object host.
    explicit AM_AudioMan(AM_ObjectHost* owner = nullptr);
    ~AM_AudioMan() override;

    const char* getName() const override;

    // ---- The audio graph and its memory [engaging thread]

    // Appends `module` to the root circuit, which the first call creates; the order of the calls is the order
    // in which the modules run. The root circuit owns what it accepts.
    virtual void addModule(AM_AudioObject* module);
    AM_MainLoopCircuit* getRootCircuit() const { return root; }
    // Numbers the objects' modulation sources, rows and circuits, lays out the instance's one memory block
    // (render context, modulation rows, carry-over rows, audio rows, crossfade rows, modulation-assignment
    // tables, then every object's data and voice state), numbers the modules, links the MIDI and gate chains
    // and creates the render stop watch. Call once, after the last addModule; then set the sample rate and
    // call reset before the first render.
    void layoutInstanceMemory();

    // ---- AM_IAudioEngine: an engine without parameter manager and host callback has no parameters to
    // offer and calls nobody.
    ParamInfo* getParameterInfo(int32_t index, bool published) override;
    int32_t getNumParameters(bool published) override;
    int32_t getNumInternalParameters() override;
    int32_t getNumModules() override;
    ModuleInfo* findModuleInfo(const char* name) override;
    ModuleInfo* getModuleInfo(int32_t index) override;
    bool hasBypassParameter() override;
    float getParameterValue(int32_t index, bool published) override;
    void setParameterValue(int32_t index, float value, bool published) override;
    int32_t findParameterIndex(int32_t moduleIndex, int32_t localIndex) override;
    int32_t callHostCallback(int32_t opcode, int32_t value) override;
    RenderContext* getRenderContext() override;
    AM_RandomGenerator& getRandomGenerator() override;

    ProcessDescription* getProcessDescription() { return &description; }

    // ---- Options, latency and the neighbours the render talks to

    // Stores `value` for option `type`; the base-latency option recomputes the reported latency, the
    // smoothing option sets the context's smoothing mode. Returns `type`. [any thread]
    virtual int32_t setOption(int32_t type, int32_t value);
    virtual int32_t getOption(int32_t type);
    // The latency the modules add; the reported latency adds 16 frames while the base-latency option is on.
    // A change of the reported latency raises `latencyChanged`. Returns the reported latency.
    virtual int32_t setLatency(int32_t frames);
    // Sets an audio preference by key and value text. The engine keeps no preferences itself: it logs that
    // it found none.
    virtual void setPreference(const char* key, const char* value);
    // Sends an InterCom message; without an InterCom object it is logged and dropped.
    virtual void messageToInterCom(const char* addressees, const char* message, const char* data);
    virtual int32_t getRenderMode();
    // Where the render reports meters and CPU load; null: nowhere.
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
    // The host bypasses the plug-in: every input channel leaves through its bypass delay, delayed by the
    // reported latency, so that output stays aligned with the rendered output.
    void processBypassed();
    // Pushes the block's input into the bypass delays. The render does this itself; an adapter that calls it
    // before render does not feed the block twice.
    void feedBypassDelays();
    // Meters the host inputs (`which` 0) or outputs (1) over `channels` channels and `frames` frames.
    void updateMeters(int32_t which, int32_t channels, int32_t frames);
    // Hands every modulation assignment in use that targets a continuous parameter to the innermost circuit
    // holding the parameter's module: its value cell, range and the circuit's apply and restore lists. The
    // render calls it at the start of a block after the routing was marked changed.
    virtual void rebuildModulationRouting();

    // The state loader mutes the output while it loads and releases it when done: the output then carries
    // the decaying last samples for three blocks (the engine is reset in the first) and fades in.
    void mutePresetFade();
    void releasePresetFade();

    // ---- Render state, read by the parameter manager's meter and display parameters

    int32_t inLatencyCounter = 0;                   // H: processed output frames held back for the next block
    int32_t outLatencyCounter = kBaseLatencyFrames; // I: host input frames held back, not yet processed
    float outputGain = 0.0f;
    int32_t resetCount = 0;
    uint8_t rendering = 0;
    uint8_t loadingState = 0;
    uint8_t fadeRequest = 1;
    uint8_t hostBypass = 0;          // set by an adapter whose host bypasses and the product has no bypass
    void* bypassParameter = nullptr; // the product's bypass parameter cell, when it has one
    float fadeGain = 1.0f;
    PresetFadeStage fadeStage = PresetFadeStage::FadeIn;
    float fadeHold[kMaxHostChannels] = {};
    float lastOutput[kMaxHostChannels] = {};
    int32_t runListCountdown = 0; // frames until the root's run list is rebuilt
    float midiActivity = 0.0f;
    float inputRms[kMaxHostChannels] = {};
    float inputPeak[kMaxHostChannels] = {};
    float outputRms[kMaxHostChannels] = {};
    float outputPeak[kMaxHostChannels] = {};
    float inputVu = -120.0f; // dB of the loudest channel
    float inputPeakDb = -120.0f;
    float outputVu = -120.0f;
    float outputPeakDb = -120.0f;
    float peakHold = 0.0f; // linear
    double peakHoldTime = 0.0;
    int32_t inputRowMap[kMaxHostChannels] = {};
    int32_t outputRowMap[kMaxHostChannels] = {};
    float channelPositionTable[kMaxHostChannels] = {};
    int32_t meterChannels = 0;
    AM_BypassDelayLine bypassDelays[kMaxHostChannels];

    bool modRoutingChanged = false; // the modulation assignments changed; set by the parameter manager

    // Latency bookkeeping read by the idle timer, which reports a change to the host.
    int32_t baseLatency = 0;
    bool latencyChanged = false;
    bool latencyRequestA = false; // raised by reset

protected:
    // Call points of the MIDI queue: at the start of a block its events are taken; each chunk hands on the
    // events of [start, end), counted in the frames the block's chunks processed so far; at the end the
    // events at or beyond the frames processed go to the next block, shifted by that count. An engine
    // without a MIDI queue has no events.
    virtual void takeMidiEvents();
    virtual void dispatchMidiEvents(int32_t start, int32_t end);
    virtual void carryOverMidiEvents(int32_t frames);
    // The idle timer's work, which the render runs itself while the host renders offline.
    virtual void runIdleWork();

    ProcessDescription description{};
    int32_t options[kNumOptions] = {};
    int32_t renderMode = -1;
    int32_t numAudioRows = kMainAudioRows;
    int32_t numMatrixSlots = 0; // modulation-assignment records laid out in the memory block

private:
    void createRoot();
    void fillRenderContext(char* block, int32_t dataBytes);
    void linkEventChains();
    void switchOnBaseLatency(int32_t frames);
    void beginBlock(int32_t channels, int32_t frames);
    void finishBlock(int32_t channels, int32_t frames, int32_t processedFrames);
    void countDownRunList(int32_t frames);
    void processChunk(int32_t frames);
    void afterChunk();
    void cleanMainRows(int32_t frames);
    float applyGain(float gain, float step, float target, int32_t frames, bool mono);
    void renderChunked();
    int32_t loadChunkInput(int32_t chunk, int32_t readPos, int32_t frames);
    void stashInput(int32_t from, int32_t count);
    int32_t emitOutput(int32_t chunk, int32_t writePos, int32_t readPos);
    void loadDirectInput(int32_t offset, int32_t chunk);
    float writeDirectOutput(int32_t offset, int32_t chunk, float gain, float step, float target);
    void buildRowMaps();
    void resetChannelTables();
    void runPresetFade();
    void resetPresetFade();
    void pushBypassDelays();
    float* heldOutputRow(int32_t channel) const;
    float* heldInputRow(int32_t channel) const;
    float* heldSideChainRow(int32_t channel) const;

    AM_ObjectHost* ownedHost = nullptr;
    AM_MainLoopCircuit* root = nullptr;
    AM_StopWatch* stopWatch = nullptr;
    AM_IRenderReport* renderReport = nullptr;
    AM_RandomGenerator random;
    void* memoryBlock = nullptr;
    int32_t memorySize = 0;
    RenderContext* renderContext = nullptr;
    AM_AudioObject** moduleTable = nullptr;
    float* heldRows = nullptr; // held output, held input and held side chain rows of every channel
    int32_t heldChannels = 0;
    ModuleEntry rootEntry{};
    int32_t numModSourceRows = 1;
    int32_t numModSourceNumbers = 1;
    int32_t numCircuits = 0;
    bool bypassDelaysFed = false;
    bool fadeHoldTaken = false;
};
