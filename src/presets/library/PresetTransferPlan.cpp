/*
 * Plans and carries out moving or copying files and folders into a directory, keeping the disk,
 * the preset database and the folder tree in step. addSources records each source with its target
 * and any conflict, and the queries after it describe those conflicts. copyAll or moveAll then
 * settles the answer through applyAnswer and does the work. All of them share `items`, where
 * leftOut drops an entry and makeUnique sends it to a fresh name. An item that fails does not stop
 * the others, and database rows are touched only while the list's database is ready.
 */
#include "presets/library/PresetTransferPlan.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <fmt/format.h>
#include <system_error>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListDatabase.h"

namespace {

namespace fs = std::filesystem;

// A path as the plan compares it: absolute, without "." and "..", with links above it resolved.
fs::path comparable(const fs::path& path) {
    // weakly_canonical accepts a path whose last parts do not exist, as a planned target may not.
    // When resolving fails, the path is normalized as text alone, so a comparison still gets an
    // answer.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// Whether `inner` is `outer` or lies below it, by whole components.
bool isAtOrBelow(const fs::path& inner, const fs::path& outer) {
    const fs::path a = comparable(inner);
    const fs::path b = comparable(outer);
    // `outer` holds `inner` when all its components are matched. "/Lib/Bass" holds "/Lib/Bass/Sub"
    // and itself, but not "/Lib/Bassline", which a comparison of plain strings would let through.
    auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

// Describes the entry itself and does not follow a link: a link to a folder is no directory here,
// and a link whose target is missing still exists. Nothing is thrown; a missing entry comes back
// as not found.
fs::file_status entryStatus(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error);
}

// The tree path of the file folder of `directory`; empty when the tree has none.
std::string treePathOf(PresetListFileOps::List& list, const fs::path& directory) {
    PresetRootFolder* root = list.getRootFolder();
    PresetFolder* folder = root != nullptr ? root->findFileFolderByDirectory(directory) : nullptr;
    return folder != nullptr ? folder->getPath() : std::string();
}

// An unknown parent gives an empty path instead of one that starts in the wrong place. "Local" and
// "Bass" give "Local\Bass", and a parent that already ends in a backslash gets no second one.
std::string childTreePath(const std::string& parent, const std::string& name) {
    if (parent.empty()) return {};
    return parent + (parent.ends_with('\\') ? "" : "\\") + name;
}

} // namespace

void TransferItem::makeUniqueTarget(int maxNameLength) {
    const fs::path directory = target.parent_path();
    // A folder's whole name is the base, since "Bass.v2" has no extension to split off. For a file
    // the stem is the base and the extension is passed separately; a limit of 0 or less means
    // none.
    if (isFolder) {
        target = AM_STD::uniqueCountedPath(directory, target.filename().string(), INT_MAX, "");
        return;
    }
    target =
        AM_STD::uniqueCountedPath(directory, target.stem().string(),
                                  maxNameLength > 0 ? maxNameLength : INT_MAX, target.extension().string());
}

// ---- The plan

void TransferPlan::addSources(const std::vector<fs::path>& paths, const fs::path& targetDirectory) {
    // Planning works without a ready database too: folders then count as not cached, and files get
    // no preset ID.
    const bool ready = list.isDatabaseReady();
    const std::optional<AM_Presets::DatabaseView> database =
        ready ? std::optional(list.databaseView()) : std::nullopt;
    for (const fs::path& path : paths) {
        TransferItem item;
        item.source = path;
        // "Drums/" and "Drums/." stand for the folder Drums.
        if (item.source.filename().empty() || item.source.filename() == ".")
            item.source = item.source.parent_path();
        const fs::file_status status = entryStatus(item.source);
        // This decides what sourceInfo holds: for a folder a bool, whether the database caches it;
        // for a file an optional preset ID. The later std::get calls rely on that and throw on the
        // wrong alternative.
        item.isFolder = fs::is_directory(status);
        if (item.isFolder)
            item.sourceInfo = database && database->isCachedFolder(item.source);
        else if (database && fs::is_regular_file(status))
            item.sourceInfo = database->rows().getPresetID(item.source);
        item.plannedTarget = targetDirectory / item.source.filename();
        item.target = item.plannedTarget;
        // Tested before existence, because a source dropped into its own folder is found at the
        // target as well and would otherwise pass for a conflict with another item.
        if (item.plannedTarget.lexically_normal() == item.source.lexically_normal())
            item.kind = TransferItemKind::SamePlace;
        else if (const fs::file_status there = entryStatus(item.plannedTarget); fs::exists(there)) {
            item.kind = TransferItemKind::TargetExists;
            // True for a folder meeting a folder, or for two entries of which neither is one.
            item.replaceable = fs::is_directory(there) == item.isFolder;
        }
        items.push_back(std::move(item));
    }
}

TransferPlan::Conflicts TransferPlan::countConflicts() const {
    Conflicts conflicts;
    // Two files and one folder that meet existing names give files 2 and folders 1. A source
    // already in the target directory only sets the flag.
    for (const TransferItem& item : items) {
        if (item.leftOut) continue;
        if (item.kind == TransferItemKind::SamePlace) conflicts.samePlace = true;
        if (item.kind != TransferItemKind::TargetExists) continue;
        ++(item.isFolder ? conflicts.folders : conflicts.files);
    }
    return conflicts;
}

// The pointers lead into `items` and hold only until addSources adds to it, since a growing vector
// moves its elements.
std::vector<const TransferItem*> TransferPlan::conflictingItems() const {
    std::vector<const TransferItem*> found;
    for (const TransferItem& item : items)
        if (!item.leftOut && item.kind == TransferItemKind::TargetExists) found.push_back(&item);
    return found;
}

// False when every conflict is between a file and a folder: a Replace answer would then only leave
// those items out.
bool TransferPlan::anyReplaceable() const {
    return std::any_of(items.begin(), items.end(), [](const TransferItem& item) {
        return !item.leftOut && item.kind == TransferItemKind::TargetExists && item.replaceable;
    });
}

bool TransferPlan::keepExistingSources() {
    bool any = false;
    for (TransferItem& item : items) {
        // The disk is asked again, as a source can vanish after it was planned. Items left out
        // earlier stay out, and the result tells whether any work remains.
        if (!item.leftOut && !fs::exists(entryStatus(item.source))) {
            AM_STD::debugPrintf("'%s' is gone: it is neither moved nor copied", item.source);
            item.leftOut = true;
        }
        any = any || !item.leftOut;
    }
    return any;
}

bool TransferPlan::holdsASource(const fs::path& target) const {
    // Every source counts, even of items left out, because none may be removed along with a
    // target. Moving "/Lib/Bass/Bass" into "/Lib" plans the target "/Lib/Bass", which holds the
    // very folder to be moved.
    return std::any_of(items.begin(), items.end(),
                       [&target](const TransferItem& item) { return isAtOrBelow(item.source, target); });
}

// Turns one answer into marks on the items. Replace also removes the existing targets here, so
// this must run before the first write and only once for a transfer: a second run would remove
// what the first one made room for. Skip marks nothing, since takes() filters those items.
void TransferPlan::applyAnswer(TransferAnswer answer) {
    std::vector<std::string> notReplaced;
    std::vector<std::string> otherKind;
    for (TransferItem& item : items) {
        if (item.leftOut) continue;
        if (item.kind == TransferItemKind::SamePlace) {
            // Done for every answer: a copy beside its source needs a new name in any case, while
            // moveAll passes such items over.
            item.makeUnique = true;
            continue;
        }
        if (item.kind != TransferItemKind::TargetExists) continue;
        if (answer == TransferAnswer::KeepBoth) item.makeUnique = true;
        if (answer != TransferAnswer::Replace) continue;
        // A file never replaces a folder (with its presets), nor a folder a file.
        if (!item.replaceable) {
            item.leftOut = true;
            otherKind.push_back(item.plannedTarget.filename().string());
            continue;
        }
        // Never lost: a target that holds what is moved, or that cannot go to the Trash, stays.
        if (holdsASource(item.plannedTarget) || !fileOps.removeExistingTarget(item.plannedTarget)) {
            item.leftOut = true;
            notReplaced.push_back(item.plannedTarget.filename().string());
        }
    }
    // Without an owner there is nobody to show the message, but the items are left out all the
    // same.
    if ((notReplaced.empty() && otherKind.empty()) || list.getOwner() == nullptr) return;
    // The names A and B become 'A', 'B'.
    const auto quoted = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& each : names)
            text += (text.empty() ? "'" : ", '") + each + "'";
        return text;
    };
    std::string text;
    if (!notReplaced.empty())
        text = "Could not replace " + quoted(notReplaced) +
               ": the existing items stay, and those items were skipped.";
    if (!otherKind.empty())
        text += (text.empty() ? "" : "\n") + std::string("Did not replace ") + quoted(otherKind) +
                ": a file replaces only a file, and a folder only a folder. The existing items stay, and "
                "those items were skipped.";
    list.getOwner()->showPresetListMessageBox("Replace Error", text.c_str());
}

