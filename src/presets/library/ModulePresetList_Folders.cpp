// The folder a preset list shows and how it follows its database: showing a folder, reading the current
// one again, rebuilding the tree from the folder cache and the full refresh when the database is ready.
#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_set>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_SearchRun.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetSearchFolder.h"

namespace {

// Clears a flag on every way out of a scope.
class FlagReset {
public:
    // Sets the flag as well as clearing it later. The destructor writes false instead of the
    // earlier value, so a nested use would clear the flag too early: callers test it and return
    // before making one of these.
    explicit FlagReset(bool& flag) : flag(flag) { flag = true; }
    ~FlagReset() { flag = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& flag;
};

// The tree paths of the expanded folders below and with `root`.
std::vector<std::string> expandedFolderPaths(PresetFolder& root) {
    std::vector<std::string> paths;
    root.forEachFolder([&paths](PresetFolder* folder) {
        if (folder->isExpanded()) paths.push_back(folder->getPath());
    });
    return paths;
}

} // namespace

// Looks the folder up by its path on each call, as a rebuilt tree may have replaced the object.
// Gives null without a path or tree, and also for a file folder whose directory is gone; virtual
// folders are not checked on disk.
PresetFolder* ModulePresetList::getCurrentFolder() {
    if (currentFolderPath.empty() || rootFolder == nullptr) return nullptr;
    PresetFolder* folder = currentFolderPath == rootFolder->getPath()
                               ? rootFolder.get()
                               : rootFolder->findFolderByPath(currentFolderPath, false);
    const auto* fileFolder = dynamic_cast<const PresetFileFolder*>(folder);
    return fileFolder != nullptr && !fileFolder->exists() ? nullptr : folder;
}

void ModulePresetList::showFolder(PresetFolder* folder, bool notify) {
    // Showing a folder can lead back here through listeners and the browser; the flag makes such
    // an inner call do nothing.
    if (folder == nullptr || flags.showingFolder) return;
    const FlagReset showing(flags.showingFolder);
    // Leaves before enterFolder, so the list, its path and its selection stay as they were when
    // the directory has vanished.
    if (auto* onDisk = dynamic_cast<PresetFSFolder*>(folder); onDisk != nullptr && !onDisk->exists()) {
        checkFileExists(onDisk->getDirectory(), false);
        return;
    }
    // The order matters: enterFolder compares with the old path and clears the list, then the list
    // is filled, and only then can settleSelection match the selection against it.
    const bool same = enterFolder(*folder);
    presets = folder->getPresets();
    settleSelection(*folder, same);
    if (!notify) return;
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFoldersChanged(); });
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); });
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

// Does the work of showFolder with rows a search has already found, so the folder is not asked to
// list itself. A result whose search no longer has a folder in the tree is dropped.
void ModulePresetList::showSearch(AM_Presets::SearchResult result) {
    auto* folder = rootFolder != nullptr ? searchItemFolderOf(*rootFolder, result.item) : nullptr;
    if (folder == nullptr || flags.showingFolder) return;
    const FlagReset showing(flags.showingFolder);
    folder->takeResult(result.count, result.measure);
    const bool same = enterFolder(*folder);
    // The rows are moved out here, so count and measure are handed to the folder before.
    presets = buildPresetListItems(folder, std::move(result.rows));
    settleSelection(*folder, same);
    requestRefresh();
    notifyBrowser(AM_PresetListMessage::kPresetsChanged);
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    countState = 1;
}

bool ModulePresetList::enterFolder(PresetFolder& folder) {
    // Must be taken before currentFolderPath is overwritten below; afterwards the two paths would
    // always be equal.
    const bool same = folder.getPath() == currentFolderPath;
    presets.clear();
    currentFolderPath = folder.getPath();
    // Expands the folders above so that the shown one is visible in the tree. The folder itself
    // keeps its state.
    for (PresetFolder* above = folder.getParent(); above != nullptr; above = above->getParent())
        if (!above->isExpanded()) above->setExpanded(true);
    return same;
}

void ModulePresetList::settleSelection(PresetFolder& folder, bool same) {
    // Reading the same folder again keeps the selected files that are still listed. Another folder
    // starts with an empty selection, plus the current preset if it is found there.
    if (same) {
        // Hashed: a selection of thousands in a folder of tens of thousands is kept in one pass.
        std::unordered_set<std::filesystem::path, PresetSelection::Hash> listed;
        for (const PresetListItem& item : presets)
            listed.insert(item.getPath());
        selection.removeIf(
            [&listed](const std::filesystem::path& selected) { return !listed.contains(selected); });
    } else {
        selection.clear();
        if (currentPresetId) {
            // In a folder read from disk the current preset is matched by folder path and name; in
            // other folders the ID from the database decides, so a search can find it wherever it
            // is stored.
            const bool onDisk = dynamic_cast<PresetFSFolder*>(&folder) != nullptr;
            const auto current =
                std::find_if(presets.begin(), presets.end(), [&](const PresetListItem& item) {
                    const AM_Presets::PresetEntry* entry = item.getEntry();
                    if (entry == nullptr) return false;
                    return onDisk ? folder.getPath() == currentPresetFolderPath &&
                                        entry->name == currentPresetName
                                  : entry->presetID == *currentPresetId;
                });
            if (current != presets.end()) selection.add(current->getPath());
        }
        // Sent only when the folder changed; reading the same one again does not count as showing
        // it.
        notifyBrowser(AM_PresetListMessage::kFolderShown);
    }
}

