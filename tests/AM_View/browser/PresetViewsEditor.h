#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

// A context that keeps every text drawn, with its box, instead of drawing it.
class PresetViewsTextContext : public AM_AGG_Context {
public:
    PresetViewsTextContext() : AM_AGG_Context(1200, 600) {}
    void drawText(const char* text, const AM_Rect* rect, int32_t, bool) override {
        texts.emplace_back(text != nullptr ? text : "", rect != nullptr ? *rect : AM_Rect{});
    }
    std::vector<std::string> textsOnly() const {
        std::vector<std::string> only;
        for (const auto& [text, box] : texts)
            only.push_back(text);
        return only;
    }
    std::vector<std::pair<std::string, AM_Rect>> texts;
};

// The editor's bridge of a host format that offers NKS files when `nks` is set.
class PresetViewsBridge : public RecordingBridge {
public:
    using RecordingBridge::RecordingBridge;
    bool supportsNKS() const override { return nks; }
    bool nks = false;
};

// The product's editor opened headless (a skin without controls) over the product's engine, its library in
// a home of its own: "Local" holds "Nine" (Preset 1 to 9), "Fifty" (Preset 1 to 50), "Empty", "Renames"
// (Keep, Other) and "Saves" (Save A, Save B, Save C). The constructor waits until the database is ready.
struct PresetViewsEditor {
    PresetViewsEditor() : host(48000), bridge(host.engine) {
        namespace fs = std::filesystem;
        const fs::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        fs::copy(source / "Data", data / "Data",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        fs::create_directories(data / "Scripts");
        for (int i = 1; i <= 9; ++i)
            writePreset("Nine/Preset " + std::to_string(i));
        for (int i = 1; i <= 50; ++i)
            writePreset("Fifty/Preset " + std::to_string(i));
        for (const char* name :
             {"Renames/Keep", "Renames/Other", "Saves/Save A", "Saves/Save B", "Saves/Save C"})
            writePreset(name);
        fs::create_directories(local / "Empty");
        viewMan = std::make_unique<AM_Linux_ViewMan>(&bridge);
        viewMan->setClock([this] { return clockMs += 1000; });
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathMainScript,
                         fs::path(WENDELGRAM_TEST_FIXTURES) / "skin" / "NoControls.txt");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        viewMan->initialize(window);
        viewMan->getRootControl()->setEditMode(false, false);
    }
    ~PresetViewsEditor() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    void writePreset(const std::string& relative) const {
        const std::filesystem::path file = local / (relative + ".h2p");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
    }
    ModulePresetList* presets() const { return bridge.getModulePresetList("Presets"); }
    // Ticks until the database is ready and "Local" lists its folders (at most kScanPatience).
    bool tickUntilReady() {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (presets() == nullptr || !presets()->isDatabaseReady() || folder("Fifty") == nullptr) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    PresetFolder* folder(const std::string& name) const {
        ModulePresetList* list = presets();
        return list != nullptr && list->getRootFolder() != nullptr
                   ? list->getRootFolder()->findFolderByPath("\\Local\\" + name, true)
                   : nullptr;
    }
    // Shows the folder `name` of "Local" with nothing selected and nothing current.
    void show(const std::string& name) {
        ModulePresetList* list = presets();
        list->showFolder(folder(name), true);
        // The engine keeps the folder shown, as a load does: a refresh brings the list back to it.
        list->storePresetFolder();
        list->setCurrentPreset("...", "host");
        list->selectOnlyPreset(nullptr);
    }
    // Adds `control` to the editor, out of edit mode and shown.
    template <class Control> Control* add(Control* control) {
        viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
        control->setVisible(true, 0xFFFFFFFFu, false);
        viewMan->getRootControl()->setEditMode(false, false);
        return control;
    }
    // A press and release at `point` with `modifiers`; whether the press was taken.
    bool click(AM_Point point, uint32_t modifiers = 0) {
        const bool taken = viewMan->inputMouseDown(point, modifiers, static_cast<uint32_t>(clockMs += 1000));
        viewMan->inputMouseUp(point);
        return taken;
    }
    std::string current() const { return presets()->getCurrentPresetName(); }
    // The selected presets' names, in the order of the selection.
    std::vector<std::string> selected() const {
        std::vector<std::string> names;
        for (const std::filesystem::path& file : presets()->getSelection())
            names.push_back(file.stem().string());
        return names;
    }

    uint64_t clockMs = 0;
    TempHome home;
    std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    std::filesystem::path local = data / "Presets/Wendelgram";
    ProductHost host;
    PresetViewsBridge bridge;
    std::unique_ptr<AM_Linux_ViewMan> viewMan;
    AM_Rect window{0, 0, 1200, 600};
};
