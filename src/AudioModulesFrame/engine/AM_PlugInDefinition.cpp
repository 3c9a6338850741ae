/*
 * Searches the plug-in table by exact product name or by id through one shared walk, and gives out
 * product names by record number.
 */
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"

#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Calls `matches` on the used records in order and returns the first it accepts.
template <class Matches> const PlugInDefinition* firstDefinition(Matches matches) {
    for (const PlugInDefinition& definition : kPlugInDefinitions) {
        if (definition.pluginID == 0) return nullptr;
        if (matches(definition)) return &definition;
    }
    // Reached when all records are in use and none matches, as no free record then stops the walk.
    return nullptr;
}

} // namespace

const PlugInDefinition* findPlugInDefinition(const char* productName) {
    if (productName == nullptr) return nullptr;
    return firstDefinition([productName](const PlugInDefinition& definition) {
        return definition.productName != nullptr && std::strcmp(definition.productName, productName) == 0;
    });
}

const PlugInDefinition* findPlugInDefinitionByID(uint32_t id) {
    // An id of 0 finds nothing, because the walk stops at such a record before comparing it.
    return firstDefinition([id](const PlugInDefinition& definition) { return definition.pluginID == id; });
}

extern "C" const char* getPlugName(int32_t n) {
    AM_STD::debugPrintf("getPlugName %d", n);
    if (n < 0 || n >= kMaxPlugInDefinitions) return nullptr;
    return kPlugInDefinitions[n].productName;
}
