/*
 * One table of text pairs is run through both ways of comparing names, directly on the UTF-8 text
 * and on keys built beforehand with naturalOrderKey, and both must give the same answers. A second
 * test sorts with naturalLess, which must also separate names that natural order calls equal.
 */
#include "AM_Files/fs/AM_NaturalOrder.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(NaturalOrder, PairsCompareByNumberValueAndFoldedLetters) {
    // The pair of long digit runs exceeds 64 bits, so numbers can't be compared by converting them
    // to a built-in integer.
    struct Pair {
        const char* first; // comes before `second`, or equals it when `equal`
        const char* second;
        bool equal;
    } pairs[] = {
        {"a2", "a10", false},
        {"a9", "a10", false},
        {"Take 2", "Take 10", false},
        {"a", "B", false},
        {"apple", "Banana", false},
        {"A", "a", true},
        {"ÄRGER", "ärger", true},
        {"file01", "file1", true},
        {"file1", "file02", false},
        {"x1y2", "x1y10", false},
        {"a", "a1", false},
        {"", "a", false},
        {"1", "a", false},
        {"abc", "abd", false},
        {"99999999999999999999999", "100000000000000000000000", false},
        {"a 5", "a10", false},
        {"ä", "b", false},
        {"Äpfel", "apfel", true},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.first) + " / " + p.second);
        const std::u32string firstKey = naturalOrderKey(p.first);
        const std::u32string secondKey = naturalOrderKey(p.second);
        // The texts compared directly, then their keys folded once: the same answers.
        for (const auto& [forward, backward] :
             {std::pair{compareNaturalUtf8(p.first, p.second), compareNaturalUtf8(p.second, p.first)},
              std::pair{compareNaturalKeys(firstKey, secondKey), compareNaturalKeys(secondKey, firstKey)}}) {
            if (p.equal) {
                EXPECT_EQ(forward, 0);
                EXPECT_EQ(backward, 0);
            } else {
                // Only the sign counts, and the swapped call must give the opposite one, or a sort
                // would contradict itself.
                EXPECT_LT(forward, 0);
                EXPECT_GT(backward, 0);
            }
        }
    }
}

TEST(NaturalOrder, SortingGivesOneSequenceAlsoForNamesEqualInNaturalOrder) {
    // "A1", "a01" and "a1" tie in natural order, and std::sort leaves ties in no fixed sequence,
    // so naturalLess has to break them. The expected sequence is that of the bytes: 'A' before
    // 'a', then '0' before '1'. The lone byte "\xff" is not valid UTF-8 and must still get a fixed
    // place, here the last.
    std::vector<std::string> names = {"b10", "B2", "a01", "a1", "A1", "b1", "\xff", "a"};
    std::sort(names.begin(), names.end(), naturalLess);
    const std::vector<std::string> expected = {"a", "A1", "a01", "a1", "b1", "B2", "b10", "\xff"};
    EXPECT_EQ(names, expected);
}
