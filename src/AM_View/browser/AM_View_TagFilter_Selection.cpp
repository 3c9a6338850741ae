// The tag filter's selection: what each kind of button does when pressed, the states the buttons show, and
// the two optional rows of the Categories section that follow the chosen category.
#include <algorithm>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "presets/db/AM_TagCatalogue.h"

namespace {

// Needs an ascending list, as do the two helpers below; every change to the include lists has to
// keep that order.
bool holds(const std::vector<int64_t>& sorted, int64_t id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

// Keeps the list ascending and free of duplicates: 7 put into {2, 5, 9} gives {2, 5, 7, 9}, and
// putting it in again changes nothing.
void insertSorted(std::vector<int64_t>& sorted, int64_t id) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), id);
    if (at == sorted.end() || *at != id) sorted.insert(at, id);
}

// Returns whether the ID was there, which lets the press handlers use one call both to test and to
// switch off.
bool takeOut(std::vector<int64_t>& sorted, int64_t id) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), id);
    if (at == sorted.end() || *at != id) return false;
    sorted.erase(at);
    return true;
}

// The filter's buttons of a row, in order.
std::vector<AM_View_TagFilter::Button*> buttonsOf(const AM_ViewControl* row) {
    // Collected up front, so callers need not follow the sibling chain themselves. A null row
    // gives an empty list, which is why callers pass rows that may not have been built.
    std::vector<AM_View_TagFilter::Button*> buttons;
    for (AM_ViewControl* child = row != nullptr ? row->getFirstChildControl() : nullptr; child != nullptr;
         child = child->getNextSiblingControl())
        if (auto* button = dynamic_cast<AM_View_TagFilter::Button*>(child)) buttons.push_back(button);
    return buttons;
}

// Detaching makes the next sibling the first child, which is what moves the loop on and ends it.
// Pointers to the row's buttons are invalid afterwards.
void deleteChildren(AM_ViewControl& row) {
    while (AM_ViewControl* child = row.getFirstChildControl()) {
        child->detach();
        delete child;
    }
}

} // namespace

// ---- Presses

void AM_View_TagFilter::doubleClick(AM_StateButton::Control& button, AM_Point point, uint32_t modifiers) {
    // The second press of a quick double click switches back, as a press does.
    mouseDown(button, point, modifiers);
}

// Dispatches on what the button stands for. A chosen category tag ignores presses, as only the
// delete button beside it removes it.
bool AM_View_TagFilter::mouseDown(AM_StateButton::Control& pressed, AM_Point, uint32_t modifiers) {
    auto* button = dynamic_cast<Button*>(&pressed);
    if (button == nullptr) return false;
    switch (button->type) {
    case kTag:
        pressTag(*button);
        break;
    case kCategory:
        pressCategory(button->id, modifiers);
        break;
    case kSubCategoryTag:
        pressSubCategoryTag(button->id);
        break;
    case kDeleteTag:
        pressDelete(button->id);
        break;
    case kChosenCategoryTag:
        break;
    }
    return false;
}

// No button appears or disappears here, so the states are set directly and no layout pass is
// needed. Switching on one half of a pair switches off the other; switching a tag off leaves its
// partner alone.
void AM_View_TagFilter::pressTag(Button& button) {
    const int64_t tag = button.id;
    if (takeOut(includedTags, tag)) {
        button.setCurrentState(0);
    } else {
        insertSorted(includedTags, tag);
        button.setCurrentState(1);
        // takeOut() runs only for a button with a partner and succeeds only if that partner was
        // included, so the search for its button is skipped otherwise. With 6 included, a press on
        // 7 leaves 7 in the list and 6 out.
        if (button.pair && takeOut(includedTags, *button.pair)) {
            // The partner is the neighbour in the row: after the pressed button for a higher ID.
            AM_ViewControl* partner = nullptr;
            if (*button.pair > tag) {
                partner = button.getNextSiblingControl();
            } else if (AM_ViewControl* row = button.getParentControl()) {
                // For a lower partner the row is walked from its start; when the loop stops at the
                // pressed button, `partner` holds the one just before it.
                for (AM_ViewControl* c = row->getFirstChildControl(); c != nullptr && c != &button;
                     c = c->getNextSiblingControl())
                    partner = c;
            }
            if (auto* other = dynamic_cast<AM_StateButton::Control*>(partner)) other->setCurrentState(0);
        }
    }
    tellDelegate();
    redraw();
}

