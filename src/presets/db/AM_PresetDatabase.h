#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabaseInstall.h"
#include "presets/db/AM_DatabasePath.h"
#include "presets/db/AM_DatabaseUpdatesDelegate.h"
#include "presets/db/AM_FavouritesFile.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetEntry.h"
#include "presets/db/AM_SearchList.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_PresetMeta.h"
#include "presets/files/AM_PresetTypes.h"

// The preset database: an SQLite file that indexes every preset file of the root folders with its meta
// data and tags, shared by every plug-in instance of a process (one object per file) and by several
// processes through the file itself. A lock file beside it ("<database>.lock") decides which object scans
// and writes; the others read and follow the stored scan state and change counter.
//
// Threads: open, the folder-cache calls and followLockHolder run on the GUI thread; the scan runs on a
// thread of its own ("zivo preset scan") with a connection of its own, and it is the only writer while it
// runs. The GUI thread never waits for the scan: the calls that would need it answer at once and are to be
// repeated on a later tick. States, flags and counters that cross threads are atomics; the folder trees are
// published whole as shared immutable trees.
namespace AM_Presets {

// The object's state, read by the preset library and the browser.
enum class DatabaseState : int {
    constructed = 0,     // not opened
    opening = 1,         // opened, no scan decided yet
    rescanning = 2,      // a scan runs over the existing content
    readingFiles = 3,    // the scan has walked the folders and reads the preset files
    lockedElsewhere = 4, // another object holds the lock and its content is usable
    rebuilding = 5,      // the content is rebuilt or written, or is incomplete while another object scans
    ready = 6,
};

// The scan state stored in "main.globals".
enum class StoredScanState : int { complete = 0, rebuild = 1, rescan = 2, aborted = 3 };

// True for the failures that show a file damaged or no database at all (SQLITE_CORRUPT, SQLITE_NOTADB).
bool isDamage(const std::exception& failure);
// True when SQLite answers that the disk is full (SQLITE_FULL) while the disk holding `file` has room: a
// damaged header can make SQLite ask for pages beyond any file, and that is the file's fault, not the
// disk's. A disk that is really full is no damage: the file is kept and the failure reported.
bool isFullWithRoomLeft(const std::exception& failure, const std::filesystem::path& file);

// What checkGlobals found.
enum class GlobalsCheck : int { created = 0, remade = 1, current = 2 };

constexpr int kSchemaVersion = 8;
// A full scan reads and writes the files in batches of this many: its memory is that of one batch,
// whatever the library's size, and each batch's read costs one short transaction.
constexpr std::size_t kScanBatchFiles = 2000;
// How long a connection of the database waits for another connection's write lock.
constexpr int kBusyTimeoutMilliseconds = 10000;
// The page cache of the connection searches and listings read through (a negative cache_size is KiB).
constexpr int kReadCacheKibibytes = 16 * 1024;
// Tag numbers below this are favourite and junk marks; catalogue tags start here.
constexpr std::int64_t kFirstCatalogueTag = 10000;
// A preset holds at most this many tags of the sub-groups of "Categories".
constexpr int kMaxCategoryTags = 10;

// The meta-data columns a preset field identifier names.
enum class PresetField : int { author = 1, description = 2, usage = 3, name = 4, bank = 7 };
// The column of a field identifier; null for any other value.
const char* presetFieldColumn(int field);

// "(column GLOB 'folder\*' OR column = 'folder')" with the folder written as a literal of both: the
// folder itself and everything below it. Quotes are doubled and "*", "?", "[" and "]" bracketed, so that
// the folder "A*" never matches "AB". [any thread]
std::string buildOldPathCondition(const std::string& column, const std::string& databaseFolder);

using PresetComparator = std::function<bool(const PresetEntry&, const PresetEntry&)>;

// One file found by the walk. Type 0 means that the record is not written.
struct ScanRecord {
    PresetType type = kNoPreset;
    // The file's path as text: a std::filesystem::path holds each of its parts besides, several times the
    // text's size for every preset a scan holds.
    std::string file;
    std::string name; // the file's name without its extension: the preset's name
    std::string databaseFolder;
    std::int64_t lastWrite = 0;
    std::uint64_t byteSize = 0;
    std::int64_t modifiedNanoseconds = 0;
    // The row an incremental scan found for the file (changed since it was read): rewritten under its ID,
    // so that its marks stay.
    std::optional<std::int64_t> storedID;
    std::string author;
    std::string description;
    std::string usage;
    std::string bank;
    std::vector<std::int64_t> tags;
};

// The most a header text (author, description, usage, bank) brings into its row and so into the text
// index: far beyond any real description, and small enough that no text makes a search slow.
constexpr std::size_t kMaxHeaderTextBytes = 16 * 1024;

// Reads the meta header at the start of a preset's bytes into `record` (author, description, usage, bank,
// each unescaped and cut to kMaxHeaderTextBytes without splitting a UTF-8 sequence, and the tags the
// catalogue knows); values no tag matches are counted in `droppedTags` by
// "key[:sub-key]:value". Throws std::runtime_error for a header the scan refuses (one that defines
// favourites, or names a sub-group under another category). Answers whether the header's closing "*/"
// lay within the bytes: then the bytes after them could not have changed the record. [any thread]
// Reentrant; reads only `size` bytes.
bool readPresetHeader(const char* data, std::size_t size, const AM_Tags::Description& catalogue,
                      ScanRecord& record, std::map<std::string, int>& droppedTags);

// What an incremental scan found by comparing the walked files with the stored rows: the rows whose
// file is gone, and whether the table of file statuses holds rows of presets that are gone.
// What the table of folder digests is to hold once a scan's rows are written: a folder's preset files and
// their digest (files < 0: its rows are compared at the next scan whatever its files; 0: the row goes).
struct FolderDigestRow {
    std::string path;
    std::int64_t files = 0;
    std::uint64_t digest = 0;
};

// A folder's preset files as its rows were last matched with them (the table of folder digests), by the
// folder's database path.
struct StoredFolderDigest {
    std::int64_t files = 0;
    std::uint64_t digest = 0;
};
using StoredFolderDigests = std::unordered_map<std::string, StoredFolderDigest>;

struct IncrementalPlan {
    std::vector<std::int64_t> gone;
    std::size_t storedRows = 0;
    bool staleStatuses = false;
    // The folders whose rows were compared (every folder when `everyFolder`: the table is written anew).
    std::vector<FolderDigestRow> folders;
    bool everyFolder = false;
};

// Where the last scan spent its time, in seconds: walking the folders, reading and parsing the files,
// and writing the rows (SQL). A full scan walks and reads on one thread while it writes on another: its
// three add up to more than the scan's time.
struct ScanTimings {
    double walk = 0;
    double read = 0;
    double sql = 0;
    std::size_t files = 0;
};

// The shortest, longest and total duration of one step over the files of a scan, in seconds.
struct DurationStatistics {
    double minimum = 0;
    double maximum = 0;
    double total = 0;
    std::size_t count = 0;

