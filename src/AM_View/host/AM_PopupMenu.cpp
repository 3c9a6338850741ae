/*
 * Builds, places, draws and steers a nested popup menu in X11 windows without waiting for input.
 * The open menus form a stack in `levels`: index 0 is the main menu, the last one the innermost
 * submenu, and each keeps its own rows, window and drawing context. The owner calls process()
 * repeatedly; it passes the events that have arrived to handle(), which moves the highlight, opens
 * or closes levels, or makes a choice. Once process() returns something other than open, all
 * windows are destroyed and it must not be called again.
 */
#include "AM_View/host/AM_PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"

namespace {

constexpr uint32_t kControlBit = 4;

bool selectable(const AM_PopupRow& row) {
    return !row.separator && !row.disabled;
}

// The right and bottom edges are outside, so two rectangles that merely touch never both contain a
// point.
bool contains(const x11::X11Rect& r, int32_t x, int32_t y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Moves `start` (length `size`) inside [lo, lo + span) as far as it must, never before lo.
int32_t keepInside(int32_t start, int32_t size, int32_t lo, int32_t span) {
    // With lo 0 and span 1000, a start of 900 and size 200 gives 800. A size of 1200 does not fit
    // at all: the inner result is -200, and max() brings it back to 0, so the excess sticks out at
    // the far end.
    return std::max(lo, std::min(start, lo + span - size));
}

} // namespace

// One open menu. The window is a bare id that the destructor does not release, so closeLevelsAfter
// destroys it before dropping the level. A highlight of -1 means that no row is lit.
struct AM_PopupMenu::Level {
    int32_t subMenu = 0;
    std::vector<AM_PopupRow> rows;
    x11::X11Rect rect;
    int32_t highlighted = -1;
    unsigned long window = 0;
    std::unique_ptr<AM_AGG_Context> context;
};

std::vector<AM_PopupRow> AM_PopupMenu::collectRows(const AM_MenuTable& table, int32_t subMenu,
                                                   uint32_t modifiers) {
    const bool control = (modifiers & kControlBit) != 0;
    std::vector<AM_PopupRow> rows;
    // Entries count from 1, which leaves 0 free to mean "nothing chosen" in `chosen`.
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        if (entry == nullptr || static_cast<int32_t>(entry->flags & kMenuParentMask) != subMenu) continue;
        // An entry and its alternate are separate table entries, and these two tests let only one
        // of the pair through: the alternate with Ctrl, the plain one without.
        if ((entry->flags & kMenuIsAlternate) != 0 && !control) continue;
        if ((entry->flags & kMenuHasAlternate) != 0 && control) continue;
        AM_PopupRow row;
        row.entry = i;
        row.label = entry->text != nullptr ? entry->text : "";
        row.separator = (entry->flags & kMenuSeparator) != 0 || row.label == "-";
        row.disabled = (entry->flags & kMenuDisabled) != 0;
        row.checked = (entry->flags & kMenuChecked) != 0;
        // The entry's value is a submenu number only with the submenu flag set; other entries get
        // 0, which the menu reads as "opens nothing".
        row.subMenu = (entry->flags & kMenuSubMenu) != 0 ? entry->value : 0;
        // A separator first, last or after another shows nothing between items.
        if (row.separator && (rows.empty() || rows.back().separator)) continue;
        rows.push_back(std::move(row));
    }
    // Removing one is enough, as the loop never lets two separators stand together. The entries -,
    // A, -, -, B, - end up as A, -, B.
    if (!rows.empty() && rows.back().separator) rows.pop_back();
    return rows;
}

x11::X11Rect AM_PopupMenu::placeAtPoint(int32_t x, int32_t y, int32_t width, int32_t height,
                                        const x11::X11Rect& area) {
    return x11::X11Rect{keepInside(x, width, area.x, area.width), keepInside(y, height, area.y, area.height),
                        width, height};
}

x11::X11Rect AM_PopupMenu::placeBeside(const x11::X11Rect& parent, int32_t rowTop, int32_t width,
                                       int32_t height, const x11::X11Rect& area) {
    int32_t x = parent.x + parent.width - kBorder;
    // The submenu overlaps its parent by kBorder pixels on either side. With a parent at x 300 and
    // 150 wide, x is 447; a submenu 200 wide would end at 647, so in an area ending at 600 it goes
    // to 300 - 200 + 3 = 103 instead.
    if (x + width > area.x + area.width) x = parent.x - width + kBorder;
    return x11::X11Rect{keepInside(x, width, area.x, area.width),
                        keepInside(rowTop - kBorder, height, area.y, area.height), width, height};
}

