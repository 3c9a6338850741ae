#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabasePath.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanStaging.h"
#include "presets/db/AM_Sqlite.h"

// The scan of the preset database: the walk over the root folders, the reads of the preset files' headers
// and the writes of their rows, on a thread of its own ("zivo preset scan") with a connection of its own.
// It keeps the scan's thread, its stop request, progress, timings and batch size, the roots it walks and the
// update failure it hands out once, and raises the object's running flag while it runs. Private to the preset
// database: the database object holds one and forwards to it.
//
// Threads: as said per call. The flags and the progress are atomics; the timings are kept under a lock of
// their own; the scan holds the owner's scan lock for its whole run.
namespace AM_Presets {

class DatabaseFavourites;
class DatabaseHeaderReader;
class DatabaseIncremental;
class DatabaseRecovery;
class ScanStaging;
class ScanHandOff;
enum class ScanRowTables;

class DatabaseScan {
public:
    // What the scan shares with the database object that holds it.
    struct Collaborators {
        const std::vector<RootFolder>& roots;     // copied when a scan starts
        std::mutex& scanMutex;                    // held for the scan's whole run
        std::atomic<DatabaseState>& state;        // the scan's progress through the states
        std::atomic<bool>& running;               // set while a scan runs, from its start on
        DatabaseGlobals& globals;                 // the stored scan state and "dbcc"
        DatabaseConnections& connections;         // the scan's own connection, the read connection
        DatabaseFolderTrees& folders;             // the walked trees handed out
        const DatabaseHeaderReader& headerReader; // the reads of the presets' headers
        DatabaseFavourites& favourites;           // the marks kept across a full scan
        DatabaseIncremental& incremental;         // the steps of an incremental scan
        DatabaseRecovery& recovery;               // damage found, and the notice of a failed write
        const DatabaseClock& clock;               // the times of the log lines
    };

    explicit DatabaseScan(const Collaborators& uses) : uses(uses) {}

    // Starts the scan on its thread over a copy of the owner's roots; it runs from here on, so that a
    // caller that looks right after the start sees it. A failure that ends it is logged and checked for
    // damage; an incremental one asks for the scan again. [GUI thread] While no scan thread is to be joined.
    void start(const ScanOptions& options);
    // Joins a scan thread that ended and clears the stop request; nothing when there is none or when
    // called on the scan thread. [GUI thread]
    void joinFinished();
    // Stops a running scan and waits for it; nothing when none runs or when called on the scan thread.
    // Bounded: the scan looks for the request at every file and between its steps. [GUI thread]
    void abort();
    // Asks a running scan to stop without waiting; the next tick (or the destructor) joins it. [GUI thread]
    void requestAbort();

    bool isRunning() const { return uses.running.load(); } // [any thread]
    float progress() const { return scanProgress.load(); } // [any thread]
    // Whether the scan could not write its rows since the last call: each failure is handed out once.
    // [any thread]
    bool takeUpdateFailure() { return updateFailed.exchange(false); }
    // What the scans since the last call took off presets whose files no longer give the tags
    // (describeDroppedTags), each scan's on a paragraph of its own; empty for nothing. [any thread]
    std::string takeDroppedTagsNotice();
    ScanTimings lastTimings() const; // [any thread]
    // How many walked files a full scan reads before it writes them and forgets them (kScanBatchFiles);
    // tests make it small, to see many batches in a small library. [GUI thread] Before a scan starts.
    void setBatchFiles(std::size_t files) { batchFiles = std::max<std::size_t>(files, 1); }
    // Called on the scan's thread when its walk has ended, before it compares or writes anything; tests set
    // it to write from another connection at that moment. [GUI thread] Before a scan starts.
    void setAfterWalk(std::function<void()> hook) { afterWalk = std::move(hook); }
    // The roots of the running scan, copied before its thread starts. [worker thread]
    const std::vector<RootFolder>& roots() const { return scanRoots; }

    // The scan itself, on the calling thread. True when it completed. A full scan reads every file and
    // writes every row anew; an `incremental` one compares each file's folder, name, type, size and
    // modification time with the stored rows and reads and writes only the new and changed files, and
    // deletes the rows of files that are gone: the rows it leaves are those of a full scan (the preset IDs
    // aside), and with nothing changed it writes nothing at all; a row another connection writes meanwhile
    // is neither deleted nor written twice (scanOnce). `withOldMarkLists` (the first scan of a new database
    // file) takes over the marks of the old lists "Junk.db.txt" and "Favourites.db.txt" in the first root's
    // folder. [worker thread]
    bool run(const ScanOptions& options);

