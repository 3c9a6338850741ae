#pragma once

#include <cstdint>

// What the editor's mouse and key events carry, as every control and session reads it.
namespace AM_ViewInput {

// Modifier bits of a mouse or key event.
inline constexpr uint32_t kShift = 1;
inline constexpr uint32_t kSecondary = 2; // the secondary button or the system key
inline constexpr uint32_t kControl = 4;
inline constexpr uint32_t kAlt = 8;

// Codes of keys without a character.
inline constexpr int32_t kKeyTab = 9;
inline constexpr int32_t kKeyEnter = 13;
inline constexpr int32_t kKeyEscape = 27;

// A parameter flag: a control of such a parameter shows no value text while the pointer rests on it.
inline constexpr uint32_t kParamFlagNoHoverValue = 0x100;

} // namespace AM_ViewInput
