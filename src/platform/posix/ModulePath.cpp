#include "platform/posix/ModulePath.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace platform {
namespace {

std::optional<std::filesystem::path>& pathOverride() {
    static std::optional<std::filesystem::path> path;
    return path;
}

// The file mapped at `address`, as the kernel names it (always absolute), from /proc/self/maps.
std::optional<std::filesystem::path> mappedFileAt(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset dev inode   path"
        std::uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) != 2 || at < start || at >= end) continue;
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos) return std::nullopt;
        return std::filesystem::path(line.substr(slash));
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> modulePath() {
    if (pathOverride()) return pathOverride();
    Dl_info info{};
    // Any address inside this library names it; this function's own is at hand.
    if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0')
        return std::nullopt;
    const std::filesystem::path named(info.dli_fname);
    if (named.is_absolute()) return named;
    // A library opened by a relative path, or the program started by one, is named as it was opened,
    // which means another file once the process's working folder changes.
    if (auto mapped = mappedFileAt(reinterpret_cast<const void*>(&modulePath))) return mapped;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(named, error);
    return error ? named : absolute;
}

std::optional<std::filesystem::path> executablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

void setModulePathOverride(const std::optional<std::filesystem::path>& path) {
    pathOverride() = path;
}

} // namespace platform
