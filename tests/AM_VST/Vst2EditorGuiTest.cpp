// The VST 2.4 editor in a host window of our own under an X server the test starts: the built library
// loaded with the dynamic loader and driven through the editor opcodes only, as a host does; a value the
// host sets shown at once, every kind of edit on our skin heard as one gesture, a state the editor loads
// heard as one edit per changed value, a typed value with its sign, and the keys the editor does not use
// handed back to the host, also across a plain window the host puts between its own and ours.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST/common/AM_VST_Editor.h"
#include "AM_VST/common/AM_VST_View_Interface.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "platform/posix/SharedLibrary.h"
#include "platform/posix/TimerService.h"
#include "platform/vst2/VstAbi.h"
#include "presets/library/ModulePresetList.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ProductSkinSize.h"
#include "support/Sanitizers.h"
#include "support/SkinEdits.h"
#include "support/TemporaryPluginFolder.h"
#include "support/XvfbServer.h"

namespace {

using PluginMain = AEffect* (*)(VstHostCallback);

// What the host answers and what it was asked.
struct HostState {
    bool canSizeWindow = true;
    std::vector<std::pair<intptr_t, intptr_t>> sizeRequests;
    std::vector<std::string> journal; // the edits: "begin N", "perform N", "end N"
    std::vector<float> values;        // the values of the performs
};
HostState hostState;

// Every call the effect makes of the host, with the thread it made it on: the host's threads call the
// effect at once in the test that drives the editor as Ardour does.
struct HostCallLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::thread::id>> calls;

    void add(int32_t opcode) {
        const std::lock_guard lock(mutex);
        calls.emplace_back(opcode, std::this_thread::get_id());
    }
};
HostCallLog hostCallLog;

intptr_t editorHostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    hostCallLog.add(opcode);
    switch (opcode) {
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterCanDo:
        return hostState.canSizeWindow && ptr != nullptr &&
               std::strcmp(static_cast<char*>(ptr), "sizeWindow") == 0;
    case vst2::audioMasterSizeWindow:
        hostState.sizeRequests.emplace_back(index, value); // width, height
        return 1;
    case vst2::audioMasterBeginEdit:
        hostState.journal.push_back("begin " + std::to_string(index));
        return 1;
    case vst2::audioMasterAutomate:
        hostState.journal.push_back("perform " + std::to_string(index));
        hostState.values.push_back(opt);
        return 1;
    case vst2::audioMasterEndEdit:
        hostState.journal.push_back("end " + std::to_string(index));
        return 1;
    default:
        return 0;
    }
}

class Vst2EditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        X11TestHost::errors = 0;
        hostState = HostState{};
        ASSERT_TRUE(library.isLoaded());
        effect = reinterpret_cast<PluginMain>(library.symbol("VSTPluginMain"))(&editorHostCallback);
        ASSERT_NE(effect, nullptr);
        call(vst2::effOpen);
    }
    void TearDown() override {
        if (effect != nullptr) call(vst2::effClose);
    }
    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    ERect rect() {
        ERect* r = nullptr;
        EXPECT_EQ(call(vst2::effEditGetRect, 0, 0, &r), 1);
        return r != nullptr ? *r : ERect{};
    }
    void idle(int times) {
        for (int i = 0; i < times; ++i) {
            call(vst2::effEditIdle);
            usleep(3000);
        }
    }
    void* parent() const { return reinterpret_cast<void*>(host.window); }
    // Taps `keys` on the focused window and gathers the key presses that come back to the host's window,
    // until `expected` of them have.
    std::vector<KeySym> keysTheHostHears(std::initializer_list<unsigned long> keys, std::size_t expected) {
        for (const unsigned long keysym : keys)
            host.tap(keysym);
        std::vector<KeySym> received;
        pumpUntil(
            [&] {
                call(vst2::effEditIdle);
                XEvent event;
                while (XCheckTypedWindowEvent(host.display, host.window, KeyPress, &event))
                    received.push_back(XLookupKeysym(&event.xkey, 0));
            },
            [&] { return received.size() >= expected; });
        return received;
    }

    XvfbServer server;
    X11TestHost host{1400, 800};
    TemporaryPluginFolder installed{WENDELGRAM_VST2_PLUGIN, ""};
    platform::SharedLibrary library{installed.libraryPath().c_str()};
    AEffect* effect = nullptr;
};

