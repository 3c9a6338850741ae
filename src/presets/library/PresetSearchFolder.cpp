/*
 * Shows the database's stored searches as folders and runs, saves, renames and deletes them. A
 * PresetSearchFolder fetches its search list anew on each use and rebuilds its item folders when
 * told that the searches changed. An item folder shares the stored search by pointer; to count or
 * list, it works out the scope from the display folder, measures the search for it and passes the
 * resulting SQL to countBy or listBy. Changing the searches can destroy the item folder that
 * asked, so those paths work on local copies and leave members alone afterwards.
 */
#include "presets/library/PresetSearchFolder.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_SearchList.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetListDatabase.h"

namespace {

constexpr const char* kSaveSearch = "Save Search";
constexpr const char* kDeleteSearch = "Delete";
constexpr const char* kAllPresets = "all presets";

const char* searchListName(PresetSearchListKind kind) {
    return kind == PresetSearchListKind::saved ? "Saved Searches" : "Search History";
}

// Stricter than canQuery: changing the stored searches needs a ready database, while counting and
// listing also work during a scan. True also means that the list is not null, which callers rely
// on.
bool searchDatabaseReady(const ModulePresetList* list) {
    return list != nullptr && list->isDatabaseReady();
}

// The search goes into the saved searches under an ID of theirs as a copy: the history's entry keeps its
// ID until the copy is stored, so a failed store leaves the history as it was. The folder that asked is
// destroyed by the first notice; nothing here refers to it.
bool saveSearch(ModulePresetList& list, const AM_Presets::SearchItemPtr& item) {
    // Holds the database for the whole function, so both search lists stay valid while the notices
    // of the insert and the removal run.
    const std::shared_ptr<AM_Presets::Database> database = list.getDatabase();
    const AM_Presets::DatabaseView view(*database);
    AM_Presets::SearchHistory* history = view.searchHistory();
    AM_Presets::SavedSearches* saved = view.savedSearches();
    if (history == nullptr || saved == nullptr) return false;
    auto copy = std::make_shared<AM_Presets::SearchItem>(*item);
    copy->ID = saved->getFreeID();
    if (!saved->insertItem(copy)) {
        AM_STD::debugPrint("Save Search: the search could not be stored; it stays in the history\n");
        return false;
    }
    history->removeItem(item->ID);
    // The new folder is looked up by the pointer just inserted, not by its ID. When the tree has
    // no folder for it, the view stays where it is and the save still counts as done.
    if (PresetFolder* shown = searchItemFolderOf(*list.getRootFolder(), copy)) list.showFolder(shown, true);
    return true;
}

bool deleteSearch(ModulePresetList& list, PresetSearchFolder& folder, const AM_Presets::SearchItemPtr& item) {
    AM_Presets::SearchList* searches = folder.getSearchList();
    if (searches == nullptr) return false;
    searches->removeItem(item->ID);
    // Shows the parent, since the deleted search's own folder is gone. Deleting one of two
    // searches leaves one child and shows the parent; deleting the last leaves none, and no folder
    // is shown.
    if (folder.getNumChildren() > 0) list.showFolder(&folder, true);
    return true;
}

} // namespace

// ---- PresetSearchFolder

PresetSearchFolder::PresetSearchFolder(PresetSearchListKind listKind)
    : PresetFolder(searchListName(listKind)), kind(listKind) {
    draggable = false;
}

AM_Presets::SearchList* PresetSearchFolder::getSearchList() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->hasDatabase()) return nullptr;
    const AM_Presets::DatabaseView view = list->databaseView();
    if (kind == PresetSearchListKind::saved) return view.savedSearches();
    return view.searchHistory();
}

void PresetSearchFolder::rebuildChildren() {
    // The old children go even when there is no search list, so losing the database empties the
    // folder. Pointers to item folders are invalid from here on.
    removeChildren();
    const AM_Presets::SearchList* searches = getSearchList();
    if (searches == nullptr) return;
    for (const AM_Presets::SearchItemPtr& item : searches->items())
        adoptChild(std::make_unique<PresetSearchItemFolder>(item));
}

AM_Graphic* PresetSearchFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    if (!wantIcon) return nullptr;
    return owner.getGraphic(kind == PresetSearchListKind::saved ? "BrowserIcon-SavedSearch"
                                                                : "BrowserIcon-SearchFolder");
}

int PresetSearchFolder::getPresetCount() {
    const AM_Presets::SearchList* searches = getSearchList();
    return searches != nullptr ? static_cast<int>(searches->items().size()) : 0;
}

void PresetSearchFolder::onDatabaseReady() {
    rebuildChildren();
}

