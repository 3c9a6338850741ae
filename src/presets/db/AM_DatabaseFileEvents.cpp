#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseFileEvents.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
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
    blocked = true;
    if (newPath != nullptr)
        log(fmt::format("-{} of '{}' to '{}' blocked.", what, path.string(), newPath->string()));
    else
        log(fmt::format("-{} of '{}' blocked.", what, path.string()));
}

void DatabaseFileEvents::fileCreated(const std::filesystem::path& path, int kind) {
    if (!database.isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (database.state.load() != DatabaseState::ready) return logBlocked("creation", path);
    if (kind == kFolderKind) {
        folderCacheDirty = rescanNeeded = true;
        return;
    }
    const std::string stem = database.databasePath.stem().string();
    const std::string product =
        stem.size() > kDatabaseStemSuffix ? stem.substr(0, stem.size() - kDatabaseStemSuffix) : stem;
    const int fileKind = determinteTypeFromFile(path, product).type;
    if (fileKind != kMainPresetKind && fileKind != kHostPresetKind) return;
    if (!database.getPresetID(path))
        database.addPresetFileByName(path.parent_path(), path.stem().string(), path.extension().string());
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::fileRemoved(const std::filesystem::path& path, int kind) {
    if (!database.isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (database.state.load() != DatabaseState::ready) return logBlocked("removal", path);
    if (kind == kFolderKind) {
        database.removeFolder(database.toDatabasePath(withoutTrailingSeparator(path)));
        foldersDirty = folderCacheDirty = true;
        return;
    }
    if (const auto id = database.getPresetID(path)) database.deletePreset(*id, false);
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::fileModified(const std::filesystem::path& path, int kind) {
    if (!database.isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (database.state.load() != DatabaseState::ready) return logBlocked("modification", path);
    if (kind != kFileKind) return;
    const auto id = database.getPresetID(path);
    if (!id) return;
    database.deletePreset(*id, true);
    database.scanPresetFile(path, database.rows.rootOfFile(path), *id);
    presetsDirty = true;
}

void DatabaseFileEvents::fileRenamed(const std::filesystem::path& oldPath,
                                     const std::filesystem::path& newPath, int kind) {
    if (!database.isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (database.state.load() != DatabaseState::ready) return logBlocked("renaming", oldPath, &newPath);
    if (kind == kFolderKind) {
        database.renameFolder(database.toDatabasePath(withoutTrailingSeparator(oldPath)),
                              database.toDatabasePath(withoutTrailingSeparator(newPath)), true);
        folderCacheDirty = true;
        return;
    }
    const auto id = database.getPresetID(oldPath);
    if (!id) return;
    database.renamePreset(*id, newPath.stem().string());
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::fileMoved(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                                   int kind) {
    if (!database.isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (database.state.load() != DatabaseState::ready) return logBlocked("moving", oldPath, &newPath);
    if (kind == kFolderKind) return fileRenamed(oldPath, newPath, kind);
    const auto id = database.getPresetID(oldPath);
    if (!id) return;
    database.setPresetPath(*id, database.toDatabasePath(newPath.parent_path()));
    presetsDirty = foldersDirty = true;
}

void DatabaseFileEvents::beginChanges() {
    if (!database.isOwner() || blocked) return;
    presetsDirty = foldersDirty = folderCacheDirty = rescanNeeded = false;
    batchOpen = true;
}

void DatabaseFileEvents::endChanges(bool inconclusive) {
    batchOpen = false;
    if (!database.isOwner()) return;
    if (blocked) {
        if (database.state.load() != DatabaseState::ready) {
            log("NOTE: file system changes blocked by database scan.");
            return;
        }
        if (database.startScan({})) blocked = false;
        return;
    }
    if (inconclusive) {
        log("NOTE: Encountered inconclusive filesystem event, rescan is required.");
        database.recreateFolderCache();
        return;
    }
    if (folderCacheDirty) {
        database.recreateFolderCache();
        database.tellFolderCacheChanged();
    }
    if (presetsDirty) database.notifyPresetsChanged();
    if (foldersDirty) database.notifyFoldersChanged();
    if (rescanNeeded) database.startScan({.incremental = true});
}

} // namespace AM_Presets