void ModulePresetList::reloadCurrentFolder(bool notify) {
    // A list whose database cannot be used shows nothing, and the ID is dropped as it may not fit
    // the database that comes next. A list without any database goes on below and reads its
    // folders.
    if (database && !isDatabaseUsable()) {
        presets.clear();
        currentPresetId.reset();
        return;
    }
    PresetFolder* folder = getCurrentFolder();
    // When the folder shown is gone, the list falls back to the first folder below the root, or to
    // the root if it has none.
    if (folder == nullptr && rootFolder != nullptr)
        folder = rootFolder->firstChild() != nullptr ? rootFolder->firstChild() : rootFolder.get();
    showFolder(folder, notify);
}

// Updates only the given presets in the list. Their items are removed, and those that still belong
// to the folder are inserted again at their place. The IDs must be sorted in ascending order, as
// they are searched by halving.
void ModulePresetList::relistPresets(const std::vector<int64_t>& presetIDs) {
    if (database && !isDatabaseUsable()) return;
    PresetFolder* folder = getCurrentFolder();
    std::optional<std::vector<PresetListItem>> found =
        folder != nullptr ? folder->getPresetsAmong(presetIDs) : std::nullopt;
    // No value means the folder cannot answer for single presets, or there is no folder, so the
    // whole listing is read. An empty vector is different: it says that none of the given presets
    // belongs here now.
    if (!found) {
        reloadCurrentFolder(false);
        return;
    }
    // The IDs come sorted. A row that went keeps no selection; one that stays is found again below.
    const auto changed = [&presetIDs](const PresetListItem& item) {
        const AM_Presets::PresetEntry* entry = item.getEntry();
        return entry != nullptr && std::binary_search(presetIDs.begin(), presetIDs.end(), entry->presetID);
    };
    // The paths are noted before the items are erased. With IDs 3 and 7 changed and only 7 found
    // again under the same path, the path of 3 alone remains here and loses its selection. A
    // renamed preset loses it too, as its old path stays in this list.
    std::vector<std::filesystem::path> gone;
    for (const PresetListItem& item : presets)
        if (changed(item)) gone.push_back(item.getPath());
    std::erase_if(presets, changed);
    const auto byName = [](const PresetListItem& a, const PresetListItem& b) {
        return AM_Presets::presetNameOrder(*a.getEntry(), *b.getEntry());
    };
    for (PresetListItem& item : *found) {
        if (item.getEntry() == nullptr) continue;
        std::erase(gone, item.getPath());
        // upper_bound relies on `presets` being in name order, and puts the item after those that
        // compare equal. The position is worked out before insert moves the item from.
        presets.insert(std::upper_bound(presets.begin(), presets.end(), item, byName), std::move(item));
    }
    if (!gone.empty())
        selection.removeIf([&gone](const std::filesystem::path& selected) {
            return std::find(gone.begin(), gone.end(), selected) != gone.end();
        });
}

void ModulePresetList::rebuildFolderTree() {
    if (rootFolder == nullptr) return;
    // Expanded folders are remembered by directory, because building the tree may replace the
    // folder objects. Virtual folders have no directory and are not noted.
    std::set<std::filesystem::path> expanded;
    rootFolder->forEachFolder([&expanded](PresetFolder* folder) {
        if (const auto* file = dynamic_cast<PresetFileFolder*>(folder);
            file != nullptr && folder->isExpanded())
            expanded.insert(file->getDirectory());
    });
    // A directory that cannot be made is logged and passed over, so one failing folder does not
    // stop the rebuild of the others.
    const auto ensure = [](PresetFileFolder& folder) {
        try {
            folder.ensureDirectory();
        } catch (const std::exception& e) {
            AM_STD::debugPrintf("ERROR:%s\n", e.what());
        }
    };
    if (database) {
        const auto cache = databaseView().publishedFolders();
        for (PresetFileFolder* domain : getDomainFolders()) {
            ensure(*domain);
            auto* fromDatabase = dynamic_cast<PresetDBFolder*>(domain);
            // A cache that is missing or empty leaves the folders as they are, so the tree is not
            // emptied before the first scan has published its folders.
            if (fromDatabase != nullptr && cache != nullptr && !cache->children.empty())
                fromDatabase->buildFromFolderCache(cache->findChild(domain->getName()));
        }
    } else if (auto* local = dynamic_cast<PresetFileFolder*>(rootFolder->findFolderByName("Local", true))) {
        // Without a database the children are read from disk, for the folder named "Local" only.
        ensure(*local);
        local->rescanChildren();
    }
    countState = 1;
    if (expanded.empty()) return;
    rootFolder->forEachFolder([&expanded](PresetFolder* folder) {
        const auto* file = dynamic_cast<PresetFileFolder*>(folder);
        // Only expands: a folder that the rebuild left open stays open even if it was closed
        // before.
        if (file != nullptr && !folder->isExpanded() && expanded.count(file->getDirectory()) != 0)
            folder->setExpanded(true);
    });
}

