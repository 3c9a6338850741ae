/*
 * Lays out, scrolls, pages and paints a table of rows whose cells are drawn by its columns.
 * Construction gives the elements their slots, table and property defaults, then computes the
 * layout; draw clamps the scroll offset, paints the visible lines and adds the toolbar and
 * scrollbar where they belong. Tables joined as master and follower show consecutive rows of one
 * list: the first keeps the page for all of them, and the others derive their first row from it
 * and from the line counts before them. Property and chain changes therefore end in a new layout
 * and a redraw.
 */
#include "AM_View/tables/AM_View_AbstractTableControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/tables/AM_View_TableServices.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// A name's position is its slot number, so the order must match kBackground, kBorder and the other
// constants, and kNumBaseColours must equal the 13 names here: setUpSlots hands out the slots from
// there on to the elements.
const AM_Name32 kTableColourNames[] = {"Background",         "Border",         "Text",
                                       "BackgroundInactive", "BorderInactive", "TextInactive",
                                       "TextHighLight",      "ScrollbarBG",    "ScrollbarHandle",
                                       "HeaderTextColour",   "currentRowBG",   "currentRowText",
                                       "toolbarInactiveBG"};
// Position is slot here too: the two constants below index this list, and the elements' graphics
// begin at 2.
const AM_Name32 kTableGraphicNames[] = {"ScrollUp", "ScrollDown"};
constexpr int32_t kNumTableGraphics = 2;
constexpr int32_t kTableGraphicScrollUp = 0;
constexpr int32_t kTableGraphicScrollDown = 1;
// Rows the pending row may scroll to at once when adding: clamped to the end at the next paint.
constexpr int32_t kScrollToEnd = 2000;

// A page action remembers its table and steps its page.
class TablePageAction final : public View_ButtonAction {
public:
    TablePageAction(AM_View_AbstractTableControl* owner, const char* name, int32_t step)
        : View_ButtonAction(owner, name, false), table(owner), step(step) {}
    // setPage clamps the sum, so a step past the first or last page leaves the page as it is.
    void perform(View_ButtonActionClient*) override { table->setPage(table->getPage() + step); }

private:
    AM_View_AbstractTableControl* table;
    int32_t step;
};

} // namespace

AM_View_AbstractTableControl::AM_View_AbstractTableControl(
    AM_ViewControlHost* host, const AM_Rect& bounds,
    std::vector<std::unique_ptr<AbstractTableColumn>> ownColumns,
    std::vector<std::unique_ptr<TableToolbarButton>> buttons)
    : AM_FontControl(host, bounds), columns(std::move(ownColumns)), toolbarButtons(std::move(buttons)) {
    // Slots come before setTable, so tableAttached already finds the slot numbers filled in;
    // defaults come before the layout, which reads widths and gaps. Virtual calls made from here
    // reach this class's own versions, so entries that a derived table adds to getPropertyList get
    // no default at this point.
    setUpSlots();
    for (auto& column : columns)
        column->setTable(this);
    for (auto& button : toolbarButtons)
        button->setTable(this);
    applyPropertyDefaults();
    createPageActions();
    updateLayout();
}

AM_View_AbstractTableControl::~AM_View_AbstractTableControl() {
    // The chain partners and the buttons that name our actions must not keep pointers to us.
    if (master != nullptr && master->follower == this) master->follower = nullptr;
    // The check leaves a partner alone that has since been tied to another table.
    if (follower != nullptr && follower->master == this) follower->master = nullptr;
}

