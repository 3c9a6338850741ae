#pragma once

#include <cstddef>
#include <string>

// Text helpers of the controls: texts are cut between whole UTF-8 characters, never inside one.
namespace AM_View_Text {

// The length in bytes of the longest start of `text` of at most `maxBytes` bytes that ends between two
// UTF-8 characters (a byte that cannot continue a sequence counts as a character of its own). [any thread]
std::size_t cutLength(const char* text, std::size_t maxBytes);
// Copies `text` (null: empty) into `buffer` of `capacity` bytes, cut by cutLength, always terminated;
// true when it had to be cut. [any thread]
bool copy(char* buffer, std::size_t capacity, const char* text);
// The offset of the first byte of the character that ends just before `end` (0 at the start). [any thread]
std::size_t previousCharacter(const std::string& text, std::size_t end);

} // namespace AM_View_Text
