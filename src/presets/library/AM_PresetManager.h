#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "presets/library/ModulePresetList.h"

// `name` up to its first '/' (a module's presets may live in a sub-path of its name). [any thread]
std::string stripModuleSubPath(const char* name);

// The one process-wide object through which every editor obtains its preset lists. Until the preset
// library has its database the lists it makes have none.
class AM_PresetManager {
public:
    // The manager, created on first use. [any thread]
    static AM_PresetManager& getInstance();

    // A new list for the editor `owner`, named `name` (its short name `shortName`), of kind `kind`, whose
    // preset names are at most `maxNameLength` characters. [GUI thread]
    std::unique_ptr<ModulePresetList> createModulePresetList(AM_PresetListOwner* owner,
                                                             const char* productName, const char* name,
                                                             const char* shortName, PresetListKind kind,
                                                             int32_t maxNameLength);

private:
    AM_PresetManager() = default;
};