void AM_View_AbstractTableControl::setUpSlots() {
    std::vector<AM_Name32> colourNames(std::begin(kTableColourNames), std::end(kTableColourNames));
    std::vector<AM_Name32> graphicNames(std::begin(kTableGraphicNames), std::end(kTableGraphicNames));
    std::vector<AM_TableElement*> elements;
    for (auto& column : columns)
        elements.push_back(column.get());
    for (auto& button : toolbarButtons)
        elements.push_back(button.get());
    // The table's own names are in front, then those of the columns, then those of the buttons. If
    // the first column is a float slider, its three colours take slots 13, 14 and 15 and its two
    // graphics 2 and 3.
    for (AM_TableElement* element : elements) {
        for (int32_t i = 0; i < element->getColourCount(); ++i)
            colourNames.push_back(element->getColourInfo(i).name);
        for (int32_t i = 0; i < element->getGraphicCount(); ++i)
            graphicNames.push_back(element->getGraphicInfo(i).name);
    }
    setup({.numColours = static_cast<int32_t>(colourNames.size()),
           .colourNames = colourNames.data(),
           .numGraphics = static_cast<int32_t>(graphicNames.size()),
           .graphicNames = graphicNames.data()});
    // Each element's entry learns the slot of its name; of duplicates the last slot wins.
    for (std::size_t slot = kNumTableGraphics; slot < graphicNames.size(); ++slot) {
        bool found = false;
        for (AM_TableElement* element : elements)
            for (int32_t i = 0; i < element->getGraphicCount(); ++i) {
                const ElementResourceInfo info = element->getGraphicInfo(i);
                // Two sliders as the first columns request SliderHandleNeutral at slots 13 and 16.
                // Both match on both passes, so both end up with 16 and share one colour.
                if (std::strcmp(info.name.text, graphicNames[slot].text) != 0) continue;
                *info.index = static_cast<int32_t>(slot);
                found = true;
            }
        // The names past the table's own came from the elements a moment ago, so this reports an
        // element that answers differently the second time.
        if (!found) AM_STD::debugPrintf("Error: setGraphicIndex failed for: %s", graphicNames[slot].text);
    }
    for (std::size_t slot = kNumBaseColours; slot < colourNames.size(); ++slot) {
        bool found = false;
        for (AM_TableElement* element : elements)
            for (int32_t i = 0; i < element->getColourCount(); ++i) {
                const ElementResourceInfo info = element->getColourInfo(i);
                if (std::strcmp(info.name.text, colourNames[slot].text) != 0) continue;
                *info.index = static_cast<int32_t>(slot);
                found = true;
            }
        if (!found) AM_STD::debugPrintf("Error: setColourIndex failed for: %s", colourNames[slot].text);
    }
}

void AM_View_AbstractTableControl::applyPropertyDefaults() {
    AM_View_PropertyInfo list[kMaxProperties + 1];
    const int32_t count = getPropertyList(list);
    for (int32_t i = 0; i < count; ++i) {
        AM_View_PropertyInfo& entry = list[i];
        // Writing through the entry overwrites the initial values of the fields, those of the
        // columns and buttons included. An entry that is neither float nor integer is logged and
        // its field left untouched.
        if (entry.type == PropertyType::floatValue)
            *static_cast<float*>(entry.value) = entry.defaultValue;
        else if (entry.type == PropertyType::integer)
            *static_cast<int32_t*>(entry.value) = static_cast<int32_t>(entry.defaultValue);
        else
            AM_STD::debugPrint(
                "AM_View_AbstractTableControl::AM_View_AbstractTableControl Error missing value type");
    }
}

void AM_View_AbstractTableControl::createPageActions() {
    actions.push_back(std::make_unique<TablePageAction>(this, "next Page", 1));
    actions.push_back(std::make_unique<TablePageAction>(this, "previous Page", -1));
}

void AM_View_AbstractTableControl::getButtonActions(std::vector<View_ButtonAction*>& list) {
    // The ids carry the table's current name: a table renamed since keeps buttons finding it.
    for (auto& action : actions) {
        action->setActionName(action->getActionName().c_str());
        list.push_back(action.get());
    }
}

// ---- Properties

int32_t AM_View_AbstractTableControl::getPropertyList(AM_View_PropertyInfo* list) {
    // The base class writes first and its answer is the index where this table's entries go on;
    // those of the columns and buttons come last.
    int32_t count = AM_FontControl::getPropertyList(list);
    const AM_View_PropertyInfo own[] = {
        {PropertyType::floatValue, "headerFontSize", nullptr, &headerFontSize, 0, 50, 10, 1, 0},
        {PropertyType::integer, "maxDisplayedRows", nullptr, &maxDisplayedRows, 1, 70, 15, 1, 0},
        {PropertyType::floatValue, "gapYRow", nullptr, &gapYRow, 1, 50, 10, 1, 0},
        {PropertyType::floatValue, "gapXColumn", nullptr, &gapXColumn, 1, 50, 10, 1, 0},
        {PropertyType::floatValue, "rowHeightFactor", nullptr, &rowHeightFactor, 1, 10, 1.2f, 0.1f, 0},
        {PropertyType::floatValue, "headerOffsetY", nullptr, &headerOffsetY, 0, 200, 10, 1, 0},
        {PropertyType::floatValue, "offsetYToolbar", nullptr, &offsetYToolbar, 0, 200, 20, 1, 0},
        {PropertyType::floatValue, "offsetXRowIndex", nullptr, &offsetXRowIndex, 1, 200, 10, 1, 0},
        {PropertyType::floatValue, "widthScrollbar", nullptr, &widthScrollbar, 1, 200, 10, 1, 0},
        {PropertyType::floatValue, "offsetXScrollbar", nullptr, &offsetXScrollbar, 0, 200, 0, 1, 0},
    };
    // Entries beyond kMaxProperties are dropped without a word here, while appendElementProperties
    // logs the overflow and stops.
    for (const AM_View_PropertyInfo& entry : own)
        if (count < kMaxProperties) list[count++] = entry;
    return appendElementProperties(list, count);
}

