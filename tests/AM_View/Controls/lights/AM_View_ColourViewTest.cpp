// The colour view: the shown colour's information, stepping through the colour list, clicks and menus,
// following other views, new colours and gradients, the main editor's rows of component fields, handing
// a picked colour to the control that asked for it, its setup lines and its drawing.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/lights/AM_View_ColourView.h"
#include "AM_View/Controls/lights/AM_View_ShapeView.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/panes/AM_View_EditMenus.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Shape.h"
#include "support/GoldenImage.h"
#include "support/ViewManRig.h"

namespace {

// The headless editor with a colour view at (10, 20, 60, 60) in its main pane and two colours of the
// test's own at the end of the colour list.
struct ColourRig : ViewManRig {
    // The two colours are added last, so "last" ends the list with "orange" right before it. The
    // wheel test relies on that order.
    ColourRig() {
        view = make("ColourView", kBounds);
        orange = addColour("orange", 0xFF8000FFu);
        last = addColour("last", 0x204060FFu);
    }
    // Controls are created by the type name used in setup text and then cast. The cast gives null
    // when the name yields another class, which is why the tests check the result.
    template <class Control = AM_View_ColourView> Control* make(const char* type, const AM_Rect& bounds) {
        auto* control = dynamic_cast<Control*>(viewMan->createControl(type, &bounds));
        viewMan->getMainPane()->addChildControl(control, 0xFFFFFFFFu, false);
        return control;
    }
    AM_Colour* addColour(const char* name, uint32_t rgba) {
        auto* colour = new AM_Colour(viewMan.get(), name, rgba);
        viewMan->addColour(colour);
        return colour;
    }
    // Whether a click with `modifiers` opened the view's menu.
    bool clickOpensMenu(uint32_t modifiers) {
        // A fresh menu is begun before the click, so entries left by an earlier one cannot be
        // taken for the result of this one.
        viewMan->beginMenu(0, {}, 0);
        EXPECT_FALSE(view->mouseDown({kBounds.x + 5, kBounds.y + 5}, modifiers)) << "a click starts no drag";
        return menuHas("create new Colour");
    }
    bool menuHas(const std::string& text) {
        // The entries of the table are numbered from 1, so the loop includes the count itself.
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (text == table.getEntry(i)->text) return true;
        return false;
    }
    // Sends a command as if it had been chosen, without opening a menu. The context tells the
    // view's own menu, 0, from the edit menu, kEditMenuTag, which the main editor command needs.
    bool choose(int32_t command, void* data = nullptr, int32_t context = 0) {
        AM_MenuEntry entry;
        entry.value = command;
        entry.userData = data;
        return view->performMenuCommand(0, context, 1, &entry);
    }
    std::string infoText() { return viewMan->getInfoRecord(1)->text; }

    static constexpr AM_Rect kBounds{10, 20, 60, 60};
    AM_View_ColourView* view = nullptr;
    AM_Colour* orange = nullptr;
    AM_Colour* last = nullptr;
};

} // namespace

