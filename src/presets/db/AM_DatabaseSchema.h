#pragma once

#include <cstdint>
#include <string>

#include "presets/db/AM_Sqlite.h"

// The tables of a preset database file, their indexes and the trigram text index of the searches: what a
// new file gets, what an open repairs, and what a writer that replaces every row drops first and builds
// once afterwards (the scan, the incremental scan's bulk writes). Private to the preset database.
//
// Threads: [any thread] On the thread that owns `on`.
namespace AM_Presets {

enum class StoredScanState : int;

// The table of the file's globals and its one row: this version's schema, the file's name `product`, created
// and last opened at `now` (seconds since 1970), opened once, no change counted, the scan state `scan`.
// Throws the SQLite exception.
void createGlobals(const AM_Sqlite::Connection& on, const std::string& product, std::int64_t now,
                   StoredScanState scan);
// The preset rows' tables with their indexes, and the table of file statuses, empty. SQLite keeps the texts
// of the tables in the file, and other versions read them: they stay those of the files made before.
// Throws the SQLite exception.
void createPresetTables(const AM_Sqlite::Connection& on);

// Whether the schema of `on`'s main database holds an object of this type and name (compared without
// regard to ASCII case, as SQLite compares names).
bool schemaHas(const AM_Sqlite::Connection& on, const char* type, const char* name);

// True when the file holds the trigram text index of the searches in this version's form and the triggers
// that keep it in step, and the SQLite at hand folds case as the index expects (SearchQuery::textIndex).
bool hasTextIndex(const AM_Sqlite::Connection& on);
// (Re)creates the text index and its triggers and fills it from the rows at once, all or nothing (a
// savepoint, so also inside a transaction of the caller); false, logged, when it failed, which leaves
// the searches on their plain conditions. A failure that made SQLite roll back the caller's whole
// transaction (a full disk) is thrown: the caller's writes are gone with it.
bool buildTextIndex(const AM_Sqlite::Connection& on);
// Drops the text index and its triggers, before a writer replaces every row: filling it at once
// afterwards costs a fraction of keeping it in step row by row. Throws on failure.
void dropTextIndex(const AM_Sqlite::Connection& on);
// Drop the indexes of the preset tables and create them again, under the same names and
// definitions: a writer that replaces every row fills them at once afterwards, by sorting, instead of
// updating each of them row by row. Throw on failure.
void dropIndexes(const AM_Sqlite::Connection& on);
void createIndexes(const AM_Sqlite::Connection& on);
// The open's repair of a current file: the redundant indexes of earlier versions dropped, missing indexes,
// the table of file statuses and the text index made again. Each failure is logged and left.
void repairIndexes(const AM_Sqlite::Connection& on);

} // namespace AM_Presets
