/*
 * Turns reported file and folder changes into edits of the preset database's rows. An event passes
 * the same gate first: lock held, known kind, database ready; an event that fails only the last
 * test sets the blocked flag instead. Applied events edit rows at once and raise dirty flags,
 * which endChanges turns into a folder tree rebuild, notices and an incremental scan. A batch
 * therefore runs beginChanges, events, endChanges, and a blocked one ends in a full scan.
 */
#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseFileEvents.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_SingleFileIndex.h"
#include "presets/files/AM_TypeScanner.h"

namespace AM_Presets {
namespace {

constexpr int kFileKind = 0;
constexpr int kFolderKind = 1;
// The kinds of file a created file must be to be indexed: the product's own preset and a host preset.
constexpr int kMainPresetKind = 3;
constexpr int kHostPresetKind = 4;
// The database file's stem ends in this many characters after the product name ("_Presets").
constexpr std::size_t kDatabaseStemSuffix = 8;

std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& path) {
    std::string text = path.string();
    // The size test keeps a lone "/" from becoming empty, while "/a/b/" becomes "/a/b". Folder
    // events pass their paths through here, so that a folder reported with or without the
    // separator gives the same database path.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

void log(const std::string& text) {
    AM_STD::debugPrint((text + "\n").c_str());
}

} // namespace

void DatabaseFileEvents::logBlocked(const char* what, const std::filesystem::path& path,
                                    const std::filesystem::path* newPath) {
    // Stays set across batches until endChanges gets a scan started or clearBlocked is called, as
    // the change is recorded nowhere else.
    blocked = true;
    if (newPath != nullptr)
        log(fmt::format("-{} of '{}' to '{}' blocked.", what, path.string(), newPath->string()));
    else
        log(fmt::format("-{} of '{}' blocked.", what, path.string()));
}

void DatabaseFileEvents::fileCreated(const std::filesystem::path& path, int kind) {
    if (!uses.lockHeld.load() || (kind != kFileKind && kind != kFolderKind)) return;
    if (uses.state.load() != DatabaseState::ready) return logBlocked("creation", path);
    if (kind == kFolderKind) {
        // No rows are added for a new folder: the presets inside it are left to the incremental
        // scan that endChanges starts.
        folderCacheDirty = rescanNeeded = true;
        return;
    }
    const std::string stem = uses.databasePath.stem().string();
    // "Abc_Presets" has 11 characters, so the first 3 give "Abc". A stem of 8 characters or fewer
    // is used whole, which also keeps the unsigned subtraction from wrapping round.
    const std::string product =
        stem.size() > kDatabaseStemSuffix ? stem.substr(0, stem.size() - kDatabaseStemSuffix) : stem;
    const int fileKind = determinteTypeFromFile(path, product).type;
    if (fileKind != kMainPresetKind && fileKind != kHostPresetKind) return;
    // A file that already has a row keeps it, so a creation reported twice adds no second one.
    if (!uses.rows.getPresetID(path))
        uses.rows.addPresetFileByName(path.parent_path(), path.stem().string(), path.extension().string());
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::fileRemoved(const std::filesystem::path& path, int kind) {
    if (!uses.lockHeld.load() || (kind != kFileKind && kind != kFolderKind)) return;
    if (uses.state.load() != DatabaseState::ready) return logBlocked("removal", path);
    if (kind == kFolderKind) {
        uses.rows.removeFolder(uses.rows.toDatabasePath(withoutTrailingSeparator(path)));
        foldersDirty = folderCacheDirty = true;
        return;
    }
    if (const auto id = uses.rows.getPresetID(path)) uses.rows.deletePreset(*id, false);
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::fileModified(const std::filesystem::path& path, int kind) {
    if (!uses.lockHeld.load() || (kind != kFileKind && kind != kFolderKind)) return;
    if (uses.state.load() != DatabaseState::ready) return logBlocked("modification", path);
    // Tested after the ready check, so a folder modification that arrives during a scan still
    // marks the batch as blocked, though it would change nothing here.
    if (kind != kFileKind) return;
    const auto id = uses.rows.getPresetID(path);
    if (!id) return;
    // The id is looked up before the delete and handed on to the scan, so that the file read again
    // goes in under the id it had.
    uses.rows.deletePreset(*id, true);
    uses.singleFile.scanPresetFile(path, uses.rows.rootOfFile(path), *id);
    presetsDirty = true;
}

void DatabaseFileEvents::fileRenamed(const std::filesystem::path& oldPath,
                                     const std::filesystem::path& newPath, int kind) {
    if (!uses.lockHeld.load() || (kind != kFileKind && kind != kFolderKind)) return;
    if (uses.state.load() != DatabaseState::ready) return logBlocked("renaming", oldPath, &newPath);
    if (kind == kFolderKind) {
        uses.rows.renameFolder(uses.rows.toDatabasePath(withoutTrailingSeparator(oldPath)),
                               uses.rows.toDatabasePath(withoutTrailingSeparator(newPath)), true);
        folderCacheDirty = true;
        return;
    }
    const auto id = uses.rows.getPresetID(oldPath);
    if (!id) return;
    // Only the stem is taken from the new path; a change of folder comes through fileMoved, which
    // sets the path and leaves the name.
    uses.rows.renamePreset(*id, newPath.stem().string());
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::fileMoved(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                                   int kind) {
    if (!uses.lockHeld.load() || (kind != kFileKind && kind != kFolderKind)) return;
    if (uses.state.load() != DatabaseState::ready) return logBlocked("moving", oldPath, &newPath);
    // For a folder both events come down to an old and a new path, so the rename does the work and
    // runs the gate again.
    if (kind == kFolderKind) return fileRenamed(oldPath, newPath, kind);
    const auto id = uses.rows.getPresetID(oldPath);
    if (!id) return;
    uses.rows.setPresetPath(*id, uses.rows.toDatabasePath(newPath.parent_path()));
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::beginChanges() {
    if (!uses.lockHeld.load() || blocked) return;
    // endChanges leaves these flags as they are, so a batch that skipped this call would report
    // the previous one's changes again. While blocked they are not reset, since the blocked branch
    // of endChanges does not read them.
    presetsDirty = foldersDirty = folderCacheDirty = rescanNeeded = false;
    batchOpen = true;
}

void DatabaseFileEvents::endChanges(bool inconclusive) {
    batchOpen = false;
    if (!uses.lockHeld.load()) return;
    if (blocked) {
        if (uses.state.load() != DatabaseState::ready) {
            log("NOTE: file system changes blocked by database scan.");
            return;
        }
        // The full scan stands in for the notices of the whole batch, including events applied
        // before the block. If it does not start, the flag stays and the next endChanges tries
        // again.
        if (uses.folders.startScan({})) blocked = false;
        return;
    }
    if (inconclusive) {
        log("NOTE: Encountered inconclusive filesystem event, rescan is required.");
        uses.folders.recreateFolderCache();
        return;
    }
    // The tree is rebuilt before anyone is told, so that a listener reading it on the notice finds
    // the new one. The scan comes last, after the notices for rows already changed.
    if (folderCacheDirty) {
        uses.folders.recreateFolderCache();
        uses.notices.tellFolderCacheChanged();
    }
    if (presetsDirty) uses.notices.notifyPresetsChanged(nullptr);
    if (foldersDirty) uses.notices.notifyFoldersChanged(nullptr);
    if (rescanNeeded) uses.folders.startScan({.incremental = true});
}

} // namespace AM_Presets
