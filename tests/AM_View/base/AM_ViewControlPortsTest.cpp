// A control's ports with a real engine behind the editor's bridge: connections, the value curve, the
// value flow both ways, listeners and typed values.
#include "AM_View/base/AM_ViewControl.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/ControlRig.h"
#include "support/LogCapture.h"

TEST(ViewControlPorts, APortRefusesATypeItDoesNotAcceptAndStaysUnconnected) {
    LogCapture log;
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40}, &kSteppedPort, 1);
    knob->connectParameterPort(0, rig.parameter("Cont"));
    EXPECT_EQ(knob->getParamInfo(0), nullptr);
    EXPECT_FALSE(rig.bridge.isParameterConnected(rig.parameter("Cont")->ParamID));
    EXPECT_TRUE(
        log.contains("trying to connect wrong parameter type! " + std::string(knob->getName()) + " 0 Cont"));
    // The refusal must leave the port usable: the same port then takes a parameter of a type it
    // accepts.
    knob->connectParameterPort(0, rig.parameter("Int"));
    EXPECT_EQ(knob->getParamInfo(0), rig.parameter("Int"));
}

TEST(ViewControlPorts, EightControlsShareAParameterAndANinthWaitsForAFreeSlot) {
    LogCapture log;
    ControlRig rig;
    ParamInfo* cont = rig.parameter("Cont");
    std::vector<TestControl*> knobs;
    // One control more than a parameter has slots for. All nine stay alive, so no slot is freed by
    // a control going away.
    for (int i = 0; i < 9; ++i) {
        knobs.push_back(rig.add({float(i * 10), 0, 10, 10}));
        knobs.back()->connectParameterPort(0, cont);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(knobs[i]->getParamInfo(0), cont) << i;
    EXPECT_EQ(knobs[8]->getParamInfo(0), nullptr) << "the ninth stays unbound";
    EXPECT_TRUE(log.contains("no empty slot found to connect parameter. param: Cont"));

    // Connecting to null is how a port gives up its slot. The ninth control is then connected by a
    // second call, as its first one was refused.
    knobs[3]->connectParameterPort(0, nullptr);
    knobs[8]->connectParameterPort(0, cont);
    EXPECT_EQ(knobs[8]->getParamInfo(0), cont) << "a freed slot lets the ninth in";
}

TEST(ViewControlPorts, ReconnectingAPortLeavesTheOldParametersSlots) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Cont"));
    // No disconnect comes first: connecting to another parameter has to release the old slot by
    // itself.
    knob->connectParameterPort(0, rig.parameter("Other"));
    EXPECT_FALSE(rig.bridge.isParameterConnected(rig.parameter("Cont")->ParamID));
    EXPECT_TRUE(rig.bridge.isParameterConnected(rig.parameter("Other")->ParamID));

    // Eight other controls now fit on "Cont": the old connection left no stale slot behind.
    for (int i = 0; i < 8; ++i) {
        // With a stale slot left on the parameter only seven of these would fit, and the last
        // would read back null.
        TestControl* other = rig.add({0, 0, 10, 10});
        other->connectParameterPort(0, rig.parameter("Cont"));
        EXPECT_NE(other->getParamInfo(0), nullptr) << i;
    }
}

