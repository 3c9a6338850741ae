// The editor's bridge with a real engine: InterCom both ways, host automation and the engine's changes
// handed to the tick, the user's edits as the host's gestures, and the preset lists.
#include "AM_View/base/AM_View_Interface.h"

#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"

TEST(ViewInterface, AnInterComMessageGoesFromTheEditorToTheEngineAndBack) {
    ControlRig rig;
    TestControl* meter = rig.add({10, 10, 40, 40});
    meter->setName("Meter");
    auto* knobs = dynamic_cast<RecordingModule*>(rig.engine.findModule("Knobs"));
    ASSERT_NE(knobs, nullptr);
    // The handler answers from inside the engine's delivery, so one send covers both directions:
    // "PING" arrives at the module and "re:PING" is posted to "Meter".
    knobs->onCom = [&rig](const char* message, const char* data) {
        rig.engine.getInterCom()->sendMessage("Meter", (std::string("re:") + message).c_str(), data);
    };
    EXPECT_TRUE(rig.bridge.sendInterComMessage("Knobs", "PING", "42"));
    // This is checked before any poll: a message to the engine has arrived by the time the send
    // returns, while the answer to the editor waits for the poll below.
    EXPECT_EQ(knobs->coms, std::vector<std::string>{"Knobs: Knobs:PING+42"});
    EXPECT_EQ(rig.bridge.pollInterComMessages(), 1);
    EXPECT_EQ(meter->coms, std::vector<std::string>{"re:PING+42"});
    EXPECT_EQ(rig.bridge.getCurrentComMessage(), nullptr) << "only valid while a message is delivered";
}

TEST(ViewInterface, AddresseesChooseTheViewManagerTheControlsOrOneControlByName) {
    const struct {
        const char* addressees;
        const char* viewMan;
        const char* control;
    } cases[] = {
        {"ViewMan,ViewControl", "M+d", ""}, // the view manager only
        {"ViewControl", "", "class M+d"},   // every control through message 8
        {"Meter", "", "M+d"},               // the control of that name
        {"Nobody", "", ""},                 // nobody
        {"ViewMan,Meter", "M+d", "M+d"},    // both
    };
    // A fresh rig for each row keeps the texts received in one case out of the next.
    for (const auto& c : cases) {
        ControlRig rig;
        TestControl* meter = rig.add({10, 10, 40, 40});
        meter->setName("Meter");
        rig.engine.getInterCom()->sendMessage(c.addressees, "M", "d");
        // The poll counts messages taken from the queue, not receivers reached, so it returns 1
        // even for "Nobody".
        EXPECT_EQ(rig.bridge.pollInterComMessages(), 1) << c.addressees;
        std::string viewMan, control;
        // Joining the texts turns "nothing received" into an empty string and would show a double
        // delivery as "M+dM+d", so one comparison covers both.
        for (const auto& text : rig.host.coms)
            viewMan += text;
        for (const auto& text : meter->coms)
            control += text;
        EXPECT_EQ(viewMan, c.viewMan) << c.addressees;
        EXPECT_EQ(control, c.control) << c.addressees;
    }
}

TEST(ViewInterface, AReceiverThatPostsDuringThePollDoesNotBlock) {
    ControlRig rig;
    TestControl* meter = rig.add({10, 10, 40, 40});
    meter->setName("Meter");
    // The control posts in both directions while its own message is being delivered. If the poll
    // held a lock the senders need during delivery, the test would hang here.
    meter->onCom = [&rig] {
        rig.engine.getInterCom()->sendMessage("ViewMan", "LATER", "");
        rig.bridge.sendInterComMessage("Knobs", "ECHO", "");
    };
    rig.engine.getInterCom()->sendMessage("Meter", "NOW", "");
    rig.bridge.pollInterComMessages();
    EXPECT_EQ(meter->coms, std::vector<std::string>{"NOW+"});
    // The count of this poll is not checked, because "LATER" may be taken by the first poll or by
    // this one. What matters is that it has arrived exactly once after both.
    rig.bridge.pollInterComMessages();
    EXPECT_EQ(rig.host.coms, std::vector<std::string>{"LATER+"})
        << "a message posted during a poll waits or follows";
}

