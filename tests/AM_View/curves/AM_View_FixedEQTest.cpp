// The six-band and four-band EQ views read from a setup script over a real engine whose test module has
// their parameters ("EQ Mode" stepped, the meter copies read-only): the band layouts of every mode told
// apart by the curve's landmarks, the meter curve polled on the timer and lifted by the live output gain,
// the handle graphics' places and hit boxes, the drags, the Alt press, the menus with their copy buffers,
// and band values that no port range holds.
#include "AM_View/curves/AM_View_FixedEQ.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/FreshProcess.h"
#include "support/ViewManRig.h"

namespace {

// A handle graphic of a given size that remembers where it was last drawn.
class FixedEQTestGraphic : public AM_Graphic {
public:
    // The default size lets std::array build the band handles without arguments.
    FixedEQTestGraphic() : FixedEQTestGraphic(12, 12) {}
    FixedEQTestGraphic(float w, float h) : AM_Graphic(nullptr, 0) {
        setWidth(w);
        setHeight(h);
    }
    void draw(AM_Context&, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        // Keeps the rectangle the view asked for and paints nothing, so the tests can compare
        // places exactly.
        drawnAt = rect;
        ++draws;
    }
    AM_Rect drawnAt{};
    int32_t draws = 0;
};

// These words complete the port names. The script connects ports by name, so a word that differs
// from the view's own would leave its port without a parameter.
const char* const kFixedEQTestSixNames[] = {"LowShelf", "Mid1", "Mid2", "Mid3", "Mid4", "HiShelf"};
const char* const kFixedEQTestSixQNames[] = {"S/Q Low", "Q Mid1", "Q Mid2", "Q Mid3", "Q Mid4", "S/Q High"};
const char* const kFixedEQTestFourNames[] = {"LowShelf", "Mid1", "Mid2", "HiShelf"};
const char* const kFixedEQTestFourQNames[] = {"S/Q Low", "Q Mid1", "Q Mid2", "S/Q High"};

// A real engine with the module "EQ" and the view of `type` ("EQ6_View" or "EQView") read from a script at
// 20 20 in its default size, out of edit mode, with a colour for the two curves and 12 x 12 handle graphics
// (16 x 20 for the output gain). Parameters: "F<b>", "G<b>", "Q<b>" for the bands (b from 1), "Out", the
// meter copies "MF<b>", "MG<b>", "MQ<b>", "MOut", and with `modeMax` at 0 or more "Mode" -4..modeMax.
struct FixedEQRig {
    explicit FixedEQRig(const char* type, int32_t modeMax = -1, const char* name = "EQ") : bridge(engine) {
        const bool six = std::string(type) == "EQ6_View";
        // The band count fixes the port numbering, the graphic slots and which name table is used,
        // so it is set before the script is built.
        bands = six ? 6 : 4;
        module = new RecordingModule(&engine, "EQ: EQ");
        const std::string control = name;
        std::string script = "CONTROL type='" + std::string(type) + "' name='" + control +
                             "' bounds='20 20 221 117' parent='editRootControl'\n";
        // Declares one parameter and adds the script line that connects it to its port. The range
        // of -100 to 100 is wider than the view's gain limits, so a drag that stops at 24 was
        // stopped by the view and not by the parameter.
        const auto declare = [&](const std::string& id, const std::string& port, ParamKind kind,
                                 float initial) {
            locals[id] = module->declare(ParamInfo(id.c_str(), id.c_str(), kind, -100, 100, initial), 0x4);
            script += "PARAMETER control='" + control + "' port='" + port + "' module='EQ' parameter='" + id +
                      "'\n";
        };
        // The first pass makes the set values, the second their meter copies: "F1" goes to port
        // "Freq LowShelf", and "MF1" to "Freq LowShelf M".
        for (const bool meter : {false, true}) {
            const std::string prefix = meter ? "M" : "";
            const std::string suffix = meter ? " M" : "";
            const ParamKind kind = meter ? ParamKind::Display : ParamKind::Continuous;
            for (int32_t b = 0; b < bands; ++b) {
                const std::string n = std::to_string(b + 1);
                const char* word = six ? kFixedEQTestSixNames[b] : kFixedEQTestFourNames[b];
                const char* q = six ? kFixedEQTestSixQNames[b] : kFixedEQTestFourQNames[b];
                // Band b starts at position 10 * (b + 1), with gain 0 and Q 100. Several tests
                // rely on these defaults, for example on F3 = 30 and F4 = 40.
                declare(prefix + "F" + n, std::string("Freq ") + word + suffix, kind,
                        10.0f * static_cast<float>(b + 1));
                declare(prefix + "G" + n, std::string("Gain ") + word + suffix, kind, 0);
                declare(prefix + "Q" + n, q + suffix, kind, 100);
            }
            declare(prefix + "Out", "Output Gain" + suffix, kind, 0);
        }
        // Without this parameter the "EQ Mode" port still exists but nothing is connected to it.
        // It isn't entered in `locals`, so meterIs and meterValue can't be used with it.
        if (modeMax >= 0) {
            module->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, -4, static_cast<float>(modeMax), 0),
                            0x4);
            script += "PARAMETER control='" + control + "' port='EQ Mode' module='EQ' parameter='Mode'\n";
        }
        // The module joins the engine before the script is read, because the PARAMETER lines refer
        // to its parameters by name.
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        // Presses a second apart: two at one place are never taken for a double click.
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        eq = dynamic_cast<AM_View_FixedEQ*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
        eq->setColour(&valueInk, 2);
        eq->setColour(&meterInk, 3);
        // Graphic slots count from 1: slot b + 1 is the handle of band b, and the slot after the
        // last band is the output gain's.
        for (int32_t b = 0; b < bands; ++b)
            eq->setGraphic(&handles[static_cast<size_t>(b)], b + 1);
        eq->setGraphic(&gainHandle, bands + 1);
        paint();
    }
    // The view holds pointers to the two colours, which are declared after viewMan and would
    // otherwise be destroyed before it. Ending the view manager here lets it go while they still
    // exist.
    ~FixedEQRig() { viewMan.reset(); }

    // Runs kScaleReapplyTicks + 1 ticks, so that waiting host and meter values reach the view, and
    // then draws it directly into the rig's own context.
    void paint() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
        eq->draw(&context);
    }
    // The bridge's ID for a parameter of the module, which is not the module's own index kept in
    // `locals`.
    int32_t id(const std::string& parameter) {
        return bridge.findParameter("EQ", parameter.c_str())->ParamID;
    }
    // A value from the host, shown at the next tick.
    void hostHands(const std::string& parameter, float value) {
        // The engine stores the value and the bridge tells the view side, so both agree. No tick
        // runs here, which lets a test hand over many values and paint once.
        engine.setParameterValue(id(parameter), value, false);
        bridge.extern_setParameter(id(parameter), &value, false);
    }
    void hostSets(const std::string& parameter, float value) {
        hostHands(parameter, value);
        paint();
    }
    // The parameter the rig connects to set-value port `port`.
    std::string parameterOf(int32_t port) const {
        // Set-value ports run through all positions, then all gains, then all Qs, and end with the
        // output gain. With six bands port 8 gives 8 / 6 = 1, "G", and 8 % 6 + 1 = 3, so "G3";
        // port 18 is "Out". Ports above 3 * bands are outside its range.
        if (port == 3 * bands) return "Out";
        return std::string(1, "FGQ"[port / bands]) + std::to_string(port % bands + 1);
    }
    // A meter value as the signal processing writes it: into the module's cell, which only the view's timer
    // reads.
    void meterIs(const std::string& parameter, float value) {
        // Writes the raw float past the engine and the bridge, so no change message is sent and
        // only polling can find it. An unknown name throws in at().
        std::memcpy(module->cells[static_cast<size_t>(locals.at(parameter))].data(), &value, sizeof value);
        paint();
    }
    float meterValue(const std::string& parameter) const { return module->floatCell(locals.at(parameter)); }
    float engineValue(const std::string& parameter) { return engine.getParameterValue(id(parameter), false); }
    // In whole pixels: 127 for mode 2 and above, which includes modes 5 and 7, and 78, the middle
    // line, for modes 0 and 1 and the negative ones.
    float baselineOf(int32_t mode) const { return mode >= 2 ? 20 + 117 - 10 : 20 + 58; }
    // The pointer as the window passes it.
    void press(AM_Point p, uint32_t modifiers) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    // Right-clicks on empty space: the menu's items by title in the view manager's table.
    std::vector<std::string> openMenu() {
        // Closes a menu left open by an earlier call, so the table holds only the items of this
        // press.
        viewMan->endMenu();
        // This point is empty only while no handle covers it. A band at position 0 with gain 24 is
        // centred on (30, 30), and its 12 x 12 box would take the press.
        press({25, 25}, 2);
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        // Table entries count from 1, and an entry without text is a separator, shown as "-".
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            titles.push_back(table.getEntry(i)->text != nullptr ? table.getEntry(i)->text : "-");
        return titles;
    }
    // Searches the table as the last openMenu left it, so a test must open the menu again to see
    // new check marks. The pointer leads into that table.
    const AM_MenuEntry* menuItem(const std::string& title) {
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (table.getEntry(i)->text != nullptr && title == table.getEntry(i)->text)
                return table.getEntry(i);
        return nullptr;
    }
    // Opens a new menu and sends the item to the view as a command. The result is false when the
    // title isn't offered, so a test can assert on it.
    bool choose(const std::string& title) {
        openMenu();
        const AM_MenuEntry* entry = menuItem(title);
        if (entry == nullptr) return false;
        // Handles the command with a copy, so it doesn't depend on the table's entry staying as it
        // is meanwhile.
        const AM_MenuEntry chosen = *entry;
        return viewMan->handleMenuCommand(eq, 0, 0, 1, &chosen);
    }

    // Declared before the bridge, which is built from it; members are created in this order and
    // destroyed in reverse.
    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    std::map<std::string, int32_t> locals; // the module's parameters by name
    uint64_t clockMilliseconds = 0;
    // Room for the larger view; the four-band view uses the first four.
    std::array<FixedEQTestGraphic, 6> handles;
    FixedEQTestGraphic gainHandle{16, 20};
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    // Not owned: the view lives in viewMan's control tree and ends with it.
    AM_View_FixedEQ* eq = nullptr;
    int32_t bands = 0;
    AM_Colour valueInk{nullptr, "value", 0xE0E0E0FFu};
    AM_Colour meterInk{nullptr, "meter", 0x40E0E0FFu};
    // Large enough for the whole view, whose right and bottom edges are at 241 and 137.
    AM_AGG_Context context{300, 200};
};

