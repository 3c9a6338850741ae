#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

// File-system calls that the standard library does not offer. [any thread] Each touches the disk.
namespace platform {

// The whole content of the plain file at `path`, read with pread into memory: a file that shrinks or grows
// while it is read gives the bytes that were there, never a fault (as a mapped view would on a truncated
// file). Refuses anything but a plain file (so a FIFO or a device cannot block the caller) and files over
// `maxBytes`. Throws std::system_error naming the path and the reason.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Renames `from` to `to` in one step, refusing (EEXIST) when `to` exists; errors come back as codes, for
// example EXDEV when the two lie on different volumes. On a file system that cannot refuse atomically the
// check for `to` and the rename are two steps.
std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether this process may create entries in the folder `folder` (write and search permission, judged
// with the effective ids).
bool mayWriteInto(const std::filesystem::path& folder);

// The id of the volume that holds `path` (symbolic links followed), or nothing when it cannot be queried.
std::optional<std::uint64_t> volumeOf(const std::filesystem::path& path);

} // namespace platform
