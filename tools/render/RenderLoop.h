#pragma once

#include <cstdint>
#include <vector>

#include "render/AudioBuffer.h"
#include "render/RenderOptions.h"

class RenderEngine;

// A MIDI note event at a frame of the rendered stream.
struct NoteEvent {
    int64_t frame = 0;
    int32_t key = 0;
    int32_t velocity = 0; // 0: note off
};

// What one render does besides the input: block length, tempo, the silence after the input, the notes.
struct RenderJob {
    int32_t blockFrames = 512;
    double tempo = 120.0;
    int64_t tailFrames = 0;
    std::vector<NoteEvent> notes; // in order of frames
};

// The note-on and note-off events of the --note options at `sampleRate`, in order of frames; at one frame
// note-offs come before note-ons. A note lasts at least one frame. Throws RenderFailure (CommandLine) for a
// note that starts at or after `totalFrames`, the end of the render.
std::vector<NoteEvent> scheduleNotes(const std::vector<NoteOption>& notes, int32_t sampleRate,
                                     int64_t totalFrames);

// Renders `input` followed by the job's silence through `engine` (engaged and reset at the input's rate) in
// blocks of exactly `blockFrames` frames: the last block is filled up with silence and its output cut. A mono
// input feeds both engine inputs. Before each block the notes that fall into it are sent at their offsets;
// the transport plays from song position 0 at the job's tempo in 4/4. Returns the stereo output, as long as
// the input plus the tail. [one thread]
AudioBuffer renderThrough(RenderEngine& engine, const AudioBuffer& input, const RenderJob& job);
