#include "platform/posix/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

constexpr std::string_view kDesktopKey = "XDG_DESKTOP_DIR=";
constexpr std::string_view kHomeVariable = "$HOME";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The value of a user-dirs.dirs line: "$HOME/path" or "/path" in double quotes, with backslash escapes.
std::optional<std::filesystem::path> parseFolder(std::string_view quoted, const std::string& home) {
    if (quoted.size() < 2 || quoted.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t at = 1; at < quoted.size() && quoted[at] != '"'; ++at) {
        if (quoted[at] == '\\' && at + 1 < quoted.size()) ++at;
        value += quoted[at];
    }
    if (value.starts_with(kHomeVariable) &&
        (value.size() == kHomeVariable.size() || value[kHomeVariable.size()] == '/')) {
        if (home.empty()) return std::nullopt;
        return std::filesystem::path(home + value.substr(kHomeVariable.size()));
    }
    if (value.starts_with('/')) return std::filesystem::path(value);
    return std::nullopt;
}

std::optional<std::filesystem::path> desktopFromUserDirs(const std::string& home) {
    std::string configHome = environment("XDG_CONFIG_HOME");
    if (configHome.empty() || configHome.front() != '/') {
        if (home.empty()) return std::nullopt;
        configHome = home + "/.config";
    }
    std::ifstream file(std::filesystem::path(configHome) / "user-dirs.dirs");
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(file, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, kDesktopKey.size(), kDesktopKey) != 0) continue;
        found = parseFolder(std::string_view(line).substr(start + kDesktopKey.size()), home);
    }
    return found;
}

} // namespace

std::optional<std::filesystem::path> desktopFolder() {
    const std::string home = environment("HOME");
    if (auto fromUserDirs = desktopFromUserDirs(home)) return fromUserDirs;
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home) / "Desktop";
}

} // namespace platform
