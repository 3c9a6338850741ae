#include "platform/posix/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

DebugOutputSink currentSink = nullptr;
void* currentUser = nullptr;

bool stderrWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("WENDELGRAM_LOG");
        return value != nullptr && std::strcmp(value, "stderr") == 0;
    }();
    return wanted;
}

} // namespace

void debugOutput(const char* text) {
    if (currentSink != nullptr) {
        currentSink(text, currentUser);
        return;
    }
    if (stderrWanted()) std::fputs(text, stderr);
}

void setDebugOutputSink(DebugOutputSink sink, void* user) {
    currentSink = sink;
    currentUser = user;
}

} // namespace platform
