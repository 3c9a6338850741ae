#pragma once

#include <string>
#include <vector>

#include "render/RenderEngine.h"

class AM_IParameterProvider;

// Parameters by name over an engine's index-based parameter interface, for the render tool. A module is
// found by its module information (its short name or an alias), a parameter by its short name or an alias
// among the parameters of that module. [engaging thread]

// Sets `parameter` of `module` to `value` in the parameter's own units: a stepped or reference parameter
// takes a whole number (its index), every value must lie within the parameter's range. Throws RenderFailure:
// Unavailable when the engine has no parameters at all; CommandLine for an unknown module (naming the modules
// that have settable parameters), an unknown parameter (naming the module's settable parameters), a display
// or data parameter, or a value it cannot take (naming the range).
void setParameterByName(AM_IParameterProvider& engine, const std::string& module,
                        const std::string& parameter, double value);

// Every parameter in the engine's internal order, with its module's short name and its current value.
std::vector<ParameterListing> listEngineParameters(AM_IParameterProvider& engine);
