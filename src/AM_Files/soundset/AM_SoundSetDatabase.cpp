/*
 * Forwards the begin, file-change and end steps of a sound-set install to the preset database's
 * own functions, and turns each step into nothing when no database was given.
 */
#include "AM_Files/soundset/AM_SoundSetDatabase.h"

#include <filesystem>

#include "presets/db/AM_DatabaseInstall.h"

namespace {

// Makes one path per string in the same order; an empty list stays empty, so a side without
// changes needs no special case.
std::vector<std::filesystem::path> paths(const std::vector<std::string>& files) {
    return {files.begin(), files.end()};
}

} // namespace

AM_SoundSetDatabase::AM_SoundSetDatabase(std::shared_ptr<AM_Presets::Database> database)
    : database(std::move(database)) {}

void AM_SoundSetDatabase::beginInstall() {
    if (database) AM_Presets::beginInstall(*database);
}

void AM_SoundSetDatabase::applyFileChanges(const std::vector<std::string>& updatedFiles,
                                           const std::vector<std::string>& addedFiles,
                                           const std::function<void(int lastIndex, int index)>& progress) {
    if (database) AM_Presets::applyFileChanges(*database, paths(updatedFiles), paths(addedFiles), progress);
}

void AM_SoundSetDatabase::endInstall(AM_Presets::DatabaseUpdatesDelegate* caller) {
    if (database) AM_Presets::endInstall(*database, caller);
}
