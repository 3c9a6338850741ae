// The database's tick and the delegates it tells: the tick follows this object's scan and the lock holder
// elsewhere, and every change reaches the delegates in list order, each only while it is still registered.
#include "presets/db/AM_PresetDatabaseImpl.h"

#include <algorithm>
#include <functional>

namespace AM_Presets {

void DatabaseImpl::addUpdatesDelegate(DatabaseUpdatesDelegate& delegate) {
    if (std::find(delegates.begin(), delegates.end(), &delegate) != delegates.end()) return;
    delegates.push_back(&delegate);
    delegate.databaseStateChanged(owner, static_cast<int>(lastBroadcastState), 0);
}

void DatabaseImpl::removeUpdatesDelegate(DatabaseUpdatesDelegate& delegate) {
    delegates.erase(std::remove(delegates.begin(), delegates.end(), &delegate), delegates.end());
    // Nobody would see the scan; it stops at its next look, and a later tick or the destructor joins it.
    if (delegates.empty()) requestScanAbort();
}

bool DatabaseImpl::onTimer() {
    if (lockHeld && recovery.isDamaged() && !isScanRunning()) rebuildDamagedFile();
    followForeignChanges();
    announceFollowedChange();
    if (lockHeld && state.load() != DatabaseState::ready && !isScanRunning() &&
        readStoredScanState(connection) == StoredScanState::complete) {
        // Only the lock holder writes the stored state, so once ready it stays so until this process
        // changes it: no query (and file lock) on every tick of an idle editor.
        state = DatabaseState::ready;
    }
    if (state.load() == lastBroadcastState) {
        indexQueuedFiles();
        mergeCarriedDatabases();
        return true;
    }
    if (state.load() == DatabaseState::ready && !isScanRunning()) {
        // A finished scan thread is joined here, on the GUI thread, never by itself (it only has its last
        // statements left to run).
        scanner.joinFinished();
        if (fileEvents.isBlocked() && lockHeld && recreateFolderCache()) {
            // Events came while the scan ran: what they changed is found by a full rescan.
            fileEvents.clearBlocked();
            tellFolderCacheChanged();
            startScan({});
        }
    }
    notifyStateChanged();
    return true;
}

void DatabaseImpl::mergeCarriedDatabases() {
    if (!lockHeld || !carried.hasPending() || state.load() != DatabaseState::ready || isScanRunning()) return;
    carried.mergePending();
}

void DatabaseImpl::queueFilesToIndex(const std::vector<std::filesystem::path>& files) {
    toIndex.insert(toIndex.end(), files.begin(), files.end());
}

void DatabaseImpl::indexQueuedFiles() {
    if (toIndex.empty() || state.load() != DatabaseState::ready || isScanRunning()) return;
    std::vector<std::filesystem::path> added;
    for (std::size_t n = 0; n < kQueuedFilesPerTick && !toIndex.empty(); ++n) {
        std::filesystem::path file = std::move(toIndex.front());
        toIndex.pop_front();
        // A file the index knows already (a watcher's event was quicker) keeps its ID and marks.
        if (const std::optional<std::int64_t> known = rows.getPresetID(file)) {
            rows.deletePreset(*known, true);
            rows.addPresetFile(file, *known);
        } else {
            added.push_back(std::move(file));
        }
    }
    // One transaction for the batch: a commit waits for the disk, per file most of the time.
    if (!added.empty()) rows.addPresetFiles(added);
}

void DatabaseImpl::followForeignChanges() {
    const std::uint64_t seen = globals.generationSeen();
    const std::uint64_t now = globals.generation();
    // Without a usable counter file (a folder or a read-only file in its place) nothing says when another
    // process wrote: every object then reads the database's own change counter on each tick.
    if (globals.sharesGeneration() && now == seen) return;
    const std::int64_t counter = globals.cachedChangeCounter();
    const auto trees = publishedFolders();
    if (!lockHeld) {
        followLockHolder();
        // The file could not be read (the holder may be setting it aside): again at the next tick.
        if (!readOnly) return;
    } else {
        // The scan holds the trees; its end is a change of its own, after which the counter is read.
        if (isScanRunning()) return;
        if (readExternalChange() == ExternalChange::retry) return;
    }
    if (globals.cachedChangeCounter() != counter)
        noteFollowedChange(counter, globals.cachedChangeCounter(), publishedFolders() != trees);
    globals.markGenerationSeen(seen, now);
}

void DatabaseImpl::noteFollowedChange(std::int64_t from, std::int64_t to, bool treesReloaded) {
    followed.pending = true;
    if (followed.wholeLibrary) return;
    const auto presets =
        treesReloaded ? std::nullopt : DatabaseGlobals::loggedPresets(readConnection(), from, to);
    if (!presets) {
        followed.wholeLibrary = true;
        followed.presets.clear();
        return;
    }
    followed.presets.insert(followed.presets.end(), presets->begin(), presets->end());
}

void DatabaseImpl::announceFollowedChange() {
    if (!followed.pending) return;
    const FollowedChange change = std::exchange(followed, {});
    foreignChangeFollowed = true;
    if (change.wholeLibrary) {
        notifyFoldersChanged();
        notifyPresetsChanged();
        return;
    }
    tellDelegates(
        [&](DatabaseUpdatesDelegate& delegate) { delegate.presetRowsChanged(owner, change.presets); });
}

void DatabaseImpl::tellDelegates(const std::function<void(DatabaseUpdatesDelegate&)>& tell) {
    // Over a copy, each one only while it is still registered: a delegate may remove itself or another
    // while it is told.
    const std::vector<DatabaseUpdatesDelegate*> told = delegates;
    for (DatabaseUpdatesDelegate* delegate : told)
        if (std::find(delegates.begin(), delegates.end(), delegate) != delegates.end()) tell(*delegate);
}

void DatabaseImpl::notifyStateChanged() {
    const DatabaseState current = state.load();
    if (current == lastBroadcastState) return;
    broadcasting = true;
    if (current == DatabaseState::ready) loadPublishedFolderCache(false);
    lastBroadcastState = current;
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) {
        delegate.databaseStateChanged(owner, static_cast<int>(current), 0);
    });
    broadcasting = false;
}

void DatabaseImpl::notifyDetached() {
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) { delegate.detachDatabase(owner); });
}

void DatabaseImpl::notifySearchesChanged() {
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) { delegate.searchesChanged(owner); });
}

void DatabaseImpl::notifySearchItemsChanged() {
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) { delegate.searchItemsChanged(owner); });
}

void DatabaseImpl::tellFolderCacheChanged() {
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) { delegate.folderCacheChanged(owner, true); });
}

void DatabaseImpl::notifyPresetsChanged(DatabaseUpdatesDelegate* caller) {
    if (broadcasting && caller != nullptr) {
        caller->presetsChanged(owner);
        return;
    }
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) { delegate.presetsChanged(owner); });
}

void DatabaseImpl::notifyFoldersChanged(DatabaseUpdatesDelegate* caller) {
    if (broadcasting && caller != nullptr) {
        caller->foldersChanged(owner);
        return;
    }
    tellDelegates([&](DatabaseUpdatesDelegate& delegate) { delegate.foldersChanged(owner); });
}

} // namespace AM_Presets
