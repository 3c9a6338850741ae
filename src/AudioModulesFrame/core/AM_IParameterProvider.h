#pragma once

#include <cstdint>

struct ModuleInfo;
struct ParamInfo;

// Index-based access to an instance's parameters, implemented by the engine and used by the host adapters,
// the editor and the audio objects. `published` selects the host's numbering instead of the internal one.
// [any thread] Values are single floats; nothing is locked.
class AM_IParameterProvider {
public:
    // The description of a parameter, or null (logged) outside the range.
    virtual ParamInfo* getParameterInfo(int32_t index, bool published) = 0;
    virtual int32_t getNumParameters(bool published) = 0;
    virtual int32_t getNumInternalParameters() = 0;
    virtual int32_t getNumModules() = 0;
    virtual ModuleInfo* findModuleInfo(const char* name) = 0;
    virtual ModuleInfo* getModuleInfo(int32_t index) = 0;
    // Whether a bypass parameter is registered.
    virtual bool hasBypassParameter() = 0;
    virtual float getParameterValue(int32_t index, bool published) = 0;
    virtual void setParameterValue(int32_t index, float value, bool published) = 0;

protected:
    ~AM_IParameterProvider() = default;
};
