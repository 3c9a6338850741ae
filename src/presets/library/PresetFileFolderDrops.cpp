// Drops onto a file folder: presets and folders moved or copied into its directory, ZIP archives of
// presets unpacked into it, and what the folder answers while they are dragged over it.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetArchiveDropTask.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolderDragDrop.h"
#include "presets/library/VirtualFolderSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr AM_Clipboard::Type kHostPresetType = 4;

bool isSameFileObject(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

// The folder that holds `path`, also for a path written with a trailing separator.
fs::path holdingFolderOf(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return normal.has_filename() ? normal.parent_path() : normal.parent_path().parent_path();
}

// The preset items of a drag onto a list: the first of the list's preset type and, for the plug-in's
// presets, the first host-format preset item.
struct PresetItems {
    AM_Clipboard::Item* presets = nullptr;
    AM_Clipboard::Item* hostPresets = nullptr;
};

PresetItems findPresetItems(AM_DragDrop::Session& session, const ModulePresetList& list,
                            AM_Clipboard::Type type) {
    PresetItems found{AM_VirtualFolder::findItem(session, type), nullptr};
    if (list.getKind() == PresetListKind::plugin)
        found.hostPresets = AM_VirtualFolder::findItem(session, kHostPresetType);
    return found;
}

bool sameVolumeOf(const AM_Clipboard::Item* item, const fs::path& directory) {
    return item == nullptr || itemAllOnSameVolume(*item, directory).value_or(true);
}

// What the answers to a drag need of its preset paths, read from the disk once per item: a drag over the
// folder rows asks every folder it passes, and thousands of files from the file manager took a file
// lookup or two each per move.
struct DraggedPresetFacts {
    // The folders holding the paths (by file identity) with the number of paths in each.
    std::map<std::pair<uint64_t, uint64_t>, int> holdingFolders;
    // The volumes of the paths whose volume could be told.
    std::set<uint64_t> volumes;

    int countIn(const platform::FileIdentity& folder) const {
        if (!folder.exists) return 0;
        const auto found = holdingFolders.find({folder.device, folder.inode});
        return found != holdingFolders.end() ? found->second : 0;
    }
    // No path lies on another volume than `folder` (paths whose volume cannot be told count as the same).
    bool allOnVolumeOf(const platform::FileIdentity& folder) const {
        return !folder.exists || volumes.empty() ||
               (volumes.size() == 1 && *volumes.begin() == folder.device);
    }
};

// The facts of the items of the drags seen last, found again by the serial number each item carries: a
// new drag's items have none, so nothing is ever taken from an earlier drag.
struct CachedFacts {
    uint32_t serial = 0;
    std::shared_ptr<const DraggedPresetFacts> facts;
};
constexpr char kKeyPresetFacts[] = "PresetDropFacts";
// The preset items of one drag: the list's presets and the host's.
constexpr std::size_t kCachedItems = 2;
std::vector<CachedFacts> cachedFacts;
uint32_t lastFactsSerial = 0;

std::shared_ptr<const DraggedPresetFacts> readFacts(const AM_Clipboard::PathList& paths) {
    auto facts = std::make_shared<DraggedPresetFacts>();
    for (const fs::path& path : paths) {
        const platform::FileIdentity holder = platform::identifyFile(holdingFolderOf(path));
        if (holder.exists) ++facts->holdingFolders[{holder.device, holder.inode}];
        const platform::FileIdentity file = platform::identifyFile(path);
        if (file.exists) facts->volumes.insert(file.device);
    }
    return facts;
}

const DraggedPresetFacts& factsOf(AM_Clipboard::Item& item) {
    if (item.hasUserData(kKeyPresetFacts)) {
        const uint32_t serial = item.getUnsigned(kKeyPresetFacts);
        for (const CachedFacts& cached : cachedFacts)
            if (cached.serial == serial) return *cached.facts;
    }
    if (cachedFacts.size() >= kCachedItems) cachedFacts.erase(cachedFacts.begin());
    cachedFacts.push_back({++lastFactsSerial, readFacts(AM_VirtualFolder::pathsOf(item))});
    item.setUserData(kKeyPresetFacts, lastFactsSerial);
    return *cachedFacts.back().facts;
}

DropRefusal refusalOf(ModulePresetList& list) {
    return [&list](const std::string& title, const std::string& text) {
        if (AM_PresetListOwner* owner = list.getOwner())
            owner->showPresetListMessageBox(title.c_str(), text.c_str());
    };
}

// After a drop changed folders on the disk: the folder cache and the tree are made again, and the views
// hear of it. The tree's folders (the drop's target with them) may be gone afterwards.
void refreshFoldersAfterDrop(ModulePresetList& list) {
    if (list.isDatabaseReady()) list.databaseView().recreateFolderCache();
    list.rebuildFolderTree();
    list.fileOps().announceFolderCacheChanged();
    list.fileOps().announceFoldersChanged();
}

// Takes a promised folder into `directory`: written at once, or when a taken name asks the user, on the
// tick that brings the answer. The copies are indexed with their originals' marks once written. A folder
// of this list's own folder view asks without waiting; any other promiser is asked to write at once.
// Whether the folder was written (or waits for the answer).
bool takePromisedFolder(AM_DragDrop::Session& session, AM_Clipboard::Item& item, ModulePresetList& list,
                        const fs::path& directory) {
    auto outcome = std::make_shared<std::optional<bool>>();
    // A later answer comes only while the dragged folder, and so its list, still exists.
    auto taken = [target = &list, outcome](const AM_Clipboard::PathList& made,
                                           const AM_Clipboard::Item& records) {
        *outcome = !made.empty();
        if (made.empty()) return;
        for (const fs::path& each : made) {
            const std::vector<fs::path> files = filesAtOrBelow({each});
            target->newFiles().registerUnpackedPresets(files, findOriginalPaths(records, files));
        }
        refreshFoldersAfterDrop(*target);
    };
    if (PresetFolder* source = AM_VirtualFolder::draggedFolder(session, &list))
        source->fulfilPromise(item, directory, std::move(taken));
    else
        taken(itemPaths(item, directory), item);
    return outcome->value_or(true);
}

} // namespace