TEST(ColourView, ShowsTheColoursRgbaWordAndTakesTheListenedComponentsWithinRange) {
    ColourRig rig;
    ASSERT_NE(rig.view, nullptr);
    EXPECT_STREQ(rig.view->getTypeName(), "ColourView");
    rig.view->receiveMessage(nullptr, kMessageShowColour, 0, rig.orange);
    ASSERT_EQ(rig.view->getCurrentColour(), rig.orange);
    // Red at the word's top bit: formed unsigned, it shows whole.
    EXPECT_EQ(rig.infoText(), "RGBA: FF8000FF");
    EXPECT_STREQ(rig.viewMan->getInfoRecord(1)->title, "orange");

    // The cases build on each other. Green 0.5 is 127.5 and is cut to 7F, 7.0 is limited to 1 and
    // -3.0 to 0. The NaN leaves alpha at FF, and a port that is no colour component changes
    // nothing.
    const struct {
        int32_t port;
        float value;
        const char* text;
    } cases[] = {
        {AM_View_ColourView::kPortGreen, 0.5f, "RGBA: FF7F00FF"},
        {AM_View_ColourView::kPortBlue, 7.0f, "RGBA: FF7FFFFF"},
        {AM_View_ColourView::kPortBlue, -3.0f, "RGBA: FF7F00FF"},
        {AM_View_ColourView::kPortAlpha, NAN, "RGBA: FF7F00FF"},
        {AM_View_ColourView::kPortAlpha, 0.5f, "RGBA: FF7F007F"},
        {7, 0.0f, "RGBA: FF7F007F"},
    };
    for (const auto& c : cases) {
        rig.view->listenerValueChanged(c.port, &c.value);
        EXPECT_EQ(rig.infoText(), c.text) << c.port << " " << c.value;
    }
    // The colour keeps the exact component. Only the shown word is cut down to 8 bits.
    EXPECT_FLOAT_EQ(rig.orange->getGreen(), 0.5f);
}

TEST(ColourView, TheWheelStepsThroughTheListForwardRoundItsEndAndBackToTheFirst) {
    ColourRig rig;
    AM_Colour* first = rig.viewMan->getFirstColour();
    // The wheel goes round in one direction only: forward from the end leads to the first colour,
    // while back from the first does not lead to the last.
    rig.view->mouseWheel(0, -1);
    EXPECT_EQ(rig.view->getCurrentColour(), first) << "without a colour: the first";
    rig.view->mouseWheel(0, -1);
    EXPECT_EQ(rig.view->getCurrentColour(), first) << "back from the first stays there";
    rig.view->receiveMessage(nullptr, kMessageShowColour, 0, rig.orange);
    rig.view->mouseWheel(0, 1);
    EXPECT_EQ(rig.view->getCurrentColour(), rig.last);
    rig.view->mouseWheel(0, 1);
    EXPECT_EQ(rig.view->getCurrentColour(), first) << "forward from the last wraps to the first";
    rig.view->mouseWheel(0, 1);
    EXPECT_NE(rig.view->getCurrentColour(), first);

    // The main editor edits the skin's own colours only: the fixed ones are stepped over.
    ASSERT_FALSE(first->isMutable());
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandMainEditor, nullptr, AM_ViewControl::kEditMenuTag));
    ASSERT_TRUE(rig.view->isMainEditor());
    // One step forward from the end would land on the first colour, which is fixed, so the view
    // has to go on until it meets one that can be edited.
    rig.view->receiveMessage(nullptr, kMessageShowColour, 0, rig.last);
    rig.view->mouseWheel(0, 1);
    ASSERT_NE(rig.view->getCurrentColour(), nullptr);
    EXPECT_TRUE(rig.view->getCurrentColour()->isMutable());
}

