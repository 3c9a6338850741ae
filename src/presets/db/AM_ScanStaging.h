#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanRowWriter.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

// What a preset's catalogue tags become when its file is read again (by any scan): the tags its header
// gained since the last read are added and those it no longer gives are removed (`dropped`, which the
// user is told of); every other tag row stays as the library holds it: the tags given in the library alone
// (of shipped and write-protected presets, whose files keep their bytes) and the header's tags the user
// took off. A file written again with the same header (an installation, an update) so keeps every tag.
// Without the header tags of the last read (a row an earlier version wrote), nothing is removed.
// `tags` keeps the stored order, the gained tags after them. [any thread]
struct TagsAfterReading {
    std::vector<std::int64_t> tags;
    std::vector<std::int64_t> dropped;
};
TagsAfterReading tagsAfterReading(const std::vector<std::int64_t>& stored,
                                  const std::optional<std::vector<std::int64_t>>& oldHeader,
                                  const std::vector<std::int64_t>& newHeader);

// The catalogue tags a preset's file no longer gives, which its row lost when the file was read again.
struct DroppedTags {
    std::string preset;
    std::vector<std::int64_t> tags;
};

// What the user is told of `dropped`: the presets (the first few, then how many more) and the names of
// the tags each lost, by the catalogue attached as "tagsDB"; empty for none. Throws the SQLite exception.
// [one thread] The one that owns `on`.
std::string describeDroppedTags(const AM_Sqlite::Connection& on, const std::vector<DroppedTags>& dropped);

// The staged catalogue tags of one preset at a time replaced. Throws the SQLite exception. [one thread] The
// one that writes on `on`.
class StagedTags {
public:
    explicit StagedTags(const AM_Sqlite::Connection& on);
    void replace(std::int64_t id, const std::vector<std::int64_t>& tags);

private:
    AM_Sqlite::Statement clear;
    AM_Sqlite::Statement insert;
};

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

    // Inside the caller's transaction, before copyIntoLibrary and while the library's indexes stand (it
    // looks up each file's old tag rows): each staged file that had a row before gets the tags its old row
    // keeps (tagsAfterReading), those it lost go to `dropped`; nothing when the batches went into the
    // library. Throws.
    void keepLibraryTags(std::vector<DroppedTags>& dropped) const;
    // Inside the caller's transaction: the library's preset rows, tags and file statuses replaced by the
    // staged ones, in the order they were written; nothing when the batches went into the library. The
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

// The changes of an incremental scan or of an installation's transaction on their way into the library: the
// rows of the files read again and of the new ones, and the IDs of the rows gone, gathered in tables of the
// connection's temporary schema and then written by a few statements over all of them. Row by row, every
// statement on main.presets made the text index write a segment of its own (its triggers flush their
// pending texts at each statement's savepoint), and the merges that followed rewrote much of the index
// the first scan had built; one statement per kind of change writes one segment each. The rows come out
// as writing each change by itself left them. Everything runs inside the caller's transaction and throws
// the SQLite exception.
// [one thread] The one that writes on `on`.
class ScanChangeSet {
public:
    // Creates the (empty) tables in the temporary schema.
    explicit ScanChangeSet(const AM_Sqlite::Connection& on);
    // Drops them; a failure is logged.
    ~ScanChangeSet();
    ScanChangeSet(const ScanChangeSet&) = delete;
    ScanChangeSet& operator=(const ScanChangeSet&) = delete;

    // The file's rows under the new ID `id`.
    void insert(std::int64_t id, const ScanRecord& record);
    // The rows of `id` brought to what the file read again holds; its marks stay.
    void rewrite(std::int64_t id, const ScanRecord& record);
    // The rows of `id` deleted, its marks among them.
    void remove(std::int64_t id);
    // Writes what was gathered into the library's tables.
    void write();
    // The tags the rewritten rows lost (tagsAfterReading), in the order of the rewrites.
    std::vector<DroppedTags>& dropped() { return droppedTags; }

private:
    static const AM_Sqlite::Connection& withTables(const AM_Sqlite::Connection& on);
    std::vector<std::int64_t> storedCatalogueTags(std::int64_t id);
    std::optional<std::vector<std::int64_t>> storedHeaderTags(std::int64_t id);

    AM_Sqlite::Connection on;
    ScanRowWriter staged;
    AM_Sqlite::Statement goneInsert;
    AM_Sqlite::Statement rewrittenInsert;
    AM_Sqlite::Statement catalogueTags;
    AM_Sqlite::Statement headerTags;
    StagedTags restaged;
    std::unordered_set<std::int64_t> rewritten;
    std::vector<DroppedTags> droppedTags;
};

} // namespace AM_Presets
