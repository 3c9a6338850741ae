// Renaming and deleting presets and folders, new folders, the Replace step of a move or copy, and how the
// list's current preset, folders and selection follow files that moved. Deleting never erases: what goes,
// goes to the desktop's Trash, from where the user can restore it.
#include <algorithm>
#include <system_error>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "presets/library/AM_PresetListMessage.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/PresetListFileOps.h"
#include "presets/library/PresetSelection.h"

namespace {

namespace fs = std::filesystem;

// The field number renamePreset hands to tellPresetFieldChanged once the name was written.
constexpr int kNameField = 4;
// The longest name of one entry that Linux file systems store (NAME_MAX), in bytes.
constexpr std::size_t kMaxEntryNameBytes = 255;

// The cast matters: where plain char is signed, the bytes of a UTF-8 "ä" are negative and would
// count as below 0x20, so names outside ASCII would be refused.
bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Cuts ASCII blanks at both ends and keeps those inside: in " Bass 1 " the first kept index is 1
// and the last is 6, so 6 characters remain, "Bass 1". Text of blanks alone gives an empty string,
// which checkTypedName refuses.
std::string stripBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n\v\f\r") - first + 1);
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "Bäss" is 5 bytes and counts
// as 4. A combining accent counts as a character of its own.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether `path` is `tree` or lies below it, by whole components ("\Local\Bass2" is not below "\Local\Bass").
bool isAtOrBelowTree(const std::string& path, const std::string& tree) {
    if (path == tree) return true;
    // An empty tree matches just an empty path; without this test every path would begin with it.
    if (tree.empty() || path.size() <= tree.size() || path.compare(0, tree.size(), tree) != 0) return false;
    // A tree that ends in a backslash, such as the root "\", has its separator inside the matched
    // part. Otherwise the next character must be one: for "\Local\Bass" that is index 11 of
    // "\Local\Bass\Sub".
    return tree.back() == '\\' || path[tree.size()] == '\\';
}

// `path` with its beginning `fromTree` replaced by `toTree`, when it begins with it by whole components.
bool retargetTree(std::string& path, const std::string& fromTree, const std::string& toTree) {
    if (!isAtOrBelowTree(path, fromTree)) return false;
    // From "\Local\Bass" to "\Local\Low", "\Local\Bass\Sub" keeps its tail "\Sub" and becomes
    // "\Local\Low\Sub"; an exact match has an empty tail and becomes the new tree.
    path = toTree + path.substr(fromTree.size());
    return true;
}

// Whether `path` is `directory` or lies below it, by whole components.
bool isAtOrBelowPath(const fs::path& path, const fs::path& directory) {
    // The walk stops at the first differing component or at the end of the shorter path, so
    // reaching the directory's end means all its components matched. An empty directory has no
    // components and matches every path; callers rule that out where it matters.
    auto [end, unused] = std::mismatch(directory.begin(), directory.end(), path.begin(), path.end());
    return end == directory.end();
}

// `path` with its beginning `from` replaced by `to`, when it begins with it by whole components.
void retargetPath(fs::path& path, const fs::path& from, const fs::path& to) {
    auto [fromEnd, rest] = std::mismatch(from.begin(), from.end(), path.begin(), path.end());
    if (fromEnd != from.end()) return;
    fs::path moved = to;
    // Appends just the components that are left. When the path is `from` itself there are none,
    // and the result is exactly `to`, without the trailing separator that appending an empty path
    // would add.
    for (; rest != path.end(); ++rest)
        moved /= *rest;
    path = moved;
}

// Looks at the entry itself and does not follow a link, so a dangling link counts as taking up the
// name. A status that can't be read counts as absent.
bool existsOrLink(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Compares what the file system holds, not the spelling of the paths. An error, such as one path
// missing, answers false, so the callers then treat the target as another file.
bool isSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

// Quotes each name for a message: a and b become 'a', 'b'.
std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& each : names)
        text += (text.empty() ? "'" : ", '") + each + "'";
    return text;
}

} // namespace

// ---- Shared steps

void PresetListFileOps::announceFoldersChanged() {
    list.tellFoldersChanged();
}

void PresetListFileOps::announceFolderCacheChanged() {
    list.tellFolderCacheChanged();
}

