#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_EnvFollower.h"
#include "product/Wendelgram_LFO.h"
#include "support/FakeEngine.h"
#include "support/StereoSignal.h"

// Runs the delay as the product's circuit does, without the engine: the envelope follower, the LFO and the
// delay, each with its voice and data areas placed in memory held here, have their process functions
// called in that order for every chunk of at most four 16-frame sub-blocks, on the audio and modulation
// rows of a render context set up here. Host blocks are cut into chunks as the render path cuts them (64
// frames, then the rest; every block length must be a multiple of 16).
//
// Parameters are set as the parameter manager sets them: the value is written into the module's cell
// (stepped kinds as integers) and the module's setParameter runs for parameters that have no cell or carry
// the notify flag 0x80; then the delay prepares the tape rings the settings need, as the engine's idle tick
// does. The pitch wheel's row is named "PitchW" in the fake engine and holds `pitchWheel`.
class DelayRig {
public:
    static constexpr int32_t kEnvSource = 1;
    static constexpr int32_t kLfoSource = 2; // "LFO L"; "LFO R" is the next
    static constexpr int32_t kPitchWheelSource = 4;
    static constexpr int32_t kRows = 5;

    explicit DelayRig(float rate = 48000.0f) {
        storeSampleRateSingle(ctx(), rate);
        ctx().tempo = 120.0;
        ctx().audioRows = reinterpret_cast<float*>(audio.data());
        ctx().modSourceRows = reinterpret_cast<float*>(modRows.data());
        engine.modSources["PitchW"] = kPitchWheelSource;

        for (int32_t local = 0; local < kNumDelayParameters; ++local) {
            const ParamInfo* info = delay->getParameterInfo(local);
            engine.addParameter(*info, delay->moduleIndex, local, info->defaultValue);
        }
        place(env, envMemory, envData);
        place(lfo, lfoMemory, lfoData);
        place(*delay, delayMemory, delayData);
        env.firstModRow = kEnvSource;
        lfo.firstModRow = kLfoSource;
        lfo.envSourceIndex = kEnvSource;
        delay->envSourceIndex = kEnvSource;
        delay->lfoSourceIndex = kLfoSource;

        for (int32_t local = 0; local < kNumDelayParameters; ++local)
            store(local, delay->getParameterInfo(local)->defaultValue);
        for (int32_t local = 0; local < Wendelgram_LFO::kNumParameters; ++local)
            writeValue(lfo, local, lfo.getParameterInfo(local)->defaultValue);
        writeValue(env, 0, env.getParameterInfo(0)->defaultValue);
        for (AM_AudioObject* object : modules()) {
            object->initVoices();
            object->resetVoices();
        }
    }

    // Sets delay parameter `key` as the parameter manager does. [test thread, between renders]
    void set(DelayKey key, float value) {
        setBeforeAnIdleTick(key, value);
        delay->prepareTapes(ctx().sampleRate); // as the engine's idle tick does
    }

    // Sets delay parameter `key` as a host's automation does when it comes with the audio: the next render
    // runs before an idle tick has prepared the tape rings the value needs.
    void setBeforeAnIdleTick(DelayKey key, float value) {
        const int32_t local = delayIndexOfKey(key);
        store(local, value);
        const ParamInfo* info = delay->getParameterInfo(local);
        if (delay->getParameterPointer(local) == nullptr || (info->flags & kParamFlagNotifyOwner) != 0)
            delay->setParameter(local, value, ctx().sampleRate);
    }

    // Sets LFO parameter `local` (0 "Rate", 1 "Stereo", 2 "FMod", 3 "Wave").
    void setLfo(int32_t local, float value) { writeValue(lfo, local, value); }

    float meter(DelayKey key) { return delay->getParameterFloat(delayIndexOfKey(key)); }

    // Renders `input` in host blocks of `hostBlock` frames; with `splitChunks` each chunk of two or more
    // sub-blocks is processed in two calls, as a circuit does around a switch.
    StereoSignal render(const StereoSignal& input, int hostBlock = 512, bool splitChunks = false) {
        StereoSignal output(input.left.size());
        renderInto(input, output, hostBlock, splitChunks);
        return output;
    }

    // As render, into `output` of the input's length.
    void renderInto(const StereoSignal& input, StereoSignal& output, int hostBlock = 512,
                    bool splitChunks = false) {
        for (int start = 0; start < input.frames(); start += hostBlock) {
            const int length = std::min(hostBlock, input.frames() - start);
            ctx().numSamples = length;
            for (int chunk = 0; chunk < length; chunk += kMaxChunkFrames)
                renderChunk(input, output, start + chunk, std::min(kMaxChunkFrames, length - chunk),
                            splitChunks);
        }
    }

    StereoSignal render(int frames, int hostBlock = 512) { return render(StereoSignal(frames), hostBlock); }

