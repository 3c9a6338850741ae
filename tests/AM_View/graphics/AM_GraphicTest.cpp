/*
 * Tests how graphics choose frames, keep their children, adjust pixels and write their settings,
 * with doubles that record calls instead of painting. A FrameSet fills an AM_MultiFrameGraphic
 * with RecordingFrames, draws it at a value and returns the calls that its frames received.
 * CountingBitmap counts its loads, so that setup lines, pixel adjustments and pending loads can be
 * checked without an image file. Graphics that join a tree or sibling chain are made with new, and
 * the tests delete only the head of it.
 */
#include "AM_View/graphics/AM_Graphic.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Gives out ids counting up from 1 and knows no colours, so a lookup by name through it gives
// null.
class GraphicTestOwner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }
    int32_t lastId = 0;
};

// One recorded call to a frame's draw. The context is kept only as an address to compare, and its
// null default lets the tables of expected calls leave it out.
struct DrawCall {
    std::string frame;
    float value;
    float rotation;
    float alpha;
    const AM_Context* context = nullptr;
};

// A frame that records how it is asked to draw itself.
class RecordingFrame : public AM_Graphic {
public:
    RecordingFrame(AM_ViewOwner* owner, const char* name, std::vector<DrawCall>* calls)
        : AM_Graphic(owner, 0), calls(calls) {
        setName(name);
    }
    // The rectangle and both colours are dropped. Calls are appended to the list that the frames
    // of a set share, so its order is the order in which the set drew them.
    void draw(AM_Context& context, const AM_Rect&, float value, float rotation, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        calls->push_back({getName(), value, rotation, alpha, &context});
    }
    // Not owned: the list belongs to the test or its FrameSet and must outlive the draws.
    std::vector<DrawCall>* calls;
};

// A bitmap whose "loading" only counts.
class CountingBitmap : public AM_PngGraphic {
public:
    explicit CountingBitmap(AM_ViewOwner* owner) : AM_PngGraphic(owner, 0) {}
    bool isLoaded() const override { return loaded; }
    bool ensureLoaded() override { return load(); }
    // Sets `loaded` at the first call but counts each one, so a caller that skips the isLoaded
    // check shows up as a count above 1.
    bool load() override {
        ++loads;
        loaded = true;
        return false;
    }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
    bool loaded = false;
    int loads = 0;
};

// A frame set named `name` with `count` frames "f000", "f001", ...
struct FrameSet {
    FrameSet(const char* name, int count) : set(new AM_MultiFrameGraphic(&owner, 0)) {
        set->setName(name);
        for (int i = 0; i < count; ++i) {
            char frameName[16];
            // The zeros matter because a set keeps its frames in name order: without them f10
            // would sort before f2.
            std::snprintf(frameName, sizeof(frameName), "f%03d", i);
            set->add(new RecordingFrame(&owner, frameName, &calls));
        }
    }
    // Runs before the members are destroyed, so the owner and the call list still exist while the
    // set and its frames go.
    ~FrameSet() { delete set; }
    // Draws at rotation 0 and alpha 1, so whatever differs from these in a recorded call was added
    // by the set. Returns a copy, since the next draw clears the list.
    std::vector<DrawCall> draw(float value) {
        calls.clear();
        set->draw(context, AM_Rect{0, 0, 10, 10}, value, 0, 1, nullptr, nullptr);
        return calls;
    }
    // Declared before `set`, because members are built in this order and the set is made with a
    // pointer to the owner.
    GraphicTestOwner owner;
    AM_AGG_Context context{10, 10};
    std::vector<DrawCall> calls;
    AM_MultiFrameGraphic* set;
};

