#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace AM_Presets {
class DatabaseView;
}

// Renames, moves and removals of preset files and folders on disk, each followed by the same change in
// the preset database, so that the database never names a file that is not there. A rename or move never
// replaces anything: an existing target leaves the disk and the database as they were. [GUI thread]
namespace AM_PresetFileOperations {

enum class Result {
    done = 0,
    targetExists = 1,   // nothing changed
    intoOwnSubtree = 2, // a folder cannot move below itself; nothing changed
    notFound = 3,       // the preset is not in the database, or the source is missing
    failed = 4,         // the disk refused (logged); nothing changed in the database
};

// `from` (a file or folder) becomes `to` on disk alone, under the same rule; `error` receives the
// system's error of a failure.
Result renamePath(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
// The preset's file gets the name `newName` (same folder and extension).
Result renamePreset(const AM_Presets::DatabaseView& database, std::int64_t presetID,
                    const std::string& newName);
// The preset's file moves into `targetFolder` under the same name; across volumes it is copied, then the
// original is removed.
Result movePreset(const AM_Presets::DatabaseView& database, std::int64_t presetID,
                  const std::filesystem::path& targetFolder);
// The folder becomes `target` (a rename or a move) with everything below it; presets keep their IDs, tags
// and marks. Across volumes the tree is copied with its links as links, then the original removed; a copy
// that fails is removed again and the folder stays whole (failed). `error` receives the system's error of
// a failure.
Result moveFolder(const AM_Presets::DatabaseView& database, const std::filesystem::path& folder,
                  const std::filesystem::path& target, std::error_code& error);
Result moveFolder(const AM_Presets::DatabaseView& database, const std::filesystem::path& folder,
                  const std::filesystem::path& target);
// The folder goes to the desktop's Trash, then its presets' rows go; a folder that cannot go to the Trash
// stays with its rows (failed).
Result removeFolder(const AM_Presets::DatabaseView& database, const std::filesystem::path& folder);

} // namespace AM_PresetFileOperations
