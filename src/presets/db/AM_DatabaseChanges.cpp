#include <algorithm>
#include <chrono>
#include <functional>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseChanges.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_ScanStaging.h"
#include "presets/db/AM_SingleFileIndex.h"

namespace AM_Presets {

namespace {

// An installation writes in short transactions, so that an edit on the GUI thread waits for at most about
// one of them, never for the whole installation: a transaction ends after this many files or once it took
// this long, whichever comes first. The index stays consistent in between: the installation is bracketed by
// beginExternalChange and endExternalChange, and the stored scan state owes a rescan until its end.
// Each transaction costs the text index a segment and the journal every page it touches once more: 1,000
// presets installed into a library of 50,000 in transactions of 64 files wrote an 18 MB journal, in two of
// up to 512 files 1.7 MB. On a slower machine the time bound ends a transaction first.
constexpr std::size_t kInstallFilesPerTransaction = 512;
constexpr auto kInstallTransactionTime = std::chrono::milliseconds(20);
// How long the installation waits between two transactions for an edit that waits for the write lock: the
// edit's own transaction is short, and one that takes longer finds the installation waiting for the lock.
constexpr auto kLetWaitersInBound = std::chrono::milliseconds(250);

// What stages one file's rows into the change set, numbering a new preset from `nextID` on; answers
// whether the file counts for the progress. Throws for a file that cannot be read.
using StageFile = std::function<bool(std::size_t, ScanChangeSet&, std::int64_t& nextID)>;

// Writes the files from `next` on in one transaction, until kInstallFilesPerTransaction were read or
// kInstallTransactionTime passed; moves `next` past them. The files' rows are gathered first and then
// written by a few statements over all of them (ScanChangeSet), which the text index takes in a few
// segments instead of one per file. A file that cannot be read is logged and left out alone (its old rows
// stay); a failure of the database is thrown with the transaction rolled back. Answers how many of the
// files count for the progress.
int writeFileChangesTransaction(const AM_Sqlite::Connection& on, std::size_t& next, std::size_t total,
                                const std::function<std::int64_t()>& firstNewID, const StageFile& stage,
                                const std::function<const std::filesystem::path&(std::size_t)>& fileAt) {
    const auto end = std::chrono::steady_clock::now() + kInstallTransactionTime;
    AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
    int counted = 0;
    std::int64_t nextID = firstNewID();
    {
        ScanChangeSet changes(on);
        for (std::size_t read = 0;
             next < total && read < kInstallFilesPerTransaction && std::chrono::steady_clock::now() < end;
             ++read, ++next) {
            try {
                counted += stage(next, changes, nextID) ? 1 : 0;
            } catch (const AM_Sqlite::sqlite_exception&) {
                throw;
            } catch (const std::exception& e) {
                AM_STD::debugPrintf("ERROR: could not rescan preset file '%s' - %s\n", fileAt(next).c_str(),
                                    e.what());
                ++counted; // it was processed: the progress moves on as for the others
            }
        }
        changes.write();
    }
    transaction.commit();
    return counted;
}

} // namespace

void DatabaseChanges::applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                                       const std::vector<std::filesystem::path>& addedFiles,
                                       const FileChangeProgress& progress) {
    std::lock_guard<std::mutex> scanGuard(uses.scanMutex);
    const AM_Sqlite::Connection on = uses.connections.openScanConnection();
    const std::size_t total = updatedFiles.size() + addedFiles.size();
    const auto fileAt = [&](std::size_t i) -> const std::filesystem::path& {
        return i < updatedFiles.size() ? updatedFiles[i] : addedFiles[i - updatedFiles.size()];
    };
    // After the largest ID, and after that of any row removed since the open (which the browser may hold).
    const auto firstNewID = [&] {
        return std::max(AM_Sqlite::queryInt64(on, "SELECT MAX(presetID) FROM main.presets;"),
                        uses.highestRemovedID.load()) +
               1;
    };
    // An updated file keeps its ID and marks; one whose preset is not found is left out, uncounted.
    const StageFile stage = [&](std::size_t i, ScanChangeSet& changes, std::int64_t& nextID) {
        const std::filesystem::path& file = fileAt(i);
        if (i < updatedFiles.size()) {
            const auto id = uses.rows.getPresetID(on, file);
            if (!id) return false;
            changes.rewrite(*id, uses.singleFile.readPresetFile(file, uses.rows.rootOfFile(file)));
        } else if (isNotAppleDoubleFile(file)) {
            changes.insert(nextID++, uses.singleFile.readPresetFile(file, uses.rows.rootOfFile(file)));
        }
        return true;
    };
    const int lastIndex = static_cast<int>(total) - 1;
    int index = 0;
    bool committed = false;
    std::size_t next = 0;
    try {
        do {
            const int counted = writeFileChangesTransaction(on, next, total, firstNewID, stage, fileAt);
            committed = true;
            // Told after the commit: the callback runs while the write lock is free for the others.
            for (int i = 0; i < counted; ++i, ++index)
                if (progress) progress(lastIndex, index);
            uses.writeTurns.letWaitersIn(kLetWaitersInBound);
        } while (next < total);
    } catch (const std::exception& e) {
        // The files of the transactions before stay written; the stored scan state owes a rescan anyway.
        AM_STD::debugPrintf("could not rescan presets, error: %s\n", e.what());
    }
    if (committed) uses.globals.bumpChangeCounter(on);
}

} // namespace AM_Presets
