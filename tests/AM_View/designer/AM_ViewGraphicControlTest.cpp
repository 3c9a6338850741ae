// The graphic control over a stack of the skin, driven through the view manager's mouse path: drags that
// move and resize the selected layers (the smallest never below 10 pixels) and change property cells, the
// wheel within the settings' ranges, the menu that makes stacks, folders, images and filter layers, the
// attached node view, the setup lines, and what the control forgets when the objects it names go.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/graphics/AM_GraphicTables.h"
#include "support/DesignerRig.h"
#include "support/LogCapture.h"

namespace {

// Drives a graphic control through simulated mouse input, menu choices and setup lines, then reads
// the results back from the stack's layers, the control's property records and the written setup
// text. A rig holds the control, a node view and the view manager, and its stack helper builds a
// row of layers and hands the stack to the control. Layers report their changes to the control
// that edits their stack, so several checks follow that owner link as stacks are swapped or the
// control is deleted. Within a test the steps build on one another, so their order matters.
constexpr float kWidth = 400;
constexpr float kHeight = 300;

// The node view starts at x 500 and the control ends at x 400, so the mouse positions used here
// fall on the control alone.
struct GraphicControlRig : DesignerRig {
    explicit GraphicControlRig(const std::string& skin = {}) : DesignerRig(skin) {
        control = add<AM_ViewGraphicControl>("GraphicControl", {0, 0, kWidth, kHeight});
        view = add<AM_View_NodeView>("NodeView", {500, 0, 240, 424});
    }
    // A stack of the skin with image layers of the given widths (40 high), the control editing it.
    AM_View_StackGraphic* stackOf(std::vector<float> widths) {
        // The lookup captures the rig and finds graphics by name in its view manager, so the rig
        // has to outlive any lookup the stack makes.
        auto* stack = new AM_View_StackGraphic(viewMan.get(), 0,
                                               [this](const char* n) { return viewMan->getGraphic(n); });
        // The first folder inserted becomes the root, which the layers below are added to, so this
        // has to come before the loop.
        stack->insertElement(new AM_View_StackFolder());
        FillGraphic* fill = addFill("Square", 0x3080C0FFu, 40, 40);
        float left = 20;
        for (float w : widths) {
            // Layers stand 10 apart from x 20: widths 30, 50 and 70 give left edges 20, 60 and
            // 120.
            addImageLayer(stack->getRoot(), fill, {left, 60, w, 40});
            left += w + 10;
        }
        viewMan->addGraphic(stack);
        control->editStack(stack);
        return stack;
    }
    // Lists the root's direct children in stack order, without descending into folders. For a
    // stack from stackOf that is the order of the widths, so index 0 is the first width.
    static std::vector<AM_View_StackElement*> layers(AM_View_StackGraphic* stack) {
        std::vector<AM_View_StackElement*> list;
        for (AM_View_StackElement* e = stack->getRoot()->firstChildElement(); e != nullptr;
             e = e->nextElement())
            list.push_back(e);
        return list;
    }
    // The middle of own property cell `index` along the top edge.
    static float ownCellX(int32_t index) { return (static_cast<float>(index) + 0.5f) * kWidth / 5; }

    AM_ViewGraphicControl* control = nullptr;
    AM_View_NodeView* view = nullptr;
};

} // namespace

