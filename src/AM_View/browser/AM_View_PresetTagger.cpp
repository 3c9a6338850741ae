/*
 * Paints a grid of tag cells and turns clicks on them into tags added to or removed from the
 * current preset. The port's text passes through setParameterValue into selectedTags, a sorted
 * vector of tag IDs that both drawing and clicking consult. setTagGroup has to find a group before
 * any text can be parsed, and it also settles the layout by setting twoLevel or filling flatTags.
 * Painting and hit testing share cellRect, so a click lands on the cell the user sees. A click
 * changes selectedTags first and the preset afterwards. Between calls only IDs and indices are
 * kept, while groups and their tags are fetched anew.
 */
#include "AM_View/browser/AM_View_PresetTagger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

constexpr int32_t kTaggerTextTypes[] = {kParamTypeComplexText, 3, 0x304};
const AM_ViewControl_PortDescription kTaggerPorts[] = {{0, "meta text", 3, kTaggerTextTypes}};
// The order here fixes the colour slots: each constant below is the index of its name, and the
// constructor passes the count 5 to setup. A new colour needs all three changed together.
const AM_Name32 kTaggerColours[] = {"Background", "Border", "Text", "BackSelect", "TextSelect"};
constexpr int32_t kTaggerBackground = 0;
constexpr int32_t kTaggerBorder = 1;
constexpr int32_t kTaggerText = 2;
constexpr int32_t kTaggerBackSelect = 3;
constexpr int32_t kTaggerTextSelect = 4;

// The meta text a port shows and the tag group it stands for.
struct TaggerGroupOfText {
    const char* parameter;
    const char* group;
};
// setTagGroup compares the group names exactly, so these must match the catalogue's spelling to
// the letter.
constexpr TaggerGroupOfText kTaggerGroups[] = {
    {"MetaCat", "Categories"}, {"MetaF", "Features"}, {"MetaCha", "Character"}};

// Cells lie on a 1/20-pixel grid, so that neighbours meet without a gap at any scale.
float onTaggerGrid(float v) {
    // Rounds down to the next twentieth: 10.07 becomes 201.4, then 201, then 10.05. Negative
    // values move away from zero.
    return std::floor(v * 20.0f) / 20.0f;
}

// A text parameter's bytes up to its zero, never past the parameter's length.
std::string taggerParameterText(const float* value, const ParamInfo* info) {
    if (value == nullptr) return {};
    const auto* text = reinterpret_cast<const char*>(value);
    // For a text, maxValue serves as the length in bytes. Without info the room is 0 and the
    // result is an empty string, whatever value points to.
    const auto room = static_cast<std::size_t>(info != nullptr && info->maxValue > 0 ? info->maxValue : 0);
    return std::string(text, strnlen(text, room));
}

bool taggerRectHolds(const AM_Rect& r, AM_Point p) {
    // The right and bottom edges are excluded, so a point on the edge where two cells meet belongs
    // only to the cell that starts there.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

} // namespace

AM_View_PresetTagger::AM_View_PresetTagger(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("PresetTagger");
    setup({.numPorts = 1, .ports = kTaggerPorts, .numColours = 5, .colourNames = kTaggerColours});
    // A default that takes effect only if the catalogue can be reached now. Otherwise groupId
    // stays empty until connectParameterPort or another caller chooses a group.
    setTagGroup("Categories");
}

AM_View_PresetTagger::~AM_View_PresetTagger() = default;

AM_ViewControl* AM_View_PresetTagger::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // bounds is dereferenced here, so it must not be null.
    return new AM_View_PresetTagger(host, *bounds);
}

ModulePresetList* AM_View_PresetTagger::presetList() const {
    AM_View_Interface* link = bridge();
    return link != nullptr ? link->getModulePresetList(kListName) : nullptr;
}

const AM_Tags::Description* AM_View_PresetTagger::catalogue() const {
    ModulePresetList* list = presetList();
    return list != nullptr ? PresetLibraryDoor(*list).tagCatalogue() : nullptr;
}

