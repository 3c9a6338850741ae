// The designer's controls painted through the drawing context match their reference images at GUI scales
// 1 and 2: a node view with open and closed folders while a row is being moved (its drop marker), a tree
// graph with the miniatures of its controls, and a graphic control with both property rows over a stack
// of an image, a blur and a folder.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/DesignerRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

struct DesignerScene : DesignerRig {
    explicit DesignerScene(const std::string& skin = {}) : DesignerRig(skin) {}
    void colour(AM_ViewControl* control, const char* slot, uint32_t rgba) {
        // Held on the heap, so the pointer given to the control stays valid when the vector grows.
        // The value is read as red, green, blue and alpha.
        colours.push_back(std::make_unique<AM_Colour>(nullptr, slot, rgba));
        control->setColourByName(colours.back().get(), slot);
    }
    // Fixes the slots used by both tree views, so the reference images do not hang on default
    // colours.
    void treeColours(AM_ViewControl* control) {
        colour(control, "BackGround", 0x2A2F36FFu);
        colour(control, "Border", 0x8090A0FFu);
        colour(control, "Text", 0xE8E8E8FFu);
        colour(control, "Cell back", 0x3A4048FFu);
        colour(control, "Cell selected", 0x3A6EA5FFu);
    }
    // Paints `control` (at the origin) alone into a new context of its size at `scale`.
    static std::unique_ptr<AM_AGG_Context> paint(AM_ViewControl* control, float scale) {
        const AM_Rect& b = control->getBounds();
        // The scale enlarges the image, not the control: a view 240 wide gives 240 pixels at scale
        // 1 and 480 at scale 2. setScale() comes before draw(), which works in the control's own
        // units.
        auto context = std::make_unique<AM_AGG_Context>(static_cast<int32_t>(b.width * scale),
                                                        static_cast<int32_t>(b.height * scale));
        context->setScale(scale, 0, 0);
        control->draw(context.get());
        return context;
    }
    static const char* name(const char* base, float scale) {
        // The returned pointer refers to this one shared string and lasts until the next call, so
        // the name has to be used at once. "NodeView" gives "NodeView.png" at scale 1 and
        // "NodeViewScale2.png" at scale 2.
        static std::string text;
        text = std::string(base) + (scale == 2 ? "Scale2.png" : ".png");
        return text.c_str();
    }

    std::vector<std::unique_ptr<AM_Colour>> colours;
};

constexpr float goldenRow = AM_View_TreeRows::kRowHeight;
constexpr float goldenHeader = AM_View_TreeRows::kHeaderHeight;

} // namespace

TEST(DesignerPaint, ANodeViewWithFoldersAndItsDropMarkerMatchesItsReferenceImages) {
    for (const float scale : {1.0f, 2.0f}) {
        // A new scene for each scale, so no drag or selection from the first image shows in the
        // second.
        DesignerScene scene;
        // Six rows are exactly what the tree lists: Glow, Knob face, Shine, Ring, Shadow and Base.
        // The image in Shadow takes none, as that folder is closed.
        auto* view = scene.add<AM_View_NodeView>("NodeView", {0, 0, 240, goldenHeader + 6 * goldenRow});
        scene.treeColours(view);
        AM_View_StackFolder root;
        root.setName("Stack 1");
        FillGraphic* icon = scene.addFill("Swatch", 0xD08030FFu, 24, 24);
        addImageLayer(&root, icon, {0, 0, 24, 24}, "Glow");
        AM_View_StackFolder* open = addFolderLayer(&root, "Knob face");
        // Shine is the selected row and Ring, next to it, the hidden one, so both states appear in
        // the image.
        addImageLayer(open, nullptr, {0, 0, 10, 10}, "Shine")->setEnabled(true, true);
        addImageLayer(open, nullptr, {0, 0, 10, 10}, "Ring")->setHidden(true);
        AM_View_StackFolder* closed = addFolderLayer(&root, "Shadow");
        addImageLayer(closed, nullptr, {0, 0, 10, 10});
        closed->setCollapsed(true);
        addImageLayer(&root, nullptr, {0, 0, 10, 10}, "Base");
        view->setRoot(&root);
        // "Base" taken up and held over the lower half of "Glow".
        view->mouseDown({120, goldenHeader + 5 * goldenRow + 20}, 0);
        // There is no release before the painting: the drop marker exists only while the row is
        // held. 30 below the header is the lower half of row 0.
        view->mouseDrag(0, 0, 0, {120, goldenHeader + 30});
        expectMatchesGoldenImage(DesignerScene::name("NodeView", scale),
                                 toPng(*DesignerScene::paint(view, scale)));
        // The root is a local declared after the scene and goes first, so the view lets go of it
        // here, with the drag still open.
        view->setRoot(nullptr);
    }
}

