/*
 * Keeps one preset list in step with its folder tree, the shared database and the library's other
 * lists. Work arrives by the editor's tick, by the database's delegate calls and by notices from
 * other lists, which share their on... methods with the database's calls. Those methods mark the
 * list for a refresh, and the browser hears of changes through the owner. Listed items point into
 * the folder tree, so the listing is emptied before the folders they came from are destroyed. A
 * list that is answering a notice tells only itself, which keeps one change from echoing between
 * the lists.
 */
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetListDatabase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <utility>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetArchiveDropTask.h"

namespace {

// Marks the list as answering a notice for a scope, and puts back what it was: notices nest (a state
// answered may list a folder whose notice is answered in turn).
class Answering {
public:
    // The exchange raises the flag and keeps its earlier value in one step. For two nested notices
    // the outer object keeps false and the inner one true, so the end of the inner one leaves the
    // flag raised until the outer one ends.
    explicit Answering(bool& flag) : flag(flag), was(std::exchange(flag, true)) {}
    ~Answering() { flag = was; }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    bool& flag;
    const bool was;
};

constexpr const char* kExpansionCategory = "PresetManager";
constexpr const char* kExpansionKey = "Folder Expansion Level";
// The position of a text is the level it stands for, except that the last one means no limit. A
// reordered or inserted text changes what stored preferences mean.
constexpr std::array<const char*, 6> kExpansionLevels = {"none",     "top level only", "one down",
                                                         "two down", "three down",     "all levels"};
constexpr int kAllLevels = 999;
constexpr const char* kDomainFolders[] = {"Local", "User", "Factory"};

// A std::string must not be made from a null pointer, and the names handed to the list may be
// null.
std::string textOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The level "Folder Expansion Level" names: 1 when nothing is stored, 999 for "all levels", -1 for a
// text that is no level.
int expansionLevelOf(const char* stored) {
    if (stored == nullptr) return 1;
    // The comparison is exact, case included. "two down" stands at index 3 and answers 3; "all
    // levels" stands at index 5, where 5 + 1 reaches the table's size of 6, and answers 999.
    for (std::size_t i = 0; i < kExpansionLevels.size(); ++i)
        if (std::strcmp(stored, kExpansionLevels[i]) == 0)
            return i + 1 >= kExpansionLevels.size() ? kAllLevels : static_cast<int>(i);
    return -1;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list: name and shortName
// stand before groupName and groupShortName in the class, which are computed from them. Moving
// those declarations would compute the group names from strings not yet made.
ModulePresetList::ModulePresetList(AM_PresetListOwner* listOwner, const char* product, const char* listName,
                                   const char* listShortName, PresetListKind listKind)
    : owner(listOwner), name(textOrEmpty(listName)), shortName(textOrEmpty(listShortName)),
      groupName(modulePresetGroupName(name)), groupShortName(modulePresetGroupShortName(shortName)),
      productName(textOrEmpty(product)), kind(listKind) {
    if (owner != nullptr) owner->addTimerClient(this);
    // The callback holds a bare pointer to the list, which is sound because the list owns the
    // preferences object.
    preferences = std::make_unique<PresetBrowserPreferences>(owner, [this] { showJunkChanged(); });
    consolidation = std::make_unique<PresetConsolidation>(parts);
}

ModulePresetList::~ModulePresetList() {
    // The hand-over reads the outcome of the drop's task and gives its files to the database, so
    // it has to come before the task is destroyed and while the database is still attached.
    handOverArchiveDrop();
    archiveDrop.reset();
    if (owner != nullptr) owner->removeTimerClient(this);
    // The database and the notifier are shared and may outlive this list. Both know it by
    // reference, so it has to leave them here or they would later call a destroyed object.
    if (database) databaseView().removeUpdatesDelegate(*this);
    if (library) library->remove(*this);
    // The listed items point into the tree: they go first.
    presets.clear();
    countEntries.clear();
}

// ---- The folder tree

PresetRootFolder* ModulePresetList::createRootFolder() {
    // The old tree is destroyed by the assignment to rootFolder further down. Whatever points into
    // it, the listed items, the count work list and a running consolidation, has to let go before
    // that.
    presets.clear();
    countEntries.clear();
    countState = 1;
    if (rootFolder != nullptr) consolidation->releaseFolders(*rootFolder, true);
    rootFolder = std::make_unique<PresetRootFolder>(this, &parts);
    rootFolder->setParent(nullptr);
    // Both paths would otherwise still name folders of the tree just replaced. A caller that wants
    // the former folder shown again has to keep its path before calling this.
    currentFolderPath = rootFolder->getPath();
    displayFolderPath = rootFolder->getPath();
    return rootFolder.get();
}

void ModulePresetList::applyFolderExpansionLevel() {
    if (rootFolder == nullptr) return;
    AM_IPreferencesStorage* storage = owner != nullptr ? owner->getPreferenceStorage() : nullptr;
    // Without an owner or a storage the text is null and the level is 1: folders of level 1 are
    // expanded, those of level 2 and deeper collapsed. An unknown text gives -1, which no folder
    // below the root reaches, so they all collapse.
    const int level = expansionLevelOf(
        storage != nullptr ? storage->getPreference(kExpansionCategory, kExpansionKey, 0) : nullptr);
    rootFolder->setExpanded(true);
    // A branch whose children were never asked for stays unbuilt (they are leaves, collapsed when they
    // come).
    for (PresetFolder* folder = rootFolder->nextBuilt(true); folder != nullptr;
         folder = folder->nextBuilt(true))
        folder->setExpanded(folder->getLevel() <= level);
}

std::vector<PresetFileFolder*> ModulePresetList::getDomainFolders() {
    // A missing folder gives null, and so does the cast for a folder of that name that is no file
    // folder; both are left out. The result can thus be shorter than three, and a position in it
    // does not tell the domain.
    std::vector<PresetFileFolder*> found;
    if (rootFolder == nullptr) return found;
    for (const char* domain : kDomainFolders)
        if (auto* folder = dynamic_cast<PresetFileFolder*>(rootFolder->findFolderByName(domain, true)))
            found.push_back(folder);
    return found;
}

void ModulePresetList::releaseFoldersBelow(const PresetFolder& folder) {
    const bool listedBelow =
        std::any_of(presets.begin(), presets.end(), [&folder](const PresetListItem& item) {
            // Presets listed from the folder itself may stay, because it survives and only its
            // children go. A single item from deeper down empties the whole listing, not just that
            // item.
            return item.getFolder() != &folder && folder.contains(item.getFolder());
        });
    if (listedBelow) presets.clear();
    countEntries.clear();
    countState = 1;
    consolidation->releaseFolders(folder, false);
}

bool ModulePresetList::checkFileExists(const std::filesystem::path& path, bool report) {
    // With an error code the file-system calls report failure instead of throwing, so a path that
    // cannot be examined counts as not existing.
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    // exists follows a link to its target while symlink_status looks at the link itself, so a link
    // whose target is gone is recognised here. It returns before the box and before folderMissing
    // is set.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return false;
    if (report && owner != nullptr) {
        const std::string text = "File at " + path.string() + " could not be found. Will refresh now.";
        owner->showPresetListMessageBox("Files/Folder Changed Error", text.c_str());
    }
    // Set whatever `report` says; only the message box depends on it.
    folderMissing = true;
    return false;
}

// ---- The listed presets

void ModulePresetList::listFolder(PresetFolder& folder) {
    // Lists the folder without touching the selection or telling the library's other lists. The
    // message goes out last, so that a control reading the list in answer finds the new path and
    // presets.
    presets.clear();
    countState = 1;
    currentFolderPath = folder.getPath();
    presets = folder.getPresets();
    notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

void ModulePresetList::readCurrentFolder() {
    // When no folder has the current path any more, the listing stays empty but the path is kept,
    // and the browser is told all the same.
    presets.clear();
    PresetFolder* folder = nullptr;
    if (rootFolder != nullptr)
        folder = currentFolderPath == rootFolder->getPath()
                     ? rootFolder.get()
                     : rootFolder->findFolderByPath(currentFolderPath, false);
    if (folder != nullptr) presets = folder->getPresets();
    notifyBrowser(AM_PresetListMessage::kPresetsChanged);
}

bool ModulePresetList::isSelected(const PresetListItem& item) const {
    // Selection goes by file path, not by item or index, so it survives a listing that is read
    // again with new items.
    return selection.contains(item.getPath());
}

// ---- Preferences and messages

void ModulePresetList::showJunkChanged() {
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onTagsChanged(0, 0); });
    // With a database the other lists show the same presets and must hear of the change; without
    // one there is only this list to refresh.
    if (database)
        tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); });
    else
        requestRefresh();
    readCurrentFolder();
}

