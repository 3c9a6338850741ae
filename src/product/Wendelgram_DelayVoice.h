#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "AudioModulesFrame/dsp/AM_Polyphase.h"
#include "AudioModulesFrame/dsp/AM_SampleDelay.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_Color.h"
#include "product/Wendelgram_ColourStage.h"
#include "product/Wendelgram_DelayTapePlan.h"
#include "product/Wendelgram_Meters.h"

struct DelayParamBlock;

// One channel of the tape: the last input samples before they are written, the tape ring itself and the
// ring the scopes are drawn from. Each tape and history entry holds four floats {sample, drive gain - 1,
// compander depth, playback compander gain + 1} as they were when the sample was recorded. The tape ring is
// as large as the settings need (TapeHandover brings a larger one); its active length (mask) follows the
// ring length. The history and scope rings keep their size.
struct TapeChannel {
    static constexpr int kHistoryCapacity = 8;
    static constexpr int kHistoryLength = 4;
    static constexpr int kScopeCapacity = 1024;

    // Allocates the three rings through the tracked allocator, all zero, the tape ring with `tapeCapacity`
    // entries; the history ring's length is 4. [set-up thread]
    explicit TapeChannel(int tapeCapacity);

    // Zeroes the history and scope rings and the two phases; of the tape ring, the `recent` most recent
    // entries when the caller knows that the others are zero, else the length + 2 entries the reads reach
    // (as a shorter ring keeps them) before the writes do. The rest of the tape ring is cleared when the
    // ring grows into it.
    void clear(int recent, bool othersZero);

    AM_SampleDelay<AM_Vec4> history;
    AM_SampleDelay<AM_Vec4> tape;
    double writePhase = 0.0; // fraction of a ring entry the write point has advanced
    double scopePhase = 0.0; // fraction of a scope step
    AM_SampleDelay<float> scope;
};

// The tape capacities: the smallest covers the shortest "Time Base" entry at every oversampling, the
// largest the longest entry at the highest one (its mask is held there, as a longer read never happens).
constexpr int32_t kMinTapeCapacity = 2048;
constexpr int32_t kMaxTapeCapacity = 1 << 20;

// Entries the tape ring needs for a ring length of `ringLength` entries: the power of two above it (reads
// reach one entry past the length), within the two limits. [any thread]
int32_t tapeCapacityFor(int32_t ringLength);

// Where larger tape buffers travel from the thread that prepares them to the audio thread, and the old ones
// back. One slot: the preparing thread offers a pair of zeroed buffers of `capacity` entries (state
// Offered); the audio thread takes them when a ring change needs them (Taking, then Retired, the slot
// holding the old pair); the preparing thread frees the retired pair, or withdraws an offer that has
// become too small, and the slot is Empty again. The state is the only word both threads write; whoever
// moves it out of a state owns the buffers until it stores the next, and only the preparing thread writes
// `capacity`.
struct TapeHandover {
    enum State : int32_t { Empty, Offered, Taking, Retired };

    // Frees what the slot still holds. [set-up thread] The voice no longer processed.
    ~TapeHandover();

    // Frees a retired pair and withdraws an offer smaller than `capacity`; then, when the slot is empty and
    // `capacity` exceeds `current`, allocates and zeroes a pair of that capacity and offers it.
    // [not the audio thread]
    void prepare(int32_t capacity, int32_t current);

    // Takes the offered pair when its capacity is at least `capacity` (true); the caller then exchanges the
    // buffers in `buffers` for its old ones and calls retire. [audio thread]
    bool take(int32_t capacity);
    void retire();

    std::atomic<int32_t> state{Empty};
    AM_Vec4* buffers[2] = {};
    int32_t capacity = 0;
};
// Transport state of a delay voice.
enum class DelayTransport : int32_t {
    Running = 0,
    Bypassed = 1,  // the oversampled stage stands still, the wet path is muted
    FadingOut = 2, // the mute smoothers fall to 0, then the voice is cleared
};

