#include <chrono>
#include <functional>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseChanges.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

namespace {

// An installation writes in short transactions, so that an edit on the GUI thread waits for at most about
// one of them, never for the whole installation: a transaction ends after this many files or once it took
// this long, whichever comes first. The index stays consistent in between: the installation is bracketed by
// beginExternalChange and endExternalChange, and the stored scan state owes a rescan until its end.
constexpr std::size_t kInstallFilesPerTransaction = 64;
constexpr auto kInstallTransactionTime = std::chrono::milliseconds(20);
// How long the installation waits between two transactions for an edit that waits for the write lock: the
// edit's own transaction is short, and one that takes longer finds the installation waiting for the lock.
constexpr auto kLetWaitersInBound = std::chrono::milliseconds(250);

// Writes the files from `next` on in one transaction, each under a savepoint of its own, until
// kInstallFilesPerTransaction were written or kInstallTransactionTime passed; moves `next` past them.
// `write` writes one file's rows and answers whether the file counts for the progress. A file that fails is
// logged and left out alone (its old rows stay); a failure that ended the transaction (a full disk) is
// thrown, as is one of the commit. Answers how many of the files count for the progress.
int writeFileChangesTransaction(const AM_Sqlite::Connection& on, std::size_t& next, std::size_t total,
                                const std::function<bool(std::size_t)>& write,
                                const std::function<const std::filesystem::path&(std::size_t)>& fileAt) {
    const auto end = std::chrono::steady_clock::now() + kInstallTransactionTime;
    AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
    int counted = 0;
    for (std::size_t written = 0;
         next < total && written < kInstallFilesPerTransaction && std::chrono::steady_clock::now() < end;
         ++written, ++next) {
        AM_Sqlite::execute(on, "SAVEPOINT changedFile;");
        try {
            counted += write(next) ? 1 : 0;
        } catch (const std::exception& e) {
            AM_STD::debugPrintf("ERROR: could not rescan preset file '%s' - %s\n", fileAt(next).c_str(),
                                e.what());
            if (!AM_Sqlite::inTransaction(on)) throw;
            AM_Sqlite::execute(on, "ROLLBACK TO changedFile;");
            ++counted; // it was processed: the progress moves on as for the others
        }
        AM_Sqlite::execute(on, "RELEASE changedFile;");
    }
    transaction.commit();
    return counted;
}

} // namespace

void DatabaseChanges::applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                                       const std::vector<std::filesystem::path>& addedFiles,
                                       const FileChangeProgress& progress) {
    std::lock_guard<std::mutex> scanGuard(database.scanMutex);
    const AM_Sqlite::Connection on = database.openScanConnection();
    const std::size_t total = updatedFiles.size() + addedFiles.size();
    const auto fileAt = [&](std::size_t i) -> const std::filesystem::path& {
        return i < updatedFiles.size() ? updatedFiles[i] : addedFiles[i - updatedFiles.size()];
    };
    // An updated file keeps its ID and marks; one whose preset is not found is left out, uncounted.
    const auto write = [&](std::size_t i) {
        const std::filesystem::path& file = fileAt(i);
        if (i < updatedFiles.size()) {
            const auto id = database.rows.getPresetID(on, file);
            if (!id) return false;
            database.rows.removePresetRows(on, *id, true);
            database.insertPresetFile(on, file, database.rows.rootOfFile(file), *id);
        } else if (isNotAppleDoubleFile(file)) {
            database.insertPresetFile(on, file, database.rows.rootOfFile(file), std::nullopt);
        }
        return true;
    };
    const int lastIndex = static_cast<int>(total) - 1;
    int index = 0;
    bool committed = false;
    std::size_t next = 0;
    try {
        do {
            const int counted = writeFileChangesTransaction(on, next, total, write, fileAt);
            committed = true;
            // Told after the commit: the callback runs while the write lock is free for the others.
            for (int i = 0; i < counted; ++i, ++index)
                if (progress) progress(lastIndex, index);
            database.writeTurns.letWaitersIn(kLetWaitersInBound);
        } while (next < total);
    } catch (const std::exception& e) {
        // The files of the transactions before stay written; the stored scan state owes a rescan anyway.
        AM_STD::debugPrintf("could not rescan presets, error: %s\n", e.what());
    }
    if (committed) database.bumpChangeCounter(on);
}

// ---- The handle

void Database::beginInstall() {
    impl->beginExternalChange();
}

void Database::applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                                const std::vector<std::filesystem::path>& addedFiles,
                                const FileChangeProgress& progress) {
    impl->applyFileChanges(updatedFiles, addedFiles, progress);
}

void Database::endInstall(DatabaseUpdatesDelegate* caller) {
    impl->endExternalChange();
    impl->recreateFolderCache();
    impl->notifyPresetsChanged(caller);
    impl->notifyFoldersChanged(caller);
    for (DatabaseUpdatesDelegate* delegate : impl->updatesDelegates())
        delegate->contentInstalled(*this);
}

} // namespace AM_Presets
