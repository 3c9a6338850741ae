/*
 * Returns the compiled-in build number through an unmangled C symbol.
 */
#include "AudioModulesFrame/AM_BuildNumber.h"

extern "C" int getBuildNo() {
    return kBuildNumber;
}
