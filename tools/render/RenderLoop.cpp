#include "render/RenderLoop.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "render/RenderEngine.h"
#include "render/RenderFailure.h"

namespace {

constexpr double kSecondsPerMinute = 60.0;

BlockTransport transportAt(int64_t frame, int32_t sampleRate, double tempo) {
    BlockTransport transport;
    transport.tempo = tempo;
    transport.quarter = static_cast<double>(frame) / sampleRate * tempo / kSecondsPerMinute;
    transport.barStart = std::floor(transport.quarter / transport.quartersPerBar) * transport.quartersPerBar;
    transport.playing = true;
    return transport;
}

// Copies the input's frames [start, start + count) into `block`; the rest of the block is silence.
void loadBlock(const std::vector<float>& source, int64_t start, std::vector<float>& block) {
    const auto available = std::clamp<int64_t>(static_cast<int64_t>(source.size()) - start, 0,
                                               static_cast<int64_t>(block.size()));
    std::copy_n(source.begin() + std::min<int64_t>(start, static_cast<int64_t>(source.size())), available,
                block.begin());
    std::fill(block.begin() + available, block.end(), 0.0f);
}

} // namespace

std::vector<NoteEvent> scheduleNotes(const std::vector<NoteOption>& notes, int32_t sampleRate,
                                     int64_t totalFrames) {
    std::vector<NoteEvent> events;
    for (const NoteOption& note : notes) {
        const auto on = static_cast<int64_t>(std::llround(note.start * sampleRate));
        const auto off =
            std::max(on + 1, static_cast<int64_t>(std::llround((note.start + note.length) * sampleRate)));
        if (on >= totalFrames)
            throw RenderFailure(FailureKind::CommandLine,
                                fmt::format("--note {}: starts after the end of the render at {:.3f} s",
                                            note.text, static_cast<double>(totalFrames) / sampleRate));
        events.push_back({on, note.key, note.velocity});
        events.push_back({off, note.key, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.frame != b.frame ? a.frame < b.frame : (a.velocity == 0) > (b.velocity == 0);
    });
    return events;
}

AudioBuffer renderThrough(RenderEngine& engine, const AudioBuffer& input, const RenderJob& job) {
    const int64_t total = input.frames() + job.tailFrames;
    const auto blockFrames = static_cast<std::size_t>(job.blockFrames);
    AudioBuffer output;
    output.sampleRate = input.sampleRate;
    output.channels.assign(2, std::vector<float>(static_cast<std::size_t>(total)));

    std::vector<float> inLeft(blockFrames), inRight(blockFrames), outLeft(blockFrames), outRight(blockFrames);
    const bool mono = input.numChannels() == 1;
    float* const inputs[2] = {inLeft.data(), mono ? inLeft.data() : inRight.data()};
    float* const outputs[2] = {outLeft.data(), outRight.data()};
    auto note = job.notes.begin();
    for (int64_t start = 0; start < total; start += job.blockFrames) {
        loadBlock(input.channels[0], start, inLeft);
        if (!mono) loadBlock(input.channels[1], start, inRight);
        for (; note != job.notes.end() && note->frame < start + job.blockFrames; ++note)
            engine.sendNote(static_cast<int32_t>(note->frame - start), note->key, note->velocity);
        engine.renderBlock(inputs, outputs, job.blockFrames, transportAt(start, input.sampleRate, job.tempo));
        const int64_t count = std::min<int64_t>(job.blockFrames, total - start);
        std::copy_n(outLeft.begin(), count, output.channels[0].begin() + start);
        std::copy_n(outRight.begin(), count, output.channels[1].begin() + start);
    }
    return output;
}