TEST(Vst2EditorKeys, VirtualKeysMapThroughTheTableAndOthersThroughTheirCharacter) {
    const struct {
        int32_t character, virtualKey, code;
    } cases[] = {{0, vst2::VKEY_DELETE, 8},
                 {0, vst2::VKEY_RETURN, 13},
                 {0, vst2::VKEY_ESCAPE, 27},
                 {0, vst2::VKEY_LEFT, 28},
                 {0, vst2::VKEY_RIGHT, 29},
                 {0, vst2::VKEY_UP, 30},
                 {0, vst2::VKEY_DOWN, 31},
                 {0, vst2::VKEY_F1, 'g'},
                 {0, vst2::VKEY_F5, 'h'},
                 {'a', 0, 'a'},
                 {'-', 0, '-'},
                 {'.', 0, '.'},
                 {' ', vst2::VKEY_SPACE, ' '},
                 {0, vst2::VKEY_F6, 0},
                 {0, 45, 0},
                 {'x', 58, 'x'}};
    for (const auto& c : cases)
        EXPECT_EQ(AM_VST_Editor::editorKeyCode(c.character, c.virtualKey), c.code) << c.virtualKey;
    EXPECT_EQ(AM_VST_Editor::editorModifiers(vst2::MODIFIER_SHIFT | vst2::MODIFIER_COMMAND), 1u | 4u);
    EXPECT_EQ(AM_VST_Editor::editorModifiers(vst2::MODIFIER_ALTERNATE), 8u);
    EXPECT_EQ(AM_VST_Editor::editorModifiers(0), 0u) << "no complemented flags";
}

// Every state the editor loads (init from the header's menu, a preset, an undo step, a paste) goes through
// the bridge's setStateInfo: the host hears each value it changes as one edit of its own, and nothing of the
// values it leaves as they were.
TEST(Vst2EditorState, AStateTheEditorLoadsTellsTheHostEachValueItChangesOnce) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    hostState = HostState{};
    AM_VST_Edit effect(&editorHostCallback, Wendelgram_AudioMan::kPluginID);
    AM_VST_View_Interface bridge(effect);
    AM_AGG_ViewMan viewMan(&bridge);
    bridge.connectViewMan(&viewMan);
    AM_AudioMan& engine = *effect.getEngine();
    const ParamInfo* regen = engine.findParameter("Delay", "Regen");
    ASSERT_NE(regen, nullptr);
    const float saved = regen->minValue + (regen->maxValue - regen->minValue) * 0.25f;
    engine.setParameterValue(regen->ParamID, saved, false);
    const std::vector<uint8_t> state = bridge.getModuleState("Presets");
    engine.setParameterValue(regen->ParamID, regen->maxValue, false);

    hostState.journal.clear();
    hostState.values.clear();
    bridge.setStateInfo(state, nullptr, 0);
    EXPECT_TRUE(isOneGesture(hostState.journal, regen->publishedIndex));
    ASSERT_EQ(hostState.values.size(), 1u);
    EXPECT_NEAR(hostState.values[0], regen->toNormalized(saved), 1e-6);

    hostState.journal.clear();
    bridge.setStateInfo(state, nullptr, 0);
    EXPECT_TRUE(hostState.journal.empty()) << "a state that changes nothing tells nothing";
}

TEST_F(Vst2EditorGui, OpensIdlesClosesAndOpensAgainInTheHostsWindow) {
    EXPECT_NE(effect->flags & vst2::kFlagHasEditor, 0);
    const ERect before = rect();
    EXPECT_EQ(before.right - before.left, kProductSkinWidth) << "our skin's size, read before effEditOpen";
    EXPECT_EQ(before.bottom - before.top, kProductSkinHeight);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
        EXPECT_EQ(host.childCount(), 1);
        idle(10);
        EXPECT_EQ(call(vst2::effEditKeyDown, 0, 45), 0) << "a key the editor does not use goes back";
        call(vst2::effEditClose);
        EXPECT_EQ(host.childCount(), 0);
    }
    ASSERT_EQ(hostState.sizeRequests.size(), 2u);
    EXPECT_EQ(hostState.sizeRequests[0].second, kProductSkinHeight)
        << "our skin's size, from the library's data folder";
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(Vst2EditorGui, TheSizeBeforeEffEditOpenIsTheSizeOfTheOpenEditorAndNoResizeIsAsked) {
    const ERect before = rect();
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    const ERect after = rect();
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    for (const auto& [width, height] : hostState.sizeRequests) {
        EXPECT_EQ(width, before.right);
        EXPECT_EQ(height, before.bottom);
    }
    call(vst2::effEditClose);
}

