/*
 * Runs the root circuit of an instance and turns four MIDI-driven sources into smooth modulation
 * ramps for its modules. handleEvent stores a target in the voice state; on the next range
 * rampSources chooses a step for each source and writeRamp fills the source's row, before the
 * modules run. The three own parameters are numbered first, so calls for the circuit's parameters
 * go to AM_CircuitObject with the index lowered by three. Targets and ramps live in voiceState,
 * the randomisation settings in data; while either is null, its accessor returns null.
 */
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"

namespace {

// This table and the names below are indexed by GlobalSource, so their order must match that enum.
constexpr int32_t kOwnSourceDescriptors[kNumGlobalSources] = {0x00060002, 0x00050003, 0x00070002, 0x00070002};
constexpr const char* kOwnSourceNames[kNumGlobalSources] = {"ModWhl", "PitchW", "CtrlA", "CtrlB"};
constexpr int32_t kOtherSourceDescriptor = 0x000A0000;
// Local index of "RnDmB"; it must stay that entry's position in ownInfos.
constexpr int32_t kParamRandomize = 2;

ParamInfo ownInfo(const char* shortName, const char* longName, ParamKind kind, float maximum,
                  float defaultValue, uint32_t flags) {
    ParamInfo info(shortName, longName, kind, 0.0f, maximum, defaultValue);
    info.flags = flags;
    return info;
}

// The global source an event type drives, or -1.
int32_t sourceOfEvent(int32_t type) {
    switch (type) {
    case kEventModWheel:
        return static_cast<int32_t>(GlobalSource::ModWheel);
    case kEventPitchBend:
        return static_cast<int32_t>(GlobalSource::PitchBend);
    case kEventControlA:
        return static_cast<int32_t>(GlobalSource::ControlA);
    case kEventControlB:
        return static_cast<int32_t>(GlobalSource::ControlB);
    default:
        return -1;
    }
}

// The adaptive step for a distance `diff`: larger for larger jumps, scaled to the sample rate.
float adaptiveStep(float diff, const RenderContext* ctx) {
    // The 1.05 keeps the divisor above zero for distances up to 1. With an inverse sample rate of
    // 1/48000, a distance of 0.1 gives about 0.00011 per value and 0.5 about 0.00165: five times
    // the distance, some fifteen times the step.
    const float k = (1.05f - std::fabs(diff)) * 0.5f;
    return diff * (ctx->inverseSampleRate * 12.0f) / (k * k);
}

// True when `values` more steps reach or cross the target; the step's sign decides which side
// counts as past. From 0.9 with a step of 0.01, 16 values end at 1.06, so a target of 1 is passed.
bool passesTarget(float current, float step, int32_t values, float target) {
    const float end = current + step * static_cast<float>(values);
    return step > 0.0f ? end >= target : end <= target;
}

} // namespace

AM_MainLoopCircuit::AM_MainLoopCircuit(AM_IAudioEngine* owner, int32_t channels)
    : AM_CircuitObject(owner, channels),
      ownInfos{ownInfo("CcOp", "Output", ParamKind::Continuous, 200.0f, 100.0f, 0x7),
               ownInfo("RnDm", "Random", ParamKind::Continuous, 100.0f, 10.0f, 0x403),
               ownInfo("RnDmB", "Randomize", ParamKind::Integer, 1.0f, 0.0f, 0x2480)} {
    flags |= kTypeAudioCircuit | kFlagTakesMidi;
    numParameters = kNumOwnParameters;
    numModSources = kNumGlobalSources;
    numModRows = kNumGlobalSources;
}

// CircuitVoiceState is the first member of MainLoopVoiceState, so one pointer serves both the
// circuit and this class; the size has to cover both parts.
int32_t AM_MainLoopCircuit::getVoiceStateSize() {
    return static_cast<int32_t>(sizeof(MainLoopVoiceState));
}

int32_t AM_MainLoopCircuit::getDataSize() {
    return AM_CircuitObject::getDataSize() + static_cast<int32_t>(sizeof(MainLoopExtension));
}

ParamInfo* AM_MainLoopCircuit::getParameterInfo(int32_t local) {
    if (local >= 0 && local < kNumOwnParameters) return &ownInfos[local];
    return AM_CircuitObject::getParameterInfo(local - kNumOwnParameters);
}

int32_t AM_MainLoopCircuit::getValueStrings(int32_t local, const AM_Name32** list) {
    if (local < kNumOwnParameters) return 0;
    return AM_CircuitObject::getValueStrings(local - kNumOwnParameters, list);
}

// The output level is a member of the object and always has an address; the two randomisation
// settings live in the data area and have none until it exists.
void* AM_MainLoopCircuit::getParameterPointer(int32_t local) {
    switch (local) {
    case 0:
        return &outputLevel;
    case 1:
        return data != nullptr ? &extension()->random : nullptr;
    case kParamRandomize:
        return data != nullptr ? &extension()->randomize : nullptr;
    default:
        return local < 0 ? nullptr : AM_CircuitObject::getParameterPointer(local - kNumOwnParameters);
    }
}

