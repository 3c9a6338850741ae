#pragma once

#include <filesystem>
#include <string_view>

// A new version of a file, written beside it and put in its place in one step: a reader of the target sees
// either the old file or the complete new one, never a part. The temporary file lies in the target's folder
// (a rename never crosses file systems) under the hidden name ".<name>.wendelgram-<process id>-<six
// letters>.tmp"; `commit` flushes it to disk and renames it over
// the target. Dropping the object before `commit` removes the temporary file and leaves the target as it
// was, and so does a fatal signal in a program that installed the temporary-file cleanup
// (TemporaryFileCleanup.h). A target name too long to take the temporary name's additions is shortened in
// the temporary name. Failures throw std::system_error naming the path and the reason. [one thread] Touches
// the disk.
namespace platform {

class FileReplacement {
public:
    // Creates the empty temporary file. A target that exists keeps its permission bits in the new version;
    // a new one gets the usual permissions of a new file (0666 less the umask).
    explicit FileReplacement(const std::filesystem::path& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The open temporary file, for writers that take a descriptor; it stays owned by this object.
    int descriptor() const { return fd; }
    const std::filesystem::path& temporaryPath() const { return temporary; }
    const std::filesystem::path& targetPath() const { return target; }

    // Appends `bytes` to the temporary file.
    void write(std::string_view bytes);

    // Flushes and closes the temporary file and renames it over the target (then flushes the folder). Once
    // only; afterwards the object holds nothing. The same as finish, then publish.
    void commit();

    // Flushes the temporary file to disk and closes it; the target is not touched yet. Writers of several
    // files finish all of them before they publish any, so that a failure leaves every target as it was.
    void finish();
    // Renames the finished temporary file over the target, then flushes the folder.
    void publish();
    // The same for a new file: the finished temporary file takes the target's name only when nothing has
    // it. False, with the target as it was, when something has (the temporary file goes with the object).
    bool publishWithoutReplacing();

private:
    void discard() noexcept;

    std::filesystem::path target;
    std::filesystem::path temporary;
    int fd = -1;
    int cleanupSlot = -1;
};

// A fresh name beside `target` in the temporary files' pattern, for a writer that creates the file itself
// (exclusively: the name is random, not reserved), so that removeStaleTemporaries knows its leftovers.
// [any thread]
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// Removes the temporary files of `target` that FileReplacement objects of processes that have ended left
// behind (a writer killed with SIGKILL cannot clean up). Files of this process and of every process that
// still runs stay, and so do files of other users and anything that is not a regular file. Failures are
// ignored: the leftovers then wait for the next call. [one thread] Touches the disk.
void removeStaleTemporaries(const std::filesystem::path& target) noexcept;
// The same for the temporary files of every target in `folder`. [one thread] Touches the disk.
void removeStaleTemporariesIn(const std::filesystem::path& folder) noexcept;
// The same for one file that a walk over a folder met: removes it when it is a temporary file of any
// target whose writer has ended. Whether it was removed. [any thread] Touches the disk.
bool removeIfStaleTemporary(const std::filesystem::path& file) noexcept;

} // namespace platform
