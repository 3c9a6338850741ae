#include "presets/db/AM_ScanRowWriter.h"

#include <algorithm>
#include <charconv>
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

// The inserts by target (ScanRowTables), each up to its VALUES: the rows follow (rowsInsertOf). The staging
// tables have the columns and constraints of the library's, so that a row either refuses is refused by both.
struct InsertRow {
    const char* preset;
    const char* tag;
    // The file's identity beside its size and modification time: a row whose identity no longer matches
    // (its preset renamed, or the IDs given anew by another writer) never passes for unchanged.
    const char* fileStatus;
};
constexpr InsertRow kInserts[] = {
    {"INSERT INTO main.presets (presetID, name, format, path, last, author, desc, use, bank) VALUES",
     "INSERT INTO main.tagMap(presetID,tagID) VALUES",
     "INSERT OR REPLACE INTO main.presetFiles(presetID, path, name, format, size, modified, headerTags) "
     "VALUES"},
    {"INSERT INTO temp.scanPresets (presetID, name, format, path, last, author, desc, use, bank) VALUES",
     "INSERT INTO temp.scanTagMap(presetID,tagID) VALUES",
     "INSERT OR REPLACE INTO temp.scanPresetFiles(presetID, path, name, format, size, modified, headerTags) "
     "VALUES"},
};
constexpr int kPresetColumns = 9;
constexpr int kStatusColumns = 7;

// `start` followed by `rows` rows of `columns` parameters each.
std::string rowsInsertOf(const char* start, std::size_t rows, int columns) {
    std::string sql = start;
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(?" : ",(?";
        for (int column = 1; column < columns; ++column)
            sql += ",?";
        sql += ')';
    }
    return sql + ";";
}

// The statement of `slots` for `rows` rows, prepared when first needed.
template <std::size_t N>
AM_Sqlite::Statement& groupInsert(std::array<AM_Sqlite::Statement, N>& slots, const AM_Sqlite::Connection& on,
                                  const char* start, std::size_t rows, int columns) {
    AM_Sqlite::Statement& insert = slots[rows - 1];
    if (!insert) insert = AM_Sqlite::Statement(on, rowsInsertOf(start, rows, columns));
    return insert;
}

void bindPresetRow(AM_Sqlite::Statement& statement, int first, std::int64_t id, const ScanRecord& record) {
    statement.bindInt64(first, id);
    bindText(statement, first + 1, record.name);
    statement.bindInt64(first + 2, record.type);
    bindText(statement, first + 3, record.databaseFolder);
    statement.bindInt64(first + 4, record.lastWrite);
    bindText(statement, first + 5, record.author);
    bindText(statement, first + 6, record.description);
    bindText(statement, first + 7, record.usage);
    bindText(statement, first + 8, record.bank);
}

void bindStatusRow(AM_Sqlite::Statement& statement, int first, std::int64_t id, const ScanRecord& record) {
    statement.bindInt64(first, id);
    bindText(statement, first + 1, record.databaseFolder);
    bindText(statement, first + 2, record.name);
    statement.bindInt64(first + 3, record.type);
    statement.bindInt64(first + 4, static_cast<std::int64_t>(record.byteSize));
    statement.bindInt64(first + 5, record.modifiedNanoseconds);
    statement.bindTextAsIs(first + 6, headerTagsText(record.tags));
}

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

std::string headerTagsText(const std::vector<std::int64_t>& tags) {
    std::string text;
    for (const std::int64_t tag : tags) {
        if (!text.empty()) text += ',';
        text += std::to_string(tag);
    }
    return text;
}

std::vector<std::int64_t> tagsOfText(std::string_view text) {
    std::vector<std::int64_t> tags;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(','), text.size());
        std::int64_t tag = 0;
        const auto [next, error] = std::from_chars(text.data(), text.data() + end, tag);
        if (error == std::errc() && next == text.data() + end) tags.push_back(tag);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return tags;
}

ScanRowWriter::ScanRowWriter(const AM_Sqlite::Connection& on, ScanRowTables tables)
    : on(on), tables(tables), presetInsert(on, rowsInsertOf(insertsInto(tables).preset, 1, kPresetColumns)),
      statusInsert(on, rowsInsertOf(insertsInto(tables).fileStatus, 1, kStatusColumns)) {}

bool ScanRowWriter::insert(std::int64_t id, const ScanRecord& record) {
    bindPresetRow(presetInsert, 1, id, record);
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
    bindStatusRow(statusInsert, 1, id, record);
    stepWrite(statusInsert);
}

void ScanRowWriter::insertAll(std::int64_t firstID, std::span<const ScanRecord* const> records) {
    for (std::size_t first = 0; first < records.size(); first += kFilesPerInsert) {
        const auto group = records.subspan(first, std::min(kFilesPerInsert, records.size() - first));
        const std::int64_t groupID = firstID + static_cast<std::int64_t>(first);
        // A refused statement leaves none of its rows: its files go one by one, as they always did.
        if (!insertPresetGroup(groupID, group)) {
            for (std::size_t file = 0; file < group.size(); ++file)
                insert(groupID + static_cast<std::int64_t>(file), *group[file]);
            continue;
        }
        insertTagGroup(groupID, group);
        insertStatusGroup(groupID, group);
    }
}

bool ScanRowWriter::insertPresetGroup(std::int64_t firstID, std::span<const ScanRecord* const> group) {
    AM_Sqlite::Statement& insert =
        groupInsert(presetGroupInserts, on, insertsInto(tables).preset, group.size(), kPresetColumns);
    for (std::size_t file = 0; file < group.size(); ++file)
        bindPresetRow(insert, static_cast<int>(file) * kPresetColumns + 1,
                      firstID + static_cast<std::int64_t>(file), *group[file]);
    return stepWrite(insert);
}

void ScanRowWriter::insertTagGroup(std::int64_t firstID, std::span<const ScanRecord* const> group) {
    groupTags.clear();
    for (std::size_t file = 0; file < group.size(); ++file)
        for (const std::int64_t tag : group[file]->tags) {
            groupTags.push_back(firstID + static_cast<std::int64_t>(file));
            groupTags.push_back(tag);
        }
    const std::size_t rows = groupTags.size() / 2;
    for (std::size_t first = 0; first < rows; first += kTagRowsPerInsert) {
        const std::size_t count = std::min(kTagRowsPerInsert, rows - first);
        AM_Sqlite::Statement& insert = groupInsert(tagGroupInserts, on, insertsInto(tables).tag, count, 2);
        for (std::size_t value = 0; value < 2 * count; ++value)
            insert.bindInt64(static_cast<int>(value) + 1, groupTags[2 * first + value]);
        stepWrite(insert);
    }
}

void ScanRowWriter::insertStatusGroup(std::int64_t firstID, std::span<const ScanRecord* const> group) {
    AM_Sqlite::Statement& insert =
        groupInsert(statusGroupInserts, on, insertsInto(tables).fileStatus, group.size(), kStatusColumns);
    for (std::size_t file = 0; file < group.size(); ++file)
        bindStatusRow(insert, static_cast<int>(file) * kStatusColumns + 1,
                      firstID + static_cast<std::int64_t>(file), *group[file]);
    stepWrite(insert);
}

} // namespace AM_Presets