// The tests for legality and control characters look at the text as typed, while the name returned
// is the one with blanks cut. Spaces at the ends are therefore dropped quietly, but a leading tab,
// being a control character, refuses the name. "." and ".." are refused because appended to a
// directory they would name that directory or its parent.
std::optional<std::string> PresetListFileOps::checkTypedName(const std::string& typed, const char* title) {
    const std::string stripped = stripBlanks(AM_STD::replaceIllegalFileNameChars(typed));
    const bool usable = AM_STD::isLegalFileName(typed) && !hasControlCharacter(typed) && !stripped.empty() &&
                        stripped != "." && stripped != "..";
    if (usable) return stripped;
    const std::string text = "The name '" + typed + "' can't be used.";
    tell(title, text);
    return std::nullopt;
}

// The limit counts bytes, not characters: 200 times "ä" is 400 bytes and is refused. An empty
// result from checkTypedName is passed on without a second box, since the user was told there.
std::optional<std::string> PresetListFileOps::checkFolderName(const std::string& typed, const char* title) {
    std::optional<std::string> stripped = checkTypedName(typed, title);
    if (!stripped || stripped->size() <= kMaxEntryNameBytes) return stripped;
    const std::string text = "The name '" + *stripped + "' is too long. A folder name holds at most " +
                             std::to_string(kMaxEntryNameBytes) +
                             " bytes (fewer characters outside plain ASCII).";
    tell(title, text);
    return std::nullopt;
}

// ---- The shipped presets

namespace {

constexpr const char* kFactoryReadOnly =
    "Factory presets belong to the installation: they can't be renamed, moved to the Trash or added to.";
// Both the button's label and the value the answer is compared with; the two must stay the same
// text.
constexpr const char* kSaveCopyIntoUser = "Save a Copy into User";

// The domain folder of the tree named `name`, null when there is none.
PresetFileFolder* domainFolder(PresetListFileOps::List& list, const char* name) {
    // Looks at the root's direct children alone, so a deeper folder of the same name is not
    // mistaken for the domain. A child with that name that is no PresetFileFolder also gives null.
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr) return nullptr;
    for (PresetFolder* child : root->getChildren())
        if (child->getName() == name) return dynamic_cast<PresetFileFolder*>(child);
    return nullptr;
}

} // namespace

// Both paths are normalized as text first, so "Factory/../User/x" counts as "User/x". The disk is
// not asked, which lets paths be tested that do not exist yet. Without a "Factory" folder in the
// tree nothing is protected.
bool PresetListFileOps::isInFactory(const fs::path& path) const {
    const PresetFileFolder* factory = domainFolder(list, "Factory");
    return factory != nullptr && !factory->getDirectory().empty() &&
           isAtOrBelowPath(path.lexically_normal(), factory->getDirectory().lexically_normal());
}

// True means refused, whatever the user answers later: callers must stop there, and a copy into
// "User" runs as an operation of its own.
bool PresetListFileOps::refusedInFactory(const std::vector<fs::path>& touched,
                                         const std::vector<fs::path>& toCopy, const char* title) {
    // One path inside "Factory" refuses the whole batch, so a mixed selection is not carried out
    // in part.
    if (std::none_of(touched.begin(), touched.end(),
                     [this](const fs::path& path) { return isInFactory(path); }))
        return false;
    const PresetFileFolder* user = domainFolder(list, "User");
    // With nothing to copy, as for a new folder, or no "User" to copy into, the plain refusal is
    // all there is to say.
    if (user == nullptr || toCopy.empty()) {
        tell(title, kFactoryReadOnly);
        return true;
    }
    // The tree may be built anew before the answer: "User" is found again then.
    const std::weak_ptr<bool> alive = lifetime;
    // The answer may arrive after this call returned, so the lambda owns its copy of the paths and
    // a weak pointer to `lifetime`.
    AM_Dialog::ask(title, std::string(kFactoryReadOnly) + "\nSave a copy into User instead?",
                   {kSaveCopyIntoUser, "Cancel"}, 0, [this, alive, toCopy](const std::string& chosen) {
                       // The expiry test has to come first: after the list is gone, `this` dangles
                       // and reaching for `list` would be invalid.
                       if (alive.expired() || chosen != kSaveCopyIntoUser) return;
                       if (PresetFileFolder* into = domainFolder(list, "User")) copyIntoFolder(toCopy, *into);
                   });
    return true;
}

