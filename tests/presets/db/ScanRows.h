#pragma once

#include <string>

#include "presets/db/PresetDatabaseRig.h"

// What the scan tests compare: the headers they write and the rows a scan leaves.

// Headers of every kind the scan reads: tags of sub-groups, a value no tag matches (dropped), texts
// with quotes and non-ASCII letters, none at all, and one that runs past the first page of its file.
inline std::string batchHeader(int i) {
    switch (i % 5) {
    case 0:
        return "Author:\n'Ada'\n\nBank:\n'Tape'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n";
    case 1:
        return "Bank:\n'Dubs'\n\nDescription:\n'D\\'un caf\xC3\xA9'\n\nCategories:\n'Echo:Dub Echo, "
               "Echo:Nowhere'\n\nCharacter:\n'Dark'\n";
    case 2:
        return "Usage:\n'Mod wheel'\n";
    case 3:
        return "Description:\n'" + std::string(6000, 'x') + "'\n\nCharacter:\n'Wide'\n";
    default:
        return "";
    }
}

// The text index keeps no copy of its texts: what it holds is read as its trigrams, one row per place of
// each (temp.kept), beside those a fill from the rows as they are now gives (temp.refilled). An index
// that a trigger kept out of step with its rows (a removal given other texts than were indexed) holds
// trigrams no row has, or lacks some.
constexpr const char* kTextIndexBesideRows =
    "CREATE VIRTUAL TABLE temp.refill USING fts5(name, author, desc, use, bank, tokenize='trigram "
    "case_sensitive 1', columnsize=0, content='');"
    "INSERT INTO temp.refill(rowid, name, author, desc, use, bank) SELECT presetID, lower(name) || char(1), "
    "lower(author) || char(1), lower(desc) || char(1), lower(use) || char(1), lower(bank) || char(1) FROM "
    "main.presets;"
    "CREATE VIRTUAL TABLE temp.kept USING fts5vocab(main, presetText, 'instance');"
    "CREATE VIRTUAL TABLE temp.refilled USING fts5vocab(temp, refill, 'instance');";
// After kTextIndexBesideRows: the number of trigram places the index and the rows do not share.
constexpr const char* kTextIndexMismatches =
    "(SELECT count(*) FROM (SELECT * FROM temp.kept EXCEPT SELECT * FROM temp.refilled UNION ALL SELECT * "
    "FROM (SELECT * FROM temp.refilled EXCEPT SELECT * FROM temp.kept)))";

// Everything a scan writes, IDs and order included: the rows, the tags and marks, the file statuses,
// the text index's trigrams and the indexes.
inline std::string everyScanRow(const PresetDatabaseRig& rig) {
    // Appended, not added: GCC 12 warns falsely about the addition of a literal to a string.
    std::string sql = kTextIndexBesideRows;
    sql += "SELECT * FROM presets ORDER BY presetID;"
           "SELECT presetID, tagID FROM tagMap ORDER BY presetID, tagID;"
           "SELECT * FROM presetFiles ORDER BY presetID;"
           "SELECT * FROM temp.kept ORDER BY doc, col, offset;"
           "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name;";
    return rig.sqlite(sql);
}

// What every reader relies on, wherever a scan stopped: the indexes and the text index there, the texts
// of every row in the text index and no others, a file status and only known presets' tags for every row,
// and a sound file.
inline std::string libraryConsistency(const PresetDatabaseRig& rig) {
    return rig.sqlite(
        std::string(kTextIndexBesideRows) +
        "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') "
        "AND name NOT LIKE 'sqlite%' ORDER BY name);"
        "SELECT " +
        kTextIndexMismatches +
        " = 0, "
        "(SELECT count(*) FROM presets) = (SELECT count(*) FROM presetFiles JOIN presets USING (presetID)), "
        "(SELECT count(*) FROM tagMap WHERE presetID NOT IN (SELECT presetID FROM presets));"
        "PRAGMA integrity_check;");
}

constexpr const char* kConsistentLibrary = "idb,idp,idx,inc,ipa,ipi,itp,presetTextDelete,presetTextInsert,"
                                           "presetTextUpdate\n1|1|0\nok\n";
