#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A RIFF file read whole into memory and checked before anything in it is used: the header, then every
// chunk header of the top level against the bytes that remain. Readers take chunk bodies from it as views
// that always lie inside the file. It reads NKS files; writing goes through libgig's RIFF classes, whose
// reader trusts the sizes in a file (a 12-byte file claiming 4 GiB keeps it busy for minutes, and chunk
// bodies are allocated at the size a header names), so files from users never reach it.
//
// Lenient where nothing is at stake: a RIFF size beyond the end of the file (a file cut at a chunk
// boundary) or a missing last pad byte is accepted, and the chunks that are there can be read; bytes after
// the RIFF size and a trailing piece shorter than a chunk header are ignored.
// [not the audio thread] Reads files and allocates.
class RiffImage {
public:
    // NKS files hold a few kilobytes of metadata and a plug-in state; anything larger is refused unread.
    static constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

    struct Chunk {
        uint32_t id = 0;
        std::string_view body; // inside the image's bytes, without the pad byte
    };

    // Takes the bytes of a whole file. Throws FormatException "Not a RIFF file" for a file without the
    // 12-byte RIFF header, and "Broken NKS file (\"%s\" chunk runs past the end of the file)" for a chunk
    // that claims more bytes than remain.
    explicit RiffImage(std::string fileBytes);
    // Reads the file at `path`; FormatException when it cannot be read or is larger than kMaxFileSize.
    static RiffImage readFile(const std::filesystem::path& path);

    RiffImage(const RiffImage&) = delete;
    RiffImage& operator=(const RiffImage&) = delete;
    RiffImage(RiffImage&&) = default;

    uint32_t getFormType() const { return formType; }
    // The first top-level chunk with `id`, or none.
    std::optional<Chunk> findChunk(uint32_t id) const;

private:
    // Walks the top-level chunks; `visit` returns true to stop. Throws for a chunk that runs past the end.
    template <class Visit> void walk(Visit visit) const;

    std::string bytes;
    std::size_t end = 0; // end of the RIFF content within the bytes
    uint32_t formType = 0;
};

// The 32-bit chunk id of a four-character code, as it is stored: the first character in the low byte.
constexpr uint32_t riffId(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// The four characters of a chunk id; bytes outside printable ASCII show as '?'.
std::string riffIdText(uint32_t id);

// A little-endian 32-bit number at `data`.
uint32_t readLittleEndian32(const char* data);
