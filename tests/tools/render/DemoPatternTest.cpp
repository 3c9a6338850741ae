#include "render/DemoPattern.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "render/WavFile.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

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
    EXPECT_EQ(std::max(peak(pattern.channels[0], 0, 176400), peak(pattern.channels[1], 0, 176400)), 0.8f);
    EXPECT_EQ(pattern.channels, makeDemoPattern(44100, 4.0).channels) << "the same every time";
    EXPECT_NE(pattern.channels[0], pattern.channels[1]);

    // The sixteenth steps: the kick starts the bar loudly; step 3 holds only a quiet hat over the kick's
    // tail.
    const std::size_t step = 5512;
    const float bar = peak(pattern.channels[0], 0, step / 4);
    EXPECT_GT(bar, 0.3f);
    EXPECT_LT(peak(pattern.channels[0], 3 * step, 3 * step + step / 4), bar / 2);
}

TEST(DemoPattern, TheProgramWritesTheDemoInput) {
    TempFolder folder("demo");
    const ProgramRun run = runProgram(WENDELGRAM_DEMO_INPUT_PROGRAM, {(folder / "input.wav").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const AudioBuffer written = readWavFile(folder / "input.wav");
    EXPECT_EQ(written.channels, makeDemoPattern(44100, 4.0).channels);

    const ProgramRun wrong = runProgram(WENDELGRAM_DEMO_INPUT_PROGRAM, {});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "usage: wendelgram-demo-input OUT.wav\n");
}
