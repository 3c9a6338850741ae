#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A ZIP file's central directory read in one pass, and its stored and deflated members read straight from
// the file: evaluating an archive then costs one sequential read of its directory (libzip's open parses
// every record again and converts every date through the time zone). The bytes are untrusted: every
// length is checked against the directory and the file. It also makes the check libzip does not make: two
// members whose stored bytes overlap (or share one local record) can make a small archive unpack into
// many times its size. [any thread] Reads the disk.
namespace AM_FileArchive::ZIP {

// One central directory record, Zip64 values taken from its extra field.
struct DirectoryRecord {
    std::string name;         // as stored
    std::uint16_t flags = 0;  // general purpose bits; bit 0: encrypted
    std::uint16_t method = 0; // 0 stored, 8 deflated, others left to libzip
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;           // uncompressed
    std::uint64_t compressedSize = 0; // the stored bytes that follow its local header
    std::uint64_t localOffset = 0;    // where the member's local record starts
};

// The records in the directory's order (libzip's index order), read from the open `file` (a plain file:
// platform::openPlainFileForReading). Nothing when it is no plain file, or the end record or a directory
// record cannot be read or is cut short.
std::optional<std::vector<DirectoryRecord>> readDirectory(std::FILE* file);

// Whether any two records' stored bytes overlap: sorted by offset, each must start at or after the end of
// the one before, its local record being at least the 30 bytes of a local header and its stored bytes long.
bool spansOverlap(const std::vector<DirectoryRecord>& records);

// Whether readStoredMember can read the member: stored or deflated, not encrypted.
bool isDirectlyReadable(const DirectoryRecord& record);

// Hands the member's bytes to `sink` in pieces of at most kExtractChunkBytes, from the open `file` of the
// archive. Fails (with the reason in `error`) when the local record does not fit the file, the data does
// not inflate, yields other than `record.size` bytes or another CRC, or the sink answers false (`error`
// left empty).
bool readStoredMember(std::FILE* file, const DirectoryRecord& record,
                      const std::function<bool(const std::uint8_t*, std::size_t)>& sink, std::string& error);

} // namespace AM_FileArchive::ZIP
