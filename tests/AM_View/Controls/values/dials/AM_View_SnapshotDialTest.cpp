// The snapshot dial over a real engine: ring positions, selection re-binding a real knob to a parameter's
// snapshot copy, turning by drags and the wheel, copy, paste and interpolation of snapshots, and the
// "s_parameter"/"s_offset" lines with their refusals.
#include "AM_View/Controls/values/dials/AM_View_SnapshotDial.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"
#include "support/LogCapture.h"

namespace {

// The dial at 10, 10, 128 x 128: centre (74, 74), the ring farther than 41.6 pixels from it.
constexpr float kDialCentre = 74;
// 55 lies between the ring's inner limit of 41.6 and the dial's half width of 64, so points at
// this distance hit the ring in any direction without leaving the dial.
constexpr float kRingDistance = 55;

// Degrees run clockwise from 12 o'clock and y grows downwards, hence sine for x and minus cosine
// for y: 0 gives (74, 19), 90 gives (129, 74).
AM_Point snapshotRingPoint(float degreesClockwiseFromTop) {
    const float a = degreesClockwiseFromTop * static_cast<float>(M_PI) / 180;
    return {kDialCentre + kRingDistance * std::sin(a), kDialCentre - kRingDistance * std::cos(a)};
}

AM_View_SnapshotDial* snapshotDialOf(FamilyRig& rig) {
    return dynamic_cast<AM_View_SnapshotDial*>(rig.control);
}

// A dial whose snapshot parameter is "Row0" with the alias `alias`, and a knob "K" on "Row0".
struct SnapshotRig : FamilyRig {
    // The distance from "Row0" to the alias is the stride between snapshot copies: snapshot k
    // lives k strides after "Row0". "Row1" therefore puts snapshot 3 in "Row3", "Row2" puts it in
    // "Row6".
    explicit SnapshotRig(const char* alias = "Row1") : FamilyRig("SnapshotDial", "10 10 128 128") {
        read("CONTROL type='Knob' name='K' bounds='200 10 48 48' parent='editRootControl'\n"
             "PARAMETER control='K' port='Knob Value' module='Fam' parameter='Row0'\n");
        knob = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), "K"));
        knob->setEditMode(false, false);
        // Both properties use id 0, which ties the alias to this parameter's entry.
        control->setProperty("s_parameter", 0, "Fam:Row0");
        control->setProperty("s_offset", 0, (std::string("Fam:") + alias).c_str());
    }
    AM_View_SnapshotDial& dial() { return *snapshotDialOf(*this); }
    // Sets "Row<k>" (the copy of snapshot k with the alias "Row1").
    void setRow(int32_t k, float v) { set(("Row" + std::to_string(k)).c_str(), v); }
    float row(int32_t k) { return value(("Row" + std::to_string(k)).c_str()); }
    // Eight positions share the circle, so each is 45 degrees wide. The secondary press opens the
    // menu of that position but leaves the selection where it was, which the interpolation tests
    // rely on.
    void openRingMenuAt(int32_t position) {
        press(snapshotRingPoint(45.0f * static_cast<float>(position)), AM_ViewInput::kSecondary);
    }

    AM_ViewControl* knob = nullptr;
};

} // namespace

// The nearest position is the angle divided by 45 and rounded, modulo 8: 30 degrees is 0.67 and
// gives 1, 290 is 6.44 and gives 6, 350 is 7.78 and rounds to 8, which is position 0 again.
TEST(SnapshotDial, RingClicksSelectTheNearestPositionClockwiseFromTheTop) {
    const struct {
        float degrees;
        int32_t position;
    } cases[] = {{0, 0}, {90, 2}, {180, 4}, {30, 1}, {350, 0}, {290, 6}};
    for (const auto& c : cases) {
        // A new rig for each case keeps an earlier click's selection from satisfying a later case.
        FamilyRig rig("SnapshotDial", "10 10 128 128");
        EXPECT_EQ(snapshotDialOf(rig)->ringPositionAt(snapshotRingPoint(c.degrees)), c.position) << c.degrees;
        rig.press(snapshotRingPoint(c.degrees));
        EXPECT_EQ(snapshotDialOf(rig)->getSelectedSnapshot(), c.position) << c.degrees;
        EXPECT_FLOAT_EQ(snapshotDialOf(rig)->getDialValue(), 0) << "a ring click leaves the dial";
    }
    FamilyRig rig("SnapshotDial", "10 10 128 128");
    // 20 pixels from the centre is inside the 41.6 limit, so the point belongs to no ring
    // position.
    EXPECT_EQ(snapshotDialOf(rig)->ringPositionAt({kDialCentre + 20, kDialCentre}), -1) << "the centre";
    rig.control->handleDoubleClick(snapshotRingPoint(90), 0);
    EXPECT_FLOAT_EQ(snapshotDialOf(rig)->getDialValue(), 2) << "a double click moves the dial too";
}

