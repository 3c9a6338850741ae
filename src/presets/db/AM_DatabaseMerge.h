#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The favourite marks and tags of older preset databases that the carry-over of an older data folder set
// aside beside the database ("<name> (2).presetsdb", AM_DataFolder::carriedBeside), merged into it preset by
// preset: a preset is the same where its folder, name and type are. Tags are added to those the preset has;
// a preset holds one mark, and where both databases mark it differently, the mark of the database changed
// last is kept, as the carry-over does with two settings files. Each older database is merged once: it is
// renamed "<its name>.merged" once the merge is committed (never before, and never deleted), so a merge
// stopped at any point is done again whole at the next open; done twice it gives the same marks and tags. A
// file that is no database of ours, or is damaged, is renamed "<its name>.unreadable" and nothing of it is
// merged. Private to the preset database: the database object holds one and forwards to it.
namespace AM_Presets {

class DatabaseImpl;

class DatabaseMerge {
public:
    // Notes when the file at `databasePath` was last changed, before the database object reads or writes
    // it: the time weighed against an older database's. [GUI thread]
    DatabaseMerge(DatabaseImpl& database, const std::filesystem::path& databasePath);

    // The lock holder's open: notes the older databases set aside beside the file. [GUI thread]
    void findPending();
    bool hasPending() const { return !pending.empty(); }
    // Merges each older database noted, while the index is complete and no scan runs (the presets are
    // matched with its rows), each in one transaction; tells the delegates of a change. An older database
    // that cannot be read now (another program holds it) or a merge that cannot be written (a full disk)
    // is left as it is and tried again at the next open; the log says why. [GUI thread] Holder only.
    void mergePending();
    // What the merges have to tell the user, handed out once; empty when there is nothing. [any thread]
    std::string takeUserNotice();

private:
    enum class Result { merged, unreadable, later };

    Result mergeOne(const std::filesystem::path& older);
    // Sets the older file aside as unreadable and tells why.
    Result setAsideUnreadable(const std::filesystem::path& older, const std::string& reason);
    void addNotice(const std::string& text);

    DatabaseImpl& database;
    std::optional<std::filesystem::file_time_type> lastChangedAtOpen;
    std::vector<std::filesystem::path> pending; // GUI thread only
    std::mutex noticeMutex;
    std::string userNotice; // under noticeMutex
};

// When the database at `file` was last changed: the newer of its own time and its write-ahead log's, a log
// that holds anything. Nothing when the file is missing. [any thread]
std::optional<std::filesystem::file_time_type> databaseLastChange(const std::filesystem::path& file);

} // namespace AM_Presets
