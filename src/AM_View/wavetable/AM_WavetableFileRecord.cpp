/*
 * Carries the wavetable record between raw bytes, strings and the two text lines a selector shows.
 * read and fresh yield a whole record, pathOf and setPath handle its fixed-size path field, and
 * displayLines picks its wording from the kind first, then from the location and the disk. No
 * function keeps state between calls. Text from the record or the file system passes through
 * wavetableShown before it is displayed.
 */
#include "AM_View/wavetable/AM_WavetableFileRecord.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <utf8.h>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// A formula is shown by its first characters.
constexpr std::size_t kFormulaShownCharacters = 20;

// `text` with bytes that are not UTF-8 as replacement characters.
std::string wavetableShown(const std::string& text) {
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return valid;
}

// The first `count` characters of a valid UTF-8 text.
std::string wavetableFirstCharacters(const std::string& text, std::size_t count) {
    auto at = text.begin();
    // The text must already be valid, as utf8::next throws on a broken sequence. Stepping by code
    // point keeps a multi-byte character from being cut in half.
    for (std::size_t i = 0; i < count && at != text.end(); ++i)
        utf8::next(at, text.end());
    return std::string(text.begin(), at);
}

std::string wavetableSourceLine(int32_t location, const std::filesystem::path& shownPath) {
    switch (location) {
    case WavetableFileRecord::kEmbedded:
        return "Embedded in Preset";
    case WavetableFileRecord::kNotFound:
        return "File Not Found";
    case WavetableFileRecord::kPresetFolder:
        return "Preset Diretcory";
    default:
        break;
    }
    std::error_code error;
    // The error_code overload answers false instead of throwing when the query fails, so an
    // unreachable path also reads as <empty>.
    if (!std::filesystem::is_regular_file(shownPath, error)) return "<empty>";
    return wavetableShown(shownPath.parent_path().filename().string());
}

} // namespace

namespace AM_WavetableRecord {

WavetableFileRecord fresh() {
    WavetableFileRecord record;
    std::memset(&record, 0, sizeof record);
    record.tag = WavetableFileRecord::kTag;
    return record;
}

bool read(const void* bytes, std::size_t size, WavetableFileRecord& record) {
    if (bytes == nullptr || size < sizeof(WavetableFileRecord)) return false;
    if (bytes != &record) std::memmove(&record, bytes, sizeof record);
    return true;
}

std::string pathOf(const WavetableFileRecord& record) {
    return std::string(record.path, strnlen(record.path, sizeof record.path));
}

bool setPath(WavetableFileRecord& record, std::string_view path) {
    // The terminator needs a byte too, so 511 bytes is the longest path taken. A zero inside the
    // text would make pathOf stop early.
    if (path.size() >= sizeof record.path || path.find('\0') != std::string_view::npos) {
        AM_STD::debugPrintf("wavetable path of %zu bytes refused: it does not fit the record", path.size());
        return false;
    }
    // Clearing the whole field first supplies the terminator and leaves no tail of a longer
    // earlier path.
    std::memset(record.path, 0, sizeof record.path);
    std::memcpy(record.path, path.data(), path.size());
    return true;
}

} // namespace AM_WavetableRecord

namespace AM_WavetableRecord {

DisplayLines displayLines(const WavetableFileRecord& record, const std::string& currentPath,
                          const std::string& wavetablesFolder) {
    if (record.kind == WavetableFileRecord::kFormula)
        return {"<formula>",
                wavetableFirstCharacters(wavetableShown(pathOf(record)), kFormulaShownCharacters) + "..."};
    if (record.kind == WavetableFileRecord::kNothing) return {"Click here to", "Browse Wavetables"};
    std::filesystem::path shownPath = currentPath;
    // Before a table is named the factory folder stands in.
    if (currentPath.size() < 5 && !wavetablesFolder.empty())
        shownPath = std::filesystem::path(wavetablesFolder) / "Factory";
    return {wavetableSourceLine(record.location, shownPath), wavetableShown(shownPath.filename().string())};
}

} // namespace AM_WavetableRecord
