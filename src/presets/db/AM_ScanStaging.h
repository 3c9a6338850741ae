#pragma once

#include <cstdint>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanRowWriter.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

// A full scan's rows on their way into the library: the walk hands its files on in batches, each batch is
// written and forgotten, so that the scan's memory does not grow with the library.
// - Into a library that holds rows (`ScanRowTables::staging`): tables of the scan connection's temporary
//   schema, which SQLite keeps in a file of its own beyond a small cache. The library's tables and its
//   write lock are untouched until copyIntoLibrary, in the one transaction that replaces every row:
//   readers see the old rows until then, and a scan stopped half-way changes nothing.
// - Into an empty library (`ScanRowTables::library`, the first scan): straight into the library's tables,
//   each batch in a short write transaction of its own, so that no row is written twice. There are no
//   old rows to keep for readers, and every batch leaves whole rows with their file statuses: a scan
//   stopped half-way leaves what it read, which the next start completes incrementally.
// [worker thread]
class ScanStaging {
public:
    // Creates the staging tables (empty) when the rows go there; throws the SQLite exception of a failure.
    ScanStaging(const AM_Sqlite::Connection& on, ScanRowTables tables);
    // Drops the staging tables; a failure is logged.
    ~ScanStaging();
    ScanStaging(const ScanStaging&) = delete;
    ScanStaging& operator=(const ScanStaging&) = delete;

    // Writes the rows of the batch's files (those of type other than 0) in one transaction, numbered on
    // from the last batch in walk order; throws the SQLite exception.
    void write(const std::vector<ScanRecord>& batch);
    // The files written so far.
    std::size_t files() const { return static_cast<std::size_t>(nextID); }
    // Whether the batches go straight into the library's tables.
    bool writesLibrary() const { return tables == ScanRowTables::library; }

    // Inside the caller's transaction: the library's preset rows, tags and file statuses replaced by the
    // staged ones, in the order they were written, with the tags only the database held of the files
    // unchanged since their old rows were read; nothing when the batches went into the library. The
    // indexes are the caller's. Throws.
    void copyIntoLibrary() const;

private:
    static const AM_Sqlite::Connection& withStagingTables(const AM_Sqlite::Connection& on,
                                                          ScanRowTables tables);

    AM_Sqlite::Connection on;
    ScanRowTables tables;
    ScanRowWriter writer;
    std::int64_t nextID = 0;
};

} // namespace AM_Presets
