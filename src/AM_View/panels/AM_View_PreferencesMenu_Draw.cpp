// The preferences page's layout, painting, scrolling and clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/panels/AM_View_PreferencesMenu.h"

namespace {

// Indices passed to getColour through paintWith, counted from 0 in this order: inserting or moving
// an entry makes the slots after it read another colour.
enum PreferencesMenuSlot : int32_t {
    kSlotBackground,
    kSlotBorder,
    kSlotText,
    kSlotScrollPane,
    kSlotScrollPaneBorder,
    kSlotScrollbar,
    kSlotScrollHandle,
    kSlotHeaderText,
    kSlotHeader,
    kSlotPropertyName,
};
enum PreferencesMenuGraphic : int32_t { kGraphicScrollUp, kGraphicScrollDown, kGraphicExpand };
constexpr float kPreferencesMenuMinimumWidth = 100;
constexpr float kPreferencesMenuMinimumStep = 10;
constexpr float kThumbInset = 0.15f; // of the scrollbar's width, on every side

// All four edges count as inside, so a point on the shared edge of two touching rectangles lies in
// both and the caller's first match takes the click.
bool insideRect(const AM_Rect& rect, AM_Point point) {
    return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
           point.y <= rect.y + rect.height;
}

// The slot's colour, else the skin's colour named `fallback`.
void paintWith(AM_Context* context, const AM_ViewControl& control, int32_t slot, const char* fallback) {
    if (const AM_Colour* colour = control.getColour(slot)) {
        context->setPaintColour(colour);
        return;
    }
    // A control without a host skips the named lookup and paints in black at full alpha, so the
    // context never keeps the colour of the previous call.
    AM_ViewControlHost* host = control.getControlHost();
    const AM_Colour* named = host != nullptr ? host->getColour(fallback) : nullptr;
    if (named != nullptr)
        context->setPaintColour(named);
    else
        context->setPaintColourRGBA(0x000000FFu);
}

} // namespace

// Distance from one row's top to the next: the box height plus the row gap. With factor 1.2, font
// size 10 and a gap of 2 it is 14.
float AM_View_PreferencesMenu::rowPitch() const {
    return rowHeightFactor * fontSize + gapYRow;
}

// Follows the same vertical steps as drawGroups, so a change to spacing there has to be made here
// too, or the scroll range no longer fits what is painted. With header 20, gap 3 and three rows of
// pitch 14.4, one expanded group gives 3 + 23 + 43 + 1 = 70; collapsed, it gives 27.
float AM_View_PreferencesMenu::contentHeight() const {
    float height = gapYRow;
    for (const Group& group : groups) {
        if (group.records.empty()) continue;
        height += std::floor(headerHeight + gapYRow);
        if (group.expanded) height += std::floor(static_cast<float>(group.records.size()) * rowPitch());
        height += std::floor(gapYRow / 2);
    }
    return height;
}

void AM_View_PreferencesMenu::relayout() {
    // With the default fields the width is 0 + 200 + 15 + 2 = 217; a header width of 50 would give
    // 67 and is raised to 100. The height stays as it was set.
    const float width =
        std::max(kPreferencesMenuMinimumWidth,
                 scrollbarOffsetX + headerWidth + scrollbarWidth + 2 * static_cast<float>(padding));
    if (width != getBounds().width) setSize(width, getBounds().height);
    // Needed even when the width is unchanged, since a new font size or gap alters the content
    // height and with it the lowest permitted offset.
    clampScroll();
}

void AM_View_PreferencesMenu::clampScroll() {
    // Content that fits leaves nothing to scroll: the offset is 0 whatever came before.
    const float hidden = std::max(0.0f, contentHeight() - visibleHeight());
    // The offset runs from 0 at the top down to minus the hidden height: content 600 in a visible
    // 300 allows -300 to 0. Because hidden is never negative, the bounds given to clamp stay in
    // order.
    scrollOffset = std::clamp(scrollOffset, -hidden, 0.0f);
}

// Positive pixels move the content down, towards its start; negative ones move towards its end.
void AM_View_PreferencesMenu::scrollBy(float pixels) {
    scrollOffset += pixels;
    clampScroll();
    redraw();
}

// The track lies between two square buttons whose side is the bar's width; drawScrollbar places
// them against its ends. A control 300 high with a bar of 15 leaves 300 - 2 - 30 = 268, and one
// too short for the buttons gets a track of height 0.
AM_Rect AM_View_PreferencesMenu::trackRect() const {
    const AM_Rect& b = getBounds();
    const float x = b.x + static_cast<float>(padding) + headerWidth + scrollbarOffsetX;
    return {x, b.y + 1 + scrollbarWidth, scrollbarWidth, std::max(0.0f, b.height - 2 - 2 * scrollbarWidth)};
}

