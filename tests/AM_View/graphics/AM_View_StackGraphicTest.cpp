// Graphic stacks: paint order, the enable rules, resizing, folder opacity, the setup lines written and read
// back (also from hostile lines), and the pixel runs of an image.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_ViewCompressedImageData.h"
#include "support/GoldenFile.h"
#include "support/LogCapture.h"
#include "support/StackRig.h"

namespace {

// Every caller in these tests passes the new folder to insertElement() or add(), and none deletes
// it. The name matters beyond display, because a Parent line refers to its folder by name.
AM_View_StackFolder* folder(const char* name) {
    auto* f = new AM_View_StackFolder();
    f->setName(name);
    return f;
}

AM_View_StackImage* image(AM_Graphic* graphic) {
    auto* i = new AM_View_StackImage();
    i->setGraphic(graphic, nullptr);
    return i;
}

// Root "Main" holding the sub-folder "Glow" (opacity 60, screen) with the image layer "Dot", and the image
// layer "Base" below the folder.
struct ThreeLayerStack {
    // The constructor looks up "Dot" and "Base" in the owner, so a test has to add both fills
    // before it builds this. The owner is declared first in each test and so outlives the stack
    // that points to it.
    explicit ThreeLayerStack(StackOwner& owner) : stack(&owner, 0, owner.lookup()) {
        stack.setName("Lamp");
        stack.setWidth(40);
        stack.setHeight(30);
        // The first element inserted into an empty stack becomes its root. This has to come before
        // the getRoot() calls below, which add the children to it.
        stack.insertElement(folder("Main"));
        glow = folder("Glow");
        glow->opacity = 60;
        glow->blendMode = 3;
        stack.getRoot()->add(glow);
        dot = image(owner.find("Dot"));
        dot->bounds = {5, 6, 20, 10};
        glow->add(dot);
        base = image(owner.find("Base"));
        // A different mode from the folder's 3, so a read-back that mixed up the two layers would
        // show.
        base->blendMode = 2;
        stack.getRoot()->add(base);
    }
    AM_View_StackGraphic stack;
    // Shortcuts into the tree, not owners. They let a test reach a layer without walking down from
    // the root.
    AM_View_StackFolder* glow;
    AM_View_StackImage* dot;
    AM_View_StackImage* base;
};

} // namespace

// Siblings are painted from the last to the first. A is added first and B second, so B's fill is
// recorded first and A's goes over it.
TEST(StackGraphic, TheLowerSiblingPaintsFirstAndTheFirstLiesOnTop) {
    StackOwner owner;
    std::vector<std::string> drawn;
    owner.addFill("A", 0xFF0000FFu, &drawn);
    owner.addFill("B", 0x0000FFFFu, &drawn);
    AM_View_StackGraphic stack(&owner, 0, owner.lookup());
    stack.setWidth(20);
    stack.setHeight(10);
    stack.insertElement(folder("Root"));
    stack.getRoot()->add(image(owner.find("A")));
    stack.getRoot()->add(image(owner.find("B")));
    AM_AGG_Context target(20, 10);
    stack.draw(target, {0, 0, 20, 10}, 0, 0, 1, nullptr, nullptr);
    EXPECT_EQ(drawn, (std::vector<std::string>{"B", "A"}));
    // Index 5 is x = 5 in the top row. B's blue has no red in it, so a red of 255 can come only
    // from A.
    EXPECT_EQ(target.getPixel32()[5].red, 255) << "A, painted last, covers B";
}

// The steps build on each other: the state left by one setEnabled() is the starting point of the
// next, so their order matters.
TEST(StackGraphic, EnablingClearsAncestorsAndDescendantsButNotSiblings) {
    StackOwner owner;
    owner.addFill("Dot", 0xFFFFFFFFu);
    owner.addFill("Base", 0x808080FFu);
    ThreeLayerStack s(owner);
    AM_View_StackFolder* root = s.stack.getRoot();

    s.dot->setEnabled(true);
    EXPECT_EQ(s.stack.getEnabledElement(), s.dot);
    s.glow->setEnabled(true); // the dot's ancestor
    EXPECT_FALSE(s.dot->isEnabled());
    EXPECT_EQ(s.stack.getEnabledElement(), s.glow);
    s.base->setEnabled(true); // the folder's sibling: both stay enabled
    EXPECT_TRUE(s.glow->isEnabled());
    // getEnabledElement() answers only when exactly one element is enabled. With two it returns
    // null instead of picking one, so a null result does not mean that nothing is enabled.
    EXPECT_EQ(s.stack.getEnabledElement(), nullptr) << "two enabled elements: none is the one";
    root->setEnabled(true); // every descendant clears
    EXPECT_FALSE(s.glow->isEnabled());
    EXPECT_FALSE(s.base->isEnabled());
    EXPECT_EQ(s.stack.getEnabledElement(), root);
}