TEST(ColourView, AFreeStandingViewTogglesHsvOnAPlainClickAndOpensItsMenuOtherwise) {
    ColourRig rig;
    // This click does two things: it switches to HSV, and since there is no colour to work on it
    // opens the menu too. The next plain click has a colour and only switches back.
    EXPECT_TRUE(rig.clickOpensMenu(0)) << "without a colour the toggle opens the menu as well";
    EXPECT_TRUE(rig.view->isHsvMode());
    EXPECT_FALSE(rig.menuHas("Duplicate orange"));

    rig.view->receiveMessage(nullptr, kMessageShowColour, 0, rig.orange);
    EXPECT_FALSE(rig.clickOpensMenu(0));
    EXPECT_FALSE(rig.view->isHsvMode());
    // For red 255, green 128 and blue 0 the hue is 60 x 128 / 255, about 30.1 degrees.
    EXPECT_NEAR(rig.orange->getHue(), 30.1f, 0.1f) << "hue, saturation and value recomputed";
    // Each modifier bit is tried alone. Any of them turns the click into a request for the menu
    // and leaves the HSV mode as it is.
    for (uint32_t modifiers : {1u, 2u, 4u, 8u}) {
        EXPECT_TRUE(rig.clickOpensMenu(modifiers)) << modifiers;
        EXPECT_FALSE(rig.view->isHsvMode()) << modifiers;
    }
    // The menu lists the skin's own colours by the roll call, never the fixed ones or gradient elements.
    EXPECT_TRUE(rig.menuHas("Duplicate orange"));
    EXPECT_TRUE(rig.menuHas("Rename orange"));
    EXPECT_FALSE(rig.menuHas("add Gradient Element"));
    EXPECT_TRUE(rig.menuHas("last"));
    EXPECT_FALSE(rig.menuHas(rig.viewMan->getFirstColour()->getName()));

    // A slider-driven view opens the menu on any click.
    auto* slider = rig.make<AM_ViewControl>("Slider", {100, 20, 24, 103});
    ASSERT_NE(slider, nullptr);
    // The setup line makes the view's red port listen to the slider. This link is what turns the
    // view into a slider-driven one.
    rig.read("LISTENER control='" + std::string(rig.view->getName()) + "' port='Red' listento='" +
             slider->getName() + "' extport='Slider Value'\n");
    ASSERT_TRUE(rig.view->isSliderDriven());
    EXPECT_TRUE(rig.clickOpensMenu(0));
    EXPECT_FALSE(rig.view->isHsvMode());
}

TEST(ColourView, FreeStandingViewsIgnoreOtherViewsChoicesButFollowRequests) {
    ColourRig rig;
    AM_View_ColourView* other = rig.make("ColourView", {100, 20, 60, 60});
    // Another view's choice reaches every view as a broadcast (107 with -1).
    other->receiveMessage(nullptr, kMessageShowColour, 0, rig.last);
    // A wheel move of zero steps nowhere but still announces the present colour to the other
    // views, which makes it a handy way to send the broadcast.
    other->mouseWheel(0, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr) << "a free-standing view keeps its own";
    rig.view->receiveMessage(other, kMessageShowColour, -1, rig.last);
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr);
    // The number with the message decides: -1 marks a broadcast, while 2 asks for a colour slot of
    // the sender. The view then remembers the sender so that it can hand a picked colour back.
    rig.view->receiveMessage(other, kMessageShowColour, 2, rig.orange);
    EXPECT_EQ(rig.view->getCurrentColour(), rig.orange) << "a request is followed";
    EXPECT_EQ(rig.view->getRequester(), other);

    // The main editor follows the broadcasts.
    rig.choose(AM_View_ColourView::kCommandMainEditor, nullptr, AM_ViewControl::kEditMenuTag);
    other->mouseWheel(0, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), rig.last);
}

TEST(ColourView, MakesColoursAndGradientsAndDuplicatesIntoTheSkinsList) {
    ColourRig rig;
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandNewGradient));
    AM_Colour* gradient = rig.view->getCurrentColour();
    ASSERT_NE(gradient, nullptr);
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the name and leaves the rest of it open.
    EXPECT_EQ(std::string(gradient->getName()).rfind("Gradient ", 0), 0u) << gradient->getName();
    EXPECT_EQ(rig.viewMan->getColour(gradient->getName()), gradient) << "in the skin's list";
    EXPECT_EQ(gradient->getRGBA32(), 0xFFFFFFFFu);
    // A new gradient runs from opaque white, its own colour, to an opaque black element at
    // location 1.
    ASSERT_EQ(gradient->getNumElements(), 2);
    AM_Colour* element = gradient->getElement(1);
    EXPECT_FLOAT_EQ(element->getLocation(), 1);
    EXPECT_TRUE(element->isElement());
    EXPECT_EQ(element->getRGBA32(), 0x000000FFu);

    rig.view->mouseDown({12, 22}, 1);
    EXPECT_TRUE(rig.menuHas("add Gradient Element"));
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandAddElement));
    EXPECT_EQ(gradient->getNumElements(), 3);

    // The duplicate takes the elements along, here all three, and becomes the current colour of
    // the view.
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandDuplicate));
    AM_Colour* copy = rig.view->getCurrentColour();
    EXPECT_EQ(std::string(copy->getName()), "Copy of " + std::string(gradient->getName()));
    EXPECT_EQ(copy->getNumElements(), 3);
    EXPECT_EQ(rig.viewMan->getColour(copy->getName()), copy);

    // Without a colour in the entry's user data this command makes a new one, opaque black. With a
    // colour there it picks that one, as the next tests do.
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandPickColour));
    AM_Colour* made = rig.view->getCurrentColour();
    EXPECT_EQ(std::string(made->getName()).rfind("Colour ", 0), 0u) << made->getName();
    EXPECT_EQ(made->getRGBA32(), 0x000000FFu);
    EXPECT_FALSE(made->isElement());
    EXPECT_EQ(rig.viewMan->getColour(made->getName()), made);
}

