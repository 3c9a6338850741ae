#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_Files/archive/AM_FileArchiveInstall.h"

namespace AM_Presets {
class Database;
class DatabaseUpdatesDelegate;
} // namespace AM_Presets

// The sound-set installation's door to the preset database, bracketing one install: beginInstall marks
// the index as owing a rescan, the preset files the install replaced or added reach the database in one
// transaction on the installer's thread (their IDs and marks kept), and endInstall makes the index
// complete again; other instances and processes learn of it through the database's change counter.
class AM_SoundSetDatabase final : public AM_FileArchive::PresetFileChanges {
public:
    // A null database makes every call do nothing.
    explicit AM_SoundSetDatabase(std::shared_ptr<AM_Presets::Database> database);

    // The index owes a rescan until endInstall, and the database's delegates are told. [GUI thread]
    void beginInstall();
    // [worker thread]
    void applyFileChanges(const std::vector<std::string>& updatedFiles,
                          const std::vector<std::string>& addedFiles,
                          const std::function<void(int lastIndex, int index)>& progress) override;
    // The index is complete again and its folder cache rebuilt; the delegates hear of the new presets and
    // folders (only `caller`, when given, while the database tells a state change). [GUI thread]
    void endInstall(AM_Presets::DatabaseUpdatesDelegate* caller);

private:
    std::shared_ptr<AM_Presets::Database> database;
};
