#include "platform/posix/ModulePath.h"

#include <dlfcn.h>

namespace platform {
namespace {

std::optional<std::filesystem::path>& pathOverride() {
    static std::optional<std::filesystem::path> path;
    return path;
}

} // namespace

std::optional<std::filesystem::path> modulePath() {
    if (pathOverride()) return pathOverride();
    Dl_info info{};
    // Any address inside this library names it; this function's own is at hand.
    if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0')
        return std::nullopt;
    return std::filesystem::path(info.dli_fname);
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
