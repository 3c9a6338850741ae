#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"

// A sound-set installation's file changes in the preset database: the updated files read again under
// their IDs and marks, the added ones indexed, on a connection of its own, in short transactions that let
// the GUI thread's edits in between through the owner's write turns. Private to the preset database: the
// database object holds one and forwards to it.
//
// Threads: [worker thread] (the installation's).
namespace AM_Presets {

class DatabaseRows;
class SingleFileIndex;

class DatabaseChanges {
public:
    // What an installation shares with the database object that holds it.
    struct Collaborators {
        std::mutex& scanMutex;                  // held for the whole installation, as by a scan
        const DatabaseConnections& connections; // the installation's own connection
        AM_Sqlite::WriteTurns& writeTurns;      // let in between its transactions
        DatabaseGlobals& globals;               // "dbcc", raised at the end
        DatabaseRows& rows;                     // the IDs and roots of the files
        const SingleFileIndex& singleFile;      // the reads of the files' headers
        // The highest ID whose rows the object deleted: new rows are numbered above it.
        const std::atomic<std::int64_t>& highestRemovedID;
    };

    explicit DatabaseChanges(const Collaborators& uses) : uses(uses) {}

    // Rescans the updated files (keeping their IDs and marks) and adds the new ones. A file that cannot be
    // read is left out alone; a failure that ends a transaction (a full disk) stops the rest, and the files
    // written before stay. The progress is told after each transaction, once per file written (an updated
    // file without a row does not count); "dbcc" is raised once at the end. Holds the scan lock throughout.
    void applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                          const std::vector<std::filesystem::path>& addedFiles,
                          const FileChangeProgress& progress);

private:
    Collaborators uses;
};

} // namespace AM_Presets