// With nothing enabled, a new element becomes the root's first child, which is the top. With Base
// enabled, it goes directly before Base under the same parent, so the root's children end up as
// First, Glow, Second, Base.
TEST(StackGraphic, InsertionGoesAboveTheEnabledElementOrOnTop) {
    StackOwner owner;
    owner.addFill("Dot", 0xFFFFFFFFu);
    owner.addFill("Base", 0x808080FFu);
    ThreeLayerStack s(owner);
    auto* first = folder("First");
    s.stack.insertElement(first);
    EXPECT_EQ(s.stack.getRoot()->firstChildElement(), first);
    s.base->setEnabled(true);
    auto* second = folder("Second");
    s.stack.insertElement(second);
    EXPECT_EQ(second->nextElement(), s.base);
    EXPECT_EQ(second->parentElement(), s.stack.getRoot());
}

TEST(StackGraphic, ResizingKeepsAtLeastOnePixelAndFoldersMoveTheirChildren) {
    StackOwner owner;
    owner.addFill("Dot", 0xFFFFFFFFu);
    owner.addFill("Base", 0x808080FFu);
    ThreeLayerStack s(owner);
    // The dot is 20 x 10, so the plain sums would be -480 and -490; both are held at 1.
    s.dot->resizeBy(-500, -500);
    EXPECT_EQ(s.dot->bounds.width, 1);
    EXPECT_EQ(s.dot->bounds.height, 1);
    const AM_Rect folderBefore = s.glow->bounds;
    // A folder passes the move to its children and leaves its own bounds as they were. The dot
    // goes from (5, 6) to (8, 10), which also shows that the shrinking above did not shift its
    // origin.
    s.glow->moveBy(3, 4);
    EXPECT_EQ(s.glow->bounds, folderBefore);
    EXPECT_EQ(s.dot->bounds.x, 8);
    EXPECT_EQ(s.dot->bounds.y, 10);
}

TEST(StackGraphic, AFolderFadesItsBufferToItsOpacityBeforeCompositing) {
    struct Case {
        float opacity;
        int expectedAlpha;
    };
    // Half of 255 is 127.5, yet the exact result is 126, so the case pins the rounding of the fade
    // as well as its size. Opacity 100 must give back the full 255, with nothing lost on the way.
    for (const Case c : {Case{50, 126}, Case{100, 255}}) {
        StackOwner owner;
        owner.addFill("Dot", 0xFFFFFFFFu);
        AM_View_StackGraphic stack(&owner, 0, owner.lookup());
        stack.setWidth(10);
        stack.setHeight(10);
        stack.insertElement(folder("Root"));
        AM_View_StackFolder* sub = folder("Sub");
        sub->opacity = c.opacity;
        stack.getRoot()->add(sub);
        AM_View_StackImage* dot = image(owner.find("Dot"));
        dot->bounds = {0, 0, 10, 10};
        sub->add(dot);
        AM_AGG_Context target(10, 10);
        stack.draw(target, {0, 0, 10, 10}, 0, 0, 1, nullptr, nullptr);
        // Index 55 is x = 5, y = 5, well inside the dot. Nothing else is painted on the target, so
        // its alpha there is what the folder let through.
        EXPECT_EQ(target.getPixel32()[55].alpha, c.expectedAlpha) << "opacity " << c.opacity;
    }
}

// The tree goes out as text, into a second stack and out again. The golden file pins the format,
// while the checks on the copy pin what reading makes of it.
TEST(StackGraphic, TheLayerLinesReadBackToTheSameTree) {
    StackOwner owner;
    owner.addFill("Dot", 0xFFFFFFFFu);
    owner.addFill("Base", 0x808080FFu);
    ThreeLayerStack s(owner);
    const std::string written = stackLines(s.stack);
    expectMatchesGolden("StackLayers.txt", written);
    EXPECT_NE(written.find("name='Folder' id='2' value='Glow'"), std::string::npos);
    EXPECT_NE(written.find("name='Parent' id='2' value='Main'"), std::string::npos);

    AM_View_StackGraphic copy(&owner, 0, owner.lookup());
    copy.setName("Lamp");
    readStackLines(copy, written);
    // The fatal checks stop the test before a missing element is dereferenced in the lines that
    // follow.
    ASSERT_NE(copy.getRoot(), nullptr);
    const AM_View_StackElement* glow = copy.getRoot()->firstChildElement();
    ASSERT_NE(glow, nullptr);
    EXPECT_STREQ(glow->getName(), "Glow");
    EXPECT_EQ(glow->opacity, 60);
    EXPECT_EQ(glow->blendMode, 3);
    ASSERT_NE(glow->firstChildElement(), nullptr);
    EXPECT_EQ(glow->firstChildElement()->bounds, (AM_Rect{5, 6, 20, 10}));
    ASSERT_NE(glow->nextElement(), nullptr);
    EXPECT_EQ(glow->nextElement()->blendMode, 2);
    // Writing the copy again also compares the properties that have no check of their own above.
    EXPECT_EQ(stackLines(copy), written);
}

