#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/FileAccess.h"
#include "platform/posix/FileLock.h"
#include "presets/db/AM_DatabaseChanges.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseFileEvents.h"
#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabaseHeaderReader.h"
#include "presets/db/AM_DatabaseIncremental.h"
#include "presets/db/AM_DatabaseMerge.h"
#include "presets/db/AM_DatabasePath.h"
#include "presets/db/AM_DatabaseRecovery.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_DatabaseScan.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_DatabaseUpdatesDelegate.h"
#include "presets/db/AM_FavouritesFile.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetEntry.h"
#include "presets/db/AM_SearchList.h"
#include "presets/db/AM_SingleFileIndex.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_PresetMeta.h"
#include "presets/files/AM_PresetTypes.h"

// The one class of the preset database, whose code is split by concern over the AM_PresetDatabase_*.cpp
// files. Private to the preset database and the preset library (cmake/Layers.cmake), where only its door
// DatabaseView (PresetDatabaseView.h) reaches it: everything else reaches the database through the handle in
// AM_PresetDatabase.h.
//
// The preset database: an SQLite file that indexes every preset file of the root folders with its meta
// data and tags, shared by every plug-in instance of a process (one object per file) and by several
// processes through the file itself. A lock file beside it ("<database>.lock") decides which object scans
// and writes; the others read and follow the stored scan state and change counter.
//
// Threads: open, the folder-cache calls and followLockHolder run on the GUI thread; the scan runs on a
// thread of its own ("zivo preset scan") with a connection of its own, and it is the only writer while it
// runs. The GUI thread never waits for the scan: the calls that would need it answer at once and are to be
// repeated on a later tick. States, flags and counters that cross threads are atomics; the folder trees are
// published whole as shared immutable trees.
namespace AM_Presets {

class Database;

// The parts it holds reach it only through the interfaces of AM_DatabaseServices.h, which it implements.
class DatabaseImpl final : private DatabaseConnections,
                           private DatabaseNotices,
                           private DatabaseFolderTrees,
                           private DatabaseStatementSlots,
                           private SearchNotices {
public:
    // Opens the connection on `databasePath` (":memory:" for a private in-memory database) with foreign
    // keys off and synchronous EXTRA; open puts the file in the WAL journal mode. Nothing is locked or
    // written yet: a file that is no database or is damaged is noted for open. `owner` is the handle the
    // delegates are told about. Throws the SQLite exception of a failure. [GUI thread]
    DatabaseImpl(Database& owner, std::filesystem::path databasePath);
    // Aborts and joins a running scan, then releases the lock and closes the connections. [GUI thread]
    ~DatabaseImpl();
    DatabaseImpl(const DatabaseImpl&) = delete;
    DatabaseImpl& operator=(const DatabaseImpl&) = delete;

    // Adds a root folder pair; pairs added after open take effect at the next scan. [GUI thread]
    void addRootFolder(const std::string& databaseRoot, const std::filesystem::path& fileSystemRoot);

    // Takes the lock file first. The holder sets a damaged or foreign file aside (see DatabaseRecovery),
    // creates or upgrades the tables, builds and attaches the tags database ("<tag list>db" as "tagsDB"),
    // loads the tag catalogue and, when needed, starts the scan. An object that finds the lock held
    // elsewhere writes nothing to the file: it reads the tags, the search lists and the stored scan
    // state, so it never waits for the holder's scan. The holder also notes the older databases the
    // carry-over set aside beside the file, which a tick merges once the index is ready (DatabaseMerge). True
    // when this object holds the lock (ready or scanning); false when another object holds it or when the
    // object was opened before. Throws the SQLite exception of a failure it does not handle itself. [GUI
    // thread]
    bool open(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath,
              const OpenOptions& options);

    // Starts a rescan over the existing content when this object holds the lock, no scan runs and the
    // stored scan state is neither rebuild nor rescan; false otherwise. A full rescan (not `addOnly`)
    // dumps the favourite marks first and is refused when they cannot be dumped, as it would lose them.
    // An `addOnly` rescan is the incremental scan (see scan): it adds the new files, reads the changed
    // ones again and deletes the rows of files that are gone. [GUI thread]
    bool startRescan(bool addOnly);
    // Stops a running scan and waits for it; nothing when none runs or when called on the scan thread.
    // Bounded: the scan looks for the request at every file and between its steps.
    // [GUI thread]
    void abortScan() { scanner.abort(); }
    // Asks a running scan to stop without waiting; the next tick (or the destructor) joins it. [GUI thread]
    void requestScanAbort() { scanner.requestAbort(); }

    // For an object that does not hold the lock: reads the stored scan state (complete gives ready,
    // rebuild or rescan give lockedElsewhere) and the change counter; when the counter changed and the
    // folder tree's table too (foldersChanged), the folder trees are reloaded. True when the state or the
    // trees changed. [GUI thread]
    bool followLockHolder();

    // Rebuilds the live folder tree from the disk (folders only), saves and republishes it. False, doing
    // nothing, while a scan runs (try again later) or when this object does not hold the lock. [GUI thread]
    bool recreateFolderCache() override;
    // Both trees from the table, after another process changed the database. False while a scan runs.
    // [GUI thread]
    bool reloadFolderCaches() override;
    // Whether the folder tree's table may differ from the one the trees were last read from (its stamp
    // moved, or the file keeps none): a save into an existing folder leaves the trees as they are.
    // [GUI thread]
    bool foldersChanged(const AM_Sqlite::Connection& on) const;
    // Restores the published tree from the table; false when the table is missing or was written by an
    // incompatible version (it is then emptied when this object may write). [GUI thread]
    bool loadPublishedFolderCache(bool profile);
    // A node of the live tree has this file-system path. [any thread]
    bool isCachedFolder(const std::filesystem::path& path) const;

    // The trees: null until they are first built or read. A tree handed out never changes. [any thread]
    std::shared_ptr<const FolderCacheNode> publishedFolders() const;
    std::shared_ptr<const FolderCacheNode> liveFolders() const;

    // The single-file path: indexes one preset file below the root pair `root` on the object's own
    // connection; {id, true} when it was written, {0, false} when skipped or failed.
    // [GUI thread] While no scan runs.
    std::pair<std::int64_t, bool> scanPresetFile(const std::filesystem::path& file, const RootFolder& root,
                                                 std::optional<std::int64_t> presetID = std::nullopt) {
        return singleFile.scanPresetFile(file, root, presetID);
    }

    // A text for the user about the file, handed out once: a damaged file set aside and rebuilt, or a scan
    // that could not write its index (a full disk, say), whose earlier content stays. Empty when there is
    // none. [GUI thread]
    std::string takeUserNotice() { return recovery.takeUserNotice(); }
    // What the merge of older databases set aside beside the file (see DatabaseMerge) has to tell the user,
    // handed out once; empty when there is nothing. [any thread]
    std::string takeCarriedNotice() { return carried.takeUserNotice(); }
    // Whether an older database set aside beside the file waits for its merge or is being merged; the
    // ticks go on with it. [GUI thread]
    bool isMergingCarried() const { return carried.hasPending(); }
    // Looks again for older databases set aside beside the file, as the holder's open does. [GUI thread]
    void findCarriedDatabases() { carried.findPending(); }
    // Whether an update of the index failed (a scan whose rows could not be written) since the last call:
    // each failure is handed out once. [any thread]
    bool takeUpdateFailure() { return scanner.takeUpdateFailure(); }
    std::string takeDroppedTagsNotice() { return scanner.takeDroppedTagsNotice(); }

    DatabaseState getState() const { return state.load(); }
    float getScanProgress() const { return scanner.progress(); }
    bool isScanRunning() const { return scanner.isRunning(); }
    bool holdsLock() const { return lockHeld.load(); }
    ScanTimings lastScanTimings() const { return scanner.lastTimings(); }
    // How many walked files a full scan reads before it writes them and forgets them (kScanBatchFiles);
    // tests make it small, to see many batches in a small library. [GUI thread] Before a scan starts.
    void setScanBatchFiles(std::size_t files) { scanner.setBatchFiles(files); }
    // Called on the scan's thread when a scan's walk has ended (DatabaseScan::setAfterWalk). [GUI thread]
    // Before a scan starts.
    void setScanAfterWalk(std::function<void()> hook) { scanner.setAfterWalk(std::move(hook)); }
    const std::filesystem::path& databaseFilePath() const { return databasePath; }
    // The stored scan state (any value but 1, 2, 3 reads as complete; a failing read as rebuild).
    // [any thread]
    StoredScanState readStoredScanState(const AM_Sqlite::Connection& on) const;
    // A read-only connection for queries, apart from the connection that writes, so that a query never
    // waits for or takes part in a write. The in-memory database answers its one connection. [GUI thread]
    AM_Sqlite::Connection readConnection() override;
    // The connection of open and of the single-file path. [GUI thread]
    const AM_Sqlite::Connection& writeConnection() const { return connection; }
    const AM_Tags::Description& tagCatalogue() const { return catalogue; }
    // True when the file holds the trigram text index of the searches and the triggers that keep it in
    // step (SearchQuery::textIndex). [GUI thread]
    bool hasTextIndex() const;
    // True when the file keeps the status (size, modification time) of the files its rows were read from,
    // or holds no row: an incremental scan can trust it. [GUI thread]
    bool hasFileStatuses() const;

    // Appends `delegate` (once) and tells it the last broadcast state at once. [GUI thread]
    void addUpdatesDelegate(DatabaseUpdatesDelegate& delegate);
    // Erases `delegate`; when none is left, a running scan is aborted (nobody would see it). [GUI thread]
    void removeUpdatesDelegate(DatabaseUpdatesDelegate& delegate);
    // The delegates in the order they were added (a copy: a delegate told something may leave). [GUI thread]
    std::vector<DatabaseUpdatesDelegate*> updatesDelegates() const { return delegates; }
    // The GUI tick: follows the scan of this object (a finished scan thread is joined) or of the lock
    // holder elsewhere, and tells the delegates when the state changed. Takes no lock the scan holds, and
    // reads the file only when the shared change generation moved. Always true. [GUI thread]
    bool onTimer();
    // Whether the next tick has nothing to do but the look at the shared change generation: ready and told
    // so, no scan and no damage to rebuild. [GUI thread]
    bool isSettled() const {
        return state.load() == DatabaseState::ready && lastBroadcastState == DatabaseState::ready &&
               !isScanRunning() && !recovery.isDamaged() && toIndex.empty() && !carried.hasPending();
    }
    // Files written into the library's folders (the presets of a dropped archive), indexed by the ticks a
    // batch at a time whatever becomes of the list that received them: a batch waits while the index is not
    // ready or a scan runs, and a file the index knows already keeps its ID and marks. Tells no delegate:
    // the list that queued them makes its tree again once none waits. [GUI thread]
    void queueFilesToIndex(const std::vector<std::filesystem::path>& files);
    // How many queued files wait for their batch. [GUI thread]
    std::size_t filesWaitingToIndex() const { return toIndex.size(); }
    // How many queued files one tick indexes at most, in one transaction: a commit waits for the disk, and a
    // tick stays within a few tens of milliseconds.
    static constexpr std::size_t kQueuedFilesPerTick = 50;
    // Whether a tick followed rows another object of the file wrote (once); the tick has told the delegates.
    // [GUI thread]
    bool takeForeignChange() { return std::exchange(foreignChangeFollowed, false); }
    // Tells every delegate a state that differs from the last one told; on ready, the published folder
    // tree is read first. [GUI thread]
    void notifyStateChanged();
    // presetsChanged / foldersChanged on every delegate in list order; while a state change is being
    // told (a delegate calls back from databaseStateChanged) only on `caller`. [GUI thread]
    void notifyPresetsChanged(DatabaseUpdatesDelegate* caller = nullptr) override;
    void notifyFoldersChanged(DatabaseUpdatesDelegate* caller = nullptr) override;
    // detachDatabase on every delegate in list order: the database's owner lets go of it. [GUI thread]
    void notifyDetached();
    DatabaseState getLastBroadcastState() const { return lastBroadcastState; }
    // searchesChanged / searchItemsChanged on every delegate in list order. [GUI thread]
    void notifySearchesChanged() override;
    void notifySearchItemsChanged() override;

    // The search lists, made by open; null before. [GUI thread]
    SearchHistory* searchHistory() { return history.get(); }
    SavedSearches* savedSearches() { return saved.get(); }
    // Both lists read again from their tables, then searchesChanged on every delegate. [GUI thread]
    void reloadSearchLists();

    // ---- The preset rows, the favourite marks and the file-system events: parts of their own, whose headers
    // say each call's thread and errors. The preset library reaches them through its DatabaseView, the handle
    // and the tests here; they live as long as this object.

    DatabaseRows& presetRows() { return rows; }
    DatabaseFavourites& favouriteMarks() { return favourites; }
    DatabaseFileEvents& fileSystemEvents() { return fileEvents; }

    // ---- The change counter and the stored scan state. [GUI thread] unless said

    // Raises "dbcc" (up to 10 tries, 10 ms apart) and the cached counter with it, and announces the change
    // (announceChangeOf). [any thread]
    void bumpChangeCounter() { globals.bumpChangeCounter(connection); }
    // Values 0 to 3 are stored; others do nothing. Throws the SQLite exception.
    void setScanState(std::int64_t value);
    // 1, 2, 3 as stored, anything else 0; 1 when the read fails.
    int getScanState();
    bool canStartScan();
    // Bracket a sound-set installation: scan state 2 and database state 2, then 0 and ready; each told.
    void beginExternalChange();
    void endExternalChange();
    // When "dbcc" moved since the last look (another object of the file wrote), reloads both folder trees
    // and answers true. False when nothing changed or while a scan holds the trees (try again later).
    bool checkForExternalChange();
    std::int64_t getCachedChangeCounter() const { return globals.cachedChangeCounter(); }

    // ---- Scans and file changes.

    // Starts a scan (a full rescan unless `options.incremental`) when the object is ready or opening, holds
    // the lock and the stored scan state allows it. [GUI thread]
    bool startScan(const ScanOptions& options) override;
    // After a sound-set installation: its file changes in short transactions (see DatabaseChanges).
    // [worker thread]
    void applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                          const std::vector<std::filesystem::path>& addedFiles,
                          const FileChangeProgress& progress) {
        installChanges.applyFileChanges(updatedFiles, addedFiles, progress);
    }

private:
    bool isInMemory() const { return databasePath == ":memory:"; }
    // The statements of the rows and the favourite marks, on `on` (null: dropped).
    void useConnection(const AM_Sqlite::Connection& on) override;
    // The rest of the open of the lock holder; true.
    bool openHolding(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath,
                     const OpenOptions& options);
    // The open of an object that does not hold the lock; false.
    bool openFollowing(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath);
    // Builds the tags database when needed, attaches it and loads the catalogue.
    void loadTags(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath);
    // Creates the history and the saved searches once; with `mayWrite` their missing tables are created
    // and the predefined searches installed, else only existing tables are read.
    void openSearchLists(bool mayWrite);
    GlobalsCheck checkGlobals();
    bool createPresetTables();
    // On a tick after a scan found the file damaged: sets it aside (DatabaseRecovery), makes the tables
    // anew and rebuilds the index from the preset files. [GUI thread] While no scan runs.
    void rebuildDamagedFile();
    // The tables of a new file that replaced a damaged one, the stored scan state asking for a rebuild.
    // Throws on failure.
    void remakeTables();
    bool tagsInSync(const AM_Sqlite::Connection& on) const;
    void attachTagsDatabase(const AM_Sqlite::Connection& on) const;
    AM_Sqlite::Connection openScanConnection() const override;

