#include "platform/posix/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Both are set by tests while no other thread logs; atomic so that a late writer reads a whole pair.
std::atomic<DebugOutputSink> currentSink{nullptr};
std::atomic<void*> currentUser{nullptr};

bool stderrWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("WENDELGRAM_LOG");
        return value != nullptr && std::strcmp(value, "stderr") == 0;
    }();
    return wanted;
}

} // namespace

void debugOutput(const char* text) {
    if (const DebugOutputSink sink = currentSink.load()) {
        sink(text, currentUser.load());
        return;
    }
    if (stderrWanted()) std::fputs(text, stderr);
}

void setDebugOutputSink(DebugOutputSink sink, void* user) {
    currentUser = user;
    currentSink = sink;
}

bool debugOutputIsOn() {
    return currentSink.load() != nullptr || stderrWanted();
}

bool debugOutputHasSink() {
    return currentSink.load() != nullptr;
}

void debuggerNote(const char* text) {
    if (stderrWanted()) std::fputs(text, stderr);
}

} // namespace platform
