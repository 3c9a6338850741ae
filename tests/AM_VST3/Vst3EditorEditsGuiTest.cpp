// What a VST3 host hears of the editor's edits, with the built bundle loaded as a host loads it and its
// editor in a host window of our own under an X server the test starts: each edit reaches the host once,
// through the component handler, whether the user drags a knob or the editor loads a whole state ("init" from
// the header's menu, its undo and redo, a preset), and never once more as an output change of the next block;
// a value typed into a knob keeps its sign, point and exponent, and none of its keys goes back to the host.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vst3/Vst3View.h"
#include "support/SkinEdits.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst3TestHost.h"
#include "support/XvfbServer.h"

using namespace vst3test;

namespace {

// The host's component handler: every edit in order, and the value each perform gave.
class RecordingHandler final : public vst3::IComponentHandler {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIComponentHandlerIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::tresult beginEdit(vst3::ParamID id) override {
        journal.emplace_back("begin", id);
        return vst3::kResultOk;
    }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override {
        journal.emplace_back("perform", id);
        held[id] = value;
        return vst3::kResultOk;
    }
    vst3::tresult endEdit(vst3::ParamID id) override {
        journal.emplace_back("end", id);
        return vst3::kResultOk;
    }
    vst3::tresult restartComponent(int32_t) override { return vst3::kResultOk; }

    std::vector<std::pair<std::string, vst3::ParamID>> journal;
    std::map<vst3::ParamID, double> held; // what the host holds of each parameter it was told of
};

class Vst3EditorEditsGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        X11TestHost::errors = 0;
        ASSERT_NE(bundle.factory, nullptr);
        component = bundle.createComponent();
        ASSERT_NE(component, nullptr);
        ASSERT_EQ(component->initialize(&application), vst3::kResultOk);
        controller = query<vst3::IEditController>(component, vst3::kIEditControllerIid);
        processor = query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(processor, nullptr);
        controller->setComponentHandler(&handler);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        component->setActive(true);
        processor->setProcessing(true);
        view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), vst3::kPlatformTypeX11EmbedWindowID),
                  vst3::kResultOk);
        pump(520);            // the delayed full redraw of the exposure comes and goes
        outputsOfNextBlock(); // whatever the opening queued
    }
    void TearDown() override {
        if (view != nullptr) {
            view->removed();
            view->release();
        }
        if (processor != nullptr) {
            processor->setProcessing(false);
            processor->release();
        }
        if (controller != nullptr) controller->release();
        if (component != nullptr) {
            component->setActive(false);
            component->terminate();
            component->release();
        }
    }
    // Turns the host's loop for about `milliseconds`.
    void pump(int32_t milliseconds) {
        pumpFor([this] { frame.turn(); }, milliseconds);
    }
    vst3::ParamID id(const char* module, const char* name) {
        return static_cast<vst3::ParamID>(skin.hostIndex(module, name));
    }
    // The ids of the parameters whose changes the next block reports to the host.
    std::vector<vst3::ParamID> outputsOfNextBlock() {
        ParameterChanges outputs;
        StereoBlock block(64);
        block.data.outputParameterChanges = &outputs;
        EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
        std::vector<vst3::ParamID> ids;
        for (const auto& queue : outputs.queues)
            ids.push_back(queue->id);
        return ids;
    }
    // Every parameter the journal names was told as exactly one gesture: its begin, its values, its end.
    ::testing::AssertionResult eachParameterOneGesture() {
        std::map<vst3::ParamID, std::vector<std::string>> byId;
        for (const auto& [call, id] : handler.journal)
            byId[id].push_back(call);
        for (const auto& [id, calls] : byId) {
            bool ok = calls.size() >= 3 && calls.front() == "begin" && calls.back() == "end";
            for (std::size_t i = 1; ok && i + 1 < calls.size(); ++i)
                ok = calls[i] == "perform";
            if (!ok) {
                std::string all;
                for (const std::string& call : calls)
                    all += call + " ";
                return ::testing::AssertionFailure() << "parameter " << id << " heard: " << all;
            }
        }
        return ::testing::AssertionSuccess();
    }
    // Whether the host holds the plug-in's value of every parameter it was told of.
    ::testing::AssertionResult hostHoldsThePluginsValues() {
        for (const auto& [id, value] : handler.held) {
            const double plugin = controller->getParamNormalized(id);
            if (std::abs(plugin - value) > 1e-6)
                return ::testing::AssertionFailure()
                       << "parameter " << id << ": the host holds " << value << ", the plug-in " << plugin;
        }
        return ::testing::AssertionSuccess();
    }
    bool told(vst3::ParamID id) const { return handler.held.count(id) != 0; }

    XvfbServer server;
    X11TestHost host{1400, 800};
    TemporaryPluginFolder folder{WENDELGRAM_VST3_BUNDLE "/Contents/x86_64-linux/Wendelgram.so",
                                 "Wendelgram.vst3/Contents/x86_64-linux"};
    LoadedBundle bundle{folder.path().native() + "/Wendelgram.vst3"};
    HostApplication application;
    RecordingHandler handler;
    PlugFrame frame; // outlives the view, which keeps a reference to it
    vst3::IComponent* component = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IPlugView* view = nullptr;
    SkinLayout skin; // where each control lies
};