    void add(double seconds) {
        minimum = count == 0 ? seconds : std::min(minimum, seconds);
        maximum = count == 0 ? seconds : std::max(maximum, seconds);
        total += seconds;
        ++count;
    }
    // Adds the durations of another part of the same scan.
    void add(const DurationStatistics& more) {
        if (more.count == 0) return;
        minimum = count == 0 ? more.minimum : std::min(minimum, more.minimum);
        maximum = count == 0 ? more.maximum : std::max(maximum, more.maximum);
        total += more.total;
        count += more.count;
    }
    double average() const { return count == 0 ? 0 : total / static_cast<double>(count); }
};

// Per file of a scan: the whole time, the time reading the bytes and the time parsing the header.
struct ScanFileStatistics {
    DurationStatistics scan;
    DurationStatistics load;
    DurationStatistics parse;

    void add(const ScanFileStatistics& more) {
        scan.add(more.scan);
        load.add(more.load);
        parse.add(more.parse);
    }
};

// The flags of open, read by the caller from the "PresetBrowser" preferences.
struct OpenOptions {
    bool profile = false;      // "Profile Preset Scan": timing lines in the log
    bool scanOnStartup = true; // "Scan On Startup"
    bool slow = false;         // "Slow Preset Scan": a scan takes at least 60 seconds
};

// What one scan does; see DatabaseScan::run.
struct ScanOptions {
    bool profile = false;     // timing lines in the log
    bool slow = false;        // the scan takes at least 60 seconds
    bool incremental = false; // only new, changed and gone files
    // With incremental: every file's size and modification time compared with its row, whatever the
    // folders' digests say (the browser's Refresh); a file found unchanged is neither read nor written.
    bool everyFile = false;
    bool withOldMarkLists = false; // takes over the marks of the old mark lists
};

class DatabaseImpl;

// The shared handle of one preset database: the plug-in instances of a process that use the same file
// share one. It makes and keeps the database's object; the preset library reaches the rows, the marks and
// the delegates through its view of it (DatabaseView), the database's own code through getImpl. [GUI thread]
class Database {
public:
    using Impl = DatabaseImpl;

    // Throws the SQLite exception when the file cannot be opened.
    static std::shared_ptr<Database> create(const std::filesystem::path& databasePath);
    // A private database in memory: browsing works, nothing persists.
    static std::shared_ptr<Database> createInMemory();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The database's own object, for the preset database's own code and the preset library's one door to
    // it (DatabaseView), and for the database's tests; its header is private to the database and the
    // library.
    DatabaseImpl& getImpl() { return *impl; }
    // A sound-set installation is bracketed by the functions of AM_DatabaseInstall.h.

private:
    explicit Database(const std::filesystem::path& path);
    std::unique_ptr<DatabaseImpl> impl;
};

} // namespace AM_Presets
