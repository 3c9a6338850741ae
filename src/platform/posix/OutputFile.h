#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/posix/FileReplacement.h"

// Output files of command-line tools, written the way the usual tools write them while never replacing
// what is not a file of ours. [one thread] Touches the disk.
namespace platform {

// What a path names after its symbolic links, for telling whether two names are one file.
struct FileIdentity {
    bool exists = false;
    bool characterDevice = false;
    uint64_t device = 0;
    uint64_t inode = 0;

    // Two existing names of one file.
    bool sameFileAs(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The file `path` names, following symbolic links; not existing when it cannot be looked up.
FileIdentity identifyFile(const std::filesystem::path& path);
// The file the process's standard output writes to.
FileIdentity identifyStandardOutput();

// Gives every standard stream (input, output, error) that the process was started without a descriptor
// that refuses writes, so that no file the program opens later takes its number: otherwise a report
// printed to a closed standard output would land in the first output file. [set-up thread] At start.
void occupyClosedStandardStreams();

// Makes a write beyond the process's file-size limit (ulimit -f) fail with EFBIG, which the writer reports
// and cleans up after, instead of the signal SIGXFSZ killing the process on the spot with its temporary
// files left behind. [set-up thread] At start.
void ignoreFileSizeSignal();

// One output of a tool. A missing or regular file is replaced as a whole (FileReplacement: the old file
// stays until publish), after the temporaries of the same file that killed runs left behind are removed
// (removeStaleTemporaries); a symbolic link is followed and its target replaced (or created), the link stays.
// A FIFO or a character device (such as /dev/null) is written in place, as other tools do: opening a FIFO
// waits for its reader. Anything else (a folder, a block device, a socket) is refused with
// std::runtime_error naming the path and what it is; failures to open or write throw std::system_error.
// Dropping the object before publish leaves a replaced file as it was.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends `bytes`.
    void write(std::string_view bytes);
    // Flushes and closes; a replaced file is not yet in place.
    void finish();
    // Puts a replaced file in place; nothing for a file written in place.
    void publish();

    // Whether the output is written in place (a FIFO or a device), so that what is written is gone already.
    bool inPlace() const { return !replacement.has_value(); }
    const std::filesystem::path& targetPath() const { return target; }

private:
    void replaceFile(const std::filesystem::path& file);

    std::filesystem::path target;
    std::optional<FileReplacement> replacement;
    int fd = -1; // in place only
};

} // namespace platform
