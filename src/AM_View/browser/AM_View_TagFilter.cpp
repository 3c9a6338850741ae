/*
 * Turns the tag catalogue into sections of tag buttons and keeps them in step with a selection
 * held as sorted ID lists. Work is deferred: messages and category presses only raise flags, and
 * layoutPass() first refreshes the marked rows, then in a later pass carries out a pending
 * rebuild. rebuild() drops the old rows, creates the sections from the catalogue and puts the
 * stored selection on the new buttons. Buttons report back through the mouse delegate set in
 * makeButton(), which leads to the press handlers and from there to the delegate and the next
 * pass.
 */
#include "AM_View/browser/AM_View_TagFilter.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Context.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFavouriteFolder.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

// The order is part of the contract: colours are fetched by position, so the enum below,
// kFilterSlots and the two state tables all hold indices into this list. Inserting a name in the
// middle shifts every later index; a new name belongs at the end.
const AM_Name32 kFilterColours[] = {"Background",
                                    "Frame",
                                    "Header Background",
                                    "Header Text",
                                    "Header Frame",
                                    "Header Line",
                                    "Tag Separator Line",
                                    "Tag Background Off",
                                    "Tag Frame Off",
                                    "Tag Text Off",
                                    "Tag Background On",
                                    "Tag Frame On",
                                    "Tag Text On",
                                    "Tag Background Delete",
                                    "Tag Frame Delete",
                                    "Tag Text Delete",
                                    "Scrollbar Background",
                                    "Scrollbar Frame",
                                    "Scrollbar Handle",
                                    "Tag Background Off alt",
                                    "Category Background Off VS",
                                    "Category Frame VS",
                                    "Category Text On",
                                    "Category Background On VS"};
const AM_Name32 kFilterGraphics[] = {"Background", "Tag Background Off", "Tag Background On",
                                     "Tag Delete", "Triangle Open",      "Triangle Closed"};
// Positions in kFilterColours that the code uses by name, for example 6 for "Tag Separator Line"
// and 19 for "Tag Background Off alt".
enum FilterColour : int32_t {
    kSeparatorLine = 6,
    kTagBackgroundDelete = 13,
    kTagFrameDelete = 14,
    kTagTextDelete = 15,
    kTagBackgroundOffAlt = 19,
};
// Position of "Tag Delete" in kFilterGraphics.
constexpr int32_t kTagDeleteGraphic = 3;
constexpr AM_TagView::Slots kFilterSlots{0, 2, 3, 5, 16, 17, 18, 0, 4, 5};

// The colours (background, frame, text) of each state of the two button styles.
struct StateColours {
    int32_t fill, frame, text;
};
// Off, then on.
constexpr StateColours kTwoStateColours[] = {{7, 8, 9}, {10, 11, 12}};
// Indexed by the state that updateCategoryStates() computes: 0 plain, 1 included as a whole, 2
// holding included tags, 3 chosen and included, 4 chosen with tags. State 2 differs from state 0
// only in its text colour (12 instead of 9), and states 3 and 4 take the category frame 21. Tag
// buttons of the flat row share this style but are only ever given states 0 and 1.
constexpr StateColours kFiveStateColours[] = {{7, 8, 9}, {10, 8, 12}, {7, 8, 12}, {10, 21, 12}, {20, 21, 12}};

} // namespace

AM_View_TagFilter::AM_View_TagFilter(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_TagView(host, bounds, kFilterSlots) {
    setNumberedName("TagFilter");
    setup({.numColours = static_cast<int32_t>(std::size(kFilterColours)),
           .colourNames = kFilterColours,
           .numGraphics = static_cast<int32_t>(std::size(kFilterGraphics)),
           .graphicNames = kFilterGraphics,
           .timerEnabled = true});
}

AM_View_TagFilter::~AM_View_TagFilter() = default;

AM_ViewControl* AM_View_TagFilter::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_TagFilter(host, *bounds);
}

// Each call writes its records behind those of the previous one, so the offsets are running sums
// and the buffer needs room for all three groups.
int32_t AM_View_TagFilter::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    const int32_t frame = getFrameProperties(list + count);
    return count + frame + getResizeProperties(list + count + frame);
}

// Looked up afresh on each call and null without a preset list, so callers check the result. The
// door is a temporary, so the returned catalogue must not depend on its lifetime.
const AM_Tags::Description* AM_View_TagFilter::catalogue() const {
    ModulePresetList* list = presetList();
    return list != nullptr ? PresetLibraryDoor(*list).tagCatalogue() : nullptr;
}

