// On-off buttons: toggling between the minimum and the on value, the momentary mode's three ticks, the
// link command, the client pane and the setup lines a button writes back.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/ControlRig.h"

namespace {

// A view host that records the commands the controls run, as the command dispatcher would get them.
class CommandRecorder : public TestViewHost, public AM_View_ControlServices {
public:
    // A command without an argument arrives as a null pointer and is recorded as an empty string,
    // because building a std::string from null is undefined. Tests can therefore compare the text
    // with "" directly.
    int32_t runCommand(uint32_t code, const char* argument) override {
        commands.emplace_back(static_cast<int32_t>(code), argument != nullptr ? argument : "");
        return 0;
    }
    std::vector<std::pair<int32_t, std::string>> commands;
};

// The rig wires an engine, a bridge and a recording host together before any control exists, since
// the controls are created with the host and look up their parameters through the engine. Buttons
// are added under the root, and the rig deletes only the root. That happens in the destructor
// body, so host, bridge and engine are still alive while the root goes.
struct ButtonRig {
    ButtonRig() : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declare(ParamInfo("Switch", "Switch", ParamKind::Integer, 0, 1, 0), 0x4);
        module->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 5, 0), 0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    ~ButtonRig() { delete host.root; }

    // Passing null leaves the button without a parameter, for tests of commands, panes and plain
    // toggling. The bounds cover x 10 to 36 and y 10 to 22, so the point (15, 15) used by every
    // click lies inside.
    AM_View_Button* addButton(const char* parameter) {
        const AM_Rect bounds{10, 10, 26, 12};
        auto* button = static_cast<AM_View_Button*>(AM_View_Button::create(&host, &bounds));
        root->addChildControl(button, 0xFFFFFFFFu, false);
        button->setEditMode(false, false);
        if (parameter != nullptr) button->connectParameterPort(0, engine.findParameter("Knobs", parameter));
        return button;
    }
    float value(const char* name) {
        return engine.getParameterValue(engine.findParameter("Knobs", name)->ParamID, false);
    }
    // Press and release go straight to the button, with no hit test by the root. Several buttons
    // can therefore share the same bounds in one test without taking each other's clicks.
    static void click(AM_View_Button* button) {
        button->handleMouseDown({15, 15}, 0);
        button->handleMouseUp({15, 15});
    }

    // The bridge is constructed from the engine, so the engine has to be declared first. Members
    // are destroyed in reverse order, which also keeps the engine alive until the bridge is gone.
    TestAudioMan engine;
    RecordingBridge bridge;
    CommandRecorder host;
    TestControl* root = nullptr;
};

} // namespace

TEST(ViewButton, ClicksAlternateBetweenTheMinimumAndTheOnValue) {
    ButtonRig rig;
    AM_View_Button* button = rig.addButton("Switch");
    std::vector<float> seen;
    for (int32_t i = 0; i < 3; ++i) {
        ButtonRig::click(button);
        seen.push_back(rig.value("Switch"));
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 0, 1}));
    EXPECT_TRUE(button->isOn());

    AM_View_Button* mode = rig.addButton("Mode");
    // With the range 0 to 5 and an on value of 3, the clicks alternate between 0 and 3 and never
    // reach the maximum 5.
    mode->setProperty("onValue", 0, "3");
    seen.clear();
    for (int32_t i = 0; i < 3; ++i) {
        ButtonRig::click(mode);
        seen.push_back(rig.value("Mode"));
    }
    EXPECT_EQ(seen, (std::vector<float>{3, 0, 3}));
}

TEST(ViewButton, AMomentaryButtonStaysOnForThreeTicksHoweverShortTheClick) {
    ButtonRig rig;
    AM_View_Button* button = rig.addButton("Switch");
    button->setProperty("PushOnly", 1, "Yes");
    ButtonRig::click(button);
    std::vector<float> seen;
    for (int32_t tick = 0; tick < 4; ++tick) {
        // The value is read before each tick. The four readings are therefore the state right
        // after the click, after one tick, after two ticks and after the third, which switches the
        // button off.
        seen.push_back(rig.value("Switch"));
        button->timer();
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 1, 1, 0}));
    EXPECT_FALSE(button->isTimerEnabled()) << "an idle editor's tick leaves it alone";

    // Held beyond the three ticks, it returns at the release.
    button->handleMouseDown({15, 15}, 0);
    EXPECT_TRUE(button->isTimerEnabled());
    // Ten ticks are well past the three of a short click, so only the held mouse button can be
    // keeping the value at 1.
    for (int32_t tick = 0; tick < 10; ++tick)
        button->timer();
    EXPECT_EQ(rig.value("Switch"), 1);
    button->handleMouseUp({15, 15});
    EXPECT_EQ(rig.value("Switch"), 0);
}

TEST(ViewButton, ALinkButtonHandsItsTextToTheCommandDispatcher) {
    ButtonRig rig;
    AM_View_Button* button = rig.addButton(nullptr);
    button->setAction(kCommandOpenLink, "https://example.org/wendelgram", false);
    ButtonRig::click(button);
    ASSERT_EQ(rig.host.commands.size(), 1u);
    EXPECT_EQ(rig.host.commands[0].first, kCommandOpenLink);
    EXPECT_EQ(rig.host.commands[0].second, "https://example.org/wendelgram");

    AM_View_Button* other = rig.addButton(nullptr);
    // The property text is read as hexadecimal digits, so "756E646F" becomes the code 0x756E646F.
    // No argument was set, and the recorder shows that as an empty text.
    other->setProperty("ActionID", 1, "756E646F");
    ButtonRig::click(other);
    ASSERT_EQ(rig.host.commands.size(), 2u);
    EXPECT_EQ(rig.host.commands[1].first, 0x756E646F);
    EXPECT_EQ(rig.host.commands[1].second, "");
}

