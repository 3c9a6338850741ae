#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileStatus.h"
#include "platform/posix/ThreadName.h"
#include "platform/posix/ThreadPriority.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseHeaderReader.h"
#include "presets/db/AM_DatabaseIncremental.h"
#include "presets/db/AM_DatabaseRecovery.h"
#include "presets/db/AM_DatabaseScan.h"
#include "presets/db/AM_DatabaseSchema.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_ScanHandOff.h"
#include "presets/db/AM_ScanRowWriter.h"
#include "presets/db/AM_ScanStaging.h"
#include "presets/db/AM_TagsDatabase.h"

namespace AM_Presets {
namespace {

constexpr int kSlowScanSeconds = 60;
// The batches read ahead of the one being written: enough that the reader never waits for a writer as
// fast as it, few enough that the scan's memory stays that of a handful of batches.
constexpr std::size_t kScanBatchesWaiting = 2;

using Clock = std::chrono::steady_clock;

double scanSecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The version of the file's content that this connection sees: it moves whenever another connection (of
// any process) commits a change, and never for this one's own.
std::int64_t dataVersion(const AM_Sqlite::Connection& on) {
    return AM_Sqlite::queryInt64(on, "PRAGMA main.data_version;");
}

std::size_t countFilesToWrite(const std::vector<ScanRecord>& records) {
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                  [](const ScanRecord& r) { return r.type != kNoPreset; }));
}

// Clears the running flag and leaves a usable state on every way out of a scan, so that no caller sees a
// scan running for ever after a failure; the stored scan state is left as it was, so the next open rescans.
class ScanGuard {
public:
    ScanGuard(std::atomic<bool>& running, std::atomic<DatabaseState>& state)
        : running(running), state(state) {}
    ~ScanGuard() {
        if (!running.exchange(false)) return;
        state = DatabaseState::ready;
    }

private:
    std::atomic<bool>& running;
    std::atomic<DatabaseState>& state;
};

// From its construction the connection leaves the journal to grow; on destruction what the journal
// holds is copied into the database file. The copy after a first scan (tens of MiB, with two syncs)
// then follows the scan's last write instead of holding it back: readers read the journal meanwhile.
// The journal is then cut to nothing: a scan's journal (hundreds of MiB in a large library) would
// otherwise take its room on the disk until the next write or the last close. The copy runs first
// without blocking anyone; the cut, which keeps writers out while it waits for readers still on the
// journal, waits for none: with a reader there it is left (the next write that starts the journal anew
// cuts it to the size limit), so that no editor's write waits for it.
// [worker thread]
class JournalCopyAfterwards {
public:
    explicit JournalCopyAfterwards(const AM_Sqlite::Connection& on) : on(on) {
        AM_Sqlite::execute(on, "PRAGMA wal_autocheckpoint=0;");
    }
    ~JournalCopyAfterwards() {
        try {
            AM_Sqlite::execute(on, "PRAGMA wal_checkpoint(PASSIVE);");
            AM_Sqlite::setBusyTimeout(on, 0);
            // A reader left on the journal is answered in the pragma's row, not by a failure.
            AM_Sqlite::execute(on, "PRAGMA wal_checkpoint(TRUNCATE);");
        } catch (const AM_Sqlite::sqlite_exception& e) {
            AM_STD::debugPrintf("the preset scan's journal was not copied: %s\n", e.what());
        }
        // The scan may write again on the connection (a pass overtaken by another writer). Never fails.
        sqlite3_busy_timeout(on.get(), kBusyTimeoutMilliseconds);
    }
    JournalCopyAfterwards(const JournalCopyAfterwards&) = delete;
    JournalCopyAfterwards& operator=(const JournalCopyAfterwards&) = delete;

private:
    const AM_Sqlite::Connection& on;
};

