#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_FavouritesFile.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetEntry.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"

// The favourite marks of the preset database: each preset has at most one, a tag of the "Favourites" group
// (0 is junk). Kept across a full rescan by a dump table, taken over from the old mark lists on a first
// scan, and written to and read from favourites files. Private to the preset database and the library: the
// database object holds one, the handle calls it, and the preset library reaches it through its DatabaseView.
//
// Threads: [GUI thread] unless said; the calls on a given connection (`on`) run
// on the thread that owns that connection (the scan's own on the scan thread).
namespace AM_Presets {

class DatabaseRows;
class DatabaseScan;

class DatabaseFavourites {
public:
    // What the marks share with the database object that holds them.
    struct Collaborators {
        // The object's write connection (replaced in place when a damaged file is set aside).
        const AM_Sqlite::Connection& connection;
        const AM_Tags::Description& catalogue; // the "Favourites" group
        std::mutex& scanMutex;                 // tried by the dump: no dump while a scan runs
        const DatabaseScan& scanner;           // whether a scan runs, and the roots it walks
        DatabaseRows& rows;                    // the presets a favourites file names
        DatabaseGlobals& globals;              // "dbcc" raised after a change
        const DatabaseClock& clock;            // the times of the log lines
    };

    // Its own statement is prepared on the connection at first use. [GUI thread]
    explicit DatabaseFavourites(const Collaborators& uses);

    // Prepares the statement anew on `connection`, or drops it (a null connection) before the file is set
    // aside. [GUI thread]
    void useConnection(const AM_Sqlite::Connection& connection);

    // Copies the identity (folder, name, type) and mark of every marked preset into "main.favDump", so
    // that a full rescan, which deletes every row, can give the marks back. False when the copy failed,
    // or at once while a scan runs. [GUI thread]
    bool dump(bool verbose);
    // Gives the marks of "main.favDump" back to the presets found under the same folder, name and type;
    // false when there is no dump.
    bool restoreFromDump(const AM_Sqlite::Connection& on, bool verbose) const;
    void clearDump(const AM_Sqlite::Connection& on, bool verbose) const;
    // Marks the presets the old lists "Junk.db.txt" and "Favourites.db.txt" in the first root's folder
    // name; a list that cannot be read is logged and left out. [worker thread]
    void importOldMarkLists(const AM_Sqlite::Connection& on, bool verbose) const;

    // The preset's one mark: `index` into the "Favourites" group (0 junk), -1 removes it; raises "dbcc".
    // The look at the mark it has and the change are one write transaction (BEGIN IMMEDIATE, or the
    // caller's own), so that another process marking the preset at once leaves it one mark. False, logged,
    // when the mark could not be written or `index` names no mark. [GUI thread] Or the thread that owns
    // `on`.
    bool setMark(const AM_Sqlite::Connection& on, std::int64_t presetID, int index) const;
    std::optional<std::int64_t> markOf(std::int64_t presetID);
    // When the first preset has a mark, the second gets the same one. [GUI thread]
    void copyMark(std::int64_t fromID, std::int64_t toID);
    // Removes the marks listed (else every favourite mark, never junk) from every preset. [GUI thread]
    void removeMarks(const std::optional<std::vector<int>>& marks);

    // Writes the marks (the one given, else 1 to n-1) as a favourites file; false with a log line when
    // it could not be written. [GUI thread]
    bool writeFile(const std::filesystem::path& file, const std::string& manufacturer,
                   const std::string& mainProduct, const std::string& subProduct, std::optional<int> mark);
    // Applies a favourites file (the mark given, else all) as the marks of the presets it names, each on
    // `targetMark` when given. A file that does not parse, or names another product, changes nothing.
    // [GUI thread]
    FavouritesReadResult readFile(const std::filesystem::path& file, const std::string& manufacturer,
                                  const std::string& mainProduct, const std::string& subProduct,
                                  std::optional<int> mark, std::optional<int> targetMark);

private:
    // The favourite marks are the tag numbers 0 (junk) to this count - 1.
    std::int64_t markCount() const;
    // Marks the presets an old mark list names with `mark`; throws the SQLite exception of a failure.
    void restoreOldList(const AM_Sqlite::Connection& on, const std::filesystem::path& listFile, int mark,
                        bool verbose) const;
    std::vector<PresetEntry> presetsWithTag(std::int64_t tagID);
    // The preset a favourites file names: exactly, else the one preset whose name differs only in case.
    std::optional<std::int64_t> findMarkedPreset(const FavouritesFileEntry& entry);

    Collaborators uses;
    // Prepared once on first use, reset before each use. [GUI thread]
    AM_Sqlite::StatementSlot markSlot;
};

} // namespace AM_Presets