// The handle's centre in whole pixels, as the view manager passes points.
AM_Point fixedEqPixel(AM_Point p) {
    return {std::round(p.x), std::round(p.y)};
}

} // namespace

TEST(FixedEQView, PortsAndGraphicsOfBothTypes) {
    // Each half has three ports a band and one output gain, and the mode port comes last: 2 * (3 *
    // 6 + 1) + 1 = 39 and 2 * (3 * 4 + 1) + 1 = 27. A meter port is its set-value port plus 19 or
    // 13, so "S/Q Low M" is 12 + 19 = 31.
    const struct {
        const char* type;
        int32_t ports;
        std::vector<std::pair<int32_t, std::string>> names;
        std::string lastGraphic;
    } cases[] = {
        {"EQ6_View",
         39,
         {{0, "Freq LowShelf"},
          {5, "Freq HiShelf"},
          {6, "Gain LowShelf"},
          {12, "S/Q Low"},
          {17, "S/Q High"},
          {18, "Output Gain"},
          {19, "Freq LowShelf M"},
          {31, "S/Q Low M"},
          {37, "Output Gain M"},
          {38, "EQ Mode"}},
         "EQ6_ViewGainHandle"},
        {"EQView",
         27,
         {{0, "Freq LowShelf"},
          {3, "Freq HiShelf"},
          {9, "Q Mid1"},
          {12, "Output Gain"},
          {13, "Freq LowShelf M"},
          {25, "Output Gain M"},
          {26, "EQ Mode"}},
         "EQViewGainHandle"},
    };
    for (const auto& c : cases) {
        // The rig has no mode parameter here; the port counts include "EQ Mode" all the same.
        FixedEQRig rig(c.type);
        ASSERT_NE(rig.eq, nullptr) << c.type;
        EXPECT_STREQ(rig.eq->getTypeName(), c.type);
        EXPECT_EQ(rig.eq->getNumPorts(), c.ports);
        for (const auto& [port, name] : c.names)
            EXPECT_EQ(rig.eq->getPortDescription(port)->name, name) << c.type << " " << port;
        EXPECT_EQ(rig.eq->getGraphicName(rig.bands + 1), c.lastGraphic);
        EXPECT_TRUE(rig.eq->isTimerEnabled());
    }
}

