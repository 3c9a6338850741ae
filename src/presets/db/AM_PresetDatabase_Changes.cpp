/*
 * Applies a batch of changed and new preset files in one transaction, one batch at a time under
 * the scan mutex; an exception ends the batch and is only logged.
 */
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

void DatabaseImpl::applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                                    const std::vector<std::filesystem::path>& addedFiles,
                                    const FileChangeProgress& progress) {
    std::lock_guard<std::mutex> scanGuard(scanMutex);
    const AM_Sqlite::Connection on = openScanConnection();
    // An index, not a count: 2 updated and 3 added files give 4.
    const int lastIndex = static_cast<int>(updatedFiles.size() + addedFiles.size()) - 1;
    int index = 0;
    const auto reportProgress = [&] {
        if (progress) progress(lastIndex, index);
        ++index;
    };
    try {
        // Immediate takes SQLite's write lock before the first ID lookup, so no other writer gets
        // in between.
        AM_Sqlite::Transaction transaction(on, AM_Sqlite::Transaction::Kind::immediate);
        for (const std::filesystem::path& file : updatedFiles) {
            const auto id = getPresetID(on, file);
            if (!id) continue;
            removePresetRows(on, *id, true);
            // Reinserted under its old ID, while added files pass none.
            insertPresetFile(on, file, rootOfFile(file), *id);
            reportProgress();
        }
        for (const std::filesystem::path& file : addedFiles) {
            if (isNotAppleDoubleFile(file)) insertPresetFile(on, file, rootOfFile(file), std::nullopt);
            reportProgress();
        }
        transaction.commit();
        // Skipped when the commit throws.
        bumpChangeCounter(on);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("could not rescan presets, error: %s\n", e.what());
    }
}

} // namespace AM_Presets