// The controls the process function moves linearly across a block instead of reading them per sample:
// first those at the host rate, then those at the oversampled rate.
enum class DelayRamp : int32_t {
    InputGain,
    OutputGain,
    Width,
    DryGain,
    WetGain,
    ShelfCompensation,
    TapLeft,
    TapRight,
    TapeSpeed,
    LfoDepth,
    LfoDepthDynamics,
    RegenerationGain,
    Brightness,
    DuckingThresholdGain,
    DriveGain,
    HighShelfCut,
    PlaybackSaturatorLevel,
    RecordLevel,
    CompanderDepth,
    RecordCompanderGain,   // gain(C4)
    PlaybackCompanderGain, // gain(C5)
    PlaybackCompanderKnee, // gain(C6)
    Count,
};
static_assert(static_cast<int>(DelayRamp::Count) == 22);

// The four resampler pairs around the oversampled stage; a 4x resampler uses both stages of its pair, a 2x
// one the first.
struct DelayResamplers {
    AM_Polyphase::UpsamplerState wetIn[2];
    AM_Polyphase::DownsamplerState wetOut[2];
    AM_Polyphase::UpsamplerState dryIn[2];
    AM_Polyphase::DownsamplerState dryOut[2];
};

// The two integrator states of a state-variable filter, four lanes.
struct SvfState {
    AM_Vec4 s1{};
    AM_Vec4 s2{};
};

// Filter states; cleared with the voice. Host-rate filters carry the stereo pair in lanes 0 and 1.
struct DelayFilterStates {
    // Host rate.
    SvfState lowShelf;
    SvfState recordLowpass;
    SvfState outputLowpass;
    AM_Vec4 recordLowpassOut{}; // the record and output low-pass results, taken one frame late
    AM_Vec4 outputLowpassOut{};
    // Oversampled rate.
    SvfState highShelf; // lanes: tape left, tape right, new input left, new input right
    SvfState filterA;   // playback low-pass, same lanes
    SvfState filterB;   // record high-pass, lanes 0 and 1
    SvfState hiss;      // four noise lanes
    SvfState flutter;   // lanes 0 and 1
};

// The rates the fixed-tuned filters are set for; kept when the voice is cleared, set again when a rate
// changes. The colour filters are tuned from their frequencies on every block or control step.
struct DelayFilterTunings {
    AM_Polyphase::StateVariableFilter lowShelf;      // host rate
    AM_Polyphase::StateVariableFilter recordLowpass; // host rate; the output low-pass shares it
    AM_Polyphase::StateVariableFilter hiss;          // oversampled rate
    AM_Polyphase::StateVariableFilter flutter;       // oversampled rate
};

// Level followers and meters of the voice. The oversampled followers work on four lanes at once.
struct DelayFollowers {
    Wendelgram_LevelFollower input;
    Wendelgram_LevelFollower output;
    Wendelgram_ClipMeter inputClip;
    Wendelgram_ClipMeter outputClip;
    Wendelgram_EnvelopeFollower4 companders;  // lanes 0, 1: playback (tape pair); 2, 3: record compander
    Wendelgram_EnvelopeFollower4 tapAndScope; // lanes 0, 1: tap compander; 2, 3: scope envelope
    Wendelgram_EnvelopeFollower4 ducking;     // lanes 0, 1: the feedback pair; 2, 3: the output pair

    void reset();
};

// One-pole smoothers of the voice.
struct DelaySmoothers {
    Wendelgram_OnePole<double> mute[2]; // input side and output side, 100 Hz
    Wendelgram_OnePole<double> freeze;
    Wendelgram_OnePole<double> tapOffsets[2];   // left and right read offsets in entries, 10 Hz
    Wendelgram_OnePole<AM_Vec4> feedbackMatrix; // 10 Hz
    Wendelgram_OnePole<AM_Vec4> recordSignal;   // 50 Hz, scales the signal-dependent noise
    Wendelgram_OnePole<AM_Vec4> modulation;     // 100 Hz: LFO L, LFO R, envelope
    Wendelgram_OnePole<AM_Vec4> lfoDisplay;     // 1 Hz, for the LFO meters
};

// The modulation sources' values (LFO L, LFO R, envelope, 0) moved linearly toward the next row value.
struct DelayModulationRamp {
    AM_Vec4 value{};
    AM_Vec4 increment{};
};

// The colour stage of the last block and what it was worked out from: the colour position (the colour
// table does not change), the saturation, the oversampled rate, the tape's base and current delay times,
// "Regen" and "Floor". A block that finds them all the same, bit for bit, takes the stage as it stands,
// so that blocks whose settings rest skip working it out again.
struct DelayColourMemo {
    using Inputs = std::array<float, 6>;

