#include "platform/posix/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileStatus statPath(const std::filesystem::path& path) {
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
    status.modifiedNanoseconds =
        status.modifiedSeconds * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return status;
}

OpenFolder::OpenFolder(const std::filesystem::path& folder)
    : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
    if (fd >= 0) ::close(fd);
}

} // namespace platform
