#pragma once

#include <filesystem>
#include <optional>

// The user's well-known folders, as the XDG user directories name them.
namespace platform {

// The desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config), else
// $HOME/Desktop; nothing when neither is known. The folder need not exist. [any thread] Reads the
// environment and one small file; allocates.
std::optional<std::filesystem::path> desktopFolder();

} // namespace platform
