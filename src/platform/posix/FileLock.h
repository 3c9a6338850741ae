#pragma once

#include <filesystem>

namespace platform {

// An exclusive lock on bytes 0 to 3 of a lock file, held through an open-file-description lock: two
// FileLock objects conflict even inside one process, and the system drops the lock when the holder's
// process ends in any way (kill -9 included), so a lock file left behind locks again at the next try.
// The file itself is never deleted: an unlink while another process holds or is about to take the lock
// would let two holders lock two different files of the same name. Not thread-safe itself: one owner.
// [any thread] Touches the disk.
class FileLock {
public:
    explicit FileLock(std::filesystem::path path) : path(std::move(path)) {}
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating) the file and takes the lock without waiting. False when the lock is held already
    // by this object, when another holder has it, or when the file cannot be opened.
    bool lock();
    // Releases the lock when held.
    void unlock();
    bool isHeld() const { return descriptor >= 0; }

    // Whether some holder (this process or another) has the lock on `path` now; false when the file is
    // missing or cannot be opened.
    static bool isLockedByAnyone(const std::filesystem::path& path);

    const std::filesystem::path& filePath() const { return path; }

private:
    std::filesystem::path path;
    int descriptor = -1;
};

} // namespace platform
