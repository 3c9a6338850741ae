#pragma once

#include <chrono>
#include <memory>

#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"

// What the database object does for the parts it holds (rows, favourite marks, file events, scan,
// recovery, an installation's changes), in small interfaces: each part is handed the ones it uses, beside
// the objects it shares with the others (the connection and its write turns, the scan lock, the change
// counter and stored scan state, its sibling parts). The database object implements them. Private to the
// preset database.
namespace AM_Presets {

class DatabaseUpdatesDelegate;

// The connections beyond the object's own write connection.
class DatabaseConnections {
public:
    // A connection of the caller's own for a worker (the scan, an installation), with the tags database
    // attached; the in-memory database answers its one connection. Throws the SQLite exception.
    // [any thread] The connection is used on the caller's thread only.
    virtual AM_Sqlite::Connection openScanConnection() const = 0;
    // The read-only connection for queries, apart from the connection that writes. [GUI thread]
    virtual AM_Sqlite::Connection readConnection() = 0;

protected:
    ~DatabaseConnections() = default;
};

// The delegates of the database object, told in list order. [GUI thread]
class DatabaseNotices {
public:
    // While a state change is being told, only `caller` (when not null) is told.
    virtual void notifyPresetsChanged(DatabaseUpdatesDelegate* caller) = 0;
    virtual void notifyFoldersChanged(DatabaseUpdatesDelegate* caller) = 0;
    virtual void tellFolderCacheChanged() = 0;

protected:
    ~DatabaseNotices() = default;
};

// The folder trees of the database object (published and live) and the scans it starts.
class DatabaseFolderTrees {
public:
    // The live tree walked again from the disk, saved and republished; false while a scan runs or when the
    // object does not hold the lock. [GUI thread]
    virtual bool recreateFolderCache() = 0;
    // Both trees read again from the table; false while a scan runs. [GUI thread]
    virtual bool reloadFolderCaches() = 0;
    // Hands out `tree` (null: none) as the live or the published tree. [any thread]
    virtual void publish(std::shared_ptr<const FolderCacheNode> tree, bool live) = 0;
    // Starts a scan when the object is ready, holds the lock and the stored scan state allows it.
    // [GUI thread]
    virtual bool startScan(const ScanOptions& options) = 0;

protected:
    ~DatabaseFolderTrees() = default;
};

// The statements the parts prepare on the object's write connection, prepared anew on `on` or dropped (a
// null connection) before the file is set aside. [GUI thread]
class DatabaseStatementSlots {
public:
    virtual void useConnection(const AM_Sqlite::Connection& on) = 0;

protected:
    ~DatabaseStatementSlots() = default;
};

// The origin of the times the log lines give: the open, or the start of the last scan.
class DatabaseClock {
public:
    // [GUI thread] While no scan runs.
    void restart() { origin = std::chrono::steady_clock::now(); }
    // [any thread]
    double secondsSinceOrigin() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
    }

private:
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
};

} // namespace AM_Presets
