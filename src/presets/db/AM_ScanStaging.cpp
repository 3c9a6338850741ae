#include "presets/db/AM_ScanStaging.h"

#include <algorithm>
#include <optional>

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
    "CREATE INDEX temp.scanTagMapPreset ON scanTagMap(presetID);"
    "CREATE TEMP TABLE scanPresetFiles(presetID INTEGER PRIMARY KEY NOT NULL, path TEXT NOT NULL, name TEXT "
    "NOT NULL, format INT NOT NULL, size INT NOT NULL, modified INT NOT NULL, headerTags TEXT);";

constexpr const char* kDropStaging = "DROP TABLE IF EXISTS temp.scanPresets;DROP TABLE IF EXISTS "
                                     "temp.scanTagMap;DROP TABLE IF EXISTS temp.scanPresetFiles;";

// Every staged file that had a row before (same folder, name and type): its staged ID and name, its old
// row's catalogue tags, the header tags its old row was read with (NULL: not known, as in a row without a
// file status, which a version that kept none wrote) and the tags its header gives now. Run before the old
// rows go.
constexpr const char* kRowsReadAgain =
    "SELECT s.presetID, s.name, (SELECT group_concat(m.tagID) FROM main.tagMap m WHERE m.presetID = "
    "p.presetID AND m.tagID >= 10000), f.headerTags, (SELECT group_concat(t.tagID) FROM temp.scanTagMap t "
    "WHERE t.presetID = s.presetID AND t.tagID >= 10000) FROM main.presets p JOIN temp.scanPresetFiles s ON "
    "s.path = p.path AND s.name = p.name AND s.format = p.format LEFT JOIN main.presetFiles f ON f.presetID "
    "= p.presetID AND f.path = p.path AND f.name = p.name AND f.format = p.format;";

// The tag rows keep the order they were staged in (their rowids), as the rows a scan writes directly do.
constexpr const char* kCopyIntoLibrary =
    "DELETE FROM main.presets; DELETE FROM main.tagMap; DELETE FROM main.presetFiles;"
    "INSERT INTO main.presets(presetID, name, format, path, last, author, desc, use, bank) SELECT presetID, "
    "name, format, path, last, author, desc, use, bank FROM temp.scanPresets ORDER BY presetID;"
    "INSERT INTO main.tagMap(presetID, tagID) SELECT presetID, tagID FROM temp.scanTagMap ORDER BY rowid;"
    "INSERT INTO main.presetFiles(presetID, path, name, format, size, modified, headerTags) SELECT "
    "presetID, path, name, format, size, modified, headerTags FROM temp.scanPresetFiles ORDER BY presetID;";

// The changes of an incremental scan beside the staged rows: the IDs of the rows gone, and those of the
// rows read again (`retag` when their catalogue tags differ from the stored ones).
constexpr const char* kCreateChanges =
    "DROP TABLE IF EXISTS temp.scanGone;DROP TABLE IF EXISTS temp.scanRewritten;"
    "CREATE TEMP TABLE scanGone(presetID INTEGER PRIMARY KEY NOT NULL);"
    "CREATE TEMP TABLE scanRewritten(presetID INTEGER PRIMARY KEY NOT NULL, retag INT NOT NULL);";

constexpr const char* kDropChanges =
    "DROP TABLE IF EXISTS temp.scanGone;DROP TABLE IF EXISTS temp.scanRewritten;";

// One statement per kind of change, each over the rows in the order of their IDs, as the text index
// takes them without a flush in between. A row read again keeps its marks (tags below 10000) and, when
// its catalogue tags stay as they are (tagsAfterReading), its tag rows; its header texts and time are set
// whether or not they changed, which leaves them as a write of only the changed ones would. The staging
// tables refused what the library's columns refuse; of the new rows, one under an ID taken meanwhile is left
// out, as ScanRowWriter leaves it out (not by OR IGNORE, which would reach the statements of the text index's
// triggers). Tag rows keep the order they were staged in.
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
    "INSERT OR REPLACE INTO main.presetFiles(presetID, path, name, format, size, modified, headerTags) "
    "SELECT presetID, path, name, format, size, modified, headerTags FROM temp.scanPresetFiles ORDER BY "
    "presetID;";