TEST(FixedEQView, EveryModeDrawsItsBandLayoutOnItsBaseline) {
    using AM_EQCurve::kBandpass, AM_EQCurve::kHighpass, AM_EQCurve::kLowpass, AM_EQCurve::kPeak;
    constexpr int32_t kLS = AM_EQCurve::kLowShelf;
    constexpr int32_t kHS = AM_EQCurve::kHighShelf;
    // Marks a band that adds nothing to the curve. Outside mode 0 the six-band view draws only its
    // first four bands.
    constexpr int32_t none = -1;
    const struct {
        const char* type;
        int32_t mode;
        std::vector<int32_t> types; // by band
    } cases[] = {
        {"EQ6_View", 0, {kLS, kPeak, kPeak, kPeak, kPeak, kHS}},
        {"EQView", 0, {kLS, kPeak, kPeak, kHS}},
        {"EQ6_View", 1, {kPeak, kPeak, kPeak, kPeak, none, none}},
        {"EQView", 1, {kPeak, kPeak, kPeak, kPeak}},
        {"EQ6_View", 2, {kLowpass, kBandpass, kBandpass, kHighpass, none, none}},
        {"EQView", 2, {kLowpass, kBandpass, kBandpass, kHighpass}},
        {"EQ6_View", 3, {kBandpass, kBandpass, kBandpass, kBandpass, none, none}},
        {"EQView", 4, {kBandpass, kBandpass, kBandpass, kBandpass}},
        {"EQ6_View", 5, {kLS, kPeak, kPeak, kHS, none, none}},
        {"EQView", 7, {kLS, kPeak, kPeak, kHS}},
        {"EQ6_View", -1, {kLS, kPeak, kPeak, kHS, none, none}},
        {"EQView", -3, {kLS, kPeak, kPeak, kHS}},
    };
    // Each band gets its own position, gain and Q, so two swapped bands or a wrong curve type
    // would move points. The four-band view reads the first four of each.
    const float freq[] = {12, 27, 42, 57, 72, 93};
    const float gain[] = {6, -8, 10, -4, 7, -6};
    const float q[] = {20, 40, 80, 0, 60, 50};
    for (const auto& c : cases) {
        // A maximum of 7 makes the mode parameter reach from -4 to 7, which holds every mode in
        // the table.
        FixedEQRig rig(c.type, 7);
        rig.hostHands("Mode", static_cast<float>(c.mode));
        for (int32_t b = 0; b < rig.bands; ++b) {
            const std::string n = std::to_string(b + 1);
            rig.hostHands("F" + n, freq[b]);
            rig.hostHands("G" + n, gain[b]);
            rig.hostHands("Q" + n, q[b]);
        }
        rig.paint();
        // Checked first: with the wrong mode, each later comparison would fail without saying why.
        ASSERT_EQ(rig.eq->getEQMode(), c.mode);
        // The pass and hump modes stand on the line 10 pixels above the bottom, the others on the middle
        // line y + (h - 1) / 2; the curve starts 10 pixels in. The shapes themselves are the model's, checked
        // against their own reference.
        const AM_EQCurve::Layout layout = AM_EQCurve::fixedLayout(
            rig.bands == 6 ? AM_EQCurve::HighpassIndex::SixBand : AM_EQCurve::HighpassIndex::FourBand);
        // One point for each position from 0 to 100.
        std::vector<AM_Point> expected(101);
        AM_EQCurve::fillBaseline(expected, 30, rig.baselineOf(c.mode));
        // Builds the expected curve by adding band after band to the baseline. The gain goes in as
        // pixels, 2 for each unit, so a gain of 6 becomes 12.
        for (int32_t b = 0; b < rig.bands; ++b)
            if (c.types[static_cast<size_t>(b)] != none)
                AM_EQCurve::addBandCurve(expected, layout, freq[b], 2 * gain[b], q[b],
                                         c.types[static_cast<size_t>(b)]);
        const std::vector<AM_Point>& curve = rig.eq->getValueCurve();
        ASSERT_EQ(curve.size(), expected.size());
        for (size_t i = 0; i < curve.size(); ++i) {
            ASSERT_FLOAT_EQ(curve[i].x, expected[i].x) << c.type << " mode " << c.mode << " point " << i;
            ASSERT_NEAR(curve[i].y, expected[i].y, 1e-4) << c.type << " mode " << c.mode << " point " << i;
        }
    }
}

