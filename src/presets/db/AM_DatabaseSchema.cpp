#include "presets/db/AM_DatabaseSchema.h"

#include <string>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseIncremental.h"
#include "presets/db/AM_PresetDatabase.h"

namespace AM_Presets {
namespace {

// The preset tables of every file; their indexes follow (kIndexes).
constexpr const char* kPresetTables = "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name "
                                      "TEXT NOT NULL,format INT NOT NULL,path "
                                      "TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank "
                                      "TEXT);CREATE TABLE main.tagMap(presetID "
                                      "INTEGER NOT NULL,tagID INTEGER NOT NULL);";
// The globals' table as the files hold it, its "NO NULL" (no constraint to SQLite) included.
constexpr const char* kGlobalsTable =
    "CREATE TABLE main.globals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT "
    "NULL,lastUp INT,count INT,dbcc INT NOT NULL,scan INT NOT NULL,tagCreate INT NO NULL);";

struct IndexRow {
    const char* name;
    const char* sql;
};
// The indexes an open repairs, in order.
constexpr IndexRow kIndexes[] = {
    {"idb", "CREATE INDEX idb ON presets(bank);"},
    {"idx", "CREATE INDEX idx ON presets(name, format, path);"},
    {"idp", "CREATE INDEX idp ON tagMap(presetID);"},
    // The folder listings and the browser's name-sorted lists.
    {"ipa", "CREATE INDEX ipa ON presets(path);"},
    {"inc", "CREATE INDEX inc ON presets(name COLLATE NOCASE, format, path);"},
    // The tag filters: a tag's presets in order, without a visit to the rows.
    {"itp", "CREATE INDEX itp ON tagMap(tagID, presetID);"},
    // The presets' IDs alone, in order: a count of many tagged presets merges the tag index's sorted
    // lists with it to keep the presets that exist, where a look-up of each in the table reads a page of
    // whole rows for every ID (this index holds several hundred IDs a page).
    {"ipi", "CREATE INDEX ipi ON presets(presetID);"},
};
// Indexes that files of earlier versions hold and that only cost every write: idi, a unique index of the
// integer primary key, which no query read (ipi is the plain one the tag counts read), and idt on
// tagMap(tagID), the start of itp, which serves every query idt served.
constexpr const char* kDropRedundantIndexes = "DROP INDEX IF EXISTS main.idi;DROP INDEX IF EXISTS main.idt;";

// The text index of the searches: every searched text column of every preset, cut into trigrams, so
// that a contains-term reads the rows holding its text instead of testing every row. It holds the texts
// with ASCII letters in lower case (SQLite's own lower() folds nothing else) and compares the rest
// exactly, as LIKE does, so a term of three characters or more finds with it exactly what LIKE finds.
// It keeps no copy of the texts (content=''): main.presets holds them, and the copy cost a quarter of the
// index's fill and a fifth of the file. The searches read only its rowids and its list of terms. Without
// a copy, a row's trigrams are removed by the 'delete' command given the very texts that were indexed, so
// every trigger computes them from the row's columns by one expression (indexedTexts), and triggers keep
// the index in step with main.presets whoever writes the rows. A REPLACE into main.presets would fire no
// delete trigger and leave the replaced row's texts behind: no writer replaces a row (the scan's plain
// insert is refused under a taken ID), and a fourth trigger would make earlier versions, which know the
// file's triggers by their names, set the whole file aside as another program's. It keeps no sizes
// of the texts (columnsize=0): they serve ranking only, and no search ranks. Each text ends in U+0001,
// which no typed term holds (a term with it is tested by LIKE): every two characters of a text then begin
// one of its trigrams, and a term of two characters finds its texts by the trigrams that begin with it,
// which the index's own list of its terms (presetText_terms, by the range of their bytes) gives.
constexpr const char* kTextIndexObjects[][2] = {
    {"table", "presetText"},         {"table", "presetText_terms"},   {"trigger", "presetTextInsert"},
    {"trigger", "presetTextDelete"}, {"trigger", "presetTextUpdate"},
};
constexpr const char* kDropTextIndex =
    "DROP TRIGGER IF EXISTS main.presetTextInsert;DROP TRIGGER IF EXISTS main.presetTextDelete;"
    "DROP TRIGGER IF EXISTS main.presetTextUpdate;DROP TABLE IF EXISTS main.presetText_terms;"
    "DROP TABLE IF EXISTS main.presetText;";
constexpr const char* kTextIndexColumns = "presetText(rowid, name, author, desc, use, bank)";
constexpr const char* kTextIndexDelete = "presetText(presetText, rowid, name, author, desc, use, bank)";

// The indexed texts of the row of main.presets whose columns `row` names ("new.", "old." or "").
std::string indexedTexts(const std::string& row) {
    std::string texts;
    for (const char* column : {"name", "author", "desc", "use", "bank"}) {
        if (!texts.empty()) texts += ", ";
        texts += "lower(" + row + column + ") || char(1)";
    }
    return texts;
}

// The triggers also mark the folder of every row any writer writes in main.folderFiles (the start's
// folder digests, AM_DatabaseIncremental.cpp): its rows are compared with its files at the next
// scan. A version that knows no digests keeps these triggers by their names and makes its own without
// the marks, which a scan then sees.
std::string createTextIndexSql() {
    const std::string insertNew = std::string("INSERT INTO ") + kTextIndexColumns + " VALUES(new.presetID, " +
                                  indexedTexts("new.") + ");";
    const std::string deleteOld = std::string("INSERT INTO ") + kTextIndexDelete +
                                  " VALUES('delete', old.presetID, " + indexedTexts("old.") + ");";
    std::string sql = "CREATE TABLE IF NOT EXISTS main.folderFiles(path TEXT PRIMARY KEY NOT NULL, files INT "
                      "NOT NULL, digest INT NOT NULL) WITHOUT ROWID;"
                      "CREATE VIRTUAL TABLE main.presetText USING fts5(name, author, desc, use, bank, "
                      "tokenize='trigram case_sensitive 1', columnsize=0, content='');"
                      // Texts pending up to 8 MiB before a segment is written (1 MiB by default): a fill from
                      // every row then writes and merges far fewer segments.
                      "INSERT INTO presetText(presetText, rank) VALUES('hashsize', 8388608);";
    sql += "CREATE TRIGGER main.presetTextInsert AFTER INSERT ON presets BEGIN " + insertNew +
           "INSERT OR REPLACE INTO folderFiles(path, files, digest) SELECT new.path, -1, 0 WHERE NOT EXISTS "
           "(SELECT 1 FROM folderFiles WHERE path = new.path AND files < 0); END;";
    sql += "CREATE TRIGGER main.presetTextDelete AFTER DELETE ON presets BEGIN " + deleteOld +
           "INSERT OR REPLACE INTO folderFiles(path, files, digest) SELECT old.path, -1, 0 WHERE NOT EXISTS "
           "(SELECT 1 FROM folderFiles WHERE path = old.path AND files < 0); END;";
    sql += "CREATE TRIGGER main.presetTextUpdate AFTER UPDATE OF presetID, name, format, path, last, author, "
           "desc, use, bank ON presets BEGIN " +
           deleteOld + insertNew +
           "INSERT OR REPLACE INTO folderFiles(path, files, digest) VALUES(old.path, -1, 0);"
           "INSERT OR REPLACE INTO folderFiles(path, files, digest) VALUES(new.path, -1, 0); END;";
    sql += std::string("INSERT INTO ") + kTextIndexColumns + " SELECT presetID, " + indexedTexts("") +
           " FROM main.presets;";
    sql += "CREATE VIRTUAL TABLE main.presetText_terms USING fts5vocab(presetText, 'row');";
    return sql;
}

// The text index is of this version's form: no copy of the texts, each text ending in the mark, and every
// trigger that removes texts doing so by the 'delete' command. An index of an earlier form is built again.
constexpr const char* kTextIndexIsCurrent =
    "SELECT count(*) = 4 FROM main.sqlite_master WHERE (type = 'table' AND name = 'presetText' AND sql "
    "LIKE '%content=''''%') OR (type = 'trigger' AND name IN ('presetTextInsert', 'presetTextUpdate') AND "
    "sql LIKE '%lower(new.bank) || char(1)%') OR (type = 'trigger' AND name = 'presetTextDelete' "
    "AND sql LIKE '%''delete''%');";

} // namespace

void createGlobals(const AM_Sqlite::Connection& on, const std::string& product, std::int64_t now,
                   StoredScanState scan) {
    const std::string nowText = std::to_string(now);
    // Appended piece by piece: GCC 12 warns falsely about chains of string additions.
    std::string sql(kGlobalsTable);
    sql +=
        "INSERT INTO main.globals(version, product, creation, lastUp, count, dbcc, scan, tagCreate) VALUES(";
    sql += std::to_string(kSchemaVersion) + ", '" + AM_Sqlite::quoteLiteral(product) + "', ";
    sql += nowText + "," + nowText + ", 1, 0, " + std::to_string(static_cast<int>(scan)) + ", 0);";
    AM_Sqlite::execute(on, sql);
}

void createPresetTables(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kPresetTables);
    createIndexes(on);
    DatabaseIncremental::createFileStatusTable(on);
}

