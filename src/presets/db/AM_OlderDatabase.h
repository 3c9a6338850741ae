#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// The read of an older preset database that the merge takes marks and tags from. The file is another
// install's, or anything that lies under its name: it is opened read-only and immutable (SQLite neither
// replays nor folds its journals, nor takes a lock on it), and what the read costs is bounded by the file's
// rows, never by a sort of them, so that a hostile file costs a bounded time on the reading thread and a
// bounded memory whatever its size.
namespace AM_Presets {

// One preset of the older file with its marks and tags, as that file keeps them: the tags in increasing
// order, each once.
struct OlderPreset {
    std::string path;
    std::string name;
    std::int64_t format = 0;
    std::vector<std::int64_t> tags;
};

// One saved search or one search of the history of the older file, its columns as that file keeps them.
struct OlderSearch {
    std::int64_t created = 0;
    std::string name;
    std::string searchString;
    std::string searchPath;
    std::string tagsIncluded;
    std::string tagsExcluded;
    std::string allInGroup;
    std::string userInput;
};

// What the merge takes from an older file.
struct OlderContent {
    std::vector<OlderPreset> presets;
    std::vector<OlderSearch> history; // in the order of their rows
    std::vector<OlderSearch> saved;
};

// The file is no preset database of ours, is damaged or is larger or costlier to read than any of ours:
// it is set aside, not tried again. what() says why, in words for the user.
class OlderDatabaseUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The read was stopped by `stop` (the database object goes): nothing is said of the file.
class OlderDatabaseReadStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The marked and tagged presets of the older database at `file`, read through the tag map by its rows in
// pages and each preset looked up by its key, and the first kMaxOlderSearches rows of its search history
// and of its saved searches (none of a table it lacks). Refuses a file or journal name that is a link, a FIFO
// or a device (OlderDatabaseUnreadable) without opening it. Holds at most about 32 MiB of results and SQLite
// a few MiB of cache; the steps SQLite may take grow with the rows read, so that a file without the keys of
// ours is refused after a bounded time instead of being read in a time that grows with the square of its
// rows. Checks `stop` between steps. Throws OlderDatabaseUnreadable, OlderDatabaseReadStopped, the SQLite
// exception of a failure (busy, I/O) or std::system_error. [any thread] Touches the disk; for a worker
// thread.
OlderContent readOlderDatabase(const std::filesystem::path& file, const std::atomic<bool>& stop);

// How many rows of each search table of an older file are read: the history holds ten, and the user names
// each saved search.
inline constexpr int kMaxOlderSearches = 200;

} // namespace AM_Presets
