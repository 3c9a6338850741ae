#pragma once

#include <chrono>
#include <thread>

#include "AM_Files/archive/AM_FileArchiveThreadContext.h"

// The receiver's part on the GUI thread: every tick answers an open question and finishes an ended task.
// Ticks until the task has been finished, or fails after `timeout`. [test thread]
inline bool tickUntilFinished(AM_FileArchive::ThreadContext& context, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        context.answerPendingQuestion();
        if (context.finishIfEnded()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
