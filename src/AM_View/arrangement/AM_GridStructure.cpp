/*
 * Checks and copies a raw grid block into a record, and reads a cell's module name as a string.
 */
#include "AM_View/arrangement/AM_GridStructure.h"

#include <algorithm>
#include <cstring>

namespace AM_Grid {

bool read(const void* bytes, std::size_t size, AM_GridStructure& out) {
    if (bytes == nullptr || size < offsetof(AM_GridStructure, cells)) return false;
    AM_GridStructure header{};
    std::memcpy(&header, bytes, offsetof(AM_GridStructure, cells));
    if (header.magic != AM_GridStructure::kMagic) return false;
    if (header.columns < 1 || header.columns > AM_GridStructure::kMaxColumns) return false;
    if (header.rows < 1 || header.rows > AM_GridStructure::kMaxRows) return false;
    // A short block is accepted once its header passes: 24 bytes carry the header and the first
    // cell, as 24 - 12 = 12.
    std::memcpy(&out, bytes, std::min(size, sizeof(AM_GridStructure)));
    return true;
}

std::string nameOf(const AM_GridCell& cell) {
    if (isEmpty(cell)) return {};
    return {cell.moduleName, strnlen(cell.moduleName, sizeof cell.moduleName)};
}

} // namespace AM_Grid