AM_View_TagFilter::Button::Button(AM_ViewControlHost* host, ItemType itemType, int64_t itemId, float height)
    : AM_StateButton::Control(host, AM_Rect{0, 0, 0, height}), type(itemType), id(itemId) {
    setUserData("Type", static_cast<int32_t>(type));
    // Categories and tags have separate ID spaces, hence the separate keys; the ID alone does not
    // tell which one is meant.
    setUserData(type == kCategory ? "SubGroupID" : "TagID", id);
}

// The partner is stored twice: `pair` is what pressTag() reads, the user data is the copy for
// scripts.
void AM_View_TagFilter::Button::setPair(int64_t partner) {
    pair = partner;
    setUserData("PairTagID", partner);
}

// Walks the whole control tree without recursion: each entry of `pending` is the head of a sibling
// chain, and a null head just yields an empty chain. The type has to match as well as the ID,
// because one tag can have a sub-category button, a chosen button and a delete button at the same
// time.
AM_View_TagFilter::Button* AM_View_TagFilter::findButton(ItemType type, int64_t id) const {
    std::vector<AM_ViewControl*> pending{getFirstChildControl()};
    while (!pending.empty()) {
        AM_ViewControl* node = pending.back();
        pending.pop_back();
        for (; node != nullptr; node = node->getNextSiblingControl()) {
            pending.push_back(node->getFirstChildControl());
            auto* button = dynamic_cast<Button*>(node);
            if (button != nullptr && button->type == type && button->id == id) return button;
        }
    }
    return nullptr;
}

// ---- Messages and passes

void AM_View_TagFilter::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageLayerChanged) {
        updateCategoryStates();
        updateRowVisibility();
        markContentForLayout();
    } else if (message == kMessageOpenTagGroup) {
        // The category is chosen outright here, while a press on its button toggles it. The
        // include lists stay as they are, so the delegate has nothing to hear.
        const auto category = static_cast<int64_t>(argument);
        if (selectedCategory != category) selectedCategory = category;
        // With the flat layout there is no category row and nothing to refresh; the chosen
        // category is still remembered.
        if (categoryRow != nullptr) subRowPending = rowsPending = true;
    }
    AM_TagView::receiveMessage(sender, message, argument, data);
}

bool AM_View_TagFilter::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    if (tag == kOwnMenuTag && entry->value == kEditAddClientPane) {
        std::printf("adding clientPane to %s\n", getName());
        std::printf("done adding clientPane to %s\n", getName());
        redraw();
        return true;
    }
    // Only the tags go: the categories included as a whole and the chosen category are kept.
    if (tag == 0 && (entry->value == kCommandClearTags || entry->value == kCommandClearTagsToo)) {
        includedTags.clear();
        markContentForLayout();
        redraw();
        return true;
    }
    return AM_TagView::performMenuCommand(a, tag, c, entry);
}

void AM_View_TagFilter::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    // Has to be read before the base call, which may change it; the comparison afterwards limits
    // the refresh to a real change from hidden to visible.
    const bool was = isVisible(false);
    AM_TagView::setVisible(on, layerMask, withSiblings);
    if (!on || was == isVisible(false)) return;
    updateSubCategoryStates();
    enflateChanged(nullptr);
}

void AM_View_TagFilter::layoutPass() {
    // Marked rows come first and end the pass, so a rebuild that is also pending waits for the
    // next one. Deleting buttons here rather than in the press handlers keeps the pressed button
    // alive until its handler has returned.
    if (rowsPending) {
        rowsPending = false;
        // The flag is read and cleared in one step. The sub-category row has to be refilled before
        // updateSubCategoryStates(), since its new buttons get their on or off state only there.
        if (std::exchange(subRowPending, false)) rebuildSubCategoryRow();
        updateCategoryStates();
        updateSubCategoryStates();
        markContentForLayout();
        return;
    }
    if (rebuildPending && hasValidContext()) {
        rebuildPending = false;
        rebuild();
        markContentForLayout();
    }
}

// ---- Building

void AM_View_TagFilter::forgetRows() {
    categoryRow = subCategoryRow = selectedTagsRow = flatCategoryRow = nullptr;
    subCategorySeparator = selectedTagsSeparator = nullptr;
}

void AM_View_TagFilter::rebuild() {
    // Leaves before anything is torn down, so without a catalogue the existing rows and the
    // pointers to them stay valid.
    const AM_Tags::Description* tags = catalogue();
    if (tags == nullptr) return;
    // The row pointers are cleared before the new content stack replaces the old one; the builders
    // below set only those that their layout uses, and the others stay null.
    forgetRows();
    newContentStack(layoutLineHeight);
    if (const AM_Tags::TagGroup* categories = tags->findGroupByName("Categories", AM_Tags::compareExactly)) {
        if (tags->displaysGroups)
            buildTwoLevelCategories(*tags, *categories);
        else
            buildFlatCategories(*tags, *categories);
    }
    const struct {
        const char* name;
        int32_t style;
    } sections[] = {{"Features", 0}, {"Character", 0}, {"Favourites", 2}};
    // A section whose group is absent from the catalogue is simply left out.
    for (const auto& section : sections)
        if (const AM_Tags::TagGroup* group = tags->findGroupByName(section.name, AM_Tags::compareExactly))
            buildTagSection(*tags, *group, section.style);
    layoutContent();
    if (includedTags.empty() && includedGroups.empty()) return;
    applySelection();
    // The new sub-category row is still empty at this point; the next layout pass fills it for the
    // chosen category.
    subRowPending = rowsPending = true;
}