void ModulePresetList::notifyBrowser(int32_t message, int32_t value) {
    if (owner == nullptr) return;
    // The pointers sent lead to the list's own strings or to the list itself, not to copies. They
    // hold until the string is next changed, so a receiver that needs the text later has to copy
    // it.
    void* data = nullptr;
    switch (message) {
    case AM_PresetListMessage::kCurrentPresetName:
        data = currentPresetName.data();
        break;
    case AM_PresetListMessage::kSearchesChanged:
        data = groupShortName.data();
        break;
    case AM_PresetListMessage::kSearchResultLeft:
    case AM_PresetListMessage::kFolderShown:
        data = shortName.data();
        break;
    case AM_PresetListMessage::kSaveFolderShown:
    case AM_PresetListMessage::kSelectionChanged:
        data = this;
        break;
    // This message carries no data: the pointer stays null.
    case AM_PresetListMessage::kContentInstalled:
        break;
    default:
        data = name.data();
        break;
    }
    owner->sendPresetListMessage(message, value, data);
}

// ---- The queued preset change and the current preset

void ModulePresetList::queuePresetChange(const char* presetName, const char* extension) {
    presetChanges.put(presetName != nullptr ? presetName : "", extension != nullptr ? extension : "");
}

void ModulePresetList::applyQueuedPresetChange() {
    // Taking the change removes it from the queue, so a change taken while busyCount is above 0 is
    // not tried again on a later tick.
    const std::optional<PresetChangeQueue::Change> change = presetChanges.take();
    if (!change) return;
    // The host's change of preset leaves the folder the user chose alone.
    flags.keepDisplayFolder = true;
    setCurrentPreset(change->name.c_str(), change->extension.c_str());
    flags.keepDisplayFolder = false;
    if (owner != nullptr) owner->requestInterfaceUpdate();
}

