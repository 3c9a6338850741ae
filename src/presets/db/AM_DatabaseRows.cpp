/*
 * Reads and changes the rows of the preset tables: presets with their texts, tags, marks and
 * folders. A file on its way in is matched to its root folder and handed to the single-file index,
 * which writes the rows; on the way out, rows become PresetEntry or PresetMeta values, with the
 * stored folder turned back into a file-system path. Three prepared queries live in slots tied to
 * the write connection, so they have to be replaced whenever that connection is. Changes end by
 * bumping the change counter, with the preset IDs where they are known. Some methods log a failure
 * and answer false or empty, while others let the exception through, so check which kind you call.
 */
#include <algorithm>
#include <span>
#include <vector>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_SingleFileIndex.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {
namespace {

// Ties a caller's field number to a column of the presets table. The column text is spliced into
// SQL as it stands, so it must be a plain column name.
struct FieldColumn {
    int field;
    const char* column;
};
// Numbers without an entry, such as 5 and 6, have no column. updateBankName tests 1 and 7 itself,
// so renumbering here has to be repeated there.
constexpr FieldColumn kFieldColumns[] = {{1, "author"}, {2, "desc"}, {3, "use"}, {4, "name"}, {7, "bank"}};

// The tag limit stands in the ON clause on purpose: in the WHERE clause it would drop every preset
// without a mark, whereas here such a preset still gives one row with a NULL tagID. The columns
// are read by position in getPresetInfo, so their order must not change.
constexpr const char* kPresetInfoSql =
    "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT "
    "JOIN tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE p.presetID=?;";
// getPresetMeta reads these columns one after the other, so a change of order here would swap the
// texts there.
constexpr const char* kPresetMetaSql = "SELECT author, desc, use, bank FROM main.presets WHERE presetID=?;";
// The order makes the tag IDs inside each group of PresetMeta::tags ascend.
constexpr const char* kPresetTagsSql = "SELECT tagID FROM main.tagMap WHERE presetID=? ORDER BY tagID;";

// Steps a write and answers whether it reported done.
bool stepDone(AM_Sqlite::Statement& statement) {
    // SQLite also reports done for a DELETE or UPDATE that matched no row, so true does not mean
    // that anything changed.
    return statement.step() == SQLITE_DONE;
}

// Expects the columns presetID, name, path, format and tagID in that order, which binds every SQL
// text given to queryPresets. A NULL tagID becomes the mark -1, and a folder under none of the
// roots leaves fsFolder empty.
PresetEntry entryOfRow(const AM_Sqlite::Statement& row, const DatabaseRows& rows) {
    PresetEntry entry;
    entry.presetID = row.columnInt64(0);
    entry.name = row.columnText(1);
    entry.dbFolder = row.columnText(2);
    entry.fsFolder = rows.toFileSystemPath(entry.dbFolder);
    entry.extension = presetTypeExtension(static_cast<PresetType>(row.columnInt64(3)));
    entry.favouriteMark = row.columnIsNull(4) ? -1 : static_cast<std::int32_t>(row.columnInt64(4));
    return entry;
}

// The preset's tags in the sub-groups of "Categories".
std::size_t countCategoryTags(const AM_Tags::Description& catalogue, const PresetMeta& meta) {
    const AM_Tags::TagGroup* categories = catalogue.findGroupByName("Categories", AM_Tags::compareExactly);
    // Without that group in the catalogue the count is 0.
    if (categories == nullptr) return 0;
    std::size_t count = 0;
    for (const auto& group : catalogue.groups) {
        // Only direct children count: tags in "Categories" itself or in a group two levels down
        // are left out.
        if (group->parentID != categories->tagGroupID) continue;
        const auto tags = meta.tags.find(group->tagGroupID);
        if (tags != meta.tags.end()) count += tags->second.size();
    }
    return count;
}

} // namespace

// Null for a number the table does not hold; callers must check before they build a string from
// it.
const char* presetFieldColumn(int field) {
    for (const FieldColumn& row : kFieldColumns)
        if (row.field == field) return row.column;
    return nullptr;
}

