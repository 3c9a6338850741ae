#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// Asks the desktop to open `target` (a file or folder, given as an absolute path) with its usual program,
// through "xdg-open" found on PATH; the program runs on its own and is not waited for. No shell is
// involved, so the path needs no quoting. The error code tells why it could not be started (ENOENT: no
// xdg-open, EINVAL: not an absolute path). [any thread]
std::error_code openWithDesktop(const std::filesystem::path& target);

} // namespace platform
