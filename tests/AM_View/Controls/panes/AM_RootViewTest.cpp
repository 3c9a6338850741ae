// The root view's grid: snapping while dragging and the switch that message 64 flips.
#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "support/ControlRig.h"

// The offset leads from the point back to the line: 47 lies 7 past 40, giving -7, and 63 lies 3
// past 60. At 50 the distance is 10, too far, so that axis stays at 0 while y still snaps from 41
// to 40.
TEST(RootView, SnapsToTheGridLineBeforeThePointWhenItIsCloserThanEightPixels) {
    TestViewHost host;
    AM_RootView root(&host, {0, 0, 400, 300});
    EXPECT_STREQ(root.getName(), "root");
    AM_Point offset{};
    EXPECT_FALSE(root.snapToGrid({47, 63}, offset)) << "the grid starts off";

    root.setGridVisible(true);
    ASSERT_EQ(root.getGridSpacing(), 20);
    EXPECT_TRUE(root.snapToGrid({47, 63}, offset));
    EXPECT_FLOAT_EQ(offset.x, -7);
    EXPECT_FLOAT_EQ(offset.y, -3);
    EXPECT_FALSE(root.snapToGrid({50, 50}, offset));
    EXPECT_TRUE(root.snapToGrid({50, 41}, offset)) << "one axis is enough";
    EXPECT_FLOAT_EQ(offset.x, 0);
    EXPECT_FLOAT_EQ(offset.y, -1);
}

// Each message flips the state and publishes one text with the new state and the spacing, so two
// messages leave the grid off and two texts in order.
TEST(RootView, Message64SwitchesTheGridAndPublishesItsState) {
    TestViewHost host;
    AM_RootView root(&host, {0, 0, 400, 300});
    root.receiveMessage(nullptr, 64, 0, nullptr);
    EXPECT_TRUE(root.isGridVisible());
    root.receiveMessage(nullptr, 64, 0, nullptr);
    EXPECT_FALSE(root.isGridVisible());
    ASSERT_EQ(host.published.size(), 2u);
    EXPECT_EQ(host.published[0], "Grid ON:pix: 20");
    EXPECT_EQ(host.published[1], "Grid OFF:pix: 20");
}
