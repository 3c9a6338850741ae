#include "platform/posix/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/TimerService.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kDefaultOpener = "xdg-open";
// How often the timer service collects the openers that have ended.
constexpr std::chrono::milliseconds kReapInterval{1000};

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The opener program and the openers started that have not been collected yet. An opener can run for as
// long as the program it hands the file to, so nobody waits for it: the timer service collects the ended
// ones without blocking, and no thread of ours is left waiting in the library when it is unloaded.
class Openers : public TimerClient {
public:
    Openers() : timer(TimerService::instance().add(*this, kReapInterval)) {}
    ~Openers() { TimerService::instance().remove(timer); }
    Openers(const Openers&) = delete;
    Openers& operator=(const Openers&) = delete;

    void onTimer() override { reap(); }

    std::error_code start(std::string argument) {
        std::lock_guard<std::mutex> guard(mutex);
        reapLocked();
        std::string name = program;
        char* arguments[] = {name.data(), argument.data(), nullptr};
        pid_t child = 0;
        const int error = ::posix_spawnp(&child, name.c_str(), nullptr, nullptr, arguments, environ);
        if (error != 0) return {error, std::generic_category()};
        running.push_back(child);
        return {};
    }

    void setProgram(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex);
        program = name.empty() ? kDefaultOpener : name;
    }

    int32_t reap() {
        std::lock_guard<std::mutex> guard(mutex);
        return reapLocked();
    }

private:
    int32_t reapLocked() {
        std::erase_if(running, [](pid_t child) {
            int status = 0;
            pid_t done = 0;
            while ((done = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            // Ended, or no longer ours to collect (someone else reaped it).
            return done != 0;
        });
        return static_cast<int32_t>(running.size());
    }

    std::mutex mutex; // guards program and running
    std::string program = kDefaultOpener;
    std::vector<pid_t> running;
    const TimerService::Id timer;
};

Openers& openers() {
    static Openers instance;
    return instance;
}

} // namespace

std::error_code openWithDesktop(const std::filesystem::path& target) {
    // An absolute path starts with '/', so the opener never reads it as an option.
    if (!target.is_absolute()) return std::make_error_code(std::errc::invalid_argument);
    return openers().start(target.string());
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
    return openers().start(address);
}

void setDesktopOpener(const std::string& program) {
    openers().setProgram(program);
}

int32_t reapDesktopOpeners() {
    return openers().reap();
}

} // namespace platform
