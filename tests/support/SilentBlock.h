#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"

// Renders one host block of `frames` frames of silence through `engine`, stereo in and out, as a host's
// audio thread would; the output is dropped.
inline void renderSilentBlock(AM_AudioMan& engine, int32_t frames) {
    std::vector<float> in(static_cast<std::size_t>(frames)), left(in.size()), right(in.size());
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {left.data(), right.data()};
    HostBlock block;
    block.numSamples = frames;
    block.inputs = inputs;
    block.numInputs = 2;
    block.outputs = outputs;
    block.numOutputs = 2;
    storeHostBlock(*engine.getRenderContext(), block);
    engine.render();
}
