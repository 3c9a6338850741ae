#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AudioModulesFrame/base/AM_TimerClient.h"
#include "presets/db/AM_DatabaseUpdatesDelegate.h"
#include "presets/db/AM_FilesystemObserver.h"
#include "presets/library/AM_PresetListMessage.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetChangeQueue.h"
#include "presets/library/PresetConsolidation.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetLibraryNotifier.h"
#include "presets/library/PresetListConversion.h"
#include "presets/library/PresetListFileOps.h"
#include "presets/library/PresetListItem.h"
#include "presets/library/PresetListMetaValues.h"
#include "presets/library/PresetListNavigation.h"
#include "presets/library/PresetListSaving.h"
#include "presets/library/PresetListTags.h"
#include "presets/library/PresetListTypes.h"
#include "presets/library/PresetNewFiles.h"
#include "presets/library/PresetSelection.h"

namespace AM_Presets {
class Database;
class DatabaseView;
class SharedDatabase;
struct SearchResult;
} // namespace AM_Presets
class ArchiveDropTask;

class AM_PresetListOwner;
class PresetFileFolder;

// The preset as it was loaded, kept to tell whether it was changed since and to go back to it.
struct LoadedStateSnapshot {
    std::string name;
    std::string extension;
    // The tree path of the folder that listed the preset; empty when it was not listed.
    std::string folderPath;
    std::optional<int64_t> presetId;
    // The engine's state of the list's module.
    std::vector<uint8_t> state;
};