AM_View_PreferencesMenu::Thumb AM_View_PreferencesMenu::thumbOf(float trackHeight) const {
    const float content = contentHeight();
    const float visible = visibleHeight();
    // No division when everything fits: the thumb fills the track.
    if (content <= visible || trackHeight <= 0) return {0, std::max(0.0f, trackHeight)};
    // The thumb shows the visible share of the content but is at least two bar widths long, and
    // never longer than the track. For a track of 268 and a bar of 15, content 600 with 300
    // visible gives 134, while content 6000 gives 13.4, raised to 30.
    const float height = std::min(trackHeight, std::max(2 * scrollbarWidth, visible / content * trackHeight));
    const float travel = trackHeight - height;
    // Dividing by the hidden height makes the last scroll position land exactly at the end of the
    // travel, even when the minimum thumb height applies. Content 600, visible 300, travel 134 and
    // offset -150 give 67.
    return {travel * (-scrollOffset) / (content - visible), height};
}

void AM_View_PreferencesMenu::draw(AM_Context* context) {
    // mouseDown tests clicks against these boxes, so they are collected afresh with each paint and
    // match the positions last drawn.
    valueBoxes.clear();
    AM_ViewControlHost* host = getControlHost();
    // The note is cleared first and set again by drawGroups only if its row is painted, so it
    // disappears when that row's group is collapsed.
    if (host != nullptr)
        if (auto* info = dynamic_cast<AM_ViewControl*>(
                AM_GuiObject::findByName(host->getRootControl(), kInfoLabelName)))
            info->setText("");
    // Groups may have been rebuilt or collapsed since the last paint, so the offset is brought
    // into range before any position is derived from it.
    clampScroll();
    const AM_Rect& b = getBounds();
    const AM_Rect list{b.x + static_cast<float>(padding), b.y + 1, headerWidth, b.height - 2};
    paintWith(context, *this, kSlotScrollPane, "white");
    context->fillRect(&list);
    paintWith(context, *this, kSlotScrollPaneBorder, "black");
    context->frameRect(&list, 1);
    // Rows are painted at their scrolled positions even outside the list, and the clip cuts them
    // off. It is popped before the scrollbar, which lies beside the list and would otherwise be
    // cut away.
    context->pushClip();
    context->intersectClipRect(&list);
    context->setFont(font);
    drawGroups(context, list);
    context->popClip();
    drawScrollbar(context);
}

