#include "AM_View/man/AM_SkinLoadLimits.h"

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"

bool AM_SkinLoadLimits::admitScript(const std::filesystem::path& key, const std::filesystem::path& shown) {
    if (std::find(loadingScripts.begin(), loadingScripts.end(), key) != loadingScripts.end()) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetup): %s includes itself, not read again",
                            shown.string().c_str());
        return false;
    }
    if (static_cast<int32_t>(loadingScripts.size()) >= kMaxScriptNesting) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetup): scripts nested deeper than %d, %s not read",
                            kMaxScriptNesting, shown.string().c_str());
        return false;
    }
    if (loadingScripts.empty()) {
        nestedScriptsRead = 0;
        controlsRead = 0;
    }
    // Many INCLUDE lines, each nesting again, would multiply the reading without end.
    if (++nestedScriptsRead > kMaxScriptsPerLoad) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetup): more than %d scripts included, %s not read",
                            kMaxScriptsPerLoad, shown.string().c_str());
        return false;
    }
    return true;
}

bool AM_SkinLoadLimits::admitControl(const char* name) {
    if (controlsRead < maxControls) return true;
    if (controlsRead++ == maxControls)
        AM_STD::debugPrintf("ERROR(AM_ViewMan::readControl): the skin lists more than %d controls, the rest "
                            "from %s on not built",
                            maxControls, name != nullptr ? name : "");
    return false;
}
