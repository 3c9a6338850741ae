#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/RenderEngine.h"

// Stands in for the engine at the render tool's boundary: it records every block, note and parameter change
// it gets and writes
// each input channel, scaled by its channel's gain, to the output.
class RecordingRenderEngine : public RenderEngine {
public:
    struct Block {
        int32_t frames;
        BlockTransport transport;
        bool sameInputBuffer; // both inputs were one buffer
    };
    struct Change {
        std::size_t block; // index of the block it was made before
        ParameterChange change;
    };
    struct Note {
        std::size_t block; // index of the block it was sent before
        int32_t offset;
        int32_t key;
        int32_t velocity;
    };

    std::string describe() const override { return "recording engine"; }
    void setHost(const std::string&, const std::string&) override {}
    void engage() override {}
    void reset(double) override {}
    ParameterChange resolveParameter(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void changeParameter(const ParameterChange& change) override {
        changes.push_back({blocks.size(), change});
    }
    std::vector<ParameterListing> listParameters() override { return {}; }
    void sendNote(int32_t offset, int32_t key, int32_t velocity) override {
        notes.push_back({blocks.size(), offset, key, velocity});
    }
    void renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                     const BlockTransport& transport) override {
        blocks.push_back({frames, transport, inputs[0] == inputs[1]});
        for (int32_t channel = 0; channel < 2; ++channel)
            for (int32_t i = 0; i < frames; ++i)
                outputs[channel][i] = inputs[channel][i] * gains[channel];
    }
    int32_t latency() override { return 0; }
    std::string stateText() override { return {}; }
    void loadStateText(const std::string& text) override { loadedStates.push_back(text); }
    void loadPreset(const std::string& path) override { loadedPresets.push_back(path); }

    float gains[2] = {1.0f, -1.0f};
    std::vector<Block> blocks;
    std::vector<std::string> loadedStates;
    std::vector<std::string> loadedPresets;
    std::vector<Note> notes;
    std::vector<Change> changes;
};