bool contains(const std::vector<std::int64_t>& tags, std::int64_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool sameTags(std::vector<std::int64_t> a, std::vector<std::int64_t> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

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

TagsAfterReading tagsAfterReading(const std::vector<std::int64_t>& stored,
                                  const std::optional<std::vector<std::int64_t>>& oldHeader,
                                  const std::vector<std::int64_t>& newHeader) {
    TagsAfterReading result;
    for (const std::int64_t tag : stored) {
        if (contains(result.tags, tag)) continue;
        if (oldHeader && contains(*oldHeader, tag) && !contains(newHeader, tag))
            result.dropped.push_back(tag);
        else
            result.tags.push_back(tag);
    }
    for (const std::int64_t tag : newHeader)
        if (!(oldHeader && contains(*oldHeader, tag)) && !contains(result.tags, tag))
            result.tags.push_back(tag);
    return result;
}

std::string describeDroppedTags(const AM_Sqlite::Connection& on, const std::vector<DroppedTags>& dropped) {
    // A notice, not a list: an update that changed a whole bank names its first presets.
    constexpr std::size_t kPresetsNamed = 8;
    if (dropped.empty()) return {};
    AM_Sqlite::Statement name(on, "SELECT name FROM tagsDB.tags WHERE tagID = ?;");
    std::string text = "These presets' files no longer give some of their tags, which were taken off: ";
    for (std::size_t i = 0; i < std::min(dropped.size(), kPresetsNamed); ++i) {
        text += (i == 0 ? "" : "; ") + dropped[i].preset + " (";
        for (std::size_t t = 0; t < dropped[i].tags.size(); ++t) {
            name.bindInt64(1, dropped[i].tags[t]);
            text += (t == 0 ? "" : ", ") +
                    (name.step() == SQLITE_ROW ? name.columnText(0) : std::to_string(dropped[i].tags[t]));
            sqlite3_reset(name.handle());
        }
        text += ")";
    }
    if (dropped.size() > kPresetsNamed)
        text += " and " + std::to_string(dropped.size() - kPresetsNamed) + " more presets";
    return text + ".";
}

void ScanStaging::copyIntoLibrary() const {
    if (writesLibrary()) return;
    AM_Sqlite::execute(on, kCopyIntoLibrary);
}

void ScanStaging::keepLibraryTags(std::vector<DroppedTags>& dropped) const {
    if (writesLibrary()) return;
    AM_Sqlite::Statement rows(on, kRowsReadAgain);
    StagedTags restaged(on);
    while (rows.step() == SQLITE_ROW) {
        const std::int64_t id = rows.columnInt64(0);
        const std::vector<std::int64_t> staged = tagsOfText(rows.columnText(4));
        std::optional<std::vector<std::int64_t>> oldHeader;
        if (!rows.columnIsNull(3)) oldHeader = tagsOfText(rows.columnText(3));
        TagsAfterReading kept = tagsAfterReading(tagsOfText(rows.columnText(2)), oldHeader, staged);
        if (!kept.dropped.empty()) dropped.push_back({rows.columnText(1), std::move(kept.dropped)});
        if (!sameTags(kept.tags, staged)) restaged.replace(id, kept.tags);
    }
}

StagedTags::StagedTags(const AM_Sqlite::Connection& on)
    : clear(on, "DELETE FROM temp.scanTagMap WHERE presetID = ? AND tagID >= 10000;"),
      insert(on, "INSERT INTO temp.scanTagMap(presetID, tagID) VALUES(?, ?);") {}

void StagedTags::replace(std::int64_t id, const std::vector<std::int64_t>& tags) {
    clear.bindInt64(1, id);
    clear.step();
    sqlite3_reset(clear.handle());
    for (const std::int64_t tag : tags) {
        insert.bindInt64(1, id);
        insert.bindInt64(2, tag);
        insert.step();
        sqlite3_reset(insert.handle());
    }
}

ScanChangeSet::ScanChangeSet(const AM_Sqlite::Connection& on)
    : on(on), staged(withTables(on), ScanRowTables::staging),
      goneInsert(on, "INSERT INTO temp.scanGone(presetID) VALUES(?);"),
      rewrittenInsert(on, "INSERT INTO temp.scanRewritten(presetID, retag) VALUES(?, ?);"),
      catalogueTags(on, "SELECT tagID FROM main.tagMap WHERE presetID=? AND tagID>=10000;"),
      headerTags(on, "SELECT headerTags FROM main.presetFiles WHERE presetID=?;"), restaged(on) {}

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
    const std::vector<std::int64_t> stored = storedCatalogueTags(id);
    TagsAfterReading kept = tagsAfterReading(stored, storedHeaderTags(id), record.tags);
    if (!kept.dropped.empty()) droppedTags.push_back({record.name, std::move(kept.dropped)});
    const bool retag = !sameTags(kept.tags, stored);
    staged.insert(id, record);
    // The file status keeps the header's tags as read; the rows get those the library keeps.
    if (retag && !sameTags(kept.tags, record.tags)) restaged.replace(id, kept.tags);
    rewrittenInsert.bindInt64(1, id);
    rewrittenInsert.bindInt64(2, retag ? 1 : 0);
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

std::vector<std::int64_t> ScanChangeSet::storedCatalogueTags(std::int64_t id) {
    std::vector<std::int64_t> stored;
    catalogueTags.bindInt64(1, id);
    while (catalogueTags.step() == SQLITE_ROW)
        stored.push_back(catalogueTags.columnInt64(0));
    sqlite3_reset(catalogueTags.handle());
    return stored;
}

std::optional<std::vector<std::int64_t>> ScanChangeSet::storedHeaderTags(std::int64_t id) {
    std::optional<std::vector<std::int64_t>> tags;
    headerTags.bindInt64(1, id);
    if (headerTags.step() == SQLITE_ROW && !headerTags.columnIsNull(0))
        tags = tagsOfText(headerTags.columnText(0));
    sqlite3_reset(headerTags.handle());
    return tags;
}

} // namespace AM_Presets
