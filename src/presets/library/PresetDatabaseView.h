#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace AM_Sqlite {
using Connection = std::shared_ptr<sqlite3>; // as AM_Sqlite.h declares it
}

namespace AM_Tags {
class Description;
}

namespace AM_Presets {

class Database;
class DatabaseFavourites;
class DatabaseImpl;
class DatabaseRows;
class DatabaseUpdatesDelegate;
class SavedSearches;
class SearchHistory;
struct FolderCacheNode;
struct OpenOptions;
struct ScanOptions;
enum class DatabaseState : int;

// The one door between the preset library and a preset database's own object, whose header is private to
// the database and reached from the library only here. The browser asks its first group (the scan's
// progress, whether a scan or a write may start now, a failed update of the index, the tag catalogue and the
// search history); the library's files reach the rows, the favourite marks, the state and two of the
// database's own announcements through the rest (the lists tell each other what they change through the
// library's notifier, PresetLibraryNotifier). Each call says its thread. A view is a reference: it lives
// no longer than the database it names.
class DatabaseView {
public:
    explicit DatabaseView(Database& database);

    // ---- What the browser asks

    // The catalogue the database was opened with; it lives as long as the database. [GUI thread]
    const AM_Tags::Description& tagCatalogue() const;
    // The searches the user ran; null before the database is opened. [GUI thread]
    SearchHistory* searchHistory() const;
    // How far the running scan is, from 0 to 1. [any thread]
    float scanProgress() const;
    // Whether the stored scan state owes no rebuild or rescan (it reads complete or aborted), so that an
    // action that writes the index may start. [GUI thread]
    bool canStartScan() const;
    // Whether an update of the index failed since the last call: each failure is handed out once.
    // [any thread]
    bool takeUpdateFailure() const;
    // What the scans since the last call took off presets whose files no longer give the tags: the
    // presets and the tags, for the user; empty for nothing. [any thread]
    std::string takeDroppedTagsNotice() const;

    // ---- The rows and the marks: their headers say each call's thread and errors. They live as long as
    // the database.

    // The preset rows, their tags, the paths between the database's folders and the file system's, and the
    // single files and folders indexed, renamed, moved or deleted. [GUI thread]
    DatabaseRows& rows() const;
    // The tags the meta header of `file` names, read as a scan reads them (what a rescan gives the file's
    // row of its own), sorted; none for a file without a header or one that cannot be read. Reads the file.
    // [GUI thread]
    std::vector<std::int64_t> headerTags(const std::filesystem::path& file) const;
    // The favourite marks and the favourites files. A mark is written on connection(). [GUI thread]
    DatabaseFavourites& favourites() const;
    // The connection that writes (the single-file path, the marks), also read by the library's own counts
    // and lists. [GUI thread]
    const AM_Sqlite::Connection& connection() const;

    // ---- Opening, the tick and what they leave for the user
    // Adds a root folder pair; pairs added after open take effect at the next scan. [GUI thread]
    void addRootFolder(const std::string& databaseRoot, const std::filesystem::path& fileSystemRoot) const;

    // Opens the database once its roots are added (see DatabaseImpl::open); true when this object holds the
    // lock. Throws the SQLite exception of a failure it does not handle itself. [GUI thread]
    bool open(const std::filesystem::path& tagListPath, const std::filesystem::path& nksMappingPath,
              const OpenOptions& options) const;
    // The database's tick: follows its scan or the lock holder's and tells the delegates a changed state,
    // and what another object of the file wrote. [GUI thread]
    void onTimer() const;
    // Whether the tick has nothing to do but look at the shared change generation. [GUI thread]
    bool isSettled() const;
    // When another object of the file wrote since the last look, both folder trees are read again and the
    // answer is true; false when nothing changed or while a scan holds the trees. [GUI thread]
    bool checkForExternalChange() const;
    // A damaged file set aside at open, or a scan that could not write its index, told once; empty when
    // there is nothing. [GUI thread]
    std::string takeUserNotice() const;
    // What the merge of older databases set aside beside the file has to tell, once; empty when there is
    // nothing. [any thread]
    std::string takeCarriedNotice() const;
    // Files written into the library's folders, indexed by the database's ticks a batch at a time
    // (DatabaseImpl::queueFilesToIndex). [GUI thread]
    void queueFilesToIndex(const std::vector<std::filesystem::path>& files) const;
    // How many of the queued files still wait. [GUI thread]
    std::size_t filesWaitingToIndex() const;

    // ---- State, scans and the folder trees

    DatabaseState state() const; // [any thread]
    bool holdsLock() const;      // [any thread]
    // The stored scan state as a StoredScanState value (1, 2, 3; anything else 0; 1 when the read fails).
    // [GUI thread]
    int storedScanState() const;
    // Starts a scan when the object is ready or opening, holds the lock and the stored scan state allows it.
    // [GUI thread]
    bool startScan(const ScanOptions& options) const;
    // Rebuilds the live folder tree from the disk; false, doing nothing, while a scan runs or when this
    // object does not hold the lock. [GUI thread]
    bool recreateFolderCache() const;
    // The published folder tree; null until it is first built or read. It never changes. [any thread]
    std::shared_ptr<const FolderCacheNode> publishedFolders() const;
    // Whether a folder of the live folder tree has this file-system path. [any thread]
    bool isCachedFolder(const std::filesystem::path& path) const;
    // Raises the change counter ("dbcc") after a write the other objects of the file are to follow.
    // [GUI thread]
    void bumpChangeCounter() const;
    // The change counter as this object last wrote or read it. [any thread]
    std::int64_t changeCounter() const;

    // ---- The delegates (every list of the database) and what the database tells them
    // Appends `delegate` (once) and tells it the last state at once; erases it (when none is left, a
    // running scan is aborted). [GUI thread]
    void addUpdatesDelegate(DatabaseUpdatesDelegate& delegate) const;
    void removeUpdatesDelegate(DatabaseUpdatesDelegate& delegate) const;

    // Every delegate lets go of the database (detachDatabase): its owner releases it. [GUI thread]
    void tellDetached() const;

    // ---- The searches

    // The saved searches; null before the database is opened. [GUI thread]
    SavedSearches* savedSearches() const;
    // Both search lists read again from their tables, then searchesChanged on every delegate. [GUI thread]
    void reloadSearchLists() const;
    // Whether the file holds the trigram text index the searches may use. [GUI thread]
    bool hasTextIndex() const;

private:
    DatabaseImpl& impl;
};

} // namespace AM_Presets
