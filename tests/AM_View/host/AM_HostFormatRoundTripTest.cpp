// Each host format's own preset file, saved by the preset list through that format's real editor bridge,
// loads back through the list's loader to the engine state it was saved from.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AM_AAX/AM_AAX_ViewInterface.h"
#include "AM_AAX/support/AAXInstance.h"
#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST/common/AM_VST_View_Interface.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_VST3/AM_VST3_ViewInterface.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "platform/posix/TimerService.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"
#include "support/Vst2FakeHost.h"
#include "support/Vst3TestHost.h"

namespace host_format_round_trip {

namespace fs = std::filesystem;

// One plug-in format's effect and the editor bridge its host would show.
class HostPlugIn {
public:
    // RoundTripEditor owns its plug-in through a pointer to this base, so the derived destructors
    // run only because this one is virtual.
    virtual ~HostPlugIn() = default;
    virtual AM_View_Interface& bridge() = 0;
    virtual AM_AudioMan& engine() = 0;
};

// The effect's timers are driven by the test, as the VST 2.4 tests drive them, before the effect exists.
bool driveVst2Timers() {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    // The value carries nothing; returning one lets the call serve as a member's initializer.
    return true;
}

class Vst2PlugIn final : public HostPlugIn {
public:
    AM_View_Interface& bridge() override { return view; }
    AM_AudioMan& engine() override { return *view.getAudioMan(); }

private:
    // Members are initialized in declaration order, so this has to stay above `effect`; below it,
    // the effect would be constructed before the timer service is in driven mode.
    [[maybe_unused]] bool timersDriven = driveVst2Timers();
    Vst2FakeHost host;
    AM_VST_Edit effect{Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID};
    // Built from a reference to `effect`, so it is declared after it and destroyed before it.
    AM_VST_View_Interface view{effect};
};

class Vst3PlugIn final : public HostPlugIn {
public:
    // The view is created only after initialize has been given the host. `host` is a member, so it
    // is already constructed here and is destroyed only after the destructor's body has terminated
    // the processor.
    Vst3PlugIn() : processor(new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID)) {
        EXPECT_EQ(processor->initialize(&host), vst3::kResultOk);
        view = processor->createView("editor");
    }
    // The view goes first, while its processor is still initialized; then the processor is
    // terminated and the test's reference to it dropped. The null check covers a createView that
    // returned nothing.
    ~Vst3PlugIn() override {
        if (view != nullptr) view->release();
        processor->terminate();
        processor->release();
    }
    // createView hands out the plain IPlugView interface; the cast reaches the concrete view,
    // which is also the AM_View_Interface the test needs. Both accessors dereference the result,
    // so they require a view that was created.
    AM_View_Interface& bridge() override { return *dynamic_cast<AM_VST3_ViewInterface*>(view); }
    AM_AudioMan& engine() override { return *dynamic_cast<AM_VST3_ViewInterface*>(view)->getAudioMan(); }

private:
    vst3test::HostApplication host;
    // A raw pointer because its lifetime ends through release() in the destructor, not through
    // delete.
    AM_VST3_Processor_Qmvk* processor;
    vst3::IPlugView* view = nullptr;
};

class AaxPlugIn final : public HostPlugIn {
public:
    AaxPlugIn() { EXPECT_TRUE(view.connectEffect()); }
    AM_View_Interface& bridge() override { return view; }
    AM_AudioMan& engine() override { return *view.getAudioMan(); }

private:
    std::unique_ptr<aax_test::Instance> instance = aax_test::makeInstance();
    // Takes the raw parameters pointer of `instance`, so it must be declared after it; the reverse
    // destruction order then removes the view first.
    AM_AAX_ViewInterface view{instance->parameters.get(), nullptr};
};

