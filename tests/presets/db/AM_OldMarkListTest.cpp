#include "presets/db/AM_OldMarkList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using AM_Presets::OldMarkListEntry;
using AM_Presets::parseOldMarkList;

std::string describe(const std::vector<OldMarkListEntry>& entries) {
    std::string text;
    for (const OldMarkListEntry& entry : entries)
        text += "[" + entry.folder + "|" + entry.fileName + "]";
    return text;
}

TEST(AM_OldMarkList, FolderLinesNameTheFolderOfTheFileLinesBelowThem) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\\Pads\\\r\nWarm.h2p\r\nCold pad.h2p\r\n", "[\\Pads|Warm.h2p][\\Pads|Cold pad.h2p]"},
        {"Top.h2p\n\\A\\B\\\nDeep.h2p\n\\C\\\nc.h2p\n", "[|Top.h2p][\\A\\B|Deep.h2p][\\C|c.h2p]"},
        // The last line needs no line end: its last character stays part of the name.
        {"\\Pads\\\nWarm.h2p", "[\\Pads|Warm.h2p]"},
        {"\\Pads\\", ""},
        // Tabs and other control bytes end a token; a backslash inside a name continues it.
        {"a.h2p\tb.h2p\x01"
         "c\\d.h2p",
         "[|a.h2p][|b.h2p][|c\\d.h2p]"},
        // UTF-8 names stay whole.
        {"\\K\xc3\xa4se\\\nS\xc3\xbc\xc3\x9f.h2p\n", "[\\K\xc3\xa4se|S\xc3\xbc\xc3\x9f.h2p]"},
        {"", ""},
        {std::string("\0\0\n\r", 4), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parseOldMarkList(c.bytes)), c.expected) << c.bytes;
}

} // namespace
