#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/StereoSignal.h"

// The product engine as a host adapter drives it: engaged, its idle timer ticked only by the test, the
// sample rate set and the engine reset, the transport stopped, every block processed in place.
class ProductHost {
public:
    explicit ProductHost(double rate) : engine(Wendelgram_AudioMan::kPluginID) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Test Host");
        engine.setPluginAPI("VST3");
        engine.engage();
        EXPECT_TRUE(storeSampleRateDouble(*engine.getRenderContext(), rate));
        engine.reset();
    }

    int32_t index(const char* module, const char* parameter) {
        const int32_t found = engine.getParameterIndex(module, parameter);
        EXPECT_GE(found, 0) << module << ":" << parameter;
        return found;
    }
    void set(const char* module, const char* parameter, float value) {
        engine.setParameterValue(index(module, parameter), value, false);
    }
    void set(const ParamInfo& info, float value) { engine.setParameterValue(info.ParamID, value, false); }

    // The reported latency, after an idle tick has reported the delay's.
    int32_t latency() {
        platform::TimerService::instance().tickAll();
        return engine.getProcessDescription()->latency;
    }

    // Renders `input` in host blocks whose lengths cycle through `blocks`, from `firstBlock` on;
    // `beforeBlock` runs before each block.
    StereoSignal render(const StereoSignal& input, const std::vector<int>& blocks, std::size_t firstBlock = 0,
                        const std::function<void()>& beforeBlock = {}) {
        StereoSignal output = input;
        std::size_t next = firstBlock;
        for (int start = 0; start < input.frames();) {
            const int frames = std::min(blocks[next++ % blocks.size()], input.frames() - start);
            if (beforeBlock) beforeBlock();
            float* channels[2] = {output.left.data() + start, output.right.data() + start};
            HostBlock block;
            block.numSamples = frames;
            block.inputs = channels;
            block.numInputs = 2;
            block.outputs = channels;
            block.numOutputs = 2;
            block.tempo = tempo;
            RenderContext* context = engine.getRenderContext();
            storeHostBlock(*context, block);
            setCurrentQuarter(context, 0.0, 0.0, false);
            engine.render();
            start += frames;
        }
        return output;
    }

    double tempo = 120.0;
    Wendelgram_AudioMan engine;
};

// Named below as ::Settings: the delay's tests bring in Wendelgram_delay::Settings with a using-directive,
// and a batch of test files may put one of them before this header.
using Settings = std::map<std::string, float>; // "Module:Parameter" -> value

// Sets every "Module:Parameter" of `settings` through the engine.
inline void apply(ProductHost& host, const ::Settings& settings) {
    for (const auto& [name, value] : settings) {
        const std::size_t colon = name.find(':');
        host.set(name.substr(0, colon).c_str(), name.substr(colon + 1).c_str(), value);
    }
}

// The engine's state text (flag 0, no first line).
inline std::string stateOf(AM_AudioMan& engine) {
    return engine.copyStateInfo(0, nullptr);
}

// A preset text as the product writes it, with `settings` changed from the defaults.
inline std::string presetText(const ::Settings& settings) {
    ProductHost writer(48000.0);
    apply(writer, settings);
    return stateOf(writer.engine);
}