void ModulePresetList::setCurrentPreset(const char* presetName, const char* extension,
                                        std::optional<int64_t> presetId) {
    if (busyCount > 0) return;
    // The folders come first, because the lookup in the database below searches the folder that
    // currentFolderPath names.
    restoreFoldersFromState();
    currentPresetName = textOrEmpty(presetName);
    const std::string given = textOrEmpty(extension);
    // "h2p" becomes ".h2p", ".h2p" stays as it is, and an empty extension stays empty instead of
    // becoming a lone dot.
    currentPresetExtension =
        given.empty() || given.front() == '.' ? given : std::string(1, '.').append(given);
    // An ID given by the caller wins over a lookup. The lookup needs a database whose queries
    // answer, which is also the case while it reads files or rescans.
    if (presetId)
        currentPresetId = presetId;
    else if (isDatabaseUsable())
        findCurrentPresetInDatabase();
    if (const auto [item, index] = findCurrentPreset(); item != nullptr) {
        currentPresetFolderPath = item->getEntry()->dbFolder;
        selectOnlyPreset(item);
    }
    // The first preset the list is told of is the one the editor opened with.
    if (!loadedStateTaken) {
        // Set once and not reset by clearLoadedState, so a later preset does not take a snapshot
        // from here by itself. The snapshot comes after name, extension, ID and folder are
        // settled, since it records them.
        loadedStateTaken = true;
        snapshotLoadedState();
    }
    notifyListChanged(0);
}