    void publish(std::shared_ptr<const FolderCacheNode> tree, bool live) override;
    enum class ExternalChange { none, reloaded, retry };
    // "dbcc" against the cached counter; the trees reloaded on a change (retry: busy or unreadable).
    ExternalChange readExternalChange();
    // The tick's look at the others' changes, when the generation moved (every tick without the file).
    void followForeignChanges();
    // Notes that the counter moved from `from` to `to` by other objects' writes: the rows they named in
    // the change log, or the whole library when they named none or the folder trees were read again.
    void noteFollowedChange(std::int64_t from, std::int64_t to, bool treesReloaded);
    // Tells the delegates what the tick followed, once: presetRowsChanged with the rows, or foldersChanged
    // and presetsChanged for the whole library.
    void announceFollowedChange();
    // The holder's merge of the older databases noted at open, once the index is ready and no scan runs.
    void mergeCarriedDatabases();
    // The next batch of queueFilesToIndex's files, once the index is ready and no scan runs.
    void indexQueuedFiles();
    void tellFolderCacheChanged() override;
    void tellDelegates(const std::function<void(DatabaseUpdatesDelegate&)>& tell);

    Database& owner;
    std::filesystem::path databasePath;
    // The older databases the carry-over set aside beside the file, merged into it once it is complete.
    // Made before the connection, so that it sees when the file was changed last before this object.
    DatabaseMerge carried{{.connection = connection,
                           .databasePath = databasePath,
                           .catalogue = catalogue,
                           .globals = globals,
                           .notices = *this,
                           .searchesAdded = [this] {
                               reloadSearchLists();
                               notifySearchesChanged();
                           }}};
    std::deque<std::filesystem::path> toIndex; // GUI thread only
    // The turns at the write lock: `connection` waits through them, and an installation lets it in between
    // its transactions. Declared before the connection, which its handlers point to it.
    AM_Sqlite::WriteTurns writeTurns;
    AM_Sqlite::Connection connection;
    AM_Sqlite::Connection readOnly;
    std::filesystem::path tagsDatabasePath;
    std::vector<RootFolder> roots;
    AM_Tags::Description catalogue;
    DatabaseHeaderReader headerReader{catalogue}; // the scan's reads of the presets' headers
    platform::FileLock lock;
    std::atomic<bool> lockHeld{false};
    std::atomic<DatabaseState> state{DatabaseState::constructed};
    // The change counter, the stored scan state and the change generation shared with the other objects.
    DatabaseGlobals globals;
    // What the ticks followed of the other objects' writes and did not tell yet (GUI thread only).
    struct FollowedChange {
        bool pending = false;
        bool wholeLibrary = false;
        std::vector<std::int64_t> presets;
    } followed;
    bool foreignChangeFollowed = false; // GUI thread only
    // The stamp of the folder tree's table when the trees were read from it (GUI thread only).
    std::optional<FolderCacheStamp> folderStamp;
    DatabaseClock clock;
    // GUI thread only: the delegates and what they were told last.
    std::vector<DatabaseUpdatesDelegate*> delegates;
    DatabaseState lastBroadcastState = DatabaseState::rebuilding;
    bool broadcasting = false;
    // The highest ID whose rows this object deleted: a file indexed afterwards gets a higher one, so a
    // preset replaced by a copy is never confused with it (its list rows, its selection, the current one).
    std::atomic<std::int64_t> highestRemovedID{0};
    // Guards the scan and the folder rebuild (held by the scan for its whole run; GUI calls only try it).
    std::mutex scanMutex;
    // Set while the scan runs, from its start on: no single file is written meanwhile.
    std::atomic<bool> scanRunning{false};