TEST_F(Vst2EditorGui, AnEffectThatAnsweredItsSizeButNeverOpenedItsEditorClosesCleanly) {
    rect();
    call(vst2::effClose);
    effect = nullptr;
    EXPECT_EQ(host.childCount(), 0);
}

TEST_F(Vst2EditorGui, AHostWithoutSizeWindowStillReadsTheRightSize) {
    hostState.canSizeWindow = false;
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    EXPECT_TRUE(hostState.sizeRequests.empty());
    const ERect r = rect();
    EXPECT_EQ(r.right, kProductSkinWidth);
    EXPECT_EQ(r.bottom, kProductSkinHeight);
    call(vst2::effEditClose);
}

TEST_F(Vst2EditorGui, AHostThatDestroysItsWindowBeforeEffEditCloseSeesNoError) {
    // The first opening sets up the preset library, whose database stays open while the plug-in is loaded.
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    call(vst2::effEditClose);
    const int descriptors = settledDescriptorCount();
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    idle(3);
    host.destroyWindow();
    idle(5);
    call(vst2::effEditClose);
    EXPECT_EQ(X11TestHost::errors, 0);
    EXPECT_LE(settledDescriptorCount(), descriptors);
}

TEST_F(Vst2EditorGui, RepeatedOpeningsLeaveTheSameResources) {
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    call(vst2::effEditClose);
    const int descriptors = settledDescriptorCount();
    for (int i = 0; i < kRepeatedEditorOpenings; ++i) {
        ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
        call(vst2::effEditIdle);
        call(vst2::effEditClose);
    }
    EXPECT_LE(settledDescriptorCount(), descriptors);
    EXPECT_EQ(host.childCount(), 0);
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(Vst2EditorGui, AValueTheHostSetsMovesItsKnobWithinTwoTicks) {
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    idle(180); // the delayed full redraw of the exposure comes and goes
    SkinLayout skin;
    const AM_Rect knob = skin.bounds("Delay_Mix_Knob");
    const ParamInfo& mix = skin.parameter("Delay", "Mix");
    const std::vector<uint32_t> before = hostPixels(host, knob);
    effect->setParameter(effect, skin.hostIndex("Delay", "Mix"), 0.9f);
    call(vst2::effEditIdle);
    usleep(26000); // one tick of 25 ms, then the next
    call(vst2::effEditIdle);
    const std::vector<uint32_t> after = hostPixels(host, knob);
    EXPECT_GT(largestChannelDifference(before, after), 40) << "the knob moved";
    skin.product.engine.setParameterValue(mix.ParamID, mix.toPlain(0.9), false);
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> expected = skin.render(1, width, height);
    EXPECT_LE(largestChannelDifference(after, SkinLayout::crop(expected, width, knob)), 2)
        << "as the headless editor paints the knob at that value";
    EXPECT_TRUE(hostState.journal.empty()) << "the host's own value is no edit of the user's";
    call(vst2::effEditClose);
}

TEST_F(Vst2EditorGui, EveryKindOfEditOnTheSkinReachesTheHostAsOneGesture) {
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    SkinLayout skin;
    expectEveryEditIsOneGesture(
        host, skin, hostState.journal, [this] { call(vst2::effEditIdle); },
        [this](int32_t index, double value) {
            effect->setParameter(effect, index, static_cast<float>(value));
        });
    call(vst2::effEditClose);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// Ardour runs a VST 2.4 editor on a thread of its own (its event loop opens, idles and closes it), which
// has none of the host's time information: a request for it from there reads the host's tempo map where
// that thread has none. The effect asks for the time only from the audio thread; the editor's thread
// tells the host of edits and of the window's size, nothing more.
TEST_F(Vst2EditorGui, AnEditorOnTheHostsEventLoopThreadAsksTheTimeOnlyFromTheAudioThread) {
    {
        const std::lock_guard lock(hostCallLog.mutex);
        hostCallLog.calls.clear();
    }
    std::atomic<bool> rolling{true};
    std::thread::id audioThread;
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        std::vector<float> left(64), right(64);
        float* channels[2] = {left.data(), right.data()};
        while (rolling.load()) {
            effect->processReplacing(effect, channels, channels, 64);
            usleep(1000);
        }
    });
    std::thread::id eventLoop;
    std::thread editorThread([&] {
        eventLoop = std::this_thread::get_id();
        ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
        SkinLayout skin;
        const SkinEdit drag = everySkinEdit().front();
        ASSERT_STREQ(drag.kind, "drag");
        drag.make(host, skin, [this] { call(vst2::effEditIdle); });
        pumpFor([this] { call(vst2::effEditIdle); }, 300);
        call(vst2::effEditClose);
    });
    editorThread.join();
    rolling = false;
    audio.join();

    const std::lock_guard lock(hostCallLog.mutex);
    std::set<int32_t> fromEventLoop;
    int32_t timeRequests = 0;
    for (const auto& [opcode, thread] : hostCallLog.calls) {
        if (opcode == vst2::audioMasterGetTime) {
            ++timeRequests;
            EXPECT_EQ(thread, audioThread) << "a time request off the audio thread";
        }
        if (thread == eventLoop) fromEventLoop.insert(opcode);
    }
    EXPECT_GT(timeRequests, 0);
    const std::set<int32_t> editorCalls = {vst2::audioMasterCanDo, vst2::audioMasterSizeWindow,
                                           vst2::audioMasterBeginEdit, vst2::audioMasterAutomate,
                                           vst2::audioMasterEndEdit};
    for (int32_t opcode : fromEventLoop)
        EXPECT_TRUE(editorCalls.contains(opcode)) << "opcode " << opcode << " from the editor's thread";
    EXPECT_TRUE(fromEventLoop.contains(vst2::audioMasterAutomate)) << "the drag reached the host";
}

