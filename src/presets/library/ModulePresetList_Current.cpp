// The current preset of a list and what the engine keeps of it (its file name and the folders, which a
// host's project restores), loading presets, the display folder, the selection and favourite marks, and
// favourites files imported into the marks.
#include <algorithm>
#include <cstring>
#include <deque>
#include <system_error>
#include <unordered_set>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "platform/posix/OutputFile.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListGuards.h"

namespace {

constexpr const char* kPresetFileText = "PFile";
constexpr const char* kPresetFolderText = "PFold";
constexpr const char* kDisplayFolderText = "DFold";

// strnlen stops at kNameSize, so a name that fills its whole array without a terminating zero is
// still read within bounds.
std::string identityName(const char* text) {
    return std::string(text, strnlen(text, ProcessDescription::kNameSize));
}

} // namespace

// ---- What the engine keeps

void ModulePresetList::sendPresetNameToAudioMan(const char* presetName, const char* extension) {
    // A null name or extension stands for that of the current preset, so the call without
    // arguments stores what is loaded now. The dot is added only where the extension lacks it:
    // "Bass" with "h2p" and "Bass" with ".h2p" both give "Bass.h2p", and an empty extension gives
    // "Bass.".
    if (owner == nullptr) return;
    const std::string given = extension != nullptr ? std::string(extension) : currentPresetExtension;
    std::string text = presetName != nullptr ? std::string(presetName) : currentPresetName;
    if (given.empty() || given.front() != '.') text += '.';
    text += given;
    // restoreFoldersFromState returns at once while this count is above zero, so a restore set off
    // by writing the text cannot move the list.
    const PresetListCountRaise busy(busyCount);
    if (owner->setCoreText(kPresetFileText, text))
        AM_STD::debugPrintf("AM_View_Interface::sendPresetNameToAudioMan() %s", text);
}

// Null stands for the folder shown now. If that cannot be found either, nothing is written and the
// engine keeps the path it had.
void ModulePresetList::storePresetFolder(PresetFolder* folder) {
    if (folder == nullptr) folder = getCurrentFolder();
    if (owner != nullptr && folder != nullptr) owner->setCoreText(kPresetFolderText, folder->getPath());
}

// An empty path is not written, so a list without a display folder leaves the stored one alone.
void ModulePresetList::storeDisplayFolder() {
    if (owner != nullptr && !displayFolderPath.empty())
        owner->setCoreText(kDisplayFolderText, displayFolderPath);
}

