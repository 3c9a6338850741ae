/*
 * Turns a flat block of menu entries into nested menus, and converts command records between bytes
 * and words. build makes one pass with a current menu and a stack of its parents, so the nesting
 * follows from the open and close marks alone. Each action captures its own copies of callback,
 * word and text, so the block need not outlive the call.
 */
#include "AM_View/xy/AM_MultiXYMenu.h"

#include <cstring>
#include <vector>

namespace AM_MultiXYMenu {

uint32_t readWord(const uint8_t* bytes) {
    // Widening before the shift matters: a plain byte promotes to signed int, which a shift by 24
    // could overflow.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeWord(uint32_t word, uint8_t* bytes) {
    for (int32_t i = 0; i < kCommandSize; ++i)
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

int32_t build(AM_Menu::Menu& menu, const uint8_t* description, int32_t size, const Command& command) {
    if (description == nullptr || size < kEntrySize) return 0;
    std::vector<AM_Menu::Menu*> parents;
    AM_Menu::Menu* current = &menu;
    // Submenus past the depth limit that were not opened: closing them pops nothing.
    int32_t unopened = 0;
    int32_t actions = 0;
    for (int32_t offset = 0; offset + kEntrySize <= size; offset += kEntrySize) {
        const uint8_t* entry = description + offset;
        const uint32_t word = readWord(entry);
        if ((word & kEndBit) != 0) break;
        const char* textBytes = reinterpret_cast<const char*>(entry + kCommandSize);
        std::string text(textBytes, strnlen(textBytes, kTextSize));
        if ((word & kSeparatorBit) != 0) {
            current->addSeparator();
        } else if ((word & kSubMenuBit) != 0) {
            if (static_cast<int32_t>(parents.size()) < kMaxDepth) {
                AM_Menu::Menu* sub = current->addSubMenu(AM_Menu::Menu(current->getViewMan(), text));
                parents.push_back(current);
                current = sub;
            } else {
                ++unopened;
            }
        } else {
            current->addAction(text, [command, word, text] { command(word, text); });
            ++actions;
        }
        // Closing comes after the entry itself, so 0x900 opens a submenu and closes it at once:
        // 0x900 >> 8 is 9, and 9 & 7 is 1.
        for (uint32_t close = (word >> 8) & 7; close > 0; --close) {
            if (unopened > 0) {
                --unopened;
                continue;
            }
            if (parents.empty()) break;
            current = parents.back();
            parents.pop_back();
        }
    }
    return actions;
}

} // namespace AM_MultiXYMenu
