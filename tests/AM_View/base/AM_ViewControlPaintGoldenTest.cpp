// A small control tree painted with paintTree into the offscreen context: the full paint matches the
// reference image, and repainting a part gives exactly the pixels of the full paint there.
#include "AM_View/base/AM_ViewControl.h"

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kControlPaintWidth = 400;
constexpr int32_t kControlPaintHeight = 300;

// A root with three boxes (two overlapping, one whose value shades it), a container that clips a child
// reaching out of it, a hidden box and, in edit mode, the selected box's frame and handles.
struct PaintedTree {
    // Rectangles are x, y, width, height. The second box starts at 90, 60, inside the first one's
    // 20 to 140 by 20 to 110, so their order of adding decides the overlap. The container spans x
    // 60 to 200 and its child 170 to 250, so the child's last 50 units must be cut off.
    explicit PaintedTree(bool editMode) {
        TestControl* low = rig.add({20, 20, 120, 90}, kTwoPorts, 2, 0x3060A0FFu);
        rig.add({90, 60, 120, 90}, kTwoPorts, 2, 0xA04030C0u);
        TestControl* shaded = rig.add({240, 30, 60, 60}, kTwoPorts, 2, 0x206020FFu);
        // The port is connected before the value is set, so the 90 goes through a bound parameter.
        shaded->connectParameterPort(0, rig.parameter("Cont"));
        const float value = 90.0f;
        shaded->setValueFromUser(0, &value);
        TestControl* container = rig.add({60, 180, 140, 80}, nullptr, 0, 0x505050FFu);
        container->setContainer(true);
        auto* inside = new TestControl(rig.host, {170, 200, 80, 40}, nullptr, 0, 0xE0C020FFu);
        container->addChildControl(inside, 0xFFFFFFFFu, false);
        TestControl* hidden = rig.add({300, 180, 60, 60}, nullptr, 0, 0xFF00FFFFu);
        // The flag is added to those already set, so the box differs from its siblings only in
        // being hidden.
        hidden->setEditFlags(hidden->getEditFlags() | kEditHidden);
        rig.root->setEditMode(editMode, false);
        if (editMode) low->setEditFlags(low->getEditFlags() | kEditSelected);
    }

    void paint(AM_AGG_Context& context, const AM_Rect& clip, bool editMode) {
        rig.root->paintTree(&context, clip, true, editMode, false);
    }

    ControlRig rig;
};

const AM_Rect kControlPaintRect{0, 0, kControlPaintWidth, kControlPaintHeight};

} // namespace

TEST(ViewControlPaint, AControlTreeMatchesItsReferenceImage) {
    PaintedTree tree(false);
    AM_AGG_Context context(kControlPaintWidth, kControlPaintHeight);
    tree.paint(context, kControlPaintRect, false);
    expectMatchesGoldenImage("ControlTree.png", toPng(context));
}

TEST(ViewControlPaint, AnEditModeTreeShowsFramesAndTheSelectedControlsHandles) {
    PaintedTree tree(true);
    AM_AGG_Context context(kControlPaintWidth, kControlPaintHeight);
    tree.paint(context, kControlPaintRect, true);
    expectMatchesGoldenImage("ControlTreeEditMode.png", toPng(context));
}

TEST(ViewControlPaint, AtGuiScaleTwoTheTreeFillsTwiceTheDevicePixels) {
    PaintedTree tree(true);
    AM_AGG_Context context(2 * kControlPaintWidth, 2 * kControlPaintHeight);
    // The clip keeps its 400 by 300 units while the context has 800 by 600 pixels: the scale alone
    // doubles the picture, and the box at 20, 20 starts at device pixel 40, 40.
    context.setScale(2, 0, 0);
    tree.paint(context, kControlPaintRect, true);
    expectMatchesGoldenImage("ControlTreeEditModeScale2.png", toPng(context));
}

TEST(ViewControlPaint, RepaintingPartOfTheTreeGivesThePixelsOfTheFullPaint) {
    for (const bool editMode : {false, true}) {
        PaintedTree tree(editMode);
        AM_AGG_Context full(kControlPaintWidth, kControlPaintHeight);
        tree.paint(full, kControlPaintRect, editMode);

        AM_AGG_Context partial(kControlPaintWidth, kControlPaintHeight);
        tree.paint(partial, kControlPaintRect, editMode);
        // The first part cuts through the two overlapping boxes, the second crosses the
        // container's right edge at x 200 where its child is cut off, and the third takes mostly
        // background with a corner of the first box.
        const AM_Rect clips[] = {{100, 50, 80, 70}, {150, 190, 100, 60}, {0, 0, 30, 30}};
        for (const AM_Rect& clip : clips) {
            // The part is first flooded with magenta, so a pixel the repaint fails to cover stays
            // visibly wrong instead of keeping its right colour from the earlier full paint.
            partial.setPaintColourRGBA(0xFF00FFFFu);
            partial.fillRect(&clip);
            partial.pushClip();
            partial.intersectClipRect(&clip);
            tree.paint(partial, clip, editMode);
            // Without this pop the next part would be intersected with this one. The first and
            // third do not overlap, so nothing would be repainted there.
            partial.popClip();
        }
        const Pixel32* a = full.getPixel32();
        const Pixel32* b = partial.getPixel32();
        int32_t differing = 0;
        // Each comparison adds 0 or 1, so the sum is the number of differing pixels out of 120000,
        // reported by one expectation. The straight index relies on rows that follow each other
        // without padding.
        for (int32_t i = 0; i < kControlPaintWidth * kControlPaintHeight; ++i)
            differing += a[i].blue != b[i].blue || a[i].green != b[i].green || a[i].red != b[i].red ||
                         a[i].alpha != b[i].alpha;
        EXPECT_EQ(differing, 0) << (editMode ? "edit mode" : "play mode");
    }
}