AM_PopupMenu::Metrics AM_PopupMenu::metricsFor(float scale) {
    // Zero, negative, NaN and infinite scales become 1, and anything above 8 becomes 8. At 1.5 a
    // row is 30 pixels, a separator 14 (from 13.5) and the border 5 (from 4.5), while the font
    // size stays an unrounded 18.
    const float u = scale > 0 && std::isfinite(scale) ? std::min(scale, 8.0f) : 1.0f;
    const auto px = [u](int32_t size) {
        return static_cast<int32_t>(std::lround(static_cast<float>(size) * u));
    };
    return Metrics{px(kRowHeight),   px(kSeparatorHeight), px(kBorder),   px(kTickColumn),
                   px(kArrowColumn), px(kMinTextWidth),    kFontSize * u, u};
}

AM_PopupMenu::Palette AM_PopupMenu::paletteOf(AM_ViewOwner& skin) {
    Palette palette;
    // The order must match kColourNames, since the loop pairs them by index. The static_assert
    // below checks only the number, so swapped entries would compile and mix up the colours.
    uint32_t* colours[] = {&palette.background,   &palette.frame,     &palette.text,
                           &palette.disabledText, &palette.highlight, &palette.highlightedText,
                           &palette.separator};
    static_assert(std::size(colours) == std::size(kColourNames));
    // A colour the skin does not name keeps its standard value, so a skin may define only some of
    // them.
    for (std::size_t i = 0; i < std::size(colours); ++i)
        if (const AM_Colour* colour = skin.getColour(kColourNames[i])) *colours[i] = colour->getRGBA32();
    return palette;
}

std::unique_ptr<AM_PopupMenu> AM_PopupMenu::open(const AM_MenuTable& table, uint32_t modifiers, float scale,
                                                 const Palette& palette) {
    // Checked before any windows are asked for, so an empty menu does not touch the display.
    if (collectRows(table, 0, modifiers).empty()) return nullptr;
    std::unique_ptr<x11::X11PopupWindows> windows = x11::X11PopupWindows::open();
    if (!windows) return nullptr;
    int32_t x = 0, y = 0;
    if (!windows->getPointer(x, y)) return nullptr;
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<AM_PopupMenu> menu(
        new AM_PopupMenu(table, modifiers, scale, palette, std::move(windows)));
    // On failure the half-built menu is destroyed here together with its popup windows object.
    if (!menu->openLevel(0, nullptr, 0, x, y)) return nullptr;
    return menu;
}

// workArea is read through the member `windows`, not the parameter, which has been moved from by
// then. This relies on `windows` being declared before `workArea`, because members are initialised
// in the order of declaration.
AM_PopupMenu::AM_PopupMenu(const AM_MenuTable& table, uint32_t modifiers, float scale, const Palette& palette,
                           std::unique_ptr<x11::X11PopupWindows> popupWindows)
    : table(table), modifiers(modifiers), metrics(metricsFor(scale)), palette(palette),
      windows(std::move(popupWindows)), workArea(windows->getWorkArea()) {}

AM_PopupMenu::~AM_PopupMenu() {
    // Runs while `windows` still exists, which it needs to destroy them. After a finished menu
    // there are no levels left and it does nothing.
    closeLevelsAfter(-1);
}

// at() throws std::out_of_range for a level that is not open; a negative number becomes a huge
// index and throws too. The same holds for the two getters below.
x11::X11Rect AM_PopupMenu::getLevelRect(int32_t level) const {
    return levels.at(static_cast<size_t>(level))->rect;
}

// The reference is good only until that level closes, which any call of process() may bring about.
const std::vector<AM_PopupRow>& AM_PopupMenu::getLevelRows(int32_t level) const {
    return levels.at(static_cast<size_t>(level))->rows;
}

int32_t AM_PopupMenu::getHighlighted(int32_t level) const {
    return levels.at(static_cast<size_t>(level))->highlighted;
}