TEST(FixedEQView, HandlesOfEveryBandAreDrawnWhateverTheModeAndTakeThePress) {
    for (const char* type : {"EQ6_View", "EQView"}) {
        FixedEQRig rig(type, 7);
        rig.hostSets("Mode", 7);
        for (int32_t b = 0; b < rig.bands; ++b) {
            const std::string n = std::to_string(b + 1);
            // Band 3 has position 45 and gain 3: its centre is (30 + 90, 78 - 6) = (120, 72), so
            // the 12 x 12 graphic is drawn at (114, 66). In mode 7 the handles of bands 4 and 5
            // are there as well, though those bands have no part in the curve.
            rig.hostSets("F" + n, 15.0f * static_cast<float>(b));
            rig.hostSets("G" + n, static_cast<float>(3 * b - 6));
            const FixedEQTestGraphic& handle = rig.handles[static_cast<size_t>(b)];
            // Centred on (x + 10 + 2f, y + (h - 1) / 2 - 2g).
            EXPECT_FLOAT_EQ(handle.drawnAt.x, 20 + 10 - 6 + 30.0f * static_cast<float>(b)) << type << b;
            EXPECT_FLOAT_EQ(handle.drawnAt.y, 20 + 58 - 6 - 2.0f * static_cast<float>(3 * b - 6))
                << type << b;
            rig.press(fixedEqPixel(rig.eq->handleCentre(b)), 0);
            EXPECT_EQ(rig.eq->getActiveBand(), b) << type;
            // Ends the drag at the same pixel, so the next band's press starts with no band
            // active.
            rig.release(fixedEqPixel(rig.eq->handleCentre(b)));
        }
        // A handle without its graphic is neither drawn nor hit.
        rig.eq->setGraphic(nullptr, 2);
        rig.press(fixedEqPixel(rig.eq->handleCentre(1)), 0);
        EXPECT_EQ(rig.eq->getActiveBand(), -1) << type;
        rig.release(fixedEqPixel(rig.eq->handleCentre(1)));
    }
}