TEST(AM_MultiFrameGraphic, ChoosesTurnsAndFadesFramesByValue) {
    // With 61 frames the position is value * 60: 0.5 gives frame 30 and 0.51 gives 30.6. The name
    // _rot300 spreads 300 degrees over 60 steps, 5 degrees each. At 30.6 frame 30 is turned by
    // -0.6 * 5 = -3 degrees at full alpha, and frame 31 by 5 - 3 = 2 degrees at alpha 0.6. At the
    // values 0 and 1, without _rot or with a single frame, one unturned frame is drawn.
    const struct {
        const char* name;
        int frames;
        float value;
        std::vector<DrawCall> expected;
    } cases[] = {
        {"knob", 61, 0.5f, {{"f030", 0.5f, 0, 1}}},
        {"knob_rot300", 61, 0.5f, {{"f030", 0.5f, 0, 1}, {"f031", 0.5f, 5, 0}}},
        {"knob_rot300", 61, 0.51f, {{"f030", 0.51f, -3, 1}, {"f031", 0.51f, 2, 0.6f}}},
        {"knob_rot300", 61, 0, {{"f000", 0, 0, 1}}},
        {"knob_rot300", 61, 1, {{"f060", 1, 0, 1}}},
        {"knob", 61, 0.49f, {{"f029", 0.49f, 0, 1}}},
        {"single_rot90", 1, 0.5f, {{"f000", 0.5f, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        FrameSet set(c.name, c.frames);
        const std::vector<DrawCall> calls = set.draw(c.value);
        // A wrong count has to end the test here, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(calls.size(), c.expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].frame, c.expected[i].frame);
            EXPECT_NEAR(calls[i].value, c.expected[i].value, 1e-4);
            EXPECT_NEAR(calls[i].rotation, c.expected[i].rotation, 1e-3);
            EXPECT_NEAR(calls[i].alpha, c.expected[i].alpha, 1e-3);
            EXPECT_EQ(calls[i].context, &set.context) << "every frame draws through the set's context";
        }
    }
}

TEST(AM_MultiFrameGraphic, AnLedSetChoosesByItsLevelAndUsesTheValueAsBrightness) {
    FrameSet set("lamp_LED", 3);
    ASSERT_TRUE(set.set->isLedSet());
    // Level 0.75 over the 2 steps between 3 frames is position 1.5: f001 is drawn at the full
    // brightness 0.8 and f002 after it at 0.5 * 0.8 = 0.4. The value passed to draw dims the
    // frames but does not choose them.
    set.set->setLevel(0.75f);
    const std::vector<DrawCall> calls = set.draw(0.8f);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].frame, "f001");
    EXPECT_NEAR(calls[0].alpha, 0.8f, 1e-5);
    EXPECT_EQ(calls[0].value, 1);
    EXPECT_EQ(calls[1].frame, "f002");
    EXPECT_NEAR(calls[1].alpha, 0.4f, 1e-5);
    EXPECT_EQ(calls[1].context, &set.context);
}

TEST(AM_MultiFrameGraphic, TheLevelTravelsTheSiblingChainToEveryLedSet) {
    GraphicTestOwner owner;
    auto* plain = new AM_MultiFrameGraphic(&owner, 0);
    plain->setName("plain");
    auto* led = new AM_MultiFrameGraphic(&owner, 0);
    led->setName("meter_LED");
    plain->addSibling(led);
    plain->setLevel(0.25f);
    // The name "plain" has no LED mark, so this set keeps level 0 and still passes the level on to
    // its sibling.
    EXPECT_EQ(plain->getLedLevel(), 0);
    EXPECT_EQ(led->getLedLevel(), 0.25f);
    delete plain;
}

