#include "AM_View/host/AM_ArchiveReceiver.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "support/ArchiveDrops.h"
#include "support/RecordingOpener.h"
#include "support/SoundSetFixture.h"
#include "support/ViewManRig.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The conflict question of an install shows in the editor; while it is open the editor keeps ticking and
// the task waits; the answer, given several ticks later, resumes it; the edited file lands in the dated
// backup folder and the end offers to show it, from a box that outlives the receiver.
TEST(ArchiveReceiverQuestions, AConflictAnsweredTicksLaterResumesTheInstall) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    AM_Linux_ViewMan& viewMan = *rig.viewMan;
    viewMan.setArchiveProduct(kWendelgram);
    const fs::path archive =
        makeSoundSet(sets.work.path, "Asked", manifestFor("Asked", "Wendelgram", {"Wendelgram"}),
                     {{"Presets/Wendelgram/Asked/Pad.h2p", kPadPreset}});
    DeferredDialogs dialogs;
    RecordingOpener opener;
    auto install = [&] {
        AM_ArchiveReceiver& receiver =
            viewMan.setArchiveReceiver(std::make_unique<AM_ArchiveReceiver>(viewMan));
        return receiver.checkArchiveFiles({archive}) && receiver.startInstall({archive});
    };
    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(viewMan, [&] { return !viewMan.isArchiveTaskRunning(); }));
    EXPECT_TRUE(dialogs.questions.empty());
    const fs::path installed = sets.userPresets() / "Asked/Pad.h2p";
    ASSERT_EQ(contentOf(installed), kPadPreset);
    std::ofstream(installed) << "edited";
    fs::last_write_time(installed, fs::last_write_time(installed) + std::chrono::hours(1));

    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(viewMan, [&] { return !dialogs.waiting.empty(); }));
    for (int tick = 0; tick < 5; ++tick)
        viewMan.timerTick();
    // Asked once however many ticks pass; the task waits, the editor does not.
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Skip", "Stop"}));
    EXPECT_TRUE(viewMan.isArchiveTaskRunning());
    EXPECT_EQ(contentOf(installed), "edited");

    dialogs.answer(0); // Replace
    ASSERT_TRUE(tickUntil(viewMan, [&] { return dialogs.questions.size() == 2; }));
    EXPECT_EQ(dialogs.questions[1].title, "Installation completed");
    EXPECT_EQ(dialogs.questions[1].text, "Some modified files were found and have been backed up.\n");
    EXPECT_EQ(dialogs.questions[1].options, (std::vector<std::string>{"OK", "Show..."}));
    viewMan.timerTick();
    EXPECT_FALSE(viewMan.isArchiveTaskRunning());
    EXPECT_EQ(viewMan.getArchiveReceiver(), nullptr);
    EXPECT_EQ(contentOf(installed), kPadPreset);
    bool backedUp = false;
    for (const auto& entry : fs::recursive_directory_iterator(sets.data / "Backups"))
        backedUp = backedUp || (entry.path().filename() == "Pad.h2p" && contentOf(entry.path()) == "edited");
    EXPECT_TRUE(backedUp);
    dialogs.answer(1); // Show...
    const auto shown = opener.arguments();
    ASSERT_TRUE(shown.has_value());
    ASSERT_FALSE(shown->empty());
    EXPECT_EQ(fs::path(shown->back()).filename(), "Backups") << shown->back();
}

} // namespace
