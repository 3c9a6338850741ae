#include <algorithm>
#include <string>
#include <unordered_map>

#include <sqlite3.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanRowWriter.h"

namespace AM_Presets {
namespace {

// Kept beside the rows rather than in them, so that the presets table keeps the columns every version of
// the file has. A row stands for one preset row by ID and names the preset's folder, name and type again.
constexpr const char* kCreateFileStatusTable =
    "CREATE TABLE IF NOT EXISTS main.presetFiles(presetID INTEGER PRIMARY KEY NOT NULL, path TEXT NOT NULL, "
    "name TEXT NOT NULL, format INT NOT NULL, size INT NOT NULL, modified INT NOT NULL);";

// Every preset row with the file status it was read at, when its identity still matches.
constexpr const char* kStoredRows =
    "SELECT p.presetID, p.path, p.name, p.format, p.last, f.size, f.modified FROM main.presets p LEFT JOIN "
    "main.presetFiles f ON f.presetID = p.presetID AND f.path = p.path AND f.name = p.name AND "
    "f.format = p.format;";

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

std::unordered_map<std::string, StoredIdentity> readStoredRows(const AM_Sqlite::Connection& on,
                                                               std::size_t& withStatus) {
    std::unordered_map<std::string, StoredIdentity> stored;
    AM_Sqlite::Statement rows(on, kStoredRows);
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
    return stored;
}

// Past this many changed files an incremental scan refills the text index at once, as a full scan does.
constexpr std::size_t kBulkChanges = 2000;

} // namespace

void DatabaseImpl::createFileStatusTable(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kCreateFileStatusTable);
}

IncrementalPlan DatabaseImpl::matchStoredRows(const AM_Sqlite::Connection& on,
                                              std::vector<ScanRecord>& records) const {
    IncrementalPlan plan;
    std::size_t withStatus = 0;
    std::unordered_map<std::string, StoredIdentity> stored = readStoredRows(on, withStatus);
    std::vector<StoredIdentity*> identities(records.size(), nullptr);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ScanRecord& record = records[i];
        const auto found = stored.find(identityKey(record.databaseFolder, record.name, record.type));
        if (found == stored.end()) continue;
        identities[i] = &found->second;
        ++found->second.files;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        StoredIdentity* identity = identities[i];
        if (identity == nullptr) continue;
        const auto row = std::find_if(identity->rows.begin(), identity->rows.end(),
                                      [](const StoredRow& r) { return !r.claimed; });
        if (row == identity->rows.end()) continue;
        row->claimed = true;
        // Two files of one identity share no status the comparison could trust: both are read again.
        if (identity->files == 1 && isUnchanged(*row, records[i]))
            records[i].type = kNoPreset;
        else
            records[i].storedID = row->presetID;
    }
    for (const auto& [key, identity] : stored) {
        plan.storedRows += identity.rows.size();
        for (const StoredRow& row : identity.rows)
            if (!row.claimed) plan.gone.push_back(row.presetID);
    }
    std::sort(plan.gone.begin(), plan.gone.end());
    plan.staleStatuses =
        static_cast<std::size_t>(AM_Sqlite::queryInt64(on, "SELECT count(*) FROM main.presetFiles;")) >
        withStatus;
    return plan;
}

void DatabaseImpl::writeChangedRows(const AM_Sqlite::Connection& on, const std::vector<ScanRecord>& records,
                                    const IncrementalPlan& plan) {
    const auto changed = static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [](const ScanRecord& r) { return r.type != kNoPreset; }));
    const bool bulk = plan.gone.size() + changed > std::max(kBulkChanges, plan.storedRows / 4);
    if (bulk) dropTextIndex(on);
    // New rows are numbered after the largest ID before the deletes, so that an ID the browser still
    // holds for a deleted preset never names another one.
    std::int64_t nextID = AM_Sqlite::queryInt64(on, "SELECT MAX(presetID) FROM main.presets;") + 1;
    ScanRowWriter writer(on);
    for (const std::int64_t id : plan.gone)
        writer.remove(id);
    if (plan.staleStatuses)
        AM_Sqlite::execute(on, "DELETE FROM main.presetFiles WHERE presetID NOT IN (SELECT presetID FROM "
                               "main.presets);");
    for (const ScanRecord& record : records) {
        if (record.type == kNoPreset) continue;
        if (record.storedID)
            writer.rewrite(*record.storedID, record);
        else
            writer.insert(nextID++, record);
    }
    if (!bulk) return;
    buildTextIndex(on);
    analyseTagIndex(on);
}

} // namespace AM_Presets
