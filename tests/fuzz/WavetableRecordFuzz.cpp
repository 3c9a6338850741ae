#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <utf8.h>

#include "AM_View/wavetable/AM_WavetableFileRecord.h"

namespace {

void wavetableRecordCheck(bool condition) {
    if (!condition) std::abort();
}

} // namespace

// Each input is the block a module, a preset or a state hands to the wavetable selector as its file
// record: a block shorter than a record is refused and changes nothing; a record taken has a path of at
// most its 512 bytes, terminated or not, and gives two display lines of valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    WavetableFileRecord record = AM_WavetableRecord::fresh();
    const WavetableFileRecord before = record;
    if (!AM_WavetableRecord::read(bytes.data(), bytes.size(), record)) {
        wavetableRecordCheck(std::memcmp(&record, &before, sizeof record) == 0);
        return 0;
    }
    const std::string path = AM_WavetableRecord::pathOf(record);
    wavetableRecordCheck(path.size() <= WavetableFileRecord::kPathSize);
    const std::string current = "/nonexistent-wavetables/" + path;
    const AM_WavetableRecord::DisplayLines lines =
        AM_WavetableRecord::displayLines(record, current, "/nonexistent-wavetables");
    wavetableRecordCheck(utf8::is_valid(lines.upper.begin(), lines.upper.end()));
    wavetableRecordCheck(utf8::is_valid(lines.lower.begin(), lines.lower.end()));
    // Setting the path it read gives it back, or refuses it whole.
    WavetableFileRecord copy = AM_WavetableRecord::fresh();
    if (AM_WavetableRecord::setPath(copy, path))
        wavetableRecordCheck(AM_WavetableRecord::pathOf(copy) == path);
    return 0;
}
