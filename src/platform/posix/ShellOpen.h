#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// Asks the desktop to open `target` (a file or folder, given as an absolute path) with its usual program,
// through "xdg-open" found on PATH; the program runs on its own and is not waited for. No shell is
// involved, so the path needs no quoting. The error code tells why it could not be started (ENOENT: no
// xdg-open, EINVAL: not an absolute path). [any thread]
std::error_code openWithDesktop(const std::filesystem::path& target);

// The same for an address: only "http://", "https://" and "file://" addresses (scheme in any case) without
// control characters or spaces are passed on; anything else gives EINVAL and starts nothing. [any thread]
std::error_code openAddressWithDesktop(const std::string& address);
// Whether openAddressWithDesktop would pass `address` on. [any thread]
bool isOpenableAddress(const std::string& address);

} // namespace platform
