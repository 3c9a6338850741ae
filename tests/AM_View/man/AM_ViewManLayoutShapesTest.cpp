// Setup scripts with layout containers and vector shapes: the types make their own classes, and what is
// read is written back unchanged.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AM_View/graphics/AM_Shape.h"
#include "support/ViewManRig.h"

namespace {

// Order matters to a reader of this script: colours come before the graphics that name them, and
// the column before the gap and row that name it as parent.
const char* const kShapesScript =
    "COLOUR name='face' rgba='304058ff'\n"
    "COLOUR name='rim' rgba='a0a8b0ff'\n"
    "GRAPHIC name='dial' path='0' type='circ'\n"
    "GR_PROPERTY graphic='dial' name='angles' id='3' value='300.00'\n"
    "GR_PROPERTY graphic='dial' name='colour' id='1' value='rim'\n"
    "GRAPHIC name='pointer' path='0' type='rotate tri'\n"
    "GR_PROPERTY graphic='pointer' name='arrowAngle' id='0' value='40.00'\n"
    "GRAPHIC name='panel' path='0' type='rounded rect'\n"
    "GR_PROPERTY graphic='panel' name='radius' id='0' value='0.25'\n"
    "GR_PROPERTY graphic='panel' name='colour' id='0' value='face'\n"
    "CONTROL type='Layout-Stack' name='column' parent='editRootControl' "
    "bounds='10 10 100 300'\n"
    "PROPERTY control='column' name='spacing' id='0' value='4'\n"
    "CONTROL type='Layout-Spacer' name='gap' parent='column' bounds='0 0 20 20'\n"
    "PROPERTY control='gap' name='Resize Type V' id='0' value='Flexible'\n"
    "PROPERTY control='gap' name='Weight V' id='0' value='250'\n"
    "CONTROL type='Layout-LineFlow' name='row' parent='column' bounds='0 0 100 20'\n"
    "PROPERTY control='row' name='line flow mode' id='0' value='pairs'\n";

} // namespace

// Each dynamic_cast gives null if a type name made some other class, and the ASSERT after it stops
// the test before the pointer is used.
TEST(ViewManLayoutShapes, TypesMakeTheirOwnClasses) {
    ViewManRig rig;
    rig.read(kShapesScript);
    auto* column = dynamic_cast<AM_Layout::Stack*>(rig.control("column"));
    auto* gap = dynamic_cast<AM_Layout::Spacer*>(rig.control("gap"));
    auto* row = dynamic_cast<AM_Layout::LineFlow*>(rig.control("row"));
    ASSERT_NE(column, nullptr);
    ASSERT_NE(gap, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(column->spacing, 4);
    // Words in the script become numbers in the controls: 'Flexible' reads as 1 here, and 'pairs'
    // as flow mode 1 below.
    EXPECT_EQ(gap->getResizeTypeV(), 1);
    EXPECT_EQ(gap->getWeightV(), 250);
    EXPECT_EQ(row->flowMode, 1);
    EXPECT_EQ(gap->getParentControl(), column);

    auto* dial = dynamic_cast<AM_ShapeCirc*>(rig.viewMan->getGraphic("dial"));
    ASSERT_NE(dial, nullptr);
    // The id picks the angle within the property: id 3 of 'angles' sets maxAngleArc.
    EXPECT_EQ(dial->maxAngleArc, 300);
    EXPECT_EQ(dial->getColour(1), rig.viewMan->getColour("rim"));
    auto* pointer = dynamic_cast<AM_ShapeRotateTri*>(rig.viewMan->getGraphic("pointer"));
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->arrowAngle, 40);
    auto* panel = dynamic_cast<AM_RoundRect*>(rig.viewMan->getGraphic("panel"));
    ASSERT_NE(panel, nullptr);
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(panel->radius, 0.25f);
}

// Compares two written texts, not the script itself, so the writer is free to order lines and add
// values in its own way. A property lost on the first read would be missing from both texts and go
// unnoticed, which is why three lines are looked up first.
TEST(ViewManLayoutShapes, WhatIsReadIsWrittenBackUnchanged) {
    ViewManRig first;
    first.read(kShapesScript);
    const std::string written = first.write();
    // The search text stops before the closing quote, so both 250 and 250.00 match.
    EXPECT_NE(written.find("name='Weight V' id='0' value='250"), std::string::npos) << written;
    EXPECT_NE(written.find("GR_PROPERTY graphic='dial' name='angles' id='3' value='300.00'"),
              std::string::npos);
    EXPECT_NE(written.find("GR_PROPERTY graphic='panel' name='colour' id='0' value='face'"),
              std::string::npos);
    ViewManRig second;
    second.read(written);
    // The second rig knows only the written text, so equality shows that the text alone is enough
    // to rebuild what it describes.
    EXPECT_EQ(second.write(), written);
}
