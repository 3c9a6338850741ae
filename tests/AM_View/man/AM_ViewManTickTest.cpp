// Tick sequences driven by hand: message boxes, timer clients, the delayed full redraw and the guard against
// a tick within a tick.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/base/AM_SetupLine.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

struct BoxJournal {
    std::vector<int> shown;
};

// A box that refers to the test's own flag, through which the test ends it after handing it over.
// The journal and the flag are references and must outlive any use of the box.
class TestBox : public AM_View_IModalMessageBox {
public:
    TestBox(BoxJournal& journal, int id, bool& finished, bool initOk = true)
        : journal(journal), id(id), finished(finished), initOk(initOk) {}
    bool init() override { return initOk; }
    void show() override { journal.shown.push_back(id); }
    bool isFinished() const override { return finished; }

private:
    BoxJournal& journal;
    int id;
    bool& finished;
    bool initOk;
};

struct CountingClient : AM_TimerClient {
    // The call is counted before the hook runs, so a hook that ticks or removes clients sees it
    // counted already. An empty hook is skipped because calling an empty std::function throws.
    bool onTimer() override {
        ++calls;
        if (during) during();
        return keep;
    }
    int calls = 0;
    bool keep = true;
    std::function<void()> during;
};

} // namespace

// Each tick takes at most one waiting box. Box 0 is shown at tick 1 and holds the queue through
// tick 2; tick 3 finds it finished and uses itself up on box 99, whose init fails; tick 4 shows
// box 1. With box 1 finished, tick 5 shows box 2 straight away.
TEST(ViewManTick, QueuedBoxesAreShownOneAtATime) {
    ViewManRig rig;
    BoxJournal journal;
    bool finished[3] = {false, false, false};
    bool failedFinished = false;
    rig.viewMan->showModalMessageBox(std::make_unique<TestBox>(journal, 0, finished[0]));
    rig.viewMan->showModalMessageBox(std::make_unique<TestBox>(journal, 99, failedFinished, false));
    rig.viewMan->showModalMessageBox(std::make_unique<TestBox>(journal, 1, finished[1]));
    rig.viewMan->showModalMessageBox(std::make_unique<TestBox>(journal, 2, finished[2]));
    rig.viewMan->timerTick();
    rig.viewMan->timerTick();
    EXPECT_EQ(journal.shown, (std::vector<int>{0}));
    finished[0] = true;
    rig.viewMan->timerTick();
    EXPECT_EQ(journal.shown, (std::vector<int>{0})) << "the box that fails its init is dropped unshown";
    rig.viewMan->timerTick();
    EXPECT_EQ(journal.shown, (std::vector<int>{0, 1}));
    finished[1] = true;
    rig.viewMan->timerTick();
    EXPECT_EQ(journal.shown, (std::vector<int>{0, 1, 2}));
}

TEST(ViewManTick, TimerClientsAnsweringFalseAreNotCalledAgain) {
    ViewManRig rig;
    CountingClient leaving, staying, removedByAnother;
    leaving.keep = false;
    // The removal comes from a client listed earlier in the same pass, and the removed one is
    // still called: the pass finishes with the clients it began with. On ticks 2 and 3 the removal
    // names a client that is already gone.
    staying.during = [&] { rig.viewMan->removeTimerClient(&removedByAnother); };
    rig.viewMan->addTimerClient(&leaving);
    rig.viewMan->addTimerClient(&staying);
    rig.viewMan->addTimerClient(&staying);
    rig.viewMan->addTimerClient(&removedByAnother);
    rig.viewMan->timerTick();
    rig.viewMan->timerTick();
    rig.viewMan->timerTick();
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(staying.calls, 3) << "listed once";
    EXPECT_EQ(removedByAnother.calls, 1) << "called in the pass that removed it, then gone";
}

