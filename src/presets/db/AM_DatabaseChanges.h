#pragma once

#include <filesystem>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"

// A sound-set installation's file changes in the preset database: the updated files read again under
// their IDs and marks, the added ones indexed, on a connection of its own, in short transactions that let
// the GUI thread's edits in between through the owner's write turns. Private to the preset database: the
// database object holds one and forwards to it; it reaches its owner's scan lock and connection, rows,
// single-file writes, write turns and change counter as a friend.
//
// Threads: [worker thread] (the installation's).
namespace AM_Presets {

class DatabaseImpl;

class DatabaseChanges {
public:
    explicit DatabaseChanges(DatabaseImpl& database) : database(database) {}

    // Rescans the updated files (keeping their IDs and marks) and adds the new ones. A file that cannot be
    // read is left out alone; a failure that ends a transaction (a full disk) stops the rest, and the files
    // written before stay. The progress is told after each transaction, once per file written (an updated
    // file without a row does not count); "dbcc" is raised once at the end. Holds the scan lock throughout.
    void applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                          const std::vector<std::filesystem::path>& addedFiles,
                          const FileChangeProgress& progress);

private:
    DatabaseImpl& database;
};

} // namespace AM_Presets
