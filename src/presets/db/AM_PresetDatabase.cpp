#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadName.h"
#include "platform/posix/ThreadPriority.h"
#include "presets/db/AM_TagsDatabase.h"

namespace AM_Presets {
namespace {

constexpr const char* kPresetTables =
    "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name "
    "TEXT NOT NULL,format INT NOT NULL,path "
    "TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank "
    "TEXT);CREATE TABLE main.tagMap(presetID "
    "INTEGER NOT NULL,tagID INTEGER NOT NULL);CREATE INDEX idb ON "
    "presets(bank);CREATE INDEX idx ON presets(name, format, path);CREATE "
    "INDEX idp ON tagMap(presetID);CREATE INDEX ipa ON presets(path);CREATE "
    "INDEX inc ON presets(name COLLATE NOCASE, format, path);CREATE INDEX itp ON "
    "tagMap(tagID, presetID);CREATE INDEX ipi ON presets(presetID);";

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

bool schemaHas(const AM_Sqlite::Connection& connection, const char* type, const char* name) {
    // Names compare as SQLite compares them: without regard to ASCII case.
    AM_Sqlite::Statement query(connection,
                               "SELECT 1 FROM main.sqlite_master WHERE type=? AND name=? COLLATE NOCASE;");
    query.bindText(1, type);
    query.bindText(2, name);
    return query.step() == SQLITE_ROW;
}

std::string quoted(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

std::string productOf(const AM_Sqlite::Connection& connection) {
    const char* name = sqlite3_db_filename(connection.get(), "main");
    return name != nullptr ? quoted(name) : std::string();
}

} // namespace

std::shared_ptr<Database> Database::create(const std::filesystem::path& databasePath) {
    return std::shared_ptr<Database>(new Database(databasePath));
}

std::shared_ptr<Database> Database::createInMemory() {
    return create(":memory:");
}

Database::Database(const std::filesystem::path& path) : impl(std::make_unique<DatabaseImpl>(*this, path)) {}

Database::~Database() = default;

void Database::addRootFolder(const std::string& databaseRoot, const std::filesystem::path& fileSystemRoot) {
    impl->addRootFolder(databaseRoot, fileSystemRoot);
}

void Database::addUpdatesDelegate(DatabaseUpdatesDelegate& delegate) {
    impl->addUpdatesDelegate(delegate);
}

void Database::removeUpdatesDelegate(DatabaseUpdatesDelegate& delegate) {
    impl->removeUpdatesDelegate(delegate);
}

bool Database::deletePreset(std::int64_t presetID) {
    return impl->presetRows().deletePreset(presetID, false);
}

std::pair<std::int64_t, bool> Database::reloadPreset(std::int64_t presetID,
                                                     const std::filesystem::path& file) {
    impl->presetRows().deletePreset(presetID, true);
    return impl->presetRows().addPresetFile(file, presetID);
}

std::vector<PresetEntry> Database::queryPresets(const std::string& sql, const PresetComparator& comparator) {
    return impl->presetRows().queryPresets(sql, comparator);
}

std::vector<PresetEntry> Database::queryPresetsWithParams(const std::string& sql,
                                                          const std::vector<std::string>& texts,
                                                          const PresetComparator& comparator) {
    return impl->presetRows().queryPresetsWithParams(sql, texts, comparator);
}

std::string Database::getPresetPath(std::int64_t presetID) {
    return impl->presetRows().getPresetPath(presetID);
}

std::optional<PresetEntry> Database::getPresetInfo(std::int64_t presetID) {
    return impl->presetRows().getPresetInfo(presetID);
}

PresetMeta Database::getPresetMeta(std::int64_t presetID) {
    return impl->presetRows().getPresetMeta(presetID);
}

void Database::setPresetField(std::int64_t presetID, int field, const std::string& text) {
    impl->presetRows().setPresetField(presetID, field, text);
}

void Database::setPresetPath(std::int64_t presetID, const std::string& databaseFolder) {
    impl->presetRows().setPresetPath(presetID, databaseFolder);
}

void Database::renamePreset(std::int64_t presetID, const std::string& newName) {
    impl->presetRows().renamePreset(presetID, newName);
}

void Database::setFavouriteMark(std::int64_t presetID, int index) {
    impl->favouriteMarks().setMark(impl->writeConnection(), presetID, index);
}

std::int64_t Database::countTags(std::int64_t presetID) {
    return impl->presetRows().countTags(presetID);
}

std::string Database::getBank(int field, std::int64_t presetID) {
    return impl->presetRows().getBank(field, presetID);
}

bool Database::writeFavouritesFile(const std::filesystem::path& file, const std::string& manufacturer,
                                   const std::string& mainProduct, const std::string& subProduct,
                                   std::optional<int> mark) {
    return impl->favouriteMarks().writeFile(file, manufacturer, mainProduct, subProduct, mark);
}

FavouritesReadResult Database::readFavouritesFile(const std::filesystem::path& file,
                                                  const std::string& manufacturer,
                                                  const std::string& mainProduct,
                                                  const std::string& subProduct, std::optional<int> mark,
                                                  std::optional<int> targetMark) {
    return impl->favouriteMarks().readFile(file, manufacturer, mainProduct, subProduct, mark, targetMark);
}

void Database::removeFavouriteMarks(const std::optional<std::vector<int>>& marks) {
    impl->favouriteMarks().removeMarks(marks);
}

bool Database::checkForExternalChange() {
    return impl->checkForExternalChange();
}

bool Database::isCachedFolder(const std::filesystem::path& path) const {
    return impl->isCachedFolder(path);
}

DatabaseImpl::DatabaseImpl(Database& owner, std::filesystem::path path)
    : owner(owner), databasePath(std::move(path)), connection(AM_Sqlite::openDatabase(databasePath)),
      lock(databasePath.string() + ".lock"), rows(*this, connection), favourites(*this, connection) {
    recovery.configureConnection();
}

void DatabaseImpl::prepareStatementSlots() {
    rows.useConnection(connection);
    favourites.useConnection(connection);
}

DatabaseImpl::~DatabaseImpl() {
    abortScan();
}

void DatabaseImpl::addRootFolder(const std::string& databaseRoot,
                                 const std::filesystem::path& fileSystemRoot) {
    const bool known = std::any_of(roots.begin(), roots.end(),
                                   [&](const RootFolder& root) { return root.databaseRoot == databaseRoot; });
    if (!known) roots.push_back({databaseRoot, fileSystemRoot});
}

double DatabaseImpl::secondsSinceOrigin() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - timingOrigin).count();
}