TEST(GraphicControl, DragsMoveAndResizeTheSelectedLayersAndNoShrinkGoesBelowTenPixels) {
    GraphicControlRig rig;
    ASSERT_NE(rig.control, nullptr);
    AM_View_StackGraphic* stack = rig.stackOf({30, 50, 70});
    const auto layers = GraphicControlRig::layers(stack);
    // The drags expect both layers to change, so the second call has to leave the first layer
    // selected.
    layers[0]->setEnabled(true, true);
    layers[1]->setEnabled(true, true);

    // One mouse drag and the bounds both selected layers must have after it. The bounds carry over
    // from row to row, so moving or changing a row alters what the later ones should expect.
    struct Drag {
        AM_Point from;
        AM_Point to;
        uint32_t modifiers;
        AM_Rect first;
        AM_Rect second;
        const char* what;
    };
    // Row one asks for 25 less width, but 30 - 25 would be 5, so both layers lose 20 and keep
    // their difference: 10 and 30. Row two adds 20 to the widths and moves x back by half of that,
    // 20 to 10 and 60 to 50. In row four, 30 pixels up add 30 to width and height and take 15 from
    // x and y, so 15, 53, 30, 40 becomes 0, 38, 60, 70.
    const Drag drags[] = {
        {{GraphicControlRig::ownCellX(2), 20},
         {GraphicControlRig::ownCellX(2), 45},
         0,
         {20, 60, 10, 40},
         {60, 60, 30, 40},
         "\"w\" dragged down 25: both shrink by 20, the smaller to 10"},
        {{200, 150},
         {220, 150},
         AM_ViewInput::kControl,
         {10, 60, 30, 40},
         {50, 60, 50, 40},
         "Ctrl grows them about their centres"},
        {{210, 160}, {215, 153}, 0, {15, 53, 30, 40}, {55, 53, 50, 40}, "a plain drag moves them"},
        {{220, 170},
         {220, 140},
         AM_ViewInput::kControl | AM_ViewInput::kShift,
         {0, 38, 60, 70},
         {40, 38, 80, 70},
         "Ctrl and Shift grow them evenly"},
        {{GraphicControlRig::ownCellX(0), 20},
         {GraphicControlRig::ownCellX(0), 10},
         0,
         {10, 38, 60, 70},
         {50, 38, 80, 70},
         "\"x\" dragged up moves them right"},
    };
    for (const Drag& d : drags) {
        rig.press(d.from.x, d.from.y, d.modifiers);
        rig.dragTo(d.to.x, d.to.y);
        rig.release(d.to.x, d.to.y);
        for (const auto& [layer, expected] :
             {std::pair{layers[0], d.first}, std::pair{layers[1], d.second}}) {
            EXPECT_FLOAT_EQ(layer->bounds.x, expected.x) << d.what;
            EXPECT_FLOAT_EQ(layer->bounds.y, expected.y) << d.what;
            EXPECT_FLOAT_EQ(layer->bounds.width, expected.width) << d.what;
            EXPECT_FLOAT_EQ(layer->bounds.height, expected.height) << d.what;
        }
    }
    EXPECT_FLOAT_EQ(layers[2]->bounds.width, 70) << "an unselected layer stays";

    AM_View_PropertyInfo own[kMaxProperties];
    ASSERT_EQ(rig.control->getOwnProperties(own), 5);
    // The layers now span 10 to 70 and 50 to 130, so the union starts at 10 and is 130 - 10 = 120
    // wide.
    EXPECT_FLOAT_EQ(*static_cast<float*>(own[0].value), 10) << "the union of the selected layers";
    EXPECT_FLOAT_EQ(*static_cast<float*>(own[2].value), 120);
    layers[0]->setHidden(true);
    // The records are fetched again after the change, so the check reads a fresh union: with the
    // first layer hidden, what remains starts at 50.
    rig.control->getOwnProperties(own);
    EXPECT_FLOAT_EQ(*static_cast<float*>(own[0].value), 50) << "a hidden layer is left out";
}