TEST(FixedEQView, InThePassModesTheLiveOutputGainLiftsTheMeterCurveButTheSetValueCurveStays) {
    for (const char* type : {"EQ6_View", "EQView"})
        for (int32_t mode : {0, 2, 3, 4}) {
            FixedEQRig rig(type, 4);
            rig.hostSets("Mode", static_cast<float>(mode));
            for (int32_t b = 1; b <= 4; ++b) {
                // The first four bands sit at positions 10, 20, 30 and 40, well short of the
                // curve's end, which the check at point 100 relies on.
                rig.meterIs("MF" + std::to_string(b), 10.0f * static_cast<float>(b));
                rig.meterIs("MQ" + std::to_string(b), 100);
            }
            // Copies, not references: the getter returns the view's own vector, which the later
            // paints fill again.
            const std::vector<AM_Point> meterBefore = rig.eq->getMeterCurve();
            const std::vector<AM_Point> valueBefore = rig.eq->getValueCurve();
            // The set output gain moves only its handle. The live one, 6 units, must lift the
            // meter curve by 12 pixels, so a view that read the wrong one would show 18.
            rig.hostSets("Out", 9);
            rig.meterIs("MOut", 6);
            EXPECT_EQ(rig.eq->getValueCurve(), valueBefore) << type << " mode " << mode;
            const std::vector<AM_Point>& meter = rig.eq->getMeterCurve();
            if (mode == 0) {
                // On the middle line the whole meter curve moves up by 2 pixels per unit.
                for (size_t i = 0; i < meter.size(); ++i)
                    ASSERT_FLOAT_EQ(meter[i].y, meterBefore[i].y - 12) << type << " " << i;
                continue;
            }
            // Every band rises by 2 pixels per unit: the band-pass tops and the pass plateaus.
            EXPECT_NEAR(meter[10].y, meterBefore[10].y - 12, 1e-3) << type << " mode " << mode;
            // Mode 2 is left out because its last band is a high-pass, whose plateau runs on to
            // the end and rises too.
            if (mode != 2) {
                EXPECT_FLOAT_EQ(meter[100].y, meterBefore[100].y) << "no band-pass reaches the end";
            }
        }
}

