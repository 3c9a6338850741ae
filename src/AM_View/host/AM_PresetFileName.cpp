/*
 * Finds the preset that the engine's state text names and queues it in the preset list. The text
 * passes through a bounded copy and the split at its last '.', and only an accepted name reaches
 * the list.
 */
#include "AM_View/host/AM_PresetFileName.h"

#include <algorithm>
#include <cstring>

#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/library/ModulePresetList.h"

bool splitPresetFileName(const char* text, std::string& name, std::string& extension) {
    if (text == nullptr) return false;
    const std::string value(text, strnlen(text, 255));
    if (value.size() <= 4) return false;
    // Only the last '.' splits: "Lead.v2.tfx" gives "Lead.v2" and "tfx".
    const std::size_t dot = value.rfind('.');
    name = dot == std::string::npos ? value : value.substr(0, dot);
    extension = dot == std::string::npos ? std::string() : value.substr(dot + 1);
    return true;
}

bool queuePresetOfState(AM_View_Interface& bridge) {
    const ParamInfo* file = bridge.findParameter("PCore", "PFile");
    ModulePresetList* list = bridge.getModulePresetList("Presets");
    // Written as !(x >= 1) so that a NaN size is refused too; the cast to an unsigned length below
    // needs a value it can hold.
    if (file == nullptr || list == nullptr || !(file->maxValue >= 1)) return false;
    const auto* block = static_cast<const char*>(bridge.getParameterRecord(file->ParamID));
    if (block == nullptr) return false;
    // The block holds maxValue bytes and need not end in a zero.
    const std::string text(
        block, strnlen(block, std::min<std::size_t>(255, static_cast<std::size_t>(file->maxValue))));
    std::string name, extension;
    if (!splitPresetFileName(text.c_str(), name, extension) || name.starts_with("..")) return false;
    AM_STD::debugPrintf("presentPresetChanged %s %s", name.c_str(), extension.c_str());
    list->queuePresetChange(name.c_str(), extension.c_str());
    return true;
}
