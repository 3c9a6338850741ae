#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The arrangement of audio modules in a grid, one complex engine parameter exchanged and stored byte for
// byte (780 bytes, little-endian): the magic "DIRG", the columns and rows in use and 16 rows of 4 cells,
// row-major. Each cell names its module (up to eight characters, zero-terminated when shorter) and carries
// its flags.
struct AM_GridCell {
    char moduleName[8];
    uint32_t flags;
};

struct AM_GridStructure {
    static constexpr int32_t kMaxColumns = 4;
    static constexpr int32_t kMaxRows = 16;
    static constexpr uint32_t kMagic = 0x47524944; // "DIRG" read as a little-endian word

    uint32_t magic;
    int32_t columns;
    int32_t rows;
    AM_GridCell cells[kMaxRows][kMaxColumns];
};
static_assert(sizeof(AM_GridCell) == 12);
static_assert(sizeof(AM_GridStructure) == 780);
static_assert(offsetof(AM_GridStructure, cells) == 12);

namespace AM_Grid {

// Cell flags.
constexpr uint32_t kActive = 0x1;
constexpr uint32_t kRemoved = 0x2;
constexpr uint32_t kInputShift = 8; // bits 8 to 11: input from column c
constexpr uint32_t kInputBits = 0xF00;
constexpr uint32_t kSame = 0x1000; // the input follows the cell's own column when it moves
constexpr uint32_t kHasSideChain = 0x2000;
constexpr uint32_t kSideChainShift = 14; // bits 14 to 17: side-chain from column c
constexpr uint32_t kSideChainBits = 0x3C000;
constexpr uint32_t kFixed = 0x80000;
constexpr uint32_t kHideTrailingOne = 0x100000;

constexpr uint32_t inputBit(int32_t column) {
    return 0x100u << column;
}
constexpr uint32_t sideChainBit(int32_t column) {
    return 0x4000u << column;
}

// Copies at most `size` bytes (never more than the record's 780) of an untrusted block into `out` when
// they hold a usable grid: the magic, `columns` in 1 to 4 and `rows` in 1 to 16 (they index the cells and
// divide the control's bounds). False, with `out` untouched, for anything else, a block shorter than the
// header included; a block shorter than the record leaves the rest of `out` as it was. [any thread]
bool read(const void* bytes, std::size_t size, AM_GridStructure& out);

// The module name of a cell: up to eight characters, the eighth without a zero after it read as well;
// empty for an empty cell (a first byte of 0 or negative). [any thread]
std::string nameOf(const AM_GridCell& cell);
inline bool isEmpty(const AM_GridCell& cell) {
    return static_cast<signed char>(cell.moduleName[0]) <= 0;
}

} // namespace AM_Grid
