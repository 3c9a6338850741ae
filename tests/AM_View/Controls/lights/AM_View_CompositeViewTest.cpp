// The composite view: stepping through the skin's graphics, the listened adjustment controls, copying,
// pasting and resetting adjustments, the editor's graphic clipboard, and the graphic fitted into the view.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/lights/AM_View_CompositeView.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "support/GoldenImage.h"
#include "support/LogCapture.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

// A picture of `width` x `height`: hue across, brightness down, opaque.
std::vector<Pixel32> testPicture(int width, int height) {
    std::vector<Pixel32> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The divisor is kept at 1 or more so that a picture one pixel wide or high does not
            // divide by zero; otherwise x runs from 0 to exactly 255 at the last column.
            const auto r = static_cast<uint8_t>(255 * x / std::max(1, width - 1));
            const auto g = static_cast<uint8_t>(255 * y / std::max(1, height - 1));
            // The first channel falls from 255 to 128 while the third rises from 0 to 255, so
            // every column differs and a shifted, mirrored or badly scaled drawing shows up in the
            // golden images.
            pixels.push_back(Pixel32{static_cast<uint8_t>(255 - r / 2), g, r, 255});
        }
    return pixels;
}

// The headless editor with a composite view at (10, 20, 128, 128) and two bitmaps of the test's own,
// "wide" (400 x 100) and "tall" (50 x 60), at the end of the graphics list.
struct CompositeRig : ViewManRig {
    // The folder and the pointers are members, so they are initialised before this body runs and
    // addBitmap can already write its files. The control is looked up by its type name, and a
    // wrong type leaves `view` null.
    CompositeRig() {
        view = dynamic_cast<AM_View_CompositeView*>(viewMan->createControl("CompositeView", &kBounds));
        viewMan->getMainPane()->addChildControl(view, 0xFFFFFFFFu, false);
        view->setEditMode(false, false);
        view->setVisible(true, 0xFFFFFFFFu, false);
        // The order matters: "tall" is added after "wide" and is therefore the last graphic, which
        // the stepping test relies on.
        wide = addBitmap("wide", 400, 100);
        tall = addBitmap("tall", 50, 60);
    }
    AM_AGG_Graphic* addBitmap(const std::string& name, int width, int height) {
        const std::filesystem::path file = folder / (name + ".png");
        // This is an EXPECT and not an ASSERT because gtest's ASSERT macros return without a
        // value, which a function returning a pointer cannot do.
        EXPECT_TRUE(writePngFile(file, testPicture(width, height), width, height));
        // The rig keeps a plain pointer for the tests to compare against and deletes nothing
        // itself. The view logs the graphic under its name without the extension.
        auto* graphic = new AM_AGG_Graphic(viewMan.get(), file, (name + ".png").c_str(), 0);
        viewMan->addGraphic(graphic);
        return graphic;
    }
    AM_Graphic* first() { return viewMan->getFirstGraphic(); }
    AM_Graphic* last() {
        AM_Graphic* last = first();
        for (AM_Tree* node = last; node != nullptr; node = node->getNextSibling())
            if (auto* graphic = dynamic_cast<AM_Graphic*>(node)) last = graphic;
        return last;
    }
    // Plays the part of a control reporting a change on a port. The view gets the address of the
    // parameter, which is valid for the duration of the call only.
    void listen(int32_t port, float value) { view->listenerValueChanged(port, &value); }
    // The texts and flags of the menu's top level after a right click.
    struct Item {
        std::string text;
        uint32_t flags;
    };
    // Presses and releases button 2 just inside the view, then reads the menu table the click has
    // left in the editor. The press must be reported as not starting a drag. Texts and flags are
    // copied, so the result stays usable when a later click rebuilds the table.
    std::vector<Item> rightClickMenu() {
        EXPECT_FALSE(view->handleMouseDown({kBounds.x + 5, kBounds.y + 5}, 2));
        view->handleMouseUp({kBounds.x + 5, kBounds.y + 5});
        std::vector<Item> items;
        const AM_MenuTable& table = viewMan->getMenuTable();
        // Menu entries are numbered from 1, so the last index equals the item count.
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            // The view's own items, not the path submenus' graphics (checkable) or the submenus.
            if ((table.getEntry(i)->flags & (kMenuParentMask | kMenuSubMenu | kMenuCheckable)) == 0)
                items.push_back({table.getEntry(i)->text, table.getEntry(i)->flags});
        return items;
    }
    // Each call opens the menu again and so sees the current graphic and clipboard. False covers
    // both a disabled item and one that is absent; the tests do not tell these apart.
    bool offered(const std::string& text) {
        for (const Item& item : rightClickMenu())
            if (item.text == text) return (item.flags & kMenuDisabled) == 0;
        return false;
    }
    // Hands the command straight to the view without opening the menu, so an item's disabled flag
    // does not hold it back. For kCommandGraphicTag, `data` is the graphic to show.
    bool choose(int32_t command, void* data = nullptr) {
        AM_MenuEntry entry;
        entry.value = command;
        entry.userData = data;
        return view->performMenuCommand(0, 0, 1, &entry);
    }

