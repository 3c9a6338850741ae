#include "AM_Files/archive/AM_FileArchiveZipDirectory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <zlib.h>

#include "AM_Files/archive/AM_FileArchive.h"
#include "platform/posix/FileAccess.h"

namespace AM_FileArchive::ZIP {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kRecordBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kMaxComment = 0xffff;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

std::uint64_t readLittle(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// Reads `size` bytes at `offset`; false when the file holds fewer.
bool readAt(std::FILE* file, std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(into, 1, size, file) == size;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The end record closest to the file's end whose comment reaches the end exactly (or, failing that, any
// end record); its position.
std::optional<std::uint64_t> findEndRecord(std::FILE* file, std::uint64_t fileSize) {
    if (fileSize < kEndBytes) return std::nullopt;
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEndBytes + kMaxComment);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailSize));
    if (!readAt(file, fileSize - tailSize, tail.data(), tail.size())) return std::nullopt;
    std::optional<std::uint64_t> any;
    for (std::size_t at = tail.size() - kEndBytes + 1; at-- > 0;) {
        if (readLittle(&tail[at], 4) != kEndSignature) continue;
        const std::uint64_t position = fileSize - tailSize + at;
        if (position + kEndBytes + readLittle(&tail[at + 20], 2) == fileSize) return position;
        if (!any) any = position;
    }
    return any;
}

std::optional<Directory> readDirectoryPlace(std::FILE* file, std::uint64_t fileSize) {
    const auto end = findEndRecord(file, fileSize);
    if (!end) return std::nullopt;
    std::array<std::uint8_t, kEndBytes> record{};
    if (!readAt(file, *end, record.data(), record.size())) return std::nullopt;
    Directory directory{readLittle(&record[16], 4), readLittle(&record[12], 4), readLittle(&record[10], 2)};
    std::uint64_t directoryEnd = *end;
    if (directory.count == 0xffff || directory.size == 0xffffffff || directory.offset == 0xffffffff) {
        std::array<std::uint8_t, kLocatorBytes> locator{};
        if (*end < kLocatorBytes || !readAt(file, *end - kLocatorBytes, locator.data(), locator.size()) ||
            readLittle(locator.data(), 4) != kZip64LocatorSignature)
            return std::nullopt;
        const std::uint64_t zip64End = readLittle(&locator[8], 8);
        std::array<std::uint8_t, kZip64EndBytes> big{};
        if (!readAt(file, zip64End, big.data(), big.size()) ||
            readLittle(big.data(), 4) != kZip64EndSignature)
            return std::nullopt;
        directory = {readLittle(&big[48], 8), readLittle(&big[40], 8), readLittle(&big[32], 8)};
        directoryEnd = zip64End;
    }
    if (directory.size > directoryEnd) return std::nullopt;
    // Data put before the archive moves every stated offset; the directory then ends where its end
    // record starts.
    std::array<std::uint8_t, 4> signature{};
    if (directory.count != 0 && (!readAt(file, directory.offset, signature.data(), signature.size()) ||
                                 readLittle(signature.data(), 4) != kDirectorySignature))
        directory.offset = directoryEnd - directory.size;
    if (directory.offset > fileSize || directory.size > fileSize - directory.offset) return std::nullopt;
    return directory;
}

// The Zip64 values a record left at their all-ones marks, in the order the format stores them.
void applyZip64Extra(const std::vector<std::uint8_t>& extra, bool sizeMarked, bool compressedMarked,
                     bool offsetMarked, DirectoryRecord& record) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<std::uint16_t>(readLittle(&extra[at], 2));
        const std::size_t length = static_cast<std::size_t>(readLittle(&extra[at + 2], 2));
        const std::size_t start = at + 4;
        if (start + length > extra.size()) return;
        if (id == kZip64ExtraId) {
            std::size_t field = start;
            const auto take = [&](bool marked, std::uint64_t& value) {
                if (!marked) return;
                if (field + 8 <= start + length) value = readLittle(&extra[field], 8);
                field += 8;
            };
            take(sizeMarked, record.size);
            take(compressedMarked, record.compressedSize);
            take(offsetMarked, record.localOffset);
            return;
        }
        at = start + length;
    }
}