TEST(ViewButton, WithoutAParameterAButtonStillTogglesWhatItShows) {
    ButtonRig rig;
    AM_View_Button* button = rig.addButton(nullptr);
    ButtonRig::click(button);
    EXPECT_TRUE(button->isOn());
    ButtonRig::click(button);
    EXPECT_FALSE(button->isOn());
}

TEST(ViewButton, AClientPaneButtonShowsWhetherThePaneIsVisible) {
    ButtonRig rig;
    const AM_Rect paneBounds{100, 100, 50, 50};
    auto* pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &paneBounds));
    rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
    pane->setName("Panel");
    AM_View_Button* button = rig.addButton(nullptr);
    button->setProperty("clientpane", 1, "Panel");
    pane->setVisible(false, 0xFFFFFFFFu, false);
    button->timer();
    EXPECT_FALSE(button->isOn());
    button->setClientPane(pane);
    // The pane starts out shown, so the first click has to hide it and the second has to show it
    // again. That is why the loop expects false before true.
    pane->setVisible(true, 0xFFFFFFFFu, false);
    // A click turns the pane the other way, and the button shows what the pane does.
    for (const bool shown : {false, true}) {
        ButtonRig::click(button);
        EXPECT_EQ(pane->isVisible(false), shown);
        EXPECT_EQ(button->isOn(), shown);
    }

    // While its pane is hidden the button leaves the tick's walk; a paint that finds the pane shown brings it
    // back, and the tick after the pane hides shows the button off.
    AM_AGG_Context context(200, 200);
    pane->setVisible(false, 0xFFFFFFFFu, false);
    button->timer();
    EXPECT_FALSE(button->isOn());
    EXPECT_FALSE(button->isTimerEnabled());
    pane->setVisible(true, 0xFFFFFFFFu, false);
    // The pane was made visible without a tick, so the paint alone has to notice it, switch the
    // button on and enable its timer again.
    button->draw(&context);
    EXPECT_TRUE(button->isTimerEnabled());
    EXPECT_TRUE(button->isOn());
    pane->setVisible(false, 0xFFFFFFFFu, false);
    button->timer();
    EXPECT_FALSE(button->isOn());
}

TEST(ViewButton, WritesItsOwnLinesBackAsItReadsThem) {
    ButtonRig rig;
    AM_View_Button* button = rig.addButton(nullptr);
    button->setName("Bypass");
    button->setProperty("ActionID", 1, "5F6C6E6B");
    button->setProperty("PushOnly", 1, "Yes");
    button->setProperty("onValue", 0, "3");
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream grows its own buffer. The pointer and the size are only up to date after a flush
    // or the close, so the text is copied after fclose, and the buffer must then be released with
    // free.
    std::FILE* file = open_memstream(&buffer, &size);
    button->outputProperties(file);
    std::fclose(file);
    const std::string text(buffer, size);
    std::free(buffer);
    // The on value was given as "3" and comes back with two decimals, while the command code keeps
    // its eight hexadecimal digits. The ids differ too: 0 for onValue, 1 for the other two.
    EXPECT_NE(text.find("name='onValue' id='0' value='3.00'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='ActionID' id='1' value='5F6C6E6B'"), std::string::npos);
    EXPECT_NE(text.find("name='PushOnly' id='1' value='Yes'"), std::string::npos);
    EXPECT_TRUE(button->isPushOnly());
    EXPECT_EQ(button->getActionId(), kCommandOpenLink);
}

namespace {

// A menu delegate that answers every press as told and notes the presses it was asked about.
class ButtonTestMenuDelegate : public AM_View_MenuDelegate {
public:
    Answer showMenu(AM_ViewControl& control, AM_Point, uint32_t modifiers) override {
        asked.emplace_back(&control, modifiers);
        return answer;
    }
    Answer answer;
    std::vector<std::pair<AM_ViewControl*, uint32_t>> asked;
};

} // namespace

TEST(ViewButton, TheMenuDelegateIsAskedFirstAndAPressItHandledDoesNothingElse) {
    ButtonRig rig;
    AM_View_Button* button = rig.addButton("Switch");
    button->setAction(0x6E657072, "next", false); // 'nepr'
    ButtonTestMenuDelegate delegate;
    button->setMenuDelegate(&delegate);
    // The first member of the answer tells the button that the press was handled. The modifier
    // value 2 of the press must reach the delegate unchanged, and the release must not ask it a
    // second time.
    delegate.answer = {true, false};
    button->handleMouseDown({15, 15}, 2);
    button->handleMouseUp({15, 15});
    ASSERT_EQ(delegate.asked.size(), 1u);
    EXPECT_EQ(delegate.asked[0], (std::pair<AM_ViewControl*, uint32_t>{button, 2}));
    EXPECT_EQ(rig.value("Switch"), 0) << "neither the parameter";
    EXPECT_TRUE(rig.host.commands.empty()) << "nor the command";

    delegate.answer = {false, false};
    ButtonRig::click(button);
    EXPECT_EQ(delegate.asked.size(), 2u);
    EXPECT_EQ(rig.value("Switch"), 1) << "a press the delegate leaves goes on as without it";
    EXPECT_EQ(rig.host.commands.size(), 1u);
    // The delegate is declared after the rig and so is destroyed before it. Detaching it here
    // leaves the button without a pointer to it, and the unchanged count of 2 shows that it is no
    // longer asked.
    button->setMenuDelegate(nullptr);
    ButtonRig::click(button);
    EXPECT_EQ(delegate.asked.size(), 2u);
}
