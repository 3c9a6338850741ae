#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_Sqlite.h"

// How the preset database gets over a file it cannot use. At open the lock holder sets aside a file that
// is no database, is damaged or holds another program's tables (renamed beside it, never deleted) and goes
// on with a new one; damage that any thread finds later is noted, and the holder's next tick sets the file
// aside and rebuilds the index from the preset files. What the user is to be told of it is kept here and
// handed out once. Private to the preset database: the database object holds one and forwards to it.
//
// Threads: as said per call.
namespace AM_Presets {

class DatabaseRecovery {
public:
    // What the recovery shares with the database object that holds it.
    struct Collaborators {
        AM_Sqlite::Connection& connection; // the object's write connection, opened anew on the new file
        AM_Sqlite::Connection& readOnly;   // the object's read connection, closed before a rename
        AM_Sqlite::WriteTurns& writeTurns; // the write connection's busy waits
        const std::filesystem::path& databasePath;
        DatabaseStatementSlots& statements; // dropped before a rename, prepared anew after it
    };

    explicit DatabaseRecovery(const Collaborators& uses) : uses(uses) {}

    // The settings of the owner's connection (its busy waits through the write turns, no foreign keys,
    // synchronous EXTRA). A file that is no database or is damaged is noted, not thrown; every other failure
    // throws. [GUI thread]
    void configureConnection();
    // A failure that shows the file damaged is noted for the holder's next tick; true when it was one.
    // [any thread]
    bool noteDamage(const std::exception& failure);
    // Damage was noted and the file not yet set aside. [any thread]
    bool isDamaged() const { return damaged.load(); }

    // The holder's check at open: a file that is no database, is damaged or holds tables of another
    // schema under our names is set aside, and the open goes on with a new file; then the file is put
    // in the WAL journal mode. [GUI thread]
    void setAsideWhenUnusable();
    // Closes every connection, renames the file (and its journal files) to "<name>.damaged-<time>" beside
    // it (never deleting it), opens a new file and tells the user once. Throws when the new file cannot
    // be opened. [GUI thread]
    void setAside(const std::string& reason);
    // On a tick after a scan found the file damaged: sets it aside and has `remakeTables` make the tables
    // of the new file (it throws on failure). False when either failed, logged: the damage is then
    // forgotten, not tried again at every tick (the next open tries again). [GUI thread] While no scan runs.
    bool setAsideDamagedFile(const std::function<void()>& remakeTables);

    // The text for the user, replacing one not handed out yet. [any thread]
    void setUserNotice(std::string text);
    // The text for the user, handed out once; empty when there is none. [any thread]
    std::string takeUserNotice();

private:
    // Why the open file cannot serve as the preset database, or empty when it can.
    std::string unusableReason() const;

    bool isInMemory() const { return uses.databasePath == ":memory:"; }

    Collaborators uses;
    std::atomic<bool> damaged{false};
    std::mutex noticeMutex;
    std::string userNotice; // under noticeMutex
};

} // namespace AM_Presets
