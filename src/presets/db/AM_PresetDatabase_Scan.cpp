#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/FileStatus.h"
#include "platform/posix/ThreadName.h"
#include "platform/posix/ThreadPriority.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_ScanHandOff.h"
#include "presets/db/AM_ScanRowWriter.h"
#include "presets/db/AM_ScanStaging.h"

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

std::size_t countFilesToWrite(const std::vector<ScanRecord>& records) {
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                  [](const ScanRecord& r) { return r.type != kNoPreset; }));
}

// Clears scanRunning and leaves a usable state on every way out of a scan, so that no caller sees a scan
// running for ever after a failure; the stored scan state is left as it was, so the next open rescans.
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
// [worker thread]
class JournalCopyAfterwards {
public:
    explicit JournalCopyAfterwards(const AM_Sqlite::Connection& on) : on(on) {
        AM_Sqlite::execute(on, "PRAGMA wal_autocheckpoint=0;");
    }
    ~JournalCopyAfterwards() {
        try {
            AM_Sqlite::execute(on, "PRAGMA wal_checkpoint(PASSIVE);");
        } catch (const AM_Sqlite::sqlite_exception& e) {
            AM_STD::debugPrintf("the preset scan's journal was not copied: %s\n", e.what());
        }
    }
    JournalCopyAfterwards(const JournalCopyAfterwards&) = delete;
    JournalCopyAfterwards& operator=(const JournalCopyAfterwards&) = delete;

private:
    const AM_Sqlite::Connection& on;
};

// `path` is one of `roots` or lies below one (canonical paths, compared by whole components).
bool isInsideAny(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::filesystem::path& root) {
        return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
    });
}

// A file name's extension with its dot; empty without one (a name's first character starts none).
std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
}

// An extension (with its dot) of the files a walk collects: every preset type's, NKS files' too.
bool isCollectedExtension(std::string_view extension) {
    for (PresetType type = 1; *presetTypeExtension(type) != 0; ++type)
        if (extension == presetTypeExtension(type)) return true;
    return false;
}

// The walked files of `node` give the digest stored for its folder: its rows stand.
bool isStoredAsItIs(const FolderCacheNode& node, const StoredFolderDigests& digests) {
    const auto found = digests.find(node.databasePath);
    return found != digests.end() && found->second.files == node.presetFiles &&
           found->second.digest == node.presetDigest;
}

// The type a walked file `name` of `folder` is indexed as; kNoPreset (logged) for one the scan leaves out.
PresetType indexedType(std::string_view folder, std::string_view name, const platform::FileStatus& status) {
    const auto shown = [&] { return std::string(folder) + '/' + std::string(name); };
    if (!status.exists || status.byteSize == 0) {
        AM_STD::debugPrintf("scanPresetFile: skipping preset file %s with byte size 0.\n", shown().c_str());
        return kNoPreset;
    }
    if (name == "default.h2p") return kNoPreset;
    const PresetType type = presetTypeFromExtension(std::filesystem::path(extensionOf(name)));
    if (type == kNoPreset) AM_STD::debugPrintf("skipping scanning file %s\n", shown().c_str());
    return type;
}

// A preset's name: its file's name without the extension.
std::string_view presetNameOf(std::string_view fileName) {
    return fileName.substr(0, fileName.size() - extensionOf(fileName).size());
}

// The record of the preset file `file` (its path's text, its name from `nameStart` on) of `status` and
// `type`, whose row lies in `databaseFolder`.
ScanRecord presetRecord(std::string file, std::size_t nameStart, const std::string& databaseFolder,
                        const platform::FileStatus& status, PresetType type) {
    ScanRecord record;
    record.type = type;
    record.name = presetNameOf(std::string_view(file).substr(nameStart));
    record.file = std::move(file);
    record.databaseFolder = databaseFolder;
    record.lastWrite = status.modifiedSeconds;
    record.byteSize = status.byteSize;
    record.modifiedNanoseconds = status.modifiedNanoseconds;
    return record;
}

// The path's text of the entry `name` of a listed folder.
std::string pathInFolder(const FolderCacheNode& node, std::string_view name) {
    const std::string& folder = node.fileSystemPath.native();
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!folder.ends_with('/')) path += '/';
    path += name;
    return path;
}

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

