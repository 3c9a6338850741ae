/*
 * Answers drops, counts and listings for folders whose presets come from a database query rather
 * than from a directory. getDropAction describes what a drop would do, and performDrop carries it
 * out through the list's tag functions; the tag folder reads the chosen operation back from the
 * session. Both look up the list, check the database and collect the paths afresh, so neither
 * relies on results kept by the other. Counts and listings need only the list, and each folder
 * builds the two from the same inputs so that they agree.
 */
#include "presets/library/PresetTagFolder.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetListDatabase.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTagFolderError = "sqlite error:%s\n";
// Only a catalogue tag above 19999 makes a preset count as tagged.
constexpr const char* kUntaggedCondition =
    "p.presetID NOT IN (SELECT DISTINCT m.presetID FROM tagMap m WHERE m.tagID > 19999 )";
// The last tag number "Remove All Tags" takes off; the catalogue's tags start at 10000.
constexpr int64_t kLastTag = std::numeric_limits<int32_t>::max();

// front() is reached only when there is an alternative name, because calling it on an empty vector
// is undefined; otherwise the main name serves.
std::string tagFolderName(const AM_Tags::Tag& tag, bool alternativeName) {
    return alternativeName && !tag.altNames.empty() ? tag.altNames.front() : tag.name;
}

// Narrows the dropped paths by the same test that countKnownPaths is given, so that the two
// numbers getDropAction compares are about the same kind of file.
std::vector<fs::path> h2pPathsOf(const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(kept),
                 [](const fs::path& path) { return AM_Presets::isH2pPresetFile(path); });
    return kept;
}

// The pointer belongs to the catalogue and must not outlive it. Null for an unknown ID, which
// removeCompetingTags treats like a group without a parent.
const AM_Tags::TagGroup* tagGroupWithID(const AM_Tags::Description& catalogue, int64_t groupID) {
    for (const auto& group : catalogue.groups)
        if (group->tagGroupID == groupID) return group.get();
    return nullptr;
}

} // namespace

// ---- PresetTagFolder

PresetTagFolder::PresetTagFolder(const AM_Tags::Tag& tag, bool alternativeName)
    : PresetQueryFolder(tagFolderName(tag, alternativeName)), tagID(tag.tagID) {}

AM_DragDrop::DropAction PresetTagFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    // A tag is written only into a ready database: offered earlier, the drop would change nothing.
    if (list == nullptr || !list->isDatabaseReady()) return answer;
    const std::vector<fs::path> paths = listPresetItemPaths(session, *list);
    const int known = list->navigation().countKnownPaths(paths, AM_Presets::isH2pPresetFile);
    if (known == 0) return answer;
    // Capped at `known`, so that `known - tagged` below cannot go negative. With 5 known presets
    // of which 2 carry the tag, 3 are added to the item count and only adding is offered.
    const int tagged = std::min(known, list->tags().countPresetsWithTag(h2pPathsOf(paths), tagID));
    answer.insertText = getArchiveName();
    if (tagged == known) {
        // No operation is offered, yet the text is still set, so that the user can read why the
        // drop would do nothing.
        AM_DragDrop::selectDropOperation(answer, session, 0, true);
        answer.actionText = known == 1 ? "Preset has already Tag %1" : "Presets have already Tag %1";
        return answer;
    }
    answer.itemCount += known - tagged;
    // Presets of which some carry the tag already are only given it: a change would take the tags of its
    // group from the others.
    const int32_t wanted = tagged > 0 ? AM_DragDrop::kOperationCopyLabel
                                      : AM_DragDrop::kOperationMoveLabel | AM_DragDrop::kOperationCopyLabel;
    // One of the offered operations comes back, and the text follows it; when neither was chosen,
    // the text stays as it was.
    const int32_t chosen = AM_DragDrop::selectDropOperation(answer, session, wanted, true);
    if (chosen == AM_DragDrop::kOperationMoveLabel) answer.actionText = "Change Tag To %1";
    if (chosen == AM_DragDrop::kOperationCopyLabel) answer.actionText = "Add Tag %1";
    return answer;
}