void AM_MainLoopCircuit::setParameter(int32_t local, float& value, float extra) {
    if (local >= kNumOwnParameters) {
        AM_CircuitObject::setParameter(local - kNumOwnParameters, value, extra);
        return;
    }
    // The stored field is tested rather than `value`, so the new setting must already be in the
    // data area when this is called.
    if (local != kParamRandomize || data == nullptr || extension()->randomize == 0) return;
    AM_STD::debugPrint("randomizing...\n");
    randomizeAll(extension()->random);
}

// The choice is made at the moment of the call: after setFullProcess, a caller that kept the
// pointer stays with the earlier variant until it asks again.
ProcessFunction AM_MainLoopCircuit::getProcessFunction(RenderContext*) {
    return fullProcess ? &AM_MainLoopCircuit::processFull : &AM_MainLoopCircuit::processSimple;
}

void AM_MainLoopCircuit::getModSourceName(int32_t index, ModSourceName* out) {
    if (index >= 0 && index < kNumGlobalSources) {
        std::snprintf(out->name, sizeof out->name, "%s", kOwnSourceNames[index]);
        out->descriptor = kOwnSourceDescriptors[index];
    } else {
        // Put together in a wider buffer, then cut to 23 characters: a circuit named "Loop" gives
        // "Loop 5" for index 5, while a very long name loses its number first.
        char numbered[kNameSize + 16];
        std::snprintf(numbered, sizeof numbered, "%s %d", name, index);
        std::snprintf(out->name, sizeof out->name, "%.23s", numbered);
        out->descriptor = kOtherSourceDescriptor;
    }
    out->size = 1;
}

void AM_MainLoopCircuit::initData(RenderContext* ctx) {
    AM_CircuitObject::initData(ctx);
    if (data != nullptr) extension()->firstModRow = firstModRow;
    if (voiceState != nullptr) {
        auto* voice = reinterpret_cast<MainLoopVoiceState*>(voiceState);
        // Lets code that holds only the circuit part reach the sources. The pointer aims into this
        // same voice state, so a byte copy of the state would still refer to the original block.
        voice->circuit.sourceBlock = &voice->sources;
    }
}

void AM_MainLoopCircuit::handleEvent(int32_t type, int32_t, float, float value2, int32_t) {
    const int32_t source = sourceOfEvent(type);
    if (source < 0 || voiceState == nullptr) return;
    GlobalSourceBlock* block = sourceBlock();
    block->targets[source] = value2;
    // Drops the pace of the previous target, because the simple process picks a step only when it
    // finds zero here. The current value stays, so the next ramp starts where the source stands.
    block->steps[source] = 0.0f;
}

int32_t AM_MainLoopCircuit::getNumOwnParameters() {
    return kNumOwnParameters;
}

void AM_MainLoopCircuit::setFullProcess(bool full) {
    fullProcess = full;
}

float AM_MainLoopCircuit::getOutputLevel() {
    return outputLevel;
}

GlobalSourceBlock* AM_MainLoopCircuit::sourceBlock() const {
    return voiceState != nullptr ? &reinterpret_cast<MainLoopVoiceState*>(voiceState)->sources : nullptr;
}

