#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabasePath.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"

// The single-file path of the preset database: one preset file read and its rows written outside the scan
// (a saved, copied or changed file), and the rows of one preset found or removed on a given connection.
// The rows part and the scan both use it, and it uses neither. Private to the preset database: the
// database object holds one.
//
// Threads: as said per call.
namespace AM_Presets {

class DatabaseHeaderReader;

// The record of the file `file` (a path's text) whose row lies in `databaseFolder`, added to `records` when
// the file is one the scan indexes, as the scan's walk collects it (AM_DatabaseScan_Walk.cpp). [any thread]
void collectPresetFile(std::string file, const std::string& databaseFolder, std::vector<ScanRecord>& records);

class SingleFileIndex {
public:
    // What the single-file path shares with the database object that holds it.
    struct Collaborators {
        // The object's write connection (replaced in place when a damaged file is set aside).
        const AM_Sqlite::Connection& connection;
        const std::atomic<bool>& scanRunning; // no single file is written while a scan runs
        const std::atomic<bool>& lockHeld;    // a follower writes only while the holder is idle
        // The highest ID whose rows the object deleted: raised by every delete, new rows numbered above it.
        std::atomic<std::int64_t>& highestRemovedID;
        DatabaseGlobals& globals;                 // the stored scan state and "dbcc"
        DatabaseConnections& connections;         // the read connection a follower's write looks at first
        const DatabaseHeaderReader& headerReader; // the reads of the presets' headers
    };

    explicit SingleFileIndex(const Collaborators& uses) : uses(uses) {}

    // Indexes one preset file below the root pair `root` on the owner's own connection (under `presetID`
    // when given); {id, true} when it was written, {0, false} when skipped or failed, logged.
    // [GUI thread] While no scan runs.
    std::pair<std::int64_t, bool> scanPresetFile(const std::filesystem::path& file, const RootFolder& root,
                                                 std::optional<std::int64_t> presetID);
    // The record of one preset file below the root pair `root`, its header read; throws
    // std::runtime_error for a file that is no preset or below no root. [any thread]
    ScanRecord readPresetFile(const std::filesystem::path& file, const RootFolder& root) const;
    // Writes one file's rows without a transaction of its own; a row the file has already, which another
    // object may have written meanwhile, is replaced under its ID, its marks kept (unless `presetID` is
    // given). Throws on failure. [any thread] On the thread that owns `on`.
    std::int64_t insertPresetFile(const AM_Sqlite::Connection& on, const std::filesystem::path& file,
                                  const RootFolder& root, std::optional<std::int64_t> presetID) const;

    // ---- One preset's rows on a given connection. [any thread] On the thread that owns `on`.

    // Deletes the preset's rows (with its marks unless `keepMarks`) inside the caller's transaction; the
    // caller raises "dbcc" after its commit. False when a delete did not complete.
    bool removePresetRows(const AM_Sqlite::Connection& on, std::int64_t presetID, bool keepMarks) const;
    // The name and folder are compared exactly, as the file system names them.
    std::optional<std::int64_t> findPresetID(const AM_Sqlite::Connection& on, const std::string& name,
                                             PresetType format, const std::string& databaseFolder) const;

private:
    // Deletes the row the file of `record` has, keeping its marks; its ID, or none.
    std::optional<std::int64_t> takeRowOfFile(const AM_Sqlite::Connection& on,
                                              const ScanRecord& record) const;

    Collaborators uses;
};

} // namespace AM_Presets