bool PresetTagFolder::performDrop(AM_DragDrop::Session& session) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseReady()) return false;
    const std::vector<fs::path> paths = listPresetItemPaths(session, *list);
    if (paths.empty()) return false;
    // The competing tags must go before the new one is set: the range cleared covers the dropped
    // tag's own group, so clearing it afterwards would take the new tag off again.
    if (session.getCore().answer.operation == AM_DragDrop::kOperationMoveLabel)
        removeCompetingTags(*list, paths);
    return list->tags().setTagOnPresets(paths, tagID) > 0;
}

void PresetTagFolder::removeCompetingTags(ModulePresetList& list, const std::vector<fs::path>& paths) {
    const AM_Tags::Description& catalogue = list.databaseView().tagCatalogue();
    const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tagID);
    // A tag outside every group competes with nothing, so a change then works like an addition.
    if (group == nullptr) return;
    const AM_Tags::TagGroup* parentGroup =
        group->parentID ? tagGroupWithID(catalogue, *group->parentID) : nullptr;
    // Without a parent group, or with a parent ID the catalogue does not hold, only the tags of
    // the tag's own group compete.
    if (parentGroup == nullptr) {
        list.tags().removeTagRangeFromPresets(paths, group->lowTagID, group->highTagID, false);
        return;
    }
    // A tag of a sub-group competes with the tags of every sub-group of the same parent.
    int64_t first = group->lowTagID;
    int64_t last = group->highTagID;
    // The bounds start at the tag's own group and widen to a single range over all siblings.
    // Sub-groups of 20100 to 20109 and 20120 to 20129 give 20100 to 20129.
    for (const AM_Tags::TagGroup* sibling : catalogue.getSubGroups(*parentGroup)) {
        first = std::min(first, sibling->lowTagID);
        last = std::max(last, sibling->highTagID);
    }
    list.tags().removeTagRangeFromPresets(paths, first, last, false);
}

std::string PresetTagFolder::getRemoveLabel() {
    return "Remove Tag '" + name + "'";
}

// The database rows change first; the headers are rewritten and the display is refreshed only
// then, so that both follow a database that already lacks the tag.
void PresetTagFolder::removeFromPresets(const std::vector<PresetListItem*>& items) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseReady()) return;
    // The view is built on this database, and holding the shared pointer keeps the database alive
    // until the function returns.
    const std::shared_ptr<AM_Presets::Database> database = list->getDatabase();
    const AM_Presets::DatabaseView view(*database);
    bool currentAmong = false;
    for (const PresetListItem* item : items) {
        const AM_Presets::PresetEntry* entry = item != nullptr ? item->getEntry() : nullptr;
        if (entry == nullptr || entry->extension != ".h2p") continue;
        view.rows().removeTag(entry->presetID, tagID);
        // Only noted here, so that the display is refreshed once after the loop however many items
        // there are.
        currentAmong = currentAmong || list->getCurrentPresetId() == entry->presetID;
    }
    list->tags().rewriteMetaOfItems(items);
    if (currentAmong) list->tags().showCurrentPresetTags();
    // Every list re-reads what it shows: `items` are gone after this.
    list->tags().notifyTagsChanged();
}

AM_Graphic* PresetTagFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return namedIcon(owner, wantIcon, "BrowserIcon-TagsFolder");
}

// The pointers stay owned by `children`. A child left out here still exists and comes back as soon
// as it holds presets.
std::vector<PresetFolder*> PresetTagFolder::getChildren() {
    std::vector<PresetFolder*> shown;
    for (const auto& child : children)
        if (child->containsPresets()) shown.push_back(child.get());
    return shown;
}

int PresetTagFolder::getPresetCount() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return 0;
    // Takes the same tag, scope and junk setting as getPresets, all read at the time of the call.
    // A change made here but not there would let the count and the rows drift apart.
    return countBy(AM_Presets::buildTagFolderCountSql(tagID, presetDisplayScope(*list), list->showsJunk()),
                   kTagFolderError);
}