const AM_Tags::TagGroup* AM_View_PresetTagger::shownGroup() const {
    // The pointer returned belongs to the catalogue just fetched. Callers use it within one call
    // and don't store it, because the next lookup may meet another catalogue.
    const AM_Tags::Description* tags = groupId ? catalogue() : nullptr;
    if (tags == nullptr) return nullptr;
    for (const auto& group : tags->groups)
        if (group->tagGroupID == *groupId) return group.get();
    return nullptr;
}

// ---- The group

void AM_View_PresetTagger::setTagGroup(const std::string& name) {
    const AM_Tags::Description* tags = catalogue();
    if (tags == nullptr) return;
    // Everything derived from the old group is dropped before the new one is looked up, so an
    // unknown name ends with no group at all. selectedTags is not touched here; it changes when
    // the next text is parsed.
    expandedSubGroup = -1;
    flatTags.clear();
    groupId.reset();
    twoLevel = false;
    if (name.empty()) return;
    const AM_Tags::TagGroup* group = tags->findGroupByName(name, AM_Tags::compareExactly);
    if (group == nullptr) return;
    groupId = group->tagGroupID;
    const std::vector<const AM_Tags::TagGroup*> subGroups = tags->getSubGroups(*group);
    // The size of the largest sub-group, its first tag included. Below 2, no sub-group has a tag
    // besides its first, so neither the two columns nor the flat list is set up, and leftItems
    // falls back to the group's own tags or one item per sub-group.
    std::size_t maxSub = 0;
    for (const AM_Tags::TagGroup* sub : subGroups)
        maxSub = std::max(maxSub, sub->tags.size());
    if (maxSub < 2) return;
    if (tags->displaysGroups) {
        twoLevel = true;
        const auto children = static_cast<int32_t>(tags->countChildren(*group));
        // Both columns share one row count, so it must fit the longer one. The 1 is taken off
        // because a sub-group's first tag stands in the left column. With 10 rows, 12 children and
        // a largest sub-group of 9 tags this gives max(10, 12, 8) = 12. The count is never lowered
        // here, so a group chosen later keeps the raised value.
        rows = std::max({rows, children, static_cast<int32_t>(maxSub) - 1});
        return;
    }
    // Flat layout: the first tags are included too, and the order is that of the sub-groups. Only
    // IDs are stored, so leftItems asks the current catalogue for the texts.
    for (const AM_Tags::TagGroup* sub : subGroups)
        for (const AM_Tags::Tag& tag : sub->tags)
            flatTags.push_back(tag.tagID);
}

// ---- The items and their cells

std::vector<AM_View_PresetTagger::Item> AM_View_PresetTagger::leftItems() const {
    // The sources are tried in a fixed order: the flat list, the group's own tags, then one item
    // per sub-group. In the last case a sub-group without tags still gets an item, so that an
    // item's position equals its sub-group's index. expandedSubGroup and subGroupIsOn depend on
    // that match.
    const AM_Tags::TagGroup* group = shownGroup();
    if (group == nullptr) return {};
    // A group can only come from a catalogue, so a non-null group means catalogue() has just
    // returned one.
    const AM_Tags::Description& tags = *catalogue();
    std::vector<Item> items;
    if (!flatTags.empty()) {
        for (const int64_t tag : flatTags)
            items.push_back({tag, tags.getTagName(tag, 2)});
        return items;
    }
    if (!group->tags.empty()) {
        for (const AM_Tags::Tag& tag : group->tags)
            items.push_back({tag.tagID, tag.name});
        return items;
    }
    // A sub-group stands for itself by its first tag.
    for (const AM_Tags::TagGroup* sub : tags.getSubGroups(*group))
        items.push_back(sub->tags.empty() ? Item{} : Item{sub->tags.front().tagID, sub->tags.front().name});
    return items;
}

