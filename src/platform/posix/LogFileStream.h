#pragma once

#include <cstdio>
#include <filesystem>

namespace platform {

// Opens the debug log's file as a buffered stream for reading, or for writing with its old content
// discarded (created when missing), only when it is a regular file: a symbolic link is not followed (so the
// log never writes through it to another file) and a FIFO or device is never waited on. Null when the path
// is anything else or cannot be opened. [any thread] Touches the disk.
std::FILE* openRegularFileStream(const std::filesystem::path& path, bool forWriting);

} // namespace platform