// Takes the folder and display folder the engine holds and moves the list there, but only if the
// folder lies within the display folder. Does nothing while the list itself is loading or writing
// its texts, since the engine's texts may then be half updated.
void ModulePresetList::restoreFoldersFromState() {
    if (busyCount > 0) return;
    // The root is compared by hand before the search below it; an empty path or a missing tree
    // gives null.
    const auto folderAt = [this](const std::string& treePath) -> PresetFolder* {
        if (rootFolder == nullptr || treePath.empty()) return nullptr;
        if (treePath == rootFolder->getPath()) return rootFolder.get();
        return rootFolder->findFolderByPath(treePath, false);
    };
    const std::string stored = owner != nullptr ? owner->getCoreText(kPresetFolderText).value_or("") : "";
    PresetFolder* scope = nullptr;
    // With this flag the list's own display folder is the scope and the engine's text is not read.
    // There is no fallback to the root here: if the path is not found, scope stays null and the
    // list does not move.
    if (flags.keepDisplayFolder) {
        scope = folderAt(displayFolderPath);
    } else {
        const std::string display =
            owner != nullptr ? owner->getCoreText(kDisplayFolderText).value_or("") : "";
        scope = folderAt(display);
        // A display folder that is gone or was not stored widens the scope to the whole tree, so
        // the preset's folder can still be shown.
        if (scope == nullptr) scope = rootFolder.get();
    }
    // The stored path is tried in three forms, from exact to loose. "Local/Bass" is looked up as
    // it stands, then as "/Local/Bass", then by its last part, "Bass", as a folder name. Both
    // kinds of slash separate parts; without one, find_last_of gives npos, npos + 1 wraps to 0 and
    // the whole text is the name.
    PresetFolder* folder = folderAt(stored);
    if (folder == nullptr && !stored.empty() && stored.front() != '/') folder = folderAt("/" + stored);
    if (folder == nullptr && rootFolder != nullptr && !stored.empty()) {
        const std::string last = stored.substr(stored.find_last_of("\\/") + 1);
        folder = rootFolder->findFolderByName(last.c_str(), true);
    }
    // While the user browses a virtual folder, a restore does not move the list away from it.
    if (folder != nullptr && scope != nullptr && scope->contains(folder)) {
        const bool browsingFiles = dynamic_cast<PresetFileFolder*>(folderAt(currentFolderPath)) != nullptr;
        if (folder->getPath() != currentFolderPath && browsingFiles) showFolder(folder, true);
        // The path is set here without storeDisplayFolder, as it was just derived from the
        // engine's own text.
        if (scope->isDirectoryFolder() && !flags.keepDisplayFolder && scope->getPath() != displayFolderPath) {
            displayFolderPath = scope->getPath();
            if (!scope->isExpanded()) scope->setExpanded(true);
            rootFolder->forEachFolder([](PresetFolder* each) { each->onFolderSelected(); });
            countState = 1;
        }
    }
    // Runs even when no folder was found or moved to: after a restore nothing stays selected from
    // before.
    selection.clear();
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

// ---- Loads

void ModulePresetList::loadPresetFile(const std::filesystem::path& file) {
    // A file that is listed now goes through loadPreset, which takes name, folder and ID from the
    // entry. The rest of this method serves files outside the list, and lists without a database.
    if (database) {
        if (const PresetListItem* item = findPresetItem(file)) {
            loadPreset(*item);
            return;
        }
    }
    // Created before the fields of the current preset change and kept to the end of the method, so
    // the whole load falls within its lifetime.
    const PresetListUndoStep undo(owner);
    if (database) {
        const AM_Presets::DatabaseView view = databaseView();
        // A file the database does not know leaves both the ID and the folder path empty, so no
        // values of the preset before it remain.
        currentPresetId = view.rows().getPresetID(file);
        currentPresetFolderPath =
            currentPresetId ? view.rows().toDatabasePath(file.parent_path()) : std::string();
    }
    // For "Warm Pad.h2p" the name becomes "Warm Pad" and the extension ".h2p", dot included, the
    // form findCurrentPreset compares with the entries.
    currentPresetName = file.stem().string();
    currentPresetExtension = file.extension().string();
    // The list's folder follows the preset unless the preset is among those shown. Without an ID
    // it cannot be matched, so it counts as not listed.
    if (currentFolderPath != currentPresetFolderPath) {
        const bool listed =
            currentPresetId && std::any_of(presets.begin(), presets.end(), [this](const auto& item) {
                return item.getEntry() != nullptr && item.getEntry()->presetID == *currentPresetId;
            });
        if (!listed) currentFolderPath = currentPresetFolderPath;
    }
    {
        // The count is raised for the load and the selection message only; it falls again at the
        // end of this block, before the name and folder are stored.
        const PresetListCountRaise busy(busyCount);
        loadFile(file);
        selection.clear();
        notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    }
    // Only the list named "Presets" writes to the engine's texts; other lists would overwrite the
    // name and folder of the loaded preset.
    if (name == "Presets") {
        sendPresetNameToAudioMan();
        storePresetFolder();
    }
    notifyListChanged(1);
    if (owner != nullptr) owner->sendInterComToEngine("PRESET_CHANGED_VIA_GUI");
}

// An item without an entry has no preset behind it and is ignored. All fields of the current
// preset are set before loadFile, so whatever runs during the load already sees the new preset.
void ModulePresetList::loadPreset(const PresetListItem& item) {
    const AM_Presets::PresetEntry* entry = item.getEntry();
    if (entry == nullptr) return;
    // The item lives in `presets`, which the load may list anew: what is needed is copied first.
    const std::filesystem::path file = item.getPath();
    const AM_Presets::PresetEntry loaded = *entry;
    const PresetListUndoStep undo(owner);
    currentPresetName = loaded.name;
    currentPresetExtension = loaded.extension;
    currentPresetFolderPath = loaded.dbFolder;
    currentPresetId = loaded.presetID;
    // A list that shows the preset in another folder, such as a search result, stays there. With
    // preset 42 stored in "/Local/Bass" and listed by a search, currentFolderPath keeps the
    // search's path while currentPresetFolderPath becomes "/Local/Bass".
    if (currentFolderPath != currentPresetFolderPath) {
        const bool listed =
            std::any_of(presets.begin(), presets.end(), [&loaded](const PresetListItem& each) {
                return each.getEntry() != nullptr && each.getEntry()->presetID == loaded.presetID;
            });
        if (currentFolderPath.empty() || !listed) currentFolderPath = currentPresetFolderPath;
    }
    // Raised until the method returns, so storing the name and folder and the messages below run
    // under it too.
    const PresetListCountRaise busy(busyCount);
    loadFile(file);
    selection.assignOne(file);
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    if (name == "Presets") {
        sendPresetNameToAudioMan();
        storePresetFolder();
    }
    notifyListChanged(1);
    if (owner != nullptr) owner->sendInterComToEngine("PRESET_CHANGED_VIA_GUI");
}

// ---- The display folder and the selection

void ModulePresetList::selectFolder(PresetFolder* folder) {
    // Only directory folders can be the display folder. Selecting the present one again returns
    // early, which spares a reload.
    if (folder == nullptr || !folder->isDirectoryFolder() || folder->getPath() == displayFolderPath) return;
    displayFolderPath = folder->getPath();
    storeDisplayFolder();
    if (!folder->isExpanded()) folder->setExpanded(true);
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* each) { each->onFolderSelected(); });
    // Comes after the new path is set and stored and the folders have been told, so the listing is
    // read with the new display folder in place.
    reloadCurrentFolder(true);
    notifyBrowser(AM_PresetListMessage::kFolderCacheChanged);
    countState = 1;
}

