// The desktop's choosers, run as programs of their own: the argument lists for zenity and kdialog, and a
// stand-in "zenity" on PATH (a shell script of the test's own) that records its arguments and answers.
#include "platform/DesktopDialogProvider.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeTool.h"

namespace {

using Arguments = std::vector<std::string>;

} // namespace

// Zenity names the filter first and kdialog puts the patterns first. Zenity's start folder carries
// a trailing slash, whereas kdialog takes it as a bare positional argument and gets "." when there
// is none. A filter without extensions adds no argument at all, and ChooserTool::None gives an
// empty list.
TEST(DesktopDialogProvider, EachToolGetsItsOwnArgumentList) {
    using platform::ChooserTool;
    const platform::FileFilter images{"Images", {".png", ".jpg"}};
    const std::filesystem::path start("/home/user/My Skins");
    const struct {
        ChooserTool tool;
        bool folders;
        std::optional<platform::FileFilter> filter;
        std::optional<std::filesystem::path> start;
        Arguments expected;
    } rows[] = {
        {ChooserTool::Zenity,
         false,
         images,
         start,
         {"zenity", "--file-selection", "--title=Pick", "--filename=/home/user/My Skins/",
          "--file-filter=Images | *.png *.jpg"}},
        {ChooserTool::Zenity,
         true,
         std::nullopt,
         std::nullopt,
         {"zenity", "--file-selection", "--title=Pick", "--directory"}},
        {ChooserTool::Zenity,
         false,
         platform::FileFilter{"Empty", {}},
         std::nullopt,
         {"zenity", "--file-selection", "--title=Pick"}},
        {ChooserTool::Kdialog,
         false,
         images,
         start,
         {"kdialog", "--title", "Pick", "--getopenfilename", "/home/user/My Skins", "*.png *.jpg|Images"}},
        {ChooserTool::Kdialog,
         true,
         std::nullopt,
         std::nullopt,
         {"kdialog", "--title", "Pick", "--getexistingdirectory", "."}},
        {ChooserTool::None, false, images, start, {}},
    };
    // The tool is an enum class, so it is cast to a number to name the failing row.
    for (const auto& row : rows)
        EXPECT_EQ(platform::chooserArguments(row.tool, row.folders, "Pick", row.filter, row.start),
                  row.expected)
            << static_cast<int>(row.tool) << " folders " << row.folders;
}

TEST(DesktopDialogProvider, TheChooserOnPathIsFoundAndItsAnswerTaken) {
    // The script appends each argument as a line of its own to "args" beside itself, then prints
    // the chosen path. The quoted "$@" keeps an argument with spaces on a single line, so the
    // record shows where arguments begin and end.
    FakeTool zenity("zenity", "for a in \"$@\"; do echo \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
                              "echo '/chosen/file name.png'\n");
    EXPECT_EQ(platform::findChooserTool(), platform::ChooserTool::Zenity);
    platform::DesktopDialogProvider dialogs;
    // The echo ends its output with a line feed that must not become part of the path, while the
    // space inside the file name must survive.
    EXPECT_EQ(
        dialogs.chooseFile("Pick; rm -rf $HOME", platform::FileFilter{"Images", {".png"}}, std::nullopt),
        std::filesystem::path("/chosen/file name.png"));
    // Three lines are the whole record: without a start folder no --filename is passed.
    EXPECT_EQ(zenity.read("args"),
              "--file-selection\n--title=Pick; rm -rf $HOME\n--file-filter=Images | *.png\n")
        << "the title reaches the tool as one argument, never through a shell";
}

TEST(DesktopDialogProvider, ACancelledOrMissingChooserAnswersNothing) {
    {
        // A failing exit status with no output stands for the user's cancel, and it comes back as
        // nullopt. The inner block ends this fake's lifetime before the next part expects to find
        // no chooser.
        FakeTool cancelled("kdialog", "exit 1\n");
        EXPECT_EQ(platform::findChooserTool(), platform::ChooserTool::Kdialog);
        platform::DesktopDialogProvider dialogs;
        EXPECT_EQ(dialogs.chooseFolder("Pick", std::nullopt), std::nullopt);
    }
    // A program by another name is not taken for a chooser, and asking for a folder without one
    // gives the same nullopt as a cancel.
    FakeTool other("unrelated", "exit 0\n", false);
    EXPECT_EQ(platform::findChooserTool(), platform::ChooserTool::None);
    EXPECT_EQ(platform::DesktopDialogProvider().chooseFolder("Pick", std::nullopt), std::nullopt);
}
