/*
 * Answers questions about a preset list's database by passing them on to the list, its database
 * view or the search code. Both kinds of search fill a request and meet in runAndShow, which adds
 * the list's scope and junk setting, runs the query and hands the result to the list. Some calls
 * check for a database first and answer null or false without one; those that go straight to the
 * view rely on the caller having checked. The door keeps no state but its reference to the list,
 * so its const methods still change that list and its search history.
 */
#include "presets/library/PresetLibraryDoor.h"

#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_SearchList.h"
#include "presets/db/AM_SearchRun.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/PresetSearchFolder.h"

namespace {

constexpr int kReadyState = static_cast<int>(AM_Presets::DatabaseState::ready);

// The view is asked for only once a database is attached. Callers test the result, as null covers
// both no database and a view without a history.
AM_Presets::SearchHistory* historyOf(ModulePresetList& list) {
    return list.hasDatabase() ? list.databaseView().searchHistory() : nullptr;
}

} // namespace

const AM_Tags::Description* PresetLibraryDoor::tagCatalogue() const {
    return list.hasDatabase() ? &list.databaseView().tagCatalogue() : nullptr;
}

AM_Presets::SearchItemPtr PresetLibraryDoor::search(const std::string& text,
                                                    const std::vector<std::int64_t>& tags,
                                                    const std::vector<std::int64_t>& groups,
                                                    const std::optional<std::string>& path,
                                                    const AM_Presets::SearchItemPtr& changed) const {
    AM_Presets::SearchRequest request;
    request.text = text;
    request.tags = tags;
    request.groups = groups;
    // A missing path and an empty one become the same request.
    request.path = path.value_or(std::string());
    request.changed = changed;
    return runAndShow(std::move(request));
}

AM_Presets::SearchItemPtr PresetLibraryDoor::retagSearch(const AM_Presets::SearchItemPtr& changed,
                                                         const std::vector<std::int64_t>& tags,
                                                         const std::vector<std::int64_t>& groups) const {
    // Must come before the request is built: with a null `changed` the search would count as a new
    // one and add an entry without text to the history.
    if (changed == nullptr) return nullptr;
    AM_Presets::SearchRequest request;
    request.tags = tags;
    request.groups = groups;
    request.changed = changed;
    return runAndShow(std::move(request));
}

AM_Presets::SearchItemPtr PresetLibraryDoor::runAndShow(AM_Presets::SearchRequest request) const {
    PresetRootFolder* root = list.getRootFolder();
    // Both are dereferenced below, the root for the scope and the database for the query.
    if (!list.hasDatabase() || root == nullptr) return nullptr;
    const PresetSearchScope scope = presetSearchScope(*root, list.getDisplayFolderPath());
    request.scopeFolder = scope.folder;
    request.scopeTag = scope.tag;
    request.showJunk = list.showsJunk();
    AM_Presets::SearchResult result = AM_Presets::runSearch(*list.getDatabase(), request);
    // Copied out first, because `result` is moved into the list on the next line while the item is
    // still to be returned.
    AM_Presets::SearchItemPtr item = result.item;
    // Without an item the list is not touched and goes on showing what it showed.
    if (item != nullptr) list.showSearch(std::move(result));
    return item;
}

AM_Presets::SearchItemPtr PresetLibraryDoor::searchShownBy(const PresetFolder* folder) {
    // The cast gives null for a null `folder` as well as for another folder type, so callers need
    // not check either.
    const auto* itemFolder = dynamic_cast<const PresetSearchItemFolder*>(folder);
    return itemFolder != nullptr ? itemFolder->getSearchItem() : nullptr;
}

AM_Presets::SearchItemPtr PresetLibraryDoor::findSearch(std::int64_t ID) const {
    const AM_Presets::SearchHistory* history = historyOf(list);
    return history != nullptr ? history->findItem(ID) : nullptr;
}

void PresetLibraryDoor::dropRepeatsOf(const AM_Presets::SearchItem& item) const {
    if (AM_Presets::SearchHistory* history = historyOf(list)) history->removeDuplicatesOf(item.ID);
}

std::optional<AM_Presets::PresetEntry> PresetLibraryDoor::presetInfo(std::int64_t presetID) const {
    return list.databaseView().rows().getPresetInfo(presetID);
}

AM_Presets::PresetMeta PresetLibraryDoor::presetMeta(std::int64_t presetID) const {
    return list.databaseView().rows().getPresetMeta(presetID);
}

bool PresetLibraryDoor::isMarkTag(std::int64_t tag) {
    // kFirstCatalogueTag itself is already a catalogue tag; a negative number would count as a
    // mark.
    return tag < AM_Presets::kFirstCatalogueTag;
}

float PresetLibraryDoor::scanProgress() const {
    return list.databaseView().scanProgress();
}

bool PresetLibraryDoor::acceptsWrites() const {
    // The order matters: the view is reached only after hasDatabase() has held.
    return list.hasDatabase() && list.isDatabaseReady() && list.databaseView().canStartScan();
}

bool PresetLibraryDoor::takeUpdateFailure() const {
    return list.databaseView().takeUpdateFailure();
}

std::string PresetLibraryDoor::takeDroppedTagsNotice() const {
    return list.databaseView().takeDroppedTagsNotice();
}

bool PresetLibraryDoor::toldSearchable() const {
    if (!list.hasDatabase()) return false;
    const auto state = static_cast<AM_Presets::DatabaseState>(list.getDatabaseState());
    return state == AM_Presets::DatabaseState::ready || state == AM_Presets::DatabaseState::readingFiles ||
           state == AM_Presets::DatabaseState::rescanning;
}

bool PresetLibraryDoor::toldReady() const {
    return list.getDatabaseState() == kReadyState;
}

void PresetLibraryDoor::retellState() const {
    // A negative state stands for none told yet. Otherwise the list hears the very value it
    // already holds.
    if (list.hasDatabase() && list.getDatabaseState() >= 0)
        list.databaseStateChanged(*list.getDatabase(), list.getDatabaseState(), 1);
}

void PresetLibraryDoor::rebuildFolders() const {
    if (list.hasDatabase()) list.folderCacheChanged(*list.getDatabase(), true);
}

std::shared_ptr<AM_Presets::Database> PresetLibraryDoor::installTarget() const {
    // Shared ownership keeps the database alive for as long as the installation holds the pointer.
    return toldReady() ? list.getDatabase() : nullptr;
}