TEST_F(Vst2EditorGui, AfterAClickKeysTheEditorDoesNotUseGoBackToTheHost) {
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    SkinLayout skin;
    int32_t x = 0, y = 0;
    skin.centre("Delay_Regen_Knob", x, y);
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    host.click(x, y);
    idle(30);
    EXPECT_EQ(call(vst2::effEditKeyDown, ' ', vst2::VKEY_SPACE), 0);
    EXPECT_EQ(call(vst2::effEditKeyDown, 0, vst2::VKEY_F6), 0);
    EXPECT_EQ(keysTheHostHears({XK_space, XK_2, XK_F6}, 2), (std::vector<KeySym>{XK_space, XK_F6}))
        << "the digit is the knob's typing";
    call(vst2::effEditClose);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// A host that puts a plain window of its own between its toolkit's window and ours (Ardour embeds a VST 2.4
// editor so) hears the keys the editor does not use at its toolkit's window, named as that window: a
// toolkit drops key events of windows it does not know.
TEST_F(Vst2EditorGui, KeysTheEditorDoesNotUseReachTheHostsWindowAcrossAPlainWindowBetween) {
    const Window between = XCreateSimpleWindow(host.display, host.window, 0, 0, 1300, 700, 0, 0, 0);
    XSelectInput(host.display, between, ExposureMask | ButtonPressMask | StructureNotifyMask);
    XMapWindow(host.display, between);
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    XSync(host.display, False);
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(between)), 1);
    SkinLayout skin;
    int32_t x = 0, y = 0;
    skin.centre("Delay_Regen_Knob", x, y);
    host.click(x, y);
    idle(30);
    EXPECT_EQ(keysTheHostHears({XK_space, XK_2, XK_F6}, 2), (std::vector<KeySym>{XK_space, XK_F6}))
        << "the digit is the knob's typing";
    call(vst2::effEditClose);
    XDestroyWindow(host.display, between);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// A value typed into a knob keeps its sign, point and exponent, whether the keys reach our window or the
