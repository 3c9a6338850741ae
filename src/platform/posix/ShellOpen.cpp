#include "platform/posix/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace platform {

std::error_code openWithDesktop(const std::filesystem::path& target) {
    // An absolute path starts with '/', so xdg-open never reads it as an option.
    if (!target.is_absolute()) return std::make_error_code(std::errc::invalid_argument);
    std::string program = "xdg-open";
    std::string argument = target.string();
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ);
    if (error != 0) return {error, std::generic_category()};
    // Someone has to collect the child's exit status, or it stays behind as a zombie.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

} // namespace platform
