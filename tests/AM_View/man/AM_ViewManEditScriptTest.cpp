// "edit script" of a pane's edit menu: the skin's script goes to the desktop opener as one argument.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "support/LogCapture.h"
#include "support/RecordingOpener.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

const char* const kSkin = "CONTROL type='Pane' name='Panel' bounds='10 10 200 100' parent='root'\n";

// Builds the pane's edit menu and chooses "edit script"; false when the menu has no such item.
bool chooseEditScript(AM_ViewMan& viewMan, AM_ViewControl* pane) {
    // Building the menu refills the view manager's table, which the search below then reads.
    pane->buildEditMenu({20, 20}, true);
    const AM_MenuTable& table = viewMan.getMenuTable();
    // Entries count from 1, so the last index equals the item count.
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        // The null check comes first because a std::string must not be built from an entry without
        // text.
        if (entry->text == nullptr || std::string(entry->text) != "edit script") continue;
        // The command gets a copy, so the chosen entry stays whole whatever happens to the table
        // meanwhile.
        const AM_MenuEntry chosen = *entry;
        return pane->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 1, &chosen);
    }
    return false;
}

} // namespace

TEST(EditScript, ThePanesMenuHandsTheSkinsScriptToTheOpenerAsOneArgument) {
    RecordingOpener opener;
    TempFolder folder{"editscript"};
    // The process id keeps test processes running side by side from seeing each other's marker.
    const std::string marker = "wendelgram-editscript-ran-" + std::to_string(::getpid());
    // The name holds spaces, both kinds of quote, a command substitution and a semicolon. If a
    // shell read it, `touch` would create the marker in the working directory, where the last
    // check looks.
    const std::filesystem::path script =
        folder.path / ("My \"Skin\" it's $(touch " + marker + "); touch " + marker + ".txt");
    std::ofstream(script, std::ios::binary) << kSkin;
    ViewManRig rig;
    rig.viewMan->loadSetup(script, 1, nullptr);
    AM_ViewControl* pane = rig.control("Panel");
    ASSERT_NE(pane, nullptr);

    ASSERT_TRUE(chooseEditScript(*rig.viewMan, pane));
    const auto arguments = opener.arguments();
    ASSERT_TRUE(arguments.has_value()) << "the opener ran";
    // A vector of one element proves that the path was not split at its spaces.
    EXPECT_EQ(*arguments, std::vector<std::string>{script.string()});
    EXPECT_TRUE(openersCollected());
    EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing in the name ran";
}

TEST(EditScript, AScriptThatIsGoneIsReportedAndNothingStarts) {
    RecordingOpener opener;
    TempFolder folder{"editscript"};
    const std::filesystem::path script = folder.path / "Skin.txt";
    std::ofstream(script, std::ios::binary) << kSkin;
    ViewManRig rig;
    rig.viewMan->loadSetup(script, 1, nullptr);
    // The script goes after loading, so the pane and its menu still exist while the remembered
    // path leads nowhere.
    std::filesystem::remove(script);

    LogCapture log;
    EXPECT_FALSE(rig.viewMan->getSkinSaver().editSetupScript());
    EXPECT_TRUE(log.contains("couldn't open the setup script"));
    ASSERT_TRUE(chooseEditScript(*rig.viewMan, rig.control("Panel"))) << "the item is handled all the same";
    // That nothing starts can be shown only by waiting, here for 200 milliseconds.
    EXPECT_FALSE(opener.arguments(std::chrono::milliseconds(200)).has_value());
}
