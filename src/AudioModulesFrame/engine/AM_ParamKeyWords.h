#pragma once

#include <array>
#include <cstdint>

#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_ScriptObjects.h"

class AM_AudioMan;
struct ParamInfo;

// The keyword manager through which a preset's scripts reach the plug-in's modules and parameters by
// object path. Module and parameter names are short names. Paths:
//   Module.Param              one parameter ("Delay.Mix"); Module.Param.min and the other properties
//   Module.Param@[i]          a numbered parameter family (Param1, Param2 ...), 1-based
//   Family@[i].Param          a numbered module family (Osc1, Osc2 ..., at most 8), 1-based
//   Module@[i].id             any module by its position, 0-based; also .active and .numParameters
//   Module.Parameter@[i]      any parameter of a module by its position, 0-based (Module@[m] as well)
//   Global.numModules, Global.numParameters, Global.Parameter@[i] (the whole table, 0-based)
// Properties: "type", "id", "min", "max", "moduleID", "modSource"; without one a path means the value.
// Writes go through the parameter manager as every other change does. [not the audio thread]
class ParamKeyWords : public KeyWordMan {
public:
    static constexpr int kMaxComponents = 8;
    static constexpr int kComponentSize = 32;
    using Components = std::array<std::array<char, kComponentSize>, kMaxComponents>;

    // `engine` must be engaged and outlive this object.
    explicit ParamKeyWords(AM_AudioMan& engine);

    AMM_ObjectProperty* createObjectAccessor(const char* path) override;

    // Splits a path at its dots into at most 8 components of at most 31 characters; text beyond the
    // eighth component goes into the last. Returns the number of components.
    static int splitObjectPath(const char* path, Components& components);
    // 1 "type", 2 "id", 3 "min", 4 "max", 5 "moduleID", 6 "modSource", else -1.
    static int propertyKind(const char* text);

private:
    AM_AudioMan& engine;
};
