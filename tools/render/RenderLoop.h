#pragma once

#include <cstdint>
#include <vector>

#include "render/RenderEngine.h"
#include "render/RenderOptions.h"

// Where the render loop takes its input from, block after block. [one thread]
class BlockSource {
public:
    virtual ~BlockSource() = default;
    virtual int32_t sampleRate() const = 0;  // Hz
    virtual int32_t numChannels() const = 0; // 1 or 2
    virtual int64_t frames() const = 0;
    // Fills `frames` frames of each of the numChannels() buffers with the next frames of the input, and with
    // silence after its end. Throws RenderFailure (BadInput) when the input cannot be read.
    virtual void read(float* const* channels, int32_t frames) = 0;
};

// Where the render loop puts its output, block after block: two channels. [one thread]
class BlockSink {
public:
    virtual ~BlockSink() = default;
    // Takes the first `frames` frames of both buffers. Throws RenderFailure (BadInput) when they cannot be
    // written.
    virtual void write(const float* const* channels, int32_t frames) = 0;
};

// A MIDI note event at a frame of the rendered stream.
struct NoteEvent {
    int64_t frame = 0;
    int32_t key = 0;
    int32_t velocity = 0; // 0: note off
};

// A MIDI controller change at a frame of the rendered stream.
struct ControllerEvent {
    int64_t frame = 0;
    int32_t controller = 0;
    int32_t value = 0;
};

// A parameter change at a frame of the rendered stream.
struct AutomationEvent {
    int64_t frame = 0;
    ParameterChange change;
};

// What one render does besides the input: block length, tempo, the silence after the input, the notes and
// the parameter changes.
struct RenderJob {
    int32_t blockFrames = 512;
    double tempo = 120.0;
    int64_t tailFrames = 0;
    std::vector<NoteEvent> notes;             // in order of frames
    std::vector<ControllerEvent> controllers; // in order of frames
    std::vector<AutomationEvent> automation;  // in order of frames
};

// The note-on and note-off events of the --note options at `sampleRate`, in order of frames; at one frame
// note-offs come before note-ons. A note lasts at least one frame. Throws RenderFailure (CommandLine) for a
// note that starts at or after `totalFrames`, the end of the render.
std::vector<NoteEvent> scheduleNotes(const std::vector<NoteOption>& notes, int32_t sampleRate,
                                     int64_t totalFrames);

// The controller changes of the --cc options at `sampleRate`, in order of frames (options of one frame in
// command-line order). Throws RenderFailure (CommandLine) for one at or after `totalFrames`.
std::vector<ControllerEvent> scheduleControllers(const std::vector<ControllerOption>& controllers,
                                                 int32_t sampleRate, int64_t totalFrames);

// The frame at which an --automate change at `seconds` happens, at `sampleRate`. Throws RenderFailure
// (CommandLine) for a time at or after `totalFrames`, the end of the render; `text` names the option.
int64_t automationFrame(double seconds, int32_t sampleRate, int64_t totalFrames, const std::string& text);

// Renders the source followed by the job's silence through `engine` (engaged and reset at the source's rate)
// in blocks of exactly `blockFrames` frames into `sink`: the last block is filled up with silence and its
// output cut. A mono source feeds both engine inputs. Before each block, the parameter changes whose frame
// falls into it are made through the engine's parameter interface, as a host makes them between its blocks
// (so a change lands up to a block early), then the controller changes and the notes that fall into it are
// sent at their offsets; the
// transport plays from song position 0 at the job's tempo in 4/4. The sink gets the stereo output, as long
// as the source plus the tail. Memory stays the same whatever the length. [one thread]
void renderThrough(RenderEngine& engine, BlockSource& source, BlockSink& sink, const RenderJob& job);