TEST(FixedEQView, TheMeterCurveFollowsTheEngineOnTheTimerAndAnIdleTickPaintsNothing) {
    FixedEQRig rig("EQView");
    rig.meterIs("MF2", 50);
    rig.meterIs("MQ2", 100);
    rig.meterIs("MG2", -10);
    // Point 50 is the centre of band 2. Its gain of -10 moves the curve 20 pixels down from the
    // middle line at 78, to 98, and the other bands add nothing at gain 0.
    EXPECT_NEAR(rig.eq->getMeterCurve()[50].y, 20 + 58 + 20, 1e-3);
    // Taken after the paint inside meterIs, so all changes are already shown and the next two
    // ticks find none.
    const int32_t redraws = rig.eq->getRedrawCount();
    rig.viewMan->timerTick();
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.eq->getRedrawCount(), redraws);
}

TEST(FixedEQView, AnOutputGainBeyondTheDragRangeParksItsHandleAtTwentyEight) {
    // Up to 24 either way the handle shows the true gain; beyond that it jumps to 28, on the side
    // of the sign. At 28 its centre is on row 78 - 56 = 22, still inside the view, which begins at
    // row 20.
    const struct {
        float gain;
        float shown;
    } cases[] = {{0, 0}, {-24, -24}, {24, 24}, {24.5f, 28}, {36, 28}, {-30, -28}};
    for (const auto& c : cases) {
        FixedEQRig rig("EQ6_View");
        rig.hostSets("Out", c.gain);
        // Right-aligned, centred on y + (h - 1) / 2 - 2g.
        EXPECT_FLOAT_EQ(rig.gainHandle.drawnAt.x, 20 + 221 - 16) << c.gain;
        EXPECT_FLOAT_EQ(rig.gainHandle.drawnAt.y, 20 + 58 - 10 - 2 * c.shown) << c.gain;
        // The box that takes the press must be the rectangle that was drawn, or a parked handle
        // could not be caught where it is seen.
        EXPECT_EQ(rig.eq->outputGainBox(), rig.gainHandle.drawnAt);
    }
}

TEST(FixedEQView, DragsSetPositionAndGainUnderThePointerQWithTheRightButtonAndTheOutputGain) {
    {
        // No grab offset: the band goes to the pointer; the pointer's range stops at 0..100 and -24..24.
        FixedEQRig rig("EQView");
        const AM_Point p = fixedEqPixel(rig.eq->handleCentre(1));
        rig.press(p, 0);
        rig.drag({p.x + 4, p.y + 3});
        // The press was at (70, 78), since F2 starts at 20. The pointer is now at (74, 81), which
        // gives position (74 - 30) / 2 = 22 and gain 24 - (81 - 30) / 2 = -1.5.
        EXPECT_NEAR(rig.engineValue("F2"), (p.x + 4 - 30) / 2, 1e-3);
        EXPECT_NEAR(rig.engineValue("G2"), 24 - (p.y + 3 - 30) / 2, 1e-3);
        // The release applies its own point too: far to the upper right it gives the ends 100 and
        // 24, and Q stays as it was.
        rig.release({p.x + 500, p.y - 500});
        EXPECT_NEAR(rig.engineValue("F2"), 100, 1e-3);
        EXPECT_NEAR(rig.engineValue("G2"), 24, 1e-3);
        EXPECT_NEAR(rig.engineValue("Q2"), 100, 1e-3);
        EXPECT_EQ(rig.eq->getActiveBand(), -1);
    }
    {
        FixedEQRig rig("EQ6_View");
        rig.hostSets("Q4", 50);
        const AM_Point p = fixedEqPixel(rig.eq->handleCentre(3));
        rig.press(p, 2);
        // With the right button only the vertical way counts, one unit a pixel: 12 pixels up turn
        // 50 into 62. The 30 pixels sideways must leave F4 alone.
        rig.drag({p.x + 30, p.y - 12});
        rig.release({p.x + 30, p.y - 12});
        EXPECT_NEAR(rig.engineValue("Q4"), 62, 1e-3);
        EXPECT_NEAR(rig.engineValue("F4"), 40, 1e-3);
        EXPECT_NEAR(rig.engineValue("G4"), 0, 1e-3);
    }
    {
        // The output gain drags to +-36 while its handle parks at 28.
        FixedEQRig rig("EQ6_View");
        const AM_Rect box = rig.eq->outputGainBox();
        const AM_Point p{box.x + box.width / 2, box.y + box.height / 2};
        rig.press(p, 0);
        // The output gain handle counts as the band after the last, which is 6 in the six-band
        // view.
        EXPECT_EQ(rig.eq->getActiveBand(), 6);
        rig.drag({p.x, p.y - 10});
        // Two pixels make one unit, so 10 pixels up give 5. The 300 pixels of the release would
        // give 150 and stop at 36.
        EXPECT_NEAR(rig.engineValue("Out"), 5, 1e-3);
        rig.release({p.x, p.y - 300});
        EXPECT_NEAR(rig.engineValue("Out"), 36, 1e-3);
    }
}