// Without an owner the text is dropped, and the callers return the same result as if it had been
// shown.
void PresetListFileOps::tell(const char* title, const std::string& text) {
    if (AM_PresetListOwner* owner = list.getOwner()) owner->showPresetListMessageBox(title, text.c_str());
}

void PresetListFileOps::followMovedFolder(const fs::path& from, const fs::path& to,
                                          const std::string& fromTree, const std::string& toTree) {
    // An empty `fromTree` would equal an empty current path and turn it into `toTree`; an empty
    // `toTree` would cut the paths short. The selection holds disk paths, so it follows in either
    // case.
    if (!fromTree.empty() && !toTree.empty())
        list.rewriteFolderPaths(
            [&fromTree, &toTree](std::string& path) { retargetTree(path, fromTree, toTree); });
    list.selectedFiles().rewrite([&from, &to](fs::path& selected) { retargetPath(selected, from, to); });
}

void PresetListFileOps::followMovedPreset(const fs::path& from, const fs::path& to,
                                          std::optional<int64_t> presetId, const std::string& toTree) {
    list.selectedFiles().rewrite([&from, &to](fs::path& selected) {
        if (selected == from) selected = to;
    });
    // The test for an empty ID is needed because two empty optionals compare equal: a preset
    // without a row would otherwise pass for the current one whenever the list has no current ID.
    if (!presetId || list.getCurrentPresetId() != presetId) return;
    // The stem drops the last extension alone: "Lead.v2.fxp" gives the name "Lead.v2".
    list.followCurrentPreset(to.stem().string(), toTree);
}

// Reads the links of the tree, so it must run before the folder is taken out. Null has two
// meanings, told apart by `holdsCurrent`: false means no other folder needs showing, true means
// there is none to show, on which the callers give up before touching the disk.
PresetFolder* PresetListFileOps::folderOutside(PresetFolder& folder, bool& holdsCurrent) {
    holdsCurrent = isAtOrBelowTree(list.getCurrentFolderPath(), folder.getPath());
    if (!holdsCurrent) return nullptr;
    if (PresetFolder* before = folder.previous(false)) return before;
    // Goes down to the last folder of the subtree, so that the step after it lands outside. If A
    // holds B and C, and C holds D, the walk is A, C, D, and the folder after D is taken.
    PresetFolder* last = &folder;
    while (last->lastChild() != nullptr)
        last = last->lastChild();
    return last->next(true);
}

// ---- Renaming

