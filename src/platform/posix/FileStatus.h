#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// What one stat call tells about a path (symbolic links followed).
struct FileStatus {
    bool exists = false;
    bool isRegularFile = false;
    bool isFolder = false;
    std::uint64_t byteSize = 0;
    std::int64_t modifiedSeconds = 0; // st_mtim, whole seconds since 1970
    std::int64_t modifiedNanoseconds =
        0; // st_mtim to the nanosecond since 1970: an edit within a second shows
};

// One stat of `path`; a missing or unreadable path gives exists false. [any thread] Touches the disk.
FileStatus statPath(const std::filesystem::path& path);

} // namespace platform