TEST(ViewManTick, ATickEnteredWithinATickDoesNothing) {
    ViewManRig rig;
    CountingClient client;
    // Without the guard this hook would tick, be called and tick again without end. With it, the
    // two outer ticks give two calls.
    client.during = [&] { rig.viewMan->timerTick(); };
    rig.viewMan->addTimerClient(&client);
    rig.viewMan->timerTick();
    rig.viewMan->timerTick();
    EXPECT_EQ(client.calls, 2);
}

// A second message restarts the countdown and does not add another. The message at tick 1 alone
// would redraw at tick 9; the one at tick 3 moves that to 11, since tick 3 itself counts as the
// first of the nine. Running to 20 leaves room for an unwanted second redraw to appear.
TEST(ViewManTick, TwoPaintMessagesGiveOneFullRedrawNineTicksAfterTheSecond) {
    ViewManRig rig;
    rig.read("CONTROL type='ScriptKnob' name='k' bounds='10 10 40 40' parent='editRootControl'\n");
    auto* knob = dynamic_cast<ScriptControl*>(rig.control("k"));
    knob->setVisible(true, 0xFFFFFFFFu, false);
    // Past the reading's invalidations and the fifth tick, which applies the GUI scale once more.
    for (int i = 0; i < AM_ViewMan::kScaleReapplyTicks; ++i)
        rig.viewMan->timerTick();
    knob->draws = 0;

    std::vector<int> redrawTicks;
    for (int tick = 1; tick <= 20; ++tick) {
        if (tick == 1 || tick == 3) rig.viewMan->notePaintMessage();
        const int before = knob->draws;
        rig.viewMan->timerTick();
        if (knob->draws != before) redrawTicks.push_back(tick);
    }
    EXPECT_EQ(redrawTicks, (std::vector<int>{3 + 9 - 1}))
        << "the countdown set at tick 3 reaches the redraw on the ninth tick after the message, 9 ticks on";
}

TEST(ViewManTick, ATickWithoutABridgeOnlyLogs) {
    LogCapture log;
    AM_ViewMan viewMan(nullptr);
    viewMan.initialize({0, 0, 100, 100});
    viewMan.timerTick();
    EXPECT_TRUE(log.contains("Timer call when Interface is disconnected"));
}

namespace {

// A view manager that records the presets it steps to and the messages sent to itself.
class RecordingViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    // The override takes the place of the base handling and reads the data as a setup line without
    // checking, so only messages that carry one may reach this manager.
    void receiveMessage(AM_Object*, int32_t message, int32_t argument, void* data) override {
        const auto* line = static_cast<const AM_SetupLine*>(data);
        messages.push_back(std::to_string(message) + ":" + std::to_string(argument) + ":" + line->token(0));
    }
    std::vector<std::string> messages;
};

// A knob "k" on the test engine's continuous parameter.
constexpr const char* kKnobOnCont =
    "CONTROL type='ScriptKnob' name='k' bounds='10 10 40 40' parent='editRootControl'\n"
    "PARAMETER control='k' port='Value' module='Knobs' parameter='Cont'\n";

} // namespace

// The argument is the number of tokens in the line, the marker word included, so ".marker one two"
// gives 3 and ".x" gives 1. The first token keeps its dot.
TEST(ViewManTick, DotLinesReachTheViewManagerAsMessage189) {
    BasicViewManRig<RecordingViewMan> rig;
    rig.read(".marker one two\n.x\n");
    EXPECT_EQ(rig.viewMan->messages, (std::vector<std::string>{"189:3:.marker", "189:1:.x"}));
}

