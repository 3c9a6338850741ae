#include "AudioModulesFrame/AM_Debug.h"

#include "platform/posix/DebugOutput.h"

namespace AM_STD {

int debugPrint(const char* text) {
    platform::debugOutput(text);
    platform::debugOutput("\n");
    return 0;
}

void assertFailed(const char* text) {
    debugPrint(text);
    throw text;
}

} // namespace AM_STD