void AM_View_PreferencesMenu::drawGroups(AM_Context* context, const AM_Rect& list) {
    AM_ViewControlHost* host = getControlHost();
    auto* info =
        host != nullptr
            ? dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(host->getRootControl(), kInfoLabelName))
            : nullptr;
    const float x = list.x;
    // The offset is zero or negative, so it lifts the first header above the list's top as the
    // page scrolls down.
    float y = list.y + scrollOffset + gapYRow;
    for (Group& group : groups) {
        if (group.records.empty()) continue;
        const AM_Rect header{x, y, headerWidth, headerHeight};
        paintWith(context, *this, kSlotHeader, "white");
        context->fillRect(&header);
        paintWith(context, *this, kSlotBorder, "black");
        context->frameRect(&header, 1);
        paintWith(context, *this, kSlotHeaderText, "black");
        context->setFontSize(headerFontSize);
        // Only the copy is shifted, which moves the title text while the header's fill and frame
        // stay in place.
        AM_Rect title = header;
        title.y += static_cast<float>(headerTextVOffset);
        context->drawText(group.title.c_str(), &title, headerTextAlignment, true);
        if (underscoreLength > 0) {
            const AM_Point from{header.x, header.y + header.height + underscoreOffsetY};
            const AM_Point to{header.x + underscoreLength, from.y};
            context->drawLine(&from, &to, underscoreWidth);
        }
        // Reset on each paint: mouseDown ignores a button of width 0, so one drawn earlier stops
        // reacting once the buttons are switched off.
        group.expandButton = {};
        if (showExpandButtons) {
            const float size = expandButtonSizeFactor * headerHeight;
            // Flush with the header's right edge and centred vertically: header height 20 and
            // factor 0.8 give a button of 16, placed 2 below the header's top.
            group.expandButton = {header.x + header.width - size, header.y + (headerHeight - size) / 2, size,
                                  size};
            paintWith(context, *this, kSlotBorder, "black");
            context->frameRect(&group.expandButton, 1);
            if (AM_Graphic* expand = getGraphic(kGraphicExpand))
                expand->drawPlain(*context, group.expandButton, group.expanded ? 1.0f : 0.0f);
        }
        y += headerHeight + gapYRow;
        if (group.expanded) {
            for (const RecordKey& key : group.records) {
                // The record is looked up again on each paint because the shared preferences own
                // it. One that is no longer found is skipped before y advances, so it leaves no
                // blank row.
                const AM_PreferenceEntry* record = find(key);
                if (record == nullptr) continue;
                std::string name = preferenceDisplayName(key.key);
                // The asterisk ties the name to the note, which begins with one too; without an
                // info label neither is shown.
                if (key.key == "BaseLatencyBuffer16" && info != nullptr) {
                    name = "* " + name;
                    info->setText(kBaseLatencyNote);
                }
                context->setFontSize(fontSize);
                const float height = rowHeightFactor * fontSize;
                const AM_Rect nameBox{x + propertyNameOffsetX, y, propertyNameWidth, height};
                paintWith(context, *this, kSlotPropertyName, "white");
                context->drawText(name.c_str(), &nameBox, nameTextAlignment, true);
                if (isEditMode()) {
                    context->setPaintColourRGBA(0xFF0000FFu);
                    context->frameRect(&nameBox, 1);
                }
                // A record in this state shows its name alone. With no entry in valueBoxes it
                // cannot be clicked, yet it still takes a full row.
                if (record->guiState != AM_PreferenceEntry::kNoDescription) {
                    const AM_Rect box{x + propertyNameOffsetX + propertyNameWidth + gapXColumn, y, valueWidth,
                                      height};
                    paintWith(context, *this, kSlotBackground, "white");
                    context->fillRect(&box);
                    paintWith(context, *this, kSlotBorder, "black");
                    context->frameRect(&box, 1);
                    const std::string value = record->value;
                    // A stored value that is not among the record's offered ones is shown as
                    // "-select-" instead of its text: "32" where only "16" and "64" are offered,
                    // for example.
                    const bool offered = std::any_of(record->valueNames.begin(), record->valueNames.end(),
                                                     [&](const AM_Name32& n) { return value == n.text; });
                    const std::string shown = offered ? valueDisplayName(key.key, value) : "-select-";
                    paintWith(context, *this, kSlotText, "red");
                    context->drawText(shown.c_str(), &box, valueTextAlignment, true);
                    valueBoxes.push_back({box, key});
                }
                y += rowPitch();
            }
        }
        y += gapYRow / 2;
    }
}

void AM_View_PreferencesMenu::drawScrollbar(AM_Context* context) {
    const AM_Rect track = trackRect();
    const AM_Rect up{track.x, track.y - scrollbarWidth, scrollbarWidth, scrollbarWidth};
    const AM_Rect down{track.x, track.y + track.height, scrollbarWidth, scrollbarWidth};
    if (AM_Graphic* graphic = getGraphic(kGraphicScrollUp)) graphic->drawPlain(*context, up, 1.0f);
    if (AM_Graphic* graphic = getGraphic(kGraphicScrollDown)) graphic->drawPlain(*context, down, 1.0f);
    paintWith(context, *this, kSlotScrollbar, "grey40");
    context->fillRect(&track);
    paintWith(context, *this, kSlotScrollPaneBorder, "black");
    context->frameRect(&track, 1);
    // With everything shown there is nothing to scroll: an empty track says so, where a thumb as long as
    // the track made one solid slab of the bar. A thumb is drawn inside its place on the framed track, as
    // a table's is.
    if (contentHeight() <= visibleHeight()) return;
    // With a bar 15 wide the inset is 2.25 on each side, so the handle is 10.5 wide. Only the
    // painting shrinks; mouseDown works with the full thumb from thumbOf.
    const float inset = kThumbInset * scrollbarWidth;
    const Thumb thumb = thumbOf(track.height);
    const AM_Rect handle{track.x + inset, track.y + thumb.offset + inset, track.width - 2 * inset,
                         std::max(0.0f, thumb.height - 2 * inset)};
    paintWith(context, *this, kSlotScrollHandle, "greyA0");
    context->fillRect(&handle);
}

// ---- Input

