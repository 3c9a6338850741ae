// The VST 2.4 editor in a host window of our own under an X server the test starts: the built library
// loaded with the dynamic loader and driven through the editor opcodes only, as a host does; a value the
// host sets shown at once, every kind of edit on our skin heard as one gesture, and the keys the editor does
// not use handed back to the host.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AM_VST/common/AM_VST_Editor.h"
#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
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
};
HostState hostState;

intptr_t editorHostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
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
                 {'a', 0, 0},
                 {0, 45, 0},
                 {'x', 58, 'x'}};
    for (const auto& c : cases)
        EXPECT_EQ(AM_VST_Editor::editorKeyCode(c.character, c.virtualKey), c.code) << c.virtualKey;
    EXPECT_EQ(AM_VST_Editor::editorModifiers(vst2::MODIFIER_SHIFT | vst2::MODIFIER_COMMAND), 1u | 4u);
    EXPECT_EQ(AM_VST_Editor::editorModifiers(vst2::MODIFIER_ALTERNATE), 8u);
    EXPECT_EQ(AM_VST_Editor::editorModifiers(0), 0u) << "no complemented flags";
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
    for (unsigned long keysym : {XK_space, XK_2, XK_F6})
        host.tap(keysym);
    std::vector<KeySym> received;
    pumpUntil(
        [&] {
            call(vst2::effEditIdle);
            XEvent event;
            while (XCheckTypedWindowEvent(host.display, host.window, KeyPress, &event))
                received.push_back(XLookupKeysym(&event.xkey, 0));
        },
        [&] { return received.size() >= 2; });
    EXPECT_EQ(received, (std::vector<KeySym>{XK_space, XK_F6})) << "the digit is the knob's typing";
    call(vst2::effEditClose);
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(Vst2EditorGui, OpeningWithoutAParentFailsCleanly) {
    EXPECT_EQ(call(vst2::effEditOpen, 0, 0, nullptr), 0);
    call(vst2::effEditIdle);
    call(vst2::effEditClose);
}

} // namespace
