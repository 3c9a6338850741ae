// The folder view's painting: rows with their triangles, icons, names and frames, and the scroll bar.
#include <algorithm>
#include <vector>

#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetBrowserPreferences.h"

// Resets the geometry the last overflowing paint left, so that the getters report no track or
// thumb once the rows fit.
void AM_View_PresetManager::clearScrollBar() {
    trackRect = {};
    thumbRect = {};
    pixelsPerRow = 0.0f;
}

// Besides painting, this settles rowCount, visibleRows, firstRow and the scroll bar's geometry,
// which the accessors report until the next paint.
void AM_View_PresetManager::draw(AM_Context* context) {
    if (!databaseUsableOrAbsent()) return;
    context->setFontSize(labelTextSize);
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* background = getColour(kColourBackground)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    const std::vector<PresetFolderMenuEntry> entries = rows();
    rowCount = static_cast<int32_t>(entries.size());
    // Counts whole rows only: a height of 100 holds 100 / 16 = 6.25, so 6.
    visibleRows = static_cast<int32_t>(b.height / kRowHeight);
    // Pulls the view back when the tree has shrunk or the control has grown, so no gap stays below
    // the last row. With 10 rows, 6 visible and firstRow 7, three rows would be left, so firstRow
    // becomes 4. When the rows fit, it becomes 0.
    if (rowCount - firstRow < visibleRows) firstRow = std::max(0, rowCount - visibleRows);
    context->pushClip();
    // Rows give up the scroll column only while there is a bar. The clip is popped before the bar
    // is drawn, since the bar lies outside it.
    const AM_Rect clip{b.x, b.y, rowsOverflow() ? b.width - kScrollColumn : b.width, b.height};
    context->intersectClipRect(&clip);
    drawRows(context, entries);
    context->popClip();
    if (rowsOverflow())
        drawScrollBar(context);
    else
        clearScrollBar();
}

void AM_View_PresetManager::drawRows(AM_Context* context, const std::vector<PresetFolderMenuEntry>& entries) {
    // Only the folders on screen are counted: every flag goes first, then each painted row sets its own.
    if (PresetRootFolder* root = list->getRootFolder())
        for (PresetFolder* folder = root; folder != nullptr; folder = folder->nextBuilt(true))
            folder->setCountRequested(false);
    PresetFolder* current = list->getCurrentFolder();
    // Menu and drop targets are resolved from their paths once per paint; a folder that has gone
    // gives null and matches no row.
    PresetFolder* menuTarget = getMenuTarget();
    PresetFolder* dropTarget = getDropTarget();
    const bool ready = list->isDatabaseReady();
    const AM_Rect& b = getBounds();
    // One row beyond the whole ones covers the strip at the bottom: from firstRow 2 with 6 visible
    // rows, indices 2 to 8 are painted, if there are that many.
    const int32_t last = std::min(rowCount, firstRow + visibleRows + 1);
    for (int32_t index = firstRow; index < last; ++index) {
        const PresetFolderMenuEntry& entry = entries[static_cast<std::size_t>(index)];
        entry.folder->setCountRequested(true);
        drawRow(context, entry, {b.x, rowTop(index), b.width - kScrollColumn, kRowHeight}, current,
                menuTarget, dropTarget);
        // Raises the count state to at least 1 and leaves a higher value as it is. A stale folder
        // off screen does not ask for counting.
        if (entry.folder->isCountStale() && ready) list->setCountState(std::max(1, list->getCountState()));
    }
}

