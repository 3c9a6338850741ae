#include "AM_View/host/AM_ArchiveReceiver.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "support/ArchiveDrops.h"
#include "support/LogCapture.h"
#include "support/SoundSetFixture.h"
#include "support/ViewManRig.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ArchiveReceiverChecks, CompatibilityWithTheRunningProduct) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    AM_Linux_ViewMan& viewMan = *rig.viewMan;
    const fs::path root = sets.work.path;
    const fs::path other = makeSoundSet(root, "Other", manifestFor("Other", "Elsewhere", {"Elsewhere"}));
    const fs::path ours = makeSoundSet(root, "Ours", manifestFor("Ours", "Wendelgram", {"Wendelgram"}));
    const fs::path keyless = makeSoundSet(root, "Keyless", R"({"type": "ziv-soundset", "title": "Keyless"})");
    const fs::path newer =
        makeSoundSet(root, "Newer", manifestFor("Newer", "Wendelgram", {"Wendelgram"}, "2.0"));
    const fs::path single = makeSoundSet(root, "Single", manifestFor("Single", "Orlanth", {"Orlanth"}));
    const fs::path pair = makeSoundSet(root, "Pair", manifestFor("Pair", "Orlanth", {"Orlanth", "Other"}));
    const AM_ArchiveProduct alias{{"zivo", "Vesperine", "Vesperine", 0}, 0x10000};
    const AM_ArchiveProduct older{{"zivo", "Wendelgram", "Wendelgram", 0}, 0x10900};
    const struct {
        fs::path archive;
        AM_ArchiveProduct product;
        bool accepted;
        const char* line;
    } cases[] = {
        {ours, kWendelgram, true, ""},
        {other, kWendelgram, false,
         "soundset 'Other' product Elsewhere not compatible with product Wendelgram."},
        {keyless, kWendelgram, false, "soundset 'Keyless' hasn't required key 'main_product'."},
        {newer, older, false,
         "product version 67840 is smaller than required value 131072 in soundset 'Newer' key "
         "'min_product_version'."},
        {single, alias, true, "NOTE: found Vesperine compatible soundset"},
        {pair, alias, false,
         "can only install Orlanth only soundsets in Vesperine. Soundset 'Pair' has subproduts 'Orlanth, "
         "Other'."},
    };
    for (const auto& c : cases) {
        viewMan.setArchiveProduct(c.product);
        AM_ArchiveReceiver receiver(viewMan);
        LogCapture log;
        EXPECT_EQ(receiver.checkArchiveFiles({c.archive}), c.accepted) << c.archive;
        EXPECT_TRUE(log.contains(c.line)) << c.archive << "\n" << log.text();
    }
    viewMan.setArchiveProduct(kWendelgram);
    // The running sub-product's previews archive is the one set without a main product that is taken.
    AM_ArchiveReceiver receiver(viewMan);
    EXPECT_TRUE(receiver.checkArchiveFiles({makePreviewsArchive(root, "Wendelgram")}));
    EXPECT_FALSE(receiver.checkArchiveFiles({makePreviewsArchive(root / "other", "Elsewhere")}));
    // A folder is an unpacked archive only with its manifest.
    fs::create_directories(root / "plain");
    LogCapture log;
    EXPECT_FALSE(receiver.checkArchiveFolders({root / "plain"}));
    EXPECT_TRUE(log.contains("is not an archive.")) << log.text();
    EXPECT_TRUE(receiver.checkArchiveFolders({root / "Ours"}));
}

// A drag is evaluated once as it enters: of several archives the last one examined names the drag, and the
// title goes in as it is (a "%1" inside it is not expanded again).
TEST(ArchiveReceiverChecks, TheDragIsEvaluatedAsItEnters) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    rig.viewMan->setArchiveProduct(kWendelgram);
    const fs::path root = sets.work.path;
    const fs::path good =
        makeSoundSet(root, "Good", manifestFor("Hover %1 Set", "Wendelgram", {"Wendelgram"}));
    const fs::path bad = makeSoundSet(root, "Bad", manifestFor("Bad Title", "Elsewhere", {"Elsewhere"}));
    const struct {
        AM_Clipboard::Type type;
        std::vector<fs::path> paths;
        bool incompatible;
        const char* name;
    } cases[] = {
        {AM_Clipboard::kTypeSoundSet, {good}, false, "Hover %1 Set"},
        {AM_Clipboard::kTypeFolder, {root / "Good"}, false, "Hover %1 Set"},
        {AM_Clipboard::kTypeSoundSet, {good, bad}, true, "Bad Title"},
    };
    for (const auto& c : cases) {
        ArchiveDrag drag(*rig.viewMan, c.type, c.paths);
        const AM_ArchiveReceiver* receiver = rig.viewMan->getArchiveReceiver();
        ASSERT_NE(receiver, nullptr);
        EXPECT_TRUE(receiver->isEvaluated());
        EXPECT_EQ(receiver->isIncompatible(), c.incompatible) << c.name;
        EXPECT_EQ(receiver->getDisplayName(), c.name);
    }
}

// An editor that closes while its install waits for an answer lets the host go on at once: the open
// question gets the closed box's answer, the task runs to its end without the editor, and the next tick
// of an editor of the process finishes it.
TEST(ArchiveReceiverClosing, AnEditorClosedMidInstallLeavesNothingHalfDone) {
    SoundSetFixture sets;
    auto rig = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
    rig->viewMan->setArchiveProduct(kWendelgram);
    const fs::path archive =
        makeSoundSet(sets.work.path, "Closing", manifestFor("Closing", "Wendelgram", {"Wendelgram"}),
                     {{"Presets/Wendelgram/Closing/Pad.h2p", kPadPreset}});
    const fs::path installed = sets.userPresets() / "Closing/Pad.h2p";
    DeferredDialogs dialogs;
    auto install = [&] {
        AM_Linux_ViewMan& viewMan = *rig->viewMan;
        AM_ArchiveReceiver& receiver =
            viewMan.setArchiveReceiver(std::make_unique<AM_ArchiveReceiver>(viewMan));
        return receiver.checkArchiveFiles({archive}) && receiver.startInstall({archive});
    };
    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(*rig->viewMan, [&] { return !rig->viewMan->isArchiveTaskRunning(); }));
    std::ofstream(installed) << "edited";
    fs::last_write_time(installed, fs::last_write_time(installed) + std::chrono::hours(1));
    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(*rig->viewMan, [&] { return !dialogs.waiting.empty(); }));

    rig.reset();
    EXPECT_EQ(AM_ArchiveReceiver::orphanedTaskCount(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AM_ArchiveReceiver::orphanedTaskCount() != 0 && std::chrono::steady_clock::now() < until) {
        AM_ArchiveReceiver::finishOrphanedTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(AM_ArchiveReceiver::orphanedTaskCount(), 0u);
    // The closed box stopped the install: the edit stays. The box's late answer finds nothing to wake.
    EXPECT_EQ(contentOf(installed), "edited");
    EXPECT_TRUE(dialogs.answer(0));
}

// Without a preset library ready the action does nothing, not even the chooser.
TEST(ArchiveReceiverChecks, InstallSoundsetWaitsForThePresetScan) {
    BasicViewManRig<AM_Linux_ViewMan> rig;
    ScriptedDialogProvider dialogs;
    rig.viewMan->selectAndInstallSoundset();
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_FALSE(rig.viewMan->isArchiveTaskRunning());
}

} // namespace