TEST(ViewInterface, AMessagePostedAfterIdlePollsIsTakenByTheNextPoll) {
    ControlRig rig;
    TestControl* meter = rig.add({10, 10, 40, 40});
    meter->setName("Meter");
    rig.engine.getInterCom()->sendMessage("Meter", "BEFORE", "");
    EXPECT_EQ(rig.bridge.pollInterComMessages(), 1) << "posted before the first poll";
    // Polls that find nothing must not lose the reader's place in the queue, or the messages
    // posted after them would be skipped or "BEFORE" delivered again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.bridge.pollInterComMessages(), 0) << "idle poll " << i;
    // Two messages with the same addressee and subject both have to arrive, in order. Unlike
    // parameter values, a later message does not replace an earlier one.
    rig.engine.getInterCom()->sendMessage("Meter", "AFTER", "1");
    rig.engine.getInterCom()->sendMessage("Meter", "AFTER", "2");
    EXPECT_EQ(rig.bridge.pollInterComMessages(), 2);
    EXPECT_EQ(meter->coms, (std::vector<std::string>{"BEFORE+", "AFTER+1", "AFTER+2"}));
}

TEST(ViewInterface, InterComTextsOfMoreThan32CharactersAreRefusedAndLongDataIsCut) {
    LogCapture log;
    ControlRig rig;
    // The limit includes 32 itself: a subject of 32 characters is sent and one of 33 is refused.
    const std::string name32(32, 'm');
    const std::string name33(33, 'm');
    EXPECT_TRUE(rig.bridge.sendInterComMessage("Knobs", name32.c_str(), ""));
    EXPECT_FALSE(rig.bridge.sendInterComMessage("Knobs", name33.c_str(), ""));
    EXPECT_TRUE(log.contains("this subject string will explode in your face (32 chars max)"));
    // "Knobs," has 6 characters and 26 more make exactly 32. The limit applies to the whole
    // comma-separated list, not to each name in it, so one more "a" is refused.
    const std::string address32 = "Knobs," + std::string(26, 'a');
    EXPECT_TRUE(rig.bridge.sendInterComMessage(address32.c_str(), "M", ""));
    EXPECT_FALSE(rig.bridge.sendInterComMessage((address32 + "a").c_str(), "M", ""));
    EXPECT_TRUE(log.contains("this addressee string will explode in your face (32 chars max)"));

    const std::string data(5000, 'd');
    // Data that is too long does not fail the send, unlike a long subject or addressee: the call
    // returns true, and only the log tells that 5000 characters became 1023.
    EXPECT_TRUE(rig.bridge.sendInterComMessage("Knobs", "LONG", data.c_str()));
    EXPECT_TRUE(log.contains("InterCom message LONG cut to 1023 characters"));
}

TEST(ViewInterface, HostAutomationReachesTheControlsAtTheNextTick) {
    LogCapture log;
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Cont"));
    // Values shown while connecting are dropped, so that only what the automation brings is
    // counted.
    knob->shown.clear();
    const int32_t index = rig.parameter("Cont")->ParamID;

    const float first = 20.0f, second = 70.0f;
    // With false as the last argument the index is the engine's own. With true it is the host's
    // index, which is looked up in the automation table set further down.
    rig.bridge.extern_setParameter(index, &first, false);
    rig.bridge.extern_setParameter(index, &second, false);
    EXPECT_TRUE(knob->shown.empty()) << "nothing is written into a control on the host's thread";
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->shown, std::vector<float>{70.0f}) << "the last value wins";
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->shown.size(), 1u) << "a value is shown once";

    const struct {
        int32_t index;
        bool byHost;
        const char* logged;
    } refused[] = {
        {-1, false, "extern_setParameter with paramID -1"},
        {100000, false, "extern_setParameter with excessive paramID 100000"},
        {7, true, "extern_setParameter with numAutomatable paramID 7 (>=1)"},
    };
    // The table has one entry, so 0 is the only valid host index. It must be set before the loop,
    // because the row with host index 7 is refused for lying past its end.
    rig.bridge.setAutomationTable({index});
    for (const auto& r : refused) {
        rig.bridge.extern_setParameter(r.index, &first, r.byHost);
        EXPECT_TRUE(log.contains(r.logged)) << r.logged;
    }
    rig.bridge.extern_setParameter(0, nullptr, false);
    EXPECT_TRUE(log.contains("extern_setParameter with NULL value"));
    // Host index 0 is looked up in the table and leads to "Cont". The value 20 differs from the 70
    // shown last, so the check below can't pass on the old value.
    rig.bridge.extern_setParameter(0, &first, true);
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->shown.back(), 20.0f) << "host index 0 is the internal index of Cont";
}

