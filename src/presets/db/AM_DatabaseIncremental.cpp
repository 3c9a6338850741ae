#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseIncremental.h"
#include "presets/db/AM_DatabaseScan.h"
#include "presets/db/AM_DatabaseSchema.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanStaging.h"

namespace AM_Presets {
namespace {

// Kept beside the rows rather than in them, so that the presets table keeps the columns every version of
// the file has. A row stands for one preset row by ID and names the preset's folder, name and type again.
// headerTags: the catalogue tags the file's header gave when it was read (headerTagsText), NULL where a
// version that kept none wrote the row.
constexpr const char* kCreateFileStatusTable =
    "CREATE TABLE IF NOT EXISTS main.presetFiles(presetID INTEGER PRIMARY KEY NOT NULL, path TEXT NOT NULL, "
    "name TEXT NOT NULL, format INT NOT NULL, size INT NOT NULL, modified INT NOT NULL, headerTags TEXT);";
constexpr const char* kFileStatusHasHeaderTags =
    "SELECT count(*) FROM pragma_table_info('presetFiles', 'main') WHERE name = 'headerTags';";

// Every preset row with the file status it was read at, when its identity still matches: of the whole
// library, or of one folder.
constexpr const char* kStoredRows =
    "SELECT p.presetID, p.path, p.name, p.format, p.last, f.size, f.modified FROM main.presets p LEFT JOIN "
    "main.presetFiles f ON f.presetID = p.presetID AND f.path = p.path AND f.name = p.name AND "
    "f.format = p.format;";
constexpr const char* kStoredRowsOfFolder =
    "SELECT p.presetID, p.path, p.name, p.format, p.last, f.size, f.modified FROM main.presets p LEFT JOIN "
    "main.presetFiles f ON f.presetID = p.presetID AND f.path = p.path AND f.name = p.name AND "
    "f.format = p.format WHERE p.path = ?;";

// One row per folder whose rows were last matched with its preset files: how many files, and the digest
// of their names, types, sizes and modification times (FolderCacheNode::addPresetFile). A folder whose
// walk gives the same again holds the files its rows were read from: none of its rows is read. The text
// index's triggers mark a folder (files -1) whenever any writer writes a row of it, so that its rows
// are compared at the next scan; a folder holding rows always has a row here.
constexpr const char* kCreateFolderDigests =
    "CREATE TABLE IF NOT EXISTS main.folderFiles(path TEXT PRIMARY KEY NOT NULL, files INT NOT NULL, "
    "digest INT NOT NULL) WITHOUT ROWID;";
// The digests are trusted only with the table and the three triggers that mark in place: a version that
// knows no digests makes the triggers without the marks (or a SQLite without the text index none).
constexpr const char* kFolderDigestsKept =
    "SELECT count(*) = 4 FROM main.sqlite_master WHERE (type = 'table' AND name = 'folderFiles') OR (type = "
    "'trigger' AND tbl_name = 'presets' AND name IN ('presetTextInsert', 'presetTextDelete', "
    "'presetTextUpdate') AND sql LIKE '%folderFiles%');";

struct StoredRow {
    std::int64_t presetID = 0;
    std::int64_t lastWrite = 0;
    bool hasStatus = false;
    std::int64_t byteSize = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool claimed = false;
};

// The rows of one folder, name and type (more than one only in a file another writer left so), and how
// many walked files have that identity.
struct StoredIdentity {
    std::vector<StoredRow> rows;
    int files = 0;
};

std::string identityKey(const std::string& folder, const std::string& name, std::int64_t format) {
    std::string key = folder;
    key += '\0';
    key += name;
    key += '\0';
    key += std::to_string(format);
    return key;
}

bool isUnchanged(const StoredRow& row, const ScanRecord& record) {
    return row.hasStatus && row.lastWrite == record.lastWrite &&
           row.byteSize == static_cast<std::int64_t>(record.byteSize) &&
           row.modifiedNanoseconds == record.modifiedNanoseconds;
}

void readStoredRows(AM_Sqlite::Statement& rows, std::unordered_map<std::string, StoredIdentity>& stored,
                    std::size_t& withStatus) {
    while (rows.step() == SQLITE_ROW) {
        StoredRow row;
        row.presetID = rows.columnInt64(0);
        row.lastWrite = rows.columnInt64(4);
        row.hasStatus = !rows.columnIsNull(5);
        row.byteSize = rows.columnInt64(5);
        row.modifiedNanoseconds = rows.columnInt64(6);
        withStatus += row.hasStatus ? 1 : 0;
        stored[identityKey(rows.columnText(1), rows.columnText(2), rows.columnInt64(3))].rows.push_back(row);
    }
}

void collectFolderDigests(const FolderCacheNode& node, std::vector<FolderDigestRow>& rows) {
    for (const FolderCacheNode& child : node.children) {
        rows.push_back({child.databasePath, child.presetFiles, child.presetDigest});
        collectFolderDigests(child, rows);
    }
}

// Past this many changed files an incremental scan refills the text index at once, as a full scan does.
constexpr std::size_t kBulkChanges = 2000;

} // namespace

void DatabaseIncremental::createFileStatusTable(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kCreateFileStatusTable);
    // A file of an earlier version gets the column, NULL in its rows: their header's tags are not known.
    if (AM_Sqlite::queryInt64(on, kFileStatusHasHeaderTags) == 0)
        AM_Sqlite::execute(on, "ALTER TABLE main.presetFiles ADD COLUMN headerTags TEXT;");
    // The text index's triggers write into it: a file a version without it left gets it before a row.
    AM_Sqlite::execute(on, kCreateFolderDigests);
}