// A full turn takes 336 pixels of vertical drag and upward movement counts as positive. Dial
// values are in positions, so one position is 42 pixels.
TEST(SnapshotDial, TurningByDragsAndTheWheelSelectsWithAutoSelectAndWraps) {
    FamilyRig rig("SnapshotDial", "10 10 128 128");
    AM_View_SnapshotDial& dial = *snapshotDialOf(rig);
    const AM_Point centre{kDialCentre, kDialCentre};
    rig.press(centre);
    rig.drag({centre.x, centre.y - 42}); // 336 / 8 pixels: one position
    EXPECT_FLOAT_EQ(dial.getDialValue(), 1);
    EXPECT_EQ(dial.getSelectedSnapshot(), 1);
    // The distance counts from the press, not from the last drag, and the release itself still
    // moves the dial: 336 pixels make 8 positions, which wraps to 0.
    rig.release({centre.x, centre.y - 42 * 8}); // seven more: after the last position the dial wraps to 0
    EXPECT_NEAR(dial.getDialValue(), 0, 1e-4);
    EXPECT_EQ(dial.getSelectedSnapshot(), 0);

    rig.wheel(centre, 1);
    EXPECT_FLOAT_EQ(dial.getDialValue(), 1) << "a notch turns one position";
    // One 336th of a turn is 8 / 336 of a position, so the dial goes from 1 to about 1.024.
    rig.wheel(centre, 1, AM_ViewInput::kShift);
    EXPECT_NEAR(dial.getDialValue(), 1 + 8.0f / 336, 1e-5) << "with Shift one 336th of a turn";

    // Without "AutoSelect" turning leaves the selection.
    rig.press(centre, AM_ViewInput::kSecondary);
    // The item toggles, and the option is on from the start, as the turns above already moved the
    // selection.
    ASSERT_TRUE(rig.choose("AutoSelect"));
    EXPECT_FALSE(dial.isAutoSelect());
    // The dial moves on by two positions while the selection stays at 1.
    rig.wheel(centre, 2);
    EXPECT_EQ(dial.getSelectedSnapshot(), 1);
}

TEST(SnapshotDial, SelectingASnapshotRebindsTheKnobToThatCopyAndBack) {
    SnapshotRig rig("Row2"); // copies two parameters apart
    // The copy gets its value before the selection, so the knob can only show 0.75 by reading it
    // from the newly bound parameter.
    rig.setRow(6, 0.75f);
    rig.press(snapshotRingPoint(135)); // snapshot 3: Row0 + 2 x 3
    ASSERT_EQ(rig.dial().getSelectedSnapshot(), 3);
    EXPECT_EQ(rig.knob->getPortRecord(0)->parameter, rig.parameter("Row6"));
    EXPECT_FLOAT_EQ(rig.knob->getValue(0), 0.75f) << "the knob shows the copy's value";
    // Snapshot 0 is zero strides away, so selecting it binds the knob to the original parameter.
    rig.press(snapshotRingPoint(0));
    EXPECT_EQ(rig.knob->getPortRecord(0)->parameter, rig.parameter("Row0"));

    // A copy beyond the engine's parameters is never bound: "Word" lies 17 parameters after "Row0", so
    // snapshot 7's copy lies far outside.
    SnapshotRig far("Step");
    // With "Step" as the alias the stride is 16 parameters, so snapshot 7 would lie 7 x 16 = 112
    // after "Row0". The lookup yields 0 and the knob keeps its binding.
    far.press(snapshotRingPoint(315));
    EXPECT_EQ(far.dial().snapshotParameter(0, 7), 0);
    EXPECT_EQ(far.knob->getPortRecord(0)->parameter, far.parameter("Row0"));
}

