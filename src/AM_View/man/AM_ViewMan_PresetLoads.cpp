// What the preset lists' loaders ask of the engine: preset files and host formats' states loaded, the
// core value that marks a preset of a newer version, the plug-in's id and the tuning table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"

// The bridge tells the host of the values a load changes.
bool AM_ViewMan::loadPresetIntoEngine(const std::filesystem::path& file, std::string& failure) {
    if (bridge == nullptr || !bridge->hasEngine()) {
        failure = "no engine";
        return false;
    }
    return bridge->loadPresetFile(file, &failure);
}

bool AM_ViewMan::loadPresetStateIntoEngine(std::string_view state, std::string& failure) {
    if (bridge == nullptr || !bridge->hasEngine()) {
        failure = "no engine";
        return false;
    }
    return bridge->loadPresetState(state, &failure);
}

std::optional<float> AM_ViewMan::getCoreValue(const char* name) {
    const ParamInfo* info = bridge != nullptr ? bridge->findParameter("PCore", name) : nullptr;
    if (info == nullptr || info->kind() == ParamKind::Complex) return std::nullopt;
    return bridge->getParameterValue(info->ParamID, false);
}

std::optional<uint32_t> AM_ViewMan::getPluginId() {
    if (bridge == nullptr || !bridge->hasEngine()) return std::nullopt;
    return bridge->getPluginID();
}

bool AM_ViewMan::setParameterTable(int32_t parameter, const float* values, std::size_t count) {
    const ParamInfo* info = bridge != nullptr ? bridge->getParameterInfo(parameter, false) : nullptr;
    if (info == nullptr || info->kind() != ParamKind::Complex || !(info->maxValue >= 1)) return false;
    // The engine copies the block's whole size from the pointer it is given: the table goes into a block of
    // exactly that size.
    std::vector<float> block((static_cast<std::size_t>(info->maxValue) + sizeof(float) - 1) / sizeof(float));
    std::copy_n(values, std::min(count, block.size()), block.begin());
    bridge->view_setParameter(parameter, block.data());
    return true;
}