std::vector<fs::path> filesAtOrBelow(const std::vector<fs::path>& paths) {
    std::vector<fs::path> files;
    for (const fs::path& path : paths) {
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(path, error))) {
            files.push_back(path);
            continue;
        }
        fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
            if (walk->is_regular_file(error) && !walk->is_symlink(error)) files.push_back(walk->path());
    }
    return files;
}

void forgetDraggedPresetFacts() {
    cachedFacts.clear();
}

AM_DragDrop::DropAction PresetFileFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type) return answer;
    bool duplicate = false;
    if (AM_Clipboard::Item* archive = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeArchive)) {
        if (!archive->isPromised()) {
            answer.itemCount = countItemPaths(*archive);
            AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationAny, true);
        }
    } else if (AM_Clipboard::Item* folder = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        answerFolderDrop(session, *folder, answer, duplicate);
    }
    const PresetItems presets = findPresetItems(session, *list, *type);
    answerPresetDrop(session, presets.presets, presets.hostPresets, answer, duplicate);

    switch (answer.operation) {
    case AM_DragDrop::kOperationCopy:
        answer.actionText = duplicate ? "Duplicate" : "Copy To %1";
        answer.insertText = duplicate ? std::string() : getArchiveName();
        break;
    case AM_DragDrop::kOperationMove:
        answer.actionText = "Move To %1";
        answer.insertText = getArchiveName();
        break;
    case AM_DragDrop::kOperationAny:
        answer.actionText = "Unpack In %1";
        answer.insertText = getArchiveName();
        break;
    default:
        answer.actionText = AM_DragDrop::kNotAllowed;
        answer.insertText.clear();
        break;
    }
    return answer;
}

void PresetFileFolder::answerFolderDrop(AM_DragDrop::Session& session, const AM_Clipboard::Item& folder,
                                        AM_DragDrop::DropAction& answer, bool& duplicate) {
    if (folder.isPromised()) {
        answer.itemCount = 1;
        AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationCopy, true);
        return;
    }
    const AM_Clipboard::PathList& paths = AM_VirtualFolder::pathsOf(folder);
    const int count = static_cast<int>(paths.size());
    int32_t wanted = 0;
    if (count == 1 && isSameFileObject(holdingFolderOf(paths.front()), directory)) {
        duplicate = true;
        wanted = AM_DragDrop::kOperationCopy;
        answer.itemCount = count;
    } else {
        bool notOntoItself = true;
        bool movable = true;
        for (const fs::path& path : paths)
            if (isSameFileObject(path, directory))
                notOntoItself = movable = false;
            else if (isPathUnder(directory, path))
                movable = false;
        answer.itemCount = notOntoItself || movable ? count : 0;
        if (notOntoItself) wanted |= AM_DragDrop::kOperationCopy;
        if (movable) wanted |= AM_DragDrop::kOperationMove;
    }
    AM_DragDrop::selectDropOperation(answer, session, wanted, sameVolumeOf(&folder, directory));
}

