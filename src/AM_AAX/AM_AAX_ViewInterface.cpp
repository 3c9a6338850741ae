#include "AM_AAX/AM_AAX_ViewInterface.h"

#include <cstring>

#include "AM_AAX/AM_AAX_Parameters.h"
#include "AM_View/host/AM_TfxImage.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/posix/ProcessId.h"

AM_AAX_ViewInterface::AM_AAX_ViewInterface(AAX_CEffectParameters* effect, AAX_IViewContainer* container)
    : effect(effect), container(container) {}

AM_AAX_ViewInterface::~AM_AAX_ViewInterface() {
    if (!registered) return;
    AM_AAX_EditorLink* none = nullptr;
    effect->SetCustomData(kCustomDataEditorBridge, sizeof none, &none);
}

bool AM_AAX_ViewInterface::fetchBlock(AAX_CTypeID id, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t query = id;
    uint32_t written = 0;
    if (effect->GetCustomData(kCustomDataPropertySize, sizeof query, &query, &written) != AAX_SUCCESS ||
        written != sizeof query)
        return false;
    out.resize(query);
    if (query == 0) return true;
    if (effect->GetCustomData(id, query, out.data(), &written) != AAX_SUCCESS || written > query) {
        out.clear();
        return false;
    }
    out.resize(written);
    return true;
}

bool AM_AAX_ViewInterface::connectEffect() {
    if (effect == nullptr) return false;
    std::vector<uint8_t> block;
    if (!fetchBlock(kCustomDataModuleList, block) || block.size() % sizeof(ModuleInfo) != 0) {
        AM_STD::debugPrint("AM_AAX_ViewInterface: the effect's module list is missing or broken");
        return false;
    }
    modules.resize(block.size() / sizeof(ModuleInfo));
    if (!block.empty()) std::memcpy(modules.data(), block.data(), block.size());
    for (ModuleInfo& module : modules)
        module.group |= 0x100; // enabled
    if (!fetchBlock(kCustomDataParamInfoList, block) || block.size() % sizeof(ParamInfo) != 0) {
        AM_STD::debugPrint("AM_AAX_ViewInterface: the effect's parameter list is missing or broken");
        modules.clear();
        return false;
    }
    parameters.resize(block.size() / sizeof(ParamInfo));
    if (!block.empty()) std::memcpy(static_cast<void*>(parameters.data()), block.data(), block.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        ParamInfo& info = parameters[i];
        info.ParamID = static_cast<int32_t>(i); // the table's order is the index, whatever the bytes say
        if (info.kind() == ParamKind::Complex || (info.flags & kParamFlagAutomatable) == 0) continue;
        if (info.publishedIndex < 0 || info.publishedIndex > static_cast<int32_t>(parameters.size()))
            continue;
        if (published.size() <= static_cast<std::size_t>(info.publishedIndex))
            published.resize(static_cast<std::size_t>(info.publishedIndex) + 1, -1);
        published[static_cast<std::size_t>(info.publishedIndex)] = info.ParamID;
    }
    int32_t process[2] = {};
    uint32_t written = 0;
    if (effect->GetCustomData(kCustomDataProcessId, sizeof process, process, &written) == AAX_SUCCESS &&
        written == sizeof process && process[0] == platform::currentProcessId() && process[1] == 0) {
        AM_AudioMan* pointer = nullptr;
        if (effect->GetCustomData(kCustomDataEngine, sizeof pointer, &pointer, &written) == AAX_SUCCESS &&
            written == sizeof pointer)
            engine = pointer;
    }
    if (engine == nullptr) AM_STD::debugPrint("Failed to fetch AM_AudioMan");
    AM_AAX_EditorLink* self = this;
    registered = effect->SetCustomData(kCustomDataEditorBridge, sizeof self, &self) == AAX_SUCCESS;
    return true;
}

ParamInfo* AM_AAX_ViewInterface::getParameterInfo(int32_t index, bool publishedIndex) {
    if (publishedIndex) {
        if (index < 0 || static_cast<std::size_t>(index) >= published.size()) return nullptr;
        index = published[static_cast<std::size_t>(index)];
    }
    if (index < 0 || static_cast<std::size_t>(index) >= parameters.size()) return nullptr;
    return &parameters[static_cast<std::size_t>(index)];
}

