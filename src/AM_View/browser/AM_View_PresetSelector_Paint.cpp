// The preset list's painting, hit tests and scrolling.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/library/ModulePresetList.h"

namespace {

// Marks 0 (junk) to 8 have an icon; higher favourite marks show by colour only.
constexpr int32_t kSelectorJunkIconSlot = 1;
constexpr int32_t kSelectorLastMarkWithIcon = 8;
constexpr const char* kSelectorSourceName = "AM_View/AM_View_PresetSelector";

} // namespace

// All four edges count as inside. The size test makes an empty rectangle contain nothing, not even
// its own corner, so a cleared scroll bar cannot be hit.
bool AM_View_PresetSelector::contains(const AM_Rect& rect, AM_Point point) {
    return rect.width > 0 && rect.height > 0 && point.x >= rect.x && point.x <= rect.x + rect.width &&
           point.y >= rect.y && point.y <= rect.y + rect.height;
}

// Rounds up: 7 presets over 3 columns need 3 rows. A divisor of 0 or less gives 0, which callers
// treat as no layout.
int32_t AM_View_PresetSelector::ceilDivide(int32_t count, int32_t by) {
    return by > 0 ? (count + by - 1) / by : 0;
}

// Signed on purpose, as it is compared with indices that may be -1.
int32_t AM_View_PresetSelector::countOf(const ModulePresetList& shown) {
    return static_cast<int32_t>(shown.getPresets().size());
}

// ---- Finding rows

int32_t AM_View_PresetSelector::hitTest(AM_Point point) const {
    // Works on the list already held and gives -1 for a point on no preset, including the blank
    // cells after the last one.
    if (list == nullptr) return -1;
    const AM_Rect& b = getBounds();
    const int32_t count = countOf(*list);
    const float dx = point.x - b.x;
    const float dy = point.y - b.y;
    // A selector lower than a row, or narrower than its columns, has no row to hit.
    if (dx < 0 || dy < 0 || b.width <= 0 || rowsThatFit() <= 0) return -1;
    int32_t index = -1;
    if (horizontal) {
        if (visibleRows <= 0) return -1;
        const auto row = static_cast<int32_t>(dy / rowHeight);
        const auto column = static_cast<int32_t>(dx * static_cast<float>(columns) / b.width);
        if (row >= visibleRows || column >= columns) return -1;
        // Horizontal lists fill a column downwards before starting the next, and `first` counts
        // columns. With 4 visible rows, `first` at 2, column 1 and row 3, the index is (1 + 2) * 4
        // + 3 = 15.
        index = (column + first) * visibleRows + row;
    } else {
        // The strip of kIconSlot at the right is kept for the scroll bar and belongs to no column.
        // The arithmetic is in whole pixels, as in drawVertical, so that hits and painted rows
        // agree.
        const int32_t columnWidth =
            (static_cast<int32_t>(b.width) - static_cast<int32_t>(kIconSlot)) / columns;
        // Worked out afresh instead of read from rowsPerColumn, so the result does not hang on the
        // last paint. The larger value wins: with 7 presets, 3 columns and room for 10 rows, all 7
        // stand in the first column.
        const int32_t perColumn = std::max(ceilDivide(count, columns), rowsThatFit());
        if (columnWidth <= 0 || perColumn <= 0) return -1;
        const auto column = static_cast<int32_t>(dx) / columnWidth;
        const int32_t row = first + static_cast<int32_t>(dy / kRowHeight);
        if (column >= columns || row >= perColumn) return -1;
        index = column * perColumn + row;
    }
    return index < count ? index : -1;
}

// Gives nothing for an index that is out of range or scrolled out of view, so a returned rectangle
// belongs to a row on screen.
std::optional<AM_Rect> AM_View_PresetSelector::rowRect(int32_t index) const {
    if (list == nullptr || index < 0 || index >= countOf(*list) || columns <= 0) return std::nullopt;
    const AM_Rect& b = getBounds();
    // The inverse of hitTest, orientation by orientation.
    if (horizontal) {
        if (visibleRows <= 0) return std::nullopt;
        const int32_t column = index / visibleRows - first;
        if (column < 0 || column >= columns) return std::nullopt;
        const float width = b.width / static_cast<float>(columns);
        return AM_Rect{b.x + width * static_cast<float>(column),
                       b.y + rowHeight * static_cast<float>(index % visibleRows), width, rowHeight};
    }
    const int32_t columnWidth = (static_cast<int32_t>(b.width) - static_cast<int32_t>(kIconSlot)) / columns;
    const int32_t perColumn = std::max(ceilDivide(countOf(*list), columns), rowsThatFit());
    if (columnWidth <= 0 || perColumn <= 0) return std::nullopt;
    const int32_t row = index % perColumn - first;
    // A row must fit into the height completely. Painting is more lenient and also shows a last
    // row that is partly cut off.
    if (row < 0 || static_cast<float>(row + 1) * kRowHeight > b.height) return std::nullopt;
    return AM_Rect{b.x + static_cast<float>((index / perColumn) * columnWidth),
                   b.y + static_cast<float>(row) * kRowHeight, static_cast<float>(columnWidth), kRowHeight};
}