// Reads the next `size` bytes; false when the file holds fewer.
bool readNext(std::FILE* file, char* into, std::size_t size) {
    return std::fread(into, 1, size, file) == size;
}

// The record at the file's read position, which lies `room` bytes before the directory's end; the
// position moves past it, `length` bytes on.
std::optional<DirectoryRecord> readRecord(std::FILE* file, std::uint64_t room, std::uint64_t& length) {
    std::array<std::uint8_t, kRecordBytes> fixed{};
    if (room < kRecordBytes || !readNext(file, reinterpret_cast<char*>(fixed.data()), fixed.size()) ||
        readLittle(fixed.data(), 4) != kDirectorySignature)
        return std::nullopt;
    const auto nameBytes = static_cast<std::size_t>(readLittle(&fixed[28], 2));
    const auto extraBytes = static_cast<std::size_t>(readLittle(&fixed[30], 2));
    const auto commentBytes = static_cast<std::size_t>(readLittle(&fixed[32], 2));
    length = kRecordBytes + std::uint64_t{nameBytes} + extraBytes + commentBytes;
    if (length > room) return std::nullopt;
    DirectoryRecord record{.name = std::string(nameBytes, '\0'),
                           .flags = static_cast<std::uint16_t>(readLittle(&fixed[8], 2)),
                           .method = static_cast<std::uint16_t>(readLittle(&fixed[10], 2)),
                           .crc32 = static_cast<std::uint32_t>(readLittle(&fixed[16], 4)),
                           .size = readLittle(&fixed[24], 4),
                           .compressedSize = readLittle(&fixed[20], 4),
                           .localOffset = readLittle(&fixed[42], 4)};
    std::vector<std::uint8_t> extra(extraBytes);
    if (!readNext(file, record.name.data(), nameBytes) ||
        !readNext(file, reinterpret_cast<char*>(extra.data()), extra.size()))
        return std::nullopt;
    // The comment lies inside the directory, which lies inside the file.
    if (::fseeko(file, static_cast<off_t>(commentBytes), SEEK_CUR) != 0) return std::nullopt;
    applyZip64Extra(extra, record.size == 0xffffffff, record.compressedSize == 0xffffffff,
                    record.localOffset == 0xffffffff, record);
    return record;
}

// Reads exactly `size` bytes at the open file's position; false when it holds fewer.
bool readExactly(std::FILE* file, std::uint8_t* into, std::size_t size) {
    return std::fread(into, 1, size, file) == size;
}

// Where the member's stored bytes start, after its local record; nothing when that record is missing or
// the bytes would reach past the file's end.
std::optional<std::uint64_t> storedDataStart(std::FILE* file, const DirectoryRecord& record,
                                             std::string& error) {
    std::array<std::uint8_t, kLocalHeaderBytes> local{};
    if (::fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(::ftello(file));
    if (record.localOffset > fileSize || fileSize - record.localOffset < kLocalHeaderBytes ||
        ::fseeko(file, static_cast<off_t>(record.localOffset), SEEK_SET) != 0 ||
        !readExactly(file, local.data(), local.size()) || readLittle(local.data(), 4) != kLocalSignature) {
        error = "local header missing";
        return std::nullopt;
    }
    const std::uint64_t start =
        record.localOffset + kLocalHeaderBytes + readLittle(&local[26], 2) + readLittle(&local[28], 2);
    if (start > fileSize || record.compressedSize > fileSize - start) {
        error = "member data reaches past the end of the file";
        return std::nullopt;
    }
    if (::fseeko(file, static_cast<off_t>(start), SEEK_SET) != 0) return std::nullopt;
    return start;
}

// Pulls the stored bytes piece by piece and hands on what `step` makes of each piece; `step` answers false
// to stop.
bool eachStoredPiece(std::FILE* file, std::uint64_t compressedSize,
                     const std::function<bool(std::uint8_t*, std::size_t, bool last)>& step,
                     std::string& error) {
    std::vector<std::uint8_t> piece(kExtractChunkBytes);
    std::uint64_t left = compressedSize;
    do {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left));
        if (!readExactly(file, piece.data(), want)) {
            error = "read error";
            return false;
        }
        left -= want;
        if (!step(piece.data(), want, left == 0)) return false;
    } while (left > 0);
    return true;
}

} // namespace