bool PresetListFileOps::renamePreset(const PresetListItem& item, const std::string& newName) {
    constexpr const char* kRefusedTitle = "Renaming preset failed";
    const std::optional<std::string> stripped = checkTypedName(newName, kRefusedTitle);
    const AM_Presets::PresetEntry* listed = item.getEntry();
    if (!stripped || listed == nullptr) return false;
    const int32_t maxNameLength = list.getMaxNameLength();
    // The maximum itself is already too long: with 32, names up to 31 characters pass, and the
    // message names 31. Zero or less means no limit.
    if (maxNameLength > 0 && characterCount(*stripped) >= static_cast<std::size_t>(maxNameLength)) {
        const std::string text = "The name '" + *stripped + "' is too long. A maximum of " +
                                 std::to_string(maxNameLength - 1) + " characters are allowed.";
        tell(kRefusedTitle, text);
        return false;
    }
    // The item lives in `presets`, which the rename lists anew.
    const AM_Presets::PresetEntry entry = *listed;
    const fs::path oldPath = item.getPath();
    // The folder and extension come from the entry, so a rename changes neither.
    const fs::path newPath = entry.fsFolder / (*stripped + entry.extension);
    if (!list.checkFileExists(oldPath, true) || newPath == oldPath) return false;
    // The old path is also what gets offered as a copy, under its old name; the typed name is not
    // carried over.
    if (refusedInFactory({oldPath}, {oldPath}, kRefusedTitle)) return false;
    const std::string refusal =
        "Can not rename preset from '" + oldPath.filename().string() + "' to '" + *stripped + "'.";
    // Only the same file under another case (a volume that ignores case) may stand at the new path.
    if (existsOrLink(newPath) && !isSameFile(oldPath, newPath)) {
        const std::string text = refusal + " Preset already exists.";
        tell("Rename Preset Error", text);
        return true;
    }
    // The selection is kept by path, so the old path leaves it here. After a successful rename the
    // new path is added, once the reloaded list is known to show it.
    const bool wasSelected = list.selectedFiles().remove(oldPath);
    std::optional<int64_t> presetId;
    // The ID found under the old path stays the preset's key across the rename. It stays empty
    // without a ready database, and the current preset is then recognized by name, extension and
    // folder.
    if (list.isDatabaseReady()) presetId = list.databaseView().rows().getPresetID(oldPath);
    std::error_code error;
    const auto renamed = AM_PresetFileOperations::renamePath(oldPath, newPath, error);
    if (renamed != AM_PresetFileOperations::Result::done) {
        // The target can still exist here although it was tested above, as another program may
        // have created it in between.
        const std::string reason = renamed == AM_PresetFileOperations::Result::targetExists
                                       ? std::string("Preset already exists.")
                                       : "OS Error: '" + error.message() + "'.";
        AM_STD::debugPrintf("Rename preset from '%s' to '%s' error: %s", entry.dbFolder, *stripped, reason);
        const std::string text = refusal + " " + reason;
        tell("Rename Preset Error", text);
        return true;
    }
    // The row follows the disk: a rename that failed has returned by now and left the row as it
    // was.
    if (presetId) list.databaseView().rows().renamePreset(*presetId, *stripped);
    // Without an ID all three parts must match, since the same name may exist in another folder or
    // with another extension. `entry` still holds the old name, so this comparison has to come
    // before followCurrentPreset.
    const bool isCurrent = presetId ? list.getCurrentPresetId() == presetId
                                    : entry.name == list.getCurrentPresetName() &&
                                          entry.extension == list.getCurrentPresetExtension() &&
                                          entry.dbFolder == list.getCurrentPresetFolderPath();
    if (isCurrent) {
        // The empty folder path leaves the current preset's folder as it is.
        list.followCurrentPreset(*stripped, {});
        if (list.getName() == "Presets") list.sendPresetNameToAudioMan();
    }
    // Reloads without a notice; the notices follow below, when the list already shows the new
    // name.
    list.reloadCurrentFolder(false);
    // A field change tells every list of the library that its folders and presets changed as well.
    if (list.hasDatabase())
        list.tellPresetFieldChanged(kNameField);
    else
        list.presetsChangedHere();
    list.notifyListChanged(0);
    if (const PresetListItem* renamedItem = list.findPresetItem(newPath);
        wasSelected && renamedItem != nullptr) {
        list.selectedFiles().add(newPath);
        list.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    }
    return true;
}

