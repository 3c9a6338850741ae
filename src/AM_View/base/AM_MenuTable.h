#pragma once

#include <cstdint>
#include <memory>

// Flags of a popup-menu entry. The low 16 bits of an entry's flags hold the index of its parent submenu.
constexpr uint32_t kMenuParentMask = 0xFFFFu;
constexpr uint32_t kMenuSubMenu = 0x10000;
constexpr uint32_t kMenuCheckable = 0x20000;
constexpr uint32_t kMenuChecked = 0x40000; // always given together with kMenuCheckable
constexpr uint32_t kMenuSeparator = 0x80000;
constexpr uint32_t kMenuCopyText = 0x100000;    // the table keeps its own copy of the text
constexpr uint32_t kMenuAllSelected = 0x200000; // the command applies to every selected control
constexpr uint32_t kMenuDisabled = 0x400000;
constexpr uint32_t kMenuIsAlternate = 0x800000; // the alternate of the entry before it
constexpr uint32_t kMenuHasAlternate = 0x1000000;

// One entry of the popup-menu table: an item (value = its command id) or a submenu (value = its index).
struct AM_MenuEntry {
    const char* text = nullptr;
    uint32_t flags = 0;
    int32_t value = 0;
    void* userData = nullptr;
    void* target = nullptr; // the control or menu object that handles the item
};

// The popup-menu item table a control fills before the window shows the menu: entry 0 is the main menu,
// the others are numbered from 1 in the order added. The table is one fixed array; only copied texts
// allocate (64 bytes each). Overflows are logged and clamped: the menu still shows. [GUI thread]
class AM_MenuTable {
public:
    static constexpr int32_t kMaxItems = 8192;
    static constexpr int32_t kMaxSubMenus = 256;
    static constexpr int32_t kCopiedTextSize = 64;

    AM_MenuTable();
    ~AM_MenuTable();
    AM_MenuTable(const AM_MenuTable&) = delete;
    AM_MenuTable& operator=(const AM_MenuTable&) = delete;

    // Starts a new table: entry 0 is the main menu "MainMenu" carrying `value`; frees the copies of the last.
    void begin(int32_t value);
    // Adds an item under submenu `parent` and returns its index. A separator right after a separator, or
    // first in a menu, is dropped (0). Beyond the last entry "WARNING: more than max MenuItems!" is logged
    // and the last entry is overwritten. With kMenuCopyText the text is copied (cut to 63 characters).
    int32_t addItem(int32_t parent, int32_t commandId, const char* text, void* target, uint32_t flags,
                    void* userData);
    // Adds a submenu under `parent` and returns its index (not its entry's): from the 256th on
    // "WARNING: more than max SubMenus!" is logged and the index stays 255.
    int32_t addSubMenu(int32_t parent, const char* text, void* target, bool copyText);
    // Frees every copied text (logged) and closes the table.
    void end();

    bool isOpen() const { return open; }
    // The number of entries after the main menu (0 to kMaxItems - 1).
    int32_t getItemCount() const { return itemCount; }
    int32_t getSubMenuCount() const { return subMenuCount; }
    // Entry `index` (0 the main menu), null outside the table.
    const AM_MenuEntry* getEntry(int32_t index) const;
    // The first entry carrying command id `commandId` (submenus left out), null when none.
    const AM_MenuEntry* findCommand(int32_t commandId) const;

private:
    // Takes the next entry's index, clamping at the last with the warning, and frees a copy it held.
    int32_t nextIndex();
    void setText(int32_t index, const char* text, bool copy);
    void freeCopy(int32_t index, bool logIt);

    std::unique_ptr<AM_MenuEntry[]> entries;
    std::unique_ptr<std::unique_ptr<char[]>[]> copies;
    int32_t itemCount = 0;
    int32_t subMenuCount = 0;
    bool lastWasSeparator = true;
    bool open = false;
};
