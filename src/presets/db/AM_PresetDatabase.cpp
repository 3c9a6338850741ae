#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadName.h"
#include "platform/posix/ThreadPriority.h"
#include "presets/db/AM_DatabaseSchema.h"
#include "presets/db/AM_TagsDatabase.h"

namespace AM_Presets {
namespace {

std::string quoted(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

// The file's name, as its globals keep it.
std::string productOf(const AM_Sqlite::Connection& connection) {
    const char* name = sqlite3_db_filename(connection.get(), "main");
    return name != nullptr ? std::string(name) : std::string();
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

DatabaseImpl::DatabaseImpl(Database& owner, std::filesystem::path path)
    : owner(owner), databasePath(std::move(path)), connection(AM_Sqlite::openDatabase(databasePath)),
      lock(databasePath.string() + ".lock") {
    recovery.configureConnection();
}

void DatabaseImpl::useConnection(const AM_Sqlite::Connection& on) {
    rows.useConnection(on);
    favourites.useConnection(on);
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
    try {
        createGlobals(connection, productOf(connection), now, StoredScanState::rebuild);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("could not create tables, error: %s\n", e.what());
    }
    return result;
}

bool DatabaseImpl::createPresetTables() {
    const bool existed = schemaHas(connection, "table", "presets");
    try {
        if (existed) {
            const double start = clock.secondsSinceOrigin();
            AM_Sqlite::execute(connection,
                               "DROP TABLE IF EXISTS main.tagMap; DROP TABLE IF EXISTS main.search; "
                               "DROP TABLE IF EXISTS main.presetText; DROP TABLE IF EXISTS main.presets; "
                               "DROP TABLE IF EXISTS main.presetFiles;");
            AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", clock.secondsSinceOrigin(), "clean old scan tables",
                                clock.secondsSinceOrigin() - start);
        }
        const double start = clock.secondsSinceOrigin();
        AM_Presets::createPresetTables(connection);
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", clock.secondsSinceOrigin(), "database setup",
                            clock.secondsSinceOrigin() - start);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("could not create tables, error: %s\n", e.what());
        throw;
    }
    buildTextIndex(connection);
    return existed;
}

void DatabaseImpl::rebuildDamagedFile() {
    scanner.joinFinished();
    if (!recovery.setAsideDamagedFile([this] { remakeTables(); })) return;
    state = DatabaseState::rebuilding;
    notifyStateChanged();
    scanner.start({});
}

void DatabaseImpl::remakeTables() {
    checkGlobals();
    createPresetTables();
    attachTagsDatabase(connection);
    if (history) history->createTable();
    if (saved) {
        saved->createTable();
        saved->installPredefinedSearches(connection);
    }
    reloadSearchLists();
    globals.writeScanState(connection, StoredScanState::rebuild);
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
    return AM_Presets::hasTextIndex(connection);
}

bool DatabaseImpl::tagsInSync(const AM_Sqlite::Connection& on) const {
    // By what the tag numbers mean, not by when the tags database was built: the other plug-in format's
    // copy, or one an installation built anew from the same tag list, leaves the rows' tags valid.
    return AM_Tags::catalogueStamp(on) == AM_Sqlite::queryInt64(on, "SELECT tagCreate FROM main.globals;");
}

void DatabaseImpl::attachTagsDatabase(const AM_Sqlite::Connection& on) const {
    AM_Sqlite::execute(on, "ATTACH DATABASE '" + quoted(tagsDatabasePath.string()) + "' AS tagsDB;");
}

StoredScanState DatabaseImpl::readStoredScanState(const AM_Sqlite::Connection& on) const {
    return globals.readScanState(on);
}

bool DatabaseImpl::open(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath,
                        const OpenOptions& options) {
    clock.restart();
    if (state.load() != DatabaseState::constructed) {
        reloadSearchLists();
        return false;
    }
    state = DatabaseState::opening;
    if (!isInMemory()) globals.openGeneration(databasePath.string() + ".changes");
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
        repairIndexes(connection);
        const auto tree = publishedFolders();
        if (!tree || tree->children.empty()) loadPublishedFolderCache(options.profile);
    } else {
        createPresetTables();
    }

    loadTags(tagListPath, nksMappingPath);
    openSearchLists(true);
    // A file an earlier version wrote gets the folder tree's stamp and the change log once.
    try {
        FolderCacheNode::keepStamp(connection);
        DatabaseGlobals::createChangeLog(connection);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }

    // Followed from the value the file holds: other objects compare it with theirs to see a change. The
    // other processes of the library are told that a holder has opened it.
    globals.noteChangeCounter(AM_Sqlite::queryInt64(connection, "SELECT dbcc FROM main.globals;"));
    globals.announceChange();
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
                "TagsDB and PresetDB out of sync (the tag list numbers its tags differently). Requires "
                "scanning...\n");
            scanAsked = outOfSync = true;
        }
        incremental = !outOfSync;
        break;
    }
    // A file written before the file statuses were kept is read whole once, by the full scan.
    incremental = incremental && hasFileStatuses();

    if (check != GlobalsCheck::current) {
        globals.writeScanState(connection, StoredScanState::rebuild);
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
            globals.writeScanState(connection, StoredScanState::rescan);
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
        globals.noteChangeCounter(AM_Sqlite::queryInt64(connection, "SELECT dbcc FROM main.globals;"));
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Not written yet (the holder is creating the file) or damaged (the holder sets it aside).
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    const bool incomplete = stored == StoredScanState::rebuild || stored == StoredScanState::aborted;
    state = incomplete ? DatabaseState::rebuilding : DatabaseState::lockedElsewhere;
    // The first tick follows the holder once, whatever the generation says (one behind never matches).
    globals.followOnceMore();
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
    const SearchList::Collaborators uses{
        .connection = connection, .catalogue = catalogue, .globals = globals, .notices = *this};
    history = std::make_unique<SearchHistory>(uses);
    if (history->tableExists())
        history->load();
    else if (mayWrite)
        history->createTable();
    saved = std::make_unique<SavedSearches>(uses);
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
    clock.restart();
    if (!options.incremental && !favourites.dump(options.profile)) {
        AM_STD::debugPrint("ERROR: favourites could not be dumped; the rescan would lose them.\n");
        return false;
    }
    // An incremental scan writes the stored state with its changes, if any (DatabaseScan::run), so that
    // one finding nothing changed leaves the file as it was.
    if (!options.incremental) globals.writeScanState(connection, StoredScanState::rescan);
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
        if (counter != globals.noteChangeCounter(counter) && foldersChanged(on))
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
        globals.announceChange();
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
    return true;
}

} // namespace AM_Presets
