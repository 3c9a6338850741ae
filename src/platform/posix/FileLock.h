#pragma once

#include <filesystem>
#include <string>

namespace platform {

// An exclusive lock on bytes 0 to 3 of a lock file, held through an open-file-description lock: two
// FileLock objects conflict even inside one process, and the system drops the lock when the holder's
// process ends in any way (kill -9 included), so a lock file left behind locks again at the next try.
// The file itself is never deleted: an unlink while another process holds or is about to take the lock
// would let two holders lock two different files of the same name. The lock file is only ever a regular
// file of its own: a symbolic link (dangling or not), a FIFO, a device or a folder in its place is refused
// and never followed, created through or opened for writing. Not thread-safe itself: one owner.
// [any thread] Touches the disk.
class FileLock {
public:
    // What one try to take the lock found.
    enum class Attempt {
        taken,    // this object holds the lock now
        busy,     // another holder has it (or this object does already)
        unusable, // the lock file cannot be opened or is not a regular file; failure() says why
    };

    explicit FileLock(std::filesystem::path path) : path(std::move(path)) {}
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating) the file and takes the lock without waiting.
    Attempt tryLock();
    // tryLock() == Attempt::taken.
    bool lock();
    // Releases the lock when held.
    void unlock();
    bool isHeld() const { return descriptor >= 0; }
    // Why the last try found the lock file unusable ("a symbolic link", "not a regular file", or the
    // system's word for the failed open); empty after any other outcome.
    const std::string& failure() const { return lastFailure; }

    // Whether some holder (this process or another) has the lock on `path` now; false when the file is
    // missing, cannot be opened or is not a regular file.
    static bool isLockedByAnyone(const std::filesystem::path& path);

    const std::filesystem::path& filePath() const { return path; }

private:
    std::filesystem::path path;
    std::string lastFailure;
    int descriptor = -1;
};

} // namespace platform