    // The parts, each handed what it shares with the others (they refer to each other; none uses another
    // while it is made).
    // The file-system events of the preset folders (GUI thread only).
    DatabaseFileEvents fileEvents{{.databasePath = databasePath,
                                   .lockHeld = lockHeld,
                                   .state = state,
                                   .rows = rows,
                                   .singleFile = singleFile,
                                   .notices = *this,
                                   .folders = *this}};
    // The preset rows, their tags and marks, paths and file operations, on `connection`.
    DatabaseRows rows{{.connection = connection,
                       .roots = roots,
                       .catalogue = catalogue,
                       .lockHeld = lockHeld,
                       .globals = globals,
                       .singleFile = singleFile,
                       .scanRunning = scanRunning,
                       .connections = *this,
                       .notices = *this,
                       .folders = *this}};
    // The favourite marks, on `connection`.
    DatabaseFavourites favourites{{.connection = connection,
                                   .catalogue = catalogue,
                                   .scanMutex = scanMutex,
                                   .scanner = scanner,
                                   .rows = rows,
                                   .globals = globals,
                                   .clock = clock}};
    // Damage any thread finds, acted on by the holder on the GUI thread, and the notice for the user.
    DatabaseRecovery recovery{{.connection = connection,
                               .readOnly = readOnly,
                               .writeTurns = writeTurns,
                               .databasePath = databasePath,
                               .statements = *this}};
    // The folder digests and file statuses that let a scan read and write only what changed.
    DatabaseIncremental incrementalScan{globals};
    // A sound-set installation's file changes.
    DatabaseChanges installChanges{{.scanMutex = scanMutex,
                                    .connections = *this,
                                    .writeTurns = writeTurns,
                                    .globals = globals,
                                    .rows = rows,
                                    .singleFile = singleFile,
                                    .highestRemovedID = highestRemovedID}};
    // The single files indexed outside the scan, on `connection`.
    SingleFileIndex singleFile{{.connection = connection,
                                .scanRunning = scanRunning,
                                .lockHeld = lockHeld,
                                .highestRemovedID = highestRemovedID,
                                .globals = globals,
                                .connections = *this,
                                .headerReader = headerReader}};
    // The scan's thread, flags, progress, timings and roots.
    DatabaseScan scanner{{.roots = roots,
                          .scanMutex = scanMutex,
                          .state = state,
                          .running = scanRunning,
                          .globals = globals,
                          .connections = *this,
                          .folders = *this,
                          .headerReader = headerReader,
                          .favourites = favourites,
                          .incremental = incrementalScan,
                          .recovery = recovery,
                          .clock = clock}};

    // Guards only the two tree pointers: held for a pointer copy, never while a tree is built.
    mutable std::mutex treeMutex;
    std::shared_ptr<const FolderCacheNode> published;
    std::shared_ptr<const FolderCacheNode> live;
    std::unique_ptr<SearchHistory> history;
    std::unique_ptr<SavedSearches> saved;
};

} // namespace AM_Presets