TEST(ViewManTick, TheParameterNamedByTheComplexUpdateQueueIsShownOnEveryTick) {
    ViewManRig rig;
    rig.read(kKnobOnCont);
    AM_ViewControl* knob = rig.control("k");
    ParamInfo* cont = rig.engine.findParameter("Knobs", "Cont");
    ASSERT_NE(cont, nullptr);
    rig.viewMan->timerTick();
    rig.engine.setParameterValue(cont->ParamID, 40, false);
    rig.viewMan->timerTick();
    EXPECT_EQ(knob->getValue(0), 40) << "the engine's own change shows at the next tick";

    rig.engine.getParameterManager()->registerComplexUpdate(cont);
    rig.viewMan->timerTick();
    EXPECT_EQ(knob->getValue(0), 40);
    rig.engine.setParameterValue(cont->ParamID, 70, false);
    rig.viewMan->timerTick();
    EXPECT_EQ(knob->getValue(0), 70) << "re-sent on the next tick without being queued again";

    // The address of a local serves as an entry the engine does not know.
    int unknown = 0;
    rig.engine.getParameterManager()->registerComplexUpdate(&unknown);
    rig.engine.setParameterValue(cont->ParamID, 20, false);
    rig.viewMan->timerTick();
    EXPECT_EQ(knob->getValue(0), 20) << "an entry that is no parameter of the engine changes nothing";
}

// Idle ticks skip the empty queue; a record queued after them is still taken, and its parameter shown, on
// the next tick.
TEST(ViewManTick, ARecordQueuedAfterIdleTicksIsTakenAndShownOnTheNextTick) {
    ViewManRig rig;
    rig.read(kKnobOnCont);
    AM_ViewControl* knob = rig.control("k");
    ParamInfo* cont = rig.engine.findParameter("Knobs", "Cont");
    ASSERT_NE(cont, nullptr);
    rig.engine.setParameterValue(cont->ParamID, 40, false);
    for (int tick = 0; tick < 3; ++tick)
        rig.viewMan->timerTick();
    AM_ParaMan& parameters = *rig.engine.getParameterManager();
    EXPECT_FALSE(parameters.hasQueuedComplexUpdate());

    parameters.registerComplexUpdate(cont);
    float shown = 10;
    // The knob is moved to 10 behind the engine's back while the engine stays at 40. With no
    // change on the engine's side, the return to 40 comes from the queued record.
    knob->setParameterValue(0, &shown);
    rig.viewMan->timerTick();
    EXPECT_FALSE(parameters.hasQueuedComplexUpdate()) << "the record was taken";
    EXPECT_EQ(knob->getValue(0), 40) << "the named parameter's engine value is shown again";
}

// Each wheel event restarts the countdown: ten ticks pass, a new event comes, and the end is due
// 20 ticks after that one, at tick 30 in all rather than 20.
TEST(ViewManTick, AWheelGestureEndsTwentyTicksAfterItsLastEvent) {
    ViewManRig rig;
    rig.read("CONTROL type='ScriptKnob' name='a' parent='editRootControl'\n"
             "CONTROL type='ScriptKnob' name='b' parent='editRootControl'\n");
    auto* a = dynamic_cast<ScriptControl*>(rig.control("a"));
    auto* b = dynamic_cast<ScriptControl*>(rig.control("b"));
    rig.viewMan->closeControlDelayed(a);
    for (int i = 0; i < 10; ++i)
        rig.viewMan->timerTick();
    rig.viewMan->closeControlDelayed(a);
    for (int i = 0; i < AM_ViewMan::kWheelGestureTicks - 1; ++i)
        rig.viewMan->timerTick();
    EXPECT_EQ(a->wheelEnds, 0);
    rig.viewMan->timerTick();
    EXPECT_EQ(a->wheelEnds, 1);
    rig.viewMan->timerTick();
    EXPECT_EQ(a->wheelEnds, 1);

    rig.viewMan->closeControlDelayed(a);
    // No tick lies between the two calls, so the first gesture ends inside the second call.
    rig.viewMan->closeControlDelayed(b);
    EXPECT_EQ(a->wheelEnds, 2) << "another control taking the wheel ends the first gesture";
    // The gesture on b is still open here. The ticks that follow run its full countdown and must
    // not reach the destroyed control.
    delete b;
    for (int i = 0; i < AM_ViewMan::kWheelGestureTicks; ++i)
        rig.viewMan->timerTick();
    EXPECT_EQ(a->wheelEnds, 2) << "a control that goes leaves the gesture";
}
