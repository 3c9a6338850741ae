#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileReplacement.h"
#include "render/DemoPattern.h"
#include "render/WavFile.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

const std::filesystem::path kFactoryBank = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / ".." / ".." /
                                           "data" / "Wendelgram.data" / "FactoryPresets" / "Wendelgram";

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FactoryBank, EveryFactoryPresetLoadsInTheRenderToolAndSoundsUnlikeTheDefault) {
    TempFolder folder("factory");
    // The first second of the demo's drums and half a second of tail: enough for every setting a preset
    // changes to be heard, and the bank renders in a quarter of the time the whole demo takes.
    const auto input = folder / "in.wav";
    platform::FileReplacement inputFile(input);
    writeFloatWav(inputFile, makeDemoPattern(44100, 1.0));
    inputFile.commit();
    const auto renderArgs = [&](const std::filesystem::path& output, std::vector<std::string> more) {
        std::vector<std::string> args{input.string(), output.string(), "--tail", "0.5"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const auto defaultOutput = folder / "default.wav";
    ASSERT_EQ(runProgram(WENDELGRAM_RENDER_PROGRAM, renderArgs(defaultOutput, {})).status, 0);
    const std::string defaultBytes = readBytes(defaultOutput);

    int presets = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFactoryBank)) {
        if (entry.path().extension() != ".h2p") continue;
        ++presets;
        const auto output = folder / "preset.wav";
        const ProgramRun run =
            runProgram(WENDELGRAM_RENDER_PROGRAM, renderArgs(output, {"--preset", entry.path().string()}));
        ASSERT_EQ(run.status, 0) << entry.path() << ": " << run.err;
        EXPECT_NE(readBytes(output), defaultBytes) << entry.path() << " renders as the default settings do";
    }
    EXPECT_GE(presets, 30);
}

// A preset's feedback dies away: from ten seconds of silence (the tape's own floor as the only input) it
// stays below -60 dBFS for ten minutes, unless its name says that it runs away. A loop whose gain at low
// levels is only a little above one takes minutes to grow out of the floor, so a shorter listen misses it.
// The render runs at 8 kHz: the loop's gain depends on the settings, not on the rate (a runaway grows by the
// same decibels a minute at 8, 44.1 and 96 kHz), and ten minutes cost a fifth of what they cost at 44.1 kHz.
TEST(FactoryBank, NoFactoryPresetBuildsFromSilenceUnlessItsNameSaysItRunsAway) {
    constexpr double kCeilingDb = -60.0;
    constexpr int kRate = 8000;
    constexpr double kSilenceSeconds = 10.0;
    constexpr double kListenSeconds = 600.0;
    constexpr const char* kRunawayWords[] = {"Runaway", "Spiral"};
    TempFolder folder("factory-silence");
    const auto input = folder / "silence.wav";
    platform::FileReplacement inputFile(input);
    AudioBuffer silence;
    silence.sampleRate = kRate;
    silence.channels.assign(2, std::vector<float>(static_cast<size_t>(kSilenceSeconds * kRate), 0.0f));
    writeFloatWav(inputFile, silence);
    inputFile.commit();
    const std::string tail = std::to_string(kListenSeconds - kSilenceSeconds);

    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFactoryBank)) {
        if (entry.path().extension() != ".h2p") continue;
        const std::string name = entry.path().stem().string();
        const bool runsAway =
            std::any_of(std::begin(kRunawayWords), std::end(kRunawayWords),
                        [&](const char* word) { return name.find(word) != std::string::npos; });
        if (runsAway) continue;
        ++checked;
        const auto output = folder / "preset.wav";
        const ProgramRun run =
            runProgram(WENDELGRAM_RENDER_PROGRAM,
                       {input.string(), output.string(), "--tail", tail, "--preset", entry.path().string()});
        ASSERT_EQ(run.status, 0) << entry.path() << ": " << run.err;
        const AudioBuffer rendered = readWavFile(output);
        ASSERT_GE(rendered.frames(), static_cast<int64_t>(kListenSeconds * kRate));
        float peak = 0.0f;
        for (const std::vector<float>& channel : rendered.channels)
            for (float sample : channel)
                peak = std::max(peak, std::fabs(sample));
        EXPECT_LT(20.0 * std::log10(std::max(peak, 1e-12f)), kCeilingDb) << name << " builds from silence";
    }
    EXPECT_GE(checked, 30);
}

} // namespace