TEST(ViewControlPorts, TheValueCurveMapsAndInvertsAsATable) {
    // A direction of 0 maps a value through the curve and 1 maps it back, as the pair 50 to 25 and
    // 25 to 50 shows. A tolerance of 0 asks for the exact float.
    struct Case {
        float minimum, maximum, skew;
        int32_t direction;
        float in, out, tolerance;
    };
    const Case cases[] = {
        {0, 100, 0.5f, 0, 25, 25, 0},     // linear
        {0, 100, 0.25f, 0, 50, 25, 0},    // the middle maps to min + skew * range
        {0, 100, 0.25f, 1, 25, 50, 0},    // and back
        {0, 1, -0.25f, 0, 0.5f, 0.5f, 0}, // mirrored: the middle stays
        {0, 1, -0.25f, 0, 0.75f, 0.63f,
         0.001f}, // about 0.6, and symmetric: {0, 1, -0.25f, 0, 0.25f, 0.37f, 0.001f},
        {0, 1, -0.25f, 1, 0.63f, 0.75f, 0.011f},
        {0, 100, 0.0f, 0, 30, 30, 0}, // a skew of 0 is linear, never NaN
        {0, 100, 1.0f, 0, 30, 30, 0},
        {5, 5, 0.25f, 0, 7, 5, 0},      // an empty range gives the minimum
        {0, 100, 0.5f, 0, 150, 100, 0}, // above the range: the maximum
        {0, 100, 0.5f, 0, -20, 0, 0},   // below: the minimum
    };
    for (const Case& c : cases) {
        ParamInfo info("P", "P", ParamKind::Continuous, c.minimum, c.maximum, c.minimum);
        info.curve = c.skew;
        const float result = applyValueCurve(info, c.direction, c.in);
        EXPECT_TRUE(std::isfinite(result));
        EXPECT_NEAR(result, c.out, c.tolerance)
            << "skew " << c.skew << " direction " << c.direction << " in " << c.in;
    }
    // A skewed curve is used so that the NaN does not meet the plain linear case. The expected 0
    // is the range's minimum, and a NaN result would fail the comparison since it equals nothing.
    ParamInfo nan("P", "P", ParamKind::Continuous, 0, 1, 0);
    nan.curve = 0.25f;
    EXPECT_EQ(applyValueCurve(nan, 0, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(ViewControlPorts, AUserGestureSetsTheEngineFirstThenEveryOtherControl) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    TestControl* twin = rig.add({60, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Int"));
    twin->connectParameterPort(0, rig.parameter("Int"));
    // Whatever the twin recorded while it was being connected is dropped, so the exact comparison
    // below sees the gesture alone.
    twin->shown.clear();

    const float user = 3.6f;
    knob->setValueFromUser(0, &user);
    EXPECT_EQ(rig.engineValue("Int"), 4.0f) << "a stepped parameter rounds the user's value";
    const int32_t index = rig.parameter("Int")->ParamID;
    const std::string id = std::to_string(index);
    // The whole journal is compared, so a missing end, a second host call or another order fails
    // too. The engine's value inside the host line is already the rounded 4, which shows the
    // engine was set before the host heard of it.
    EXPECT_EQ(
        rig.bridge.journal,
        (std::vector<std::string>{"begin " + id, "host " + id + "=4.000000 engine 4.000000", "end " + id}))
        << "the host is told after the engine has the value, in a gesture of its own";
    // A list of exactly one value also proves that the twin was told once, not once per step of
    // the gesture.
    EXPECT_EQ(twin->shown, std::vector<float>{4.0f});
    EXPECT_EQ(twin->getValue(0), 4.0f);
}

TEST(ViewControlPorts, TheFirstConnectedPortNamesTheControl) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Cont"));
    // The second connection must not replace the label that the first one gave.
    knob->connectParameterPort(1, rig.parameter("Other"));
    EXPECT_STREQ(knob->getLabelText(), "Cont");
}

TEST(ViewControlPorts, ListenersHearTheirProviderAndForgetItWhenItGoes) {
    ControlRig rig;
    TestControl* follower = rig.add({60, 10, 40, 40});
    TestControl* provider = rig.add({10, 10, 40, 40}); // the last child, so that deleting it takes no sibling
    provider->connectParameterPort(0, rig.parameter("Cont"));
    // The follower listens to the provider's port record, not to the parameter, and the provider
    // counts its listeners in that record.
    follower->setListener(0, provider->getPortRecord(0));
    EXPECT_EQ(provider->getPortRecord(0)->numListeners, 1);

    const float value = 40.0f;
    provider->setValueFromUser(0, &value);
    // This has to be an assertion that stops the test, because calling back() on an empty vector
    // is undefined.
    ASSERT_FALSE(follower->heard.empty());
    EXPECT_EQ(follower->heard.back(), std::make_pair(0, 40.0f));

    // The provider must clear the follower's pointer as it is destroyed, or the follower would
    // keep one to a freed record.
    delete provider;
    EXPECT_EQ(follower->getListener(0), nullptr) << "the deleted provider's binding is cleared";
}

TEST(ViewControlPorts, TypedNumbersAreLimitedToTheRange) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Int"));
    // The digits only build the text; key 13, Enter, commits it. 12 is above the maximum, so the
    // engine gets 10 while the published text still says 12.
    for (const int32_t c : {int32_t{'1'}, int32_t{'2'}, int32_t{13}})
        knob->keyDown(c, 0);
    EXPECT_EQ(rig.engineValue("Int"), 10.0f);
    EXPECT_EQ(rig.host.published.back(), "Number:12");

    // The Enter above ended the entry and this parameter has no negative values, so the minus
    // steps from 10 to 9. The 4 in the later call makes the step coarse.
    knob->keyDown('-', 0);
    EXPECT_EQ(rig.engineValue("Int"), 9.0f);
    knob->keyDown('-', 4);
    EXPECT_EQ(rig.engineValue("Int"), 0.0f) << "a coarse step stops at the minimum";
}

// Every key a typed number uses belongs to it once it is begun: a sign, the decimal point, an exponent and
// its sign. A minus begins a number only where the parameter has negative values; elsewhere, and alone,
// it is the step down.
TEST(ViewControlPorts, TypedNumbersTakeTheirSignPointAndExponent) {
    const struct {
        const char* typed;
        float value;       // the engine's value after Enter
        const char* shown; // the typed text as the control published it before Enter
    } cases[] = {
        {"-6", -6.0f, "Number:-6"},        {"-2.5", -2.5f, "Number:-2.5"},
        {"1e1", 10.0f, "Number:1E1"},      {"25e-1", 2.5f, "Number:25E-1"},
        {"-1e+1", -10.0f, "Number:-1E+1"}, {"-30", -24.0f, "Number:-30"}, // limited to the range
        {"3-", 0.0f, "Number:3-"},                                        // refused whole: the value stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets its own rig, so no typed text or value carries over from the one before.
        ControlRig rig({{"Gain", ParamKind::Continuous, -24, 24, 0.5f}});
        TestControl* knob = rig.add({10, 10, 40, 40});
        knob->connectParameterPort(0, rig.parameter("Gain"));
        // Starting from 0 makes a refused entry recognisable: "3-" has to leave 0, where a value
        // of 3 would mean that the part before the sign was taken.
        const float start = 0.0f;
        rig.bridge.view_setParameter(rig.parameter("Gain")->ParamID, &start);
        for (const char* p = c.typed; *p != '\0'; ++p)
            // Letters reach a control upper case from the editor's window.
            EXPECT_TRUE(knob->keyDown(*p == 'e' ? 'E' : *p, 0)) << *p;
        // Checked before Enter, while the last published text is still the typed one.
        EXPECT_EQ(rig.host.published.back(), c.shown);
        EXPECT_TRUE(knob->keyDown(13, 0));
        EXPECT_NEAR(rig.engineValue("Gain"), c.value, 1e-4);
    }

    ControlRig rig(
        {{"Gain", ParamKind::Continuous, -24, 24, 0.5f}, {"Int", ParamKind::Integer, 0, 10, 0.5f}});
    TestControl* gain = rig.add({10, 10, 40, 40});
    gain->connectParameterPort(0, rig.parameter("Gain"));
    const float five = 5.0f;
    rig.bridge.view_setParameter(rig.parameter("Gain")->ParamID, &five);
    // The range reaches down to -24, so a minus may begin a number and the control holds it back.
    // Only the Enter that follows with no digit turns it into a step, from 5 to 4.
    EXPECT_TRUE(gain->keyDown('-', 0));
    EXPECT_NEAR(rig.engineValue("Gain"), 5.0f, 1e-4) << "the minus waits for the number it begins";
    EXPECT_TRUE(gain->keyDown(13, 0));
    EXPECT_NEAR(rig.engineValue("Gain"), 4.0f, 1e-4) << "a minus alone is the step down";
    EXPECT_TRUE(gain->keyDown('+', 0));
    EXPECT_NEAR(rig.engineValue("Gain"), 5.0f, 1e-4) << "a plus before any number steps up";
    // False tells the caller that the control did not use the key.
    EXPECT_FALSE(gain->keyDown('E', 0)) << "an exponent begins no number";

    TestControl* steps = rig.add({60, 10, 40, 40});
    steps->connectParameterPort(0, rig.parameter("Int"));
    const float three = 3.0f;
    rig.bridge.view_setParameter(rig.parameter("Int")->ParamID, &three);
    EXPECT_TRUE(steps->keyDown('-', 0));
    EXPECT_NEAR(rig.engineValue("Int"), 2.0f, 1e-4) << "no negative values: the minus steps at once";
}

TEST(ViewControlPorts, TypedLettersPickAChoice) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->choices = {"Sine", "Saw", "Square"};
    knob->connectParameterPort(0, rig.parameter("Int"));

    // Letters add up to one search text: "s" finds Sine, then "sq" finds Square. Enter then sets
    // the parameter to that entry's index, 2.
    knob->keyDown('s', 0);
    EXPECT_EQ(rig.host.published.back(), "Value:Sine");
    knob->keyDown('q', 0);
    EXPECT_EQ(rig.host.published.back(), "Value:Square");
    knob->keyDown(13, 0);
    EXPECT_EQ(rig.engineValue("Int"), 2.0f);

    const AM_Name32 entries[] = {"Sine", "Saw", "Square"};
    const AM_ViewChoiceList list{entries, 3};
    // The cases fit letters that occur in order, with gaps allowed and case ignored, the first
    // entry in the list winning. "sw" finds Saw across its a, and "se" finds Sine although Square
    // has both letters too. No match and an empty text both give -1.
    const struct {
        const char* typed;
        int32_t entry;
    } cases[] = {{"s", 0},  {"S", 0},  {"sq", 2},  {"sa", 1}, {"sw", 1},
                 {"se", 0}, {"x", -1}, {"sz", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(findEntryByTypedText(list, c.typed), c.entry) << c.typed;
}

TEST(ViewControlPorts, AMouseDownEndsATypedEntry) {
    ControlRig rig;
    TestControl* knob = rig.add({10, 10, 40, 40});
    knob->connectParameterPort(0, rig.parameter("Int"));
    rig.root->setEditMode(false, false);
    knob->keyDown('7', 0);
    // The point lies inside the knob, which spans 10 to 50 both ways. Had the 7 survived the
    // click, Enter would commit 73, limited to 10, instead of 3.
    knob->handleMouseDown({20, 20}, 0);
    knob->keyDown('3', 0);
    knob->keyDown(13, 0);
    EXPECT_EQ(rig.engineValue("Int"), 3.0f) << "the 7 typed before the click is gone";
}