bool PresetListFileOps::renameFolder(PresetFileFolder& folder, const std::string& newName) {
    const std::optional<std::string> stripped = checkFolderName(newName, "Renaming folder failed");
    // A folder without a parent is the top of the tree and has no place to be renamed in.
    if (!stripped || folder.getParent() == nullptr) return false;
    const fs::path oldDirectory = folder.getDirectory();
    const fs::path newDirectory = oldDirectory.parent_path() / *stripped;
    // The tree paths are built before anything moves, while `folder` and its parent still stand in
    // the tree under the old name.
    const std::string oldTree = folder.getPath();
    const std::string parentTree = folder.getParent()->getPath();
    // Keeps a single separator: parent "\Local" gives "\Local\Bass", while a parent that is just
    // "\" gives "\Bass".
    const std::string newTree = parentTree + (parentTree.ends_with('\\') ? "" : "\\") + *stripped;
    if (!list.checkFileExists(oldDirectory, true) || newDirectory == oldDirectory) return false;
    if (refusedInFactory({oldDirectory}, {oldDirectory}, "Renaming folder failed")) return false;
    const std::string refusal =
        "Can not rename folder from '" + oldDirectory.filename().string() + "' to '" + *stripped + "'.";
    if (existsOrLink(newDirectory) && !isSameFile(oldDirectory, newDirectory)) {
        const std::string text = refusal + " Folder already exists.";
        tell("Rename Preset Folder Error", text);
        return true;
    }
    // With a ready database the landed move renames the rows with the directory, else the disk alone
    // changes and the next scan follows.
    std::error_code error;
    // Starting at notFound sends a list without a ready database to the plain rename below, the
    // same way as when moveFolder reports notFound.
    auto renamed = AM_PresetFileOperations::Result::notFound;
    if (list.isDatabaseReady())
        renamed = AM_PresetFileOperations::moveFolder(list.databaseView(), oldDirectory, newDirectory, error);
    if (renamed == AM_PresetFileOperations::Result::notFound)
        renamed = AM_PresetFileOperations::renamePath(oldDirectory, newDirectory, error);
    if (renamed != AM_PresetFileOperations::Result::done) {
        // A failure that carries no error code is told as an existing folder, since there is no
        // system message to show.
        const std::string reason = renamed == AM_PresetFileOperations::Result::targetExists || !error
                                       ? std::string("Folder already exists.")
                                       : "OS Error: '" + error.message() + "'.";
        AM_STD::debugPrintf("Rename preset folder from '%s' to '%s' error: %s", oldDirectory, newDirectory,
                            reason);
        const std::string text = refusal + " " + reason;
        tell("Rename Preset Folder Error", text);
        return true;
    }
    // Remembered to see below whether the rename touched these paths; renaming a folder outside
    // them stores nothing.
    const std::string shownBefore = list.getCurrentFolderPath();
    const std::string displayedBefore = list.getDisplayFolderPath();
    // The paths are rewritten before the folder list is updated, so that by then they name the
    // directory that exists.
    followMovedFolder(oldDirectory, newDirectory, oldTree, newTree);
    list.updateFolderList();
    announceFolderCacheChanged();
    const bool keepsFolders = list.getName() == "Presets";
    if (keepsFolders && list.getCurrentFolderPath() != shownBefore) list.storePresetFolder();
    if (keepsFolders && list.getDisplayFolderPath() != displayedBefore) list.storeDisplayFolder();
    return true;
}

// ---- Deleting

bool PresetListFileOps::deletePresets(const std::vector<PresetListItem*>& items) {
    // All paths are gathered and tested before the first file moves, so a missing file or one in
    // "Factory" stops the call with nothing changed. Null items are skipped.
    std::vector<fs::path> files;
    for (const PresetListItem* item : items) {
        if (item == nullptr) continue;
        if (!list.checkFileExists(item->getPath(), true)) return false;
        files.push_back(item->getPath());
    }
    if (refusedInFactory(files, files, "Move to Trash failed")) return false;
    const bool ready = list.isDatabaseReady();
    // Runs parallel to `files` by index, as `moved` does below; the IDs are looked up while the
    // files are still in place.
    std::vector<std::optional<int64_t>> presetIds;
    for (const fs::path& file : files)
        presetIds.push_back(ready ? list.databaseView().rows().getPresetID(file) : std::nullopt);
    const std::vector<bool> moved = AM_FilesystemSupport::moveAllToRecycleBin(files);
    std::vector<std::string> kept;
    std::vector<int64_t> trashed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A file that stayed keeps its row and its place in the selection; just its name is
        // collected for the message.
        if (!moved[i]) {
            kept.push_back(files[i].filename().string());
            continue;
        }
        list.selectedFiles().remove(files[i]);
        const std::optional<int64_t>& presetId = presetIds[i];
        if (!presetId) continue;
        // Forgotten before the rows are deleted, so the current preset does not keep an ID whose
        // row is gone.
        if (list.getCurrentPresetId() == presetId) list.forgetCurrentPresetId();
        trashed.push_back(*presetId);
    }
    // The rows of every file that went, in one transaction.
    if (!trashed.empty()) list.databaseView().rows().deletePresets(trashed, false);
    if (!kept.empty())
        tell("Move to Trash failed",
             "Could not move " + joinedNames(kept) + " to the Trash. They stay where they are.");
    // Of 3 files with 1 kept, 1 differs from 3 and the lists are told. An empty selection compares
    // 0 with 0 and ends here as well, without a notice.
    if (kept.size() == files.size()) return false;
    announceFoldersChanged();
    announceFolderCacheChanged();
    return true;
}