void ModulePresetList::findCurrentPresetInDatabase() {
    const AM_Presets::DatabaseView view = databaseView();
    // True when the current path is found in the tree. The preset is then looked for in that
    // folder first, and the folder is not left whatever the lookup finds.
    const bool browsingFiles = !currentFolderPath.empty() && rootFolder != nullptr &&
                               rootFolder->findFolderByPath(currentFolderPath, true) != nullptr;
    if (browsingFiles) {
        // The answer replaces the ID held so far, also when nothing is found; the search by name
        // across the library then follows. Outside a browsed folder an ID already known is kept
        // and no query is made.
        currentPresetId = view.rows().findPresetID(
            currentPresetName, AM_Presets::presetTypeFromExtension(currentPresetExtension),
            currentFolderPath);
        if (currentPresetId) return;
    } else if (currentPresetId) {
        return;
    }
    const std::vector<std::int64_t> ids =
        view.rows().getPresetIDsByName(currentPresetName, currentPresetExtension);
    if (ids.empty()) return;
    // Several presets may share name and extension in different folders; the first row the query
    // returns is taken.
    currentPresetId = ids.front();
    // The folder the user browses stays (a project reopened names the folder it browsed, not the preset's).
    if (browsingFiles) return;
    const bool listed = std::any_of(presets.begin(), presets.end(), [this](const PresetListItem& item) {
        return item.getEntry() != nullptr && item.getEntry()->presetID == *currentPresetId;
    });
    // Only the path moves to the preset's folder. Nothing is listed here, so the listing follows
    // when the current folder is next read.
    if (!listed) currentFolderPath = view.rows().getPresetPath(*currentPresetId);
}

// ---- Commands

void ModulePresetList::toggleShowJunk() {
    // No notice is sent from here: the constructor gave the preferences showJunkChanged as their
    // callback.
    auto& showJunk = (*preferences)[PresetBrowserPreference::showJunk];
    showJunk.set(!showJunk.get());
}

void ModulePresetList::hideEmptyFolders() {
    (*preferences)[PresetBrowserPreference::showEmptyFolders].set(false);
    // This list's folder is listed again first; the notice then has the library's lists, this one
    // included, rebuild their trees, since the set of folders they show depends on the preference.
    reloadCurrentFolder(true);
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFolderCacheChanged(true); });
}

// Flips what is visible, not what is stored. While a usable database has at most one tag group the
// inspector counts as hidden whatever the preference says, so toggling then stores true.
void ModulePresetList::toggleTagInspector() {
    (*preferences)[PresetBrowserPreference::showTagInspector].set(!isTagInspectorVisible());
    notifyBrowser(AM_PresetListMessage::kTagInspectorToggled);
}

// ---- The database

bool ModulePresetList::isDatabaseReady() const {
    // The pointer is tested first because databaseView dereferences it.
    return database && databaseView().state() == AM_Presets::DatabaseState::ready;
}

bool ModulePresetList::isDatabaseUsable() const {
    if (!database) return false;
    const AM_Presets::DatabaseState state = databaseView().state();
    return state == AM_Presets::DatabaseState::ready || state == AM_Presets::DatabaseState::readingFiles ||
           state == AM_Presets::DatabaseState::rescanning;
}

void ModulePresetList::attachDatabase(std::shared_ptr<AM_Presets::Database> attached,
                                      std::shared_ptr<PresetLibraryNotifier> joined) {
    // The notifier is handled apart from the database, so a list can change its library even when
    // the database stays the same. Passing null for both leaves both.
    if (library != joined) {
        if (library) library->remove(*this);
        library = std::move(joined);
        if (library) library->add(*this);
    }
    if (database == attached) return;
    // databaseView reads the member, so the old database has to be left before the pointer is
    // replaced.
    if (database) databaseView().removeUpdatesDelegate(*this);
    database = std::move(attached);
    // Registering reports the new database's state at once. Were the old state kept, a change from
    // one ready database to another would compare 6 with 6 and ask for no refresh.
    databaseState = -1;
    if (database) databaseView().addUpdatesDelegate(*this);
}

void ModulePresetList::tellLibrary(const std::function<void(PresetLibraryNotifier::Listener&)>& hear) {
    // While a notice is answered the library's other lists have been told of it too. With three
    // lists, one change is thus answered three times; if each answer told all lists again, it
    // would be nine, and each of those could start another round.
    if (!library || answering) {
        hear(*this);
        return;
    }
    // A copy: a list told something may make this one leave the library.
    const std::shared_ptr<PresetLibraryNotifier> told = library;
    told->tell(hear);
}

void ModulePresetList::tellFoldersChanged() {
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFoldersChanged(); });
}

void ModulePresetList::tellFolderCacheChanged() {
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryFolderCacheChanged(true); });
}

void ModulePresetList::tellTagsChanged() {
    tellLibrary([](PresetLibraryNotifier::Listener& list) { list.libraryTagsChanged(); });
}

