// The skin's image folders become graphics: groups from folder names, frame sets from "Animations".
#include <gtest/gtest.h>

#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/SkinRig.h"

namespace {

// The cast gives null for a node of another type, so such nodes add 0, and an empty list gives 0.
int countGraphics(AM_Tree* first) {
    int count = 0;
    for (AM_Tree* node = first; node != nullptr; node = node->getNextSibling())
        count += dynamic_cast<AM_Graphic*>(node) != nullptr;
    return count;
}

} // namespace

TEST(SkinImages, FoldersGiveGroupsAndAnimationFoldersGiveFrameSets) {
    SkinRig rig;
    rig.writeImage("Images/knob.png");
    rig.writeImage("Images/Controls/fader.png");
    rig.writeImage("Images/Animations/Spin/a.png");
    rig.writeImage("Images/Animations/Spin/b.png");
    // The extension is matched with its case, so "PNG" is not taken, and neither is the shortened
    // "pn" of the next file.
    rig.writeImage("Images/x.PNG");
    rig.writeImage("Images/a.pn");
    rig.viewMan->scanImageFolder(rig.images(), 0);

    // Four files qualify, but the two in "Spin" become the frames of a single graphic named after
    // their folder, which leaves three.
    EXPECT_EQ(countGraphics(rig.viewMan->getFirstGraphic()), 3)
        << "knob, fader and Spin; x.PNG and a.pn skipped";
    AM_Graphic* knob = rig.viewMan->getGraphic("knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getPath(), 0);
    EXPECT_EQ(dynamic_cast<AM_AGG_Graphic*>(knob)->getFilePath(), rig.images() / "knob.png");
    AM_Graphic* fader = rig.viewMan->getGraphic("fader");
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->getPath(), AM_AGG_ViewMan::getPathIndex("Controls"));
    auto* spin = dynamic_cast<AM_MultiFrameGraphic*>(rig.viewMan->getGraphic("Spin"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->getPath(), AM_AGG_ViewMan::getPathIndex("Animations"));
    EXPECT_EQ(spin->getFrameCount(), 2);
    // A frame is looked up by its file name without the extension.
    EXPECT_EQ(spin->getFrameIndex("a"), 0);
    EXPECT_EQ(spin->getFrameIndex("b"), 1);
    EXPECT_EQ(rig.viewMan->getGraphic("x"), nullptr);
}

TEST(SkinImages, PngsDeeperThanAGroupFolderLoadOnlyInAFolderNamedLikeTheProduct) {
    SkinRig rig;
    rig.writeImage("Images/Icons/Other/hidden.png");
    rig.writeImage("Images/Icons/Wendelgram/shown.png");
    rig.viewMan->scanImageFolder(rig.images(), 0);
    EXPECT_EQ(rig.viewMan->getGraphic("hidden"), nullptr);
    ASSERT_NE(rig.viewMan->getGraphic("shown"), nullptr);
    // The graphic gets 0 and not the 5 of "Icons" either: the folder that directly holds the image
    // decides the group.
    EXPECT_EQ(rig.viewMan->getGraphic("shown")->getPath(), 0) << "the product's name is no group";
}

TEST(SkinImages, AFolderLinkedIntoItselfEndsTheScan) {
    SkinRig rig;
    rig.writeImage("Images/Wendelgram/Wendelgram/inner.png");
    // The link points back to its own ancestor, so the path can be followed without end. Every
    // folder on the way bears the name that allows deeper scanning, so the depth rule alone would
    // not stop it.
    std::filesystem::create_directory_symlink(rig.images() / "Wendelgram",
                                              rig.images() / "Wendelgram/Wendelgram/Wendelgram");
    rig.viewMan->scanImageFolder(rig.images(), 0);
    EXPECT_NE(rig.viewMan->getGraphic("inner"), nullptr);
}

TEST(SkinImages, GroupNamesMapBothWays) {
    // The position of a name in this list is its group number, with 0 for no group.
    const char* names[] = {"no path", "Shapes",   "Controls", "Panes", "Animations",
                           "Icons",   "Stickers", "Other",    "Stacks"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(AM_AGG_ViewMan::getPathIndex(names[i]), i);
        EXPECT_STREQ(AM_AGG_ViewMan::getPathName(i), names[i]);
    }
    // Names are compared with their case, and an unknown one falls back to 0. A number past the
    // last group falls back in the same way to "no path".
    EXPECT_EQ(AM_AGG_ViewMan::getPathIndex("controls"), 0);
    EXPECT_STREQ(AM_AGG_ViewMan::getPathName(9), "no path");
}