// A real slider (our knob has no colour slots) asks for the colour of one of its slots; the colour
// picked in the view is bound to that slot, and a slider that goes is never told again.
TEST(ColourView, APickedColourReachesTheSlotOfTheControlThatAsked) {
    ColourRig rig;
    AM_ViewControl* slider = rig.make<AM_ViewControl>("Slider", {200, 20, 24, 103});
    ASSERT_NE(slider, nullptr);
    ASSERT_GE(slider->getNumColours(), 3);
    slider->setColour(rig.last, 2);
    AM_Colour* border = slider->getColour(1);
    // The slider is the sender and 2 is its slot. The view needs both to know where a picked
    // colour is to go.
    rig.view->receiveMessage(slider, kMessageShowColour, 2, slider->getColour(2));
    EXPECT_EQ(rig.view->getRequester(), slider);
    EXPECT_EQ(rig.view->getCurrentColour(), rig.last) << "the slot's present colour";
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandPickColour, rig.orange));
    EXPECT_EQ(slider->getColour(2), rig.orange);
    EXPECT_EQ(slider->getColour(1), border) << "only the asked slot";
    // The request is still open after the first pick, so the copy of orange made here goes to slot
    // 2 as well.
    ASSERT_TRUE(rig.choose(AM_View_ColourView::kCommandDuplicate));
    EXPECT_EQ(slider->getColour(2), rig.view->getCurrentColour()) << "a duplicate is handed on too";

    // The slider is taken out of its pane before it is deleted, so the pane is not left with a
    // pointer to it.
    slider->detach();
    delete slider;
    // The view must have dropped its pointer when the slider went. Otherwise the pick on the next
    // line would call into freed memory.
    EXPECT_EQ(rig.view->getRequester(), nullptr);
    EXPECT_TRUE(rig.choose(AM_View_ColourView::kCommandPickColour, rig.last)) << "nothing reaches the slider";
}

