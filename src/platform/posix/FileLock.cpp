#include "platform/posix/FileLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr off_t kLockedBytes = 4;

struct flock lockRecord(short type) {
    struct flock record = {};
    record.l_type = type;
    record.l_whence = SEEK_SET;
    record.l_start = 0;
    record.l_len = kLockedBytes;
    return record;
}

// The lock file opened as a regular file of its own, or -1 with the cause in `failure`. A link in its
// place is never followed (O_NOFOLLOW: a dangling one would otherwise create its target), a FIFO never
// waited on (O_NONBLOCK), and whatever else than a regular file it turns out to be is closed again. The
// look before the open keeps a device from being opened at all; the look after it covers a swap between
// the two.
int openRegular(const std::filesystem::path& path, int flags, std::string& failure) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        failure = S_ISLNK(info.st_mode) ? "a symbolic link" : "not a regular file";
        return -1;
    }
    const int opened = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (opened < 0) {
        failure = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return -1;
    }
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        failure = "not a regular file";
        return -1;
    }
    return opened;
}

} // namespace

FileLock::~FileLock() {
    unlock();
}

FileLock::Attempt FileLock::tryLock() {
    lastFailure.clear();
    if (descriptor >= 0) return Attempt::busy;
    const int opened = openRegular(path, O_CREAT | O_RDWR, lastFailure);
    if (opened < 0) return Attempt::unusable;
    struct flock record = lockRecord(F_WRLCK);
    if (::fcntl(opened, F_OFD_SETLK, &record) != 0) {
        const int cause = errno;
        ::close(opened);
        if (cause == EAGAIN || cause == EACCES) return Attempt::busy;
        lastFailure = std::strerror(cause);
        return Attempt::unusable;
    }
    descriptor = opened;
    return Attempt::taken;
}

bool FileLock::lock() {
    return tryLock() == Attempt::taken;
}

void FileLock::unlock() {
    if (descriptor < 0) return;
    // Closing the last descriptor of the open file description releases its lock.
    ::close(descriptor);
    descriptor = -1;
}

bool FileLock::isLockedByAnyone(const std::filesystem::path& path) {
    std::string failure;
    const int opened = openRegular(path, O_RDONLY, failure);
    if (opened < 0) return false;
    struct flock record = lockRecord(F_WRLCK);
    const bool asked = ::fcntl(opened, F_OFD_GETLK, &record) == 0;
    ::close(opened);
    return asked && record.l_type != F_UNLCK;
}

} // namespace platform
