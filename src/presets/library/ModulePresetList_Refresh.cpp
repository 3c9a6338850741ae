// Keeping a preset list in step with the disk and with other users of its database: the Refresh,
// the poll when the editor gains the focus, and the file-system notices.
#include <chrono>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"

namespace {

// What a batch of file-system notices changed.
constexpr uint32_t kFoldersChangedOnDisk = 1;
constexpr uint32_t kPresetsChangedOnDisk = 2;
constexpr uint32_t kRescanNeeded = 4;
constexpr uint32_t kBatchEnded = 8;

constexpr int kDirectoryNotice = 1;

// A file created, removed, renamed or moved changes the listed presets and the folder counts; a
// directory anything happens to changes the tree.
uint32_t changeOfNotice(int kind) {
    return kind == kDirectoryNotice ? kRescanNeeded : kFoldersChangedOnDisk | kPresetsChangedOnDisk;
}

} // namespace

void ModulePresetList::updateFolderList() {
    const auto start = std::chrono::steady_clock::now();
    folderMissing = false;
    rebuildFolderTree();
    AM_STD::debugPrintf("update folder list in %.3f sec.\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void ModulePresetList::refreshLibrary() {
    updateFolderList();
    // Every file is compared with its row, and only those that differ are read and written: a Refresh of a
    // library where nothing changed writes nothing, and the rows of files written anew keep their tags.
    if (database)
        databaseView().startScan({.profile = preferences->get(PresetBrowserPreference::profilePresetScan),
                                  .slow = preferences->get(PresetBrowserPreference::slowPresetScan),
                                  .incremental = true,
                                  .everyFile = true});
    else if (rootFolder != nullptr)
        showFolder(rootFolder->findFolderByName("Local", true), true);
    countState = 1;
}

void ModulePresetList::pollDatabase() {
    if (!database) return;
    const AM_Presets::DatabaseView view = databaseView();
    if (view.holdsLock()) {
        if (view.storedScanState() == static_cast<int>(AM_Presets::StoredScanState::aborted)) {
            refreshLibrary();
            return;
        }
        if (!view.canStartScan() || !view.checkForExternalChange()) return;
    } else if (!view.checkForExternalChange()) {
        return;
    }
    updateFolderList();
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFolderCacheChanged(true); });
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFoldersChanged(); });
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); });
    view.reloadSearchLists();
}

bool ModulePresetList::updateFolderCounts(bool requested) {
    if (!requested || countState == 0 || !database ||
        databaseView().state() != AM_Presets::DatabaseState::ready || rootFolder == nullptr)
        return false;
    if (countState == 1) {
        countEntries.clear();
        // Children not built yet are on no screen: the pass does not build them (a branch that builds
        // them asks for a new pass).
        for (PresetFolder* folder = rootFolder->nextBuilt(true); folder != nullptr;
             folder = folder->nextBuilt(true))
            countEntries.push_back({folder->getLevel(), folder});
        countState = 2;
    }
    constexpr auto kBudget = std::chrono::milliseconds(10);
    const auto start = std::chrono::steady_clock::now();
    bool updated = false;
    bool pending = false;
    bool outOfTime = false;
    for (const PresetFolderMenuEntry& entry : countEntries) {
        if (!entry.folder->isCountStale()) continue;
        if (!entry.folder->isCountRequested()) {
            pending = true;
            continue;
        }
        entry.folder->updateCount();
        updated = true;
        if (std::chrono::steady_clock::now() - start > kBudget) {
            outOfTime = true;
            break;
        }
    }
    if (!pending && !outOfTime) countState = 0;
    return updated;
}

// ---- File-system notices

void ModulePresetList::fileCreated(const std::filesystem::path&, int kind) {
    diskChangesCollected.fetch_or(changeOfNotice(kind));
}

void ModulePresetList::fileRemoved(const std::filesystem::path&, int kind) {
    diskChangesCollected.fetch_or(changeOfNotice(kind));
}

void ModulePresetList::fileModified(const std::filesystem::path&, int kind) {
    diskChangesCollected.fetch_or(kind == kDirectoryNotice ? kRescanNeeded : kPresetsChangedOnDisk);
}

void ModulePresetList::fileRenamed(const std::filesystem::path&, const std::filesystem::path&, int kind) {
    diskChangesCollected.fetch_or(changeOfNotice(kind));
}

void ModulePresetList::fileMoved(const std::filesystem::path&, const std::filesystem::path&, int kind) {
    diskChangesCollected.fetch_or(changeOfNotice(kind));
}

void ModulePresetList::beginChanges() {
    diskChangesCollected.store(0);
}

void ModulePresetList::endChanges(bool inconclusive) {
    uint32_t changes = diskChangesCollected.exchange(0);
    if (inconclusive) changes = kFoldersChangedOnDisk | kPresetsChangedOnDisk | kRescanNeeded;
    // The tree belongs to the GUI thread: a batch that ends elsewhere waits for the next tick.
    diskChangesEnded.fetch_or(changes | kBatchEnded);
    if (std::this_thread::get_id() == guiThread) applyDiskChanges();
}

void ModulePresetList::applyDiskChanges() {
    const uint32_t changes = diskChangesEnded.exchange(0);
    if (changes == 0) return;
    if ((changes & kRescanNeeded) != 0) {
        if (isDatabaseUsable()) databaseView().recreateFolderCache();
        rebuildFolderTree();
        tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFolderCacheChanged(true); });
    }
    if ((changes & kFoldersChangedOnDisk) != 0)
        tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFoldersChanged(); });
    if ((changes & kPresetsChangedOnDisk) != 0)
        tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); });
}