// Toggles the chosen category. Included tags are never touched here, so tags picked in another
// category survive the change.
void AM_View_TagFilter::pressCategory(int64_t category, uint32_t modifiers) {
    if (selectedCategory == category) {
        selectedCategory.reset();
        // If the category was not included as a whole, closing it does not alter the search and
        // the delegate is not told.
        if (takeOut(includedGroups, category)) tellDelegate();
    } else {
        selectedCategory = category;
        // Without Alt the new category replaces those included as a whole: {3} becomes {5} after a
        // press on 5, but {3, 5} with Alt. The comparison is exact, so Alt together with another
        // modifier counts as no Alt.
        if (modifiers != AM_ViewInput::kAlt) includedGroups.clear();
        const AM_Tags::Description* tags = catalogue();
        const AM_Tags::TagGroup* group = nullptr;
        if (tags != nullptr)
            for (const auto& candidate : tags->groups)
                if (candidate->tagGroupID == category) group = candidate.get();
        // A category is included as a whole only while none of its tags is, because single tags
        // narrow it further. A category not found in the catalogue is included as well.
        if (group == nullptr || !hasTagsIn(*group)) insertSorted(includedGroups, category);
        tellDelegate();
    }
    // The pressed button's row stays; the sub-category row is refilled in the next layout pass.
    subRowPending = rowsPending = true;
    redraw();
}

// A single tag takes the place of its whole category, and removing the last one brings the
// category back. If category 3 is chosen and included, pressing its tag 12 gives tags {12} and no
// group; pressing 12 again gives no tags and group {3}.
void AM_View_TagFilter::pressSubCategoryTag(int64_t tag) {
    if (takeOut(includedTags, tag)) {
        restoreChosenCategory(tag);
    } else {
        insertSorted(includedTags, tag);
        const AM_Tags::Description* tags = catalogue();
        const AM_Tags::TagGroup* group = tags != nullptr ? tags->findGroupForTag(tag) : nullptr;
        if (group != nullptr && !includedGroups.empty()) takeOut(includedGroups, group->tagGroupID);
    }
    tellDelegate();
    rowsPending = true;
    markContentForLayout();
    redraw();
}

// The delete button sits in the row that has to be rebuilt, so the handler only marks the rows and
// the button goes in the next layout pass.
void AM_View_TagFilter::pressDelete(int64_t tag) {
    if (takeOut(includedTags, tag)) restoreChosenCategory(tag);
    tellDelegate();
    rowsPending = true;
}

// Call it after the tag has left includedTags, as hasTagsIn() would otherwise still count it.
// Nothing happens for a tag of a category other than the chosen one, or while another tag of the
// category remains.
void AM_View_TagFilter::restoreChosenCategory(int64_t removedTag) {
    const AM_Tags::Description* tags = catalogue();
    const AM_Tags::TagGroup* group = tags != nullptr ? tags->findGroupForTag(removedTag) : nullptr;
    if (group == nullptr || selectedCategory != group->tagGroupID || hasTagsIn(*group)) return;
    insertSorted(includedGroups, group->tagGroupID);
}

void AM_View_TagFilter::tellDelegate() {
    // The delegate gets references to the members themselves, so it must copy what it wants to
    // keep beyond the call.
    if (delegate != nullptr) delegate->tagFilterChanged(includedTags, includedGroups);
}

// ---- What the selection holds

bool AM_View_TagFilter::hasTagsIn(const AM_Tags::TagGroup& group) const {
    // Goes by the group's ID range, not its list of tags, so an included ID within the range
    // counts even if the catalogue does not list it.
    return std::any_of(includedTags.begin(), includedTags.end(),
                       [&group](int64_t tag) { return group.rangeHolds(tag); });
}

