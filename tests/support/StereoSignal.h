#pragma once

#include <cstddef>
#include <random>
#include <vector>

// A stereo signal, one vector per side.
struct StereoSignal {
    StereoSignal() = default;
    explicit StereoSignal(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    int frames() const { return static_cast<int>(left.size()); }

    std::vector<float> left;
    std::vector<float> right;
};

// Uniform white noise in [-amplitude, amplitude], the same for the same seed.
inline StereoSignal noiseSignal(int frames, float amplitude, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    StereoSignal s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        s.left[static_cast<std::size_t>(i)] = uniform(generator);
        s.right[static_cast<std::size_t>(i)] = uniform(generator);
    }
    return s;
}