int32_t AM_View_AbstractTableControl::appendElementProperties(AM_View_PropertyInfo* list, int32_t count) {
    std::vector<AM_TableElement*> elements;
    for (auto& column : columns)
        elements.push_back(column.get());
    for (auto& button : toolbarButtons)
        elements.push_back(button.get());
    // Each element fills a room of its own; only what fits the caller's kMaxProperties records is copied.
    AM_View_PropertyInfo scratch[kMaxProperties];
    for (AM_TableElement* element : elements) {
        const int32_t n = std::min(element->getPropertyList(scratch), kMaxProperties);
        for (int32_t i = 0; i < n; ++i) {
            if (count >= kMaxProperties) {
                AM_STD::debugPrint("ERROR: wow?! many properties?");
                return count;
            }
            list[count++] = scratch[i];
        }
    }
    return count;
}

void AM_View_AbstractTableControl::outputProperties(std::FILE* file) {
    AM_FontControl::outputProperties(file);
    if (file == nullptr) return;
    if (deleteAllPane != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='deleteAllPane' id='1' value='%s'", getName(),
                     deleteAllPane->getName());
    // The link is written on the follower's side only. Reading it back calls setFollowerTable on
    // the named master, which restores the pointers of both tables.
    if (master != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='masterTable' id='1' value='%s'", getName(),
                     master->getName());
}

void AM_View_AbstractTableControl::setProperty(const char* name, int32_t id, const char* text) {
    AM_FontControl::setProperty(name, id, text);
    // The base class has been given the property by now; without a name or a text there is nothing
    // to look up, and no new layout follows.
    if (name == nullptr || text == nullptr) return;
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    if (std::strcmp(name, "deleteAllPane") == 0) {
        // The search starts at the root control, so the pane must already exist below it when the
        // property arrives. If it is not found, the previous pane stays.
        auto* pane =
            root != nullptr ? dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, text)) : nullptr;
        if (pane == nullptr)
            AM_STD::debugPrintf("WOOOPS... %s wants deleteAllPane %s, but it doesn't exist...\n", getName(),
                                text);
        else
            deleteAllPane = pane;
    } else if (std::strcmp(name, "masterTable") == 0) {
        setMasterByName(text);
    } else if (std::strcmp(name, "displayTextAlignment") == 0) {
        setFontAlignment(std::atoi(text));
    } else if (std::strcmp(name, "displayTextVAlignment") == 0) {
        setFontVAlignment(std::atoi(text));
    } else if (std::strcmp(name, "displayTextVOffset") == 0) {
        setFontVOffset(std::strtof(text, nullptr));
    } else if (std::strcmp(name, "calculatedOffsetXScrollbar") == 0) {
        scrollbarX = std::strtof(text, nullptr);
    }
    // Runs whatever the name was, since the base class may have just written a gap, a width or a
    // row count that the layout is built from.
    updateLayout();
    redraw();
}

void AM_View_AbstractTableControl::setMasterByName(const char* name) {
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    auto* table = root != nullptr
                      ? dynamic_cast<AM_View_AbstractTableControl*>(AM_GuiObject::findByName(root, name))
                      : nullptr;
    if (table == nullptr) {
        AM_STD::debugPrintf("WOOOPS... %s wants masterTable %s, but it doesn't exist...\n", getName(), name);
        return;
    }
    // The roles turn round here: the named table is asked to take this one as its follower, so the
    // loop check and the untying of old partners apply to links made by name as well.
    table->setFollowerTable(this);
}

// ---- Chains

bool AM_View_AbstractTableControl::setFollowerTable(AM_View_AbstractTableControl* table) {
    // A table already up our chain (or we ourselves) as follower would close a loop that every chain walk
    // would follow forever.
    for (AM_View_AbstractTableControl* t = this; t != nullptr && table != nullptr; t = t->master)
        if (t == table) {
            AM_STD::debugPrintf("%s refuses %s as follower: the chain would loop", getName(),
                                table->getName());
            return false;
        }
    // Old partners are untied before the new link is made. If A was followed by B and C now takes
    // B, A loses its follower and B's master becomes C. B keeps its own follower, so the rest of
    // its chain comes along. A null table only unties.
    if (follower != nullptr && follower != table) follower->master = nullptr;
    if (table != nullptr) {
        if (table->master != nullptr && table->master != this) table->master->follower = nullptr;
        table->master = this;
    }
    follower = table;
    // Being tied can change the width, because a chained table without a toolbar leaves no room
    // for a scrollbar, so both sides lay out again.
    updateLayout();
    if (table != nullptr) table->updateLayout();
    redraw();
    return true;
}

