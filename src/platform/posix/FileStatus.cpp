/*
 * Reads file facts with fstatat and walks folders with opendir and readdir. A walk builds a
 * FolderListing, calls next until it returns false, and can pass the listing's descriptor with an
 * entry's name to statInFolder. Entry kinds describe a link itself while stats follow it, so a
 * link to a folder is a link in the listing but a folder in its FileStatus.
 */
#include "platform/posix/FileStatus.h"

#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileStatus statPath(const std::filesystem::path& path) {
    // AT_FDCWD resolves a relative path from the working directory; an absolute path ignores it.
    return statInFolder(AT_FDCWD, path.c_str());
}

FileStatus statInFolder(int folder, const char* name) {
    struct stat info = {};
    if (::fstatat(folder, name, &info, 0) != 0) return {};
    FileStatus status;
    status.exists = true;
    status.isRegularFile = S_ISREG(info.st_mode);
    status.isFolder = S_ISDIR(info.st_mode);
    status.byteSize = static_cast<std::uint64_t>(info.st_size);
    status.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    // tv_nsec holds only the part below a second, so 5 s and 20 ns give 5000000020.
    status.modifiedNanoseconds =
        status.modifiedSeconds * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return status;
}

OpenFolder::OpenFolder(const std::filesystem::path& folder)
    : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
    if (fd >= 0) ::close(fd);
}

namespace {

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

// The kind the listing tells; a file system that tells none is asked with one lstat of the name.
EntryKind kindOf(int folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::folder;
    case DT_REG:
        return EntryKind::file;
    case DT_LNK:
        return EntryKind::link;
    case DT_UNKNOWN: {
        struct stat info = {};
        if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
        return kindOfMode(info.st_mode);
    }
    default:
        return EntryKind::other;
    }
}

} // namespace

FolderListing::FolderListing(const std::filesystem::path& folder) : listing(::opendir(folder.c_str())) {
    // The ENOENT fallback keeps openError() nonzero whenever there is no listing.
    if (listing == nullptr) error = errno != 0 ? errno : ENOENT;
}

FolderListing::~FolderListing() {
    if (listing != nullptr) ::closedir(static_cast<DIR*>(listing));
}

int FolderListing::descriptor() const {
    return listing != nullptr ? ::dirfd(static_cast<DIR*>(listing)) : -1;
}

bool FolderListing::next(FolderEntry& entry) {
    if (listing == nullptr) return false;
    while (const dirent* found = ::readdir(static_cast<DIR*>(listing))) {
        const std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        // Points into readdir's own entry, which the next read may overwrite and closedir ends; a
        // caller that keeps the name must copy it.
        entry.name = found->d_name;
        entry.kind = kindOf(descriptor(), *found);
        return true;
    }
    return false;
}

} // namespace platform