// Lists the expanded sub-group's tags from the second on, so right item j is tag j + 1 of the
// sub-group. A sub-group of four tags yields three items. A non-empty result also tells mouseDown
// that the layout is two-level and the expanded index is in range.
std::vector<AM_View_PresetTagger::Item> AM_View_PresetTagger::rightItems() const {
    const AM_Tags::TagGroup* group = twoLevel && expandedSubGroup >= 0 ? shownGroup() : nullptr;
    if (group == nullptr) return {};
    const std::vector<const AM_Tags::TagGroup*> subGroups = catalogue()->getSubGroups(*group);
    // The index was stored earlier while the sub-groups are read now, so it is checked again
    // before use.
    if (expandedSubGroup >= static_cast<int32_t>(subGroups.size())) return {};
    std::vector<Item> items;
    const std::vector<AM_Tags::Tag>& own = subGroups[static_cast<std::size_t>(expandedSubGroup)]->tags;
    for (std::size_t j = 1; j < own.size(); ++j)
        items.push_back({own[j].tagID, own[j].name});
    return items;
}

// The flat layout rounds up: 23 tags at 10 rows give (23 + 9) / 10 = 3 columns. Otherwise the
// children are counted: 12 at 10 rows give 12 / 10 + 1 = 2.
int32_t AM_View_PresetTagger::columnCount(const AM_Tags::Description& tags,
                                          const AM_Tags::TagGroup& group) const {
    const int32_t perColumn = std::max(rows, 1);
    // Flat: as many columns as the items need, so every tag has a cell inside the control.
    if (!flatTags.empty())
        return std::max((static_cast<int32_t>(flatTags.size()) + perColumn - 1) / perColumn, 1);
    return static_cast<int32_t>(tags.countChildren(group)) / perColumn + 1;
}

// The column argument counts only in the two-level layout; elsewhere column and row both follow
// from index, so callers may pass 0. With a width of 300 and an arrow of 20, two-level cells are
// (300 - 20) / 2 = 140 wide, and the right column starts 140 + 20 = 160 from the left edge.
AM_Rect AM_View_PresetTagger::cellRect(int32_t column, int32_t index) const {
    const AM_Rect& b = getBounds();
    const AM_Tags::TagGroup* group = shownGroup();
    // Keeps the divisions and the remainder below from meeting a zero row count.
    const int32_t perColumn = std::max(rows, 1);
    float width = b.width;
    int32_t columns = 1;
    int32_t row = index;
    if (twoLevel) {
        width -= arrowWidth;
        columns = 2;
    } else if (group != nullptr && group->mode == 1) {
        // Pairs lie side by side, filled row by row: item 5 goes to column 1, row 2.
        columns = 2;
        column = index % 2;
        row = index / 2;
    } else {
        // Filled column by column: with 10 rows, item 23 goes to row 3 of column 2.
        row = index % perColumn;
        column = index / perColumn;
        columns = group != nullptr ? columnCount(*catalogue(), *group) : 1;
    }
    const float cellHeight = b.height / static_cast<float>(perColumn);
    const float cellWidth = width / static_cast<float>(columns);
    float x = b.x + cellWidth * static_cast<float>(column);
    if (twoLevel && column == 1) x += arrowWidth;
    return {onTaggerGrid(x), onTaggerGrid(b.y + cellHeight * static_cast<float>(row)),
            onTaggerGrid(cellWidth), onTaggerGrid(cellHeight)};
}

// Tests the same rectangles that draw paints. In the two-level layout a point in the strip of the
// arrow hits neither column and gives -1.
int32_t AM_View_PresetTagger::leftItemAt(AM_Point point, const std::vector<Item>& items) const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (taggerRectHolds(cellRect(0, static_cast<int32_t>(i)), point)) return static_cast<int32_t>(i);
    return -1;
}

int32_t AM_View_PresetTagger::rightItemAt(AM_Point point, const std::vector<Item>& items) const {
    for (std::size_t j = 0; j < items.size(); ++j)
        if (taggerRectHolds(cellRect(1, static_cast<int32_t>(j)), point)) return static_cast<int32_t>(j);
    return -1;
}