AM_View_AbstractTableControl* AM_View_AbstractTableControl::chainRoot() {
    AM_View_AbstractTableControl* t = this;
    // The walk ends because setFollowerTable refuses a link that would close a loop.
    while (t->master != nullptr)
        t = t->master;
    return t;
}

AM_View_AbstractTableControl* AM_View_AbstractTableControl::chainEnd() {
    AM_View_AbstractTableControl* t = this;
    while (t->follower != nullptr)
        t = t->follower;
    return t;
}

void AM_View_AbstractTableControl::refreshFollowers() {
    // The recursion comes first, so the end of the chain refreshes before this table does.
    // refreshMasters mirrors it, starting with the root.
    if (follower != nullptr) follower->refreshFollowers();
    redraw();
    refreshRows();
}

void AM_View_AbstractTableControl::refreshMasters() {
    if (master != nullptr) master->refreshMasters();
    redraw();
    refreshRows();
}

void AM_View_AbstractTableControl::dropReferencesTo(const AM_ViewControl* gone) {
    if (gone == nullptr) return;
    if (deleteAllPane == gone) {
        deleteAllPane = nullptr;
        // The flag speaks of the pane that is gone, so a pane set later starts as not yet shown.
        deleteAllPaneShown = false;
    }
    if (master != nullptr && static_cast<const AM_ViewControl*>(master) == gone) master = nullptr;
    if (follower != nullptr && static_cast<const AM_ViewControl*>(follower) == gone) follower = nullptr;
}

void AM_View_AbstractTableControl::receiveMessage(AM_Object* sender, int32_t message, int32_t argument,
                                                  void* data) {
    // The pointers are dropped before the base class handles the message. A sender that is no view
    // control casts to null, which dropReferencesTo ignores.
    if (message == kMessageControlGoingAway) dropReferencesTo(dynamic_cast<AM_ViewControl*>(sender));
    AM_FontControl::receiveMessage(sender, message, argument, data);
}

int32_t AM_View_AbstractTableControl::getChainRowOffset() const {
    if (master == nullptr) return 0;
    // The page is kept by the root, so its first follower counts the root's pages up to and
    // including the one on screen, and later followers add their master's lines. With a root of 10
    // lines and two followers of 5, the offsets are 10 and 15 on page 0, and 20 and 25 on page 1.
    if (master->master == nullptr) return (master->page + 1) * master->maxDisplayedRows;
    return master->getChainRowOffset() + master->maxDisplayedRows;
}

int32_t AM_View_AbstractTableControl::toDataRow(int32_t line) const {
    return scrollOffset + getChainRowOffset() + line;
}

int32_t AM_View_AbstractTableControl::getVisibleRowCount() {
    // With 13 rows and a 10-line root on page 0, the first follower has 13 - 10 = 3 lines to show.
    // A follower that starts past the end gets a negative number, which becomes 0.
    const int32_t n = getRowCount() + (addingRow ? 1 : 0) - getChainRowOffset();
    return std::clamp(n, 0, maxDisplayedRows);
}

void AM_View_AbstractTableControl::clampScrollOffset() {
    const int32_t rows = getRowCount();
    if (rows == 0 && !addingRow) {
        scrollOffset = 0;
        return;
    }
    // This is the largest offset that still fills the table: 20 rows on 15 lines allow 5, or 6
    // with the pending row. If everything fits, the limit is 0 or below and the offset ends at 0.
    const int32_t limit = rows + (addingRow ? 1 : 0) - maxDisplayedRows - getChainRowOffset();
    if (scrollOffset > limit || scrollOffset < 0) scrollOffset = std::max(limit, 0);
}

void AM_View_AbstractTableControl::setSelectedRow(int32_t line) {
    selectedRow = line;
    // The data row is worked out at the moment of selection, so the highlight stays with its row
    // while the table scrolls. Call this after a change of page or offset, not before. A negative
    // line means no selection.
    selectedDataRow = line < 0 ? -1 : toDataRow(line);
}