TEST(ViewInterface, APresetChangeQueuedFromAnotherThreadIsAppliedAtTheNextTickTheLatestWinning) {
    ControlRig rig;
    ModulePresetList* presets = rig.bridge.addModulePresetList("Presets", "Presets", PresetListKind::plugin);
    EXPECT_EQ(rig.bridge.getModulePresetList("Presets"), presets);
    EXPECT_EQ(rig.bridge.getModulePresetList(""), nullptr);
    EXPECT_EQ(presets->getCurrentPresetName(), "...");
    EXPECT_EQ(presets->getCurrentPresetExtension(), "host");
    EXPECT_FALSE(presets->hasDatabase());

    // The thread is joined before anything is checked, so the result doesn't depend on timing:
    // both changes are waiting when the tick comes.
    std::thread host([presets] {
        presets->queuePresetChange("First", ".h2p");
        // This extension is given without its dot, yet ".h2p" is expected after the tick: a
        // missing dot is added, and one already there is not doubled.
        presets->queuePresetChange("Second", "h2p");
    });
    host.join();
    EXPECT_EQ(presets->getCurrentPresetName(), "...") << "nothing changes before the tick";
    rig.bridge.applyQueuedPresetChanges();
    EXPECT_EQ(presets->getCurrentPresetName(), "Second");
    EXPECT_EQ(presets->getCurrentPresetExtension(), ".h2p");
    // Two changes were queued but the interface is updated once, since the first was replaced
    // before the tick.
    EXPECT_EQ(rig.host.interfaceUpdates, 1);
    rig.bridge.applyQueuedPresetChanges();
    EXPECT_EQ(rig.host.interfaceUpdates, 1) << "a change is applied once";

    // Set directly, the preset changes without a tick. An empty extension stays empty and does not
    // become a lone dot.
    presets->setCurrentPreset("Plain", "");
    EXPECT_EQ(presets->getCurrentPresetExtension(), "");
}

// Records the page names the bridge asks for, in order, so a page selected twice or at the wrong
// time shows up in the list.
struct PageHost : TestViewHost {
    void selectPage(const char* name) override { pages.emplace_back(name); }
    std::vector<std::string> pages;
};

TEST(ViewInterface, APageChangeSelectsThePageOnlyWhilePagesAreOn) {
    ControlRig rig;
    PageHost pageHost;
    pageHost.bridge = &rig.bridge;
    // This takes the place of the rig's own host, so the page requests reach pageHost.
    rig.bridge.connectViewMan(&pageHost);
    const int32_t page = rig.engine.findParameter("PCore", "PAGE")->ParamID;
    const int32_t pagesOn = rig.engine.findParameter("PCore", "PagesOn")->ParamID;
    const float third = 3.0f;
    // The same page value is sent twice, first with pages on and then with pages off. Value 3
    // gives "#page3" in the first round, and the second must add nothing.
    for (const float on : {1.0f, 0.0f}) {
        rig.engine.setParameterValue(pagesOn, on, false);
        rig.bridge.extern_setParameter(page, &third, false);
        rig.bridge.applyExternalChanges();
    }
    EXPECT_EQ(pageHost.pages, std::vector<std::string>{"#page3"});
}

