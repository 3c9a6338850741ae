// The preset a state names in its file-name text, split as the editors show it.

#include <gtest/gtest.h>

#include <string>

#include "AM_View/host/AM_PresetFileName.h"

// Length is tested apart from the dot: "a.bc" has a dot but only four characters and names
// nothing, while "ends." with five is named and has an empty extension. A text without a dot is
// all name.
TEST(AM_PresetFileName, TheTextSplitsAtItsLastDotAndShortTextsNameNothing) {
    const struct {
        const char* text;
        bool named;
        const char* name;
        const char* extension;
    } cases[] = {{"a.b.h2p", true, "a.b", "h2p"},
                 {"Warm Tape.fxp", true, "Warm Tape", "fxp"},
                 {"NoDotHere", true, "NoDotHere", ""},
                 {"ends.", true, "ends", ""},
                 {"abc", false, "", ""},
                 {"a.bc", false, "", ""},
                 {"", false, "", ""}};
    for (const auto& c : cases) {
        std::string name, extension;
        EXPECT_EQ(splitPresetFileName(c.text, name, extension), c.named) << c.text;
        // For a text that names nothing only the return value is checked, not what the two strings
        // hold.
        if (!c.named) continue;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(extension, c.extension) << c.text;
    }
    std::string name, extension;
    EXPECT_FALSE(splitPresetFileName(nullptr, name, extension));
}

TEST(AM_PresetFileName, AtMost255CharactersAreRead) {
    // The dot stands at index 300, beyond the 255 characters read, so the split never sees it: the
    // name is 255 letters and the extension is empty.
    const std::string text = std::string(300, 'p') + ".fxp";
    std::string name, extension;
    ASSERT_TRUE(splitPresetFileName(text.c_str(), name, extension));
    EXPECT_EQ(name, std::string(255, 'p'));
    EXPECT_EQ(extension, "");
}
