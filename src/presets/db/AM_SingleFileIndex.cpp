/*
 * Brings the rows of one preset file up to date without a full scan. The scan entry point checks
 * twice that no scan is in the way, then reads the file, writes its rows and commits in one
 * immediate transaction, and bumps the change counter only after that. The insert, find and remove
 * steps take the connection as a parameter and open no transaction, so a caller can join them to
 * its own. Deletions and new IDs are tied together by the shared highest removed ID.
 */
#include "presets/db/AM_SingleFileIndex.h"

#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseHeaderReader.h"
#include "presets/db/AM_ScanRowWriter.h"

namespace AM_Presets {

std::pair<std::int64_t, bool> SingleFileIndex::scanPresetFile(const std::filesystem::path& file,
                                                              const RootFolder& root,
                                                              std::optional<std::int64_t> presetID) {
    // A follower asks the stored state first, so that it never waits for the write lock of a holder's scan.
    if (uses.scanRunning.load() ||
        !uses.globals.holderIdle(uses.lockHeld.load(), uses.connections.readConnection()))
        return {0, false};
    // The guard is destroyed before the handler runs, so a throw ahead of the commit has already
    // been rolled back when it is logged.
    try {
        AM_Sqlite::Transaction transaction(uses.connection, AM_Sqlite::Transaction::Kind::immediate);
        // Asked again on the write connection: the answer may have changed since the first check,
        // while BEGIN IMMEDIATE waited for the lock.
        if (!uses.globals.holderIdle(uses.lockHeld.load(), uses.connection)) {
            transaction.rollback();
            return {0, false};
        }
        const std::int64_t id = insertPresetFile(uses.connection, file, root, presetID);
        transaction.commit();
        uses.globals.bumpChangeCounter(uses.connection, std::span(&id, 1));
        return {id, true};
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: scan single preset file '%s' - %s\n", file.c_str(), e.what());
        return {0, false};
    }
}

ScanRecord SingleFileIndex::readPresetFile(const std::filesystem::path& file, const RootFolder& root) const {
    std::vector<ScanRecord> records;
    const auto databaseFolder = databaseFolderOf(root, file.parent_path());
    if (!databaseFolder) throw std::runtime_error("the file is not below the root folder");
    collectPresetFile(file.native(), *databaseFolder, records);
    if (records.empty()) throw std::runtime_error("the file is not a preset");
    ScanRecord& record = records.front();
    if (record.type == kH2p) {
        std::map<std::string, int> droppedTags;
        uses.headerReader.read(record, droppedTags, -1, false);
    }
    // The record is a reference into the local vector, so a plain return would copy it.
    return std::move(record);
}

std::int64_t SingleFileIndex::insertPresetFile(const AM_Sqlite::Connection& on,
                                               const std::filesystem::path& file, const RootFolder& root,
                                               std::optional<std::int64_t> presetID) const {
    // Read before any row is touched, so a file that cannot be read throws with its old row still
    // in place.
    const ScanRecord record = readPresetFile(file, root);
    if (!presetID) presetID = takeRowOfFile(on, record);
    // With a highest stored ID of 41 and a highest removed ID of 57 the new row gets 58, so a
    // deleted preset's ID is not handed to another file. An empty table gives NULL, read as 0.
    const std::int64_t id =
        presetID.value_or(std::max(AM_Sqlite::queryInt64(on, "SELECT MAX(presetID) FROM main.presets;"),
                                   uses.highestRemovedID.load()) +
                          1);
    if (!ScanRowWriter(on).insert(id, record)) throw std::runtime_error("the row was not written");
    return id;
}

// Another object of the library may have written the file's row between this one's write of the file and
// its row: a holder's scan that met the new file on disk first. The file keeps that one row's ID, read anew,
// with its marks, instead of a second row beside it.
std::optional<std::int64_t> SingleFileIndex::takeRowOfFile(const AM_Sqlite::Connection& on,
                                                           const ScanRecord& record) const {
    const auto id = findPresetID(on, record.name, record.type, record.databaseFolder);
    if (id && !removePresetRows(on, *id, true)) throw std::runtime_error("the file's row was not replaced");
    return id;
}

bool SingleFileIndex::removePresetRows(const AM_Sqlite::Connection& on, std::int64_t presetID,
                                       bool keepMarks) const {
    // With keepMarks, the tagMap rows with a tagID below 10000 stay and are picked up by the row
    // written next under the same ID.
    AM_Sqlite::Statement tags(on, keepMarks ? "DELETE FROM main.tagMap WHERE presetID=? AND tagID >= 10000;"
                                            : "DELETE FROM main.tagMap WHERE presetID=?;");
    tags.bindInt64(1, presetID);
    // step() throws on an SQLite error, so callers must expect an exception as well as false.
    if (tags.step() != SQLITE_DONE) return false;
    AM_Sqlite::Statement preset(on, "DELETE FROM main.presets WHERE presetID=?;");
    preset.bindInt64(1, presetID);
    if (preset.step() != SQLITE_DONE) return false;
    // Raises the shared maximum without a lock. A failed exchange reloads the current value, and
    // the loop ends once that is at least presetID. A later rollback does not lower it, which only
    // leaves a gap in the IDs.
    for (std::int64_t highest = uses.highestRemovedID.load();
         presetID > highest && !uses.highestRemovedID.compare_exchange_weak(highest, presetID);) {
    }
    return true;
}

std::optional<std::int64_t> SingleFileIndex::findPresetID(const AM_Sqlite::Connection& on,
                                                          const std::string& name, PresetType format,
                                                          const std::string& databaseFolder) const {
    AM_Sqlite::Statement query(on, "SELECT presetID FROM main.presets WHERE name=? AND format=? AND path=?;");
    // Bound as is, because an empty text bound as NULL would match no row with "=".
    query.bindTextAsIs(1, name);
    query.bindInt64(2, format);
    query.bindTextAsIs(3, databaseFolder);
    if (query.step() != SQLITE_ROW) return std::nullopt;
    return query.columnInt64(0);
}

} // namespace AM_Presets
