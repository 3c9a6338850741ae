// Stepping from preset to preset through the whole folder tree, and the lookups of listed presets and of
// the folder menu's rows.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetListMessage.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListNavigation.h"
#include "presets/library/PresetListTypes.h"

namespace {

// A folder of a directory on disk; the root says so too, but a step never lands on it.
bool isFileFolder(PresetFolder* folder) {
    return folder->isDirectoryFolder() && !folder->isRoot();
}

} // namespace

bool PresetListNavigation::isCurrentPresetListed() const {
    const std::optional<int64_t> currentPresetId = list.getCurrentPresetId();
    // Without a current preset nothing can match, so the steps below show the preset's folder
    // first.
    if (!currentPresetId) return false;
    return std::any_of(presets.begin(), presets.end(), [&currentPresetId](const PresetListItem& item) {
        return item.getEntry() != nullptr && item.getEntry()->presetID == *currentPresetId;
    });
}

// A walk asks each folder for its count before it lists it: stepping over a thousand empty folders costs
// a thousand count queries, not a thousand listings with their notices.
int PresetListNavigation::loadNextPreset() {
    // A list without a database may still step through its folders; one that has a database not
    // yet usable may not.
    if (list.hasDatabase() && !list.isDatabaseUsable()) return -1;
    // Held for the whole step, because the index found below is used on `presets` several calls
    // later. The mutex is recursive, so the same thread may lock it again further down.
    const std::lock_guard<std::recursive_mutex> lock(list.getListMutex());
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return -1;
    // An empty path means that there is no folder to step from; the step then goes straight to the
    // first local preset.
    PresetFolder* presetFolder = list.getCurrentPresetFolderPath().empty()
                                     ? nullptr
                                     : rootFolder->findFolderByPath(list.getCurrentPresetFolderPath(), false);
    if (presetFolder != nullptr) {
        if (!isCurrentPresetListed()) list.showFolder(presetFolder, false);
        auto [item, index] = list.findCurrentPreset();
        if (item != nullptr) {
            // The preset was found, but listed by another folder than the current one. Showing the
            // current folder can refill `presets`, which makes the old item and index stale, so
            // both are looked up again and the item may now be null.
            if (PresetFolder* current = list.getCurrentFolder();
                current != nullptr && item->getFolder() != current) {
                list.showFolder(current, false);
                std::tie(item, index) = list.findCurrentPreset();
            }
            // With 10 presets, index 8 loads and answers 9; at index 9 the test 10 < 10 fails and
            // the step goes on into the following folders.
            if (item != nullptr && static_cast<std::size_t>(index) + 1 < presets.size()) {
                list.loadPreset(presets[static_cast<std::size_t>(index) + 1]);
                return index + 1;
            }
            // The walk starts at the folder shown, which need not be the one the preset's path
            // names.
            PresetFolder* from = list.getCurrentFolder() != nullptr ? list.getCurrentFolder() : presetFolder;
            // The browser drops the search whose result the step leaves.
            if (from->isSearchResult()) {
                list.notifyBrowser(AM_PresetListMessage::kSearchResultLeft);
                list.notifyBrowser(AM_PresetListMessage::kFolderShown);
            }
            for (PresetFolder* folder = from->next(true); folder != nullptr; folder = folder->next(true)) {
                if (!folder->hasPresets()) continue;
                list.showFolder(folder, true);
                // The count said there were presets, yet the listing decides: front() on an empty
                // list would be undefined, so the walk moves on.
                if (presets.empty()) continue;
                list.loadPreset(presets.front());
                return 0;
            }
            // No later folder had a preset, so the step wraps round: "Local" is shown, and the
            // search below starts there again.
            list.showFolder(list.getRootFolder()->findFolderByName("Local", true), true);
        }
    }
    // Reached after the wrap, and also when the current preset or its folder was not found. The
    // answer is -1 even if a preset is loaded here, so -1 alone does not mean that nothing
    // changed.
    if (PresetListItem* first = firstLocalPreset()) list.loadPreset(*first);
    return -1;
}