    // Coordinates in the tests follow from this rectangle: it spans x 10 to 137 and y 20 to 147,
    // so (20, 30) is inside it and (74, 84) is its centre. Moving it means changing those numbers
    // and the golden images.
    static constexpr AM_Rect kBounds{10, 20, 128, 128};
    TempFolder folder{"composite"};
    AM_View_CompositeView* view = nullptr;
    AM_AGG_Graphic* wide = nullptr;
    AM_AGG_Graphic* tall = nullptr;
};

} // namespace

TEST(CompositeView, StepsThroughTheGraphicsListRoundItsEnds) {
    CompositeRig rig;
    ASSERT_NE(rig.view, nullptr);
    // The path from here is none, tall, first, tall, wide. The start of the list is asked for
    // through first() because the test's own bitmaps stand at the end of it.
    EXPECT_EQ(rig.view->getCurrentGraphic(), nullptr);
    rig.view->previousGraphic();
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.tall) << "previous without a graphic: the last";
    rig.view->nextGraphic();
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.first()) << "next on the last: the first";
    rig.view->previousGraphic();
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.tall) << "previous on the first: the last";
    rig.view->previousGraphic();
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.wide);

    // The listened stepping ports step on a press only; the arrows and a left click step as well.
    LogCapture log;
    rig.listen(AM_View_CompositeView::kPortNext, 0);
    rig.listen(AM_View_CompositeView::kPortPrevious, 0);
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.wide) << "a button's release does nothing";
    rig.listen(AM_View_CompositeView::kPortNext, 1);
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.tall);
    EXPECT_TRUE(log.contains("AM_CompositeView::listenerValueChanged 1 1"));
    EXPECT_TRUE(log.contains("NEXT Graphic"));
    // Key 28 steps back, from tall to wide, and key 29 forward again. The result tells whether the
    // view used the key, which is why the letter below must return false.
    EXPECT_TRUE(rig.view->keyDown(28, 0));
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.wide);
    EXPECT_TRUE(rig.view->keyDown(29, 0));
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.tall);
    EXPECT_FALSE(rig.view->keyDown('a', 0));
    // The click steps forward from the last graphic and so wraps to the first.
    EXPECT_FALSE(rig.view->mouseDown({20, 30}, 0)) << "a left click starts no drag";
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.first());

    // A path submenu's graphic is shown as chosen.
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandGraphicTag, rig.wide));
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.wide);
    EXPECT_TRUE(log.contains("setting EditGraphic: wide"));
}

TEST(CompositeView, FitsTheGraphicIntoItsBoundsWithoutEnlargingIt) {
    CompositeRig rig;
    struct Case {
        AM_Graphic* graphic;
        AM_Rect expected;
    };
    // Wide is limited by its width: 128 / 400 = 0.32 gives 128 x 32, centred by (128 - 32) / 2 =
    // 48 rows. Tall already fits and keeps its size, centred by (128 - 50) / 2 = 39 and (128 - 60)
    // / 2 = 34.
    const AM_Rect& b = CompositeRig::kBounds;
    for (const Case& c :
         {Case{rig.wide, {b.x, b.y + 48, 128, 32}}, Case{rig.tall, {b.x + 39, b.y + 34, 50, 60}}}) {
        ASSERT_TRUE(rig.choose(AM_View_CompositeView::kCommandGraphicTag, c.graphic));
        const AM_Rect fitted = rig.view->fittedRect();
        EXPECT_EQ(fitted.x, c.expected.x);
        EXPECT_EQ(fitted.y, c.expected.y);
        EXPECT_EQ(fitted.width, c.expected.width);
        EXPECT_EQ(fitted.height, c.expected.height);
    }
    // A graphic without an area is not fitted (the fitting divides by its size) and draws nothing.
    auto* flat = new AM_RoundRect(rig.viewMan.get(), 0);
    flat->setWidth(0);
    rig.viewMan->addGraphic(flat);
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, flat);
    EXPECT_EQ(rig.view->fittedRect().width, 0);
    // No pixels are compared here; the check is that drawing with an empty fitted rectangle
    // returns normally.
    AM_AGG_Context context(200, 200);
    rig.view->draw(&context);
}

