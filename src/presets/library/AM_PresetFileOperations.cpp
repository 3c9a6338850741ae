#include "presets/library/AM_PresetFileOperations.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/library/PresetDatabaseView.h"

namespace AM_PresetFileOperations {
namespace {

void logFailure(const char* what, const std::filesystem::path& from, const std::filesystem::path& to,
                const std::error_code& error) {
    AM_STD::debugPrint(fmt::format("ERROR: could not {} '{}' to '{}': {}\n", what, from.string(), to.string(),
                                   error.message())
                           .c_str());
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

// Renames without replacing. A target that is the source itself (a case-only rename on a file system that
// ignores case) is renamed through a temporary name; a move across volumes copies, then removes.
Result moveOnDisk(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::error_code& error) {
    error = platform::renameNoReplace(from, to);
    if (!error) return Result::done;
    if (error == std::errc::file_exists) {
        if (!sameFile(from, to)) return Result::targetExists;
        const std::filesystem::path step = from.string() + ".renaming";
        error = platform::renameNoReplace(from, step);
        if (!error) {
            error = platform::renameNoReplace(step, to);
            if (!error) return Result::done;
            // Two names of one file (hard links): the file goes back under its old name.
            std::error_code back = platform::renameNoReplace(step, from);
            if (back) logFailure("rename back", step, from, back);
        }
        logFailure("rename", from, to, error);
        return Result::failed;
    }
    if (error == std::errc::cross_device_link) {
        // The copy would merge into an existing folder: across volumes the check is ours.
        if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return Result::targetExists;
        // Links stay links, as a rename keeps them; a failed copy is removed and the source stays whole.
        error = AM_FilesystemSupport::moveWhole(from, to);
        if (!error) return Result::done;
    }
    logFailure("move", from, to, error);
    return Result::failed;
}

Result moveOnDisk(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    return moveOnDisk(from, to, error);
}

std::filesystem::path presetFile(const AM_Presets::DatabaseView& database, std::int64_t presetID,
                                 std::string* name = nullptr) {
    const auto info = database.rows().getPresetInfo(presetID);
    if (!info || info->fsFolder.empty()) return {};
    if (name != nullptr) *name = info->name;
    return info->fsFolder / (info->name + info->extension);
}

// A path as compared for nesting: links above it resolved where they can be (a name too long or a loop
// of links is compared as written).
std::filesystem::path comparable(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

bool isBelow(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const std::filesystem::path a = comparable(inner);
    const std::filesystem::path b = comparable(outer);
    auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

} // namespace

Result renamePath(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::error_code& error) {
    return moveOnDisk(from, to, error);
}

Result renamePreset(const AM_Presets::DatabaseView& database, std::int64_t presetID,
                    const std::string& newName) {
    const std::filesystem::path file = presetFile(database, presetID);
    if (file.empty() || newName.empty() || newName.find('/') != std::string::npos) return Result::notFound;
    const Result result = moveOnDisk(file, file.parent_path() / (newName + file.extension().string()));
    if (result == Result::done) database.rows().renamePreset(presetID, newName);
    return result;
}

Result movePreset(const AM_Presets::DatabaseView& database, std::int64_t presetID,
                  const std::filesystem::path& targetFolder) {
    const std::filesystem::path file = presetFile(database, presetID);
    const std::string databaseFolder = database.rows().toDatabasePath(targetFolder);
    if (file.empty() || databaseFolder.empty()) return Result::notFound;
    const Result result = moveOnDisk(file, targetFolder / file.filename());
    if (result == Result::done) database.rows().setPresetPath(presetID, databaseFolder);
    return result;
}

Result moveFolder(const AM_Presets::DatabaseView& database, const std::filesystem::path& folder,
                  const std::filesystem::path& target, std::error_code& error) {
    error.clear();
    const std::string from = database.rows().toDatabasePath(folder);
    const std::string to = database.rows().toDatabasePath(target);
    if (from.empty() || to.empty() || !std::filesystem::is_directory(folder, error)) {
        error.clear();
        return Result::notFound;
    }
    if (isBelow(target, folder) && !sameFile(folder, target)) return Result::intoOwnSubtree;
    const Result result = moveOnDisk(folder, target, error);
    if (result == Result::done) database.rows().renameFolder(from, to, true);
    return result;
}

Result moveFolder(const AM_Presets::DatabaseView& database, const std::filesystem::path& folder,
                  const std::filesystem::path& target) {
    std::error_code error;
    return moveFolder(database, folder, target, error);
}

Result removeFolder(const AM_Presets::DatabaseView& database, const std::filesystem::path& folder) {
    const std::string databaseFolder = database.rows().toDatabasePath(folder);
    if (databaseFolder.empty()) return Result::notFound;
    // The library never erases a user's file: the folder goes to the Trash, from where it can come back.
    if (!AM_FilesystemSupport::moveToRecycleBin(folder)) return Result::failed;
    database.rows().removeFolder(databaseFolder);
    return Result::done;
}

} // namespace AM_PresetFileOperations