bool DatabaseImpl::scan(const ScanOptions& options) {
    const bool profile = options.profile;
    const bool slow = options.slow;
    const bool incremental = options.incremental;
    const bool withOldMarkLists = options.withOldMarkLists;
    std::lock_guard<std::mutex> scanGuard(scanMutex);
    scanRunning = true;
    ScanGuard guard(scanRunning, state);
    const auto start = Clock::now();
    scanProgress = 0;
    ScanPass pass;
    pass.profile = profile;
    publish(nullptr, true);

    const AM_Sqlite::Connection on = openScanConnection();
    if (profile) {
        logStatistics(on);
        AM_STD::debugPrint("scanning presets:\n");
    }
    // A full scan reads and stages the files batch by batch as the walk finds them; an incremental one
    // compares the walked files with the stored rows first, so it keeps those of the folders whose
    // digest differs (the few it reads).
    std::vector<ScanRecord> records;
    std::optional<ScanStaging> staging;
    std::optional<StoredFolderDigests> digests;
    if (incremental) {
        digests = DatabaseIncremental::readStoredDigests(on);
    } else {
        staging.emplace(on, prepareFullScanRows(on));
    }
    bool walked = true;
    auto tree = staging ? walkInBatches(*staging, walked, pass)
                        : walkFolders(scanRoots, true, records, profile, walked, nullptr,
                                      digests ? &*digests : nullptr);
    if (!staging) pass.spent.walk = scanSecondsSince(start);
    // Batches written into the library stay when the scan ends early: they get their indexes.
    const auto endEarly = [&](bool aborted) {
        if (staging && staging->writesLibrary()) completeLibraryIndexes(on);
        return aborted ? scanAborted(on) : false;
    };
    if (abortRequested.load()) return endEarly(true);
    if (!walked || pass.failed) return endEarly(false);

    auto sqlStart = Clock::now();
    const bool foldersWritten = tree->saveDirectoryCache(on, profile);
    publish(tree, true);
    pass.spent.sql += scanSecondsSince(sqlStart);
    if (state.load() != DatabaseState::rebuilding) state = DatabaseState::readingFiles;
    IncrementalPlan plan;
    if (!incremental) {
        plan.folders = DatabaseIncremental::folderDigestsOf(*tree);
        plan.everyFolder = true;
    }
    if (incremental) {
        plan = DatabaseIncremental::matchStoredRows(on, records, *tree, std::move(digests));
        const auto readStart = Clock::now();
        parseScanRecords(records, pass, records.size());
        pass.spent.read += scanSecondsSince(readStart);
    }
    for (const auto& [key, count] : pass.droppedTags)
        AM_STD::debugPrintf("Dropping tag '%s' %d times.\n", key.c_str(), count);
    if (abortRequested.load()) return endEarly(true);

    if (slow) {
        while (scanSecondsSince(start) < kSlowScanSeconds && !abortRequested.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (abortRequested.load()) return endEarly(true);
    }

    state = DatabaseState::rebuilding;
    sqlStart = Clock::now();
    // Copied once the library is marked ready (below), however the scan ends from here.
    const JournalCopyAfterwards journalCopy(on);
    const bool inserted = writeScanRows(on, records, staging ? &*staging : nullptr, plan, pass);
    std::vector<ScanRecord>().swap(records);
    if (!inserted) {
        // The earlier rows stand (the insert rolled back); the stored state still asks for a scan.
        AM_STD::debugPrint("ERROR: preset scan could not write the index; the next start scans again.\n");
        // An incremental scan left the stored state as it was: it now asks for the scan again.
        if (incremental) incrementalScan.markRescanAfterFailure(on);
        return endEarly(false);
    }
    staging.reset();
    if (withOldMarkLists) importOldMarkLists(on, profile);
    AM_STD::debugPrintf("preset scan completed in %.3f seconds.\n", scanSecondsSince(start));
    if (profile) logFileStatistics(pass.statistics);
    const bool finished = finishScan(on, !incremental || foldersWritten || pass.wroteRows, plan);
    pass.spent.sql += scanSecondsSince(sqlStart);
    {
        std::lock_guard<std::mutex> treeGuard(treeMutex);
        timings = pass.spent;
    }
    if (!finished) return false;
    auto publishedTree = std::make_shared<FolderCacheNode>();
    if (publishedTree->restoreDirectoryCache(on, false)) publish(std::move(publishedTree), false);
    scanProgress = 1;
    state = DatabaseState::ready;
    scanRunning = false;
    return true;
}

bool DatabaseImpl::writeScanRows(const AM_Sqlite::Connection& on, const std::vector<ScanRecord>& records,
                                 const ScanStaging* staging, const IncrementalPlan& plan, ScanPass& pass) {
    if (staging != nullptr) {
        pass.wroteRows = true;
        pass.spent.files = staging->files();
        return insertPresets(on, pass.profile, [&] { writeAllRows(on, *staging, pass.profile); });
    }
    pass.spent.files = countFilesToWrite(records);
    // Nothing changed: no transaction, so that a start over an unchanged library writes no row.
    if (plan.gone.empty() && !plan.staleStatuses && pass.spent.files == 0) return true;
    pass.wroteRows = true;
    return insertPresets(on, pass.profile, [&] { DatabaseIncremental::writeChangedRows(on, records, plan); });
}

ScanRowTables DatabaseImpl::prepareFullScanRows(const AM_Sqlite::Connection& on) {
    AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
    ScanRowTables tables = ScanRowTables::staging;
    try {
        if (AM_Sqlite::queryInt64(on, "SELECT EXISTS (SELECT 1 FROM main.presets);") == 0) {
            // Tags or statuses without a preset row belong to no file: the full scan would delete them.
            dropTextIndex(on);
            dropIndexes(on);
            DatabaseIncremental::createFileStatusTable(on);
            AM_Sqlite::execute(on, "DELETE FROM main.tagMap; DELETE FROM main.presetFiles;");
            tables = ScanRowTables::library;
        }
    } catch (const AM_Sqlite::sqlite_exception&) {
        transaction.rollback();
        throw;
    }
    if (const int result = transaction.end(); result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
    return tables;
}

void DatabaseImpl::completeLibraryIndexes(const AM_Sqlite::Connection& on) {
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        try {
            createIndexes(on);
            buildTextIndex(on);
        } catch (const AM_Sqlite::sqlite_exception&) {
            transaction.rollback();
            throw;
        }
        if (const int result = transaction.end(); result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: the indexes of the rows scanned so far could not be built: %s\n",
                            e.what());
    }
}

std::shared_ptr<FolderCacheNode> DatabaseImpl::walkInBatches(ScanStaging& staging, bool& walked,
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

std::shared_ptr<FolderCacheNode> DatabaseImpl::readInBatches(ScanHandOff& handOff, bool& walked,
                                                             ScanPass& reads) {
    platform::nameCurrentThread("zivo preset read");
    platform::runCurrentThreadAtIdlePriority();
    const auto start = Clock::now();
    std::shared_ptr<FolderCacheNode> tree;
    try {
        bool handing = true;
        const WalkBatches batches{scanBatchFiles, [&](std::vector<ScanRecord>& batch) {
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

bool DatabaseImpl::readBatch(std::vector<ScanRecord>& batch, ScanPass& reads) {
    if (state.load() != DatabaseState::rebuilding) state = DatabaseState::readingFiles;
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
                     reads.filesWalked + batch.size() + scanBatchFiles);
    if (helper.joinable()) helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
    reads.statistics.add(helped.statistics);
    for (const auto& [key, count] : helped.droppedTags)
        reads.droppedTags[key] += count;
    reads.filesWalked += batch.size();
    reads.spent.read += scanSecondsSince(readStart);
    return !abortRequested.load();
}

bool DatabaseImpl::writeBatch(ScanStaging& staging, const std::vector<ScanRecord>& batch, ScanPass& pass) {
    const auto sqlStart = Clock::now();
    try {
        staging.write(batch);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        // Staging tables live in SQLite's own temporary file, not in the library: no sign of its damage.
        AM_STD::debugPrintf("Database::Impl::writeBatch - sqlite error:%s\n", e.what());
        if (!staging.writesLibrary() || !noteDamage(e)) noteScanNotWritten(e);
        pass.failed = true;
        return false;
    }
    pass.spent.sql += scanSecondsSince(sqlStart);
    return true;
}

void DatabaseImpl::noteScanNotWritten(const std::exception& failure) {
    updateFailed.store(true);
    setUserNotice(fmt::format("The preset database could not be written ({}). The presets found "
                              "before stay listed; the next start scans again.",
                              failure.what()));
}

bool DatabaseImpl::finishScan(const AM_Sqlite::Connection& on, bool changed, const IncrementalPlan& plan) {
    try {
        // Nothing to tell the other objects and a stored state that already says complete: nothing
        // written, so that a start over an unchanged library leaves the file as it was.
        if (!changed && plan.folders.empty() && !plan.everyFolder &&
            readStoredScanState(on) == StoredScanState::complete) {
            cachedChangeCounter = AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;");
            return true;
        }
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        try {
            DatabaseIncremental::writeFolderDigests(on, plan);
            AM_Sqlite::execute(on,
                               "UPDATE main.globals SET tagCreate = (SELECT creation FROM tagsDB.tagGlobals);"
                               "UPDATE main.globals SET dbcc = dbcc + 1;UPDATE main.globals SET scan=0;");
        } catch (const AM_Sqlite::sqlite_exception&) {
            transaction.rollback();
            throw;
        }
        if (const int result = transaction.end(); result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
        announceChange();
        cachedChangeCounter = AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;");
        return true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR: preset scan could not be marked complete: %s\n", e.what());
        return false;
    }
}

bool DatabaseImpl::scanAborted(const AM_Sqlite::Connection& on) {
    try {
        setStoredScanState(on, StoredScanState::aborted);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    scanRunning = false;
    state = DatabaseState::ready;
    return false;
}

std::shared_ptr<FolderCacheNode> DatabaseImpl::walkFolders(const std::vector<RootFolder>& walkRoots,
                                                           bool includeFiles,
                                                           std::vector<ScanRecord>& records, bool profile,
                                                           bool& complete, const WalkBatches* batches,
                                                           const StoredFolderDigests* storedDigests) {
    auto tree = std::make_shared<FolderCacheNode>();
    const auto start = Clock::now();
    complete = true;
    FolderWalk walk{includeFiles, records, {}, {}, batches, false, storedDigests};
    for (const RootFolder& root : walkRoots) {
        std::error_code error;
        const auto canonical = std::filesystem::canonical(root.fileSystemRoot, error);
        if (!error) walk.canonicalRoots.push_back(canonical);
    }
    for (const RootFolder& root : walkRoots) {
        try {
            const RootFolder absolute{root.databaseRoot, std::filesystem::absolute(root.fileSystemRoot)};
            if (std::filesystem::is_directory(absolute.fileSystemRoot))
                scanDirectory(*tree, absolute.fileSystemRoot, absolute.databaseRoot, walk);
            if (profile)
                AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(), "scan directories",
                                    scanSecondsSince(start));
        } catch (const std::exception& e) {
            AM_STD::debugPrintf("ERROR: during directory scan '%s' - %s\n", root.fileSystemRoot.c_str(),
                                e.what());
            AM_STD::debugPrint("       preset browser content might not be correct.\n");
            complete = false;
        }
        if (abortRequested.load() || walk.stopped) break;
    }
    return tree;
}

bool DatabaseImpl::scanDirectory(FolderCacheNode& parent, const std::filesystem::path& folder,
                                 const std::string& databaseFolder, FolderWalk& walk) const {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) {
        AM_STD::debugPrintf("ERROR: during directory scan(w) '%s' - %s\n", folder.c_str(),
                            error.message().c_str());
        return false;
    }
    const bool link = std::filesystem::is_symlink(folder, error);
    if (link && (!isInsideAny(canonical, walk.canonicalRoots) || walk.listed.count(canonical.string()) != 0))
        return true;
    return listDirectory(parent, folder, canonical, databaseFolder, walk);
}

bool DatabaseImpl::listDirectory(FolderCacheNode& parent, const std::filesystem::path& folder,
                                 const std::filesystem::path& canonical, const std::string& databaseFolder,
                                 FolderWalk& walk) const {
    // Opened once: each file is looked up by its name in it.
    platform::FolderListing listing(folder);
    if (listing.openError() != 0) {
        AM_STD::debugPrintf("ERROR: during directory scan(w) '%s' - %s\n", folder.c_str(),
                            std::generic_category().message(listing.openError()).c_str());
        return false;
    }
    walk.listed.insert(canonical.string());
    parent.children.emplace_back(folder, databaseFolder, canonical);
    FolderCacheNode& node = parent.children.back();
    // Links come after the folder's own subfolders, so that a link to a sibling finds it listed.
    std::vector<std::string> links;
    // With stored digests the files are only counted first: most folders of a start are unchanged.
    const bool counting = walk.storedDigests != nullptr;
    std::vector<ScanRecord>* records = counting ? nullptr : &walk.records;
    for (platform::FolderEntry entry; listing.next(entry);) {
        if (entry.kind == platform::EntryKind::link)
            links.emplace_back(entry.name);
        else if (entry.kind == platform::EntryKind::folder)
            // Not a link: the subfolder lies where its name says, below this folder's canonical path.
            listDirectory(node, folder / entry.name, canonical / entry.name,
                          childDatabasePath(databaseFolder, entry.name), walk);
        else if (entry.kind == platform::EntryKind::file)
            scanFile(node, entry.name, false, listing.descriptor(), records, walk);
        if (abortRequested.load() || walk.stopped) return false;
    }
    for (const std::string& name : links) {
        const platform::FileStatus target = platform::statInFolder(listing.descriptor(), name.c_str());
        if (target.isFolder)
            scanDirectory(node, folder / name, childDatabasePath(databaseFolder, name), walk);
        else if (target.isRegularFile)
            scanFile(node, name.c_str(), true, listing.descriptor(), records, walk);
        if (abortRequested.load() || walk.stopped) return false;
    }
    if (counting && !isStoredAsItIs(node, *walk.storedDigests)) return collectFolderFiles(node, walk);
    return true;
}

bool DatabaseImpl::collectFolderFiles(FolderCacheNode& node, FolderWalk& walk) const {
    node.presetFiles = 0;
    node.presetDigest = 0;
    // Gone since: counted without files, as a folder the walk could not list.
    platform::FolderListing listing(node.fileSystemPath);
    for (platform::FolderEntry entry; listing.next(entry);) {
        const bool file = entry.kind == platform::EntryKind::file;
        if (file || (entry.kind == platform::EntryKind::link &&
                     platform::statInFolder(listing.descriptor(), entry.name).isRegularFile))
            scanFile(node, entry.name, !file, listing.descriptor(), &walk.records, walk);
        if (abortRequested.load()) return false;
    }
    return true;
}

void DatabaseImpl::scanFile(FolderCacheNode& node, const char* fileName, bool link, int descriptor,
                            std::vector<ScanRecord>* records, FolderWalk& walk) const {
    if (!walk.includeFiles) return;
    const std::string_view name(fileName);
    // A save or install killed half-way leaves its new file under a hidden temporary name: never a preset,
    // and gone once its writer is.
    if (name.starts_with('.') && platform::removeIfStaleTemporary(pathInFolder(node, name))) return;
    if (!isCollectedExtension(extensionOf(name)) || name.starts_with("._")) return;
    // The path's text is built only for a preset: a start walks every file of the library.
    if (link) {
        std::error_code error;
        const auto target = std::filesystem::canonical(pathInFolder(node, name), error);
        if (error || !isInsideAny(target, walk.canonicalRoots)) return;
    }
    const platform::FileStatus status = platform::statInFolder(descriptor, fileName);
    const PresetType type = indexedType(node.fileSystemPath.native(), name, status);
    if (type == kNoPreset) return;
    // Counted before any record is built: a folder that gives its stored digest needs none.
    node.addPresetFile(presetNameOf(name), type, status.byteSize, status.modifiedSeconds,
                       status.modifiedNanoseconds);
    if (records == nullptr) return;
    std::string file = pathInFolder(node, name);
    const std::size_t nameStart = file.size() - name.size();
    records->push_back(presetRecord(std::move(file), nameStart, node.databasePath, status, type));
    if (walk.batches != nullptr && walk.records.size() >= walk.batches->files)
        walk.stopped = !walk.batches->take(walk.records);
}

void DatabaseImpl::collectPresetFile(std::string file, const std::string& databaseFolder,
                                     std::vector<ScanRecord>& records) const {
    const std::size_t nameStart = file.rfind('/') + 1; // 0 without a folder
    const platform::FileStatus status = platform::statPath(file);
    const std::string_view folder = std::string_view(file).substr(0, nameStart > 0 ? nameStart - 1 : 0);
    const PresetType type = indexedType(folder, std::string_view(file).substr(nameStart), status);
    if (type != kNoPreset)
        records.push_back(presetRecord(std::move(file), nameStart, databaseFolder, status, type));
}

void DatabaseImpl::logStatistics(const AM_Sqlite::Connection& on) const {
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

void DatabaseImpl::parseScanRecords(std::span<ScanRecord> records, ScanPass& pass, std::size_t expected) {
    std::size_t done = pass.filesWalked;
    // The walk gives the files folder by folder: each folder is held open while its files are read.
    std::string openPath;
    std::optional<platform::OpenFolder> open;
    for (ScanRecord& record : records) {
        ++done;
        if (record.type == kNoPreset) continue;
        const auto start = Clock::now();
        const std::string_view folder = std::string_view(record.file).substr(0, record.file.rfind('/'));
        if (!open || folder != openPath) {
            openPath = folder;
            open.emplace(openPath);
        }
        const auto [load, parse] = readHeader(record, pass.droppedTags, open->descriptor());
        const double whole = scanSecondsSince(start);
        pass.statistics.scan.add(whole);
        pass.statistics.load.add(load);
        pass.statistics.parse.add(parse);
        if (pass.profile)
            AM_STD::debugPrintf("%.2f:%s in %.4f sec. l:%.6f p:%.6f\n", secondsSinceOrigin(),
                                ("scan h2p preset '" + record.file + "'").c_str(), whole, load, parse);
        if (expected > 0) scanProgress = static_cast<float>(done) / static_cast<float>(expected);
        if (abortRequested.load()) {
            AM_STD::debugPrint("terminate during scan presets detected.\n");
            return;
        }
    }
}

bool DatabaseImpl::insertPresets(const AM_Sqlite::Connection& on, bool profile,
                                 const std::function<void()>& write) {
    const auto start = Clock::now();
    try {
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        try {
            DatabaseIncremental::createFileStatusTable(on);
            write();
            if (profile)
                AM_STD::debugPrintf("%.2f:preset inserted in: %.6f\n", secondsSinceOrigin(),
                                    scanSecondsSince(start));
        } catch (const AM_Sqlite::sqlite_exception&) {
            transaction.rollback();
            throw;
        }
        if (const int result = transaction.end(); result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("Database::Impl::insertPresets - sqlite error:%s\n", e.what());
        if (!noteDamage(e)) {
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
        AM_STD::debugPrintf("%.2f:transaction in: %.6f\n", secondsSinceOrigin(), scanSecondsSince(start));
    return true;
}

void DatabaseImpl::writeAllRows(const AM_Sqlite::Connection& on, const ScanStaging& staging, bool profile) {
    // Every row is new: the indexes are filled at once afterwards, by sorting, instead of row by row.
    dropTextIndex(on);
    dropIndexes(on);
    staging.copyIntoLibrary();
    createIndexes(on);
    buildTextIndex(on);
    analyseTagIndex(on);
    if (restoreFavouritesFromDump(on, profile)) clearFavouritesDump(on, profile);
}

void DatabaseImpl::analyseTagIndex(const AM_Sqlite::Connection& on) {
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

std::int64_t DatabaseImpl::insertPresetFile(const AM_Sqlite::Connection& on,
                                            const std::filesystem::path& file, const RootFolder& root,
                                            std::optional<std::int64_t> presetID) const {
    std::vector<ScanRecord> records;
    const auto databaseFolder = databaseFolderOf(root, file.parent_path());
    if (!databaseFolder) throw std::runtime_error("the file is not below the root folder");
    collectPresetFile(file.native(), *databaseFolder, records);
    if (records.empty()) throw std::runtime_error("the file is not a preset");
    ScanRecord& record = records.front();
    if (record.type == kH2p) {
        std::map<std::string, int> droppedTags;
        readHeader(record, droppedTags);
    }
    const std::int64_t id =
        presetID.value_or(std::max(AM_Sqlite::queryInt64(on, "SELECT MAX(presetID) FROM main.presets;"),
                                   highestRemovedID.load()) +
                          1);
    if (!ScanRowWriter(on).insert(id, record)) throw std::runtime_error("the row was not written");
    return id;
}

std::pair<std::int64_t, bool> DatabaseImpl::scanPresetFile(const std::filesystem::path& file,
                                                           const RootFolder& root,
                                                           std::optional<std::int64_t> presetID) {
    // A follower asks the stored state first, so that it never waits for the write lock of a holder's scan.
    if (scanRunning.load() || !holderIdle(readConnection())) return {0, false};
    try {
        AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
        if (!holderIdle(connection)) {
            transaction.rollback();
            return {0, false};
        }
        const std::int64_t id = insertPresetFile(connection, file, root, presetID);
        if (const int result = transaction.end(); result != SQLITE_OK) AM_Sqlite::throwForResultCode(result);
        bumpChangeCounter(connection);
        return {id, true};
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: scan single preset file '%s' - %s\n", file.c_str(), e.what());
        return {0, false};
    }
}

} // namespace AM_Presets