// The row starts with the content width and no height, and belongs to nobody until the caller adds
// it to a parent. A mode of 1 is passed on as flow mode 1, any other value becomes 0.
AM_Layout::LineFlow* AM_View_TagFilter::makeRow(int32_t mode, const std::string& name) const {
    const AM_Rect& b = getBounds();
    auto* row = new AM_Layout::LineFlow(getControlHost(), AM_Rect{b.x, b.y, getContentRect().width, 0});
    row->setName((name + "-LineFlow").c_str());
    row->flowMode = mode == 1 ? 1 : 0;
    row->itemSpacing = tagItemSpacing;
    row->alignLine = tagSeparatorLineAlign;
    row->lineHeight = layoutLineHeight;
    row->setColour(nullptr, 0);
    row->setColour(nullptr, 1);
    row->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    return row;
}

AM_Layout::Spacer* AM_View_TagFilter::makeSeparator() {
    auto* spacer = new AM_Layout::Spacer(getControlHost(), AM_Rect{0, 0, 0, layoutLineHeight});
    spacer->setColour(getColour(kSeparatorLine), 1);
    spacer->lineSize = tagSeparatorLineSize;
    spacer->lineAlign = 1;
    spacer->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    return spacer;
}

// The number of states is set first, so that getState() is asked only for states the button has.
void AM_View_TagFilter::styleButton(AM_StateButton::Control& button, Style style) const {
    const StateColours* colours = style == Style::twoState ? kTwoStateColours : kFiveStateColours;
    const int32_t count = style == Style::twoState ? 2 : 5;
    button.setNumStates(count);
    for (int32_t state = 0; state < count; ++state) {
        AM_StateButton::State& look = button.getState(state);
        look.fill = getColour(colours[state].fill);
        look.frame = getColour(colours[state].frame);
        look.text = getColour(colours[state].text);
    }
    // A button restyled from five states to two could still stand at state 3, for example; it
    // falls back to 0.
    if (button.getCurrentState() >= count) button.setCurrentState(0);
}

AM_View_TagFilter::Button* AM_View_TagFilter::makeButton(ItemType type, int64_t tag, const std::string& text,
                                                         Style style) {
    auto* button = new Button(getControlHost(), type, tag, tagItemHeight);
    button->setMouseDelegate(this);
    button->setMenuDelegate(this);
    button->setTextMargins(tagTextMarginH, tagTextMarginV);
    button->setFontVOffset(tagFontVOffset);
    button->setFontSize(tagFontSize);
    button->setText(text.c_str());
    styleButton(*button, style);
    // The width is both margins plus the text width rounded up, so that a fraction of a pixel is
    // not cut off. With a margin of 6 and a text of 40.3 this gives 12 + 41 = 53. Without a
    // drawing context the text cannot be measured and only the margins count.
    float width = 2 * tagTextMarginH;
    if (AM_Context* context = drawingContext()) {
        // The context is shared with other drawing, so its font size is put back after measuring.
        const float size = context->getFontSize();
        context->setFont(button->getFont());
        context->setFontSize(tagFontSize);
        width += std::ceil(context->getTextWidth(text));
        context->setFontSize(size);
    }
    // A mark (junk or a favourite) shows with its icon.
    if (type != kCategory && PresetLibraryDoor::isMarkTag(tag)) {
        AM_Graphic* icon = favouriteMarkIcon(static_cast<int>(tag), *getControlHost());
        button->setGraphicMode(AM_StateButton::Control::kGraphicIcon);
        button->getState(0).graphic = icon;
        button->getState(1).graphic = icon;
        // Leaves room for a square icon as wide as the button is high.
        width += tagItemHeight;
    }
    button->setSize(width, tagItemHeight);
    return button;
}

// Starts from an ordinary two-state button, then cuts it to one state with its own colours, since
// it never shows on or off. Without a skin graphic an "X" serves as the label.
AM_View_TagFilter::Button* AM_View_TagFilter::makeDeleteButton(int64_t tag) {
    AM_Graphic* cross = getGraphic(kTagDeleteGraphic);
    Button* button = makeButton(kDeleteTag, tag, cross != nullptr ? "" : "X", Style::twoState);
    button->setNumStates(1);
    AM_StateButton::State& look = button->getState(0);
    look.graphic = cross;
    look.fill = getColour(kTagBackgroundDelete);
    look.frame = getColour(kTagFrameDelete);
    look.text = getColour(kTagTextDelete);
    button->setCurrentState(0);
    // Replaces the width measured by makeButton() with a square.
    button->setSize(tagItemHeight, tagItemHeight);
    return button;
}

