#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A program started with an argument list (found on PATH, no shell, so no argument needs quoting) whose
// standard output is collected. The owner either polls it from a timer or waits for it; a process still
// running when its owner goes is ended (SIGTERM, then SIGKILL) and collected, so none stays behind.
// One thread at a time uses an object. [any thread]
class ChildProcess {
public:
    // What a finished program left: its exit status (-1 when killed by a signal) and its output.
    struct Result {
        int exitStatus = -1;
        std::string output;
    };

    ChildProcess() = default;
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `arguments[0]` with the arguments; false (errno set) when it could not be started or one is
    // running already.
    bool start(const std::vector<std::string>& arguments);
    bool isRunning() const { return child > 0; }
    // Reads what is there without waiting; the result once the program has finished (then not again).
    std::optional<Result> poll();
    // Waits for the program to finish; its result, or nothing when none was started.
    std::optional<Result> wait();
    // Ends a running program and collects it; nothing happens when none runs.
    void end();

    // Whether `program` is an executable file in one of PATH's folders. [any thread]
    static bool isOnPath(const std::string& program);

private:
    bool drain(bool block);
    std::optional<Result> collect(int status);

    pid_t child = -1;
    int outputPipe = -1;
    std::string output;
};

} // namespace platform
