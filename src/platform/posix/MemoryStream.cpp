/*
 * Collects stdio output in a heap buffer that open_memstream grows and this class frees.
 */
#include "platform/posix/MemoryStream.h"

#include <cstdlib>

namespace platform {

MemoryStream::MemoryStream() : stream(open_memstream(&buffer, &size)) {}

MemoryStream::~MemoryStream() {
    if (stream != nullptr) std::fclose(stream);
    std::free(buffer);
}

std::string MemoryStream::take() {
    if (stream == nullptr) return {};
    const bool failed = std::ferror(stream) != 0;
    // fclose flushes and brings `buffer` and `size` up to date, so both are read only after it.
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    std::string text = failed || !closed || buffer == nullptr ? std::string() : std::string(buffer, size);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
    return text;
}

} // namespace platform