bool AM_View_PresetTagger::subGroupIsOn(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group,
                                        int32_t item) const {
    const std::vector<const AM_Tags::TagGroup*> subGroups = tags.getSubGroups(group);
    // The index comes from the item list while the sub-groups are fetched here, so one outside
    // their range counts as off.
    if (item < 0 || item >= static_cast<int32_t>(subGroups.size())) return false;
    const std::vector<AM_Tags::Tag>& own = subGroups[static_cast<std::size_t>(item)]->tags;
    return std::any_of(own.begin(), own.end(), [this](const AM_Tags::Tag& tag) { return isOn(tag.tagID); });
}

void AM_View_PresetTagger::expandFirstOn() {
    // An expansion already in place is kept, even when another preset's tags arrive; only
    // setTagGroup sets it back to -1. Outside the two-level layout the index is stored as well,
    // but rightItems and draw ignore it there.
    if (expandedSubGroup != -1) return;
    const AM_Tags::TagGroup* group = shownGroup();
    if (group == nullptr) return;
    const std::vector<Item> items = leftItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        if (isOn(items[i].tag) || (twoLevel && subGroupIsOn(*catalogue(), *group, index))) {
            expandedSubGroup = index;
            return;
        }
    }
}

// ---- The port

void AM_View_PresetTagger::connectParameterPort(int32_t port, ParamInfo* info) {
    // The group is chosen first because setParameterValue drops a text when no group is shown. The
    // engine's text is read last because readEngineText takes the parameter from the port's
    // record. A parameter with none of the three names leaves the current group in place.
    if (port == 0 && info != nullptr)
        for (const TaggerGroupOfText& row : kTaggerGroups)
            if (info->matchesName(row.parameter)) setTagGroup(row.group);
    AM_FontControl::connectParameterPort(port, info);
    if (port == 0) readEngineText();
}

// The bridge hands out no value for a text, and the engine tells the editor nothing when a preset it loads
// changes the text: the tagger reads the parameter's current text itself.
void AM_View_PresetTagger::readEngineText() {
    // Ends in setParameterValue, the same path as an ordinary change of value. If the parameter,
    // the bridge or its record is missing, the cells stay as they are.
    const AM_ViewControl_Port* record = getPortRecord(0);
    if (record == nullptr || record->parameter == nullptr) return;
    AM_View_Interface* link = bridge();
    if (const void* data = link != nullptr ? link->getParameterRecord(record->parameter->ParamID) : nullptr)
        setParameterValue(0, static_cast<const float*>(data));
}

void AM_View_PresetTagger::setParameterValue(int32_t port, const float* value) {
    AM_FontControl::setParameterValue(port, value);
    const AM_Tags::TagGroup* group = port == 0 ? shownGroup() : nullptr;
    if (group == nullptr) return;
    const AM_ViewControl_Port* record = getPortRecord(0);
    const std::string text = taggerParameterText(value, record != nullptr ? record->parameter : nullptr);
    // An empty or null text switches all cells off. isOn, putIn and takeOut search this vector by
    // bisection, so they rely on parseTagList returning the IDs in ascending order.
    selectedTags.clear();
    if (!text.empty()) selectedTags = catalogue()->parseTagList(text, *group);
    expandFirstOn();
    redraw();
}

// ---- Clicks

bool AM_View_PresetTagger::mouseDown(AM_Point point, uint32_t) {
    const AM_Tags::TagGroup* group = shownGroup();
    ModulePresetList* list = presetList();
    if (group != nullptr && list != nullptr) {
        const AM_Tags::Description& tags = *catalogue();
        // The items are collected once per click, so the index found by the hit test and the tag
        // taken from the vector belong together. The right column is tried only when the left one
        // was missed.
        const std::vector<Item> left = leftItems();
        if (const int32_t i = leftItemAt(point, left); i >= 0) {
            clickLeft(*list, tags, *group, i, left[static_cast<std::size_t>(i)].tag);
        } else if (const std::vector<Item> right = rightItems(); !right.empty()) {
            // The right items are not empty, so expandedSubGroup is a valid index into the
            // sub-groups and the chosen sub-group has at least two tags, which clickRight needs.
            if (const int32_t j = rightItemAt(point, right); j >= 0)
                clickRight(*list, *tags.getSubGroups(*group)[static_cast<std::size_t>(expandedSubGroup)],
                           right[static_cast<std::size_t>(j)].tag);
        }
    }
    redraw();
    return false;
}

