/*
 * Passes the three steps of an installation on to the DatabaseImpl behind the handle; nothing here
 * checks that an earlier step ran, so the caller must keep their order.
 */
#include "presets/db/AM_DatabaseInstall.h"

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

void beginInstall(Database& database) {
    database.getImpl().beginExternalChange();
}

void applyFileChanges(Database& database, const std::vector<std::filesystem::path>& updatedFiles,
                      const std::vector<std::filesystem::path>& addedFiles,
                      const FileChangeProgress& progress) {
    database.getImpl().applyFileChanges(updatedFiles, addedFiles, progress);
}

void endInstall(Database& database, DatabaseUpdatesDelegate* caller) {
    DatabaseImpl& impl = database.getImpl();
    impl.endExternalChange();
    // Rebuilt before the first delegate is told, so that callbacks find the new folder cache.
    impl.recreateFolderCache();
    impl.notifyPresetsChanged(caller);
    impl.notifyFoldersChanged(caller);
    for (DatabaseUpdatesDelegate* delegate : impl.updatesDelegates())
        delegate->contentInstalled(database);
}

} // namespace AM_Presets