TEST(GraphicControl, PropertyCellsChangeByDragAndWheelWithinTheirRangesAndSteps) {
    // The records below point at these variables, so each case starts from the value the previous
    // one left.
    float number = 0;
    int32_t whole = 3;
    bool on = false;
    char text[8] = "abc";
    struct Case {
        AM_View_PropertyInfo record;
        float amount;
        float expected;
        const char* what;
    };
    // The integer goes from 3 to 5 for an amount of 2.7, since the fraction is dropped rather than
    // rounded up, and then from 5 to 10 because 25 exceeds the maximum.
    const Case cases[] = {
        {{PropertyType::floatValue, "perlinN", nullptr, &number, 0, 8, 0, 1, 0},
         -1,
         0,
         "a float stays at its minimum"},
        {{PropertyType::floatValue, "x", nullptr, &number, 0, 8, 0, 0.5f, 0},
         3,
         1.5f,
         "a float by step times amount"},
        {{PropertyType::integer, "i", nullptr, &whole, 0, 10, 0, 1, 0}, 2.7f, 5, "an integer by whole units"},
        {{PropertyType::integer, "i", nullptr, &whole, 0, 10, 0, 1, 0}, 20, 10, "within its range"},
        {{PropertyType::boolean, "b", nullptr, &on, 0, 1, 0, 1, 0}, 4, 1, "an on/off dragged up turns on"},
        {{PropertyType::boolean, "b", nullptr, &on, 0, 1, 0, 1, 0}, -1, 0, "down turns off"},
    };
    for (const Case& c : cases) {
        if (c.record.type == PropertyType::floatValue && c.amount < 0) number = 0;
        AM_ViewGraphicControl::applyPropertyDelta(c.record, c.amount);
        const float now = c.record.type == PropertyType::floatValue ? number
                          : c.record.type == PropertyType::integer  ? static_cast<float>(whole)
                                                                    : (on ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(now, c.expected) << c.what;
    }
    // A text property has no numeric step, so an amount leaves its buffer untouched.
    AM_ViewGraphicControl::applyPropertyDelta({PropertyType::text, "t", nullptr, text, 0, 0, 0, 1, 8}, 5);
    EXPECT_STREQ(text, "abc");

    GraphicControlRig rig;
    AM_View_StackGraphic* stack = rig.stackOf({30});
    AM_View_StackElement* layer = GraphicControlRig::layers(stack)[0];
    layer->setEnabled(true);
    // Enough notches to reach the upper limit; the extra one afterwards shows that the value stays
    // there. The comparison allows a small tolerance because repeated float steps can accumulate
    // rounding.
    for (int32_t i = 0; i < 45; ++i)
        rig.wheel(200, 150, 1);
    EXPECT_EQ(rig.control->getSelectedSetting(), 0);
    EXPECT_NEAR(rig.control->getSetting(0), 5.0f, 1e-5f) << "\"scale\" ends at 5";
    rig.wheel(200, 150, 1);
    EXPECT_NEAR(rig.control->getSetting(0), 5.0f, 1e-5f);
    rig.wheel(GraphicControlRig::ownCellX(4), 20, 3);
    EXPECT_FLOAT_EQ(rig.control->getPaintValue(), 3) << "the wheel on the \"value\" cell";

    // The layer's "Blendmode" (its second property) dragged up by 3 pixels: 3 whole steps.
    AM_View_PropertyInfo list[kMaxProperties];
    // The width of a cell in the bottom row depends on how many properties the layer has, so the
    // count is needed to find the second cell's middle, 1.5 cell widths from the left. The
    // assertion also keeps the division below from meeting a zero count.
    const int32_t count = rig.control->getLayerProperties(list);
    ASSERT_GE(count, 3);
    const float cellX = 1.5f * kWidth / static_cast<float>(count);
    rig.press(cellX, kHeight - 20);
    rig.dragTo(cellX, kHeight - 23);
    rig.release(cellX, kHeight - 23);
    // Three steps end at 4, so the layer's blend mode was 1 before the drag.
    EXPECT_EQ(layer->blendMode, 4);
    layer->setEnabled(false);
    EXPECT_EQ(rig.control->getLayerProperties(list), 0) << "no selected layer, no row";
}

TEST(GraphicControl, ItsMenuMakesStacksFoldersImagesAndFilterLayersShownInTheAttachedNodeView) {
    GraphicControlRig rig;
    // The node view is attached before any stack exists, so the later checks show that it follows
    // the control to a new stack and to a picked one.
    DesignerRig::choose(rig.control, AM_ViewControl::kEditMenuTag, AM_ViewGraphicControl::kEditAttachNodeView,
                        nullptr, rig.view);
    EXPECT_EQ(rig.control->getClientNodeView(), rig.view);

    const int32_t popup = 0;
    DesignerRig::choose(rig.control, popup, AM_ViewGraphicControl::command(AM_ViewGraphicControl::kNewStack));
    AM_View_StackGraphic* stack = rig.control->getEditedStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(rig.viewMan->getGraphic(stack->getName()), stack) << "registered with the skin's graphics";
    EXPECT_EQ(rig.view->getShownNode(), stack->getRoot());

    DesignerRig::choose(rig.control, popup,
                        AM_ViewGraphicControl::command(AM_ViewGraphicControl::kNewFolder));
    // New elements go in at the front of the root's children, which is why the newest one is read
    // as the first child here and after the later insertions.
    AM_View_StackElement* folder = stack->getRoot()->firstChildElement();
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder());
    EXPECT_TRUE(folder->isEnabled());

    const auto filter = AM_ViewGraphicControl::command(AM_ViewGraphicControl::kAddFilter);
    DesignerRig::choose(rig.control, popup, filter, "noise");
    // The one child is the folder made above.
    EXPECT_EQ(stack->getRoot()->getNumChildren(), 1) << "\"noise\" adds nothing";
    DesignerRig::choose(rig.control, popup, filter, "blur");
    ASSERT_EQ(stack->getRoot()->getNumChildren(), 2);
    AM_View_StackElement* blur = stack->getRoot()->firstChildElement();
    EXPECT_TRUE(blur->isEnabled() && folder->isEnabled())
        << "a new layer is selected beside the one below it";
    // A search limited to position 0 tests for a prefix, so the rest of the generated name is left
    // open.
    EXPECT_EQ(std::string(blur->getName()).rfind("Blur ", 0), 0u) << blur->getName();
    EXPECT_NE(rig.viewMan->getGraphic(blur->getName()), nullptr);

    FillGraphic* picture = rig.addFill("Picture", 0xC04040FFu, 60, 30);
    DesignerRig::choose(rig.control, popup, AM_ViewGraphicControl::kCommandAddGraphic, nullptr, picture);
    AM_View_StackElement* image = stack->getRoot()->firstChildElement();
    EXPECT_STREQ(image->getName(), "Picture");
    // (400 - 60) / 2 puts the left edge at 170.
    EXPECT_FLOAT_EQ(image->bounds.x, (kWidth - 60) / 2) << "centred in the control";
    EXPECT_EQ(image->getOwner(), rig.control);

    // A second registered stack with just a root folder, to have something to switch to.
    auto* other = new AM_View_StackGraphic(rig.viewMan.get(), 0, nullptr);
    other->insertElement(new AM_View_StackFolder());
    rig.viewMan->addGraphic(other);
    DesignerRig::choose(rig.control, popup, AM_ViewGraphicControl::command(AM_ViewGraphicControl::kPickStack),
                        nullptr, other);
    EXPECT_EQ(rig.control->getEditedStack(), other);
    EXPECT_EQ(rig.view->getShownNode(), other->getRoot());
    EXPECT_EQ(image->getOwner(), nullptr) << "the stack left behind no longer reports";
}

