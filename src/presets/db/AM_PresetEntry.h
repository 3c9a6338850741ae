#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace AM_Presets {

// One preset as the preset lists show it, read from a row of the preset database.
struct PresetEntry {
    std::int64_t presetID = 0;
    std::string name;      // UTF-8, without extension
    std::string extension; // with its dot, empty for an unknown type
    std::filesystem::path fsFolder;
    std::string dbFolder;            // database path, "\" between the parts
    std::int32_t favouriteMark = -1; // the mark's tag number (0 junk), -1 for none
    std::wstring sortKey;            // filled on first use by the preset sorts
};

} // namespace AM_Presets