TEST(CompositeView, ListenedSlidersShowTheAccumulatedAdjustmentsAndEditTheOwnOnes) {
    CompositeRig rig;
    const AM_Rect bounds{200, 20, 24, 103};
    auto* exposure = dynamic_cast<AM_View_Slider*>(rig.viewMan->createControl("Slider", &bounds));
    ASSERT_NE(exposure, nullptr);
    rig.viewMan->getMainPane()->addChildControl(exposure, 0xFFFFFFFFu, false);
    // Ties the view's first adjustment port to the slider's port 0. Without this link the view
    // could neither set the slider nor hear the user move it.
    rig.view->setListener(AM_View_CompositeView::kPortFirstAdjustment, exposure->getPortRecord(0));
    const float five = 5;
    // A value other than the default is set first, so that the 0 expected after the sync proves
    // the view has written to the slider.
    exposure->setParameterValue(0, &five);
    rig.view->syncAdjustmentControls();
    EXPECT_EQ(exposure->getSliderValue(), 0) << "without a graphic: the default";
    const float far = 40;
    exposure->setValueFromUser(0, &far);
    EXPECT_EQ(exposure->getSliderValue(), 12) << "the slider takes Exposure's range";
    EXPECT_EQ(rig.wide->getAdjustment(Adjustment::exposure), 0) << "dropped without a graphic";

    // The graphic's accumulated exposure is shown; showing it does not write it back as its own.
    auto* parent = rig.addBitmap("parent", 8, 8);
    // The child reuses an existing picture, as only the adjustments count here. Hanging it under
    // the parent is what makes its accumulated exposure 2 + 1 = 3.
    auto* child = new AM_AGG_Graphic(rig.viewMan.get(), rig.folder / "wide.png", "child.png", 0);
    parent->add(child);
    parent->setAdjustment(Adjustment::exposure, 2);
    child->setAdjustment(Adjustment::exposure, 1);
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, child);
    EXPECT_EQ(exposure->getSliderValue(), 3);
    // If the displayed 3 came back through the listener as an edit, the child's own value would
    // become 3 and the accumulated one 5.
    EXPECT_EQ(child->getAdjustment(Adjustment::exposure), 1);
    const float user = -4;
    exposure->setValueFromUser(0, &user);
    EXPECT_EQ(child->getAdjustment(Adjustment::exposure), -4) << "the user's value is the graphic's own";
}

// The only test that copies adjustments: their clipboard is shared by the whole process.
TEST(CompositeView, CopiesAccumulatedAdjustmentsPastesThemAsOwnAndResets) {
    CompositeRig rig;
    EXPECT_TRUE(rig.rightClickMenu().empty()) << "without a graphic only the path submenus";
    auto* parent = rig.addBitmap("parent", 8, 8);
    auto* child = new AM_AGG_Graphic(rig.viewMan.get(), rig.folder / "parent.png", "child.png", 0);
    parent->add(child);
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, rig.tall);
    // These checks must come before the copy below, because the clipboard outlives the rig and
    // cannot be emptied from here.
    EXPECT_FALSE(rig.offered("Paste Adjustments")) << "nothing copied yet";
    EXPECT_FALSE(rig.offered("Reset Adjustments")) << "nothing to reset";
    EXPECT_FALSE(rig.offered("Copy Adjustments"));
    EXPECT_TRUE(rig.offered("Copy Graphic"));

    parent->setAdjustment(Adjustment::exposure, 2);
    child->setAdjustment(Adjustment::exposure, 1);
    child->setAdjustment(Adjustment::hue, 30);
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, child);
    // The capture starts after the graphic is chosen, so the lines expected below come from
    // opening the menu. They hold accumulated values: exposure is number 0 and shows 3, hue is
    // number 3 and shows 30.
    LogCapture log;
    EXPECT_TRUE(rig.offered("Reset Adjustments"));
    EXPECT_TRUE(log.contains("child Adjustment 0 = 3"));
    EXPECT_TRUE(log.contains("child Adjustment 3 = 30"));
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandCopyAdjustments));

    rig.choose(AM_View_CompositeView::kCommandGraphicTag, rig.tall);
    EXPECT_TRUE(rig.offered("Paste Adjustments"));
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandPasteAdjustments));
    // Tall has no adjusted parent, so the pasted 3 has to be its own value for it to look like the
    // child did.
    EXPECT_EQ(rig.tall->getAdjustment(Adjustment::exposure), 3) << "own 1 under a parent's 2";
    EXPECT_EQ(rig.tall->getAdjustment(Adjustment::hue), 30);

    // Reset clears the own values only; a parent's stay and keep "Reset" on offer.
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, child);
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandResetAdjustments));
    EXPECT_EQ(child->getAdjustment(Adjustment::exposure), 0);
    EXPECT_EQ(child->getAccumulatedAdjustment(Adjustment::exposure), 2);
    EXPECT_TRUE(rig.offered("Reset Adjustments"));
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, rig.tall);
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandResetAdjustments));
    EXPECT_FALSE(rig.offered("Reset Adjustments"));
}