TEST(ColourView, TheShapeEditorsColourViewsFollowTheShapeAndPickItsColours) {
    ColourRig rig;
    AM_View_ColourView* first = rig.make("ColourView", {400, 20, 30, 30});
    AM_View_ColourView* second = rig.make("ColourView", {440, 20, 30, 30});
    // The shape editor finds its colour views by these names, the first for slot 0 and the second
    // for slot 1, so they are set before a shape is selected.
    first->setName("*i*Col_Co1");
    second->setName("*i*Col_Co2");
    auto* shapes = rig.make<AM_View_ShapeView>("ShapeEditView", {10, 200, 300, 116});
    ASSERT_NE(shapes, nullptr);
    AM_MenuEntry create;
    create.value = (3 << 16) + AM_View_ShapeView::kCommandCreate;
    shapes->performMenuCommand(0, 0, 1, &create);
    AM_Shape* shape = shapes->getSelectedShape();
    ASSERT_NE(shape, nullptr);
    shape->setColour(0, rig.orange);
    AM_MenuEntry select;
    select.value = AM_View_ShapeView::kCommandSelectShape;
    select.userData = shape;
    // The colour was set on the shape directly. Selecting the shape again makes the editor pass it
    // to the colour views.
    shapes->performMenuCommand(0, 0, 1, &select);
    EXPECT_EQ(first->getCurrentColour(), rig.orange) << "slot 0 shows in the first view";
    EXPECT_EQ(first->getRequester(), shapes);

    AM_MenuEntry pick;
    pick.value = AM_View_ColourView::kCommandPickColour;
    pick.userData = rig.last;
    // The second view was never asked by the test itself. That its pick reaches slot 1 shows that
    // the selection made the shape editor its requester too.
    second->performMenuCommand(0, 0, 1, &pick);
    EXPECT_EQ(shape->getColour(1), rig.last) << "picked in the second view: the shape's slot 1";
    EXPECT_EQ(shape->getColour(0), rig.orange);
}

TEST(ColourView, ItsColourAndMainEditorLinesReadBack) {
    ColourRig rig;
    rig.view->setName("Picker");
    rig.view->receiveMessage(nullptr, kMessageShowColour, 0, rig.orange);
    rig.choose(AM_View_ColourView::kCommandMainEditor, nullptr, AM_ViewControl::kEditMenuTag);
    const std::string written = rig.write();
    EXPECT_NE(written.find("PROPERTY control='Picker' name='editColour' id='0' value='orange'"),
              std::string::npos);
    EXPECT_NE(written.find("PROPERTY control='Picker' name='MainEditor' id='0' value='YES'"),
              std::string::npos);

    // This rig has no "orange" of its own, so the colour has to come from the written text before
    // the view's line can refer to it. The objects are new, hence the comparison by name.
    ViewManRig again;
    again.read(written);
    auto* read = dynamic_cast<AM_View_ColourView*>(again.control("Picker"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->getCurrentColour(), nullptr);
    EXPECT_STREQ(read->getCurrentColour()->getName(), "orange");
    EXPECT_TRUE(read->isMainEditor());
}

namespace {

// A pane at (4, 4) holding a main-editor colour view 40 wide, the first row of component fields (the
// template the others are cloned from) and the five rows of element 4 left from a longer gradient.
struct MainEditorRig : ColourRig {
    MainEditorRig() {
        pane = make<AM_ViewControl>("Pane", {4, 4, 100, 100});
        editor = dynamic_cast<AM_View_ColourView*>(viewMan->createControl("ColourView", &kEditorBounds));
        pane->addChildControl(editor, 0xFFFFFFFFu, false);
        addRow("*i*ColSlider_1_1", {56, 16, 120, 14});
        // The leftover rows lie at y = 158 to 230. Only the first row and these five exist at the
        // start, so the rows for the second and third element have to be cloned.
        for (int j = 1; j <= 5; ++j)
            addRow(("*i*ColSlider_4_" + std::to_string(j)).c_str(), {56, 140.0f + 18 * j, 120, 14});
        // The colour itself is the first element of the gradient, so with the two added below, at
        // 0.5 and 1, the editor has three elements to show.
        gradient = new AM_Colour(viewMan.get(), "GRADIENT", 0xFF8000FFu);
        for (uint32_t rgba : {0x00FFFF80u, 0x2040C0FFu}) {
            auto* element = new AM_Colour(viewMan.get(), nullptr, rgba);
            element->setIsElement(true);
            element->setLocation(rgba == 0x00FFFF80u ? 0.5f : 1);
            gradient->add(element);
        }
        viewMan->addColour(gradient);
        AM_MenuEntry mainEditor;
        mainEditor.value = AM_View_ColourView::kCommandMainEditor;
        editor->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 1, &mainEditor);
        pane->setVisible(true, 0xFFFFFFFFu, false);
    }
    void addRow(const char* name, const AM_Rect& bounds) {
        AM_ViewControl* row = viewMan->createControl("EditMenus", &bounds);
        row->setName(name);
        pane->addChildControl(row, 0xFFFFFFFFu, false);
    }
    // Gives null when there is no row of that name, which a later test uses to show that nothing
    // was cloned.
    AM_View_EditMenus* row(int element, int j) {
        return dynamic_cast<AM_View_EditMenus*>(
            control(("*i*ColSlider_" + std::to_string(element) + "_" + std::to_string(j)).c_str()));
    }

    static constexpr AM_Rect kEditorBounds{12, 16, 40, 40};
    AM_ViewControl* pane = nullptr;
    AM_View_ColourView* editor = nullptr;
    AM_Colour* gradient = nullptr;
};

} // namespace