// Opens one more level, beside `parent` when that is given, else at the point (x, y). The level
// joins the stack only once it has rows and a window, so a failure leaves `levels` as it was.
bool AM_PopupMenu::openLevel(int32_t subMenu, const x11::X11Rect* parent, int32_t top, int32_t x, int32_t y) {
    auto level = std::make_unique<Level>();
    level->subMenu = subMenu;
    level->rows = collectRows(table, subMenu, modifiers);
    if (level->rows.empty()) return false;
    // Gives only the size, with the rectangle at the origin; the position follows from that size
    // just below.
    layout(*level);
    const int32_t width = level->rect.width, height = level->rect.height;
    level->rect = parent != nullptr ? placeBeside(*parent, top, width, height, workArea)
                                    : placeAtPoint(x, y, width, height, workArea);
    level->window = windows->createWindow(level->rect);
    if (level->window == 0) return false;
    level->context = std::make_unique<AM_AGG_Context>(width, height);
    levels.push_back(std::move(level));
    paint(*levels.back());
    return true;
}

// `level` is the last index to keep: 0 leaves the main menu alone and -1 closes everything. Levels
// go from the innermost outwards.
void AM_PopupMenu::closeLevelsAfter(int32_t level) {
    while (static_cast<int32_t>(levels.size()) > level + 1) {
        windows->destroyWindow(levels.back()->window);
        levels.pop_back();
    }
}

void AM_PopupMenu::layout(Level& level) {
    // A one-pixel context, used just to measure text. It needs the same font size as paint(), or
    // the width would not suit the labels.
    AM_AGG_Context measure(1, 1);
    measure.setFontSize(metrics.fontSize);
    float textWidth = static_cast<float>(metrics.minText);
    int32_t height = 2 * metrics.border;
    for (const AM_PopupRow& row : level.rows) {
        height += row.separator ? metrics.separator : metrics.row;
        if (!row.separator) textWidth = std::max(textWidth, measure.getTextWidth(row.label.c_str()));
    }
    // At scale 1, a widest label of 80.2 gives 81 + 22 + 22 + 6 = 131. Two items and a separator
    // are 6 + 20 + 20 + 9 = 55 high. The text width is rounded up so that the last letter keeps
    // its room.
    const int32_t width =
        static_cast<int32_t>(std::ceil(textWidth)) + metrics.tick + metrics.arrow + 2 * metrics.border;
    level.rect = x11::X11Rect{0, 0, width, height};
}

// Measured from the top of the menu's window, not of the screen. In item, separator, item at scale
// 1, row 2 starts at 3 + 20 + 9 = 32. The heights must stay the same as in layout(), or rows would
// run out of the window.
int32_t AM_PopupMenu::rowTop(const Level& level, int32_t row) const {
    int32_t top = metrics.border;
    for (int32_t i = 0; i < row; ++i)
        top += level.rows[static_cast<size_t>(i)].separator ? metrics.separator : metrics.row;
    return top;
}

// Draws the whole level anew at each call, so a change of highlight needs no clearing of the old
// band.
void AM_PopupMenu::paint(Level& level) {
    AM_AGG_Context& c = *level.context;
    const float width = static_cast<float>(level.rect.width), height = static_cast<float>(level.rect.height);
    const float u = metrics.unit;
    const auto border = static_cast<float>(metrics.border);
    const auto rowHeight = static_cast<float>(metrics.row);
    const auto tick = static_cast<float>(metrics.tick);
    const auto arrow = static_cast<float>(metrics.arrow);
    c.setPaintColourRGBA(palette.frame);
    const AM_Rect whole{0, 0, width, height};
    c.fillRect(&whole);
    c.setPaintColourRGBA(palette.background);
    // The frame colour filled the whole area before; this inset leaves one pixel of it on each
    // side as the outline, whatever the scale.
    const AM_Rect inside{1, 1, width - 2, height - 2};
    c.fillRect(&inside);
    c.setFontSize(metrics.fontSize);
    for (int32_t i = 0; i < static_cast<int32_t>(level.rows.size()); ++i) {
        const AM_PopupRow& row = level.rows[static_cast<size_t>(i)];
        const float top = static_cast<float>(rowTop(level, i));
        if (row.separator) {
            c.setPaintColourRGBA(palette.separator);
            // The line sits half a separator down (9 / 2 = 4 at scale 1). Its thickness is the
            // scale rounded down but at least one pixel: 1 at scale 0.5, 2 at scale 2.5.
            const AM_Rect line{border + 4 * u, top + static_cast<float>(metrics.separator / 2),
                               width - 2 * border - 8 * u, std::max(1.0f, std::floor(u))};
            c.fillRect(&line);
            continue;
        }
        const bool lit = i == level.highlighted;
        if (lit) {
            c.setPaintColourRGBA(palette.highlight);
            const AM_Rect band{border, top, width - 2 * border, rowHeight};
            c.fillRect(&band);
        }
        // The highlight is tested first, but a disabled row is never lit: rowAt and moveHighlight
        // deliver only selectable rows.
        const uint32_t ink = lit            ? palette.highlightedText
                             : row.disabled ? palette.disabledText
                                            : palette.text;
        c.setPaintColourRGBA(ink);
        if (row.checked) {
            const AM_Point tick[] = {{border + 6 * u, top + 10 * u},
                                     {border + 9 * u, top + 14 * u},
                                     {border + 15 * u, top + 6 * u}};
            c.strokePolyline(tick, 3, 1.6f * u, false);
        }
        const AM_Rect text{border + tick, top, width - 2 * border - tick - arrow, rowHeight};
        c.drawText(row.label.c_str(), &text, 0, true);
        // The arrow lies in the column that the text rectangle above leaves free on the right, so
        // a long label does not reach it.
        if (row.subMenu > 0) {
            const float x = width - border - 12 * u;
            c.fillPath({{x, top + 6 * u}, {x + 5 * u, top + 10 * u}, {x, top + 14 * u}});
        }
    }
    // The drawing above goes to the level's own buffer; the window gets the finished picture in
    // one step.
    windows->present(level.window, c.getPixels(), c.getStride() * 4, c.getBufferWidth(), c.getBufferHeight());
}

