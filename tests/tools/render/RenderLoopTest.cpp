/*
 * Checks the loop that cuts an input into blocks for the engine, and the scheduling that turns
 * times in seconds into frames. Each test renders a ramp through a recording engine, then reads
 * back the blocks, notes, controllers and parameter changes it noted down. Options go through
 * scheduleNotes, scheduleControllers or automationFrame first, and the job carries the result into
 * renderBuffer. Times that fall past the end are refused at that earlier step, before a block is
 * rendered.
 */
#include "render/RenderLoop.h"

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/RenderFailure.h"
#include "support/AudioBufferBlocks.h"
#include "support/RecordingRenderEngine.h"

namespace {

// Channel 0 counts 1, 2, 3 and so on, channel 1 counts from 1001. Neighbouring samples differ and
// none is zero, so a shifted, repeated or dropped frame shows, and so does input leaking into the
// silent tail. The counts used here are small enough for a float to hold exactly.
AudioBuffer ramp(int32_t channels, int64_t frames, int32_t sampleRate = 48000) {
    AudioBuffer audio;
    audio.sampleRate = sampleRate;
    for (int32_t channel = 0; channel < channels; ++channel) {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        std::iota(samples.begin(), samples.end(), 1.0f + 1000.0f * static_cast<float>(channel));
        audio.channels.push_back(samples);
    }
    return audio;
}

// The text is what the user typed for the option; refusals quote it, hence "--note note:" further
// down.
NoteOption note(double start, int32_t key, int32_t velocity, double length) {
    NoteOption option;
    option.start = start;
    option.key = key;
    option.velocity = velocity;
    option.length = length;
    option.text = "note";
    return option;
}

} // namespace

TEST(RenderLoop, EveryBlockHasTheBlockLengthAndTheOutputIsInputPlusTail) {
    const struct {
        int32_t channels;
        int64_t frames;
        int32_t block;
        int64_t tail;
    } cases[] = {
        {2, 1000, 512, 100}, {1, 1000, 512, 0}, {2, 37, 1, 5},
        {1, 4096, 4096, 1},  {2, 0, 64, 10},    {2, 0, 64, 0},
    };
    // The cases include a block longer than the input, a block of one frame, a total one frame
    // past a full block, and no input with and without a tail.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels, " << c.frames << " frames, block " << c.block);
        RecordingRenderEngine engine;
        const AudioBuffer input = ramp(c.channels, c.frames);
        RenderJob job;
        job.blockFrames = c.block;
        job.tailFrames = c.tail;
        const AudioBuffer output = renderBuffer(engine, input, job);

        const int64_t total = c.frames + c.tail;
        ASSERT_EQ(output.numChannels(), 2);
        ASSERT_EQ(output.frames(), total);
        EXPECT_EQ(output.sampleRate, input.sampleRate);
        // Rounded up: 1000 + 100 frames in blocks of 512 make (1100 + 511) / 512 = 3 blocks. With
        // nothing to render the count is 0.
        EXPECT_EQ(static_cast<int64_t>(engine.blocks.size()), (total + c.block - 1) / c.block);
        for (const auto& block : engine.blocks) {
            // The last block is full length too, so the engine is given padding that the output
            // must not contain.
            EXPECT_EQ(block.frames, c.block);
            EXPECT_EQ(block.sameInputBuffer, c.channels == 1) << "a mono input feeds both engine inputs";
        }
        // A mono input has no channel 1, so the right side is compared with channel 0.
        const std::vector<float>& right = input.channels[c.channels == 1 ? 0 : 1];
        // The right side is expected with its sign turned, so swapped outputs fail even for a mono
        // input. ASSERT stops at the first wrong frame instead of reporting thousands.
        for (int64_t i = 0; i < total; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const bool inInput = i < c.frames;
            ASSERT_EQ(output.channels[0][at], inInput ? input.channels[0][at] : 0.0f) << i;
            ASSERT_EQ(output.channels[1][at], inInput ? -right[at] : 0.0f) << i;
        }
    }
}

TEST(RenderLoop, TheTransportPlaysFromZeroAtTheTempo) {
    RecordingRenderEngine engine;
    RenderJob job;
    job.blockFrames = 12000; // a quarter of a second at 48 kHz
    job.tempo = 90.0;
    renderBuffer(engine, ramp(2, 12000 * 20), job);
    ASSERT_EQ(engine.blocks.size(), 20u);
    for (std::size_t i = 0; i < engine.blocks.size(); ++i) {
        const BlockTransport& transport = engine.blocks[i].transport;
        // 90 quarters a minute are 1.5 a second, so a block of 0.25 s advances 0.375. Block 11
        // starts at quarter 4.125, the first one whose bar start moves from 0 to 4; 20 blocks
        // reach 7.125 and so cross one bar line.
        const double quarter = 0.375 * static_cast<double>(i); // 1.5 quarters per second
        EXPECT_DOUBLE_EQ(transport.quarter, quarter) << i;
        EXPECT_DOUBLE_EQ(transport.barStart, 4.0 * std::floor(quarter / 4.0)) << i;
        EXPECT_EQ(transport.tempo, 90.0);
        EXPECT_EQ(transport.quartersPerBar, 4.0f);
        EXPECT_TRUE(transport.playing);
    }
}