bool AM_View_TagFilter::hasCategoryTags() const {
    const AM_Tags::Description* tags = catalogue();
    const AM_Tags::TagGroup* categories =
        tags != nullptr ? tags->findGroupByName("Categories", AM_Tags::compareExactly) : nullptr;
    if (categories == nullptr) return false;
    const std::vector<const AM_Tags::TagGroup*> subs = tags->getSubGroups(*categories);
    if (subs.empty()) return false;
    // The sub-groups are treated as one span from the first low to the last high, which relies on
    // their being in ascending order without foreign tags in between. Sub-groups 100 to 199 and
    // 200 to 299, for example, give 100 to 299.
    const int64_t low = subs.front()->lowTagID, high = subs.back()->highTagID;
    return std::any_of(includedTags.begin(), includedTags.end(),
                       [low, high](int64_t tag) { return tag >= low && tag <= high; });
}

void AM_View_TagFilter::setSelection(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups) {
    includedTags = tags;
    includedGroups = groups;
    // Callers may pass any order and duplicates. Sorting comes first because std::unique drops
    // only adjacent repeats: {7, 3, 7} becomes {3, 7, 7} and then {3, 7}. The chosen category is
    // left as it is.
    std::sort(includedTags.begin(), includedTags.end());
    includedTags.erase(std::unique(includedTags.begin(), includedTags.end()), includedTags.end());
    std::sort(includedGroups.begin(), includedGroups.end());
    includedGroups.erase(std::unique(includedGroups.begin(), includedGroups.end()), includedGroups.end());
    applySelection();
    markContentForLayout();
    redraw();
}

void AM_View_TagFilter::clearSelection() {
    includedTags.clear();
    includedGroups.clear();
    selectedCategory.reset();
    // The sub-category row still holds the old category's buttons; the next layout pass empties
    // and hides it. The states of the other buttons are brought up to date at once by
    // applySelection().
    subRowPending = rowsPending = true;
    applySelection();
    markContentForLayout();
    redraw();
}

// ---- States and rows

void AM_View_TagFilter::applySelection() {
    // The flat row has to be named here because the Categories section holds a stack, which the
    // cast below passes over. The other sections hold their row directly. The category row is left
    // out for the same reason, rightly so, since its buttons carry group IDs that must not be
    // looked up among the tags.
    std::vector<AM_ViewControl*> rows{flatCategoryRow};
    if (AM_Layout::Stack* stack = getContentStack())
        for (AM_ViewControl* header = stack->getFirstChildControl(); header != nullptr;
             header = header->getNextSiblingControl())
            if (auto* row = dynamic_cast<AM_Layout::LineFlow*>(header->getFirstChildControl()))
                rows.push_back(row);
    for (const AM_ViewControl* row : rows)
        for (Button* button : buttonsOf(row))
            button->setCurrentState(holds(includedTags, button->id) ? 1 : 0);
    updateCategoryStates();
    updateSubCategoryStates();
}

void AM_View_TagFilter::updateCategoryStates() {
    const AM_Tags::Description* tags = catalogue();
    if (tags == nullptr) return;
    for (Button* button : buttonsOf(categoryRow)) {
        const int64_t category = button->id;
        bool hasTags = false;
        for (const auto& group : tags->groups)
            if (group->tagGroupID == category) hasTags = hasTagsIn(*group);
        // Three facts packed as bits: 1 included as a whole, 2 has included tags, 4 chosen. Values
        // 0 to 3 are states as they stand and higher ones move down by 2: chosen and included is 5
        // and shows state 3, chosen with tags is 6 and shows state 4. Chosen alone is 4 and shares
        // state 2.
        const int32_t value = (holds(includedGroups, category) ? 1 : 0) + (hasTags ? 2 : 0) +
                              (selectedCategory == category ? 4 : 0);
        // Included as a whole, with tags and chosen at once (only a search can say so) shows as chosen
        // with tags: the style has no sixth state.
        button->setCurrentState(std::min(value < 4 ? value : value - 2, 4));
    }
}