bool schemaHas(const AM_Sqlite::Connection& connection, const char* type, const char* name) {
    // Names compare as SQLite compares them: without regard to ASCII case.
    AM_Sqlite::Statement query(connection,
                               "SELECT 1 FROM main.sqlite_master WHERE type=? AND name=? COLLATE NOCASE;");
    query.bindText(1, type);
    query.bindText(2, name);
    return query.step() == SQLITE_ROW;
}

bool hasTextIndex(const AM_Sqlite::Connection& connection) {
    try {
        // A SQLite whose lower() folds beyond ASCII (built with ICU) would find more than LIKE does.
        if (AM_Sqlite::queryInt64(connection, "SELECT lower('\xC3\x84') = '\xC3\x84';") != 1) return false;
        for (const auto& object : kTextIndexObjects)
            if (!schemaHas(connection, object[0], object[1])) return false;
        // An index of an earlier form (texts without the end mark, or with a copy of them) is built again.
        return AM_Sqlite::queryInt64(connection, kTextIndexIsCurrent) == 1;
    } catch (const AM_Sqlite::sqlite_exception&) {
        return false;
    }
}

void dropTextIndex(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kDropTextIndex);
}

bool buildTextIndex(const AM_Sqlite::Connection& on) {
    const bool inCallersTransaction = AM_Sqlite::inTransaction(on);
    // Searches fall back to testing every row when the SQLite at hand has no trigram tokenizer.
    try {
        AM_Sqlite::Savepoint savepoint(on, "textIndex");
        // Appended piece by piece: GCC 12 warns falsely about chains of string additions.
        std::string sql(kDropTextIndex);
        sql += createTextIndexSql();
        AM_Sqlite::execute(on, sql);
        savepoint.release();
        return true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: could not create the text index. %s\n", e.what());
        // SQLite rolled back everything (a full disk): the caller's rows went with its transaction.
        if (inCallersTransaction && !AM_Sqlite::inTransaction(on)) throw;
        return false;
    }
}

