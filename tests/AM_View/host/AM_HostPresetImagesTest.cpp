// The host formats' own preset files the editors write (".vstpreset", ".tfx"), read back by parsers of the
// test's own that follow the containers' public layouts.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/host/AM_TfxImage.h"
#include "AM_View/host/AM_VstPresetImage.h"

namespace {

// Builds both kinds of preset file from short states and reads them back by byte offset. A
// ".vstpreset" is followed through its own pointers: the header gives the list's offset, the list
// gives the chunk's offset and size, and the chunk holds the state. A ".tfx" has fixed offsets and
// big-endian words, with the state from byte 56. Here the highest byte is taken first and shifted
// up, so the bytes 01 00 00 00 give 1; `count` may be at most 8.
uint64_t littleEndian(const std::vector<uint8_t>& bytes, std::size_t at, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

uint32_t bigEndianWord(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes.at(at)) << 24 | static_cast<uint32_t>(bytes.at(at + 1)) << 16 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

// Does not check the range, so callers first assert that the file is long enough.
std::string textAt(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t count) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

// A chunk the list of a ".vstpreset" names.
struct ListedChunk {
    std::string id;
    uint64_t offset = 0;
    uint64_t size = 0;
};

TEST(AM_HostPresetImages, AVstPresetHoldsTheClassIdAndTheComponentStateItsListPointsTo) {
    const std::array<uint8_t, 16> classId{0x5A, 0x49, 0x56, 0x4F, 0x57, 0x44, 0x4C, 0x47,
                                          0x56, 0x53, 0x54, 0x33, 0x51, 0x6D, 0x76, 0x6B};
    const std::vector<uint8_t> state{'#', 'A', 'M', '=', 'W', '\n', 0, 0xFF, 'x'};
    const std::vector<uint8_t> file = buildVstPresetImage(classId, state);
    // 4 bytes of magic, 4 of version, 32 of class id and 8 of list offset make 48.
    ASSERT_GE(file.size(), 48u);
    EXPECT_EQ(textAt(file, 0, 4), "VST3");
    EXPECT_EQ(littleEndian(file, 4, 4), 1u);
    // Each class id byte becomes two uppercase hex digits in array order, so 16 bytes fill 32
    // characters.
    EXPECT_EQ(textAt(file, 8, 32), "5A49564F57444C4756535433516D766B");
    const uint64_t listAt = littleEndian(file, 40, 8);
    // The list's id and count take 8 bytes, which must exist before they are read.
    ASSERT_LE(listAt + 8, file.size());
    EXPECT_EQ(textAt(file, listAt, 4), "List");
    const uint64_t count = littleEndian(file, listAt + 4, 4);
    // An entry is 20 bytes: a 4-byte id, an 8-byte offset and an 8-byte size. One entry makes the
    // list 28 bytes long.
    ASSERT_EQ(listAt + 8 + count * 20, file.size()) << "the list ends the file";
    std::vector<ListedChunk> chunks;
    for (uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = listAt + 8 + i * 20;
        chunks.push_back(
            {textAt(file, entry, 4), littleEndian(file, entry + 4, 8), littleEndian(file, entry + 12, 8)});
    }
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, "Comp");
    // Also keeps the iterator range used for the state below inside the file.
    ASSERT_LE(chunks[0].offset + chunks[0].size, listAt) << "inside the file, before the list";
    // The component state as the processor's getState writes it: its length, then the state.
    EXPECT_EQ(littleEndian(file, chunks[0].offset, 4), state.size());
    // The length prefix counts only the state, 9 here, while the list's size includes the prefix:
    // 13.
    EXPECT_EQ(chunks[0].size, 4 + state.size());
    EXPECT_EQ(
        std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(chunks[0].offset + 4),
                             file.begin() + static_cast<std::ptrdiff_t>(chunks[0].offset + chunks[0].size)),
        state);
    EXPECT_TRUE(buildVstPresetImage(classId, {}).empty()) << "no state, no file";
}

TEST(AM_HostPresetImages, ATfxHeaderNamesThePlugInAndCountsTheWholeFile) {
    const std::vector<uint8_t> state{'#', 'A', 'M', '=', 'W', '\n', 0, 0xFF};
    const AM_TfxCodes codes{0x5A496658, 0x516D766B, 0x516D766B, 0x7A69766F};
    const std::vector<uint8_t> file = buildTfxImage(codes, state);
    ASSERT_EQ(file.size(), 56 + state.size());
    // The first word counts itself and the header too: 56 + 8 = 64.
    EXPECT_EQ(bigEndianWord(file, 0), file.size());
    EXPECT_EQ(bigEndianWord(file, 4), 1u);
    // Codes are stored highest byte first, so 0x5A496658 reads as "ZIfX" in the file.
    EXPECT_EQ(textAt(file, 8, 4), "ZIfX");
    EXPECT_EQ(textAt(file, 12, 4), "Qmvk");
    EXPECT_EQ(bigEndianWord(file, 16), 0x516D766Bu);
    EXPECT_EQ(textAt(file, 20, 4), "zivo");
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 24, file.begin() + 56), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 56, file.end()), state);
    EXPECT_TRUE(buildTfxImage(codes, {}).empty());
}

} // namespace