void AM_View_AbstractTableControl::selectRow(int32_t line, bool clearMaster, bool clearFollower) {
    setSelectedRow(line);
    // The flags send the clearing outwards only: a master passes it further up, a follower further
    // down, and neither calls back. With both flags set, this table is the only one in the chain
    // that can keep a selection.
    if (clearMaster && master != nullptr) master->selectRow(-1, true, false);
    if (clearFollower && follower != nullptr) follower->selectRow(-1, false, true);
    redraw();
}

// ---- Pages

int32_t AM_View_AbstractTableControl::getPageCount() {
    // The masters refresh before the count below, which is taken from the root's rows.
    for (AM_View_AbstractTableControl* t = master; t != nullptr; t = t->master)
        t->refreshRows();
    AM_View_AbstractTableControl* root = chainRoot();
    AM_View_AbstractTableControl* last = chainEnd();
    int32_t remaining = root->getRowCount() - root->maxDisplayedRows;
    for (AM_View_AbstractTableControl* t = root->follower; t != nullptr; t = t->follower)
        remaining -= root->follower->maxDisplayedRows;
    remaining += last->addingRow ? 1 : 0;
    // The answer is the index of the last page, not a number of pages, and 0 means that everything
    // fits. 25 rows over a root and one follower of 10 lines each leave 5, and (5 + 10 - 1) / 10 =
    // 1, so pages 0 and 1 exist. The second test guards the division.
    if (remaining <= 0 || last->maxDisplayedRows <= 0) return 0;
    return (remaining + last->maxDisplayedRows - 1) / last->maxDisplayedRows;
}

int32_t AM_View_AbstractTableControl::getPage() const {
    const AM_View_AbstractTableControl* t = this;
    while (t->master != nullptr)
        t = t->master;
    return t->page;
}

void AM_View_AbstractTableControl::setPage(int32_t wanted) {
    // A follower hands the request up until it reaches the root, whose page counts for the whole
    // chain.
    if (master != nullptr) {
        master->setPage(wanted);
        return;
    }
    const int32_t previous = page;
    page = std::clamp(wanted, 0, getPageCount());
    // This may lie past the last full view: an unchained table with 25 rows on 10 lines gets 20 on
    // page 2, and the clamp in draw pulls it back to 15 so that the lines stay filled.
    scrollOffset = maxDisplayedRows * page;
    if (page != previous && follower != nullptr) {
        // Page and offset must be set before this, because the data row of the table that takes
        // the selection is computed from them.
        handOverSelection(page > previous);
        follower->refreshFollowers();
    }
    redraw();
}

void AM_View_AbstractTableControl::handOverSelection(bool forward) {
    for (AM_View_AbstractTableControl* t = this; t != nullptr; t = t->follower) {
        if (t->selectedRow < 0) continue;
        AM_View_AbstractTableControl* taker = forward ? t->master : t->follower;
        const int32_t line = t->selectedRow;
        t->setSelectedRow(-1);
        if (taker != nullptr) taker->setSelectedRow(line);
        // Going on would meet the line just handed to a follower and push it one table further.
        return;
    }
}

void AM_View_AbstractTableControl::setAddingRow(bool on) {
    if (follower != nullptr && getRowCount() - getChainRowOffset() >= maxDisplayedRows) {
        follower->setAddingRow(on);
        return;
    }
    // Set before the page or the offset is worked out, since both counts include the pending row.
    addingRow = on;
    if (master != nullptr || follower != nullptr) {
        setPage(getPageCount());
    } else {
        scrollOffset = kScrollToEnd;
        // Clamping turns the 2000 into the true end. 20 rows and the pending one on 15 lines give
        // 21 - 15 = 6, so data row 20 sits on the last line.
        clampScrollOffset();
    }
    redraw();
}

// ---- Layout

