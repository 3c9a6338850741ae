/*
 * Builds a repeating drum bar as stereo audio and scales it to a fixed peak. makeDemoPattern walks
 * the sixteenth steps, asks voicesAt which voices start on each one, and adds their samples from
 * Synth to both channels, so a long voice rings on under later steps. One Synth serves the whole
 * pattern: its random generator and last noise value carry over from voice to voice, so the order
 * in which voices are rendered is part of the result. Scaling has to wait until all voices are
 * summed.
 */
#include "render/DemoPattern.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kStepSeconds = 0.125; // a sixteenth at 120 BPM
// Sixteen steps of 0.125 s make a bar of 2 s.
constexpr int32_t kStepsPerBar = 16;
constexpr float kPeak = 0.8f;

enum class Voice { Kick, Snare, ClosedHat, OpenHat };

// The voices on each step of the bar.
std::vector<Voice> voicesAt(int32_t step) {
    std::vector<Voice> voices;
    if (step == 0 || step == 6 || step == 8 || step == 10) voices.push_back(Voice::Kick);
    if (step == 4 || step == 12) voices.push_back(Voice::Snare);
    if (step % 2 == 0 && step != 14) voices.push_back(Voice::ClosedHat);
    if (step == 14) voices.push_back(Voice::OpenHat);
    return voices;
}

struct Stereo {
    float left;
    float right;
};

class Synth {
public:
    // The voice's sample `t` seconds after it started.
    Stereo sample(Voice voice, double t) {
        switch (voice) {
        case Voice::Kick:
            return centre(kick(t));
        case Voice::Snare:
            return centre(snare(t));
        case Voice::ClosedHat:
            return right(hat(t, 0.015));
        case Voice::OpenHat:
            return right(hat(t, 0.12));
        }
        return {0.0f, 0.0f};
    }

    // Must outlast the decay used in sample, or a voice stops at an audible level. The closed
    // hat's 0.08 s is over five times its 0.015 s decay, which leaves about 0.5 % of its level.
    static double length(Voice voice) {
        switch (voice) {
        case Voice::Kick:
            return 0.6;
        case Voice::Snare:
            return 0.35;
        case Voice::ClosedHat:
            return 0.08;
        case Voice::OpenHat:
            return 0.5;
        }
        return 0.0;
    }

private:
    static Stereo centre(float x) { return {x, x}; }
    static Stereo right(float x) { return {0.5f * x, x}; }

    // Phase of a sine whose frequency falls exponentially from 150 Hz towards 45 Hz.
    float kick(double t) const {
        // The frequency at t is kLow + (kHigh - kLow) * exp(-t / kSweep): 150 Hz at the start,
        // about 84 Hz after 0.04 s. The phase is the integral of that; multiplying the moving
        // frequency by t would bend the pitch wrongly.
        constexpr double kHigh = 150.0, kLow = 45.0, kSweep = 0.04;
        const double phase =
            2.0 * std::numbers::pi * (kLow * t + (kHigh - kLow) * kSweep * (1.0 - std::exp(-t / kSweep)));
        return static_cast<float>(std::sin(phase) * std::exp(-t / 0.18));
    }

    float snare(double t) {
        const double tone = std::sin(2.0 * std::numbers::pi * 185.0 * t) * std::exp(-t / 0.05);
        return static_cast<float>(0.5 * tone + 0.6 * noise() * std::exp(-t / 0.07));
    }

    // High-passed noise: the difference of two noise samples.
    float hat(double t, double decay) {
        const float white = noise();
        // Neighbouring samples that are alike cancel out, which removes the low frequencies. Only
        // hats update lastNoise, so the first sample of a hit is taken against the last one of the
        // hat before it.
        const float high = white - lastNoise;
        lastNoise = white;
        return static_cast<float>(0.25 * high * std::exp(-t / decay));
    }

    float noise() { return distribution(random); }

    std::minstd_rand random{20240601};
    std::uniform_real_distribution<float> distribution{-1.0f, 1.0f};
    float lastNoise = 0.0f;
};

} // namespace

AudioBuffer makeDemoPattern(int32_t sampleRate, double seconds) {
    AudioBuffer audio;
    audio.sampleRate = sampleRate;
    // A negative length is raised to 0 before the cast to an unsigned type; the step count below
    // is then not positive and the loop does not run.
    const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate);
    audio.channels.assign(2, std::vector<float>(frames));
    Synth synth;
    const auto steps = static_cast<int32_t>(std::ceil(seconds / kStepSeconds));
    for (int32_t step = 0; step < steps; ++step) {
        // Computed from the step number, so rounding does not add up over the pattern: step 3 at
        // 44100 Hz is 16537.5 and starts at frame 16538.
        const auto start = static_cast<std::size_t>(std::llround(step * kStepSeconds * sampleRate));
        for (const Voice voice : voicesAt(step % kStepsPerBar)) {
            const auto length = static_cast<std::size_t>(Synth::length(voice) * sampleRate);
            for (std::size_t i = 0; i < length && start + i < frames; ++i) {
                const Stereo s = synth.sample(voice, static_cast<double>(i) / sampleRate);
                audio.channels[0][start + i] += s.left;
                audio.channels[1][start + i] += s.right;
            }
        }
    }
    float loudest = 0.0f;
    for (const auto& channel : audio.channels)
        for (const float x : channel)
            loudest = std::max(loudest, std::fabs(x));
    // An empty or silent buffer has no peak to divide by.
    if (loudest == 0.0f) return audio;
    for (auto& channel : audio.channels)
        for (float& x : channel)
            x = x / loudest * kPeak;
    return audio;
}