TEST(FixedEQView, AnAltPressCopiesTheLiveValuesAndStartsNoDrag) {
    FixedEQRig rig("EQView");
    rig.meterIs("MF3", 70);
    rig.meterIs("MG3", -5);
    rig.meterIs("MQ3", 40);
    rig.meterIs("MOut", 3);
    const AM_Point p = fixedEqPixel(rig.eq->handleCentre(2));
    // The press lands on band 2's handle, yet the copy takes in all bands and the output gain, not
    // just the band under the pointer.
    rig.press(p, 8);
    EXPECT_EQ(rig.eq->getActiveBand(), -1);
    // Moves the pointer after the press to show that nothing follows it: F3 and G3 below must
    // still hold the copied values.
    rig.drag({p.x + 40, p.y + 40});
    rig.release({p.x + 40, p.y + 40});
    EXPECT_NEAR(rig.engineValue("F3"), 70, 1e-3);
    EXPECT_NEAR(rig.engineValue("G3"), -5, 1e-3);
    EXPECT_NEAR(rig.engineValue("Q3"), 40, 1e-3);
    EXPECT_NEAR(rig.engineValue("Out"), 3, 1e-3);
    // Every band takes its live values.
    for (const char* band : {"1", "2", "4"})
        EXPECT_NEAR(rig.engineValue(std::string("F") + band), rig.meterValue(std::string("MF") + band), 1e-3)
            << band;
}

TEST(FixedEQView, TheMenuOffersPannedBPsOnlyFromAModeMaximumOfFourAndChecksTheMode) {
    // A maximum of -1 declares no mode parameter, and the menu then ends at "Clear". The six-band
    // view lists only "EQ", even with a maximum of 4.
    const struct {
        const char* type;
        int32_t modeMax;
        std::vector<std::string> titles;
    } cases[] = {
        {"EQView",
         3,
         {"Copy", "Paste", "-", "Clear", "-", "EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses"}},
        {"EQView",
         4,
         {"Copy", "Paste", "-", "Clear", "-", "EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses",
          "Panned BPs"}},
        {"EQ6_View", 4, {"Copy", "Paste", "-", "Clear", "-", "EQ"}},
        {"EQView", -1, {"Copy", "Paste", "-", "Clear"}},
    };
    for (const auto& c : cases) {
        FixedEQRig rig(c.type, c.modeMax);
        EXPECT_EQ(rig.openMenu(), c.titles) << c.type << " " << c.modeMax;
    }
    FixedEQRig rig("EQView", 4);
    ASSERT_TRUE(rig.choose("Filter LP-BP-BP-HP"));
    // The mode is the item's place counted from "EQ" as 0, so the third one sets 2. The view
    // reports it at once, without a tick between.
    EXPECT_EQ(rig.engineValue("Mode"), 2);
    EXPECT_EQ(rig.eq->getEQMode(), 2);
    // The menu has to be opened again, as the check marks are those of the moment it was built.
    rig.openMenu();
    EXPECT_EQ(rig.menuItem("Filter LP-BP-BP-HP")->flags & kMenuChecked, kMenuChecked);
    // Masks both flags: "EQ" must still be checkable but no longer checked.
    EXPECT_EQ(rig.menuItem("EQ")->flags & (kMenuCheckable | kMenuChecked), kMenuCheckable);
}

TEST(FixedEQView, PasteBeforeAnyCopyGivesTheStartingBuffer) {
    // The copy buffers' first Copy happens in whatever test runs first in this process, so what a Paste
    // before any Copy gives is checked in a process of its own.
    for (const char* type : {"EQ6_View", "EQView"})
        expectInFreshProcess([type] {
            FixedEQRig rig(type);
            ASSERT_TRUE(rig.choose("Paste"));
            // Read by port number, not by band: port 6 is G1 in the six-band view and G3 in the
            // four-band one, and both get 60. Ports from 12 up to the output gain get 0.
            const float expected[] = {20, 0, 50, 40, 0, 25, 60, 0, 25, 80, 0, 50};
            for (int32_t port = 0; port <= rig.eq->getOutputGainPort(); ++port) {
                const float value = port < 12 ? expected[port] : 0;
                EXPECT_NEAR(rig.engineValue(rig.parameterOf(port)), value, 1e-3) << type << " port " << port;
            }
        });
}

