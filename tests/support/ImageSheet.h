#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "support/PngImage.h"

// A sheet of `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels, transparent black, for golden
// images that show one control in several states side by side.
inline PngImage makeImageSheet(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    PngImage sheet{columns * cellWidth, rows * cellHeight, {}};
    sheet.bgra.resize(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 4);
    return sheet;
}

// Copies `cell` into `sheet` as cell number `index`, counted along the rows from the top left; a cell that
// does not fit is cut at the sheet's edges.
inline void pasteIntoSheet(PngImage& sheet, const PngImage& cell, int32_t index) {
    const int32_t columns = std::max(1, sheet.width / std::max(1, cell.width));
    const int32_t left = index % columns * cell.width;
    const int32_t top = index / columns * cell.height;
    const int32_t width = std::min(cell.width, sheet.width - left);
    for (int32_t row = 0; row < cell.height && top + row < sheet.height && width > 0; ++row)
        std::copy_n(cell.bgra.begin() + static_cast<std::ptrdiff_t>(row) * cell.width * 4, width * 4,
                    sheet.bgra.begin() + (static_cast<std::ptrdiff_t>(top + row) * sheet.width + left) * 4);
}