void ModulePresetList::tellPresetFieldChanged(int field) {
    tellLibrary([field](PresetLibraryNotifier::Listener& list) { list.libraryPresetFieldChanged(field); });
}

bool ModulePresetList::onTimer() {
    // These steps do not need a database, so they stand before the test that ends the tick without
    // one. The queued preset goes first, so the disk changes and the finished drop are handled
    // with the new preset already current.
    applyQueuedPresetChange();
    applyDiskChanges();
    finishArchiveDrop();
    // One time slice per tick keeps the GUI thread responsive; the rest of the run waits for later
    // ticks.
    if (consolidation->isRunning()) consolidation->continueFor(PresetConsolidation::kSlice);
    if (!database) return true;
    const AM_Presets::DatabaseView view = databaseView();
    // This process's changes reach the delegates as they are made; another process's (the holder's, or a
    // save of a process without the lock) when the database's tick followed them, told by the database.
    view.onTimer();
    // Told where the user looks at the library: the merge of older databases ends after its first scan, and
    // the carry-over of an older data folder may end after the library opened (the other format's library
    // merging its settings, a carry-over that waited for another process's lock).
    // Both notices of one tick go in one message.
    if (owner == nullptr) return true;
    // Both notices are taken only after the owner was tested, so a list that cannot show a box
    // leaves them for one that can.
    std::string notice = view.takeCarriedNotice();
    const std::string carried = AM_DataFolder::takeUserNotice();
    // The blank line goes only between two texts: "A" and "B" give one box with both, "A" alone
    // gets no trailing lines, and two empty texts show no box.
    if (!notice.empty() && !carried.empty()) notice += "\n\n";
    notice += carried;
    if (!notice.empty()) owner->showPresetListMessageBox("Your Presets", notice.c_str());
    return true;
}

bool ModulePresetList::isQuiet() const {
    // Only ended batches of disk changes count. One still being collected has nothing for the tick
    // to apply yet.
    if (presetChanges.isWaiting() || diskChangesEnded.load() != 0 || archiveDrop != nullptr ||
        consolidation->isRunning())
        return false;
    return !database || databaseView().isSettled();
}

void ModulePresetList::requestRefresh() {
    // A flag, not a counter: several changes before the next takeRefreshRequest lead to one
    // refresh.
    refreshRequested = true;
    if (owner != nullptr) owner->requestInterfaceUpdate();
}

void ModulePresetList::databaseStateChanged(AM_Presets::Database& changed, int state, int announce) {
    // A ready report can rebuild the tree and show a folder, which would otherwise tell the
    // library's lists in turn although the database reports its state to each delegate itself.
    const Answering notice(answering);
    // A repeated report still tells the browser (a ready report announces readiness).
    if (state != databaseState) requestRefresh();
    // Stored only after the comparison above, which needs the previous state.
    databaseState = state;
    switch (state) {
    case 2:
    case 3:
    case 4:
        // The browser shows "scan", "scan", "wait".
        refreshOnReady = true;
        // States 2, 3 and 4 are sent as the values 0, 1 and 2.
        notifyBrowser(AM_PresetListMessage::kDatabaseBusy, state - 2);
        return;
    case 5:
        // Has databaseReady rebuild the tree and show the folder again once state 6 arrives, since
        // both may be outdated by then.
        refreshOnReady = true;
        notifyBrowser(AM_PresetListMessage::kDatabaseRefreshing);
        return;
    case 6:
        databaseReady(changed, announce != 0);
        return;
    default:
        return;
    }
}

void ModulePresetList::presetsChanged(AM_Presets::Database&) {
    // The database's call and the library's notice end in the same method, so a change has the
    // same effect by either way. The calls below are split likewise.
    onPresetsChanged();
}

void ModulePresetList::foldersChanged(AM_Presets::Database&) {
    onFoldersChanged();
}

void ModulePresetList::presetRowsChanged(AM_Presets::Database&, const std::vector<int64_t>& presetIDs) {
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onPresetRowsChanged(); });
    // The folders have heard of the changed rows by now, so the listing is brought up to date from
    // folders that know of the change.
    relistPresets(presetIDs);
    onPresetsChanged();
}

void ModulePresetList::onPresetsChanged() {
    // Marks and tells only; the presets are not listed again here. Callers that need a fresh
    // listing do that themselves, with relistPresets or reloadCurrentFolder.
    requestRefresh();
    notifyBrowser(AM_PresetListMessage::kPresetsChanged, 0);
    countState = 1;
}