int PresetListNavigation::loadPreviousPreset() {
    if (list.hasDatabase() && !list.isDatabaseUsable()) return -1;
    const std::lock_guard<std::recursive_mutex> lock(list.getListMutex());
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return -1;
    PresetFolder* presetFolder = list.getCurrentPresetFolderPath().empty()
                                     ? nullptr
                                     : rootFolder->findFolderByPath(list.getCurrentPresetFolderPath(), false);
    // Remembers whether the step had a starting point. It stays true even if the second lookup
    // below comes back empty, and it decides how far the wrap at the end may reach.
    bool currentFound = false;
    if (presetFolder != nullptr) {
        if (!isCurrentPresetListed()) list.showFolder(presetFolder, false);
        auto [item, index] = list.findCurrentPreset();
        if (item != nullptr) {
            currentFound = true;
            if (PresetFolder* current = list.getCurrentFolder();
                current != nullptr && item->getFolder() != current) {
                list.showFolder(current, false);
                std::tie(item, index) = list.findCurrentPreset();
            }
            // Index 0 has no predecessor in this folder and falls through to the walk backwards.
            if (item != nullptr && index > 0) {
                list.loadPreset(presets[static_cast<std::size_t>(index) - 1]);
                return index - 1;
            }
            PresetFolder* from = list.getCurrentFolder() != nullptr ? list.getCurrentFolder() : presetFolder;
            for (PresetFolder* folder = from->previous(true); folder != nullptr;
                 folder = folder->previous(true)) {
                if (!folder->hasPresets()) continue;
                list.showFolder(folder, true);
                if (presets.empty()) continue;
                // Stepping back enters a folder at its end: with 12 presets the last one is loaded
                // and the answer is 11.
                list.loadPreset(presets.back());
                return static_cast<int>(presets.size()) - 1;
            }
        }
    }
    // From a known preset the wrap goes to the last folder of the whole tree; without one it stays
    // within the directory folders. As in loadNextPreset, -1 is answered even when a preset was
    // loaded.
    if (PresetListItem* last = lastPresetInTree(!currentFound)) list.loadPreset(*last);
    return -1;
}

PresetListItem* PresetListNavigation::firstLocalPreset() {
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return nullptr;
    // Walks on from "Local" and ends at the first folder that is not a directory on disk, so the
    // search does not run on into the other kinds of folder. The folder of the preset found is
    // left shown, and the pointer returned lies in `presets`, so it must be used before another
    // folder is shown.
    for (PresetFolder* folder = rootFolder->findFolderByName("Local", true);
         folder != nullptr && isFileFolder(folder); folder = folder->next(true)) {
        if (!folder->hasPresets()) continue;
        list.showFolder(folder, true);
        if (!presets.empty()) return &presets.front();
    }
    return nullptr;
}

PresetListItem* PresetListNavigation::lastPresetInTree(bool fileFoldersOnly) {
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return nullptr;
    PresetFolder* folder = list.getCurrentPresetFolderPath().empty()
                               ? nullptr
                               : rootFolder->findFolderByPath(list.getCurrentPresetFolderPath(), false);
    // Without a current folder, or with a path that no longer resolves, the search starts from
    // "Local".
    if (folder == nullptr) folder = rootFolder->findFolderByName("Local", true);
    if (folder == nullptr) return nullptr;
    // First runs forward to find the last folder that may be used, without listing any on the way.
    // For directory folders A and B followed by a folder of another kind, `fileFoldersOnly` stops
    // at B; otherwise the run goes to the end of the tree.
    for (PresetFolder* after = folder->next(true); after != nullptr; after = after->next(true)) {
        if (fileFoldersOnly && !isFileFolder(after)) break;
        folder = after;
    }
    // Then goes back from there until a folder really lists something. That folder stays shown,
    // and the pointer returned is into its list.
    for (; folder != nullptr; folder = folder->previous(true)) {
        if (!folder->hasPresets()) continue;
        list.showFolder(folder, true);
        if (!presets.empty()) return &presets.back();
    }
    return nullptr;
}

// ---- Lookups