// Matches the folder and all below it. For "\A" the text is (path GLOB '\A\*' OR path = '\A'): the
// backslash before the star keeps a neighbour such as "\AB" out, and GLOB respects case, as the
// stored names do. The folder is escaped twice because a GLOB pattern and a plain literal have
// different special characters. `column` goes in unescaped and must be a column name from the
// code.
std::string buildOldPathCondition(const std::string& column, const std::string& databaseFolder) {
    const std::string escaped = AM_Sqlite::escapeGlobLiteral(databaseFolder);
    return "(" + column + " GLOB '" + escaped + "\\*' OR " + column + " = '" +
           AM_Sqlite::quoteLiteral(databaseFolder) + "')";
}

// The slots are built from `connection`, and members are initialised in the order the class
// declares them, so it has to be declared before the three slots.
DatabaseRows::DatabaseRows(const Collaborators& uses)
    : uses(uses), connection(uses.connection), presetInfoSlot(connection, kPresetInfoSql),
      presetMetaSlot(connection, kPresetMetaSql), presetTagsSlot(connection, kPresetTagsSql) {}

// A prepared statement belongs to the connection that made it, and SQLite cannot fully close a
// connection while one is left. Call this with a null connection before closing the old one, then
// with the new one to give the slots their queries again.
void DatabaseRows::useConnection(const AM_Sqlite::Connection& on) {
    presetInfoSlot = AM_Sqlite::StatementSlot(on, on ? kPresetInfoSql : "");
    presetMetaSlot = AM_Sqlite::StatementSlot(on, on ? kPresetMetaSql : "");
    presetTagsSlot = AM_Sqlite::StatementSlot(on, on ? kPresetTagsSql : "");
}

// ---- Rows

bool DatabaseRows::deletePreset(std::int64_t presetID, bool keepMarks) {
    try {
        // An immediate transaction takes SQLite's write lock at the start, so the removal cannot
        // read first and then find that another connection has become the writer.
        AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
        const bool removed = uses.singleFile.removePresetRows(connection, presetID, keepMarks);
        transaction.commit();
        // Reached only after the commit, so a failed removal leaves the counter alone; it is
        // bumped even when no row was removed. The span views the parameter itself and is valid
        // only during the call.
        uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
        return removed;
    } catch (const std::runtime_error& e) {
        AM_STD::debugPrintf("could not delete preset with id=%d, error: %s\n", static_cast<int>(presetID),
                            e.what());
        return false;
    }
}

// Compares the file's parent folder with each root. A file under none of them gives a RootFolder
// with both parts empty.
RootFolder DatabaseRows::rootOfFile(const std::filesystem::path& file) const {
    RootFolder found;
    for (const RootFolder& root : uses.roots)
        if (databaseFolderOf(root, file.parent_path())) found = root;
    return found;
}

// Indexes the file anew under the same ID, so IDs held elsewhere still fit. The old row must go
// first, since the new one takes its ID; passing true for keepMarks leaves the user's marks for
// the new row.
std::pair<std::int64_t, bool> DatabaseRows::reloadPreset(std::int64_t presetID,
                                                         const std::filesystem::path& file) {
    deletePreset(presetID, true);
    return addPresetFile(file, presetID);
}

// Walks the whole tree without following links to folders. A folder that cannot be opened, or a
// failed step to the next entry, ends the walk quietly. An entry whose type cannot be read is only
// skipped, because the increment overwrites its error. Each file goes through addPresetFile and so
// sends its own notifications.
void DatabaseRows::addPresetFolder(const std::filesystem::path& folder) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) addPresetFile(it->path());
}

std::pair<std::int64_t, bool> DatabaseRows::addPresetFile(const std::filesystem::path& file,
                                                          std::optional<std::int64_t> presetID) {
    // AppleDouble files hold the metadata macOS keeps beside a real file and are no presets, even
    // if their extension says so. They are turned away before any scan or notification.
    if (!isNotAppleDoubleFile(file)) return {0, false};
    const auto added = uses.singleFile.scanPresetFile(file, rootOfFile(file), presetID);
    // Sent whether or not the scan succeeded. addPresetFileByName and addPresetFiles send none, so
    // their callers have to see to it.
    uses.notices.notifyPresetsChanged(nullptr);
    uses.notices.notifyFoldersChanged(nullptr);
    return added;
}

