#include "AM_Files/archive/AM_FileArchiveZipDirectory.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace AM_FileArchive::ZIP {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kRecordBytes = 46;
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::size_t kMaxComment = 0xffff;

std::uint64_t readLittle(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// Reads `size` bytes at `offset`; false when the file holds fewer.
bool readAt(std::ifstream& file, std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(file.gcount()) == size;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The end record closest to the file's end whose comment reaches the end exactly (or, failing that, any
// end record); its position.
std::optional<std::uint64_t> findEndRecord(std::ifstream& file, std::uint64_t fileSize) {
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

std::optional<Directory> readDirectoryPlace(std::ifstream& file, std::uint64_t fileSize) {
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
                     bool offsetMarked, StoredSpan& span) {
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
            std::uint64_t size = 0;
            take(sizeMarked, size);
            take(compressedMarked, span.compressedSize);
            take(offsetMarked, span.localOffset);
            return;
        }
        at = start + length;
    }
}

} // namespace

std::optional<std::vector<StoredSpan>> readStoredSpans(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const std::uint64_t fileSize = fs::file_size(path, error);
    if (!file || error) return std::nullopt;
    const auto directory = readDirectoryPlace(file, fileSize);
    if (!directory || directory->count > directory->size / kRecordBytes) return std::nullopt;
    std::vector<StoredSpan> spans;
    spans.reserve(static_cast<std::size_t>(directory->count));
    std::uint64_t at = directory->offset;
    const std::uint64_t end = directory->offset + directory->size;
    for (std::uint64_t index = 0; index < directory->count; ++index) {
        std::array<std::uint8_t, kRecordBytes> record{};
        if (end - at < kRecordBytes || !readAt(file, at, record.data(), record.size()) ||
            readLittle(record.data(), 4) != kDirectorySignature)
            return std::nullopt;
        const std::uint64_t nameBytes = readLittle(&record[28], 2);
        const std::uint64_t extraBytes = readLittle(&record[30], 2);
        const std::uint64_t commentBytes = readLittle(&record[32], 2);
        const std::uint64_t recordEnd = at + kRecordBytes + nameBytes + extraBytes + commentBytes;
        if (recordEnd > end) return std::nullopt;
        StoredSpan span{readLittle(&record[42], 4), readLittle(&record[20], 4)};
        std::vector<std::uint8_t> extra(static_cast<std::size_t>(extraBytes));
        if (!readAt(file, at + kRecordBytes + nameBytes, extra.data(), extra.size())) return std::nullopt;
        applyZip64Extra(extra, readLittle(&record[24], 4) == 0xffffffff, span.compressedSize == 0xffffffff,
                        span.localOffset == 0xffffffff, span);
        spans.push_back(span);
        at = recordEnd;
    }
    return spans;
}

bool spansOverlap(std::vector<StoredSpan> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const StoredSpan& a, const StoredSpan& b) { return a.localOffset < b.localOffset; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const StoredSpan& before = spans[i - 1];
        const std::uint64_t room = spans[i].localOffset - before.localOffset;
        if (room < kLocalHeaderBytes || room - kLocalHeaderBytes < before.compressedSize) return true;
    }
    return false;
}

} // namespace AM_FileArchive::ZIP
