#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "presets/db/AM_DatabaseUpdatesDelegate.h"

namespace AM_Presets {
class Database;
}

class AM_PresetListOwner;

// Kinds of preset list: the plug-in's own presets, one module's presets, tuning files.
enum class PresetListKind : int32_t {
    plugin = 0,
    module = 2,
    tuning = 4,
};

// The preset list of one editor and one module: its names, its kind and the current preset. The list
// "Presets" is the plug-in's own. Until the preset library has its database, a list reports none and keeps
// the current preset's name and extension as it is told them.
//
// With a database attached the list is one of its update delegates: it follows the database's state and
// marks itself for a refresh when presets, folders or tags change, here or in another instance.
//
// Threads: everything on the editor's GUI thread, except queuePresetChange, which hands a preset change
// over from any thread for the next tick.
class ModulePresetList : public AM_Presets::DatabaseUpdatesDelegate {
public:
    // `owner` may be null (no interface update is asked for). The current preset starts as "..." with the
    // extension "host": the state came from the host, not from a file. [GUI thread]
    ModulePresetList(AM_PresetListOwner* owner, const char* productName, const char* name,
                     const char* shortName, PresetListKind kind);
    ~ModulePresetList() override;
    ModulePresetList(const ModulePresetList&) = delete;
    ModulePresetList& operator=(const ModulePresetList&) = delete;

    // All getters: [GUI thread].
    const std::string& getName() const { return name; }
    const std::string& getShortName() const { return shortName; }
    const std::string& getProductName() const { return productName; }
    PresetListKind getKind() const { return kind; }
    const std::string& getCurrentPresetName() const { return currentPresetName; }
    // With its leading "." ("host" when the state came from the host).
    const std::string& getCurrentPresetExtension() const { return currentPresetExtension; }
    std::optional<int64_t> getCurrentPresetId() const { return currentPresetId; }
    int32_t getMaxNameLength() const { return maxNameLength; }
    void setMaxNameLength(int32_t length) { maxNameLength = length; }
    // The parameter tuning files are written to, when the list is a tuning list bound to one.
    std::optional<int32_t> getTuneParameter() const { return tuneParameter; }
    void setTuneParameter(int32_t index) { tuneParameter = index; }
    // Saves the engine's state as the preset `presetName` of this list. The preset library writes the file
    // once it exists; until then the request is logged and kept (getLastSaveRequest), and nothing is saved
    // (false). [GUI thread]
    bool savePreset(const std::string& presetName);
    const std::string& getLastSaveRequest() const { return lastSaveRequest; }
    // Whether a preset database is attached; none before the preset library has one.
    bool hasDatabase() const { return database != nullptr; }
    const std::shared_ptr<AM_Presets::Database>& getDatabase() const { return database; }
    // Attaches the library's database (replacing any other) and registers the list as its delegate; it
    // is told the database's state at once. [GUI thread]
    void attachDatabase(std::shared_ptr<AM_Presets::Database> attached);
    // The last database state told (a DatabaseState value; -1 without a database). [GUI thread]
    int getDatabaseState() const { return databaseState; }
    // Set when presets, folders, tags or fields changed since the last takeRefreshRequest. [GUI thread]
    bool takeRefreshRequest() { return std::exchange(refreshRequested, false); }

    // The editor's tick: applies a queued preset change, runs the database's tick, and, when another
    // instance or process changed the database, tells every delegate that folders and presets changed.
    // Always true. [GUI thread]
    bool onTimer();

    // The database's calls. [GUI thread]
    void databaseStateChanged(AM_Presets::Database& changed, int state, int reserved) override;
    void presetsChanged(AM_Presets::Database& changed) override;
    void foldersChanged(AM_Presets::Database& changed) override;
    void folderCacheChanged(AM_Presets::Database& changed, bool rebuild) override;
    void tagsChanged(AM_Presets::Database& changed) override;
    void presetFieldChanged(AM_Presets::Database& changed, int field) override;
    void searchesChanged(AM_Presets::Database& changed) override;
    void searchItemsChanged(AM_Presets::Database& changed) override;
    // The database goes away: the list lets go of it.
    void detachDatabase(AM_Presets::Database& changed) override;
    void contentInstalled(AM_Presets::Database& changed) override;

    // Hands a preset change over from any thread; the next applyQueuedPresetChange makes it current. Of
    // several changes queued between two ticks the latest wins. [any thread]
    void queuePresetChange(const char* presetName, const char* extension);
    // Makes the change queued last the current preset and asks for an interface update; nothing when none
    // waits, or when the queue is being written right now (the change then waits for the next tick, so the
    // GUI thread never waits for the thread that queues). [GUI thread]
    void applyQueuedPresetChange();
    // Makes `presetName` with `extension` (a "." is put in front of a non-empty extension without one) the
    // current preset; `presetId` when the database knows it. [GUI thread]
    void setCurrentPreset(const char* presetName, const char* extension,
                          std::optional<int64_t> presetId = std::nullopt);

    // The editor's commands on the list. Until the preset library has its database they only log.
    // [GUI thread]
    virtual void loadNextPreset();
    virtual void loadPreviousPreset();
    // Flips whether junk presets are shown and reloads the current folder.
    virtual void toggleShowJunk();
    virtual void hideEmptyFolders();
    virtual void toggleTagInspector();

private:
    void requestRefresh();

    AM_PresetListOwner* owner;
    std::string lastSaveRequest;
    std::shared_ptr<AM_Presets::Database> database;
    int databaseState = -1;
    bool refreshRequested = false;
    std::string productName;
    std::string name;
    std::string shortName;
    PresetListKind kind;
    std::optional<int32_t> tuneParameter;
    std::string currentPresetName = "...";
    std::string currentPresetExtension = "host";
    std::optional<int64_t> currentPresetId;
    int32_t maxNameLength = 0;
    std::mutex queueMutex; // guards the two queued texts only
    std::string queuedPresetName;
    std::string queuedPresetExtension;
    std::atomic<bool> presetChangeQueued{false};
};
