#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Plot.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "ObjectLibrary/AM_MTSClient.h"
#include "product/Wendelgram_Color.h"
#include "product/Wendelgram_DelayParameters.h"
#include "product/Wendelgram_DelayVoice.h"
#include "product/Wendelgram_SourceReader.h"

// The data blocks the delay publishes for the editor. They are exchanged as raw bytes with the editor's
// delay-time, tap and graph controls, so their layouts are fixed to the byte.

// A mark of the sync display: a subdivision of the delay length at `position` (a fraction of the delay
// length times 0.9), drawn with `weight` 0 ... 1 and the subdivision's mark index.
struct SyncMark {
    float position;
    float half1 = 0.5f;
    int32_t index;
    float weight;
    float half2 = 0.5f;
};

struct SyncDisplayBlock {
    static constexpr int32_t kCapacity = 16;

    SyncMark marks[kCapacity] = {};
    int32_t count = 0;
    uint8_t changed = 0; // set when the marks were rebuilt; the reader clears it
    uint8_t padding[3] = {};
};

// A snap mark for the taps: a subdivision at `position` (a fraction of the delay length) and its name, at
// most 16 characters and terminated.
struct TapSnapMark {
    static constexpr int32_t kMaxNameLength = 16;

    float position;
    char name[20];
};

struct TapSnapBlock {
    static constexpr int32_t kCapacity = 16;

    int32_t count = 0;
    TapSnapMark marks[kCapacity] = {};
};

// The axis ranges of the scopes: x from values[0] to values[1], y from values[2] to values[3].
struct ScopeConfigBlock {
    float values[6] = {};
};

using ScopeGraph = Plot::ScopeMultiGraph;

static_assert(sizeof(SyncMark) == 20);
static_assert(sizeof(SyncDisplayBlock) == 328);
static_assert(offsetof(SyncDisplayBlock, count) == 320);
static_assert(offsetof(SyncDisplayBlock, changed) == 324);
static_assert(sizeof(TapSnapMark) == 24);
static_assert(sizeof(TapSnapBlock) == 388);
static_assert(offsetof(TapSnapBlock, marks) == 4);
static_assert(sizeof(ScopeConfigBlock) == 24);
static_assert(sizeof(ScopeGraph) == 4176);

// The product's delay module "Delay: Delay": a tape loop with colour stage, taps, ducking, freeze and
// modulation. The object owns the delay's parameters (addressed by key, see Wendelgram_DelayParameters.h),
// the colour table, a tuning client, the stack of held MIDI notes for "Key Control", the meters and the data
// blocks the editor draws. Its voice record DelayVoice lives in the instance's memory block and carries the
// tape rings, built by initVoices as large as the settings then need; prepareTapes brings larger ones when
// the settings need more.
//
// Threads: construction, initVoices and destruction on the engaging thread; handleEvent and the process
// function on the audio thread; prepareTapes on the idle tick (or an offline render); setParameter from
// whatever thread the engine sets parameters on; getParameterData on the editor's thread, computing the
// blocks from values the render writes, without a lock (a torn read only shows as a momentary wrong mark or
// curve).
class Wendelgram_Delay : public AM_AudioObject, public Wendelgram_SourceReader {
public:
    static constexpr int32_t kMaxHeldNotes = 128;
    static constexpr int32_t kDefaultKey = 60;
    // Presets of revisions 1 ... 7615 stored "Mix" on the old mix curve.
    static constexpr int32_t kLastLegacyMixRevision = 7615;

    // Copies the Time Base names, fills the colour table and registers a tuning client.
    explicit Wendelgram_Delay(AM_IAudioEngine* owner);
    // Destroys the voices it built (freeing their rings), then releases the tuning client.
    ~Wendelgram_Delay() override;

