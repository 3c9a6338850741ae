#include "presets/library/ModulePresetList.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_PresetDatabase.h"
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

ModulePresetList::~ModulePresetList() {
    if (database) database->removeUpdatesDelegate(*this);
}

void ModulePresetList::attachDatabase(std::shared_ptr<AM_Presets::Database> attached) {
    if (database == attached) return;
    if (database) database->removeUpdatesDelegate(*this);
    database = std::move(attached);
    databaseState = -1;
    if (database) database->addUpdatesDelegate(*this);
}

bool ModulePresetList::onTimer() {
    applyQueuedPresetChange();
    if (!database) return true;
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    const std::int64_t counter = impl.getCachedChangeCounter();
    impl.onTimer();
    // The lock holder's own changes reach the delegates as it makes them; a follower learns of the
    // holder's through the change counter, which its tick may already have followed.
    if (impl.holdsLock()) return true;
    if (database->checkForExternalChange() || impl.getCachedChangeCounter() != counter) {
        impl.notifyFoldersChanged();
        impl.notifyPresetsChanged();
    }
    return true;
}

void ModulePresetList::requestRefresh() {
    refreshRequested = true;
    if (owner != nullptr) owner->requestInterfaceUpdate();
}

void ModulePresetList::databaseStateChanged(AM_Presets::Database&, int state, int) {
    if (state == databaseState) return;
    databaseState = state;
    requestRefresh();
}

void ModulePresetList::presetsChanged(AM_Presets::Database&) {
    requestRefresh();
}

void ModulePresetList::foldersChanged(AM_Presets::Database&) {
    requestRefresh();
}

void ModulePresetList::folderCacheChanged(AM_Presets::Database&, bool) {
    requestRefresh();
}

void ModulePresetList::tagsChanged(AM_Presets::Database&) {
    requestRefresh();
}

void ModulePresetList::presetFieldChanged(AM_Presets::Database&, int) {
    requestRefresh();
}

void ModulePresetList::searchesChanged(AM_Presets::Database&) {}

void ModulePresetList::searchItemsChanged(AM_Presets::Database&) {}

void ModulePresetList::detachDatabase(AM_Presets::Database& changed) {
    if (database.get() == &changed) attachDatabase(nullptr);
}

void ModulePresetList::contentInstalled(AM_Presets::Database&) {
    requestRefresh();
}

bool ModulePresetList::savePreset(const std::string& presetName) {
    lastSaveRequest = presetName;
    AM_STD::debugPrintf("ModulePresetList::savePreset '%s' in %s: no preset library to write it yet",
                        presetName.c_str(), name.c_str());
    return false;
}
