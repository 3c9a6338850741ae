#pragma once

#include <cstdio>
#include <string>

// A stdio stream that writes into memory, for writers that take a FILE* but whose output is put on disk
// in one step afterwards (or not at all). [one thread]
namespace platform {

class MemoryStream {
public:
    // Opens the stream; `file()` is null when memory for it could not be had.
    MemoryStream();
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return stream; }
    // Closes the stream and gives what was written; empty after a failed write. Once only: afterwards
    // `file()` is null.
    std::string take();

private:
    std::FILE* stream = nullptr;
    char* buffer = nullptr;
    std::size_t size = 0;
};

} // namespace platform
