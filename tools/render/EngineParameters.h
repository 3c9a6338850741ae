#pragma once

#include <functional>
#include <string>
#include <vector>

#include "render/RenderEngine.h"

class AM_IParameterProvider;

// Parameters by name over an engine's index-based parameter interface, for the render tool. A module is
// found by its module information (its short name or an alias), a parameter by its short name or an alias
// among the parameters of that module. [engaging thread]

// The entry names of the parameter with internal index `index` (empty for a parameter without a list): the
// names of the values minimum, minimum + 1 and so on. The parameter interface has no list texts; the engine
// that knows them hands them in.
using EntryNames = std::function<std::vector<std::string>(int32_t index)>;

// Checks a setting of `parameter` of `module` to `value`: a number in the parameter's own units, or for a
// stepped or reference parameter a whole number (its index) or one of its entry names; every value must lie
// within the parameter's range. Throws RenderFailure: Unavailable when the engine has no parameters at all;
// CommandLine for an unknown module (naming the modules that have settable parameters), an unknown parameter
// (naming the module's settable parameters), a display or data parameter, or a value it cannot take (naming
// the range, and the entry names of a stepped parameter).
ParameterChange resolveParameterByName(AM_IParameterProvider& engine, const EntryNames& entryNames,
                                       const std::string& module, const std::string& parameter,
                                       const std::string& value);

// Every parameter in the engine's internal order, with its module's short name, its current value and the
// entry names of a stepped parameter.
std::vector<ParameterListing> listEngineParameters(AM_IParameterProvider& engine,
                                                   const EntryNames& entryNames);