void AM_View_TagFilter::buildTwoLevelCategories(const AM_Tags::Description& tags,
                                                const AM_Tags::TagGroup& group) {
    auto* inner = new AM_Layout::Stack(getControlHost(), AM_Rect{});
    inner->setFitToContent(true);
    inner->setColour(nullptr, 0);
    inner->setColour(nullptr, 1);
    inner->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    categoryRow = makeRow(group.mode, "Categories");
    subCategorySeparator = makeSeparator();
    subCategoryRow = makeRow(0, "SubCategories");
    selectedTagsSeparator = makeSeparator();
    selectedTagsRow = makeRow(1, "SelectedCategoryTags");
    // The order of the list is the order in the stack: each separator stands directly above the
    // row it introduces.
    for (AM_ViewControl* part :
         {static_cast<AM_ViewControl*>(categoryRow), static_cast<AM_ViewControl*>(subCategorySeparator),
          static_cast<AM_ViewControl*>(subCategoryRow), static_cast<AM_ViewControl*>(selectedTagsSeparator),
          static_cast<AM_ViewControl*>(selectedTagsRow)})
        inner->addChildControl(part, kAllLayers, false);
    // Only the category row is filled now; the two rows below depend on the selection and are
    // filled by rebuildSubCategoryRow() and rebuildSelectedTagsRow().
    for (const AM_Tags::TagGroup* sub : tags.getSubGroups(group))
        categoryRow->addChildControl(makeButton(kCategory, sub->tagGroupID, sub->name, Style::fiveState),
                                     kAllLayers, false);
    addSection(group.displayName.empty() ? group.name : group.displayName, inner);
    // Row and separator are hidden together, or a line would show above an empty space. They
    // appear once a category is chosen or a category tag is included.
    for (AM_ViewControl* hidden :
         {static_cast<AM_ViewControl*>(subCategorySeparator), static_cast<AM_ViewControl*>(subCategoryRow),
          static_cast<AM_ViewControl*>(selectedTagsSeparator), static_cast<AM_ViewControl*>(selectedTagsRow)})
        hidden->setVisible(false, kAllLayers, false);
}

void AM_View_TagFilter::buildFlatCategories(const AM_Tags::Description& tags,
                                            const AM_Tags::TagGroup& group) {
    auto* inner = new AM_Layout::Stack(getControlHost(), AM_Rect{});
    inner->setFitToContent(true);
    inner->setColour(nullptr, 0);
    inner->setColour(nullptr, 1);
    inner->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    flatCategoryRow = makeRow(group.mode, "Categories");
    inner->addChildControl(flatCategoryRow, kAllLayers, false);
    // The category level disappears here: the tags of all sub-groups follow one another in a
    // single row as plain kTag buttons, so they are handled by pressTag() and never choose a
    // category.
    for (const AM_Tags::TagGroup* sub : tags.getSubGroups(group))
        for (const AM_Tags::Tag& tag : sub->tags)
            flatCategoryRow->addChildControl(
                makeButton(kTag, tag.tagID, tags.getTagName(tag.tagID, 2), Style::fiveState), kAllLayers,
                false);
    addSection(group.displayName.empty() ? group.name : group.displayName, inner);
}

void AM_View_TagFilter::buildTagSection(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group,
                                        int32_t nameStyle) {
    AM_Layout::LineFlow* row = makeRow(group.mode, group.name);
    for (const AM_Tags::Tag& tag : group.tags) {
        // The junk mark is no filter of its own.
        if (tag.tagID == 0) continue;
        Button* button = makeButton(kTag, tag.tagID, tags.getTagName(tag.tagID, nameStyle), Style::twoState);
        if (group.mode == 1) {
            // In mode 1 an even ID and the odd ID after it exclude each other: tag 6 gets partner
            // 7, and tag 7 gets partner 6. The odd one has a different off colour, which tells the
            // two halves apart.
            const bool odd = (tag.tagID % 2) != 0;
            button->setPair(odd ? tag.tagID - 1 : tag.tagID + 1);
            if (odd) button->getState(0).fill = getColour(kTagBackgroundOffAlt);
        }
        // Buttons keep the catalogue's order. pressTag() looks for a partner directly beside the
        // pressed button, so a mode 1 group has to list each pair side by side with the lower ID
        // first.
        row->addChildControl(button, kAllLayers, false);
    }
    addSection(group.displayName.empty() ? group.name : group.displayName, row);
}