MainLoopExtension* AM_MainLoopCircuit::extension() const {
    return data != nullptr ? static_cast<MainLoopExtension*>(header()->extension) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Processing

void AM_MainLoopCircuit::processFull(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx) {
    static_cast<AM_MainLoopCircuit*>(entry->object)->runFull(*first, *count, entry, ctx);
}

void AM_MainLoopCircuit::processSimple(int32_t* first, int32_t* count, ModuleEntry* entry,
                                       RenderContext* ctx) {
    static_cast<AM_MainLoopCircuit*>(entry->object)->runSimple(*first, *count, entry, ctx);
}

// Entries flagged in the run list go through runModule; the others are called directly (or crossfaded).
void AM_MainLoopCircuit::runFull(int32_t first, int32_t count, ModuleEntry* entry, RenderContext* ctx) {
    auto* voice = reinterpret_cast<MainLoopVoiceState*>(entry->voiceState);
    voice->circuit.numSubBlocks = count;
    voice->circuit.firstSubBlock = first;
    applyPendingSwitches(entry, ctx);
    // The ramps come before modulation and modules, so that this range works with the new source
    // values and not those of the previous one.
    rampSources(voice->sources, first, count, ctx, false);
    applyModulation(ctx, first, count);
    auto* head = reinterpret_cast<CircuitData*>(entry->data);
    // A negative index ends the list. The entries are positions in head->entries, so modules run
    // in list order, not table order.
    for (int32_t i = 0; i <= kMaxRunListEntries && head->runList[i] >= 0; ++i) {
        ModuleEntry* module = &head->entries[head->runList[i]];
        module->parentFlag = entry->parentFlag;
        if (head->runThrough[i] != 0) {
            runModule(module, first, count, ctx);
            continue;
        }
        // A crossfade takes precedence over bit 0 of entryFlags: a fading module is run even with
        // that bit clear.
        if (module->crossfading != 0) {
            crossfade(module, first, count, ctx);
        } else if ((module->entryFlags & 1) != 0 && module->process != nullptr) {
            // Fresh copies for each module: process receives pointers and could change them, and
            // the next module must still get the full range.
            int32_t firstSubBlock = first;
            int32_t numSubBlocks = count;
            module->process(&firstSubBlock, &numSubBlocks, module, ctx);
        }
        storeModSourceValues(module, first, count, ctx);
    }
    // Pairs with applyModulation above and has to follow the last module of the list.
    restoreModulation(ctx);
}

void AM_MainLoopCircuit::runSimple(int32_t first, int32_t count, ModuleEntry* entry, RenderContext* ctx) {
    traceLabel("in");
    auto* voice = reinterpret_cast<MainLoopVoiceState*>(entry->voiceState);
    rampSources(voice->sources, first, count, ctx, true);
    runModulesInOrder(&voice->circuit, first, count, entry, ctx);
    traceLabel("out");
}

// Moves every global source towards its target over the range and writes its row. The full process picks
// the step by the smoothing mode; the simple one gives a resting source the adaptive step once.
void AM_MainLoopCircuit::rampSources(GlobalSourceBlock& block, int32_t first, int32_t count,
                                     RenderContext* ctx, bool simple) {
    const int32_t values = count * kModValuesPerSubBlock;
    const int32_t mode = smoothingModeOf(*ctx);
    for (int32_t source = 0; source < kNumGlobalSources; ++source) {
        float& current = block.currents[source];
        float& step = block.steps[source];
        const float target = block.targets[source];
        const float diff = target - current;
        if (diff == 0.0f || std::fabs(diff) < kGlobalSourceSnap) {
            // With a zero step, writeRamp fills the whole range with the target itself.
            current = target;
            step = 0.0f;
        } else if (simple) {
            // Chosen once and then kept, so the source moves at a constant pace over the following
            // ranges until it lands or handleEvent clears the step.
            if (step == 0.0f) step = adaptiveStep(diff, ctx);
            if (passesTarget(current, step, values, target)) {
                current = target;
                step = 0.0f;
            }
        } else if (mode == kSmoothingLinear) {
            // Makes the last value of the range the target: 0 to 1 over 64 values is 1/64 each.
            step = diff / static_cast<float>(values);
        } else if (mode == kSmoothingLinear30) {
            // Taken anew from the remaining distance in each range: on the way from 0 to 1 the
            // ranges end at 0.3, 0.51, 0.657 and so on, until the snap distance is reached.
            step = diff * 0.3f / static_cast<float>(values);
        } else {
            // A step left from a target on the other side would lead away from this one: it starts afresh.
            const float candidate = adaptiveStep(diff, ctx);
            // The candidate shrinks as the source gets closer, so the larger earlier step is kept.
            // At 48000 Hz a jump of 0.5 starts with about 0.00165; with 0.1 left the candidate is
            // only about 0.00011 and is ignored.
            if (step * diff < 0.0f || std::fabs(candidate) > std::fabs(step)) step = candidate;
            if (passesTarget(current, step, values, target)) {
                // The step would overshoot within this range, so the range is written as a
                // constant at the target instead of a ramp.
                current = target;
                step = 0.0f;
            }
        }
        writeRamp(block, source, first, count, ctx);
    }
}

// Writes current + step, current + 2 step, ... into the source's row for the range and keeps the end as the
// new current value; an end close to the target lands on it, in the row too.
void AM_MainLoopCircuit::writeRamp(GlobalSourceBlock& block, int32_t source, int32_t first, int32_t count,
                                   RenderContext* ctx) {
    float& current = block.currents[source];
    float& step = block.steps[source];
    const int32_t values = count * kModValuesPerSubBlock;
    float* row = ctx->modSourceRows != nullptr
                     ? modSourceRow(*ctx, firstModRow + source) + first * kModValuesPerSubBlock
                     : nullptr;
    // Copied because `current` is a reference the loop overwrites. Computing each value from the
    // start also keeps rounding errors from adding up.
    const float start = current;
    for (int32_t i = 0; i < values; ++i) {
        // Counting from i + 1 makes the first value already one step on, so the end of the
        // previous range is not repeated.
        const float value = step != 0.0f ? start + step * static_cast<float>(i + 1) : start;
        if (row != nullptr) row[i] = value;
        current = value;
    }
    if (step != 0.0f && std::fabs(block.targets[source] - current) < kGlobalSourceSnap) {
        current = block.targets[source];
        step = 0.0f;
        if (row != nullptr && values > 0) row[values - 1] = current;
    }
    // A source's number is separate from its row: the row holds the ramp, this table just the
    // value at the end of the range. Numbers outside the table are not stored.
    const int32_t number = firstModSource + source;
    if (number >= 0 && number < kMaxModSourceValues) ctx->modSourceValues[number] = current;
}