// A drag, then "init" from the header's "..." menu, its undo and its redo (Alt+U, Alt+R), and a preset the
// header's arrow loads: the host hears each parameter an edit changes as one gesture, holds the plug-in's
// values after each, and the next block reports none of them again.
TEST_F(Vst3EditorEditsGui, EachEditOfTheEditorReachesTheHostOnceAndNeverAsAnOutputChange) {
    const vst3::ParamID regen = id("Delay", "Regen");
    const auto withAlt = [this](unsigned long keysym) {
        host.key(XK_Alt_L, true);
        host.tap(keysym);
        host.key(XK_Alt_L, false);
    };
    const struct {
        const char* edit;
        std::function<void()> make;
        bool changesRegen;
    } edits[] = {
        {"drag",
         [&] {
             int32_t x = 0, y = 0;
             skin.centre("Delay_Regen_Knob", x, y);
             host.moveTo(x, y);
             host.button(1, true);
             for (int32_t step = 1; step <= 4; ++step) {
                 pump(30);
                 host.moveTo(x, y - 8 * step);
             }
             host.button(1, false);
         },
         true},
        {"init",
         [&] {
             int32_t x = 0, y = 0;
             skin.centre("InfoDisplay", x, y);
             host.click(x, y);
             pump(300); // the menu opens and takes the keyboard
             // "init" is the last entry of the menu a click opens.
             host.tap(XK_Up);
             host.tap(XK_Return);
         },
         true},
        {"undo", [&] { withAlt(XK_u); }, true},
        {"redo", [&] { withAlt(XK_r); }, true},
        {"preset load",
         [&] {
             // The arrow loads the factory bank's first preset once the library's first scan is done.
             int32_t x = 0, y = 0;
             skin.centre("NextPresetButton", x, y);
             const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             while (handler.journal.empty() && std::chrono::steady_clock::now() < limit) {
                 host.click(x, y);
                 pump(600); // apart by more than the double-click time
             }
         },
         false},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        handler.journal.clear();
        handler.held.clear();
        e.make();
        pumpUntil([this] { frame.turn(); },
                  [&] { return !handler.journal.empty() && handler.journal.back().first == "end"; });
        pump(200);
        EXPECT_FALSE(handler.held.empty()) << "the edit changed values and the host was told";
        EXPECT_TRUE(!e.changesRegen || told(regen)) << "Regeneration changed";
        EXPECT_TRUE(eachParameterOneGesture());
        EXPECT_TRUE(hostHoldsThePluginsValues());
        EXPECT_EQ(outputsOfNextBlock(), std::vector<vst3::ParamID>{}) << "told once, not again as an output";
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

// A value typed into a knob keeps its sign, point and exponent, whether the keys reach our window or the
// host hands them over with onKeyDown: the host hears the typed value as one gesture and none of the keys
// come back to it.
TEST_F(Vst3EditorEditsGui, ATypedNegativeValueReachesTheHostWithItsSign) {
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    const ParamInfo& gain = skin.parameter("Delay", "InG");
    const vst3::ParamID gainId = id("Delay", "InG");
    int32_t x = 0, y = 0;
    skin.centre("Delay_InG_Knob", x, y);
    const struct {
        const char* how;
        float value;
        std::function<void()> type;
    } cases[] = {
        {"keys on our window", -15.0f,
         [&] {
             for (unsigned long keysym : {XK_minus, XK_1, XK_period, XK_5, XK_e, XK_1, XK_Return})
                 host.tap(keysym);
         }},
        {"the keypad's minus and Enter on our window", -6.0f,
         [&] {
             for (unsigned long keysym : {XK_KP_Subtract, XK_6, XK_KP_Enter})
                 host.tap(keysym);
         }},
        {"onKeyDown", -0.5f,
         [&] {
             for (const char16_t key : {u'-', u'.', u'5'})
                 EXPECT_EQ(view->onKeyDown(key, 0, 0), vst3::kResultTrue) << static_cast<char>(key);
             EXPECT_EQ(view->onKeyDown(0, vst3::KEY_RETURN, 0), vst3::kResultTrue);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        controller->setParamNormalized(gainId, 0.5);
        pump(600); // apart by more than the double-click time
        host.click(x, y);
        pump(60);
        handler.journal.clear();
        handler.held.clear();
        c.type();
        pumpUntil([this] { frame.turn(); },
                  [&] { return !handler.journal.empty() && handler.journal.back().first == "end"; });
        pump(60);
        EXPECT_TRUE(eachParameterOneGesture());
        ASSERT_TRUE(told(gainId));
        EXPECT_NEAR(handler.held[gainId], gain.toNormalized(c.value), 1e-6);
        EXPECT_EQ(handler.held.size(), 1u) << "the typed value alone";
        XEvent event;
        EXPECT_FALSE(XCheckTypedWindowEvent(host.display, host.window, KeyPress, &event))
            << "a key came back: " << XLookupKeysym(&event.xkey, 0);
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

} // namespace
