// File-system notices that arrive on an observer's thread: they only note what changed, and the list's
// next tick on the GUI thread applies them to the tree.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "presets/library/PresetLibraryRig.h"

namespace {

namespace fs = std::filesystem;

TEST(ModulePresetListNoticesThreads, NoticesFromAnotherThreadWaitForTheNextTick) {
    PresetLibraryRig rig;
    rig.writePreset("Presets/Wendelgram/Pads/Pad.h2p");
    auto list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    PresetFolder* pads = list->getRootFolder()->findFolderByPath("\\Local\\Pads", true);
    ASSERT_NE(pads, nullptr);
    fs::create_directories(rig.data / "Presets/Wendelgram/Keys");

    std::thread observer([&list, &rig] {
        list->beginChanges();
        list->fileCreated(rig.data / "Presets/Wendelgram/Keys", 1);
        list->endChanges(false);
    });
    observer.join();
    EXPECT_EQ(list->getRootFolder()->findFolderByPath("\\Local\\Pads", true), pads)
        << "nothing of the tree is touched off the GUI thread";
    EXPECT_EQ(list->getRootFolder()->findFolderByPath("\\Local\\Keys", true), nullptr);
    list->onTimer();
    EXPECT_NE(list->getRootFolder()->findFolderByPath("\\Local\\Keys", true), nullptr)
        << "applied by the tick";

    // Notices keep coming while the GUI thread ticks.
    std::atomic<bool> stop{false};
    std::thread busy([&list, &rig, &stop] {
        while (!stop.load()) {
            list->beginChanges();
            list->fileModified(rig.data / "Presets/Wendelgram/Pads/Pad.h2p", 0);
            list->endChanges(false);
        }
    });
    for (int tick = 0; tick < 50; ++tick)
        list->onTimer();
    stop = true;
    busy.join();
    list->onTimer();
    EXPECT_NE(list->getRootFolder()->findFolderByPath("\\Local\\Pads", true), nullptr);
}

} // namespace