void logFileStatistics(const ScanFileStatistics& statistics) {
    const auto share = [&](const DurationStatistics& part) {
        return statistics.scan.total > 0 ? 100.0 * part.total / statistics.scan.total : 0.0;
    };
    AM_STD::debugPrintf("  scan   time min %.6f avg %.6f max %.6f total %.4f\n", statistics.scan.minimum,
                        statistics.scan.average(), statistics.scan.maximum, statistics.scan.total);
    AM_STD::debugPrintf("  load   time min %.6f avg %.6f max %.6f total %.4f(%.1f)\n",
                        statistics.load.minimum, statistics.load.average(), statistics.load.maximum,
                        statistics.load.total, share(statistics.load));
    AM_STD::debugPrintf("  parse  time min %.6f avg %.6f max %.6f total %.4f(%.1f)\n",
                        statistics.parse.minimum, statistics.parse.average(), statistics.parse.maximum,
                        statistics.parse.total, share(statistics.parse));
}

} // namespace

void DatabaseScan::start(const ScanOptions& options) {
    // Set here, not on the thread, so that a caller that looks right after the start sees the scan.
    uses.running = true;
    abortRequested = false;
    scanRoots = uses.roots;
    thread = std::thread([this, options] {
        platform::nameCurrentThread("zivo preset scan");
        // Beside a host's audio threads the scan takes only time nobody else wants.
        platform::runCurrentThreadAtIdlePriority();
        try {
            run(options);
        } catch (const std::exception& e) {
            AM_STD::debugPrintf("ERROR: preset scan ended: %s\n", e.what());
            uses.recovery.noteDamage(e);
            // An incremental scan left the stored state as it was: it asks for the scan again.
            if (options.incremental) {
                try {
                    uses.incremental.markRescanAfterFailure(uses.connections.openScanConnection());
                } catch (const std::exception& again) {
                    AM_STD::debugPrintf("ERROR: preset scan ended: %s\n", again.what());
                }
            }
        }
    });
}

void DatabaseScan::joinFinished() {
    if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return;
    thread.join();
    // The request ended with its scan: a rebuild of the folder tree walks with the same check and would
    // otherwise stop at once and save a tree without folders.
    abortRequested = false;
}

void DatabaseScan::abort() {
    if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return;
    if (uses.running.load()) AM_STD::debugPrint("waiting for preset scan to abort...\n");
    abortRequested = true;
    joinFinished();
}

void DatabaseScan::requestAbort() {
    if (uses.running.load()) abortRequested = true;
}

ScanTimings DatabaseScan::lastTimings() const {
    std::lock_guard<std::mutex> guard(timingsMutex);
    return timings;
}

std::pair<double, double> DatabaseScan::readHeader(ScanRecord& record,
                                                   std::map<std::string, int>& droppedTags, int folder,
                                                   bool timed) const {
    return uses.headerReader.read(record, droppedTags, folder, timed);
}

bool DatabaseScan::run(const ScanOptions& options) {
    std::lock_guard<std::mutex> scanGuard(uses.scanMutex);
    uses.running = true;
    ScanGuard guard(uses.running, uses.state);
    const auto start = Clock::now();
    uses.folders.publish(nullptr, true);

    const AM_Sqlite::Connection on = uses.connections.openScanConnection();
    if (options.profile) {
        logStatistics(on);
        AM_STD::debugPrint("scanning presets:\n");
    }
    // An incremental scan first compares without a word to the others, so that one finding nothing changed
    // writes nothing. When another connection wrote before its changes could go in (a save of another
    // process), the rows it compared may lack that write: it compares again, this time with the stored
    // state saying that it runs, which keeps the other objects' rows out until its end.
    const ScanEnd end = scanOnce(on, options, start, false);
    if (end != ScanEnd::overtaken) return end == ScanEnd::completed;
    AM_STD::debugPrint("another writer wrote while the preset scan compared; comparing again.\n");
    return scanOnce(on, options, start, true) == ScanEnd::completed;
}