TEST(GraphicControl, SetupLinesNameTheBlendModeAndTheNodeViewAndItForgetsWhatGoes) {
    const std::string skin =
        "CONTROL type='GraphicControl' name='Bench' parent='editRootControl' bounds='0 0 200 200'\n"
        "CONTROL type='NodeView' name='Layers' parent='editRootControl' bounds='300 0 240 240'\n"
        "PROPERTY control='Bench' name='clientNodeView' id='1' value='Layers'\n"
        "PROPERTY control='Bench' name='blendMode' id='0' value='multiply'\n";
    // Kept outside the blocks so that the text written by the first rig can build a second one
    // after the first is gone.
    std::string saved;
    {
        DesignerRig rig(skin);
        auto* bench = dynamic_cast<AM_ViewGraphicControl*>(rig.control("Bench"));
        ASSERT_NE(bench, nullptr);
        EXPECT_EQ(bench->getClientNodeView(), rig.control("Layers"));
        EXPECT_EQ(bench->getBlendMode(), 2);
        // Written before the blend mode is reset and the node view deleted, so the saved text
        // still holds both settings for the reload.
        saved = rig.write();
        EXPECT_NE(saved.find("PROPERTY control='Bench' name='blendMode' id='0' value='multiply'"),
                  std::string::npos);
        EXPECT_NE(saved.find("PROPERTY control='Bench' name='clientNodeView' id='1' value='Layers'"),
                  std::string::npos);
        bench->setProperty("blendMode", 0, "selected");
        EXPECT_EQ(rig.write().find("name='blendMode'"), std::string::npos) << "blend mode 0 writes no line";

        AM_ViewControl* layers = rig.control("Layers");
        // Deleting the node view must clear the control's pointer to it, or the control would keep
        // the address of a freed object.
        layers->detach();
        delete layers;
        EXPECT_EQ(bench->getClientNodeView(), nullptr);
    }
    {
        DesignerRig rig(saved);
        auto* bench = dynamic_cast<AM_ViewGraphicControl*>(rig.control("Bench"));
        ASSERT_NE(bench, nullptr);
        EXPECT_EQ(bench->getClientNodeView(), rig.control("Layers"));
        EXPECT_EQ(bench->getBlendMode(), 2);
    }
    // The capture has to exist before the rig, because the message is logged while the rig's
    // constructor reads the setup lines.
    LogCapture log;
    DesignerRig rig(
        "CONTROL type='GraphicControl' name='Bench' parent='editRootControl' bounds='0 0 200 200'\n"
        "PROPERTY control='Bench' name='clientNodeView' id='1' value='Nowhere'\n");
    EXPECT_TRUE(log.contains("WOOOPS... Bench wants clientNodeView Nowhere, but it doesn't exist..."));
    EXPECT_EQ(dynamic_cast<AM_ViewGraphicControl*>(rig.control("Bench"))->getClientNodeView(), nullptr);
}

TEST(GraphicControl, AControlThatGoesLeavesItsStacksLayersReportingToNoOne) {
    GraphicControlRig rig;
    AM_View_StackGraphic* stack = rig.stackOf({30, 40});
    AM_View_StackElement* layer = GraphicControlRig::layers(stack)[1];
    EXPECT_EQ(layer->getOwner(), rig.control);
    // The count is compared with its earlier value rather than a fixed number, since setting up
    // the stack may already have caused redraws.
    const int32_t before = rig.control->getRedrawCount();
    layer->moveBy(1, 0);
    EXPECT_GT(rig.control->getRedrawCount(), before) << "a changed layer redraws the control";
    rig.control->detach();
    // The stack and its layers outlive the control, so the layer can still be used below, while
    // the rig's control pointer no longer can.
    delete rig.control;
    EXPECT_EQ(layer->getOwner(), nullptr);
    // Nothing is checked after this move: it has to run without reaching for the deleted control,
    // as it would if the owner were still set.
    layer->moveBy(1, 0);
}
