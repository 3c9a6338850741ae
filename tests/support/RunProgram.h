#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

extern char** environ;

// What a finished program left: its exit status (-1 when it did not exit normally), the signal that ended
// it (0 when none), its peak resident memory and what it wrote.
struct ProgramRun {
    int status = -1;
    int signal = 0;
    long peakKilobytes = 0;
    std::string out;
    std::string err;
};

struct ProgramSettings {
    bool closeStandardOutput = false; // start the program without a standard output
};

// A program started with `args` (no shell); its standard output and error go to files in a temporary
// folder and are read back by wait.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& args,
                   const ProgramSettings& settings = {})
        : folder(std::make_unique<TempFolder>("run")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (settings.closeStandardOutput)
            posix_spawn_file_actions_addclose(&actions, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, outPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (pid > 0) wait();
    }

    pid_t id() const { return pid; }

    // Waits for the program to end.
    ProgramRun wait() {
        ProgramRun run;
        if (pid > 0) {
            int status = 0;
            struct rusage usage {};
            ::wait4(pid, &status, 0, &usage);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            run.peakKilobytes = usage.ru_maxrss;
            pid = -1;
        }
        run.out = readFileBytes(outPath());
        run.err = readFileBytes(errPath());
        return run;
    }

private:
    std::filesystem::path outPath() const { return *folder / "stdout"; }
    std::filesystem::path errPath() const { return *folder / "stderr"; }

    std::unique_ptr<TempFolder> folder;
    pid_t pid = -1;
};

// Runs `program` with `args` and waits for it.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const ProgramSettings& settings = {}) {
    return RunningProgram(program, args, settings).wait();
}

// The names a shared library exports, as `nm -D --defined-only` lists them; empty when nm fails.
inline std::set<std::string> exportedSymbols(const std::string& library) {
    const ProgramRun run = runProgram("/usr/bin/nm", {"-D", "--defined-only", library});
    std::set<std::string> symbols;
    if (run.status != 0) return symbols;
    std::istringstream lines(run.out);
    std::string address, kind, name;
    while (lines >> address >> kind >> name)
        symbols.insert(name);
    return symbols;
}
