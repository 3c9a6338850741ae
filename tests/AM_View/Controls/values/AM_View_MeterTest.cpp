// Meters: the bar from the position of 0 for bipolar values, a running light continued by copies, the
// level record's polling (read every tick while it changes, every fifth tick while it does not), a value
// that stays and then moves, hidden meters and the setup lines a meter writes back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Meter.h"
#include "support/ControlRig.h"
#include "support/WrittenText.h"

namespace {

// Drives meters against a small test engine and checks the bar rectangle, light strength, redraw
// requests and setup text that come out. A test builds a rig, adds meters under its root, writes a
// value straight into the module's memory and then calls timer(), because a meter picks up new
// values on its tick. Redraw requests collect in the host's invalidated list, which has to be
// cleared before a step whose redraws matter. The rig is built anew for each test and each row of
// the bar table, so no earlier value carries over.
struct MeterRig {
    MeterRig() : bridge(engine) {
        module = new RecordingModule(&engine, "Meters: Meters");
        // Level has to stay the first declaration, because setLevel() writes the cell with index
        // 0.
        module->declare(ParamInfo("Level", "Level", 3, -1, 1, 0));
        module->declare(ParamInfo("Multi", "Multi", 0x104, 0, sizeof(AM_MultiMeterRecord), 0));
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    // The destructor body runs before the members are destroyed, so the root control goes while
    // host, bridge and engine still exist.
    ~MeterRig() { delete host.root; }

    ParamInfo* parameter(const char* name) { return engine.findParameter("Meters", name); }
    // Port 0 takes the single value and port 1 the level record. A null name leaves the meter
    // unconnected, which the running light test uses for its copies.
    AM_View_Meter* addMeter(const AM_Rect& bounds, int32_t port, const char* name) {
        auto* meter = static_cast<AM_View_Meter*>(AM_View_Meter::create(&host, &bounds));
        root->addChildControl(meter, 0xFFFFFFFFu, false);
        meter->setVisible(true, 0xFFFFFFFFu, false);
        meter->setEditMode(false, false);
        if (name != nullptr) meter->connectParameterPort(port, parameter(name));
        return meter;
    }
    // The engine writes display values itself; the test writes the module's cell as its audio code would.
    void setLevel(float v) { *static_cast<float*>(module->getParameterPointer(0)) = v; }
    AM_MultiMeterRecord* record() {
        return static_cast<AM_MultiMeterRecord*>(
            engine.getParameterValueComplex(parameter("Multi")->ParamID));
    }

    // Members are built in this order, and the bridge takes the engine in its constructor, so the
    // engine must be declared first.
    TestAudioMan engine;
    RecordingModule* module = nullptr;
    RecordingBridge bridge;
    TestViewHost host;
    TestControl* root = nullptr;
};

} // namespace

// On a range of -1 to 1 the value 0 lies halfway, at x = 11 + 50.5 = 61.5. The value -0.5 lies a
// quarter along, at 11 + 25.25 = 36.25, so its bar spans 36.25 to 61.5. Vertical bars count up
// from the bottom edge at 25, which puts 0 at y = 18 and +0.5 at 14.5.
TEST(ViewMeter, BipolarBarsStartAtTheValueZero) {
    struct Case {
        const char* what;
        bool vertical;
        float value;
        AM_Rect expected;
    };
    // Bounds (10, 10, 103, 16): the bar's area is (11, 11, 101, 14).
    const Case cases[] = {
        {"horizontal -0.5: from the middle to the left quarter", false, -0.5f, {36.25f, 11, 25.25f, 14}},
        {"horizontal +1: from the middle to the right end", false, 1, {61.5f, 11, 50.5f, 14}},
        {"vertical +0.5: from the middle up to the top quarter", true, 0.5f, {11, 14.5f, 101, 3.5f}},
        {"vertical -1: from the middle to the bottom", true, -1, {11, 18, 101, 7}},
        {"above the maximum: at the maximum", false, 3, {61.5f, 11, 50.5f, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterRig rig;
        AM_View_Meter* meter = rig.addMeter({10, 10, 103, 16}, 0, "Level");
        if (c.vertical) meter->setProperty("direction", 0, "vertical");
        rig.setLevel(c.value);
        meter->timer();
        const AM_Rect bar = meter->getBarRect();
        EXPECT_FLOAT_EQ(bar.x, c.expected.x);
        EXPECT_FLOAT_EQ(bar.y, c.expected.y);
        EXPECT_FLOAT_EQ(bar.width, c.expected.width);
        EXPECT_FLOAT_EQ(bar.height, c.expected.height);
    }
}

TEST(ViewMeter, CopiesOfARunningLightContinueTheRow) {
    MeterRig rig;
    // The range is widened before a meter connects, since a level of 5 would otherwise be cut to
    // the maximum of 1.
    rig.parameter("Level")->maxValue = 16;
    AM_View_Meter* first = rig.addMeter({0, 0, 10, 10}, 0, "Level");
    first->setProperty("RunningLight", 0, "Yes");
    first->setProperty("runningRange", 0, "2");
    first->setProperty("Dimming", 0, "Yes");
    std::vector<AM_View_Meter*> row{first};
    for (int32_t i = 1; i < 8; ++i) {
        AM_View_Meter* copy = rig.addMeter({static_cast<float>(i) * 10, 0, 10, 10}, 0, nullptr);
        // Each copy is made from the last meter in the row, not from the first, so the start moves
        // on by one range of 2 each time: 0, 2, 4 and so on up to 14 for the eighth. The copies
        // get their parameter this way too.
        row.back()->copySettingsTo(*copy);
        row.push_back(copy);
    }
    EXPECT_NE(linesOf(*row[7]).find("name='runningStep' id='0' value='14.00'"), std::string::npos);
    rig.setLevel(5);
    std::vector<float> strengths;
    for (AM_View_Meter* meter : row) {
        meter->timer();
        strengths.push_back(meter->getLightStrength());
    }
    // The third light covers 4 to 6, so a level of 5 is halfway through it and gives (5 - 4) / 2 =
    // 0.5. Lights the level has already passed go dark again instead of staying lit.
    EXPECT_EQ(strengths, (std::vector<float>{0, 0, 0.5f, 0, 0, 0, 0, 0}));
}

TEST(ViewMeter, AnUnchangedLevelRecordIsReadAgainEveryFifthTick) {
    MeterRig rig;
    AM_View_Meter* meter = rig.addMeter({0, 0, 103, 16}, 1, "Multi");
    AM_MultiMeterRecord* record = rig.record();
    ASSERT_NE(record, nullptr);
    std::memset(record->levels, 0, sizeof record->levels);
    record->fullScale = 100;
    // Clearing the list first makes the result say whether this one tick asked for a redraw.
    const auto tick = [&] {
        rig.host.invalidated.clear();
        meter->timer();
        return !rig.host.invalidated.empty();
    };
    EXPECT_TRUE(tick()) << "the full scale arrives";
    // The levels were found unchanged at the first tick: it is read again at the sixth.
    record->levels[0] = 50;
    std::vector<bool> redraws;
    for (int32_t i = 0; i < 7; ++i)
        redraws.push_back(tick());
    EXPECT_EQ(redraws, (std::vector<bool>{false, false, false, false, true, false, false}));
    // A change every tick is shown every tick.
    redraws.clear();
    for (int32_t i = 0; i < 3; ++i) {
        // These results are not collected, because after the quiet ticks above the meter may still
        // be waiting for its next slow reading. By the next loop it reads on every tick.
        record->levels[1] = static_cast<uint8_t>(10 + i);
        tick(); // read at once after a change
    }
    for (int32_t i = 0; i < 3; ++i) {
        record->levels[1] = static_cast<uint8_t>(20 + i);
        redraws.push_back(tick());
    }
    EXPECT_EQ(redraws, (std::vector<bool>{true, true, true}));

    meter->setVisible(false, 0xFFFFFFFFu, false);
    record->levels[2] = 99;
    // Six ticks are more than the slow interval of five, so a hidden meter that still polled would
    // be caught.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FALSE(tick()) << "a hidden meter reads nothing";
}

TEST(ViewMeter, SmallValueChangesOfABarDoNotRedraw) {
    MeterRig rig;
    AM_View_Meter* meter = rig.addMeter({0, 0, 103, 16}, 0, "Level");
    rig.setLevel(0.5f);
    meter->timer();
    rig.host.invalidated.clear();
    rig.setLevel(0.505f);
    meter->timer();
    EXPECT_TRUE(rig.host.invalidated.empty());
    rig.setLevel(0.52f);
    meter->timer();
    EXPECT_FALSE(rig.host.invalidated.empty());
    EXPECT_FLOAT_EQ(meter->getMeterValue(), 0.52f);
}

TEST(ViewMeter, AValueThatStaysPaintsNothingAndItsNextMoveShowsOnTheNextTick) {
    MeterRig rig;
    AM_View_Meter* meter = rig.addMeter({0, 0, 103, 16}, 0, "Level");
    rig.setLevel(0.25f);
    meter->timer();
    rig.host.invalidated.clear();
    for (int32_t i = 0; i < 5; ++i)
        meter->timer();
    EXPECT_TRUE(rig.host.invalidated.empty()) << "idle ticks";
    rig.setLevel(0.75f);
    meter->timer();
    EXPECT_FALSE(rig.host.invalidated.empty());
    EXPECT_FLOAT_EQ(meter->getMeterValue(), 0.75f);
    EXPECT_FLOAT_EQ(meter->getBarRect().width, 0.75f * 101 / 2) << "from the middle of -1 to 1";
}

TEST(ViewMeter, SetupLinesReadBackWithoutLoss) {
    MeterRig rig;
    AM_View_Meter* a = rig.addMeter({0, 0, 103, 16}, 0, "Level");
    EXPECT_EQ(linesOf(*a), "\nPROPERTY control='" + std::string(a->getName()) +
                               "' name='direction' id='0' value='horizontal'");
    for (const char* line : {"direction=vertical", "ModuleUpdate=Yes", "Dimming=Yes", "RunningLight=Yes",
                             "runningStep=1.5", "runningRange=0.25"}) {
        const std::string text(line);
        const std::size_t at = text.find('=');
        a->setProperty(text.substr(0, at).c_str(), 0, text.substr(at + 1).c_str());
    }
    const std::string first = linesOf(*a);
    AM_View_Meter* b = rig.addMeter({0, 0, 103, 16}, 0, "Level");
    // Takes each name and value pair out of the written text and feeds it to the second meter. The
    // offsets 6 and 7 skip the lengths of name=' and value='.
    for (std::size_t at = first.find("name='"); at != std::string::npos; at = first.find("name='", at + 1)) {
        const std::size_t nameEnd = first.find('\'', at + 6);
        const std::size_t valueStart = first.find("value='", nameEnd) + 7;
        b->setProperty(first.substr(at + 6, nameEnd - at - 6).c_str(), 0,
                       first.substr(valueStart, first.find('\'', valueStart) - valueStart).c_str());
    }
    std::string second = linesOf(*b);
    // The control names differ, so they are made equal before comparing. The search starts from
    // the beginning again each time, so it ends only if the first name does not contain the
    // second.
    for (std::size_t at = second.find(b->getName()); at != std::string::npos; at = second.find(b->getName()))
        second.replace(at, std::strlen(b->getName()), a->getName());
    EXPECT_EQ(second, first);
}
