// The preset as it was loaded, which the browser's "RESTORE" goes back to: its name, extension, folder and
// ID, and the engine's state then.
#include <algorithm>

#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetListGuards.h"

void ModulePresetList::snapshotLoadedState() {
    auto snapshot = std::make_unique<LoadedStateSnapshot>();
    snapshot->name = currentPresetName;
    snapshot->extension = currentPresetExtension;
    if (const auto [item, index] = findCurrentPreset(); item != nullptr)
        snapshot->folderPath = item->getEntry()->dbFolder;
    snapshot->presetId = currentPresetId;
    // Asked last: the engine's answer is the sound the fields above name.
    if (owner != nullptr) snapshot->state = owner->getPresetListState(name.c_str());
    loadedState = std::move(snapshot);
}

bool ModulePresetList::revertToLoadedState() {
    if (loadedState == nullptr) return false;
    // The snapshot may be replaced while the engine takes its state back (the engine's report of the
    // preset reaches setCurrentPreset): the revert works on its own copy.
    const LoadedStateSnapshot snapshot = *loadedState;
    const PresetListUndoStep undo(owner);
    currentPresetName = snapshot.name;
    currentPresetExtension = snapshot.extension;
    currentPresetId = snapshot.presetId;
    if (!snapshot.folderPath.empty()) currentPresetFolderPath = snapshot.folderPath;
    const PresetListCountRaise busy(busyCount);
    if (owner != nullptr) owner->setPresetListState(name.c_str(), snapshot.state);
    if (!currentPresetFolderPath.empty() && currentFolderPath != currentPresetFolderPath) {
        currentFolderPath = currentPresetFolderPath;
        reloadCurrentFolder(false);
        storePresetFolder();
        notifyBrowser(AM_PresetListMessage::kFolderShown);
    }
    if (name == "Presets") {
        sendPresetNameToAudioMan();
        storePresetFolder();
    }
    const auto listed = std::find_if(presets.begin(), presets.end(), [this](const PresetListItem& item) {
        return currentPresetId && item.getEntry() != nullptr && item.getEntry()->presetID == *currentPresetId;
    });
    if (listed != presets.end()) {
        selectOnlyPreset(&*listed);
    } else {
        selection.clear();
        notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    }
    notifyListChanged(1);
    return true;
}