void ModulePresetList::onFoldersChanged() {
    requestRefresh();
    // No notification: with true the reload would tell the library's lists of folder changes while
    // this one is merely reacting to such a change.
    reloadCurrentFolder(false);
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onFoldersChanged(); });
    notifyBrowser(AM_PresetListMessage::kFoldersChanged);
    countState = 1;
}

void ModulePresetList::folderCacheChanged(AM_Presets::Database&, bool rebuild) {
    onFolderCacheChanged(rebuild);
}

void ModulePresetList::onFolderCacheChanged(bool rebuild) {
    // The tree comes first, because the reload then looks the current path up in it; the other way
    // round the listing would come from folders about to be replaced.
    if (rebuild) rebuildFolderTree();
    requestRefresh();
    reloadCurrentFolder(false);
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onFoldersChanged(); });
    notifyBrowser(AM_PresetListMessage::kFolderCacheChanged);
    countState = 1;
}

void ModulePresetList::tagsChanged(AM_Presets::Database&) {
    onTagsChanged();
}

// Every list of the library hears the change itself: each brings only its own presets and folders up to
// date.
void ModulePresetList::onTagsChanged() {
    // Needed for the reload with notification below: under the guard its notice stays with this
    // list instead of reaching the whole library again.
    const Answering notice(answering);
    requestRefresh();
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onTagsChanged(0, 0); });
    onPresetsChanged();
    reloadCurrentFolder(true);
    countState = 1;
}

void ModulePresetList::presetFieldChanged(AM_Presets::Database&, int field) {
    onPresetFieldChanged(field);
}

void ModulePresetList::onPresetFieldChanged(int field) {
    // A changed field can move presets between folders, so tree, folders and presets are all
    // brought up to date. The guard spans all the steps, and the last reload, which notifies,
    // stays within this list.
    const Answering notice(answering);
    requestRefresh();
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([field](PresetFolder* folder) { folder->onPresetFieldChanged(field); });
    onFolderCacheChanged(true);
    onFoldersChanged();
    onPresetsChanged();
    reloadCurrentFolder(true);
    countState = 1;
}

void ModulePresetList::searchesChanged(AM_Presets::Database&) {
    // The search folders rebuild their item folders; the browser stays on the folder it shows, which
    // a search folder that is gone gives back to "Local". A search shown is listed again from its new
    // item folder: the rebuild took the items of the old one.
    const Answering notice(answering);
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onSearchesChanged(); });
    notifyBrowser(AM_PresetListMessage::kSearchesChanged);
    // releaseFoldersBelow empties the listing when its items came from folders that went, so an
    // empty listing is the sign to read it again. One that still has items is left alone, and a
    // database that cannot answer is not asked.
    if (rootFolder != nullptr) {
        if (getCurrentFolder() == nullptr)
            showFolder(rootFolder->findFolderByName("Local", true), true);
        else if (presets.empty() && isDatabaseUsable())
            reloadCurrentFolder(false);
    }
    countState = 1;
}

void ModulePresetList::searchItemsChanged(AM_Presets::Database&) {
    // Only the folders and their counts are concerned: no refresh is requested and no message goes
    // to the browser.
    if (rootFolder != nullptr)
        rootFolder->forEachFolder([](PresetFolder* folder) { folder->onSearchItemsChanged(); });
    countState = 1;
}

void ModulePresetList::detachDatabase(AM_Presets::Database& changed) {
    // A call from a database the list no longer holds is ignored. Otherwise the missing second
    // argument is null, so the list leaves the library's notifier as well.
    if (database.get() == &changed) attachDatabase(nullptr);
}

void ModulePresetList::contentInstalled(AM_Presets::Database&) {
    requestRefresh();
    notifyBrowser(AM_PresetListMessage::kContentInstalled);
}

AM_Presets::SharedDatabase ModulePresetList::getDatabase() const {
    return database;
}

AM_Presets::DatabaseView ModulePresetList::databaseView() const {
    // Requires an attached database, since the pointer is dereferenced unchecked. The methods here
    // test `database` or isDatabaseUsable before they call it.
    return AM_Presets::DatabaseView(*database);
}
