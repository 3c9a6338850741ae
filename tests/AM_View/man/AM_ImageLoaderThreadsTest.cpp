// The background image loader: it starts once the preset database is ready, decodes on its own thread
// while the GUI thread ticks and paints, and the GUI thread alone attaches the pixels to the graphics.
#include "AM_View/man/AM_ImageLoader.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "presets/library/ModulePresetList.h"
#include "support/SkinRig.h"

namespace {

// Ticks (and so paints) until `done` or five seconds have passed.
template <class Done> bool tickUntil(AM_AGG_ViewMan& viewMan, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        viewMan.invalidateRect({0, 0, 300, 200});
        viewMan.timerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct LoaderRig : SkinRig {
    LoaderRig() {
        // A preset list of no editor in the place of the one the editor makes: the library it would open may
        // be ready within any number of ticks, and the tests say when the database is ready.
        bridge.adoptModulePresetList(std::make_unique<ModulePresetList>(nullptr, "Wendelgram", "Presets",
                                                                        "main", PresetListKind::plugin));
        write("Scripts/Wendelgram.txt",
              "CONTROL type='Pane' name='Top' bounds='0 0 300 200' parent='root'\n");
        for (const char* name : {"Images/one.png", "Images/Controls/two.png", "Images/Animations/Spin/a.png"})
            writeImage(name, 64, 64);
        open();
        for (const char* name : {"one", "two", "Spin"})
            viewMan->getGraphic(name)->use();
    }
    AM_AGG_Graphic* bitmap(const char* name) {
        return dynamic_cast<AM_AGG_Graphic*>(viewMan->getGraphic(name));
    }
};

} // namespace

TEST(ImageLoaderThreads, DecodesAfterThePresetDatabaseIsReadyAndTheGuiThreadAttaches) {
    LoaderRig rig;
    ASSERT_TRUE(rig.viewMan->areImagesWanted());
    for (int i = 0; i < 5; ++i)
        rig.viewMan->timerTick();
    EXPECT_FALSE(rig.viewMan->isImageLoaderRunning()) << "no loading before the database is ready";

    rig.viewMan->setPresetDatabaseReady(true);
    rig.viewMan->timerTick();
    EXPECT_TRUE(rig.viewMan->isImageLoaderRunning());
    EXPECT_FALSE(rig.viewMan->areImagesWanted());
    AM_AGG_Graphic* one = rig.bitmap("one");
    AM_AGG_Graphic* two = rig.bitmap("two");
    ASSERT_TRUE(tickUntil(*rig.viewMan, [&] { return one->isLoaded() && two->isLoaded(); }));
    EXPECT_EQ(one->getWidth(), 64);
    ASSERT_TRUE(tickUntil(*rig.viewMan, [&] { return !rig.viewMan->isImageLoaderRunning(); }));
    rig.viewMan->timerTick();
    EXPECT_FALSE(rig.viewMan->isImageLoaderRunning()) << "one start per editor";
}

TEST(ImageLoaderThreads, AnEditorClosingWhileTheLoaderWaitsStopsAndJoinsItFirst) {
    LoaderRig rig;
    rig.viewMan->setPresetDatabaseReady(true);
    rig.viewMan->timerTick();
    ASSERT_TRUE(rig.viewMan->isImageLoaderRunning());
    const auto before = std::chrono::steady_clock::now();
    rig.viewMan.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(400))
        << "the loader's wait ends at the stop";
}

TEST(ImageLoaderThreads, StoppingALoaderThatNeverRanOrHasEndedChangesNothing) {
    TempFolder folder;
    AM_ImageLoader loader;
    loader.stop();
    EXPECT_FALSE(loader.isRunning());
    ASSERT_TRUE(loader.start({{folder / "missing.png", 2.2}}, 0));
    EXPECT_FALSE(loader.start({}, 0)) << "one loader at a time";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (loader.isRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(loader.isRunning());
    const auto results = loader.takeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].decoded);
    loader.stop();
    EXPECT_TRUE(loader.start({}, 0)) << "a loader that ended can start again";
    loader.stop();
}