void AM_View_PresetTagger::doubleClick(AM_Point point, uint32_t modifiers) {
    mouseDown(point, modifiers);
}

void AM_View_PresetTagger::clickLeft(ModulePresetList& list, const AM_Tags::Description& tags,
                                     const AM_Tags::TagGroup& group, int32_t item, int64_t tag) {
    // In two columns the first click on a sub-group only shows its tags.
    if (twoLevel && item != expandedSubGroup) {
        expandedSubGroup = item;
        return;
    }
    // A sub-group without tags can be expanded, but it has no tag to switch.
    if (tag == -1) return;
    if (isOn(tag))
        switchOff(list, tags, group, item, tag);
    else
        switchOn(list, tags, group, item, tag);
}

void AM_View_PresetTagger::switchOn(ModulePresetList& list, const AM_Tags::Description& tags,
                                    const AM_Tags::TagGroup& group, int32_t item, int64_t tag) {
    if (twoLevel) {
        // A sub-group with specific tags on: the click switches those off and leaves it at that.
        const std::vector<int64_t> specific = takeOutSpecificTags(tags, group, item);
        for (const int64_t each : specific)
            removeFromPreset(list, each, true);
        if (!specific.empty()) return;
    }
    // The cell goes on before the preset is asked, because addToPreset takes it out again if the
    // tag is refused.
    putIn(tag);
    if (group.mode == 1) {
        // A pair is an even ID and the odd one after it: the partner of 6 is 7, and that of 7 is
        // 6. The partner leaves the preset before the new tag enters, so the two are never in it
        // together.
        const int64_t partner = tag % 2 != 0 ? tag - 1 : tag + 1;
        if (isOn(partner)) {
            takeOut(partner);
            removeFromPreset(list, partner, false);
        }
    }
    addToPreset(list, tag);
}

void AM_View_PresetTagger::switchOff(ModulePresetList& list, const AM_Tags::Description& tags,
                                     const AM_Tags::TagGroup& group, int32_t item, int64_t tag) {
    // In the two-level layout the whole sub-group goes off: its own tag and any specific ones
    // leave the cells, then the preset, with the own tag removed last.
    takeOut(tag);
    if (twoLevel)
        for (const int64_t each : takeOutSpecificTags(tags, group, item))
            removeFromPreset(list, each, false);
    removeFromPreset(list, tag, true);
}

// Works on a sub-group's own tag, the first, and the specific ones after it. With tags 10, 11 and
// 12 and only 10 on, a click on 11 leaves 11, and a click on 12 then leaves 11 and 12. Switching
// both off again brings 10 back. The sub-group must not be empty, since its first tag is read at
// once.
void AM_View_PresetTagger::clickRight(ModulePresetList& list, const AM_Tags::TagGroup& subGroup,
                                      int64_t tag) {
    const int64_t own = subGroup.tags.front().tagID;
    if (!isOn(tag)) {
        // A specific tag replaces the sub-group's own.
        putIn(tag);
        if (isOn(own)) {
            takeOut(own);
            removeFromPreset(list, own, false);
        }
        addToPreset(list, tag);
        return;
    }
    takeOut(tag);
    removeFromPreset(list, tag, true);
    // The last specific tag gone, the sub-group stands for itself again.
    const bool anySpecific = std::any_of(subGroup.tags.begin() + 1, subGroup.tags.end(),
                                         [this](const AM_Tags::Tag& each) { return isOn(each.tagID); });
    if (anySpecific) return;
    putIn(own);
    addToPreset(list, own);
}