std::pair<bool, std::int64_t> DatabaseRows::addPresetFileByName(const std::filesystem::path& folder,
                                                                const std::string& name,
                                                                const std::string& extension) {
    // Nothing is put between the two parts, so `extension` must bring its own dot.
    const std::filesystem::path file = folder / (name + extension);
    if (!isNotAppleDoubleFile(file)) return {false, 0};
    const auto [id, done] = uses.singleFile.scanPresetFile(file, rootOfFile(file), std::nullopt);
    // The pair is the other way round from addPresetFile: success first, then the ID.
    return {done, id};
}

std::vector<std::pair<std::int64_t, bool>>
DatabaseRows::addPresetFiles(const std::vector<std::filesystem::path>& files) {
    // Entry i always belongs to files[i]; a file that was skipped or failed keeps {0, false}.
    std::vector<std::pair<std::int64_t, bool>> added(files.size(), {0, false});
    // Gives up at once instead of waiting when a scan runs or the lock holder is not idle. This
    // first look uses the read connection, before the write lock is asked for.
    if (files.empty() || uses.scanRunning.load() ||
        !uses.globals.holderIdle(uses.lockHeld.load(), uses.connections.readConnection()))
        return added;
    try {
        // One commit for all: a commit waits for the disk, per file that was most of a copy's time.
        AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
        // Asked again because the answer may have changed before the transaction began. From here
        // on no other connection can write, so it holds until the commit.
        if (!uses.globals.holderIdle(uses.lockHeld.load(), connection)) return added;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!isNotAppleDoubleFile(files[i])) continue;
            // Limits the damage of one bad file to its own rows. With three files of which the
            // second fails, the result is {id, true}, {0, false}, {id, true}, and the first and
            // third are still committed.
            AM_Sqlite::Savepoint savepoint(connection, "addedFile");
            try {
                added[i] = {uses.singleFile.insertPresetFile(connection, files[i], rootOfFile(files[i]),
                                                             std::nullopt),
                            true};
            } catch (const std::exception& e) {
                AM_STD::debugPrintf("ERROR: scan single preset file '%s' - %s\n", files[i].c_str(), e.what());
                // SQLite rolled back the files before as well (a full disk): the failure ends them all.
                if (!AM_Sqlite::inTransaction(connection)) throw;
                savepoint.rollback();
                continue;
            }
            // Merges the file's rows into the surrounding transaction; they last only if that one
            // commits.
            savepoint.release();
        }
        transaction.commit();
        // Only the IDs that were really written are reported as changed.
        std::vector<std::int64_t> written;
        for (const auto& [id, done] : added)
            if (done) written.push_back(id);
        uses.globals.bumpChangeCounter(connection, written);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: could not index %d preset files - %s\n", static_cast<int>(files.size()),
                            e.what());
        // Entries filled in earlier name rows that went away with the transaction, so none of them
        // may be reported as added.
        std::fill(added.begin(), added.end(), std::pair<std::int64_t, bool>{0, false});
    }
    return added;
}

// Removes all the presets in one transaction. True means that the commit went through, not that
// each ID existed.
bool DatabaseRows::deletePresets(const std::vector<std::int64_t>& presetIDs, bool keepMarks) {
    try {
        AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
        for (const std::int64_t presetID : presetIDs)
            uses.singleFile.removePresetRows(connection, presetID, keepMarks);
        // A failed commit shows here as a result code, and the counter is then left as it was.
        if (transaction.end() != SQLITE_OK) return false;
        uses.globals.bumpChangeCounter(connection, presetIDs);
        return true;
    } catch (const std::runtime_error& e) {
        AM_STD::debugPrintf("could not delete %d presets, error: %s\n", static_cast<int>(presetIDs.size()),
                            e.what());
        return false;
    }
}

