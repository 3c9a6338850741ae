#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

// Writing a preset's bytes without ever losing the file they replace: the new file is written beside the
// old one under a temporary name, flushed, and renamed over it in one step.
// [not the audio thread] Touches the disk.

// Whether a file can be made in the folder of `target`: a temporary file beside it is created and removed
// again. The target itself is never opened, so an existing preset stays whole whatever happens. No error
// when it can; why not otherwise.
std::error_code testWriteFile(const std::filesystem::path& target);

// Writes `bytes` as the file `path`. `beforeReplace`, when given, runs once the new file is complete on
// disk and before it takes the place of the old one; when it throws, the new file is dropped. No error when
// written; the cause (writeFailureCause), logged, for empty bytes (EINVAL) and for every failure: `path`
// then holds what it held before (or what `beforeReplace` left there), and no temporary file stays behind.
std::error_code writeStateFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                               const std::function<void()>& beforeReplace = {});

// The cause of a write that failed with `error`, for telling the user: the system's error where one was
// the cause (a full disk, a refused permission), EIO for a failure of another kind.
std::error_code writeFailureCause(const std::exception& error);
