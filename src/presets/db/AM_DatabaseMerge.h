#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_OlderDatabase.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"

// The favourite marks and tags of older preset databases that the carry-over of an older data folder set
// aside beside the database ("<name> (2).presetsdb", AM_DataFolder::carriedBeside), merged into it preset by
// preset: a preset is the same where its folder, name and type are. Tags are added to those the preset has;
// a preset holds one mark, and where both databases mark it differently, the mark of the database changed
// last is kept, as the carry-over does with two settings files. Saved searches and searches of the history
// the library does not hold are added (the history keeps its newest ten). The older file is read on a worker
// thread (AM_OlderDatabase.h); what it gives is written by the ticks of the GUI thread in slices of a few
// milliseconds, each slice one transaction, so that no tick holds the host for long whatever the file
// holds. Each older database is merged once: it is renamed "<its name>.merged" once its last slice is
// committed (never before, and never deleted), so a merge stopped at any point is done again whole at the
// next open; done twice it gives the same marks and tags. A file that is no database of ours, is damaged,
// is a link or has a link, a FIFO or a device under a journal's name, is renamed "<its name>.unreadable" and
// nothing of it is merged. Private to the preset database: the database object holds one and forwards to
// it.
namespace AM_Presets {

// What one merge wrote and what it left out.
struct MergeOutcome {
    int marksAdded = 0;
    int tagsAdded = 0;
    int differentMarks = 0; // presets both files mark, each otherwise
    int leftOut = 0;        // marks and tags of presets the library lacks, unknown here or over the limit
    int searchesAdded = 0;  // saved searches and searches of the history the library did not hold
};

class DatabaseMerge {
public:
    // What the merge shares with the database object that holds it.
    struct Collaborators {
        // The object's write connection (replaced in place when a damaged file is set aside).
        const AM_Sqlite::Connection& connection;
        const std::filesystem::path& databasePath; // the library's file, the older ones lie beside it
        const AM_Tags::Description& catalogue;     // the tags an older database's tags are matched with
        DatabaseGlobals& globals;                  // "dbcc" raised after a merge that wrote
        DatabaseNotices& notices;                  // told of presets changed once every merge ended
        // The search lists read again and their delegates told, after a merge added searches.
        std::function<void()> searchesAdded;
    };

    // Notes when the library's file was last changed, before the database object reads or writes it: the
    // time weighed against an older database's. [GUI thread]
    explicit DatabaseMerge(const Collaborators& uses);
    // Stops a read that runs and waits for its thread, which then ends within a few of SQLite's steps.
    // [GUI thread]
    ~DatabaseMerge();
    DatabaseMerge(const DatabaseMerge&) = delete;
    DatabaseMerge& operator=(const DatabaseMerge&) = delete;

    // The lock holder's open: notes the older databases set aside beside the file; nothing while merges
    // noted before are still under way. [GUI thread]
    void findPending();
    // Whether an older database waits for its merge, is read or is being written. [GUI thread]
    bool hasPending() const { return !pending.empty() || reading.valid() || writing.has_value(); }
    // One tick's step of the merges, while the index is complete and no scan runs (the presets are matched
    // with its rows): starts the read of the next older database, or writes a slice of what a finished
    // read gave, at most kSliceTime of work, or ends a merge (the older file set aside, the delegates told
    // of a change). An older database that cannot be read now (another program holds it) or a merge that
    // cannot be written (a full disk) is left as it is and tried again at the next open; the user is told
    // once. [GUI thread] Holder only.
    void mergePending();
    // What the merges have to tell the user once all of them ended, handed out once; empty when there is
    // nothing. [any thread]
    std::string takeUserNotice();

    // The work one tick gives to writing; the slice ends at the first preset after it.
    static constexpr std::chrono::milliseconds kSliceTime{4};

private:
    // A read that ended, written slice by slice.
    struct Writing {
        std::filesystem::path older;
        OlderContent content;
        std::size_t next = 0; // the first preset of content.presets not yet written
        bool olderIsNewer = false;
        MergeOutcome outcome;
    };

    void startRead();
    void takeRead();
    void writeSlice();
    void finishMerge();
    // The older file's searches added to the library's, in one transaction; false (the file put off) when
    // that failed.
    bool writeSearches(Writing& merge);
    // Sets the older file aside as unreadable and tells why.
    void setAsideUnreadable(const std::filesystem::path& older, const std::string& reason);
    // Leaves the older file for the next open and tells why, once.
    void putOff(const std::filesystem::path& older, const std::string& reason);
    // Notes `text` for the user, who is told once every merge of this open ended: one message, not one a
    // file.
    void addNotice(const std::string& text);
    void publishNotice();

    Collaborators uses;
    std::optional<std::filesystem::file_time_type> lastChangedAtOpen;
    std::vector<std::filesystem::path> pending; // GUI thread only, as are the three below
    std::filesystem::path readFile;
    std::optional<std::filesystem::file_time_type> readFileChanged;
    std::future<OlderContent> reading;
    std::optional<Writing> writing;
    bool changed = false; // a merge of this open wrote marks or tags
    std::atomic<bool> stopReading{false};
    std::string collected; // GUI thread only
    std::mutex noticeMutex;
    std::string userNotice; // under noticeMutex
};

// When the database at `file` was last changed: the newer of its own time and its write-ahead log's, a log
// that holds anything. Nothing when the file is missing. [any thread]
std::optional<std::filesystem::file_time_type> databaseLastChange(const std::filesystem::path& file);

} // namespace AM_Presets
