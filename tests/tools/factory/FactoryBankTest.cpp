#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    const auto input = folder / "in.wav";
    ASSERT_EQ(runProgram(WENDELGRAM_DEMO_INPUT_PROGRAM, {input.string()}).status, 0);
    const auto defaultOutput = folder / "default.wav";
    ASSERT_EQ(runProgram(WENDELGRAM_RENDER_PROGRAM, {input.string(), defaultOutput.string()}).status, 0);
    const std::string defaultBytes = readBytes(defaultOutput);

    int presets = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFactoryBank)) {
        if (entry.path().extension() != ".h2p") continue;
        ++presets;
        const auto output = folder / "preset.wav";
        const ProgramRun run = runProgram(
            WENDELGRAM_RENDER_PROGRAM, {input.string(), output.string(), "--preset", entry.path().string()});
        ASSERT_EQ(run.status, 0) << entry.path() << ": " << run.err;
        EXPECT_NE(readBytes(output), defaultBytes) << entry.path() << " renders as the default settings do";
    }
    EXPECT_GE(presets, 30);
}

} // namespace