TEST(CompositeView, TheGraphicClipboardIsTheEditorsAndGoesWithAReload) {
    CompositeRig rig;
    // The command counts as handled even when there is nothing to edit.
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandEditCopied));
    EXPECT_EQ(rig.view->getCurrentGraphic(), nullptr) << "nothing copied: nothing to edit";
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, rig.wide);
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandCopyGraphic));
    EXPECT_EQ(rig.viewMan->getCopiedGraphic(), rig.wide);
    // Moves on to tall, so that finding wide again afterwards can only come from the clipboard.
    rig.view->nextGraphic();
    EXPECT_TRUE(rig.choose(AM_View_CompositeView::kCommandEditCopied));
    EXPECT_EQ(rig.view->getCurrentGraphic(), rig.wide);
    EXPECT_TRUE(rig.choose((7 << 16) | 5)) << "other own commands do nothing";
    AM_MenuEntry edit;
    edit.value = AM_View_CompositeView::kCommandCopyGraphic;
    EXPECT_TRUE(rig.view->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &edit));

    rig.viewMan->notifyPreferenceChanged("Graphics Gamma", "dark");
    EXPECT_EQ(rig.viewMan->getCopiedGraphic(), nullptr) << "a reloaded list starts without a copy";
}

namespace {

// The view painted at `scale` into a target of its own size and place.
std::unique_ptr<AM_AGG_Context> paintedAt(AM_View_CompositeView& view, float scale) {
    // The target starts at the origin and reaches to the view's far corner, so view coordinates
    // are also pixel coordinates: 138 x 148 at scale 1 and 276 x 296 at scale 2.
    const AM_Rect& b = view.getBounds();
    const float w = std::ceil((b.x + b.width) * scale), h = std::ceil((b.y + b.height) * scale);
    auto target = std::make_unique<AM_AGG_Context>();
    target->setBufferRect(0, 0, w, h);
    target->setScale(scale, w, h);
    view.draw(target.get());
    return target;
}

} // namespace

TEST(CompositeView, TheAdjustedGraphicIsDrawnFittedOverTheGrey) {
    CompositeRig rig;
    rig.choose(AM_View_CompositeView::kCommandGraphicTag, rig.wide);
    rig.listen(AM_View_CompositeView::kPortBackground, 0.25f);
    {
        // Before the adjustments: the middle of the graphic as written.
        const auto plain = paintedAt(*rig.view, 1);
        // Row 84, column 74 is the view's centre and lies within the fitted picture's rows 68 to
        // 99. Rows are addressed by the stride, which need not equal the width.
        const Pixel32 p = plain->getPixel32()[(20 + 64) * plain->getStride() + 10 + 64];
        EXPECT_GT(p.red, 100);
    }
    // The ports follow the numbering of the adjustments, so the first one plus 3 is hue. These
    // values and the grey of 0.25 are baked into the golden images; changing one requires new
    // images.
    rig.listen(AM_View_CompositeView::kPortFirstAdjustment + 3, 120); // hue
    rig.listen(AM_View_CompositeView::kPortFirstAdjustment, 3);       // exposure
    EXPECT_EQ(rig.wide->getAdjustment(Adjustment::hue), 120);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto painted = paintedAt(*rig.view, scale);
        expectMatchesGoldenImage(scale == 1 ? "CompositeView.png" : "CompositeViewScale2.png",
                                 toPng(*painted));
    }
}
