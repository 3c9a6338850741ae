// The VST program image the editors hand out, read back field by field by a parser of the test's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/host/AM_FxpImage.h"

namespace {

// Builds program images with buildFxpImage, splits them with parse at fixed offsets and compares
// each piece with the arguments that went in. Integers are assembled from four bytes, highest
// first. The chunk is taken as everything from byte 60 to the end, not as chunkSize bytes, so the
// size field and the actual length are checked independently.
struct FxpProgram {
    std::string magic, kind;
    uint32_t byteSize = 0, version = 0, pluginId = 0, programVersion = 0, numParameters = 0, chunkSize = 0;
    std::vector<uint8_t> nameField;
    std::vector<uint8_t> chunk;
};

uint32_t bigEndian(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b.at(at)) << 24 | static_cast<uint32_t>(b.at(at + 1)) << 16 |
           static_cast<uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3);
}

// Needs at least 60 bytes: the iterator ranges are not bounds-checked, unlike the at() reads in
// bigEndian.
FxpProgram parse(const std::vector<uint8_t>& b) {
    FxpProgram p;
    p.magic.assign(b.begin(), b.begin() + 4);
    p.byteSize = bigEndian(b, 4);
    p.kind.assign(b.begin() + 8, b.begin() + 12);
    p.version = bigEndian(b, 12);
    p.pluginId = bigEndian(b, 16);
    p.programVersion = bigEndian(b, 20);
    p.numParameters = bigEndian(b, 24);
    p.nameField.assign(b.begin() + 28, b.begin() + 56);
    p.chunkSize = bigEndian(b, 56);
    p.chunk.assign(b.begin() + 60, b.end());
    return p;
}

TEST(AM_FxpImage, TheImageReadsBackWithItsHeaderFieldsAndTheStateAsTheChunk) {
    // The zero and the 0xFF in the state would expose a builder that handled it as text.
    const std::vector<uint8_t> state{'#', 'p', 'g', 'm', '=', '1', '\n', 0, 0xFF};
    const FxpProgram p = parse(buildFxpImage(0x5A69766F, 17, "Warm Tape", state));
    EXPECT_EQ(p.magic, "CcnK");
    EXPECT_EQ(p.kind, "FPCh");
    // The size field leaves out the first eight bytes, the magic and itself: 60 + 9 - 8 = 61,
    // which is 9 + 52.
    EXPECT_EQ(p.byteSize, state.size() + 52);
    EXPECT_EQ(p.version, 1u);
    EXPECT_EQ(p.pluginId, 0x5A69766Fu);
    EXPECT_EQ(p.programVersion, 1u);
    EXPECT_EQ(p.numParameters, 17u);
    EXPECT_EQ(p.chunkSize, state.size());
    EXPECT_EQ(p.chunk, state);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.nameField.data())), "Warm Tape");
}

TEST(AM_FxpImage, TheNameIsCutTo27CharactersAndZeroFilledAndInitWhenEmpty) {
    const struct {
        std::string name, shown;
    } cases[] = {{std::string(40, 'n'), std::string(27, 'n')},
                 {std::string(27, 'x'), std::string(27, 'x')},
                 {"", "init"},
                 {"a", "a"}};
    for (const auto& c : cases) {
        const FxpProgram p = parse(buildFxpImage(1, 0, c.name, {1}));
        ASSERT_EQ(p.nameField.size(), 28u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.nameField.data())), c.shown) << c.name;
        // Starts at the terminator, so a 27-character name still has byte 27 checked for zero.
        for (std::size_t i = c.shown.size(); i < 28; ++i)
            EXPECT_EQ(p.nameField[i], 0) << c.name << " byte " << i;
    }
}

TEST(AM_FxpImage, NoStateGivesNoBytes) {
    EXPECT_TRUE(buildFxpImage(1, 3, "name", {}).empty());
}

} // namespace
