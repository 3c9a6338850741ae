/*
 * Converts option times into frame-stamped events and drives the engine block by block from a
 * source into a sink. The schedule functions and automationFrame run before the render and refuse
 * events that start at or after its end. renderThrough then moves one position through each event
 * list and never goes back, so each list must already be sorted by frame. Times are rounded to
 * frames in one place, frameAt, so equal times fall on the same frame whatever the option.
 */
#include "render/RenderLoop.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "render/RenderFailure.h"

namespace {

constexpr double kSecondsPerMinute = 60.0;

// Works from the absolute frame instead of adding up block lengths, so the song position does not
// drift. At 120 BPM and 44100 Hz, frame 132300 is 3 s or quarter 6, and the bar it lies in starts
// at quarter 4.
BlockTransport transportAt(int64_t frame, int32_t sampleRate, double tempo) {
    BlockTransport transport;
    transport.tempo = tempo;
    transport.quarter = static_cast<double>(frame) / sampleRate * tempo / kSecondsPerMinute;
    transport.barStart = std::floor(transport.quarter / transport.quartersPerBar) * transport.quartersPerBar;
    transport.playing = true;
    return transport;
}

int64_t frameAt(double seconds, int32_t sampleRate) {
    return static_cast<int64_t>(std::llround(seconds * sampleRate));
}

} // namespace

std::vector<NoteEvent> scheduleNotes(const std::vector<NoteOption>& notes, int32_t sampleRate,
                                     int64_t totalFrames) {
    std::vector<NoteEvent> events;
    for (const NoteOption& note : notes) {
        const int64_t on = frameAt(note.start, sampleRate);
        // Without the minimum of one frame, a very short note would have both events on one frame,
        // and the sort below would put its note-off before its own note-on, leaving the note
        // sounding.
        const int64_t off = std::max(on + 1, frameAt(note.start + note.length, sampleRate));
        if (on >= totalFrames)
            throw RenderFailure(FailureKind::CommandLine,
                                fmt::format("--note {}: starts after the end of the render at {:.3f} s",
                                            note.text, static_cast<double>(totalFrames) / sampleRate));
        events.push_back({on, note.key, note.velocity});
        events.push_back({off, note.key, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        // Note-offs go first within a frame, so a key that is struck again just as it ends is
        // released and then restarted; the other order would end the new note at once.
        return a.frame != b.frame ? a.frame < b.frame : (a.velocity == 0) > (b.velocity == 0);
    });
    return events;
}

std::vector<ControllerEvent> scheduleControllers(const std::vector<ControllerOption>& controllers,
                                                 int32_t sampleRate, int64_t totalFrames) {
    std::vector<ControllerEvent> events;
    for (const ControllerOption& controller : controllers) {
        const int64_t frame = frameAt(controller.start, sampleRate);
        if (frame >= totalFrames)
            throw RenderFailure(FailureKind::CommandLine,
                                fmt::format("--cc {}: comes after the end of the render at {:.3f} s",
                                            controller.text, static_cast<double>(totalFrames) / sampleRate));
        events.push_back({frame, controller.controller, controller.value});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ControllerEvent& a, const ControllerEvent& b) { return a.frame < b.frame; });
    return events;
}

int64_t automationFrame(double seconds, int32_t sampleRate, int64_t totalFrames, const std::string& text) {
    const int64_t frame = frameAt(seconds, sampleRate);
    if (frame >= totalFrames)
        throw RenderFailure(FailureKind::CommandLine,
                            fmt::format("--automate {}: comes after the end of the render at {:.3f} s", text,
                                        static_cast<double>(totalFrames) / sampleRate));
    return frame;
}

void renderThrough(RenderEngine& engine, BlockSource& source, BlockSink& sink, const RenderJob& job) {
    // With a total of 1000 frames and blocks of 512, the loop runs twice and the last write passes
    // on 488 frames.
    const int64_t total = source.frames() + job.tailFrames;
    const auto blockFrames = static_cast<std::size_t>(job.blockFrames);
    std::vector<float> inLeft(blockFrames), inRight(blockFrames), outLeft(blockFrames), outRight(blockFrames);
    const bool mono = source.numChannels() == 1;
    // For a mono source both pointers name the same buffer: read fills only the first channel, and
    // the engine sees it on both inputs.
    float* const inputs[2] = {inLeft.data(), mono ? inLeft.data() : inRight.data()};
    float* const outputs[2] = {outLeft.data(), outRight.data()};
    auto note = job.notes.begin();
    auto controller = job.controllers.begin();
    auto change = job.automation.begin();
    for (int64_t start = 0; start < total; start += job.blockFrames) {
        const int64_t end = start + job.blockFrames;
        source.read(inputs, job.blockFrames);
        // Each event loop stops at the first event beyond this block, which stays for a later
        // pass. Events before the block were used up earlier, so the offsets passed below lie from
        // 0 to blockFrames - 1.
        for (; change != job.automation.end() && change->frame < end; ++change)
            engine.changeParameter(change->change);
        for (; controller != job.controllers.end() && controller->frame < end; ++controller)
            engine.sendController(static_cast<int32_t>(controller->frame - start), controller->controller,
                                  controller->value);
        // A note-off beyond the last block is never sent; the render just ends with the note held.
        for (; note != job.notes.end() && note->frame < end; ++note)
            engine.sendNote(static_cast<int32_t>(note->frame - start), note->key, note->velocity);
        engine.renderBlock(inputs, outputs, job.blockFrames,
                           transportAt(start, source.sampleRate(), job.tempo));
        sink.write(outputs, static_cast<int32_t>(std::min<int64_t>(job.blockFrames, total - start)));
    }
}