std::optional<std::vector<DirectoryRecord>> readDirectory(std::FILE* file) {
    const std::optional<std::uint64_t> size = platform::plainFileSize(file);
    if (!size) return std::nullopt;
    const std::uint64_t fileSize = *size;
    const auto directory = readDirectoryPlace(file, fileSize);
    if (!directory || directory->count > directory->size / kRecordBytes) return std::nullopt;
    std::vector<DirectoryRecord> records;
    records.reserve(static_cast<std::size_t>(directory->count));
    // One seek, then one sequential pass through the stream's buffer.
    if (::fseeko(file, static_cast<off_t>(directory->offset), SEEK_SET) != 0) return std::nullopt;
    const std::uint64_t end = directory->offset + directory->size;
    std::uint64_t at = directory->offset;
    for (std::uint64_t index = 0; index < directory->count; ++index) {
        std::uint64_t length = 0;
        auto record = readRecord(file, end - at, length);
        if (!record) return std::nullopt;
        at += length;
        records.push_back(std::move(*record));
    }
    return records;
}

bool spansOverlap(const std::vector<DirectoryRecord>& records) {
    std::vector<const DirectoryRecord*> sorted;
    sorted.reserve(records.size());
    for (const DirectoryRecord& record : records)
        sorted.push_back(&record);
    std::sort(sorted.begin(), sorted.end(), [](const DirectoryRecord* a, const DirectoryRecord* b) {
        return a->localOffset < b->localOffset;
    });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const DirectoryRecord& before = *sorted[i - 1];
        const std::uint64_t room = sorted[i]->localOffset - before.localOffset;
        if (room < kLocalHeaderBytes || room - kLocalHeaderBytes < before.compressedSize) return true;
    }
    return false;
}

bool isDirectlyReadable(const DirectoryRecord& record) {
    return (record.flags & kEncryptedFlag) == 0 && (record.method == kStored || record.method == kDeflated);
}

bool readStoredMember(std::FILE* file, const DirectoryRecord& record,
                      const std::function<bool(const std::uint8_t*, std::size_t)>& sink, std::string& error) {
    error.clear();
    if (!isDirectlyReadable(record) || !storedDataStart(file, record, error)) {
        if (error.empty()) error = "read error";
        return false;
    }
    std::uint64_t done = 0;
    auto crc = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
    bool taken = true;
    // Takes the next uncompressed bytes; more than declared is an error.
    const auto give = [&](const std::uint8_t* data, std::size_t size) {
        if (size > record.size - done) {
            error = "member yields more bytes than it declares";
            return false;
        }
        done += size;
        crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(size)));
        taken = sink(data, size);
        return taken;
    };
    bool read = false;
    if (record.method == kStored) {
        read = eachStoredPiece(
            file, record.compressedSize,
            [&](std::uint8_t* data, std::size_t size, bool) { return give(data, size); }, error);
    } else {
        z_stream stream{};
        if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            error = "inflate could not start";
            return false;
        }
        std::vector<std::uint8_t> out(kExtractChunkBytes);
        bool ended = false;
        read = eachStoredPiece(
            file, record.compressedSize,
            [&](std::uint8_t* data, std::size_t size, bool) {
                stream.next_in = data;
                stream.avail_in = static_cast<uInt>(size);
                while (!ended && (stream.avail_in > 0 || stream.avail_out == 0)) {
                    stream.next_out = out.data();
                    stream.avail_out = static_cast<uInt>(out.size());
                    const int result = ::inflate(&stream, Z_NO_FLUSH);
                    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                        error = "data is not deflated";
                        return false;
                    }
                    ended = result == Z_STREAM_END;
                    const std::size_t made = out.size() - stream.avail_out;
                    if (made > 0 && !give(out.data(), made)) return false;
                    if (result == Z_BUF_ERROR) break;
                }
                return true;
            },
            error);
        ::inflateEnd(&stream);
    }
    if (!read) return false;
    if (done != record.size) {
        error =
            "Decompressed lenght is " + std::to_string(done) + " but expected " + std::to_string(record.size);
        return false;
    }
    if (crc != record.crc32) {
        error = "CRC error";
        return false;
    }
    return true;
}

} // namespace AM_FileArchive::ZIP