void AM_View_AbstractTableControl::updateLayout() {
    const float rowHeight = getRowHeight();
    float x = offsetXRowIndex;
    for (auto& column : columns) {
        if (column->isTrigger()) column->setWidth(rowHeight);
        // With the default gap and index offset of 10, two columns of width 100 start at 10 and
        // 120.
        column->setX(x);
        x += column->getWidth() + gapXColumn;
    }
    // There is one gap fewer than there are rows: 15 rows of height 12 with gaps of 10 make 180 +
    // 140 = 320.
    bodyHeight =
        static_cast<float>(maxDisplayedRows) * rowHeight + static_cast<float>(maxDisplayedRows - 1) * gapYRow;
    rowPitch = gapYRow + rowHeight;
    const float columnsEnd =
        columns.empty() ? offsetXRowIndex : columns.back()->getX() + columns.back()->getWidth();
    scrollbarX = gapXColumn + columnsEnd + offsetXScrollbar;
    // This is measured from the table's top and includes the header offset, while scrollDownY
    // counts from the top of the rows. The track gives up 1.2 bar widths at each end, for an arrow
    // box and a small gap.
    scrollUpLimit = 1.2f * widthScrollbar + headerOffsetY;
    trackLength = bodyHeight - 2.4f * widthScrollbar;
    scrollDownY = bodyHeight - widthScrollbar;
    // A chained table ends just after its columns, since draw gives a scrollbar only to a table
    // with neither master nor follower.
    float width = master != nullptr || follower != nullptr ? std::floor(columnsEnd + 10)
                                                           : std::floor(widthScrollbar + scrollbarX + 5);
    float height = std::floor(headerOffsetY + bodyHeight + 5);
    if (!toolbarButtons.empty() && master == nullptr) {
        const float y = offsetYToolbar + bodyHeight;
        float t = offsetXRowIndex;
        for (auto& button : toolbarButtons) {
            // An offset counts from the end of the button before. Starting at 10, a button with
            // offset 50 and width 100 sits at 60, and the next one with offset 0 at 160.
            button->setX(t + button->getOffsetX());
            button->setY(y);
            button->setHeight(rowHeight);
            t += button->getOffsetX() + button->getWidth();
        }
        const TableToolbarButton& last = *toolbarButtons.back();
        width = std::floor(widthScrollbar + scrollbarX + 5);
        // A button's y leaves out the header offset, so it is added here, as drawToolbarButton
        // does when it paints.
        height = std::floor(headerOffsetY + last.getY() + last.getHeight() + 5);
    }
    setSize(width, height);
}

// ---- Colours

AM_Colour* AM_View_AbstractTableControl::getWorkingColour(int32_t slot) const {
    // A slot beyond the working list, or a request made before resolveColours has filled it, goes
    // to the control's own slot. The answer can be null, so callers test it.
    if (slot >= 0 && slot < static_cast<int32_t>(workingColours.size()))
        return workingColours[static_cast<std::size_t>(slot)];
    return getColour(slot);
}

void AM_View_AbstractTableControl::resolveColours() {
    AM_ViewControlHost* host = getControlHost();
    const auto named = [host](const char* name) { return host != nullptr ? host->getColour(name) : nullptr; };
    const auto orElse = [](AM_Colour* colour, AM_Colour* fallback) {
        return colour != nullptr ? colour : fallback;
    };
    workingColours.assign(kNumBaseColours, nullptr);
    auto& w = workingColours;
    // The normal, inactive and scrollbar backgrounds get no fallback: a null one makes the
    // painting skip that fill.
    w[kBackground] = getColour(kBackground);
    w[kBorder] = orElse(getColour(kBorder), named("black"));
    w[kText] = orElse(getColour(kText), named("white"));
    w[kBackgroundInactive] = getColour(kBackgroundInactive);
    w[kBorderInactive] = orElse(getColour(kBorderInactive), named("black"));
    w[kTextInactive] = orElse(getColour(kTextInactive), named("white"));
    w[kTextHighLight] = orElse(getColour(kTextHighLight), named("red"));
    w[kScrollbarBG] = getColour(kScrollbarBG);
    w[kScrollbarHandle] = getColour(kScrollbarHandle);
    // From here on the fallbacks read entries set above, so border, text and the two backgrounds
    // must already be resolved.
    w[kHeaderTextColour] = orElse(getColour(kHeaderTextColour), w[kBorder]);
    w[kCurrentRowBG] = orElse(getColour(kCurrentRowBG), orElse(w[kBackground], named("blue")));
    w[kCurrentRowText] = orElse(getColour(kCurrentRowText), w[kText]);
    w[kToolbarInactiveBG] = orElse(getColour(kToolbarInactiveBG), w[kBackgroundInactive]);
    coloursResolved = true;
}

// ---- Painting

void AM_View_AbstractTableControl::draw(AM_Context* context) {
    // The colours are looked up once and then kept. In edit mode they are resolved at each paint,
    // so that a changed colour shows.
    if (!coloursResolved || isEditMode()) resolveColours();
    if (deleteAllPane != nullptr && deleteAllPane->isVisible(false)) deleteAllPaneShown = true;
    if (isEditMode()) updateLayout();
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& b = getBounds();
    // A header size of 0 leaves the header out. The row font size is put back afterwards, because
    // the cells are drawn with the size then in force.
    if (headerFontSize > 0) {
        context->pushClip();
        context->setFontSize(headerFontSize);
        if (AM_Colour* colour = getWorkingColour(kHeaderTextColour)) context->setPaintColour(colour);
        for (auto& column : columns) {
            const AM_Rect box{b.x + column->getX(), b.y + 1, column->getWidth(), getRowHeight()};
            context->drawText(column->getHeaderText().c_str(), &box, column->getAlignment(), true);
        }
        context->setFontSize(fontSize);
        context->popClip();
    }
    // Rows may have gone since the last paint, so the offset is clamped before a line is turned
    // into a data row.
    clampScrollOffset();
    paintRows(context);
    if (master != nullptr) return;
    if (follower == nullptr) drawScrollbar(context);
    for (auto& button : toolbarButtons)
        button->paint(context, false);
}

