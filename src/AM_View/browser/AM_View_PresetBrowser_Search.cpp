// The browser's current search: the search field's text (and a tag filter's tags) as an entry of the
// database's search history, shown through the search folder that holds it.
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "presets/db/AM_SearchList.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetLibraryDoor.h"
#include "presets/library/PresetSearchFolder.h"

namespace {

// The tree path of the root as the list keeps it for its display folder.
bool isRootPath(ModulePresetList& list, const std::string& path) {
    PresetRootFolder* root = list.getRootFolder();
    return path.empty() || path == "/" || path == "\\" || (root != nullptr && path == root->getPath());
}

} // namespace

bool AM_View_PresetBrowser::canSearch(ModulePresetList& list) {
    return PresetLibraryDoor(list).toldSearchable();
}

AM_Presets::SearchHistory* AM_View_PresetBrowser::searchHistory() const {
    ModulePresetList* list = presetList();
    return list != nullptr ? PresetLibraryDoor(*list).searchHistory() : nullptr;
}

std::optional<std::string> AM_View_PresetBrowser::makeSearchPath() const {
    ModulePresetList* list = presetList();
    if (list == nullptr || isRootPath(*list, list->getDisplayFolderPath())) return std::nullopt;
    return list->getDisplayFolderPath() + "*";
}

void AM_View_PresetBrowser::startSearch(const std::string& text, const std::vector<int64_t>& tags,
                                        const std::vector<int64_t>& groups,
                                        const std::optional<std::string>& path) {
    ModulePresetList* list = presetList();
    AM_Presets::SearchHistory* history = searchHistory();
    if (list == nullptr || history == nullptr || !canSearch(*list)) return;
    ++searchStarting;
    currentSearch = history->addItem(text, tags, groups);
    if (currentSearch != nullptr && path) {
        currentSearch->searchPath = *path;
        history->updateItem(currentSearch);
    }
    searchFromFolder = false;
    if (currentSearch != nullptr) showSearchFolder(*list);
    --searchStarting;
}

void AM_View_PresetBrowser::showSearchFolder(ModulePresetList& list) {
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr) return;
    const AM_Presets::SearchItem* wanted = currentSearch.get();
    PresetFolder* folder = root->findFolder([wanted](const PresetFolder* candidate) {
        const auto* item = dynamic_cast<const PresetSearchItemFolder*>(candidate);
        return item != nullptr && item->getSearchItem().get() == wanted;
    });
    // A search that no folder holds (the history could not take it) shows nothing rather than a folder
    // that is not there.
    if (folder != nullptr) list.showFolder(folder, true);
}

void AM_View_PresetBrowser::textInputChanged(const AM_ViewControl* field, const std::string& text,
                                             bool cancelled) {
    if (field == nullptr || field != children.searchField) return;
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    AM_View_TagFilter* filter = children.tagFilter;
    static const std::vector<int64_t> none;
    const std::vector<int64_t>& tags = filter != nullptr ? filter->getIncludedTags() : none;
    const std::vector<int64_t>& groups = filter != nullptr ? filter->getIncludedGroups() : none;
    // Tags go into a changed search only while the filter shows them.
    const bool withTags = filter != nullptr && searchShown;
    if (currentSearch == nullptr) {
        const bool filtered = !tags.empty() && !groups.empty();
        if (!cancelled || filtered) startSearch(text, tags, groups, makeSearchPath());
    } else if (searchFromFolder) {
        searchFromFolder = false;
        startSearch(text, withTags ? tags : none, withTags ? groups : none, makeSearchPath());
    } else {
        if (AM_Presets::SearchHistory* history = searchHistory(); history != nullptr && canSearch(*list)) {
            // A hidden filter leaves the search's tags as they are; without a filter a search has none.
            const std::vector<int64_t> keptTags = filter != nullptr ? currentSearch->tagsIncluded : none;
            const std::vector<int64_t> keptGroups = filter != nullptr ? currentSearch->allInGroup : none;
            history->modifyItem(currentSearch, text, withTags ? tags : keptTags,
                                withTags ? groups : keptGroups);
            const std::optional<std::string> path = makeSearchPath();
            currentSearch->searchPath = path.value_or(std::string());
            history->updateItem(currentSearch);
        }
        list->reloadCurrentFolder(true);
    }
    updateSearchDisplay();
    if (filter != nullptr && currentSearch != nullptr)
        filter->setSelection(currentSearch->tagsIncluded, currentSearch->allInGroup);
}

void AM_View_PresetBrowser::tagFilterChanged(const std::vector<int64_t>& tags,
                                             const std::vector<int64_t>& groups) {
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    if (currentSearch == nullptr) {
        startSearch("", tags, groups, makeSearchPath());
        return;
    }
    if (searchFromFolder) {
        searchFromFolder = false;
        startSearch(currentSearch->userInput, tags, groups, makeSearchPath());
        return;
    }
    currentSearch->tagsIncluded = tags;
    currentSearch->allInGroup = groups;
    AM_Presets::SearchHistory* history = searchHistory();
    if (history == nullptr || !canSearch(*list)) return;
    history->updateItem(currentSearch);
    list->reloadCurrentFolder(true);
}

