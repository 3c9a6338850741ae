#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The file of the running program (the host's executable when a plug-in asks), as /proc/self/exe names
// it; nothing when it cannot be read. [any thread]
std::optional<std::filesystem::path> executablePath();

} // namespace platform