TEST(ColourView, AMainEditorSizesItsPaneAndBindsARowOfFieldsPerElement) {
    MainEditorRig rig;
    rig.editor->receiveMessage(nullptr, kMessageShowColour, 0, rig.gradient);
    EXPECT_EQ(rig.pane->getBounds().width, 196);
    // The height is 48 plus 40 for each element: 48 + 3 x 40 = 168. The editor itself takes the 40
    // per element, so 120.
    EXPECT_EQ(rig.pane->getBounds().height, 168);
    EXPECT_EQ(rig.editor->getBounds().width, 40);
    EXPECT_EQ(rig.editor->getBounds().height, 120);
    const AM_Rect& first = rig.row(1, 1)->getBounds();
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 5; ++j) {
            SCOPED_TRACE(testing::Message() << i << "_" << j);
            AM_View_EditMenus* row = rig.row(i, j);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->getMode(), AM_View_EditMenus::k_EditmenuMode_ColourComponent);
            EXPECT_EQ(row->getLayerMask(), 1u);
            EXPECT_TRUE(row->isVisible(false));
            // Elements are 40 apart and the fields of one element 18, so row 2_3 lies 40 + 36 = 76
            // below the first.
            EXPECT_EQ(row->getBounds().y, first.y + 40.0f * (i - 1) + 18.0f * (j - 1));
            EXPECT_EQ(row->getBounds().x, first.x);
        }
    // Red, green, blue, alpha and location of each element, in steps of 1/255.
    EXPECT_EQ(rig.row(1, 1)->getIntValue(), 255);
    EXPECT_EQ(rig.row(1, 2)->getIntValue(), 128);
    EXPECT_EQ(rig.row(2, 4)->getIntValue(), 128);
    // The fields round while the shown RGBA word cuts: 0.5 x 255 = 127.5 is 128 here but would be
    // 7F there.
    EXPECT_EQ(rig.row(2, 5)->getIntValue(), 128) << "location 0.5, rounded";
    for (int j = 1; j <= 5; ++j) {
        // The rows beyond the last element are kept but moved to layer 4, which hides them, and
        // unbound so that they cannot change a colour.
        EXPECT_EQ(rig.row(4, j)->getLayerMask(), 4u) << j;
        EXPECT_FALSE(rig.row(4, j)->isVisible(false)) << j;
        EXPECT_EQ(rig.row(4, j)->getIntValue(), 0) << "unbound";
    }

    // In HSV mode the first three rows edit hue, saturation and value; an edit in a row refreshes the
    // others through the view.
    rig.editor->mouseDown({20, 20}, 0);
    ASSERT_TRUE(rig.editor->isHsvMode());
    EXPECT_EQ(rig.row(1, 1)->getIntValue(), 30) << "hue";
    EXPECT_EQ(rig.row(1, 2)->getIntValue(), 255) << "saturation";
    // Red 32, green 64 and blue 192 have a range of 160, so the hue is 60 x (4 - 32 / 160) = 228
    // degrees.
    EXPECT_NEAR(rig.row(3, 1)->getIntValue(), 228, 1) << "hue of the last element";
    // The step starts from the shown whole number 30 and not from the exact hue of about 30.1,
    // which is why the result is 180 so closely.
    rig.row(1, 1)->mouseWheel(0, 150);
    EXPECT_NEAR(rig.gradient->getHue(), 180, 1e-4f);
    EXPECT_NEAR(rig.gradient->getGreen(), 1, 1e-4f) << "red, green and blue follow";
    // At hue 180 with full saturation and value red is 0, so the word is 00FFFFFF and its two
    // leading zeros are not printed.
    EXPECT_EQ(rig.infoText(), "RGBA: FFFFFF") << "the word in %X, without leading zeros";
}

