#pragma once

#include <filesystem>
#include <string>

// A folder that only this user can open, for files that must exist for a short while and that other
// users must not read or replace. [any thread] Each call touches the disk.
namespace platform {

// Makes a new folder "<prefix>-XXXXXX" with mkdtemp (mode 0700, a name no one else holds) under
// $XDG_RUNTIME_DIR when it is set to an absolute path, else under the system's temporary folder. Empty
// when it cannot be made.
std::filesystem::path makePrivateFolder(const std::string& prefix);

// Removes `folder` and everything in it. Symbolic links inside are removed as links: nothing outside the
// folder is ever touched, and a link in place of the folder itself is removed alone. False when something
// was left behind; a missing folder counts as removed.
bool removeFolderTree(const std::filesystem::path& folder);

} // namespace platform
