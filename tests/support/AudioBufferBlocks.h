/*
 * Feeds the render loop from one in-memory buffer and collects its output in another. The source
 * hands out consecutive blocks and fills up with silence once the audio ends; the sink appends
 * each block it is given. renderBuffer joins the two around a single run.
 */
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/AudioBuffer.h"
#include "render/RenderLoop.h"

// The render loop's source and sink over audio held in memory, for tests of the loop itself.
class AudioBufferSource : public BlockSource {
public:
    explicit AudioBufferSource(const AudioBuffer& buffer) : audio(buffer) {}

    int32_t sampleRate() const override { return audio.sampleRate; }
    int32_t numChannels() const override { return audio.numChannels(); }
    int64_t frames() const override { return audio.frames(); }
    void read(float* const* channels, int32_t count) override {
        // With 100 frames, position 64 and count 64, 36 samples are copied and 28 zeros follow. At
        // the end the clamp gives 0 and the block is all silence.
        const int64_t available = std::clamp<int64_t>(audio.frames() - position, 0, count);
        for (int32_t channel = 0; channel < numChannels(); ++channel) {
            const auto& samples = audio.channels[static_cast<std::size_t>(channel)];
            std::copy_n(samples.begin() + position, available, channels[channel]);
            std::fill(channels[channel] + available, channels[channel] + count, 0.0f);
        }
        // Advanced after the loop, so all channels read the same stretch.
        position += available;
    }

private:
    // Held by reference: the buffer must outlive the source.
    const AudioBuffer& audio;
    int64_t position = 0;
};

class AudioBufferSink : public BlockSink {
public:
    explicit AudioBufferSink(int32_t sampleRate) {
        audio.sampleRate = sampleRate;
        audio.channels.resize(2);
    }

    void write(const float* const* channels, int32_t count) override {
        // Two channels are read from the caller on every write, whatever the input had.
        for (std::size_t channel = 0; channel < 2; ++channel)
            audio.channels[channel].insert(audio.channels[channel].end(), channels[channel],
                                           channels[channel] + count);
    }

    AudioBuffer audio;
};

// Renders `input` through the loop into memory.
inline AudioBuffer renderBuffer(RenderEngine& engine, const AudioBuffer& input, const RenderJob& job) {
    AudioBufferSource source(input);
    AudioBufferSink sink(input.sampleRate);
    renderThrough(engine, source, sink, job);
    return sink.audio;
}