// Presets in different folders may share a name and format, hence a list, in no promised order.
std::vector<std::int64_t> DatabaseRows::getPresetIDsByName(const std::string& name,
                                                           const std::string& extension) {
    AM_Sqlite::Statement query(connection, "SELECT presetID FROM main.presets WHERE name=? AND format=?;");
    query.bindTextAsIs(1, name);
    query.bindInt64(2, presetTypeFromExtension(extension));
    std::vector<std::int64_t> ids;
    while (query.step() == SQLITE_ROW)
        ids.push_back(query.columnInt64(0));
    return ids;
}

std::optional<std::int64_t> DatabaseRows::findPresetID(const std::string& name, PresetType format,
                                                       const std::string& databaseFolder) {
    return uses.singleFile.findPresetID(connection, name, format, databaseFolder);
}

std::optional<std::int64_t> DatabaseRows::getPresetID(const AM_Sqlite::Connection& on,
                                                      const std::filesystem::path& file) {
    const std::string folder = toDatabasePath(file.parent_path());
    // Empty means that the file lies under none of the roots, so it can have no row to look for.
    if (folder.empty()) return std::nullopt;
    // Only the last extension is cut off: "Pad.v2.fxp" is looked up under the name "Pad.v2".
    return uses.singleFile.findPresetID(on, file.stem().string(), presetTypeFromExtension(file), folder);
}

std::optional<std::int64_t> DatabaseRows::getPresetID(const std::filesystem::path& file) {
    return getPresetID(connection, file);
}

// ---- Tags and marks

bool DatabaseRows::hasTag(std::int64_t presetID, std::int64_t tagID) {
    AM_Sqlite::Statement query(connection,
                               "SELECT COUNT(presetID) FROM main.tagMap WHERE presetID=? AND tagID=?;");
    query.bindInt64(1, presetID);
    query.bindInt64(2, tagID);
    return query.step() == SQLITE_ROW && query.columnInt64(0) > 0;
}

bool DatabaseRows::addTag(std::int64_t presetID, std::int64_t tagID) {
    // -1 is what PresetEntry uses for "no mark", so it must not be stored as a tag.
    if (tagID == -1) return false;
    try {
        const AM_Tags::TagGroup* group = uses.catalogue.findGroupForTag(tagID);
        // The new tag would be one more, hence >=: with one place left it is still accepted, with
        // none it is refused. A tag whose group is unknown or has no parent skips the limit.
        if (group != nullptr && group->parentID &&
            countCategoryTags(uses.catalogue, getPresetMeta(presetID)) >=
                static_cast<std::size_t>(kMaxCategoryTags))
            return false;
        // Keeps a tag from being stored twice for one preset, which countTags would count twice.
        // Nothing changes, so the counter is not bumped.
        if (hasTag(presetID, tagID)) return true;
        AM_Sqlite::Statement insert(connection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
        insert.bindInt64(1, presetID);
        insert.bindInt64(2, tagID);
        const bool done = stepDone(insert);
        uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
        return done;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
}

// Also true when the preset did not have the tag. Unlike addTag, an SQLite exception passes on to
// the caller.
bool DatabaseRows::removeTag(std::int64_t presetID, std::int64_t tagID) {
    AM_Sqlite::Statement remove(connection, "DELETE FROM main.tagMap WHERE presetID=? AND tagID=?;");
    remove.bindInt64(1, presetID);
    remove.bindInt64(2, tagID);
    const bool done = stepDone(remove);
    uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
    return done;
}

// Both ends belong to the range: 1 to 9999 removes tag 9999 and keeps 10000. With `lowest` above
// `highest` nothing is removed.
bool DatabaseRows::removeTagsInRange(std::int64_t presetID, std::int64_t lowest, std::int64_t highest) {
    AM_Sqlite::Statement remove(connection,
                                "DELETE FROM main.tagMap WHERE presetID=? AND tagID>=? AND tagID<=?;");
    remove.bindInt64(1, presetID);
    remove.bindInt64(2, lowest);
    remove.bindInt64(3, highest);
    const bool done = stepDone(remove);
    uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
    return done;
}

// Leaves out the IDs below 10000, which kPresetInfoSql reads as marks: a preset with the tags 3,
// 10001 and 10020 counts 2.
std::int64_t DatabaseRows::countTags(std::int64_t presetID) {
    AM_Sqlite::Statement query(connection,
                               "SELECT COUNT(tagID) FROM main.tagMap WHERE presetID=? AND tagID >= 10000;");
    query.bindInt64(1, presetID);
    return query.step() == SQLITE_ROW ? query.columnInt64(0) : 0;
}

// Reads any field of kFieldColumns, not just the bank: 1 gives the author, 7 the bank. An empty
// answer may mean an empty field, an unknown preset or a logged failure.
std::string DatabaseRows::getBank(int field, std::int64_t presetID) {
    const char* column = presetFieldColumn(field);
    // SQLite cannot bind a column name as a parameter, so it is joined in; it comes from the fixed
    // table, never from the caller's text.
    const std::string sql =
        std::string("select ") + (column != nullptr ? column : "") + " FROM main.presets WHERE presetID = ?;";
    try {
        AM_Sqlite::Statement query(connection, sql);
        query.bindInt64(1, presetID);
        return query.step() == SQLITE_ROW ? query.columnText(0) : std::string();
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: Database::Impl::getBank() query '%s' sqlite error:%s\n", sql.c_str(),
                            e.what());
        return {};
    }
}

// Renames an author (1) or a bank (7) in every preset that holds exactly the old value; for other
// fields it does nothing.
void DatabaseRows::updateBankName(int field, const std::string& newValue, const std::string& oldValue) {
    const char* sql = field == 1   ? "UPDATE main.presets SET author=? WHERE author=?;"
                      : field == 7 ? "UPDATE main.presets SET bank=? WHERE bank=?;"
                                   : nullptr;
    if (sql == nullptr) return;
    try {
        AM_Sqlite::Statement update(connection, sql);
        update.bindTextAsIs(1, newValue);
        update.bindTextAsIs(2, oldValue);
        update.step();
        // No IDs are given, because the statement does not tell which presets it touched.
        uses.globals.bumpChangeCounter(connection);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: Database::Impl::updateBankName() query '%s' sqlite error:%s\n", sql,
                            e.what());
    }
}