TEST(FixedEQView, CopyPastesIntoAViewOfTheSameTypeOnlyAndClearRestoresDefaults) {
    FixedEQRig six("EQ6_View");
    FixedEQRig otherSix("EQ6_View", -1, "EQ2");
    FixedEQRig four("EQView");
    // Copies the four-band defaults first, so that the six-band Copy further down would overwrite
    // them if the two types shared a buffer.
    four.choose("Copy");
    six.hostSets("G5", -7);
    six.hostSets("Q6", 30);
    six.hostSets("Out", 4);
    ASSERT_TRUE(six.choose("Copy"));
    ASSERT_TRUE(otherSix.choose("Paste"));
    EXPECT_NEAR(otherSix.engineValue("G5"), -7, 1e-3);
    EXPECT_NEAR(otherSix.engineValue("Q6"), 30, 1e-3);
    EXPECT_NEAR(otherSix.engineValue("Out"), 4, 1e-3);
    // A value the test never changed arrives along with the changed ones.
    EXPECT_NEAR(otherSix.engineValue("F3"), 30, 1e-3);
    // The four-band view's buffer still holds its own copy.
    four.hostSets("G2", 11);
    ASSERT_TRUE(four.choose("Paste"));
    EXPECT_NEAR(four.engineValue("G2"), 0, 1e-3);
    EXPECT_NEAR(four.engineValue("Out"), 0, 1e-3);
    // Clear: the set values back to their defaults; the meter copies stay.
    otherSix.meterIs("MG1", 5);
    ASSERT_TRUE(otherSix.choose("Clear"));
    EXPECT_NEAR(otherSix.engineValue("G5"), 0, 1e-3);
    EXPECT_NEAR(otherSix.engineValue("Q6"), 100, 1e-3);
    EXPECT_NEAR(otherSix.engineValue("Out"), 0, 1e-3);
    EXPECT_NEAR(otherSix.meterValue("MG1"), 5, 1e-3);
}

TEST(FixedEQView, AHandleDragRepaintsOnlyTheView) {
    FixedEQRig rig("EQ6_View");
    const AM_Point p = fixedEqPixel(rig.eq->handleCentre(2));
    rig.press(p, 0);
    rig.drag({p.x + 10, p.y - 10});
    // Read before any tick or paint, while the areas marked by the drag are still waiting.
    const AM_DirtyRects& dirty = rig.viewMan->getDirtyRects();
    ASSERT_GE(dirty.count(), 1);
    for (int32_t i = 0; i < AM_DirtyRects::kSlots; ++i) {
        const AM_Rect& r = dirty.slot(i);
        // Slots without a width hold no area. The count above makes sure that at least one slot is
        // really checked.
        if (r.width <= 0) continue;
        // Allows one pixel around the view's bounds of 20 20 221 117, so 19 to 242 across and 19
        // to 138 down.
        EXPECT_GE(r.x, 19);
        EXPECT_GE(r.y, 19);
        EXPECT_LE(r.x + r.width, 20 + 221 + 1);
        EXPECT_LE(r.y + r.height, 20 + 117 + 1);
    }
    rig.release({p.x + 10, p.y - 10});
}

TEST(FixedEQView, BandValuesOutsideTheirRangesAndNaNPaintWithinTheCurve) {
    for (const char* type : {"EQ6_View", "EQView"})
        for (const float mode : {0.0f, 2.0f, 3.0f}) {
            FixedEQRig rig(type, 4);
            rig.hostSets("Mode", mode);
            const float wild[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 400, -400};
            for (const float v : wild) {
                // Gives the same value to every port below the mode port: set values, meter copies
                // and both output gains. It goes straight to the view, since the host's parameters
                // have a range of -100 to 100, and the mode keeps its valid number.
                for (int32_t port = 0; port < rig.eq->getModePort(); ++port)
                    rig.eq->setParameterValue(port, &v);
                // Draws without a tick, so the timer's polling can't replace the meter values just
                // set before the curves are built.
                rig.eq->draw(&rig.context);
                for (const std::vector<AM_Point>* curve :
                     {&rig.eq->getValueCurve(), &rig.eq->getMeterCurve()})
                    for (const AM_Point& point : *curve)
                        ASSERT_TRUE(std::isfinite(point.y)) << type << " " << v;
            }
        }
}