// host hands them over with effEditKeyDown: the host hears the typed value as one gesture and none of the
// keys come back to it.
TEST_F(Vst2EditorGui, ATypedNegativeValueReachesTheHostWithItsSign) {
    ASSERT_EQ(call(vst2::effEditOpen, 0, 0, parent()), 1);
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    SkinLayout skin;
    const ParamInfo& gain = skin.parameter("Delay", "InG");
    const int32_t index = skin.hostIndex("Delay", "InG");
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
        {"effEditKeyDown", -6.0f,
         [&] {
             EXPECT_EQ(call(vst2::effEditKeyDown, '-', 0), 1);
             EXPECT_EQ(call(vst2::effEditKeyDown, '6', 0), 1);
             EXPECT_EQ(call(vst2::effEditKeyDown, 0, vst2::VKEY_RETURN), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        effect->setParameter(effect, index, 0.5f);
        idle(200); // apart by more than the double-click time
        host.click(x, y);
        idle(30);
        hostState.journal.clear();
        hostState.values.clear();
        c.type();
        const std::string end = "end " + std::to_string(index);
        pumpUntil([&] { call(vst2::effEditIdle); },
                  [&] { return !hostState.journal.empty() && hostState.journal.back() == end; });
        idle(30);
        EXPECT_TRUE(isOneGesture(hostState.journal, index));
        ASSERT_FALSE(hostState.values.empty());
        EXPECT_NEAR(hostState.values.back(), gain.toNormalized(c.value), 1e-5);
        XEvent event;
        EXPECT_FALSE(XCheckTypedWindowEvent(host.display, host.window, KeyPress, &event))
            << "a key came back: " << XLookupKeysym(&event.xkey, 0);
    }
    call(vst2::effEditClose);
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(Vst2EditorGui, OpeningWithoutAParentFailsCleanly) {
    EXPECT_EQ(call(vst2::effEditOpen, 0, 0, nullptr), 0);
    call(vst2::effEditIdle);
    call(vst2::effEditClose);
}

} // namespace

namespace {

// The effect's dispatcher, as the host calls it.
intptr_t dispatch(AM_VST_base& effect, int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
    AEffect* record = effect.getAEffect();
    return record->dispatcher(record, opcode, 0, value, ptr, 0);
}

// The current preset of the list "Presets" of the effect's open editor.
std::string shownPreset(const AM_VST_base& effect) {
    const AM_VST_View_Interface* bridge = effect.getEditor()->getBridge();
    const ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList("Presets") : nullptr;
    return list != nullptr ? list->getCurrentPresetName() : "(no list)";
}

} // namespace

// A host that opens a project restores each effect's bank chunk, before the editor opens or while it is
// open: the editor shows the preset the state names (the list's "..." knows of no preset, and its inspector
// then says "[Loaded]"). A new effect's editor keeps the list's "...", and so does a restored state that
// names none (the one "Init" makes, or a host's copy of a new effect's state): as the VST3 editor shows it,
// never "initialize", which hides the preset-name area behind the product's name.
TEST_F(Vst2EditorGui, TheEditorShowsThePresetTheRestoredStateNames) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    const auto stateNaming = [](const std::string& presetFile) {
        AM_VST_Edit named(&editorHostCallback, Wendelgram_AudioMan::kPluginID);
        AM_AudioMan& engine = *named.getEngine();
        const ParamInfo* file = engine.findParameter("PCore", "PFile");
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return std::string();
        engine.setParameterValueComplex(file->ParamID, presetFile.c_str(),
                                        static_cast<uint32_t>(presetFile.size() + 1));
        void* data = nullptr;
        const auto size = static_cast<int32_t>(dispatch(named, vst2::effGetChunk, 0, &data));
        EXPECT_GT(size, 0);
        return size > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                        : std::string();
    };
    const std::string warm = stateNaming("Warm Echoes.h2p");
    const std::string init = stateNaming("....h2p");
    const auto restore = [](AM_VST_base& effect, const std::string& state) {
        dispatch(effect, vst2::effSetChunk, static_cast<intptr_t>(state.size()),
                 const_cast<char*>(state.data()));
    };
    {
        AM_VST_Edit reopened(&editorHostCallback, Wendelgram_AudioMan::kPluginID);
        restore(reopened, warm);
        ASSERT_EQ(dispatch(reopened, vst2::effEditOpen, 0, parent()), 1);
        EXPECT_EQ(shownPreset(reopened), "Warm Echoes") << "restored before the editor opened";
        dispatch(reopened, vst2::effEditClose);
    }
    AM_VST_Edit fresh(&editorHostCallback, Wendelgram_AudioMan::kPluginID);
    ASSERT_EQ(dispatch(fresh, vst2::effEditOpen, 0, parent()), 1);
    EXPECT_EQ(shownPreset(fresh), "...");
    restore(fresh, warm);
    dispatch(fresh, vst2::effEditIdle);
    EXPECT_EQ(shownPreset(fresh), "Warm Echoes") << "restored while the editor was open";
    restore(fresh, init);
    dispatch(fresh, vst2::effEditIdle);
    EXPECT_EQ(shownPreset(fresh), "...");
    dispatch(fresh, vst2::effEditClose);
    EXPECT_EQ(X11TestHost::errors, 0);
}