TEST(ViewInterface, ParameterTextsLocksAndMetaNames) {
    ControlRig rig({{"Int", ParamKind::Integer, 0, 10, 0.5f}, {"XY", ParamKind::XYCoordinate, 0, 1, 0.5f}});
    const int32_t integer = rig.parameter("Int")->ParamID;
    const int32_t xy = rig.parameter("XY")->ParamID;
    // The value lies below the range of "Int", 0 to 10, and is still printed as it is, not
    // clamped. An integer text drops the fraction, so -2.7 reads "-2" and not "-3".
    const float value = -2.7f;
    const struct {
        int32_t index;
        const float* value;
        const char* text;
    } cases[] = {
        {integer, &value, "-2"}, {xy, &value, "-2.70"}, {-5, &value, "-2.70"}, {integer, nullptr, "void"}};
    for (const auto& c : cases) {
        char text[32];
        rig.bridge.getParameterText(c.index, c.value, text);
        EXPECT_STREQ(text, c.text);
    }

    EXPECT_EQ(rig.bridge.getNumMetaParameters(), 1);
    EXPECT_STREQ(rig.bridge.getNextMetaParameterName(), "XY");

    rig.bridge.setParameterLocked(rig.parameter("Int"), true);
    // Locking twice and unlocking once leaves the parameter unlocked: the lock is a single flag,
    // not a count.
    rig.bridge.setParameterLocked(rig.parameter("Int"), true);
    EXPECT_NE(rig.parameter("Int")->flags & kParamFlagLocked, 0u);
    rig.bridge.setParameterLocked(rig.parameter("Int"), false);
    EXPECT_EQ(rig.parameter("Int")->flags & kParamFlagLocked, 0u);
}

TEST(ViewInterface, WithoutMetaParametersTheNextNameIsNoMeta) {
    ControlRig rig;
    EXPECT_EQ(rig.bridge.getNumMetaParameters(), 0);
    // With nothing to name, the caller still gets a readable text and not a null pointer.
    EXPECT_STREQ(rig.bridge.getNextMetaParameterName(), "NoMeta");
}

TEST(ViewInterface, ADeletedControlLeavesNoSlotBehind) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    const int32_t index = rig.parameter("Cont")->ParamID;
    knob->connectParameterPort(0, rig.parameter("Cont"));
    // The control is deleted while still connected, so its destructor has to take it out of the
    // bridge's slot for this parameter.
    delete knob;
    EXPECT_FALSE(rig.bridge.isParameterConnected(index));
    const float value = 5.0f;
    // No expectation follows these calls: the point is that handing over and applying a value for
    // the parameter no longer touches the deleted control.
    rig.bridge.extern_setParameter(index, &value, false);
    rig.bridge.applyExternalChanges();
}

TEST(ViewInterface, APressThatSetsNothingTellsTheHostNothing) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Cont"));
    rig.root->setEditMode(false, false);
    // The point (20, 20) lies inside the control's rectangle, so the press does reach it. The
    // gesture must then be given up without the host having heard a begin.
    EXPECT_FALSE(knob->handleMouseDown({20, 20}, 0)) << "the test control does not take the gesture";
    EXPECT_TRUE(rig.bridge.journal.empty()) << "no begin and end without a value between";
    EXPECT_FALSE(knob->isGestureActive());
}