void ModulePresetList::selectAllPresets() {
    // The selection is rebuilt in list order, and the browser hears of it once, after the loop.
    selection.clear();
    for (const PresetListItem& item : presets)
        selection.add(item.getPath());
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

// The message is sent for a null item as well, though nothing was removed.
void ModulePresetList::deselectPreset(const PresetListItem* item) {
    if (item != nullptr) selection.remove(item->getPath());
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

bool ModulePresetList::isPresetSelected(const PresetListItem* item) const {
    return item != nullptr && isSelected(*item);
}

// Null clears the selection, so this also serves to deselect everything.
void ModulePresetList::selectOnlyPreset(const PresetListItem* item) {
    selection.clear();
    if (item != nullptr) selection.add(item->getPath());
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

// Sends no message to the browser, unlike selectOnlyPreset; a caller adding many items can notify
// once at the end. selectInOrder and trimSelectionAfter leave it to the caller too.
bool ModulePresetList::addToSelection(const PresetListItem& item) {
    return selection.add(item.getPath());
}

// Files already selected are taken out first so that they come back in the order given. A
// selection of a, b, c with the files c, b ends as a, c, b. The hashed set keeps the removal to
// one pass over the selection.
void ModulePresetList::selectInOrder(const std::vector<std::filesystem::path>& files) {
    const std::unordered_set<std::filesystem::path, PresetSelection::Hash> taken(files.begin(), files.end());
    selection.removeIf([&taken](const std::filesystem::path& file) { return taken.contains(file); });
    for (const std::filesystem::path& file : files)
        selection.add(file);
}

void ModulePresetList::trimSelectionAfter(const PresetListItem& item) {
    const std::filesystem::path file = item.getPath();
    // Without this check the loop below would not meet the file and would empty the whole
    // selection. With a, b, c, d selected, trimming after b leaves a, b.
    if (!selection.contains(file)) return;
    while (!selection.empty() && selection.back() != file)
        selection.removeLast();
}

// The pointer leads into `presets` and is valid only until the list is changed or read again. The
// search walks the list and compares paths.
PresetListItem* ModulePresetList::findPresetItem(const std::filesystem::path& file) {
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&file](const PresetListItem& item) { return item.getPath() == file; });
    return found != presets.end() ? &*found : nullptr;
}

// The result follows the order of the selection, not of the list. Selected files that are no
// longer listed are left out, so it can be shorter than the selection.
std::vector<PresetListItem*> ModulePresetList::getSelectedPresets() {
    std::vector<PresetListItem*> found;
    for (const std::filesystem::path& selected : selection)
        if (PresetListItem* item = findPresetItem(selected)) found.push_back(item);
    return found;
}

// Every change of the current preset ends here. The engine's tag texts are those of the file it read;
// the tagger and the inspector show them, so they are set from the database before the browser is told.
void ModulePresetList::notifyListChanged(int32_t value) {
    notifyBrowser(AM_PresetListMessage::kPresetsChanged, value);
    if (name != "Presets") return;
    showCurrentPresetMeta();
    notifyBrowser(AM_PresetListMessage::kCurrentPresetName);
}

void ModulePresetList::showCurrentPresetMeta() {
    if (name != "Presets") return;
    // Keeps a restore of the folders from running while the tags of the current preset are set.
    const PresetListCountRaise busy(busyCount);
    presetTags.showCurrentPresetTags();
    presetTags.fillMissingPresetMeta();
}

bool ModulePresetList::isTagInspectorVisible() {
    // A catalogue with at most one group hides the inspector whatever the preference says. While
    // the database is not usable the catalogue is not asked and the preference alone decides.
    if (isDatabaseUsable() && databaseView().tagCatalogue().groups.size() <= 1) return false;
    return preferences->get(PresetBrowserPreference::showTagInspector);
}

// ---- Favourite marks

void ModulePresetList::setFavouriteMark(const std::vector<PresetListItem*>& items, int mark) {
    if (!database || databaseView().state() != AM_Presets::DatabaseState::ready) return;
    const AM_Presets::DatabaseView view = databaseView();
    for (PresetListItem* item : items) {
        AM_Presets::PresetEntry* entry = item != nullptr ? item->getEntry() : nullptr;
        if (entry == nullptr) continue;
        // The list shows the mark the index holds: a mark that could not be written is not shown.
        if (view.favourites().setMark(view.connection(), entry->presetID, mark)) entry->favouriteMark = mark;
    }
    // One message covers all items, whether or not a mark changed.
    tellTagsChanged();
}

namespace {

// The regular files at or below `start`, in walk order. A directory that is already on the path down to
// it (the same device and inode: a link back up) is not entered again; unreadable entries are skipped.
void collectPresetFiles(const std::filesystem::path& start, std::vector<platform::FileIdentity>& walkPath,
                        std::vector<std::filesystem::path>& files) {
    // The overloads with an error code report failures without throwing, so an unreadable entry
    // does not end the walk over the others.
    std::error_code error;
    if (std::filesystem::is_regular_file(start, error)) {
        files.push_back(start);
        return;
    }
    if (!std::filesystem::is_directory(start, error)) return;
    const platform::FileIdentity identity = platform::identifyFile(start);
    if (std::any_of(walkPath.begin(), walkPath.end(),
                    [&identity](const platform::FileIdentity& above) { return above.sameFileAs(identity); }))
        return;
    // Holds only the directories between the start and here, and is popped on the way back. A
    // directory reached by two separate branches is therefore walked twice; only one that contains
    // itself is cut off.
    walkPath.push_back(identity);
    for (std::filesystem::directory_iterator entries(start, error), end; !error && entries != end;
         entries.increment(error))
        collectPresetFiles(entries->path(), walkPath, files);
    walkPath.pop_back();
}

} // namespace

int ModulePresetList::setFavouriteMarkOfPaths(const std::vector<std::filesystem::path>& paths, int mark) {
    if (!database || databaseView().state() != AM_Presets::DatabaseState::ready) return 0;
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& path : paths) {
        // A new path for each start, since the directories above one start say nothing about the
        // next.
        std::vector<platform::FileIdentity> walkPath;
        collectPresetFiles(path, walkPath, files);
    }
    int marked = 0;
    const AM_Presets::DatabaseView view = databaseView();
    for (const std::filesystem::path& file : files) {
        const std::optional<std::int64_t> id = view.rows().getPresetID(file);
        // Files the database does not know and marks that could not be written are passed over and
        // not counted. The count is of marks written: a file reached through two of the given
        // paths counts twice.
        if (!id || !view.favourites().setMark(view.connection(), *id, mark)) continue;
        ++marked;
        // The listed items hold their own copy of the mark, so they are updated here instead of
        // reading the folder again.
        for (PresetListItem& item : presets)
            if (item.getEntry() != nullptr && item.getEntry()->presetID == *id)
                item.getEntry()->favouriteMark = mark;
    }
    if (marked > 0) tellTagsChanged();
    return marked;
}

