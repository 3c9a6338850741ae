#pragma once

#include <atomic>
#include <filesystem>

#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_PresetDatabase.h"

// The file-system events of the preset folders, as a watcher reports them, applied to the preset
// database's rows in batches: each event changes the rows at once and notes what the delegates are to be
// told (and whether the folder tree is to be rebuilt or a scan to run) when the batch ends. Events that
// come while the database is not ready are not applied: the batch is then noted as blocked, and a full
// rescan finds what they changed. Private to the preset database: the database object holds one and
// hands it out (fileSystemEvents) to whoever reports the watcher's events.
//
// Threads: [GUI thread], every call.
namespace AM_Presets {

class DatabaseRows;
class SingleFileIndex;

class DatabaseFileEvents {
public:
    // What the file events share with the database object that holds them.
    struct Collaborators {
        const std::filesystem::path& databasePath; // its stem names the product whose presets are indexed
        const std::atomic<bool>& lockHeld;         // only the lock holder applies events
        const std::atomic<DatabaseState>& state;   // applied only while ready
        DatabaseRows& rows;                        // the rows the events change
        SingleFileIndex& singleFile;               // a modified file read again
        DatabaseNotices& notices;                  // told at the end of a batch
        DatabaseFolderTrees& folders;              // the live tree rebuilt, a scan started
    };

    explicit DatabaseFileEvents(const Collaborators& uses) : uses(uses) {}

    // Applied only by the lock holder while ready; `kind` 0 is a file, 1 a folder, others are ignored.
    void fileCreated(const std::filesystem::path& path, int kind);
    void fileRemoved(const std::filesystem::path& path, int kind);
    void fileModified(const std::filesystem::path& path, int kind);
    void fileRenamed(const std::filesystem::path& oldPath, const std::filesystem::path& newPath, int kind);
    void fileMoved(const std::filesystem::path& oldPath, const std::filesystem::path& newPath, int kind);
    void beginChanges();
    // Tells the delegates what the batch changed; an `inconclusive` batch rebuilds the folder tree.
    void endChanges(bool inconclusive);

    // Whether events were left out while the database was not ready (a rescan is owed).
    bool isBlocked() const { return blocked; }
    void clearBlocked() { blocked = false; }

private:
    void logBlocked(const char* what, const std::filesystem::path& path,
                    const std::filesystem::path* newPath = nullptr);

    Collaborators uses;
    bool presetsDirty = false;
    bool foldersDirty = false;
    bool folderCacheDirty = false;
    bool rescanNeeded = false;
    bool blocked = false;
    bool batchOpen = false;
};

} // namespace AM_Presets