// The current folder gets a filled band and the menu's folder a frame; when one folder is both,
// the band wins. The drop frame is independent and can appear on either.
void AM_View_PresetManager::drawRow(AM_Context* context, const PresetFolderMenuEntry& entry,
                                    const AM_Rect& box, PresetFolder* current, PresetFolder* menuTarget,
                                    PresetFolder* dropTarget) {
    PresetFolder& folder = *entry.folder;
    const AM_Rect band{box.x, box.y + 3.0f, box.width, 15.0f};
    AM_Colour* text = getColour(kColourText);
    if (&folder == current) {
        if (AM_Colour* back = getColour(kColourHiliteBack)) {
            context->setPaintColour(back);
            context->fillRect(&band);
        }
        if (AM_Colour* hilite = getColour(kColourHiliteText)) text = hilite;
    } else if (&folder == menuTarget) {
        if (AM_Colour* back = getColour(kColourHiliteBack)) {
            context->setPaintColour(back);
            context->frameRect(&band, 2.0f);
        }
    }
    if (text != nullptr)
        context->setPaintColour(text);
    else
        context->setPaintColourRGBA(0x000000FFu);
    // Uses the paint colour just set for the text, so on the current row the frame takes the
    // highlight text colour if there is one.
    if (&folder == dropTarget) {
        const AM_Rect frame{box.x + 0.5f, box.y + 3.5f, box.width - 1.0f, 14.0f};
        context->frameRect(&frame, 1.0f);
    }
    // Levels start at 1, so the top level is not indented; level 3 with an indent of 16 starts 32
    // to the right.
    const float indent = box.x + static_cast<float>(entry.level - 1) * rowIndent;
    if (folder.getNumChildren() > 0) {
        const float x = indent + 2.0f;
        const float y = box.y + 5.0f;
        // An expanded folder's triangle points down, a collapsed one's points right. Folders
        // without children get none, but their text starts at the same place.
        const std::vector<AM_Point> triangle =
            folder.isExpanded() ? std::vector<AM_Point>{{x, y + 2.0f},
                                                        {x + kTriangle, y + 2.0f},
                                                        {x + kTriangle / 2, y + kTriangle}}
                                : std::vector<AM_Point>{{x + 1.0f, y},
                                                        {x + kTriangle - 1.0f, y + kTriangle / 2},
                                                        {x + 1.0f, y + kTriangle}};
        context->fillPath(triangle);
    }
    float textX = indent + iconTextGap;
    AM_ViewControlHost* host = getControlHost();
    const bool icons = list->getPreferences().get(PresetBrowserPreference::showFolderIcons);
    if (AM_Graphic* icon = host != nullptr ? folder.getIcon(*host, icons) : nullptr) {
        icon->drawPlain(*context, {textX, box.y + 2.5f, kIconSize, kIconSize}, 1.0f);
        textX += 16.0f;
    }
    // Deep levels can push the text past the right edge; the width then stops at 0 instead of
    // turning negative.
    const AM_Rect textBox{textX, box.y, std::max(0.0f, box.x + box.width - textX), kRowHeight};
    context->drawText(folder.getDisplayName().c_str(), &textBox, labelTextAlignment,
                      labelTextVAlignment == 1);
}

// Needs more rows than fit, which draw checks first: with equal counts the division for
// pixelsPerRow would be by zero.
void AM_View_PresetManager::drawScrollBar(AM_Context* context) {
    const AM_Rect& b = getBounds();
    trackRect = {b.x + b.width - kScrollColumn + 2.5f, b.y + 2.5f, kTrackWidth, b.height - 5.0f};
    const float inner = trackRect.height - 1.0f;
    const float thumbHeight = inner * static_cast<float>(visibleRows) / static_cast<float>(rowCount);
    // Spreads the free part of the track over the possible scroll steps. Height 101 gives a track
    // of 96 and an inner length of 95; with 6 of 10 rows visible the thumb is 57 long and a row is
    // (95 - 57) / 4 = 9.5. At the last firstRow, 4, the thumb is offset by 38 and ends at 95.
    pixelsPerRow = (inner - thumbHeight) / static_cast<float>(rowCount - visibleRows);
    thumbRect = {trackRect.x + 0.5f, trackRect.y + static_cast<float>(firstRow) * pixelsPerRow, 10.0f,
                 thumbHeight};
    if (AM_Colour* border = getColour(kColourScrollBorder)) {
        context->setPaintColour(border);
        context->frameRect(&trackRect, 1.0f);
    }
    if (AM_Colour* bar = getColour(kColourScrollBar)) {
        context->setPaintColour(bar);
        context->fillRect(&thumbRect);
    }
}
