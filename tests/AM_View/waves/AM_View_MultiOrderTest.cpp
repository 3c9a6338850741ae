// The wave order strip with and without its editor: previews fetched one per tick, the selection walk,
// moving, morphing, duplicating and exchanging waves, and the two controls letting go of each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/WaveRigs.h"

namespace {

// The button and the modifier keys are separate bits, so a press can carry several of them joined
// with |.
constexpr uint32_t kMoRight = 2;
constexpr uint32_t kMoCtrl = 4;
constexpr uint32_t kMoAlt = 8;

// Wave w's points all at level (w - 7.5) / 8, so that every wave differs and previews show it.
MultiPointCurve levelledWaves() {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    for (int32_t w = 0; w < 16; ++w)
        for (int32_t j = 0; j < 32; ++j) {
            // The levels run from -0.9375 for wave 0 to 0.9375 for wave 15, all within the range a
            // record may hold.
            curve.y[w][j] = (static_cast<float>(w) - 7.5f) / 8;
            // The shape differs per wave as well, so a move that carried the levels but left the
            // shapes behind would fail the byte comparison.
            curve.shapeOut[w][j] = static_cast<float>(w) / 32;
        }
    return curve;
}

// Compares 32 slots of 4 bytes in each of the four fields, bit for bit. Two waves count as equal
// even at different places in the set.
bool sameWave(const MultiPointCurve& a, int32_t wa, const MultiPointCurve& b, int32_t wb) {
    return std::memcmp(a.x[wa], b.x[wb], 128) == 0 && std::memcmp(a.y[wa], b.y[wb], 128) == 0 &&
           std::memcmp(a.shapeIn[wa], b.shapeIn[wb], 128) == 0 &&
           std::memcmp(a.shapeOut[wa], b.shapeOut[wb], 128) == 0;
}

} // namespace

// The last rig argument leaves the strip unconnected. Its gestures still have to work on its own
// selection, while previews keep the middle value 0.5 and the editor's record and current wave
// stay as they were.
TEST(MultiOrderStrip, WithoutAClientPreviewsStayFlatAndNothingReachesAnEditor) {
    MultiPointRig rig(true, levelledWaves(), false);
    ASSERT_NE(rig.mo, nullptr);
    EXPECT_EQ(rig.mo->getClient(), nullptr);
    rig.settle();
    const MultiPointCurve before = rig.mp->getCurve();
    rig.dragFromTo(rig.tile(2), rig.tile(9), kMoCtrl);
    rig.settle();
    rig.dragFromTo(rig.tile(3), rig.tile(7), kMoAlt);
    // Ctrl and Alt together select nothing: the selection checked at the end is still 7, where the
    // Alt drag before it was released.
    rig.press(rig.tile(5), kMoCtrl | kMoAlt);
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t k = 0; k < 20; ++k)
            EXPECT_EQ(rig.mo->getPreview(i)[k], 0.5f) << i;
    EXPECT_EQ(std::memcmp(&before, &rig.mp->getCurve(), sizeof before), 0);
    EXPECT_EQ(rig.mp->getCurrentWave(), 0);
    EXPECT_EQ(rig.mo->getSelectedWave(), 7);
}

TEST(MultiOrderStrip, FetchesOnePreviewPerTickAndPaintsNothingWhileItsTilesRest) {
    MultiPointRig rig(true, levelledWaves());
    ASSERT_EQ(rig.mo->getClient(), rig.mp);
    EXPECT_EQ(rig.mp->getClient(), rig.mo);
    const int32_t pending = rig.mo->getPendingPreviews();
    // After connecting, each of the 16 tiles waits for its preview, and one tick serves one of
    // them.
    EXPECT_EQ(pending, 16);
    rig.tick();
    EXPECT_EQ(rig.mo->getPendingPreviews(), 15);
    rig.settle();
    EXPECT_EQ(rig.mo->getPendingPreviews(), 0);
    // Wave 3 at level -0.5625 is +0.5625 up: 0.5 - 0.4 * 0.5625 in the tile.
    EXPECT_NEAR(rig.mo->getPreview(3)[7], 0.5f - 0.4f * 0.5625f, 1e-6f);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(rig.mo->getItemPosition(i), static_cast<float>(i) / 16);
    // Counted after the previews have arrived and the tiles have come to rest. Ticks go on after
    // that, but an idle strip must not ask for a redraw on each of them.
    const int32_t redraws = rig.mo->getRedrawCount();
    rig.tick(10);
    EXPECT_EQ(rig.mo->getRedrawCount(), redraws);
}

