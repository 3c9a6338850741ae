// A pane with a caption, wrapped text and on-off buttons painted through the drawing context matches its
// reference image; the same pane composed in its offscreen context gives the same pixels.
#include <utility>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kControlsImageWidth = 240;
constexpr int32_t kControlsImageHeight = 120;

// Builds the same scene for both tests, so that the way the pane is composed is the sole
// difference between them. Child bounds are in the same coordinates as the pane's, not relative to
// its corner: the title at x 20 lies 10 inside a pane starting at 10.
struct PaintedPane {
    explicit PaintedPane(bool offscreen) {
        // Set before any label exists, so text is drawn with the fonts of the test folder and the
        // image does not hang on those installed on the machine.
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        const AM_Rect paneBounds{10, 10, 220, 100};
        pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &paneBounds));
        rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
        pane->setColour(&panel, 0);
        pane->setColour(&frame, 1);
        if (offscreen) pane->setProperty("useOffscreen", 0, "YES");

        auto* title = new AM_View_Label(&rig.host, {20, 16, 200, 16});
        pane->addChildControl(title, 0xFFFFFFFFu, false);
        title->setText("Wendelgram");
        title->setFontSize(14);
        title->setColour(&ink, 1);

        auto* notes = new AM_View_Label(&rig.host, {20, 40, 110, 60});
        pane->addChildControl(notes, 0xFFFFFFFFu, false);
        notes->setText("Tape delay, wow and flutter.");
        notes->setFontAlignment(0);
        notes->setWordWrap(true, 12);
        notes->setColour(&ink, 1);

        // Two buttons 14 high at 44 and 64 leave a gap of 6 between them, as the first ends at 58.
        const float ys[] = {44, 64};
        for (int32_t i = 0; i < 2; ++i) {
            auto* button = new AM_View_Button(&rig.host, {150, ys[i], 60, 14});
            pane->addChildControl(button, 0xFFFFFFFFu, false);
            // Slot numbers mean different things to different controls: the ink colour sits in
            // slot 1 of a label but in slot 2 of a button.
            const std::pair<int32_t, AM_Colour*> slots[] = {{0, &off}, {1, &frame}, {2, &ink}, {3, &on}};
            for (const auto& [slot, colour] : slots)
                button->setColour(colour, slot);
            button->setEditMode(false, false);
            // Clicks only the second button, at (160, 69), inside its span of 64 to 78, so one
            // image shows both states. Edit mode is switched off before the click.
            if (i == 1) button->handleMouseDown({160, ys[i] + 5}, 0);
        }
        rig.root->setEditMode(false, false);
    }

    // The colours outlive the controls that paint with them.
    AM_Colour panel{nullptr, "panel", 0x303846FFu};
    AM_Colour frame{nullptr, "frame", 0x8090A0FFu};
    AM_Colour ink{nullptr, "ink", 0xE8E8E8FFu};
    AM_Colour off{nullptr, "off", 0x202428FFu};
    AM_Colour on{nullptr, "on", 0xD08020FFu};
    // Members are destroyed in reverse order, so the rig must stay declared below the colours to
    // go before them.
    ControlRig rig;
    AM_View_Pane* pane = nullptr;
};

const AM_Rect kControlsImageRect{0, 0, kControlsImageWidth, kControlsImageHeight};

} // namespace

TEST(ControlsPaint, APaneWithLabelsAndButtonsMatchesItsReferenceImage) {
    PaintedPane painted(false);
    AM_AGG_Context context(kControlsImageWidth, kControlsImageHeight);
    painted.rig.root->paintTree(&context, kControlsImageRect, true, false, false);
    expectMatchesGoldenImage("ControlsPane.png", toPng(context));
}

// Compares against the same reference file as the direct painting, so any difference between the
// two paths shows up as a mismatch.
TEST(ControlsPaint, ComposingThePaneOffscreenGivesTheSamePixels) {
    PaintedPane painted(true);
    AM_AGG_Context context(kControlsImageWidth, kControlsImageHeight);
    painted.rig.root->paintTree(&context, kControlsImageRect, true, false, false);
    // Proves that the pane really has an offscreen context; without this check, a pane that
    // ignored the property would pass by painting directly.
    ASSERT_NE(painted.pane->getOffScreenContext(), nullptr);
    expectMatchesGoldenImage("ControlsPane.png", toPng(context));
}
