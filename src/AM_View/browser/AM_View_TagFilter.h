#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_View_MenuDelegate.h"
#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/browser/AM_TagView.h"

namespace AM_Tags {
class Description;
struct TagGroup;
} // namespace AM_Tags

// Who hears the tag filter's selection: the preset browser, whose search follows it. [GUI thread]
class AM_TagFilterDelegate {
public:
    // The included tags and the categories included as a whole, each sorted ascending.
    virtual void tagFilterChanged(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups) = 0;

protected:
    ~AM_TagFilterDelegate() = default;
};

// The control of type "TagFilter": the tag catalogue of the list "Presets" as rows of tag buttons in
// collapsible sections ("Categories", "Features", "Character", "Favourites"), which the user switches on
// and off to narrow the preset list. A catalogue that displays groups shows its categories in a row of
// their own, the chosen category's tags in a second row and the chosen category tags (with delete
// buttons) in a third; otherwise one flat row holds every category tag.
//
// The selection is kept as IDs, never as buttons: a rebuild deletes every button and applies the
// selection to the new ones, and presses only mark the rows for the next layout pass, so no press ever
// deletes the button it arrived on.
//
// Threads: [GUI thread] for everything.
class AM_View_TagFilter : public AM_TagView, public AM_View_MouseDelegate, public AM_View_MenuDelegate {
public:
    // What a button stands for, kept in its user data "Type".
    enum ItemType : int32_t {
        kTag = 0,
        kCategory = 1,
        kSubCategoryTag = 2,
        kChosenCategoryTag = 3,
        kDeleteTag = 4,
    };
    // A button of the filter: what it stands for, also kept in its user data ("Type", "TagID" or
    // "SubGroupID", "PairTagID") for the skin's scripts.
    class Button : public AM_StateButton::Control {
    public:
        Button(AM_ViewControlHost* host, ItemType type, int64_t id, float height);
        void setPair(int64_t partner);
        const ItemType type;
        // The tag, or the category of a kCategory button.
        const int64_t id;
        std::optional<int64_t> pair;
    };

    // Commands of the menu opened with tag 0 that empty the included tags, and the edit menu's command
    // that only logs.
    static constexpr int32_t kCommandClearTags = 1;
    static constexpr int32_t kCommandClearTagsToo = 5;
    static constexpr int32_t kEditAddClientPane = 16;
    AM_View_TagFilter(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_TagFilter() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "TagFilter"; }

    void setDelegate(AM_TagFilterDelegate* newDelegate) { delegate = newDelegate; }
    AM_TagFilterDelegate* getDelegate() const { return delegate; }

    // The selection from the browser: copied, applied to the buttons, not told to the delegate.
    void setSelection(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups);
    // Empties the selection and unsets the chosen category, without telling the delegate.
    void clearSelection();
    // Every button shows the selection.
    void applySelection();
    const std::vector<int64_t>& getIncludedTags() const { return includedTags; }
    const std::vector<int64_t>& getIncludedGroups() const { return includedGroups; }
    const std::optional<int64_t>& getSelectedCategory() const { return selectedCategory; }

    // The rows of the Categories section (null when not built): the categories, the chosen category's
    // tags, the chosen category tags with their delete buttons, and the flat row.
    AM_Layout::LineFlow* getCategoryRow() const { return categoryRow; }
    AM_Layout::LineFlow* getSubCategoryRow() const { return subCategoryRow; }
    AM_Layout::LineFlow* getSelectedTagsRow() const { return selectedTagsRow; }
    AM_Layout::LineFlow* getFlatCategoryRow() const { return flatCategoryRow; }
    // The button of `type` for `id` (a tag, or a category for kCategory); null when none shows.
    Button* findButton(ItemType type, int64_t id) const;

    // 45: the category states and the optional rows follow the selection; 196: see kMessageOpenTagGroup.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Nothing chosen is handled; the edit menu's "add client pane" only logs; commands 1 and 5 of menu 0
    // empty the included tags without telling the delegate; the rest goes to the base.
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // Shown again: the rows follow the selection, the sections their headers.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    // The frame's records, then the resize records.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void collectTopmost(std::vector<AM_ViewControl*>&, int32_t) override {}
    // The rows marked by presses, else a pending rebuild once the context is valid.
    void layoutPass() override;

    // The buttons' presses (every press is answered false: the buttons never track).
    void doubleClick(AM_StateButton::Control& button, AM_Point point, uint32_t modifiers) override;
    bool mouseDown(AM_StateButton::Control& button, AM_Point point, uint32_t modifiers) override;
    void mouseDrag(AM_StateButton::Control&, AM_Point) override {}
    void mouseUp(AM_StateButton::Control&, AM_Point) override {}
    // The filter has no menu of its own: context presses go on as presses.
    Answer showMenu(AM_ViewControl&, AM_Point, uint32_t) override { return {}; }

    using AM_TagView::doubleClick;
    using AM_TagView::mouseDown;
    using AM_TagView::mouseDrag;
    using AM_TagView::mouseUp;

protected:
    void rebuild() override;
    void sectionsFolded() override { updateRowVisibility(); }

private:
    enum class Style { twoState, fiveState };

    const AM_Tags::Description* catalogue() const;
    // Forgets every row and section, whose controls the rebuild deletes.
    void forgetRows();
    AM_Layout::LineFlow* makeRow(int32_t mode, const std::string& name) const;
    AM_Layout::Spacer* makeSeparator();
    Button* makeButton(ItemType type, int64_t tag, const std::string& text, Style style);
    Button* makeDeleteButton(int64_t tag);
    void styleButton(AM_StateButton::Control& button, Style style) const;
    void buildTwoLevelCategories(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group);
    void buildFlatCategories(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group);
    void buildTagSection(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group, int32_t nameStyle);

    // ---- The selection (AM_View_TagFilter_Selection.cpp)
    void pressTag(Button& button);
    void pressCategory(int64_t category, uint32_t modifiers);
    void pressSubCategoryTag(int64_t tag);
    void pressDelete(int64_t tag);
    // The included tags that lie in `group`'s range.
    bool hasTagsIn(const AM_Tags::TagGroup& group) const;
    bool hasCategoryTags() const;
    // After a tag of the chosen category went: with no tag of it left, the category is included again.
    void restoreChosenCategory(int64_t removedTag);
    void updateCategoryStates();
    void updateSubCategoryStates();
    void rebuildSubCategoryRow();
    void rebuildSelectedTagsRow();
    void updateRowVisibility();
    void tellDelegate();

    std::vector<int64_t> includedTags;
    std::vector<int64_t> includedGroups;
    std::optional<int64_t> selectedCategory;
    AM_Layout::LineFlow* categoryRow = nullptr;
    AM_Layout::LineFlow* subCategoryRow = nullptr;
    AM_Layout::LineFlow* selectedTagsRow = nullptr;
    AM_Layout::LineFlow* flatCategoryRow = nullptr;
    AM_Layout::Spacer* subCategorySeparator = nullptr;
    AM_Layout::Spacer* selectedTagsSeparator = nullptr;
    std::vector<AM_ViewControl*> tagSectionRows;
    AM_TagFilterDelegate* delegate = nullptr;
    bool rowsPending = true;
    bool subRowPending = true;
};