// ---- Reading rows

std::vector<std::string> DatabaseRows::queryStrings(const std::string& sql) {
    // Filled row by row, so after a failure the caller gets the texts read up to then.
    std::vector<std::string> texts;
    try {
        AM_Sqlite::Statement query(connection, sql);
        while (query.step() == SQLITE_ROW)
            texts.push_back(query.columnText(0));
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    return texts;
}

// 0 stands for "no row" as well as for a real 0; a failing query throws.
std::int64_t DatabaseRows::queryInt64(const std::string& sql) {
    AM_Sqlite::Statement query(connection, sql);
    return query.step() == SQLITE_ROW ? query.columnInt64(0) : 0;
}

std::int64_t DatabaseRows::queryInt64WithParams(const std::string& sql,
                                                const std::vector<std::string>& texts) {
    AM_Sqlite::Statement query(connection, sql);
    // Bound as queryPresetsWithParams binds them: an empty text is '', so that a count and a listing of
    // the same condition agree (an empty value is stored as '', never as NULL).
    for (std::size_t i = 0; i < texts.size(); ++i)
        query.bindTextAsIs(static_cast<int>(i) + 1, texts[i]);
    return query.step() == SQLITE_ROW ? query.columnInt64(0) : 0;
}

// The statement must come with its parameters bound and its columns in the order entryOfRow
// expects.
std::vector<PresetEntry> DatabaseRows::readPresetRows(AM_Sqlite::Statement& statement) const {
    std::vector<PresetEntry> entries;
    while (statement.step() == SQLITE_ROW)
        entries.push_back(entryOfRow(statement, *this));
    return entries;
}

std::vector<PresetEntry> DatabaseRows::queryPresets(const std::string& sql,
                                                    const PresetComparator& comparator) {
    return queryPresetsWithParams(sql, {}, comparator);
}

std::vector<PresetEntry> DatabaseRows::queryPresetsWithParams(const std::string& sql,
                                                              const std::vector<std::string>& texts,
                                                              const PresetComparator& comparator) {
    AM_Sqlite::Statement query(connection, sql);
    for (std::size_t i = 0; i < texts.size(); ++i)
        query.bindTextAsIs(static_cast<int>(i) + 1, texts[i]);
    std::vector<PresetEntry> entries = readPresetRows(query);
    // Without a comparator the order of the SQL stays. std::sort does not keep equal entries in
    // place, so a comparator must settle ties itself if their order matters.
    if (comparator) std::sort(entries.begin(), entries.end(), comparator);
    return entries;
}

std::string DatabaseRows::getPresetPath(std::int64_t presetID) {
    try {
        AM_Sqlite::Statement query(connection, "SELECT path FROM main.presets WHERE presetID=?;");
        query.bindInt64(1, presetID);
        return query.step() == SQLITE_ROW ? query.columnText(0) : std::string();
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return {};
    }
}

std::optional<PresetEntry> DatabaseRows::getPresetInfo(std::int64_t presetID) {
    // The slot is reused by each call, so it is reset before the new ID is bound.
    presetInfoSlot.reset().bindInt64(presetID);
    std::optional<PresetEntry> entry;
    if (presetInfoSlot.step() == SQLITE_ROW) {
        // Each read takes the next column, so the reads below must follow the column order of
        // kPresetInfoSql.
        presetInfoSlot.setIndex(0);
        PresetEntry read;
        read.presetID = presetInfoSlot.readInt64();
        read.name = presetInfoSlot.readText();
        read.dbFolder = presetInfoSlot.readText();
        read.fsFolder = toFileSystemPath(read.dbFolder);
        read.extension = presetTypeExtension(static_cast<PresetType>(presetInfoSlot.readInt64()));
        // Read as text because a NULL read as a number would be 0 and pass for a mark. As text it
        // is empty and becomes -1; other values are below 10000 and fit an int.
        const std::string mark = presetInfoSlot.readText();
        read.favouriteMark = mark.empty() ? -1 : std::stoi(mark);
        entry = std::move(read);
    }
    // Only the first row was stepped, so the query may not have run to its end; left like that, it
    // would hold SQLite's read transaction open.
    presetInfoSlot.drop();
    return entry;
}

// An unknown preset gives an empty result, not an error.
PresetMeta DatabaseRows::getPresetMeta(std::int64_t presetID) {
    PresetMeta meta;
    presetMetaSlot.reset().bindInt64(presetID);
    if (presetMetaSlot.step() == SQLITE_ROW) {
        presetMetaSlot.setIndex(0);
        meta.author = presetMetaSlot.readText();
        meta.description = presetMetaSlot.readText();
        meta.usage = presetMetaSlot.readText();
        meta.bank = presetMetaSlot.readText();
    }
    presetMetaSlot.finish();
    presetTagsSlot.reset().bindInt64(presetID);
    while (presetTagsSlot.step() == SQLITE_ROW) {
        presetTagsSlot.setIndex(0);
        const std::int64_t tagID = presetTagsSlot.readInt64();
        // Tags are filed under their group's ID; one that the catalogue places in no group is left
        // out of the result, though its row stays.
        if (const AM_Tags::TagGroup* group = uses.catalogue.findGroupForTag(tagID))
            meta.tags[group->tagGroupID].push_back(tagID);
    }
    presetTagsSlot.finish();
    return meta;
}

// ---- Paths

std::string DatabaseRows::toDatabasePath(const std::filesystem::path& fileSystemPath) const {
    // The first root that holds the path decides.
    for (const RootFolder& root : uses.roots)
        if (const auto folder = databaseFolderOf(root, fileSystemPath)) return *folder;
    return {};
}

// An empty path means that no root holds the database path.
std::filesystem::path DatabaseRows::toFileSystemPath(const std::string& databasePath) const {
    return fileSystemFolderOf(uses.roots, databasePath).value_or(std::filesystem::path());
}

// ---- Changes

void DatabaseRows::renamePreset(std::int64_t presetID, const std::string& newName) {
    try {
        AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
        AM_Sqlite::Statement update(connection, "UPDATE main.presets SET name=? WHERE presetID=?;");
        update.bindTextAsIs(1, newName);
        update.bindInt64(2, presetID);
        update.step();
        transaction.commit();
        uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

// The folder is stored without conversion, so it must already be in database form (see
// toDatabasePath).
void DatabaseRows::setPresetPath(std::int64_t presetID, const std::string& databaseFolder) {
    try {
        AM_Sqlite::Statement update(connection, "UPDATE main.presets SET path=? WHERE presetID=?;");
        update.bindTextAsIs(1, databaseFolder);
        update.bindInt64(2, presetID);
        update.step();
        uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

// Each path comes once, however many presets share it; the folder itself is among them only if
// presets lie directly in it.
std::vector<std::string> DatabaseRows::getPathsUnderFolder(const std::string& databaseFolder) {
    return queryStrings("SELECT path FROM main.presets WHERE " +
                        buildOldPathCondition("path", databaseFolder) + " GROUP BY path;");
}

void DatabaseRows::renameFolder(const std::string& oldFolder, const std::string& newFolder,
                                bool recreateCache) {
    std::vector<std::string> paths = getPathsUnderFolder(oldFolder);
    // The list may hold this path already; the second update then has nothing more to change.
    paths.push_back(oldFolder);
    for (const std::string& path : paths) {
        // Swaps the front part only: renaming "\A" to "\B" turns "\A\Sub" into "\B" plus "\Sub",
        // so "\B\Sub".
        const std::string newPath = path == oldFolder ? newFolder : newFolder + path.substr(oldFolder.size());
        try {
            AM_Sqlite::Statement update(connection, "UPDATE main.presets SET path=? WHERE path=?;");
            update.bindTextAsIs(1, newPath);
            update.bindTextAsIs(2, path);
            update.step();
        } catch (const AM_Sqlite::sqlite_exception& e) {
            AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        }
    }
    // With false, the caller has to see that the folder cache is rebuilt.
    if (recreateCache) uses.folders.recreateFolderCache();
    uses.globals.bumpChangeCounter(connection);
}

void DatabaseRows::removeFolder(const std::string& databaseFolder) {
    const std::string presets = buildOldPathCondition("path", databaseFolder);
    try {
        AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
        // The tags go first, because they are found through the preset rows that the next
        // statement deletes. Foreign keys are switched off on this connection, so SQLite would not
        // remove them by itself.
        AM_Sqlite::execute(
            connection,
            "DELETE FROM main.tagMap WHERE presetID IN (SELECT presetID FROM main.presets WHERE " + presets +
                ");");
        AM_Sqlite::execute(connection, "DELETE FROM main.presets WHERE " + presets + ";");
        AM_Sqlite::execute(connection, "DELETE FROM main.dirCache WHERE " +
                                           buildOldPathCondition("dbPath", databaseFolder) + ";");
        // Inside the transaction, so that the stamp and the removal take effect together or not at
        // all.
        FolderCacheNode::stampChange(connection);
        transaction.commit();
        uses.globals.bumpChangeCounter(connection);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("could not delete presets in dir '%s', error: %s\n", databaseFolder.c_str(),
                            e.what());
    }
    // Runs after a failure too, so that the caches are read again whatever became of the
    // transaction.
    uses.folders.reloadFolderCaches();
}

void DatabaseRows::setPresetField(std::int64_t presetID, int field, const std::string& text) {
    const char* column = presetFieldColumn(field);
    const std::string name = column != nullptr ? column : "";
    try {
        // The column name has to be joined in, but the text is bound, so quotes in it need no
        // escaping.
        AM_Sqlite::Statement update(connection, "UPDATE main.presets SET " + name + "=? WHERE presetID=?;");
        update.bindTextAsIs(1, text);
        update.bindInt64(2, presetID);
        update.step();
        uses.globals.bumpChangeCounter(connection, std::span(&presetID, 1));
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("could not change field %s to '%s' for presetID %lld, error: %s\n", name.c_str(),
                            text.c_str(), static_cast<long long>(presetID), e.what());
    }
}

} // namespace AM_Presets
