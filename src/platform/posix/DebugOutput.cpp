#include "platform/posix/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {
namespace {

// Set by tests. Another thread may still be logging then (a background scan a previous test started), so
// a writer announces itself before it reads the pair, and a change of sink waits until the writers that
// may hold the old one have left it.
std::atomic<DebugOutputSink> currentSink{nullptr};
std::atomic<void*> currentUser{nullptr};
std::atomic<int> writersInSink{0};

bool stderrWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("WENDELGRAM_LOG");
        return value != nullptr && std::strcmp(value, "stderr") == 0;
    }();
    return wanted;
}

} // namespace

void debugOutput(const char* text) {
    writersInSink.fetch_add(1);
    if (const DebugOutputSink sink = currentSink.load()) {
        sink(text, currentUser.load());
        writersInSink.fetch_sub(1);
        return;
    }
    writersInSink.fetch_sub(1);
    if (stderrWanted()) std::fputs(text, stderr);
}

void setDebugOutputSink(DebugOutputSink sink, void* user) {
    currentSink = nullptr;
    while (writersInSink.load() != 0)
        std::this_thread::yield();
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
