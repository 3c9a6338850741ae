// The root view that holds a skin: made anew for each skin under the root pane, the parent that scripts
// name "root", and the grid snap the view manager forwards to it.
#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "support/ViewManRig.h"

TEST(ViewManRootView, ASkinIsReadIntoTheRootViewAndANewRootViewThrowsItAway) {
    ViewManRig rig;
    AM_RootView* first = rig.viewMan->createRootView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.viewMan->getMainPane(), first);
    EXPECT_EQ(first->getParentControl(), rig.viewMan->getRootControl());
    EXPECT_EQ(rig.viewMan->getRootControl()->getFirstChildControl(), first) << "painted first";
    EXPECT_FLOAT_EQ(first->getBounds().width, 1200);

    rig.read("CONTROL type='Label' name='Title' bounds='10 10 64 12' parent='root'\n"
             "CONTROL type='Pane' name='Panel' bounds='0 40 200 100' parent='root'\n");
    auto* title = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(first, "Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getParentControl(), first);

    // An editor panel beside the skin stays.
    AM_ViewControl* panel = rig.viewMan->createControl("Label", nullptr);
    panel->setName("Inspector");
    rig.viewMan->getRootControl()->addChildControl(panel, 0xFFFFFFFFu, false);

    AM_RootView* second = rig.viewMan->createRootView();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(rig.viewMan->getMainPane(), second);
    EXPECT_EQ(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Title"), nullptr);
    EXPECT_EQ(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Panel"), nullptr);
    EXPECT_EQ(rig.control("Inspector"), panel);
    EXPECT_EQ(rig.viewMan->getRootControl()->getFirstChildControl(), second);
}

TEST(ViewManRootView, TheViewManagerSnapsThroughTheRootViewsGrid) {
    ViewManRig rig;
    AM_Point offset{};
    EXPECT_FALSE(rig.viewMan->snapToGrid({47, 63}, offset)) << "no root view yet";
    rig.viewMan->createRootView()->setGridVisible(true);
    EXPECT_TRUE(rig.viewMan->snapToGrid({47, 63}, offset));
    EXPECT_FLOAT_EQ(offset.x, -7);
    EXPECT_FLOAT_EQ(offset.y, -3);
}
