#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"

// The row of main.globals that every object of the file follows: the change counter ("dbcc") and the stored
// scan state, with the bracket of a sound-set installation and the look at another object's changes.
namespace AM_Presets {
// ---- Change counter and scan state

void DatabaseImpl::setScanState(std::int64_t value) {
    if (value < 0 || value > 3) return;
    AM_Sqlite::execute(connection, "UPDATE main.globals SET scan=" + std::to_string(value) + ";");
    globals.announceChange();
}

int DatabaseImpl::getScanState() {
    try {
        const std::int64_t stored = AM_Sqlite::queryInt64(connection, "SELECT scan FROM main.globals;");
        return stored >= 1 && stored <= 3 ? static_cast<int>(stored) : 0;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite exception: %s", e.what());
        recovery.noteDamage(e);
        return 1;
    }
}

bool DatabaseImpl::canStartScan() {
    const int stored = getScanState();
    return stored == 0 || stored == 3;
}

void DatabaseImpl::beginExternalChange() {
    setScanState(2);
    state = DatabaseState::rescanning;
    notifyStateChanged();
}

void DatabaseImpl::endExternalChange() {
    setScanState(0);
    state = DatabaseState::ready;
    notifyStateChanged();
}

bool DatabaseImpl::checkForExternalChange() {
    return readExternalChange() == ExternalChange::reloaded;
}

DatabaseImpl::ExternalChange DatabaseImpl::readExternalChange() {
    try {
        const std::int64_t counter =
            AM_Sqlite::queryInt64(readConnection(), "SELECT dbcc FROM main.globals;");
        if (counter == globals.cachedChangeCounter()) return ExternalChange::none;
        // Cached only once the trees are reloaded (when their table changed), so that a tick that finds
        // them busy tries again.
        if (foldersChanged(lockHeld ? connection : readConnection()) && !reloadFolderCaches())
            return ExternalChange::retry;
        globals.noteChangeCounter(counter);
        return ExternalChange::reloaded;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return ExternalChange::retry;
    }
}

} // namespace AM_Presets
