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

// One stat of the entry `name` of the open folder `folder` (a descriptor), symbolic links followed: the
// kernel looks up one name instead of every folder of a path, which is most of a stat's cost in a walk of
// many files. Gives exists false as statPath does. [any thread] Touches the disk.
FileStatus statInFolder(int folder, const char* name);

// A folder held open for statInFolder, closed with the object; descriptor() is negative when the folder
// could not be opened. [any thread]
class OpenFolder {
public:
    explicit OpenFolder(const std::filesystem::path& folder);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int descriptor() const { return fd; }

private:
    int fd;
};

} // namespace platform