GlobalsCheck DatabaseImpl::checkGlobals() {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    GlobalsCheck result = GlobalsCheck::created;
    if (schemaHas(connection, "table", "globals")) {
        const std::int64_t version = AM_Sqlite::queryInt64(connection, "SELECT version FROM main.globals;");
        // A current file is left as it is: a start that finds nothing changed writes nothing to it (the
        // count of opens and the time of the last one stay those of its creation).
        if (version >= kSchemaVersion) return GlobalsCheck::current;
        AM_Sqlite::execute(connection, "DROP TABLE IF EXISTS main.globals;");
        if (version < 3)
            AM_Sqlite::execute(connection,
                               "DROP TABLE IF EXISTS main.tags; DROP TABLE IF EXISTS main.tagGroups;");
        result = GlobalsCheck::remade;
    }
    const std::string nowText = std::to_string(now);
    try {
        AM_Sqlite::execute(
            connection,
            "CREATE TABLE main.globals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT "
            "NULL,lastUp INT,count INT,dbcc INT NOT NULL,scan INT NOT NULL,tagCreate INT NO NULL);"
            "INSERT INTO main.globals(version, product, creation, lastUp, count, dbcc, scan, "
            "tagCreate) VALUES(" +
                std::to_string(kSchemaVersion) + ", '" + productOf(connection) + "', " + nowText + "," +
                nowText + "," + " 1, 0, 1, 0);");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("could not create tables, error: %s\n", e.what());
    }
    return result;
}

