#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// Asks the desktop to open `target` (a file or folder, given as an absolute path) with its usual program,
// through the desktop opener ("xdg-open" found on PATH unless setDesktopOpener names another); the program
// runs on its own and is not waited for. It gets the path as its one argument: no shell is involved, so
// the path needs no quoting and nothing in it is run. The error code tells why it could not be started
// (ENOENT: no opener, EINVAL: not an absolute path). [any thread]
std::error_code openWithDesktop(const std::filesystem::path& target);

// The same for an address: only "http://", "https://" and "file://" addresses (scheme in any case) without
// control characters or spaces are passed on; anything else gives EINVAL and starts nothing. [any thread]
std::error_code openAddressWithDesktop(const std::string& address);
// Whether openAddressWithDesktop would pass `address` on. [any thread]
bool isOpenableAddress(const std::string& address);

// Names the program started in place of "xdg-open" (a path, or a name looked up on PATH); an empty name
// brings xdg-open back. Tests put a recording opener there. [any thread]
void setDesktopOpener(const std::string& program);

// Collects the exit status of every opener that has ended, without waiting for the others, and returns
// how many still run. Each open does this first, and from the first open on the process-wide timer service
// does it every second, so that none stays behind as a zombie. [any thread]
int32_t reapDesktopOpeners();

} // namespace platform
