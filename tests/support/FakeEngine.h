#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "AudioModulesFrame/core/AM_RandomGenerator.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"

// Stands in for the engine at the audio objects' boundary: a plain table of registered parameter
// descriptions with their values, a render context, the randomisation generator, and a journal of host
// callbacks and value sets.
class FakeEngine : public AM_IAudioEngine {
public:
    FakeEngine() = default;
    virtual ~FakeEngine() = default;

    // Registers a parameter of module `module` as the engine's parameter manager would; returns its index.
    int32_t addParameter(ParamInfo info, int32_t module, int32_t local, float value) {
        info.ParamID = static_cast<int32_t>(params.size());
        info.moduleIndex = module;
        info.localIndex = local;
        params.push_back(info);
        values.push_back(value);
        return info.ParamID;
    }

    ParamInfo* getParameterInfo(int32_t index, bool) override {
        return valid(index) ? &params[index] : nullptr;
    }
    int32_t getNumParameters(bool) override { return static_cast<int32_t>(params.size()); }
    int32_t getNumInternalParameters() override { return static_cast<int32_t>(params.size()); }
    int32_t getNumModules() override { return 0; }
    ModuleInfo* findModuleInfo(const char*) override { return nullptr; }
    ModuleInfo* getModuleInfo(int32_t) override { return nullptr; }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t index, bool) override { return valid(index) ? values[index] : 0.0f; }
    void setParameterValue(int32_t index, float value, bool) override {
        sets.emplace_back(index, value);
        if (valid(index)) values[index] = value;
    }

    int32_t findParameterIndex(int32_t module, int32_t local) override {
        for (const ParamInfo& info : params)
            if (info.moduleIndex == module && info.localIndex == local) return info.ParamID;
        return -1;
    }
    int32_t callHostCallback(int32_t opcode, int32_t value) override {
        callbacks.emplace_back(opcode, value);
        return 0;
    }
    RenderContext* getRenderContext() override { return engaged ? &context : nullptr; }
    AM_RandomGenerator& getRandomGenerator() override { return random; }
    int32_t findModSource(const char* name) override {
        const auto found = modSources.find(name);
        return found == modSources.end() ? 0 : found->second;
    }

    std::vector<ParamInfo> params;
    std::vector<float> values;
    std::vector<std::pair<int32_t, float>> sets;
    std::vector<std::pair<int32_t, int32_t>> callbacks;
    RenderContext context{};
    bool engaged = true;
    AM_RandomGenerator random;
    std::map<std::string, int32_t> modSources; // source number by name, for findModSource

private:
    bool valid(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(params.size()); }
};