void PresetFileFolder::answerPresetDrop(AM_DragDrop::Session& session, AM_Clipboard::Item* presetItem,
                                        AM_Clipboard::Item* hostItem, AM_DragDrop::DropAction& answer,
                                        bool& duplicate) {
    const PresetItems items{presetItem, hostItem};
    if (items.presets != nullptr && items.presets->isPromised()) {
        answer.itemCount += 1;
        AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationCopy, true);
        return;
    }
    if (items.presets == nullptr && items.hostPresets == nullptr) return;
    const platform::FileIdentity folder = platform::identifyFile(directory);
    int count = 0;
    int here = 0;
    for (AM_Clipboard::Item* item : {items.presets, items.hostPresets})
        if (item != nullptr) {
            count += static_cast<int>(AM_VirtualFolder::pathsOf(*item).size());
            here += factsOf(*item).countIn(folder);
        }
    const bool sameVolume =
        factsOf(items.hostPresets != nullptr ? *items.hostPresets : *items.presets).allOnVolumeOf(folder);

    const AM_DragDrop::SessionCore& core = session.getCore();
    const int32_t allowed = core.getClipboard().allowedOperations;
    const bool copyAllowed = (allowed & AM_DragDrop::kOperationCopy) != 0;
    const bool moveAllowed = (allowed & AM_DragDrop::kOperationMove) != 0;
    int32_t wanted = 0;
    if (copyAllowed && ((core.modifiers & AM_DragDrop::kModifierCtrl) != 0 || !moveAllowed)) {
        wanted = AM_DragDrop::kOperationCopy;
        answer.itemCount = count;
        duplicate = here == count;
    } else if (moveAllowed) {
        answer.itemCount = count - here;
        if (answer.itemCount == 0)
            answer.itemCount = count;
        else
            wanted = AM_DragDrop::kOperationMove | AM_DragDrop::kOperationCopy;
    }
    AM_DragDrop::selectDropOperation(answer, session, wanted, sameVolume);
}

bool PresetFileFolder::performDrop(AM_DragDrop::Session& session) {
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type) return false;
    const std::string product = list->getProductName();
    const std::string module = list->getGroupShortName();
    if (list->fileOps().isInFactory(directory)) return refuseDropIntoFactory(session, *list, *type);
    std::vector<fs::path> dropped;
    bool changed = false;
    AM_Clipboard::Item* lastItem = nullptr;

    if (AM_Clipboard::Item* archive = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeArchive)) {
        // Checked and unpacked on a task thread; the list's tick finishes the drop.
        const AM_Clipboard::PathList& archives = AM_VirtualFolder::pathsOf(*archive);
        return !archives.empty() && list->startArchiveDrop(directory, archives, !archive->isPromised());
    }
    if (AM_Clipboard::Item* folder = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        lastItem = folder;
        if (folder->isPromised()) {
            // The write may rebuild the tree, this folder with it.
            const fs::path into = directory;
            return takePromisedFolder(session, *folder, *list, into);
        }
        dropped = AM_VirtualFolder::pathsOf(*folder);
        if (!validateDroppedFolders(dropped, product, module, refusalOf(*list))) return false;
        changed = true;
    } else if (!takeDroppedPresets(session, *list, *type, dropped, lastItem)) {
        return false;
    }

    // The drop may rebuild the tree, this folder with it: only locals are used from here on.
    const bool result = applyDrop(session, *list, dropped, lastItem);
    if (changed) refreshFoldersAfterDrop(*list);
    return result;
}

// Promised files and archives would be written into the folder before any question could be asked: the
// drop is refused at once, and the files that exist already are offered as a copy into "User".
bool PresetFileFolder::refuseDropIntoFactory(AM_DragDrop::Session& session, ModulePresetList& list,
                                             AM_Clipboard::Type type) {
    const PresetItems items = findPresetItems(session, list, type);
    std::vector<fs::path> existing;
    for (AM_Clipboard::Item* item :
         {items.presets, items.hostPresets, AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)})
        if (item != nullptr && !item->isPromised()) {
            const AM_Clipboard::PathList& paths = AM_VirtualFolder::pathsOf(*item);
            existing.insert(existing.end(), paths.begin(), paths.end());
        }
    list.fileOps().refusedInFactory({directory}, existing, "Drop refused");
    return false;
}