PresetListItem* PresetListNavigation::findPresetByPath(const std::filesystem::path& path) {
    const std::filesystem::path stem = path.stem();
    const std::filesystem::path extension = path.extension();
    const std::filesystem::path directory = path.parent_path();
    for (PresetListItem& item : presets) {
        const AM_Presets::PresetEntry* entry = item.getEntry();
        // All three parts must agree, and the directories are compared as written: "/a/../b" does
        // not match "/b", though both may name the same place.
        if (entry != nullptr && std::filesystem::path(entry->name) == stem &&
            std::filesystem::path(entry->extension) == extension && entry->fsFolder == directory)
            return &item;
    }
    return nullptr;
}

std::pair<PresetListItem*, int>
PresetListNavigation::findPresetIndexByPath(const std::filesystem::path& path) {
    const std::filesystem::path stem = path.stem();
    const std::filesystem::path extension = path.extension();
    for (std::size_t index = 0; index < presets.size(); ++index) {
        const AM_Presets::PresetEntry* entry = presets[index].getEntry();
        // The directory is left out of this comparison, unlike in findPresetByPath: "/x/Lead.h2p"
        // finds a "Lead.h2p" listed from "/y", and the first of several with the same file name
        // wins.
        if (entry != nullptr && std::filesystem::path(entry->name) == stem &&
            std::filesystem::path(entry->extension) == extension)
            return {&presets[index], static_cast<int>(index)};
    }
    return {nullptr, -1};
}

int PresetListNavigation::countKnownPaths(const std::vector<std::filesystem::path>& paths,
                                          const std::function<bool(const std::filesystem::path&)>& accepts) {
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return 0;
    int known = 0;
    for (const std::filesystem::path& path : paths) {
        // The overloads that take an error code do not throw; a path that is missing or cannot be
        // read is neither a directory nor a file and adds nothing.
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            known += rootFolder->findFileFolderByDirectory(path) != nullptr ? 1 : 0;
            continue;
        }
        // A file counts by its directory: it is enough that the tree has a folder for the parent
        // and that `accepts` agrees. The preset itself is not looked up, and a path given twice
        // counts twice.
        if (std::filesystem::is_regular_file(path, error) && accepts(path) &&
            rootFolder->findFileFolderByDirectory(path.parent_path()) != nullptr)
            ++known;
    }
    return known;
}

std::vector<PresetFolderMenuEntry> PresetListNavigation::getFolderMenuEntries(bool all) {
    std::vector<PresetFolderMenuEntry> entries;
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return entries;
    // The root is recognised by its path before the tree is searched for any other display folder.
    PresetFolder* display = list.getDisplayFolderPath() == rootFolder->getPath()
                                ? rootFolder
                                : rootFolder->findFolderByPath(list.getDisplayFolderPath(), false);
    if (display == nullptr) return entries;
    // This is a lasting change to the tree: the display folder stays expanded after the menu was
    // built.
    if (!display->isExpanded()) display->setExpanded(true);
    const bool withJunk = list.showsJunk();
    const auto listed = [withJunk](PresetFolder* folder) { return withJunk || folder->getName() != "Junk"; };
    const int base = display->getLevel();
    // The walk leaves the display folder's branch at the first folder that is no deeper than it.
    // Rows are indented relative to it: below a display folder of level 2, a folder of level 3
    // gets 1 and one of level 4 gets 2.
    for (PresetFolder* folder = display->next(all); folder != nullptr && folder->getLevel() > base;
         folder = folder->next(all))
        if (listed(folder)) entries.push_back({folder->getLevel() - base, folder});
    // From level 0 the walk above already covered the tree, and going on would list its branches
    // twice.
    if (base == 0) return entries;
    for (PresetFolder* top : rootFolder->getChildren()) {
        // Skips the branch that holds the display folder, directory folders, and "Junk" while junk
        // is hidden.
        if (top->contains(display) || isFileFolder(top) || !listed(top)) continue;
        // These rows carry their level in the tree, not one relative to the display folder.
        entries.push_back({top->getLevel(), top});
        for (PresetFolder* below = top->next(false); below != nullptr && top->contains(below);
             below = below->next(false))
            entries.push_back({below->getLevel(), below});
    }
    return entries;
}