// The product installed in a home of its own with an empty "Local/Round" folder, and the editor of
// `plugIn` open over its library.
struct RoundTripEditor {
    // The data folders are filled before the view manager exists, and the manager is connected to
    // the bridge and given its three paths before initialize runs.
    explicit RoundTripEditor(std::unique_ptr<HostPlugIn> made) : plugIn(std::move(made)) {
        const fs::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        fs::create_directories(data);
        for (const char* folder : {"Data", "Scripts", "Images"})
            fs::copy(source / folder, data / folder, fs::copy_options::recursive);
        // The directory that roundFolder() later looks up as "\Local\Round"; the lookup needs it
        // on disk even though it is empty.
        fs::create_directories(data / "Presets/Wendelgram/Round");
        viewMan = std::make_unique<AM_Linux_ViewMan>(&plugIn->bridge());
        plugIn->bridge().connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
    }
    // The view manager goes while the plug-in whose bridge it was given is still alive. The preset
    // manager is a shared instance that outlives this editor, so its databases are released here,
    // before `home` is destroyed and before the next format opens with another home.
    ~RoundTripEditor() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    ModulePresetList* presets() const { return plugIn->bridge().getModulePresetList("Presets"); }
    // The folder "Local/Round" once the database is ready and its folders are in the tree (at most
    // kScanPatience).
    PresetFileFolder* roundFolder() {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        // The order of the conditions matters: the list may still be null, and the tree is
        // searched only once the database reports ready.
        while (presets() == nullptr || !presets()->isDatabaseReady() ||
               presets()->getRootFolder()->findFolderByPath("\\Local\\Round", true) == nullptr) {
            if (std::chrono::steady_clock::now() > until) return nullptr;
            // No host timer runs in this test, so the loop itself has to tick the view manager
            // while it waits.
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return dynamic_cast<PresetFileFolder*>(
            presets()->getRootFolder()->findFolderByPath("\\Local\\Round", true));
    }
    // The engine's state with the preset's name made equal: the load names it after the file.
    std::string state() {
        // Renames the engine's preset as a side effect, so call it only after saving. Both sides
        // of a comparison must come from here, or the names alone could make them differ.
        plugIn->engine().setPresetName("same");
        return plugIn->engine().copyStateInfo(0, nullptr);
    }

    TempHome home;
    // Computed from `home`, so it must stay declared below it.
    fs::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    std::unique_ptr<HostPlugIn> plugIn;
    std::unique_ptr<AM_Linux_ViewMan> viewMan;
};

TEST(HostFormatRoundTrip, EachHostFormatsOwnFileSavedByTheListLoadsBackThroughIt) {
    // Holds factories rather than plug-ins, so each format's effect is created in its own round of
    // the loop and destroyed with its editor before the next one is made.
    const struct {
        const char* extension;
        std::unique_ptr<HostPlugIn> (*make)();
    } cases[] = {
        {".fxp", [] { return std::unique_ptr<HostPlugIn>(new Vst2PlugIn); }},
        {".vstpreset", [] { return std::unique_ptr<HostPlugIn>(new Vst3PlugIn); }},
        {".tfx", [] { return std::unique_ptr<HostPlugIn>(new AaxPlugIn); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        RoundTripEditor editor(c.make());
        PresetFileFolder* round = editor.roundFolder();
        ASSERT_NE(round, nullptr);
        AM_View_Interface& bridge = editor.plugIn->bridge();
        ASSERT_EQ(bridge.getNativePresetExtension(), c.extension);
        AM_AudioMan& engine = editor.plugIn->engine();
        const ParamInfo* regen = engine.findParameter("Delay", "Regen");
        ASSERT_NE(regen, nullptr);
        // A quarter of the way up the range, for example 25 in a range of 0 to 100, so that the
        // later change to the maximum is a real change.
        const float saved = regen->minValue + (regen->maxValue - regen->minValue) * 0.25f;
        engine.setParameterValue(regen->ParamID, saved, false);
        bridge.setPresetFormat(0);

        ASSERT_TRUE(editor.presets()->saving().savePreset("Round", false, false, round));
        const fs::path file = round->getDirectory() / (std::string("Round") + c.extension);
        ASSERT_TRUE(fs::is_regular_file(file));
        // Taken after the save, because state() renames the preset.
        const std::string expected = editor.state();

        engine.setParameterValue(regen->ParamID, regen->maxValue, false);
        // Shows that the engine really left the saved state; without this, a load that did nothing
        // would pass the checks below.
        ASSERT_NE(editor.state(), expected);
        EXPECT_TRUE(editor.presets()->loadFile(file));
        // The value is compared with a few units of float tolerance, while the state text below
        // has to match exactly.
        EXPECT_FLOAT_EQ(engine.getParameterValue(regen->ParamID, false), saved);
        EXPECT_EQ(editor.state(), expected);
    }
}

} // namespace host_format_round_trip