// Each row is a sequence of the editor's touches (+, -), values (a number) and the close of the editor
// (x) on "Cont", which starts at 0; the host hears begin (b), values (v) and end (e).
TEST(ViewInterface, TheHostHearsEveryEditAsOneGestureBeginFirstValuesThenEnd) {
    const struct {
        const char* edits;
        const char* host;
    } cases[] = {
        {"+ 10 20 -", "b v v e"},     // a drag
        {"+ -", ""},                  // a press that sets nothing (a context menu)
        {"+ 0 -", ""},                // a press that sends the value the parameter has
        {"+ 0 10 -", "b v e"},        // ... and then moves
        {"30", "b v e"},              // a typed value, a menu pick, a reset: a gesture of its own
        {"30 40", "b v e b v e"},     // two of them
        {"0", ""},                    // a reset of a parameter at its default
        {"+ + 10 - 20 -", "b v v e"}, // two controls of one parameter: the outermost end ends it
        {"- 10", "b v e"},            // an end without a begin changes nothing
        {"+ 10 x", "b v e"},          // the editor closes in the middle of a drag
        {"+ 10 x 20", "b v e b v e"}, // ... and the next value stands alone
    };
    // Each row needs its own rig, because "Cont" must start at 0 for the rows that send the value
    // it already has, and no open touch may carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits);
        ControlRig rig;
        const int32_t index = rig.parameter("Cont")->ParamID;
        const std::string id = std::to_string(index);
        std::string heard;
        std::istringstream edits(c.edits);
        for (std::string edit; edits >> edit;) {
            if (edit == "+" || edit == "-") {
                // Touches of one parameter are counted: in "+ + 10 - 20 -" the count goes 2, 1, 0,
                // so 20 still falls inside the gesture and only the last "-" ends it.
                rig.bridge.setParameterTouched(index, edit == "+");
            } else if (edit == "x") {
                rig.bridge.endOpenGestures();
            } else {
                const float value = std::stof(edit);
                // Begin waits for the first value that differs from the current one. In "+ 0 10 -"
                // the 0 is silent and the 10 brings begin and value together, which is why "+ -"
                // leaves the host with nothing.
                rig.bridge.view_setParameter(index, &value);
            }
        }
        // Journal lines are reduced to one letter each, with the amount left out of value lines. A
        // line for another parameter or of another kind becomes "?", so it fails the comparison
        // instead of going unnoticed.
        for (const std::string& line : rig.bridge.journal)
            heard += std::string(heard.empty() ? "" : " ") + (line == "begin " + id              ? "b"
                                                              : line == "end " + id              ? "e"
                                                              : line.rfind("host " + id, 0) == 0 ? "v"
                                                                                                 : "?");
        EXPECT_EQ(heard, c.host);
    }
}

TEST(ViewInterface, AValueSetInTheEngineOnAnotherThreadShowsInItsControlsAtTheNextTickOnly) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    TestControl* other = rig.add({60, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Cont"));
    other->connectParameterPort(0, rig.parameter("Other"));
    // This tick uses up whatever connecting left waiting. Without it and the two clears, start
    // values could be counted as changes made by the thread.
    rig.bridge.applyExternalChanges();
    knob->shown.clear();
    other->shown.clear();
    std::thread audio([&rig] {
        // The values go straight into the engine, not through the bridge's extern_setParameter, so
        // the bridge has to notice the change by itself at the tick.
        for (const float value : {30.0f, 70.0f})
            rig.engine.setParameterValue(rig.parameter("Cont")->ParamID, value, false);
    });
    audio.join();
    EXPECT_TRUE(knob->shown.empty()) << "nothing before the tick";
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->shown, std::vector<float>{70.0f}) << "the last value, once";
    EXPECT_TRUE(other->shown.empty()) << "a parameter nobody set stays as it is";
    rig.bridge.applyExternalChanges();
    EXPECT_EQ(knob->shown.size(), 1u) << "shown once until the next change";
    EXPECT_TRUE(rig.bridge.journal.empty()) << "the engine's values are not the user's edits";
}

TEST(ViewInterface, ModulesAreFoundSelectedAndEnabledByName) {
    ControlRig rig;
    ASSERT_NE(rig.bridge.findModule("Knobs/Sub"), nullptr) << "a sub-path after '/' is left out";
    EXPECT_EQ(rig.bridge.findModule("Nothing"), nullptr);

    // The selection keeps the name without its sub-path, so "Knobs/Sub" and "Knobs" select the
    // same module.
    rig.bridge.selectModule("Knobs/Sub", 3);
    EXPECT_EQ(rig.bridge.getSelectedModuleName(), "Knobs");
    EXPECT_EQ(rig.bridge.getSelectedModuleId(), rig.bridge.findModule("Knobs")->moduleIndex);
    // An unknown name clears the selected id to -1; the module selected before does not stay
    // selected.
    rig.bridge.selectModule("Nothing", 1);
    EXPECT_EQ(rig.bridge.getSelectedModuleId(), -1);

    rig.bridge.setModuleEnabled("Knobs", true);
    EXPECT_TRUE(rig.bridge.isModuleEnabled("Knobs"));
    rig.bridge.setModuleEnabledByName("Knobs", false);
    EXPECT_FALSE(rig.bridge.isModuleEnabled("Knobs"));
    EXPECT_FALSE(rig.bridge.isModuleEnabled("Nothing"));
}

