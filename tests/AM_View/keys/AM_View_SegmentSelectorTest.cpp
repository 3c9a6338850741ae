// The segment selector read from a setup script and driven through the view manager's pointer entry
// points, over a real engine whose test module journals every write: row masks, drag painting, the
// running step's fade, the two layouts and row selection through the listener ports.
#include "AM_View/keys/AM_View_SegmentSelector.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KeysRig.h"

namespace {

using Lines = std::vector<std::string>;

// The selector at 0, 0 in its default size 256 x 64, its rows on "Select0" ... "Select3" and row A's
// running step on the meter "KeyMeter".
struct SelectorRig : KeysRig {
    explicit SelectorRig(const char* layout = "rows")
        : KeysRig("SegmentSelector", 256, 64,
                  connect("Select A", "Select0") + connect("Select B", "Select1") +
                      connect("Select C", "Select2") + connect("Select D", "Select3") +
                      connect("Meter A", "KeyMeter") +
                      "PROPERTY control='Under' name='layout' id='0' value='" + layout + "'\n") {
        selector = dynamic_cast<AM_View_SegmentSelector*>(control);
    }
    void set(int32_t row, float mask) { selector->setParameterValue(row, &mask); }
    void heard(int32_t row, float value) { selector->listenerValueChanged(row, &value); }

    AM_View_SegmentSelector* selector = nullptr;
};

// A row button as the selector's listener ports hear it: pressing it sends its value to its listeners,
// and it keeps the last value it was told.
class RowButtonProbe : public AM_ViewControl {
public:
    explicit RowButtonProbe(AM_ViewControlHost* host) : AM_ViewControl(host, {300, 0, 20, 10}) {
        setup({.numPorts = 1, .ports = kRowProbePorts});
    }
    const char* getTypeName() const override { return "RowButtonProbe"; }
    void setParameterValue(int32_t port, const float* value) override {
        if (value != nullptr) told = *value;
        AM_ViewControl::setParameterValue(port, value);
    }
    void press(float value) { setValueFromUser(0, &value); }

    static constexpr int32_t kSteppedType[] = {0};
    static constexpr AM_ViewControl_PortDescription kRowProbePorts[] = {{0, "Row Value", 1, kSteppedType}};
    float told = -1;
};

} // namespace

TEST(ViewSegmentSelector, ARowsMaskSetsItsCellsAndValuesThatAreNotFiniteChangeNothing) {
    SelectorRig rig;
    ASSERT_NE(rig.selector, nullptr);
    rig.set(1, 129);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(rig.selector->isSet(k, 1), k == 0 || k == 7) << k;
    rig.set(1, std::numeric_limits<float>::quiet_NaN());
    rig.set(1, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(rig.selector->isSet(7, 1));
}

TEST(ViewSegmentSelector, ADragPaintsEveryCellItPassesWithTheOppositeOfTheFirstCell) {
    SelectorRig rig;
    rig.press({5, 5});
    rig.drag({40, 5});
    rig.drag({70, 5});
    rig.release({70, 5});
    EXPECT_EQ(rig.writes(), (Lines{"Select0 1", "Select0 3", "Select0 7"}));
    rig.press({40, 5});
    rig.drag({70, 5});
    rig.release({70, 5});
    EXPECT_EQ(rig.writes(), (Lines{"Select0 5", "Select0 1"}));
}

TEST(ViewSegmentSelector, TheRunningStepLightsAndFallsToValueHighInThreeTicks) {
    SelectorRig rig;
    rig.set(0, 4);
    rig.setMeter(KeysRig::kKeyMeter, 2);
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.selector->getRunningStep(0), 2);
    EXPECT_FLOAT_EQ(rig.selector->getLevel(2, 0), 1.0f);
    rig.setMeter(KeysRig::kKeyMeter, 3);
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.7f};
    for (float level : expected) {
        rig.viewMan->timerTick();
        EXPECT_NEAR(rig.selector->getLevel(2, 0), level, 1e-5f);
    }
    EXPECT_FLOAT_EQ(rig.selector->getLevel(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(rig.selector->getLevel(4, 0), 0.1f);
}

TEST(ViewSegmentSelector, InTheTwoByTwoLayoutRowOnesCellsSitBetweenRowZeros) {
    SelectorRig rig("2x2");
    struct Case {
        int32_t column;
        int32_t row;
        float x;
        float y;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{0, 1, 16, 0}, Case{1, 0, 32, 0}, Case{3, 3, 112, 32}}) {
        const AM_Rect r = rig.selector->cellRect(c.column, c.row, false);
        EXPECT_EQ(r.x, c.x) << c.column << "," << c.row;
        EXPECT_EQ(r.y, c.y) << c.column << "," << c.row;
        EXPECT_EQ(r.width, 16);
    }
    EXPECT_EQ(rig.selector->hitCell({20, 5}), (AM_View_SegmentSelector::Cell{0, 1}));
}

TEST(ViewSegmentSelector, RowsSwitchedThroughTheListenersDecideWhichRowIsEdited) {
    SelectorRig rig;
    struct Step {
        int32_t row;
        float value;
        int32_t selected;
        bool allRows;
    };
    const Step steps[] = {
        {1, 1, 1, false}, // another row on: only it is edited
        {1, 1, 1, false}, // the selected row on again: nothing changes
        {2, 0, 2, false}, // another row off: it is selected all the same
        {2, 0, -1, true}, // the selected row off: all rows again
        {2, 1, 2, false},
    };
    for (const Step& s : steps) {
        rig.heard(s.row, s.value);
        EXPECT_EQ(rig.selector->getSelectedRow(), s.selected);
        EXPECT_EQ(rig.selector->isAllRows(), s.allRows);
    }
    rig.click({5, 5});
    rig.click({40, 60});
    EXPECT_EQ(rig.writes(), (Lines{"Select2 1", "Select2 3"}));
}

TEST(ViewSegmentSelector, TheRowButtonsAreToldWhichRowsAreOnAfterEachChoice) {
    SelectorRig rig;
    RowButtonProbe* buttons[4] = {};
    for (int32_t k = 0; k < 4; ++k) {
        buttons[k] = new RowButtonProbe(rig.viewMan.get());
        rig.viewMan->getRootControl()->addChildControl(buttons[k], 0xFFFFFFFFu, false);
        rig.selector->setListener(k, buttons[k]->getPortRecord(0));
    }
    const struct {
        const char* what;
        int32_t button;
        float value;
        std::vector<float> told;
    } steps[] = {
        {"row 2 on: only it", 1, 1, {0, 1, 0, 0}},
        {"row 3 off while row 2 is selected: row 3 is selected", 2, 0, {0, 0, 1, 0}},
        {"the selected row off: all rows", 2, 0, {1, 1, 1, 1}},
        {"row 4 on", 3, 1, {0, 0, 0, 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        buttons[step.button]->press(step.value);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(buttons[k]->told, step.told[static_cast<std::size_t>(k)]) << "button " << k + 1;
    }
    EXPECT_EQ(rig.selector->getSelectedRow(), 3);
}