void AM_View_TagFilter::updateSubCategoryStates() {
    // A hidden row is skipped; rebuildSubCategoryRow() makes it visible before the layout pass
    // gets here.
    if (subCategoryRow != nullptr && subCategoryRow->isVisible(false))
        for (Button* button : buttonsOf(subCategoryRow))
            button->setCurrentState(holds(includedTags, button->id) ? 1 : 0);
    // Runs even when the sub-category row is hidden, as included tags can belong to categories
    // that are not chosen.
    rebuildSelectedTagsRow();
    redraw();
}

void AM_View_TagFilter::rebuildSubCategoryRow() {
    updateCategoryStates();
    if (subCategoryRow == nullptr) return;
    // The old buttons go in every case, so the row ends up empty when no category is chosen or the
    // catalogue does not know it.
    deleteChildren(*subCategoryRow);
    const AM_Tags::Description* tags = catalogue();
    const AM_Tags::TagGroup* group = nullptr;
    if (tags != nullptr && selectedCategory)
        for (const auto& candidate : tags->groups)
            if (candidate->tagGroupID == *selectedCategory) group = candidate.get();
    const bool shown = selectedCategory.has_value();
    subCategoryRow->setVisible(shown, kAllLayers, false);
    if (subCategorySeparator != nullptr) subCategorySeparator->setVisible(shown, kAllLayers, false);
    if (group == nullptr) return;
    // The buttons are created without regard to the selection; updateSubCategoryStates() has to
    // follow to show which tags are included.
    for (const AM_Tags::Tag& tag : group->tags)
        subCategoryRow->addChildControl(makeButton(kSubCategoryTag, tag.tagID, tag.name, Style::twoState),
                                        kAllLayers, false);
}

void AM_View_TagFilter::rebuildSelectedTagsRow() {
    if (selectedTagsRow == nullptr) return;
    // The buttons never track (every press is answered false), and one that goes is forgotten by the view
    // manager with it: nothing refers to the buttons deleted here.
    deleteChildren(*selectedTagsRow);
    const AM_Tags::Description* tags = catalogue();
    const bool shown = hasCategoryTags();
    selectedTagsRow->setVisible(shown, kAllLayers, false);
    if (selectedTagsSeparator != nullptr) selectedTagsSeparator->setVisible(shown, kAllLayers, false);
    if (!shown || tags == nullptr) return;
    // Cannot be null here: `shown` is true only if hasCategoryTags() found this same group in the
    // catalogue.
    const AM_Tags::TagGroup* categories = tags->findGroupByName("Categories", AM_Tags::compareExactly);
    // The outer loop puts the tags in category order, and within a category they ascend because
    // includedTags is sorted.
    for (const AM_Tags::TagGroup* sub : tags->getSubGroups(*categories))
        for (const int64_t tag : includedTags) {
            // The range check comes first, then findTag() drops an ID that lies in the range but
            // is not in the catalogue and so has nothing to show.
            if (!sub->rangeHolds(tag) || sub->findTag(tag) == nullptr) continue;
            Button* chosen = makeButton(kChosenCategoryTag, tag, tags->getTagName(tag, 1), Style::twoState);
            chosen->setCurrentState(1);
            selectedTagsRow->addChildControl(chosen, kAllLayers, false);
            // Both buttons carry the same tag ID, so a press on the cross removes the tag shown
            // just before it.
            selectedTagsRow->addChildControl(makeDeleteButton(tag), kAllLayers, false);
        }
}

// Sets visibility only and creates no buttons. It runs after sections are folded or unfolded and
// after a layer change, to settle again which optional rows show.
void AM_View_TagFilter::updateRowVisibility() {
    const bool sub = selectedCategory.has_value();
    const bool chosen = hasCategoryTags() || !includedGroups.empty();
    const std::pair<AM_ViewControl*, bool> parts[] = {{subCategoryRow, sub},
                                                      {subCategorySeparator, sub},
                                                      {selectedTagsRow, chosen},
                                                      {selectedTagsSeparator, chosen}};
    for (const auto& [part, shown] : parts)
        if (part != nullptr) part->setVisible(shown, kAllLayers, false);
}