// Changes only the cells and returns the IDs, so that the caller can remove the same tags from the
// preset. The loop walks the catalogue's tags, not selectedTags, so erasing from the latter does
// not disturb it.
std::vector<int64_t> AM_View_PresetTagger::takeOutSpecificTags(const AM_Tags::Description& tags,
                                                               const AM_Tags::TagGroup& group, int32_t item) {
    const std::vector<const AM_Tags::TagGroup*> subGroups = tags.getSubGroups(group);
    if (item < 0 || item >= static_cast<int32_t>(subGroups.size())) return {};
    const std::vector<AM_Tags::Tag>& own = subGroups[static_cast<std::size_t>(item)]->tags;
    std::vector<int64_t> taken;
    for (std::size_t j = 1; j < own.size(); ++j)
        if (isOn(own[j].tagID)) {
            takeOut(own[j].tagID);
            taken.push_back(own[j].tagID);
        }
    return taken;
}

// Needs selectedTags in ascending order; out of order, the search could miss a tag that is there.
bool AM_View_PresetTagger::isOn(int64_t tag) const {
    return std::binary_search(selectedTags.begin(), selectedTags.end(), tag);
}

void AM_View_PresetTagger::putIn(int64_t tag) {
    // Inserts at the sorted place and leaves out duplicates: 5 put into {3, 7, 9} lands before 7,
    // while 7 changes nothing.
    const auto at = std::lower_bound(selectedTags.begin(), selectedTags.end(), tag);
    if (at == selectedTags.end() || *at != tag) selectedTags.insert(at, tag);
}

void AM_View_PresetTagger::takeOut(int64_t tag) {
    // A tag that is not there is ignored, so callers need not check first.
    const auto at = std::lower_bound(selectedTags.begin(), selectedTags.end(), tag);
    if (at != selectedTags.end() && *at == tag) selectedTags.erase(at);
}

void AM_View_PresetTagger::addToPreset(ModulePresetList& list, int64_t tag) {
    const std::optional<int64_t> preset = list.getCurrentPresetId();
    if (!preset || list.tags().addPresetTag(*preset, tag, 2)) return;
    // Callers have already put the tag in, so a refusal has to undo that for the cell to match the
    // preset again.
    takeOut(tag);
    if (AM_ViewControlHost* host = getControlHost())
        host->showPresetListMessageBox(kRefusedTitle, kRefusedText);
}

// Without a current preset only the cells change, as when adding. Each removal that passes update
// as false is followed by another change to the preset within the same click.
void AM_View_PresetTagger::removeFromPreset(ModulePresetList& list, int64_t tag, bool update) {
    if (const std::optional<int64_t> preset = list.getCurrentPresetId())
        list.tags().removePresetTag(*preset, tag, update);
}

// ---- Drawing

AM_Colour* AM_View_PresetTagger::colourOr(int32_t slot, AM_Colour* fallback) const {
    // The control's own colour wins over the fallback. drawCell chains these calls, so a selected
    // cell without a BackSelect colour gets the ordinary background.
    AM_Colour* colour = getColour(slot);
    return colour != nullptr ? colour : fallback;
}

void AM_View_PresetTagger::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Tags::TagGroup* group = shownGroup();
    if (group == nullptr) return;
    // Drawing can therefore change expandedSubGroup: after setTagGroup it may still be -1 here
    // although some tag is on.
    expandFirstOn();
    const std::vector<Item> left = leftItems();
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        // In the left column a sub-group is also lit when only one of its specific tags is on, so
        // the user can find it without expanding it.
        const bool on = isOn(left[i].tag) || (twoLevel && subGroupIsOn(*catalogue(), *group, index));
        drawCell(context, cellRect(0, index), left[i].text, on);
    }
    // With nothing on and nothing clicked no sub-group is expanded, and the space for the arrow
    // and the right column stays empty.
    if (!twoLevel || expandedSubGroup < 0) return;
    drawArrow(context);
    const std::vector<Item> right = rightItems();
    for (std::size_t j = 0; j < right.size(); ++j)
        drawCell(context, cellRect(1, static_cast<int32_t>(j)), right[j].text, isOn(right[j].tag));
}

