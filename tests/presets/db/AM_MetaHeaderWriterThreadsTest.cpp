// The header writer's thread: what it was given is written in order, including what is still queued when
// it goes, while the owner keeps giving.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_MetaHeaderRewrite.h"
#include "support/TempFolder.h"

namespace {

TEST(AM_MetaHeaderWriterThreads, EveryHeaderGivenIsWrittenBeforeTheWriterGoes) {
    TempFolder folder{"header-writer"};
    constexpr int kPresets = 60;
    const std::string body = "#AM=Wendelgram\n#cm=main\n";
    std::vector<std::filesystem::path> presets;
    for (int i = 0; i < kPresets; ++i) {
        // Appended piece by piece: GCC 12 at -O3 misreads "p" + to_string(i) as an oversized copy.
        std::string name = "p";
        name += std::to_string(i);
        name += ".h2p";
        presets.push_back(folder.write(name, "/*@Meta\nBank:\n'Old'\n*/\n" + body));
    }
    {
        AM_Presets::MetaHeaderWriter writer;
        // Each preset twice: the later header must win, as the order given says.
        for (const auto& preset : presets)
            writer.add(preset, "/*@Meta\nBank:\n'First'\n*/\n");
        for (const auto& preset : presets)
            writer.add(preset, "/*@Meta\nBank:\n'" + preset.stem().string() + "'\n*/\n");
        EXPECT_LE(writer.pending(), 2u * kPresets);
    }
    for (const auto& preset : presets)
        EXPECT_EQ(readFileBytes(preset), "/*@Meta\nBank:\n'" + preset.stem().string() + "'\n*/\n" + body);
    EXPECT_EQ(folder.listing().size(), static_cast<std::size_t>(kPresets)) << "no temporary is left";
}

} // namespace
