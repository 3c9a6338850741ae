#pragma once

#include <string>
#include <string_view>

// Natural order, the order in which names are shown to the user: runs of decimal digits compare by their
// value ("a2" before "a10"), letters without regard to case or accents ("apple" before "Banana", "Äpfel"
// before "Birnen"), and everything else by code point. Texts are UTF-8; a byte that is not valid UTF-8
// compares as its own value.
//
// Negative when a comes first, positive when b does, 0 when the two are equal in natural order, which also
// holds for texts that differ only in letter case, accents or leading zeros ("A01" and "a1"). [any thread]
int compareNaturalUtf8(std::string_view a, std::string_view b);

// Natural order with a fixed answer for texts that are equal in it: those compare by their bytes, so a
// sort of distinct names always gives the same sequence. [any thread]
bool naturalLess(std::string_view a, std::string_view b);

// The key of `text` for sorting many texts in natural order: its letters folded once, so that a sort
// compares keys instead of folding both texts at every comparison. compareNaturalKeys of two keys has the
// sign of compareNaturalUtf8 of their texts. [any thread]
std::u32string naturalOrderKey(std::string_view text);
int compareNaturalKeys(std::u32string_view a, std::u32string_view b);