bool PresetFileFolder::takeDroppedPresets(AM_DragDrop::Session& session, ModulePresetList& list,
                                          AM_Clipboard::Type type, std::vector<fs::path>& dropped,
                                          AM_Clipboard::Item*& lastItem) {
    const PresetItems items = findPresetItems(session, list, type);
    if (items.presets != nullptr) {
        lastItem = items.presets;
        if (items.presets->isPromised()) {
            const AM_Clipboard::PathList made = itemPaths(*items.presets, directory);
            list.newFiles().registerUnpackedPresets(made, findOriginalPaths(*items.presets, made));
        } else {
            const bool fromOutside = session.getCore().getClipboard().initiator == nullptr;
            if (fromOutside && !validateDroppedPresets(list, *items.presets)) return false;
            const AM_Clipboard::PathList& paths = AM_VirtualFolder::pathsOf(*items.presets);
            dropped.insert(dropped.end(), paths.begin(), paths.end());
        }
    }
    if (items.hostPresets != nullptr) {
        lastItem = items.hostPresets;
        if (!validateDroppedPresets(list, *items.hostPresets)) return false;
        const AM_Clipboard::PathList& paths = AM_VirtualFolder::pathsOf(*items.hostPresets);
        dropped.insert(dropped.end(), paths.begin(), paths.end());
    }
    return true;
}

// What a drop does with the paths it collected.
bool PresetFileFolder::applyDrop(AM_DragDrop::Session& session, ModulePresetList& list,
                                 const std::vector<fs::path>& dropped, AM_Clipboard::Item* lastItem) {
    if (dropped.empty()) return false;
    switch (session.getCore().answer.operation) {
    case AM_DragDrop::kOperationMove:
        return list.fileOps().moveIntoFolder(dropped, *this);
    case AM_DragDrop::kOperationCopy: {
        // The targets are known at once unless the user is asked first; the source reads them when the
        // drag ends, before any later answer.
        auto written = std::make_shared<std::vector<fs::path>>();
        const bool copied = list.fileOps().copyIntoFolder(
            dropped, *this, [written](bool, const std::vector<fs::path>& targets) { *written = targets; });
        if (lastItem != nullptr) lastItem->setUserData(AM_Clipboard::kKeyResultingPaths, *written);
        return copied;
    }
    default:
        return false;
    }
}

// ---- ZIP archives dropped on a folder

bool ModulePresetList::startArchiveDrop(const fs::path& destination, std::vector<fs::path> archives,
                                        bool refreshFolders) {
    if (archiveDrop != nullptr) {
        if (owner != nullptr)
            owner->showPresetListMessageBox(
                "Import Error", "The ZIP archives dropped before are still being unpacked: drop this one "
                                "again when they are done.");
        return false;
    }
    archiveDrop = std::make_unique<ArchiveDropTask>(
        destination, std::move(archives), ArchiveDropTask::unpackerFor(productName, groupShortName));
    archiveDropRefreshes = refreshFolders;
    return true;
}

// What the drop did after its unpack, now on the GUI thread: the boxes in the order the task asked for
// them on the tick that takes the outcome, the unpacked files handed to the database, which indexes them a
// batch per tick (an archive may hold 100,000 presets: all at once would hold the host's GUI for minutes)
// whatever becomes of this list, the tree made again on the tick after the last batch. The tree's folders
// may be gone afterwards.
void ModulePresetList::finishArchiveDrop() {
    if (archiveDrop == nullptr) return;
    if (!archiveDropQueued) {
        std::optional<ArchiveDropOutcome> outcome = archiveDrop->takeOutcome();
        if (!outcome) return;
        if (owner != nullptr)
            for (const auto& [title, text] : outcome->refusals)
                owner->showPresetListMessageBox(title.c_str(), text.c_str());
        queueDroppedFiles(outcome->files);
        archiveDropQueued = true;
        return;
    }
    // The tree is made again on a tick of its own: with the last batch it would hold the GUI for both.
    if (database && databaseView().filesWaitingToIndex() != 0) return;
    archiveDrop.reset();
    archiveDropQueued = false;
    if (archiveDropRefreshes) refreshFoldersAfterDrop(*this);
}

void ModulePresetList::queueDroppedFiles(const std::vector<fs::path>& files) {
    if (!database) return;
    std::vector<fs::path> presetFiles;
    for (const fs::path& file : files)
        if (PresetFolder::isPresetFileExtension(file) && AM_Presets::isNotAppleDoubleFile(file))
            presetFiles.push_back(file);
    databaseView().queueFilesToIndex(presetFiles);
}

void ModulePresetList::handOverArchiveDrop() {
    if (archiveDrop == nullptr || archiveDropQueued) return;
    if (std::optional<ArchiveDropOutcome> outcome = archiveDrop->takeOutcome())
        queueDroppedFiles(outcome->files);
}