bool TransferPlan::takes(const TransferItem& item, TransferAnswer answer) const {
    // Items that Replace could not serve are already marked as left out, so only Skip needs a test
    // of its own.
    return !item.leftOut && !(item.kind == TransferItemKind::TargetExists && answer == TransferAnswer::Skip);
}

// ---- Copies

void TransferPlan::addFolderContents(std::vector<TransferItem>& expanded, std::vector<fs::path>& folders,
                                     const fs::path& source, const fs::path& target,
                                     const AM_Presets::DatabaseView* database) {
    // Noted before its subfolders, so that the list runs from parent to child: create_directory
    // makes one level only and fails when the parent is missing.
    folders.push_back(target);
    std::error_code error;
    // A failure to open or advance ends the loop without an exception, and what was listed up to
    // then is kept.
    for (fs::directory_iterator entries(source, error), end; !error && entries != end;
         entries.increment(error)) {
        const fs::path& entry = entries->path();
        const fs::file_status status = entryStatus(entry);
        // The status does not follow links, so a linked folder is not entered but listed as one
        // entry below. A link back to a folder above can therefore not make this recurse without
        // end.
        if (fs::is_directory(status)) {
            addFolderContents(expanded, folders, entry, target / entry.filename(), database);
            continue;
        }
        // Sockets, pipes and devices are passed over.
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
        TransferItem file;
        file.source = entry;
        file.plannedTarget = target / entry.filename();
        file.target = file.plannedTarget;
        file.fromFolderExpansion = true;
        if (database != nullptr && fs::is_regular_file(status))
            file.sourceInfo = database->rows().getPresetID(entry);
        expanded.push_back(std::move(file));
    }
    if (error) AM_STD::debugPrintf("Could not list %s - %s.", source, error.message());
}

