/*
 * Checks the demo drum pattern at three levels: the buffer that makeDemoPattern returns, the file
 * the demo program writes from it, and the renders the demo script makes. Levels are measured with
 * peak() on one channel and a range of frames. The programs run as processes of their own and
 * leave their files in a temporary folder.
 */
#include "render/DemoPattern.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "render/WavFile.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The largest absolute sample in [from, to), 0 for an empty range. The caller keeps `to` within
// the channel, as nothing is checked here.
float peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float loudest = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    return loudest;
}

} // namespace

TEST(DemoPattern, TwoBarsOfDrumsWithTheHatsToTheRight) {
    const AudioBuffer pattern = makeDemoPattern(44100, 4.0);
    EXPECT_EQ(pattern.sampleRate, 44100);
    ASSERT_EQ(pattern.numChannels(), 2);
    EXPECT_EQ(pattern.frames(), 176400);
    // The louder channel peaks at exactly 0.8, so the two are measured together.
    EXPECT_EQ(std::max(peak(pattern.channels[0], 0, 176400), peak(pattern.channels[1], 0, 176400)), 0.8f);
    EXPECT_EQ(pattern.channels, makeDemoPattern(44100, 4.0).channels) << "the same every time";
    EXPECT_NE(pattern.channels[0], pattern.channels[1]);

    // The sixteenth steps: the kick starts the bar loudly; step 3 holds only a quiet hat over the kick's
    // tail.
    const std::size_t step = 5512;
    // Four seconds hold 32 sixteenths of 176400 / 32 = 5512.5 frames, cut to 5512. The first
    // quarter of a step, 1378 frames, is enough to catch its attack.
    const float bar = peak(pattern.channels[0], 0, step / 4);
    EXPECT_GT(bar, 0.3f);
    EXPECT_LT(peak(pattern.channels[0], 3 * step, 3 * step + step / 4), bar / 2);
}

TEST(DemoPattern, TheProgramWritesTheDemoInput) {
    TempFolder folder("demo");
    const ProgramRun run = runProgram(WENDELGRAM_DEMO_INPUT_PROGRAM, {(folder / "input.wav").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const AudioBuffer written = readWavFile(folder / "input.wav");
    // Compared sample for sample: the file has to keep the floats without rounding.
    EXPECT_EQ(written.channels, makeDemoPattern(44100, 4.0).channels);

    const ProgramRun wrong = runProgram(WENDELGRAM_DEMO_INPUT_PROGRAM, {});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "usage: wendelgram-demo-input OUT.wav\n");
}

// What `make run` does: the demo script renders both settings, and neither reaches full scale.
TEST(DemoPattern, TheDemoRendersStayBelowFullScale) {
    TempFolder folder("demo");
    // Three steps up from the program: its file name and two folders are dropped.
    const fs::path build = fs::path(WENDELGRAM_RENDER_PROGRAM).parent_path().parent_path().parent_path();
    const fs::path script =
        fs::path(WENDELGRAM_TEST_FIXTURES).parent_path().parent_path() / "scripts" / "render-demo";
    const ProgramRun run = runProgram("/bin/bash", {script.string(), build.string(), folder.path.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* name : {"default.wav", "tape.wav"}) {
        const AudioBuffer rendered = readWavFile(folder / name);
        ASSERT_EQ(rendered.numChannels(), 2) << name;
        for (const auto& side : rendered.channels) {
            // Each side is held to both bounds by itself, so one silent channel fails even when
            // the other is loud.
            const float loudest = peak(side, 0, side.size());
            EXPECT_LT(loudest, 0.95f) << name;
            EXPECT_GT(loudest, 0.3f) << name << ": still clearly audible";
        }
    }
}