void PresetSearchFolder::onSearchesChanged() {
    rebuildChildren();
}

bool PresetSearchFolder::containsPresets() {
    const AM_Presets::SearchList* searches = getSearchList();
    return searches != nullptr && !searches->items().empty();
}

const std::vector<std::string>& PresetSearchFolder::getMenuActions() {
    const AM_Presets::SearchList* searches = getSearchList();
    // Refilled on each call, because the result is a reference to this member: what an earlier
    // caller still holds changes with it.
    menuActions = searches != nullptr ? searches->getSpecialEntries() : std::vector<std::string>{};
    return menuActions;
}

bool PresetSearchFolder::performMenuAction(const std::string& action, const std::vector<std::string>&) {
    AM_Presets::SearchList* searches = getSearchList();
    // The command itself is tested last, so nothing runs without a ready database; an action the
    // list does not know gives false and leaves the children as they are.
    if (searches == nullptr || !searchDatabaseReady(getModulePresetList()) ||
        !searches->performSpecialEntry(action))
        return false;
    rebuildChildren();
    return true;
}

// ---- PresetSearchItemFolder

PresetSearchItemFolder::PresetSearchItemFolder(AM_Presets::SearchItemPtr item)
    : PresetQueryFolder(std::to_string(item->ID)), displayText(item->name), searchItem(std::move(item)) {}

PresetSearchFolder* PresetSearchItemFolder::searchFolder() {
    return dynamic_cast<PresetSearchFolder*>(parent);
}

AM_Graphic* PresetSearchItemFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return parent != nullptr ? parent->getIcon(owner, wantIcon) : nullptr;
}

bool PresetSearchItemFolder::canRename() {
    const PresetSearchFolder* folder = searchFolder();
    return folder != nullptr && folder->getKind() == PresetSearchListKind::saved;
}

int PresetSearchItemFolder::getPresetCount() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !canQuery()) return 0;
    const AM_Presets::DatabaseView view = list->databaseView();
    const PresetSearchScope scope = presetSearchScope(*list->getRootFolder(), list->getDisplayFolderPath());
    // The measure has to come before the SQL is built, because the statement is made from the
    // measured query. getPresets takes the same steps with the same scope and junk setting, so the
    // number shown and the presets listed agree.
    const AM_Presets::SearchQuery query = measuredQuery(view, scope);
    return countBy(query.buildCountSql(view.tagCatalogue(), scope.tag, scope.folder, list->showsJunk()),
                   "PresetSearch getPresetCount error:%s");
}

std::vector<PresetListItem> PresetSearchItemFolder::getPresets() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !canQuery()) return {};
    const AM_Presets::DatabaseView view = list->databaseView();
    const PresetSearchScope scope = presetSearchScope(*list->getRootFolder(), list->getDisplayFolderPath());
    const AM_Presets::SearchQuery query = measuredQuery(view, scope);
    return listBy(query.buildListSql(view.tagCatalogue(), scope.tag, scope.folder, list->showsJunk()),
                  "PresetSearch getPresets error:%s");
}

void PresetSearchItemFolder::takeResult(int found, AM_Presets::SearchMeasure measure) {
    lastMeasure = std::move(measure);
    // Cleared together with storing the count, before the name is updated, so the new name can
    // carry the number found.
    countStale = false;
    count = found;
    updateDisplayName();
}

AM_Presets::SearchQuery PresetSearchItemFolder::measuredQuery(const AM_Presets::DatabaseView& view,
                                                              const PresetSearchScope& scope) {
    // Works on a copy: the text index flag and the measure belong to this run and must not end up
    // in the stored search, which the database's list shares.
    AM_Presets::SearchQuery query = *searchItem;
    query.textIndex = view.hasTextIndex();
    // The last measure goes in so that measure() can keep it if scope and change counter still
    // match, sparing the list the work the count has done.
    query.measured = std::move(lastMeasure);
    query.measure(view.connection(), view.tagCatalogue(), scope.tag, scope.folder, view.changeCounter());
    // Copied, not moved: the returned query still needs its measure to build the SQL.
    lastMeasure = query.measured;
    return query;
}

void PresetSearchItemFolder::updateDisplayText() {
    ModulePresetList* list = getModulePresetList();
    // A named search keeps its name. An unnamed one starts with an empty text, shown as "all
    // presets", until this runs with a database; without one the previous text stays. The count
    // goes stale in either case.
    if (searchItem->name.empty() && list != nullptr && list->hasDatabase())
        displayText = searchItem->toDisplayString(list->databaseView().tagCatalogue(), true);
    markCountStale();
}

