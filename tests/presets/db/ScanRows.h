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

// Everything a scan writes, IDs and order included: the rows, the tags and marks, the file statuses,
// the text index's texts and the indexes.
inline std::string everyScanRow(const PresetDatabaseRig& rig) {
    return rig.sqlite("SELECT * FROM presets ORDER BY presetID;"
                      "SELECT presetID, tagID FROM tagMap ORDER BY presetID, tagID;"
                      "SELECT * FROM presetFiles ORDER BY presetID;"
                      "SELECT rowid, * FROM presetText ORDER BY rowid;"
                      "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name;");
}

// What every reader relies on, wherever a scan stopped: the indexes and the text index there, a text,
// a file status and only known presets' tags for every row, and a sound file.
inline std::string libraryConsistency(const PresetDatabaseRig& rig) {
    return rig.sqlite(
        "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') "
        "AND name NOT LIKE 'sqlite%' ORDER BY name);"
        "SELECT (SELECT count(*) FROM presets) = (SELECT count(*) FROM presetText), "
        "(SELECT count(*) FROM presets) = (SELECT count(*) FROM presetFiles JOIN presets USING (presetID)), "
        "(SELECT count(*) FROM tagMap WHERE presetID NOT IN (SELECT presetID FROM presets));"
        "PRAGMA integrity_check;");
}

constexpr const char* kConsistentLibrary = "idb,idp,idx,inc,ipa,ipi,itp,presetTextDelete,presetTextInsert,"
                                           "presetTextUpdate\n1|1|0\nok\n";