void AM_PopupMenu::highlight(int32_t level, int32_t row) {
    Level& l = *levels[static_cast<size_t>(level)];
    // Motion events arrive in quick succession, mostly over the same row, and this spares a
    // repaint for each. A row of -1 clears the highlight.
    if (l.highlighted == row) return;
    l.highlighted = row;
    paint(l);
}

int32_t AM_PopupMenu::levelAt(int32_t x, int32_t y) const {
    // Searched from the innermost level, because a submenu overlaps its parent and the one opened
    // last must win where both contain the point.
    for (int32_t i = static_cast<int32_t>(levels.size()) - 1; i >= 0; --i)
        if (contains(levels[static_cast<size_t>(i)]->rect, x, y)) return i;
    return -1;
}

// Takes a screen coordinate. Borders, separators and disabled rows all give -1. In a menu at y 100
// with plain items at scale 1, y 125 is 25 inside; row 0 covers 3 to 22, so this is row 1.
int32_t AM_PopupMenu::rowAt(const Level& level, int32_t y) const {
    const int32_t local = y - level.rect.y;
    for (int32_t i = 0; i < static_cast<int32_t>(level.rows.size()); ++i) {
        const int32_t top = rowTop(level, i);
        const int32_t bottom =
            top + (level.rows[static_cast<size_t>(i)].separator ? metrics.separator : metrics.row);
        if (local >= top && local < bottom) return selectable(level.rows[static_cast<size_t>(i)]) ? i : -1;
    }
    return -1;
}

bool AM_PopupMenu::openSubMenuOf(int32_t level, bool highlightFirst) {
    // The reference stays valid while openLevel adds to `levels`: the vector holds pointers, so
    // its growth does not move the Level objects.
    const Level& l = *levels[static_cast<size_t>(level)];
    if (l.highlighted < 0) return false;
    const AM_PopupRow& row = l.rows[static_cast<size_t>(l.highlighted)];
    if (row.subMenu <= 0) return false;
    // Deeper levels go first, so the new submenu becomes the direct child of this level in the
    // stack.
    closeLevelsAfter(level);
    const x11::X11Rect parent = l.rect;
    if (!openLevel(row.subMenu, &parent, parent.y + rowTop(l, l.highlighted), 0, 0)) return false;
    // moveHighlight acts on the innermost level, which by now is the submenu just opened.
    if (highlightFirst) moveHighlight(1);
    return true;
}

void AM_PopupMenu::moveHighlight(int32_t step) {
    const int32_t level = static_cast<int32_t>(levels.size()) - 1;
    const Level& l = *levels.back();
    const auto count = static_cast<int32_t>(l.rows.size());
    int32_t row = l.highlighted;
    // At most one round through the rows, so a menu with nothing selectable ends the loop and
    // keeps its highlight.
    for (int32_t tried = 0; tried < count; ++tried) {
        // With no highlight, Down starts at the first row and Up at the last. Otherwise it wraps:
        // of 4 rows, 3 going down gives 0, and 0 going up gives (0 - 1 + 4) % 4 = 3. Adding count
        // keeps the remainder from turning negative.
        row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
        if (selectable(l.rows[static_cast<size_t>(row)])) {
            highlight(level, row);
            return;
        }
    }
}

