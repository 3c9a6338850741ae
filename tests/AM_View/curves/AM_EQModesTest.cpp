// The generic EQ view's band layouts by mode text: the six names, the fallback for unknown texts and modes,
// the last entry of a mode winning, and a mode parameter with more values than any fixed table would hold.
#include "AM_View/curves/AM_EQModes.h"

#include <string>

#include <gtest/gtest.h>

#include "AM_View/curves/AM_EQCurve.h"
#include "support/LogCapture.h"

using namespace AM_EQModes;
using namespace AM_EQCurve;

// Band layouts are compared as whole values, the band types together with their count, for the
// name lookup, the mode table and the fixed views. An unknown name gives an empty result from
// layoutForName, which ModeTable turns into the fallback layout when a mode is looked up. The
// layouts are spelled out here because the table tests below take their expected values from
// layoutForName.
TEST(AM_EQModes, NamesGiveTheirLayoutsAndPannedBandpassesDrawsAsFourBandpasses) {
    const struct {
        const char* name;
        BandLayout layout;
    } cases[] = {
        {"4 Peaks", {{kPeak, kPeak, kPeak, kPeak}, 4}},
        {"LS-Peak-Peak-HS", {{kLowShelf, kPeak, kPeak, kHighShelf}, 4}},
        {"LS-P-P-P-P-HS", {{kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf}, 6}},
        {"LP-BP-BP-HP", {{kLowpass, kBandpass, kBandpass, kHighpass}, 4}},
        {"4 Bandpasses", {{kBandpass, kBandpass, kBandpass, kBandpass}, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layoutForName(c.name), c.layout) << c.name;
    EXPECT_EQ(layoutForName("Panned Bandpasses"), layoutForName("4 Bandpasses"));
    // Names must match exactly: a different case, a trailing space or a shortened form finds
    // nothing.
    for (const char* other : {"", "4 peaks", "4 Peaks ", "Panned BPs"})
        EXPECT_FALSE(layoutForName(other).has_value()) << other;
    EXPECT_EQ(fallbackLayout(), (BandLayout{{kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf}, 6}));
}

TEST(AM_EQModes, UnknownTextsAndModesGetTheFallbackAndTheLastEntryOfAModeWins) {
    // The capture has to exist before the first add, as the messages checked below are logged
    // during the adds.
    LogCapture log;
    ModeTable table;
    table.add(0, "LS-Peak-Peak-HS");
    table.add(1, "LP-BP-BP-HP");
    table.add(2, "Tilt");
    table.add(3, nullptr);
    table.add(1, "4 Peaks");
    // Five adds leave three entries: the unknown name and the null one store nothing, while both
    // entries for mode 1 count.
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.layoutFor(0), *layoutForName("LS-Peak-Peak-HS"));
    EXPECT_EQ(table.layoutFor(1), *layoutForName("4 Peaks"));
    // Modes 2 and 3 were added without a usable name, -1 and 99 not at all; the lookup treats them
    // alike.
    for (int32_t mode : {2, 3, -1, 99})
        EXPECT_EQ(table.layoutFor(mode), fallbackLayout()) << mode;
    EXPECT_TRUE(log.contains("addFilterConfigurationForName is called with id 2 and string Tilt"));
    EXPECT_TRUE(log.contains("Error: no configuration found for mode: Tilt."));
    EXPECT_TRUE(log.contains("adding configuration for id 1, LP-BP-BP-HP"));
    EXPECT_FALSE(log.contains("adding configuration for id 2"));
}

TEST(AM_EQModes, EveryValueOfALongModeListIsLoaded) {
    // Forty values: a table of ten names would have been written past by the eleventh.
    const char* names[] = {"4 Peaks", "LS-Peak-Peak-HS", "LS-P-P-P-P-HS", "LP-BP-BP-HP", "4 Bandpasses"};
    ModeTable table;
    for (int32_t id = 0; id < 40; ++id)
        table.add(id, names[id % 5]);
    EXPECT_EQ(table.size(), 40);
    // Checked only after all the adds, so an early entry lost as the table grows would show.
    // Neighbouring modes have different names, for example mode 7 has names[2] and mode 8
    // names[3], so a shift by one would show too.
    for (int32_t id = 0; id < 40; ++id)
        EXPECT_EQ(table.layoutFor(id), *layoutForName(names[id % 5])) << id;
}

TEST(AM_EQModes, FixedViewsLayoutsByMode) {
    const BandLayout four{{kLowShelf, kPeak, kPeak, kHighShelf}, 4};
    const BandLayout peaks{{kPeak, kPeak, kPeak, kPeak}, 4};
    const BandLayout filters{{kLowpass, kBandpass, kBandpass, kHighpass}, 4};
    const BandLayout bandpasses{{kBandpass, kBandpass, kBandpass, kBandpass}, 4};
    const struct {
        int32_t mode;
        BandLayout six;
        BandLayout fourBand;
    } cases[] = {
        {0, fallbackLayout(), four}, {1, peaks, peaks}, {2, filters, filters}, {3, bandpasses, bandpasses},
        {4, bandpasses, bandpasses}, {5, four, four},   {-1, four, four},      {1000, four, four},
    };
    // The flag selects the six-band view, and only mode 0 differs between the views. Modes outside
    // 0 to 4 get the four-band shelf layout even in the six-band view, unlike ModeTable, whose
    // fallback has six bands.
    for (const auto& c : cases) {
        EXPECT_EQ(fixedLayoutForMode(c.mode, true), c.six) << c.mode;
        EXPECT_EQ(fixedLayoutForMode(c.mode, false), c.fourBand) << c.mode;
    }
}