void PresetSearchItemFolder::updatePathAndLevel() {
    PresetQueryFolder::updatePathAndLevel();
    updateDisplayText();
}

void PresetSearchItemFolder::onDatabaseReady() {
    // Replaces the base class's handler without calling it; updateDisplayText marks the count
    // stale itself. The same holds for the other notices below.
    updateDisplayText();
}

void PresetSearchItemFolder::onTagsChanged(int, int) {
    updateDisplayText();
}

void PresetSearchItemFolder::onPresetFieldChanged(int) {
    updateDisplayText();
}

void PresetSearchItemFolder::onFolderSelected() {
    updateDisplayText();
}

void PresetSearchItemFolder::onFoldersChanged() {
    updateDisplayText();
}

void PresetSearchItemFolder::onSearchItemsChanged() {
    updateDisplayText();
}

void PresetSearchItemFolder::rename(AM_PresetListOwner*, const std::string& newName) {
    ModulePresetList* list = getModulePresetList();
    PresetSearchFolder* folder = searchFolder();
    // canRename is true only under a search folder, so folder is not null past this line.
    if (!canRename() || !searchDatabaseReady(list)) return;
    AM_Presets::SearchList* searches = folder->getSearchList();
    if (searches == nullptr) return;
    // A copy: the list told of the new name rebuilds the search folders, and this folder is gone.
    const AM_Presets::SearchItemPtr item = searchItem;
    // After a successful rename this object may no longer exist; the refusal branch therefore uses
    // locals alone.
    if (!searches->renameItem(item, newName)) {
        const std::string text = "The name '" + newName + "' can't be used.";
        if (AM_PresetListOwner* owner = list->getOwner())
            owner->showPresetListMessageBox("Rename Search", text.c_str());
    }
}

const std::vector<std::string>& PresetSearchItemFolder::getMenuActions() {
    // Static, so the returned reference outlives this folder, which running one of these actions
    // destroys.
    static const std::vector<std::string> underHistory{kSaveSearch};
    static const std::vector<std::string> underSaved{kDeleteSearch};
    static const std::vector<std::string> none;
    const PresetSearchFolder* folder = searchFolder();
    if (folder == nullptr) return none;
    return folder->getKind() == PresetSearchListKind::history ? underHistory : underSaved;
}

bool PresetSearchItemFolder::performMenuAction(const std::string& action, const std::vector<std::string>&) {
    ModulePresetList* list = getModulePresetList();
    PresetSearchFolder* folder = searchFolder();
    if (folder == nullptr || !searchDatabaseReady(list)) return false;
    // Copies: the actions destroy this folder.
    const AM_Presets::SearchItemPtr item = searchItem;
    const PresetSearchListKind kind = folder->getKind();
    // The action must fit the list it stands under: "Save Search" under the saved searches, or
    // "Delete" under the history, does nothing and returns false.
    if (action == kSaveSearch && kind == PresetSearchListKind::history) return saveSearch(*list, item);
    if (action == kDeleteSearch && kind == PresetSearchListKind::saved)
        return deleteSearch(*list, *folder, item);
    return false;
}

const std::string& PresetSearchItemFolder::getBaseDisplayName() {
    static const std::string allPresets = kAllPresets;
    return displayText.empty() ? allPresets : displayText;
}

PresetSearchItemFolder* searchItemFolderOf(PresetFolder& root, const AM_Presets::SearchItemPtr& item) {
    return dynamic_cast<PresetSearchItemFolder*>(root.findFolder([&item](const PresetFolder* folder) {
        const auto* itemFolder = dynamic_cast<const PresetSearchItemFolder*>(folder);
        // Compares the shared pointers, so another search that happens to have the same ID or text
        // does not match.
        return itemFolder != nullptr && itemFolder->getSearchItem() == item;
    }));
}

// ---- The scope

PresetSearchScope presetSearchScope(PresetFolder& root, const std::string& displayPath) {
    PresetSearchScope scope;
    // The root restricts nothing: both fields stay empty and the search covers the whole library.
    if (displayPath.empty() || displayPath == "/" || displayPath == root.getPath()) return scope;
    PresetFolder* folder = root.findFolderByPath(displayPath, false);
    // A directory folder "/Bass" gives folder "/Bass"; a virtual folder with tag 7 gives tag 7 and
    // no folder. A path the tree does not know still restricts by path, so the search does not
    // silently widen to the whole library.
    if (folder == nullptr || folder->isDirectoryFolder()) scope.folder = displayPath;
    if (folder != nullptr) scope.tag = folder->getTagID();
    return scope;
}