TEST(ViewInterface, ValueTextsAndTheTuningList) {
    ControlRig rig({{"Int", ParamKind::Integer, 2, 5, 0.5f}});
    const std::vector<AM_Name32> texts = rig.bridge.buildValueTexts(rig.parameter("Int"));
    // Both ends of the range count: 2 to 5 gives 5 - 2 + 1 = 4 texts, and entry i reads 2 + i.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_STREQ(texts[0].text, "2");
    EXPECT_STREQ(texts[3].text, "5");

    EXPECT_STREQ(rig.bridge.getTuningName(nullptr), "not applicable");
    // Asking with a real parameter comes before the lookup below, which then finds a list named
    // "Tuning" although the test added none itself.
    EXPECT_STREQ(rig.bridge.getTuningName(rig.parameter("Int")), "Tuning");
    const ModulePresetList* tuning = rig.bridge.getModulePresetList("Tuning");
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->getKind(), PresetListKind::tuning);
    // The list holds the parameter's index plus one, so code that reads it back has to subtract
    // one to reach the parameter.
    EXPECT_EQ(tuning->getTuneParameter(), rig.parameter("Int")->ParamID + 1);
}

TEST(ViewInterface, AModuleBaseMoveRepointsThePortsOfThatParameter) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Int"));
    const int32_t relative = rig.parameter("Int")->ParamID;
    const int32_t offset = 1;
    // The message carries the parameter's relative index as a number and the offset through a
    // pointer, which only has to stay valid during the call. With offset 1 the port moves from
    // "Int" to the next index, which is "Cont".
    knob->receiveMessage(nullptr, kMessageModuleBaseMoved, relative, const_cast<int32_t*>(&offset));
    EXPECT_EQ(knob->getParamInfo(0), rig.parameter("Cont"));
    EXPECT_EQ(knob->getPortRecord(0)->paramOffset, 1);
    // The old index must lose its connection as well, or values of "Int" would still be shown in a
    // control that now belongs to "Cont".
    EXPECT_FALSE(rig.bridge.isParameterConnected(relative));
}

TEST(ViewInterface, WithoutMetaTargetParametersAnAssignmentChangesNothing) {
    ControlRig rig(
        {{"XY", ParamKind::XYCoordinate, 0, 1, 0.5f}, {"Cont", ParamKind::Continuous, 0, 1, 0.5f}});
    EXPECT_EQ(rig.bridge.getNumMetaTargets(), 0);
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 0), -1);
    // Neither call may publish anything or set a value, whether the last argument is -1 or 0,
    // because there is no target parameter to write to.
    rig.bridge.assignMetaTarget(0, rig.parameter("Cont")->ParamID, -1);
    rig.bridge.assignMetaTarget(0, rig.parameter("Cont")->ParamID, 0);
    EXPECT_TRUE(rig.host.published.empty());
    EXPECT_TRUE(rig.bridge.journal.empty()) << "no value was set";
}

TEST(ViewInterface, AModuleStateSelectsTheModuleWhileTheStateIsTaken) {
    ControlRig rig;
    // For "Presets" the result is the state of the whole engine, byte for byte what copyStateInfo
    // gives, with no single module picked out.
    const std::vector<uint8_t> whole = rig.bridge.getModuleState("Presets");
    const std::string expected = rig.engine.copyStateInfo(0, nullptr);
    EXPECT_EQ(std::string(whole.begin(), whole.end()), expected);

    rig.bridge.addModulePresetList("Knobs", "Knobs", PresetListKind::module);
    EXPECT_FALSE(rig.bridge.getModuleState("Knobs").empty());
    const int32_t selector = rig.engine.findParameter("PCore", "SelMod")->ParamID;
    // The value is read from the engine after the call, so it shows the end result only. That the
    // selector was changed in between has to be read from the journal below.
    EXPECT_EQ(rig.engine.getParameterValue(selector, false), 0.0f) << "the selection is undone afterwards";
    const std::string journal = [&] {
        std::string all;
        for (const auto& line : rig.bridge.journal)
            all += line + ";";
        return all;
    }();
    // Only the start of the line is searched for, up to "=", so the check holds for whatever index
    // the module has.
    EXPECT_NE(journal.find("host " + std::to_string(selector) + "="), std::string::npos) << journal;
}