AM_PopupMenu::Outcome AM_PopupMenu::choose(int32_t level, int32_t row) {
    const AM_PopupRow& chosenRow = levels[static_cast<size_t>(level)]->rows[static_cast<size_t>(row)];
    if (!selectable(chosenRow)) return Outcome::open;
    if (chosenRow.subMenu > 0) {
        // openSubMenuOf opens the submenu of the highlighted row, so the highlight has to be set
        // first. A row with a submenu is never itself the choice.
        highlight(level, row);
        openSubMenuOf(level, true);
        return Outcome::open;
    }
    chosen = chosenRow.entry;
    return Outcome::chosen;
}

AM_PopupMenu::Outcome AM_PopupMenu::handle(const x11::PopupEvent& event) {
    using Kind = x11::PopupEventKind;
    const int32_t innermost = static_cast<int32_t>(levels.size()) - 1;
    switch (event.kind) {
    case Kind::expose:
        for (auto& level : levels)
            if (level->window == event.window) paint(*level);
        return Outcome::open;
    case Kind::press:
        // A press inside only keeps the menu open; the choice is made on release.
        return levelAt(event.x, event.y) < 0 ? Outcome::closed : Outcome::open;
    case Kind::release: {
        const int32_t level = levelAt(event.x, event.y);
        // Ignored, so letting go outside the menu of the button that opened it does not close it.
        if (level < 0) return Outcome::open;
        const int32_t row = rowAt(*levels[static_cast<size_t>(level)], event.y);
        return row < 0 ? Outcome::open : choose(level, row);
    }
    case Kind::motion: {
        const int32_t level = levelAt(event.x, event.y);
        if (level < 0) return Outcome::open;
        const int32_t row = rowAt(*levels[static_cast<size_t>(level)], event.y);
        const int32_t opened = levels[static_cast<size_t>(level)]->highlighted;
        // Moving over the row whose submenu is open keeps it open.
        if (row >= 0 && row == opened && level < innermost) return Outcome::open;
        // The order matters: close what hung on the old row, move the highlight, then open the
        // submenu of the row now highlighted. Over a border or a disabled row the highlight is
        // cleared and nothing opens.
        closeLevelsAfter(level);
        highlight(level, row);
        if (row >= 0) openSubMenuOf(level, false);
        return Outcome::open;
    }
    case Kind::key:
        break;
    }
    switch (event.key) {
    case x11::PopupKey::up:
        moveHighlight(-1);
        break;
    case x11::PopupKey::down:
        moveHighlight(1);
        break;
    case x11::PopupKey::right:
        openSubMenuOf(innermost, true);
        break;
    case x11::PopupKey::left:
        // The main menu is not closed by this key; only Escape does that.
        if (innermost > 0) closeLevelsAfter(innermost - 1);
        break;
    case x11::PopupKey::accept: {
        const int32_t row = levels.back()->highlighted;
        // On a row with a submenu, choose() opens it instead of ending the menu.
        return row < 0 ? Outcome::open : choose(innermost, row);
    }
    case x11::PopupKey::escape:
        return Outcome::closed;
    case x11::PopupKey::other:
        break;
    }
    return Outcome::open;
}

AM_PopupMenu::Outcome AM_PopupMenu::process() {
    std::vector<x11::PopupEvent> events;
    windows->processEvents(events);
    for (const x11::PopupEvent& event : events) {
        const Outcome outcome = handle(event);
        // The rest of the batch is dropped on purpose: with all levels closed, a further key event
        // would read levels.back() of an empty vector.
        if (outcome != Outcome::open) {
            closeLevelsAfter(-1);
            return outcome;
        }
    }
    // Checked at each call, also when no events came. Without a grab the menu stays at 400 ms, and
    // at 1200 ms with a button still down; it closes at the first call after both the wait and the
    // button are over.
    if (windows->isGrabbed() || std::chrono::steady_clock::now() - openedAt < kGrabWait ||
        windows->isButtonHeld())
        return Outcome::open;
    closeLevelsAfter(-1);
    return Outcome::closed;
}
