#include "platform/posix/LogFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr mode_t kLogFileMode = 0666;

} // namespace

std::FILE* openRegularFileStream(const std::filesystem::path& path, bool forWriting) {
    // O_NONBLOCK: opening a FIFO neither waits for a peer nor succeeds into a wait later; no O_TRUNC
    // before the check, so that nothing but a regular file is ever emptied.
    const int access = forWriting ? O_WRONLY | O_CREAT : O_RDONLY;
    const int fd =
        ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kLogFileMode);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool ready = regular && (!forWriting || ::ftruncate(fd, 0) == 0) &&
                       ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    std::FILE* stream = ready ? ::fdopen(fd, forWriting ? "w" : "r") : nullptr;
    if (stream == nullptr) ::close(fd);
    return stream;
}

} // namespace platform