// Lines a damaged or hostile file may hold: each bad layer is logged and skipped, and what is read stays a
// well-formed tree.
TEST(StackGraphic, BadLayerLinesAreSkippedAndTheTreeStaysWhole) {
    struct Case {
        const char* name;
        std::string lines;
        // Kind and name joined by ":", then "<" and the parent's name if there is one, and "|" to
        // close the layer. "Image:Dot<Root|" is the image Dot inside Root.
        std::string expected; // the layer lines written back
    };
    const std::string root = "GR_PROPERTY graphic='S' name='Folder' id='1' value='Root'\n";
    // A layer counts only once a Parent line ties it to a known folder, so "Floating" is dropped
    // although its own line is well formed. Ids have to rise: after id 3 the folder with id 2 is
    // refused, and its Parent line must not disturb "Three". An image can be neither the root nor
    // a parent.
    const std::vector<Case> cases = {
        {"missing parent",
         root + "GR_PROPERTY graphic='S' name='Folder' id='2' value='Lost'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='2' value='Nowhere'\n"
                "GR_PROPERTY graphic='S' name='Image' id='3' value='Dot'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='3' value='Root'\n",
         "Folder:Root|Image:Dot<Root|"},
        {"no parent line at all",
         root + "GR_PROPERTY graphic='S' name='Folder' id='2' value='Floating'\n"
                "GR_PROPERTY graphic='S' name='Image' id='3' value='Dot'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='3' value='Root'\n",
         "Folder:Root|Image:Dot<Root|"},
        {"unknown graphic",
         root + "GR_PROPERTY graphic='S' name='Image' id='2' value='Nothing'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='2' value='Root'\n"
                "GR_PROPERTY graphic='S' name='Opacity' id='2' value='10'\n",
         "Folder:Root|"},
        {"ids out of order",
         root + "GR_PROPERTY graphic='S' name='Folder' id='3' value='Three'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='3' value='Root'\n"
                "GR_PROPERTY graphic='S' name='Folder' id='2' value='Two'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='2' value='Root'\n",
         "Folder:Root|Folder:Three<Root|"},
        {"an image layer as parent",
         root + "GR_PROPERTY graphic='S' name='Image' id='2' value='Dot'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='2' value='Root'\n"
                "GR_PROPERTY graphic='S' name='Folder' id='3' value='Inside'\n"
                "GR_PROPERTY graphic='S' name='Parent' id='3' value='Dot'\n",
         "Folder:Root|Image:Dot<Root|"},
        {"an image as the first element", "GR_PROPERTY graphic='S' name='Image' id='1' value='Dot'\n" + root,
         ""},
        {"a parent line for the root", root + "GR_PROPERTY graphic='S' name='Parent' id='1' value='Root'\n",
         "Folder:Root|"},
        {"properties before any element", "GR_PROPERTY graphic='S' name='Opacity' id='4' value='10'\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackOwner owner;
        // "Dot" is the one graphic the lookup can find, which is what makes "Nothing" unknown.
        owner.addFill("Dot", 0xFFFFFFFFu);
        LogCapture log;
        AM_View_StackGraphic stack(&owner, 0, owner.lookup());
        readStackLines(stack, c.lines);
        std::string tree;
        const std::string written = stackLines(stack);
        // Group 1 is the kind, 3 the name and 5 the parent's name. The optional part reaches
        // exactly one line further, so a parent is picked up only from the line right after its
        // element. The root has none and gets no "<".
        static const std::regex kind(
            "name='(Folder|Image)' id='(\\d+)' value='([^']*)'(\\n[^\\n]*name='Parent' "
            "id='\\d+' value='([^']*)')?");
        for (auto it = std::sregex_iterator(written.begin(), written.end(), kind);
             it != std::sregex_iterator(); ++it) {
            tree.append((*it)[1].str()).append(":").append((*it)[3].str());
            if ((*it)[5].matched) tree.append("<").append((*it)[5].str());
            tree.append("|");
        }
        EXPECT_EQ(tree, c.expected);
        // Drawing has no expected pixels here; it must simply get through whatever tree was left,
        // including the cases that end without a root.
        AM_AGG_Context target(8, 8);
        stack.setWidth(8);
        stack.setHeight(8);
        stack.draw(target, {0, 0, 8, 8}, 0, 0, 1, nullptr, nullptr);
    }
}

TEST(StackGraphic, NamesAreCutToThirtyOneBytesBetweenCharacters) {
    AM_View_StackFolder f;
    // The literals are split after \xBC because a hex escape takes in every hex digit that
    // follows, and the "be" of the next word would count as such.
    f.setName("Ebene mit \xC3\xBC"
              "berlangem Namen \xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6");
    // The text up to the last space takes 28 bytes, with the first umlaut counting as two. One
    // more umlaut makes 30, and cutting at 31 would leave half of the next one.
    const std::string name = f.getName();
    EXPECT_LE(name.size(), 31u);
    EXPECT_EQ(name, "Ebene mit \xC3\xBC"
                    "berlangem Namen \xC3\xA4")
        << "30 bytes: the next character would need 32";
}

TEST(StackGraphic, AStackThatShowsItselfDrawsOnce) {
    StackOwner owner;
    auto stack = std::make_unique<AM_View_StackGraphic>(&owner, 0, owner.lookup());
    stack->setWidth(8);
    stack->setHeight(8);
    stack->insertElement(folder("Root"));
    auto* self = new AM_View_StackImage();
    // The image shows the very stack that contains it, so drawing the image asks the stack to draw
    // again. That inner call has to return without composing, or the recursion would have no end.
    self->setGraphic(stack.get(), nullptr);
    stack->getRoot()->add(self);
    AM_AGG_Context target(8, 8);
    stack->draw(target, {0, 0, 8, 8}, 0, 0, 1, nullptr, nullptr);
    EXPECT_EQ(stack->getComposeCount(), 1);
}

TEST(StackGraphic, AStackTooLargeToComposeOnlyLogs) {
    StackOwner owner;
    AM_View_StackGraphic stack(&owner, 0, owner.lookup());
    stack.insertElement(folder("Root"));
    // The product is 10,000,000,000 pixels, more than a 32-bit integer can hold, so a size check
    // done in 32 bits could wrap round and let it pass.
    stack.setProperty("width", 0, "100000");
    stack.setProperty("height", 0, "100000");
    // The capture starts after the sizes are set, so the message it finds comes from drawing and
    // not from setProperty().
    LogCapture log;
    AM_AGG_Context target(8, 8);
    stack.draw(target, {0, 0, 8, 8}, 0, 0, 1, nullptr, nullptr);
    EXPECT_EQ(stack.getComposeCount(), 0);
    EXPECT_EQ(stack.getRoot()->getBuffer(), nullptr);
    EXPECT_TRUE(log.contains("too large to compose"));
}

TEST(CompressedImageData, RunsCoverTheVisiblePixelsOfEachRow) {
    AM_Context image;
    image.setSize(10, 3);
    Pixel32* p = image.getPixel32();
    // These pixels end row 0 and the next visible one starts row 1, so the four lie side by side
    // in memory. The expected count of 3 shows that a run stops at the end of its row.
    for (int x = 7; x < 10; ++x)
        p[x] = {10, 20, 30, 255};
    p[10 + 0] = {1, 2, 3, 4};
    // The clear pixel at x = 1 splits this row into two runs of one pixel. Row 2 is all clear and
    // adds none, which makes three runs in total.
    p[10 + 2] = {1, 2, 3, 4};
    AM_ViewCompressedImageData data;
    data.compress(image);
    ASSERT_EQ(data.getRuns().size(), 3u);
    const AM_ViewPixelRun& last = data.getRuns()[0];
    EXPECT_EQ(last.x, 10 - 3);
    EXPECT_EQ(last.y, 0);
    EXPECT_EQ(last.count, 3);
    // The first and third bytes change places: a pixel written as 10, 20, 30 is stored in the run
    // as 30, 20, 10.
    EXPECT_EQ(last.rgba, (std::vector<uint8_t>{30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255}));
    EXPECT_EQ(data.getRuns()[1].x, 0);
    EXPECT_EQ(data.getRuns()[2].x, 2);
    EXPECT_TRUE(data.isReady());

    AM_Context clear;
    clear.setSize(10, 3);
    // Compressing again replaces the earlier runs. A fully clear image leaves the list empty but
    // still counts as ready, so an empty list must not be read as "not compressed yet".
    data.compress(clear);
    EXPECT_TRUE(data.getRuns().empty());
    EXPECT_TRUE(data.isReady());
}

TEST(CompressedImageData, ARunOfNoPixelsIsRefused) {
    LogCapture log;
    // With a length of 0 the data pointer may be null, so the constructor must not read from it.
    const AM_ViewPixelRun run(0, 0, nullptr, 0);
    EXPECT_EQ(run.count, 0);
    EXPECT_TRUE(log.contains("dataLengthInPixels == 0"));
}
