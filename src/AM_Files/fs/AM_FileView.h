#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// Read-only views of a whole file, or of bytes already in memory, as one pointer and one byte count. The
// framework's file readers parse through `data` and `size` alone, whatever the source. A view is used by
// one thread at a time; separate views of the same file may live on several threads.
namespace AM_FileView {

struct Buffer {
    // The body of a view: bytes that are not modified through it.
    class Impl {
    public:
        virtual ~Impl() = default;
        virtual const std::uint8_t* data() const = 0;
        virtual std::uint64_t size() const = 0;
    };
};

struct Buffered {
    // Bytes handed over in a vector, for content that was produced in memory (an archive entry that was
    // decompressed, for one).
    class Impl final : public Buffer::Impl {
    public:
        explicit Impl(std::vector<std::uint8_t>&& content) : bytes(std::move(content)) {}
        const std::uint8_t* data() const override { return bytes.data(); }
        std::uint64_t size() const override { return bytes.size(); }

    private:
        std::vector<std::uint8_t> bytes;
    };
};

// The handle readers hold: one body, or none. An empty handle has null `data` and `size` 0. Movable, not
// copyable; destroying it frees the body.
class FileMap {
public:
    // The bytes of a whole file. The file is read into memory rather than mapped: a file that another
    // program truncates while it is viewed must not fault the process (a mapped page past the new end
    // would). Files over kMaxFileBytes are refused.
    class Impl final : public Buffer::Impl {
    public:
        // Reads the file; false (and one "ERROR:" log line) when it cannot be read. [any thread]
        bool load(const std::filesystem::path& path);
        const std::uint8_t* data() const override { return bytes.data(); }
        std::uint64_t size() const override { return bytes.size(); }

    private:
        std::vector<std::uint8_t> bytes;
    };

    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

    FileMap() = default;
    // A view of the file at `path`; empty when the file is missing, empty or cannot be read. Never throws.
    // [any thread] Reads the whole file; not for the audio thread.
    explicit FileMap(const std::filesystem::path& path);
    // Takes over a body built elsewhere (an archive reader's entry in memory).
    explicit FileMap(std::unique_ptr<Buffer::Impl> body) : body(std::move(body)) {}
    FileMap(FileMap&&) noexcept = default;
    FileMap& operator=(FileMap&&) noexcept = default;
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // The first byte, or null when the handle is empty.
    const std::uint8_t* data() const { return body ? body->data() : nullptr; }
    // The byte count, or 0 when the handle is empty.
    std::uint64_t size() const { return body ? body->size() : 0; }

private:
    std::unique_ptr<Buffer::Impl> body;
};

} // namespace AM_FileView
