#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "AM_View/base/AM_Menu.h"

// The context-menu description an engine publishes in a complex parameter, and the command records sent
// back. The description is a block of 32-byte entries: a 4-byte command record, then the item's text in
// 28 bytes (zero-terminated when shorter). A record as a little-endian word: bit 0x8000 ends the list,
// 0x2000 is a separator, 0x800 opens a submenu titled by the text, (word >> 8) & 7 submenu levels close
// after the entry, and word >> 16 is the command id; byte 0 is the command's kind. Anything else is an item
// that sends its record. The block comes from the engine and is read as untrusted bytes. [GUI thread]
namespace AM_MultiXYMenu {

constexpr int32_t kEntrySize = 32;
constexpr int32_t kTextSize = 28;
constexpr int32_t kCommandSize = 4;
// Submenus deeper than this are not opened: their entries stay in the deepest open menu.
constexpr int32_t kMaxDepth = 8;
constexpr uint32_t kEndBit = 0x8000;
constexpr uint32_t kSeparatorBit = 0x2000;
constexpr uint32_t kSubMenuBit = 0x800;

// Called with the chosen item's record and text.
using Command = std::function<void(uint32_t word, const std::string& text)>;

// The record of entry bytes as a word (little-endian, whatever the machine).
uint32_t readWord(const uint8_t* bytes);
// The record as its 4 bytes: kind, flags, id low, id high.
void writeWord(uint32_t word, uint8_t* bytes);
// Appends the items of the `size` bytes at `description` (whole entries only) to `menu`; closing more
// levels than are open stops at `menu`. Submenus belong to `menu`'s view manager. Returns the number of
// actions added.
int32_t build(AM_Menu::Menu& menu, const uint8_t* description, int32_t size, const Command& command);

} // namespace AM_MultiXYMenu
