#include "presets/library/ModulePresetList.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/library/AM_PresetListOwner.h"

namespace {

std::string textOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

ModulePresetList::ModulePresetList(AM_PresetListOwner* listOwner, const char* product, const char* listName,
                                   const char* listShortName, PresetListKind listKind)
    : owner(listOwner), productName(textOrEmpty(product)), name(textOrEmpty(listName)),
      shortName(textOrEmpty(listShortName)), kind(listKind) {}

void ModulePresetList::queuePresetChange(const char* presetName, const char* extension) {
    const std::lock_guard<std::mutex> lock(queueMutex);
    queuedPresetName = textOrEmpty(presetName);
    queuedPresetExtension = textOrEmpty(extension);
    presetChangeQueued.exchange(true);
}

void ModulePresetList::applyQueuedPresetChange() {
    if (!presetChangeQueued.load()) return;
    std::unique_lock<std::mutex> lock(queueMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const std::string presetName = queuedPresetName;
    const std::string extension = queuedPresetExtension;
    presetChangeQueued.exchange(false);
    lock.unlock();
    setCurrentPreset(presetName.c_str(), extension.c_str());
    if (owner != nullptr) owner->requestInterfaceUpdate();
}

void ModulePresetList::setCurrentPreset(const char* presetName, const char* extension,
                                        std::optional<int64_t> presetId) {
    currentPresetName = textOrEmpty(presetName);
    const std::string given = textOrEmpty(extension);
    currentPresetExtension =
        given.empty() || given.front() == '.' ? given : std::string(1, '.').append(given);
    if (presetId) currentPresetId = presetId;
}

void ModulePresetList::loadNextPreset() {
    AM_STD::debugPrintf("ModulePresetList %s: next preset (no preset database yet)", name.c_str());
}

void ModulePresetList::loadPreviousPreset() {
    AM_STD::debugPrintf("ModulePresetList %s: previous preset (no preset database yet)", name.c_str());
}

void ModulePresetList::toggleShowJunk() {
    AM_STD::debugPrintf("ModulePresetList %s: toggle show junk (no preset database yet)", name.c_str());
}

void ModulePresetList::hideEmptyFolders() {
    AM_STD::debugPrintf("ModulePresetList %s: hide empty folders (no preset database yet)", name.c_str());
}

void ModulePresetList::toggleTagInspector() {
    AM_STD::debugPrintf("ModulePresetList %s: toggle tag inspector (no preset database yet)", name.c_str());
}
