#pragma once

#include <cstdint>
#include <vector>

// Audio held by the render tool: one vector of samples per channel, all of the same length.
struct AudioBuffer {
    int32_t sampleRate = 0; // Hz
    std::vector<std::vector<float>> channels;

    int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels.front().size()); }
    int32_t numChannels() const { return static_cast<int32_t>(channels.size()); }
};
