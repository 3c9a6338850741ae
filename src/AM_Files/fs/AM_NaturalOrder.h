#pragma once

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