// Returns the item and its index, or null and -1. The pointer leads into `presets` and is lost
// when the list changes.
std::pair<PresetListItem*, int> ModulePresetList::findCurrentPreset() {
    for (std::size_t index = 0; index < presets.size(); ++index) {
        const AM_Presets::PresetEntry* entry = presets[index].getEntry();
        if (entry == nullptr || entry->name != currentPresetName ||
            entry->extension != currentPresetExtension)
            continue;
        // The ID separates presets of the same name in different folders. While it is unknown, the
        // first item with the right name and extension is taken.
        if (currentPresetId && entry->presetID != *currentPresetId) continue;
        return {&presets[index], static_cast<int>(index)};
    }
    return {nullptr, -1};
}

void ModulePresetList::databaseReady(AM_Presets::Database&, bool announce) {
    // The full refresh runs only when one was asked for. Otherwise the browser is told only if
    // `announce` is set; the owner is told in both cases.
    if (refreshOnReady) {
        const auto start = std::chrono::steady_clock::now();
        rebuildFolderTree();
        // Kept because restoreFoldersFromState may move the list; the folder shown before is shown
        // again at the end.
        const std::string keptFolderPath = currentFolderPath;
        refreshOnReady = false;
        applyFolderExpansionLevel();
        restoreFoldersFromState();
        const bool fromFile = database && currentPresetExtension != "host";
        // An ID from before the scan may name another row now; a preset restored before the library was
        // ready has none yet.
        if (fromFile) {
            // Reset first, so that a preset which is not found now keeps no old ID.
            currentPresetId.reset();
            findCurrentPresetInDatabase();
        }
        if (rootFolder != nullptr) {
            // The expanded folders are noted before the call below, which may change what is open
            // or below a folder, and opened again by path afterwards. Paths that no longer exist
            // are skipped.
            const std::vector<std::string> expanded = expandedFolderPaths(*rootFolder);
            rootFolder->forEachFolder([](PresetFolder* folder) { folder->onDatabaseReady(); });
            for (const std::string& path : expanded)
                if (PresetFolder* folder = rootFolder->findFolderByPath(path, false))
                    folder->setExpanded(true);
            if (!keptFolderPath.empty()) {
                PresetFolder* kept = keptFolderPath == rootFolder->getPath()
                                         ? rootFolder.get()
                                         : rootFolder->findFolderByPath(keptFolderPath, false);
                // showFolder ignores null, so a folder that did not survive the scan leaves the
                // list where the restore put it.
                showFolder(kept, true);
            }
        }
        // The rebuild dropped the listed items: the current preset is selected among those listed again.
        if (const auto [item, index] = findCurrentPreset(); fromFile && item != nullptr && !isSelected(*item))
            selectOnlyPreset(item);
        // A preset the host restored before the library was ready is known by its ID only now.
        if (fromFile) showCurrentPresetMeta();
        // Sent last, when the tree, the list, the selection and the tags are all up to date for
        // the browser to read.
        notifyBrowser(AM_PresetListMessage::kDatabaseReady);
        if (preferences->get(PresetBrowserPreference::profilePresetScan))
            AM_STD::debugPrintf(
                "database ready update in %.3f sec.\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } else if (announce) {
        notifyBrowser(AM_PresetListMessage::kDatabaseReady);
    }
    if (owner != nullptr) owner->presetDatabaseBecameReady();
    countState = 1;
}

void ModulePresetList::restorePosition(const Position& position) {
    if (!rootFolder) return;
    PresetFolder* folder = position.folderPath == rootFolder->getPath()
                               ? rootFolder.get()
                               : rootFolder->findFolderByPath(position.folderPath, false);
    if (folder != nullptr) {
        // Shown without notifying, and only if it is another folder; the one message at the end
        // covers the whole change.
        if (folder->getPath() != currentFolderPath) showFolder(folder, false);
        if (name == "Presets") storePresetFolder(folder);
    }
    // showFolder may have selected the current preset, so the selection is emptied before the
    // saved one is put back. Saved files that are no longer listed are dropped.
    selection.clear();
    for (const std::filesystem::path& selected : position.selection)
        if (findPresetItem(selected) != nullptr) selection.add(selected);
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}
