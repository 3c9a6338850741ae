#include "platform/posix/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace platform {

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Starts xdg-open with the single argument `argument`, which the caller made sure is no option.
std::error_code spawnOpener(std::string argument) {
    std::string program = "xdg-open";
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

} // namespace

std::error_code openWithDesktop(const std::filesystem::path& target) {
    // An absolute path starts with '/', so xdg-open never reads it as an option.
    if (!target.is_absolute()) return std::make_error_code(std::errc::invalid_argument);
    return spawnOpener(target.string());
}

bool isOpenableAddress(const std::string& address) {
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    for (const char* scheme : {"http://", "https://", "file://"})
        if (startsWithIgnoringCase(address, scheme) &&
            address.size() > std::char_traits<char>::length(scheme))
            return true;
    return false;
}

std::error_code openAddressWithDesktop(const std::string& address) {
    if (!isOpenableAddress(address)) return std::make_error_code(std::errc::invalid_argument);
    return spawnOpener(address);
}

} // namespace platform
