#include "platform/posix/SharedCounter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace platform {
namespace {

constexpr std::size_t kCounterBytes = sizeof(std::uint64_t);
// A bump holds the file's lock for one read and one write. A process that keeps it longer (stopped in a
// debugger, or no counter of ours) is waited for this long, after which the count is added without it.
constexpr int kLockTries = 100;
constexpr auto kLockRetryDelay = std::chrono::milliseconds(1);

// The count the file holds; bytes past a short file's end count as zeros.
std::uint64_t readCount(int file) {
    unsigned char bytes[kCounterBytes] = {};
    const ssize_t read = ::pread(file, bytes, kCounterBytes, 0);
    if (read <= 0) return 0;
    std::uint64_t count = 0;
    std::memcpy(&count, bytes, kCounterBytes);
    return count;
}

bool lockFile(int file) {
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) return true;
        std::this_thread::sleep_for(kLockRetryDelay);
    }
    return false;
}

} // namespace

SharedCounter::~SharedCounter() {
    close();
}

bool SharedCounter::open(const std::filesystem::path& where) {
    close();
    const std::lock_guard<std::mutex> hold(guard);
    path = where;
    followPath();
    return file >= 0;
}

void SharedCounter::close() {
    const std::lock_guard<std::mutex> hold(guard);
    closeFile();
    path.clear();
}

bool SharedCounter::isOpen() const {
    const std::lock_guard<std::mutex> hold(guard);
    return file >= 0;
}

std::uint64_t SharedCounter::load() const {
    const std::lock_guard<std::mutex> hold(guard);
    followPath();
    return file >= 0 ? readCount(file) : 0;
}

std::uint64_t SharedCounter::bump() const {
    const std::lock_guard<std::mutex> hold(guard);
    followPath();
    if (file < 0) return 0;
    // flock belongs to the open file, so it also keeps apart two counters of this process on one path.
    const bool locked = lockFile(file);
    const std::uint64_t before = readCount(file);
    const std::uint64_t after = before + 1;
    const bool written = ::pwrite(file, &after, kCounterBytes, 0) == static_cast<ssize_t>(kCounterBytes);
    if (locked) ::flock(file, LOCK_UN);
    return written ? before : 0;
}

void SharedCounter::followPath() const {
    if (path.empty()) return;
    if (file >= 0 && isStillNamed()) return;
    lookAtPath();
}

// A file that another process replaced or removed (a rename over it, an unlink) lost its only name, which a
// look at the open file tells without walking the path: that walk cost an idle editor more than the rest of
// its tick. A file renamed away keeps its name elsewhere; the path is looked at again once in
// kPathLookInterval for it.
bool SharedCounter::isStillNamed() const {
    const auto now = std::chrono::steady_clock::now();
    if (now - pathLookedAt >= kPathLookInterval) return false;
    struct stat opened = {};
    return ::fstat(file, &opened) == 0 && opened.st_nlink > 0;
}

void SharedCounter::lookAtPath() const {
    pathLookedAt = std::chrono::steady_clock::now();
    struct stat named = {};
    const bool found = ::lstat(path.c_str(), &named) == 0;
    if (found && file >= 0 && named.st_dev == device && named.st_ino == inode) return;
    closeFile();
    if (found && !S_ISREG(named.st_mode)) return;
    // No O_TRUNC: another process may have counted in it already. O_NONBLOCK: a FIFO put there between
    // the look and the open must not hold the open.
    const int opened = ::open(path.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (opened < 0) return;
    struct stat status = {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(opened);
        return;
    }
    file = opened;
    device = status.st_dev;
    inode = status.st_ino;
}

void SharedCounter::closeFile() const {
    if (file < 0) return;
    ::close(file);
    file = -1;
}

} // namespace platform
