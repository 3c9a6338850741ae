#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The user's well-known folders, as the XDG base and user directories name them. [any thread] Each call
// reads the environment (and for the user folders one small file) again; allocates.
namespace platform {

// The folders of ~/.config/user-dirs.dirs that the framework asks for.
enum class UserFolder { Desktop, Documents, Downloads, PublicShare };

// The folder from user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config), else its usual place in $HOME
// ($HOME/Desktop, Documents, Downloads, Public); nothing when neither is known. The folder need not exist.
std::optional<std::filesystem::path> userFolder(UserFolder which);

// The desktop folder (userFolder(UserFolder::Desktop)).
std::optional<std::filesystem::path> desktopFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; nothing without either.
std::optional<std::filesystem::path> configHome();

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; nothing without either.
std::optional<std::filesystem::path> dataHome();

// The folder of a product's user content ($XDG_DATA_HOME/<product>, default ~/.local/share/<product>):
// what the user makes (own presets, the preset database, preferences, MIDI assignments) lives here, out of
// the installed plug-in, which an install or an update replaces. Nothing without a data home or for a
// product name that is not one plain folder name. The folder need not exist.
std::optional<std::filesystem::path> userContentFolder(std::string_view product);

// The user's fonts folder, $XDG_DATA_HOME/fonts (default ~/.local/share/fonts), where fontconfig looks
// for the user's own faces; nothing without a data home. The folder need not exist.
std::optional<std::filesystem::path> fontsFolder();

} // namespace platform
