#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "platform/posix/FileBackup.h"

// Runs `work` in a child process that is killed with SIGKILL right after a writer reports `step`
// (platform::reportReplacementStep), as `kill -9` or a power cut at that system call would end it: not at a
// random time, but exactly between two steps of a replacement. True when the child died there, false when
// it ended otherwise (the work never reached the step).
namespace killed_at_step {

inline std::atomic<int> stopAfter{-1};

inline void stopHere(platform::ReplacementStep step) {
    if (static_cast<int>(step) == stopAfter.load()) ::raise(SIGKILL);
}

} // namespace killed_at_step

inline bool killedAfterStep(platform::ReplacementStep step, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        killed_at_step::stopAfter = static_cast<int>(step);
        platform::setReplacementStepObserver(&killed_at_step::stopHere);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