TEST(RenderLoop, NotesArriveBeforeTheirBlockAtTheirFrameOffset) {
    RecordingRenderEngine engine;
    RenderJob job;
    job.blockFrames = 100;
    job.tailFrames = 0;
    // At 1000 Hz a frame is a millisecond: on at 0.25 s (block 2, offset 50), off at 0.35 s (block 3, 50);
    // on at 0.199 s (block 1, 99), off one frame later although it is shorter than that (block 2, 0).
    job.notes = scheduleNotes({note(0.25, 60, 100, 0.1), note(0.199, 72, 1, 1e-6)}, 1000, 1000);
    renderBuffer(engine, ramp(1, 1000, 1000), job);
    // Each row is block, offset, key, velocity, with velocity 0 for a note-off. The options were
    // given with the later note first, so the rows also show that the events are sorted by time.
    const std::vector<std::vector<int32_t>> expected = {
        {1, 99, 72, 1}, {2, 0, 72, 0}, {2, 50, 60, 100}, {3, 50, 60, 0}};
    std::vector<std::vector<int32_t>> sent;
    for (const auto& n : engine.notes)
        sent.push_back({static_cast<int32_t>(n.block), n.offset, n.key, n.velocity});
    EXPECT_EQ(sent, expected);
}

TEST(RenderLoop, ControllerChangesArriveBeforeTheirBlockInTimeOrder) {
    RecordingRenderEngine engine;
    RenderJob job;
    job.blockFrames = 100;
    // "a" and "c" set the same controller at the same frame: they have to stay in the order given,
    // so that 20 is the value left standing. "b" comes second but is due first.
    std::vector<ControllerOption> options(3);
    options[0] = {0.25, 74, 10, "a"};
    options[1] = {0.0, 1, 127, "b"};
    options[2] = {0.25, 74, 20, "c"};
    job.controllers = scheduleControllers(options, 1000, 1000);
    renderBuffer(engine, ramp(1, 1000, 1000), job);
    std::vector<std::vector<int32_t>> sent;
    for (const auto& c : engine.controllers)
        sent.push_back({static_cast<int32_t>(c.block), c.offset, c.key, c.velocity});
    EXPECT_EQ(sent, (std::vector<std::vector<int32_t>>{{0, 0, 1, 127}, {2, 50, 74, 10}, {2, 50, 74, 20}}));

    try {
        // 1.0 s at 1000 Hz is frame 1000, one past the last frame of a 1000-frame render, so the
        // end itself is already too late.
        scheduleControllers({{1.0, 7, 1, "late"}}, 1000, 1000);
        FAIL() << "no refusal";
    } catch (const RenderFailure& failure) {
        EXPECT_STREQ(failure.what(), "--cc late: comes after the end of the render at 1.000 s");
    }
}

TEST(RenderLoop, AtOneFrameNoteOffsComeFirstAndNotesAfterTheEndAreRefused) {
    // At 100 Hz the first note ends at frame 50, just where the second starts on the same key.
    // With the note-on first, the note-off after it would end the new note at once.
    const std::vector<NoteEvent> events =
        scheduleNotes({note(0.5, 60, 90, 0.5), note(0.0, 60, 80, 0.5)}, 100, 200);
    std::vector<std::vector<int64_t>> seen;
    for (const NoteEvent& e : events)
        seen.push_back({e.frame, e.key, e.velocity});
    EXPECT_EQ(seen,
              (std::vector<std::vector<int64_t>>{{0, 60, 80}, {50, 60, 0}, {50, 60, 90}, {100, 60, 0}}));

    try {
        // Frame 200 of a 200-frame render. Only the start is tested here.
        scheduleNotes({note(2.0, 60, 90, 0.5)}, 100, 200);
        FAIL() << "no refusal";
    } catch (const RenderFailure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::CommandLine);
        EXPECT_STREQ(failure.what(), "--note note: starts after the end of the render at 2.000 s");
    }
}

// A change made between host blocks lands before the block that holds its frame, after the changes of
// earlier frames; the option's time is refused past the end of the render.
TEST(RenderLoop, ParameterChangesAreMadeBeforeTheBlockThatHoldsTheirFrame) {
    RecordingRenderEngine engine;
    RenderJob job;
    job.blockFrames = 100;
    // Each entry is a frame and then the index and value. With blocks of 100 frames, frame 99
    // still belongs to block 0, frame 100 opens block 1 and frame 950 falls in block 9. The two
    // changes of parameter 7 in block 0 both reach the engine, in order.
    job.automation = {{0, {7, 1.0f}}, {99, {7, 2.0f}}, {100, {8, 3.0f}}, {950, {7, 4.0f}}};
    renderBuffer(engine, ramp(2, 1000, 1000), job);
    std::vector<std::vector<float>> made;
    // Block and index are turned into floats just to share a row with the value; numbers this
    // small stay exact.
    for (const auto& c : engine.changes)
        made.push_back({static_cast<float>(c.block), static_cast<float>(c.change.index), c.change.value});
    EXPECT_EQ(made, (std::vector<std::vector<float>>{{0, 7, 1}, {0, 7, 2}, {1, 8, 3}, {9, 7, 4}}));

    // 0.5 s at 48000 Hz is frame 24000, well inside the render. Below, 1.0 s gives frame 48000,
    // equal to the length, and is refused with the option's own text in the message.
    EXPECT_EQ(automationFrame(0.5, 48000, 48001, "x"), 24000);
    try {
        automationFrame(1.0, 48000, 48000, "1:Delay:Mix=0");
        FAIL() << "no refusal";
    } catch (const RenderFailure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::CommandLine);
        EXPECT_STREQ(failure.what(),
                     "--automate 1:Delay:Mix=0: comes after the end of the render at 1.000 s");
    }
}