void AM_View_PresetTagger::drawCell(AM_Context* context, const AM_Rect& cell, const std::string& text,
                                    bool on) const {
    AM_ViewControlHost* host = getControlHost();
    AM_Colour* fill = colourOr(kTaggerBackground, host != nullptr ? host->getColour("grey") : nullptr);
    AM_Colour* textColour = colourOr(kTaggerText, host != nullptr ? host->getColour("white") : nullptr);
    AM_Colour* border = colourOr(kTaggerBorder, host != nullptr ? host->getColour("black") : nullptr);
    context->setPaintColour(on ? colourOr(kTaggerBackSelect, fill) : fill);
    context->fillRect(&cell);
    // Half a pixel inwards, so that a line one pixel wide centred on the frame stays inside the
    // cell: from 10 to 110 the frame runs from 10.5 to 109.5.
    const AM_Rect frame{cell.x + 0.5f, cell.y + 0.5f, cell.width - 1.0f, cell.height - 1.0f};
    context->setPaintColour(border);
    context->frameRect(&frame, 1.0f);
    context->setPaintColour(on ? colourOr(kTaggerTextSelect, textColour) : textColour);
    // The offset moves the text box without shortening it, so the text shifts by the full
    // fontVOffset under any vertical alignment.
    const AM_Rect textBox{cell.x, cell.y + fontVOffset, cell.width, cell.height};
    context->drawText(text.c_str(), &textBox, fontAlignment, fontVAlignment == 1);
}

void AM_View_PresetTagger::drawArrow(AM_Context* context) const {
    // The triangle stands on the right edge of the expanded left cell and points into the strip
    // that cellRect keeps free. With cells 140 wide and an arrow of 20, its tip reaches 160, where
    // the right column starts. draw calls this only with a sub-group expanded, so the index is not
    // negative.
    const AM_Rect cell = cellRect(0, expandedSubGroup);
    const float right = cell.x + cell.width;
    const AM_Point triangle[] = {
        {right, cell.y}, {right, cell.y + cell.height}, {right + arrowWidth, cell.y + cell.height / 2}};
    AM_ViewControlHost* host = getControlHost();
    context->setPaintColour(colourOr(kTaggerBorder, host != nullptr ? host->getColour("black") : nullptr));
    context->fillPath(std::vector<AM_Point>(std::begin(triangle), std::end(triangle)));
}

// ---- Visibility and properties

void AM_View_PresetTagger::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    AM_FontControl::setVisible(on, layerMask, withSiblings);
    // What shows is the loaded preset's tags, whichever preset was loaded while the tagger was hidden.
    if (on) readEngineText();
    AM_ViewControlHost* host = getControlHost();
    // Hiding is reported too, with 0 as the argument. Nothing is sent while the host is closing.
    if (!twoLevel || host == nullptr || host->isClosing()) return;
    if (AM_ViewControl* root = host->getRootControl())
        root->sendMessage(0, kMessageTaggerShown, on ? 1 : 0, this);
}

void AM_View_PresetTagger::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // The engine's text is read where it lies, as the load left it: no file, and no wait for the audio
    // thread. A hidden tagger reads it when it shows.
    if (message == AM_PresetListMessage::kCurrentPresetName && isVisible(false)) readEngineText();
    // The base gets every message, including the one acted on above.
    AM_FontControl::receiveMessage(sender, message, argument, data);
}

int32_t AM_View_PresetTagger::getPropertyList(AM_View_PropertyInfo* list) {
    // The base fills the front of the list and its count says where the two entries here go, so
    // the caller's array needs room for both beyond the base's.
    const int32_t count = AM_FontControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    // Both entries carry the address of a member, so they must not be used after the control is
    // gone. No cell geometry is cached, so the next cellRect call uses a changed value.
    own[0] = {PropertyType::floatValue, "ArrowWidth", nullptr, &arrowWidth, 5, 40, 20, 1, 0};
    own[1] = {PropertyType::integer, "Rows", nullptr, &rows, 5, 20, 10, 1, 0};
    return count + 2;
}
