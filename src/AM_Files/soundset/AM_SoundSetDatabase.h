#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_Files/archive/AM_FileArchiveInstall.h"

namespace AM_Presets {
class Database;
}

// The install task's database hook over the preset database: the preset files an installation replaced
// or added reach the database in one transaction on the installer's thread (their IDs and marks kept);
// other instances and processes learn of it through the database's change counter.
class AM_SoundSetDatabase final : public AM_FileArchive::PresetFileChanges {
public:
    explicit AM_SoundSetDatabase(std::shared_ptr<AM_Presets::Database> database);

    // [worker thread]
    void applyFileChanges(const std::vector<std::string>& updatedFiles,
                          const std::vector<std::string>& addedFiles,
                          const std::function<void(int lastIndex, int index)>& progress) override;

private:
    std::shared_ptr<AM_Presets::Database> database;
};