void DatabaseIncremental::markRescanAfterFailure(const AM_Sqlite::Connection& on) const {
    try {
        globals.writeScanState(on, StoredScanState::rescan);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

std::vector<FolderDigestRow> DatabaseIncremental::folderDigestsOf(const FolderCacheNode& tree) {
    std::vector<FolderDigestRow> rows;
    collectFolderDigests(tree, rows);
    return rows;
}

void DatabaseIncremental::writeFolderDigests(const AM_Sqlite::Connection& on, const IncrementalPlan& plan) {
    AM_Sqlite::execute(on, kCreateFolderDigests);
    // Triggers another version made again mark nothing: made anew, with the text index they keep.
    if (plan.everyFolder && AM_Sqlite::queryInt64(on, kFolderDigestsKept) != 1) buildTextIndex(on);
    if (plan.everyFolder) AM_Sqlite::execute(on, "DELETE FROM main.folderFiles;");
    AM_Sqlite::Statement replace(
        on, "INSERT OR REPLACE INTO main.folderFiles(path, files, digest) VALUES(?, ?, ?);");
    AM_Sqlite::Statement remove(on, "DELETE FROM main.folderFiles WHERE path = ?;");
    for (const FolderDigestRow& folder : plan.folders) {
        if (folder.files == 0) {
            remove.bindTextAsIs(1, folder.path);
            remove.step();
            sqlite3_reset(remove.handle());
            continue;
        }
        replace.bindTextAsIs(1, folder.path);
        replace.bindInt64(2, folder.files);
        replace.bindInt64(3, static_cast<std::int64_t>(folder.digest));
        replace.step();
        sqlite3_reset(replace.handle());
    }
}

std::optional<StoredFolderDigests> DatabaseIncremental::readStoredDigests(const AM_Sqlite::Connection& on) {
    if (AM_Sqlite::queryInt64(on, kFolderDigestsKept) != 1) return std::nullopt;
    StoredFolderDigests digests;
    AM_Sqlite::Statement rows(on, "SELECT path, files, digest FROM main.folderFiles;");
    while (rows.step() == SQLITE_ROW)
        digests[rows.columnText(0)] = {rows.columnInt64(1), static_cast<std::uint64_t>(rows.columnInt64(2))};
    return digests;
}

IncrementalPlan DatabaseIncremental::matchStoredRows(const AM_Sqlite::Connection& on,
                                                     std::vector<ScanRecord>& records,
                                                     const FolderCacheNode& tree,
                                                     std::optional<StoredFolderDigests> digests,
                                                     bool everyFile) {
    IncrementalPlan plan;
    plan.folders = folderDigestsOf(tree);
    std::size_t withStatus = 0;
    std::unordered_map<std::string, StoredIdentity> stored;
    const bool digestsKept = digests.has_value();
    // The files the walk found, those of folders it kept no record of with them.
    std::size_t walkedFiles = 0;
    if (digestsKept) {
        // The folders whose files differ from their digest, and those gone from the walk: only their rows
        // are read, and only their records compared.
        std::vector<FolderDigestRow> compared;
        for (FolderDigestRow& folder : plan.folders) {
            walkedFiles += static_cast<std::size_t>(folder.files);
            const auto found = digests->find(folder.path);
            const bool known = found != digests->end();
            const bool same =
                known && found->second.files == folder.files && found->second.digest == folder.digest;
            if (known) digests->erase(found);
            if (!same && (folder.files > 0 || known)) compared.push_back(std::move(folder));
        }
        for (auto& [path, digest] : *digests)
            compared.push_back({path, 0, 0});
        plan.folders = std::move(compared);
    }
    if (digestsKept && !everyFile) {
        // The walk kept the records of these folders only.
        AM_Sqlite::Statement rows(on, kStoredRowsOfFolder);
        for (const FolderDigestRow& folder : plan.folders) {
            rows.bindTextAsIs(1, folder.path);
            readStoredRows(rows, stored, withStatus);
            sqlite3_reset(rows.handle());
        }
    } else {
        AM_Sqlite::Statement rows(on, kStoredRows);
        readStoredRows(rows, stored, withStatus);
        plan.everyFolder = !digestsKept;
    }
    std::vector<StoredIdentity*> identities(records.size(), nullptr);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ScanRecord& record = records[i];
        if (record.type == kNoPreset) continue;
        const auto found = stored.find(identityKey(record.databaseFolder, record.name, record.type));
        if (found == stored.end()) continue;
        identities[i] = &found->second;
        ++found->second.files;
    }
    std::unordered_set<std::string_view> untrusted;
    for (std::size_t i = 0; i < records.size(); ++i) {
        StoredIdentity* identity = identities[i];
        if (identity == nullptr) continue;
        const auto row = std::find_if(identity->rows.begin(), identity->rows.end(),
                                      [](const StoredRow& r) { return !r.claimed; });
        if (row == identity->rows.end()) continue;
        row->claimed = true;
        // Two files of one identity share no status the comparison could trust: both are read again, and
        // so is their folder at every scan.
        if (identity->files == 1 && isUnchanged(*row, records[i])) {
            records[i].type = kNoPreset;
        } else {
            records[i].storedID = row->presetID;
            if (identity->files > 1) untrusted.insert(records[i].databaseFolder);
        }
    }
    for (FolderDigestRow& folder : plan.folders)
        if (untrusted.count(folder.path) != 0) folder.files = -1;
    for (const auto& [key, identity] : stored) {
        plan.storedRows += identity.rows.size();
        for (const StoredRow& row : identity.rows)
            if (!row.claimed) plan.gone.push_back(row.presetID);
    }
    // The folders left unread hold as many rows as files.
    if (digestsKept) plan.storedRows = std::max(plan.storedRows, walkedFiles);
    std::sort(plan.gone.begin(), plan.gone.end());
    const bool everyRowRead = !digestsKept || everyFile;
    plan.staleStatuses = everyRowRead && static_cast<std::size_t>(AM_Sqlite::queryInt64(
                                             on, "SELECT count(*) FROM main.presetFiles;")) > withStatus;
    return plan;
}

void DatabaseIncremental::writeChangedRows(const AM_Sqlite::Connection& on,
                                           const std::vector<ScanRecord>& records,
                                           const IncrementalPlan& plan, std::vector<DroppedTags>& dropped) {
    const auto changed = static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [](const ScanRecord& r) { return r.type != kNoPreset; }));
    const bool bulk = plan.gone.size() + changed > std::max(kBulkChanges, plan.storedRows / 4);
    if (bulk) dropTextIndex(on);
    // New rows are numbered after the largest ID before the deletes, so that an ID the browser still
    // holds for a deleted preset never names another one.
    std::int64_t nextID = AM_Sqlite::queryInt64(on, "SELECT MAX(presetID) FROM main.presets;") + 1;
    ScanChangeSet changes(on);
    for (const std::int64_t id : plan.gone)
        changes.remove(id);
    for (const ScanRecord& record : records) {
        if (record.type == kNoPreset) continue;
        if (record.storedID)
            changes.rewrite(*record.storedID, record);
        else
            changes.insert(nextID++, record);
    }
    if (plan.staleStatuses)
        AM_Sqlite::execute(on, "DELETE FROM main.presetFiles WHERE presetID NOT IN (SELECT presetID FROM "
                               "main.presets);");
    changes.write();
    dropped.insert(dropped.end(), changes.dropped().begin(), changes.dropped().end());
    if (!bulk) return;
    buildTextIndex(on);
    DatabaseScan::analyseTagIndex(on);
}

} // namespace AM_Presets