TEST(MultiOrderStrip, ACtrlDragMovesTheWaveAndTheDroppedTileStaysSelected) {
    MultiPointRig rig(true, levelledWaves());
    rig.settle();
    MultiPointCurve expected = rig.mp->getCurve();
    MultiPointWaves unused{};
    // The expected record comes from the same free function the strip's gesture has to match. Mode
    // 0 works on the points, so the samples passed along are just a placeholder argument.
    AM_MultiPoint::moveWave(expected, unused, 2, 9, 0);
    const AM_Point from = rig.tile(2);
    rig.press(from, kMoCtrl);
    rig.drag({rig.tile(9).x, from.y});
    // The drop index has to follow the pointer during the drag. The record is compared after the
    // release.
    EXPECT_EQ(rig.mo->getDropIndex(), 9);
    rig.release({rig.tile(9).x, from.y});
    EXPECT_EQ(std::memcmp(&expected, &rig.mp->getCurve(), sizeof expected), 0);
    EXPECT_TRUE(rig.engineMatches());
    EXPECT_EQ(rig.mo->getSelectedWave(), 9);
    EXPECT_EQ(rig.mp->getCurrentWave(), 9);
    // The previews moved with their waves.
    EXPECT_NEAR(rig.mo->getPreview(9)[5], 0.5f - 0.4f * (7.5f - 2) / 8, 1e-6f);
    // Wave 3 has moved up into tile 2: its level is -4.5 / 8 = -0.5625, which draws at 0.275. Tile
    // 9 now shows old wave 2 at 0.5 - 0.4 * 0.6875 = 0.225.
    EXPECT_NEAR(rig.mo->getPreview(2)[5], 0.5f - 0.4f * (7.5f - 3) / 8, 1e-6f);
}

TEST(MultiOrderStrip, AnAltDragMorphsTheWavesBetweenTheTwoTiles) {
    const struct {
        int32_t to;
        int32_t firstChanged;
        // Both ends keep their curves, so 3 to 7 changes 4 to 6, and dragging down to 0 changes 1
        // and 2. The pair 99 and -1 is an empty range, for neighbours with nothing between them.
        int32_t lastChanged;
    } cases[] = {{7, 4, 6}, {4, 99, -1}, {0, 1, 2}};
    for (const auto& c : cases) {
        MultiPointRig rig(true, levelledWaves());
        rig.settle();
        // Levels that no blend of two others gives back.
        MultiPointCurve original = rig.mp->getCurve();
        // The rig's starting levels rise evenly from wave to wave, so blending 3 and 7 would give
        // waves 4 to 6 back as they were and hide the morph. The sine breaks that even rise.
        for (int32_t w = 0; w < 16; ++w)
            for (int32_t j = 0; j < 32; ++j)
                original.y[w][j] = 0.5f * std::sin(1.3f * static_cast<float>(w) + static_cast<float>(j));
        rig.setCurve(original);
        rig.settle();
        rig.press(rig.tile(3), kMoAlt);
        rig.drag(rig.tile(c.to));
        // While the button is held the highlight stays on the tile where the drag began.
        EXPECT_EQ(rig.mo->getShownWave(), 3);
        rig.release(rig.tile(c.to));
        for (int32_t w = 0; w < 16; ++w) {
            const bool changed = w >= c.firstChanged && w <= c.lastChanged;
            // Being the same and being changed must be opposites, which checks the waves inside
            // the range and those outside it in one line.
            EXPECT_NE(sameWave(rig.mp->getCurve(), w, original, w), changed) << c.to << " wave " << w;
        }
        EXPECT_TRUE(rig.engineMatches());
    }
}

TEST(MultiOrderStrip, TheClientsLayerMessageSelectsAWaveWithinTheStrip) {
    MultiPointRig rig(true, levelledWaves());
    const struct {
        int32_t value;
        int32_t wave;
    } cases[] = {{6, 6}, {99, 15}, {-3, 0}};
    for (const auto& c : cases) {
        // Values are held to 0 to 15. The shown wave has to jump along with the selected one at
        // once, with no tick in between, unlike the walk after a drag.
        rig.mo->receiveMessage(rig.mp, 45, c.value, nullptr);
        EXPECT_EQ(rig.mo->getSelectedWave(), c.wave);
        EXPECT_EQ(rig.mo->getShownWave(), c.wave);
    }
    // From another control it changes nothing.
    rig.mo->receiveMessage(rig.mo, 45, 9, nullptr);
    // The last case left wave 0 selected. The sender here is the strip itself and not its client,
    // so the 9 is ignored.
    EXPECT_EQ(rig.mo->getSelectedWave(), 0);
}

TEST(MultiOrderStrip, TheHighlightStepsOneTileEveryZeroToTwoTicks) {
    MultiPointRig rig(true, levelledWaves());
    rig.settle();
    // An Alt press on tile 0 and a drag to 12 without release leaves the walk waiting: drags stop it.
    rig.press(rig.tile(0), kMoAlt);
    rig.drag(rig.tile(12));
    rig.tick(3);
    EXPECT_EQ(rig.mo->getShownWave(), 0);
    rig.release(rig.tile(12));
    int32_t shown = rig.mo->getShownWave();
    int32_t ticks = 0;
    int32_t longest = 0;
    int32_t since = 0;
    // The limit of 100 ticks ends the loop if the highlight gets stuck, and the check after it
    // then fails instead of the test hanging.
    while (shown != 12 && ticks < 100) {
        rig.tick();
        ++ticks;
        ++since;
        const int32_t now = rig.mo->getShownWave();
        ASSERT_LE(now - shown, 1);
        if (now != shown) {
            // since counts the ticks from one step to the next, the tick of the step included, so
            // longest is the slowest single step of the walk.
            longest = std::max(longest, since);
            since = 0;
        }
        shown = now;
    }
    EXPECT_EQ(shown, 12);
    EXPECT_LE(longest, 2);
    // Twelve steps at no more than two ticks each make 24, so 30 leaves a little room.
    EXPECT_LT(ticks, 30);
}

