#pragma once

#include <optional>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanStaging.h"
#include "presets/db/AM_Sqlite.h"

// What lets a scan read and write only what changed since the last one: the status (size, modification
// time) each row was read at, the stored digest of each folder's preset files, the comparison of a walk's
// files with the stored rows, and the writes of the changed rows. A folder whose walked files give its
// stored digest keeps its rows unread; the walk collects no record of it. Private to the preset database:
// the database object holds one and its scan calls it; it writes the stored scan state through the
// object's DatabaseGlobals.
//
// Threads: [worker thread] (the scan's), on the scan's connection, unless said.
namespace AM_Presets {

class DatabaseIncremental {
public:
    explicit DatabaseIncremental(const DatabaseGlobals& globals) : globals(globals) {}

    // The table of the size and modification time each row was read at, and that of the folder digests;
    // created when missing. [any thread] On a connection that may write.
    static void createFileStatusTable(const AM_Sqlite::Connection& on);
    // The stored folder digests, or nothing when the file keeps none an incremental scan may trust.
    static std::optional<StoredFolderDigests> readStoredDigests(const AM_Sqlite::Connection& on);
    // Every folder of the walk's `tree` with its digest, for a scan that wrote every row.
    static std::vector<FolderDigestRow> folderDigestsOf(const FolderCacheNode& tree);
    // Compares the walked files with the stored rows: an unchanged file's record gets type 0, a changed
    // one its row's ID; the rows no file claims are gone.
    // `tree` is the walk's; `digests` those the walk was given (readStoredDigests): a folder whose files
    // give the digest stored for it keeps its rows unread, and the walk kept no record of it; with
    // `everyFile` the walk kept every record, and each is compared with its row (the digests then only
    // say which folders' digests to write anew).
    static IncrementalPlan matchStoredRows(const AM_Sqlite::Connection& on, std::vector<ScanRecord>& records,
                                           const FolderCacheNode& tree,
                                           std::optional<StoredFolderDigests> digests,
                                           bool everyFile = false);
    // Writes the plan's folder digests inside the caller's transaction (the table and the triggers that
    // mark a folder whose rows anyone writes are created when missing); throws the SQLite exception.
    static void writeFolderDigests(const AM_Sqlite::Connection& on, const IncrementalPlan& plan);
    // After an incremental scan's rows could not be written: the stored state asks for a scan again.
    void markRescanAfterFailure(const AM_Sqlite::Connection& on) const;
    // The incremental scan's writes inside the caller's transaction; the tags the rows of files read again
    // lost go to `dropped`. Throws the SQLite exception.
    static void writeChangedRows(const AM_Sqlite::Connection& on, const std::vector<ScanRecord>& records,
                                 const IncrementalPlan& plan, std::vector<DroppedTags>& dropped);

private:
    const DatabaseGlobals& globals;
};

} // namespace AM_Presets
