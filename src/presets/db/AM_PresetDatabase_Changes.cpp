#include <fmt/format.h>
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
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

void DatabaseImpl::applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                                    const std::vector<std::filesystem::path>& addedFiles,
                                    const FileChangeProgress& progress) {
    std::lock_guard<std::mutex> scanGuard(scanMutex);
    const AM_Sqlite::Connection on = openScanConnection();
    const int lastIndex = static_cast<int>(updatedFiles.size() + addedFiles.size()) - 1;
    int index = 0;
    const auto reportProgress = [&] {
        if (progress) progress(lastIndex, index);
        ++index;
    };
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        for (const std::filesystem::path& file : updatedFiles) {
            const auto id = getPresetID(on, file);
            if (!id) continue;
            removePresetRows(on, *id, true);
            insertPresetFile(on, file, rootOfFile(file), *id);
            reportProgress();
        }
        for (const std::filesystem::path& file : addedFiles) {
            if (isNotAppleDoubleFile(file)) insertPresetFile(on, file, rootOfFile(file), std::nullopt);
            reportProgress();
        }
        transaction.commit();
        bumpChangeCounter(on);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("could not rescan presets, error: %s\n", e.what());
    }
}

void DatabaseImpl::logBlocked(const char* what, const std::filesystem::path& path,
                              const std::filesystem::path* newPath) {
    blocked = true;
    if (newPath != nullptr)
        log(fmt::format("-{} of '{}' to '{}' blocked.", what, path.string(), newPath->string()));
    else
        log(fmt::format("-{} of '{}' blocked.", what, path.string()));
}

void DatabaseImpl::fileCreated(const std::filesystem::path& path, int kind) {
    if (!isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (state.load() != DatabaseState::ready) return logBlocked("creation", path);
    if (kind == kFolderKind) {
        folderCacheDirty = rescanNeeded = true;
        return;
    }
    const std::string stem = databasePath.stem().string();
    const std::string product =
        stem.size() > kDatabaseStemSuffix ? stem.substr(0, stem.size() - kDatabaseStemSuffix) : stem;
    const int fileKind = determinteTypeFromFile(path, product).type;
    if (fileKind != kMainPresetKind && fileKind != kHostPresetKind) return;
    if (!getPresetID(path))
        addPresetFileByName(path.parent_path(), path.stem().string(), path.extension().string());
    presetsDirty = foldersDirty = true;
}

void DatabaseImpl::fileRemoved(const std::filesystem::path& path, int kind) {
    if (!isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (state.load() != DatabaseState::ready) return logBlocked("removal", path);
    if (kind == kFolderKind) {
        removeFolder(toDatabasePath(withoutTrailingSeparator(path)));
        foldersDirty = folderCacheDirty = true;
        return;
    }
    if (const auto id = getPresetID(path)) deletePreset(*id, false);
    presetsDirty = foldersDirty = true;
}

void DatabaseImpl::fileModified(const std::filesystem::path& path, int kind) {
    if (!isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (state.load() != DatabaseState::ready) return logBlocked("modification", path);
    if (kind != kFileKind) return;
    const auto id = getPresetID(path);
    if (!id) return;
    deletePreset(*id, true);
    scanPresetFile(path, rootOfFile(path), *id);
    presetsDirty = true;
}

void DatabaseImpl::fileRenamed(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                               int kind) {
    if (!isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (state.load() != DatabaseState::ready) return logBlocked("renaming", oldPath, &newPath);
    if (kind == kFolderKind) {
        renameFolder(toDatabasePath(withoutTrailingSeparator(oldPath)),
                     toDatabasePath(withoutTrailingSeparator(newPath)), true);
        folderCacheDirty = true;
        return;
    }
    const auto id = getPresetID(oldPath);
    if (!id) return;
    renamePreset(*id, newPath.stem().string());
    presetsDirty = foldersDirty = true;
}

void DatabaseImpl::fileMoved(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                             int kind) {
    if (!isOwner() || (kind != kFileKind && kind != kFolderKind)) return;
    if (state.load() != DatabaseState::ready) return logBlocked("moving", oldPath, &newPath);
    if (kind == kFolderKind) return fileRenamed(oldPath, newPath, kind);
    const auto id = getPresetID(oldPath);
    if (!id) return;
    setPresetPath(*id, toDatabasePath(newPath.parent_path()));
    presetsDirty = foldersDirty = true;
}

void DatabaseImpl::beginChanges() {
    if (!isOwner() || blocked) return;
    presetsDirty = foldersDirty = folderCacheDirty = rescanNeeded = false;
    batchOpen = true;
}

void DatabaseImpl::endChanges(bool inconclusive) {
    batchOpen = false;
    if (!isOwner()) return;
    if (blocked) {
        if (state.load() != DatabaseState::ready) {
            log("NOTE: file system changes blocked by database scan.");
            return;
        }
        if (startScan(false, false, false)) blocked = false;
        return;
    }
    if (inconclusive) {
        log("NOTE: Encountered inconclusive filesystem event, rescan is required.");
        recreateFolderCache();
        return;
    }
    if (folderCacheDirty) {
        recreateFolderCache();
        tellFolderCacheChanged();
    }
    if (presetsDirty) notifyPresetsChanged();
    if (foldersDirty) notifyFoldersChanged();
    if (rescanNeeded) startScan(false, false, true);
}

} // namespace AM_Presets
