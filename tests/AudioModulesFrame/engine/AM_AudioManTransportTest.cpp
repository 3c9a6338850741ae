// The transport intake: what a host reports of its transport, checked field by field on its way into the
// render context.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "support/NonFinite.h"

namespace {

// Fills the transport fields in the order of the table's columns and always reports a playing
// host. The loop fields keep their defaults, and the rows built from it expect an inactive loop
// with both bounds 0.
AM_HostTransport report(double tempo, int32_t numerator, int32_t denominator, double position,
                        double barStart) {
    AM_HostTransport host;
    host.tempo = tempo;
    host.numerator = numerator;
    host.denominator = denominator;
    host.position = position;
    host.barStart = barStart;
    host.playing = true;
    return host;
}

// Starts from a sound transport at 120 in 4/4, position 1, so that a loop row can only fail
// through its loop fields.
AM_HostTransport loop(bool active, double start, double end) {
    AM_HostTransport host = report(120.0, 4, 4, 1.0, 0.0);
    host.loopActive = active;
    host.loopStart = start;
    host.loopEnd = end;
    return host;
}

} // namespace

// Each field is repaired on its own: a position that is no number becomes 0 while the bar start of
// -4 beside it is kept, so negative positions are valid. Quarters per bar are numerator * 4 /
// denominator, 7 * 4 / 8 = 3.5; without a denominator the numerator 3 is dropped too and the bar
// has 4 quarters.
TEST(AudioManTransport, TheIntakeReplacesWhatTheHostLeavesOutOrReportsBroken) {
    const struct {
        const char* what;
        AM_HostTransport host;
        double tempo;
        float quartersPerBar;
        double position, barStart;
        uint8_t loopActive;
        double loopStart, loopEnd;
    } cases[] = {
        {"a host that reports nothing", AM_HostTransport{}, 120.0, 4.0f, 0.0, 0.0, 0, 0.0, 0.0},
        {"a plain report", report(98.0, 7, 8, 9.0, 8.0), 98.0, 3.5f, 9.0, 8.0, 0, 0.0, 0.0},
        {"a negative tempo is none", report(-30.0, 4, 4, 9.0, 8.0), 120.0, 4.0f, 9.0, 8.0, 0, 0.0, 0.0},
        {"an infinite tempo is none", report(kDoubleInf, 4, 4, 9.0, 8.0), 120.0, 4.0f, 9.0, 8.0, 0, 0.0, 0.0},
        {"a huge finite tempo is kept", report(1e9, 4, 4, 9.0, 8.0), 1e9, 4.0f, 9.0, 8.0, 0, 0.0, 0.0},
        {"a missing denominator is 4/4", report(98.0, 3, 0, 9.0, 8.0), 98.0, 4.0f, 9.0, 8.0, 0, 0.0, 0.0},
        {"a position not a number is 0", report(98.0, 4, 4, kDoubleNaN, -4.0), 98.0, 4.0f, 0.0, -4.0, 0, 0.0,
         0.0},
        {"an infinite bar start is 0", report(98.0, 4, 4, 9.0, kDoubleInf), 98.0, 4.0f, 9.0, 0.0, 0, 0.0,
         0.0},
        {"a loop", loop(true, 4.0, 12.0), 120.0, 4.0f, 1.0, 0.0, 1, 4.0, 12.0},
        {"loop bounds not finite are 0", loop(true, kDoubleNaN, -kDoubleInf), 120.0, 4.0f, 1.0, 0.0, 1, 0.0,
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderContext ctx{};
        // With a zeroed context, an intake that skips the loop fields for an inactive loop would
        // pass unnoticed.
        ctx.loopActive = 1; // a loop left from an earlier block
        ctx.loopStart = 2.0;
        takeHostTransport(ctx, c.host);
        EXPECT_EQ(ctx.tempo, c.tempo);
        EXPECT_EQ(ctx.quartersPerBar, c.quartersPerBar);
        EXPECT_EQ(ctx.lastQuarter, c.position);
        EXPECT_EQ(ctx.currentQuarter, c.position);
        EXPECT_EQ(ctx.barStartQuarter, c.barStart);
        // Taken from the report itself, because the row with the default host does not go through
        // report().
        EXPECT_EQ(ctx.hostPlaying, c.host.playing ? 1 : 0);
        EXPECT_EQ(ctx.loopActive, c.loopActive);
        EXPECT_EQ(ctx.loopStart, c.loopStart);
        EXPECT_EQ(ctx.loopEnd, c.loopEnd);
    }
}