// Works file by file, so that each copy can get its own row and its source's mark. Folders are
// expanded, then created, then the files are copied, then their rows are added, and at last the
// final targets go back into the plan.
bool TransferPlan::copyWithDatabase(TransferAnswer answer, bool& copiedFolder) {
    const AM_Presets::DatabaseView database = list.databaseView();
    std::vector<TransferItem> expanded;
    std::vector<fs::path> folders;
    // The plan's own file items, by their place in `expanded`: their targets are reported.
    std::vector<std::pair<std::size_t, TransferItem*>> planned;
    // Every folder is listed before the first write: a copy into its own subtree copies what was there.
    for (TransferItem& item : items) {
        if (!takes(item, answer)) continue;
        if (!item.isFolder) {
            // An index and not a pointer into `expanded`, which still grows and may move its
            // elements. `items` does not grow here, so its addresses hold.
            planned.emplace_back(expanded.size(), &item);
            expanded.push_back(item);
            continue;
        }
        // Must come before the expansion, because every target inside the folder is built from
        // this one.
        if (item.makeUnique) item.makeUniqueTarget(0);
        addFolderContents(expanded, folders, item.source, item.target,
                          std::get<bool>(item.sourceInfo) ? &database : nullptr);
    }
    bool copied = false;
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::create_directory(folder, error);
        if (error) AM_STD::debugPrintf("ERROR: Could not create folder %s - %s.", folder, error.message());
        // A folder that already exists sets no error and counts as well.
        copiedFolder = copiedFolder || !error;
    }
    std::vector<fs::path> written;
    // sourceIds[i] belongs to written[i]: both grow only after a successful copy, so a failed one
    // leaves no gap. The loop over `added` pairs them by position and would give marks to the
    // wrong presets if they got out of step.
    std::vector<std::optional<std::int64_t>> sourceIds;
    for (TransferItem& file : expanded) {
        if (file.makeUnique) file.makeUniqueTarget(list.getMaxNameLength());
        if (!AM_FilesystemSupport::copyRecursive(file.source, file.target)) continue;
        copied = true;
        written.push_back(file.target);
        sourceIds.push_back(std::get<std::optional<std::int64_t>>(file.sourceInfo));
    }
    // The copies' rows in one transaction; each copy gets a new ID and its source's mark.
    const auto added = database.rows().addPresetFiles(written);
    for (std::size_t i = 0; i < added.size(); ++i)
        if (added[i].second && sourceIds[i]) database.favourites().copyMark(*sourceIds[i], added[i].first);
    // Unique names were chosen on the entries of `expanded`, so the plan's own items still have
    // the planned ones.
    for (const auto& [index, item] : planned)
        item->target = expanded[index].target;
    return copied || copiedFolder;
}

