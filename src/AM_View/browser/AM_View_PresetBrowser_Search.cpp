// The browser's current search: the search field's text (and a tag filter's tags) as an entry of the
// database's search history, shown through the search folder that holds it.
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

// The tree path of the root as the list keeps it for its display folder.
bool isRootPath(ModulePresetList& list, const std::string& path) {
    // The root's own path is compared only when the list has a root folder; without one, just the
    // empty path and a lone slash or backslash count as the root.
    PresetRootFolder* root = list.getRootFolder();
    return path.empty() || path == "/" || path == "\\" || (root != nullptr && path == root->getPath());
}

} // namespace

bool AM_View_PresetBrowser::canSearch(ModulePresetList& list) {
    return PresetLibraryDoor(list).toldSearchable();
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
    if (list == nullptr || !canSearch(*list)) return;
    // Showing the found folder can come back through onFolderShown while the search runs. The
    // raised count makes that call and clearSearch return at once; otherwise they would reset the
    // current search and empty the field and the tag filter halfway through.
    ++searchStarting;
    // The null last argument asks for a new entry, where textInputChanged passes the current
    // search to change it in place. `text` may refer to the old search's userInput (see
    // tagFilterChanged), so it must not be read after this assignment, which can free that item.
    currentSearch = PresetLibraryDoor(*list).search(text, tags, groups, path, nullptr);
    searchFromFolder = false;
    --searchStarting;
}

void AM_View_PresetBrowser::textInputChanged(const AM_ViewControl* field, const std::string& text,
                                             bool cancelled) {
    // The null test comes first because a skin without a search field leaves children.searchField
    // null, and two nulls would compare equal.
    if (field == nullptr || field != children.searchField) return;
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    AM_View_TagFilter* filter = children.tagFilter;
    static const std::vector<int64_t> none;
    const std::vector<int64_t>& tags = filter != nullptr ? filter->getIncludedTags() : none;
    const std::vector<int64_t>& groups = filter != nullptr ? filter->getIncludedGroups() : none;
    // Tags go into a changed search only while the filter shows them.
    const bool withTags = filter != nullptr && searchShown;
    // With no current search, an edit that was not cancelled starts one even for an empty text.
    // The filter's tags go in whether or not the search pane is up. This is the one branch that
    // looks at `cancelled`.
    if (currentSearch == nullptr) {
        const bool filtered = !tags.empty() && !groups.empty();
        if (!cancelled || filtered) startSearch(text, tags, groups, makeSearchPath());
    } else if (searchFromFolder) {
        // A search adopted from a shown folder is not edited: the new text starts a separate
        // entry, limited to the present display folder.
        searchFromFolder = false;
        startSearch(text, withTags ? tags : none, withTags ? groups : none, makeSearchPath());
    } else if (canSearch(*list)) {
        // A hidden filter leaves the search's tags as they are; without a filter a search has none.
        const std::vector<int64_t> keptTags = filter != nullptr ? currentSearch->tagsIncluded : none;
        // Both kept lists are copies, since the call below receives the same item to change. With
        // the filter hidden, a search "bass" with tag 3 edited to "pad" is passed on as "pad" with
        // tag 3.
        const std::vector<int64_t> keptGroups = filter != nullptr ? currentSearch->allInGroup : none;
        ++searchStarting;
        PresetLibraryDoor(*list).search(text, withTags ? tags : keptTags, withTags ? groups : keptGroups,
                                        makeSearchPath(), currentSearch);
        --searchStarting;
    } else {
        // The database cannot take the edit now, so the current search keeps its old input and
        // only the folder is loaded again.
        list->reloadCurrentFolder(true);
    }
    // The field is rewritten from the search item, not from what was typed. If startSearch left no
    // current search, this does nothing and the typed text stays.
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
    // The adopted search's text is carried over into a new entry, so only the tags and groups
    // differ from it.
    if (searchFromFolder) {
        searchFromFolder = false;
        startSearch(currentSearch->userInput, tags, groups, makeSearchPath());
        return;
    }
    // While the database cannot search, the choice is stored in the item itself. A later text edit
    // with the filter hidden picks it up from there as the kept tags.
    if (!canSearch(*list)) {
        currentSearch->tagsIncluded = tags;
        currentSearch->allInGroup = groups;
        return;
    }
    ++searchStarting;
    PresetLibraryDoor(*list).retagSearch(currentSearch, tags, groups);
    --searchStarting;
}