void AM_View_PresetBrowser::onFolderShown(const std::string& listShortName) {
    clearSearch();
    ModulePresetList* list = presetList();
    if (list == nullptr || listShortName != list->getShortName()) return;
    const auto* folder = dynamic_cast<const PresetSearchItemFolder*>(list->getCurrentFolder());
    if (folder == nullptr || folder->getSearchItem() == currentSearch) return;
    if (children.tagFilter != nullptr && folder->getSearchItem() != nullptr)
        showSearchInTagFilter(*folder->getSearchItem());
    currentSearch = folder->getSearchItem();
    searchFromFolder = true;
    updateSearchDisplay();
}

void AM_View_PresetBrowser::onSearchesChanged(const std::string& listShortName) {
    ModulePresetList* list = presetList();
    if (currentSearch == nullptr || list == nullptr || listShortName != list->getShortName() ||
        !canSearch(*list))
        return;
    AM_Presets::SearchHistory* history = searchHistory();
    if (history != nullptr && history->findItem(currentSearch->ID) == nullptr) clearSearch();
}

void AM_View_PresetBrowser::clearSearch() {
    if (searchStarting > 0) return;
    ModulePresetList* list = presetList();
    if (currentSearch != nullptr && list != nullptr && canSearch(*list))
        if (AM_Presets::SearchHistory* history = searchHistory())
            history->removeDuplicatesOf(currentSearch->ID);
    currentSearch.reset();
    // Only a current search can have been adopted.
    searchFromFolder = false;
    if (children.tagFilter != nullptr) children.tagFilter->clearSelection();
    setSearchFieldText("");
}

void AM_View_PresetBrowser::showSearchInTagFilter(const AM_Presets::SearchItem& item) {
    ModulePresetList* list = presetList();
    const AM_Tags::Description* tags = list != nullptr ? PresetLibraryDoor(*list).tagCatalogue() : nullptr;
    if (tags == nullptr) return;
    const AM_Tags::TagGroup* open = nullptr;
    if (!item.allInGroup.empty()) {
        for (const auto& group : tags->groups)
            if (group->tagGroupID == item.allInGroup.front()) open = group.get();
    } else if (!item.tagsIncluded.empty()) {
        open = tags->findGroupForTag(item.tagsIncluded.front());
    }
    if (open != nullptr && open->parentID.has_value()) {
        // The filter opens that category; a 32-bit argument holds every group ID of a catalogue.
        std::string shortName = list->getShortName();
        AM_ViewControlHost* host = getControlHost();
        if (AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr)
            root->sendMessage(0, kMessageOpenTagGroup, static_cast<int32_t>(open->tagGroupID),
                              shortName.data());
    }
    children.tagFilter->setSelection(item.tagsIncluded, item.allInGroup);
}

void AM_View_PresetBrowser::updateSearchDisplay() {
    ModulePresetList* list = presetList();
    const AM_Tags::Description* tags = list != nullptr ? PresetLibraryDoor(*list).tagCatalogue() : nullptr;
    if (children.searchField == nullptr || currentSearch == nullptr || tags == nullptr) return;
    // The tag filter shows the tags while the search pane is up; the text shows them otherwise.
    setSearchFieldText(currentSearch->toDisplayString(*tags, !searchShown));
}

void AM_View_PresetBrowser::setSearchFieldText(const std::string& text) {
    if (children.searchField == nullptr || searchFieldText() == text) return;
    if (auto* field = dynamic_cast<AM_View_TextField*>(children.searchField))
        field->setFieldText(text);
    else
        children.searchField->setText(text.c_str());
    children.searchField->redraw();
}

std::string AM_View_PresetBrowser::searchFieldText() const {
    if (children.searchField == nullptr) return {};
    const char* text = children.searchField->getText();
    return text != nullptr ? text : "";
}

bool AM_View_PresetBrowser::isInside(const AM_ViewControl* child, AM_Point point) const {
    if (child == nullptr || !child->isVisible(false)) return false;
    const AM_Rect& b = child->getBounds();
    return point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height;
}

AM_Rect AM_View_PresetBrowser::textInputArea() const {
    return children.searchField != nullptr ? children.searchField->getBounds() : getBounds();
}

void AM_View_PresetBrowser::beginSearchInput() {
    ModulePresetList* list = presetList();
    if (searchInputOpen || list == nullptr || !canSearch(*list)) return;
    searchInputStart = searchFieldText();
    AM_View_Text::copy(searchBuffer, sizeof searchBuffer, searchInputStart.c_str());
    searchInputOpen =
        getControlHost()->beginTextInput(this, kSearchInputBytes, searchBuffer, searchBuffer, false);
}

void AM_View_PresetBrowser::endSearchInput() {
    searchInputOpen = false;
    // The input tells no more than that it ended: a text left as it was is taken as left with Escape.
    const std::string typed = searchBuffer;
    textInputChanged(children.searchField, typed, typed == searchInputStart);
}