bool TransferPlan::copyWithoutDatabase(TransferAnswer answer, bool& copiedFolder) {
    bool copied = false;
    for (TransferItem& item : items) {
        if (!takes(item, answer)) continue;
        // A folder is copied whole here, as there are no rows to add for the files inside.
        if (item.makeUnique) item.makeUniqueTarget(item.isFolder ? 0 : list.getMaxNameLength());
        if (!AM_FilesystemSupport::copyRecursive(item.source, item.target)) continue;
        copied = true;
        copiedFolder = copiedFolder || item.isFolder;
    }
    return copied;
}

bool TransferPlan::copyAll(TransferAnswer answer) {
    applyAnswer(answer);
    bool copiedFolder = false;
    const bool ready = list.isDatabaseReady();
    const bool copied =
        ready ? copyWithDatabase(answer, copiedFolder) : copyWithoutDatabase(answer, copiedFolder);
    // Only a new folder calls for a new tree. The tree is rebuilt before the announcement, so that
    // whoever reacts to it finds the new folders.
    if (copiedFolder) {
        if (ready) list.databaseView().recreateFolderCache();
        list.rebuildFolderTree();
        fileOps.announceFolderCacheChanged();
    }
    if (!copied) return false;
    fileOps.announceFoldersChanged();
    return true;
}

// ---- Moves

void TransferPlan::moveFolderItem(TransferItem& item) {
    // Checked before anything is touched. Moving "/Lib/Bass" to "/Lib/Bass/Sub/Bass" ends here,
    // and moveAll reports it like any other failure.
    if (isAtOrBelow(item.target, item.source))
        throw std::runtime_error("a folder cannot move into itself or below itself");
    // Both tree paths are read before the move, while the tree still has the folder under its old
    // directory. `toTree` is empty when the tree does not know the new parent.
    const std::string fromTree = treePathOf(list, item.source);
    const std::string toTree =
        childTreePath(treePathOf(list, item.target.parent_path()), item.target.filename().string());
    const bool ready = list.isDatabaseReady();
    std::error_code error;
    // A folder the database caches is moved together with its database view. Any other is moved on
    // disk alone and, with a ready database, added afterwards as a new folder.
    if (ready && std::get<bool>(item.sourceInfo)) {
        const auto moved =
            AM_PresetFileOperations::moveFolder(list.databaseView(), item.source, item.target, error);
        if (moved == AM_PresetFileOperations::Result::targetExists)
            error = std::make_error_code(std::errc::file_exists);
        if (moved != AM_PresetFileOperations::Result::done)
            throw std::runtime_error(
                error ? error.message()
                      : fmt::format("the move ended with result {}", static_cast<int>(moved)));
    } else {
        if ((error = AM_FilesystemSupport::moveWhole(item.source, item.target)))
            throw std::system_error(error);
        if (ready) list.databaseView().rows().addPresetFolder(item.target);
    }
    // Kept for moveAll, which shows this folder at the end; of several moved folders the last one
    // wins.
    lastMovedFolder = item.target;
    fileOps.followMovedFolder(item.source, item.target, fromTree, toTree);
}

