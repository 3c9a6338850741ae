#pragma once

#include <cstdint>
#include <vector>

namespace AM_Presets {

class Database;

// What the users of a preset database (the preset lists) are told. The database calls
// databaseStateChanged, presetsChanged, foldersChanged, folderCacheChanged, presetRowsChanged, the
// searches' two calls, detachDatabase and contentInstalled; tagsChanged and presetFieldChanged it does not
// call (the lists of a library tell each other what they wrote through the library's notifier,
// PresetLibraryNotifier). [GUI thread] Every call.
class DatabaseUpdatesDelegate {
public:
    // `state` is a DatabaseState value; `reserved` is always 0.
    virtual void databaseStateChanged(Database& database, int state, int reserved) = 0;
    virtual void presetsChanged(Database& database) = 0;
    virtual void foldersChanged(Database& database) = 0;
    virtual void folderCacheChanged(Database& database, bool rebuild) = 0;
    virtual void tagsChanged(Database& database) = 0;
    // `field`: 1 author, 2 description, 3 usage, 4 name, 7 bank.
    virtual void presetFieldChanged(Database& database, int field) = 0;
    virtual void searchesChanged(Database& database) = 0;
    virtual void searchItemsChanged(Database& database) = 0;
    virtual void detachDatabase(Database& database) = 0;
    virtual void contentInstalled(Database& database) = 0;
    // Another object of the file wrote or removed these preset rows (sorted IDs) and no folder: a list
    // shows them as they are now. A delegate that cannot follow single rows takes it as a change of every
    // preset (the default).
    virtual void presetRowsChanged(Database& database, const std::vector<std::int64_t>& presetIDs) {
        (void)presetIDs;
        foldersChanged(database);
        presetsChanged(database);
    }
    // Last, so that the operations keep their places in the table of virtual functions.
    virtual ~DatabaseUpdatesDelegate() = default;
};

} // namespace AM_Presets
