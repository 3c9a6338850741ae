/*
 * Keeps a popup menu as flat rows, where the low flag bits of a row name the submenu it belongs
 * to. begin() resets the table, addItem() and addSubMenu() append rows, and end() gives up the
 * copied texts. Counts and command ids outlast end(), so findCommand() still answers until the
 * next begin().
 */
#include "AM_View/base/AM_MenuTable.h"

#include <cstdio>

#include "AudioModulesFrame/base/AM_Debug.h"

AM_MenuTable::AM_MenuTable()
    : entries(std::make_unique<AM_MenuEntry[]>(kMaxItems)),
      copies(std::make_unique<std::unique_ptr<char[]>[]>(kMaxItems)) {}

AM_MenuTable::~AM_MenuTable() = default;

void AM_MenuTable::begin(int32_t value) {
    for (int32_t i = 0; i < kMaxItems; ++i)
        freeCopy(i, false);
    entries[0] = {"MainMenu", kMenuSubMenu, value, nullptr, nullptr};
    itemCount = 0;
    subMenuCount = 0;
    lastWasSeparator = true;
    open = true;
}

int32_t AM_MenuTable::nextIndex() {
    if (++itemCount > kMaxItems - 1) {
        AM_STD::debugPrint("WARNING: more than max MenuItems!\n");
        itemCount = kMaxItems - 1;
    }
    // When the last row is reused, a copy left here would make a later freeCopy() null the new
    // row's text.
    freeCopy(itemCount, false);
    return itemCount;
}

void AM_MenuTable::setText(int32_t index, const char* text, bool copy) {
    if (!copy) {
        entries[index].text = text;
        return;
    }
    copies[index] = std::make_unique<char[]>(kCopiedTextSize);
    std::snprintf(copies[index].get(), kCopiedTextSize, "%s", text != nullptr ? text : "");
    entries[index].text = copies[index].get();
}

void AM_MenuTable::freeCopy(int32_t index, bool logIt) {
    // Without a copy the text belongs to the caller, so the entry keeps its pointer.
    if (copies[index] == nullptr) return;
    if (logIt) AM_STD::debugPrintf("AM_ViewMan::endMenu() freeing %s", copies[index].get());
    copies[index].reset();
    entries[index].text = nullptr;
}

int32_t AM_MenuTable::addItem(int32_t parent, int32_t commandId, const char* text, void* target,
                              uint32_t flags, void* userData) {
    const bool separator = (flags & kMenuSeparator) != 0;
    // Returns before a row is taken; 0 is the main menu's index, which no added item gets.
    if (separator && lastWasSeparator) return 0;
    lastWasSeparator = separator;
    const int32_t index = nextIndex();
    const bool copy = (flags & kMenuCopyText) != 0;
    // Parent 3 with kMenuCheckable gives 0x20003; whatever the caller had in the low 16 bits is
    // replaced.
    entries[index] = {nullptr, (flags & ~kMenuParentMask) | (static_cast<uint32_t>(parent) & kMenuParentMask),
                      commandId, userData, target};
    setText(index, text, copy);
    return index;
}

int32_t AM_MenuTable::addSubMenu(int32_t parent, const char* text, void* target, bool copyText) {
    const int32_t index = nextIndex();
    if (++subMenuCount > kMaxSubMenus - 1) {
        AM_STD::debugPrint("WARNING: more than max SubMenus!\n");
        subMenuCount = kMaxSubMenus - 1;
    }
    // A separator as the first item of the new submenu is dropped, as in the main menu.
    lastWasSeparator = true;
    const uint32_t flags =
        (static_cast<uint32_t>(parent) & kMenuParentMask) | kMenuSubMenu | (copyText ? kMenuCopyText : 0);
    // The value is the submenu's number: the first submenu, even if added as row 5, gets 1, and
    // its items carry 1 as their parent.
    entries[index] = {nullptr, flags, subMenuCount, nullptr, target};
    setText(index, text, copyText);
    return subMenuCount;
}

void AM_MenuTable::end() {
    for (int32_t i = 0; i < kMaxItems; ++i)
        freeCopy(i, true);
    open = false;
}

const AM_MenuEntry* AM_MenuTable::getEntry(int32_t index) const {
    if (index < 0 || index > itemCount) return nullptr;
    return &entries[index];
}

const AM_MenuEntry* AM_MenuTable::findCommand(int32_t commandId) const {
    // A submenu's value is its number and could equal a command id, hence the flag test.
    for (int32_t i = 1; i <= itemCount; ++i)
        if ((entries[i].flags & (kMenuSubMenu | kMenuSeparator)) == 0 && entries[i].value == commandId)
            return &entries[i];
    return nullptr;
}
