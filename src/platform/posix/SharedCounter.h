#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace platform {

// A 64-bit counter in a small file that the processes of one library share: a bump by one process is seen
// by the next load of all the others. It tells readers that something changed, not what: they ask the
// source itself only when the count moved, so a count that jumps (a file cut short, replaced or removed by
// someone else) only costs them one needless look.
//
// The count is read and written through the file, never through a mapping: another process may cut the
// file short at any time, and a load from a mapped page past the file's end kills the process (SIGBUS).
// Each use first asks whether the open file lost its name (a file replaced or removed by another process
// did) and then looks at the path again, so that such a file is left for the one the path names now, as
// the other processes open it; a file renamed away keeps a name, and the path is looked at again at least
// once in kPathLookInterval for it. The file is only ever opened as a
// regular file of its own, never through a symbolic link: the count would otherwise be written into
// whatever file the link names. Its owner opens and closes it on one thread. [any thread] load, bump and
// isOpen, once open.
class SharedCounter {
public:
    SharedCounter() = default;
    ~SharedCounter();
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;

    // Opens `path`, creating it (zero) when missing. False, leaving the object without a count for now,
    // when the path names no regular file that can be read and written (a read-only file or folder, a
    // folder, a FIFO, a symbolic link). Later uses try the path again. [one thread] Touches the disk.
    bool open(const std::filesystem::path& path);
    void close();
    // Whether the path named a usable counter at the last use.
    bool isOpen() const;

    // The count now; 0 without a usable file. Touches the disk.
    std::uint64_t load() const;
    // Adds one and answers the count before; 0 without a usable file. Touches the disk.
    std::uint64_t bump() const;

    static constexpr std::chrono::seconds kPathLookInterval{1};

private:
    // Makes `file` the file the path names now, or -1 when it names none that is usable. Under `guard`.
    void followPath() const;
    // Whether the open file still has a name and the path was looked at within kPathLookInterval.
    bool isStillNamed() const;
    void lookAtPath() const;
    void closeFile() const;

    mutable std::mutex guard;   // the threads of this process; other processes meet on the file's lock
    std::filesystem::path path; // empty while closed
    mutable int file = -1;
    mutable dev_t device = 0;
    mutable ino_t inode = 0;
    mutable std::chrono::steady_clock::time_point pathLookedAt{};
};

} // namespace platform