TEST(DesignerPaint, ATreeGraphWithTheMiniaturesOfItsControlsMatchesItsReferenceImages) {
    const std::string skin = "CONTROL type='ScriptKnob' name='Drive' parent='root' bounds='40 40 60 60'\n"
                             "CONTROL type='ScriptKnob' name='Wide' parent='root' bounds='0 500 1200 40'\n"
                             "CONTROL type='Pane' name='Delay' parent='root' bounds='600 100 300 200'\n"
                             "CONTROL type='ScriptKnob' name='Time' parent='Delay' bounds='10 10 40 40'\n";
    for (const float scale : {1.0f, 2.0f}) {
        DesignerScene scene(skin);
        // Four rows: Drive, Wide, Delay and the graph itself, which is a child of the main pane
        // too. Time lies inside Delay and gets no row.
        auto* graph = scene.add<AM_View_TreeGraph>("TreeGraph", {0, 0, 260, goldenHeader + 4 * goldenRow});
        scene.treeColours(graph);
        // Wide measures 1200 by 40, thirty times as wide as high, which tries the miniature with
        // an extreme shape. It is also the selected row.
        scene.viewMan->selectControl(scene.control("Wide"), true);
        expectMatchesGoldenImage(DesignerScene::name("TreeGraph", scale),
                                 toPng(*DesignerScene::paint(graph, scale)));
    }
}

TEST(DesignerPaint, AGraphicControlWithBothPropertyRowsOverAStackMatchesItsReferenceImages) {
    for (const float scale : {1.0f, 2.0f}) {
        DesignerScene scene;
        auto* control = scene.add<AM_ViewGraphicControl>("GraphicControl", {0, 0, 320, 240});
        scene.colour(control, "Background", 0xE0E4E8FFu);
        // Filled before it is handed to the view manager and opened in the control, so editStack()
        // meets a finished tree with its root in place.
        auto* stack = new AM_View_StackGraphic(scene.viewMan.get(), 0, nullptr);
        stack->insertElement(new AM_View_StackFolder());
        AM_View_StackFolder* root = stack->getRoot();
        auto* blur = new AM_View_StackBlur(scene.viewMan.get(), 0);
        blur->setName("Blur 1");
        blur->blur = 60;
        scene.viewMan->addGraphic(blur);
        // The blur is the first layer and covers the whole 320 by 240 area; the folder with the
        // dot and then the panel follow it.
        addImageLayer(root, blur, {0, 0, 320, 240});
        AM_View_StackFolder* folder = addFolderLayer(root, "Dots");
        addImageLayer(folder, scene.addFill("Dot", 0xC03030FFu, 30, 30), {200, 90, 40, 40});
        AM_View_StackImage* picture =
            addImageLayer(root, scene.addFill("Panel", 0x3070B0FFu, 120, 80), {60, 70, 140, 90});
        scene.viewMan->addGraphic(stack);
        control->editStack(stack);
        // Selected after editStack(), so the panel is the selected layer in the image whatever
        // opening the stack does to the selection.
        picture->setEnabled(true);
        expectMatchesGoldenImage(DesignerScene::name("GraphicControl", scale),
                                 toPng(*DesignerScene::paint(control, scale)));
    }
}
