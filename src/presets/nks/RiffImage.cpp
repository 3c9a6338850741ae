/*
 * Parses the RIFF container of a file held in one string. Reading from a path ends in the
 * constructor, which checks the header, fixes where the content ends and walks the top-level
 * chunks once, so a bad chunk size throws before the caller has an object. Later lookups repeat
 * that walk and hand out views into the string, which stay valid only as long as the image keeps
 * it.
 */
#include "presets/nks/RiffImage.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "presets/nks/NksExceptions.h"

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kFormTypeEnd = 12;

} // namespace

uint32_t readLittleEndian32(const char* data) {
    // Plain char may be signed, and a byte such as 0xF0 would then spread its sign into the higher
    // bits.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string riffIdText(uint32_t id) {
    std::string text(4, '?');
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<char>(id >> (8 * i));
        if (c >= ' ' && c <= '~') text[i] = c;
    }
    return text;
}

RiffImage::RiffImage(std::string fileBytes) : bytes(std::move(fileBytes)) {
    if (bytes.size() < kFormTypeEnd || bytes.compare(0, 4, "RIFF") != 0)
        throw FormatException("Not a RIFF file");
    // The RIFF size counts from byte 8: a size of 100 ends the content at 108, or at 60 when the
    // file has only 60 bytes.
    end =
        std::min<std::size_t>(bytes.size(), kHeaderSize + std::size_t{readLittleEndian32(bytes.data() + 4)});
    // A RIFF size below 4 would end the content before byte 12, where walk starts, and its
    // unsigned `end - at` would wrap.
    end = std::max(end, kFormTypeEnd);
    formType = readLittleEndian32(bytes.data() + kHeaderSize);
    // This visitor does not stop the walk, so it reaches and checks the last chunk.
    walk([](const Chunk&) { return false; });
}

RiffImage RiffImage::readFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        throw FormatException(formatString("Can't read \"%s\": %s", path.c_str(), error.message().c_str()));
    if (size > kMaxFileSize)
        throw FormatException(formatString("Broken NKS file (larger than %zu MiB)", kMaxFileSize >> 20));
    std::string content(static_cast<std::size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file that shrank after its size was taken fails here instead of leaving zero bytes at the
    // end.
    if (!in || in.gcount() != static_cast<std::streamsize>(content.size()))
        throw FormatException(formatString("Can't read \"%s\"", path.c_str()));
    return RiffImage(std::move(content));
}

template <class Visit> void RiffImage::walk(Visit visit) const {
    std::size_t at = kFormTypeEnd;
    while (end - at >= kHeaderSize) {
        const uint32_t id = readLittleEndian32(bytes.data() + at);
        const std::size_t size = readLittleEndian32(bytes.data() + at + 4);
        at += kHeaderSize;
        if (size > end - at)
            throw FormatException(formatString("Broken NKS file (\"%s\" chunk runs past the end of the file)",
                                               riffIdText(id).c_str()));
        if (visit(Chunk{id, std::string_view(bytes).substr(at, size)})) return;
        at += size;
        // Capping the pad at the bytes left keeps `at` from passing `end`, which the loop
        // condition relies on.
        at += std::min<std::size_t>(size % 2, end - at); // the pad byte after an odd body
    }
}

std::optional<RiffImage::Chunk> RiffImage::findChunk(uint32_t id) const {
    std::optional<Chunk> found;
    walk([&](const Chunk& chunk) {
        if (chunk.id == id) found = chunk;
        return found.has_value();
    });
    return found;
}
