#pragma once

#include <cmath>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"

// Runs one modulator object the way a circuit does: a render context with two audio rows and four
// modulation rows, the object's voice and data areas assigned, and its process function called per chunk.
class ModulatorRig {
public:
    static constexpr int kModRows = 4;

    ModulatorRig(AM_AudioObject& object, float rate) : object(object) {
        storeSampleRateSingle(ctx, rate);
        ctx.audioRows = audio.data();
        ctx.modSourceRows = rows.data();
        voice.resize(static_cast<std::size_t>(object.sizeVoiceMemory()) / sizeof(AM_Vec4) + 1);
        dataArea.resize(static_cast<std::size_t>(object.sizeDataMemory()) / sizeof(AM_Vec4) + 1);
        auto* voicePointer = reinterpret_cast<float*>(voice.data());
        auto* dataPointer = reinterpret_cast<float*>(dataArea.data());
        object.assignMemory(&voicePointer, &dataPointer, &ctx);
        object.firstModRow = 1; // as the engine's row reservation gives the first object with rows
        object.initVoices();
        entry.voiceState = object.voiceState;
        entry.data = object.data;
        entry.object = &object;
        entry.process = object.getProcessFunction(&ctx);
    }

    // Writes the word of parameter `local` in the data area as the parameter manager does.
    template <class T> void set(int local, T value) { reinterpret_cast<T*>(object.data)[local] = value; }

    // Processes sub-blocks [first, first + count) of the current chunk.
    void process(int first = 0, int count = 4) {
        int32_t firstSubBlock = first;
        int32_t numSubBlocks = count;
        entry.process(&firstSubBlock, &numSubBlocks, &entry, &ctx);
    }

    float* row(int source) { return modSourceRow(ctx, source); }
    float* input(int channel) { return audioRow(ctx, channel); }

    // The time (in seconds, from the start of the run) of each upward zero crossing of a control-rate
    // signal sampled once per four frames, interpolated between the two values around it.
    static std::vector<double> upwardCrossings(const std::vector<float>& values, float rate) {
        std::vector<double> times;
        const double stepSeconds = kModulationStepFrames / static_cast<double>(rate);
        for (std::size_t k = 1; k < values.size(); ++k) {
            if (values[k - 1] < 0.0f && values[k] >= 0.0f) {
                const double fraction = values[k - 1] / static_cast<double>(values[k - 1] - values[k]);
                times.push_back((static_cast<double>(k - 1) + fraction) * stepSeconds);
            }
        }
        return times;
    }

    // Frequency in Hz from the crossings: whole cycles between the first and the last.
    static double measuredFrequency(const std::vector<double>& crossings) {
        if (crossings.size() < 2) return 0.0;
        return static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    }

    AM_AudioObject& object;
    std::vector<float> audio = std::vector<float>(4 * kAudioRowFrames, 0.0f);
    std::vector<float> rows = std::vector<float>(kModRows * kModRowValues, 0.0f);
    std::vector<AM_Vec4> voice;
    std::vector<AM_Vec4> dataArea;
    RenderContext ctx{};
    ModuleEntry entry{};
};