// If a name has a _rot part, the LED mark counts only from there on: lamp_rot90_LED is an LED set,
// lamp_LED_rot90 is not. Without _rot the mark counts as it stands in lamp_LED. The digits after
// _rot are the degrees, and text that is no number, as in knob_rotx, gives 0.
TEST(AM_MultiFrameGraphic, NamesGiveRotationAndLedFromTheRotPositionOn) {
    const struct {
        const char* name;
        float rotation;
        bool led;
    } cases[] = {{"knob_rot300", 300, false}, {"lamp_LED_rot90", 90, false}, {"lamp_rot90_LED", 90, true},
                 {"lamp_LED", 0, true},       {"knob_rot0", 0, false},       {"knob_rotx", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicTestOwner owner;
        AM_MultiFrameGraphic set(&owner, 0);
        set.setName(c.name);
        EXPECT_EQ(set.getRotation(), c.rotation);
        EXPECT_EQ(set.isLedSet(), c.led);
    }
}

TEST(AM_MultiFrameGraphic, FramesAreKeptInNameOrderAndEqualNamesInInsertionOrder) {
    GraphicTestOwner owner;
    std::vector<DrawCall> calls;
    AM_MultiFrameGraphic set(&owner, 0);
    auto* firstB = new RecordingFrame(&owner, "b", &calls);
    auto* secondB = new RecordingFrame(&owner, "b", &calls);
    // Added in the order b, a, c, b. The second b ends up beside the first only if add looks for
    // the place by name and puts an equal name behind the one already there.
    for (AM_Graphic* frame : std::vector<AM_Graphic*>{firstB, new RecordingFrame(&owner, "a", &calls),
                                                      new RecordingFrame(&owner, "c", &calls), secondB})
        set.add(frame);
    std::vector<AM_Tree*> order;
    for (AM_Tree* node = set.getFirstChild(); node != nullptr; node = node->getNextSibling())
        order.push_back(node);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_STREQ(order[0]->getName(), "a");
    EXPECT_EQ(order[1], firstB);
    EXPECT_EQ(order[2], secondB);
    EXPECT_STREQ(order[3]->getName(), "c");
    EXPECT_EQ(set.getFrameCount(), 4);
    EXPECT_EQ(set.getFrameIndex("c"), 3);
    EXPECT_EQ(set.getFrameIndex("z"), -1);
    // Of two equal names the one added first is found.
    EXPECT_EQ(set.findFrame("b"), firstB);
    char name[32];
    // An index past the end gives the last frame's name, here that of frame 3, while a set without
    // frames gives an empty text.
    set.getFrameName(99, name);
    EXPECT_STREQ(name, "c");
    AM_MultiFrameGraphic empty(&owner, 0);
    empty.getFrameName(0, name);
    EXPECT_STREQ(name, "");
}

TEST(AM_Graphic, OnlyGraphicsBecomeChildrenButAFrameSetCountsEveryAdd) {
    GraphicTestOwner owner;
    LogCapture log;
    AM_MultiFrameGraphic set(&owner, 0);
    AM_Colour colour(&owner, "red");
    // The frame count follows the calls to add, not the children: the colour is refused and
    // logged, and the count still becomes 1. As the colour never joins the tree, it can live on
    // the stack.
    set.add(&colour);
    EXPECT_TRUE(log.contains("TROUBLE in AM_Graphic::add! you can only add AM_Graphics as children"));
    EXPECT_EQ(set.getFirstChild(), nullptr);
    EXPECT_EQ(set.getFrameCount(), 1);
}

TEST(AM_Graphic, NewGraphicsAreNumberedShapesWithTheGraphicBit) {
    GraphicTestOwner owner;
    AM_MultiFrameGraphic second(&owner, 0);
    int a = -1;
    int b = -1;
    // The number depends on how many graphics were made earlier in the process, so only the step
    // from one to the next is checked. Each temporary lives until the end of its full expression,
    // which keeps its name valid for sscanf.
    ASSERT_EQ(std::sscanf(AM_MultiFrameGraphic(&owner, 0).getName(), "Shape %d", &a), 1);
    ASSERT_EQ(std::sscanf(AM_MultiFrameGraphic(&owner, 0).getName(), "Shape %d", &b), 1);
    EXPECT_EQ(b, a + 1);
    EXPECT_NE(second.getFlags() & kGuiGraphicBit, 0);
    EXPECT_EQ(second.getWidth(), 256);
}

TEST(AM_Graphic, FindMatchesNameAndImageSetThroughChildrenAndSiblings) {
    GraphicTestOwner owner;
    auto* root = new AM_MultiFrameGraphic(&owner, 0);
    root->setName("root");
    // Shares its name with the child below but has image set 1, so only the second argument of
    // find tells the two apart.
    auto* sibling = new AM_MultiFrameGraphic(&owner, 1);
    sibling->setName("knob");
    root->addSibling(sibling);
    auto* child = new AM_MultiFrameGraphic(&owner, 0);
    child->setName("knob");
    root->add(child);
    EXPECT_EQ(root->find("knob", 0), child);
    EXPECT_EQ(root->find("knob", 1), sibling);
    EXPECT_EQ(root->find("knob", 2), nullptr);
    EXPECT_EQ(root->find(nullptr, 0), nullptr);
    delete root;
}

TEST(AM_Graphic, TheFirstUseUsesTheChildrenAndAFrameSetTakesTheFirstFramesSize) {
    GraphicTestOwner owner;
    std::vector<DrawCall> calls;
    AM_MultiFrameGraphic set(&owner, 0);
    auto* frame = new RecordingFrame(&owner, "a", &calls);
    frame->setWidth(40);
    frame->setHeight(30);
    set.add(frame);
    set.use();
    // The second use raises the set's own count to 2 but is not passed on, so the frame stays at
    // 1.
    set.use();
    EXPECT_EQ(set.getUseCount(), 2);
    EXPECT_EQ(frame->getUseCount(), 1);
    EXPECT_EQ(set.getWidth(), 40);
    EXPECT_EQ(set.getHeight(), 30);
}

// Sends the write-setup message with an open file as its data and returns what was written. The
// file has to be closed before it is read, or buffered text could be absent.
std::string setupText(AM_Graphic& graphic) {
    TempFolder folder("graphic");
    std::FILE* file = std::fopen((folder / "setup.txt").c_str(), "w");
    graphic.receiveMessage(nullptr, kMessageWriteSetup, 0, file);
    std::fclose(file);
    return readFileBytes(folder / "setup.txt");
}

TEST(AM_Graphic, SetupLinesGiveSizeScalabilityAndTheAdjustmentsThatDifferFromTheirDefaults) {
    GraphicTestOwner owner;
    CountingBitmap bitmap(&owner);
    bitmap.setName("panel");
    bitmap.setPath(3);
    EXPECT_EQ(setupText(bitmap), "") << "an unused bitmap writes nothing";
    bitmap.use();
    // The text is compared as a whole, so the order of the lines, the newline before each and the
    // two decimals all belong to the format. Exposure, Offset, Gamma and Hue are written even at
    // 0.00, while Saturation gets no line here.
    EXPECT_EQ(setupText(bitmap), "\n\nGRAPHIC name='panel' path='3' type='png'"
                                 "\nGR_PROPERTY graphic='panel' name='width' id='0' value='256.00'"
                                 "\nGR_PROPERTY graphic='panel' name='height' id='0' value='256.00'"
                                 "\nGR_PROPERTY graphic='panel' name='scalable' id='0' value='yes'"
                                 "\nGR_PROPERTY graphic='panel' name='Exposure' id='0' value='0.00'"
                                 "\nGR_PROPERTY graphic='panel' name='Offset' id='0' value='0.00'"
                                 "\nGR_PROPERTY graphic='panel' name='Gamma' id='0' value='0.00'"
                                 "\nGR_PROPERTY graphic='panel' name='Hue' id='0' value='0.00'");
    // The bitmap is still in use at this point, so the empty text comes from the attributes and
    // not from the use count.
    bitmap.setAttributes(true, true, false);
    EXPECT_EQ(setupText(bitmap), "") << "immutable graphics are not written";
}

TEST(AM_Graphic, PropertyLinesSetSizeScalabilityAndAdjustments) {
    GraphicTestOwner owner;
    CountingBitmap bitmap(&owner);
    // The lines are applied in turn to one bitmap. The height stays at its initial 256 only if
    // zero, a negative number and unreadable text are all refused, and an unknown name has to pass
    // without effect.
    const struct {
        const char* name;
        const char* text;
    } lines[] = {{"width", "120.5"},  {"height", "0"},   {"height", "-3"},      {"height", "junk"},
                 {"scalable", "YES"}, {"Exposure", "3"}, {"Saturation", "1.5"}, {"Unknown", "7"}};
    for (const auto& line : lines)
        bitmap.setProperty(line.name, 0, line.text);
    EXPECT_EQ(bitmap.getWidth(), 120.5f);
    EXPECT_EQ(bitmap.getHeight(), 256);
    EXPECT_FALSE(bitmap.isScalable()) << "only lower-case yes counts";
    EXPECT_EQ(bitmap.getAdjustment(Adjustment::exposure), 3);
    EXPECT_EQ(bitmap.getAdjustment(Adjustment::saturation), 1.5f);
    bitmap.setProperty("scalable", 0, "yes");
    EXPECT_TRUE(bitmap.isScalable());
}

TEST(AM_PngGraphic, ProcessPixelsWithoutAdjustmentsOnlyUpdatesTheAlphaFlag) {
    GraphicTestOwner owner;
    CountingBitmap bitmap(&owner);
    std::vector<Pixel32> pixels = {{10, 20, 30, 255}, {5, 6, 7, 8}};
    const std::vector<Pixel32> before = pixels;
    bitmap.processPixels(pixels.data(), 2, 1);
    EXPECT_EQ(pixels, before);
    EXPECT_TRUE(bitmap.hasAlpha());
    // With both pixels opaque the second call has to clear the flag: it tells about the latest
    // pixels and does not pile up over calls.
    pixels[1].alpha = 255;
    bitmap.processPixels(pixels.data(), 2, 1);
    EXPECT_FALSE(bitmap.hasAlpha());
}

TEST(AM_PngGraphic, ExposureOfThreeDoublesColoursAndClampsThemAlsoWhenItComesFromAParent) {
    GraphicTestOwner owner;
    AM_MultiFrameGraphic parent(&owner, 0);
    auto* bitmap = new CountingBitmap(&owner);
    parent.add(bitmap);
    // Set on the parent only, so the doubling shows that a bitmap also applies its parent's
    // adjustments. Doubled, 100 becomes 200, while 200 and 128 would pass 255 and stop there.
    parent.setAdjustment(Adjustment::exposure, 3);
    std::vector<Pixel32> pixels = {{10, 100, 200, 255}, {0, 64, 128, 255}};
    bitmap->processPixels(pixels.data(), 2, 1);
    EXPECT_EQ(pixels[0], (Pixel32{20, 200, 255, 255}));
    EXPECT_EQ(pixels[1], (Pixel32{0, 128, 255, 255}));
}

TEST(AM_PngGraphic, AdjustmentsWorkOnStraightColoursOfPremultipliedPixels) {
    GraphicTestOwner owner;
    CountingBitmap bitmap(&owner);
    bitmap.setAdjustment(Adjustment::exposure, 3);
    // Half-transparent grey 100 premultiplied is 50; doubled straight it is 200, premultiplied 100.
    std::vector<Pixel32> pixels = {{50, 50, 50, 128}};
    bitmap.processPixels(pixels.data(), 1, 1);
    // The tolerance allows for truncation on the way: 255 * 50 / 128 gives 99, doubled 198, and
    // 198 * 128 / 255 gives 99 instead of 100.
    EXPECT_NEAR(pixels[0].blue, 100, 1);
    EXPECT_EQ(pixels[0].alpha, 128);
}

TEST(AM_PngGraphic, HueSaturationAndValueShiftEveryPixel) {
    // Pixel32 lists blue first, so {0, 0, 255, 255} is opaque red. Without saturation each colour
    // takes the value 255, which makes white. A value lowered by 50 percent gives 127.5, rounded
    // to 128.
    const struct {
        Adjustment which;
        float amount;
        Pixel32 in;
        Pixel32 out;
    } cases[] = {
        {Adjustment::hue, 120, {0, 0, 255, 255}, {0, 255, 0, 255}}, // red turns green
        {Adjustment::saturation,
         -100,
         {0, 0, 255, 255},
         {255, 255, 255, 255}}, // no saturation: grey at value
        {Adjustment::value, -50, {0, 0, 255, 255}, {0, 0, 128, 255}},
    };
    for (const auto& c : cases) {
        GraphicTestOwner owner;
        CountingBitmap bitmap(&owner);
        bitmap.setAdjustment(c.which, c.amount);
        Pixel32 pixel = c.in;
        bitmap.processPixels(&pixel, 1, 1);
        EXPECT_EQ(pixel, c.out) << static_cast<int>(c.which);
    }
}

TEST(AM_PngGraphic, PendingLoadsRunOnlyForUsedImagesAndAtMostTenPerPass) {
    GraphicTestOwner owner;
    CountingBitmap unused(&owner);
    CountingBitmap used(&owner);
    used.use();
    // One pass shares this counter through the message's data. An image that loads adds one to it,
    // and an image that finds 10 there does not load. The second message to `used` changes neither
    // number, because the bitmap is loaded by then.
    int32_t counter = 0;
    unused.receiveMessage(nullptr, kMessageLoadPending, 0, &counter);
    used.receiveMessage(nullptr, kMessageLoadPending, 0, &counter);
    used.receiveMessage(nullptr, kMessageLoadPending, 0, &counter);
    EXPECT_EQ(unused.loads, 0);
    EXPECT_EQ(used.loads, 1);
    EXPECT_EQ(counter, 1);
    CountingBitmap late(&owner);
    late.use();
    counter = 10;
    late.receiveMessage(nullptr, kMessageLoadPending, 0, &counter);
    EXPECT_EQ(late.loads, 0);
}

TEST(AM_PngGraphic, FindByFileNameWalksTheSiblings) {
    GraphicTestOwner owner;
    auto* first = new CountingBitmap(&owner);
    first->setFileName("a.png");
    auto* second = new CountingBitmap(&owner);
    second->setFileName("b.png");
    // The search starts at the head, so finding the second name shows that it goes on after a
    // mismatch. A name that no link has gives null.
    first->addSibling(second);
    EXPECT_EQ(first->findByFileName("b.png"), second);
    EXPECT_EQ(first->findByFileName("c.png"), nullptr);
    delete first;
}

} // namespace