void AM_View_PreferencesMenu::openValuePopup(const RecordKey& key) {
    const AM_PreferenceEntry* record = find(key);
    AM_ViewControlHost* host = getControlHost();
    if (record == nullptr || host == nullptr) return;
    // The choice arrives later through performMenuCommand, whose entry carries only an index, so
    // the record it belongs to is remembered here by key.
    edited = key;
    hasEdited = true;
    host->beginMenu(0, {getBounds().x, getBounds().y}, 0);
    for (std::size_t i = 0; i < record->valueNames.size(); ++i) {
        const std::string value = record->valueNames[i].text;
        const std::string shown = valueDisplayName(key.key, value);
        // The item carries the value's index: the chosen text is read from the record when it arrives.
        host->addMenuItem(0, kCommandChoose, shown.c_str(), this,
                          kMenuCheckable | kMenuCopyText | (value == record->value ? kMenuChecked : 0),
                          reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    host->showPopupMenu(0, 0);
}

// Value boxes are tested first, then the rest of the list area, then the scrollbar. Only a press
// in the scrollbar area returns true.
bool AM_View_PreferencesMenu::mouseDown(AM_Point point, uint32_t) {
    if (isEditMode()) return false;
    for (const ValueBox& box : valueBoxes)
        if (insideRect(box.rect, point)) {
            openValuePopup(box.record);
            return false;
        }
    const AM_Rect& b = getBounds();
    if (point.x < b.x + scrollbarOffsetX + headerWidth + 2 * static_cast<float>(padding)) {
        for (Group& group : groups)
            if (group.expandButton.width > 0 && insideRect(group.expandButton, point)) {
                group.expanded = !group.expanded;
                // Collapsing shortens the content, which can leave the offset beyond the new end.
                clampScroll();
                redraw();
            }
        return false;
    }
    const AM_Rect track = trackRect();
    const Thumb thumb = thumbOf(track.height);
    // A press beyond either end of the track scrolls by a fifth of the thumb's free travel, at
    // least 10 pixels: track 268 and thumb 134 give 26.8.
    const float step = std::max(kPreferencesMenuMinimumStep, (track.height - thumb.height) / 5);
    if (point.y < track.y) {
        scrollBy(step);
    } else if (point.y >= track.y + track.height) {
        scrollBy(-step);
    } else {
        // A press on the track does not move the content by itself; it records the starting offset
        // from which mouseDrag measures.
        thumbDrag = true;
        dragStartOffset = scrollOffset;
        dragTravel = 0;
        const float thumbTop = track.y + thumb.offset;
        grabOffset = point.y >= thumbTop && point.y <= thumbTop + thumb.height ? point.y - thumbTop : 0;
    }
    return true;
}

void AM_View_PreferencesMenu::mouseDrag(int32_t, float, float dy, AM_Point point) {
    if (!thumbDrag) return;
    const AM_Rect track = trackRect();
    // Movement is not added to the travel while the pointer is above or below the track. Sideways
    // distance does not matter.
    if (point.y < track.y || point.y > track.y + track.height) return;
    // One pixel of content per pixel of pointer travel.
    dragTravel += dy;
    // Computed from the start of the drag, not from the last clamped offset: a start of -50 and 30
    // pixels of downward travel give -80. Travel past an end is still counted, so the pointer must
    // come back by that much before the content moves again.
    scrollOffset = dragStartOffset - dragTravel;
    clampScroll();
    redraw();
}

void AM_View_PreferencesMenu::mouseUp(AM_Point) {
    thumbDrag = false;
}

void AM_View_PreferencesMenu::mouseWheel(int32_t, float delta) {
    if (contentHeight() <= visibleHeight()) {
        scrollOffset = 0;
        return;
    }
    // Truncated to whole pixels, and steps of one pixel or less are dropped. At speed 10 a delta
    // of 0.25 scrolls by 2, while 0.19 does nothing; the remainder is not carried to the next
    // event.
    const auto pixels = static_cast<int32_t>(delta * scrollSpeed);
    if (pixels > 1 || pixels < -1) scrollBy(static_cast<float>(pixels));
}

bool AM_View_PreferencesMenu::performMenuCommand(int32_t a, int32_t tag, int32_t c,
                                                 const AM_MenuEntry* entry) {
    // Entries of the edit menu go to the font control even if their value equals kCommandChoose.
    if (tag != kEditMenuTag && entry != nullptr && entry->value == kCommandChoose) {
        const AM_PreferenceEntry* record = hasEdited ? find(edited) : nullptr;
        // The index was stored by openValuePopup. A negative one becomes a huge unsigned number,
        // so the size check below rejects it as well.
        const auto index = static_cast<std::size_t>(reinterpret_cast<intptr_t>(entry->userData));
        if (record != nullptr && index < record->valueNames.size())
            chooseValue(record->valueNames[index].text);
        else
            chooseValue({}); // logged: the edited record is gone, or its values changed meanwhile
        return true;
    }
    const bool handled = AM_FontControl::performMenuCommand(a, tag, c, entry);
    // Row heights depend on the font size held by the base class, so after a command in edit mode
    // the width and the scroll range are worked out again.
    if (isEditMode()) {
        relayout();
        redraw();
    }
    return handled;
}
