// The editor opened and closed over a running engine, as a host drives them: the audio thread renders
// blocks whose length is no multiple of 16 frames (so the base latency switches on) while the host automates
// parameters (the quality among them, which changes the latency), the engine's idle timer publishes the
// latency and the meters the editor reads, and the GUI thread opens the editor, ticks it and closes it again.
// Run under ThreadSanitizer as well: any data race between the editor and the engine fails the run.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/StereoSignal.h"
#include "support/TempHome.h"

namespace {

// A data folder of the test's own holding the product's skin and images.
struct EditorDataFolder {
    EditorDataFolder() : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")) {
        const std::filesystem::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        std::filesystem::copy(source / "Scripts", data / "Scripts", std::filesystem::copy_options::recursive);
        std::filesystem::copy(source / "Images", data / "Images", std::filesystem::copy_options::recursive);
    }

    TempHome home;
    std::filesystem::path data;
};

// One open editor over `bridge`, ticked `ticks` times, then closed. [GUI thread]
bool openTickAndClose(RecordingBridge& bridge, const std::filesystem::path& data, int ticks) {
    auto viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
    bridge.connectViewMan(viewMan.get());
    viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
    viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
    viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
    AM_Rect window{0, 0, 1200, 600};
    viewMan->initialize(window);
    const bool skinShown = viewMan->getMissingResourcesLabel() == nullptr;
    for (int i = 0; i < ticks; ++i) {
        viewMan->timerTick();
        std::this_thread::yield();
    }
    viewMan.reset();
    return skinShown;
}

} // namespace

TEST(EditorEngineThreads, AnEditorOpensTicksAndClosesWhileTheEngineRendersAndIsAutomated) {
    EditorDataFolder folder;
    ProductHost host(48000);
    RecordingBridge bridge(host.engine);
    std::vector<int32_t> automated;
    for (const char* name : {"Mix", "Regen", "DlyRate", "TimeB", "OutG", "RoutIN", "HQ"})
        automated.push_back(host.index("Delay", name));

    std::atomic<bool> done{false};
    std::thread audio([&] {
        const StereoSignal input = noiseSignal(4800, 0.5f, 7);
        while (!done.load())
            host.render(input, {100, 37, 64});
    });
    std::thread automation([&] {
        for (uint32_t step = 0; !done.load(); ++step) {
            const int32_t index = automated[step % automated.size()];
            const ParamInfo* info = host.engine.getParameterInfo(index, false);
            const float span = info->maxValue - info->minValue;
            host.engine.setParameterValue(index, info->minValue + span * static_cast<float>(step % 7) / 6.0f,
                                          false);
            std::this_thread::yield();
        }
    });
    std::thread idle([&] {
        while (!done.load()) {
            platform::TimerService::instance().tickAll();
            std::this_thread::yield();
        }
    });

    int shown = 0;
    constexpr int kCycles = 16;
    for (int cycle = 0; cycle < kCycles; ++cycle)
        shown += openTickAndClose(bridge, folder.data, 4) ? 1 : 0;
    done.store(true);
    audio.join();
    automation.join();
    idle.join();

    EXPECT_EQ(shown, kCycles);
}