std::vector<PresetListItem> PresetTagFolder::getPresets() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return {};
    return listBy(
        AM_Presets::buildTagFolderListSql(tagID, presetDisplayScope(*list), list->showsJunk(), true),
        kTagFolderError);
}

// ---- PresetUntaggedFolder

AM_DragDrop::DropAction PresetUntaggedFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseReady()) return answer;
    const std::vector<fs::path> paths = listPresetItemPaths(session, *list);
    // At least one known ".h2p" preset has to be among the paths before the database is asked
    // about each of them.
    if (list->navigation().countKnownPaths(paths, AM_Presets::isH2pPresetFile) == 0) return answer;
    const AM_Presets::DatabaseView view = list->databaseView();
    // A path without a row in the database has no ID and counts as carrying no tags.
    const auto carriesTags = [&view](const fs::path& path) {
        const std::optional<int64_t> id = view.rows().getPresetID(path);
        return id && view.rows().countTags(*id) != 0;
    };
    // Only the presets that would lose something count: of 6 dropped with 2 tagged, the item count
    // grows by 2. With none tagged there is nothing to offer.
    const auto tagged = static_cast<int32_t>(std::count_if(paths.begin(), paths.end(), carriesTags));
    if (tagged == 0) return answer;
    answer.itemCount += tagged;
    AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationMoveLabel, true);
    answer.actionText = "Remove All Tags";
    return answer;
}

// Does not look at the session's operation, because getDropAction offers only one here. True only
// when the removal reports at least one change.
bool PresetUntaggedFolder::performDrop(AM_DragDrop::Session& session) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseReady()) return false;
    const std::vector<fs::path> paths = listPresetItemPaths(session, *list);
    if (paths.empty()) return false;
    // Favourite marks and junk are tags below the catalogue's: they stay.
    return list->tags().removeTagRangeFromPresets(paths, AM_Presets::kFirstCatalogueTag, kLastTag, true) > 0;
}

AM_Graphic* PresetUntaggedFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return namedIcon(owner, wantIcon, "BrowserIcon-UntaggedFolder");
}

int PresetUntaggedFolder::getPresetCount() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return 0;
    // The listing below filters by the same condition. A preset whose only catalogue tag is 15000
    // is not above 19999, so it is counted and listed here.
    return countBy(
        AM_Presets::buildFolderCountSql(list->showsJunk(), kUntaggedCondition, presetDisplayScope(*list)),
        kTagFolderError);
}

std::vector<PresetListItem> PresetUntaggedFolder::getPresets() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return {};
    return listBy(AM_Presets::buildFolderListSql(list->showsJunk(), kUntaggedCondition,
                                                 presetDisplayScope(*list), true),
                  kTagFolderError);
}

// ---- PresetDoubleNameFolder

AM_Graphic* PresetDoubleNameFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return namedIcon(owner, wantIcon, "BrowserIcon-SearchFolder");
}

// The rows the listing gives, counted: the folder never shows a count that differs from what it lists.
int PresetDoubleNameFolder::getPresetCount() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return 0;
    // The listing query becomes a subquery, so the builder must return it without a closing
    // semicolon, which SQL does not allow inside the parentheses. Both callers add their own at
    // the end.
    return countBy("SELECT COUNT(*) FROM (" +
                       AM_Presets::buildDuplicateNamesListSql(presetDisplayScope(*list)) + ");",
                   kTagFolderError);
}

std::vector<PresetListItem> PresetDoubleNameFolder::getPresets() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return {};
    return listBy(AM_Presets::buildDuplicateNamesListSql(presetDisplayScope(*list)) + ";", kTagFolderError);
}

// A preset that comes or goes can create or end a repeated name elsewhere, so the stored count can
// no longer be relied on.
void PresetDoubleNameFolder::onFolderListChanged() {
    markCountStale();
}

void PresetDoubleNameFolder::onTagsChanged(int, int) {}

void PresetDoubleNameFolder::onPresetFieldChanged(int field) {
    if (field == static_cast<int>(AM_Presets::PresetField::name)) markCountStale();
}