int32_t AM_AAX_ViewInterface::getNumParameters(bool publishedOnly) {
    return publishedOnly ? static_cast<int32_t>(published.size()) : getNumInternalParameters();
}

ModuleInfo* AM_AAX_ViewInterface::getModuleInfo(int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= modules.size()) return nullptr;
    return &modules[static_cast<std::size_t>(index)];
}

const char* AM_AAX_ViewInterface::identifierOf(const ParamInfo& info) const {
    const char* id = nullptr;
    // The effect's parameter 0 is the host's bypass; the published parameters follow in order.
    if (effect->GetParameterIDFromIndex(info.publishedIndex + 1, &id) != AAX_SUCCESS) return nullptr;
    return id;
}

float AM_AAX_ViewInterface::getParameterValue(int32_t index, bool publishedIndex) {
    const ParamInfo* info = getParameterInfo(index, publishedIndex);
    if (info == nullptr || info->kind() == ParamKind::Complex) return 0;
    if ((info->flags & kParamFlagAutomatable) != 0) {
        double normalised = 0;
        const char* id = identifierOf(*info);
        if (id == nullptr || effect->GetParameterNormalizedValue(id, &normalised) != AAX_SUCCESS)
            return info->minValue;
        return info->toPlain(normalised);
    }
    float value = 0;
    uint32_t written = 0;
    if (effect->GetCustomData(static_cast<AAX_CTypeID>(info->ParamID), sizeof value, &value, &written) !=
            AAX_SUCCESS ||
        written != sizeof value)
        return info->minValue;
    return value;
}

void AM_AAX_ViewInterface::tellHost(int32_t index, const float* value) {
    const ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr || value == nullptr) return;
    if (info->kind() == ParamKind::Complex) {
        if (info->maxValue > 0)
            effect->SetCustomData(static_cast<AAX_CTypeID>(index), static_cast<uint32_t>(info->maxValue),
                                  value);
        return;
    }
    if ((info->flags & kParamFlagAutomatable) != 0) {
        if (const char* id = identifierOf(*info))
            effect->SetParameterNormalizedValue(id, info->toNormalized(*value));
        return;
    }
    effect->SetCustomData(static_cast<AAX_CTypeID>(index), sizeof *value, value);
}

void AM_AAX_ViewInterface::beginHostEdit(int32_t index) {
    const ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr || (info->flags & kParamFlagAutomatable) == 0) return;
    if (const char* id = identifierOf(*info)) effect->TouchParameter(id);
}

void AM_AAX_ViewInterface::endHostEdit(int32_t index) {
    const ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr || (info->flags & kParamFlagAutomatable) == 0) return;
    if (const char* id = identifierOf(*info)) effect->ReleaseParameter(id);
}

bool AM_AAX_ViewInterface::hostMouseDown(int32_t index, uint32_t modifiers) {
    if (modifiers != kHostClickModifiers || container == nullptr) return false;
    const ParamInfo* info = getParameterInfo(index, false);
    const char* id =
        info != nullptr && (info->flags & kParamFlagAutomatable) != 0 ? identifierOf(*info) : nullptr;
    if (id == nullptr) return false;
    uint32_t hostModifiers = 0;
    container->GetModifiers(&hostModifiers);
    container->HandleParameterMouseDown(id, hostModifiers);
    return true;
}

void AM_AAX_ViewInterface::extern_setParameter(int32_t index, float value) {
    AM_View_Interface::extern_setParameter(index, &value, false);
}

void AM_AAX_ViewInterface::parameterUpdated(AAX_CParamID id) {
    if (id == nullptr) return;
    const int32_t slot = effect->Parameters().GetParameterIndex(id);
    const ParamInfo* info = getParameterInfo(slot - 1, true);
    if (info == nullptr || info->kind() == ParamKind::Display || (info->flags & 0x10000000u) != 0) return;
    const float value = getParameterValue(info->ParamID, false);
    AM_View_Interface::extern_setParameter(info->ParamID, &value, false);
}

std::vector<uint8_t> AM_AAX_ViewInterface::getNativePresetData() {
    const PlugInDefinition* definition =
        engine != nullptr ? findPlugInDefinitionByID(engine->getPluginID()) : nullptr;
    if (definition == nullptr) return {};
    const AM_TfxCodes codes{definition->manufacturerCode, definition->pluginID, definition->pluginID,
                            kAM_AAX_ChunkID};
    return buildTfxImage(codes, getModuleState("Presets"));
}
