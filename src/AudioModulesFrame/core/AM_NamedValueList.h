#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"

// One entry of a named value list: a value and the text the editor shows for it.
struct AM_NamedValue {
    int32_t value;
    AM_Name32 text;
};

// A list of value texts that the editor's setup registers under a list name for one module or instance
// name (empty: for every name), such as "ModulationMenu" for the product. Read through
// findNamedValueList by the editor and by the engine's MIDI handling.
struct AM_NamedValueList {
    std::string moduleName;
    std::string listName;
    std::vector<AM_NamedValue> entries;
};

// Registers a list in the process-wide registry. The registry keeps its lists for the life of the process,
// so the pointers findNamedValueList hands out stay valid; a second list with the same list and module
// names is refused (false). [any thread]
bool registerNamedValueList(const std::string& moduleName, const std::string& listName,
                            std::vector<AM_NamedValue> entries);

// The list named `listName` registered for `moduleName`, else the one registered for every name (empty
// module name), else null. [any thread]
const AM_NamedValueList* findNamedValueList(const char* listName, const char* moduleName);
