#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

// The product's editor, headless, over the product's engine and a copy of the data folder with the factory
// bank in a home of its own: our skin with its browser page, and the preset library with its database.
// `prepare` adds to the data folder and the home's user content folder before the editor opens (and the
// library's first scan starts). `ViewMan`
// is the window's view manager: AM_Linux_ViewMan where drags and sound sets come in.
template <class ViewMan = AM_AGG_ViewMan> struct BasicBrowserEditor {
    explicit BasicBrowserEditor(
        const std::function<void(const std::filesystem::path& data, const TempHome& home)>& prepare = {})
        : host(48000), bridge(host.engine) {
        const std::filesystem::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        std::filesystem::create_directories(data);
        for (const char* folder : {"Data", "FactoryPresets", "Scripts", "Images"})
            std::filesystem::copy(source / folder, data / folder, std::filesystem::copy_options::recursive);
        if (prepare) prepare(data, home);
        viewMan = std::make_unique<ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        viewMan->initialize(AM_Rect{0, 0, 1200, 600});
    }
    ~BasicBrowserEditor() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    ModulePresetList* presets() const { return bridge.getModulePresetList("Presets"); }
    // Ticks the editor until the library's first scan is done (at most kScanPatience).
    bool tickUntilReady() {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (presets()->getDatabaseState() != static_cast<int>(AM_Presets::DatabaseState::ready)) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        viewMan->timerTick();
        return true;
    }
    // Ticks the editor (at least `ticks` times) until every folder a paint asked to count has its count: the
    // counts are taken a few at a time within a budget of each tick, and a slow build takes many ticks.
    void tickUntilCounted(int ticks = 3) {
        const auto countsAsked = [this] {
            for (PresetFolder* folder = presets()->getRootFolder()->nextBuilt(true); folder != nullptr;
                 folder = folder->nextBuilt(true))
                if (folder->isCountStale() && folder->isCountRequested()) return true;
            return false;
        };
        for (int i = 0; i < ticks || (countsAsked() && i < 2000); ++i) {
            viewMan->timerTick();
            if (i >= ticks) viewMan->redrawAll();
        }
    }
    template <class Control = AM_ViewControl> Control* control(const char* name) const {
        return dynamic_cast<Control*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // A press and release at `point`, then a tick.
    void clickAt(AM_Point point, uint32_t modifiers = 0) {
        AM_Point pressed = point;
        viewMan->handleMouseDown(pressed, modifiers);
        AM_Point released = point;
        viewMan->handleMouseUp(released);
        viewMan->timerTick();
    }
    // A click in the middle of the control named `name`, a pixel or two aside from the last one: two presses
    // at one point within half a second are a double click.
    void click(const char* name, uint32_t modifiers = 0) {
        const AM_ViewControl* found = this->control(name);
        ASSERT_NE(found, nullptr) << name;
        const AM_Rect& b = found->getBounds();
        clickAt({b.x + b.width / 2 + static_cast<float>(++clicks % 3), b.y + b.height / 2}, modifiers);
    }
    // Where the plug-in keeps `relative`, named as below the data folder (TempHome::place).
    std::filesystem::path placed(const std::filesystem::path& relative) const {
        return home.place(data, relative);
    }
    float value(const char* module, const char* parameter) {
        return host.engine.getParameterValue(host.index(module, parameter), false);
    }

    TempHome home;
    std::filesystem::path data = home.pluginFolder() / "Wendelgram.data";
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<ViewMan> viewMan;
    int32_t clicks = 0;
};

using BrowserEditor = BasicBrowserEditor<>;