TEST(ColourView, WithoutTheTemplateRowTheMainEditorStillSizesItsPane) {
    MainEditorRig rig;
    AM_ViewControl* templateRow = rig.row(1, 1);
    templateRow->detach();
    delete templateRow;
    AM_Colour* plain = rig.orange;
    rig.editor->receiveMessage(nullptr, kMessageShowColour, 0, plain);
    // A plain colour counts as one element: 48 + 40 = 88. The size is worked out even though there
    // is no row to clone.
    EXPECT_EQ(rig.pane->getBounds().height, 88);
    EXPECT_EQ(rig.editor->getBounds().height, 40);
    EXPECT_EQ(rig.row(2, 1), nullptr) << "nothing cloned";
}

namespace {

// The controls of `parent` drawn in tree order at `scale` into a target reaching `extent` pixels.
std::unique_ptr<AM_AGG_Context> paintedAt(const std::vector<AM_ViewControl*>& controls, float extent,
                                          float scale) {
    // The size is rounded up so that a fractional scale does not lose the last row and column of
    // pixels.
    const float size = std::ceil(extent * scale);
    auto target = std::make_unique<AM_AGG_Context>();
    target->setBufferRect(0, 0, size, size);
    target->setScale(scale, size, size);
    // The controls are drawn one by one in the order given, later ones on top. Hidden ones, such
    // as the leftover rows, are skipped.
    for (AM_ViewControl* control : controls)
        if (control->isVisible(true)) control->draw(target.get());
    return target;
}

} // namespace

TEST(ColourView, ATranslucentColourShowsTheCheckerboardThrough) {
    ColourRig rig;
    AM_Colour* glass = rig.addColour("glass", 0x3080FF80u);
    rig.view->receiveMessage(nullptr, kMessageShowColour, 0, glass);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The view ends at x = 70 and y = 80, so an extent of 80 just takes it in.
        const auto painted = paintedAt({rig.view}, 80, scale);
        expectMatchesGoldenImage(scale == 1 ? "ColourViewTranslucent.png" : "ColourViewTranslucentScale2.png",
                                 toPng(*painted));
    }
}

TEST(ColourView, AMainEditorDrawsItsGradientsRowsAsStrips) {
    MainEditorRig rig;
    // The click comes before the gradient is shown. The view is then in HSV mode already when it
    // binds the fields.
    rig.editor->mouseDown({20, 20}, 0);
    rig.editor->receiveMessage(nullptr, kMessageShowColour, 0, rig.gradient);
    ASSERT_TRUE(rig.editor->isHsvMode());
    std::vector<AM_ViewControl*> controls;
    // The children are gathered only now, after the gradient was shown, so the cloned rows are
    // among them.
    for (AM_ViewControl* c = rig.pane->getFirstChildControl(); c != nullptr; c = c->getNextSiblingControl())
        controls.push_back(c);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The pane starts at 4 and is 196 wide, so it ends at 200 and the target leaves 4 units
        // beyond it.
        const auto painted = paintedAt(controls, 204, scale);
        expectMatchesGoldenImage(scale == 1 ? "ColourViewMainEditor.png" : "ColourViewMainEditorScale2.png",
                                 toPng(*painted));
    }
}
