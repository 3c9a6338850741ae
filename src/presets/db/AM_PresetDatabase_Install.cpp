/*
 * Brackets the installation of preset files: beginInstall stores scan state 2, at which
 * canStartScan answers no, and endInstall stores 0 again.
 */
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace AM_Presets {

void Database::beginInstall() {
    impl->beginExternalChange();
}

void Database::applyFileChanges(const std::vector<std::filesystem::path>& updatedFiles,
                                const std::vector<std::filesystem::path>& addedFiles,
                                const FileChangeProgress& progress) {
    impl->applyFileChanges(updatedFiles, addedFiles, progress);
}

void Database::endInstall(DatabaseUpdatesDelegate* caller) {
    // The ready state and the folder cache come before the change notifications, and
    // contentInstalled comes last.
    impl->endExternalChange();
    impl->recreateFolderCache();
    impl->notifyPresetsChanged(caller);
    impl->notifyFoldersChanged(caller);
    for (DatabaseUpdatesDelegate* delegate : impl->updatesDelegates())
        delegate->contentInstalled(*this);
}

} // namespace AM_Presets
