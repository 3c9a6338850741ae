#pragma once

#include <filesystem>
#include <optional>

// Where the code of this library lives on disk: the plug-in's own shared library when the framework is
// linked into it, the program's file when it is linked into a program.
namespace platform {

// The absolute path of the file that holds this code, as the dynamic loader reports it (dladdr), or
// nothing when the loader does not know it. [any thread]
std::optional<std::filesystem::path> modulePath();

// The absolute path of the running program's file (/proc/self/exe), or nothing when it cannot be read.
// [any thread]
std::optional<std::filesystem::path> executablePath();

// [test set-up only] Makes modulePath answer `path` (nothing restores the loader's answer). Not
// thread-safe.
void setModulePathOverride(const std::optional<std::filesystem::path>& path);

} // namespace platform