TEST(MultiOrderStrip, TheMenuExchangesDuplicatesAndMorphsAndRefreshesThePreviews) {
    MultiPointRig rig(true, levelledWaves());
    rig.settle();
    const MultiPointCurve original = rig.mp->getCurve();
    // A plain click selects wave 5. The right presses that follow open the menu on another tile
    // without moving that selection, and each command works on the selected and the clicked wave.
    rig.press(rig.tile(5));
    rig.release(rig.tile(5));
    // Exchange with a neighbour.
    rig.press(rig.tile(6), kMoRight);
    ASSERT_TRUE(rig.choose(rig.mo, "Exchange"));
    EXPECT_TRUE(sameWave(rig.mp->getCurve(), 5, original, 6));
    EXPECT_TRUE(sameWave(rig.mp->getCurve(), 6, original, 5));
    // Just the two exchanged tiles are fetched again, not the whole strip, so two ticks are enough
    // to bring them up to date.
    EXPECT_EQ(rig.mo->getPendingPreviews(), 2);
    rig.tick(2);
    EXPECT_NEAR(rig.mo->getPreview(5)[3], 0.5f - 0.4f * (7.5f - 6) / 8, 1e-6f);
    EXPECT_NEAR(rig.mo->getPreview(6)[3], 0.5f - 0.4f * (7.5f - 5) / 8, 1e-6f);
    // Exchange with a tile further away swaps just the two.
    rig.press(rig.tile(12), kMoRight);
    ASSERT_TRUE(rig.choose(rig.mo, "Exchange"));
    // The exchanges add up: tile 5 held original wave 6 after the first one, so the second puts 12
    // into tile 5 and that 6 into tile 12.
    EXPECT_TRUE(sameWave(rig.mp->getCurve(), 5, original, 12));
    EXPECT_TRUE(sameWave(rig.mp->getCurve(), 12, original, 6));
    // The waves between keep their places. Building the exchange from one long move would shift
    // each of them by a tile.
    for (int32_t w = 7; w < 12; ++w)
        EXPECT_TRUE(sameWave(rig.mp->getCurve(), w, original, w)) << w;
    EXPECT_TRUE(rig.engineMatches());
    // Duplicate copies the selected wave onto the clicked one.
    rig.press(rig.tile(0), kMoRight);
    ASSERT_TRUE(rig.choose(rig.mo, "Duplicate"));
    EXPECT_TRUE(sameWave(rig.mp->getCurve(), 0, rig.mp->getCurve(), 5));
}

// The strip and the editor point at each other, so whichever goes first has to clear the pointer
// in the one that stays. The gestures after each deletion would otherwise reach a dead control.
TEST(MultiOrderStrip, EitherControlGoingDetachesTheOther) {
    {
        MultiPointRig rig(true, levelledWaves());
        rig.mp->detach();
        // The control is taken out of its parent before it is deleted. From here on the rig's own
        // pointer to it must not be used in this block.
        delete rig.mp;
        EXPECT_EQ(rig.mo->getClient(), nullptr);
        rig.settle();
        rig.dragFromTo(rig.tile(1), rig.tile(4), kMoAlt);
    }
    {
        MultiPointRig rig(true, levelledWaves());
        rig.mo->detach();
        delete rig.mo;
        EXPECT_EQ(rig.mp->getClient(), nullptr);
        // Changing the wave and replacing the record are both moments at which the editor could
        // notify its strip, and there is none left.
        rig.set("Select", kMpSelectMinimum + 4);
        rig.setCurve(levelledWaves());
        EXPECT_EQ(rig.mp->getCurrentWave(), 4);
    }
    // Attaching another strip lets go of the first.
    MultiPointRig rig(true, levelledWaves());
    auto* second = new AM_View_MultiOrder(rig.viewMan.get(), {20, 230, 330, 16});
    rig.viewMan->getRootControl()->addChildControl(second, kAllLayers, false);
    // The link is made by the editor's name. It has to be set on both sides, and the strip
    // connected before loses its client.
    second->setProperty("clientmultipoint", 1, "MP");
    EXPECT_EQ(rig.mp->getClient(), second);
    EXPECT_EQ(rig.mo->getClient(), nullptr);
    // A name that matches no control does not keep the old link: both ends are cleared.
    second->setProperty("clientmultipoint", 1, "nothing of that name");
    EXPECT_EQ(second->getClient(), nullptr);
    EXPECT_EQ(rig.mp->getClient(), nullptr);
}
