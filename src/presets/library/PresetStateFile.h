#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// Writing a preset's bytes without ever losing the file they replace: the new file is written beside the
// old one under a temporary name, flushed, and renamed over it in one step.
// [not the audio thread] Touches the disk.

// Whether a file can be made in the folder of `target`: a temporary file beside it is created and removed
// again. The target itself is never opened, so an existing preset stays whole whatever happens.
bool testWriteFile(const std::filesystem::path& target);

// Writes `bytes` as the file `path`. `beforeReplace`, when given, runs once the new file is complete on
// disk and before it takes the place of the old one; when it throws, the new file is dropped. False, logged,
// for empty bytes and for every failure: `path` then holds what it held before (or what `beforeReplace`
// left there), and no temporary file stays behind.
bool writeStateFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    const std::function<void()>& beforeReplace = {});
