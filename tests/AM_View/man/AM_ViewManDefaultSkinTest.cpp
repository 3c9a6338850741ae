// Making the skin in use the default skin: a user theme by name, or the main script by file name.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/SkinRig.h"

namespace {

// Binary mode keeps line ends as written, which the exact comparisons need. A file that cannot be
// opened reads as an empty string and so fails them.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Our skin with its entry "Default", and the user theme "Dark".
struct ThemedSkin : SkinRig {
    // Both skins have to be on disk before open() runs. The theme is known by its folder's name,
    // "Dark".
    ThemedSkin() {
        write("Scripts/Wendelgram.txt", "CONTROL type='Pane' name='Top' bounds='0 0 300 200' parent='root'\n"
                                        "ALTERNATIVE filename='Wendelgram.txt' name='Default'\n");
        write("Support/Themes/Dark/Scripts/Wendelgram.txt",
              "CONTROL type='Pane' name='DarkTop' bounds='0 0 500 300' parent='root'\n");
        open();
    }
    std::filesystem::path defaultFile() const { return scripts() / "Wendelgramdefault.txt"; }
    // An unset preference comes back as null and is turned into "", since a std::string must not
    // be built from null.
    std::string chosen() const {
        const char* value = viewMan->getPreferenceString("AllViews", "DefaultSkin", 0);
        return value != nullptr ? value : "";
    }
};

} // namespace

TEST(DefaultSkin, AnActiveThemeIsWrittenByNameAndStoredAsTheChoice) {
    ThemedSkin rig;
    ASSERT_EQ(rig.viewMan->getSkinEntry(0)->name, "Dark");
    // The argument is the entry's index, 0 for "Dark", while a current skin index of 0 means our
    // own skin; the two numberings differ.
    rig.viewMan->finishLoading(0);
    ASSERT_NE(rig.viewMan->getCurrentSkinIndex(), 0);
    ASSERT_TRUE(rig.viewMan->getSkinSaver().makeDefaultSkin());
    EXPECT_EQ(readFile(rig.defaultFile()), "THEME name='Dark'\n");
    EXPECT_EQ(rig.chosen(), "Dark");

    std::string named;
    EXPECT_TRUE(rig.viewMan->getSkinLoader().readDefaultSkinName(named));
    EXPECT_EQ(named, "Dark") << "the file reads back as the theme";
}

TEST(DefaultSkin, OurSkinIsWrittenAsAnIncludeOfItsScript) {
    ThemedSkin rig;
    ASSERT_EQ(rig.viewMan->getCurrentSkinIndex(), 0);
    rig.viewMan->setPath(AM_ViewMan::kPathMainScript, rig.scripts() / "Wendelgram.txt");
    ASSERT_TRUE(rig.viewMan->getSkinSaver().makeDefaultSkin());
    // Just the file name is written, without the folder, and the stored choice is the entry's name
    // "Default".
    EXPECT_EQ(readFile(rig.defaultFile()), "INCLUDE filename='Wendelgram.txt'\n");
    EXPECT_EQ(rig.chosen(), "Default");
}
