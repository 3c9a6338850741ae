// The editor's "next" and "previous" commands over the product's own factory bank, in the headless editor
// on the product's engine: the presets load, and the engine's state keeps their names.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// Steps through a factory bank with the editor's commands and checks that the list and the
// engine's state name the same preset. SteppingEditor copies the data folder into a temporary home
// and opens an editor on it; tickUntilReady then has to run before the first command, since the
// list's database becomes ready only while the editor's timer ticks. Commands are four letters
// packed into 32 bits with the first letter highest, so "nepr" becomes 0x6E657072; the array type
// char[5] admits just four letters and the closing zero.
constexpr uint32_t stepCommandCode(const char (&text)[5]) {
    return (static_cast<uint32_t>(text[0]) << 24) | (static_cast<uint32_t>(text[1]) << 16) |
           (static_cast<uint32_t>(text[2]) << 8) | static_cast<uint32_t>(text[3]);
}

// The product's data folder beside the plug-in of a home of its own, and one instance with its editor.
struct SteppingEditor {
    SteppingEditor() : host(48000), bridge(host.engine) {
        const fs::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        fs::create_directories(data);
        // The editor works on copies of these four folders, so nothing it does there reaches the
        // source tree.
        for (const char* folder : {"Data", "FactoryPresets", "Scripts", "Images"})
            fs::copy(source / folder, data / folder, fs::copy_options::recursive);
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        // The paths are set before initialize, so they are in place when the editor is built.
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
    }
    // The preset manager is a singleton that outlives this object. Its databases are released
    // after the editor is gone and before the temporary home, the first member and so the last
    // destroyed, goes away.
    ~SteppingEditor() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }
    // Gives false when kScanPatience runs out before the database is ready. The list is used
    // without a null check, so a caller has to make sure first that "Presets" exists.
    bool tickUntilReady() {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        ModulePresetList* list = bridge.getModulePresetList("Presets");
        while (list->getDatabaseState() != static_cast<int>(AM_Presets::DatabaseState::ready)) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    TempHome home;
    // The initializer reads home, which therefore has to be declared above it.
    fs::path data = home.pluginFolder() / "Wendelgram.data";
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
};

TEST(PresetStepCommandsEditor, NextAndPreviousLoadTheNeighbouringFactoryPresets) {
    SteppingEditor editor;
    ModulePresetList* list = editor.bridge.getModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    const fs::path folder = editor.data / "FactoryPresets/Wendelgram/Dub & Tape";

    // No preset loaded yet: the first preset of the file folders from "Local" on.
    editor.viewMan->runCommand(stepCommandCode("nepr"), nullptr);
    // This has to be fatal, because entries 0 and 1 are read next. The presets are read after the
    // command, which is what opens the folder.
    ASSERT_EQ(list->getPresets().size() >= 2, true);
    // Both names are copied, so the later comparisons do not depend on the list's entries after
    // further commands.
    const std::string first = list->getPresets()[0].getEntry()->name;
    const std::string second = list->getPresets()[1].getEntry()->name;
    EXPECT_EQ(list->getCurrentFolderPath(), "\\Factory\\Dub & Tape");
    EXPECT_EQ(list->getCurrentPresetName(), first);
    EXPECT_EQ(editor.bridge.getPresetnameFromState(), first) << "the engine's state names it";

    editor.viewMan->runCommand(stepCommandCode("nepr"), nullptr);
    EXPECT_EQ(list->getCurrentPresetName(), second);
    EXPECT_EQ(editor.bridge.getPresetnameFromState(), second);
    editor.viewMan->runCommand(stepCommandCode("pvpr"), nullptr);
    EXPECT_EQ(list->getCurrentPresetName(), first);
    // The name must also belong to a file in the copied bank, which ties the list's entry to the
    // disk.
    EXPECT_TRUE(fs::exists(folder / (first + ".h2p")));
}

} // namespace