void AM_View_PresetBrowser::onFolderShown(const std::string& listShortName) {
    if (searchStarting > 0) return;
    clearSearch();
    ModulePresetList* list = presetList();
    if (list == nullptr || listShortName != list->getShortName()) return;
    // Null here means that the folder shows no search, and the browser is then left without a
    // current one.
    AM_Presets::SearchItemPtr shown = PresetLibraryDoor::searchShownBy(list->getCurrentFolder());
    if (shown == nullptr || shown == currentSearch) return;
    // This must come before the move below, which leaves `shown` empty.
    if (children.tagFilter != nullptr) showSearchInTagFilter(*shown);
    currentSearch = std::move(shown);
    searchFromFolder = true;
    updateSearchDisplay();
}

void AM_View_PresetBrowser::onSearchesChanged(const std::string& listShortName) {
    ModulePresetList* list = presetList();
    // While the database is not searchable, a failed lookup would not prove that the search was
    // removed, so the current search is kept.
    if (currentSearch == nullptr || list == nullptr || listShortName != list->getShortName() ||
        !canSearch(*list))
        return;
    if (PresetLibraryDoor(*list).findSearch(currentSearch->ID) == nullptr) clearSearch();
}

void AM_View_PresetBrowser::clearSearch() {
    if (searchStarting > 0) return;
    ModulePresetList* list = presetList();
    // The repeats are dropped before the reset because the call needs the item that the reset lets
    // go.
    if (currentSearch != nullptr && list != nullptr && canSearch(*list))
        PresetLibraryDoor(*list).dropRepeatsOf(*currentSearch);
    currentSearch.reset();
    // Only a current search can have been adopted.
    searchFromFolder = false;
    if (children.tagFilter != nullptr) children.tagFilter->clearSelection();
    setSearchFieldText("");
}

// The caller must have checked that there is a tag filter. Without a tag catalogue neither the
// category nor the selection changes.
void AM_View_PresetBrowser::showSearchInTagFilter(const AM_Presets::SearchItem& item) {
    ModulePresetList* list = presetList();
    const AM_Tags::Description* tags = list != nullptr ? PresetLibraryDoor(*list).tagCatalogue() : nullptr;
    if (tags == nullptr) return;
    const AM_Tags::TagGroup* open = nullptr;
    // Groups take precedence over tags: groups 7 and 9 open the category of group 7, while tag 3
    // alone opens the group that contains it.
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
    // An unchanged text returns early, which spares the control a needless update and redraw.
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
    // A control may have no text, and a std::string must not be built from a null pointer.
    return text != nullptr ? text : "";
}

bool AM_View_PresetBrowser::isInside(const AM_ViewControl* child, AM_Point point) const {
    if (child == nullptr || !child->isVisible(false)) return false;
    const AM_Rect& b = child->getBounds();
    // The edges count as inside: with x 10 and width 20, both 10 and 30 are hits.
    return point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height;
}

AM_Rect AM_View_PresetBrowser::textInputArea() const {
    return children.searchField != nullptr ? children.searchField->getBounds() : getBounds();
}

void AM_View_PresetBrowser::beginSearchInput() {
    ModulePresetList* list = presetList();
    // A second click while the input is open must not overwrite the buffer being typed into.
    if (searchInputOpen || list == nullptr || !canSearch(*list)) return;
    searchInputStart = searchFieldText();
    AM_View_Text::copy(searchBuffer, sizeof searchBuffer, searchInputStart.c_str());
    // The buffer is a member because endSearchInput reads the typed text from it after this call
    // has returned. If the input does not open, the flag stays false and a later click can try
    // again.
    searchInputOpen =
        getControlHost()->beginTextInput(this, kSearchInputBytes, searchBuffer, searchBuffer, false);
}

void AM_View_PresetBrowser::endSearchInput() {
    searchInputOpen = false;
    // The input tells no more than that it ended: a text left as it was is taken as left with Escape.
    const std::string typed = searchBuffer;
    // Starting from "bass", leaving "bass" counts as cancelled, while emptying the text counts as
    // an edit.
    textInputChanged(children.searchField, typed, typed == searchInputStart);
}
