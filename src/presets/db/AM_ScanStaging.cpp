#include "presets/db/AM_ScanStaging.h"

#include <algorithm>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_Presets {
namespace {

// The columns and constraints of main.presets, main.tagMap and main.presetFiles, so that a row either
// refuses is refused by both.
constexpr const char* kCreateStaging =
    "DROP TABLE IF EXISTS temp.scanPresets;DROP TABLE IF EXISTS temp.scanTagMap;"
    "DROP TABLE IF EXISTS temp.scanPresetFiles;"
    "CREATE TEMP TABLE scanPresets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT "
    "NULL,path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
    "CREATE TEMP TABLE scanTagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
    "CREATE TEMP TABLE scanPresetFiles(presetID INTEGER PRIMARY KEY NOT NULL, path TEXT NOT NULL, name TEXT "
    "NOT NULL, format INT NOT NULL, size INT NOT NULL, modified INT NOT NULL);";

constexpr const char* kDropStaging = "DROP TABLE IF EXISTS temp.scanPresets;DROP TABLE IF EXISTS "
                                     "temp.scanTagMap;DROP TABLE IF EXISTS temp.scanPresetFiles;";

// The tags only the database holds (those of shipped and write-protected presets, whose files keep their
// bytes) are not in the files the scan read: each tag of a file read at the same size and modification time
// as its old row stays with the file's new row, as it would in a scan that reads only changed files. A file
// changed since has the tags its header says. Run before the old rows go.
constexpr const char* kKeepDatabaseTags =
    "INSERT INTO temp.scanTagMap(presetID, tagID) SELECT s.presetID, m.tagID FROM main.presets p "
    "JOIN main.presetFiles f ON f.presetID = p.presetID AND f.path = p.path AND f.name = p.name AND "
    "f.format = p.format JOIN temp.scanPresetFiles s ON s.path = f.path AND s.name = f.name AND "
    "s.format = f.format AND s.size = f.size AND s.modified = f.modified JOIN temp.scanPresets n ON "
    "n.presetID = s.presetID AND n.last = p.last JOIN main.tagMap m ON m.presetID = p.presetID AND "
    "m.tagID >= 10000 EXCEPT SELECT presetID, tagID FROM temp.scanTagMap;";

// The tag rows keep the order they were staged in (their rowids), as the rows a scan writes directly do.
constexpr const char* kCopyIntoLibrary =
    "DELETE FROM main.presets; DELETE FROM main.tagMap; DELETE FROM main.presetFiles;"
    "INSERT INTO main.presets(presetID, name, format, path, last, author, desc, use, bank) SELECT presetID, "
    "name, format, path, last, author, desc, use, bank FROM temp.scanPresets ORDER BY presetID;"
    "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, tagID FROM temp.scanTagMap ORDER BY rowid;"
    "INSERT INTO main.presetFiles(presetID, path, name, format, size, modified) SELECT presetID, path, "
    "name, format, size, modified FROM temp.scanPresetFiles ORDER BY presetID;";

// The changes of an incremental scan beside the staged rows: the IDs of the rows gone, and those of the
// rows read again (`retag` when their catalogue tags differ from the stored ones).
constexpr const char* kCreateChanges =
    "DROP TABLE IF EXISTS temp.scanGone;DROP TABLE IF EXISTS temp.scanRewritten;"
    "CREATE TEMP TABLE scanGone(presetID INTEGER PRIMARY KEY NOT NULL);"
    "CREATE TEMP TABLE scanRewritten(presetID INTEGER PRIMARY KEY NOT NULL, retag INT NOT NULL);";

constexpr const char* kDropChanges =
    "DROP TABLE IF EXISTS temp.scanGone;DROP TABLE IF EXISTS temp.scanRewritten;";

// One statement per kind of change, each over the rows in the order of their IDs, as the text index
// takes them without a flush in between. A row read again keeps its marks (tags below 10000) and, with
// the same catalogue tags, its tag rows; its header texts and time are set whether or not they changed,
// which leaves them as a write of only the changed ones would. The staging tables refused what the
// library's columns refuse; of the new rows, one under an ID taken meanwhile is left out, as ScanRowWriter
// leaves it out (not by OR IGNORE, which would reach the statements of the text index's triggers). Tag rows
// keep the order they were staged in.
constexpr const char* kWriteChanges =
    "DELETE FROM main.presets WHERE presetID IN (SELECT presetID FROM temp.scanGone);"
    "DELETE FROM main.tagMap WHERE presetID IN (SELECT presetID FROM temp.scanGone);"
    "DELETE FROM main.presetFiles WHERE presetID IN (SELECT presetID FROM temp.scanGone);"
    "UPDATE main.presets SET last = s.last, author = s.author, desc = s.desc, use = s.use, bank = s.bank "
    "FROM temp.scanPresets s WHERE s.presetID = main.presets.presetID AND s.presetID IN (SELECT presetID "
    "FROM temp.scanRewritten);"
    "DELETE FROM main.tagMap WHERE tagID >= 10000 AND presetID IN (SELECT presetID FROM temp.scanRewritten "
    "WHERE retag);"
    "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, tagID FROM temp.scanTagMap WHERE presetID NOT "
    "IN (SELECT presetID FROM temp.scanRewritten WHERE NOT retag) ORDER BY rowid;"
    "INSERT INTO main.presets(presetID, name, format, path, last, author, desc, use, bank) SELECT presetID, "
    "name, format, path, last, author, desc, use, bank FROM temp.scanPresets s WHERE presetID NOT IN (SELECT "
    "presetID FROM temp.scanRewritten) AND NOT EXISTS (SELECT 1 FROM main.presets p WHERE p.presetID = "
    "s.presetID) ORDER BY presetID;"
    "INSERT OR REPLACE INTO main.presetFiles(presetID, path, name, format, size, modified) SELECT presetID, "
    "path, name, format, size, modified FROM temp.scanPresetFiles ORDER BY presetID;";

} // namespace