// Clearing and applying are one transaction, rolled back when the file turns out unreadable or foreign:
// an import never costs the marks that were there.
void ModulePresetList::importFavouritesFile(const std::filesystem::path& file, bool clearFirst, int mark,
                                            bool singleMark) {
    if (!database || databaseView().state() != AM_Presets::DatabaseState::ready) return;
    const AM_Presets::DatabaseView view = databaseView();
    const ProcessDescription* identity = owner != nullptr ? owner->getPresetLibraryIdentity() : nullptr;
    // Stands in when there is no owner or it gives no identity, so the names can be read without
    // further checks. It must live as long as `identity` points to it.
    const ProcessDescription none{};
    if (identity == nullptr) identity = &none;
    AM_Presets::FavouritesReadResult result;
    try {
        // An immediate transaction takes SQLite's write lock at its start, so another writer makes
        // it fail here, before any mark is cleared.
        AM_Sqlite::Transaction transaction(view.connection(), AM_Sqlite::Transaction::Kind::immediate);
        // With singleMark only the given mark is cleared, matching the read below, which is given
        // the same mark; the other marks stay.
        if (clearFirst)
            view.favourites().removeMarks(singleMark ? std::optional<std::vector<int>>(std::vector<int>{mark})
                                                     : std::nullopt);
        result = view.favourites().readFile(file, identityName(identity->makerName),
                                            identityName(identity->componentName),
                                            identityName(identity->productName), std::nullopt,
                                            singleMark ? std::optional<int>(mark) : std::nullopt);
        if (result.error)
            transaction.rollback();
        else if (transaction.end() != 0)
            result.error = "the marks could not be written.";
        else // the marks' own counts wait for the commit: others are told of them now
            view.bumpChangeCounter();
    } catch (const std::exception& e) {
        // The transaction object is already destroyed here, as it lives inside the try block. The
        // text is copied into the result, so it outlasts the exception.
        result.error = e.what();
    }
    if (result.error && owner != nullptr)
        owner->showPresetListMessageBox("Error during importing Favourites file", result.error->c_str());
    // The listeners are told after a failed import too; they then read the unchanged marks again.
    presetTags.notifyTagsChanged();
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); });
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFoldersChanged(); });
}
