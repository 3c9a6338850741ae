// What other X clients put into properties and selections, as our readers take it.
#include <gtest/gtest.h>

#include <string>

#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11PopupWindows.h"

namespace {

TEST(X11SelectionText, InvalidBytesAreReplacedLatin1IsConvertedAndANulEndsTheText) {
    const struct {
        std::string bytes;
        bool latin1;
        std::string text;
    } cases[] = {
        {"plain", false, "plain"},
        {"\xE2\x82\xAC and \xF0\x9D\x84\x9E", false, "\xE2\x82\xAC and \xF0\x9D\x84\x9E"},
        {"cut \xE2\x82", false, "cut \xEF\xBF\xBD"}, // a sequence cut short at the end
        {"\xC0\xAF/", false, "\xEF\xBF\xBD/"},       // an overlong slash
        {std::string("a\0b", 3), false, "a"},
        {"caf\xE9 \xFF", true, "caf\xC3\xA9 \xC3\xBF"},
        {std::string("x\0y", 3), true, "x"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(x11::selectionText(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                     c.latin1),
                  c.text)
            << c.bytes;
    EXPECT_EQ(x11::selectionText(nullptr, 5, false), "");
}

TEST(X11WorkArea, TheCurrentDesktopsAreaInsideTheScreenOrTheScreen) {
    const x11::X11Rect screen{0, 0, 1920, 1080};
    const long two[] = {0, 30, 1920, 1050, 64, 0, 1856, 1080};
    const long outside[] = {5000, 5000, 100, 100};
    const long empty[] = {0, 0, 0, 1080};
    const long huge[] = {-2147483647L, -2147483647L, 4294967295L, 4294967295L};
    // 64-bit values whose sums overflow (found by fuzzing).
    const long extreme[] = {-5715034383436454942L, -5715034383436454942L, -5997138703153909584L,
                            9223372036854775807L};
    const long farLeft[] = {-9223372036854775807L, 0, 9223372036854775807L, 500};
    const struct {
        const long* values;
        unsigned long count;
        long desktop;
        x11::X11Rect area;
    } cases[] = {
        {two, 8, 0, {0, 30, 1920, 1050}},
        {two, 8, 1, {64, 0, 1856, 1080}},
        {two, 8, 7, {0, 30, 1920, 1050}},  // no such desktop: the first
        {two, 8, -1, {0, 30, 1920, 1050}}, // unknown desktop
        {two, 3, 0, screen},               // too short for one area
        {two, 7, 1, {0, 30, 1920, 1050}},  // the second area is cut short
        {outside, 4, 0, screen},
        {empty, 4, 0, screen},
        {huge, 4, 0, screen}, // clamped to the screen, no overflow
        {extreme, 4, 0, screen},
        {farLeft, 4, 0, screen}, // ends left of the screen
        {nullptr, 4, 0, screen},
    };
    for (const auto& c : cases) {
        const x11::X11Rect r = x11::workAreaFromProperty(c.values, c.count, c.desktop, screen);
        EXPECT_EQ(r.x, c.area.x) << c.count << "/" << c.desktop;
        EXPECT_EQ(r.y, c.area.y);
        EXPECT_EQ(r.width, c.area.width);
        EXPECT_EQ(r.height, c.area.height);
    }
}

} // namespace