ScanStaging::ScanStaging(const AM_Sqlite::Connection& on, ScanRowTables tables)
    : on(on), tables(tables), writer(withStagingTables(on, tables), tables) {}

ScanStaging::~ScanStaging() {
    if (writesLibrary()) return;
    try {
        AM_Sqlite::execute(on, kDropStaging);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

const AM_Sqlite::Connection& ScanStaging::withStagingTables(const AM_Sqlite::Connection& on,
                                                            ScanRowTables tables) {
    if (tables == ScanRowTables::library) {
        // A commit per batch without waiting for the disk: in the WAL journal a crash loses at most the
        // last batches, never the file's consistency, and the stored scan state still asks the next
        // start to complete the scan.
        AM_Sqlite::execute(on, "PRAGMA synchronous=NORMAL;");
        return on;
    }
    // Spilled to a file beyond the cache whatever the build's default: in memory the staged rows would
    // be the very growth with the library that staging avoids.
    AM_Sqlite::execute(on, "PRAGMA temp_store=FILE;");
    AM_Sqlite::execute(on, kCreateStaging);
    return on;
}

void ScanStaging::write(const std::vector<ScanRecord>& batch) {
    // Into the temporary schema deferred, so that the library's write lock is never taken; into the
    // library immediate, held only for the batch.
    AM_Sqlite::Transaction transaction(on, writesLibrary() ? AM_Sqlite::Transaction::Kind::immediate
                                                           : AM_Sqlite::Transaction::Kind::deferred);
    std::vector<const ScanRecord*> files;
    files.reserve(batch.size());
    for (const ScanRecord& record : batch)
        if (record.type != kNoPreset) files.push_back(&record);
    writer.insertAll(nextID, files);
    transaction.commit();
    nextID += static_cast<std::int64_t>(files.size());
}

void ScanStaging::copyIntoLibrary() const {
    if (writesLibrary()) return;
    AM_Sqlite::execute(on, kKeepDatabaseTags);
    AM_Sqlite::execute(on, kCopyIntoLibrary);
}

ScanChangeSet::ScanChangeSet(const AM_Sqlite::Connection& on)
    : on(on), staged(withTables(on), ScanRowTables::staging),
      goneInsert(on, "INSERT INTO temp.scanGone(presetID) VALUES(?);"),
      rewrittenInsert(on, "INSERT INTO temp.scanRewritten(presetID, retag) VALUES(?, ?);"),
      catalogueTags(on, "SELECT tagID FROM main.tagMap WHERE presetID=? AND tagID>=10000;") {}

ScanChangeSet::~ScanChangeSet() {
    try {
        AM_Sqlite::execute(on, kDropStaging);
        AM_Sqlite::execute(on, kDropChanges);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

const AM_Sqlite::Connection& ScanChangeSet::withTables(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kCreateStaging);
    AM_Sqlite::execute(on, kCreateChanges);
    return on;
}

void ScanChangeSet::insert(std::int64_t id, const ScanRecord& record) {
    staged.insert(id, record);
}

void ScanChangeSet::rewrite(std::int64_t id, const ScanRecord& record) {
    // A file an installation lists twice is read twice alike: its rows are staged once.
    if (!rewritten.insert(id).second) return;
    staged.insert(id, record);
    rewrittenInsert.bindInt64(1, id);
    rewrittenInsert.bindInt64(2, sameCatalogueTags(id, record) ? 0 : 1);
    rewrittenInsert.step();
    sqlite3_reset(rewrittenInsert.handle());
}

void ScanChangeSet::remove(std::int64_t id) {
    goneInsert.bindInt64(1, id);
    goneInsert.step();
    sqlite3_reset(goneInsert.handle());
}

void ScanChangeSet::write() {
    AM_Sqlite::execute(on, kWriteChanges);
}

bool ScanChangeSet::sameCatalogueTags(std::int64_t id, const ScanRecord& record) {
    std::vector<std::int64_t> stored;
    catalogueTags.bindInt64(1, id);
    while (catalogueTags.step() == SQLITE_ROW)
        stored.push_back(catalogueTags.columnInt64(0));
    sqlite3_reset(catalogueTags.handle());
    std::vector<std::int64_t> read = record.tags;
    std::sort(stored.begin(), stored.end());
    std::sort(read.begin(), read.end());
    return stored == read;
}

} // namespace AM_Presets
