/*
 * Reads one procfs link, turning a failed read into an empty optional, not an exception.
 */
#include "platform/posix/ExecutablePath.h"

#include <system_error>

namespace platform {

std::optional<std::filesystem::path> executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

} // namespace platform