    RenderContext& ctx() { return engine.context; }
    float* modRow(int32_t source) { return modSourceRow(ctx(), source); }
    DelayVoice& voice() { return *delay->voice(); }

    // Called before every chunk with the chunk's first frame (in the whole render) and length; it may
    // change parameters and the modulation rows.
    std::function<void(int, int)> beforeChunk;
    // Called for every chunk after the envelope follower and the LFO wrote their rows, before the delay.
    std::function<void()> beforeDelay;
    float pitchWheel = 0.0f;

private:
    std::vector<AM_AudioObject*> modules() { return {&env, &lfo, delay.get()}; }

    void place(AM_AudioObject& object, std::vector<AM_Vec4>& voiceArea, std::vector<AM_Vec4>& dataArea) {
        voiceArea.resize(static_cast<std::size_t>(object.sizeVoiceMemory()) / sizeof(AM_Vec4) + 1);
        dataArea.resize(static_cast<std::size_t>(object.sizeDataMemory()) / sizeof(AM_Vec4) + 1);
        auto* voicePointer = reinterpret_cast<float*>(voiceArea.data());
        auto* dataPointer = reinterpret_cast<float*>(dataArea.data());
        object.assignMemory(&voicePointer, &dataPointer, &ctx());
        ModuleEntry entry{};
        entry.voiceState = object.voiceState;
        entry.data = object.data;
        entry.object = &object;
        entry.process = object.getProcessFunction(&ctx());
        entries.push_back(entry);
    }

    // A value an integer cell cannot hold (NaN, infinities, beyond its range) lands as the processor's
    // integer indefinite value, as an unchecked conversion by a host would leave it.
    static int32_t toInteger(float value) {
        const bool fits = value >= -2147483648.0f && value < 2147483648.0f;
        return fits ? static_cast<int32_t>(value) : std::numeric_limits<int32_t>::min();
    }
    static void writeValue(AM_AudioObject& object, int32_t local, float value) {
        void* cell = object.getParameterPointer(local);
        if (cell == nullptr) return;
        // One relaxed atomic store, as the parameter manager writes a cell that another thread may read.
        if (object.getParameterInfo(local)->kind() == ParamKind::Integer)
            std::atomic_ref<int32_t>(*static_cast<int32_t*>(cell))
                .store(toInteger(value), std::memory_order_relaxed);
        else
            std::atomic_ref<float>(*static_cast<float*>(cell)).store(value, std::memory_order_relaxed);
    }

    void store(int32_t local, float value) {
        writeValue(*delay, local, value);
        const int32_t index = engine.findParameterIndex(delay->moduleIndex, local);
        if (index >= 0) engine.values[index] = value;
    }

    void renderChunk(const StereoSignal& input, StereoSignal& output, int start, int length, bool split) {
        if (beforeChunk) beforeChunk(start, length);
        float* rows = reinterpret_cast<float*>(audio.data());
        std::copy_n(input.left.begin() + start, length, rows);
        std::copy_n(input.right.begin() + start, length, rows + kAudioRowFrames);
        std::fill_n(ctx().modSourceRows + kPitchWheelSource * kModRowValues, kModRowValues, pitchWheel);
        const int32_t subBlocks = length / AM_SIZE_CHUNK;
        for (ModuleEntry& entry : entries) {
            if (entry.object == delay.get() && beforeDelay) beforeDelay();
            if (split && subBlocks > 1) {
                call(entry, 0, subBlocks / 2);
                call(entry, subBlocks / 2, subBlocks - subBlocks / 2);
            } else {
                call(entry, 0, subBlocks);
            }
        }
        std::copy_n(rows, length, output.left.begin() + start);
        std::copy_n(rows + kAudioRowFrames, length, output.right.begin() + start);
    }

    void call(ModuleEntry& entry, int32_t first, int32_t count) {
        int32_t firstSubBlock = first;
        int32_t numSubBlocks = count;
        entry.process(&firstSubBlock, &numSubBlocks, &entry, &ctx());
    }

public:
    FakeEngine engine;

private:
    // The delay destroys its voice in delayMemory, so the memory is declared before the modules.
    std::vector<AM_Vec4> envMemory, envData, lfoMemory, lfoData, delayMemory, delayData;
    std::vector<AM_Vec4> audio = std::vector<AM_Vec4>(2 * kAudioRowFrames / 4);
    std::vector<AM_Vec4> modRows = std::vector<AM_Vec4>(kRows * kModRowValues / 4);
    std::vector<ModuleEntry> entries;

public:
    Wendelgram_EnvFollower env{&engine};
    Wendelgram_LFO lfo{&engine};
    std::unique_ptr<Wendelgram_Delay> delay = std::make_unique<Wendelgram_Delay>(&engine);
};