void dropIndexes(const AM_Sqlite::Connection& on) {
    for (const IndexRow& index : kIndexes)
        AM_Sqlite::execute(on, std::string("DROP INDEX IF EXISTS main.") + index.name + ";");
}

void createIndexes(const AM_Sqlite::Connection& on) {
    for (const IndexRow& index : kIndexes)
        AM_Sqlite::execute(on, index.sql);
}

void repairIndexes(const AM_Sqlite::Connection& connection) {
    try {
        AM_Sqlite::execute(connection, kDropRedundantIndexes);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: could not drop the redundant indexes. %s\n", e.what());
    }
    for (const IndexRow& index : kIndexes) {
        try {
            if (schemaHas(connection, "index", index.name)) continue;
            AM_STD::debugPrintf("WARNING: index %s didn't exist. Trying to create.\n", index.name);
            AM_Sqlite::execute(connection, index.sql);
        } catch (const std::exception& e) {
            AM_STD::debugPrintf("ERROR: could not create index %s. %s\n", index.name, e.what());
        }
    }
    // A file written before the table of file statuses gets it empty: its first incremental scan then
    // reads every file once.
    try {
        DatabaseIncremental::createFileStatusTable(connection);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: could not create the table of file statuses. %s\n", e.what());
    }
    // A file written before the text index, or one whose rows a writer without it rebuilt, gets it
    // filled from the rows it holds.
    if (hasTextIndex(connection)) return;
    AM_STD::debugPrint("WARNING: the text index didn't exist. Trying to create.\n");
    buildTextIndex(connection);
}

} // namespace AM_Presets
