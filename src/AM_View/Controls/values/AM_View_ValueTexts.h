#pragma once

#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"

class AM_ViewControlHost;

// The texts of a list parameter's values, one per whole number from its minimum to its maximum: the
// engine's value texts where the list has them, else the bridge's value text. [GUI thread]
struct AM_View_ValueTexts {
    static std::vector<AM_Name32> build(AM_ViewControlHost* host, const ParamInfo& info);
};
