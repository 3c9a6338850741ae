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

} // namespace
