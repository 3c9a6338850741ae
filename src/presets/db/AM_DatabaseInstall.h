#pragma once

#include <filesystem>
#include <functional>
#include <vector>

// A sound-set installation's way into a preset database, bracketed by beginInstall and endInstall. The
// database's handle is private to the database and the preset library; the sound-set installation, which
// holds a shared handle the library gave it, needs only this bracket, so it stands in a header of its own.
namespace AM_Presets {

class Database;
class DatabaseUpdatesDelegate;

// Called after each file of applyFileChanges: (index of the last file, index of this one).
using FileChangeProgress = std::function<void(int lastIndex, int index)>;

// The index is marked as owing a rescan until endInstall, and the delegates are told. [GUI thread]
void beginInstall(Database& database);
// Rescans the updated files (keeping their IDs and marks) and adds the new ones. [worker thread]
void applyFileChanges(Database& database, const std::vector<std::filesystem::path>& updatedFiles,
                      const std::vector<std::filesystem::path>& addedFiles,
                      const FileChangeProgress& progress);
// The index is complete again and the folder cache rebuilt; the delegates hear of the new presets and
// folders (only `caller` while the database tells a state change), then each of the installed content.
// [GUI thread]
void endInstall(Database& database, DatabaseUpdatesDelegate* caller);

} // namespace AM_Presets
