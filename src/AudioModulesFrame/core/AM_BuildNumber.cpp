/*
 * Returns the compiled-in build number through a function with C linkage.
 */
#include "AudioModulesFrame/core/AM_BuildNumber.h"

extern "C" int getBuildNo() {
    return kBuildNumber;
}
