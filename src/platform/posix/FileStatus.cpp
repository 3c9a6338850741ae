#include "platform/posix/FileStatus.h"

#include <sys/stat.h>

namespace platform {

FileStatus statPath(const std::filesystem::path& path) {
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) return {};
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

} // namespace platform
