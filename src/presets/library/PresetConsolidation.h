#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "presets/db/AM_MetaHeaderRewrite.h"

namespace AM_Presets {
class DatabaseView;
}
class PresetFolder;
class PresetRootFolder;

// Consolidation: what the database knows of every ".h2p" preset at or below some folders of a preset list's
// tree is written into the files' headers (each file once), on the list "Presets" with a ready database
// only. The presets are collected, then written, a slice at a time: the call that starts it collects for
// at most its budget, each tick of the list goes on for at most about 10 ms, so that a large library does
// not hold the editor. The list holds one and ticks it; it reaches the list's tree and database only.
//
// Threads: everything on the list's GUI thread; the headers are written on a thread of the run's own.
class PresetConsolidation {
public:
    // What a tick spends on a consolidation at most (one header more may be built after it).
    static constexpr std::chrono::milliseconds kSlice{10};

    // What the consolidation asks of the list that holds it: the list's name, tree and database.
    class List {
    public:
        virtual const std::string& getName() const = 0;
        virtual PresetRootFolder* getRootFolder() const = 0;
        virtual bool hasDatabase() const = 0;
        virtual bool isDatabaseReady() const = 0;
        virtual AM_Presets::DatabaseView databaseView() const = 0;

    protected:
        ~List() = default;
    };

    // `list` outlives the consolidation, whose end finishes the headers handed to the writing thread.
    // [GUI thread]
    explicit PresetConsolidation(List& owner) : list(owner) {}
    PresetConsolidation(const PresetConsolidation&) = delete;
    PresetConsolidation& operator=(const PresetConsolidation&) = delete;

    // Starts consolidating `folders`, collecting for at most `budget`; a consolidation still under way
    // joins the new one, so that its presets are written once. Nothing for no folders, another list than
    // "Presets" or a database that is not ready. [GUI thread]
    void start(const std::vector<PresetFolder*>& folders,
               std::chrono::steady_clock::duration budget = kSlice);
    // Whether presets wait to be collected or for their headers. [GUI thread]
    bool isRunning() const { return run.has_value(); }
    // Collects, then hands headers to the writing thread (keeping a few dozen queued), for at most
    // `budget`, and answers whether any still wait. Each call makes progress, also without time: one folder
    // or preset collected, or one header handed on. While the database scans the headers wait; without a
    // database the run ends. [GUI thread]
    bool continueFor(std::chrono::steady_clock::duration budget);
    // The run forgets the folders below `below` (and `below` itself with `itself`) before they go; they
    // are found again by their tree paths. [GUI thread]
    void releaseFolders(const PresetFolder& below, bool itself);

private:
    // A folder the run still has to collect from.
    struct PendingFolder {
        // Null once its tree went (a rebuild): it is looked for again by its tree path.
        PresetFolder* folder = nullptr;
        std::string path;
        // A database folder collected in parts: the IDs up to this one are taken.
        std::optional<int64_t> collectedUpTo;
    };
    // The folders still to collect from (the next one last) and the presets found in them, then the
    // presets whose headers are still to be written.
    struct Run {
        std::vector<PendingFolder> folders;
        std::unordered_set<int64_t> found;
        bool collected = false;
        std::vector<int64_t> presetIds;
        std::size_t next = 0;
        std::chrono::steady_clock::time_point start;
        // The files are written on a thread of their own: a flush that stalls never holds a tick.
        std::unique_ptr<AM_Presets::MetaHeaderWriter> writer;
    };

    // Adds the IDs of the ".h2p" presets of the run's folders and of every folder below them to its set,
    // until `until`; true once every folder was collected.
    bool collectH2PPresetIDs(Run& current, std::chrono::steady_clock::time_point until);
    // Collects from one folder of the run: all of it, or from a database folder as many IDs as `until`
    // allows (at least one); true when the folder is done.
    static bool collectFromFolder(PendingFolder& pending, std::unordered_set<int64_t>& found,
                                  std::chrono::steady_clock::time_point until);
    // Collects until `until` when the run is still collecting; once all is collected the IDs are sorted
    // for writing (logged) and the answer is true.
    bool collect(std::chrono::steady_clock::time_point until);
    // Hands the headers of the collected presets to the writing thread until `until`; true while any
    // still wait.
    bool write(std::chrono::steady_clock::time_point until);

    List& list;
    std::optional<Run> run;
};
