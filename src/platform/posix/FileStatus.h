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

// What a folder's entry is, from the listing itself: a symbolic link is not followed.
enum class EntryKind { folder, file, link, other };

// One entry of a FolderListing; `name` lasts until the next call to next().
struct FolderEntry {
    const char* name = nullptr;
    EntryKind kind = EntryKind::other;
};

// The entries of a folder one by one, "." and ".." left out, with no allocation per entry: a walk of a
// large library lists every file at every start. The listing's descriptor serves statInFolder meanwhile.
// [any thread] Touches the disk.
class FolderListing {
public:
    explicit FolderListing(const std::filesystem::path& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    // The errno of a folder that could not be opened; 0 when it is open.
    int openError() const { return error; }
    int descriptor() const;
    // The next entry; false at the end of the listing or on a failure to read it.
    bool next(FolderEntry& entry);

private:
    void* listing = nullptr; // the DIR of <dirent.h>
    int error = 0;
};

} // namespace platform
