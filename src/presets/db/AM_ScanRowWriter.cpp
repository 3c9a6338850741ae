#include "presets/db/AM_ScanRowWriter.h"

#include <algorithm>
#include <string>

#include <sqlite3.h>

namespace AM_Presets {
namespace {

// Steps a write once; a row that a constraint refuses is left out, any other failure throws. True when
// the row was written.
bool stepWrite(AM_Sqlite::Statement& statement) {
    const int result = sqlite3_step(statement.handle());
    sqlite3_reset(statement.handle());
    sqlite3_clear_bindings(statement.handle());
    if (result == SQLITE_DONE) return true;
    if ((result & 0xff) == SQLITE_CONSTRAINT) return false;
    AM_Sqlite::throwForResultCode(result);
    return false;
}

// The path and name columns are NOT NULL: empty texts are bound as '', never as NULL. Not copied: every
// write steps at once and then clears its bindings (stepWrite), while the record it binds stands.
void bindText(AM_Sqlite::Statement& statement, int index, const std::string& text) {
    statement.bindTextUncopied(index, text);
}

// The inserts by target (ScanRowTables): the staging tables have the columns and constraints of the
// library's, so that a row either refuses is refused by both.
struct InsertRow {
    const char* preset;
    const char* tag; // the start of a tag insert: one or more rows "(?1,?n)" follow
    // The file's identity beside its size and modification time: a row whose identity no longer matches
    // (its preset renamed, or the IDs given anew by another writer) never passes for unchanged.
    const char* fileStatus;
};
constexpr InsertRow kInserts[] = {
    {"INSERT INTO main.presets (presetID, name, format, path, last, author, desc, use, bank) "
     "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);",
     "INSERT INTO main.tagMap(presetID,tagID) VALUES",
     "INSERT OR REPLACE INTO main.presetFiles(presetID, path, name, format, size, modified) "
     "VALUES(?, ?, ?, ?, ?, ?);"},
    {"INSERT INTO temp.scanPresets (presetID, name, format, path, last, author, desc, use, bank) "
     "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);",
     "INSERT INTO temp.scanTagMap(presetID,tagID) VALUES",
     "INSERT OR REPLACE INTO temp.scanPresetFiles(presetID, path, name, format, size, modified) "
     "VALUES(?, ?, ?, ?, ?, ?);"},
};

const InsertRow& insertsInto(ScanRowTables tables) {
    return kInserts[tables == ScanRowTables::library ? 0 : 1];
}

// A tag insert of `tags` rows in the order given, the preset's ID bound once: a preset's tags in one step
// instead of one step each (several hundred thousand steps in a large library's scan).
std::string tagInsertOf(ScanRowTables tables, std::size_t tags) {
    std::string sql = insertsInto(tables).tag;
    for (std::size_t tag = 0; tag < tags; ++tag)
        sql += (tag == 0 ? "(?1,?" : ",(?1,?") + std::to_string(tag + 2) + ")";
    return sql + ";";
}

} // namespace

ScanRowWriter::ScanRowWriter(const AM_Sqlite::Connection& on, ScanRowTables tables)
    : on(on), tables(tables), presetInsert(on, insertsInto(tables).preset),
      statusInsert(on, insertsInto(tables).fileStatus) {}

bool ScanRowWriter::insert(std::int64_t id, const ScanRecord& record) {
    presetInsert.bindInt64(1, id);
    bindText(presetInsert, 2, record.name);
    presetInsert.bindInt64(3, record.type);
    bindText(presetInsert, 4, record.databaseFolder);
    presetInsert.bindInt64(5, record.lastWrite);
    bindText(presetInsert, 6, record.author);
    bindText(presetInsert, 7, record.description);
    bindText(presetInsert, 8, record.usage);
    bindText(presetInsert, 9, record.bank);
    const bool written = stepWrite(presetInsert);
    insertTags(id, record);
    insertFileStatus(id, record);
    return written;
}

void ScanRowWriter::insertTags(std::int64_t id, const ScanRecord& record) {
    for (std::size_t first = 0; first < record.tags.size(); first += kTagsPerInsert) {
        const std::size_t count = std::min(kTagsPerInsert, record.tags.size() - first);
        AM_Sqlite::Statement& insert = tagInserts[count - 1];
        if (!insert) insert = AM_Sqlite::Statement(on, tagInsertOf(tables, count));
        insert.bindInt64(1, id);
        for (std::size_t tag = 0; tag < count; ++tag)
            insert.bindInt64(static_cast<int>(tag) + 2, record.tags[first + tag]);
        stepWrite(insert);
    }
}

void ScanRowWriter::insertFileStatus(std::int64_t id, const ScanRecord& record) {
    statusInsert.bindInt64(1, id);
    bindText(statusInsert, 2, record.databaseFolder);
    bindText(statusInsert, 3, record.name);
    statusInsert.bindInt64(4, record.type);
    statusInsert.bindInt64(5, static_cast<std::int64_t>(record.byteSize));
    statusInsert.bindInt64(6, record.modifiedNanoseconds);
    stepWrite(statusInsert);
}

} // namespace AM_Presets