// The model behind every preset browser of one editor: the folder tree of one preset library, the folder
// whose presets are listed with those presets, the selection, the current preset, the link to the shared
// preset database and the browser's preferences. The list "Presets" is the plug-in's own, "Tuning" the
// tuning files', every other one a module's.
//
// With a database attached the list is one of its update delegates: it follows the database's state and
// what the database changed, here or in another process. With the library's notifier it also hears what
// the library's other lists changed (presets, folders, tags, fields), in this editor or another instance's,
// and tells them its own changes; it marks itself for a refresh on each. The editor ticks it from
// construction to destruction.
//
// Threads: everything on the editor's GUI thread, except queuePresetChange, which hands a preset change
// over from any thread for the next tick.
class ModulePresetList : public AM_Presets::DatabaseUpdatesDelegate,
                         public AM_TimerClient,
                         public AM_FilesystemObserver::Listener,
                         private PresetListTags::List,
                         private PresetListMetaValues::List,
                         private PresetLibraryNotifier::Listener {
public:
    // `owner` may be null (no tick, no messages, default preferences). The current preset starts as "..."
    // with the extension "host": the state came from the host, not from a file. The folder tree is made
    // afterwards (createRootFolder). [GUI thread]
    ModulePresetList(AM_PresetListOwner* owner, const char* productName, const char* name,
                     const char* shortName, PresetListKind kind);
    // Leaves the tick and the database (which lives on while others hold it). [GUI thread]
    ~ModulePresetList() override;
    ModulePresetList(const ModulePresetList&) = delete;
    ModulePresetList& operator=(const ModulePresetList&) = delete;

    // All getters: [GUI thread].
    AM_PresetListOwner* getOwner() const { return owner; }
    const std::string& getName() const { return name; }
    const std::string& getShortName() const { return shortName; }
    const std::string& getGroupName() const { return groupName; }
    const std::string& getGroupShortName() const { return groupShortName; }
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
    std::optional<int32_t> getModuleNameParameter() const { return moduleNameParameter; }
    void setModuleNameParameter(int32_t index) { moduleNameParameter = index; }

    // ---- The database
    // Whether a preset database is attached; none before the preset library has one.
    bool hasDatabase() const { return database != nullptr; }
    // The attached database and what the library asks of it beyond its state (hasDatabase() first), for the
    // preset library's own files. Their types are complete only in the library's private headers
    // (PresetListDatabase.h, PresetDatabaseView.h): the editor reaches the database through
    // PresetLibraryDoor, and a call of either from an editor file does not compile. [GUI thread]
    AM_Presets::SharedDatabase getDatabase() const;
    AM_Presets::DatabaseView databaseView() const;
    // Attached and scanning or ready (states 2, 3 and 6): its queries answer.
    bool isDatabaseUsable() const;
    // A database is attached and ready (state 6).
    bool isDatabaseReady() const;
    // Attaches the library's database (replacing any other) and registers the list as its delegate; it
    // is told the database's state at once. `library`, the notifier of the library's lists, is joined in
    // place of any other; without one the list hears only itself. [GUI thread]
    void attachDatabase(std::shared_ptr<AM_Presets::Database> attached,
                        std::shared_ptr<PresetLibraryNotifier> library = nullptr);
    // The last database state told (a DatabaseState value; -1 without a database). [GUI thread]
    int getDatabaseState() const { return databaseState; }
    // Set when presets, folders, tags or fields changed since the last takeRefreshRequest. [GUI thread]
    bool takeRefreshRequest() { return std::exchange(refreshRequested, false); }
    bool isRefreshOnReady() const { return refreshOnReady; }

    // ---- The folder tree
    // A new tree: an expanded root "\" that replaces the old tree (the listed presets and the count work
    // list go first); the current and the display folder become the root. Answers the root.
    PresetRootFolder* createRootFolder();
    PresetRootFolder* getRootFolder() const { return rootFolder.get(); }
    // Expands the folders down to the level the preference "PresetManager" / "Folder Expansion Level"
    // names (level 1 when nothing is stored) and collapses the deeper ones; an unknown text collapses all
    // but the root.
    void applyFolderExpansionLevel();
    // The file folders "Local", "User" and "Factory" of the tree, in that order, those that exist.
    std::vector<PresetFileFolder*> getDomainFolders();
    // Called by a folder whose children are about to go: the presets listed from a folder below it and
    // the count work list are dropped, and a consolidation looks its folders up again, so that nothing
    // refers to a destroyed folder.
    void releaseFoldersBelow(const PresetFolder& folder);
    // Whether `path` exists. When not: a link whose target is gone answers false quietly; otherwise, with
    // `report`, the user is told "File at <path> could not be found. Will refresh now." and the list marks
    // a folder missing for the next refresh.
    bool checkFileExists(const std::filesystem::path& path, bool report);
    bool isFolderMissing() const { return folderMissing; }
    PresetListFlags& getFlags() { return flags; }

    // ---- The listed presets, the current folder and the selection
    const std::vector<PresetListItem>& getPresets() const { return presets; }
    const std::string& getCurrentFolderPath() const { return currentFolderPath; }
    const std::string& getDisplayFolderPath() const { return displayFolderPath; }
    const std::string& getCurrentPresetFolderPath() const { return currentPresetFolderPath; }
    // Makes `folder` the current folder and lists its presets (message 126); the folder counts are
    // due again. [GUI thread]
    void listFolder(PresetFolder& folder);
    // Lists the presets of the current folder again (none when it is gone); message 70.
    void readCurrentFolder();
    const std::vector<std::filesystem::path>& getSelection() const { return selection.paths(); }
    // The folder shown and the selected presets, taken before an operation that changes them and put back
    // after it (ModulePresetList_Folders.cpp).
    struct Position {
        std::string folderPath;
        std::vector<std::filesystem::path> selection;
    };
    Position takePosition() const { return {currentFolderPath, selection.paths()}; }
    // Shows the taken folder again when it still exists (its tree path goes back into "PFold") and selects
    // the taken presets it still lists, then tells the browser (message 126).
    void restorePosition(const Position& position);
    // Whether the item's file is selected.
    bool isSelected(const PresetListItem& item) const;
    int32_t getCountState() const { return countState; }
    void setCountState(int32_t state) { countState = state; }
    std::vector<PresetFolderMenuEntry>& getCountEntries() { return countEntries; }
    bool isLoadedStateTaken() const { return loadedStateTaken; }
    // The preset as loaded; null until it is taken.
    const LoadedStateSnapshot* getLoadedState() const { return loadedState.get(); }
    // Takes the current preset (name, extension, the folder that lists it, ID) with the engine's state of
    // the list as the preset "RESTORE" goes back to, in place of the one taken before.
    void snapshotLoadedState();
    // "RESTORE", as an undoable step: the engine gets the taken state back, the taken preset becomes the
    // current one, its folder the current folder, and it is selected when listed (else nothing is, message
    // 126); message 70 with value 1 then. False when nothing was taken.
    bool revertToLoadedState();
    // Drops the snapshot taken: "RESTORE" has nothing to go back to until the next one.
    void clearLoadedState() { loadedState.reset(); }
    // The loaders' lock; the queued preset change has a lock of its own.
    std::recursive_mutex& getListMutex() { return listMutex; }
    // While above 0 the list does not follow the current preset it is told (its own changes).
    int32_t getBusyCount() const { return busyCount; }

    // ---- The folder shown
    // The folder at the current folder path; null without one, or when it is a file folder whose
    // directory is gone.
    PresetFolder* getCurrentFolder();
    // Makes `folder` the current folder and lists its presets. On the folder already current the selected
    // presets still listed stay selected; on another folder the selection holds at most the current
    // preset (message 116). With `notify` every list of the library hears that folders and presets
    // changed (message 126 follows). Nothing while a folder is being shown (a folder notice that shows a
    // folder in turn), and nothing but `folderMissing` for a file-system folder whose directory is gone.
    void showFolder(PresetFolder* folder, bool notify);
    // Shows a search's result (PresetLibraryDoor::search): the folder of its entry becomes the current
    // folder, as showFolder makes it, listing the result's rows, and keeps the result's count and measure.
    // Only this list's views hear of it (messages 116, 70, 126): the search changed no folder and no preset
    // of the library. Nothing when no folder holds the entry, or while a folder is being shown.
    void showSearch(AM_Presets::SearchResult result);
    // Shows the current folder again (else the root's first child, else the root); with a database that
    // is not usable, empties the listed presets instead and forgets the current preset's ID.
    void reloadCurrentFolder(bool notify);
    // Rebuilds the domain folders' sub-folders, from the database's folder cache or, without a database,
    // "Local" from the disk; the file folders expanded before are expanded again.
    void rebuildFolderTree();
    // The listed item of the current preset (name, extension and, when known, ID) with its index;
    // {null, -1} when it is not listed.
    std::pair<PresetListItem*, int> findCurrentPreset();
    // The engine's meta texts of the list "Presets"'s current preset from the database (PresetListTags:
    // its tags, and the author, bank, description and usage a restored state lacks). [GUI thread]
    void showCurrentPresetMeta();
    // ---- The current preset, the folders the engine keeps and the selection (list "Presets": the engine's
    // core texts "PFile", "PFold" and "DFold" restore the browser with the host's project)
    // Writes "PFile": the name (the current one for null), "." unless the extension starts with one, and
    // the extension (the current one for null). The engine's report of it back is not followed.
    void sendPresetNameToAudioMan(const char* presetName = nullptr, const char* extension = nullptr);
    // "PFold" := the tree path of `folder` (the current folder for null).
    void storePresetFolder(PresetFolder* folder = nullptr);
    // "DFold" := the display folder's path, when there is one.
    void storeDisplayFolder();
    // Brings the current and the display folder back to "PFold" and "DFold", unless the user browses a
    // folder that is not a file folder; then clears the selection (message 126).
    void restoreFoldersFromState();
    // Loads the preset file `file` (one of the listed items goes through loadPreset) as an undoable step.
    void loadPresetFile(const std::filesystem::path& file);
    // Loads the listed preset `item` as an undoable step and makes it the current, selected preset.
    void loadPreset(const PresetListItem& item);
    // The one entry point of every load (ModulePresetList_Load.cpp), under the loaders' lock: the plug-in's
    // lists load by the file's extension (loadFileByType), a module's list hands the file to its module,
    // the tuning list reads a tuning file (loadTuning); other kinds load nothing. A file that is missing
    // is reported (checkFileExists) and not loaded. After a load the user is told when the engine finds
    // the preset made by a newer version (core value "outDtd"). False when nothing was loaded; why is
    // logged.
    bool loadFile(const std::filesystem::path& file);
    // Reads the tuning file `file` into a table of 128 pitches (at most 150 semitones each; "[Exact
    // Tuning]" wins over "[Tuning]", notes without a line keep their own pitch) and sets the list's tune
    // parameter to it. False, and nothing set, without a tune parameter or a readable file.
    bool loadTuning(const std::filesystem::path& file);
    // Makes `folder` (a directory folder other than the display folder) the display folder; other folders
    // are shown with showFolder.
    void selectFolder(PresetFolder* folder);
    void selectAllPresets();
    void deselectPreset(const PresetListItem* item);
    bool isPresetSelected(const PresetListItem* item) const;
    // Puts the item's file at the end of the selection unless it is selected already (no message: the
    // caller tells once for all its changes); true when it was added.
    bool addToSelection(const PresetListItem& item);
    // Takes `files` out of the selection, then appends them in their order (no message).
    void selectInOrder(const std::vector<std::filesystem::path>& files);
    // Takes the files selected after the item's file out, the last first, until it is the last selected
    // (no message); nothing when it is not selected.
    void trimSelectionAfter(const PresetListItem& item);
    // The selection becomes `item` alone (message 126).
    void selectOnlyPreset(const PresetListItem* item);
    PresetListItem* findPresetItem(const std::filesystem::path& file);
    std::vector<PresetListItem*> getSelectedPresets();
    // Message 70 with `value`; for the list "Presets" then the current preset's tag texts from the database
    // and 63 with its name.
    void notifyListChanged(int32_t value);
    // False while a usable database's tag catalogue has at most one tag group, else "ShowTagInspector".
    bool isTagInspectorVisible();
    // With a ready database: the preset of each item gets `mark` (0 junk, 1 up favourites, -1 none); every
    // list of the database hears that tags changed.
    void setFavouriteMark(const std::vector<PresetListItem*>& items, int mark);
    // With a ready database: every preset file at or below `paths` the database knows gets `mark`; a
    // directory already on the walk's path (a link back up) is not entered again. Answers their number.
    int setFavouriteMarkOfPaths(const std::vector<std::filesystem::path>& paths, int mark);

    // The database became ready: the first time (and after a busy or refresh-needed state) the tree is
    // rebuilt from the folder cache, the expanded folders stay expanded and the current folder is shown
    // again; message 120 then, or only with `announce` when nothing was to refresh.
    void databaseReady(AM_Presets::Database& changed, bool announce);

    // ---- Refresh
    // Rebuilds the folder tree (timed in the log) and forgets a missing folder.
    void updateFolderList();
    // The full refresh: the tree, then a scan of the database (without one, "Local" is shown).
    void refreshLibrary();
    // The editor gained the focus: an interrupted scan of the database this list's object holds starts
    // again, and changes another object or process made reach every list of the library.
    void pollDatabase();
    // Counts the stale folders the folder view asked for (`requested`), in folder order, for about 10 ms
    // per call with a ready database; the rest wait for later calls. True when a count was updated.
    bool updateFolderCounts(bool requested);
    // File-system notices, from any thread: they only note what changed. The batch between beginChanges
    // and endChanges is applied by endChanges on the GUI thread, or, when it ends on another thread, by
    // the next tick; a folder (kind 1) changed rebuilds the tree, a file (kind 0) tells the lists.
    void fileCreated(const std::filesystem::path& path, int kind) override;
    void fileRemoved(const std::filesystem::path& path, int kind) override;
    void fileModified(const std::filesystem::path& path, int kind) override;
    void fileRenamed(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                     int kind) override;
    void fileMoved(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                   int kind) override;
    void beginChanges() override;
    void endChanges(bool inconclusive) override;

    // ---- Preferences
    PresetBrowserPreferences& getPreferences() { return *preferences; }
    bool showsJunk() const { return preferences->get(PresetBrowserPreference::showJunk); }
    // "ShowJunk" changed: every folder hears of it, the presets of every list of the library count as
    // changed and the current folder is listed again.
    void showJunkChanged();

    // ---- Messages
    // Sends `message` (AM_PresetListMessage) with `value` and the data the message carries to every
    // control of the editor.
    void notifyBrowser(int32_t message, int32_t value = 0);

    // The editor's tick: applies a queued preset change, runs the database's tick, and, when another
    // instance or process changed the database, tells every delegate that folders and presets changed.
    // Always true. [GUI thread]
    bool onTimer() override;
    // Quiet while no preset change, disk change, drop or consolidation waits and the database is settled:
    // another process's change is then seen at the next tick that runs.
    bool isQuiet() const override;

    // The database's calls; each but a busy state, the detach and installed content makes the folder
    // counts due again (count state 1). [GUI thread]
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
    // Another process wrote or removed these rows: the listed presets among them are replaced by the
    // shown folder's presets among them, no folder is built again, and counts are due again.
    void presetRowsChanged(AM_Presets::Database& changed, const std::vector<int64_t>& presetIDs) override;

    // Hands a preset change over from any thread; the next applyQueuedPresetChange makes it current. Of
    // several changes queued between two ticks the latest wins. [any thread]
    void queuePresetChange(const char* presetName, const char* extension);
    // Makes the change queued last the current preset and asks for an interface update; nothing when none
    // waits, or when the queue is being written right now (the change then waits for the next tick, so the
    // GUI thread never waits for the thread that queues). [GUI thread]
    void applyQueuedPresetChange();
    // Makes `presetName` with `extension` (a "." is put in front of a non-empty extension without one) the
    // current preset; `presetId` when the database knows it. Nothing while the list is busy with its own
    // change. [GUI thread]
    void setCurrentPreset(const char* presetName, const char* extension,
                          std::optional<int64_t> presetId = std::nullopt);

    // ---- Consolidation (PresetConsolidation.h), ticked by the list, and favourites import. [GUI thread]
    PresetConsolidation& getConsolidation() { return *consolidation; }
    // Applies a favourites file of this product to the favourite marks (with `singleMark`, as the mark
    // `mark`); with `clearFirst` the marks (that one, or every favourite mark) are replaced. The file is
    // read and checked before anything changes, and the marks change in one transaction: a file that
    // cannot be read or names another product leaves every mark as it was and is reported in a box.
    void importFavouritesFile(const std::filesystem::path& file, bool clearFirst, int mark, bool singleMark);

    // ---- Archives dropped on a folder (PresetFileFolderDrops.cpp). [GUI thread]
    // Starts checking and unpacking the ZIP `archives` dropped on the folder of `destination` on a task
    // thread (PresetFileFolderDrops.cpp); the tick after it ended shows its boxes, indexes what it wrote
    // and, with `refreshFolders`, makes the tree again. False, with a box, while an earlier drop's archives
    // are still being unpacked. The list's end stops and waits for it.
    bool startArchiveDrop(const std::filesystem::path& destination,
                          std::vector<std::filesystem::path> archives, bool refreshFolders);
    // Whether a drop's archives are being unpacked, or what they wrote indexed (until the tick that
    // finishes them).
    bool isArchiveDropRunning() const { return archiveDrop != nullptr; }

    // Saving presets. [GUI thread]
    PresetListSaving& saving() { return savingPart; }

    // Converting presets. [GUI thread]
    PresetListConversion& conversion() { return conversionPart; }

    // Renaming, deleting, moving and copying presets and folders, new folders. [GUI thread]
    PresetListFileOps& fileOps() { return fileOperations; }

    // Duplicates of listed presets and the files a drop brings in (PresetNewFiles.h). [GUI thread]
    PresetNewFiles& newFiles() { return newFilesPart; }

    // Stepping through the library and the lookups of listed presets (PresetListNavigation.h). [GUI thread]
    PresetListNavigation& navigation() { return navigationPart; }
    // Flips whether junk presets are shown (the preference "ShowJunk").
    virtual void toggleShowJunk();
    // Sets "ShowEmptyFolders" to NO and lists the current folder again.
    virtual void hideEmptyFolders();
    // Flips "ShowTagInspector"; message 118.
    virtual void toggleTagInspector();
    // The tags of the list's presets. [GUI thread]
    PresetListTags& tags() { return presetTags; }
    // The author and bank values of the list's presets. [GUI thread]
    PresetListMetaValues& metaValues() { return presetMetaValues; }

private:
    void requestRefresh();
    // What presetsChanged and foldersChanged do, also for a list without a database.
    void onPresetsChanged();
    void onFoldersChanged();
    void onFolderCacheChanged(bool rebuild);
    void onTagsChanged();
    void onPresetFieldChanged(int field);
    // What a list of the library changed, this one among them (PresetLibraryNotifier::Listener).
    void libraryPresetsChanged() override { onPresetsChanged(); }
    void libraryFoldersChanged() override { onFoldersChanged(); }
    void libraryFolderCacheChanged(bool rebuild) override { onFolderCacheChanged(rebuild); }
    void libraryTagsChanged() override { onTagsChanged(); }
    void libraryPresetFieldChanged(int field) override { onPresetFieldChanged(field); }
    // Every list of the library hears what `hear` tells, this one among them (alone without a library).
    // While the list answers a notice every list was told, only this one: each answers it itself.
    void tellLibrary(const std::function<void(PresetLibraryNotifier::Listener&)>& hear);
    // The shown folder's listing brought up to date for the rows `presetIDs` alone, each new one placed as
    // the folder's query orders it; the folder listed again whole when it cannot tell its rows apart.
    void relistPresets(const std::vector<int64_t>& presetIDs);
    // The ID of the current preset from the database: in the browsed file folder, else by its name and kind.
    void findCurrentPresetInDatabase();
    // What showFolder and showSearch share: `folder` becomes current with its parents expanded (true when
    // it was current already), and, once `presets` holds its listing, the selection follows (message 116
    // when the folder is another).
    bool enterFolder(PresetFolder& folder);
    void settleSelection(PresetFolder& folder, bool same);

    AM_PresetListOwner* owner;
    std::string name;
    std::string shortName;
    std::string groupName;
    std::string groupShortName;
    std::string productName;
    PresetListKind kind;
    std::unique_ptr<PresetRootFolder> rootFolder;
    std::shared_ptr<AM_Presets::Database> database;
    std::shared_ptr<PresetLibraryNotifier> library;
    // Set while the list answers a notice of the database or the library that every list was told.
    bool answering = false;
    int databaseState = -1;
    bool refreshRequested = false;
    bool refreshOnReady = true;
    std::optional<int32_t> tuneParameter;
    std::optional<int32_t> moduleNameParameter;
    std::string currentFolderPath;
    std::string displayFolderPath;
    std::string currentPresetName = "...";
    std::string currentPresetExtension = "host";
    std::string currentPresetFolderPath;
    bool loadedStateTaken = false;
    int32_t maxNameLength = 0;
    std::optional<int64_t> currentPresetId;
    std::unique_ptr<LoadedStateSnapshot> loadedState;
    PresetSelection selection;
    // Declared after the tree: destroyed before the folders its items point to.
    std::vector<PresetListItem> presets;
    std::recursive_mutex listMutex;
    int32_t busyCount = 0;
    PresetListFlags flags;
    bool folderMissing = false;
    std::unique_ptr<PresetBrowserPreferences> preferences;
    int32_t countState = 1;
    std::vector<PresetFolderMenuEntry> countEntries;
    // What queuePresetChange hands over for the next tick.
    PresetChangeQueue presetChanges;
    // The file-system notices' batch, written from any thread: bits of what changed, collected since
    // beginChanges, and those of ended batches the next tick applies.
    std::atomic<uint32_t> diskChangesCollected{0};
    std::atomic<uint32_t> diskChangesEnded{0};
    std::thread::id guiThread = std::this_thread::get_id();
    // Applies the ended batches' changes. [GUI thread]
    void applyDiskChanges();
    // The drop's archives being unpacked, and whether their end makes the tree again.
    std::unique_ptr<ArchiveDropTask> archiveDrop;
    bool archiveDropRefreshes = false;
    // Once its task has ended: whether the files the drop wrote went to the database's queue.
    bool archiveDropQueued = false;
    // Finishes the archive drop once its task has ended, over as many ticks as the database's indexing of
    // its files takes. [GUI thread]
    void finishArchiveDrop();
    // The preset files among `files` handed to the database, which indexes them. [GUI thread]
    void queueDroppedFiles(const std::vector<std::filesystem::path>& files);
    // At the list's end: the files of a drop whose task ended but whose outcome no tick took yet go to the
    // database all the same. [GUI thread]
    void handOverArchiveDrop();
    // The loaders of loadFile (ModulePresetList_Load.cpp). By the extension, exactly: ".h2p", ".fxp",
    // ".nksf" and ".nksfx" go to the engine's own preset reader; of a ".vstpreset" the component chunk's
    // state (a file without one loads nothing and answers true), of a ".tfx" the state after its checked
    // header goes to the engine; any other extension loads nothing. "PFile" and "PFold" name the file
    // afterwards, also when it did not load.
    bool loadFileByType(const std::filesystem::path& file);
    bool loadH2PPreset(const std::filesystem::path& file);
    bool loadFXPPreset(const std::filesystem::path& file);
    bool loadVSTPreset(const std::filesystem::path& file);
    bool loadNKSFPreset(const std::filesystem::path& file);
    bool loadTFXPreset(const std::filesystem::path& file);
    // The module list's loader: the whole file goes to the list's module.
    bool loadModulePreset(const std::filesystem::path& file);
    // The shared steps: a file the engine reads, a state text for the engine; on failure `failureLine`
    // is logged with the reason.
    bool loadThroughEngine(const std::filesystem::path& file, const char* failureLine);
    bool loadStateThroughEngine(std::string_view state, const char* failureLine);
    // Lets the answer to a question that comes on a later tick find out whether the list still exists.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
    // Declared after the tree: its run, which points to folders, goes first.
    std::unique_ptr<PresetConsolidation> consolidation;
    // What the file operations and the meta values have every list of the library hear (this one alone
    // without a library).
    void tellFoldersChanged();
    void tellFolderCacheChanged();
    // A preset field written (a rename, an author or bank value) (PresetListMetaValues::List).
    void tellPresetFieldChanged(int field) override;
    // The list as its parts see it: each part's List, answered by the list's own calls and members
    // (ModulePresetList_Parts.cpp), so that a part reaches no more of the list than its List names.
    // [GUI thread]
    class Parts final : public PresetListSaving::List,
                        public PresetListFileOps::List,
                        public PresetListConversion::List,
                        public PresetNewFiles::List,
                        public PresetListNavigation::List,
                        public PresetConsolidation::List,
                        public PresetFileFolderList {
    public:
        explicit Parts(ModulePresetList& list) : list(list) {}

        AM_PresetListOwner* getOwner() const override;
        const std::string& getName() const override;
        const std::string& getGroupName() const override;
        const std::string& getProductName() const override;
        PresetListKind getKind() const override;
        int32_t getMaxNameLength() const override;
        std::optional<int32_t> getModuleNameParameter() const override;
        PresetListFlags& getFlags() override;
        PresetBrowserPreferences& getPreferences() override;
        const std::string& getCurrentPresetName() const override;
        const std::string& getCurrentPresetExtension() const override;
        std::optional<int64_t> getCurrentPresetId() const override;
        const std::string& getCurrentFolderPath() const override;
        const std::string& getDisplayFolderPath() const override;
        const std::string& getCurrentPresetFolderPath() const override;
        bool hasDatabase() const override;
        bool isDatabaseReady() const override;
        bool isDatabaseUsable() const override;
        bool showsJunk() const override;
        AM_Presets::DatabaseView databaseView() const override;
        PresetRootFolder* getRootFolder() const override;
        PresetFolder* getCurrentFolder() override;
        std::vector<PresetFileFolder*> getDomainFolders() override;
        std::recursive_mutex& getListMutex() override;
        bool checkFileExists(const std::filesystem::path& path, bool report) override;
        PresetListItem* findPresetItem(const std::filesystem::path& file) override;
        std::pair<PresetListItem*, int> findCurrentPreset() override;
        void setCurrentPreset(const char* presetName, const char* extension,
                              std::optional<int64_t> presetId) override;
        void showFolder(PresetFolder* folder, bool notify) override;
        void reloadCurrentFolder(bool notify) override;
        void updateFolderList() override;
        void rebuildFolderTree() override;
        void storePresetFolder(PresetFolder* folder) override;
        void storeDisplayFolder() override;
        void setCountState(int32_t state) override;
        void selectOnlyPreset(const PresetListItem* item) override;
        void loadPreset(const PresetListItem& item) override;
        bool loadFile(const std::filesystem::path& file) override;
        void sendPresetNameToAudioMan(const char* presetName, const char* extension) override;
        void notifyListChanged(int32_t value) override;
        void notifyBrowser(int32_t message, int32_t value) override;

        void setCurrentPresetIdOnly(std::optional<int64_t> presetId) override;
        void setCurrentPresetNameOnly(const std::string& presetName) override;
        std::vector<PresetListItem>& listedPresets() override;
        PresetSelection& selectedFiles() override;
        void rewriteFolderPaths(const std::function<void(std::string&)>& rewrite) override;
        void followCurrentPreset(const std::string& newName, const std::string& folderPath) override;
        void forgetCurrentPresetId() override;
        void presetsChangedHere() override;
        void foldersChangedHere() override;
        void tellFoldersChanged() override;
        void tellFolderCacheChanged() override;
        void tellPresetFieldChanged(int field) override;
        void renameFileFolder(PresetFileFolder& folder, const std::string& newName) override;
        bool deleteFileFolder(PresetFileFolder& folder) override;

    private:
        ModulePresetList& list;
    };
    Parts parts{*this};
    // Declared last: the answers to their questions check their own lifetimes, which end first. Each
    // holds references to the siblings declared after it, used only once the list is made.
    PresetListSaving savingPart{parts, fileOperations, presetTags, presetMetaValues};
    PresetListConversion conversionPart{parts, savingPart, fileOperations};
    PresetListFileOps fileOperations{parts};
    // Declared after the selection it selects copies in.
    PresetNewFiles newFilesPart{parts, fileOperations, selection};
    // Declared after the listed presets it looks into.
    PresetListNavigation navigationPart{parts, presets};
    bool tagsDatabaseUsable() const override { return isDatabaseUsable(); }
    std::optional<int64_t> tagsCurrentPresetId() const override { return currentPresetId; }
    void tellTagsChanged() override;
    PresetListTags presetTags{*this, owner, database};
    std::array<std::string*, 3> metaFolderPaths() override {
        return {&displayFolderPath, &currentFolderPath, &currentPresetFolderPath};
    }
    bool metaShowsJunk() const override { return showsJunk(); }
    PresetListMetaValues presetMetaValues{*this, presetTags, database};
};
