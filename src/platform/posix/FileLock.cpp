#include "platform/posix/FileLock.h"

#include <fcntl.h>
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

} // namespace

FileLock::~FileLock() {
    unlock();
}

bool FileLock::lock() {
    if (descriptor >= 0) return false;
    const int opened = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (opened < 0) return false;
    struct flock record = lockRecord(F_WRLCK);
    if (::fcntl(opened, F_OFD_SETLK, &record) != 0) {
        ::close(opened);
        return false;
    }
    descriptor = opened;
    return true;
}

void FileLock::unlock() {
    if (descriptor < 0) return;
    // Closing the last descriptor of the open file description releases its lock.
    ::close(descriptor);
    descriptor = -1;
}

bool FileLock::isLockedByAnyone(const std::filesystem::path& path) {
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) return false;
    struct flock record = lockRecord(F_WRLCK);
    const bool asked = ::fcntl(opened, F_OFD_GETLK, &record) == 0;
    ::close(opened);
    return asked && record.l_type != F_UNLCK;
}

} // namespace platform