// Each step between gets an equal share of the difference. From 0.1 at 1 to 0.7 at 4 there are
// three steps of 0.2, so 2 and 3 become 0.3 and 0.5.
TEST(SnapshotDial, InterpolationFillsTheStepsBetweenTheSelectionAndTheTarget) {
    SnapshotRig rig;
    rig.setRow(1, 0.1f);
    rig.setRow(4, 0.7f);
    rig.press(snapshotRingPoint(45));
    rig.openRingMenuAt(4);
    ASSERT_TRUE(rig.choose("Interpolate <-"));
    EXPECT_NEAR(rig.row(2), 0.3f, 1e-5);
    EXPECT_NEAR(rig.row(3), 0.5f, 1e-5);

    // From 6 to 1 the way goes round through 7 and 0.
    rig.setRow(6, 0.9f);
    // Position 1 still holds 0.1 from above. The three steps 6, 7, 0, 1 each take off 0.267, which
    // leaves about 0.633 in 7 and 0.367 in 0.
    rig.press(snapshotRingPoint(270));
    rig.openRingMenuAt(1);
    ASSERT_TRUE(rig.choose("Interpolate <-"));
    EXPECT_NEAR(rig.row(7), 0.9f + (0.1f - 0.9f) / 3, 1e-5);
    EXPECT_NEAR(rig.row(0), 0.9f + (0.1f - 0.9f) * 2 / 3, 1e-5);

    LogCapture log;
    rig.press(snapshotRingPoint(135));
    rig.openRingMenuAt(4);
    // The value is read before the command, so the comparison below shows that the refused
    // interpolation wrote nothing.
    const float before = rig.row(4);
    ASSERT_TRUE(rig.choose("Interpolate <-"));
    EXPECT_TRUE(log.contains("two adjacent steps, nothing to interpolate"));
    EXPECT_FLOAT_EQ(rig.row(4), before);
}

TEST(SnapshotDial, PasteIsOfferedAfterACopyAndWritesTheCopiedValues) {
    SnapshotRig rig;
    rig.setRow(2, 0.4f);
    rig.openRingMenuAt(2);
    // Position 0 is selected, so position 2 offers interpolation, but before the first copy there
    // is no "Paste".
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"Copy", "Interpolate <-", "Interpolate ->"}));
    ASSERT_TRUE(rig.choose("Copy"));
    rig.openRingMenuAt(5);
    EXPECT_EQ(rig.menuTitles().at(1), "Paste");
    ASSERT_TRUE(rig.choose("Paste"));
    EXPECT_FLOAT_EQ(rig.row(5), 0.4f);
    // "Paste" is still listed here, so pasting once does not use up the copied values.
    rig.openRingMenuAt(0);
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"Copy", "Paste"}))
        << "the selection: no interpolation";
}

TEST(SnapshotDial, SnapshotParametersAreWrittenAsLinesAndReadBack) {
    SnapshotRig rig;
    // Entry 1 deliberately gets no "s_offset", to cover an entry without an alias.
    rig.control->setProperty("s_parameter", 1, "Fam:Hundred");
    rig.control->setName("Dial");
    const std::string written = rig.write();
    EXPECT_NE(written.find("name='s_parameter' id='0' value='Fam:Row0'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='s_offset' id='0' value='Fam:Row1'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='s_parameter' id='1' value='Fam:Hundred'"), std::string::npos) << written;
    EXPECT_EQ(written.find("name='s_offset' id='1'"), std::string::npos) << "no alias, no line";

    // The second rig starts with a knob, so the dial found there can only come from the text that
    // was read.
    FamilyRig fresh("Knob", "300 10 48 48");
    fresh.read(written.substr(written.find("CONTROL type='SnapshotDial'")));
    auto* dial = dynamic_cast<AM_View_SnapshotDial*>(
        AM_GuiObject::findByName(fresh.viewMan->getRootControl(), "Dial"));
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->getSnapshotParamCount(), 2);
    EXPECT_EQ(dial->getSnapshotParam(0), fresh.id("Row0"));
    EXPECT_EQ(dial->getAliasParam(0), fresh.id("Row1"));
    EXPECT_EQ(dial->getSnapshotParam(1), fresh.id("Hundred"));
    // -1 marks an entry without an alias.
    EXPECT_EQ(dial->getAliasParam(1), -1);
}