    // How a walk hands on its files before it ends: every `files` collected records go to `take`, which
    // empties the list; false from it ends the walk.
    struct WalkBatches {
        std::size_t files = 0;
        std::function<bool(std::vector<ScanRecord>&)> take;
    };
    // The folder tree of `walkRoots` (and, with includeFiles, the preset files in `records`, or handed on
    // to `batches` as they come, or only those of folders unlike their `storedDigests`); complete is false
    // when a root failed. Stops early on the scan's stop request. [GUI thread] for the folder-cache rebuild
    // while no scan runs, else the scan's threads.
    std::shared_ptr<FolderCacheNode> walkFolders(const std::vector<RootFolder>& walkRoots, bool includeFiles,
                                                 std::vector<ScanRecord>& records, bool profile,
                                                 bool& complete, const WalkBatches* batches = nullptr,
                                                 const StoredFolderDigests* storedDigests = nullptr);

    // "ANALYZE itp;" (the tag index the tag filters read) and a sample of the presets' indexes (the table's
    // size, which keeps the lists' plans), or a warning when the tag index is missing. [worker thread]
    static void analyseTagIndex(const AM_Sqlite::Connection& on);

private:
    // What one walk over the roots shares. The walk stays inside the roots: a symbolic link (to a folder
    // or a file) is followed only when its target lies inside a root's folder, and a link to a folder
    // only when that folder is not listed yet, so that no loop (a link to an ancestor, or links leading
    // to each other) lists a folder twice. Folders reached without a link are always listed.
    struct FolderWalk {
        bool includeFiles = false;
        std::vector<ScanRecord>& records;
        std::vector<std::filesystem::path> canonicalRoots;
        std::unordered_set<std::string> listed; // the canonical folders of the nodes listed so far
        const WalkBatches* batches = nullptr;   // null: every file stays in `records`
        bool stopped = false;                   // a batch ended the walk
        // Not null: a folder's files are counted first, and only a folder whose files differ from its
        // stored digest gets records in `records` (collectFolderFiles), so that a start over an unchanged
        // library builds none.
        const StoredFolderDigests* storedDigests = nullptr;
    };
    // What a scan's reads share across its batches.
    struct ScanPass {
        bool profile = false;
        ScanFileStatistics statistics;
        std::map<std::string, int> droppedTags;
        std::size_t filesWalked = 0; // the records read so far, of every batch
        ScanTimings spent;
        bool failed = false; // a batch could not be written
    };
    // How one pass of a scan ended: `overtaken` when another connection wrote after an incremental scan
    // read the stored rows and before it could write its changes (which it then left unwritten).
    enum class ScanEnd { completed, stopped, overtaken };
    // One pass of the scan (see run). An incremental pass that is not `guarded` tells the others nothing
    // before it writes: it writes nothing when nothing changed, and leaves its changes unwritten
    // (overtaken) when another connection wrote since it read the stored rows. A `guarded` one first sets
    // the stored state that keeps the other objects' rows out, and then writes whatever this process's own
    // connections wrote meanwhile (marks and lists, which the scan keeps), as every scan did before.
    // [worker thread]
    ScanEnd scanOnce(const AM_Sqlite::Connection& on, const ScanOptions& options,
                     std::chrono::steady_clock::time_point start, bool guarded);
    // A walk's root, or a folder reached through a symbolic link: its canonical path found first.
    bool scanDirectory(FolderCacheNode& parent, const std::filesystem::path& folder,
                       const std::string& databaseFolder, FolderWalk& walk) const;
    // A folder whose canonical path is known: listed, its subfolders walked, its preset files collected
    // (as FolderWalk says).
    bool listDirectory(FolderCacheNode& parent, const std::filesystem::path& folder,
                       const std::filesystem::path& canonical, const std::string& databaseFolder,
                       FolderWalk& walk) const;
    // One file `fileName` of the listed folder `node`, held open as `descriptor`; `link`: reached through a
    // symbolic link, collected only when its target lies inside a root. A preset file is counted into
    // the node, and its record added to `records` unless null.
    void scanFile(FolderCacheNode& node, const char* fileName, bool link, int descriptor,
                  std::vector<ScanRecord>* records, FolderWalk& walk) const;
    // A folder whose counted files differ from its stored digest, listed again (not its subfolders):
    // counted anew, so that its digest is that of the records its files add to the walk's. False when
    // the scan was asked to stop.
    bool collectFolderFiles(FolderCacheNode& node, FolderWalk& walk) const;
    // Reads the headers of `records` (those of type other than 0), in order. The progress counts them
    // after `pass.filesWalked` among `expected` files in all; an `expected` of 0 leaves it alone.
    void parseScanRecords(std::span<ScanRecord> records, ScanPass& pass, std::size_t expected);
    // Where a full scan's batches go: straight into the library's tables when it holds no preset (its
    // indexes and text index dropped, to be built once over every row at the end: cheaper than row by
    // row), else into staging tables. Throws the SQLite exception. [worker thread]
    ScanRowTables prepareFullScanRows(const AM_Sqlite::Connection& on);
    // After a scan that wrote its batches into the library stopped or failed half-way: the indexes and the
    // text index built over the rows written, so that readers find them as always; a failure is logged
    // (the next open repairs them). [worker thread]
    void completeLibraryIndexes(const AM_Sqlite::Connection& on);
    // A full scan's walk: a reader thread of its own (at the scan's priority) walks the folders and reads
    // the files batch by batch while this thread writes the batches read before (ScanStaging), in walk
    // order. Ends when both did; `walked` is false when a root failed. [worker thread]
    std::shared_ptr<FolderCacheNode> walkInBatches(ScanStaging& staging, bool& walked, ScanPass& pass);
    // The reader's part: walks, reads each batch and hands it on, then closes the hand-off; its own
    // timings and statistics go to `reads`. [worker thread]
    std::shared_ptr<FolderCacheNode> readInBatches(ScanHandOff& handOff, bool& walked, ScanPass& reads);
    // Reads the headers of a batch of walked files; false when the scan was asked to stop. [worker thread]
    // The reader's.
    bool readBatch(std::vector<ScanRecord>& batch, ScanPass& reads);
    // Writes a batch of read files; false, noted for the user, when it could not. [worker thread]
    bool writeBatch(ScanStaging& staging, const std::vector<ScanRecord>& batch, ScanPass& pass);
    // Whether an incremental scan has anything to write: rows (`records` and `plan`), folder digests, a
    // folder tree saved anew (`foldersWritten`, which the others are told of) or a stored state that does
    // not say complete. [worker thread]
    bool changesFound(const AM_Sqlite::Connection& on, const std::vector<ScanRecord>& records,
                      const IncrementalPlan& plan, bool foldersWritten) const;
    // Writes what an incremental scan found in one transaction with its end (writeScanEnd), unless the
    // file's version is no longer `seen` once the write lock is held (overtaken: nothing written). stopped,
    // logged, when the write failed: the stored state then asks for the scan again. [worker thread]
    ScanEnd writeChanges(const AM_Sqlite::Connection& on, const std::vector<ScanRecord>& records,
                         const IncrementalPlan& plan, bool profile, std::optional<std::int64_t> seen);
    // The update failure the user is told of, once: the rows found before stay. [any thread]
    void noteScanNotWritten(const std::exception& failure);
    // The user told of the tags the scan's rows lost (describeDroppedTags), once its writes are in; the
    // list emptied. [worker thread]
    void tellDroppedTags(const AM_Sqlite::Connection& on);
    // The scan's read of one file's header (see DatabaseHeaderReader). [any thread]
    std::pair<double, double> readHeader(ScanRecord& record, std::map<std::string, int>& droppedTags,
                                         int folder = -1, bool timed = false) const;
    // The counts of the library's rows, one line each, in the log. [worker thread]
    void logStatistics(const AM_Sqlite::Connection& on) const;
    // The full scan's writes inside the caller's transaction: every row anew from `staging` (unless its
    // batches went into the library already), the indexes and the text index filled at once, the marks
    // given back from the dump; throws the SQLite exception.
    void writeAllRows(const AM_Sqlite::Connection& on, const ScanStaging& staging, bool profile);
    // A full scan's end in a transaction of its own (writeScanEnd). False, logged, on failure.
    bool finishScan(const AM_Sqlite::Connection& on, const IncrementalPlan& plan);
    // Inside the caller's transaction: the plan's folder digests, the stored scan state complete and a
    // change counted for the other objects. Throws the SQLite exception.
    static void writeScanEnd(const AM_Sqlite::Connection& on, const IncrementalPlan& plan);
    // Runs `write` (writeAllRows, or an incremental scan's writes) in one transaction. False when nothing
    // was written: logged and noted for the user after a failure, silently when `write` answered false
    // (it is then rolled back).
    bool insertPresets(const AM_Sqlite::Connection& on, bool profile, const std::function<bool()>& write);
    // The stored state of a scan that was asked to stop; the scan no longer runs.
    void scanAborted(const AM_Sqlite::Connection& on);

    Collaborators uses;
    std::thread thread;
    std::atomic<float> scanProgress{0};
    std::atomic<bool> abortRequested{false};
    std::atomic<bool> updateFailed{false};
    std::size_t batchFiles = kScanBatchFiles;
    std::vector<RootFolder> scanRoots;    // the roots of the running scan, copied before its thread starts
    std::function<void()> afterWalk;      // see setAfterWalk
    std::vector<DroppedTags> droppedTags; // the tags the running scan's rows lost, written or not
    mutable std::mutex timingsMutex;      // held for a copy of the timings only
    ScanTimings timings;                  // under timingsMutex
    std::mutex noticeMutex;               // held for the notice's text only
    std::string droppedTagsNotice;        // under noticeMutex
};

} // namespace AM_Presets
