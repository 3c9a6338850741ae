#include "presets/db/AM_ScanRowWriter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The library's three tables the writer fills, with their columns and constraints.
constexpr const char* kWrittenTables =
    "CREATE TABLE presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,path "
    "TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
    "CREATE TABLE tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
    "CREATE TABLE presetFiles(presetID INTEGER PRIMARY KEY NOT NULL, path TEXT NOT NULL, name TEXT NOT NULL, "
    "format INT NOT NULL, size INT NOT NULL, modified INT NOT NULL, headerTags TEXT);";

// Files of every shape a group meets: no tags, a few, more than one insert of tag rows takes, empty texts.
std::vector<AM_Presets::ScanRecord> filesToWrite(int count) {
    std::vector<AM_Presets::ScanRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        AM_Presets::ScanRecord& record = records[static_cast<std::size_t>(i)];
        record.type = AM_Presets::kH2p;
        record.name = "Preset " + std::to_string(i);
        record.databaseFolder = "User/Bank " + std::to_string(i / 10);
        record.lastWrite = 1000 + i;
        record.byteSize = 2000u + static_cast<std::uint64_t>(i);
        record.modifiedNanoseconds = 5000000000LL + i;
        record.author = i % 3 == 0 ? "" : "Ada";
        record.description = i % 4 == 0 ? "" : "A warm slap, number " + std::to_string(i);
        record.bank = "Tape";
        const int tags = i == 7 ? 90 : i % 6;
        for (int tag = 0; tag < tags; ++tag)
            record.tags.push_back(10000 + (i * 7 + tag) % 100);
    }
    return records;
}

// Every row of the three tables, the tag rows in the order they were written.
std::string writtenRows(const AM_Sqlite::Connection& on) {
    std::string rows;
    for (const char* sql :
         {"SELECT * FROM presets ORDER BY presetID;", "SELECT rowid, * FROM tagMap ORDER BY rowid;",
          "SELECT * FROM presetFiles ORDER BY presetID;"}) {
        AM_Sqlite::Statement query(on, sql);
        while (query.step() == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(query.handle()); ++column)
                rows +=
                    (sqlite3_column_type(query.handle(), column) == SQLITE_NULL ? "NULL"
                                                                                : query.columnText(column)) +
                    "|";
            rows += "\n";
        }
        rows += "--\n";
    }
    return rows;
}

// A library whose presets table already holds a row under `takenID` (none for 0).
AM_Sqlite::Connection tablesWithRow(std::int64_t takenID) {
    AM_Sqlite::Connection on = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(on, kWrittenTables);
    if (takenID != 0)
        AM_Sqlite::execute(on, "INSERT INTO presets VALUES(" + std::to_string(takenID) +
                                   ", 'Older', 1, 'User', 1, NULL, NULL, NULL, NULL);");
    return on;
}

// The files written a group a statement leave the rows that writing each in turn leaves: IDs, texts (empty
// ones as '', never NULL), tag rows in their order, file statuses, and a refused preset row left out of a
// group (its tags and status written all the same, as a single insert writes them) without losing the
// group's other rows.
TEST(AM_ScanRowWriter, WritingFilesInGroupsLeavesTheRowsOfWritingEachInTurn) {
    struct Case {
        int files;
        std::int64_t takenID;
    };
    for (const Case& c : {Case{1, 0}, Case{40, 0}, Case{70, 0}, Case{40, 33}, Case{40, 2}, Case{70, 64}}) {
        SCOPED_TRACE(std::to_string(c.files) + " files, ID taken: " + std::to_string(c.takenID));
        const std::vector<AM_Presets::ScanRecord> records = filesToWrite(c.files);
        std::vector<const AM_Presets::ScanRecord*> files;
        for (const AM_Presets::ScanRecord& record : records)
            files.push_back(&record);

        const AM_Sqlite::Connection eachInTurn = tablesWithRow(c.takenID);
        AM_Presets::ScanRowWriter single(eachInTurn);
        for (std::size_t file = 0; file < records.size(); ++file)
            EXPECT_EQ(single.insert(1 + static_cast<std::int64_t>(file), records[file]),
                      1 + static_cast<std::int64_t>(file) != c.takenID);

        const AM_Sqlite::Connection grouped = tablesWithRow(c.takenID);
        AM_Presets::ScanRowWriter(grouped).insertAll(1, files);

        EXPECT_EQ(writtenRows(grouped), writtenRows(eachInTurn));
        EXPECT_EQ(AM_Sqlite::queryInt64(grouped, "SELECT count(*) FROM presets;"), c.files);
        if (c.takenID != 0) {
            EXPECT_EQ(AM_Sqlite::queryInt64(grouped, "SELECT count(*) FROM presets WHERE presetID = " +
                                                         std::to_string(c.takenID) + " AND name = 'Older';"),
                      1);
        }
    }
}

} // namespace