// In vertical lists, the row within its column, counted from the top of the list and not from
// `first`. With 25 presets in 2 columns and room for 5 rows, a column holds 13, so index 15 is row
// 2. The outer max keeps the remainder from dividing by 0.
int32_t AM_View_PresetSelector::rowOfIndex(int32_t index, int32_t count) const {
    return index % std::max(1, std::max(ceilDivide(count, columns), rowsThatFit()));
}

bool AM_View_PresetSelector::isIndexVisible(int32_t index, int32_t count) {
    // A selector not painted yet (a preset loaded while its page is hidden) knows its rows from its bounds.
    if (visibleRows == 0) updateVisibleRows();
    // With no room for a row nothing is visible, and neither is an index of -1 from a failed
    // search.
    if (visibleRows == 0 || index < 0) return false;
    // The range covers whole columns: 4 rows, `first` at 2 and 3 columns make indices 8 to 19
    // visible.
    if (horizontal) return index >= visibleRows * first && index <= visibleRows * (first + columns) - 1;
    const int32_t row = rowOfIndex(index, count);
    return row >= first && row < first + visibleRows;
}

void AM_View_PresetSelector::scrollToIndex(int32_t index, int32_t count) {
    // The visibility test has to run before visibleRows is checked, since it fills in that value
    // for a selector not painted yet. The check also protects the division below.
    if (index < 0 || isIndexVisible(index, count) || visibleRows == 0) return;
    if (horizontal) {
        // Puts the preset's column at the left edge; drawHorizontal pulls `first` back if that
        // would leave empty columns at the right.
        first = index / visibleRows;
        return;
    }
    // Scrolls as little as needed: a row above the view becomes the top one, a row below it the
    // bottom one. With 5 visible rows and `first` at 0, row 7 moves `first` to 3.
    const int32_t row = rowOfIndex(index, count);
    if (row < first)
        first = row;
    else
        first = row - visibleRows + 1;
}

void AM_View_PresetSelector::makeCurrentPresetVisible() {
    ModulePresetList* shown = getList();
    if (shown == nullptr) return;
    const auto [item, index] = shown->findCurrentPreset();
    // A current preset that the shown folder does not list leaves the scroll position alone, but
    // the redraw still happens.
    if (item == nullptr) {
        AM_STD::debugPrintf("makeCurrentPresetVisible failed. name: %s%s (%s:%d)",
                            shown->getCurrentPresetName().c_str(), shown->getCurrentPresetExtension().c_str(),
                            kSelectorSourceName, __LINE__);
        redraw();
        return;
    }
    scrollToIndex(index, countOf(*shown));
    redraw();
}

void AM_View_PresetSelector::makePresetVisible(const std::filesystem::path& file) {
    ModulePresetList* shown = getList();
    if (shown == nullptr) return;
    const auto [item, index] = shown->navigation().findPresetIndexByPath(file);
    if (item == nullptr) {
        AM_STD::debugPrintf("makeCurrentPresetVisible failed. name: %s%s (%s:%d)", file.stem().c_str(),
                            file.extension().c_str(), kSelectorSourceName, __LINE__);
        redraw();
        return;
    }
    scrollToIndex(index, countOf(*shown));
    redraw();
}

// ---- Painting

void AM_View_PresetSelector::clearScrollBar() {
    // The three values go together: empty rectangles catch no clicks, and a scrollUnit of 0 stops
    // mouseDrag and doubleClick from using a bar that is not shown.
    scrollBarRect = {};
    thumbRect = {};
    scrollUnit = 0.0f;
}