    // After the base handling: on the end of a preset read (the parameter manager's kMessageReadingState)
    // with a legacy revision, moves "Mix" from the old mix curve onto the current one, unless the parameter
    // is locked.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getVoiceStateSize() override;
    int32_t getDataSize() override;
    // Builds the voice in each channel instance's voice area once, with tape rings as large as the current
    // "Time Base" and "Quality" need, and reserves room for 128 held notes. The voice areas must be 16-byte
    // aligned.
    void initVoices() override;
    // Prepares larger tape rings when the current "Time Base" and "Quality" at `hostRate` (0 when not
    // known: then for the highest oversampling "Quality" brings) need more than a voice holds: allocates and
    // zeroes them here and offers them to the voice, which takes them at its next ring change; frees the
    // rings a voice has given back.
    // [not the audio thread] The engine's idle tick, or the thread that changes the setting.
    void prepareTapes(float hostRate);
    ParamInfo* getParameterInfo(int32_t local) override;
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override;
    // Parameter words in DelayParamBlock for keys 5 to 30 and 42, the meter values for keys 31 to 41,
    // null for the data blocks (keys 0 to 4) and outside the range.
    void* getParameterPointer(int32_t local) override;
    // The data blocks, computed on request: sync display, left and right scope, scope configuration, tap
    // snap marks; null for other parameters. [GUI thread]
    void* getParameterData(int32_t local) override;
    // The signal path of Wendelgram_DelayProcess.h.
    ProcessFunction getProcessFunction(RenderContext* ctx) override;
    // "Key Control" returns the key to 60; "Panic" and "Bypass" set above 0.5 fade the voices out;
    // "Quality" requests a clear of the voices at the next block.
    void setParameter(int32_t local, float& value, float extra) override;
    // Clears every voice and starts it from the current parameters; the key returns to 60. Until the first
    // block, shows the delay time the parameters give (showSettingsDelayTime).
    void resetVoices() override;
    // Until the first block has measured the tape, sets the "TimeMet" meter to the delay time the
    // parameters give (settingsDelayTime), so that the editor shows the time before audio runs; from the
    // first block on the process function alone writes it. [any thread] The engine's reset and its idle
    // tick call it. No allocation, no lock.
    void showSettingsDelayTime();
    // Note events (type 0): a note-on pushes the note onto the held-note stack (when the stack is full the
    // top entry is replaced), a note-off removes the note's first occurrence. [audio thread] No allocation.
    void handleEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset) override;

    // It reads the LFO's rows while "LFO Depth" or "LFO Depth Dyn." is not 0, and the envelope follower's
    // row while "LFO Depth Dyn." is not 0.
    bool readsSource(const AM_AudioObject* source, RenderContext* ctx) override;

    // The note on top of the held-note stack, or nothing when no note is held.
    std::optional<int32_t> lastHeldNote() const;
    int32_t numHeldNotes() const { return static_cast<int32_t>(heldNotes.size()); }

    // The parameter block in the data area; null before memory is assigned.
    DelayParamBlock* params() { return reinterpret_cast<DelayParamBlock*>(data); }
    // The voice of channel instance `instance`; null before initVoices built it.
    DelayVoice* voice(int32_t instance = 0);

    // Oversampling factor for "Quality" `quality` at `hostRate` Hz: 2^quality, halved above 80 kHz and
    // again above 160 kHz, at least 1.
    static int32_t oversamplingFactor(int32_t quality, float hostRate);
    // The latency in host frames the resamplers add at factor `factor`: trunc(3 * log2 factor).
    static int32_t resamplingLatency(int32_t factor);

    // State the process function and the product engine share with the object.
    std::atomic<int32_t> currentKey{kDefaultKey}; // the note "Key Control" follows
    int32_t lfoSourceIndex = 0; // first source number of the LFO (set by the product engine)
    int32_t envSourceIndex = 0; // source number of the envelope follower
    // Source number of the pitch wheel ("PitchW"), looked up in the engine by the process function the first
    // time "Key Control" needs it; 0 until found.
    int32_t pitchWheelSource = 0;
    // The delay length in whole notes, written by the process function for the sync and tap snap blocks.
    std::atomic<float> wholeNoteLength{0.0f};
    // The tape's delay time in seconds, written by the process function for the tail the host asks for;
    // 0 before the first block.
    std::atomic<float> delaySeconds{0.0f};
    DelayMeters meters;
    // The newest scope values of the first voice's two tape channels, newest first: the editor reads these
    // copies, which the audio thread makes every `kScopeCopyFrames` frames for a while after the editor
    // last asked (`framesWanted`), so that it never reads the rings while the audio thread writes them.
    // `copies` counts the copies that changed what the scopes show (values below the scopes' floor count as
    // silence): the editor's scope records change their version only with it, so that scopes over silence
    // cost an editor no drawing at all.
    static constexpr int32_t kScopePoints = 512;
    static constexpr int32_t kScopeCopyFrames = 256;
    static constexpr int32_t kScopeFramesPerRequest = 48000;
    struct ScopeSnapshot {
        std::array<std::atomic<float>, kScopePoints> values[2]{};
        std::atomic<int32_t> framesWanted{0};
        std::atomic<int32_t> copies{0};
        int32_t framesSinceCopy = 0; // [audio thread]
        bool copied = false;         // [audio thread] whether a copy was counted yet
    };
    ScopeSnapshot scopeSnapshot;
    // The voice whose scopes the editor shows (channel instance 0); null before initVoices built it.
    std::atomic<DelayVoice*> scopeVoice{nullptr};
    // After `frames` frames of `voice`: copies its scope rings into `scopeSnapshot` when the editor wants
    // them and the last copy is old enough. [audio thread] No allocation, no lock.
    void publishScopes(const DelayVoice& voice, int32_t frames);
    Wendelgram_ColorTable colours{};
    AM_MTSClientHandle tuningClient;
    int32_t lastReportedLatency = -1; // frames; -1 until the product engine first reports

private:
    int32_t keyOf(int32_t local) const;
    void updateSyncDisplay();
    void updateTapSnap();
    void updateScopes();
    void fadeOutVoices();
    void remapLegacyMix();

    AM_Name32 timeBaseNames[kNumTimeBaseEntries];
    std::vector<int32_t> heldNotes;
    std::vector<DelayVoice*> voices; // built by initVoices, destroyed with the object
    std::mutex preparing;            // one prepareTapes at a time, and none while initVoices adds voices
    float cachedWholeNoteLength = 0.0f;
    SyncDisplayBlock syncDisplay;
    ScopeGraph scopes[2];
    int32_t shownScopeCopy = 0; // the snapshot's copy count the scope records were last built from
    ScopeConfigBlock scopeConfig;
    TapSnapBlock tapSnap;
};