void AM_View_AbstractTableControl::paintRows(AM_Context* context) {
    const int32_t lines = getVisibleRowCount();
    const int32_t rows = getRowCount();
    for (int32_t i = 0; i < lines; ++i) {
        const int32_t d = toDataRow(i);
        // A page past the rows' end shows nothing there: columns index their rows by it.
        if (d > rows || (d == rows && !addingRow)) break;
        int32_t kind = d == selectedDataRow ? kRowCurrent : kRowNormal;
        // The pending row has the index just past the last data row and wins over the selection.
        // With 13 rows it is data row 13, shown with the number 14.
        if (d == rows && addingRow) kind = kRowPending;
        paintRow(context, d, kind, static_cast<float>(i) * rowPitch + headerOffsetY);
    }
}

void AM_View_AbstractTableControl::paintRow(AM_Context* context, int32_t dataRow, int32_t kind, float y) {
    AM_Colour* text = getWorkingColour(kText);
    AM_Colour* border = getWorkingColour(kBorder);
    AM_Colour* background = getWorkingColour(kBackground);
    if (kind == kRowCurrent) {
        text = getWorkingColour(kCurrentRowText);
        background = getWorkingColour(kCurrentRowBG);
    } else if (kind == kRowPending) {
        text = getWorkingColour(kTextInactive);
        border = getWorkingColour(kBorderInactive);
        background = getWorkingColour(kBackgroundInactive);
    }
    const AM_Rect& b = getBounds();
    const float rowHeight = getRowHeight();
    char number[16];
    std::snprintf(number, sizeof number, "%d", dataRow + 1);
    if (AM_Colour* header = getWorkingColour(kHeaderTextColour)) context->setPaintColour(header);
    const AM_Rect numberBox{b.x, b.y + y, 4 * fontSize, rowHeight};
    context->drawText(number, &numberBox, 2, true);
    for (auto& column : columns)
        column->paintCell(context, dataRow, y, rowHeight, border, text, background);
}

void AM_View_AbstractTableControl::drawCellText(float x, AM_Context* context, const char* text, float y,
                                                float width, AM_Colour* border, AM_Colour* textColour,
                                                AM_Colour* fill, int32_t alignment) {
    const AM_Rect& b = getBounds();
    const float rowHeight = getRowHeight();
    const AM_Rect box{b.x + x + 0.5f, b.y + y + 0.5f, width - 1, rowHeight - 1};
    if (fill != nullptr) {
        const AM_Rect inner{box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1};
        context->setPaintColour(fill);
        context->fillRect(&inner);
    }
    if (border != nullptr) {
        context->setPaintColour(border);
        context->frameRect(&box, 1);
    }
    // Fill and frame are done by now, so a cell without text still shows its box. Leaving before
    // pushClip also keeps push and pop paired.
    if (textColour == nullptr || text == nullptr) return;
    context->setPaintColour(textColour);
    AM_Rect textBox{box.x, box.y + fontVOffset, box.width, 1.1f * fontSize};
    // Centres the text box in the row: at font size 10 in a row of 20 it is 11 high and moves down
    // by 4.5, on top of the font's own offset.
    textBox.y += (rowHeight - textBox.height) * 0.5f;
    if (alignment == 0) {
        // Left-aligned text stays half a font size away from the frame. The width shrinks by the
        // same amount, so the right edge does not move.
        textBox.x += fontSize * 0.5f;
        textBox.width -= fontSize * 0.5f;
    }
    context->pushClip();
    // Keeps a long text from running into the neighbouring cell.
    context->intersectClipRect(&box);
    context->drawText(text, &textBox, alignment, fontVAlignment == 1);
    context->popClip();
}