void AM_View_PresetSelector::draw(AM_Context* context) {
    ModulePresetList* shown = getList();
    if (shown == nullptr) return;
    context->setFontSize(labelTextSize);
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    // Painted over the background graphic, so a skin may give either, both or none.
    if (AM_Colour* background = getColour(kColourBackground)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    if (AM_Colour* text = getColour(kColourText))
        context->setPaintColour(text);
    else
        context->setPaintColourRGBA(0x000000FFu);
    const char* notice = nullptr;
    // The database notice comes first, because an empty list says nothing about the folder while
    // the database is not usable.
    if (shown->hasDatabase() && !shown->isDatabaseUsable())
        notice = "updating database...";
    else if (shown->getPresets().empty())
        notice = "folder empty";
    if (notice != nullptr) {
        // Without this, the bar of the list shown before would go on taking clicks under the
        // notice.
        clearScrollBar();
        context->drawText(notice, &b, 1, true);
        return;
    }
    if (horizontal)
        drawHorizontal(context, *shown);
    else
        drawVertical(context, *shown);
}

void AM_View_PresetSelector::drawVertical(AM_Context* context, ModulePresetList& shown) {
    const AM_Rect& b = getBounds();
    const int32_t count = countOf(shown);
    const int32_t columnWidth = (static_cast<int32_t>(b.width) - static_cast<int32_t>(kIconSlot)) / columns;
    // rowsPerColumn and visibleRows are members because scrolling and visibility tests use the
    // layout of the last paint.
    rowsPerColumn = ceilDivide(count, columns);
    visibleRows = rowsThatFit();
    rowsPerColumn = std::max(rowsPerColumn, visibleRows);
    // Pulls the view back when it runs past the end, as after the list shrinks or the wheel goes
    // too far. With 13 rows, 5 visible and `first` at 10, just 3 would remain, so `first` becomes
    // 8.
    if (rowsPerColumn - first < visibleRows) first = std::max(0, rowsPerColumn - visibleRows);
    if (columnWidth <= 0 || visibleRows <= 0) {
        clearScrollBar();
        return;
    }
    const auto width = static_cast<float>(columnWidth);
    // Only the rows on screen are visited: a folder of tens of thousands costs no more than a few rows.
    for (int32_t column = 0; column < columns; ++column) {
        const float x = b.x + static_cast<float>(column) * width;
        // Goes one row beyond the full ones, to fill a partly visible space at the bottom.
        for (int32_t row = first; row <= first + visibleRows && row < rowsPerColumn; ++row) {
            const int32_t index = column * rowsPerColumn + row;
            // Rows of a column have rising indices, so the first one past the end finishes this
            // column.
            if (index >= count) break;
            const float y = b.y + labelTextVOffset + static_cast<float>(row - first) * kRowHeight;
            // Drops a row of which half or less would show at the top or bottom edge.
            if (y <= b.y - kRowHeight / 2 || y >= b.y + b.height - kRowHeight / 2) continue;
            const PresetListItem& item = shown.getPresets()[static_cast<std::size_t>(index)];
            drawRow(context, item, {x, y, width, kRowHeight}, shown.isPresetSelected(&item));
        }
    }
    if (visibleRows >= rowsPerColumn) {
        clearScrollBar();
        return;
    }
    const AM_Rect frame{b.x + static_cast<float>(columns) * width + 2.5f, b.y + 2.5f, 11.0f, b.height - 5.0f};
    const float inner = frame.height - 1.0f;
    // The thumb takes the share of the bar that the visible rows take of all rows, and scrollUnit
    // spreads the rest over the possible positions. With an inner height of 200, 40 rows and 10
    // visible, the thumb is 50 high and each row moves it by 5; at the last position, 30, it
    // starts at 150 and ends exactly at 200.
    const float thumbHeight = inner * static_cast<float>(visibleRows) / static_cast<float>(rowsPerColumn);
    scrollUnit = (inner - thumbHeight) / static_cast<float>(rowsPerColumn - visibleRows);
    drawScrollBar(context, frame,
                  {frame.x + 0.5f, b.y + 3.0f + static_cast<float>(first) * scrollUnit, 10.0f, thumbHeight});
}

void AM_View_PresetSelector::drawHorizontal(AM_Context* context, ModulePresetList& shown) {
    const AM_Rect& b = getBounds();
    const int32_t count = countOf(shown);
    updateVisibleRows();
    // Lower than a row: the rows that fit an earlier height are not drawn past the bounds.
    if (visibleRows <= 0 || rowsThatFit() <= 0) {
        clearScrollBar();
        return;
    }
    rowsPerColumn = visibleRows;
    // Staying at 0 later means that everything fits and no bar is needed.
    int32_t totalColumns = 0;
    // With 20 presets, 4 rows and 3 columns, 12 cells are too few: 5 columns are needed and
    // `first` may reach 2. In this branch the total exceeds `columns`, so the limit is above 0.
    if (visibleRows * columns < count) {
        totalColumns = ceilDivide(count, visibleRows);
        if (first + columns > totalColumns) first = totalColumns - columns;
    } else {
        first = 0;
    }
    const auto cellWidth = static_cast<float>(static_cast<int32_t>(b.width) / columns);
    for (int32_t cell = 0; cell < columns * visibleRows; ++cell) {
        const int32_t index = first * visibleRows + cell;
        if (index >= count) break;
        const AM_Rect box{b.x + static_cast<float>(cell / visibleRows) * cellWidth,
                          b.y + labelTextVOffset + static_cast<float>(cell % visibleRows) * kRowHeight,
                          cellWidth, kRowHeight};
        const PresetListItem& item = shown.getPresets()[static_cast<std::size_t>(index)];
        // Each cell is clipped to its own box, and the clip is popped before the next cell, which
        // would otherwise be cut to this one.
        context->pushClip();
        context->intersectClipRect(&box);
        drawRow(context, item, box, shown.isPresetSelected(&item));
        context->popClip();
    }
    if (totalColumns == 0) {
        clearScrollBar();
        return;
    }
    // Here one unit is one column's share of the bar and the thumb spans `columns` of them. A
    // width of 302 with 10 columns in all gives 30 per column, so 3 shown columns make a thumb 90
    // wide.
    scrollUnit = (b.width - 2.0f) / static_cast<float>(totalColumns);
    drawScrollBar(context, {b.x + 0.5f, b.y + b.height - 12.0f + 0.5f, b.width - 1.0f, 11.0f},
                  {b.x + 1.0f + static_cast<float>(first) * scrollUnit, b.y + b.height - 11.0f,
                   static_cast<float>(columns) * scrollUnit, 10.0f});
}

void AM_View_PresetSelector::drawScrollBar(AM_Context* context, const AM_Rect& frame, const AM_Rect& thumb) {
    // Remembered for scrollBarClick and doubleClick, even if the skin gives no colours and nothing
    // is painted.
    scrollBarRect = frame;
    thumbRect = thumb;
    if (AM_Colour* border = getColour(kColourScrollBorder)) {
        context->setPaintColour(border);
        context->frameRect(&frame, 1.0f);
    }
    if (AM_Colour* bar = getColour(kColourScrollBar)) {
        context->setPaintColour(bar);
        context->fillRect(&thumb);
    }
}

void AM_View_PresetSelector::drawRow(AM_Context* context, const PresetListItem& item, const AM_Rect& box,
                                     bool selected) {
    // An item without a database entry gets -1, which is neither junk nor favourite and has no
    // icon.
    const int32_t mark = item.getEntry() != nullptr ? item.getEntry()->favouriteMark : -1;
    const bool favourite = mark > 0;
    const bool junk = mark == 0;
    // The band's colour: the first rule that applies and whose colour the skin gives.
    const int32_t bandRules[][2] = {{selected && junk, kColourJunkHiliteBack},
                                    {selected && favourite, kColourFavHiliteBack},
                                    {selected, kColourHiliteBack},
                                    {favourite, kColourFavBack},
                                    {junk, kColourJunkBack}};
    // A rule whose colour is missing passes its turn on: a selected favourite without its own
    // highlight colour gets the common highlight, and failing that the plain favourite band.
    for (const auto& [applies, slot] : bandRules) {
        AM_Colour* band = applies != 0 ? getColour(slot) : nullptr;
        if (band == nullptr) continue;
        context->setPaintColour(band);
        const AM_Rect area{box.x, box.y + 3.0f, box.width, 14.0f};
        context->fillRect(&area);
        break;
    }
    AM_Colour* text = getColour(selected ? kColourHiliteText : kColourText);
    if (text == nullptr) text = getColour(kColourText);
    // The special text colours replace the ordinary one just where the skin has them; otherwise
    // the colour chosen above stays.
    if (favourite && getColour(selected ? kColourFavHiliteText : kColourFavText) != nullptr)
        text = getColour(selected ? kColourFavHiliteText : kColourFavText);
    if (junk && getColour(selected ? kColourJunkHiliteText : kColourJunkText) != nullptr)
        text = getColour(selected ? kColourJunkHiliteText : kColourJunkText);
    if (text != nullptr)
        context->setPaintColour(text);
    else
        context->setPaintColourRGBA(0x000000FFu);
    // The icon's space is kept free in rows without an icon too, so the names line up; clipping
    // keeps long names inside the row.
    const AM_Rect textBox{box.x + kIconSlot, box.y, box.width - kIconSlot, kRowHeight};
    context->pushClip();
    context->intersectClipRect(&textBox);
    context->drawText(item.getListName().c_str(), &textBox, labelTextAlignment, labelTextVAlignment == 1);
    context->popClip();
    if (mark < 0 || mark > kSelectorLastMarkWithIcon) return;
    // Slot 0 holds the background, so junk uses slot 1 and favourite mark 8 uses slot 9.
    if (AM_Graphic* icon = getGraphic(kSelectorJunkIconSlot + mark))
        icon->drawPlain(*context, {box.x, box.y + 3.0f, 14.0f, 14.0f}, 1.0f);
}

// ---- Scrolling

void AM_View_PresetSelector::mouseWheel(int32_t, float delta) {
    auto amount = static_cast<int32_t>(delta);
    if (horizontal) {
        AM_IPreferencesStorage* storage = getControlHost()->getPreferenceStorage();
        const char* direction =
            storage != nullptr ? storage->getPreference("All", "Scroll Horizontal", 0) : nullptr;
        // A missing storage or preference means the normal direction.
        if (direction != nullptr && std::strcmp(direction, "inverted") == 0) amount = -amount;
        first += amount;
    } else {
        first -= amount;
    }
    // The lower end is held here; the upper end depends on the layout and is corrected when the
    // list is next painted.
    first = std::max(0, first);
    redraw();
}

// True means the thumb was grabbed and a drag may follow from the anchor; false means the view was
// moved towards the click, by one column or by one page of rows.
bool AM_View_PresetSelector::scrollBarClick(AM_Point point) {
    if (contains(thumbRect, point)) {
        thumbDrag = 1;
        thumbAnchor = point;
        return true;
    }
    if (horizontal) {
        first += point.x < thumbRect.x ? -1 : 1;
    } else {
        // The thumb's height in rows is the rows on screen.
        const int32_t page = std::max(1, visibleRows);
        first += point.y < thumbRect.y ? -page : page;
    }
    first = std::max(0, first);
    redraw();
    return false;
}

void AM_View_PresetSelector::mouseDrag(int32_t, float, float, AM_Point point) {
    // A drag that did not start on the thumb is marked -1, so it cannot begin scrolling when the
    // pointer later crosses the thumb.
    if (thumbDrag == 0) thumbDrag = -1;
    if (thumbDrag != 1 || scrollUnit <= 0.0f || list == nullptr) return;
    if (horizontal) {
        const auto steps = static_cast<int32_t>((point.x - thumbAnchor.x) / scrollUnit);
        if (steps == 0) return;
        first = std::max(0, first + steps);
        // The anchor advances by whole steps, so the remainder is carried over: at 30 pixels per
        // column, a move of 70 scrolls 2 columns and leaves 10 towards the next.
        thumbAnchor.x += static_cast<float>(steps) * scrollUnit;
    } else {
        const int32_t last = std::max(0, ceilDivide(countOf(*list), columns) - visibleRows);
        const auto wanted = static_cast<int32_t>((point.y - thumbAnchor.y) / scrollUnit);
        // The target is clamped before the steps are counted, so the anchor moves by what was
        // really scrolled. If the pointer overshoots the end, the thumb waits until it comes back
        // to the same spot.
        const int32_t steps = std::clamp(first + wanted, 0, last) - first;
        if (steps == 0) return;
        first += steps;
        thumbAnchor.y += static_cast<float>(steps) * scrollUnit;
    }
    redraw();
}

void AM_View_PresetSelector::mouseUp(AM_Point) {
    redraw();
}

void AM_View_PresetSelector::doubleClick(AM_Point point, uint32_t) {
    // Lets a quick second click beside the thumb scroll once more. The thumb itself is excluded,
    // so a double click does not start a drag.
    if (scrollUnit > 0.0f && contains(scrollBarRect, point) && !contains(thumbRect, point))
        scrollBarClick(point);
}
