#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// Where each member of a ZIP file lies, read from the file's central directory, for the checks libzip
// does not make: two members whose stored bytes overlap (or share one local record) can make a small
// archive unpack into many times its size. [any thread] Reads the disk; the bytes are untrusted.
namespace AM_FileArchive::ZIP {

// One central directory record's claim on the file.
struct StoredSpan {
    std::uint64_t localOffset = 0;    // where the member's local record starts
    std::uint64_t compressedSize = 0; // the stored bytes that follow its local header
};

// The records in the directory's order (libzip's index order), Zip64 values taken from their extra
// fields. Nothing when the end record or a directory record cannot be read or is cut short.
std::optional<std::vector<StoredSpan>> readStoredSpans(const std::filesystem::path& path);

// Whether any two spans overlap: sorted by offset, each must start at or after the end of the one before,
// its local record being at least the 30 bytes of a local header and its stored bytes long.
bool spansOverlap(std::vector<StoredSpan> spans);

} // namespace AM_FileArchive::ZIP
