#include "platform/posix/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// How long a program asked to end may take before it is killed.
constexpr auto kEndGrace = std::chrono::milliseconds(500);

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

bool ChildProcess::start(const std::vector<std::string>& arguments) {
    if (isRunning() || arguments.empty()) {
        errno = EINVAL;
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        errno = error;
        return false;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child = pid;
    outputPipe = fds[0];
    output.clear();
    return true;
}

// Appends what the pipe holds; with `block`, waits until the program closes its output. False at its end.
bool ChildProcess::drain(bool block) {
    char buffer[4096];
    while (outputPipe >= 0) {
        const ssize_t got = ::read(outputPipe, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) {
            closeFd(outputPipe);
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN || !block) return true;
        pollfd waitFor{outputPipe, POLLIN, 0};
        ::poll(&waitFor, 1, -1);
    }
    return false;
}

std::optional<ChildProcess::Result> ChildProcess::collect(int status) {
    drain(false);
    closeFd(outputPipe);
    child = -1;
    Result result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = std::move(output);
    output.clear();
    return result;
}

std::optional<ChildProcess::Result> ChildProcess::poll() {
    if (!isRunning()) return std::nullopt;
    drain(false);
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return collect(status);
    if (done < 0 && errno != EINTR) return collect(0);
    return std::nullopt;
}

std::optional<ChildProcess::Result> ChildProcess::wait() {
    if (!isRunning()) return std::nullopt;
    drain(true);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return collect(0);
    return collect(status);
}

void ChildProcess::end() {
    if (!isRunning()) return;
    ::kill(child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    closeFd(outputPipe);
    child = -1;
    output.clear();
}

bool ChildProcess::isOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || program.empty() || program.find('/') != std::string::npos) return false;
    const std::string folders(path);
    std::size_t from = 0;
    while (from <= folders.size()) {
        const std::size_t to = std::min(folders.find(':', from), folders.size());
        const std::string folder = to > from ? folders.substr(from, to - from) : ".";
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

} // namespace platform