bool DatabaseImpl::createPresetTables() {
    const bool existed = schemaHas(connection, "table", "presets");
    try {
        if (existed) {
            const double start = secondsSinceOrigin();
            AM_Sqlite::execute(connection,
                               "DROP TABLE IF EXISTS main.tagMap; DROP TABLE IF EXISTS main.search; "
                               "DROP TABLE IF EXISTS main.presetText; DROP TABLE IF EXISTS main.presets; "
                               "DROP TABLE IF EXISTS main.presetFiles;");
            AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(), "clean old scan tables",
                                secondsSinceOrigin() - start);
        }
        const double start = secondsSinceOrigin();
        AM_Sqlite::execute(connection, kPresetTables);
        DatabaseIncremental::createFileStatusTable(connection);
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(), "database setup",
                            secondsSinceOrigin() - start);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("could not create tables, error: %s\n", e.what());
        throw;
    }
    buildTextIndex(connection);
    return existed;
}

bool DatabaseImpl::hasFileStatuses() const {
    try {
        return AM_Sqlite::queryInt64(connection,
                                     "SELECT EXISTS (SELECT 1 FROM main.presetFiles) OR NOT EXISTS "
                                     "(SELECT 1 FROM main.presets);") == 1;
    } catch (const AM_Sqlite::sqlite_exception&) {
        return false;
    }
}

bool DatabaseImpl::hasTextIndex() const {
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

void DatabaseImpl::dropTextIndex(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kDropTextIndex);
}

