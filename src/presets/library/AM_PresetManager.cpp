#include "presets/library/AM_PresetManager.h"

AM_PresetManager& AM_PresetManager::getInstance() {
    static AM_PresetManager manager;
    return manager;
}

std::unique_ptr<ModulePresetList>
AM_PresetManager::createModulePresetList(AM_PresetListOwner* owner, const char* productName, const char* name,
                                         const char* shortName, PresetListKind kind, int32_t maxNameLength) {
    auto list = std::make_unique<ModulePresetList>(owner, productName, name, shortName, kind);
    list->setMaxNameLength(maxNameLength);
    return list;
}

std::string stripModuleSubPath(const char* name) {
    if (name == nullptr) return {};
    const std::string text(name);
    return text.substr(0, text.find('/'));
}