void AM_View_AbstractTableControl::drawToolbarButton(AM_Context* context, const TableToolbarButton& button,
                                                     bool inactive) {
    AM_Colour* border = getWorkingColour(inactive ? kBorderInactive : kBorder);
    AM_Colour* text = getWorkingColour(inactive ? kTextInactive : kText);
    AM_Colour* fill = getWorkingColour(inactive ? kToolbarInactiveBG : kBackground);
    const AM_Rect& b = getBounds();
    const AM_Rect box{b.x + button.getX() + 0.5f, b.y + button.getY() + headerOffsetY + 0.5f,
                      button.getWidth() - 1, getRowHeight() - 1};
    if (fill != nullptr) {
        const AM_Rect inner{box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1};
        context->setPaintColour(fill);
        context->fillRect(&inner);
    }
    if (border != nullptr) {
        context->setPaintColour(border);
        context->frameRect(&box, 1);
    }
    if (text == nullptr) return;
    context->setPaintColour(text);
    const AM_Rect textBox{box.x, box.y + fontVOffset, box.width, box.height};
    context->drawText(button.getName().c_str(), &textBox, 1, fontVAlignment == 1);
}

float AM_View_AbstractTableControl::getCurrentScrollHandleOffsetY() const {
    const AM_Rect& b = getBounds();
    const float inset = 0.15f * widthScrollbar;
    // This must agree with the scrollHandleOffsetY that drawScrollbar computes, which logs a
    // difference above 0.01. The step is the one the scrollbar's last paint stored.
    return b.y + scrollUpLimit + 1 + inset + static_cast<float>(scrollOffset) * handleStep;
}

void AM_View_AbstractTableControl::drawScrollbar(AM_Context* context) {
    const AM_Rect& b = getBounds();
    const float w = widthScrollbar;
    AM_Colour* border = getWorkingColour(kBorder);
    const AM_Rect up{b.x + scrollbarX + 0.5f, b.y + headerOffsetY + 0.5f, w - 1, w - 1};
    if (border != nullptr) context->setPaintColour(border);
    context->frameRect(&up, 1);
    if (AM_Graphic* graphic = getGraphic(kTableGraphicScrollUp)) graphic->drawPlain(*context, up, 1.0f);
    const AM_Rect track{b.x + scrollbarX + 1, b.y + scrollUpLimit + 1, w - 2, trackLength - 2};
    if (AM_Colour* fill = getWorkingColour(kScrollbarBG)) {
        context->setPaintColour(fill);
        context->fillRect(&track);
    }
    if (border != nullptr) context->setPaintColour(border);
    context->frameRect(&track, 1);
    const float inset = 0.15f * w;
    const AM_Rect inner{track.x + inset, track.y + inset, track.width - 2 * inset, track.height - 2 * inset};
    const int32_t n = getRowCount() + (addingRow ? 1 : 0);
    if (n > maxDisplayedRows) {
        // The handle takes the share of the track that the shown rows have of all rows, but at
        // least two bar widths and at most the track. With an inner height of 291, a bar width of
        // 10 and 30 rows on 15 lines it is 145.5; 3000 rows would give 1.455 and get 20.
        handleHeight = std::min(
            std::max(static_cast<float>(maxDisplayedRows) * inner.height / static_cast<float>(n), 2 * w),
            inner.height);
        // At the largest offset the handle reaches the end of the track: (291 - 145.5) / 15 = 9.7
        // for a row, and 15 × 9.7 = 145.5. The test above keeps the divisor at 1 or more.
        handleStep = (inner.height - handleHeight) / static_cast<float>(n - maxDisplayedRows);
        scrollHandleOffsetY = inner.y + static_cast<float>(scrollOffset) * handleStep;
        if (std::fabs(getCurrentScrollHandleOffsetY() - scrollHandleOffsetY) > 0.01f)
            AM_STD::debugPrint("getCurrentScrolHandleOffsetY() != scrollHandleOffsetY needs fix");
    } else {
        // Everything shows: the handle fills the track and a drag has no step to take.
        handleHeight = inner.height;
        handleStep = 0;
        scrollHandleOffsetY = inner.y;
    }
    const AM_Rect handle{inner.x + 0.5f, scrollHandleOffsetY + 0.5f, inner.width - 1, handleHeight - 1};
    AM_Colour* handleColour = getWorkingColour(kScrollbarHandle);
    // Without a handle colour the border colour serves; without either, the fill uses the paint
    // colour already in effect.
    if (handleColour != nullptr)
        context->setPaintColour(handleColour);
    else if (border != nullptr)
        context->setPaintColour(border);
    context->fillRect(&handle);
    const AM_Rect down{b.x + scrollbarX + 0.5f, b.y + headerOffsetY + bodyHeight - w + 0.5f, w - 1, w - 1};
    if (border != nullptr) context->setPaintColour(border);
    context->frameRect(&down, 1);
    if (AM_Graphic* graphic = getGraphic(kTableGraphicScrollDown)) graphic->drawPlain(*context, down, 1.0f);
}
