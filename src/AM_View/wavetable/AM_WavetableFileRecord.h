#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The value a wavetable module exchanges with its selector through a parameter port, 624 bytes as the
// engine stores it. The selector writes only `path`, `location` and `kind`; every other byte travels
// unchanged.
struct WavetableFileRecord {
    static constexpr std::size_t kPathSize = 512;
    static constexpr uint32_t kTag = 0x53464472; // "rDFS" in memory order

    // Where the table came from; any other value names an ordinary file.
    enum Location : int32_t { kNotFound = 0, kWavetablesFolder = 2, kPresetFolder = 3, kEmbedded = 6 };
    enum Kind : int32_t { kFile = 0, kFormula = 3, kNothing = 4 };

    char path[kPathSize]; // relative to the wavetables folder, or the formula's text
    uint32_t tag;
    uint8_t reserved1[8];
    int32_t location;
    int32_t kind;
    uint8_t reserved2[28];
    uint8_t reserved3[64];
};
static_assert(sizeof(WavetableFileRecord) == 624, "the engine stores the record as 624 bytes");

namespace AM_WavetableRecord {

// A record as the initialiser leaves it: everything zero but the tag. [any thread]
WavetableFileRecord fresh();
// Copies the record out of `size` bytes an engine or a state handed over. False (and `record` untouched)
// when they are fewer than a record. [any thread]
bool read(const void* bytes, std::size_t size, WavetableFileRecord& record);
// The path field's text: up to its terminator, or all 512 bytes when it has none. [any thread]
std::string pathOf(const WavetableFileRecord& record);
// Writes `path` with its terminator. A path that does not fit (or holds a zero byte) is refused with a log
// line and the field is left as it was: a cut path would name another file. [any thread]
bool setPath(WavetableFileRecord& record, std::string_view path);

// The selector's two lines for `record`: where the table comes from and its name, as valid UTF-8 (bytes
// that are not become replacement characters). `currentPath` is the table's absolute path (empty for none),
// `wavetablesFolder` the scanned folder (empty when there is none), whose "Factory" stands in for a path
// too short to name a table. Asks the disk whether the file exists. [any thread]
struct DisplayLines {
    std::string upper;
    std::string lower;
};
DisplayLines displayLines(const WavetableFileRecord& record, const std::string& currentPath,
                          const std::string& wavetablesFolder);

} // namespace AM_WavetableRecord