bool PresetListFileOps::deleteFolder(PresetFileFolder& folder, bool alreadyGone) {
    const fs::path directory = folder.getDirectory();
    if (!alreadyGone && !list.checkFileExists(directory, true)) return false;
    if (!alreadyGone && refusedInFactory({directory}, {directory}, "Move to Trash failed")) return false;
    bool holdsCurrent = false;
    // Chosen before the move to the Trash, so that having no folder left to show refuses the
    // deletion while the disk is untouched.
    PresetFolder* next = folderOutside(folder, holdsCurrent);
    if (holdsCurrent && next == nullptr) return false;
    // Copied because the rows are removed by this path after the directory has gone.
    const std::string tree = folder.getPath();
    if (!alreadyGone && !AM_FilesystemSupport::moveToRecycleBin(directory)) {
        const std::string text =
            "Could not move '" + directory.filename().string() + "' to the Trash. It stays where it is.";
        tell("Move to Trash failed", text);
        return false;
    }
    if (list.isDatabaseReady()) {
        list.databaseView().rows().removeFolder(tree);
        // The current preset may lie in this tree although another folder is shown, so its own
        // folder path is tested and not the current folder's.
        if (isAtOrBelowTree(list.getCurrentPresetFolderPath(), tree)) list.forgetCurrentPresetId();
    }
    // The other folder is shown while the old one is still in the tree; removing first would leave
    // the list standing in a folder that was taken out.
    if (next != nullptr) list.showFolder(next, false);
    list.selectedFiles().removeIf(
        [&directory](const fs::path& selected) { return isAtOrBelowPath(selected, directory); });
    // The last use of `folder`: what follows must not touch it once its parent has let go of it.
    if (PresetFolder* parent = folder.getParent()) parent->removeChild(&folder);
    announceFoldersChanged();
    announceFolderCacheChanged();
    return true;
}

bool PresetListFileOps::removeVanishedAfterDrag(const std::vector<fs::path>& paths, bool fromFolderView) {
    // Only a path reported missing (ENOENT, ENOTDIR) has vanished: one whose status cannot be read keeps
    // its folder, rows and marks.
    const auto vanished = [](const fs::path& path) {
        std::error_code error;
        return fs::symlink_status(path, error).type() == fs::file_type::not_found;
    };
    if (fromFolderView) {
        // Without a ready database no folder is removed singly; the trees are just told to build
        // themselves again.
        if (!list.isDatabaseReady()) {
            announceFolderCacheChanged();
            return false;
        }
        PresetRootFolder* rootFolder = list.getRootFolder();
        for (const fs::path& path : paths) {
            if (!vanished(path) || rootFolder == nullptr) continue;
            // Each path is looked up when its turn comes, because an earlier deleteFolder may have
            // taken it out together with its parent. True tells deleteFolder to leave the disk
            // alone.
            if (auto* gone = dynamic_cast<PresetFileFolder*>(rootFolder->findFileFolderByDirectory(path)))
                deleteFolder(*gone, true);
        }
        return true;
    }
    if (!list.hasDatabase()) {
        list.foldersChangedHere();
        return true;
    }
    if (!list.isDatabaseReady()) return false;
    bool deleted = false;
    for (const fs::path& path : paths) {
        if (!vanished(path)) continue;
        if (const std::optional<int64_t> presetId = list.databaseView().rows().getPresetID(path))
            deleted = list.databaseView().rows().deletePreset(*presetId, false) || deleted;
    }
    if (deleted) announceFoldersChanged();
    return deleted;
}

