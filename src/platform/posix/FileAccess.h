#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// File-system calls that the standard library does not offer. [any thread] Each touches the disk.
namespace platform {

// The whole content of the plain file at `path`, read with pread into memory: a file that shrinks or grows
// while it is read gives the bytes that were there, never a fault (as a mapped view would on a truncated
// file). Refuses anything but a plain file (so a FIFO or a device cannot block the caller) and files over
// `maxBytes`. Throws std::system_error naming the path and the reason.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// The first bytes of the file at `path`: up to `size` of them read with pread into `into`; answers how many
// that were (fewer than `size` only when the file ended). For a reader that needs only a file's start,
// without a buffer for the whole file, and in one call fewer than readWholeFile: the file is not looked at
// before it is read, since reading at most `size` bytes needs no size limit, and what is no plain file
// refuses the read itself (a folder EISDIR, a FIFO ESPIPE, opened without waiting for a writer). With
// `folder`, a descriptor of the file's folder held open, the file is looked up by its name (what follows the
// last slash of `path`) there instead of by every folder of its path. Throws std::system_error naming the
// path and the reason.
std::size_t readFileStart(const std::string& path, std::uint8_t* into, std::size_t size, int folder = -1);

// Opens the plain file at `path` for reading, without waiting in the open (a FIFO without a writer would
// hold the caller for good) and without reading a byte of anything but a plain file: a FIFO, a device, a
// socket or a folder is refused (null, errno EINVAL, EISDIR for a folder) by a look at what was opened,
// never by a separate look at the name that a swap could outrun. Every path the user hands us (a drop, a
// file chooser) is opened here or by the readers above. The stream belongs to the caller (fclose).
std::FILE* openPlainFileForReading(const std::filesystem::path& path);

// What a refusal of the readers above means, as words that follow "it" in a message: "is not a plain file
// (a pipe, a device or a socket)" for EINVAL, "is a folder" for EISDIR, "is too large" for EFBIG, else
// "cannot be opened - " and the system's text.
std::string describeReadRefusal(int error);

// Opens the plain file at `path` for writing from its start, emptied, creating it (permissions 0666 less
// the umask) when missing. Never writes through another name: a symbolic link as the last element, a file
// with more than one name (a hard link), a FIFO, a device or a folder at `path` is refused (null, errno
// set) and left as it is. The stream belongs to the caller (fclose).
std::FILE* openOwnFileForWriting(const std::filesystem::path& path);

// Renames `from` to `to` in one step, refusing (EEXIST) when `to` exists; errors come back as codes, for
// example EXDEV when the two lie on different volumes. On a file system that cannot refuse atomically the
// check for `to` and the rename are two steps.
std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether this process may create entries in the folder `folder` (write and search permission, judged
// with the effective ids).
bool mayWriteInto(const std::filesystem::path& folder);

// Whether this process may write `path`, a file or a folder (judged with the effective ids).
bool mayWrite(const std::filesystem::path& path);

// A second stream reading the file that `file` reads, with a descriptor of its own (closed on exec), for a
// library that closes the stream it is given; null with errno set when none can be made. The stream belongs
// to the caller (fclose).
std::FILE* duplicateForReading(std::FILE* file);

// The size of the file that `file` reads, or nothing when it is not a plain file or cannot be queried.
std::optional<std::uint64_t> plainFileSize(std::FILE* file);

// Whether this process may read and write `path` (judged with the effective ids, not the owner's bits).
bool mayReadAndWrite(const std::filesystem::path& path);

// The id of the volume that holds `path` (symbolic links followed), or nothing when it cannot be queried.
std::optional<std::uint64_t> volumeOf(const std::filesystem::path& path);

// Flushes the file or folder at `path` (symbolic links followed) to the disk, so that its bytes, or a
// folder's names, survive a power loss; the error of the open or the flush otherwise.
std::error_code flushToDisk(const std::filesystem::path& path);

} // namespace platform
