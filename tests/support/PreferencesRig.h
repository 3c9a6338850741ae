#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

// A Support folder of the tests' own that the data-folder lookup answers with while the rig lives, and the
// product description whose preferences file lands there.
class PreferencesSupport {
public:
    PreferencesSupport() : folder("view-prefs") {
        path() = folder.path;
        AM_FolderLookup::install(&answer, nullptr);
        std::snprintf(identity.makerName, sizeof identity.makerName, "zivo");
        std::snprintf(identity.productName, sizeof identity.productName, "Wendelgram");
        std::snprintf(identity.componentName, sizeof identity.componentName, "Wendelgram");
    }
    ~PreferencesSupport() {
        AM_PreferencesView::destroy(identity.productName);
        AM_FolderLookup::install(nullptr, nullptr);
        path().clear();
    }
    std::string preferencesFile() const {
        return readFileBytes(folder.path / "com.zivo.Wendelgram.Preferences.txt");
    }

    TempFolder folder;
    ProcessDescription identity{};

private:
    static std::filesystem::path& path() {
        static std::filesystem::path current;
        return current;
    }
    static std::optional<std::filesystem::path> answer(int32_t, int32_t, const ProcessDescription*, int32_t) {
        if (path().empty()) return std::nullopt;
        return path();
    }
};

// A bridge that keeps every "PCore"/"MidiC" record the editor writes, as "(target, mode)".
class MidiLearnBridge : public RecordingBridge {
public:
    using RecordingBridge::RecordingBridge;
    void view_setParameter(int32_t index, const float* value) override {
        const ParamInfo* command = findParameter("PCore", "MidiC");
        if (command != nullptr && index == command->ParamID) {
            int32_t record[2];
            std::memcpy(record, value, sizeof record);
            midiCommands.push_back(text(record[0], record[1]));
        }
        RecordingBridge::view_setParameter(index, value);
    }

    // "(target, mode)".
    static std::string text(int32_t target, int32_t mode) {
        char line[32];
        std::snprintf(line, sizeof line, "(%d, %d)", target, mode);
        return line;
    }

    std::vector<std::string> midiCommands;
};

// A view manager whose seams to the rest of the editor record what reaches them: the keys of message 76,
// the skins it offers and switches to, the clipboard and the message boxes.
class SeamViewMan : public AM_ViewMan {
public:
    using AM_ViewMan::AM_ViewMan;

    std::vector<std::pair<int32_t, uint32_t>> keys;
    std::vector<std::string> skins;
    std::vector<int32_t> switchedTo;
    std::string clipboard;
    bool missingResourcesShown = false;
    std::vector<std::string> boxes;

protected:
    void keyFromMessage(int32_t character, uint32_t modifiers) override {
        keys.emplace_back(character, modifiers);
    }
    const char* getSkinEntryName(int32_t index) const override {
        return index >= 0 && index < static_cast<int32_t>(skins.size())
                   ? skins[static_cast<std::size_t>(index)].c_str()
                   : nullptr;
    }
    void switchToSkin(int32_t index) override { switchedTo.push_back(index); }
    bool isMissingResourcesPaneShown() const override { return missingResourcesShown; }
    bool getClipboardText(std::string& text) override {
        text = clipboard;
        return true;
    }
    bool setClipboardText(const char* text) override {
        clipboard = text;
        return true;
    }
    void queueMessageBox(const char* headline, const char* text, const char* button) override {
        boxes.push_back(std::string(headline) + "|" + text + "|" + button);
    }
};

// An engine that keeps every InterCom text the editor writes, as written, before it delivers it (its
// slots are shorter than the editor's texts).
class InterComEngine : public TestAudioMan {
public:
    // The engine's preferences and MIDI assignments of `identity`'s product.
    bool attachPreferencesOf(const ProcessDescription& identity) {
        description = identity;
        return attachAudioPreferences();
    }
    void setParameterValueComplex(int32_t index, const void* data, uint32_t length) override {
        const ParamInfo* message = findParameter("iCom", "iMSG");
        if (message != nullptr && index == message->ParamID && data != nullptr)
            sent.emplace_back(static_cast<const char*>(data),
                              ::strnlen(static_cast<const char*>(data), length));
        TestAudioMan::setParameterValueComplex(index, data, length);
    }

    std::vector<std::string> sent;
};

// One editor of the product: a real engine with the module "Knobs" (and its InterCom), its bridge and a
// view manager initialised over 400 x 300 that holds the product's shared preferences.
struct EditorRig {
    // `xyControllers` XY controllers (meta parameters) with two targets each.
    explicit EditorRig(const ProcessDescription& identity, std::vector<std::string> skinNames = {},
                       int32_t xyControllers = 0)
        : bridge(engine) {
        if (xyControllers > 0) engine.setEngageConfig(xyControllers, 2);
        knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cutoff", ParamKind::Continuous, 0, 100, 0), 0x4);
        knobs->declare(ParamInfo("Other", "Resonance", ParamKind::Continuous, 0, 1, 0), 0x4);
        knobs->declare(ParamInfo("Src", "Source", ParamKind::Integer, 0, 3, 0), 0x4 | kParamFlagModSource);
        engine.engageWith({knobs});
        viewMan = std::make_unique<SeamViewMan>(&bridge);
        viewMan->skins = std::move(skinNames);
        bridge.connectViewMan(viewMan.get());
        viewMan->initialize({0, 0, 400, 300});
        viewMan->attachPreferences(identity);
        bridge.createModulatorList(parameter("Src"));
        // What opening the editor told the engine ("COM_VIEW_INITIALIZED") is not what the tests look at.
        engine.coms.clear();
        engine.sent.clear();
    }
    ~EditorRig() { viewMan.reset(); }

    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    void read(const std::string& script) {
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
    }

    InterComEngine engine;
    RecordingModule* knobs = nullptr;
    MidiLearnBridge bridge;
    std::unique_ptr<SeamViewMan> viewMan;
};
