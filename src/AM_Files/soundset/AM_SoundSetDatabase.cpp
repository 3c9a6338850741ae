#include "AM_Files/soundset/AM_SoundSetDatabase.h"

#include <filesystem>

#include "presets/db/AM_PresetDatabase.h"

namespace {

std::vector<std::filesystem::path> paths(const std::vector<std::string>& files) {
    return {files.begin(), files.end()};
}

} // namespace

AM_SoundSetDatabase::AM_SoundSetDatabase(std::shared_ptr<AM_Presets::Database> database)
    : database(std::move(database)) {}

void AM_SoundSetDatabase::applyFileChanges(const std::vector<std::string>& updatedFiles,
                                           const std::vector<std::string>& addedFiles,
                                           const std::function<void(int lastIndex, int index)>& progress) {
    if (database) database->applyFileChanges(paths(updatedFiles), paths(addedFiles), progress);
}
