#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/RecordingListOwner.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

// An editor with the product's identity whose data folder is "Wendelgram.data" beside the plug-in of a
// home of its own, holding the product's tag list and NKS map in "Data". Its engine keeps the "PCore"
// texts "PFile", "PFold" and "DFold" and a state, and records the loads, the states handed back, undo steps
// and InterCom messages, in one journal.
struct PresetLibraryRig : RecordingListOwner {
    using path = std::filesystem::path;
    PresetLibraryRig() {
        std::strcpy(identity.makerName, "ZIVO");
        std::strcpy(identity.componentName, "Wendelgram");
        std::strcpy(identity.productName, "Wendelgram");
        for (const char* file : {"Wendelgram_Presets.tags", "Wendelgram.nksmap"})
            std::filesystem::copy_file(PresetDatabaseRig::productData() / file, data / "Data" / file);
    }
    ~PresetLibraryRig() { AM_PresetManager::getInstance().releaseDatabases(); }

    const ProcessDescription* getPresetLibraryIdentity() override { return &identity; }
    std::optional<std::filesystem::path> getPresetLibraryDataFolder() override { return dataFolder; }
    void presetDatabaseBecameReady() override { ++readyReports; }
    std::optional<std::string> getCoreText(const char* name) override {
        const auto found = coreTexts.find(name);
        if (found == coreTexts.end()) return std::nullopt;
        return found->second;
    }
    bool setCoreText(const char* name, const std::string& text) override {
        const auto found = coreTexts.find(name);
        if (found == coreTexts.end()) return false;
        found->second = text;
        return true;
    }
    void beginPresetUndo() override { journal.push_back("undo begin"); }
    void endPresetUndo() override { journal.push_back("undo end"); }
    bool loadPresetIntoEngine(const std::filesystem::path& file, std::string&) override {
        journal.push_back("load " + file.filename().string());
        if (duringLoad) duringLoad();
        return true;
    }
    std::vector<uint8_t> getPresetListState(const char*) override { return engineState; }
    void setPresetListState(const char*, const std::vector<uint8_t>& state) override {
        journal.push_back("state " + std::string(state.begin(), state.end()));
        engineState = state;
        if (duringStateChange) duringStateChange();
    }
    void sendInterComToEngine(const char* message) override {
        journal.push_back(std::string("com ") + message);
    }

    // Where the plug-in keeps `relative`, named as below the data folder (TempHome::place).
    std::filesystem::path placed(const std::filesystem::path& relative) const {
        return home.place(data, relative);
    }
    void writePreset(const std::filesystem::path& relative) const {
        std::filesystem::create_directories(placed(relative).parent_path());
        std::ofstream(placed(relative), std::ios::binary)
            << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
    }
    std::unique_ptr<ModulePresetList> create(const char* name, const char* shortName,
                                             PresetListKind kind = PresetListKind::plugin) {
        return AM_PresetManager::getInstance().createModulePresetList(this, name, shortName, kind, 64);
    }
    // Ticks `list` until its database is ready (at most kScanPatience).
    static bool tickUntilReady(ModulePresetList& list) {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (list.getDatabaseState() != static_cast<int>(AM_Presets::DatabaseState::ready)) {
            if (std::chrono::steady_clock::now() > until) return false;
            list.onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Ticks until the list has finished the archives dropped on it (their unpack runs on a task thread).
    static bool tickUntilArchiveDropDone(ModulePresetList& list) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (list.isArchiveDropRunning()) {
            if (std::chrono::steady_clock::now() > until) return false;
            list.onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::filesystem::path databaseFile() const {
        return placed("PresetDatabase/Wendelgram_Presets.presetsdb");
    }

    TempHome home;
    std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    std::optional<std::filesystem::path> dataFolder = data / "Data";
    ProcessDescription identity{};
    int readyReports = 0;
    std::map<std::string, std::string> coreTexts{{"PFile", ""}, {"PFold", ""}, {"DFold", ""}};
    std::vector<std::string> journal;
    std::function<void()> duringLoad;
    // The engine's state the lists take and hand back, and what happens while it is handed back.
    std::vector<uint8_t> engineState;
    std::function<void()> duringStateChange;
};

// Leaves the root of `list` with its domain folders, without the folders the database computes, for tests
// of the file folders alone.
inline void keepDomainFoldersOnly(ModulePresetList& list) {
    PresetFolder& root = *list.getRootFolder();
    for (PresetFolder* child : root.getChildren())
        if (dynamic_cast<PresetFileFolder*>(child) == nullptr) root.removeChild(child);
}

// A started library whose "Local" holds "Pads" (Pad, Soft) and "Bass" (Deep), scanned and ready.
struct StartedPresetLibrary {
    StartedPresetLibrary() {
        for (const char* preset : {"Pads/Pad.h2p", "Pads/Soft.h2p", "Bass/Deep.h2p"})
            rig.writePreset(std::filesystem::path("Presets/Wendelgram") / preset);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
    }
    PresetFolder* folder(const std::string& treePath) const {
        return list->getRootFolder()->findFolderByPath(treePath, false);
    }
    std::filesystem::path file(const std::string& relative) const {
        return rig.data / "Presets/Wendelgram" / relative;
    }

    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};