TEST(SnapshotDial, OutOfRangeIdsLongModuleNamesAndA65thParameterAreRefused) {
    FamilyRig rig("SnapshotDial", "10 10 128 128");
    AM_View_SnapshotDial& dial = *snapshotDialOf(rig);
    LogCapture log;
    // -1 and 64 are the first ids past either end; a refused id must not create entries.
    for (int32_t id : {-1, 64, 1000})
        dial.setProperty("s_parameter", id, "Fam:Row0");
    EXPECT_EQ(dial.getSnapshotParamCount(), 0);
    EXPECT_TRUE(log.contains("outside 0..63")) << log.text();
    dial.setProperty("s_parameter", 0, "AModuleNameOfSixteen:Row0");
    EXPECT_EQ(dial.getSnapshotParam(0), -1);
    dial.setProperty("s_parameter", 0, "Fam:NoSuchName");
    EXPECT_EQ(dial.getSnapshotParam(0), -1);
    EXPECT_EQ(dial.getSnapshotParamCount(), 1) << "the refused lookups leave an empty entry";
    // The empty entry 0 counts towards the limit, so 63 additions fill the list. The same
    // parameter may be added repeatedly.
    for (int32_t i = 1; i < AM_View_SnapshotDial::kMaxSnapshotParams; ++i)
        EXPECT_TRUE(dial.addSnapshotParam(rig.id("Row0")));
    // "Row1" is not in the list yet, so the refusal comes from the full list and not from a
    // repeated id.
    EXPECT_FALSE(dial.addSnapshotParam(rig.id("Row1")));
    EXPECT_EQ(dial.getSnapshotParamCount(), AM_View_SnapshotDial::kMaxSnapshotParams);
}

TEST(SnapshotDial, TheEditMenuAddsRemovesAndAliasesSnapshotParameters) {
    FamilyRig rig("SnapshotDial", "10 10 128 128");
    AM_View_SnapshotDial& dial = *snapshotDialOf(rig);
    dial.buildEditMenu({20, 20}, true);
    ASSERT_TRUE(rig.choose("Row3", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(dial.getSnapshotParamCount(), 1);
    EXPECT_EQ(dial.getSnapshotParam(0), rig.id("Row3"));
    // The menu is built again because the remove and alias items depend on the parameter just
    // added.
    dial.buildEditMenu({20, 20}, true);
    // "Row3" is listed three times now: to add, to remove, and as its own alias candidate; "Row5" only as an
    // add and an alias item, the last of which sets the alias.
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    const AM_MenuEntry* aliasItem = nullptr;
    // Entries are numbered from 1 and may have no text. The loop keeps the last match, because the
    // alias item follows the add item of the same title.
    for (int32_t i = 1; i <= table.getItemCount(); ++i)
        if (table.getEntry(i)->text != nullptr && std::string(table.getEntry(i)->text) == "Row5")
            aliasItem = table.getEntry(i);
    ASSERT_NE(aliasItem, nullptr);
    // The entry is copied, so the command does not receive a pointer into the view manager's own
    // menu table.
    const AM_MenuEntry chosen = *aliasItem;
    // The command is sent directly because the title "Row5" alone cannot tell the alias item from
    // the add item.
    rig.viewMan->handleMenuCommand(rig.control, 0, AM_ViewControl::kEditMenuTag, 1, &chosen);
    EXPECT_EQ(dial.getAliasParam(0), rig.id("Row5"));
    // Removal goes by parameter id, not by the entry's index.
    dial.removeSnapshotParam(rig.id("Row3"));
    EXPECT_EQ(dial.getSnapshotParamCount(), 0);
}
