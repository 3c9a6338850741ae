/*
 * Paints one scene on the main thread, then again on two threads at once, each with its own
 * context, and expects the same bytes all three times. Work tables shared between contexts without
 * protection could show up here as differing pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"

namespace {

// Fills, strokes, the tiled fill and an engine arc: everything that uses the rasterisers' work tables.
std::vector<uint8_t> paint() {
    AM_AGG_Context c(96, 64);
    for (int round = 0; round < 20; ++round) {
        c.setPaintColour(0.2f + 0.03f * float(round), 0.5f, 0.7f, 0.6f);
        const AM_Point centre{10.0f + float(round) * 3.7f, 30};
        c.fillCircle(&centre, 9.5f);
        c.strokeCircle(&centre, 14, 1.5f);
        const std::vector<AM_Point> triangle = {{2, 60}, {float(round) * 4.5f, 3}, {94, 50}};
        c.fillPolygonCoverage(triangle.data(), 3);
        c.fillArc(&centre, 3, 8, 0, 10.0f * float(round));
    }
    // The pixels are copied while c still exists: 96 * 64 pixels of four bytes each.
    return {c.getPixels(), c.getPixels() + 96 * 64 * 4};
}

} // namespace

TEST(AM_ContextThreads, ContextsOnTwoThreadsPaintAsOneThreadDoes) {
    const std::vector<uint8_t> reference = paint();
    std::vector<uint8_t> first, second;
    std::thread a([&first] { first = paint(); });
    std::thread b([&second] { second = paint(); });
    a.join();
    b.join();
    EXPECT_EQ(first, reference);
    EXPECT_EQ(second, reference);
}