void TransferPlan::moveFileItem(TransferItem& item, bool secondPass) {
    // The disk comes first: when this throws, neither the rows nor the list have been changed.
    if (const std::error_code error = AM_FilesystemSupport::moveWhole(item.source, item.target))
        throw std::system_error(error);
    if (!list.isDatabaseReady()) {
        fileOps.followMovedPreset(item.source, item.target, std::nullopt, {});
        return;
    }
    AM_Presets::DatabaseRows& rows = list.databaseView().rows();
    const auto& presetId = std::get<std::optional<std::int64_t>>(item.sourceInfo);
    const std::string folder = rows.toDatabasePath(item.target.parent_path());
    if (presetId) {
        // The preset keeps its ID, and with it its marks and tags.
        rows.setPresetPath(*presetId, folder);
        // Only the second pass can have given the file another name; in the first it keeps the
        // name its row already has.
        if (secondPass) rows.renamePreset(*presetId, item.target.stem().string());
    } else {
        rows.addPresetFileByName(item.target.parent_path(), item.target.stem().string(),
                                 item.target.extension().string());
    }
    fileOps.followMovedPreset(item.source, item.target, presetId, folder);
}

bool TransferPlan::moveAll(TransferAnswer answer) {
    applyAnswer(answer);
    bool moved = false;
    bool movedFolder = false;
    std::string failures;
    // Items under their planned names first, so that a unique name never takes a planned one.
    for (const bool secondPass : {false, true}) {
        for (TransferItem& item : items) {
            // An item already in its place has nowhere to go, and each remaining one is handled in
            // exactly one of the two passes.
            if (!takes(item, answer) || item.kind == TransferItemKind::SamePlace ||
                item.makeUnique != secondPass)
                continue;
            // Chosen only now, when the files of the first pass are on disk and their names are
            // seen as taken.
            if (secondPass) item.makeUniqueTarget(item.isFolder ? 0 : list.getMaxNameLength());
            // Each item has its own try block: a failure adds one line to the message, and the
            // loop goes on with the next item.
            try {
                if (item.isFolder)
                    moveFolderItem(item);
                else
                    moveFileItem(item, secondPass);
                moved = true;
                movedFolder = movedFolder || item.isFolder;
            } catch (const std::exception& e) {
                AM_STD::debugPrint(fmt::format("ERROR: Can not move path '{}' to '{}' - {}.",
                                               item.source.string(), item.target.string(), e.what())
                                       .c_str());
                failures += fmt::format("{}'{}': {}.", failures.empty() ? "" : "\n",
                                        item.source.filename().string(), e.what());
            }
        }
    }
    // What did not move stays where it was, whole.
    if (!failures.empty() && list.getOwner() != nullptr) {
        const std::string text = "Could not move\n" + failures + "\nThose items stay where they are.";
        list.getOwner()->showPresetListMessageBox("Move Error", text.c_str());
    }
    if (movedFolder) {
        const bool ready = list.isDatabaseReady();
        if (ready) list.databaseView().recreateFolderCache();
        list.rebuildFolderTree();
        // Looked up after the rebuild, so that the folder shown comes from the new tree.
        PresetRootFolder* root = list.getRootFolder();
        PresetFolder* shown = ready && root != nullptr && lastMovedFolder
                                  ? root->findFileFolderByDirectory(*lastMovedFolder)
                                  : nullptr;
        if (shown != nullptr) list.showFolder(shown, false);
    }
    if (!moved) return false;
    fileOps.announceFoldersChanged();
    return true;
}
