#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "platform/x11/X11PopupWindows.h"

class AM_AGG_Context;
class AM_ViewOwner;

// A popup menu's colours as straight 0xRRGGBBAA words. The standard palette is light grey with dark text;
// a skin gives its own through the colours of its colour table (AM_PopupMenu::kColourNames).
struct AM_PopupPalette {
    uint32_t background = 0xF2F2F2FF, frame = 0x7A7A7AFF, text = 0x1A1A1AFF, disabledText = 0x9A9A9AFF,
             highlight = 0x3B6FB6FF, highlightedText = 0xFFFFFFFF, separator = 0xC4C4C4FF;
};

// One row of an open popup menu: an entry of the view manager's menu table as it is shown.
struct AM_PopupRow {
    int32_t entry = 0; // its index in the table
    std::string label; // shown as it stands: an '&' is a literal ampersand, never a mnemonic mark
    bool separator = false;
    bool disabled = false;
    bool checked = false;
    int32_t subMenu = 0; // above 0: the row opens this submenu of the table
};

// The popup menu of the view manager's menu table, drawn by us with the drawing context into
// override-redirect windows: the main menu at the pointer, each submenu beside the row that opens it, all
// of them inside the screen's work area. With Ctrl (modifier bit 4) held when the menu opens, an entry
// that has an alternate is replaced by its alternate; without, alternates are left out.
//
// Mouse: moving over a row highlights it (and opens its submenu); releasing a button over an enabled item
// chooses it; a press outside every menu window closes the menu without a choice. Keys: Up and Down move
// the highlight over the enabled rows of the innermost menu, Right or Return opens a highlighted submenu,
// Left closes the innermost submenu, Return or Space chooses, Escape closes the whole menu without a
// choice. A menu that cannot take pointer and keyboard (another program holds them) closes once no button
// is held and kGrabWait has passed, rather than stay on the screen with no way to close it.
// [GUI thread] for everything.
class AM_PopupMenu {
public:
    static constexpr std::chrono::milliseconds kGrabWait{1000};
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kSeparatorHeight = 9;
    static constexpr int32_t kBorder = 3;
    static constexpr int32_t kTickColumn = 22;
    static constexpr int32_t kArrowColumn = 22;
    static constexpr int32_t kMinTextWidth = 60;
    static constexpr float kFontSize = 12;

    enum class Outcome { open, chosen, closed };

    // Sizes in screen pixels at a GUI scale: the constants above times the scale, rounded.
    struct Metrics {
        int32_t row, separator, border, tick, arrow, minText;
        float fontSize, unit;
    };
    static Metrics metricsFor(float scale);

    using Palette = AM_PopupPalette;
    // The skin's colour names, in the order of Palette's members.
    static constexpr const char* kColourNames[] = {"menuBackground",   "menuFrame",     "menuText",
                                                   "menuTextDisabled", "menuHighlight", "menuTextHighlighted",
                                                   "menuSeparator"};
    // The standard palette with each colour that `skin`'s colour table names replaced by the skin's.
    static Palette paletteOf(AM_ViewOwner& skin);

    // The rows of submenu `subMenu` (0 the main menu) of `table` as shown with `modifiers`.
    static std::vector<AM_PopupRow> collectRows(const AM_MenuTable& table, int32_t subMenu,
                                                uint32_t modifiers);
    // Where a menu of `width` x `height` goes: its top left at the point (x, y), moved left and up as far
    // as it must to stay inside `area` (never past its left or top edge).
    static x11::X11Rect placeAtPoint(int32_t x, int32_t y, int32_t width, int32_t height,
                                     const x11::X11Rect& area);
    // A submenu beside `parent` with its first row level with `rowTop`: on the right, or on the left when
    // it does not fit there, kept inside `area`.
    static x11::X11Rect placeBeside(const x11::X11Rect& parent, int32_t rowTop, int32_t width, int32_t height,
                                    const x11::X11Rect& area);

    // Opens the main menu of `table` at the pointer, sized for the editor's GUI `scale` (above 0 and
    // finite, else 1) and drawn in `palette`; null when it has no rows or the display cannot be had.
    // `table` must stay unchanged while the menu is open.
    static std::unique_ptr<AM_PopupMenu> open(const AM_MenuTable& table, uint32_t modifiers, float scale = 1,
                                              const Palette& palette = Palette{});
    ~AM_PopupMenu();
    AM_PopupMenu(const AM_PopupMenu&) = delete;
    AM_PopupMenu& operator=(const AM_PopupMenu&) = delete;

    // Handles the events that arrived; never waits. Once it returns chosen or closed the menu is done.
    Outcome process();
    // The table index of the chosen entry, 0 before a choice.
    int32_t getChosenEntry() const { return chosen; }
    // The open menus from the main menu inwards: their rectangles on the screen and their rows.
    int32_t getLevelCount() const { return static_cast<int32_t>(levels.size()); }
    x11::X11Rect getLevelRect(int32_t level) const;
    const std::vector<AM_PopupRow>& getLevelRows(int32_t level) const;
    int32_t getHighlighted(int32_t level) const;
    const Metrics& getMetrics() const { return metrics; }
    x11::X11PopupWindows& getWindows() { return *windows; }

private:
    struct Level;
    AM_PopupMenu(const AM_MenuTable& table, uint32_t modifiers, float scale, const Palette& palette,
                 std::unique_ptr<x11::X11PopupWindows> windows);
    bool openLevel(int32_t subMenu, const x11::X11Rect* parent, int32_t rowTop, int32_t x, int32_t y);
    void closeLevelsAfter(int32_t level);
    void layout(Level& level);
    void paint(Level& level);
    void highlight(int32_t level, int32_t row);
    int32_t levelAt(int32_t x, int32_t y) const;
    int32_t rowAt(const Level& level, int32_t y) const;
    int32_t rowTop(const Level& level, int32_t row) const;
    void moveHighlight(int32_t step);
    bool openSubMenuOf(int32_t level, bool highlightFirst);
    Outcome choose(int32_t level, int32_t row);
    Outcome handle(const x11::PopupEvent& event);

    const AM_MenuTable& table;
    uint32_t modifiers;
    Metrics metrics;
    Palette palette;
    std::unique_ptr<x11::X11PopupWindows> windows;
    std::vector<std::unique_ptr<Level>> levels;
    x11::X11Rect workArea;
    std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now();
    int32_t chosen = 0;
};
