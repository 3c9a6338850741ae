#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AM_View/arrangement/AM_GridStructure.h"

namespace {

void gridRecordCheck(bool condition) {
    if (!condition) std::abort();
}

} // namespace

// Each input is the data block of the grid parameter as an engine or a preset hands it to the module grid:
// a record it takes has columns and rows it can divide by and index with, and names of at most eight
// characters; a record it refuses leaves the previous one untouched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    AM_GridStructure record{};
    std::memset(&record, 0x5A, sizeof record);
    const AM_GridStructure before = record;
    if (!AM_Grid::read(bytes.data(), bytes.size(), record)) {
        gridRecordCheck(std::memcmp(&record, &before, sizeof record) == 0);
        return 0;
    }
    gridRecordCheck(record.magic == AM_GridStructure::kMagic);
    gridRecordCheck(record.columns >= 1 && record.columns <= AM_GridStructure::kMaxColumns);
    gridRecordCheck(record.rows >= 1 && record.rows <= AM_GridStructure::kMaxRows);
    for (const auto& row : record.cells)
        for (const AM_GridCell& cell : row)
            gridRecordCheck(AM_Grid::nameOf(cell).size() <= sizeof cell.moduleName);
    return 0;
}