DatabaseScan::ScanEnd DatabaseScan::scanOnce(const AM_Sqlite::Connection& on, const ScanOptions& options,
                                             Clock::time_point start, bool guarded) {
    const bool profile = options.profile;
    const bool incremental = options.incremental;
    scanProgress = 0;
    droppedTags.clear();
    ScanPass pass;
    pass.profile = profile;
    // A full scan reads and stages the files batch by batch as the walk finds them; an incremental one
    // compares the walked files with the stored rows first, so it keeps those of the folders whose
    // digest differs (the few it reads).
    std::vector<ScanRecord> records;
    std::optional<ScanStaging> staging;
    std::optional<StoredFolderDigests> digests;
    std::optional<std::int64_t> seen; // the file's version the comparison reads, when it is to be checked
    if (incremental) {
        if (guarded)
            uses.globals.writeScanState(on, StoredScanState::rescan);
        else
            seen = dataVersion(on);
        digests = DatabaseIncremental::readStoredDigests(on);
    } else {
        staging.emplace(on, prepareFullScanRows(on));
    }
    bool walked = true;
    // Refresh walks every file into a record, to compare each with its row.
    const StoredFolderDigests* skipFolders = digests && !options.everyFile ? &*digests : nullptr;
    auto tree = staging ? walkInBatches(*staging, walked, pass)
                        : walkFolders(scanRoots, true, records, profile, walked, nullptr, skipFolders);
    if (!staging) pass.spent.walk = scanSecondsSince(start);
    if (afterWalk) afterWalk();
    // Batches written into the library stay when the scan ends early: they get their indexes.
    const auto endEarly = [&](bool aborted) {
        if (staging && staging->writesLibrary()) completeLibraryIndexes(on);
        if (aborted) scanAborted(on);
        return ScanEnd::stopped;
    };
    if (abortRequested.load()) return endEarly(true);
    if (!walked || pass.failed) return endEarly(false);

    auto sqlStart = Clock::now();
    const bool foldersWritten = tree->saveDirectoryCache(on, profile);
    uses.folders.publish(tree, true);
    pass.spent.sql += scanSecondsSince(sqlStart);
    if (uses.state.load() != DatabaseState::rebuilding) uses.state = DatabaseState::readingFiles;
    IncrementalPlan plan;
    if (!incremental) {
        plan.folders = DatabaseIncremental::folderDigestsOf(*tree);
        plan.everyFolder = true;
    }
    if (incremental) {
        plan =
            DatabaseIncremental::matchStoredRows(on, records, *tree, std::move(digests), options.everyFile);
        const auto readStart = Clock::now();
        parseScanRecords(records, pass, records.size());
        pass.spent.read += scanSecondsSince(readStart);
    }
    for (const auto& [key, count] : pass.droppedTags)
        AM_STD::debugPrintf("Dropping tag '%s' %d times.\n", key.c_str(), count);
    if (abortRequested.load()) return endEarly(true);

    if (options.slow) {
        while (scanSecondsSince(start) < kSlowScanSeconds && !abortRequested.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (abortRequested.load()) return endEarly(true);
    }

    uses.state = DatabaseState::rebuilding;
    sqlStart = Clock::now();
    pass.spent.files = staging ? staging->files() : countFilesToWrite(records);
    // Copied once the library is marked ready (below), however the scan ends from here; a scan that writes
    // nothing copies nothing either, so that the file stays as it was.
    std::optional<JournalCopyAfterwards> journalCopy;
    const bool writes = !incremental || changesFound(on, records, plan, foldersWritten);
    if (writes) journalCopy.emplace(on);
    if (!writes) {
        uses.globals.noteChangeCounter(AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;"));
    } else if (incremental) {
        if (const ScanEnd written = writeChanges(on, records, plan, profile, seen);
            written != ScanEnd::completed)
            return written == ScanEnd::overtaken ? written : endEarly(false);
    } else if (!insertPresets(on, profile, [&] {
                   writeAllRows(on, *staging, profile);
                   return true;
               })) {
        // The earlier rows stand (the insert rolled back); the stored state still asks for a scan.
        AM_STD::debugPrint("ERROR: preset scan could not write the index; the next start scans again.\n");
        return endEarly(false);
    }
    std::vector<ScanRecord>().swap(records);
    staging.reset();
    if (options.withOldMarkLists) uses.favourites.importOldMarkLists(on, profile);
    AM_STD::debugPrintf("preset scan completed in %.3f seconds.\n", scanSecondsSince(start));
    if (profile) logFileStatistics(pass.statistics);
    const bool finished = incremental || finishScan(on, plan);
    pass.spent.sql += scanSecondsSince(sqlStart);
    {
        std::lock_guard<std::mutex> timingsGuard(timingsMutex);
        timings = pass.spent;
    }
    if (!finished) return ScanEnd::stopped;
    tellDroppedTags(on);
    auto publishedTree = std::make_shared<FolderCacheNode>();
    if (publishedTree->restoreDirectoryCache(on, false))
        uses.folders.publish(std::move(publishedTree), false);
    scanProgress = 1;
    uses.state = DatabaseState::ready;
    uses.running = false;
    return ScanEnd::completed;
}

bool DatabaseScan::changesFound(const AM_Sqlite::Connection& on, const std::vector<ScanRecord>& records,
                                const IncrementalPlan& plan, bool foldersWritten) const {
    return foldersWritten || !plan.gone.empty() || plan.staleStatuses || countFilesToWrite(records) > 0 ||
           !plan.folders.empty() || plan.everyFolder ||
           uses.globals.readScanState(on) != StoredScanState::complete;
}

DatabaseScan::ScanEnd DatabaseScan::writeChanges(const AM_Sqlite::Connection& on,
                                                 const std::vector<ScanRecord>& records,
                                                 const IncrementalPlan& plan, bool profile,
                                                 std::optional<std::int64_t> seen) {
    const bool rows = !plan.gone.empty() || plan.staleStatuses || countFilesToWrite(records) > 0;
    bool overtaken = false;
    const bool written = insertPresets(on, profile, [&] {
        // Checked with the write lock held: no other write can come in between from here on.
        if (seen && dataVersion(on) != *seen) {
            overtaken = true;
            return false;
        }
        if (rows) DatabaseIncremental::writeChangedRows(on, records, plan, droppedTags);
        writeScanEnd(on, plan);
        return true;
    });
    if (overtaken) return ScanEnd::overtaken;
    if (!written) {
        AM_STD::debugPrint("ERROR: preset scan could not write the index; the next start scans again.\n");
        // The earlier rows stand; the stored state now asks for the scan again.
        uses.incremental.markRescanAfterFailure(on);
        return ScanEnd::stopped;
    }
    uses.globals.announceChange();
    uses.globals.noteChangeCounter(AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;"));
    return ScanEnd::completed;
}

ScanRowTables DatabaseScan::prepareFullScanRows(const AM_Sqlite::Connection& on) {
    AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
    ScanRowTables tables = ScanRowTables::staging;
    if (AM_Sqlite::queryInt64(on, "SELECT EXISTS (SELECT 1 FROM main.presets);") == 0) {
        // Tags or statuses without a preset row belong to no file: the full scan would delete them.
        dropTextIndex(on);
        dropIndexes(on);
        DatabaseIncremental::createFileStatusTable(on);
        AM_Sqlite::execute(on, "DELETE FROM main.tagMap; DELETE FROM main.presetFiles;");
        tables = ScanRowTables::library;
    }
    transaction.commit();
    return tables;
}

void DatabaseScan::completeLibraryIndexes(const AM_Sqlite::Connection& on) {
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        createIndexes(on);
        buildTextIndex(on);
        transaction.commit();
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: the indexes of the rows scanned so far could not be built: %s\n",
                            e.what());
    }
}

std::shared_ptr<FolderCacheNode> DatabaseScan::walkInBatches(ScanStaging& staging, bool& walked,
                                                             ScanPass& pass) {
    ScanHandOff handOff(kScanBatchesWaiting);
    ScanPass reads;
    reads.profile = pass.profile;
    std::shared_ptr<FolderCacheNode> tree;
    {
        std::thread reader([&] { tree = readInBatches(handOff, walked, reads); });
        // Joined on every way out, an exception's too: the stop lets a reader that waits to hand on go.
        struct JoinReader {
            ScanHandOff& handOff;
            std::thread& reader;
            ~JoinReader() {
                handOff.stop();
                reader.join();
            }
        } join{handOff, reader};
        for (std::vector<ScanRecord> batch; handOff.take(batch);)
            if (abortRequested.load() || !writeBatch(staging, batch, pass)) handOff.stop();
    }
    reads.spent.sql = pass.spent.sql;
    reads.failed = pass.failed;
    pass = std::move(reads);
    return tree;
}

std::shared_ptr<FolderCacheNode> DatabaseScan::readInBatches(ScanHandOff& handOff, bool& walked,
                                                             ScanPass& reads) {
    platform::nameCurrentThread("zivo preset read");
    platform::runCurrentThreadAtIdlePriority();
    const auto start = Clock::now();
    std::shared_ptr<FolderCacheNode> tree;
    try {
        bool handing = true;
        const WalkBatches batches{batchFiles, [&](std::vector<ScanRecord>& batch) {
                                      handing = readBatch(batch, reads) && handOff.put(batch);
                                      return handing;
                                  }};
        std::vector<ScanRecord> records;
        tree = walkFolders(scanRoots, true, records, reads.profile, walked, &batches);
        if (handing && readBatch(records, reads)) handOff.put(records);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: preset scan could not read the files: %s\n", e.what());
        walked = false;
    }
    handOff.close();
    reads.spent.walk = scanSecondsSince(start) - reads.spent.read;
    return tree;
}

bool DatabaseScan::readBatch(std::vector<ScanRecord>& batch, ScanPass& reads) {
    if (uses.state.load() != DatabaseState::rebuilding) uses.state = DatabaseState::readingFiles;
    const auto readStart = Clock::now();
    // Reading a header is mostly system calls (open, read, close) that wait on nothing: a second
    // thread reads the batch's second half meanwhile, so the walk reads at the speed of two cores.
    const std::span<ScanRecord> records(batch);
    const std::size_t half = records.size() / 2;
    ScanPass helped;
    std::exception_ptr helperFailure;
    std::jthread helper;
    if (half > 0)
        helper = std::jthread([&] {
            platform::nameCurrentThread("zivo preset rd2");
            platform::runCurrentThreadAtIdlePriority();
            try {
                parseScanRecords(records.subspan(half), helped, 0);
            } catch (...) {
                helperFailure = std::current_exception();
            }
        });
    // The files still to come are not known before the walk ends: the progress counts one more batch.
    parseScanRecords(records.first(half > 0 ? half : records.size()), reads,
                     reads.filesWalked + batch.size() + batchFiles);
    if (helper.joinable()) helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
    reads.statistics.add(helped.statistics);
    for (const auto& [key, count] : helped.droppedTags)
        reads.droppedTags[key] += count;
    reads.filesWalked += batch.size();
    reads.spent.read += scanSecondsSince(readStart);
    return !abortRequested.load();
}

bool DatabaseScan::writeBatch(ScanStaging& staging, const std::vector<ScanRecord>& batch, ScanPass& pass) {
    const auto sqlStart = Clock::now();
    try {
        staging.write(batch);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Staging tables live in SQLite's own temporary file, not in the library: no sign of its damage.
        AM_STD::debugPrintf("Database::Impl::writeBatch - sqlite error:%s\n", e.what());
        if (!staging.writesLibrary() || !uses.recovery.noteDamage(e)) noteScanNotWritten(e);
        pass.failed = true;
        return false;
    }
    pass.spent.sql += scanSecondsSince(sqlStart);
    return true;
}

void DatabaseScan::tellDroppedTags(const AM_Sqlite::Connection& on) {
    try {
        const std::string text = describeDroppedTags(on, droppedTags);
        droppedTags.clear();
        if (text.empty()) return;
        AM_STD::debugPrintf("%s\n", text.c_str());
        std::lock_guard<std::mutex> guard(noticeMutex);
        if (!droppedTagsNotice.empty()) droppedTagsNotice += "\n\n";
        droppedTagsNotice += text;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

std::string DatabaseScan::takeDroppedTagsNotice() {
    std::lock_guard<std::mutex> guard(noticeMutex);
    return std::exchange(droppedTagsNotice, std::string());
}

void DatabaseScan::noteScanNotWritten(const std::exception& failure) {
    updateFailed.store(true);
    uses.recovery.setUserNotice(
        fmt::format("The preset database could not be written ({}). The presets found "
                    "before stay listed; the next start scans again.",
                    failure.what()));
}

bool DatabaseScan::finishScan(const AM_Sqlite::Connection& on, const IncrementalPlan& plan) {
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        writeScanEnd(on, plan);
        transaction.commit();
        uses.globals.announceChange();
        uses.globals.noteChangeCounter(AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;"));
        return true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: preset scan could not be marked complete: %s\n", e.what());
        return false;
    }
}

void DatabaseScan::writeScanEnd(const AM_Sqlite::Connection& on, const IncrementalPlan& plan) {
    DatabaseIncremental::writeFolderDigests(on, plan);
    AM_Sqlite::Statement stamp(on, "UPDATE main.globals SET tagCreate = ?;");
    stamp.bindInt64(1, AM_Tags::catalogueStamp(on));
    stamp.step();
    AM_Sqlite::execute(on, "UPDATE main.globals SET dbcc = dbcc + 1;UPDATE main.globals SET scan=0;");
}

void DatabaseScan::scanAborted(const AM_Sqlite::Connection& on) {
    try {
        uses.globals.writeScanState(on, StoredScanState::aborted);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    uses.running = false;
    uses.state = DatabaseState::ready;
}

void DatabaseScan::logStatistics(const AM_Sqlite::Connection& on) const {
    struct Count {
        const char* indent;
        const char* label;
        const char* sql;
        const char* table; // counted as 0 when missing: a file without a dump, say
    };
    static constexpr Count kCounts[] = {
        {"  ", "presets", "SELECT COUNT(*) FROM main.presets;", "presets"},
        {"    ", "h2p", "SELECT COUNT(*) FROM main.presets WHERE format=1;", "presets"},
        {"    ", "other", "SELECT COUNT(*) FROM main.presets WHERE NOT format=1;", "presets"},
        {"  ", "tags in presets", "SELECT COUNT(*) FROM main.tagMap;", "tagMap"},
        {"    ", "fav", "SELECT COUNT(*) FROM main.tagMap WHERE tagID > 0 AND tagID < 10000;", "tagMap"},
        {"    ", "junk", "SELECT COUNT(*) FROM main.tagMap WHERE tagID = 0;", "tagMap"},
        {"    ", "other", "SELECT COUNT(*) FROM main.tagMap WHERE tagID >= 10000;", "tagMap"},
        {"  ", "search entries", "SELECT COUNT(*) FROM main.searchHistory;", "searchHistory"},
        {"  ", "saved searches", "SELECT COUNT(*) FROM main.savedSearches;", "savedSearches"},
        {"  ", "fav dump cache", "SELECT COUNT(*) FROM main.favDump;", "favDump"},
        {"  ", "soundbanks cnt", "SELECT COUNT(DISTINCT bank) FROM main.presets;", "presets"},
    };
    AM_STD::debugPrint("preset library stats\n");
    for (const Count& count : kCounts) {
        try {
            const bool exists =
                AM_Sqlite::queryInt64(
                    on, fmt::format("SELECT count(*) FROM main.sqlite_master WHERE type='table' "
                                    "AND name='{}' COLLATE NOCASE;",
                                    count.table)) != 0;
            AM_STD::debugPrintf("%s%s:%d\n", count.indent, count.label,
                                exists ? static_cast<int>(AM_Sqlite::queryInt64(on, count.sql)) : 0);
        } catch (const AM_Sqlite::sqlite_exception& e) {
            AM_STD::debugPrintf("counting %s failed with error:%s.\n", count.label, e.what());
        }
    }
}

void DatabaseScan::parseScanRecords(std::span<ScanRecord> records, ScanPass& pass, std::size_t expected) {
    std::size_t done = pass.filesWalked;
    // The walk gives the files folder by folder: each folder is held open while its files are read.
    std::string openPath;
    std::optional<platform::OpenFolder> open;
    for (ScanRecord& record : records) {
        ++done;
        if (record.type == kNoPreset) continue;
        const std::string_view folder = std::string_view(record.file).substr(0, record.file.rfind('/'));
        if (!open || folder != openPath) {
            openPath = folder;
            open.emplace(openPath);
        }
        // Each file's times only for a profile, which logs them.
        if (!pass.profile) {
            readHeader(record, pass.droppedTags, open->descriptor());
        } else {
            const auto start = Clock::now();
            const auto [load, parse] = readHeader(record, pass.droppedTags, open->descriptor(), true);
            const double whole = scanSecondsSince(start);
            pass.statistics.scan.add(whole);
            pass.statistics.load.add(load);
            pass.statistics.parse.add(parse);
            AM_STD::debugPrintf("%.2f:%s in %.4f sec. l:%.6f p:%.6f\n", uses.clock.secondsSinceOrigin(),
                                ("scan h2p preset '" + record.file + "'").c_str(), whole, load, parse);
        }
        if (expected > 0) scanProgress = static_cast<float>(done) / static_cast<float>(expected);
        if (abortRequested.load()) {
            AM_STD::debugPrint("terminate during scan presets detected.\n");
            return;
        }
    }
}

bool DatabaseScan::insertPresets(const AM_Sqlite::Connection& on, bool profile,
                                 const std::function<bool()>& write) {
    const auto start = Clock::now();
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        DatabaseIncremental::createFileStatusTable(on);
        if (!write()) {
            transaction.rollback();
            return false;
        }
        if (profile)
            AM_STD::debugPrintf("%.2f:preset inserted in: %.6f\n", uses.clock.secondsSinceOrigin(),
                                scanSecondsSince(start));
        transaction.commit();
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("Database::Impl::insertPresets - sqlite error:%s\n", e.what());
        if (!uses.recovery.noteDamage(e)) {
            noteScanNotWritten(e);
            // The rolled-back rows may have grown the journal by the whole index: give the space back.
            try {
                AM_Sqlite::execute(on, "PRAGMA wal_checkpoint(TRUNCATE);");
            } catch (const AM_Sqlite::sqlite_exception& checkpoint) {
                AM_STD::debugPrintf("sqlite error:%s\n", checkpoint.what());
            }
        }
        return false;
    }
    if (profile)
        AM_STD::debugPrintf("%.2f:transaction in: %.6f\n", uses.clock.secondsSinceOrigin(),
                            scanSecondsSince(start));
    return true;
}

void DatabaseScan::writeAllRows(const AM_Sqlite::Connection& on, const ScanStaging& staging, bool profile) {
    staging.keepLibraryTags(droppedTags);
    // Every row is new: the indexes are filled at once afterwards, by sorting, instead of row by row.
    dropTextIndex(on);
    dropIndexes(on);
    staging.copyIntoLibrary();
    createIndexes(on);
    buildTextIndex(on);
    analyseTagIndex(on);
    if (uses.favourites.restoreFromDump(on, profile)) uses.favourites.clearDump(on, profile);
}

void DatabaseScan::analyseTagIndex(const AM_Sqlite::Connection& on) {
    if (AM_Sqlite::queryInt64(
            on,
            "SELECT count(*) FROM main.sqlite_master WHERE type='index' AND name='itp' COLLATE NOCASE;") != 0)
        // The presets' indexes from a sample of each, under a millisecond at 50,000 presets: without their
        // statistics SQLite takes the table for a million rows, more than the tag rows, and a list walking
        // the names first built a Bloom filter over the marks' join, reading every mark of the library
        // before the first row of its page (20 ms at 200,000 presets for a page of half a millisecond).
        AM_Sqlite::execute(
            on, "ANALYZE itp; PRAGMA analysis_limit=400; ANALYZE presets; PRAGMA analysis_limit=0;");
    else
        AM_STD::debugPrint("Performane Warning: index 'itp' does not exist. Operations might be slow.\n");
}

} // namespace AM_Presets