    bool holds(const Inputs& now, bool floorLowNow) const {
        if (!valid || floorLowNow != floorLow) return false;
        // Bit for bit, as said above: a NaN among the inputs still matches itself.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        return std::memcmp(now.data(), inputs.data(), sizeof(Inputs)) == 0;
    }

    Inputs inputs{};
    bool floorLow = false;
    bool valid = false;
    Wendelgram_delay::ColourStage stage{};
};

// The delay's per-voice state, built in the voice area of the instance's memory block. It owns the tape
// rings (as large as the settings need, at most 2 x 16 MiB) through its two TapeChannel records; the delay
// object builds it once at voice set-up and destroys it with itself.
// Built and destroyed on the set-up thread; the process function works on it on the audio thread; the
// parameter setters raise `resetRequest` and `transportState` from any thread.
struct DelayVoice {
    // Builds both tape channels with tape rings of `tapeCapacity` entries (their history rings 4 entries
    // long), with filter and follower states at zero and unity coefficients, both clip meters holding for
    // 22050 samples (the process function sets the real hold once it knows the rate) and the reset request
    // set. [set-up thread]
    explicit DelayVoice(int32_t tapeCapacity);

    // Clears the voice: tape, history and scope rings, resampler and filter states and followers to zero,
    // the tap offsets back to 1 + Tap% * (n - 2) / 100 for the current ring length n, the reset request
    // cleared; the next block takes "Time Base" and "Quality" at once, as nothing is left on the tape to
    // fade. The ramps are left as they are (they jump on the next block).
    void clear(const DelayParamBlock& params);

    // Brings larger tape rings: the voice takes the pair for a ring change that needs them (see
    // takeTapeBuffers). [any thread] As TapeHandover says.
    TapeHandover handover;
    // The tape rings' capacity, for the preparing thread. Written on the [audio thread], read on
    // [any thread].
    std::atomic<int32_t> tapeCapacity{0};
    // Takes the offered pair when its capacity covers `capacity` and the rings are smaller: each tape keeps
    // its entries written since the last clear or length change (at most a ring length), all else on the
    // new buffers is zero. False when no such pair is offered. [audio thread]
    bool takeTapeBuffers(int32_t capacity);
    // Set while each tape holds nothing but zeros beyond its entries written since the last clear or length
    // change (at most a ring length of them), so that a clear or a longer ring need not zero the rest.
    bool tapesZeroBeyondRecent = true;

    DelayResamplers resamplers{};
    TapeChannel tapes[2];
    DelayFilterStates filters{};
    DelayFilterTunings tunings{};
    DelayFollowers followers{};
    DelaySmoothers smoothers{};
    DelayModulationRamp modulationInputs{};

    Wendelgram_Color colour{};   // the colour record at the current position
    float colourPosition = 0.0f; // 0 ... 1, slew-limited toward (Colour - 1) / 4
    float saturation = 0.0f;     // 0 ... 1, slew-limited toward Sat / 100
    DelayColourMemo colourMemo{};
    // The tape stage's work area; steps that stand keep what blocks before wrote.
    Wendelgram_delay::DelayTapePlan tapePlan{};

    // Compared on every block to detect changes.
    float hostRate = 0.0f;
    float oversampledRate = 0.0f;
    int32_t ringLength = 0; // active tape ring length in entries

    // The "Time Base" and "Quality" the tape runs at; -1 until the first block (or a clear) takes the
    // parameters' values at once. A change of the ring length waits for the wet signal to fade out.
    int32_t tapeTimeBase = -1;
    int32_t tapeQuality = -1;
    bool ringChangePending = false; // the wet signal fades out for a ring change
    int32_t pendingFactor = 0;      // the oversampling factor the pending change brings

    std::atomic<bool> resetRequest{true};
    std::atomic<int32_t> transportState{static_cast<int32_t>(DelayTransport::Running)};

    std::array<Wendelgram_Ramp, static_cast<int>(DelayRamp::Count)> ramps{};
    bool firstBlock = true; // all ramps jump to their targets on the next block

    Wendelgram_Ramp& ramp(DelayRamp which) { return ramps[static_cast<int>(which)]; }
};

static_assert(alignof(DelayVoice) == 16);
static_assert(sizeof(DelayVoice) % 16 == 0);