bool PresetListFileOps::removeExistingTarget(const fs::path& path) {
    const bool hasDatabase = list.hasDatabase();
    // Tested before anything moves: a file sent to the Trash now would leave rows behind that
    // can't be removed.
    if (hasDatabase && !list.isDatabaseReady()) return false;
    PresetRootFolder* rootFolder = list.getRootFolder();
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // Nothing in the way counts as success. This test comes before the one for an error, since a
    // missing path may set `error` too.
    if (status.type() == fs::file_type::not_found) return true;
    if (error) return false;
    // The status is that of the entry itself, so a link to a directory takes the other branch and
    // goes to the Trash as a single item, not as a folder.
    if (fs::is_directory(status)) {
        auto* folder = rootFolder != nullptr
                           ? dynamic_cast<PresetFileFolder*>(rootFolder->findFileFolderByDirectory(path))
                           : nullptr;
        bool holdsCurrent = false;
        PresetFolder* next = folder != nullptr ? folderOutside(*folder, holdsCurrent) : nullptr;
        if (holdsCurrent && next == nullptr) return false;
        // The list has a current folder path, but the tree finds no folder for it, so
        // folderOutside could not choose one; "Local" is shown instead.
        if (!holdsCurrent && hasDatabase && !list.getCurrentFolderPath().empty() &&
            list.getCurrentFolder() == nullptr && rootFolder != nullptr)
            next = rootFolder->findFolderByName("Local", true);
        // Tree and rows change after this succeeded, so a failed move leaves both as they were.
        if (!AM_FilesystemSupport::moveToRecycleBin(path)) return false;
        // A path outside the library has no rows; an empty folder path would name them all.
        const std::string databaseFolder =
            hasDatabase ? list.databaseView().rows().toDatabasePath(path) : std::string();
        if (!databaseFolder.empty()) list.databaseView().rows().removeFolder(databaseFolder);
        if (next != nullptr) list.showFolder(next, false);
        if (folder != nullptr && folder->getParent() != nullptr) folder->getParent()->removeChild(folder);
    } else {
        std::optional<int64_t> presetId;
        // Looked up before the move, while the file is still at its path.
        if (hasDatabase) presetId = list.databaseView().rows().getPresetID(path);
        if (!AM_FilesystemSupport::moveToRecycleBin(path)) return false;
        if (presetId) {
            if (list.getCurrentPresetId() == presetId) list.forgetCurrentPresetId();
            list.databaseView().rows().deletePreset(*presetId, false);
        }
    }
    announceFoldersChanged();
    announceFolderCacheChanged();
    return true;
}

// ---- New folders

PresetFileFolder* PresetListFileOps::createFolder(PresetFileFolder& parent, const std::string& folderName) {
    constexpr const char* kErrorTitle = "Create Folder Error";
    const std::optional<std::string> stripped = checkFolderName(folderName, "Creating folder failed");
    if (!stripped) return nullptr;
    // Copied because the notice below may build the tree anew; from then on the parent is found
    // again by this path and not through `parent`.
    const fs::path parentDirectory = parent.getDirectory();
    const fs::path directory = parentDirectory / *stripped;
    // A new folder changes its parent, so that is the path tested. There is nothing to copy yet,
    // hence the empty list and a refusal without an offer.
    if (refusedInFactory({parentDirectory}, {}, "Creating folder failed")) return nullptr;
    if (existsOrLink(directory)) {
        const std::string text = "Folder '" + *stripped + "' already exists.";
        tell(kErrorTitle, text);
        return nullptr;
    }
    std::error_code error;
    // Makes one level, so the parent directory must exist. It returns false without an error when
    // the directory is already there, which can happen after the test above; the reason then reads
    // "it exists".
    if (!fs::create_directory(directory, error)) {
        const std::string reason = error ? error.message() : std::string("it exists");
        AM_STD::debugPrintf("Error: Could not create folder: %s", reason);
        const std::string text = "Could not create folder '" + *stripped + "' in " +
                                 parentDirectory.string() + ": " + reason + ".";
        tell(kErrorTitle, text);
        return nullptr;
    }
    // The cache is written before the notice, because the trees are rebuilt from it and would
    // otherwise not show the new folder.
    if (list.hasDatabase()) list.databaseView().recreateFolderCache();
    list.setCountState(1);
    announceFolderCacheChanged();
    PresetRootFolder* rootFolder = list.getRootFolder();
    if (rootFolder == nullptr) return nullptr;
    auto* made = dynamic_cast<PresetFileFolder*>(rootFolder->findFileFolderByDirectory(directory));
    if (made == nullptr) {
        // The folder cache could not be written now (a scan runs): the folder joins the tree by hand.
        if (auto* above =
                dynamic_cast<PresetFileFolder*>(rootFolder->findFileFolderByDirectory(parentDirectory)))
            made = dynamic_cast<PresetFileFolder*>(above->addChildFolder(directory.filename().string()));
    }
    if (made != nullptr) list.showFolder(made, true);
    return made;
}
