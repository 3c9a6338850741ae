// The font list of the text controls: built from the fonts folder by the first text control, freed by the
// last one, and the "font" property that picks a font from it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/draw/AM_Font.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WrittenText.h"

namespace {

// Supplies the fonts folder. The plain TestViewHost in the second test leads to the "no font path
// set" log line instead.
class FontFolderHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    std::filesystem::path getFontFolder() const override { return folder; }
    std::filesystem::path folder;
};

// The content is no font data, so the list must be built from file names without needing a
// readable font.
void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "not really a face";
}

std::vector<std::string> listedFonts() {
    std::vector<std::string> names;
    for (AM_Tree* node = AM_FontList::head(); node != nullptr; node = node->getNextSibling())
        names.emplace_back(static_cast<AM_Font*>(node)->getName());
    // The order in which a folder's files are found is unspecified, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FontControl, TheFirstTextControlListsTheTrueTypeFilesUpToEightFoldersDown) {
    TempFolder fonts("fonts");
    touch(fonts.path / "A.ttf");
    touch(fonts.path / "sub" / "B.ttf");
    touch(fonts.path / "C.otf");
    std::filesystem::path deep = fonts.path;
    // LevelN lies N folders below the fonts folder, so Level8 is the last one listed and Level9
    // must be missing, as must C.otf.
    for (int32_t level = 1; level <= 9; ++level) {
        deep /= "d";
        touch(deep / ("Level" + std::to_string(level) + ".ttf"));
    }
    // A name of 40 letters, of which the list keeps 31.
    touch(fonts.path / (std::string(40, 'L') + ".ttf"));
    FontFolderHost host;
    // Must be set before the first label is built, because that label's constructor reads the
    // folder.
    host.folder = fonts.path;
    {
        // This label builds the list and the second one only raises the count. Both go at the end
        // of the block, which empties the list.
        AM_View_Label first(&host, {0, 0, 64, 12});
        AM_View_Label second(&host, {0, 0, 64, 12});
        EXPECT_EQ(AM_FontList::liveTextControls(), 2);
        std::vector<std::string> expected = {"A", "B", std::string(31, 'L')};
        for (int32_t level = 1; level <= 8; ++level)
            expected.push_back("Level" + std::to_string(level));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listedFonts(), expected);

        // Fonts are picked by file name without the extension.
        first.setProperty("font", 0, "B");
        ASSERT_NE(first.getFont(), nullptr);
        EXPECT_STREQ(first.getFont()->getName(), "B");
    }
    EXPECT_EQ(AM_FontList::head(), nullptr) << "the last text control frees the list";
}

TEST(FontControl, AnUnknownFontIsLoggedAndWrittenAsNone) {
    TestViewHost host;
    LogCapture log;
    AM_View_Label label(&host, {0, 0, 64, 12});
    EXPECT_TRUE(log.contains("Could not create font list, no font path set."));
    label.setName("Caption");
    label.setProperty("font", 0, "Missing");
    EXPECT_EQ(label.getFont(), nullptr);
    EXPECT_TRUE(log.contains("Caption - Font unavailable: Missing"));
    // The rejected name is not kept, so the label writes no font line at all.
    EXPECT_EQ(linesOf(label).find("name='font'"), std::string::npos);
}
