/*
 * Finds the user's folders from environment variables and user-dirs.dirs. The base directories
 * come from baseDirectory, and the content and fonts folders are built below dataHome. userFolder
 * asks fromUserDirs first, which finds the file through configHome and reads values with
 * parseFolder, and then falls back to a fixed name below the home folder. An empty optional passes
 * up through each step, and no step checks that a resulting folder exists.
 */
#include "platform/posix/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kHomeVariable = "$HOME";

struct UserFolderRow {
    UserFolder folder;
    // The '=' makes the prefix comparison in fromUserDirs match the whole variable name, not a
    // longer one that begins the same way.
    std::string_view key;      // the user-dirs.dirs variable, with its '='
    std::string_view fallback; // below $HOME
};

constexpr UserFolderRow kUserFolders[] = {
    {UserFolder::Desktop, "XDG_DESKTOP_DIR=", "Desktop"},
    {UserFolder::Documents, "XDG_DOCUMENTS_DIR=", "Documents"},
    {UserFolder::Downloads, "XDG_DOWNLOAD_DIR=", "Downloads"},
    {UserFolder::PublicShare, "XDG_PUBLICSHARE_DIR=", "Public"},
};

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// An XDG base directory: the variable when it holds an absolute path (the XDG base-directory rules ignore a
// relative one), else its default below $HOME.
std::optional<std::filesystem::path> baseDirectory(const char* variable, const char* belowHome) {
    const std::string value = environment(variable);
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
    const std::string home = environment("HOME");
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home) / belowHome;
}

// The value of a user-dirs.dirs line: "$HOME/path" or "/path" in double quotes, with backslash escapes.
std::optional<std::filesystem::path> parseFolder(std::string_view quoted, const std::string& home) {
    if (quoted.size() < 2 || quoted.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t at = 1; at < quoted.size() && quoted[at] != '"'; ++at) {
        // Steps over the backslash so that the next character is taken literally: an escaped quote
        // joins the value instead of ending it.
        if (quoted[at] == '\\' && at + 1 < quoted.size()) ++at;
        value += quoted[at];
    }
    // Only a whole $HOME counts: with home /home/a, "$HOME/Desk" gives /home/a/Desk, while
    // "$HOMEWORK/x" passes this test by and, not starting with '/', gives nothing.
    if (value.starts_with(kHomeVariable) &&
        (value.size() == kHomeVariable.size() || value[kHomeVariable.size()] == '/')) {
        if (home.empty()) return std::nullopt;
        return std::filesystem::path(home + value.substr(kHomeVariable.size()));
    }
    if (value.starts_with('/')) return std::filesystem::path(value);
    return std::nullopt;
}

std::optional<std::filesystem::path> fromUserDirs(std::string_view key, const std::string& home) {
    const auto config = configHome();
    if (!config) return std::nullopt;
    std::ifstream file(*config / "user-dirs.dirs");
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(file, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        // Each matching line overwrites the result, so the last one decides; if that one cannot be
        // parsed, an earlier good value is dropped and userFolder uses its fallback. A file that
        // cannot be opened yields no lines and so nothing.
        found = parseFolder(std::string_view(line).substr(start + key.size()), home);
    }
    return found;
}

} // namespace

std::optional<std::filesystem::path> userFolder(UserFolder which) {
    for (const UserFolderRow& row : kUserFolders) {
        if (row.folder != which) continue;
        const std::string home = environment("HOME");
        if (auto configured = fromUserDirs(row.key, home)) return configured;
        if (home.empty()) return std::nullopt;
        return std::filesystem::path(home) / row.fallback;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> desktopFolder() {
    return userFolder(UserFolder::Desktop);
}

std::optional<std::filesystem::path> configHome() {
    return baseDirectory("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> dataHome() {
    return baseDirectory("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> userContentFolder(std::string_view product) {
    // A '/' could lead out of the data home: joining an absolute path with operator/ replaces the
    // left side entirely. A NUL would cut the name short in system calls that take C strings.
    if (product.empty() || product == "." || product == ".." || product.find('/') != std::string_view::npos ||
        product.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::filesystem::path> data = dataHome();
    if (!data) return std::nullopt;
    return *data / product;
}

std::optional<std::filesystem::path> fontsFolder() {
    const std::optional<std::filesystem::path> data = dataHome();
    if (!data) return std::nullopt;
    return *data / "fonts";
}

} // namespace platform