bool DatabaseImpl::buildTextIndex(const AM_Sqlite::Connection& on) {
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

void DatabaseImpl::dropIndexes(const AM_Sqlite::Connection& on) {
    for (const IndexRow& index : kIndexes)
        AM_Sqlite::execute(on, std::string("DROP INDEX IF EXISTS main.") + index.name + ";");
}

void DatabaseImpl::createIndexes(const AM_Sqlite::Connection& on) {
    for (const IndexRow& index : kIndexes)
        AM_Sqlite::execute(on, index.sql);
}

void DatabaseImpl::repairIndexes() {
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
    if (hasTextIndex()) return;
    AM_STD::debugPrint("WARNING: the text index didn't exist. Trying to create.\n");
    buildTextIndex(connection);
}

bool DatabaseImpl::tagsInSync(const AM_Sqlite::Connection& on) const {
    return AM_Sqlite::queryInt64(on, "SELECT creation FROM tagsDB.tagGlobals;") ==
           AM_Sqlite::queryInt64(on, "SELECT tagCreate FROM main.globals;");
}

void DatabaseImpl::attachTagsDatabase(const AM_Sqlite::Connection& on) const {
    AM_Sqlite::execute(on, "ATTACH DATABASE '" + quoted(tagsDatabasePath.string()) + "' AS tagsDB;");
}

StoredScanState DatabaseImpl::readStoredScanState(const AM_Sqlite::Connection& on) const {
    try {
        switch (AM_Sqlite::queryInt64(on, "SELECT scan FROM main.globals;")) {
        case 1:
            return StoredScanState::rebuild;
        case 2:
            return StoredScanState::rescan;
        case 3:
            return StoredScanState::aborted;
        default:
            return StoredScanState::complete;
        }
    } catch (const AM_Sqlite::sqlite_exception&) {
        return StoredScanState::rebuild;
    }
}

void DatabaseImpl::setStoredScanState(const AM_Sqlite::Connection& on, StoredScanState value) const {
    AM_Sqlite::execute(on, "UPDATE main.globals SET scan=" + std::to_string(static_cast<int>(value)) + ";");
    announceChange();
}

bool DatabaseImpl::open(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath,
                        const OpenOptions& options) {
    timingOrigin = std::chrono::steady_clock::now();
    if (state.load() != DatabaseState::constructed) {
        reloadSearchLists();
        return false;
    }
    state = DatabaseState::opening;
    if (!isInMemory() && changes.open(databasePath.string() + ".changes")) generationSeen = changes.load();
    // The lock first: an object that finds another holder writes nothing at all, so it never waits for the
    // holder's scan, which keeps the write lock for as long as it writes its rows.
    lockHeld = isInMemory() || lock.lock();
    if (!lockHeld) return openFollowing(tagListPath, nksMappingPath);
    carried.findPending();
    recovery.setAsideWhenUnusable();
    try {
        return openHolding(tagListPath, nksMappingPath, options);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Damage the check did not see (a broken page of a table) shows when the open reads it.
        if (isInMemory() || !(isDamage(e) || isFullWithRoomLeft(e, databasePath))) throw;
        recovery.setAside(e.what());
        history.reset();
        saved.reset();
        return openHolding(tagListPath, nksMappingPath, options);
    }
}

bool DatabaseImpl::openHolding(const std::filesystem::path& tagListPath,
                               const std::filesystem::path& nksMappingPath, const OpenOptions& options) {
    const GlobalsCheck check = checkGlobals();
    // The marks live in the rows the rebuild below drops.
    if (check == GlobalsCheck::remade) favourites.dump(options.profile);
    if (check == GlobalsCheck::current) {
        repairIndexes();
        const auto tree = publishedFolders();
        if (!tree || tree->children.empty()) loadPublishedFolderCache(options.profile);
    } else {
        createPresetTables();
    }

    loadTags(tagListPath, nksMappingPath);
    openSearchLists(true);
    // A file an earlier version wrote gets the folder tree's stamp once.
    try {
        FolderCacheNode::keepStamp(connection);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }

    // Followed from the value the file holds: other objects compare it with theirs to see a change. The
    // other processes of the library are told that a holder has opened it.
    cachedChangeCounter = AM_Sqlite::queryInt64(connection, "SELECT dbcc FROM main.globals;");
    announceChange();
    bool scanAsked = false;
    bool outOfSync = false;
    // Only a file whose last scan completed or was stopped (both leave whole transactions) is trusted
    // to hold rows that match the stored file statuses; after a crash, or with the tags changed, every
    // file is read again.
    bool incremental = false;
    switch (readStoredScanState(connection)) {
    case StoredScanState::rebuild:
    case StoredScanState::rescan:
        AM_STD::debugPrint("ALERT! Recovering database from crash or misbehaving host...\n");
        scanAsked = true;
        break;
    case StoredScanState::aborted:
        AM_STD::debugPrint("Recovering database from quitting while scanning...\n");
        scanAsked = true;
        incremental = true;
        break;
    case StoredScanState::complete:
        if (!tagsInSync(connection)) {
            AM_STD::debugPrint(
                "TagsDB and PresetDB out of sync (tag creation changed). Requires scanning...\n");
            scanAsked = outOfSync = true;
        }
        incremental = !outOfSync;
        break;
    }
    // A file written before the file statuses were kept is read whole once, by the full scan.
    incremental = incremental && hasFileStatuses();

    if (check != GlobalsCheck::current) {
        setStoredScanState(connection, StoredScanState::rebuild);
        state = DatabaseState::rebuilding;
    } else if (!options.scanOnStartup && !scanAsked) {
        state = DatabaseState::ready;
        return true;
    } else {
        // Dumped only by the holder, whose scan gives the marks back: an object without the lock would
        // write (and wait for the holder's transaction) for nothing. An incremental scan keeps the rows
        // and so their marks; it writes them in one transaction that leaves them matching the stored file
        // statuses however it ends, so it leaves the stored state as it is: a start that finds nothing
        // changed writes nothing.
        if (!incremental) {
            favourites.dump(options.profile);
            setStoredScanState(connection, StoredScanState::rescan);
        }
        state = outOfSync ? DatabaseState::rebuilding : DatabaseState::rescanning;
    }
    notifyStateChanged();
    scanner.start({.profile = options.profile,
                   .slow = options.slow,
                   .incremental = check == GlobalsCheck::current && incremental,
                   .withOldMarkLists = check == GlobalsCheck::created});
    return true;
}

bool DatabaseImpl::openFollowing(const std::filesystem::path& tagListPath,
                                 const std::filesystem::path& nksMappingPath) {
    loadTags(tagListPath, nksMappingPath);
    openSearchLists(false);
    StoredScanState stored = StoredScanState::rebuild;
    try {
        stored = readStoredScanState(connection);
        cachedChangeCounter = AM_Sqlite::queryInt64(connection, "SELECT dbcc FROM main.globals;");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Not written yet (the holder is creating the file) or damaged (the holder sets it aside).
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    const bool incomplete = stored == StoredScanState::rebuild || stored == StoredScanState::aborted;
    state = incomplete ? DatabaseState::rebuilding : DatabaseState::lockedElsewhere;
    // The first tick follows the holder once, whatever the generation says (one behind never matches).
    generationSeen = changes.load() - 1;
    if (stored == StoredScanState::complete) loadPublishedFolderCache(false);
    return false;
}

void DatabaseImpl::loadTags(const std::filesystem::path& tagListPath,
                            const std::filesystem::path& nksMappingPath) {
    // The tags database is a file of its own, replaced whole by a rename: building it never waits for a
    // writer of the preset database.
    tagsDatabasePath = tagListPath.string() + "db";
    AM_Tags::createTagsDatabase(tagsDatabasePath, tagListPath, nksMappingPath);
    attachTagsDatabase(connection);
    catalogue.load(connection);
}

void DatabaseImpl::openSearchLists(bool mayWrite) {
    if (history) return;
    history = std::make_unique<SearchHistory>(*this);
    if (history->tableExists())
        history->load();
    else if (mayWrite)
        history->createTable();
    saved = std::make_unique<SavedSearches>(*this);
    if (saved->tableExists()) {
        if (mayWrite) saved->installPredefinedSearches(connection);
        saved->load();
    } else if (mayWrite) {
        saved->createTable();
        saved->installPredefinedSearches(connection);
    }
}

void DatabaseImpl::reloadSearchLists() {
    if (!history || !saved) return;
    history->load();
    saved->load();
    notifySearchesChanged();
}

bool DatabaseImpl::startRescan(bool addOnly) {
    return startScan({.incremental = addOnly});
}

bool DatabaseImpl::startScan(const ScanOptions& options) {
    if (!lockHeld || isScanRunning()) return false;
    const DatabaseState current = state.load();
    if (current != DatabaseState::ready && current != DatabaseState::opening) return false;
    if (!canStartScan()) return false;
    scanner.joinFinished();
    timingOrigin = std::chrono::steady_clock::now();
    if (!options.incremental && !favourites.dump(options.profile)) {
        AM_STD::debugPrint("ERROR: favourites could not be dumped; the rescan would lose them.\n");
        return false;
    }
    // An incremental scan writes the stored state with its changes, if any (DatabaseScan::run), so that
    // one finding nothing changed leaves the file as it was.
    if (!options.incremental) setStoredScanState(connection, StoredScanState::rescan);
    state = DatabaseState::rescanning;
    notifyStateChanged();
    scanner.start(options);
    return true;
}

bool DatabaseImpl::followLockHolder() {
    if (lockHeld || state.load() == DatabaseState::constructed) return false;
    const AM_Sqlite::Connection& on = readConnection();
    bool changed = false;
    try {
        const StoredScanState stored = readStoredScanState(on);
        const DatabaseState next = stored == StoredScanState::complete  ? DatabaseState::ready
                                   : stored == StoredScanState::aborted ? state.load()
                                                                        : DatabaseState::lockedElsewhere;
        changed = state.exchange(next) != next;
        const std::int64_t counter = AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;");
        if (counter != cachedChangeCounter.exchange(counter) && foldersChanged(on))
            changed = reloadFolderCaches() || changed;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        // Opened again at the next tick: the holder may have set a damaged file aside and made a new one.
        readOnly.reset();
    }
    return changed;
}

AM_Sqlite::Connection DatabaseImpl::readConnection() {
    if (isInMemory()) return connection;
    if (!readOnly) {
        readOnly = AM_Sqlite::openDatabaseReadOnly(databasePath);
        AM_Sqlite::setBusyTimeout(readOnly, kBusyTimeoutMilliseconds);
        // Searches and listings read rows all over the presets table (a tag's presets sorted by name): with
        // SQLite's default 2 MiB every keystroke read most of them from the file again. The cache grows only
        // as far as pages are read.
        AM_Sqlite::execute(readOnly, "PRAGMA cache_size=" + std::to_string(-kReadCacheKibibytes));
    }
    return readOnly;
}

AM_Sqlite::Connection DatabaseImpl::openScanConnection() const {
    // An in-memory database exists only on its one connection.
    if (isInMemory()) return connection;
    // Each caller opens its own and uses it on its own thread only.
    AM_Sqlite::Connection scanConnection =
        AM_Sqlite::openDatabase(databasePath, AM_Sqlite::ConnectionThreads::oneAtATime);
    AM_Sqlite::setBusyTimeout(scanConnection, kBusyTimeoutMilliseconds);
    AM_Sqlite::execute(scanConnection, "PRAGMA synchronous=" + std::to_string(3));
    attachTagsDatabase(scanConnection);
    return scanConnection;
}

std::shared_ptr<const FolderCacheNode> DatabaseImpl::publishedFolders() const {
    std::lock_guard<std::mutex> guard(treeMutex);
    return published;
}

std::shared_ptr<const FolderCacheNode> DatabaseImpl::liveFolders() const {
    std::lock_guard<std::mutex> guard(treeMutex);
    return live;
}

void DatabaseImpl::publish(std::shared_ptr<const FolderCacheNode> tree, bool toLive) {
    std::lock_guard<std::mutex> guard(treeMutex);
    (toLive ? live : published) = std::move(tree);
}

bool DatabaseImpl::isCachedFolder(const std::filesystem::path& path) const {
    const auto tree = liveFolders();
    return tree && tree->containsFileSystemPath(path);
}

bool DatabaseImpl::loadPublishedFolderCache(bool profile) {
    const AM_Sqlite::Connection& on = lockHeld ? connection : readConnection();
    try {
        if (!schemaHas(on, "table", "dirCache")) return false;
        AM_Sqlite::Statement rootRow(on, "SELECT fsPath FROM main.dirCache WHERE level=0");
        if (rootRow.step() == SQLITE_ROW && rootRow.columnText(0) != "\\") {
            // Written by an incompatible version; only a writer may empty it.
            if (lockHeld) AM_Sqlite::execute(connection, "DELETE FROM dirCache");
            return false;
        }
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
    const std::optional<FolderCacheStamp> stamp = FolderCacheNode::readStamp(on);
    auto tree = std::make_shared<FolderCacheNode>();
    if (!tree->restoreDirectoryCache(on, profile)) return false;
    publish(std::move(tree), false);
    // The holder's live tree is its own walk's, saved in the table it stamps.
    folderStamp = stamp;
    return true;
}

bool DatabaseImpl::reloadFolderCaches() {
    std::unique_lock<std::mutex> scanGuard(scanMutex, std::try_to_lock);
    if (!scanGuard.owns_lock()) return false;
    const AM_Sqlite::Connection& on = lockHeld ? connection : readConnection();
    // Read first: a change between the stamp and the rows only makes the next look read them again.
    const std::optional<FolderCacheStamp> stamp = FolderCacheNode::readStamp(on);
    auto publishedTree = std::make_shared<FolderCacheNode>();
    auto liveTree = std::make_shared<FolderCacheNode>();
    if (!publishedTree->restoreDirectoryCache(on, false) || !liveTree->restoreDirectoryCache(on, false))
        return false;
    publish(std::move(publishedTree), false);
    publish(std::move(liveTree), true);
    folderStamp = stamp;
    return true;
}

bool DatabaseImpl::foldersChanged(const AM_Sqlite::Connection& on) const {
    const std::optional<FolderCacheStamp> stamp = FolderCacheNode::readStamp(on);
    return !stamp || stamp != folderStamp;
}

bool DatabaseImpl::recreateFolderCache() {
    if (!lockHeld) return false;
    std::unique_lock<std::mutex> scanGuard(scanMutex, std::try_to_lock);
    if (!scanGuard.owns_lock() || isScanRunning()) return false;
    std::vector<ScanRecord> unused;
    bool complete = true;
    auto tree = scanner.walkFolders(roots, false, unused, false, complete);
    try {
        tree->saveDirectoryCache(connection, false);
        publish(tree, true);
        auto publishedTree = std::make_shared<FolderCacheNode>();
        publishedTree->restoreDirectoryCache(connection, false);
        publish(std::move(publishedTree), false);
        AM_Sqlite::execute(connection, "UPDATE main.globals SET dbcc = dbcc + 1;");
        announceChange();
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
    return true;
}

} // namespace AM_Presets
